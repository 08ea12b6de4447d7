#include "protocol/messages/struct/body/kivp_struct_file_request_extension_body.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_content_reader.h"
#include "protocol/messages/struct/body/kivp_struct_message_digest_extension_body.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"

namespace _kiv::proto::msg::_struct::body {

namespace {
constexpr const char* NULL_PATH = "The given length of a path is over zero, but the given buffer for that is null.";
constexpr const char* NULL_ATTRIBUTES =
    "The given length of a file attribute is over zero, but the given buffer for that is null.";
constexpr const char* SHORT = "Insufficient buffer length to read.";
}  // namespace

KivpStructFileRequestExtensionBody::~KivpStructFileRequestExtensionBody() = default;

const uint8_t* KivpStructFileRequestExtensionBody::_keep(std::unique_ptr<uint8_t[]>& own, const uint8_t* bytes,
                                                         size_t length) {
    if (arena_ != nullptr) {
        const uint8_t* copy = arena_->copy(CLAZZ, __LINE__, bytes, length);
        own.reset();
        return copy;
    }
    own = _kivp_copy_bytes(CLAZZ, bytes, length);
    return own.get();
}

void KivpStructFileRequestExtensionBody::setDigest(uint8_t algorithm, uint8_t lengthMinusOne, const uint8_t* bytes) {
    if (bytes != nullptr && KivpStructMessageDigestExtensionBody::isHashAlgorithm(algorithm)) {
        digest_ = _keep(ownDigest_, bytes, static_cast<size_t>(lengthMinusOne) + 1);
        setFlags(FLAGS_DIGEST_);
    } else {
        ownDigest_.reset();
        digest_ = nullptr;
        clearFlags(FLAGS_DIGEST_);
    }
    digestAlgorithm_ = algorithm;
    digestLength_ = lengthMinusOne;
}

void KivpStructFileRequestExtensionBody::_set_digest(uint8_t algorithm, uint8_t lengthMinusOne,
                                                     const uint8_t* bytes) noexcept {
    digestAlgorithm_ = algorithm;
    digestLength_ = lengthMinusOne;
    digest_ = bytes;
}

void KivpStructFileRequestExtensionBody::setFileAttributes(uint8_t type, uint16_t length, const uint8_t* bytes) {
    if (length > 0 && bytes == nullptr) {
        throw KivpStructException(CLAZZ, __LINE__, NULL_ATTRIBUTES);
    }
    attributes_ = _keep(ownAttributes_, bytes, length);
    attributesType_ = type;
    attributesLength_ = length;
    hasAttributesRead_ = false;
}

void KivpStructFileRequestExtensionBody::_set_file_attr(uint8_t type, uint16_t length, const uint8_t* bytes) noexcept {
    attributesType_ = type;
    attributesLength_ = length;
    attributes_ = bytes;
    hasAttributesRead_ = false;
}

void KivpStructFileRequestExtensionBody::setPath(char separator, uint16_t length, const uint8_t* bytes, bool isFile,
                                                 bool isDirectory, bool isPath, bool isRelative) {
    if (length > 0 && bytes == nullptr) {
        throw KivpStructException(CLAZZ, __LINE__, NULL_PATH);
    }
    path_ = _keep(ownPath_, bytes, length);
    separator_ = separator;
    pathLength_ = length;
    if (isFile) {
        setFlags(FLAGS_FILE_);
    }
    if (isDirectory) {
        setFlags(FLAGS_DIRECTORY_);
    }
    if (isPath) {
        setFlags(FLAGS_PATH_);
    }
    if (isRelative) {
        setFlags(FLAGS_RELATIVE_);
    }
}

void KivpStructFileRequestExtensionBody::_set_path(char separator, uint16_t length, const uint8_t* bytes) noexcept {
    separator_ = separator;
    pathLength_ = length;
    path_ = bytes;
}

void KivpStructFileRequestExtensionBody::setLinkTargetName(uint16_t length, const uint8_t* bytes) {
    if (length > 0 && bytes == nullptr) {
        throw KivpStructException(CLAZZ, __LINE__, NULL_PATH);
    }
    link_ = _keep(ownLink_, bytes, length);
    linkLength_ = length;
    setFlags(FLAGS_LINK_);
}

void KivpStructFileRequestExtensionBody::_set_link_target_name(uint16_t length, const uint8_t* bytes) noexcept {
    linkLength_ = length;
    link_ = bytes;
}

uint16_t KivpStructFileRequestExtensionBody::_mean_length() {
    uint32_t n = HEAD_LENGTH_ + FIXED_LEN_;
    if (hasFlags(FLAGS_FILE_LENGTH_)) {
        n += 8;
    }
    if (hasFlags(FLAGS_LAST_MODIFIED_)) {
        n += 8;
    }
    if (hasFlags(FLAGS_DIGEST_)) {
        n += static_cast<uint32_t>(digestLength_) + 1;
    }
    n += static_cast<uint32_t>(attributesLength_) + pathLength_ + linkLength_;
    // A length that does not fit the head's 16 bits would announce a wrong body.
    if (n > 0xFFFFU) {
        throw KivpStructException(CLAZZ, __LINE__);
    }
    return static_cast<uint16_t>(n);
}

void KivpStructFileRequestExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructFileRequestExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    // Lengths stored through the raw setters must come with their bytes.
    if ((attributesLength_ > 0 && attributes_ == nullptr) || (pathLength_ > 0 && path_ == nullptr) ||
        (linkLength_ > 0 && link_ == nullptr) || (hasFlags(FLAGS_DIGEST_) && digest_ == nullptr)) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw KivpStructException(CLAZZ, __LINE__);
    }
    _s_send(filter);
    filter->s_send8(type_);
    filter->s_send8(requestFlags_);
    filter->s_send8(digestAlgorithm_);
    filter->s_send8(digestLength_);
    filter->s_send8(static_cast<uint8_t>(separator_));
    filter->s_send8(attributesType_);
    filter->s_send16(attributesLength_);
    filter->s_send16(pathLength_);
    filter->s_send16(linkLength_);
    _update_netio_performed(FIXED_LEN_);
    if (hasFlags(FLAGS_FILE_LENGTH_)) {
        filter->s_send64(fileLength_);
        _update_netio_performed(8);
    }
    if (hasFlags(FLAGS_LAST_MODIFIED_)) {
        filter->s_send64(static_cast<uint64_t>(lastModified_));
        _update_netio_performed(8);
    }
    if (attributesLength_ > 0) {
        filter->s_send(attributes_, attributesLength_, 0);
        _update_netio_performed(attributesLength_);
    }
    if (pathLength_ > 0) {
        filter->s_send(path_, pathLength_, 0);
        _update_netio_performed(pathLength_);
    }
    if (linkLength_ > 0) {
        filter->s_send(link_, linkLength_, 0);
        _update_netio_performed(linkLength_);
    }
    if (hasFlags(FLAGS_DIGEST_)) {
        filter->s_send(digest_, getDigestLengthInBytes(), 0);
        _update_netio_performed(getDigestLengthInBytes());
    }
    _s_send_padding(filter);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__,
                   "[%02x][%04x][%04x][%02x][%02x][%02x][%04x][%02x][%04x][%04x][%016lx]...[PAD(%u)]", flags_, length_,
                   requestFlags_, digestAlgorithm_, digestLength_, attributesType_, attributesLength_,
                   static_cast<uint8_t>(separator_), pathLength_, linkLength_, static_cast<unsigned long>(fileLength_),
                   static_cast<unsigned>(padLength_));
}

size_t KivpStructFileRequestExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    _s_recv(filter);
    const size_t size = _kivp_recv_content(CLAZZ, filter, getLengthInBytes(), HEAD_LENGTH_, content_);
    _update_netio_performed(_kivp_counted(size));
    KivpWireCursor cursor(content_.get(), size);

    _kivp_require(CLAZZ, __LINE__, cursor, FIXED_LEN_, SHORT);
    type_ = cursor.get8();
    requestFlags_ = cursor.get8();
    const uint8_t algorithm = cursor.get8();
    const uint8_t digestLength = cursor.get8();
    separator_ = static_cast<char>(cursor.get8());
    attributesType_ = cursor.get8();
    const uint16_t attributesLength = cursor.get16();
    const uint16_t pathLength = cursor.get16();
    const uint16_t linkLength = cursor.get16();
    if (hasFlags(FLAGS_FILE_LENGTH_)) {
        _kivp_require(CLAZZ, __LINE__, cursor, 8, SHORT);
        fileLength_ = cursor.get64();
    }
    if (hasFlags(FLAGS_LAST_MODIFIED_)) {
        _kivp_require(CLAZZ, __LINE__, cursor, 8, SHORT);
        lastModified_ = static_cast<int64_t>(cursor.get64());
    }
    if (attributesLength > 0) {
        _kivp_require(CLAZZ, __LINE__, cursor, attributesLength,
                      "Insufficient buffer length to read a file attribute.");
        attributes_ = cursor.bytes(attributesLength);
        attributesLength_ = attributesLength;
    }
    if (pathLength > 0) {
        _kivp_require(CLAZZ, __LINE__, cursor, pathLength, "Insufficient buffer length to read a path.");
        path_ = cursor.bytes(pathLength);
        pathLength_ = pathLength;
    }
    if (linkLength > 0) {
        _kivp_require(CLAZZ, __LINE__, cursor, linkLength, "Insufficient buffer length to read a link target name.");
        link_ = cursor.bytes(linkLength);
        linkLength_ = linkLength;
    }
    if (hasFlags(FLAGS_DIGEST_)) {
        const size_t bytes = static_cast<size_t>(digestLength) + 1;
        _kivp_require(CLAZZ, __LINE__, cursor, bytes, "Insufficient buffer length to read a digest.");
        digest_ = cursor.bytes(bytes);
        digestAlgorithm_ = algorithm;
        digestLength_ = digestLength;
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%04x][%02x][%02x][%02x][%04x][%02x][%04x][%04x][%016lx]...",
                   flags_, length_, requestFlags_, digestAlgorithm_, digestLength_, attributesType_, attributesLength_,
                   static_cast<uint8_t>(separator_), pathLength_, linkLength_, static_cast<unsigned long>(fileLength_));
    return HEAD_LENGTH_ + size;
}

}  // namespace _kiv::proto::msg::_struct::body
