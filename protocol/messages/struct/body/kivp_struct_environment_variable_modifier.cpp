#include "protocol/messages/struct/body/kivp_struct_environment_variable_modifier.h"

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_byte_string.h"
#include "protocol/messages/struct/body/kivp_struct_owned_bytes.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructEnvironmentVariableModifier::~KivpStructEnvironmentVariableModifier() = default;

void KivpStructEnvironmentVariableModifier::setCommand(uint8_t command) {
    if (!_isSupportedCommand(command)) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    command_ = command;
}

void KivpStructEnvironmentVariableModifier::setName(uint16_t length, const void* bytes) {
    if (length > 0 && bytes == nullptr) {
        throw KivpStructException(CLAZZ, __LINE__,
                                  "The given length of a name is over zero, but the given buffer for that is null.");
    }
    nameCopy_ = _kivp_owned_copy(CLAZZ, __LINE__, length, bytes);
    name_ = nameCopy_.get();
    nameLength_ = length;
}

void KivpStructEnvironmentVariableModifier::setValue(uint16_t length, const void* bytes) {
    if (length > 0 && bytes == nullptr) {
        throw KivpStructException(CLAZZ, __LINE__,
                                  "The given length of a value is over zero, but the given buffer for that is null.");
    }
    valueCopy_ = _kivp_owned_copy(CLAZZ, __LINE__, length, bytes);
    value_ = valueCopy_.get();
    valueLength_ = length;
}

void KivpStructEnvironmentVariableModifier::_set_name(uint16_t length, const void* bytes) noexcept {
    nameLength_ = length;
    name_ = static_cast<const uint8_t*>(bytes);
}

void KivpStructEnvironmentVariableModifier::_set_value(uint16_t length, const void* bytes) noexcept {
    valueLength_ = length;
    value_ = static_cast<const uint8_t*>(bytes);
}

void KivpStructEnvironmentVariableModifier::_destruct() noexcept {
    name_ = nullptr;
    value_ = nullptr;
    nameCopy_.reset();
    valueCopy_.reset();
    receiveBuffer_.reset();
    flags_ = 0;
    command_ = 0;
    errorCode_ = 0;
    nameLength_ = 0;
    valueLength_ = 0;
    netio_ = 0;
}

void KivpStructEnvironmentVariableModifier::s_send(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return;
    }
    if ((nameLength_ > 0 && name_ == nullptr) || (valueLength_ > 0 && value_ == nullptr)) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    filter->s_send8(flags_);
    filter->s_send8(command_);
    filter->s_send16(errorCode_);
    filter->s_send16(nameLength_);
    filter->s_send16(valueLength_);
    if (nameLength_ > 0) {
        filter->s_send(name_, nameLength_, 0);
    }
    if (valueLength_ > 0) {
        filter->s_send(value_, valueLength_, 0);
    }
    netio_ = _length();
}

size_t KivpStructEnvironmentVariableModifier::s_recv(filter::KivpMessageIOFilter* filter, size_t limit) {
    if (netio_ != 0) {
        return 0;
    }
    if (limit < HEAD_LENGTH_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected size to read (%zu < %u).", limit,
                     static_cast<unsigned>(HEAD_LENGTH_));
        throw KivpStructException(CLAZZ, __LINE__);
    }
    uint8_t head[HEAD_LENGTH_];
    const size_t got = filter->s_recv(head, sizeof(head), 0, false);
    if (got < sizeof(head)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got,
                     static_cast<unsigned>(HEAD_LENGTH_));
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    KivpWireCursor cursor(head, sizeof(head));
    flags_ = cursor.get8();
    command_ = cursor.get8();
    errorCode_ = cursor.get16();
    const uint16_t n = cursor.get16();
    const uint16_t v = cursor.get16();
    netio_ = HEAD_LENGTH_;
    // Both lengths together, without 16-bit truncation.
    const size_t rest = static_cast<size_t>(n) + static_cast<size_t>(v);
    if (rest == 0) {
        return HEAD_LENGTH_;
    }
    if (rest > limit - HEAD_LENGTH_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected size to read (%zu < %zu).", limit - HEAD_LENGTH_, rest);
        throw KivpStructException(CLAZZ, __LINE__);
    }
    // The session properties read a record with no limit of their own: the message is the bound.
    _kivp_admit(CLAZZ, __LINE__, filter, rest);
    receiveBuffer_ = _kivp_owned_zeroed(CLAZZ, __LINE__, rest);
    const size_t body = filter->s_recv(receiveBuffer_.get(), rest, 0, false);
    if (body < rest) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", body, static_cast<unsigned>(rest));
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    netio_ += static_cast<uint32_t>(rest);
    nameCopy_.reset();
    valueCopy_.reset();
    nameLength_ = n;
    valueLength_ = v;
    name_ = n > 0 ? receiveBuffer_.get() : nullptr;
    value_ = v > 0 ? receiveBuffer_.get() + n : nullptr;
    return HEAD_LENGTH_ + rest;
}

}  // namespace _kiv::proto::msg::_struct::body
