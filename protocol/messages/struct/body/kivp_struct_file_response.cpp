#include "protocol/messages/struct/body/kivp_struct_file_response.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_fixed_body_reader.h"
#include "protocol/messages/struct/body/kivp_struct_optional_body.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

// ---- fixed part ----

KivpStructFileResponse::~KivpStructFileResponse() = default;

size_t KivpStructFileResponse::s_send(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return 0;
    }
    filter->s_send8(flags_);
    filter->s_send16(0);
    filter->s_send32(0);
    filter->s_send32(static_cast<uint32_t>(ackSeq_ >> 32));
    filter->s_send32(static_cast<uint32_t>(ackSeq_));
    netio_ = LENGTH_;
    return LENGTH_;
}

size_t KivpStructFileResponse::s_recv(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return 0;
    }
    uint8_t block[LENGTH_];
    const size_t got = filter->s_recv(block, sizeof(block), 0, false);
    if (got < sizeof(block)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %zu).", got, sizeof(block));
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    KivpWireCursor cursor(block, sizeof(block));
    flags_ = cursor.get8();
    cursor.skip(6);
    ackSeq_ = cursor.get64();
    netio_ = LENGTH_;
    return got;
}

// ---- body 69 ----

KivpStructFileResponseExtensionBody::~KivpStructFileResponseExtensionBody() = default;

void KivpStructFileResponseExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructFileResponseExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send8(0);
    _update_netio_performed(1);
    _update_netio_performed(static_cast<uint16_t>(response_.s_send(filter)));
    _s_send_padding(filter);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x]...[PAD(%u)]", flags_, length_, padLength_);
}

size_t KivpStructFileResponseExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    size_t read = _s_recv(filter);
    uint8_t reserved = 0;
    if (filter->s_recv(&reserved, 1, 0, false) < 1) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %zu).", static_cast<size_t>(0),
                     static_cast<size_t>(1));
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    _update_netio_performed(1);
    const size_t fixed = response_.s_recv(filter);
    _update_netio_performed(static_cast<uint16_t>(fixed));
    read += 1 + fixed;
    // Unsigned on purpose: a declared length below the content wraps and is refused with the long ones.
    const size_t rest = static_cast<size_t>(getLengthInBytes()) - HEAD_LENGTH_ - 1 - fixed;
    if (rest >= UNIT_) {
        throw KivpStructException(CLAZZ, __LINE__);
    }
    if (rest > 0) {
        uint8_t pad[UNIT_];
        _kivp_recv_exact(CLAZZ, __LINE__, filter, pad, rest);
        _update_netio_performed(static_cast<uint16_t>(rest));
        read += rest;
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x]...", flags_, length_);
    return read;
}

// ---- optional bodies ----

KivpStructFileResponseOptionalBodies::~KivpStructFileResponseOptionalBodies() = default;

void KivpStructFileResponseOptionalBodies::setError(uint16_t reason) {
    if (!error_) {
        error_ = _kivp_arena_new<KivpStructErrorExtensionBody>(arena_, ownerClazz_, __LINE__);
    }
    error_->setReason(reason);
}

void KivpStructFileResponseOptionalBodies::setResumeSpec(uint64_t position) {
    if (!resumeSpec_) {
        resumeSpec_ = _kivp_arena_new<KivpStructFileResumeSpecExtensionBody>(arena_, ownerClazz_, __LINE__);
    }
    resumeSpec_->setPosition(position);
}

KivpStructFileStatExtensionBody* KivpStructFileResponseOptionalBodies::_stat() {
    if (!fileStat_) {
        fileStat_ = _kivp_arena_new<KivpStructFileStatExtensionBody>(arena_, ownerClazz_, __LINE__);
    }
    return fileStat_.get();
}

uint32_t KivpStructFileResponseOptionalBodies::_optional_length() {
    uint32_t length = 0;
    if (error_) {
        length += error_->_length();
    }
    if (resumeSpec_) {
        length += resumeSpec_->_length();
    }
    if (fileStat_) {
        length += fileStat_->_length();
    }
    return length;
}

void KivpStructFileResponseOptionalBodies::_fix_optional() {
    if (error_) {
        error_->_fix2send();
    }
    if (resumeSpec_) {
        resumeSpec_->_fix2send();
    }
    if (fileStat_) {
        fileStat_->_fix2send();
    }
}

uint8_t KivpStructFileResponseOptionalBodies::_recv_optional(uint8_t id, filter::KivpMessageIOFilter* filter,
                                                             size_t& read) {
    switch (id) {
        case KivpStructErrorExtensionBody::ID_:
            return _kivp_recv_into(error_, arena_, filter, read, ownerClazz_, __LINE__);
        case KivpStructFileResumeSpecExtensionBody::ID_:
            return _kivp_recv_into(resumeSpec_, arena_, filter, read, ownerClazz_, __LINE__);
        case KivpStructFileStatExtensionBody::ID_:
            return _kivp_recv_into(fileStat_, arena_, filter, read, ownerClazz_, __LINE__);
        default:
            _LUZOLogUnexpected(ownerClazz_, 0, __LINE__, "Internal error.");
            throw KivpStructException(ownerClazz_, __LINE__);
    }
}

}  // namespace _kiv::proto::msg::_struct::body
