/*
 * Tests RSA/ECB/PKCS1Padding through LuzoCipher with keys generated once for the suite: a 2048-bit
 * RSA pair and an elliptic-curve key that must be refused. The keys are stored as DER and wrapped
 * in new key objects on request, and each test creates its own ciphers. A helper passes one
 * message through update and doFinal, and the tests build on it to check sizes, round trips,
 * failures and use from several threads. Mode 1 encrypts and mode 2 decrypts.
 */
#include "crypto/filter/impl/luzo_rsa_filter.h"

#include <crypto++/eccrypto.h>
#include <crypto++/oids.h>
#include <crypto++/osrng.h>
#include <crypto++/queue.h>
#include <crypto++/rsa.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "crypto/crypto_exceptions.h"
#include "crypto/key/luzo_secret_key.h"
#include "crypto/luzo_cipher.h"
#include "crypto/security/key/luzo_key.h"
#include "crypto/security/security_exceptions.h"

namespace {

using luzo::crypto::LuzoCipher;
using luzo::security::key::_factory::LuzoPKCS8PrivateKey;
using luzo::security::key::_factory::LuzoX509PublicKey;
using Bytes = std::vector<uint8_t>;

// Crypto++ writes private keys as PKCS #8 and public keys as X.509, the forms that the two key
// classes used here stand for.
template <class K>
Bytes derOf(const K& key) {
    CryptoPP::ByteQueue queue;
    key.DEREncode(queue);
    Bytes der(static_cast<size_t>(queue.MaxRetrievable()));
    queue.Get(der.data(), der.size());
    return der;
}

class LuzoRSAFilterTest : public ::testing::Test {
protected:
    // Finding the primes of a 2048-bit key is slow, so it is done once and not for each test.
    static void SetUpTestSuite() {
        CryptoPP::AutoSeededRandomPool rng;
        CryptoPP::InvertibleRSAFunction priv;
        priv.Initialize(rng, 2048);
        // Derived from the private key, so the two halves match.
        CryptoPP::RSAFunction pub(priv);
        privateDer_ = new Bytes(derOf(priv));
        publicDer_ = new Bytes(derOf(pub));
        CryptoPP::ECDSA<CryptoPP::ECP, CryptoPP::SHA256>::PrivateKey ec;
        ec.Initialize(rng, CryptoPP::ASN1::secp256r1());
        ecDer_ = new Bytes(derOf(ec));
    }
    static void TearDownTestSuite() {
        delete privateDer_;
        delete publicDer_;
        delete ecDer_;
    }

    static LuzoPKCS8PrivateKey privateKey() { return LuzoPKCS8PrivateKey(privateDer_->data(), privateDer_->size(), "RSA"); }
    static LuzoX509PublicKey publicKey() { return LuzoX509PublicKey(publicDer_->data(), publicDer_->size(), "RSA"); }
    static std::unique_ptr<LuzoCipher> rsa() {
        return std::unique_ptr<LuzoCipher>(LuzoCipher::createInstance("RSA/ECB/PKCS1Padding"));
    }
    // Expects an initialised cipher. Messages longer than one byte are split to show that update
    // only collects; shorter ones go to doFinal alone. As update returns 0, doFinal can write from
    // the start of the buffer, whose 256 bytes are the modulus length.
    static Bytes once(LuzoCipher& c, const Bytes& in) {
        Bytes out(256);
        size_t n = 0;
        if (in.size() > 1) {
            n = c.update(in.data(), 1, out.data(), out.size());
            EXPECT_EQ(n, 0u);
            n += c.doFinal(in.data() + 1, in.size() - 1, out.data(), out.size());
        } else {
            n = c.doFinal(in.data(), in.size(), out.data(), out.size());
        }
        out.resize(n);
        return out;
    }

    static Bytes* privateDer_;
    static Bytes* publicDer_;
    static Bytes* ecDer_;
};

Bytes* LuzoRSAFilterTest::privateDer_ = nullptr;
Bytes* LuzoRSAFilterTest::publicDer_ = nullptr;
Bytes* LuzoRSAFilterTest::ecDer_ = nullptr;

TEST_F(LuzoRSAFilterTest, RoundTripsWithSizesOfTheModulus) {
    auto enc = rsa();
    auto dec = rsa();
    EXPECT_THROW(enc->getBlockSize(), luzo::_rt::LuzoIllegalStateException);
    enc->init(1, publicKey());
    dec->init(2, privateKey());
    // Both directions report the same sizes: 256 - 11 = 245 for the plaintext, and 256 for the
    // output whatever the input length.
    for (LuzoCipher* c : {enc.get(), dec.get()}) {
        EXPECT_EQ(c->getBlockSize(), 245u);
        EXPECT_EQ(c->getOutputSize(0), 256u);
        EXPECT_EQ(c->getOutputSize(1000), 256u);
        EXPECT_EQ(c->getIVSize(), 0u);
        EXPECT_FALSE(c->canResync());
        EXPECT_FALSE(c->canAuthenticateMessage());
    }
    // Runs from the empty message to the longest one that fits. The ciphers are not initialised
    // again in between, so doFinal must leave them ready for the next message.
    for (size_t length : {size_t{0}, size_t{1}, size_t{32}, size_t{245}}) {
        Bytes plain(length, 0x42);
        Bytes sealed = once(*enc, plain);
        EXPECT_EQ(sealed.size(), 256u);
        EXPECT_EQ(once(*dec, sealed), plain) << length;
    }
    // Random padding: the same message seals differently each time.
    Bytes m(16, 7);
    EXPECT_NE(once(*enc, m), once(*enc, m));
    // One byte more than the padding leaves room for.
    EXPECT_THROW(once(*enc, Bytes(246, 1)), luzo::_rt::LuzoStdException);
}

TEST_F(LuzoRSAFilterTest, PrivateKeyEncryptsAndShortBufferIsRefused) {
    auto enc = rsa();
    enc->init(1, privateKey());
    auto dec = rsa();
    dec->init(2, privateKey());
    Bytes m(20, 9);
    Bytes sealed = once(*enc, m);
    EXPECT_EQ(once(*dec, sealed), m);
    Bytes out(255);
    // The plaintext has only 20 bytes, but the room is measured against the modulus length, so 255
    // bytes are one too few.
    EXPECT_THROW(dec->doFinal(sealed.data(), sealed.size(), out.data(), out.size()),
                 luzo::crypto::LuzoShortBufferException);
}

TEST_F(LuzoRSAFilterTest, EveryDecryptionFailureReadsTheSame) {
    auto enc = rsa();
    enc->init(1, publicKey());
    auto dec = rsa();
    dec->init(2, privateKey());
    Bytes sealed = once(*enc, Bytes(10, 1));
    Bytes badPadding = sealed;
    badPadding[0] ^= 0xff;
    // The length stays at 256, so this input gets as far as the RSA operation and fails there,
    // unlike the next one, which is a byte short.
    badPadding[100] ^= 0x01;
    Bytes badLength(sealed.begin(), sealed.end() - 1);
    std::vector<std::string> messages;
    for (const Bytes& in : {badPadding, badLength}) {
        try {
            Bytes out(256);
            dec->doFinal(in.data(), in.size(), out.data(), out.size());
            ADD_FAILURE() << "accepted";
        } catch (const luzo::_rt::LuzoStdException& e) {
            messages.push_back(e.getMessage());
        }
    }
    // Stops the test before the indexing below if one of the inputs was accepted.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], messages[1]);
    // The filter still decrypts a good message afterwards.
    EXPECT_EQ(once(*dec, sealed), Bytes(10, 1));
}

TEST_F(LuzoRSAFilterTest, KeyRefusals) {
    auto c = rsa();
    EXPECT_THROW(c->init(2, publicKey()), luzo::security::LuzoInvalidKeyException);
    // The failed re-initialisation leaves nothing to use.
    c->init(1, publicKey());
    // The cipher was ready to encrypt just before, so the checks below show that the failure took
    // that state away.
    EXPECT_THROW(c->init(2, publicKey()), luzo::security::LuzoInvalidKeyException);
    Bytes out(256);
    EXPECT_THROW(c->doFinal(nullptr, 0, out.data(), out.size()), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(c->getBlockSize(), luzo::_rt::LuzoIllegalStateException);

    uint8_t raw[16] = {};
    luzo::crypto::key::LuzoSecretKey secret(raw, sizeof(raw), "AES");
    try {
        // The key is refused by its type, before its bytes are looked at.
        c->init(1, secret);
        FAIL();
    } catch (const luzo::security::LuzoInvalidKeyException& e) {
        EXPECT_EQ(e.getMessage(), "The given key is neither a private key nor public key.");
    }
    // The key class is accepted, but the encoding names another algorithm, so the refusal comes
    // from decoding. Only the prefix of the library's text is checked.
    LuzoPKCS8PrivateKey ec(ecDer_->data(), ecDer_->size(), "EC");
    try {
        c->init(2, ec);
        FAIL();
    } catch (const luzo::security::LuzoInvalidKeyException& e) {
        EXPECT_EQ(e.getMessage().rfind("CryptoPP::Exception ", 0), 0u) << e.getMessage();
    }
    try {
        // A non-null pointer with length 0 is already too much; the opposite case follows below.
        c->initWithIV(1, publicKey(), raw, 0);
        FAIL();
    } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
        EXPECT_EQ(e.getMessage(), "Invalid IV vector size (neither null nor zero).");
    }
    EXPECT_THROW(c->initWithIV(1, publicKey(), nullptr, 16), luzo::_rt::LuzoIllegalArgumentException);
    try {
        c->init(3, publicKey());
        FAIL();
    } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
        EXPECT_EQ(e.getMessage(), "Unknown mode for block cipher.");
    }
    EXPECT_THROW(c->initWithAuth(1, publicKey(), nullptr, 0, nullptr, 0, nullptr, 0),
                 luzo::_rt::LuzoUnsupportedOperationException);
}

TEST_F(LuzoRSAFilterTest, FiltersInSeveralThreadsUseTheirOwnGenerators) {
    // Sized before the threads start and never resized, and each thread writes only its own
    // element, so no lock is needed.
    std::vector<Bytes> results(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i) {
        // The index is captured by value, because the loop goes on changing it while the thread
        // runs.
        threads.emplace_back([i, &results] {
            auto enc = rsa();
            auto dec = rsa();
            enc->init(1, publicKey());
            dec->init(2, privateKey());
            Bytes m(8, static_cast<uint8_t>(i));
            results[i] = once(*dec, once(*enc, m));
        });
    }
    // The results may be read only after all threads have been joined.
    for (std::thread& t : threads) {
        t.join();
    }
    for (size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i], Bytes(8, static_cast<uint8_t>(i)));
    }
}

}  // namespace
