/*
 * Sends and parses a body of two length-prefixed strings, logging and throwing with the texts in
 * names_. token_ and second_ are views that the setters aim at a private copy or at bytes of the
 * caller, and s_recv at the receive buffer; s_send reads through them whatever they point at. For
 * sending, the strings are set first, _fix2send checks and stores the length, and s_send writes.
 * Either transfer is skipped once the netio count is nonzero.
 */
#include "protocol/messages/struct/body/kivp_struct_token_pair_extension_body.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_body_bytes.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

namespace {
constexpr const char* INSUFFICIENT = "Insufficient buffer length to read.";
// Flags, reserved byte, options and the two lengths.
constexpr size_t FIELDS_LEN = 8;
}  // namespace

KivpStructTokenPairExtensionBody::~KivpStructTokenPairExtensionBody() {
    // The views token_ and second_ are not freed themselves: they may point at these buffers or at
    // bytes the caller owns.
    _kivp_free_bytes(tokenCopy_, tokenCopyLength_);
    _kivp_free_bytes(secondCopy_, secondCopyLength_);
    _drop_recv();
}

void KivpStructTokenPairExtensionBody::_drop_recv() noexcept { _kivp_free_bytes(recv_, recvLength_); }

void KivpStructTokenPairExtensionBody::_set_token_copy(uint16_t length, const void* bytes) {
    // Copying before freeing keeps the former token when the copy throws, and lets bytes point
    // into the former copy.
    uint8_t* copy = _kivp_copy_bytes(names_.clazz, __LINE__, length, bytes, names_.tokenMissing);
    _kivp_free_bytes(tokenCopy_, tokenCopyLength_);
    tokenCopy_ = copy;
    tokenCopyLength_ = length;
    token_ = copy;
    tokenLength_ = length;
}

// Borrows bytes without copying, so they must outlive the use of the view. An earlier private copy
// stays allocated until the next _set_token_copy or the destructor.
void KivpStructTokenPairExtensionBody::_set_token(uint16_t length, const void* bytes) noexcept {
    tokenLength_ = length;
    token_ = static_cast<const uint8_t*>(bytes);
}

void KivpStructTokenPairExtensionBody::_set_second_copy(uint16_t length, const void* bytes) {
    // Same order as in _set_token_copy, for the same reasons.
    uint8_t* copy = _kivp_copy_bytes(names_.clazz, __LINE__, length, bytes, names_.secondMissing);
    _kivp_free_bytes(secondCopy_, secondCopyLength_);
    secondCopy_ = copy;
    secondCopyLength_ = length;
    second_ = copy;
    secondLength_ = length;
}

void KivpStructTokenPairExtensionBody::_set_second(uint16_t length, const void* bytes) noexcept {
    secondLength_ = length;
    second_ = static_cast<const uint8_t*>(bytes);
}

uint32_t KivpStructTokenPairExtensionBody::_mean_length32() const noexcept {
    // Two 65535-byte strings plus 12 make 131082, so the sum is taken in 32 bits.
    return FIXED_LEN_ + static_cast<uint32_t>(tokenLength_) + secondLength_;
}

uint16_t KivpStructTokenPairExtensionBody::_mean_length() { return static_cast<uint16_t>(_mean_length32()); }

uint16_t KivpStructTokenPairExtensionBody::_length() { return _body_length(_mean_length()); }

void KivpStructTokenPairExtensionBody::_fix2send() {
    // 0xFFF8 is 65528, the last multiple of 8 that fits 16 bits; 65529 would be padded to 65536.
    // The two strings may thus share 65516 bytes.
    if (_mean_length32() > 0xFFF8U) {
        // Token and second string together do not fit one body's 16-bit length.
        _LUZOLogInfo(names_.clazz, 0, __LINE__, "The length of message body is over the maximum (%u).",
                     _mean_length32());
        throw KivpStructException(names_.clazz, __LINE__);
    }
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructTokenPairExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send8(pairFlags_);
    // The reserved byte, which s_recv skips without looking at it.
    filter->s_send8(0);
    filter->s_send16(options_);
    filter->s_send16(tokenLength_);
    filter->s_send16(secondLength_);
    if (tokenLength_ != 0) {
        filter->s_send(token_, tokenLength_, 0);
    }
    if (secondLength_ != 0) {
        filter->s_send(second_, secondLength_, 0);
    }
    _s_send_padding(filter);
    _update_netio_performed(static_cast<uint16_t>(FIELDS_LEN + tokenLength_ + secondLength_));
    _LUZOVLogDebug(names_.clazz, 0, __LINE__, "[%02x][%04x][%02x][%04x][%04x][%04x]...[PAD(%u)]", flags_,
                   getLength(), pairFlags_, options_, tokenLength_, secondLength_,
                   static_cast<unsigned>(_get_pad_length()));
}

size_t KivpStructTokenPairExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    size_t total = _s_recv(filter);
    // A zero length is turned away first because the size below is found by subtracting the head.
    if (getLength() == 0) {
        _LUZOLogInfo(names_.clazz, 0, __LINE__, "%s", INSUFFICIENT);
        throw KivpStructException(names_.clazz, __LINE__, INSUFFICIENT);
    }
    const size_t size = getLengthInBytes() - HEAD_LENGTH_;
    // The new buffer is obtained before the former is dropped, so a throw here leaves recv_ as it
    // was.
    uint8_t* buffer = _kivp_alloc_recv(names_.clazz, __LINE__, filter, size);
    _drop_recv();
    recv_ = buffer;
    recvLength_ = size;
    const size_t got = filter->s_recv(buffer, size, 0, false);
    if (got < size) {
        _LUZOLogInfo(names_.clazz, 0, __LINE__, "Unexpected end of stream (%zu < %zu).", got, size);
        throw ::_kiv::transport::io::KivtIOException(names_.clazz, __LINE__);
    }
    _update_netio_performed(static_cast<uint16_t>(size));
    total += size;
    // The cursor takes 8 fixed bytes next, so a shorter body has to be refused before that.
    if (size < FIELDS_LEN) {
        _LUZOLogInfo(names_.clazz, 0, __LINE__, "%s", INSUFFICIENT);
        throw KivpStructException(names_.clazz, __LINE__, INSUFFICIENT);
    }
    KivpWireCursor cursor(buffer, size);
    // Received bits are OR-ed in, so bits set earlier on this object remain.
    pairFlags_ |= cursor.get8();
    cursor.skip(1);
    options_ |= cursor.get16();
    const uint16_t tokenLength = cursor.get16();
    const uint16_t secondLength = cursor.get16();
    // With size 20, 12 bytes follow the fixed fields, so a token length of 13 is refused.
    if (tokenLength > cursor.remaining()) {
        _LUZOLogInfo(names_.clazz, 0, __LINE__, "%s", names_.tokenTooLong);
        throw KivpStructException(names_.clazz, __LINE__, names_.tokenTooLong);
    }
    if (tokenLength != 0) {
        // The view points into recv_, which this object keeps, so no copy is made.
        _set_token(tokenLength, cursor.bytes(tokenLength));
    }
    // The remaining count no longer includes the token. With size 20, a token of 5 and a second
    // string of 4, 3 bytes are left over as padding and are not examined.
    if (secondLength > cursor.remaining()) {
        _LUZOLogInfo(names_.clazz, 0, __LINE__, "%s", names_.secondTooLong);
        throw KivpStructException(names_.clazz, __LINE__, names_.secondTooLong);
    }
    if (secondLength != 0) {
        _set_second(secondLength, cursor.bytes(secondLength));
    }
    _LUZOVLogDebug(names_.clazz, 0, __LINE__, "[%02x][%04x][%02x][%04x][%04x][%04x]...", flags_, getLength(),
                   pairFlags_, options_, tokenLength, secondLength);
    return total;
}

}  // namespace _kiv::proto::msg::_struct::body
