#include "protocol/messages/struct/body/kivp_struct_key_exchange_response_extension_body.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_body_bytes.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

using ::_kiv::transport::io::KivtIOException;

KivpStructKeyExchangeResponseExtensionBody::~KivpStructKeyExchangeResponseExtensionBody() {
    _kivp_free_bytes(keyCopy_, keyCopyLength_);
    _kivp_free_bytes(keyHashCopy_, keyHashCopyLength_);
    _kivp_free_bytes(recv_, recvLength_);
    keyFormat_ = 0;
    keyHashAlgorithm_ = 0;
    keyLength_ = 0;
    keySlot_ = 0;
    key_ = nullptr;
    keyHashLength_ = 0;
    keyHash_ = nullptr;
}

void KivpStructKeyExchangeResponseExtensionBody::setKey(uint8_t format, uint16_t slot, uint16_t length,
                                                        const void* bytes) {
    uint8_t* copy = _kivp_copy_bytes(
        CLAZZ, __LINE__, length, bytes, "The given length of key is over zero but the given buffer for that key is null.");
    _kivp_free_bytes(keyCopy_, keyCopyLength_);
    keyCopy_ = copy;
    keyCopyLength_ = length;
    _set_key_bytes(format, slot, length, copy);
}

void KivpStructKeyExchangeResponseExtensionBody::setKeyHash(uint8_t algorithm, uint16_t length, const void* bytes) {
    uint8_t* copy = _kivp_copy_bytes(CLAZZ, __LINE__, length, bytes,
                                     "The given length of hash is over zero but the given buffer for that hash is null.");
    _kivp_free_bytes(keyHashCopy_, keyHashCopyLength_);
    keyHashCopy_ = copy;
    keyHashCopyLength_ = length;
    _set_key_hash(algorithm, length, copy);
}

void KivpStructKeyExchangeResponseExtensionBody::_set_key_bytes(uint8_t format, uint16_t slot, uint16_t length,
                                                                const uint8_t* bytes) noexcept {
    keyFormat_ = format;
    keySlot_ = slot;
    keyLength_ = length;
    key_ = bytes;
}

void KivpStructKeyExchangeResponseExtensionBody::_set_key_hash(uint8_t algorithm, uint16_t length,
                                                               const uint8_t* bytes) noexcept {
    keyHashAlgorithm_ = algorithm;
    keyHashLength_ = length;
    keyHash_ = bytes;
}

void KivpStructKeyExchangeResponseExtensionBody::_fix2send() {
    if (_mean_length32() > 0xFFF8U) {
        // Key and hash together do not fit one body's 16-bit length.
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The length of message body is over the maximum (%u).", _mean_length32());
        throw KivpStructException(CLAZZ, __LINE__);
    }
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructKeyExchangeResponseExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send8(keyFormat_);
    filter->s_send8(keyHashAlgorithm_);
    filter->s_send16(keyLength_);
    filter->s_send16(0);
    filter->s_send16(keySlot_);
    if (keyLength_ != 0) {
        filter->s_send(key_, keyLength_, 0);
    }
    if (keyHashLength_ != 0) {
        filter->s_send(keyHash_, keyHashLength_, 0);
    }
    _update_netio_performed(static_cast<uint16_t>(FIXED_LEN_ - HEAD_LENGTH_ + keyLength_ + keyHashLength_));
    _s_send_padding(filter);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x][%02x][%04x][%04x]...[PAD(%u)]", flags_, getLength(),
                   keyFormat_, keyHashAlgorithm_, keyLength_, keyHashLength_,
                   static_cast<unsigned>(_get_pad_length()));
}

size_t KivpStructKeyExchangeResponseExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    uint8_t fixed[FIXED_LEN_];
    const size_t got = filter->s_recv(fixed, sizeof(fixed), 0, false);
    if (got < sizeof(fixed)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got, static_cast<unsigned>(FIXED_LEN_));
        throw KivtIOException(CLAZZ, __LINE__);
    }
    KivpWireCursor cursor(_s_recv4parse(fixed), FIXED_LEN_ - HEAD_LENGTH_);
    _update_netio_performed(FIXED_LEN_ - HEAD_LENGTH_);
    const uint8_t format = cursor.get8();
    const uint8_t algorithm = cursor.get8();
    const uint16_t keyLength = cursor.get16();
    cursor.skip(2);
    const uint16_t slot = cursor.get16();

    const size_t declared = getLengthInBytes();
    const size_t pad = _get_pad_length();
    // The hash length is what remains; it must fit its 16-bit field.
    if (FIXED_LEN_ + static_cast<size_t>(keyLength) + pad > declared || pad >= UNIT_ ||
        declared - pad - FIXED_LEN_ - keyLength > 0xFFFFU) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected length of message body (%zu, %u, %zu).", declared,
                     static_cast<unsigned>(keyLength), pad);
        throw KivpStructException(CLAZZ, __LINE__);
    }
    const auto hashLength = static_cast<uint16_t>(declared - pad - FIXED_LEN_ - keyLength);
    const size_t size = static_cast<size_t>(keyLength) + hashLength;
    uint8_t* buffer = _kivp_alloc_recv(CLAZZ, __LINE__, filter, size);
    _kivp_free_bytes(recv_, recvLength_);
    recv_ = buffer;
    recvLength_ = size;
    size_t total = got;

    if (keyLength != 0 && filter->s_recv(buffer, keyLength, 0, false) < keyLength) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream at receiving key bytes.");
        throw KivtIOException(CLAZZ, __LINE__);
    }
    _update_netio_performed(keyLength);
    total += keyLength;
    _set_key_bytes(format, slot, keyLength, keyLength != 0 ? buffer : nullptr);

    if (hashLength != 0 && filter->s_recv(buffer + keyLength, hashLength, 0, false) < hashLength) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream at receiving key hash.");
        throw KivtIOException(CLAZZ, __LINE__);
    }
    _update_netio_performed(hashLength);
    total += hashLength;
    _set_key_hash(algorithm, hashLength, hashLength != 0 ? buffer + keyLength : nullptr);

    total += _s_recv_padding(filter, total - HEAD_LENGTH_);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x][%02x][%04x][%04x]...", flags_, getLength(), keyFormat_,
                   keyHashAlgorithm_, keyLength_, keyHashLength_);
    return total;
}

}  // namespace _kiv::proto::msg::_struct::body
