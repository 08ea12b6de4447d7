#pragma once

#include <cstdint>

#include "runtime/kiv_protocol_versions.h"

namespace _kiv::proto::version {

// Decides which protocol version a session speaks. Stateless; the process runtime holds one.
class KivpProtocolVersionManager : public ::_kiv::_rt::KivProtocolVersions {
public:
    ~KivpProtocolVersionManager() override = default;
    // The identity range of the accepted version; KivpIncompatibleProtocolVersionException otherwise.
    uint16_t negotiate(uint8_t version) override = 0;
    // True when a supported range holds the version; KivpIncompatibleProtocolVersionException otherwise.
    bool validate(uint8_t version) override = 0;
};

// Serving side: accepts exactly the version a client offers when one of its ranges holds it.
class KivpProtocolVersionServerManager : public KivpProtocolVersionManager {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::version::KivpProtocolVersionServerManager";
    static constexpr int NUMBER_OF_SUPPORTED_RANGES_ = 5;
    static const uint16_t SUPPORTED_RANGES_[NUMBER_OF_SUPPORTED_RANGES_];

    static KivpProtocolVersionServerManager* createInstance();

    ~KivpProtocolVersionServerManager() override = default;
    uint16_t negotiate(uint8_t version) override;
    bool validate(uint8_t version) override;

    uint16_t _negotiate(uint8_t version);
    static bool _negotiateOnVersionNumber(uint8_t offered, uint16_t range, uint16_t* out);

private:
    KivpProtocolVersionServerManager() = default;
};

// Client side: checks the version the server answered.
class KivpProtocolVersionClientManager : public KivpProtocolVersionManager {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::version::KivpProtocolVersionClientManager";
    static constexpr int NUMBER_OF_SUPPORTED_RANGES_ = 5;
    static const uint16_t SUPPORTED_RANGES_[NUMBER_OF_SUPPORTED_RANGES_];

    static KivpProtocolVersionClientManager* createInstance();

    ~KivpProtocolVersionClientManager() override = default;
    uint16_t negotiate(uint8_t version) override;
    bool validate(uint8_t version) override;

    bool _validate(uint8_t version);
    static bool _validateOnVersionNumber(uint8_t answered, uint16_t range);

private:
    KivpProtocolVersionClientManager() = default;
};

}  // namespace _kiv::proto::version
