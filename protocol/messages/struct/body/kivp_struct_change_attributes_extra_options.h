#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_byte_string.h"

namespace _kiv::proto::msg::_struct::body {

// What the change-attribute operation asks the serving side to change: modes, owner and
// group, and one chmod-style mode modifier. No head and no padding of its own.
class KivpStructChangeAttributesExtraOptions {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructChangeAttributesExtraOptions";

    static constexpr uint8_t MODE_FLAGS_SUBST_ = 0x80;
    static constexpr uint8_t MODE_FLAGS_PLUS_ = 0x40;
    static constexpr uint8_t MODE_FLAGS_MINUS_ = 0x20;
    static constexpr uint8_t MODE_FLAGS_MODIFIER_ = 0x10;
    static constexpr uint8_t MODE_FLAGS_MODIFIER_SET_ = 0x01;
    static constexpr uint8_t OWNER_FLAGS_UID_NUMBER_ = 0x80;
    static constexpr uint8_t OWNER_FLAGS_UID_STRING_ = 0x40;
    static constexpr uint8_t OWNER_FLAGS_GID_NUMBER_ = 0x20;
    static constexpr uint8_t OWNER_FLAGS_GID_STRING_ = 0x10;

    static constexpr size_t FIXED_LENGTH_ = 28;
    static constexpr size_t MODE_MODIFIER_LENGTH_ = 18;
    static constexpr size_t OPERATIONS_ = 8;

    KivpStructChangeAttributesExtraOptions() = default;
    virtual ~KivpStructChangeAttributesExtraOptions();
    KivpStructChangeAttributesExtraOptions(const KivpStructChangeAttributesExtraOptions&) = delete;
    KivpStructChangeAttributesExtraOptions& operator=(const KivpStructChangeAttributesExtraOptions&) = delete;

    bool hasModeFlags(uint8_t bits) const noexcept { return (modeFlags_ & bits) == bits; }
    void setModeFlags(uint8_t bits) noexcept { modeFlags_ |= bits; }
    void clearModeFlags(uint8_t bits) noexcept { modeFlags_ = static_cast<uint8_t>(modeFlags_ & ~bits); }
    bool hasOwnerFlags(uint8_t bits) const noexcept { return (ownerFlags_ & bits) == bits; }
    void setOwnerFlags(uint8_t bits) noexcept { ownerFlags_ |= bits; }
    void clearOwnerFlags(uint8_t bits) noexcept { ownerFlags_ = static_cast<uint8_t>(ownerFlags_ & ~bits); }

    void setModesNumberSubst(uint32_t mode) noexcept;
    uint32_t getModesNumberSubst() const noexcept { return modesSubst_; }
    void setModesNumberPlus(uint32_t mode) noexcept;
    uint32_t getModesNumberPlus() const noexcept { return modesPlus_; }
    void setModesNumberMinus(uint32_t mode) noexcept;
    uint32_t getModesNumberMinus() const noexcept { return modesMinus_; }
    void setUidNumber(uint32_t uid) noexcept;
    uint32_t getUidNumber() const noexcept { return uid_; }
    void setGidNumber(uint32_t gid) noexcept;
    uint32_t getGidNumber() const noexcept { return gid_; }

    // A string that would take the holding body past its 16-bit length is refused.
    void setUidString(size_t length, const void* bytes);
    uint16_t getUidStringLength() const noexcept { return uidString_.length(); }
    const uint8_t* getUidStringPtr() const noexcept { return uidString_.ptr(); }
    void setGidString(size_t length, const void* bytes);
    uint16_t getGidStringLength() const noexcept { return gidString_.length(); }
    const uint8_t* getGidStringPtr() const noexcept { return gidString_.ptr(); }

    void setModeModifier(uint16_t flags, uint32_t mask, uint32_t modifier, const uint8_t* operations) noexcept;
    uint16_t getModeModifierFlags() const noexcept { return modifierFlags_; }
    uint32_t getModeModifierMask() const noexcept { return modifierMask_; }
    uint32_t getModeModifierModifier() const noexcept { return modifierModifier_; }
    void getModeModifierOperations(uint8_t* out) const;

    uint16_t _mean_length() const noexcept;
    uint16_t _length() const noexcept { return _mean_length(); }
    void _fix2send() noexcept {}
    void _validate4recv() noexcept {}
    size_t s_send(filter::KivpMessageIOFilter* filter);
    // Reads the set; a variable part longer than limit bytes is refused before it is read.
    size_t s_recv(filter::KivpMessageIOFilter* filter, size_t limit = SIZE_MAX);

private:
    void _setString(KivpStructOwnedBytes& field, KivpStructOwnedBytes& other, uint8_t flag, size_t length,
                    const void* bytes);

    uint8_t modeFlags_ = 0;
    uint8_t ownerFlags_ = 0;
    uint32_t modesSubst_ = 0;
    uint32_t modesPlus_ = 0;
    uint32_t modesMinus_ = 0;
    uint32_t uid_ = 0;
    uint32_t gid_ = 0;
    KivpStructOwnedBytes uidString_;
    KivpStructOwnedBytes gidString_;
    uint16_t modifierFlags_ = 0;
    uint32_t modifierMask_ = 0;
    uint32_t modifierModifier_ = 0;
    uint8_t operations_[OPERATIONS_] = {};
    KivpStructReceiveBuffer received_;
    uint16_t netio_ = 0;
};

// The one-byte application type of a remote operation.
class KivpStructRemoteOperationExtraOptions {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructRemoteOperationExtraOptions";
    static constexpr size_t LENGTH_ = 4;

    KivpStructRemoteOperationExtraOptions() = default;
    virtual ~KivpStructRemoteOperationExtraOptions();

    void setApplicationType(uint8_t type) noexcept { applicationType_ = type; }
    uint8_t getApplicationType() const noexcept { return applicationType_; }

    uint16_t _mean_length() const noexcept { return LENGTH_; }
    uint16_t _length() const noexcept { return LENGTH_; }
    void _fix2send() noexcept {}
    void _validate4recv() noexcept {}
    size_t s_send(filter::KivpMessageIOFilter* filter);
    size_t s_recv(filter::KivpMessageIOFilter* filter);

private:
    uint8_t applicationType_ = 0;
    uint16_t netio_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
