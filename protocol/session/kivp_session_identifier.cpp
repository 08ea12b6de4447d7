#include "protocol/session/kivp_session_identifier.h"

#include <cstring>
#include <mutex>
#include <new>
#include <set>

#include "foundation/cutil/luzo_rand.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;

namespace {

// Created on first use and never destroyed, so that identifiers unregistered by objects torn
// down at exit still find it.
std::mutex& registryMutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}
std::set<const KivpSessionIdentifier*>& registry() {
    static auto* ids = new std::set<const KivpSessionIdentifier*>;
    return *ids;
}

// Compares a against b where the shorter one counts as if zero bytes stood in front of it.
int compareZeroExtended(const unsigned char* a, size_t aLength, const unsigned char* b, size_t bLength) {
    const size_t length = aLength > bLength ? aLength : bLength;
    for (size_t i = 0; i < length; i++) {
        const size_t aPad = length - aLength;
        const size_t bPad = length - bLength;
        const unsigned char x = i < aPad ? 0 : a[i - aPad];
        const unsigned char y = i < bPad ? 0 : b[i - bPad];
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return 0;
}

}  // namespace

KivpSessionIdentifier::KivpSessionIdentifier(uint16_t length, const void* bytes) : length_(length) {
    if (bytes == nullptr && length != 0) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    bytes_.reset(new char[length == 0 ? 1 : length]);
    if (length != 0) {
        std::memcpy(bytes_.get(), bytes, length);
    }
}

KivpSessionIdentifier::~KivpSessionIdentifier() = default;

KivpSessionIdentifier* KivpSessionIdentifier::createInstance(uint16_t length, const void* bytes) {
    try {
        return new KivpSessionIdentifier(length, bytes);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivpSessionIdentifier* KivpSessionIdentifier::generateUniqueIdentifier() {
    std::lock_guard<std::mutex> guard(registryMutex());
    unsigned char bytes[GENERATED_LENGTH_];
    for (size_t i = 0; i < sizeof(bytes); i += sizeof(unsigned int)) {
        unsigned int value = 0;
        const int rc = _rand_s(&value);
        if (rc != 0) {
            throw lr::LuzoStdException(CLAZZ, __LINE__, rc);
        }
        std::memcpy(bytes + i, &value, sizeof(value));
    }
    std::unique_ptr<KivpSessionIdentifier> identifier(createInstance(GENERATED_LENGTH_, bytes));
    try {
        if (!registry().insert(identifier.get()).second) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    return identifier.release();
}

void KivpSessionIdentifier::unregisterUniqueIdentifier(const KivpSessionIdentifier* identifier) {
    std::lock_guard<std::mutex> guard(registryMutex());
    if (identifier == nullptr) {
        return;
    }
    registry().erase(identifier);
    delete identifier;
}

bool KivpSessionIdentifier::isRegistered(const KivpSessionIdentifier* identifier) {
    std::lock_guard<std::mutex> guard(registryMutex());
    return registry().count(identifier) != 0;
}

bool KivpSessionIdentifier::isGivenOut(const KivpSessionIdentifier* identifier) {
    if (identifier == nullptr) {
        return false;
    }
    std::lock_guard<std::mutex> guard(registryMutex());
    for (const KivpSessionIdentifier* each : registry()) {
        if (!(*each < *identifier) && !(*identifier < *each)) {
            return true;
        }
    }
    return false;
}

void KivpSessionIdentifier::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivpSessionIdentifier::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivpSessionIdentifier::queryEncoded(void* buffer, uint16_t& length) const {
    if (length < length_ || buffer == nullptr) {
        throw lr::LuzoInsufficientBufferException(CLAZZ, __LINE__, length_);
    }
    std::memcpy(buffer, bytes_.get(), length_);
    length = length_;
}

bool KivpSessionIdentifier::lessThan(const KivpSessionIdentifier* other) const {
    return other != nullptr && *this < *other;
}

bool KivpSessionIdentifier::operator<(const KivpSessionIdentifier& other) const {
    if (bytes_ == nullptr || other.bytes_ == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    return compareZeroExtended(reinterpret_cast<const unsigned char*>(bytes_.get()), length_,
                               reinterpret_cast<const unsigned char*>(other.bytes_.get()), other.length_) < 0;
}

}  // namespace _kiv::proto
