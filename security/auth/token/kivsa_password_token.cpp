#include "security/auth/token/kivsa_password_token.h"

#include <cstring>
#include <new>

#include "foundation/rt/exceptions.h"
#include "security/auth/kivsa_auth_exception.h"
#include "security/kivs_utility.h"

namespace _kiv::auth::token {

KivsaPasswordToken* KivsaPasswordToken::createClone() const {
    try {
        return new KivsaPasswordToken(*this);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

bool KivsaPasswordToken::queryChallenge(void* buffer, size_t* length, int* error) const {
    return _queryChallenge(buffer, length, error);
}

bool KivsaPasswordToken::queryResponse(void* buffer, size_t* length, int* error) const {
    const size_t n = password_.size();
    if (n > 0xFFFF) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__, "Unexpected length of response.");
    }
    const size_t total = HEADER_LENGTH_ + 2 + n;
    if (!_fits(buffer, length, error, total) || !_queryResponse(buffer, length, error)) {
        *length = total;
        return false;
    }
    KivsaTokenWriter out(static_cast<uint8_t*>(buffer) + HEADER_LENGTH_);
    out.put16(static_cast<uint16_t>(n));
    out.put(password_.data(), n);
    *length = total;
    return true;
}

void KivsaPasswordToken::_makeResponse(const char* secret) {
    password_.assignText(secret, secret ? std::strlen(secret) : 0);
}

bool KivsaPasswordToken::verifyResponse(void* expected) {
    if (password_.data() == nullptr || expected == nullptr) {
        return false;
    }
    const char* text = static_cast<const char*>(expected);
    return ::_kiv::security::KivsUtility::isEqual(password_.data(), password_.size(), text, std::strlen(text));
}

void KivsaPasswordToken::load(const void* data, size_t length, size_t* consumed) {
    size_t header = 0;
    _load(data, length, &header);
    KivsaTokenReader in(static_cast<const uint8_t*>(data) + header, length - header);
    if (!hasFlags(FLAGS_CHALLENGE_)) {
        uint16_t n = 0;
        const uint8_t* bytes = nullptr;
        if (!in.get16(n) || !in.view(bytes, n)) {
            throw KivsaAuthException(CLAZZ, __LINE__, "Insufficient length of password token.");
        }
        password_.assignText(reinterpret_cast<const char*>(bytes), n);
    }
    if (consumed != nullptr) {
        *consumed = header + in.consumed();
    }
}

}  // namespace _kiv::auth::token
