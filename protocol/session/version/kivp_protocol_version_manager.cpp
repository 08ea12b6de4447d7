#include "protocol/session/version/kivp_protocol_version_manager.h"

#include <new>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_protocol_version.h"
#include "protocol/session/version/kivp_incompatible_protocol_version_exception.h"

namespace _kiv::proto::version {

namespace {

// Both range ends must lie in the version's number; callers pass only such ranges.
bool _revisionInRange(const char* clazz, int line, uint8_t version, uint16_t range) {
    const uint8_t number = KivpProtocolVersion::getVersionNumber(version);
    const uint8_t minimum = KivpProtocolVersion::getVersionMinimum(range);
    const uint8_t maximum = KivpProtocolVersion::getVersionMaximum(range);
    if (KivpProtocolVersion::getVersionNumber(minimum) != number ||
        KivpProtocolVersion::getVersionNumber(maximum) != number) {
        throw luzo::_rt::LuzoIllegalArgumentException(clazz, line);
    }
    const uint8_t revision = KivpProtocolVersion::getVersionRevised(version);
    return KivpProtocolVersion::getVersionRevised(minimum) <= revision &&
           revision <= KivpProtocolVersion::getVersionRevised(maximum);
}

}  // namespace

const uint16_t KivpProtocolVersionServerManager::SUPPORTED_RANGES_[NUMBER_OF_SUPPORTED_RANGES_] = {
    0x0100, 0x0E08, 0x1310, 0x1918, 0x2020};

KivpProtocolVersionServerManager* KivpProtocolVersionServerManager::createInstance() {
    KivpProtocolVersionServerManager* manager = new (std::nothrow) KivpProtocolVersionServerManager();
    if (manager == nullptr) {
        throw luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return manager;
}

uint16_t KivpProtocolVersionServerManager::negotiate(uint8_t version) {
    return _negotiate(version);
}

uint16_t KivpProtocolVersionServerManager::_negotiate(uint8_t version) {
    const uint8_t number = KivpProtocolVersion::getVersionNumber(version);
    for (uint16_t range : SUPPORTED_RANGES_) {
        if (KivpProtocolVersion::getVersionNumber(KivpProtocolVersion::getVersionMinimum(range)) != number) {
            continue;
        }
        uint16_t result = 0;
        if (_negotiateOnVersionNumber(version, range, &result)) {
            return result;
        }
    }
    throw KivpIncompatibleProtocolVersionException(CLAZZ, __LINE__);
}

bool KivpProtocolVersionServerManager::_negotiateOnVersionNumber(uint8_t offered, uint16_t range, uint16_t* out) {
    if (out == nullptr) {
        throw luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (!_revisionInRange(CLAZZ, __LINE__, offered, range)) {
        return false;
    }
    *out = KivpProtocolVersion::makeIdentRange(offered);
    return true;
}

bool KivpProtocolVersionServerManager::validate(uint8_t version) {
    _negotiate(version);
    return true;
}

const uint16_t KivpProtocolVersionClientManager::SUPPORTED_RANGES_[NUMBER_OF_SUPPORTED_RANGES_] = {
    0x0100, 0x0E08, 0x1310, 0x1918, 0x2020};

KivpProtocolVersionClientManager* KivpProtocolVersionClientManager::createInstance() {
    KivpProtocolVersionClientManager* manager = new (std::nothrow) KivpProtocolVersionClientManager();
    if (manager == nullptr) {
        throw luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return manager;
}

uint16_t KivpProtocolVersionClientManager::negotiate(uint8_t version) {
    _validate(version);
    return KivpProtocolVersion::makeIdentRange(version);
}

bool KivpProtocolVersionClientManager::validate(uint8_t version) {
    return _validate(version);
}

bool KivpProtocolVersionClientManager::_validate(uint8_t version) {
    const uint8_t number = KivpProtocolVersion::getVersionNumber(version);
    for (uint16_t range : SUPPORTED_RANGES_) {
        if (KivpProtocolVersion::getVersionNumber(KivpProtocolVersion::getVersionMinimum(range)) != number) {
            continue;
        }
        if (_validateOnVersionNumber(version, range)) {
            return true;
        }
    }
    throw KivpIncompatibleProtocolVersionException(CLAZZ, __LINE__);
}

bool KivpProtocolVersionClientManager::_validateOnVersionNumber(uint8_t answered, uint16_t range) {
    return _revisionInRange(CLAZZ, __LINE__, answered, range);
}

}  // namespace _kiv::proto::version
