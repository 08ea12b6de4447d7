#include "protocol/messages/struct/body/kivp_struct_session_properties.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructSessionProperties::~KivpStructSessionProperties() = default;

KivpStructEnvironmentVariableModifierBundle* KivpStructSessionProperties::_bundle() {
    if (!modifiers_) {
        modifiers_.reset(new (std::nothrow) KivpStructEnvironmentVariableModifierBundle());
        if (!modifiers_) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
    }
    return modifiers_.get();
}

void KivpStructSessionProperties::fixEnvironmentModifier() {
    if (modifiers_) {
        modifiers_->fix();
    }
}

void KivpStructSessionProperties::resetEnvironmentModifierIterator() noexcept {
    if (modifiers_) {
        modifiers_->resetIterator();
    }
}

bool KivpStructSessionProperties::hasNextEnvironmentModifier() const noexcept {
    return modifiers_ && modifiers_->hasNext();
}

KivpStructEnvironmentVariableModifier* KivpStructSessionProperties::nextEnvironmentModifier() {
    return modifiers_ ? modifiers_->next() : nullptr;
}

bool KivpStructSessionProperties::hasEnvironmentModifierFlags(uint8_t bits) const noexcept {
    return modifiers_ && modifiers_->hasFlags(bits);
}

uint8_t KivpStructSessionProperties::getEnvironmentModifierCommand() const noexcept {
    return modifiers_ ? modifiers_->getCommand() : 0;
}

uint16_t KivpStructSessionProperties::getEnvironmentModifierErrorCode() const noexcept {
    return modifiers_ ? modifiers_->getErrorCode() : 0;
}

uint16_t KivpStructSessionProperties::getEnvironmentModifierNameLength() const noexcept {
    return modifiers_ ? modifiers_->getNameLength() : 0;
}

const uint8_t* KivpStructSessionProperties::getEnvironmentModifierNamePtr() const noexcept {
    return modifiers_ ? modifiers_->getNamePtr() : nullptr;
}

uint16_t KivpStructSessionProperties::getEnvironmentModifierValueLength() const noexcept {
    return modifiers_ ? modifiers_->getValueLength() : 0;
}

const uint8_t* KivpStructSessionProperties::getEnvironmentModifierValuePtr() const noexcept {
    return modifiers_ ? modifiers_->getValuePtr() : nullptr;
}

void KivpStructSessionProperties::setEnvironmentModifierFlags(uint8_t bits) { _bundle()->setFlags(bits); }

void KivpStructSessionProperties::clearEnvironmentModifierFlags(uint8_t bits) { _bundle()->clearFlags(bits); }

void KivpStructSessionProperties::setEnvironmentModifierCommand(uint8_t command) { _bundle()->setCommand(command); }

void KivpStructSessionProperties::setEnvironmentModifierErrorCode(uint16_t code) { _bundle()->setErrorCode(code); }

void KivpStructSessionProperties::setEnvironmentModifierName(uint16_t length, const void* name) {
    _bundle()->setName(length, name);
}

void KivpStructSessionProperties::setEnvironmentModifierValue(uint16_t length, const void* value) {
    _bundle()->setValue(length, value);
}

uint32_t KivpStructSessionProperties::_length() const noexcept {
    return FIXED_LENGTH_ + (modifiers_ ? modifiers_->_length() : 0);
}

void KivpStructSessionProperties::_fix2send() {
    // A bundle without a fixed modifier has nothing to send: the receiver would take what
    // follows for a modifier.
    if (modifiers_ && modifiers_->size() > 0) {
        modifiers_->_fix2send();
        flags_ |= FLAGS_ENVIRONMENT_MODIFIER_;
    }
}

void KivpStructSessionProperties::s_send(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return;
    }
    // Checked before anything is written, so that no part of a broken record goes out.
    if (hasFlags(FLAGS_ENVIRONMENT_MODIFIER_) && (!modifiers_ || modifiers_->size() == 0)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "No environment variable modifier to send for the flags (%02x).",
                     static_cast<unsigned>(flags_));
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    filter->s_send16(congestionMode_);
    filter->s_send8(0);
    filter->s_send8(flags_);
    filter->s_send32(static_cast<uint32_t>(bufferSize_ >> 32));
    filter->s_send32(static_cast<uint32_t>(bufferSize_));
    netio_ += FIXED_LENGTH_;
    if (hasFlags(FLAGS_ENVIRONMENT_MODIFIER_)) {
        modifiers_->s_send(filter);
        netio_ += modifiers_->_length();
    }
}

size_t KivpStructSessionProperties::s_recv(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return 0;
    }
    uint8_t fixed[FIXED_LENGTH_];
    const size_t got = filter->s_recv(fixed, sizeof(fixed), 0, false);
    if (got < sizeof(fixed)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got,
                     static_cast<unsigned>(FIXED_LENGTH_));
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    netio_ += FIXED_LENGTH_;
    KivpWireCursor cursor(fixed, sizeof(fixed));
    congestionMode_ = cursor.get16();
    cursor.skip(1);
    flags_ = cursor.get8();
    bufferSize_ = cursor.get64();
    if (hasFlags(FLAGS_ENVIRONMENT_MODIFIER_)) {
        if (modifiers_) {
            throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        _bundle()->s_recv(filter);
    }
    return FIXED_LENGTH_;
}

}  // namespace _kiv::proto::msg::_struct::body
