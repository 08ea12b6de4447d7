#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/messages/struct/body/kivp_struct_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// The shape the link, rename, remove, make directory and change file attributes request
// bodies share: request type, flags, a path with its separator, an 8-byte fixed part. The
// layouts differ only in where the fixed fields sit.
class KivpStructPathRequestExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr uint16_t FIXED_LEN_ = 8;

    ~KivpStructPathRequestExtensionBody() override;
    KivpStructPathRequestExtensionBody(const KivpStructPathRequestExtensionBody&) = delete;
    KivpStructPathRequestExtensionBody& operator=(const KivpStructPathRequestExtensionBody&) = delete;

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

    void setPath(char separator, uint16_t length, const uint8_t* bytes);
    char getPathSeparator() const noexcept { return separator_; }
    uint16_t getPathLength() const noexcept { return pathLength_; }
    const uint8_t* getPathPtr() const noexcept { return path_; }

    uint16_t _length() override { return _body_length(_mean_length()); }
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override;
    void _destruct() noexcept;

protected:
    enum class Layout {
        // type, flags, 0, flags extension, separator, 0, path length
        WITH_FLAGS_EXTENSION,
        // type, flags, 0, 0, separator, 0, path length
        MAKE_DIRECTORY,
        // type, flags, 0, separator, path length, 0, 0
        CHANGE_ATTRIBUTES,
    };

    KivpStructPathRequestExtensionBody(const char* clazz, Layout layout) noexcept : clazz_(clazz), layout_(layout) {}

    bool hasFlagsExtension(uint8_t bits) const noexcept { return (flagsExtension_ & bits) == bits; }
    void setFlagsExtension(uint8_t bits) noexcept { flagsExtension_ |= bits; }
    void clearFlagsExtension(uint8_t bits) noexcept { flagsExtension_ &= static_cast<uint8_t>(~bits); }
    void _set_flags_ext(uint8_t flags) noexcept { flagsExtension_ = flags; }
    uint8_t getFlagsExtension() const noexcept { return flagsExtension_; }

    void _set_path_(char separator, uint16_t length, const uint8_t* bytes) noexcept {
        separator_ = separator;
        pathLength_ = length;
        path_ = bytes;
    }

private:
    const char* clazz_;
    Layout layout_;
    uint8_t type_ = 0;
    uint8_t requestFlags_ = 0;
    uint8_t flagsExtension_ = 0;
    char separator_ = 0;
    uint16_t pathLength_ = 0;
    const uint8_t* path_ = nullptr;
    std::unique_ptr<uint8_t[]> ownPath_;
    std::unique_ptr<uint8_t[]> content_;
};

// Body 85: the link operation's confirmation question (type 1) and result (type 2).
class KivpStructLinkFileRequestExtensionBody : public KivpStructPathRequestExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructLinkFileRequestExtensionBody";
    static constexpr uint8_t ID_ = 85;

    KivpStructLinkFileRequestExtensionBody() noexcept
        : KivpStructPathRequestExtensionBody(CLAZZ, Layout::WITH_FLAGS_EXTENSION) {}
    ~KivpStructLinkFileRequestExtensionBody() override;

    using KivpStructPathRequestExtensionBody::_set_flags_ext;
    using KivpStructPathRequestExtensionBody::_set_path_;
    using KivpStructPathRequestExtensionBody::clearFlagsExtension;
    using KivpStructPathRequestExtensionBody::getFlagsExtension;
    using KivpStructPathRequestExtensionBody::hasFlagsExtension;
    using KivpStructPathRequestExtensionBody::setFlagsExtension;
};

// Body 84: the rename operation's confirmation question (type 1) and result (type 2).
class KivpStructRenameFileRequestExtensionBody : public KivpStructPathRequestExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructRenameFileRequestExtensionBody";
    static constexpr uint8_t ID_ = 84;

    KivpStructRenameFileRequestExtensionBody() noexcept
        : KivpStructPathRequestExtensionBody(CLAZZ, Layout::WITH_FLAGS_EXTENSION) {}
    ~KivpStructRenameFileRequestExtensionBody() override;

    using KivpStructPathRequestExtensionBody::_set_flags_ext;
    using KivpStructPathRequestExtensionBody::_set_path_;
    using KivpStructPathRequestExtensionBody::clearFlagsExtension;
    using KivpStructPathRequestExtensionBody::getFlagsExtension;
    using KivpStructPathRequestExtensionBody::hasFlagsExtension;
    using KivpStructPathRequestExtensionBody::setFlagsExtension;
};

// Body 77: a removal request; no operation of the system sends one, readers accept it.
class KivpStructRemoveFileRequestExtensionBody : public KivpStructPathRequestExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructRemoveFileRequestExtensionBody";
    static constexpr uint8_t ID_ = 77;

    KivpStructRemoveFileRequestExtensionBody() noexcept
        : KivpStructPathRequestExtensionBody(CLAZZ, Layout::WITH_FLAGS_EXTENSION) {}
    ~KivpStructRemoveFileRequestExtensionBody() override;

    using KivpStructPathRequestExtensionBody::setPath;
    // Also ORs 0x80, 0x40, 0x20 and 0x10 into the flags for each flag given.
    void setPath(char separator, uint16_t length, const uint8_t* bytes, bool first, bool second, bool third,
                 bool fourth);

    using KivpStructPathRequestExtensionBody::_set_flags_ext;
    using KivpStructPathRequestExtensionBody::_set_path_;
    using KivpStructPathRequestExtensionBody::clearFlagsExtension;
    using KivpStructPathRequestExtensionBody::getFlagsExtension;
    using KivpStructPathRequestExtensionBody::hasFlagsExtension;
    using KivpStructPathRequestExtensionBody::setFlagsExtension;
};

// Body 82: a make-directory request; no operation of the system sends one, readers accept it.
class KivpStructMakeDirectoryRequestExtensionBody : public KivpStructPathRequestExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructMakeDirectoryRequestExtensionBody";
    static constexpr uint8_t ID_ = 82;

    KivpStructMakeDirectoryRequestExtensionBody() noexcept
        : KivpStructPathRequestExtensionBody(CLAZZ, Layout::MAKE_DIRECTORY) {}
    ~KivpStructMakeDirectoryRequestExtensionBody() override;

    using KivpStructPathRequestExtensionBody::_set_path_;
};

// Body 86: the change-attribute operation's result for one target.
class KivpStructChangeFileAttributesRequestExtensionBody : public KivpStructPathRequestExtensionBody {
public:
    static constexpr const char* CLAZZ =
        "_kiv::proto::msg::_struct::body::KivpStructChangeFileAttributesRequestExtensionBody";
    static constexpr uint8_t ID_ = 86;

    KivpStructChangeFileAttributesRequestExtensionBody() noexcept
        : KivpStructPathRequestExtensionBody(CLAZZ, Layout::CHANGE_ATTRIBUTES) {}
    ~KivpStructChangeFileAttributesRequestExtensionBody() override;

    void _set_path(char separator, uint16_t length, const uint8_t* bytes) noexcept {
        _set_path_(separator, length, bytes);
    }
};

}  // namespace _kiv::proto::msg::_struct::body
