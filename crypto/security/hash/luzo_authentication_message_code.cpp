// Wraps a Crypto++ MAC as a LuzoHashTransformation and creates it by name from a table. makeMac
// returns an unkeyed object; init must succeed before reset, update or digest will run, while
// getDigestLength already answers from the table's length. digest restarts the MAC, so further
// messages can follow under the same key. The macro must stay above the includes, because the
// library's md5.h opens the Weak namespace only when it is defined.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include "crypto/security/hash/luzo_authentication_message_code.h"

#include <crypto++/aes.h>
#include <crypto++/algparam.h>
#include <crypto++/argnames.h>
#include <crypto++/hmac.h>
#include <crypto++/md5.h>
#include <crypto++/sha.h>
#include <crypto++/vmac.h>

#include <new>
#include <typeinfo>

#include "crypto/filter/impl/luzo_key_bytes.h"
#include "crypto/filter/luzo_filter_utility.h"
#include "crypto/key/luzo_secret_key.h"
#include "crypto/security/security_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"

namespace luzo::security::_hash {

using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::crypto::_filter::impl::LuzoFilterUtility;

namespace {

template <class T>
CryptoPP::MessageAuthenticationCode* makeOf() {
    return new T();
}

// One MAC per name: make builds it unkeyed, and length is the tag size in bytes, given here
// because it has to be known before keying.
struct MacEntry {
    const char* name;
    CryptoPP::MessageAuthenticationCode* (*make)();
    size_t length;
};

// The VMAC template takes its tag size in bits, so 128 stands beside 16 bytes and 64 beside 8. A
// length that differs from the keyed MAC's own DigestSize makes digest raise.
const MacEntry MAC_ENTRIES[] = {
    {"HmacMD5", &makeOf<CryptoPP::HMAC<CryptoPP::Weak::MD5>>, 16},
    {"HmacSHA1", &makeOf<CryptoPP::HMAC<CryptoPP::SHA1>>, 20},
    {"HmacSHA224", &makeOf<CryptoPP::HMAC<CryptoPP::SHA224>>, 28},
    {"HmacSHA256", &makeOf<CryptoPP::HMAC<CryptoPP::SHA256>>, 32},
    {"HmacSHA384", &makeOf<CryptoPP::HMAC<CryptoPP::SHA384>>, 48},
    {"HmacSHA512", &makeOf<CryptoPP::HMAC<CryptoPP::SHA512>>, 64},
    {"VmacAES", &makeOf<CryptoPP::VMAC<CryptoPP::AES, 128>>, 16},
    {"VmacAES64", &makeOf<CryptoPP::VMAC<CryptoPP::AES, 64>>, 8},
};

}  // namespace

LuzoAuthenticationMessageCode* LuzoHashTransformationFactory::makeMac(const std::string& name) {
    for (const MacEntry& entry : MAC_ENTRIES) {
        if (::luzo::_rt::tcscasecmp(name.c_str(), entry.name) == 0) {
            try {
                // Holds the MAC while the wrapper is allocated, so a failing new does not leak it.
                // release follows once the wrapper owns the pointer, with nothing in between that
                // can throw.
                std::unique_ptr<CryptoPP::MessageAuthenticationCode> mac(entry.make());
                LuzoAuthenticationMessageCode* created = new LuzoAuthenticationMessageCode(mac.get(), entry.length);
                mac.release();
                return created;
            } catch (const std::bad_alloc& e) {
                throw LuzoStdException(CLAZZ, __LINE__, e);
            }
        }
    }
    throw LuzoNoSuchAlgorithmException(CLAZZ, __LINE__,
                                       "No MAC function for the given name as algorithm was not found.");
}

LuzoAuthenticationMessageCode::LuzoAuthenticationMessageCode(CryptoPP::MessageAuthenticationCode* mac, size_t length)
    : mac_(mac), length_(length) {}

LuzoAuthenticationMessageCode::~LuzoAuthenticationMessageCode() = default;

void LuzoAuthenticationMessageCode::_checkMac() const {
    if (!mac_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}

// The library's MACs read unset key state when fed before keying.
void LuzoAuthenticationMessageCode::_checkKeyed() const {
    _checkMac();
    if (!keyed_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "The MAC is not keyed.");
    }
}

void LuzoAuthenticationMessageCode::init(const ::luzo::security::key::LuzoKey& key, const void* iv, size_t ivLen) {
    _checkMac();
    // typeid compares the exact dynamic type, so a class derived from LuzoSecretKey is refused as
    // well.
    if (typeid(key) != typeid(::luzo::crypto::key::LuzoSecretKey)) {
        throw LuzoInvalidKeyException(CLAZZ, __LINE__);
    }
    ::luzo::crypto::_filter::impl::LuzoKeyBytes bytes(key);
    try {
        if (iv != nullptr) {
            mac_->SetKey(bytes.data(), bytes.size(),
                         CryptoPP::MakeParameters(CryptoPP::Name::IV(),
                                                  CryptoPP::ConstByteArrayParameter(
                                                      static_cast<const CryptoPP::byte*>(iv), ivLen)));
        } else {
            mac_->SetKey(bytes.data(), bytes.size());
        }
    } catch (const CryptoPP::Exception& e) {
        throw LuzoStdException(CLAZZ, __LINE__, LuzoFilterUtility::toExceptionMessage(e));
    }
    // Reached only when SetKey has returned: a first init that throws leaves the MAC unkeyed and
    // the data methods barred.
    keyed_ = true;
}

size_t LuzoAuthenticationMessageCode::getDigestLength() const {
    _checkMac();
    return length_;
}

void LuzoAuthenticationMessageCode::reset() {
    _checkKeyed();
    try {
        mac_->Restart();
    } catch (const CryptoPP::Exception& e) {
        throw LuzoStdException(CLAZZ, __LINE__, LuzoFilterUtility::toExceptionMessage(e));
    }
}

void LuzoAuthenticationMessageCode::update(const void* data, size_t length) {
    _checkKeyed();
    if (length == 0) {
        return;
    }
    try {
        mac_->Update(static_cast<const CryptoPP::byte*>(data), length);
    } catch (const CryptoPP::Exception& e) {
        throw LuzoStdException(CLAZZ, __LINE__, LuzoFilterUtility::toExceptionMessage(e));
    }
}

size_t LuzoAuthenticationMessageCode::digest(void* out, size_t size) {
    _checkKeyed();
    size_t length = mac_->DigestSize();
    // Callers size their buffers by getDigestLength, which returns length_, so a MAC that would
    // write another number of bytes is stopped before it writes.
    if (length != length_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "The MAC is keyed for another tag length.");
    }
    // Checked before Final, which would restart the MAC: a 31-byte buffer for HmacSHA256 raises
    // and keeps the data fed, so the call can be repeated with 32.
    if (out == nullptr || size < length) {
        throw LuzoDigestException(CLAZZ, __LINE__, "Insufficient buffer to save digest value.");
    }
    try {
        mac_->Final(static_cast<CryptoPP::byte*>(out));
    } catch (const CryptoPP::Exception& e) {
        throw LuzoStdException(CLAZZ, __LINE__, LuzoFilterUtility::toExceptionMessage(e));
    }
    return length;
}

}  // namespace luzo::security::_hash
