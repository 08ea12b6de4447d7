/*
 * Implements non-cryptographic hashes and checksums behind LuzoHashTransformation and creates them
 * by name. Each class keeps a running state that update advances, digest writes out in a fixed
 * byte order and reset returns to its start. The classes differ after digest: the CRC32 and
 * Adler-32 ones start over, while the Murmur and xxHash ones keep their state, so a new message
 * needs a reset first. The Murmur results also depend on how the data is cut into updates.
 */
#include "crypto/security/hash/luzo_hash_transformation.h"

#include <xxhash.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "crypto/security/security_exceptions.h"
#include "foundation/cutil/luzo_murmur3.h"
#include "foundation/rt/exceptions.h"

namespace luzo::security::_hash {

using ::luzo::_rt::LuzoStdException;

// make compares its upper-cased argument with these, so they must hold no lower-case letters. They
// are built during static initialisation, so make must not be called from another source file's
// static initialisers.
const std::string LuzoHashTransformationFactory::MM_32 = "MM-32";
const std::string LuzoHashTransformationFactory::MM_128 = "MM-128";
const std::string LuzoHashTransformationFactory::XXH_3 = "XXH-3";
const std::string LuzoHashTransformationFactory::XXH_128 = "XXH-128";
const std::string LuzoHashTransformationFactory::XXH_64 = "XXH-64";
const std::string LuzoHashTransformationFactory::XXH_32 = "XXH-32";
const std::string LuzoHashTransformationFactory::CRC32 = "CRC32";
const std::string LuzoHashTransformationFactory::ADLER32 = "ADLER32";

namespace {

constexpr const char* INSUFFICIENT = "Insufficient buffer to save digest value.";

// Called first in each digest, before state is read or reset, so a refused buffer loses nothing. A
// null buffer is refused whatever its size; clazz and line name the calling class in the
// exception.
void checkCapacity(const char* clazz, int32_t line, const void* out, size_t size, size_t length) {
    if (out == nullptr || size < length) {
        throw LuzoDigestException(clazz, line, INSUFFICIENT);
    }
}

// Shifting gives the same bytes on every host: 0x11223344 becomes 44 33 22 11.
void putLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

void putLE64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        p[i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

void putBE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
}

// MurmurHash3 chains: every update hashes only its own bytes, seeded with the last value.
// Inputs beyond what the routine's length type takes are chained in pieces.
class LuzoMurmur3_32Transformation final : public LuzoHashTransformation {
public:
    static constexpr const char* CLAZZ = "luzo::security::_hash::LuzoMurmur3_32Transformation";
    size_t getDigestLength() const override { return 4; }
    void reset() override { state_ = 0; }
    void update(const void* data, size_t length) override {
        const auto* p = static_cast<const uint8_t*>(data);
        // Runs at least once, so even an empty update goes through the routine with the current
        // seed. Cutting matters: feeding "ab" is one hash, while feeding "a" and then "b" is a
        // hash of "b" seeded with that of "a".
        do {
            // A length of 4294967296 is taken as a piece of 4294967295 bytes and one of 1; a plain
            // cast would turn it into 0.
            uint32_t piece = static_cast<uint32_t>(std::min<size_t>(length, UINT32_MAX));
            uint32_t out = 0;
            Luzo_generate_hash_Murmur3_32(p, piece, state_, &out);
            state_ = out;
            p += piece;
            length -= piece;
        } while (length > 0);
    }
    size_t digest(void* out, size_t size) override {
        checkCapacity(CLAZZ, __LINE__, out, size, 4);
        putLE32(static_cast<uint8_t*>(out), state_);
        return 4;
    }

private:
    uint32_t state_ = 0;
};

// Chains like the 32-bit variant, but the routine takes a 32-bit seed and yields 128 bits, so the
// previous result has to be folded before it can seed the next piece.
class LuzoMurmur3_128Transformation final : public LuzoHashTransformation {
public:
    static constexpr const char* CLAZZ = "luzo::security::_hash::LuzoMurmur3_128Transformation";
    size_t getDigestLength() const override { return 16; }
    void reset() override { state_[0] = state_[1] = 0; }
    void update(const void* data, size_t length) override {
        const auto* p = static_cast<const uint8_t*>(data);
        do {
            auto piece = static_cast<int32_t>(std::min<size_t>(length, INT32_MAX));
            // XOR of the four 32-bit words: a state_ of 0x0000000100000002 and 0x0000000300000004
            // gives 2 ^ 1 ^ 4 ^ 3 = 4. It is computed before the call, which overwrites state_; a
            // fresh state gives seed 0.
            uint32_t seed = static_cast<uint32_t>(state_[0]) ^ static_cast<uint32_t>(state_[0] >> 32) ^
                            static_cast<uint32_t>(state_[1]) ^ static_cast<uint32_t>(state_[1] >> 32);
            Luzo_generate_hash_Murmur3_128(p, piece, seed, state_);
            p += piece;
            length -= static_cast<size_t>(piece);
        } while (length > 0);
    }
    size_t digest(void* out, size_t size) override {
        checkCapacity(CLAZZ, __LINE__, out, size, 16);
        putLE64(static_cast<uint8_t*>(out), state_[0]);
        putLE64(static_cast<uint8_t*>(out) + 8, state_[1]);
        return 16;
    }

private:
    uint64_t state_[2] = {0, 0};
};

[[noreturn]] void xxhashFailed(const char* clazz, int32_t line) {
    throw LuzoStdException(clazz, line, std::string("xxHash refused the operation."));
}

// Owns an xxHash state that is created in the constructor and freed in the destructor; copying is
// deleted in the base, so two objects cannot free the same state. The other xxHash classes follow
// the same pattern.
class LuzoXXH32Transformation final : public LuzoHashTransformation {
public:
    static constexpr const char* CLAZZ = "luzo::security::_hash::LuzoXXH32Transformation";
    LuzoXXH32Transformation() : state_(XXH32_createState()) {
        if (state_ == nullptr) {
            throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        // A newly created state holds no usable values until it is reset, so this has to precede
        // the first update.
        reset();
    }
    ~LuzoXXH32Transformation() override { XXH32_freeState(state_); }
    size_t getDigestLength() const override { return 4; }
    void reset() override {
        if (XXH32_reset(state_, 0) != XXH_OK) xxhashFailed(CLAZZ, __LINE__);
    }
    void update(const void* data, size_t length) override {
        if (XXH32_update(state_, data, length) != XXH_OK) xxhashFailed(CLAZZ, __LINE__);
    }
    size_t digest(void* out, size_t size) override {
        checkCapacity(CLAZZ, __LINE__, out, size, 4);
        XXH32_canonical_t c;
        // Reading the digest leaves the state untouched, so more data can follow. The canonical
        // form is big-endian: 0x11223344 is written as 11 22 33 44.
        XXH32_canonicalFromHash(&c, XXH32_digest(state_));
        std::memcpy(out, c.digest, 4);
        return 4;
    }

private:
    XXH32_state_t* state_;
};

class LuzoXXH64Transformation final : public LuzoHashTransformation {
public:
    static constexpr const char* CLAZZ = "luzo::security::_hash::LuzoXXH64Transformation";
    LuzoXXH64Transformation() : state_(XXH64_createState()) {
        if (state_ == nullptr) {
            throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        reset();
    }
    ~LuzoXXH64Transformation() override { XXH64_freeState(state_); }
    size_t getDigestLength() const override { return 8; }
    void reset() override {
        if (XXH64_reset(state_, 0) != XXH_OK) xxhashFailed(CLAZZ, __LINE__);
    }
    void update(const void* data, size_t length) override {
        if (XXH64_update(state_, data, length) != XXH_OK) xxhashFailed(CLAZZ, __LINE__);
    }
    size_t digest(void* out, size_t size) override {
        checkCapacity(CLAZZ, __LINE__, out, size, 8);
        XXH64_canonical_t c;
        XXH64_canonicalFromHash(&c, XXH64_digest(state_));
        std::memcpy(out, c.digest, 8);
        return 8;
    }

private:
    XXH64_state_t* state_;
};

// The 64-bit and 128-bit XXH3 variants share one state type, so the compiler would not notice a
// mix: reset, update and digest must all come from the 64-bit family here.
class LuzoXXH3_64Transformation final : public LuzoHashTransformation {
public:
    static constexpr const char* CLAZZ = "luzo::security::_hash::LuzoXXH3_64Transformation";
    LuzoXXH3_64Transformation() : state_(XXH3_createState()) {
        if (state_ == nullptr) {
            throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        reset();
    }
    ~LuzoXXH3_64Transformation() override { XXH3_freeState(state_); }
    size_t getDigestLength() const override { return 8; }
    void reset() override {
        if (XXH3_64bits_reset(state_) != XXH_OK) xxhashFailed(CLAZZ, __LINE__);
    }
    void update(const void* data, size_t length) override {
        if (XXH3_64bits_update(state_, data, length) != XXH_OK) xxhashFailed(CLAZZ, __LINE__);
    }
    size_t digest(void* out, size_t size) override {
        checkCapacity(CLAZZ, __LINE__, out, size, 8);
        XXH64_canonical_t c;
        XXH64_canonicalFromHash(&c, XXH3_64bits_digest(state_));
        std::memcpy(out, c.digest, 8);
        return 8;
    }

private:
    XXH3_state_t* state_;
};

class LuzoXXH3_128Transformation final : public LuzoHashTransformation {
public:
    static constexpr const char* CLAZZ = "luzo::security::_hash::LuzoXXH3_128Transformation";
    LuzoXXH3_128Transformation() : state_(XXH3_createState()) {
        if (state_ == nullptr) {
            throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        reset();
    }
    ~LuzoXXH3_128Transformation() override { XXH3_freeState(state_); }
    size_t getDigestLength() const override { return 16; }
    void reset() override {
        if (XXH3_128bits_reset(state_) != XXH_OK) xxhashFailed(CLAZZ, __LINE__);
    }
    void update(const void* data, size_t length) override {
        if (XXH3_128bits_update(state_, data, length) != XXH_OK) xxhashFailed(CLAZZ, __LINE__);
    }
    size_t digest(void* out, size_t size) override {
        checkCapacity(CLAZZ, __LINE__, out, size, 16);
        XXH128_canonical_t c;
        // The canonical form puts the high 64 bits first, each half big-endian.
        XXH128_canonicalFromHash(&c, XXH3_128bits_digest(state_));
        std::memcpy(out, c.digest, 16);
        return 16;
    }

private:
    XXH3_state_t* state_;
};

// zlib takes lengths as uInt: long inputs go in pieces.
template <uLong (*Fn)(uLong, const Bytef*, uInt)>
uLong feedZlib(uLong value, const void* data, size_t length) {
    const auto* p = static_cast<const Bytef*>(data);
    // An empty update never reaches Fn. That matters for null data, as zlib answers a null pointer
    // with the initial checksum and the running value would be lost.
    while (length > 0) {
        auto piece = static_cast<uInt>(std::min<size_t>(length, UINT_MAX));
        value = Fn(value, p, piece);
        p += piece;
        length -= piece;
    }
    return value;
}

class LuzoCRC32Transformation final : public LuzoHashTransformation {
public:
    static constexpr const char* CLAZZ = "luzo::security::_hash::LuzoCRC32Transformation";
    size_t getDigestLength() const override { return 4; }
    void reset() override { value_ = crc32(0L, Z_NULL, 0); }
    void update(const void* data, size_t length) override { value_ = feedZlib<crc32>(value_, data, length); }
    size_t digest(void* out, size_t size) override {
        checkCapacity(CLAZZ, __LINE__, out, size, 4);
        // Little-endian, unlike Adler-32 below: the CRC 0xCBF43926 of "123456789" is written as 26
        // 39 F4 CB.
        putLE32(static_cast<uint8_t*>(out), static_cast<uint32_t>(value_));
        reset();
        return 4;
    }

private:
    uLong value_ = crc32(0L, Z_NULL, 0);
};

class LuzoAdler32Transformation final : public LuzoHashTransformation {
public:
    static constexpr const char* CLAZZ = "luzo::security::_hash::LuzoAdler32Transformation";
    size_t getDigestLength() const override { return 4; }
    void reset() override { value_ = adler32(0L, Z_NULL, 0); }
    void update(const void* data, size_t length) override { value_ = feedZlib<adler32>(value_, data, length); }
    size_t digest(void* out, size_t size) override {
        checkCapacity(CLAZZ, __LINE__, out, size, 4);
        // For the single byte 0x61 both sums are 0x62, so the value 0x00620062 is written as 00 62
        // 00 62.
        putBE32(static_cast<uint8_t*>(out), static_cast<uint32_t>(value_));
        reset();
        return 4;
    }

private:
    uLong value_ = adler32(0L, Z_NULL, 0);
};

// Turns a failed allocation into LuzoStdException, under the factory's class name and the line of
// the caller in make.
template <class T>
LuzoHashTransformation* build(int32_t line) {
    try {
        return new T();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(LuzoHashTransformationFactory::CLAZZ, line, e);
    }
}

}  // namespace

LuzoHashTransformation* LuzoHashTransformationFactory::make(std::string name) {
    // name is a copy, so it can be changed in place. The lambda takes unsigned char because
    // toupper is undefined for negative values, which plain char may hold.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (name == MM_32) {
        return build<LuzoMurmur3_32Transformation>(__LINE__);
    }
    if (name == MM_128) {
        return build<LuzoMurmur3_128Transformation>(__LINE__);
    }
    // This is the 64-bit XXH3 with an 8-byte result; XXH-64 below has the same length but is a
    // different hash.
    if (name == XXH_3) {
        return build<LuzoXXH3_64Transformation>(__LINE__);
    }
    if (name == XXH_128) {
        return build<LuzoXXH3_128Transformation>(__LINE__);
    }
    if (name == XXH_64) {
        return build<LuzoXXH64Transformation>(__LINE__);
    }
    if (name == XXH_32) {
        return build<LuzoXXH32Transformation>(__LINE__);
    }
    if (name == CRC32) {
        return build<LuzoCRC32Transformation>(__LINE__);
    }
    if (name == ADLER32) {
        return build<LuzoAdler32Transformation>(__LINE__);
    }
    throw LuzoNoSuchAlgorithmException(CLAZZ, __LINE__,
                                       "No hash function for the given name as algorithm was not found.");
}

}  // namespace luzo::security::_hash
