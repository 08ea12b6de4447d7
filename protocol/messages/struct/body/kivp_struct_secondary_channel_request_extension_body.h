#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/messages/struct/body/kivp_struct_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 29 of a secondary connection's hello: the encoded session identifier it joins, its
// channel index, and the encrypted token and MAC that prove it belongs to the session.
class KivpStructSecondaryChannelRequestExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ =
        "_kiv::proto::msg::_struct::body::KivpStructSecondaryChannelRequestExtensionBody";
    static constexpr uint8_t ID_ = 29;
    static constexpr uint8_t FLAGS_ENCRYPTED_ = 0x40;
    static constexpr uint8_t FLAGS_MAC_ = 0x80;
    static constexpr uint16_t FIXED_LENGTH_ = 12;
    // The receiver reads only the low byte of channel index, token length and MAC length.
    static constexpr uint16_t MAX_LOW_BYTE_VALUE_ = 0xFF;

    KivpStructSecondaryChannelRequestExtensionBody() = default;
    ~KivpStructSecondaryChannelRequestExtensionBody() override;

    bool hasFlags(uint8_t bits) const noexcept { return (requestFlags_ & bits) == bits; }
    void setFlags(uint8_t bits) noexcept { requestFlags_ |= bits; }
    void clearFlags(uint8_t bits) noexcept { requestFlags_ &= static_cast<uint8_t>(~bits); }

    uint16_t getChannelIndex() const noexcept { return channelIndex_; }
    // 256 or more is refused.
    void setChannelIndex(uint16_t index);

    // 8, 16, 32, ... 1024 bytes.
    void setIdEncoded(uint16_t length, const void* bytes);
    uint16_t getIdEncodedLength() const noexcept { return static_cast<uint16_t>(8U << idShift_); }
    const uint8_t* getIdEncodedPtr() const noexcept { return id_; }

    // Lengths of 256 or more are refused; both set their flag, also for length 0.
    void setEncrypted(uint16_t length, const void* bytes);
    uint16_t getEncryptedLength() const noexcept { return encryptedLength_; }
    const uint8_t* getEncryptedPtr() const noexcept { return encrypted_; }
    void setMac(uint16_t length, const void* bytes);
    uint16_t getMacLength() const noexcept { return macLength_; }
    const uint8_t* getMacPtr() const noexcept { return mac_; }

    uint16_t _length() override { return _body_length(_mean_length()); }
    // Refuses a request without its encoded identifier.
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override;

private:
    void _set_flags(uint8_t flags) noexcept { requestFlags_ = flags; }
    void _set_ch_index(uint16_t index) noexcept { channelIndex_ = index; }
    void _set_id_encoded(uint8_t shift, const uint8_t* bytes) noexcept {
        idShift_ = shift;
        id_ = bytes;
    }
    void _set_encrypted(uint16_t length, const uint8_t* bytes) noexcept {
        encryptedLength_ = length;
        encrypted_ = bytes;
    }
    void _set_mac(uint16_t length, const uint8_t* bytes) noexcept {
        macLength_ = length;
        mac_ = bytes;
    }
    void _destruct() noexcept;

    uint8_t requestFlags_ = 0;
    uint8_t idShift_ = 0;
    uint16_t channelIndex_ = 0;
    const uint8_t* id_ = nullptr;
    uint16_t macLength_ = 0;
    const uint8_t* mac_ = nullptr;
    uint16_t encryptedLength_ = 0;
    const uint8_t* encrypted_ = nullptr;
    // Wiped before they are freed.
    std::unique_ptr<uint8_t[]> idCopy_;
    std::unique_ptr<uint8_t[]> encryptedCopy_;
    std::unique_ptr<uint8_t[]> macCopy_;
    std::unique_ptr<uint8_t[]> receiveBuffer_;
    size_t receiveLength_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
