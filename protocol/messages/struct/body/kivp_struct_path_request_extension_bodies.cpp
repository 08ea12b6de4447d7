#include "protocol/messages/struct/body/kivp_struct_path_request_extension_bodies.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_content_reader.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructPathRequestExtensionBody::~KivpStructPathRequestExtensionBody() = default;
KivpStructLinkFileRequestExtensionBody::~KivpStructLinkFileRequestExtensionBody() = default;
KivpStructRenameFileRequestExtensionBody::~KivpStructRenameFileRequestExtensionBody() = default;
KivpStructRemoveFileRequestExtensionBody::~KivpStructRemoveFileRequestExtensionBody() = default;
KivpStructMakeDirectoryRequestExtensionBody::~KivpStructMakeDirectoryRequestExtensionBody() = default;
KivpStructChangeFileAttributesRequestExtensionBody::~KivpStructChangeFileAttributesRequestExtensionBody() = default;

void KivpStructPathRequestExtensionBody::setPath(char separator, uint16_t length, const uint8_t* bytes) {
    if (length > 0 && bytes == nullptr) {
        throw KivpStructException(clazz_, __LINE__,
                                  "The given length of a path is over zero, but the given buffer for that is null.");
    }
    ownPath_ = _kivp_copy_bytes(clazz_, bytes, length);
    path_ = ownPath_.get();
    separator_ = separator;
    pathLength_ = length;
}

void KivpStructRemoveFileRequestExtensionBody::setPath(char separator, uint16_t length, const uint8_t* bytes,
                                                       bool first, bool second, bool third, bool fourth) {
    KivpStructPathRequestExtensionBody::setPath(separator, length, bytes);
    const bool given[] = {first, second, third, fourth};
    const uint8_t bits[] = {0x80, 0x40, 0x20, 0x10};
    for (size_t i = 0; i < 4; ++i) {
        if (given[i]) {
            setFlags(bits[i]);
        }
    }
}

void KivpStructPathRequestExtensionBody::_destruct() noexcept {
    ownPath_.reset();
    content_.reset();
    path_ = nullptr;
    pathLength_ = 0;
    separator_ = 0;
    type_ = 0;
    requestFlags_ = 0;
    flagsExtension_ = 0;
}

uint16_t KivpStructPathRequestExtensionBody::_mean_length() {
    const uint32_t n = HEAD_LENGTH_ + FIXED_LEN_ + static_cast<uint32_t>(pathLength_);
    if (n > 0xFFFFU) {
        throw KivpStructException(clazz_, __LINE__);
    }
    return static_cast<uint16_t>(n);
}

void KivpStructPathRequestExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructPathRequestExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    if (pathLength_ > 0 && path_ == nullptr) {
        _LUZOLogUnexpected(clazz_, 0, __LINE__, "Internal error.");
        throw KivpStructException(clazz_, __LINE__);
    }
    _s_send(filter);
    const auto separator = static_cast<uint8_t>(separator_);
    filter->s_send8(type_);
    filter->s_send8(requestFlags_);
    switch (layout_) {
        case Layout::WITH_FLAGS_EXTENSION:
            filter->s_send8(0);
            filter->s_send8(flagsExtension_);
            filter->s_send8(separator);
            filter->s_send8(0);
            filter->s_send16(pathLength_);
            break;
        case Layout::MAKE_DIRECTORY:
            filter->s_send16(0);
            filter->s_send8(separator);
            filter->s_send8(0);
            filter->s_send16(pathLength_);
            break;
        case Layout::CHANGE_ATTRIBUTES:
            filter->s_send8(0);
            filter->s_send8(separator);
            filter->s_send16(pathLength_);
            filter->s_send16(0);
            break;
    }
    _update_netio_performed(FIXED_LEN_);
    if (pathLength_ > 0) {
        filter->s_send(path_, pathLength_, 0);
        _update_netio_performed(pathLength_);
    }
    _s_send_padding(filter);
    if (layout_ == Layout::WITH_FLAGS_EXTENSION) {
        _LUZOVLogDebug(clazz_, 0, __LINE__, "[%02x][%04x][%02x][%02x][%02x][%02x][%04x]...[PAD(%u)]", flags_, length_,
                       type_, requestFlags_, flagsExtension_, separator, pathLength_,
                       static_cast<unsigned>(padLength_));
    } else {
        _LUZOVLogDebug(clazz_, 0, __LINE__, "[%02x][%04x][%02x][%02x][%02x][%04x]...[PAD(%u)]", flags_, length_, type_,
                       requestFlags_, separator, pathLength_, static_cast<unsigned>(padLength_));
    }
}

size_t KivpStructPathRequestExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    _s_recv(filter);
    const size_t size = _kivp_recv_content(clazz_, filter, getLengthInBytes(), HEAD_LENGTH_, content_);
    _update_netio_performed(_kivp_counted(size));
    KivpWireCursor cursor(content_.get(), size);
    _kivp_require(clazz_, __LINE__, cursor, FIXED_LEN_, "Insufficient buffer length to read.");
    type_ = cursor.get8();
    requestFlags_ = cursor.get8();
    uint16_t length = 0;
    switch (layout_) {
        case Layout::WITH_FLAGS_EXTENSION:
            cursor.skip(1);
            flagsExtension_ = cursor.get8();
            separator_ = static_cast<char>(cursor.get8());
            cursor.skip(1);
            length = cursor.get16();
            break;
        case Layout::MAKE_DIRECTORY:
            cursor.skip(2);
            separator_ = static_cast<char>(cursor.get8());
            cursor.skip(1);
            length = cursor.get16();
            break;
        case Layout::CHANGE_ATTRIBUTES:
            cursor.skip(1);
            separator_ = static_cast<char>(cursor.get8());
            length = cursor.get16();
            cursor.skip(2);
            break;
    }
    _kivp_require(clazz_, __LINE__, cursor, length, "Insufficient buffer length to read a path.");
    pathLength_ = length;
    // An empty path stays a pointer into the content, except in the change-attribute body.
    path_ = (length == 0 && layout_ == Layout::CHANGE_ATTRIBUTES) ? nullptr : cursor.bytes(length);
    const auto separator = static_cast<uint8_t>(separator_);
    if (layout_ == Layout::WITH_FLAGS_EXTENSION) {
        _LUZOVLogDebug(clazz_, 0, __LINE__, "[%02x][%04x][%02x][%02x][%02x][%02x][%04x]", flags_, length_, type_,
                       requestFlags_, flagsExtension_, separator, pathLength_);
    } else {
        _LUZOVLogDebug(clazz_, 0, __LINE__, "[%02x][%04x][%02x][%02x][%02x][%04x]", flags_, length_, type_,
                       requestFlags_, separator, pathLength_);
    }
    return HEAD_LENGTH_ + size;
}

}  // namespace _kiv::proto::msg::_struct::body
