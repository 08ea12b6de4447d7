#pragma once

#include <memory>
#include <string>

#include "crypto/security/luzo_message_digest.h"
#include "crypto/util/hash/luzo_non_cryptographic_hash.h"

namespace _kiv::util {

// One interface over a message digest, a checksum or a non-cryptographic hash; owns the one it wraps.
class KivuHashWrapper {
public:
    static constexpr const char* CLAZZ = "_kiv::util::KivuHashWrapper";

    static KivuHashWrapper* createInstance(::luzo::security::LuzoMessageDigest* digest);
    static KivuHashWrapper* createInstance(::luzo::util::hash::LuzoChecksum* checksum);
    static KivuHashWrapper* createInstance(::luzo::util::hash::LuzoNonCryptographicHash* hash);

    explicit KivuHashWrapper(::luzo::security::LuzoMessageDigest* digest);
    explicit KivuHashWrapper(::luzo::util::hash::LuzoChecksum* checksum);
    explicit KivuHashWrapper(::luzo::util::hash::LuzoNonCryptographicHash* hash);
    KivuHashWrapper(const KivuHashWrapper&) = delete;
    KivuHashWrapper& operator=(const KivuHashWrapper&) = delete;
    virtual ~KivuHashWrapper();

    // A wrapper of the same algorithm in its initial state.
    virtual KivuHashWrapper* createClone() const;

    const std::string& getAlgorithm() const { return algorithm_; }
    unsigned long getHashLength() const;
    void reset();
    void update(const void* data, unsigned long length);
    // The value; a checksum is written as 4 bytes, most significant first.
    unsigned long hash(void* out, unsigned long size);

private:
    [[noreturn]] void _internalError(int line) const;

    std::string algorithm_;
    std::unique_ptr<::luzo::util::hash::LuzoNonCryptographicHash> hash_;
    std::unique_ptr<::luzo::util::hash::LuzoChecksum> checksum_;
    std::unique_ptr<::luzo::security::LuzoMessageDigest> digest_;
};

}  // namespace _kiv::util
