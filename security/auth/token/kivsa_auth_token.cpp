#include "security/auth/token/kivsa_auth_token.h"

#include <memory>

#include "foundation/rt/exceptions.h"
#include "security/auth/kivsa_auth_exception.h"
#include "security/auth/token/kivsa_challenge_response_token.h"
#include "security/auth/token/kivsa_encrypted_token.h"
#include "security/auth/token/kivsa_hashed_token.h"
#include "security/auth/token/kivsa_password_token.h"
#include "security/auth/token/kivsa_pka_token.h"
#include "security/auth/token/kivsa_token_bytes.h"

namespace _kiv::auth::token {

KivsaAuthToken::~KivsaAuthToken() = default;

bool KivsaAuthToken::_fits(const void* buffer, size_t* length, int* error, size_t total) {
    if (length == nullptr || error == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (buffer == nullptr || *length < total) {
        *length = total;
        *error = ERROR_ISB_;
        return false;
    }
    return true;
}

bool KivsaAuthToken::_query(void* buffer, size_t* length, int* error, bool challenge) const {
    if (!_fits(buffer, length, error, HEADER_LENGTH_)) {
        return false;
    }
    KivsaTokenWriter out(buffer);
    out.put8(type_);
    out.put8(module_);
    out.put8(0);
    out.put8(challenge ? FLAGS_CHALLENGE_ : FLAGS_RESPONSE_);
    *length = HEADER_LENGTH_;
    return true;
}

bool KivsaAuthToken::_queryChallenge(void* buffer, size_t* length, int* error) const {
    return _query(buffer, length, error, true);
}

bool KivsaAuthToken::_queryResponse(void* buffer, size_t* length, int* error) const {
    return _query(buffer, length, error, false);
}

void KivsaAuthToken::_load(const void* data, size_t length, size_t* consumed) {
    if (data == nullptr || length < HEADER_LENGTH_) {
        throw KivsaAuthException(CLAZZ, __LINE__, "Insufficient buffer to parse authentication token.");
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    type_ = bytes[0];
    module_ = bytes[1];
    flags_ = bytes[3];
    if (consumed != nullptr) {
        *consumed = HEADER_LENGTH_;
    }
}

KivsaAuthToken* KivsaAuthToken::createByLoad(const void* data, size_t length, size_t* consumed) {
    if (data == nullptr || length < HEADER_LENGTH_) {
        throw KivsaAuthException(CLAZZ, __LINE__, "Insufficient buffer to parse authentication token.");
    }
    std::unique_ptr<KivsaAuthToken> token;
    try {
        switch (static_cast<const uint8_t*>(data)[0]) {
            case TYPE_CHRESP_:
                token.reset(KivsaChallengeResponseToken::createInstance(data, length));
                break;
            case TYPE_ENCRYPTED_:
                token.reset(new KivsaEncryptedToken());
                break;
            case TYPE_HASHED_:
                token.reset(new KivsaHashedToken());
                break;
            case TYPE_PASSWORD_:
                token.reset(new KivsaPasswordToken());
                break;
            case TYPE_PKA_:
                token.reset(new KivsaPKAToken());
                break;
            default:
                throw KivsaAuthException(CLAZZ, __LINE__, "Unexpected type of authentication token was found.");
        }
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    size_t taken = 0;
    token->load(data, length, &taken);
    if (consumed != nullptr) {
        *consumed = taken;
    }
    return token.release();
}

}  // namespace _kiv::auth::token
