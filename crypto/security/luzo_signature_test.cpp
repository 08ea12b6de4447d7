/*
 * Signs and verifies with RSA, Ed25519 and ECDSA keys, and compares the results with OpenSSL or
 * fixed vectors as well as with the class itself. The helpers signOf and verifyOf run a whole
 * init, update and finish cycle, so one object can serve many cycles in a test. Tests that care
 * about the state between the calls make them one by one instead. messageOf turns an expected
 * exception into its text, so that a test can tell apart refusals of the same type.
 */
#include "crypto/security/luzo_signature.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "crypto/security/cert/luzo_certificate.h"
#include "crypto/security/filter/impl/luzo_ecdsa_filter.h"
#include "crypto/security/filter/impl/luzo_ed25519_filter.h"
#include "crypto/security/filter/impl/luzo_rsa_signature_filter.h"
#include "crypto/security/security_exceptions.h"
#include "crypto/security/test_keys_test.h"
#include "foundation/rt/exceptions.h"

namespace {

using namespace kiv_crypto_testing;
using luzo::security::LuzoSignature;
using luzo::security::key::LuzoPrivateKey;
using luzo::security::key::LuzoPublicKey;
using luzo::security::_filter::LuzoSignatureFilter;
using luzo::security::_filter::LuzoSignatureFilterFactory;
namespace impl = luzo::security::_filter::impl;

const std::string MESSAGE = "The quick brown fox jumps over the lazy dog";

// Runs one full signing cycle. The default capacity is well above the longest signature expected
// here, 256 bytes for RSA, and the vector is then cut to the length that sign returns.
std::vector<uint8_t> signOf(LuzoSignature& signature, const LuzoPrivateKey& key, const std::string& data,
                            size_t capacity = 1024) {
    signature.initSign(key);
    signature.update(data.data(), data.size());
    std::vector<uint8_t> out(capacity);
    out.resize(signature.sign(out.data(), out.size()));
    return out;
}

// Starts with its own init, so it works even when an earlier sign or verify has already spent the
// data in the same object.
bool verifyOf(LuzoSignature& signature, const LuzoPublicKey& key, const std::string& data,
              const std::vector<uint8_t>& sig) {
    signature.initVerify(key);
    signature.update(data.data(), data.size());
    return signature.verify(sig.data(), sig.size());
}

// An independent check of a signature with OpenSSL.
bool opensslVerifies(const std::vector<uint8_t>& spki, const EVP_MD* md, const std::string& data,
                     const std::vector<uint8_t>& sig) {
    // d2i_PUBKEY moves the pointer it is given past the bytes it reads, so it gets a separate
    // variable.
    const unsigned char* p = spki.data();
    EVP_PKEY* key = d2i_PUBKEY(nullptr, &p, static_cast<long>(spki.size()));
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // The chain stops at the first failure, so a key that did not decode never reaches the verify
    // calls. EVP_DigestVerify can return 0 for a mismatch or a negative value for an error, hence
    // the comparison with 1 rather than a plain truth test.
    bool ok = key != nullptr && ctx != nullptr && EVP_DigestVerifyInit(ctx, nullptr, md, nullptr, key) == 1 &&
              EVP_DigestVerify(ctx, sig.data(), sig.size(), reinterpret_cast<const unsigned char*>(data.data()),
                               data.size()) == 1;
    // Both free functions accept null, so the failure paths need no branches of their own.
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    return ok;
}

// r || s as the DER sequence OpenSSL reads.
std::vector<uint8_t> derOfP1363(const std::vector<uint8_t>& sig) {
    // The two numbers have equal width: a 64-byte signature splits into 32 bytes of r and 32 bytes
    // of s.
    size_t half = sig.size() / 2;
    ECDSA_SIG* s = ECDSA_SIG_new();
    // On success the signature object takes over both numbers, so ECDSA_SIG_free releases them too
    // and they must not be freed separately.
    ECDSA_SIG_set0(s, BN_bin2bn(sig.data(), static_cast<int>(half), nullptr),
                   BN_bin2bn(sig.data() + half, static_cast<int>(half), nullptr));
    // A null output pointer makes i2d_ECDSA_SIG allocate the buffer itself. It is copied into the
    // vector and then has to go back through OPENSSL_free.
    unsigned char* out = nullptr;
    int n = i2d_ECDSA_SIG(s, &out);
    std::vector<uint8_t> der(out, out + n);
    OPENSSL_free(out);
    ECDSA_SIG_free(s);
    return der;
}

// Returns the message of an exception of type E, or a marker text that matches no expected message
// if nothing is thrown. An exception of an unrelated type is not caught and fails the test by
// itself.
template <class E>
std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const E& e) {
        return e.getMessage();
    }
    return "<no exception>";
}

TEST(LuzoSignatureFilterFactoryTest, NamesSelectFiltersWithoutRegardToCase) {
    // type_info objects cannot be copied, so the table holds their addresses; typeid refers to
    // objects that live until the program ends.
    const std::vector<std::pair<std::string, const std::type_info*>> names = {
        {"SHA1WithRSA", &typeid(impl::LuzoRSA_PKCS1_SHA1Filter)},
        {"sha256withrsa", &typeid(impl::LuzoRSA_PKCS1_SHA256Filter)},
        {"SHA256WITHRSA", &typeid(impl::LuzoRSA_PKCS1_SHA256Filter)},
        {"SHA512WithRSA", &typeid(impl::LuzoRSA_PKCS1_SHA512Filter)},
        {"EdDSA", &typeid(impl::LuzoEd25519Filter)},
        {"eD25519", &typeid(impl::LuzoEd25519Filter)},
        {"sha256withecdsa", &typeid(impl::LuzoECDSAFilter)},
        {"SHA3-512withECDSA", &typeid(impl::LuzoECDSAFilter)},
    };
    for (const auto& [name, type] : names) {
        std::unique_ptr<LuzoSignatureFilter> filter(LuzoSignatureFilterFactory::createInstance(name));
        // typeid applied to a reference to a polymorphic class gives the class of the object
        // behind it, which is what is compared here, not the declared LuzoSignatureFilter.
        const LuzoSignatureFilter& made = *filter;
        EXPECT_EQ(*type, typeid(made)) << name;
    }
    // The list covers near misses as well as the empty name: SHA3-512 is accepted above with ECDSA
    // but refused here with RSA, and Ed448 is refused although Ed25519 is accepted.
    for (const char* refused : {"Ed448", "ed448", "SHA256WithDSA", "", "SHA3-512withRSA"}) {
        EXPECT_EQ("The given algorithm is not supported.",
                  messageOf<luzo::security::LuzoNoSuchAlgorithmException>(
                      [&] { delete LuzoSignatureFilterFactory::createInstance(refused); }))
            << refused;
        EXPECT_THROW(delete LuzoSignature::createInstance(refused), luzo::security::LuzoNoSuchAlgorithmException);
    }
    // The object reports the name in the caller's spelling, with a small "sha512", and not in that
    // of the SHA512_ECDSA constant.
    std::unique_ptr<LuzoSignature> signature(LuzoSignature::createInstance("sha512withECDSA"));
    EXPECT_EQ("sha512withECDSA", signature->getAlgorithm());
}

class RsaSignatureTest : public ::testing::Test {
protected:
    const LuzoPrivateKey& privateKey() { return rsa2048().getPrivate(); }
    const LuzoPublicKey& publicKey() { return rsa2048().getPublic(); }
};

TEST_F(RsaSignatureTest, SignaturesHaveTheModulusLengthVerifyAndAreDeterministic) {
    // Pairs the names with the OpenSSL digests that opensslVerifies needs to check the same
    // signature independently.
    const std::vector<std::pair<std::string, const EVP_MD*>> schemes = {
        {LuzoSignature::SHA1_RSA, EVP_sha1()},
        {LuzoSignature::SHA256_RSA, EVP_sha256()},
        {LuzoSignature::SHA512_RSA, EVP_sha512()},
    };
    const std::vector<uint8_t> spki = encodedOf(publicKey());
    for (const auto& [name, md] : schemes) {
        SCOPED_TRACE(name);
        std::unique_ptr<LuzoSignature> signature(LuzoSignature::createInstance(name));
        std::vector<uint8_t> sig = signOf(*signature, privateKey(), MESSAGE);
        // An RSA signature is as long as the modulus: 2048 bits / 8 = 256 bytes, whatever the
        // digest. The assertion stops the test here, as the checks below rest on a well-formed
        // signature.
        ASSERT_EQ(256u, sig.size());
        // PKCS #1 v1.5 padding contains nothing random, so the same key and message give the same
        // bytes. The ECDSA tests expect the opposite.
        EXPECT_EQ(sig, signOf(*signature, privateKey(), MESSAGE));
        EXPECT_TRUE(verifyOf(*signature, publicKey(), MESSAGE, sig));
        EXPECT_TRUE(opensslVerifies(spki, md, MESSAGE, sig));
        EXPECT_FALSE(verifyOf(*signature, publicKey(), MESSAGE + ".", sig));
        // An empty message is valid input: update is called with length 0 and the result still has
        // to verify.
        std::vector<uint8_t> empty = signOf(*signature, privateKey(), "");
        EXPECT_TRUE(verifyOf(*signature, publicKey(), "", empty));
    }
    // The digest is part of the signature.
    std::unique_ptr<LuzoSignature> sha256(LuzoSignature::createInstance("SHA256WithRSA"));
    // Key and message are the same on both sides and the length is 256 either way, so the result
    // is a plain false and not an exception.
    std::unique_ptr<LuzoSignature> sha512(LuzoSignature::createInstance("SHA512WithRSA"));
    EXPECT_FALSE(verifyOf(*sha512, publicKey(), MESSAGE, signOf(*sha256, privateKey(), MESSAGE)));
}

TEST_F(RsaSignatureTest, ShortBufferKeepsTheDataAndVerifyConsumesIt) {
    std::unique_ptr<LuzoSignature> signature(LuzoSignature::createInstance("SHA256WithRSA"));
    signature->initSign(privateKey());
    // The message is fed in two pieces, 10 bytes and then the remaining 33 of 43. The comparison
    // with signOf below shows that the split does not affect the signature.
    signature->update(MESSAGE.data(), 10);
    signature->update(MESSAGE.data() + 10, MESSAGE.size() - 10);
    std::vector<uint8_t> sig(256);
    EXPECT_EQ("Insufficient length signature buffer.", messageOf<luzo::security::LuzoSignatureException>([&] {
                  // One byte less than the 256 needed. The call must throw before it uses up the
                  // data, because the next sign continues from the same two updates without a new
                  // init.
                  signature->sign(sig.data(), 255);
              }));
    ASSERT_EQ(256u, signature->sign(sig.data(), sig.size()));
    EXPECT_EQ(signOf(*signature, privateKey(), MESSAGE), sig);
    // Signing spent the data.
    EXPECT_EQ("No message accumulator (any object for making digest) is loaded.",
              messageOf<luzo::_rt::LuzoIllegalStateException>([&] { signature->sign(sig.data(), sig.size()); }));

    // A mismatch is an ordinary false result, yet it ends the cycle like a match does: both update
    // and a second verify now need a new init.
    EXPECT_FALSE(verifyOf(*signature, publicKey(), "other data", sig));
    EXPECT_EQ("No message accumulator (any object for making digest) is loaded.",
              messageOf<luzo::_rt::LuzoIllegalStateException>([&] { signature->update("x", 1); }));
    EXPECT_THROW(signature->verify(sig.data(), sig.size()), luzo::_rt::LuzoIllegalStateException);

    // A longer signature is malformed; the data is consumed as well.
    signature->initVerify(publicKey());
    // With 257 bytes instead of 256 the signature cannot belong to this key at all, which is
    // reported by an exception, unlike the false for a wrong message of the right length.
    std::vector<uint8_t> longer = sig;
    longer.push_back(0);
    EXPECT_THROW(signature->verify(longer.data(), longer.size()), luzo::security::LuzoSignatureException);
    EXPECT_THROW(signature->update("x", 1), luzo::_rt::LuzoIllegalStateException);
}

TEST_F(RsaSignatureTest, KeysAreCheckedByAlgorithmAndForm) {
    std::unique_ptr<LuzoSignature> signature(LuzoSignature::createInstance("SHA256WithRSA"));
    const std::vector<uint8_t> pkcs8 = encodedOf(privateKey());
    const std::vector<uint8_t> spki = encodedOf(publicKey());
    EXPECT_EQ("The algorithm of the given key is not RSA.", messageOf<luzo::security::LuzoInvalidKeyException>([&] {
                  // The bytes are a valid RSA key and only the name given with them is wrong, so
                  // it is the name that causes this message.
                  signature->initSign(privateKeyOf(pkcs8, "EC"));
              }));
    EXPECT_EQ("The algorithm of the given key is not RSA.", messageOf<luzo::security::LuzoInvalidKeyException>([&] {
                  signature->initVerify(publicKeyOf(spki, "EdDSA"));
              }));
    // A public key info given for signing, and the other way round.
    EXPECT_THROW(signature->initSign(privateKeyOf(spki, "RSA")), luzo::security::LuzoInvalidKeyException);
    EXPECT_THROW(signature->initVerify(publicKeyOf(pkcs8, "rsa")), luzo::security::LuzoInvalidKeyException);
    // One byte after a complete DER structure is enough for the key to be refused, although the
    // part before it is valid.
    std::vector<uint8_t> trailing = pkcs8;
    trailing.push_back(0);
    EXPECT_THROW(signature->initSign(privateKeyOf(trailing, "RSA")), luzo::security::LuzoInvalidKeyException);
    // A failed init leaves the earlier state in place.
    signature->initSign(privateKey());
    signature->update(MESSAGE.data(), MESSAGE.size());
    // The failing init sits between update and sign on purpose. The signature made afterwards must
    // verify over MESSAGE, which holds only if both the earlier key and the data already fed in
    // have survived.
    EXPECT_THROW(signature->initSign(privateKeyOf(spki, "RSA")), luzo::security::LuzoInvalidKeyException);
    std::vector<uint8_t> sig(256);
    EXPECT_EQ(256u, signature->sign(sig.data(), sig.size()));
    EXPECT_TRUE(verifyOf(*signature, publicKey(), MESSAGE, sig));
}

// A certificate that only carries a public key.
class KeyOnlyCertificate : public luzo::security::cert::LuzoCertificate {
public:
    // Clones the key, so the certificate owns its copy and does not depend on the lifetime of the
    // one passed in. createClone goes through this constructor and therefore copies the key once
    // more.
    explicit KeyOnlyCertificate(const LuzoPublicKey& key) : LuzoCertificate("X.509"), key_(key.createClone()) {}
    KeyOnlyCertificate* createClone() const override { return new KeyOnlyCertificate(*key_); }
    bool equals(const LuzoCertificate&) override { return false; }
    // A placeholder, like equals and verify: the test below reads nothing but the public key from
    // this certificate.
    size_t getEncoded(void*, size_t) const override { return 0; }
    const LuzoPublicKey& getPublicKey() const override { return *key_; }
    void verify(const LuzoPublicKey&) const override {}

private:
    std::unique_ptr<LuzoPublicKey> key_;
};

TEST_F(RsaSignatureTest, VerifiesWithACertificatesKey) {
    std::unique_ptr<LuzoSignature> signature(LuzoSignature::createInstance("SHA256WithRSA"));
    std::vector<uint8_t> sig = signOf(*signature, privateKey(), MESSAGE);
    KeyOnlyCertificate certificate(publicKey());
    // Uses the certificate overload of initVerify; the steps after it are the same as with a bare
    // key.
    signature->initVerify(certificate);
    signature->update(MESSAGE.data(), MESSAGE.size());
    EXPECT_TRUE(signature->verify(sig.data(), sig.size()));
    EXPECT_EQ(encodedOf(publicKey()), encodedOf(certificate.getPublicKey()));
}

TEST(Ed25519SignatureTest, Rfc8032Vectors) {
    struct Vector {
        const char* secret;
        const char* publicKey;
        const char* message;
        const char* signature;
    };
    // The messages are written in hex and are 0, 1 and 2 bytes long, so the empty message is
    // covered too.
    const Vector vectors[] = {
        {"9d68b2611d09c6f951f6cec145ff2f35cd9047342d34e1508eb9f3485dc22c1f",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595b"
         "be24655141438e7a100b"},
        {"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb430"
         "2aeeb00d291612bb0c00"},
        {"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
         "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716e"
         "d28dc027beceea1ec40a"},
    };
    // Both names must give the same signatures with the same keys. The keys themselves are named
    // "EdDSA" in either case, with a lower-case spelling for the public one.
    for (const char* name : {"EdDSA", "Ed25519"}) {
        std::unique_ptr<LuzoSignature> signature(LuzoSignature::createInstance(name));
        for (const Vector& v : vectors) {
            SCOPED_TRACE(std::string(name) + " " + v.message);
            std::vector<uint8_t> m = hex(v.message);
            std::string message(m.begin(), m.end());
            auto privateKey = privateKeyOf(ed25519PKCS8(v.secret), "EdDSA");
            auto publicKey = publicKeyOf(ed25519SPKI(v.publicKey), "eddsa");
            std::vector<uint8_t> sig = signOf(*signature, privateKey, message);
            // Ed25519 derives its nonce from the key and the message, so the output is fixed and
            // can be compared byte for byte.
            EXPECT_EQ(v.signature, toHex(sig));
            EXPECT_TRUE(verifyOf(*signature, publicKey, message, sig));
            // Flips one bit in the last of the 64 bytes. The length is still right, so the answer
            // is false; dropping that byte afterwards leaves 63 and gives an exception instead.
            sig[63] ^= 0x01;
            EXPECT_FALSE(verifyOf(*signature, publicKey, message, sig));
            sig.pop_back();
            EXPECT_THROW(verifyOf(*signature, publicKey, message, sig), luzo::security::LuzoSignatureException);
        }
    }
}

TEST(Ed25519SignatureTest, RefusesKeysNamedOtherwiseOrInOtherForms) {
    std::unique_ptr<LuzoSignature> signature(LuzoSignature::createInstance("Ed25519"));
    const std::string secret = "9d68b2611d09c6f951f6cec145ff2f35cd9047342d34e1508eb9f3485dc22c1f";
    // "Ed25519" is accepted as a signature name but not as a key name: the filter wants its keys
    // to be called "EdDSA".
    EXPECT_EQ("The algorithm of the given key is not 'EdDSA'.",
              messageOf<luzo::security::LuzoInvalidKeyException>(
                  [&] { signature->initSign(privateKeyOf(ed25519PKCS8(secret), "Ed25519")); }));
    EXPECT_EQ("The algorithm of the given key is not 'EdDSA'.",
              messageOf<luzo::security::LuzoInvalidKeyException>(
                  [&] { signature->initVerify(publicKeyOf(ed25519SPKI(secret), "RSA")); }));
    // A bare 32-byte key is no PKCS #8 key.
    EXPECT_THROW(signature->initSign(privateKeyOf(hex(secret), "EdDSA")), luzo::security::LuzoInvalidKeyException);
    // A private key structure offered as a public key carries the right name, so here it is the
    // form that is refused.
    EXPECT_THROW(signature->initVerify(publicKeyOf(ed25519PKCS8(secret), "EdDSA")),
                 luzo::security::LuzoInvalidKeyException);
}

TEST(EcdsaSignatureTest, SignatureLengthsFollowTheCurve) {
    // The length is twice the byte width of the curve's numbers, rounded up: 521 bits need 66
    // bytes, so 132 in all, and 163 bits need 21, so 42. The digest has no influence, as secp521r1
    // shows with SHA-512 and SHA-1. Some rows pair a digest with a much smaller curve, such as
    // SHA3-512 with prime192v1.
    const std::vector<std::tuple<const char*, const char*, size_t>> cases = {
        {"prime256v1", "SHA256withECDSA", 64}, {"secp384r1", "SHA384withECDSA", 96},
        {"secp521r1", "SHA512withECDSA", 132}, {"sect571k1", "SHA512withECDSA", 144},
        {"secp521r1", "SHA1withECDSA", 132},   {"prime192v1", "SHA3-512withECDSA", 48},
        {"sect163k1", "SHA3-256withECDSA", 42}, {"secp256k1", "SHA224withECDSA", 64},
    };
    for (const auto& [curve, name, length] : cases) {
        SCOPED_TRACE(std::string(curve) + " " + name);
        DerKeyPair der = makeECKey(curve);
        auto privateKey = privateKeyOf(der.pkcs8, "EC");
        auto publicKey = publicKeyOf(der.spki, "ec");
        std::unique_ptr<LuzoSignature> signature(LuzoSignature::createInstance(name));
        std::vector<uint8_t> first = signOf(*signature, privateKey, MESSAGE);
        std::vector<uint8_t> second = signOf(*signature, privateKey, MESSAGE);
        ASSERT_EQ(length, first.size());
        ASSERT_EQ(length, second.size());
        // ECDSA here uses a fresh nonce for each signature, so two signatures of one message
        // differ while both verify.
        EXPECT_NE(first, second);
        EXPECT_TRUE(verifyOf(*signature, publicKey, MESSAGE, first));
        EXPECT_TRUE(verifyOf(*signature, publicKey, MESSAGE, second));
        EXPECT_FALSE(verifyOf(*signature, publicKey, MESSAGE + "!", first));
    }
}

TEST(EcdsaSignatureTest, SignaturesAreRConcatenatedWithS) {
    DerKeyPair der = makeECKey("prime256v1");
    std::unique_ptr<LuzoSignature> signature(LuzoSignature::createInstance("SHA256withECDSA"));
    std::vector<uint8_t> sig = signOf(*signature, privateKeyOf(der.pkcs8, "EC"), MESSAGE);
    // OpenSSL expects a DER sequence, so the raw pair is converted first. That the result verifies
    // shows that r comes first and that both halves are big-endian.
    std::vector<uint8_t> der1363 = derOfP1363(sig);
    EXPECT_TRUE(opensslVerifies(der.spki, EVP_sha256(), MESSAGE, der1363));
    // The DER form is not what the filter reads.
    auto publicKey = publicKeyOf(der.spki, "EC");
    signature->initVerify(publicKey);
    signature->update(MESSAGE.data(), MESSAGE.size());
    // For this curve the DER form usually takes 70 to 72 bytes, not the 64 the filter expects, and
    // is refused as malformed.
    EXPECT_THROW(signature->verify(der1363.data(), der1363.size()), luzo::security::LuzoSignatureException);
    std::vector<uint8_t> shorter(sig.begin(), sig.end() - 1);
    EXPECT_THROW(verifyOf(*signature, publicKey, MESSAGE, shorter), luzo::security::LuzoSignatureException);
}

TEST(EcdsaSignatureTest, ShortBufferKeepsTheData) {
    DerKeyPair der = makeECKey("secp384r1");
    std::unique_ptr<LuzoSignature> signature(LuzoSignature::createInstance("SHA384withECDSA"));
    signature->initSign(privateKeyOf(der.pkcs8, "EC"));
    signature->update(MESSAGE.data(), MESSAGE.size());
    std::vector<uint8_t> sig(96);
    // One byte short of 2 * 48 = 96. As with RSA, the failed call must leave the data in place for
    // the next sign.
    EXPECT_THROW(signature->sign(sig.data(), 95), luzo::security::LuzoSignatureException);
    ASSERT_EQ(96u, signature->sign(sig.data(), sig.size()));
    EXPECT_TRUE(verifyOf(*signature, publicKeyOf(der.spki, "EC"), MESSAGE, sig));
}

TEST(EcdsaSignatureTest, FiltersInSeveralThreadsEachSignAndVerify) {
    DerKeyPair der = makeECKey("prime256v1");
    // Sized before the threads start, so the elements do not move. Each thread writes only its own
    // slot, which needs no lock.
    std::vector<int> verified(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < verified.size(); ++t) {
        threads.emplace_back([&der, &verified, t] {
            // Signature object and keys are created inside the thread; der is shared but only
            // read.
            std::unique_ptr<LuzoSignature> signature(LuzoSignature::createInstance("SHA256withECDSA"));
            auto privateKey = privateKeyOf(der.pkcs8, "EC");
            auto publicKey = publicKeyOf(der.spki, "EC");
            for (int i = 0; i < 5; ++i) {
                // Gives each round its own message: thread 2 in round 3 appends "23".
                std::string data = MESSAGE + std::to_string(t * 10 + i);
                std::vector<uint8_t> sig = signOf(*signature, privateKey, data);
                verified[t] += verifyOf(*signature, publicKey, data, sig) ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads) {
        // The threads hold references to der and verified, so they must end before the counts are
        // read and before those locals go away.
        thread.join();
    }
    EXPECT_EQ(std::vector<int>(4, 5), verified);
}

TEST(EcdsaSignatureTest, KeysAreRefusedBeforeTheyAreDecoded) {
    std::unique_ptr<LuzoSignature> signature(LuzoSignature::createInstance("SHA256withECDSA"));
    DerKeyPair der = makeECKey("prime256v1");
    // The bytes are a sound EC key in both rounds; the name alone leads to the refusal.
    for (const char* algorithm : {"RSA", "EdDSA"}) {
        EXPECT_EQ("The algorithm of the given key is not 'EC'.",
                  messageOf<luzo::security::LuzoInvalidKeyException>(
                      [&] { signature->initSign(privateKeyOf(der.pkcs8, algorithm)); }));
        EXPECT_EQ("The algorithm of the given key is not 'EC'.",
                  messageOf<luzo::security::LuzoInvalidKeyException>(
                      [&] { signature->initVerify(publicKeyOf(der.spki, algorithm)); }));
    }
    // The DER converter refuses the wrong form, and curves it does not name.
    EXPECT_THROW(signature->initSign(privateKeyOf(der.spki, "EC")), luzo::_rt::LuzoStdException);
    EXPECT_THROW(signature->initVerify(publicKeyOf(der.pkcs8, "EC")), luzo::_rt::LuzoStdException);
    // A 256-bit curve like prime256v1, and one that OpenSSL can generate keys for, so its size is
    // not the reason it is refused.
    DerKeyPair brainpool = makeECKey("brainpoolP256r1");
    EXPECT_THROW(signature->initSign(privateKeyOf(brainpool.pkcs8, "EC")), luzo::_rt::LuzoStdException);
    EXPECT_THROW(signature->initVerify(publicKeyOf(brainpool.spki, "EC")), luzo::_rt::LuzoStdException);
    // An RSA key named "EC" has no curve.
    EXPECT_THROW(signature->initSign(privateKeyOf(encodedOf(rsa2048().getPrivate()), "EC")),
                 luzo::_rt::LuzoStdException);
    // Explicit parameters of a named curve are that curve.
    DerKeyPair explicitKey = makeECKey("prime256v1", true);
    // The same curve written out as parameters has to behave like the named one: a 64-byte
    // signature that verifies with the explicit public key.
    std::vector<uint8_t> sig = signOf(*signature, privateKeyOf(explicitKey.pkcs8, "EC"), MESSAGE);
    EXPECT_EQ(64u, sig.size());
    EXPECT_TRUE(verifyOf(*signature, publicKeyOf(explicitKey.spki, "EC"), MESSAGE, sig));
}

}  // namespace
