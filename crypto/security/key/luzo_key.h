#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <string>

#include "foundation/rt/exceptions.h"

namespace luzo::security::key {

// Root of every key: a private heap copy of the encoded bytes, their format and the
// algorithm name. The bytes are wiped before their memory is given back.
class LuzoKey {
public:
    static constexpr const char* CLAZZ = "luzo::security::key::LuzoKey";

    LuzoKey() noexcept = default;
    // Raises LuzoStdException when the copy cannot be allocated.
    LuzoKey(const void* bytes, size_t length, const std::string& format, const std::string& algorithm);
    LuzoKey(const LuzoKey& other);
    LuzoKey& operator=(const LuzoKey& other);
    virtual ~LuzoKey();

    // A heap copy of the key's own dynamic type; the caller deletes it.
    virtual LuzoKey* createClone() const;
    // Copies the encoded bytes and returns their count; a null or short buffer raises
    // LuzoInsufficientBufferException carrying the count.
    virtual size_t getEncoded(void* buffer, size_t size) const;
    virtual const std::string& getFormat() const { return format_; }
    virtual const std::string& getAlgorithm() const { return algorithm_; }

protected:
    // Clone helper for subclasses: allocation failure becomes LuzoStdException.
    template <class T>
    static T* _cloneOf(const T& self, const char* clazz, int32_t line) {
        try {
            return new T(self);
        } catch (const std::bad_alloc& e) {
            throw ::luzo::_rt::LuzoStdException(clazz, line, e);
        }
    }

private:
    void _assign(const void* bytes, size_t length);
    void _wipe() noexcept;

    uint8_t* encoded_ = nullptr;  // Owned (new[]): wiped and deleted by _wipe and the destructor.
    size_t length_ = 0;
    std::string format_;
    std::string algorithm_;
};

class LuzoPrivateKey : public LuzoKey {
public:
    static constexpr const char* CLAZZ = "luzo::security::key::LuzoPrivateKey";
    using LuzoKey::LuzoKey;
    LuzoPrivateKey(const LuzoPrivateKey&) = default;
    LuzoPrivateKey& operator=(const LuzoPrivateKey&) = default;
    ~LuzoPrivateKey() override = default;
    LuzoPrivateKey* createClone() const override;
};

class LuzoPublicKey : public LuzoKey {
public:
    static constexpr const char* CLAZZ = "luzo::security::key::LuzoPublicKey";
    using LuzoKey::LuzoKey;
    LuzoPublicKey(const LuzoPublicKey&) = default;
    LuzoPublicKey& operator=(const LuzoPublicKey&) = default;
    ~LuzoPublicKey() override = default;
    LuzoPublicKey* createClone() const override;
};

namespace _factory {

// A private key as a PKCS #8 PrivateKeyInfo in DER.
class LuzoPKCS8PrivateKey : public LuzoPrivateKey {
public:
    static constexpr const char* CLAZZ = "luzo::security::key::_factory::LuzoPKCS8PrivateKey";
    static const std::string FORMAT;  // "PKCS#8"

    LuzoPKCS8PrivateKey() noexcept = default;
    LuzoPKCS8PrivateKey(const void* der, size_t length, const std::string& algorithm)
        : LuzoPrivateKey(der, length, FORMAT, algorithm) {}
    LuzoPKCS8PrivateKey(const LuzoPKCS8PrivateKey&) = default;
    LuzoPKCS8PrivateKey& operator=(const LuzoPKCS8PrivateKey&) = default;
    ~LuzoPKCS8PrivateKey() override = default;
    LuzoPKCS8PrivateKey* createClone() const override;
};

// A public key as an X.509 SubjectPublicKeyInfo in DER.
class LuzoX509PublicKey : public LuzoPublicKey {
public:
    static constexpr const char* CLAZZ = "luzo::security::key::_factory::LuzoX509PublicKey";
    static const std::string FORMAT;  // "X.509"

    LuzoX509PublicKey() noexcept = default;
    LuzoX509PublicKey(const void* der, size_t length, const std::string& algorithm)
        : LuzoPublicKey(der, length, FORMAT, algorithm) {}
    LuzoX509PublicKey(const LuzoX509PublicKey&) = default;
    LuzoX509PublicKey& operator=(const LuzoX509PublicKey&) = default;
    ~LuzoX509PublicKey() override = default;
    LuzoX509PublicKey* createClone() const override;
};

class LuzoKeyUtility {
public:
    static constexpr const char* CLAZZ = "luzo::security::key::_factory::LuzoKeyUtility";

    // The key's encoded bytes in a C-allocated buffer that the caller wipes as it sees fit
    // and releases with free; the count goes to *length.
    static uint8_t* getEncoded(const LuzoKey& key, size_t* length);
    // Wipes and frees a buffer from getEncoded; null is ignored.
    static void freeEncoded(uint8_t* buffer, size_t length) noexcept;
};

}  // namespace _factory

}  // namespace luzo::security::key
