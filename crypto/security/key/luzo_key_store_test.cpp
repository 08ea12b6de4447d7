/*
 * Checks key generation, encoded key specs, key factories and the key store against one another.
 * Generated keys are encoded, parsed into specs, rebuilt by a factory and compared byte for byte
 * with the encoding they came from. The store tests use a fixture with a new store for each test,
 * and follow the order of calls the store demands: newKeyEntry opens an entry,
 * addKeyEntryCertificate extends its chain, then fixKeyEntry commits it or revertKeyEntry drops
 * it. Objects from the create methods belong to the test, hence the unique_ptr wrappers.
 */
#include "crypto/security/key/luzo_key_store.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "crypto/security/cert/luzo_certificate.h"
#include "crypto/security/key/luzo_key_factory.h"
#include "crypto/security/key/luzo_key_pair_generator.h"
#include "crypto/security/luzo_signature.h"
#include "crypto/security/security_exceptions.h"
#include "crypto/security/spec/luzo_key_spec.h"
#include "crypto/security/test_keys_test.h"
#include "foundation/rt/exceptions.h"

namespace {

using namespace kiv_crypto_testing;
using luzo::security::key::LuzoKeyFactory;
using luzo::security::key::LuzoKeyPairGenerator;
using luzo::security::key::LuzoKeyStore;
using luzo::security::key::LuzoPrivateKey;
using luzo::security::key::LuzoPublicKey;
using luzo::security::spec::LuzoPKCS8EncodedKeySpec;
using luzo::security::spec::LuzoX509EncodedKeySpec;

TEST(LuzoKeyPairGeneratorTest, RsaPairRoundTripsThroughTheKeyFactory) {
    const auto& pair = rsa2048();
    EXPECT_EQ("RSA", pair.getPrivate().getAlgorithm());
    EXPECT_EQ("PKCS#8", pair.getPrivate().getFormat());
    EXPECT_EQ("X.509", pair.getPublic().getFormat());
    EXPECT_TRUE(LuzoKeyStore::isPrivateKey(pair.getPrivate()));
    EXPECT_TRUE(LuzoKeyStore::isPublicKey(pair.getPublic()));
    EXPECT_FALSE(LuzoKeyStore::isPublicKey(pair.getPrivate()));

    // These two encodings are the reference values: they feed the specs and are compared again
    // with the rebuilt keys.
    std::vector<uint8_t> pkcs8 = encodedOf(pair.getPrivate());
    std::vector<uint8_t> spki = encodedOf(pair.getPublic());
    std::unique_ptr<LuzoX509EncodedKeySpec> publicSpec(
        LuzoX509EncodedKeySpec::createInstanceFromX509PublicKeyInfo(spki.data(), spki.size()));
    std::unique_ptr<LuzoPKCS8EncodedKeySpec> privateSpec(
        LuzoPKCS8EncodedKeySpec::createInstanceFromPKCS8PrivateKeyInfo(pkcs8.data(), pkcs8.size()));
    EXPECT_EQ("RSA", publicSpec->getAlgorithm());
    EXPECT_EQ("X.509", publicSpec->getFormat());
    EXPECT_EQ("PKCS#8", privateSpec->getFormat());

    // The factory's name is taken from the parsed spec, so the algorithm name a spec reports must
    // be one the factory accepts.
    std::unique_ptr<LuzoKeyFactory> factory(LuzoKeyFactory::createInstance(publicSpec->getAlgorithm()));
    std::unique_ptr<LuzoPublicKey> publicKey(factory->createPublic(*publicSpec));
    std::unique_ptr<LuzoPrivateKey> privateKey(factory->createPrivate(*privateSpec));
    EXPECT_EQ(spki, encodedOf(*publicKey));
    EXPECT_EQ(pkcs8, encodedOf(*privateKey));

    // The rebuilt keys sign and verify together with the generated ones.
    std::unique_ptr<luzo::security::LuzoSignature> signature(
        luzo::security::LuzoSignature::createInstance("SHA256WithRSA"));
    // Signing uses the rebuilt private key and verifying the generated public one, so a rebuilt
    // key that matched only itself would fail here.
    signature->initSign(*privateKey);
    signature->update("abc", 3);
    // An RSA signature is as long as the modulus: 2048 bits / 8 = 256 bytes.
    std::vector<uint8_t> sig(256);
    ASSERT_EQ(256u, signature->sign(sig.data(), sig.size()));
    signature->initVerify(pair.getPublic());
    signature->update("abc", 3);
    EXPECT_TRUE(signature->verify(sig.data(), sig.size()));

    // Copies keep their own bytes.
    std::unique_ptr<LuzoPublicKey> clone(publicKey->createClone());
    // The source is destroyed before the clone is read, so a clone that merely pointed at the
    // source's bytes would be caught.
    publicKey.reset();
    EXPECT_EQ(spki, encodedOf(*clone));
}

TEST(LuzoKeyPairGeneratorTest, TwoPairsDifferAndOnlyRsaIsOffered) {
    // The lower-case name shows that the generator's lookup ignores letter case.
    std::unique_ptr<LuzoKeyPairGenerator> generator(LuzoKeyPairGenerator::createInstance("rsa"));
    generator->initialize(1024);
    std::unique_ptr<luzo::security::key::LuzoKeyPair> a(generator->createKeyPair());
    std::unique_ptr<luzo::security::key::LuzoKeyPair> b(generator->createKeyPair());
    // Two calls on one initialized generator must give fresh keys; a cached pair would make these
    // encodings equal.
    EXPECT_NE(encodedOf(a->getPublic()), encodedOf(b->getPublic()));
    // 1024 bits was accepted above, while 512 is refused as an illegal argument when the size is
    // set, before any key is made.
    EXPECT_THROW(generator->initialize(512), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(LuzoKeyPairGenerator::createInstance("EC"), luzo::security::LuzoNoSuchAlgorithmException);
}

TEST(LuzoKeySpecTest, AlgorithmsComeFromTheEncodedKey) {
    // The private encoding comes first in each DerKeyPair, then the public one, as the RSA row
    // shows. An Ed25519 key is expected to report the family name EdDSA, not its curve.
    const std::vector<std::pair<DerKeyPair, std::string>> keys = {
        {makeECKey("prime256v1"), "EC"},
        {makeKeyOfType("ED25519"), "EdDSA"},
        {{encodedOf(rsa2048().getPrivate()), encodedOf(rsa2048().getPublic())}, "RSA"},
    };
    for (const auto& [der, algorithm] : keys) {
        SCOPED_TRACE(algorithm);
        std::unique_ptr<LuzoX509EncodedKeySpec> publicSpec(
            LuzoX509EncodedKeySpec::createInstanceFromX509PublicKeyInfo(der.spki.data(), der.spki.size()));
        std::unique_ptr<LuzoPKCS8EncodedKeySpec> privateSpec(
            LuzoPKCS8EncodedKeySpec::createInstanceFromPKCS8PrivateKeyInfo(der.pkcs8.data(), der.pkcs8.size()));
        EXPECT_EQ(algorithm, publicSpec->getAlgorithm());
        EXPECT_EQ(algorithm, privateSpec->getAlgorithm());

        // The buffer is exactly large enough, and the first call claims one byte less. The
        // exception must report the full size, so a caller can allocate from getRequired() and
        // call again.
        std::vector<uint8_t> copy(der.spki.size());
        try {
            publicSpec->getEncoded(copy.data(), copy.size() - 1);
            FAIL() << "no exception";
        } catch (const luzo::_rt::LuzoInsufficientBufferException& e) {
            EXPECT_EQ(der.spki.size(), e.getRequired());
        }
        EXPECT_EQ(der.spki.size(), publicSpec->getEncoded(copy.data(), copy.size()));
        EXPECT_EQ(der.spki, copy);
        // The clone must carry the algorithm found while parsing as well as the bytes.
        std::unique_ptr<LuzoX509EncodedKeySpec> clone(publicSpec->createClone());
        EXPECT_EQ(algorithm, clone->getAlgorithm());

        // Each form is refused in place of the other.
        EXPECT_THROW(LuzoX509EncodedKeySpec::createInstanceFromX509PublicKeyInfo(der.pkcs8.data(), der.pkcs8.size()),
                     luzo::security::LuzoInvalidKeySpecException);
        EXPECT_THROW(LuzoPKCS8EncodedKeySpec::createInstanceFromPKCS8PrivateKeyInfo(der.spki.data(), der.spki.size()),
                     luzo::security::LuzoInvalidKeySpecException);
    }
    // Input that is no public key info at all, and empty input with a null pointer, end in the
    // same exception as a key of the wrong form, so callers have one type to catch.
    std::vector<uint8_t> garbage = {0x30, 0x03, 0x02, 0x01, 0x00};
    EXPECT_THROW(LuzoX509EncodedKeySpec::createInstanceFromX509PublicKeyInfo(garbage.data(), garbage.size()),
                 luzo::security::LuzoInvalidKeySpecException);
    EXPECT_THROW(LuzoX509EncodedKeySpec::createInstanceFromX509PublicKeyInfo(nullptr, 0),
                 luzo::security::LuzoInvalidKeySpecException);
    // The same helper makes this key and the Ed25519 one above, yet the spec refuses it: the
    // accepted key types are a narrower set than those that can be encoded.
    DerKeyPair x25519 = makeKeyOfType("X25519");
    EXPECT_THROW(LuzoX509EncodedKeySpec::createInstanceFromX509PublicKeyInfo(x25519.spki.data(), x25519.spki.size()),
                 luzo::security::LuzoInvalidKeySpecException);
}

TEST(LuzoKeyFactoryTest, RefusesEncodedKeysOfAnotherKindOrAlgorithm) {
    // An unknown name throws, so reaching the delete is the check itself. EdDSA and Ed25519 are
    // both accepted as factory names, and "ec" again shows that case does not matter.
    for (const char* name : {"RSA", "ec", "EdDSA", "Ed25519"}) {
        delete LuzoKeyFactory::createInstance(name);
    }
    EXPECT_THROW(LuzoKeyFactory::createInstance("DSA"), luzo::security::LuzoNoSuchAlgorithmException);

    DerKeyPair ec = makeECKey("secp384r1");
    std::unique_ptr<LuzoX509EncodedKeySpec> ecPublic(
        LuzoX509EncodedKeySpec::createInstanceFromX509PublicKeyInfo(ec.spki.data(), ec.spki.size()));
    std::unique_ptr<LuzoPKCS8EncodedKeySpec> ecPrivate(
        LuzoPKCS8EncodedKeySpec::createInstanceFromPKCS8PrivateKeyInfo(ec.pkcs8.data(), ec.pkcs8.size()));
    std::unique_ptr<LuzoKeyFactory> rsa(LuzoKeyFactory::createInstance("RSA"));
    // Here the form is right and the algorithm wrong: EC keys are given to an RSA factory. The
    // specs themselves parsed without complaint, so the mismatch is found by the factory.
    EXPECT_THROW(rsa->createPublic(*ecPublic), luzo::security::LuzoInvalidKeySpecException);
    EXPECT_THROW(rsa->createPrivate(*ecPrivate), luzo::security::LuzoInvalidKeySpecException);

    std::unique_ptr<LuzoKeyFactory> factory(LuzoKeyFactory::createInstance("EC"));
    // Now the algorithm is right and the form wrong. Both spec types are accepted by the
    // parameter, so the compiler does not stop a private spec from reaching createPublic; the
    // refusal happens at run time.
    EXPECT_THROW(factory->createPublic(*ecPrivate), luzo::security::LuzoInvalidKeySpecException);
    EXPECT_THROW(factory->createPrivate(*ecPublic), luzo::security::LuzoInvalidKeySpecException);
    std::unique_ptr<LuzoPublicKey> publicKey(factory->createPublic(*ecPublic));
    EXPECT_EQ("EC", publicKey->getAlgorithm());

    DerKeyPair ed = makeKeyOfType("ED25519");
    std::unique_ptr<LuzoPKCS8EncodedKeySpec> edPrivate(
        LuzoPKCS8EncodedKeySpec::createInstanceFromPKCS8PrivateKeyInfo(ed.pkcs8.data(), ed.pkcs8.size()));
    std::unique_ptr<LuzoKeyFactory> eddsa(LuzoKeyFactory::createInstance(edPrivate->getAlgorithm()));
    std::unique_ptr<LuzoPrivateKey> edKey(eddsa->createPrivate(*edPrivate));
    EXPECT_EQ("EdDSA", edKey->getAlgorithm());
    EXPECT_EQ(ed.pkcs8, encodedOf(*edKey));
}

// A certificate double: an encoding and a public key.
class TestCertificate : public luzo::security::cert::LuzoCertificate {
public:
    // The key is cloned, so the double does not depend on the lifetime of the key passed in.
    TestCertificate(const std::string& encoding, const LuzoPublicKey& key)
        : LuzoCertificate("X.509"), encoding_(encoding), key_(key.createClone()) {}
    // Goes through the constructor, which clones the key again; the copy and its source share
    // nothing.
    TestCertificate* createClone() const override { return new TestCertificate(encoding_, *key_); }
    // Compares the encodings and ignores the keys. A certificate of another class makes the cast
    // give null and counts as unequal.
    bool equals(const LuzoCertificate& other) override {
        auto* o = dynamic_cast<const TestCertificate*>(&other);
        return o != nullptr && o->encoding_ == encoding_;
    }
    // Follows the same convention as the keys: a null or short buffer throws with the needed size.
    // For "root" that is 4, since no terminating zero is written or counted.
    size_t getEncoded(void* buffer, size_t capacity) const override {
        if (buffer == nullptr || capacity < encoding_.size()) {
            throw luzo::_rt::LuzoInsufficientBufferException("TestCertificate", __LINE__, encoding_.size());
        }
        encoding_.copy(static_cast<char*>(buffer), encoding_.size());
        return encoding_.size();
    }
    const LuzoPublicKey& getPublicKey() const override { return *key_; }
    // Accepts whatever key it is given without checking anything, so these tests say nothing about
    // signatures within a chain.
    void verify(const LuzoPublicKey&) const override {}
    const std::string& encoding() const { return encoding_; }

private:
    std::string encoding_;
    std::unique_ptr<LuzoPublicKey> key_;
};

// Reads the label back from a certificate held by the store. The reference cast throws
// std::bad_cast for another class, so it also proves that the store kept the certificate's dynamic
// type.
const std::string& encodingOf(const luzo::security::cert::LuzoCertificate& certificate) {
    return dynamic_cast<const TestCertificate&>(certificate).encoding();
}

// gtest builds a new fixture for each test, so no entries carry over. The two keys are references,
// and the pair behind rsa2048() has to outlive the fixture.
class LuzoKeyStoreTest : public ::testing::Test {
protected:
    std::unique_ptr<LuzoKeyStore> store_{LuzoKeyStore::createInstance()};
    const LuzoPrivateKey& privateKey_ = rsa2048().getPrivate();
    const LuzoPublicKey& publicKey_ = rsa2048().getPublic();
};

TEST_F(LuzoKeyStoreTest, CertificateAndKeyEntriesInEntryOrder) {
    {
        // The certificate goes out of scope right after it is stored, so the later reads succeed
        // only if the store holds its own copy.
        TestCertificate ca("ca", publicKey_);
        // The explicit length 6 keeps the zero byte as part of the alias: five characters plus the
        // zero. Without it the string would end at "cert-".
        store_->setCertificateEntry(std::string("cert-\0", 6), ca);
    }
    store_->newKeyEntry("kiv.server", privateKey_, nullptr, 0);
    store_->addKeyEntryCertificate(TestCertificate("server", publicKey_));
    store_->addKeyEntryCertificate(TestCertificate("intermediate", publicKey_));
    store_->addKeyEntryCertificate(TestCertificate("root", publicKey_));
    // The entry is still open, and an open entry is not visible under its alias until fixKeyEntry
    // commits it.
    EXPECT_FALSE(store_->containsAlias("kiv.server"));
    store_->fixKeyEntry();
    store_->newKeyEntry("kiv.server.pub", publicKey_, nullptr, 0);
    store_->fixKeyEntry();

    std::vector<std::string> aliases;
    store_->resetAliasIterator();
    while (store_->hasNextAlias()) {
        aliases.push_back(store_->nextAlias());
    }
    EXPECT_EQ((std::vector<std::string>{std::string("cert-\0", 6), "kiv.server", "kiv.server.pub"}), aliases);
    // Running past the end throws and does not wrap around; resetAliasIterator is needed to start
    // again.
    EXPECT_THROW(store_->nextAlias(), luzo::_rt::LuzoNoSuchElementException);
    store_->resetAliasIterator();
    EXPECT_EQ(std::string("cert-\0", 6), store_->nextAlias());

    const std::string caAlias("cert-\0", 6);
    EXPECT_TRUE(store_->isCertificateEntry(caAlias));
    // Aliases are compared over their full length, so the five-character "cert-" is not the
    // six-character alias stored above.
    EXPECT_FALSE(store_->isCertificateEntry("cert-"));
    EXPECT_EQ("ca", encodingOf(store_->getCertificate(caAlias)));
    EXPECT_EQ("X.509", store_->getCertificate(caAlias).getType());
    EXPECT_FALSE(store_->hasKey(caAlias, nullptr, 0));
    // A certificate entry answers getCertificate but has no chain, because chains belong to key
    // entries; the count is 0 rather than an error.
    EXPECT_EQ(0u, store_->getNumberOfCertificatesInChain(caAlias));

    EXPECT_FALSE(store_->isCertificateEntry("kiv.server"));
    EXPECT_TRUE(store_->isKeyEntry("kiv.server"));
    EXPECT_TRUE(store_->hasKey("kiv.server", nullptr, 0));
    EXPECT_TRUE(LuzoKeyStore::isPrivateKey(store_->getKey("kiv.server", nullptr, 0)));
    EXPECT_EQ(encodedOf(privateKey_), encodedOf(store_->getKey("kiv.server", nullptr, 0)));
    ASSERT_EQ(3u, store_->getNumberOfCertificatesInChain("kiv.server"));
    // For a key entry getCertificate gives the first certificate added, the same one as index 0 of
    // the chain.
    EXPECT_EQ("server", encodingOf(store_->getCertificate("kiv.server")));
    EXPECT_EQ("server", encodingOf(store_->getCertificateInChain("kiv.server", 0)));
    EXPECT_EQ("root", encodingOf(store_->getCertificateInChain("kiv.server", 2)));
    // Three certificates have the indices 0 to 2, so 3 is the first one out of range.
    EXPECT_THROW(store_->getCertificateInChain("kiv.server", 3), luzo::_rt::LuzoIllegalArgumentException);

    EXPECT_TRUE(LuzoKeyStore::isPublicKey(store_->getKey("kiv.server.pub", nullptr, 0)));
    // A key entry may be committed without certificates; asking for one then fails like an unknown
    // alias does.
    EXPECT_FALSE(store_->hasCertificate("kiv.server.pub"));
    EXPECT_THROW(store_->getCertificate("kiv.server.pub"), luzo::_rt::LuzoNoSuchElementException);
    EXPECT_THROW(store_->getKey("missing", nullptr, 0), luzo::_rt::LuzoNoSuchElementException);
    EXPECT_THROW(store_->getNumberOfCertificatesInChain("missing"), luzo::_rt::LuzoNoSuchElementException);
    EXPECT_EQ(3u, store_->size());
}

TEST_F(LuzoKeyStoreTest, OpenEntriesAndReplacement) {
    // With no entry open there is nothing to extend or commit, and both calls are refused as an
    // illegal state.
    EXPECT_THROW(store_->addKeyEntryCertificate(TestCertificate("x", publicKey_)),
                 luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(store_->fixKeyEntry(), luzo::_rt::LuzoIllegalStateException);

    store_->newKeyEntry("a", privateKey_, nullptr, 0);
    // At most one entry can be open. The refused call leaves "a" open, since the next line can
    // still add a certificate to it.
    EXPECT_THROW(store_->newKeyEntry("b", privateKey_, nullptr, 0), luzo::_rt::LuzoIllegalStateException);
    store_->addKeyEntryCertificate(TestCertificate("dropped", publicKey_));
    store_->revertKeyEntry();
    EXPECT_FALSE(store_->hasOpenKeyEntry());
    EXPECT_FALSE(store_->containsAlias("a"));

    store_->setCertificateEntry("a", TestCertificate("first", publicKey_));
    store_->setCertificateEntry("b", TestCertificate("second", publicKey_));
    // "a" is a certificate entry at this point and the commit turns it into a key entry, so its
    // old certificate must be gone.
    store_->newKeyEntry("a", publicKey_, nullptr, 0);
    store_->fixKeyEntry();
    // Replacing keeps the alias's place.
    store_->resetAliasIterator();
    EXPECT_EQ("a", store_->nextAlias());
    EXPECT_TRUE(store_->isKeyEntry("a"));
    EXPECT_FALSE(store_->hasCertificate("a"));

    // Deleting during an iteration goes on with the next entry.
    store_->setCertificateEntry("c", TestCertificate("third", publicKey_));
    // The order is now a, b, c. After "a" is returned and deleted the next alias must be b; an
    // iterator that simply counted positions would skip to c.
    store_->resetAliasIterator();
    EXPECT_EQ("a", store_->nextAlias());
    store_->deleteEntry("a");
    EXPECT_EQ("b", store_->nextAlias());
    EXPECT_EQ("c", store_->nextAlias());
    EXPECT_FALSE(store_->hasNextAlias());
}

TEST_F(LuzoKeyStoreTest, PassPhrasesGuardKeys) {
    const char secret[] = "correct horse";
    // sizeof counts the terminating zero, so 14 - 1 = 13 passes just the characters of the phrase.
    store_->newKeyEntry("guarded", privateKey_, secret, sizeof secret - 1);
    store_->fixKeyEntry();
    EXPECT_TRUE(store_->hasKey("guarded", secret, sizeof secret - 1));
    // Twelve of the thirteen characters: a prefix of the right phrase must not open the key.
    EXPECT_FALSE(store_->hasKey("guarded", secret, sizeof secret - 2));
    EXPECT_FALSE(store_->hasKey("guarded", nullptr, 0));
    // hasKey answers false for a wrong phrase, whereas getKey throws, and with a different type
    // than for a missing alias, so the two cases can be told apart.
    EXPECT_THROW(store_->getKey("guarded", "wrong", 5), luzo::security::LuzoInvalidKeyException);
    EXPECT_EQ(encodedOf(privateKey_), encodedOf(store_->getKey("guarded", secret, sizeof secret - 1)));

    store_->newKeyEntry("open", privateKey_, nullptr, 0);
    store_->fixKeyEntry();
    // A phrase given for an entry stored without one is a mismatch, not something to ignore. A
    // length of 0 matches such an entry even when the pointer is not null.
    EXPECT_FALSE(store_->hasKey("open", secret, sizeof secret - 1));
    EXPECT_TRUE(store_->hasKey("open", "", 0));
}

}  // namespace
