#pragma once

#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_extension_bundle.h"
#include "protocol/messages/struct/body/kivp_struct_secondary_channel_option_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// The run of id-28 bodies a response may hold.
class KivpStructSecondaryChannelOptionExtensionBundle
    : public KivpStructExtensionBundle<KivpStructSecondaryChannelOptionExtensionBody> {
public:
    static constexpr const char* CLAZZ =
        "_kiv::proto::msg::_struct::body::KivpStructSecondaryChannelOptionExtensionBundle";

    KivpStructSecondaryChannelOptionExtensionBundle() noexcept : KivpStructExtensionBundle(CLAZZ) {}
    ~KivpStructSecondaryChannelOptionExtensionBundle() override;

    // On the current entry; the setters and clearFlags make it when there is none.
    bool hasFlags(uint8_t bits) const noexcept { return current() != nullptr && current()->hasFlags(bits); }
    void setFlags(uint8_t bits) { _entry()->setFlags(bits); }
    void clearFlags(uint8_t bits) { _entry()->clearFlags(bits); }
    uint16_t getPortNumber() const noexcept { return current() != nullptr ? current()->getPortNumber() : 0; }
    void setPortNumber(uint16_t port) { _entry()->setPortNumber(port); }
    uint16_t getQwtpPortNumber() const noexcept { return current() != nullptr ? current()->getQwtpPortNumber() : 0; }
    void setQwtpPortNumber(uint16_t port) { _entry()->setQwtpPortNumber(port); }
    uint16_t getHostnameLength() const noexcept { return current() != nullptr ? current()->getHostnameLength() : 0; }
    const uint8_t* getHostnamePtr() const noexcept {
        return current() != nullptr ? current()->getHostnamePtr() : nullptr;
    }
    void setHostname(uint16_t length, const void* bytes) { _entry()->setHostname(length, bytes); }

private:
    void _destructSecondaryChannelOptions() noexcept { _destructEntries(); }
    void _destruct() noexcept { _destructBundle(); }
};

}  // namespace _kiv::proto::msg::_struct::body
