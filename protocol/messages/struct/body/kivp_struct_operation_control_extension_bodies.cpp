#include "protocol/messages/struct/body/kivp_struct_operation_control_extension_bodies.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

namespace {

// Reads n field bytes (at most 8) in one call.
void recvFields(const char* clazz, filter::KivpMessageIOFilter* filter, uint8_t* fields, size_t n) {
    const size_t got = filter->s_recv(fields, n, 0, false);
    if (got < n) {
        _LUZOLogInfo(clazz, 0, __LINE__, "Unexpected end of stream (%zu < %zu).", got, n);
        throw ::_kiv::transport::io::KivtIOException(clazz, __LINE__);
    }
}

// The fixed 8-byte bodies read nothing past a head that declares another length.
void requireEight(const char* clazz, const KivpStructExtensionBody& body) {
    if (body.getLengthInBytes() != 8) {
        _LUZOLogUnexpected(clazz, 0, __LINE__, "Internal error.");
        throw KivpStructException(clazz, __LINE__);
    }
}

}  // namespace

KivpStructOperationIndicatorExtensionBody::~KivpStructOperationIndicatorExtensionBody() = default;

void KivpStructOperationIndicatorExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructOperationIndicatorExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send8(opFlags_);
    filter->s_send8(type_);
    filter->s_send16(sequence_);
    _update_netio_performed(4);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x][%04x]", flags_, length_, type_, sequence_);
}

size_t KivpStructOperationIndicatorExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    _s_recv(filter);
    requireEight(CLAZZ, *this);
    uint8_t fields[4];
    recvFields(CLAZZ, filter, fields, sizeof(fields));
    KivpWireCursor cursor(fields, sizeof(fields));
    _set_flags(cursor.get8());
    type_ = cursor.get8();
    sequence_ = cursor.get16();
    _update_netio_performed(4);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x][%04x]", flags_, length_, type_, sequence_);
    return MEAN_LEN_;
}

KivpStructFinExtensionBody::~KivpStructFinExtensionBody() = default;

void KivpStructFinExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructFinExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send8(finFlags_);
    filter->s_send8(0);
    filter->s_send16(exitCode_);
    _update_netio_performed(4);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x][%04x]", flags_, length_, finFlags_, exitCode_);
}

size_t KivpStructFinExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    _s_recv(filter);
    requireEight(CLAZZ, *this);
    uint8_t fields[4];
    recvFields(CLAZZ, filter, fields, sizeof(fields));
    KivpWireCursor cursor(fields, sizeof(fields));
    _set_flags(cursor.get8());
    cursor.skip(1);
    exitCode_ = cursor.get16();
    _update_netio_performed(4);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x][%04x]", flags_, length_, finFlags_, exitCode_);
    return MEAN_LEN_;
}

KivpStructOperationOptionsExtensionBody::~KivpStructOperationOptionsExtensionBody() = default;

void KivpStructOperationOptionsExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructOperationOptionsExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    const uint8_t bytes[4] = {static_cast<uint8_t>(options_), static_cast<uint8_t>(options_ >> 8),
                              static_cast<uint8_t>(options_ >> 16), static_cast<uint8_t>(options_ >> 24)};
    filter->s_send(bytes, sizeof(bytes), 0);
    _update_netio_performed(4);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%08x]", flags_, length_, options_);
}

size_t KivpStructOperationOptionsExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    _s_recv(filter);
    requireEight(CLAZZ, *this);
    uint8_t b[4];
    recvFields(CLAZZ, filter, b, sizeof(b));
    options_ = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
               (static_cast<uint32_t>(b[3]) << 24);
    _update_netio_performed(4);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%08x]", flags_, length_, options_);
    return MEAN_LEN_;
}

KivpStructOperationModuleControlExtensionBody::~KivpStructOperationModuleControlExtensionBody() = default;

void KivpStructOperationModuleControlExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructOperationModuleControlExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send8(ctrlFlags_);
    filter->s_send8(module_);
    filter->s_send16(response_);
    _update_netio_performed(4);
    if (hasFlags(FLAGS_EXTENDED_)) {
        filter->s_send32(extension1_);
        filter->s_send32(extension2_);
        _update_netio_performed(8);
    }
    _s_send_padding(filter);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x][%02x][%04x]...[PAD(%u)]", flags_, length_, ctrlFlags_,
                   module_, response_, static_cast<unsigned>(padLength_));
}

size_t KivpStructOperationModuleControlExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    size_t read = _s_recv(filter);
    uint8_t fields[4];
    recvFields(CLAZZ, filter, fields, sizeof(fields));
    KivpWireCursor cursor(fields, sizeof(fields));
    _set_flags(cursor.get8());
    module_ = cursor.get8();
    response_ = cursor.get16();
    _update_netio_performed(4);
    read += sizeof(fields);
    if (hasFlags(FLAGS_EXTENDED_)) {
        if (getLengthInBytes() != EXTENDED_LEN_) {
            throw KivpStructException(CLAZZ, __LINE__);
        }
        uint8_t words[8];
        recvFields(CLAZZ, filter, words, sizeof(words));
        KivpWireCursor extension(words, sizeof(words));
        extension1_ = extension.get32();
        extension2_ = extension.get32();
        _update_netio_performed(8);
        read += sizeof(words);
    }
    if (read != getLengthInBytes()) {
        throw KivpStructException(CLAZZ, __LINE__);
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x][%02x][%04x]", flags_, length_, ctrlFlags_, module_,
                   response_);
    return read;
}

KivpStructModeExtensionBody::KivpStructModeExtensionBody() { _set_mean_length(MEAN_LEN_); }

KivpStructModeExtensionBody::~KivpStructModeExtensionBody() { _reset_mean_length(); }

void KivpStructModeExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(MEAN_LEN_);
}

void KivpStructModeExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send16(modes_);
    filter->s_send16(0);
    _update_netio_performed(4);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%04x]", flags_, length_, modes_);
}

size_t KivpStructModeExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    uint8_t block[BODY_LEN_];
    const size_t got = filter->s_recv(block, sizeof(block), 0, false);
    if (got < sizeof(block)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got, 8u);
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    KivpWireCursor cursor(_s_recv4parse(block), sizeof(block) - HEAD_LENGTH_);
    modes_ = cursor.get16();
    _update_netio_performed(BODY_LEN_ - HEAD_LENGTH_);
    // A longer declaration would leave its remaining bytes to be taken as the next body.
    if (getLengthInBytes() != BODY_LEN_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected length of message body (%u != %u).", getLengthInBytes(),
                     static_cast<unsigned>(BODY_LEN_));
        throw KivpStructException(CLAZZ, __LINE__);
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][00][%04x]", flags_, length_, modes_);
    return BODY_LEN_;
}

}  // namespace _kiv::proto::msg::_struct::body
