#include "protocol/session/records/kivn_initiator_properties.h"

#include <new>
#include <utility>

#include "foundation/rt/exceptions.h"

namespace _kiv::node {

using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoStdException;

const char* const KivnInitiatorProperties::TRANSPORT_SOCK_ = "sock";
const char* const KivnInitiatorProperties::TRANSPORT_QWTP_ = "qwtp";
const char* const KivnInitiatorProperties::TRANSPORT_WS_ = "ws";

namespace {

// The fields a stored run-until time keeps: everything but the zone name, which points into
// storage this object does not own.
void copyRunUntilFields(const tm& from, tm& to) {
    to.tm_sec = from.tm_sec;
    to.tm_min = from.tm_min;
    to.tm_hour = from.tm_hour;
    to.tm_mday = from.tm_mday;
    to.tm_mon = from.tm_mon;
    to.tm_year = from.tm_year;
    to.tm_wday = from.tm_wday;
    to.tm_yday = from.tm_yday;
    to.tm_isdst = from.tm_isdst;
    to.tm_gmtoff = from.tm_gmtoff;
}

std::unique_ptr<tm> copyRunUntil(const tm& from) {
    auto copy = std::make_unique<tm>();
    copyRunUntilFields(from, *copy);
    copy->tm_zone = nullptr;
    return copy;
}

}  // namespace

// A caller that sets only what it needs still gets a run that works: the sizes the public library
// starts with, not zeros that fail every file.
KivnInitiatorProperties::KivnInitiatorProperties() {
    KivnProperties::setBufferSize(1073741824);
    KivnProperties::setInitialHeaderBlockSize(4096);
    KivnProperties::setInitialContentBlockSize(524288);
    KivnProperties::setMaximumHeaderBlockSize(10485760);
    KivnProperties::setMaximumContentBlockSize(104857600);
}

KivnInitiatorProperties::KivnInitiatorProperties(const KivnInitiatorProperties& other) : KivnProperties(other) {
    _copy(other, false);
}

KivnInitiatorProperties& KivnInitiatorProperties::operator=(const KivnInitiatorProperties& other) {
    if (this != &other) {
        _copy(other, true);
    }
    return *this;
}

KivnInitiatorProperties::~KivnInitiatorProperties() = default;

// Builds the whole new state before any of it replaces this object's, so that a failed
// allocation leaves the object as it was; the cursors start again at the first entry.
void KivnInitiatorProperties::_copy(const KivnInitiatorProperties& other, bool withCommonPart) {
    try {
        Values values(other.v_);
        std::vector<std::string> keyFiles(other.privateKeyFiles_);
        std::unique_ptr<tm> runUntil;
        if (other.runUntil_) {
            runUntil = copyRunUntil(*other.runUntil_);
        }
        std::vector<std::unique_ptr<KivnEnvironmentVariableModifier>> modifiers;
        modifiers.reserve(other.environmentVariableModifiers_.size());
        for (const auto& modifier : other.environmentVariableModifiers_) {
            if (modifier) {
                modifiers.emplace_back(modifier->createClone());
            }
        }
        std::vector<std::unique_ptr<KivnUNCAuthenticationRequest>> requests;
        requests.reserve(other.uncAuthenticationRequests_.size());
        for (const auto& request : other.uncAuthenticationRequests_) {
            if (request) {
                requests.emplace_back(request->createClone());
            }
        }
        if (withCommonPart) {
            KivnProperties::operator=(other);
        }
        v_ = values;
        privateKeyFiles_.swap(keyFiles);
        runUntil_.swap(runUntil);
        environmentVariableModifiers_.swap(modifiers);
        environmentVariableModifierCursor_ = 0;
        uncAuthenticationRequests_.swap(requests);
        uncAuthenticationRequestCursor_ = 0;
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivnInitiatorProperties* KivnInitiatorProperties::createClone() const {
    try {
        return new KivnInitiatorProperties(*this);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivnInitiatorProperties::setNoApplicationIO(bool on, uint32_t numberOfFiles, int64_t fileSize,
                                                 uint32_t timeToMeasureInSec, bool usingSpecialDevices,
                                                 bool readingDevZero, bool readingDevZeroViaMmap) {
    v_.noApplicationIO = NoApplicationIO {on,
                                          numberOfFiles,
                                          fileSize,
                                          timeToMeasureInSec,
                                          usingSpecialDevices,
                                          readingDevZero,
                                          readingDevZeroViaMmap};
}

void KivnInitiatorProperties::addPrivateKeyFile(const std::string& path) { privateKeyFiles_.push_back(path); }

void KivnInitiatorProperties::setRunUntil(const tm* time) {
    if (time == nullptr) {
        runUntil_.reset();
        return;
    }
    if (!runUntil_) {
        try {
            runUntil_ = copyRunUntil(*time);
        } catch (const std::bad_alloc& e) {
            throw LuzoStdException(CLAZZ, __LINE__, e);
        }
        return;
    }
    copyRunUntilFields(*time, *runUntil_);
}

bool KivnInitiatorProperties::queryRunUntil(tm* destination) const {
    if (destination == nullptr || !runUntil_) {
        return false;
    }
    copyRunUntilFields(*runUntil_, *destination);
    return true;
}

void KivnInitiatorProperties::addEnvironmentVariableModifier(uint8_t command, bool overwrite,
                                                             const std::string& name, const std::string& value) {
    std::unique_ptr<KivnEnvironmentVariableModifier> modifier(
        KivnEnvironmentVariableModifier::createInstance(command, overwrite, name, value));
    try {
        environmentVariableModifiers_.push_back(std::move(modifier));
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

bool KivnInitiatorProperties::hasEnvironmentVariableModifiers() const {
    return !environmentVariableModifiers_.empty();
}

void KivnInitiatorProperties::resetEnvironmentVariableModifierIterator() { environmentVariableModifierCursor_ = 0; }

bool KivnInitiatorProperties::hasNextEnvironmentVariableModifier() const {
    return environmentVariableModifierCursor_ < environmentVariableModifiers_.size();
}

void KivnInitiatorProperties::nextEnvironmentVariableModifier(uint8_t& command, bool& overwrite, std::string& name,
                                                              std::string& value) {
    const size_t at = environmentVariableModifierCursor_;
    if (at >= environmentVariableModifiers_.size() || !environmentVariableModifiers_[at]) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    const KivnEnvironmentVariableModifier& modifier = *environmentVariableModifiers_[at];
    command = modifier.getCommand();
    overwrite = modifier.isOverwrite();
    name = modifier.getName();
    value = modifier.getValue();
    ++environmentVariableModifierCursor_;
}

void KivnInitiatorProperties::addUNCAuthenticationRequest(const std::string& path, const std::string& username,
                                                          const std::string& password, uint32_t flags) {
    std::unique_ptr<KivnUNCAuthenticationRequest> request(
        KivnUNCAuthenticationRequest::createInstance(path, username, password, flags));
    try {
        uncAuthenticationRequests_.push_back(std::move(request));
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

bool KivnInitiatorProperties::hasUNCAuthenticationRequests() const { return !uncAuthenticationRequests_.empty(); }

void KivnInitiatorProperties::resetUNCAuthenticationRequestIterator() { uncAuthenticationRequestCursor_ = 0; }

bool KivnInitiatorProperties::hasNextUNCAuthenticationRequest() const {
    return uncAuthenticationRequestCursor_ < uncAuthenticationRequests_.size();
}

void KivnInitiatorProperties::nextUNCAuthenticationRequest(std::string& path, std::string& username,
                                                           std::string& password, uint32_t& flags) {
    const size_t at = uncAuthenticationRequestCursor_;
    if (at >= uncAuthenticationRequests_.size() || !uncAuthenticationRequests_[at]) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    const KivnUNCAuthenticationRequest& request = *uncAuthenticationRequests_[at];
    path = request.getPath();
    username = request.getUsername();
    password = request.getPassword();
    flags = request.getFlags();
    ++uncAuthenticationRequestCursor_;
}

}  // namespace _kiv::node
