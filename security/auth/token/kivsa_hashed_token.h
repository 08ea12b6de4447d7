#pragma once

#include <memory>

#include "security/auth/token/kivsa_auth_token.h"
#include "security/auth/token/kivsa_token_bytes.h"

namespace _kiv::auth::token {

// HASHED: the response carries a SHA-256 digest of the pass phrase, or a ready-made hash
// given in URL-safe Base64 (local hashed access).
class KivsaHashedToken : public KivsaAuthToken {
public:
    static constexpr const char* CLAZZ = "_kiv::auth::token::KivsaHashedToken";

    static constexpr uint8_t ALG_SHA256_ = 1;
    static constexpr uint8_t ALG_SHA512_ = 2;
    static constexpr uint8_t ENC_BASE64_ = 1;
    static constexpr uint8_t ENC_HEX_ = 2;

    KivsaHashedToken() : KivsaAuthToken(TYPE_HASHED_) {}
    explicit KivsaHashedToken(uint8_t algorithm) : KivsaAuthToken(TYPE_HASHED_), algorithm_(algorithm) {}
    KivsaHashedToken(uint8_t algorithm, const void* hash, size_t length);
    KivsaHashedToken(const KivsaHashedToken& other);
    KivsaHashedToken& operator=(const KivsaHashedToken& other);
    ~KivsaHashedToken() override;

    KivsaHashedToken* createClone() const override;
    bool queryChallenge(void* buffer, size_t* length, int* error) const override;
    bool queryResponse(void* buffer, size_t* length, int* error) const override;
    void resetToMakeResponse() override { hash_.release(); }
    void setOptionsToMakeResponse(bool makeRawData, uint8_t encoding);
    void makeResponse(const std::string& secret) override;
    void _makeResponseAsRawData(const std::string& secret);
    // Always false: the serving side checks the hash itself.
    bool verifyResponse(void* expected) override;
    std::string getTypeName() const override { return "HASHED"; }
    std::string getInformation() const override { return std::string(); }
    KivsaAuthTokenResult* takeResult() override { return result_.release(); }
    void setResult(KivsaAuthTokenResult* result) override;
    void load(const void* data, size_t length, size_t* consumed) override;

    uint8_t getAlgorithm() const { return algorithm_; }
    const uint8_t* getHash() const { return hash_.data(); }
    size_t getLength() const { return hash_.size(); }
    bool isMakeRawData() const { return makeRawData_; }
    uint8_t getEncoding() const { return encoding_; }

private:
    uint8_t algorithm_ = 0;
    KivsaTokenBytes hash_;
    bool makeRawData_ = false;
    uint8_t encoding_ = 0;
    std::unique_ptr<KivsaAuthTokenResult> result_;
};

}  // namespace _kiv::auth::token
