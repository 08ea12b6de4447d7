/*
 * Puts two front ends, one for hashes and one for checksums, over the transformations that
 * LuzoHashTransformationFactory makes. createInstance checks the name against the front end's own
 * list, has the factory build the transformation and hands it to the new object, which owns it.
 * Feeding, resetting and length queries pass straight through; the reading methods also translate
 * the transformation's exceptions. The name is kept as the caller spelled it, and LuzoChecksum
 * needs it again to pick the byte order of its value.
 */
#include "crypto/util/hash/luzo_non_cryptographic_hash.h"

#include <new>

#include "crypto/security/security_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"

namespace luzo::util::hash {

using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::security::_hash::LuzoHashTransformation;
using ::luzo::security::_hash::LuzoHashTransformationFactory;

const std::string LuzoNonCryptographicHash::MM_32 = "MM-32";
const std::string LuzoNonCryptographicHash::XXH_3 = "XXH-3";
const std::string LuzoNonCryptographicHash::XXH_128 = "XXH-128";
const std::string LuzoNonCryptographicHash::XXH_64 = "XXH-64";
const std::string LuzoNonCryptographicHash::XXH_32 = "XXH-32";
const std::string LuzoNonCryptographicHash::MM_128 = "MM-128";

const std::string LuzoChecksum::CRC32 = "CRC32";
const std::string LuzoChecksum::Adler32 = "Adler32";

namespace {

constexpr const char* INTERNAL_ERROR = "Internal error.";

bool same(const std::string& a, const std::string& b) { return ::luzo::_rt::tcscasecmp(a.c_str(), b.c_str()) == 0; }

// The factory also knows the checksum names, so this list is what keeps "CRC32" from being
// accepted as a hash. A new algorithm must be added here as well as to the constants.
bool isHashName(const std::string& name) {
    for (const std::string* known :
         {&LuzoNonCryptographicHash::MM_32, &LuzoNonCryptographicHash::XXH_3, &LuzoNonCryptographicHash::XXH_128,
          &LuzoNonCryptographicHash::XXH_64, &LuzoNonCryptographicHash::XXH_32, &LuzoNonCryptographicHash::MM_128}) {
        if (same(name, *known)) {
            return true;
        }
    }
    return false;
}

bool isChecksumName(const std::string& name) { return same(name, LuzoChecksum::CRC32) || same(name, LuzoChecksum::Adler32); }

// Callers have already checked the name, so a null result is reported as an internal error, not as
// an unknown algorithm. clazz puts the calling front end's name into the log and the exception.
std::unique_ptr<LuzoHashTransformation> makeTransformation(const char* clazz, const std::string& name) {
    std::unique_ptr<LuzoHashTransformation> t(LuzoHashTransformationFactory::make(name));
    if (!t) {
        _LUZOLogUnexpected(clazz, 0, __LINE__, "%s", INTERNAL_ERROR);
        throw LuzoStdException(clazz, __LINE__, std::string(INTERNAL_ERROR));
    }
    return t;
}

}  // namespace

LuzoNonCryptographicHash::LuzoNonCryptographicHash(const std::string& algorithm, LuzoHashTransformation* t)
    : algorithm_(algorithm), transformation_(t) {}

LuzoNonCryptographicHash::~LuzoNonCryptographicHash() = default;

LuzoNonCryptographicHash* LuzoNonCryptographicHash::createInstance(const std::string& algorithm) {
    if (!isHashName(algorithm)) {
        throw ::luzo::security::LuzoNoSuchAlgorithmException(CLAZZ, __LINE__,
                                                             "Unknown algorithm for non-cryptographic hash.");
    }
    std::unique_ptr<LuzoHashTransformation> t = makeTransformation(CLAZZ, algorithm);
    try {
        // t keeps ownership until the constructor has finished, so a failed allocation still frees
        // the transformation. This relies on algorithm_ being declared before transformation_: if
        // copying the name throws, no second owner exists yet, and nothing is deleted twice.
        auto* front = new LuzoNonCryptographicHash(algorithm, t.get());
        t.release();
        return front;
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

bool LuzoNonCryptographicHash::isSupported(const std::string& algorithm) { return isHashName(algorithm); }

// The single way to the transformation, so each method fails with LuzoIllegalStateException
// instead of following a null pointer. It is const yet returns a mutable reference, which lets the
// const length getters share it with update and reset.
LuzoHashTransformation& LuzoNonCryptographicHash::_transformation() const {
    if (!transformation_) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "%s", INTERNAL_ERROR);
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *transformation_;
}

// In bytes, not bits: 16 for "MM-128".
int LuzoNonCryptographicHash::getHashLength() const { return static_cast<int>(_transformation().getDigestLength()); }

void LuzoNonCryptographicHash::reset() { _transformation().reset(); }

void LuzoNonCryptographicHash::update(const void* data, size_t length) { _transformation().update(data, length); }

size_t LuzoNonCryptographicHash::hash(void* out, size_t size) {
    LuzoHashTransformation& t = _transformation();
    try {
        return t.digest(out, size);
    } catch (const ::luzo::security::LuzoDigestException&) {
        // Turns the refusal into an exception carrying the size needed: "XXH-64" with a 7-byte
        // buffer reports 8.
        throw ::luzo::_rt::LuzoInsufficientBufferException(CLAZZ, __LINE__, t.getDigestLength());
    }
}

LuzoChecksum::LuzoChecksum(const std::string& algorithm, LuzoHashTransformation* t)
    : algorithm_(algorithm), transformation_(t) {}

LuzoChecksum::~LuzoChecksum() = default;

LuzoChecksum* LuzoChecksum::createInstance(const std::string& algorithm) {
    if (!isChecksumName(algorithm)) {
        throw ::luzo::security::LuzoNoSuchAlgorithmException(CLAZZ, __LINE__, "Unknown algorithm for checksum.");
    }
    std::unique_ptr<LuzoHashTransformation> t = makeTransformation(CLAZZ, algorithm);
    try {
        // Same handover as in LuzoNonCryptographicHash::createInstance: release only after
        // construction has succeeded.
        auto* front = new LuzoChecksum(algorithm, t.get());
        t.release();
        return front;
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

bool LuzoChecksum::isSupported(const std::string& algorithm) { return isChecksumName(algorithm); }

LuzoHashTransformation& LuzoChecksum::_transformation() const {
    if (!transformation_) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "%s", INTERNAL_ERROR);
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *transformation_;
}

int LuzoChecksum::getChecksumLength() const { return static_cast<int>(_transformation().getDigestLength()); }

void LuzoChecksum::reset() { _transformation().reset(); }

void LuzoChecksum::update(const void* data, size_t length) { _transformation().update(data, length); }

// Assembles the number from the digest bytes. No reset is called here: the restart after reading
// comes from the transformation's digest.
uint32_t LuzoChecksum::getValue() {
    LuzoHashTransformation& t = _transformation();
    uint8_t bytes[4] = {};
    size_t length = 0;
    try {
        length = t.digest(bytes, sizeof(bytes));
    } catch (const ::luzo::security::LuzoDigestException& e) {
        // The buffer is local, so a refused digest is not the caller's mistake and is not reported
        // as an insufficient buffer.
        throw LuzoStdException(CLAZZ, __LINE__, &e);
    }
    // A shorter digest would leave zero filler in the value, so it is refused.
    if (length != sizeof(bytes)) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "%s", INTERNAL_ERROR);
        throw LuzoStdException(CLAZZ, __LINE__, std::string(INTERNAL_ERROR));
    }
    // Adler-32 digests come most significant byte first: 09 1e 01 de becomes 0x091E01DE. The
    // comparison must ignore case, since algorithm_ may hold "adler32", which would otherwise fall
    // through to the CRC order.
    if (same(algorithm_, Adler32)) {
        return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
    }
    // CRC-32 digests come least significant byte first: 26 39 f4 cb becomes 0xCBF43926.
    return (uint32_t{bytes[3]} << 24) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[1]} << 8) | bytes[0];
}

}  // namespace luzo::util::hash
