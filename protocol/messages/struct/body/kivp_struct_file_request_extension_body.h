#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/io/luzo_file_attributes.h"
#include "protocol/messages/struct/body/kivp_struct_arena.h"
#include "protocol/messages/struct/body/kivp_struct_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 66: one per-file question of a transfer: the step (pre-confirm, confirm, abort), the
// path with its kind, the packed attribute record, size, time, link target and digest.
class KivpStructFileRequestExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructFileRequestExtensionBody";
    static constexpr uint8_t ID_ = 66;
    static constexpr uint16_t FIXED_LEN_ = 12;

    static constexpr uint8_t TYPE_PRE_CONFIRM_ = 1;
    static constexpr uint8_t TYPE_CONFIRM_ = 2;
    static constexpr uint8_t TYPE_ABORT_ = 4;

    static constexpr uint8_t FLAGS_FILE_LENGTH_ = 0x01;
    static constexpr uint8_t FLAGS_LAST_MODIFIED_ = 0x02;
    static constexpr uint8_t FLAGS_DIGEST_ = 0x04;
    static constexpr uint8_t FLAGS_RELATIVE_ = 0x08;
    static constexpr uint8_t FLAGS_PATH_ = 0x10;
    static constexpr uint8_t FLAGS_LINK_ = 0x20;
    static constexpr uint8_t FLAGS_DIRECTORY_ = 0x40;
    static constexpr uint8_t FLAGS_FILE_ = 0x80;

    KivpStructFileRequestExtensionBody() noexcept = default;
    ~KivpStructFileRequestExtensionBody() override;
    KivpStructFileRequestExtensionBody(const KivpStructFileRequestExtensionBody&) = delete;
    KivpStructFileRequestExtensionBody& operator=(const KivpStructFileRequestExtensionBody&) = delete;

    void setType(uint8_t type) noexcept { type_ = type; }
    bool isType(uint8_t type) const noexcept { return type_ == type; }
    void clearType() noexcept { type_ = 0; }
    void _set_type(uint8_t type) noexcept { type_ = type; }
    uint8_t getType() const noexcept { return type_; }

    bool hasFlags(uint8_t bits) const noexcept { return (requestFlags_ & bits) == bits; }
    void setFlags(uint8_t bits) noexcept { requestFlags_ |= bits; }
    void clearFlags(uint8_t bits) noexcept { requestFlags_ &= static_cast<uint8_t>(~bits); }
    void _set_flags(uint8_t flags) noexcept { requestFlags_ = flags; }
    uint8_t getFlags() const noexcept { return requestFlags_; }

    // Stores the digest only when bytes are given and the algorithm names a digest.
    void setDigest(uint8_t algorithm, uint8_t lengthMinusOne, const uint8_t* bytes);
    uint8_t getDigestAlgorithm() const noexcept { return digestAlgorithm_; }
    uint8_t getDigestLength() const noexcept { return digestLength_; }
    const uint8_t* getDigestPtr() const noexcept { return digest_; }
    uint16_t getDigestLengthInBytes() const noexcept { return static_cast<uint16_t>(digestLength_ + 1); }
    uint16_t getDigestLengthInBits() const noexcept { return static_cast<uint16_t>((digestLength_ + 1) * 8); }
    void _set_digest(uint8_t algorithm, uint8_t lengthMinusOne, const uint8_t* bytes) noexcept;

    void setFileAttributes(uint8_t type, uint16_t length, const uint8_t* bytes);
    uint8_t getFileAttributesType() const noexcept { return attributesType_; }
    uint16_t getFileAttributesLength() const noexcept { return attributesLength_; }
    const uint8_t* getFileAttributesPtr() const noexcept { return attributes_; }
    void _set_file_attr(uint8_t type, uint16_t length, const uint8_t* bytes) noexcept;
    // What reading the attribute bytes gives, kept beside them where both halves share a process;
    // never sent, and gone with the next bytes set.
    void setFileAttributesRead(const ::luzo::io::LuzoFileAttributes::Fields& fields) noexcept {
        attributesRead_ = fields;
        hasAttributesRead_ = true;
    }
    // The same from the record the bytes were taken from, when it can give them.
    void setFileAttributesRead(const ::luzo::io::LuzoFileAttributes& record) {
        hasAttributesRead_ = record.getFields(attributesRead_);
    }
    const ::luzo::io::LuzoFileAttributes::Fields* getFileAttributesRead() const noexcept {
        return hasAttributesRead_ ? &attributesRead_ : nullptr;
    }

    void setPath(char separator, uint16_t length, const uint8_t* bytes, bool isFile, bool isDirectory, bool isPath,
                 bool isRelative);
    char getPathSeparator() const noexcept { return separator_; }
    uint16_t getPathLength() const noexcept { return pathLength_; }
    const uint8_t* getPathPtr() const noexcept { return path_; }
    void _set_path(char separator, uint16_t length, const uint8_t* bytes) noexcept;

    void setLinkTargetName(uint16_t length, const uint8_t* bytes);
    uint16_t getLinkTargetNameLength() const noexcept { return linkLength_; }
    const uint8_t* getLinkTargetNamePtr() const noexcept { return link_; }
    void _set_link_target_name(uint16_t length, const uint8_t* bytes) noexcept;

    void setFileLength(uint64_t length) noexcept {
        fileLength_ = length;
        requestFlags_ |= FLAGS_FILE_LENGTH_;
    }
    void clearFileLength() noexcept {
        fileLength_ = 0;
        clearFlags(FLAGS_FILE_LENGTH_);
    }
    bool hasFileLength() const noexcept { return hasFlags(FLAGS_FILE_LENGTH_); }
    uint64_t getFileLength() const noexcept { return fileLength_; }
    void _set_file_length(uint64_t length) noexcept { fileLength_ = length; }

    void setLastModified(int64_t seconds) noexcept {
        lastModified_ = seconds;
        requestFlags_ |= FLAGS_LAST_MODIFIED_;
    }
    void clearLastModified() noexcept {
        lastModified_ = 0;
        clearFlags(FLAGS_LAST_MODIFIED_);
    }
    bool hasLastModified() const noexcept { return hasFlags(FLAGS_LAST_MODIFIED_); }
    int64_t getLastModified() const noexcept { return lastModified_; }
    void _set_last_modified(int64_t seconds) noexcept { lastModified_ = seconds; }

    // The setters' copies go to arena from now on, which must outlive the body.
    void _use_arena(KivpStructArena* arena) noexcept { arena_ = arena; }

    uint16_t _length() override { return _body_length(_mean_length()); }
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override;

private:
    // A copy of a setter's bytes, in the arena when there is one.
    const uint8_t* _keep(std::unique_ptr<uint8_t[]>& own, const uint8_t* bytes, size_t length);

    KivpStructArena* arena_ = nullptr;
    uint8_t type_ = 0;
    uint8_t requestFlags_ = 0;
    uint8_t digestAlgorithm_ = 0;
    uint8_t digestLength_ = 0;
    char separator_ = 0;
    uint8_t attributesType_ = 0;
    uint16_t attributesLength_ = 0;
    uint16_t pathLength_ = 0;
    uint16_t linkLength_ = 0;
    uint64_t fileLength_ = 0;
    int64_t lastModified_ = 0;
    const uint8_t* attributes_ = nullptr;
    ::luzo::io::LuzoFileAttributes::Fields attributesRead_;
    bool hasAttributesRead_ = false;
    const uint8_t* path_ = nullptr;
    const uint8_t* link_ = nullptr;
    const uint8_t* digest_ = nullptr;
    // Copies made by the setters, and the one block a received body reads.
    std::unique_ptr<uint8_t[]> ownAttributes_;
    std::unique_ptr<uint8_t[]> ownPath_;
    std::unique_ptr<uint8_t[]> ownLink_;
    std::unique_ptr<uint8_t[]> ownDigest_;
    std::unique_ptr<uint8_t[]> content_;
};

}  // namespace _kiv::proto::msg::_struct::body
