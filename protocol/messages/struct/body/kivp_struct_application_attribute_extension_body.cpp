/*
 * Stores one typed value as bytes, numbers highest byte first, and moves it to and from the wire
 * behind a type, an id and a 16-bit length. Setters fill value_ and then type_, and the getters
 * check both before they read. To send, _fix2send settles the length and s_send then writes the
 * parts in order. On receipt, s_recv reads the rest of the body into received_ and points value_
 * into it, so the two must be released together.
 */
#include "protocol/messages/struct/body/kivp_struct_application_attribute_extension_body.h"

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_struct_exception.h"

namespace _kiv::proto::msg::_struct::body {

namespace {
constexpr size_t FIXED = 8;  // head, type, id, value length
}  // namespace

KivpStructApplicationAttributeExtensionBody::~KivpStructApplicationAttributeExtensionBody() { _destruct(); }

// Lets go of value_ before received_, since after a receive value_ points into that buffer. With
// the type back at TYPE_NONE_, the number setters accept a value again.
void KivpStructApplicationAttributeExtensionBody::_destruct() noexcept {
    value_.release();
    received_.release();
    type_ = TYPE_NONE_;
    id_ = 0;
}

void KivpStructApplicationAttributeExtensionBody::setStringBytes(size_t length, const void* bytes) {
    if (length > 0 && bytes == nullptr) {
        throw KivpStructException(CLAZZ, __LINE__,
                                  "The given length of a string is over zero, but the given buffer for that is null.");
    }
    // The limit covers the eight fixed bytes too. A string of 65520 bytes makes 65528, which still
    // fits the 16-bit length; 65521 would be padded up to 65536, which does not.
    if (FIXED + length > KIVP_MAX_BODY_MEAN_LENGTH_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected length of a string (%zu > %zu).", length,
                     static_cast<size_t>(KIVP_MAX_BODY_MEAN_LENGTH_) - FIXED);
        throw KivpStructException(CLAZZ, __LINE__);
    }
    value_.set(CLAZZ, __LINE__, length, bytes, "");
    // Comes after the set, so bytes that lie in this body's own received buffer are still there
    // while value_ is filled.
    received_.release();
    type_ = TYPE_STRING_;
}

void KivpStructApplicationAttributeExtensionBody::_setNumber(uint8_t type, uint64_t value, size_t size) {
    // Refuses when a type or bytes are already there, even after an empty string, which sets the
    // type alone.
    if (type_ != TYPE_NONE_ || value_.ptr() != nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    uint8_t wire[8];
    for (size_t i = 0; i < size; ++i) {
        // Highest byte first: 0x1234 with size 2 gives 0x12 from a shift of 8, then 0x34 from a
        // shift of 0.
        wire[i] = static_cast<uint8_t>(value >> (8 * (size - 1 - i)));
    }
    value_.set(CLAZZ, __LINE__, size, wire, "");
    type_ = type;
}

void KivpStructApplicationAttributeExtensionBody::setUint8(uint8_t value) { _setNumber(TYPE_UINT8_, value, 1); }
void KivpStructApplicationAttributeExtensionBody::setUint16(uint16_t value) { _setNumber(TYPE_UINT16_, value, 2); }
void KivpStructApplicationAttributeExtensionBody::setUint32(uint32_t value) { _setNumber(TYPE_UINT32_, value, 4); }
void KivpStructApplicationAttributeExtensionBody::setUint64(uint64_t value) { _setNumber(TYPE_UINT64_, value, 8); }

void KivpStructApplicationAttributeExtensionBody::setDouble(double) {
    throw ::luzo::_rt::LuzoUnsupportedOperationException(CLAZZ, __LINE__);
}
void KivpStructApplicationAttributeExtensionBody::setFloat(float) {
    throw ::luzo::_rt::LuzoUnsupportedOperationException(CLAZZ, __LINE__);
}
double KivpStructApplicationAttributeExtensionBody::getDouble() const {
    throw ::luzo::_rt::LuzoUnsupportedOperationException(CLAZZ, __LINE__);
}
float KivpStructApplicationAttributeExtensionBody::getFloat() const {
    throw ::luzo::_rt::LuzoUnsupportedOperationException(CLAZZ, __LINE__);
}

uint16_t KivpStructApplicationAttributeExtensionBody::getStringBytesLength() const {
    // An empty string has its type but no bytes, so it throws here instead of giving length 0.
    if (type_ != TYPE_STRING_ || value_.ptr() == nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return value_.length();
}

const uint8_t* KivpStructApplicationAttributeExtensionBody::getStringBytesPtr() const {
    if (type_ != TYPE_STRING_ || value_.ptr() == nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return value_.ptr();
}

// Only the type is checked, as received; a value shorter than its type reads as far as it
// goes and never past its bytes.
uint64_t KivpStructApplicationAttributeExtensionBody::_getNumber(uint8_t type, size_t size) const {
    if (type_ != type || value_.ptr() == nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // Takes the smaller of the two sizes: the two bytes 01 02 under TYPE_UINT32_ give 258, and
    // bytes beyond the type's size are ignored.
    const size_t n = value_.length() < size ? value_.length() : size;
    uint64_t value = 0;
    for (size_t i = 0; i < n; ++i) {
        value = (value << 8) | value_.ptr()[i];
    }
    return value;
}

uint8_t KivpStructApplicationAttributeExtensionBody::getUint8() const {
    return static_cast<uint8_t>(_getNumber(TYPE_UINT8_, 1));
}
uint16_t KivpStructApplicationAttributeExtensionBody::getUint16() const {
    return static_cast<uint16_t>(_getNumber(TYPE_UINT16_, 2));
}
uint32_t KivpStructApplicationAttributeExtensionBody::getUint32() const {
    return static_cast<uint32_t>(_getNumber(TYPE_UINT32_, 4));
}
uint64_t KivpStructApplicationAttributeExtensionBody::getUint64() const { return _getNumber(TYPE_UINT64_, 8); }

uint16_t KivpStructApplicationAttributeExtensionBody::_mean_length() {
    return static_cast<uint16_t>(FIXED + value_.length());
}

uint16_t KivpStructApplicationAttributeExtensionBody::_length() { return _body_length(_mean_length()); }

void KivpStructApplicationAttributeExtensionBody::_fix2send() {
    _reset_mean_length();
    _kivp_fix_mean_length(CLAZZ, __LINE__, *this, FIXED + value_.length());
}

void KivpStructApplicationAttributeExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    // A nonzero count means that this body has already gone out, at least in part, so a second
    // call writes nothing.
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send8(type_);
    filter->s_send8(id_);
    filter->s_send16(value_.length());
    _update_netio_performed(4);
    if (value_.length() > 0) {
        filter->s_send(value_.ptr(), value_.length(), 0);
        _update_netio_performed(value_.length());
    }
    _s_send_padding(filter);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x][%02x][%04x]...[PAD(%u)]", flags_, length_, type_, id_,
                   value_.length(), static_cast<unsigned>(padLength_));
}

size_t KivpStructApplicationAttributeExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    const size_t head = _s_recv(filter);
    const size_t declared = getLengthInBytes();
    // The declared length includes the head, so this check also keeps the subtraction below from
    // wrapping, as it would for a declared length of 0.
    if (declared < HEAD_LENGTH_ + 4) {
        throw KivpStructException(CLAZZ, __LINE__, "Insufficient buffer length to read.");
    }
    const size_t rest = declared - HEAD_LENGTH_;
    _kivp_admit(CLAZZ, __LINE__, filter, rest);
    // value_ may still point into the buffer of an earlier receive, so it is emptied before that
    // buffer is replaced. It also stays empty when the new value has length 0.
    value_.release();
    uint8_t* buffer = received_.allocate(CLAZZ, __LINE__, rest);
    _kivp_recv_exact(CLAZZ, __LINE__, filter, buffer, rest);
    _update_netio_performed(static_cast<uint16_t>(rest));
    const uint16_t length = _kivp_get16(buffer + 2);
    // rest counts the 4 bytes of type, id and length. In a 16-byte body it is 12, so a value of 8
    // bytes passes and one of 9 is refused.
    if (length > 0 && length > rest - 4) {
        throw KivpStructException(CLAZZ, __LINE__, "Insufficient buffer length to read an attribute.");
    }
    // Set after the check, so a refused body does not take on the received type or id.
    type_ = buffer[0];
    id_ = buffer[1];
    if (length > 0) {
        value_.point(length, buffer + 4);
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x][%02x][%04x]", flags_, length_, type_, id_, length);
    return head + rest;
}

// ---- bundle

KivpStructApplicationAttributeExtensionBundle::~KivpStructApplicationAttributeExtensionBundle() { _m_destruct(); }

double KivpStructApplicationAttributeExtensionBundle::getDouble() const {
    return run_.peek() != nullptr ? run_.peek()->getDouble() : 0;
}

float KivpStructApplicationAttributeExtensionBundle::getFloat() const {
    return run_.peek() != nullptr ? run_.peek()->getFloat() : 0;
}

}  // namespace _kiv::proto::msg::_struct::body
