#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "driver/_session/kivd_session_negotiation_intercepter.h"
#include "foundation/rt/exceptions.h"
#include "node/kivn_end_point_utility.h"
#include "protocol/session/kivn_exception.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/records/kivd_string_converter.h"
#include "protocol/session/records/kivn_initiator_properties.h"

namespace {

using ::_kiv::driver::_session::KivdSessionNegotiationIntercepter;
using ::_kiv::node::KivnEndPointUtility;
using ::_kiv::node::KivnException;
using ::_kiv::node::KivnInitiatorProperties;
using ::_kiv::proto::KivpSessionProperties;
using I = KivdSessionNegotiationIntercepter;

std::unique_ptr<KivpSessionProperties> build(KivnInitiatorProperties& node) {
    return std::unique_ptr<KivpSessionProperties>(KivnEndPointUtility::createSessionProperties(1, true, node, nullptr));
}

TEST(KivnEndPointSessionPropertiesTest, CompressionOnlyWhenSwitchedOn) {
    struct Case {
        bool compress, header, content;
        uint8_t flags;
    };
    for (const Case& c : {Case{false, true, true, 0x00}, Case{true, true, true, 0xC0}, Case{true, true, false, 0x80},
                          Case{true, false, true, 0x40}, Case{true, false, false, 0x00}}) {
        SCOPED_TRACE(testing::Message() << c.compress << c.header << c.content);
        KivnInitiatorProperties node;
        node.setCompress(c.compress);
        node.setCompressHeader(c.header);
        node.setCompressContent(c.content);
        node.setCompressLevel(6);
        auto session = build(node);
        EXPECT_EQ(session->getCompressorFlagsToNotify(), c.flags);
        if (c.compress) {
            EXPECT_EQ(session->getCompressorAlgorithmToNotify(), I::toDeflateAlgorithmOnTransport());
            EXPECT_EQ(session->getCompressorLevelsToNotify(), I::toDeflateLevelOnTransport(6));
        } else {
            EXPECT_EQ(session->getCompressorAlgorithmToNotify(), 0);
            EXPECT_EQ(session->getCompressorLevelsToNotify(), 0);
        }
    }
}

TEST(KivnEndPointSessionPropertiesTest, CipherFlagsSetOnceAfterTheFirstCipher) {
    struct Case {
        int ciphers;
        bool disableIntegrity;
        uint8_t flags, extension;
    };
    for (const Case& c : {Case{0, true, 0x00, 0x00}, Case{3, false, 0xC0, 0x00}, Case{3, true, 0xC0, 0x80}}) {
        SCOPED_TRACE(testing::Message() << c.ciphers << c.disableIntegrity);
        KivnInitiatorProperties node;
        const char* names[] = {I::CRPTM_AES256_GCM_, I::CRPTM_AES128_CBC_, I::CRPTM_AES192_CTR_VMAC_};
        for (int i = 0; i < c.ciphers; ++i) node.addCryptMethod(names[i]);
        node.setDisableDataIntegrityChecking(c.disableIntegrity);
        node.setAcceptDataIntegrityCheckingOnRejection(true);
        auto session = build(node);
        ASSERT_EQ(session->getNumberOfBlockCipherTransformations(), static_cast<size_t>(c.ciphers));
        for (int i = 0; i < c.ciphers; ++i) {
            EXPECT_EQ(session->getBlockCipherTransformation(static_cast<size_t>(i)),
                      I::toCipherTransformationOnTransport(names[i]));
        }
        EXPECT_EQ(session->getBlockCipherFlagsToNotify(), c.flags);
        EXPECT_EQ(session->getBlockCipherFlagsExtensionToNotify(), c.extension);
        EXPECT_EQ(session->isAcceptDataIntegrityCheckingOnRejection(), c.ciphers > 0);
    }
}

TEST(KivnEndPointSessionPropertiesTest, NamesBecomeCodesInOrderAndSwitchesCarryOver) {
    KivnInitiatorProperties node;
    node.addCharacterTransferEncoding(::_kiv::driver::KivdStringConverter::UTF16_);
    node.addCharacterTransferEncoding(::_kiv::driver::KivdStringConverter::UTF8_);
    node.addDigestMethod(I::DIGM_SHA256_);
    node.addDigestMethod(I::DIGM_XXH3_);
    node.setApplicationName("kivsync");
    node.setBufferSize(123456);
    node.setNumberOfPasswordPrompts(5);
    node.setStrictHostKeyChecking(2);
    node.setIgnoreUnknownCA(true);
    node.setUNCAuthentication(true);
    node.addUNCAuthenticationRequest("//srv/share", "bob", "secret", 7);
    node.addEnvironmentVariableModifier(1, true, "LANG", "C");
    auto session = build(node);
    ASSERT_EQ(session->getNumberOfCharacterTransferEncodings(), 2u);
    EXPECT_EQ(session->getCharacterTransferEncoding(size_t{0}),
              I::toCodePageOnTransport(::_kiv::driver::KivdStringConverter::UTF16_));
    EXPECT_EQ(session->getCharacterTransferEncoding(size_t{1}),
              I::toCodePageOnTransport(::_kiv::driver::KivdStringConverter::UTF8_));
    ASSERT_EQ(session->getNumberOfMessageDigestAlgorithms(), 2u);
    EXPECT_EQ(session->getMessageDigestAlgorithm(size_t{1}), I::toMessageDigestAlgorithmOnTransport(I::DIGM_XXH3_));
    EXPECT_EQ(session->getApplicationAttributes()->getApplicationName(), "kivsync");
    EXPECT_EQ(session->getBufferSizeToNotify(), 123456u);
    EXPECT_EQ(session->getNumberOfPasswordPrompts(), 5);
    EXPECT_EQ(session->getStrictHostKeyChecking(), 2);
    EXPECT_TRUE(session->isIgnoreUnknownCA());
    EXPECT_TRUE(session->getUNCAuthentication());
    EXPECT_TRUE(session->getEnvironmentVariableModifierSet()->isFixed());
    EXPECT_TRUE(session->getEnvironmentVariableModifierSet()->hasModifiers());
}

TEST(KivnEndPointSessionPropertiesTest, UnknownNamesRaiseWithTheRejectionAsCause) {
    const std::vector<std::pair<const char*, std::function<void(KivnInitiatorProperties&)>>> cases = {
        {"cipher", [](KivnInitiatorProperties& n) { n.addCryptMethod("ROT13"); }},
        {"cipher_case", [](KivnInitiatorProperties& n) { n.addCryptMethod("aes256/gcm"); }},
        {"digest", [](KivnInitiatorProperties& n) { n.addDigestMethod("CRC7"); }},
        {"encoding", [](KivnInitiatorProperties& n) { n.addCharacterTransferEncoding("EBCDIC"); }},
        {"level", [](KivnInitiatorProperties& n) { n.setCompress(true); n.setCompressLevel(10); }},
        {"level_wrapping", [](KivnInitiatorProperties& n) { n.setCompress(true); n.setCompressLevel(256 + 6); }},
    };
    for (const auto& [name, setup] : cases) {
        SCOPED_TRACE(name);
        KivnInitiatorProperties node;
        node.addCryptMethod(I::CRPTM_AES128_GCM_);  // something built before the failure
        setup(node);
        try {
            KivnEndPointUtility::createSessionProperties(1, true, node, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const KivnException& e) {
            EXPECT_NE(dynamic_cast<const ::luzo::_rt::LuzoIllegalArgumentException*>(&e.getCause()), nullptr);
        }
    }
}

}  // namespace
