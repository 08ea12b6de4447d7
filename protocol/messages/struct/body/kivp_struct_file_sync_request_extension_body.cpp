#include "protocol/messages/struct/body/kivp_struct_file_sync_request_extension_body.h"

#include <cstring>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_body_bounds.h"
#include "protocol/messages/struct/body/kivp_struct_fixed_body_reader.h"
#include "protocol/messages/struct/body/kivp_struct_owned_bytes.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

namespace {
constexpr uint32_t MAX_MEAN_LENGTH = 0xFFF8U;
}

KivpStructFileSyncRequestExtensionBody::~KivpStructFileSyncRequestExtensionBody() = default;

void KivpStructFileSyncRequestExtensionBody::setType(uint8_t type) noexcept {
    type_ = type;
    if (type != 0) {
        syncFlags_ |= FLAGS_TYPE_;
    } else {
        syncFlags_ &= static_cast<uint8_t>(~FLAGS_TYPE_);
    }
}

void KivpStructFileSyncRequestExtensionBody::setPath(char separator, uint16_t length, const void* bytes) {
    if (length > 0 && bytes == nullptr) {
        throw KivpStructException(CLAZZ, __LINE__,
                                  "The given length of a path is over zero, but the given buffer for that is null.");
    }
    std::unique_ptr<uint8_t[]> copy;
    if (length > 0) {
        copy.reset(new (std::nothrow) uint8_t[length]);
        if (!copy) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        std::memcpy(copy.get(), bytes, length);
    }
    pathBuffer_ = std::move(copy);
    separator_ = separator;
    pathLength_ = length;
    path_ = pathBuffer_.get();
}

void KivpStructFileSyncRequestExtensionBody::_set_path_(char separator, uint16_t length, const void* bytes) noexcept {
    separator_ = separator;
    pathLength_ = length;
    path_ = static_cast<const uint8_t*>(bytes);
}

uint16_t KivpStructFileSyncRequestExtensionBody::_mean_length() {
    const uint32_t mean = FIXED_LEN_ + static_cast<uint32_t>(pathLength_) + (hasFlags(FLAGS_TYPE_) ? 1U : 0U);
    if (mean > MAX_MEAN_LENGTH) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The path is too long for a message body (%u).", mean);
        throw KivpStructException(CLAZZ, __LINE__);
    }
    return static_cast<uint16_t>(mean);
}

void KivpStructFileSyncRequestExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructFileSyncRequestExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send8(static_cast<uint8_t>(separator_));
    filter->s_send8(syncFlags_);
    filter->s_send16(pathLength_);
    _update_netio_performed(4);
    if (pathLength_ != 0) {
        filter->s_send(path_, pathLength_, 0);
        _update_netio_performed(pathLength_);
    }
    if (hasFlags(FLAGS_TYPE_)) {
        filter->s_send8(type_);
        _update_netio_performed(1);
    }
    _s_send_padding(filter);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x][%02x][%04x][%02x]...[PAD(%u)]", flags_, length_,
                   static_cast<uint8_t>(separator_), syncFlags_, pathLength_, type_, padLength_);
}

size_t KivpStructFileSyncRequestExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    _s_recv(filter);
    const uint32_t declared = getLengthInBytes();
    if (declared < HEAD_LENGTH_) {
        // A length field of 0 leaves no room even for the head.
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected length of message body (%u).", declared);
        throw KivpStructException(CLAZZ, __LINE__);
    }
    const size_t size = declared - HEAD_LENGTH_;
    _kivp_admit_declared(CLAZZ, __LINE__, filter, size);
    std::unique_ptr<uint8_t[]> content;
    if (size > 0) {
        content = _kivp_owned_zeroed(CLAZZ, __LINE__, size);
        _kivp_recv_exact(CLAZZ, __LINE__, filter, content.get(), size);
        _update_netio_performed(_kivp_netio_step(size));
    }
    recvBuffer_ = std::move(content);
    const uint8_t* bytes = recvBuffer_.get();
    if (size < 2) {
        throw KivpStructException(CLAZZ, __LINE__, "Insufficient buffer length to read.");
    }
    syncFlags_ = bytes[1];
    if (size < 4) {
        throw KivpStructException(CLAZZ, __LINE__, "Insufficient buffer length to read.");
    }
    KivpWireCursor cursor(bytes, size);
    separator_ = static_cast<char>(cursor.get8());
    cursor.skip(1);
    const uint16_t pathLength = cursor.get16();
    if (cursor.remaining() < pathLength) {
        throw KivpStructException(CLAZZ, __LINE__, "Insufficient buffer length to read a path.");
    }
    pathLength_ = pathLength;
    path_ = cursor.bytes(pathLength);
    if (hasFlags(FLAGS_TYPE_)) {
        if (cursor.remaining() == 0) {
            throw KivpStructException(CLAZZ, __LINE__, "Insufficient buffer length to read.");
        }
        type_ = cursor.get8();
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x][%02x][%04x][%02x]...", flags_, length_,
                   static_cast<uint8_t>(separator_), syncFlags_, pathLength_, type_);
    return HEAD_LENGTH_ + size;
}

}  // namespace _kiv::proto::msg::_struct::body
