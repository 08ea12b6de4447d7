#pragma once

#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_file_fin.h"

namespace _kiv::proto::msg::_struct::body {

// Body 67: the file fin record, sent with the data chunk that ends a file.
class KivpStructFileFinExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructFileFinExtensionBody";
    static constexpr uint8_t ID_ = 67;

    KivpStructFileFinExtensionBody() noexcept = default;
    ~KivpStructFileFinExtensionBody() override;

    void setFileInfo(uint64_t size) noexcept { fin_.setFileInfo(size); }
    uint64_t getFileInfoSize() const noexcept { return fin_.getFileInfoSize(); }
    void setDigest(uint8_t algorithm, uint16_t length, const void* bytes) { fin_.setDigest(algorithm, length, bytes); }
    uint8_t getDigestAlgorithm() const noexcept { return fin_.getDigestAlgorithm(); }
    uint8_t getDigestLength() const noexcept { return fin_.getDigestLength(); }
    uint16_t getDigestLengthInBytes() const noexcept { return fin_.getDigestLengthInBytes(); }
    uint32_t getDigestLengthInBits() const noexcept { return fin_.getDigestLengthInBits(); }
    const uint8_t* getDigestPtr() const noexcept { return fin_.getDigestPtr(); }
    KivpStructFileFin& getFileFin() noexcept { return fin_; }

    uint16_t _length() override { return _body_length(_mean_length()); }
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override { return static_cast<uint16_t>(HEAD_LENGTH_ + fin_._length()); }

private:
    KivpStructFileFin fin_;
};

}  // namespace _kiv::proto::msg::_struct::body
