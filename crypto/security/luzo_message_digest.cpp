// Wraps the Crypto++ hash classes behind one digest type that is picked by name at run time. A
// table pairs each canonical name with a function that creates the matching hash; createInstance
// and isSupported both search it, so they cannot disagree. An instance then passes its calls on to
// the hash it owns and turns Crypto++ exceptions from update and digest into the library's own.
// The macro has to come before the Crypto++ headers, which refuse to expose MD2, MD4 and MD5 in
// the Weak namespace without it.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include "crypto/security/luzo_message_digest.h"

#include <crypto++/cryptlib.h>
#include <crypto++/md2.h>
#include <crypto++/md4.h>
#include <crypto++/md5.h>
#include <crypto++/misc.h>
#include <crypto++/ripemd.h>
#include <crypto++/sha.h>
#include <crypto++/sha3.h>
#include <crypto++/tiger.h>
#include <crypto++/whrlpool.h>

#include <new>

#include "crypto/filter/luzo_filter_utility.h"
#include "crypto/security/security_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"

namespace luzo::security {

// These spellings are what getAlgorithm returns. Lookup ignores case but not punctuation:
// "sha-256" finds SHA-256, while "SHA256" finds nothing.
const std::string LuzoMessageDigest::MD2 = "MD2";
const std::string LuzoMessageDigest::MD4 = "MD4";
const std::string LuzoMessageDigest::MD5 = "MD5";
const std::string LuzoMessageDigest::SHA_1 = "SHA-1";
const std::string LuzoMessageDigest::SHA_224 = "SHA-224";
const std::string LuzoMessageDigest::SHA_256 = "SHA-256";
const std::string LuzoMessageDigest::SHA_384 = "SHA-384";
const std::string LuzoMessageDigest::SHA_512 = "SHA-512";
const std::string LuzoMessageDigest::SHA3_224 = "SHA3-224";
const std::string LuzoMessageDigest::SHA3_256 = "SHA3-256";
const std::string LuzoMessageDigest::SHA3_384 = "SHA3-384";
const std::string LuzoMessageDigest::SHA3_512 = "SHA3-512";
const std::string LuzoMessageDigest::RIPEMD_128 = "RIPEMD-128";
const std::string LuzoMessageDigest::RIPEMD_160 = "RIPEMD-160";
const std::string LuzoMessageDigest::RIPEMD_256 = "RIPEMD-256";
const std::string LuzoMessageDigest::RIPEMD_320 = "RIPEMD-320";
const std::string LuzoMessageDigest::Tiger = "Tiger";
const std::string LuzoMessageDigest::Whirlpool = "Whirlpool";

namespace {

using Maker = CryptoPP::HashTransformation* (*)();

// Gives every hash class a creator of the same signature, so the table can hold plain function
// pointers. The caller owns the result.
template <class H>
CryptoPP::HashTransformation* makeHash() {
    return new H();
}

// Points at the public constant instead of repeating the text, so the name searched for and the
// name reported are the same string.
struct Entry {
    const std::string* name;
    Maker make;
};

// Searches the table from the top and returns null for an unknown name. The table is static, so
// the returned pointer stays valid after the call.
const Entry* findEntry(const std::string& name) {
    static const Entry entries[] = {
        {&LuzoMessageDigest::MD2, &makeHash<CryptoPP::Weak::MD2>},
        {&LuzoMessageDigest::MD4, &makeHash<CryptoPP::Weak::MD4>},
        {&LuzoMessageDigest::MD5, &makeHash<CryptoPP::Weak::MD5>},
        {&LuzoMessageDigest::SHA_1, &makeHash<CryptoPP::SHA1>},
        {&LuzoMessageDigest::SHA_224, &makeHash<CryptoPP::SHA224>},
        {&LuzoMessageDigest::SHA_256, &makeHash<CryptoPP::SHA256>},
        {&LuzoMessageDigest::SHA_384, &makeHash<CryptoPP::SHA384>},
        {&LuzoMessageDigest::SHA_512, &makeHash<CryptoPP::SHA512>},
        {&LuzoMessageDigest::SHA3_224, &makeHash<CryptoPP::SHA3_224>},
        {&LuzoMessageDigest::SHA3_256, &makeHash<CryptoPP::SHA3_256>},
        {&LuzoMessageDigest::SHA3_384, &makeHash<CryptoPP::SHA3_384>},
        {&LuzoMessageDigest::SHA3_512, &makeHash<CryptoPP::SHA3_512>},
        {&LuzoMessageDigest::RIPEMD_128, &makeHash<CryptoPP::RIPEMD128>},
        {&LuzoMessageDigest::RIPEMD_160, &makeHash<CryptoPP::RIPEMD160>},
        {&LuzoMessageDigest::RIPEMD_256, &makeHash<CryptoPP::RIPEMD256>},
        {&LuzoMessageDigest::RIPEMD_320, &makeHash<CryptoPP::RIPEMD320>},
        {&LuzoMessageDigest::Tiger, &makeHash<CryptoPP::Tiger>},
        {&LuzoMessageDigest::Whirlpool, &makeHash<CryptoPP::Whirlpool>},
    };
    for (const Entry& entry : entries) {
        if (::luzo::_rt::tcscasecmp(name.c_str(), entry.name->c_str()) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

// Takes ownership of the hash.
LuzoMessageDigest::LuzoMessageDigest(const std::string& algorithm, CryptoPP::HashTransformation* hash)
    : algorithm_(algorithm), hash_(hash) {}

// Defined here because the header only forward-declares HashTransformation, and unique_ptr needs
// the complete type to delete it.
LuzoMessageDigest::~LuzoMessageDigest() = default;

LuzoMessageDigest* LuzoMessageDigest::createInstance(const std::string& name) {
    const Entry* entry = findEntry(name);
    if (entry == nullptr) {
        throw LuzoNoSuchAlgorithmException(CLAZZ, __LINE__, "The given algorithm is not supported.");
    }
    try {
        std::unique_ptr<CryptoPP::HashTransformation> hash(entry->make());
        // Stores the table's spelling, not the caller's: asking for "sha-256" gives an instance
        // that reports "SHA-256".
        return new LuzoMessageDigest(*entry->name, hash.release());
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

bool LuzoMessageDigest::isSupported(const std::string& name) { return findEntry(name) != nullptr; }

bool LuzoMessageDigest::isEqual(const void* a, size_t aLength, const void* b, size_t bLength) {
    if (aLength != bLength) {
        return false;
    }
    // Must come before the null check, so that two empty values are equal even when both pointers
    // are null.
    if (aLength == 0) {
        return true;
    }
    if (a == nullptr || b == nullptr) {
        return false;
    }
    // The running time does not depend on where the first difference is. The length check above
    // does return early, so unequal lengths are not hidden.
    return CryptoPP::VerifyBufsEqual(static_cast<const CryptoPP::byte*>(a), static_cast<const CryptoPP::byte*>(b),
                                     aLength);
}

size_t LuzoMessageDigest::getDigestLength() const { return hash_->DigestSize(); }

void LuzoMessageDigest::reset() { hash_->Restart(); }

void LuzoMessageDigest::update(const void* data, size_t length) {
    // An empty update changes nothing, and returning here means a null pointer with length 0 never
    // reaches Crypto++.
    if (length == 0) {
        return;
    }
    try {
        hash_->Update(static_cast<const CryptoPP::byte*>(data), length);
    } catch (const CryptoPP::Exception& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__,
                                            ::luzo::crypto::_filter::impl::LuzoFilterUtility::toExceptionMessage(e));
    }
}

size_t LuzoMessageDigest::digest(void* out, size_t size) {
    size_t length = hash_->DigestSize();
    // Checked before the hash is finished, so a refused call leaves the data gathered so far
    // intact and the caller can try again with a larger buffer.
    if (out == nullptr || size < length) {
        throw LuzoDigestException(CLAZZ, __LINE__, "Insufficient buffer to save digest value.");
    }
    try {
        // Writes exactly DigestSize() bytes, even into a larger buffer, and restarts the hash, so
        // the next update begins a new message.
        hash_->Final(static_cast<CryptoPP::byte*>(out));
    } catch (const CryptoPP::Exception& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__,
                                            ::luzo::crypto::_filter::impl::LuzoFilterUtility::toExceptionMessage(e));
    }
    return length;
}

}  // namespace luzo::security
