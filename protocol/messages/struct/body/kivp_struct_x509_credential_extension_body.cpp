#include "protocol/messages/struct/body/kivp_struct_x509_credential_extension_body.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_body_bytes.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

using ::_kiv::transport::io::KivtIOException;

KivpStructX509CredentialExtensionBody::~KivpStructX509CredentialExtensionBody() {
    _kivp_free_bytes(encodedCopy_, encodedCopyLength_);
    _kivp_free_bytes(recv_, recvLength_);
}

void KivpStructX509CredentialExtensionBody::setEncoded(uint16_t length, const void* bytes) {
    uint8_t* copy = _kivp_copy_bytes(
        CLAZZ, __LINE__, length, bytes,
        "The given length of encoded data in X.509 is over zero but the given buffer for that encoded data is null.");
    _kivp_free_bytes(encodedCopy_, encodedCopyLength_);
    encodedCopy_ = copy;
    encodedCopyLength_ = length;
    _set_encoded(length, copy);
}

void KivpStructX509CredentialExtensionBody::setDigitalSignature(uint8_t algorithm, uint16_t messageLength,
                                                                const void* message, uint16_t signatureLength,
                                                                const void* signature) {
    std::unique_ptr<KivpStructDigitalSignature> record;
    try {
        record.reset(new KivpStructDigitalSignature());
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    record->setAlgorithm(algorithm);
    record->setMessage(messageLength, message);
    record->setSignature(signatureLength, signature);
    signature_ = std::move(record);
    credentialFlags_ |= FLAGS_DIGITAL_SIGNATURE_;
}

void KivpStructX509CredentialExtensionBody::clearDigitalSignature() noexcept {
    signature_.reset();
    credentialFlags_ &= static_cast<uint8_t>(~FLAGS_DIGITAL_SIGNATURE_);
}

void KivpStructX509CredentialExtensionBody::_fix2send() {
    if (signature_) {
        signature_->_fix2send();
    }
    if (_mean_length32() > 0xFFF8U) {
        // A credential must fit one body's 16-bit length.
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The length of message body is over the maximum (%u).", _mean_length32());
        throw KivpStructException(CLAZZ, __LINE__);
    }
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructX509CredentialExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send8(credentialFlags_);
    filter->s_send8(0);
    filter->s_send16(encodedLength_);
    if (encodedLength_ != 0) {
        filter->s_send(encoded_, encodedLength_, 0);
    }
    uint32_t content = FIXED_LEN_ - HEAD_LENGTH_ + encodedLength_;
    if (signature_) {
        content += static_cast<uint32_t>(signature_->s_send(filter));
    }
    _update_netio_performed(static_cast<uint16_t>(content));
    _s_send_padding(filter);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x][%04x]...[PAD(%u)]", flags_, getLength(),
                   credentialFlags_, encodedLength_, static_cast<unsigned>(_get_pad_length()));
}

size_t KivpStructX509CredentialExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    uint8_t fixed[FIXED_LEN_];
    const size_t got = filter->s_recv(fixed, sizeof(fixed), 0, false);
    if (got < sizeof(fixed)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got,
                     static_cast<unsigned>(FIXED_LEN_));
        throw KivtIOException(CLAZZ, __LINE__);
    }
    KivpWireCursor cursor(_s_recv4parse(fixed), FIXED_LEN_ - HEAD_LENGTH_);
    _update_netio_performed(FIXED_LEN_ - HEAD_LENGTH_);
    const uint8_t flags = cursor.get8();
    cursor.skip(1);
    const uint16_t encodedLength = cursor.get16();
    _set_flags(flags);

    const size_t declared = getLengthInBytes();
    if (FIXED_LEN_ + static_cast<size_t>(encodedLength) > declared) {
        // Caught here rather than by the padding check, before the bytes are taken.
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected length of message body (%zu < %u).", declared,
                     FIXED_LEN_ + static_cast<unsigned>(encodedLength));
        throw KivpStructException(CLAZZ, __LINE__);
    }
    uint8_t* buffer = _kivp_alloc_recv(CLAZZ, __LINE__, filter, encodedLength);
    _kivp_free_bytes(recv_, recvLength_);
    recv_ = buffer;
    recvLength_ = encodedLength;
    if (encodedLength != 0 && filter->s_recv(buffer, encodedLength, 0, false) < encodedLength) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream at receiving encoded data in X.509.");
        throw KivtIOException(CLAZZ, __LINE__);
    }
    _update_netio_performed(encodedLength);
    _set_encoded(encodedLength, buffer);
    size_t content = FIXED_LEN_ - HEAD_LENGTH_ + encodedLength;

    signature_.reset();
    if ((flags & FLAGS_DIGITAL_SIGNATURE_) != 0) {
        try {
            signature_.reset(new KivpStructDigitalSignature());
        } catch (const std::bad_alloc& e) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
        }
        const size_t record = signature_->s_recv(filter, declared - HEAD_LENGTH_ - content);
        _update_netio_performed(static_cast<uint16_t>(record));
        content += record;
    }
    const size_t padding = _s_recv_padding(filter, content);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x][%04x]...", flags_, getLength(), credentialFlags_,
                   encodedLength_);
    return HEAD_LENGTH_ + content + padding;
}

}  // namespace _kiv::proto::msg::_struct::body
