#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/kivp_nop_message.h"
#include "protocol/messages/kivp_welcome_message.h"
#include "protocol/messages/struct/body/kivp_struct_x509_credential_extension_body.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "testing/kivp_memory_filter.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using _kiv::proto::msg::KivpMessageException;
using _kiv::proto::msg::KivpMessageHeader;
using _kiv::proto::msg::KivpNopMessage;
using _kiv::proto::msg::KivpWelcomeMessage;
using _kiv::proto::msg::_struct::KivpStructException;
using _kiv::proto::msg::_struct::body::KivpStructX509CredentialExtensionBody;
using _kiv::transport::io::KivtIOException;
using Bytes = std::vector<uint8_t>;
using Welcome = std::unique_ptr<KivpWelcomeMessage>;

constexpr size_t HEADERS = 12;  // protocol and message header, no extension header
constexpr size_t BODIES_AT = HEADERS + 4 + 12;  // payload head and session properties

Bytes sent(KivpWelcomeMessage& welcome) {
    welcome._fix2send();
    kiv_testing::KivpMemoryFilter out;
    welcome.s_send(out.filter.get());
    return out.stage->sent;
}

// Reads one welcome the way the client's end point does: header first, then the welcome
// around it.
Welcome receive(kiv_testing::KivpMemoryFilter& in) {
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    bool eos = false;
    header->s_recv(in.filter.get(), &eos);
    EXPECT_FALSE(eos);
    EXPECT_TRUE(header->isWelcome());
    Welcome welcome(KivpWelcomeMessage::createInstance(header.release()));
    welcome->s_recv(in.filter.get());
    return welcome;
}

class KivpWelcomeMessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        certificate.assign(1000, 0x30);
        signed_.assign(32, 0x11);
        signature.assign(256, 0x22);
    }

    // The serving side's usual welcome: pre-challenge, one certificate with its signature,
    // key exchange.
    Welcome usual() {
        Welcome welcome(KivpWelcomeMessage::createInstance(true));
        welcome->setBufferSize(uint64_t{1} << 20);
        welcome->addEncoding(65001);
        welcome->addEncoding(1);
        welcome->setChallenge(true, true, false, 0, nullptr, 0, nullptr);
        welcome->setX509CredentialFlags(KivpStructX509CredentialExtensionBody::FLAGS_CERTIFICATE_);
        welcome->setX509CredentialEncoded(static_cast<uint16_t>(certificate.size()), certificate.data());
        welcome->setX509CredentialDigitalSignature(1, 32, signed_.data(), 256, signature.data());
        welcome->fixX509Credential();
        welcome->setKeyExchange();
        return welcome;
    }

    Bytes certificate, signed_, signature;
};

TEST_F(KivpWelcomeMessageTest, UsualWelcomeChainsChallengeCredentialAndKeyExchange) {
    Welcome welcome = usual();
    const Bytes wire = sent(*welcome);
    const size_t challengeAt = BODIES_AT + 6;  // two code pages
    const size_t credentialAt = challengeAt + 16;
    const size_t keyExchangeAt = credentialAt + 1304;
    ASSERT_EQ(wire.size(), keyExchangeAt + 8);
    EXPECT_EQ(wire[4], 0x81);  // welcome
    EXPECT_EQ(wire[HEADERS], 0x08);
    EXPECT_EQ(wire[challengeAt], 0x12);
    EXPECT_EQ(wire[credentialAt], 0x10);
    EXPECT_EQ(wire[keyExchangeAt], 0x00);
    EXPECT_EQ(Bytes(wire.begin() + BODIES_AT, wire.begin() + challengeAt), (Bytes{0x00, 0x02, 0xFD, 0xE9, 0x00, 0x01}));
    // The declared length counts the code-page list as 8 bytes, though 6 are written.
    EXPECT_EQ(welcome->_length(), wire.size() + 2);
    EXPECT_EQ((wire[6] << 8) | wire[7], static_cast<int>(wire.size() + 2));

    // The next message is read from where the welcome really ends.
    std::unique_ptr<KivpNopMessage> nop(KivpNopMessage::createInstance(true));
    nop->_fix2send();
    kiv_testing::KivpMemoryFilter nopOut;
    nop->s_send(nopOut.filter.get());
    Bytes stream = wire;
    stream.insert(stream.end(), nopOut.stage->sent.begin(), nopOut.stage->sent.end());

    kiv_testing::KivpMemoryFilter in;
    in.feed(stream);
    Welcome back = receive(in);
    EXPECT_EQ(in.stage->position, wire.size());
    EXPECT_EQ(back->getBufferSize(), uint64_t{1} << 20);
    ASSERT_EQ(back->getNumberOfEncodings(), 2);
    EXPECT_EQ(back->getEncoding(0), 65001);
    EXPECT_EQ(back->getEncoding(1), 1);
    bool pre = false, auth = false, lha = true;
    back->queryChallengeOptions(&pre, &auth, &lha);
    EXPECT_TRUE(pre);
    EXPECT_TRUE(auth);
    EXPECT_FALSE(lha);
    EXPECT_EQ(back->getChallengeLength(), 0);
    EXPECT_TRUE(back->hasKeyExchange());
    ASSERT_EQ(back->getNumberOfX509Credentials(), 1u);
    back->resetX509CredentialIterator();
    ASSERT_TRUE(back->hasNextX509Credential());
    back->nextX509Credential();
    EXPECT_TRUE(back->hasX509CredentialFlags(KivpStructX509CredentialExtensionBody::FLAGS_CERTIFICATE_));
    EXPECT_EQ(Bytes(back->getX509CredentialEncodedPtr(),
                    back->getX509CredentialEncodedPtr() + back->getX509CredentialEncodedLength()),
              certificate);
    ASSERT_TRUE(back->hasX509CredentialDigitalSignature());
    EXPECT_EQ(back->getX509CredentialDigitalSignatureAlgorithm(), 1);
    EXPECT_EQ(back->getX509CredentialDigitalSignatureSignatureLength(), 256);

    std::unique_ptr<KivpMessageHeader> next(KivpMessageHeader::createInstance(false));
    bool eos = false;
    next->s_recv(in.filter.get(), &eos);
    EXPECT_TRUE(next->isNop());
}

TEST_F(KivpWelcomeMessageTest, ChainsOfFewerBodies) {
    struct Case {
        const char* what;
        bool challenge, credential, keyExchange;
        uint8_t first;
    } const cases[] = {
        {"no body", false, false, false, 0x00},
        {"key exchange only", false, false, true, 0x10},
        {"challenge and key exchange", true, false, true, 0x08},
        {"credential only", false, true, false, 0x12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Welcome welcome(KivpWelcomeMessage::createInstance(true));
        welcome->addEncoding(65001);
        if (c.challenge) {
            welcome->setChallenge(false, false, true, 4, "abcd", 0, nullptr);
        }
        if (c.credential) {
            welcome->setX509CredentialEncoded(16, certificate.data());
            welcome->fixX509Credential();
        }
        if (c.keyExchange) {
            welcome->setKeyExchange();
        }
        const Bytes wire = sent(*welcome);
        EXPECT_EQ(wire[HEADERS], c.first);
        if (!c.challenge && !c.credential && !c.keyExchange) {
            EXPECT_EQ(wire.size(), BODIES_AT + 4);  // ends after the code-page list
            EXPECT_EQ(welcome->_length(), BODIES_AT + 8);
        }
        kiv_testing::KivpMemoryFilter in;
        in.feed(wire);
        Welcome back = receive(in);
        EXPECT_EQ(in.stage->position, wire.size());
        EXPECT_EQ(back->hasChallenge(), c.challenge);
        EXPECT_EQ(back->getNumberOfX509Credentials(), c.credential ? 1u : 0u);
        EXPECT_EQ(back->hasKeyExchange(), c.keyExchange);
        if (c.challenge) {
            bool pre = true, auth = true, lha = false;
            back->queryChallengeOptions(&pre, &auth, &lha);
            EXPECT_FALSE(pre);
            EXPECT_FALSE(auth);
            EXPECT_TRUE(lha);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(back->getChallengePtr()), back->getChallengeLength()),
                      "abcd");
        }
    }
}

TEST_F(KivpWelcomeMessageTest, AccessorsAndRefusalsWhileBuilding) {
    Welcome welcome(KivpWelcomeMessage::createInstance(true));
    welcome->addEncoding(65001);
    try {
        welcome->addEncoding(932);
        FAIL();
    } catch (const KivpMessageException& e) {
        EXPECT_EQ(e.getMessage(), "The given code page is not supported.");
    }
    EXPECT_EQ(welcome->getNumberOfEncodings(), 1);
    try {
        welcome->getEncoding(1);
        FAIL();
    } catch (const KivpMessageException& e) {
        EXPECT_NE(dynamic_cast<const KivpStructException*>(&e.getCause()), nullptr);
    }

    bool pre = true, auth = false, lha = true;
    welcome->queryChallengeOptions(&pre, &auth, &lha);
    EXPECT_TRUE(pre);
    EXPECT_FALSE(auth);
    EXPECT_TRUE(lha);
    EXPECT_EQ(welcome->getChallengePtr(), nullptr);
    welcome->setChallenge(true, true, true, 0, nullptr, 0, nullptr);
    welcome->setChallenge(false, false, false, 3, "xyz", 2, "rm");
    welcome->queryChallengeOptions(&pre, &auth, &lha);
    EXPECT_FALSE(pre);
    EXPECT_FALSE(auth);
    EXPECT_FALSE(lha);
    EXPECT_EQ(welcome->getChallengeRealmLength(), 2);
    EXPECT_THROW(welcome->queryChallengeOptions(&pre, nullptr, &lha), luzo::_rt::LuzoNullPointerException);

    welcome->setKeyExchange();
    welcome->setKeyExchange();
    EXPECT_EQ(sent(*welcome).size(), BODIES_AT + 4 + 24 + 8);  // one challenge, one key exchange
    welcome->clearKeyExchange();
    EXPECT_FALSE(welcome->hasKeyExchange());

    // Without the bundle its getters answer nothing and its walkers do nothing.
    EXPECT_EQ(welcome->getNumberOfX509Credentials(), 0u);
    EXPECT_FALSE(welcome->hasNextX509Credential());
    welcome->nextX509Credential();
    welcome->fixX509Credential();
    EXPECT_EQ(welcome->getX509CredentialEncodedPtr(), nullptr);
    EXPECT_EQ(welcome->getX509CredentialDigitalSignatureAlgorithm(), 0);

    // A credential built but never fixed leaves id 18 with nothing behind it: refused.
    Welcome unfixed(KivpWelcomeMessage::createInstance(true));
    unfixed->setX509CredentialFlags(KivpStructX509CredentialExtensionBody::FLAGS_CERTIFICATE_);
    EXPECT_THROW(unfixed->_fix2send(), KivpMessageException);
}

TEST_F(KivpWelcomeMessageTest, ReceiveRefusals) {
    Welcome welcome = usual();
    const Bytes wire = sent(*welcome);

    Bytes unknown = wire;
    unknown[HEADERS] = 9;
    kiv_testing::KivpMemoryFilter in;
    in.feed(unknown);
    try {
        receive(in);
        FAIL();
    } catch (const KivpMessageException& e) {
        EXPECT_EQ(e.getMessage(), "Unknown next message body on WelcomeMessage.");
    }

    // A key exchange body that declares two units is the body's fault, reported by the welcome.
    Bytes longKeyExchange = wire;
    longKeyExchange[wire.size() - 8 + 3] = 2;
    kiv_testing::KivpMemoryFilter badBody;
    badBody.feed(longKeyExchange);
    try {
        receive(badBody);
        FAIL();
    } catch (const KivpMessageException& e) {
        EXPECT_EQ(e.getClazzName(), KivpWelcomeMessage::CLAZZ);
        EXPECT_NE(dynamic_cast<const KivpStructException*>(&e.getCause()), nullptr);
    }

    for (size_t cut : {HEADERS + 2, HEADERS + 10, BODIES_AT + 3, wire.size() - 1}) {
        SCOPED_TRACE(cut);
        kiv_testing::KivpMemoryFilter shortIn;
        shortIn.feed(wire, cut);
        EXPECT_THROW(receive(shortIn), KivtIOException);
    }
}

}  // namespace
