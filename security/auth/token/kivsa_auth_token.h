#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace _kiv::auth::token {

// What a serving side's checker attaches to a token; the token deletes it.
class KivsaAuthTokenResult {
public:
    virtual ~KivsaAuthTokenResult() = default;
};

// One authentication token of the negotiation: a 4-byte header (type, module, a zero byte,
// flags 0x80 challenge or 0x40 response) and a body per type, integers big-endian.
//
// Writing: query...(buffer, &length, &error) with length the capacity; a null or small buffer
// gives false, the whole size in length and ERROR_ISB_. Reading: load reads one token from the
// start of the bytes and gives the bytes it took.
class KivsaAuthToken {
public:
    static constexpr const char* CLAZZ = "_kiv::auth::token::KivsaAuthToken";

    static constexpr uint8_t TYPE_UNDEF_ = 0;
    static constexpr uint8_t TYPE_PASSWORD_ = 1;
    static constexpr uint8_t TYPE_HASHED_ = 2;
    static constexpr uint8_t TYPE_ENCRYPTED_ = 3;
    static constexpr uint8_t TYPE_PKA_ = 4;
    static constexpr uint8_t TYPE_CHRESP_ = 5;

    static constexpr int32_t ERROR_OK_ = 0;
    static constexpr int32_t ERROR_ISB_ = 1;
    static constexpr int32_t ERROR_FAIL_ = 255;

    static constexpr uint8_t FLAGS_CHALLENGE_ = 0x80;
    static constexpr uint8_t FLAGS_RESPONSE_ = 0x40;
    static constexpr size_t HEADER_LENGTH_ = 4;

    KivsaAuthToken() = default;
    explicit KivsaAuthToken(uint8_t type) : type_(type) {}
    KivsaAuthToken(const KivsaAuthToken& other) = default;
    KivsaAuthToken& operator=(const KivsaAuthToken& other) = default;
    virtual ~KivsaAuthToken();

    virtual KivsaAuthToken* createClone() const = 0;
    virtual bool queryChallenge(void* buffer, size_t* length, int* error) const = 0;
    virtual bool queryResponse(void* buffer, size_t* length, int* error) const = 0;
    virtual void resetToMakeResponse() = 0;
    virtual void makeResponse(const std::string& secret) = 0;
    virtual bool verifyResponse(void* expected) = 0;
    virtual std::string getTypeName() const = 0;
    // Never holds a secret.
    virtual std::string getInformation() const = 0;
    virtual KivsaAuthTokenResult* takeResult() = 0;
    virtual void setResult(KivsaAuthTokenResult* result) = 0;
    virtual void load(const void* data, size_t length, size_t* consumed) = 0;

    void setModule(uint8_t module) { module_ = module; }
    uint8_t getType() const { return type_; }
    uint8_t getModule() const { return module_; }
    uint8_t getFlags() const { return flags_; }
    bool hasFlags(uint8_t mask) const { return (flags_ & mask) == mask; }

    // The token at the start of data, of the class its type names; the caller owns it.
    static KivsaAuthToken* createByLoad(const void* data, size_t length, size_t* consumed);

protected:
    bool _queryChallenge(void* buffer, size_t* length, int* error) const;
    bool _queryResponse(void* buffer, size_t* length, int* error) const;
    bool _query(void* buffer, size_t* length, int* error, bool challenge) const;
    // The size answer of the writing protocol: false (and the size and ERROR_ISB_) when the
    // buffer cannot take total bytes.
    static bool _fits(const void* buffer, size_t* length, int* error, size_t total);
    void _load(const void* data, size_t length, size_t* consumed);

private:
    uint8_t type_ = TYPE_UNDEF_;
    uint8_t module_ = 0;
    uint8_t flags_ = 0;
};

}  // namespace _kiv::auth::token
