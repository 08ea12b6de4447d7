#include "protocol/messages/struct/body/kivp_struct_digital_signature.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_body_bytes.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

namespace {
constexpr const char* NULL_BUFFER = "The given length of a path is over zero, but the given buffer for that is null.";
}  // namespace

KivpStructDigitalSignature::~KivpStructDigitalSignature() {
    _kivp_free_bytes(messageCopy_, messageCopyLength_);
    _kivp_free_bytes(signatureCopy_, signatureCopyLength_);
    _kivp_free_bytes(recv_, recvLength_);
}

void KivpStructDigitalSignature::setMessage(uint16_t length, const void* bytes) {
    uint8_t* copy = _kivp_copy_bytes(CLAZZ, __LINE__, length, bytes, NULL_BUFFER);
    _kivp_free_bytes(messageCopy_, messageCopyLength_);
    messageCopy_ = copy;
    messageCopyLength_ = length;
    _set_message(length, copy);
}

void KivpStructDigitalSignature::setSignature(uint16_t length, const void* bytes) {
    uint8_t* copy = _kivp_copy_bytes(CLAZZ, __LINE__, length, bytes, NULL_BUFFER);
    _kivp_free_bytes(signatureCopy_, signatureCopyLength_);
    signatureCopy_ = copy;
    signatureCopyLength_ = length;
    _set_signature(length, copy);
}

size_t KivpStructDigitalSignature::s_send(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return 0;
    }
    filter->s_send8(algorithm_);
    filter->s_send8(0);
    filter->s_send16(0);
    filter->s_send16(messageLength_);
    filter->s_send16(signatureLength_);
    if (messageLength_ != 0) {
        filter->s_send(message_, messageLength_, 0);
    }
    if (signatureLength_ != 0) {
        filter->s_send(signature_, signatureLength_, 0);
    }
    netio_ = _length();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%04x]", algorithm_, messageLength_, signatureLength_);
    return netio_;
}

size_t KivpStructDigitalSignature::s_recv(filter::KivpMessageIOFilter* filter, size_t limit) {
    if (netio_ != 0) {
        return 0;
    }
    if (limit < FIXED_LEN_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected size to read (%zu < %u).", limit,
                     static_cast<unsigned>(FIXED_LEN_));
        throw KivpStructException(CLAZZ, __LINE__);
    }
    uint8_t fixed[FIXED_LEN_];
    const size_t got = filter->s_recv(fixed, sizeof(fixed), 0, false);
    if (got < sizeof(fixed)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got,
                     static_cast<unsigned>(FIXED_LEN_));
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    netio_ = FIXED_LEN_;
    KivpWireCursor cursor(fixed, sizeof(fixed));
    const uint8_t algorithm = cursor.get8();
    cursor.skip(3);
    const uint16_t messageLength = cursor.get16();
    const uint16_t signatureLength = cursor.get16();
    _set_algorithm(algorithm);
    const size_t combined = static_cast<size_t>(messageLength) + signatureLength;
    if (combined > limit - FIXED_LEN_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected size to read (%zu < %zu).", limit - FIXED_LEN_, combined);
        throw KivpStructException(CLAZZ, __LINE__);
    }
    if (combined != 0) {
        uint8_t* buffer = _kivp_alloc_recv(CLAZZ, __LINE__, filter, combined);
        _kivp_free_bytes(recv_, recvLength_);
        recv_ = buffer;
        recvLength_ = combined;
        const size_t read = filter->s_recv(buffer, combined, 0, false);
        if (read < combined) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", read,
                         static_cast<unsigned>(combined));
            throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
        }
        netio_ += static_cast<uint32_t>(combined);
        _set_message(messageLength, messageLength != 0 ? buffer : nullptr);
        _set_signature(signatureLength, signatureLength != 0 ? buffer + messageLength : nullptr);
    } else {
        _set_message(0, nullptr);
        _set_signature(0, nullptr);
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%04x]", algorithm_, messageLength_, signatureLength_);
    return FIXED_LEN_ + combined;
}

}  // namespace _kiv::proto::msg::_struct::body
