#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// The layout the challenge (8) and challenge response (9) bodies share: flags, a reserved
// byte, 16-bit options, then a token and a second string (realm or modifier), each with a
// 16-bit length. Both strings are opaque and wiped before they are freed.
class KivpStructTokenPairExtensionBody : public KivpStructExtensionBody {
public:
    // The texts a concrete body logs and throws with.
    struct Names {
        const char* clazz;
        const char* tokenMissing;   // a token length with a null buffer
        const char* secondMissing;  // a realm or modifier length with a null buffer
        const char* tokenTooLong;   // "Insufficient buffer length to read a challenge." and so on
        const char* secondTooLong;
    };
    static constexpr uint16_t FIXED_LEN_ = 12;

    ~KivpStructTokenPairExtensionBody() override;
    KivpStructTokenPairExtensionBody(const KivpStructTokenPairExtensionBody&) = delete;
    KivpStructTokenPairExtensionBody& operator=(const KivpStructTokenPairExtensionBody&) = delete;

    bool hasFlags(uint8_t bits) const noexcept { return (pairFlags_ & bits) == bits; }
    void setFlags(uint8_t bits) noexcept { pairFlags_ |= bits; }
    void clearFlags(uint8_t bits) noexcept { pairFlags_ &= static_cast<uint8_t>(~bits); }
    uint8_t getFlags() const noexcept { return pairFlags_; }
    bool hasOptions(uint16_t bits) const noexcept { return (options_ & bits) == bits; }
    void setOptions(uint16_t bits) noexcept { options_ |= bits; }
    void clearOptions(uint16_t bits) noexcept { options_ &= static_cast<uint16_t>(~bits); }
    uint16_t getOptions() const noexcept { return options_; }

    uint16_t _length() override;
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override;

protected:
    explicit KivpStructTokenPairExtensionBody(const Names& names) noexcept : names_(names) {}

    void _set_token_copy(uint16_t length, const void* bytes);
    void _set_token(uint16_t length, const void* bytes) noexcept;
    void _set_second_copy(uint16_t length, const void* bytes);
    void _set_second(uint16_t length, const void* bytes) noexcept;
    uint16_t _token_length() const noexcept { return tokenLength_; }
    const uint8_t* _token() const noexcept { return token_; }
    uint16_t _second_length() const noexcept { return secondLength_; }
    const uint8_t* _second() const noexcept { return second_; }

private:
    uint32_t _mean_length32() const noexcept;
    void _drop_recv() noexcept;

    const Names& names_;
    uint8_t pairFlags_ = 0;
    uint16_t options_ = 0;
    uint16_t tokenLength_ = 0;
    const uint8_t* token_ = nullptr;
    uint16_t secondLength_ = 0;
    const uint8_t* second_ = nullptr;
    uint8_t* tokenCopy_ = nullptr;
    uint16_t tokenCopyLength_ = 0;
    uint8_t* secondCopy_ = nullptr;
    uint16_t secondCopyLength_ = 0;
    uint8_t* recv_ = nullptr;
    size_t recvLength_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
