#include "protocol/messages/struct/body/kivp_struct_change_attributes_extra_options.h"

#include <cstring>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

namespace {
// The holding body's head and type word.
constexpr size_t BODY_FIXED = 8;
}  // namespace

KivpStructChangeAttributesExtraOptions::~KivpStructChangeAttributesExtraOptions() = default;

void KivpStructChangeAttributesExtraOptions::setModesNumberSubst(uint32_t mode) noexcept {
    modesSubst_ = mode;
    modeFlags_ |= MODE_FLAGS_SUBST_;
}

void KivpStructChangeAttributesExtraOptions::setModesNumberPlus(uint32_t mode) noexcept {
    modesPlus_ = mode;
    modeFlags_ |= MODE_FLAGS_PLUS_;
}

void KivpStructChangeAttributesExtraOptions::setModesNumberMinus(uint32_t mode) noexcept {
    modesMinus_ = mode;
    modeFlags_ |= MODE_FLAGS_MINUS_;
}

void KivpStructChangeAttributesExtraOptions::setUidNumber(uint32_t uid) noexcept {
    uid_ = uid;
    ownerFlags_ |= OWNER_FLAGS_UID_NUMBER_;
}

void KivpStructChangeAttributesExtraOptions::setGidNumber(uint32_t gid) noexcept {
    gid_ = gid;
    ownerFlags_ |= OWNER_FLAGS_GID_NUMBER_;
}

void KivpStructChangeAttributesExtraOptions::_setString(KivpStructOwnedBytes& field, KivpStructOwnedBytes& other,
                                                        uint8_t flag, size_t length, const void* bytes) {
    static constexpr const char* NULL_MESSAGE =
        "The given length of a path is over zero, but the given buffer for that is null.";
    if (length > 0 && bytes == nullptr) {
        throw KivpStructException(CLAZZ, __LINE__, NULL_MESSAGE);
    }
    // Room is kept for a mode modifier, so that no later setter can overfill the entry.
    const size_t body = BODY_FIXED + FIXED_LENGTH_ + MODE_MODIFIER_LENGTH_ + other.length() + length;
    if (body > KIVP_MAX_BODY_MEAN_LENGTH_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected length of an option (%zu > %u).", body,
                     KIVP_MAX_BODY_MEAN_LENGTH_);
        throw KivpStructException(CLAZZ, __LINE__, "The length of an option is over the limit each container.");
    }
    field.set(CLAZZ, __LINE__, length, bytes, NULL_MESSAGE);
    if (length > 0) {
        ownerFlags_ |= flag;
    } else {
        ownerFlags_ = static_cast<uint8_t>(ownerFlags_ & ~flag);
    }
}

void KivpStructChangeAttributesExtraOptions::setUidString(size_t length, const void* bytes) {
    _setString(uidString_, gidString_, OWNER_FLAGS_UID_STRING_, length, bytes);
}

void KivpStructChangeAttributesExtraOptions::setGidString(size_t length, const void* bytes) {
    _setString(gidString_, uidString_, OWNER_FLAGS_GID_STRING_, length, bytes);
}

void KivpStructChangeAttributesExtraOptions::setModeModifier(uint16_t flags, uint32_t mask, uint32_t modifier,
                                                             const uint8_t* operations) noexcept {
    modifierFlags_ = flags;
    modifierMask_ = mask;
    modifierModifier_ = modifier;
    if (operations != nullptr) {
        std::memcpy(operations_, operations, OPERATIONS_);
    } else {
        std::memset(operations_, 0, OPERATIONS_);
    }
    modeFlags_ |= MODE_FLAGS_MODIFIER_ | MODE_FLAGS_MODIFIER_SET_;
}

void KivpStructChangeAttributesExtraOptions::getModeModifierOperations(uint8_t* out) const {
    if (out == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    std::memcpy(out, operations_, OPERATIONS_);
}

uint16_t KivpStructChangeAttributesExtraOptions::_mean_length() const noexcept {
    size_t n = FIXED_LENGTH_ + uidString_.length() + gidString_.length();
    if ((modeFlags_ & MODE_FLAGS_MODIFIER_) != 0) {
        n += MODE_MODIFIER_LENGTH_;
    }
    return static_cast<uint16_t>(n);
}

size_t KivpStructChangeAttributesExtraOptions::s_send(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return 0;
    }
    filter->s_send8(modeFlags_);
    filter->s_send8(ownerFlags_);
    filter->s_send16(0);
    filter->s_send16(uidString_.length());
    filter->s_send16(gidString_.length());
    filter->s_send32(modesSubst_);
    filter->s_send32(modesPlus_);
    filter->s_send32(modesMinus_);
    filter->s_send32(uid_);
    filter->s_send32(gid_);
    size_t sent = FIXED_LENGTH_;
    if (uidString_.length() > 0) {
        filter->s_send(uidString_.ptr(), uidString_.length(), 0);
        sent += uidString_.length();
    }
    if (gidString_.length() > 0) {
        filter->s_send(gidString_.ptr(), gidString_.length(), 0);
        sent += gidString_.length();
    }
    if ((modeFlags_ & MODE_FLAGS_MODIFIER_) != 0) {
        filter->s_send16(modifierFlags_);
        filter->s_send32(modifierMask_);
        filter->s_send32(modifierModifier_);
        filter->s_send(operations_, OPERATIONS_, 0);
        sent += MODE_MODIFIER_LENGTH_;
    }
    netio_ = static_cast<uint16_t>(sent);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__,
                   "[%02x][%02x][%04x][%04x][%08x][%08x][%08x][%08x][%08x][%04x][%08x][%08x][%02x%02x...]", modeFlags_,
                   ownerFlags_, uidString_.length(), gidString_.length(), modesSubst_, modesPlus_, modesMinus_, uid_,
                   gid_, modifierFlags_, modifierMask_, modifierModifier_, operations_[0], operations_[1]);
    return sent;
}

size_t KivpStructChangeAttributesExtraOptions::s_recv(filter::KivpMessageIOFilter* filter, size_t limit) {
    if (netio_ != 0) {
        return 0;
    }
    if (limit < FIXED_LENGTH_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected size to read (%zu < %zu).", limit, FIXED_LENGTH_);
        throw KivpStructException(CLAZZ, __LINE__, "Insufficient buffer length to read.");
    }
    uint8_t fixed[FIXED_LENGTH_];
    _kivp_recv_exact(CLAZZ, __LINE__, filter, fixed, sizeof(fixed));
    netio_ = FIXED_LENGTH_;
    KivpWireCursor cursor(fixed, sizeof(fixed));
    modeFlags_ = cursor.get8();
    ownerFlags_ = cursor.get8();
    cursor.skip(2);
    const uint16_t uidLength = cursor.get16();
    const uint16_t gidLength = cursor.get16();
    modesSubst_ = cursor.get32();
    modesPlus_ = cursor.get32();
    modesMinus_ = cursor.get32();
    uid_ = cursor.get32();
    gid_ = cursor.get32();
    uidString_.release();
    gidString_.release();
    size_t variable = static_cast<size_t>(uidLength) + gidLength;
    if ((modeFlags_ & MODE_FLAGS_MODIFIER_) != 0) {
        variable += MODE_MODIFIER_LENGTH_;
    }
    if (variable > limit - FIXED_LENGTH_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected size to read (%zu < %zu).", limit - FIXED_LENGTH_, variable);
        throw KivpStructException(CLAZZ, __LINE__);
    }
    if (variable > 0) {
        _kivp_admit(CLAZZ, __LINE__, filter, variable);
        uint8_t* buffer = received_.allocate(CLAZZ, __LINE__, variable);
        _kivp_recv_exact(CLAZZ, __LINE__, filter, buffer, variable);
        netio_ = static_cast<uint16_t>(netio_ + variable);
        if (uidLength > 0) {
            uidString_.point(uidLength, buffer);
        }
        if (gidLength > 0) {
            gidString_.point(gidLength, buffer + uidLength);
        }
        if ((modeFlags_ & MODE_FLAGS_MODIFIER_) != 0) {
            KivpWireCursor modifier(buffer + uidLength + gidLength, MODE_MODIFIER_LENGTH_);
            modifierFlags_ = modifier.get16();
            modifierMask_ = modifier.get32();
            modifierModifier_ = modifier.get32();
            std::memcpy(operations_, modifier.bytes(OPERATIONS_), OPERATIONS_);
        }
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__,
                   "[%02x][%02x][%04x][%04x][%08x][%08x][%08x][%08x][%08x][%04x][%08x][%08x][%02x%02x...]...",
                   modeFlags_, ownerFlags_, uidLength, gidLength, modesSubst_, modesPlus_, modesMinus_, uid_, gid_,
                   modifierFlags_, modifierMask_, modifierModifier_, operations_[0], operations_[1]);
    return FIXED_LENGTH_ + variable;
}

// ---- remote operation

KivpStructRemoteOperationExtraOptions::~KivpStructRemoteOperationExtraOptions() = default;

size_t KivpStructRemoteOperationExtraOptions::s_send(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return 0;
    }
    filter->s_send8(applicationType_);
    filter->s_send8(0);
    filter->s_send16(0);
    netio_ = LENGTH_;
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x]", applicationType_);
    return LENGTH_;
}

size_t KivpStructRemoteOperationExtraOptions::s_recv(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return 0;
    }
    uint8_t bytes[LENGTH_];
    _kivp_recv_exact(CLAZZ, __LINE__, filter, bytes, sizeof(bytes));
    applicationType_ = bytes[0];
    netio_ = LENGTH_;
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x]", applicationType_);
    return LENGTH_;
}

}  // namespace _kiv::proto::msg::_struct::body
