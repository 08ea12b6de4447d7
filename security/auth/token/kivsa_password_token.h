#pragma once

#include "security/auth/token/kivsa_auth_token.h"
#include "security/auth/token/kivsa_token_bytes.h"

namespace _kiv::auth::token {

// PLAIN: the response carries the password itself (16-bit length and bytes).
class KivsaPasswordToken : public KivsaAuthToken {
public:
    static constexpr const char* CLAZZ = "_kiv::auth::token::KivsaPasswordToken";

    KivsaPasswordToken() : KivsaAuthToken(TYPE_PASSWORD_) {}
    KivsaPasswordToken(const KivsaPasswordToken& other) = default;
    KivsaPasswordToken& operator=(const KivsaPasswordToken& other) = default;
    ~KivsaPasswordToken() override = default;

    KivsaPasswordToken* createClone() const override;
    bool queryChallenge(void* buffer, size_t* length, int* error) const override;
    bool queryResponse(void* buffer, size_t* length, int* error) const override;
    void resetToMakeResponse() override { password_.release(); }
    void makeResponse(const std::string& secret) override { _makeResponse(secret.c_str()); }
    void _makeResponse(const char* secret);
    // expected: the password as a terminated text; compared in constant time.
    bool verifyResponse(void* expected) override;
    std::string getTypeName() const override { return "PLAIN"; }
    std::string getInformation() const override { return std::string(); }
    KivsaAuthTokenResult* takeResult() override { return nullptr; }
    // A PLAIN token keeps no result; the object is deleted.
    void setResult(KivsaAuthTokenResult* result) override { delete result; }
    void load(const void* data, size_t length, size_t* consumed) override;

    const char* getPassword() const { return password_.text(); }

private:
    KivsaTokenBytes password_;
};

}  // namespace _kiv::auth::token
