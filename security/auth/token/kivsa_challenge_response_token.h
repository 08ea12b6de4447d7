/*
 * Declares the type 5 token and its one concrete kind, a salted password digest. The base class
 * owns the body, which is a kind byte and a block of data, and does the reading and writing; the
 * derived class decides what the data means. In a challenge the data is the nonce, in a response
 * it is the digest. Since one buffer serves both, the derived class keeps the nonce it works with
 * in a field of its own.
 */
#pragma once

#include <memory>
#include <string>

#include "security/auth/token/kivsa_auth_token.h"
#include "security/auth/token/kivsa_token_bytes.h"

namespace _kiv::auth::token {

// Type 5: a typed challenge and its response, both a challenge-response type, a zero byte, a
// 16-bit data length and the data.
class KivsaChallengeResponseToken : public KivsaAuthToken {
public:
    static constexpr const char* CLAZZ = "_kiv::auth::token::KivsaChallengeResponseToken";
    // The value of the first body byte; createInstance picks the class by it.
    static constexpr uint8_t CHRESP_SIMPLE_KIND_DIGEST_ = 1;

    // An empty token of the kind named by the first body byte; the caller loads it.
    static KivsaChallengeResponseToken* createInstance(const void* data, size_t length);

    // Leaves the kind at 0, which createInstance does not accept, until _loadData sets it.
    KivsaChallengeResponseToken() : KivsaAuthToken(TYPE_CHRESP_) {}
    explicit KivsaChallengeResponseToken(uint8_t challengeResponseType)
        : KivsaAuthToken(TYPE_CHRESP_), challengeResponseType_(challengeResponseType) {}
    // Copies and assignments carry the kind and the data but not the result, which has one owner.
    KivsaChallengeResponseToken(const KivsaChallengeResponseToken& other);
    KivsaChallengeResponseToken& operator=(const KivsaChallengeResponseToken& other);
    ~KivsaChallengeResponseToken() override;

    // Hands ownership to the caller; a second call gives null until a new result is set.
    KivsaAuthTokenResult* takeResult() override { return result_.release(); }
    void setResult(KivsaAuthTokenResult* result) override;

    uint8_t getChallengeResponseType() const { return challengeResponseType_; }
    // The storage stays with the token, so the pointer must not outlive it or be kept across a
    // change of the data.
    const uint8_t* getDataPtr() const { return data_.data(); }
    size_t getDataLength() const { return data_.size(); }

protected:
    const uint8_t* _getDataPtr() const { return data_.data(); }
    size_t _getDataLength() const { return data_.size(); }
    void _allocateData(size_t length) { data_.allocate(length); }
    void _storeData(const void* bytes, size_t length) { data_.assign(bytes, length); }
    void _clearData() { data_.release(); }
    void _trimData(uint16_t length);
    void _loadData(uint8_t type, const void* bytes, size_t length);

    // These share their names with the base class's non-virtual methods and hide them, so a call
    // from a derived class writes the whole body and not just the header.
    bool _queryChallenge(void* buffer, size_t* length, int* error) const { return _queryBody(buffer, length, error, true); }
    bool _queryResponse(void* buffer, size_t* length, int* error) const { return _queryBody(buffer, length, error, false); }
    // Hides the base method in the same way: it reads the header through it and then the body.
    void _load(const void* data, size_t length, size_t* consumed);

private:
    // The challenge argument only selects the header flag; the body has the same form both ways.
    bool _queryBody(void* buffer, size_t* length, int* error, bool challenge) const;

    uint8_t challengeResponseType_ = 0;
    // The nonce in a challenge to be sent, the digest in a response.
    KivsaTokenBytes data_;
    // Deleted with the token unless takeResult has released it.
    std::unique_ptr<KivsaAuthTokenResult> result_;
};

// KIND_DIGEST: the serving side sends a 32-byte nonce; the client answers with
// SHA-256(nonce ":" SHA-256(user ":" SHA-256(password))).
class KivsaSimpleKindDigestToken : public KivsaChallengeResponseToken {
public:
    static constexpr const char* CLAZZ = "_kiv::auth::token::KivsaSimpleKindDigestToken";
    static constexpr const char* NAME_ = "KIND_DIGEST";
    static constexpr const char* MSGDIG_ALG_ = "SHA-256";
    static constexpr size_t NONCE_LENGTH_ = 32;

    KivsaSimpleKindDigestToken() : KivsaChallengeResponseToken(CHRESP_SIMPLE_KIND_DIGEST_) {}
    // With true, 32 random bytes become the data: the serving side's challenge.
    explicit KivsaSimpleKindDigestToken(bool generateNonce);
    // The default is enough: the base copy leaves the result behind, and the remaining members are
    // copied by value.
    KivsaSimpleKindDigestToken(const KivsaSimpleKindDigestToken& other) = default;
    KivsaSimpleKindDigestToken& operator=(const KivsaSimpleKindDigestToken& other) = default;
    ~KivsaSimpleKindDigestToken() override;

    KivsaSimpleKindDigestToken* createClone() const override;
    bool queryChallenge(void* buffer, size_t* length, int* error) const override {
        return _queryChallenge(buffer, length, error);
    }
    bool queryResponse(void* buffer, size_t* length, int* error) const override {
        return _queryResponse(buffer, length, error);
    }
    // Drops only the password digest. User name and nonce remain, so makeResponse can run again
    // with a new secret.
    void resetToMakeResponse() override { passwordDigest_.release(); }
    void makeResponse(const std::string& secret) override;
    // After setNonce, setUsername and setPasswordDigest; the argument is not used.
    bool verifyResponse(void* expected) override;
    std::string getTypeName() const override { return NAME_; }
    // Empty, since nothing the token holds is meant to be shown.
    std::string getInformation() const override { return std::string(); }
    void load(const void* data, size_t length, size_t* consumed) override;

    void _generateNonce();
    void setUsername(const std::string& username) { username_ = username; }
    // Null counts as an empty name, which _calculateHA1 later refuses.
    void setUsername(const char* username) { username_ = username ? username : ""; }
    // Expects SHA-256 of the password, as the formula above needs, and not the password itself.
    void setPasswordDigest(const void* digest, size_t length) { passwordDigest_.assign(digest, length); }
    // The challenge's data becomes the nonce.
    void setNonce(const KivsaSimpleKindDigestToken& challenge);
    const uint8_t* getNoncePtr() const { return getDataPtr(); }
    size_t getNonceLength() const { return getDataLength(); }

private:
    // HA1 = SHA-256(user ":" PD) into out (32 bytes).
    void _calculateHA1(KivsaTokenBytes& out) const;

    // Not part of the wire form, so load does not fill it; it must be set on both sides before a
    // digest is made or checked.
    std::string username_;
    // Set by makeResponse on the client and by setPasswordDigest on the serving side.
    KivsaTokenBytes passwordDigest_;
    // The nonce being answered or checked against, filled by load from a challenge or by setNonce.
    KivsaTokenBytes nonce_;
};

}  // namespace _kiv::auth::token
