#include "protocol/messages/struct/body/kivp_struct_directory_request_extension_body.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_content_reader.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructDirectoryRequestExtensionBody::~KivpStructDirectoryRequestExtensionBody() = default;

void KivpStructDirectoryRequestExtensionBody::setPath(uint16_t length, const uint8_t* bytes) {
    if (length > 0 && bytes == nullptr) {
        throw KivpStructException(CLAZZ, __LINE__,
                                  "The length of a path is over zero, but the given buffer for that is null.");
    }
    ownPath_ = _kivp_copy_bytes(CLAZZ, bytes, length);
    path_ = ownPath_.get();
    pathLength_ = length;
}

void KivpStructDirectoryRequestExtensionBody::setFileAttributes(uint8_t type, uint16_t length, const uint8_t* bytes) {
    if (length > 0 && bytes == nullptr) {
        throw KivpStructException(CLAZZ, __LINE__,
                                  "The length of attribute is over zero, but the given buffer for that is null.");
    }
    ownAttributes_ = _kivp_copy_bytes(CLAZZ, bytes, length);
    attributes_ = ownAttributes_.get();
    attributesType_ = type;
    attributesLength_ = length;
}

void KivpStructDirectoryRequestExtensionBody::_destruct() noexcept {
    ownPath_.reset();
    ownAttributes_.reset();
    content_.reset();
    path_ = nullptr;
    attributes_ = nullptr;
    pathLength_ = 0;
    attributesLength_ = 0;
    attributesType_ = 0;
    requestFlags_ = 0;
}

uint16_t KivpStructDirectoryRequestExtensionBody::_mean_length() {
    const uint32_t n = HEAD_LENGTH_ + FIXED_LEN_ + static_cast<uint32_t>(pathLength_) + attributesLength_;
    if (n > 0xFFFFU) {
        throw KivpStructException(CLAZZ, __LINE__);
    }
    return static_cast<uint16_t>(n);
}

void KivpStructDirectoryRequestExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructDirectoryRequestExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    if ((pathLength_ > 0 && path_ == nullptr) || (attributesLength_ > 0 && attributes_ == nullptr)) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw KivpStructException(CLAZZ, __LINE__);
    }
    _s_send(filter);
    filter->s_send8(requestFlags_);
    filter->s_send8(0);
    filter->s_send16(pathLength_);
    filter->s_send8(attributesType_);
    filter->s_send8(0);
    filter->s_send16(attributesLength_);
    _update_netio_performed(FIXED_LEN_);
    if (pathLength_ > 0) {
        filter->s_send(path_, pathLength_, 0);
        _update_netio_performed(pathLength_);
    }
    if (attributesLength_ > 0) {
        filter->s_send(attributes_, attributesLength_, 0);
        _update_netio_performed(attributesLength_);
    }
    _s_send_padding(filter);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x][%02x][%04x][%04x]...[PAD(%u)]", flags_, length_,
                   requestFlags_, attributesType_, attributesLength_, pathLength_, static_cast<unsigned>(padLength_));
}

size_t KivpStructDirectoryRequestExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    _s_recv(filter);
    const size_t size = _kivp_recv_content(CLAZZ, filter, getLengthInBytes(), HEAD_LENGTH_, content_);
    _update_netio_performed(_kivp_counted(size));
    KivpWireCursor cursor(content_.get(), size);
    _kivp_require(CLAZZ, __LINE__, cursor, FIXED_LEN_, "Insufficient buffer length to read.");
    requestFlags_ = cursor.get8();
    cursor.skip(1);
    const uint16_t pathLength = cursor.get16();
    attributesType_ = cursor.get8();
    cursor.skip(1);
    const uint16_t attributesLength = cursor.get16();
    _kivp_require(CLAZZ, __LINE__, cursor, pathLength, "Insufficient buffer length to read a path.");
    path_ = cursor.bytes(pathLength);
    pathLength_ = pathLength;
    _kivp_require(CLAZZ, __LINE__, cursor, attributesLength, "Insufficient buffer length to read an attribute.");
    attributes_ = cursor.bytes(attributesLength);
    attributesLength_ = attributesLength;
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x][%02x][%04x][%04x]...", flags_, length_, requestFlags_,
                   attributesType_, attributesLength_, pathLength_);
    return HEAD_LENGTH_ + size;
}

}  // namespace _kiv::proto::msg::_struct::body
