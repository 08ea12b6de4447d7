#pragma once

#include <cstddef>
#include <cstdint>

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg::_struct::body {

// The signed message and its signature inside a credential body: an algorithm byte, three
// reserved bytes, the two 16-bit lengths, then the message and the signature. No head and
// no padding of its own; written or read once.
class KivpStructDigitalSignature {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructDigitalSignature";
    static constexpr uint16_t FIXED_LEN_ = 8;

    KivpStructDigitalSignature() noexcept = default;
    virtual ~KivpStructDigitalSignature();
    KivpStructDigitalSignature(const KivpStructDigitalSignature&) = delete;
    KivpStructDigitalSignature& operator=(const KivpStructDigitalSignature&) = delete;

    void setAlgorithm(uint8_t algorithm) noexcept { algorithm_ = algorithm; }
    uint8_t getAlgorithm() const noexcept { return algorithm_; }

    // Copy the bytes; a length of 0 keeps none.
    void setMessage(uint16_t length, const void* bytes);
    void setSignature(uint16_t length, const void* bytes);
    uint16_t getMessageLength() const noexcept { return messageLength_; }
    const uint8_t* getMessagePtr() const noexcept { return message_; }
    uint16_t getSignatureLength() const noexcept { return signatureLength_; }
    const uint8_t* getSignaturePtr() const noexcept { return signature_; }

    uint32_t _length() const noexcept {
        return FIXED_LEN_ + static_cast<uint32_t>(messageLength_) + signatureLength_;
    }
    void _fix2send() noexcept {}
    void _validate4recv() noexcept {}
    size_t s_send(filter::KivpMessageIOFilter* filter);
    // limit: the bytes the enclosing body still declares; a record that would run past it is
    // refused before anything is allocated for it.
    size_t s_recv(filter::KivpMessageIOFilter* filter, size_t limit = SIZE_MAX);
    uint32_t _get_netio_performed() const noexcept { return netio_; }

private:
    void _set_algorithm(uint8_t algorithm) noexcept { algorithm_ = algorithm; }
    void _set_message(uint16_t length, const uint8_t* bytes) noexcept {
        messageLength_ = length;
        message_ = bytes;
    }
    void _set_signature(uint16_t length, const uint8_t* bytes) noexcept {
        signatureLength_ = length;
        signature_ = bytes;
    }

    uint8_t algorithm_ = 0;
    uint16_t messageLength_ = 0;
    uint16_t signatureLength_ = 0;
    const uint8_t* message_ = nullptr;
    const uint8_t* signature_ = nullptr;
    uint8_t* messageCopy_ = nullptr;
    uint16_t messageCopyLength_ = 0;
    uint8_t* signatureCopy_ = nullptr;
    uint16_t signatureCopyLength_ = 0;
    uint8_t* recv_ = nullptr;
    size_t recvLength_ = 0;
    uint32_t netio_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
