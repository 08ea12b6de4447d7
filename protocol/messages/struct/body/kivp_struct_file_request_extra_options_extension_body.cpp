#include "protocol/messages/struct/body/kivp_struct_file_request_extra_options_extension_body.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_fixed_body_reader.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructFileRequestExtraOptionsExtensionBody::~KivpStructFileRequestExtraOptionsExtensionBody() = default;

void KivpStructFileRequestExtraOptionsExtensionBody::_new_obj(uint8_t type) {
    if (options_ != nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (type != OPERATION_TYPE_TRANSFER_) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    options_.reset(new (std::nothrow) KivpStructTransferFileRequestExtraOptions());
    if (options_ == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
}

void KivpStructFileRequestExtraOptionsExtensionBody::setOperationType(uint8_t type) {
    _new_obj(type);
    operationType_ = type;
}

void KivpStructFileRequestExtraOptionsExtensionBody::_checkTransferFileRequestExtraOptions() const {
    if (options_ == nullptr) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}

KivpStructTransferFileRequestExtraOptions*
KivpStructFileRequestExtraOptionsExtensionBody::getTransferFileRequestExtraOptions() const {
    _checkTransferFileRequestExtraOptions();
    return options_.get();
}

void KivpStructFileRequestExtraOptionsExtensionBody::_destruct() noexcept {
    options_.reset();
    operationType_ = 0;
}

uint16_t KivpStructFileRequestExtraOptionsExtensionBody::_mean_length() {
    return static_cast<uint16_t>(HEAD_LENGTH_ + FIXED_LEN_ +
                                 (options_ != nullptr ? KivpStructTransferFileRequestExtraOptions::LEN_ : 0));
}

void KivpStructFileRequestExtraOptionsExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructFileRequestExtraOptionsExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send8(operationType_);
    filter->s_send8(0);
    filter->s_send16(0);
    _update_netio_performed(FIXED_LEN_);
    if (options_ != nullptr) {
        options_->s_send(filter);
        _update_netio_performed(KivpStructTransferFileRequestExtraOptions::LEN_);
    }
    _s_send_padding(filter);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x][%p]...[PAD(%u)]", flags_, length_, operationType_,
                   static_cast<void*>(options_.get()), static_cast<unsigned>(padLength_));
}

size_t KivpStructFileRequestExtraOptionsExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    size_t read = _s_recv(filter);
    const size_t declared = getLengthInBytes();
    const size_t used = read + FIXED_LEN_ + KivpStructTransferFileRequestExtraOptions::LEN_;
    // Nothing is read past the length the head declares: the option set is the only content
    // a known operation type has, and at most 7 padding bytes may follow it.
    if (declared < used || declared - used >= UNIT_) {
        const size_t leftover = declared - used;  // wraps like the unsigned count it reports
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected size to read (%zu < %zu).", leftover, static_cast<size_t>(UNIT_));
        throw KivpStructException(CLAZZ, __LINE__);
    }
    uint8_t fixed[FIXED_LEN_];
    const size_t got = filter->s_recv(fixed, sizeof(fixed), 0, false);
    if (got < sizeof(fixed)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %zu).", got, sizeof(fixed));
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    read += got;
    _update_netio_performed(FIXED_LEN_);
    KivpWireCursor cursor(fixed, sizeof(fixed));
    setOperationType(cursor.get8());
    read += options_->s_recv(filter);
    _update_netio_performed(KivpStructTransferFileRequestExtraOptions::LEN_);
    const size_t leftover = declared - used;
    if (leftover > 0) {
        uint8_t pad[UNIT_];
        const size_t padded = _kivp_recv_exact(CLAZZ, __LINE__, filter, pad, leftover);
        read += padded;
        _update_netio_performed(static_cast<uint16_t>(padded));
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x][%p]", flags_, length_, operationType_,
                   static_cast<void*>(options_.get()));
    return read;
}

}  // namespace _kiv::proto::msg::_struct::body
