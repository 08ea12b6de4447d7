#include "protocol/messages/struct/body/kivp_struct_unc_authentication_extension_body.h"

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_struct_exception.h"

namespace _kiv::proto::msg::_struct::body {

namespace {
constexpr size_t REQUEST_FIXED = 16;
constexpr size_t CHALLENGE_FIXED = 8;
}  // namespace

// ---- request

KivpStructUNCAuthenticationRequestExtensionBody::~KivpStructUNCAuthenticationRequestExtensionBody() { _m_destruct(); }

void KivpStructUNCAuthenticationRequestExtensionBody::_m_destruct() noexcept {
    path_.release();
    username_.release();
    password_.release();
    received_.release();
    flags16_ = 0;
    wnetFlags_ = 0;
}

void KivpStructUNCAuthenticationRequestExtensionBody::_checkRoom(size_t replaced, size_t length) const {
    const size_t total =
        REQUEST_FIXED + path_.length() + username_.length() + password_.length() - replaced + length;
    if (total > KIVP_MAX_BODY_MEAN_LENGTH_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected length of message body (%zu > %u).", total,
                     KIVP_MAX_BODY_MEAN_LENGTH_);
        throw KivpStructException(CLAZZ, __LINE__);
    }
}

void KivpStructUNCAuthenticationRequestExtensionBody::setResourcePath(size_t length, const void* bytes) {
    static constexpr const char* NULL_MESSAGE =
        "The given length of a resource path is over zero, but the given buffer for that is null.";
    if (length > 0 && bytes == nullptr) {
        throw KivpStructException(CLAZZ, __LINE__, NULL_MESSAGE);
    }
    _checkRoom(path_.length(), length);
    path_.set(CLAZZ, __LINE__, length, bytes, NULL_MESSAGE);
}

void KivpStructUNCAuthenticationRequestExtensionBody::setUsername(size_t length, const void* bytes) {
    static constexpr const char* NULL_MESSAGE =
        "The given length of a username is over zero, but the given buffer for that is null.";
    if (length > 0 && bytes == nullptr) {
        throw KivpStructException(CLAZZ, __LINE__, NULL_MESSAGE);
    }
    _checkRoom(username_.length(), length);
    username_.set(CLAZZ, __LINE__, length, bytes, NULL_MESSAGE);
}

void KivpStructUNCAuthenticationRequestExtensionBody::setPassword(size_t length, const void* bytes) {
    static constexpr const char* NULL_MESSAGE =
        "The given length of a password is over zero, but the given buffer for that is null.";
    if (length > 0 && bytes == nullptr) {
        throw KivpStructException(CLAZZ, __LINE__, NULL_MESSAGE);
    }
    _checkRoom(password_.length(), length);
    password_.set(CLAZZ, __LINE__, length, bytes, NULL_MESSAGE);
}

uint16_t KivpStructUNCAuthenticationRequestExtensionBody::_mean_length() {
    return static_cast<uint16_t>(REQUEST_FIXED + path_.length() + username_.length() + password_.length());
}

uint16_t KivpStructUNCAuthenticationRequestExtensionBody::_length() { return _body_length(_mean_length()); }

void KivpStructUNCAuthenticationRequestExtensionBody::_fix2send() {
    _reset_mean_length();
    _kivp_fix_mean_length(CLAZZ, __LINE__, *this,
                          REQUEST_FIXED + path_.length() + username_.length() + password_.length());
}

void KivpStructUNCAuthenticationRequestExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send16(flags16_);
    filter->s_send16(wnetFlags_);
    filter->s_send16(path_.length());
    filter->s_send16(username_.length());
    filter->s_send16(password_.length());
    filter->s_send16(0);
    _update_netio_performed(12);
    for (const KivpStructOwnedBytes* field : {&path_, &username_, &password_}) {
        if (field->length() > 0) {
            filter->s_send(field->ptr(), field->length(), 0);
            _update_netio_performed(field->length());
        }
    }
    _s_send_padding(filter);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%04x][%04x][%04x][%04x][%04x]...[PAD(%u)]", flags_, length_,
                   flags16_, wnetFlags_, path_.length(), username_.length(), password_.length(),
                   static_cast<unsigned>(padLength_));
}

size_t KivpStructUNCAuthenticationRequestExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    const size_t head = _s_recv(filter);
    const size_t declared = getLengthInBytes();
    if (declared < REQUEST_FIXED) {
        throw KivpStructException(CLAZZ, __LINE__);
    }
    const size_t rest = declared - HEAD_LENGTH_;
    _kivp_admit(CLAZZ, __LINE__, filter, rest);
    path_.release();
    username_.release();
    password_.release();
    uint8_t* buffer = received_.allocate(CLAZZ, __LINE__, rest);
    _kivp_recv_exact(CLAZZ, __LINE__, filter, buffer, rest);
    _update_netio_performed(static_cast<uint16_t>(rest));
    flags16_ = _kivp_get16(buffer);
    wnetFlags_ = _kivp_get16(buffer + 2);
    const uint16_t lengths[3] = {_kivp_get16(buffer + 4), _kivp_get16(buffer + 6), _kivp_get16(buffer + 8)};
    KivpStructOwnedBytes* fields[3] = {&path_, &username_, &password_};
    size_t position = REQUEST_FIXED - HEAD_LENGTH_;
    for (size_t i = 0; i < 3; ++i) {
        if (lengths[i] == 0) {
            continue;
        }
        if (lengths[i] > rest - position) {
            throw KivpStructException(CLAZZ, __LINE__);
        }
        fields[i]->point(lengths[i], buffer + position);
        position += lengths[i];
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%04x][%04x][%04x][%04x][%04x]...[PAD(%u)]", flags_, length_,
                   flags16_, wnetFlags_, lengths[0], lengths[1], lengths[2], static_cast<unsigned>(padLength_));
    return head + rest;
}

// ---- challenge

KivpStructUNCAuthenticationChallengeExtensionBody::~KivpStructUNCAuthenticationChallengeExtensionBody() {
    _m_destruct();
}

void KivpStructUNCAuthenticationChallengeExtensionBody::_m_destruct() noexcept {
    message_.release();
    received_.release();
    flags16_ = 0;
}

void KivpStructUNCAuthenticationChallengeExtensionBody::setMessage(size_t length, const void* bytes) {
    static constexpr const char* NULL_MESSAGE =
        "The given length of a message is over zero, but the given buffer for that is null.";
    if (length > 0 && bytes == nullptr) {
        throw KivpStructException(CLAZZ, __LINE__, NULL_MESSAGE);
    }
    if (CHALLENGE_FIXED + length > KIVP_MAX_BODY_MEAN_LENGTH_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected length of message body (%zu > %u).", CHALLENGE_FIXED + length,
                     KIVP_MAX_BODY_MEAN_LENGTH_);
        throw KivpStructException(CLAZZ, __LINE__);
    }
    message_.set(CLAZZ, __LINE__, length, bytes, NULL_MESSAGE);
}

uint16_t KivpStructUNCAuthenticationChallengeExtensionBody::_mean_length() {
    return static_cast<uint16_t>(CHALLENGE_FIXED + message_.length());
}

uint16_t KivpStructUNCAuthenticationChallengeExtensionBody::_length() { return _body_length(_mean_length()); }

void KivpStructUNCAuthenticationChallengeExtensionBody::_fix2send() {
    _reset_mean_length();
    _kivp_fix_mean_length(CLAZZ, __LINE__, *this, CHALLENGE_FIXED + message_.length());
}

void KivpStructUNCAuthenticationChallengeExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send16(flags16_);
    filter->s_send16(message_.length());
    _update_netio_performed(4);
    if (message_.length() > 0) {
        filter->s_send(message_.ptr(), message_.length(), 0);
        _update_netio_performed(message_.length());
    }
    _s_send_padding(filter);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%04x][%04x]...[PAD(%u)]", flags_, length_, flags16_,
                   message_.length(), static_cast<unsigned>(padLength_));
}

size_t KivpStructUNCAuthenticationChallengeExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    const size_t head = _s_recv(filter);
    const size_t declared = getLengthInBytes();
    if (declared < CHALLENGE_FIXED) {
        throw KivpStructException(CLAZZ, __LINE__);
    }
    const size_t rest = declared - HEAD_LENGTH_;
    _kivp_admit(CLAZZ, __LINE__, filter, rest);
    message_.release();
    uint8_t* buffer = received_.allocate(CLAZZ, __LINE__, rest);
    _kivp_recv_exact(CLAZZ, __LINE__, filter, buffer, rest);
    _update_netio_performed(static_cast<uint16_t>(rest));
    flags16_ = _kivp_get16(buffer);
    const uint16_t length = _kivp_get16(buffer + 2);
    if (length > 0) {
        if (length > rest - 4) {
            throw KivpStructException(CLAZZ, __LINE__);
        }
        message_.point(length, buffer + 4);
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%04x][%04x]...[PAD(%u)]", flags_, length_, flags16_, length,
                   static_cast<unsigned>(padLength_));
    return head + rest;
}

// ---- bundle

KivpStructUNCAuthenticationRequestExtensionBundle::~KivpStructUNCAuthenticationRequestExtensionBundle() {
    _m_destruct();
}

}  // namespace _kiv::proto::msg::_struct::body
