#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/messages/struct/body/kivp_struct_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 70: one parent directory of a pre-confirm entry, as its relative path (in the
// separator of the entry's file request body) and its packed attribute record.
class KivpStructDirectoryRequestExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructDirectoryRequestExtensionBody";
    static constexpr uint8_t ID_ = 70;
    static constexpr uint16_t FIXED_LEN_ = 8;
    static constexpr uint8_t FLAGS_IFMADE_ = 0x80;
    static constexpr uint8_t FLAGS_ALWAYS_ = 0x40;

    KivpStructDirectoryRequestExtensionBody() noexcept = default;
    ~KivpStructDirectoryRequestExtensionBody() override;
    KivpStructDirectoryRequestExtensionBody(const KivpStructDirectoryRequestExtensionBody&) = delete;
    KivpStructDirectoryRequestExtensionBody& operator=(const KivpStructDirectoryRequestExtensionBody&) = delete;

    bool hasFlags(uint8_t bits) const noexcept { return (requestFlags_ & bits) == bits; }
    void setFlags(uint8_t bits) noexcept { requestFlags_ |= bits; }
    void clearFlags(uint8_t bits) noexcept { requestFlags_ &= static_cast<uint8_t>(~bits); }
    void _set_flags(uint8_t flags) noexcept { requestFlags_ = flags; }
    uint8_t getFlags() const noexcept { return requestFlags_; }

    void setPath(uint16_t length, const uint8_t* bytes);
    uint16_t getPathLength() const noexcept { return pathLength_; }
    const uint8_t* getPathPtr() const noexcept { return path_; }
    void _set_path_(uint16_t length, const uint8_t* bytes) noexcept {
        pathLength_ = length;
        path_ = bytes;
    }

    void setFileAttributes(uint8_t type, uint16_t length, const uint8_t* bytes);
    uint8_t getFileAttributesType() const noexcept { return attributesType_; }
    uint16_t getFileAttributesLength() const noexcept { return attributesLength_; }
    const uint8_t* getFileAttributesPtr() const noexcept { return attributes_; }
    void _set_file_attr(uint8_t type, uint16_t length, const uint8_t* bytes) noexcept {
        attributesType_ = type;
        attributesLength_ = length;
        attributes_ = bytes;
    }

    uint16_t _length() override { return _body_length(_mean_length()); }
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override;
    void _destruct() noexcept;

private:
    uint8_t requestFlags_ = 0;
    uint16_t pathLength_ = 0;
    uint8_t attributesType_ = 0;
    uint16_t attributesLength_ = 0;
    const uint8_t* path_ = nullptr;
    const uint8_t* attributes_ = nullptr;
    std::unique_ptr<uint8_t[]> ownPath_;
    std::unique_ptr<uint8_t[]> ownAttributes_;
    std::unique_ptr<uint8_t[]> content_;
};

}  // namespace _kiv::proto::msg::_struct::body
