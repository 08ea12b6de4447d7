#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "crypto/security/hash/luzo_authentication_message_code.h"
#include "crypto/security/key/luzo_key.h"
#include "crypto/security/luzo_message_digest.h"

namespace luzo::crypto {

// A message authentication code chosen by name: HMAC over MD5, SHA-1 or SHA-2, computed
// here over two message digests unless the library's HMAC is asked for, or the library's
// VMAC over AES with a 128-bit or 64-bit tag. One thread at a time.
class LuzoMac {
public:
    static constexpr const char* CLAZZ = "luzo::crypto::LuzoMac";

    static const std::string HmacMD5;
    static const std::string HmacSHA1;
    static const std::string HmacSHA224;
    static const std::string HmacSHA256;
    static const std::string HmacSHA384;
    static const std::string HmacSHA512;
    static const std::string VmacAES;
    static const std::string VmacAES64;

    static bool isSupported(const std::string& name);
    static bool isHmac(const std::string& name);
    static bool isVmac(const std::string& name);
    // True when both lengths and all bytes are equal; the bytes are compared in constant time.
    static bool isEqual(const void* a, size_t aLen, const void* b, size_t bLen);
    // A new MAC owned by the caller, not yet keyed; an unknown name raises
    // LuzoIllegalArgumentException.
    static LuzoMac* createInstance(const std::string& name, bool useLibraryHmac);

    // Takes ownership of mac; without one the HMAC is computed here.
    LuzoMac(const std::string& name, ::luzo::security::_hash::LuzoAuthenticationMessageCode* mac);
    LuzoMac(const LuzoMac&) = delete;
    LuzoMac& operator=(const LuzoMac&) = delete;
    virtual ~LuzoMac();

    const std::string& getAlgorithm() const { return algorithm_; }
    size_t getMacLength() const;
    // Keys the MAC and starts a message; iv is the VMAC nonce and unused by the own HMAC.
    void init(const ::luzo::security::key::LuzoKey& key, const void* iv, size_t ivLen);
    void update(const void* in, size_t len);
    // Feeds the last bytes, writes the MAC and returns its length; the next message starts
    // under the same key.
    size_t doFinal(const void* in, size_t len, void* out, size_t cap);
    void reset();

private:
    static std::string _toDigestAlgorithm(const std::string& name);

    void _setupMessageDigest(const std::string& name);
    void _destruct() noexcept;
    void _init(const ::luzo::security::key::LuzoKey& key);
    void _reset();
    void _decideBlockSize();
    void _makeKeysPadded(const ::luzo::security::key::LuzoKey& key);
    bool _formKey(const uint8_t* key, size_t keyLen, uint8_t* out, size_t* outLen);
    void _makeOKeyPadded(const uint8_t* prepared, size_t length);
    void _makeIKeyPadded(const uint8_t* prepared, size_t length);
    void _checkInitialized() const;
    void _checkDigest() const;
    void _checkInnerDigest() const;

    // Heap bytes that are wiped before they are freed.
    struct Wiped {
        void operator()(uint8_t* p) const noexcept;
        size_t length = 0;
    };
    using WipedBytes = std::unique_ptr<uint8_t[], Wiped>;
    static WipedBytes _allocate(size_t length);

    std::string algorithm_;
    size_t blockSize_ = 0;
    WipedBytes outerPaddedKey_;
    WipedBytes innerPaddedKey_;
    std::unique_ptr<::luzo::security::LuzoMessageDigest> outerDigest_;
    std::unique_ptr<::luzo::security::LuzoMessageDigest> innerDigest_;
    bool initialized_ = false;
    std::unique_ptr<::luzo::security::_hash::LuzoAuthenticationMessageCode> libraryMac_;
};

}  // namespace luzo::crypto
