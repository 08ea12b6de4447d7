#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "crypto/security/hash/luzo_hash_transformation.h"

namespace luzo::util::hash {

// MurmurHash3 and xxHash behind one streaming interface. The "MM-" names chain: each
// update hashes only its own bytes, seeded with the value so far.
class LuzoNonCryptographicHash {
public:
    static constexpr const char* CLAZZ = "luzo::util::hash::LuzoNonCryptographicHash";

    static const std::string MM_32;    // "MM-32"
    static const std::string XXH_3;    // "XXH-3"
    static const std::string XXH_128;  // "XXH-128"
    static const std::string XXH_64;   // "XXH-64"
    static const std::string XXH_32;   // "XXH-32"
    static const std::string MM_128;   // "MM-128"

    LuzoNonCryptographicHash(const LuzoNonCryptographicHash&) = delete;
    LuzoNonCryptographicHash& operator=(const LuzoNonCryptographicHash&) = delete;
    virtual ~LuzoNonCryptographicHash();

    // A new front end owned by the caller; names are taken in any letter case.
    static LuzoNonCryptographicHash* createInstance(const std::string& algorithm);
    static bool isSupported(const std::string& algorithm);

    const std::string& getAlgorithm() const { return algorithm_; }
    int getHashLength() const;
    void reset();
    void update(const void* data, size_t length);
    // Writes the result and returns its length; the state stays, so feeding may go on.
    size_t hash(void* out, size_t size);

private:
    LuzoNonCryptographicHash(const std::string& algorithm, ::luzo::security::_hash::LuzoHashTransformation* t);
    ::luzo::security::_hash::LuzoHashTransformation& _transformation() const;

    std::string algorithm_;
    std::unique_ptr<::luzo::security::_hash::LuzoHashTransformation> transformation_;
};

// CRC-32 (as zlib computes it) and Adler-32 behind one streaming interface.
class LuzoChecksum {
public:
    static constexpr const char* CLAZZ = "luzo::util::hash::LuzoChecksum";

    static const std::string CRC32;    // "CRC32"
    static const std::string Adler32;  // "Adler32"

    LuzoChecksum(const LuzoChecksum&) = delete;
    LuzoChecksum& operator=(const LuzoChecksum&) = delete;
    virtual ~LuzoChecksum();

    static LuzoChecksum* createInstance(const std::string& algorithm);
    static bool isSupported(const std::string& algorithm);

    const std::string& getAlgorithm() const { return algorithm_; }
    int getChecksumLength() const;
    void reset();
    void update(const void* data, size_t length);
    // The checksum of everything fed since creation, reset or the last getValue; reading
    // it starts the checksum over.
    uint32_t getValue();

private:
    LuzoChecksum(const std::string& algorithm, ::luzo::security::_hash::LuzoHashTransformation* t);
    ::luzo::security::_hash::LuzoHashTransformation& _transformation() const;

    std::string algorithm_;
    std::unique_ptr<::luzo::security::_hash::LuzoHashTransformation> transformation_;
};

}  // namespace luzo::util::hash
