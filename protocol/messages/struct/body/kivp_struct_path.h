#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "protocol/messages/struct/body/kivp_struct_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_byte_string.h"

namespace _kiv::proto::msg::_struct::body {

// One path inside a body: flags, a zero byte, a 16-bit length and the path bytes.
class KivpStructPath {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructPath";
    static constexpr uint8_t HEAD_SIZE_ = 4;
    static constexpr uint8_t FLAGS_NEXT_ = 0x01;

    KivpStructPath() noexcept = default;
    virtual ~KivpStructPath();
    KivpStructPath(const KivpStructPath&) = delete;
    KivpStructPath& operator=(const KivpStructPath&) = delete;

    // Copies the path; a length beyond 16 bits is refused rather than cut.
    void setPath(size_t length, const void* bytes);
    void _set_path(uint16_t length, void* bytes) noexcept { path_.point(length, bytes); }
    uint16_t getPathLength() const noexcept { return path_.length(); }
    const uint8_t* getPathPtr() const noexcept { return path_.ptr(); }

    bool hasFlags(uint8_t bits) const noexcept { return (flags_ & bits) == bits; }
    void setFlags(uint8_t bits) noexcept { flags_ |= bits; }
    void clearFlags(uint8_t bits) noexcept { flags_ = static_cast<uint8_t>(flags_ & ~bits); }
    void _set_flags(uint8_t flags) noexcept { flags_ = flags; }
    uint8_t _get_flags() const noexcept { return flags_; }

    uint32_t _length() const noexcept { return HEAD_SIZE_ + static_cast<uint32_t>(path_.length()); }
    void _fix2send() noexcept {}
    void _validate4recv() noexcept {}
    size_t s_send(filter::KivpMessageIOFilter* filter);
    size_t s_recv(filter::KivpMessageIOFilter* filter);
    // As s_recv, refusing before the path is read or allocated a record that would not fit
    // into the limit bytes left of the enclosing body.
    size_t _s_recv_within(filter::KivpMessageIOFilter* filter, size_t limit, const char* clazz,
                          const char* message);

private:
    uint8_t flags_ = 0;
    KivpStructOwnedBytes path_;
    KivpStructReceiveBuffer received_;
    uint16_t netio_ = 0;
};

// Destination of a transfer, a link or a rename: id 5, one path record.
class KivpStructDestinationExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ =
        "_kiv::proto::msg::_struct::body::KivpStructTransferDestinationExtensionBody";
    static constexpr uint8_t ID_ = 5;

    KivpStructDestinationExtensionBody() = default;
    ~KivpStructDestinationExtensionBody() override;

    // A path too long for the body's 16-bit length is refused here.
    void setPath(size_t length, const void* bytes);
    uint16_t getPathLength() const noexcept { return path_.getPathLength(); }
    const uint8_t* getPathPtr() const noexcept { return path_.getPathPtr(); }

    uint16_t _length() override;
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override;

private:
    KivpStructPath path_;
};

// One path with its separator: id 83 'S'.
class KivpStructPathExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructPathExtensionBody";
    static constexpr uint8_t ID_ = 83;

    KivpStructPathExtensionBody() = default;
    ~KivpStructPathExtensionBody() override;

    void setPath(char separator, size_t length, const void* bytes);
    char getPathSeparator() const noexcept { return separator_; }
    uint16_t getPathLength() const noexcept { return path_.getPathLength(); }
    const uint8_t* getPathPtr() const noexcept { return path_.getPathPtr(); }
    uint8_t _get_reserved() const noexcept { return reserved_; }

    uint16_t _length() override;
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override;

private:
    uint8_t reserved_ = 0;
    char separator_ = 0;
    KivpStructPath path_;
};

// The records and the flags word shared by the source and destination list bodies.
class KivpStructPathList {
public:
    static constexpr uint8_t FLAGS_HAS_PATHS_ = 0x01;
    static constexpr uint8_t FLAGS_END_OF_LIST_ = 0x80;

    explicit KivpStructPathList(const char* clazz) noexcept : clazz_(clazz) {}

    bool hasFlags(uint8_t bits) const noexcept { return (flags_ & bits) == bits; }
    void setFlags(uint8_t bits) noexcept { flags_ |= bits; }
    void clearFlags(uint8_t bits) noexcept { flags_ = static_cast<uint8_t>(flags_ & ~bits); }
    void _set_flags(uint8_t flags) noexcept { flags_ = flags; }
    uint8_t _get_flags() const noexcept { return flags_; }

    void addPath(size_t length, const void* bytes, size_t bodyMeanLength);
    uint16_t getNumberOfPaths() const noexcept { return static_cast<uint16_t>(paths_.size()); }
    uint16_t getPathLength(uint16_t index) const;
    const uint8_t* getPathPtr(uint16_t index) const;
    void _destructPaths() noexcept { paths_.clear(); }

    uint32_t _mean_length() const noexcept;
    void _fix2send();
    void s_send(filter::KivpMessageIOFilter* filter, KivpStructExtensionBody& body);
    // After the body's head and flags word were read in one piece.
    size_t s_recv(filter::KivpMessageIOFilter* filter, KivpStructExtensionBody& body, const uint8_t* word);

private:
    const char* clazz_;
    uint8_t flags_ = 0;
    std::vector<std::unique_ptr<KivpStructPath>> paths_;
};

// List of source paths: id 6. Flag 0x80 ends the sender's list.
class KivpStructSourceExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructTransferSourceExtensionBody";
    static constexpr uint8_t ID_ = 6;
    static constexpr uint8_t BODY_HEAD_SIZE_ = 4;

    KivpStructSourceExtensionBody() = default;
    ~KivpStructSourceExtensionBody() override;

    bool hasFlags(uint8_t bits) const noexcept { return list_.hasFlags(bits); }
    void setFlags(uint8_t bits) noexcept { list_.setFlags(bits); }
    void clearFlags(uint8_t bits) noexcept { list_.clearFlags(bits); }
    void _set_flags(uint8_t flags) noexcept { list_._set_flags(flags); }

    void addPath(size_t length, const void* bytes) { list_.addPath(length, bytes, _mean_length()); }
    uint16_t getNumberOfPaths() const noexcept { return list_.getNumberOfPaths(); }
    uint16_t getPathLength(uint16_t index) const { return list_.getPathLength(index); }
    const uint8_t* getPathPtr(uint16_t index) const { return list_.getPathPtr(index); }
    void _destructPaths() noexcept { list_._destructPaths(); }

    uint16_t _length() override;
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override;

private:
    KivpStructPathList list_{CLAZZ};
};

// Targets of a change-attribute or listing operation: id 81 'Q'.
class KivpStructDestinationListExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructDestinationListExtensionBody";
    static constexpr uint8_t ID_ = 81;
    static constexpr uint8_t BODY_HEAD_SIZE_ = 4;

    KivpStructDestinationListExtensionBody() = default;
    ~KivpStructDestinationListExtensionBody() override;

    bool hasFlags(uint8_t bits) const noexcept { return list_.hasFlags(bits); }
    void setFlags(uint8_t bits) noexcept { list_.setFlags(bits); }
    void clearFlags(uint8_t bits) noexcept { list_.clearFlags(bits); }
    void _set_flags(uint8_t flags) noexcept { list_._set_flags(flags); }

    void addPath(size_t length, const void* bytes) { list_.addPath(length, bytes, _mean_length()); }
    uint16_t getNumberOfPaths() const noexcept { return list_.getNumberOfPaths(); }
    uint16_t getPathLength(uint16_t index) const { return list_.getPathLength(index); }
    const uint8_t* getPathPtr(uint16_t index) const { return list_.getPathPtr(index); }
    void _destructPaths() noexcept { list_._destructPaths(); }

    uint16_t _length() override;
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override;

private:
    KivpStructPathList list_{CLAZZ};
};

}  // namespace _kiv::proto::msg::_struct::body
