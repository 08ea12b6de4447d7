#pragma once

#include <cstdint>

#include "node/kivn_properties.h"

namespace _kiv::node {

// The serving node's settings. (The settings the session reads so far; the rest of the serving
// side's settings join here in place.)
class KivnResponderProperties : public KivnProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnResponderProperties";

    KivnResponderProperties();
    KivnResponderProperties(const KivnResponderProperties& other);
    KivnResponderProperties& operator=(const KivnResponderProperties& other);
    ~KivnResponderProperties() override;
    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    KivnResponderProperties* createClone() const override;

    uint32_t getIdleTimeout() const;
    void setIdleTimeout(uint32_t seconds);
    int32_t getMaximumAuthenticationTries() const;
    void setMaximumAuthenticationTries(int32_t tries);
    bool isUserDirectoryFallbackAvailable() const;
    void setUserDirectoryFallbackAvailable(bool on);
    bool isRejectOnUserHomeDirectoryNotFound() const;
    void setRejectOnUserHomeDirectoryNotFound(bool on);

private:
    uint32_t idleTimeout_ = 0;
    int32_t maximumAuthenticationTries_ = 0;
    bool userDirectoryFallbackAvailable_ = false;
    bool rejectOnUserHomeDirectoryNotFound_ = false;
};

}  // namespace _kiv::node
