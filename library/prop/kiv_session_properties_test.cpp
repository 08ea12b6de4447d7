#include "library/prop/kiv_session_properties.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "library/prop/kiv_property_rows_test.h"

namespace {

using kiv::_prop::KivSessionProperties;
using kiv::_prop::KivUNCAuthenticationRequestProperty;
using kiv_prop_testing::Row;
using luzo::_rt::LuzoIllegalArgumentException;
using luzo::_rt::LuzoIllegalStateException;

std::vector<Row<KivSessionProperties>> sessionRows() {
    using Rec = KivSessionProperties;
    return {
        KIV_ROW(getTransportTimeout, setTransportTimeout, 180, 3000000001),
        KIV_ROW(getBandwidthLimitationSend, setBandwidthLimitationSend, 100000000000, -7000000002),
        KIV_ROW(getBandwidthLimitationRecv, setBandwidthLimitationRecv, 100000000000, -7000000003),
        KIV_ROW(getBandwidthLimitationSendConnection, setBandwidthLimitationSendConnection, 100000000000, -7000000004),
        KIV_ROW(getBandwidthLimitationRecvConnection, setBandwidthLimitationRecvConnection, 100000000000, -7000000005),
        KIV_ROW(isRequireServerCertSecurity, setRequireServerCertSecurity, true, false),
        KIV_ROW(isRejectFallbackServerCertSecurity, setRejectFallbackServerCertSecurity, true, false),
        KIV_ROW(isOCSPRevocationEnabled, setOCSPRevocationEnabled, true, false),
        KIV_ROW(getStrictHostKeyChecking, setStrictHostKeyChecking, 2, 0),
        KIV_ROW(isWinLogonUserAuthentication, setWinLogonUserAuthentication, true, false),
        KIV_ROW(isPubKeyAuthentication, setPubKeyAuthentication, true, false),
        KIV_ROW(isPamAuthentication, setPamAuthentication, true, false),
        KIV_ROW(isLocalPasswordAuthentication, setLocalPasswordAuthentication, true, false),
        KIV_ROW(isPubKeyAuthenticationPrior, setPubKeyAuthenticationPrior, true, false),
        KIV_ROW(getLocalHashedAccessAuthentication, setLocalHashedAccessAuthentication, true, false),
        KIV_ROW(getNumberOfPasswordPrompts, setNumberOfPasswordPrompts, 3, 1016),
        KIV_ROW(getTransportProtocol, setTransportProtocol, 1, 3),
        KIV_ROW(getQwtpPort, setQwtpPort, 65520, 40018),
        KIV_ROW(getQwtpCongControl, setQwtpCongControl, "", "t19"),
        KIV_ROW(getQwtpSendingBufferSize, setQwtpSendingBufferSize, 104857600, -7000000020),
        KIV_ROW(getQwtpReceivingBufferSize, setQwtpReceivingBufferSize, 209715200, -7000000021),
        KIV_ROW(getQwtpMss, setQwtpMss, -1, 1022),
        KIV_ROW(getQwtpExtensionBufferSize, setQwtpExtensionBufferSize, 0, 5000000023),
        KIV_ROW(getQwtpTargetThroughput, setQwtpTargetThroughput, 0, -7000000024),
        KIV_ROW(isQwtpPaceControl, setQwtpPaceControl, false, true),
        KIV_ROW(isWebSocketNoSecure, setWebSocketNoSecure, false, true),
        KIV_ROW(isWebSocketSecureIgnoreCertCNInvalid, setWebSocketSecureIgnoreCertCNInvalid, false, true),
        KIV_ROW(isWebSocketSecureIgnoreCertDateAndTimeInvalid, setWebSocketSecureIgnoreCertDateAndTimeInvalid, false, true),
        KIV_ROW(isWebSocketSecureIgnoreUnknownCA, setWebSocketSecureIgnoreUnknownCA, false, true),
        KIV_ROW(isWebSocketSecureIgnoreRevocation, setWebSocketSecureIgnoreRevocation, false, true),
        KIV_ROW(getWebSocketSecureOptions, setWebSocketSecureOptions, "", "t31"),
        KIV_ROW(getWebSocketCipherSuites, setWebSocketCipherSuites, "", "t32"),
        KIV_ROW(getWebSocketCipherList, setWebSocketCipherList, "", "t33"),
        KIV_ROW(getWebSocketCAFilePath, setWebSocketCAFilePath, "", "t34"),
        KIV_ROW(getWebSocketProxyDirect, setWebSocketProxyDirect, false, true),
        KIV_ROW(getWebSocketProxy, setWebSocketProxy, "", "t36"),
        KIV_ROW(getWebSocketProxyBypassList, setWebSocketProxyBypassList, "", "t37"),
        KIV_ROW(isCompress, setCompress, false, true),
        KIV_ROW(isCompressHeader, setCompressHeader, true, false),
        KIV_ROW(isCompressContent, setCompressContent, true, false),
        KIV_ROW(getCompressLevel, setCompressLevel, -1, 1041),
        KIV_ROW(getPrivateKeySearchDir, setPrivateKeySearchDir, "", "t42"),
        KIV_ROW(getPrivateKeyFileSelector, setPrivateKeyFileSelector, "", "t43"),
        KIV_ROW(getUsername, setUsername, "", "t44"),
        KIV_ROW(getPassphrase, setPassphrase, "", "t45"),
        KIV_ROW(getHashphrase, setHashphrase, "", "t46"),
        KIV_ROW(getSshKeyAgent, setSshKeyAgent, true, false),
        KIV_ROW(getPrivateKeyFileBoundSshKeyAgent, setPrivateKeyFileBoundSshKeyAgent, false, true),
        KIV_ROW(isIgnoreCertCNInvalid, setIgnoreCertCNInvalid, false, true),
        KIV_ROW(isIgnoreCertDateAndTimeInvalid, setIgnoreCertDateAndTimeInvalid, false, true),
        KIV_ROW(isIgnoreUnknownCA, setIgnoreUnknownCA, false, true),
        KIV_ROW(isIgnoreRevocation, setIgnoreRevocation, false, true),
        KIV_ROW(isDisableDataIntegrityChecking, setDisableDataIntegrityChecking, false, true),
        KIV_ROW(isAcceptDataIntegrityCheckingOnRejection, setAcceptDataIntegrityCheckingOnRejection, true, false),
        KIV_ROW(getUNCAuthentication, setUNCAuthentication, false, true),
        KIV_ROW(isDisableRateControl, setDisableRateControl, false, true),
        KIV_ROW(isDisableInternalPerformanceProfiling, setDisableInternalPerformanceProfiling, false, true),
        KIV_ROW(isOutOfOrderHeaderMessaging, setOutOfOrderHeaderMessaging, false, true),
        KIV_ROW(isWaitForSecondaryChannelsStarted, setWaitForSecondaryChannelsStarted, false, true),
        KIV_ROW(isSkipChunkSupplier, setSkipChunkSupplier, false, true),
        KIV_ROW(getMultipleConnectionDegreeMaximum, setMultipleConnectionDegreeMaximum, -1, 1061),
        KIV_ROW(getNoEarlierServerCompatibility, setNoEarlierServerCompatibility, false, true),
    };
}

TEST(KivSessionProperties, PlainSettings) { kiv_prop_testing::checkRows(sessionRows()); }

using Ids = std::vector<int32_t>;

Ids encodings(const KivSessionProperties& p) {
    Ids ids;
    for (uint64_t i = 0; i < p.getNumberOfTransportCharacterEncodings(); ++i) {
        ids.push_back(p.getTransportCharacterEncoding(i));
    }
    return ids;
}
Ids digests(const KivSessionProperties& p) {
    Ids ids;
    for (uint64_t i = 0; i < p.getNumberOfDigestMethods(); ++i) ids.push_back(p.getDigestMethod(i));
    return ids;
}
Ids crypts(const KivSessionProperties& p) {
    Ids ids;
    for (uint64_t i = 0; i < p.getNumberOfCryptMethods(); ++i) ids.push_back(p.getCryptMethod(i));
    return ids;
}

std::vector<std::string> keyFiles(const KivSessionProperties& p) {
    std::vector<std::string> files;
    p.resetPrivateKeyFileIterator();
    while (p.hasNextPrivateKeyFile()) files.push_back(p.nextPrivateKeyfile());
    return files;
}

using Modifier = std::tuple<uint8_t, bool, std::string, std::string>;
std::vector<Modifier> modifiers(const KivSessionProperties& p) {
    std::vector<Modifier> out;
    p.resetEnvironmentVariableModifierIterator();
    while (p.hasNextEnvironmentVariableModifier()) {
        Modifier m;
        p.nextEnvironmentVariableModifier(std::get<0>(m), std::get<1>(m), std::get<2>(m), std::get<3>(m));
        out.push_back(m);
    }
    return out;
}

using Request = std::tuple<std::string, std::string, std::string, uint32_t>;
std::vector<Request> requests(const KivSessionProperties& p) {
    std::vector<Request> out;
    p.resetUNCAuthenticationRequestIterator();
    while (p.hasNextUNCAuthenticationRequest()) {
        Request r;
        p.nextUNCAuthenticationRequest(std::get<0>(r), std::get<1>(r), std::get<2>(r), std::get<3>(r));
        out.push_back(r);
    }
    return out;
}

// Everything a record holds beyond its plain settings, for comparing records.
struct Lists {
    std::string host;
    uint16_t port;
    Ids encodings, digests, crypts;
    std::vector<std::string> keyFiles;
    std::vector<Modifier> modifiers;
    std::vector<Request> requests;
    bool operator==(const Lists&) const = default;
};
Lists listsOf(const KivSessionProperties& p) {
    return {p.getHost(), p.getPort(), encodings(p), digests(p), crypts(p), keyFiles(p), modifiers(p), requests(p)};
}

void fill(KivSessionProperties& p) {
    p.setHost("server.example", 2222);
    p.addTransportCharacterEncoding(4);
    p.addDigestMethod(0);
    p.addCryptMethod(21);
    p.addPrivateKeyFile("/home/u/.kiv/id_ed25519");
    p.addPrivateKeyFile("/home/u/.kiv/id_rsa");
    p.addEnvironmentVariableModifier(1, true, "LANG", "C");
    p.addEnvironmentVariableModifier(2, false, "TZ", "UTC");
    p.addUNCAuthenticationRequest("\\\\srv\\a", "alice", "pw-a", 1);
    p.addUNCAuthenticationRequest("\\\\srv\\b", "bob", "pw-b", 2);
}

TEST(KivSessionProperties, NewRecordLists) {
    const KivSessionProperties p;
    EXPECT_EQ(encodings(p), Ids({1}));
    EXPECT_EQ(digests(p), Ids({1, 2}));
    EXPECT_EQ(crypts(p), Ids({1, 2}));
    EXPECT_EQ(p.getHost(), "");
    EXPECT_EQ(p.getPort(), 0);
    EXPECT_FALSE(p.hasPrivateKeyFiles());
    EXPECT_FALSE(p.hasEnvironmentVariableModifiers());
    EXPECT_FALSE(p.hasUNCAuthenticationRequests());
    p.resetPrivateKeyFileIterator();
    EXPECT_FALSE(p.hasNextPrivateKeyFile());
}

TEST(KivSessionProperties, RefusalsLeaveTheRecordAsItWas) {
    const std::vector<std::pair<const char*, std::function<void(KivSessionProperties&)>>> refused = {
        {"addDigestMethod(13)", [](KivSessionProperties& p) { p.addDigestMethod(13); }},
        {"addDigestMethod(-1)", [](KivSessionProperties& p) { p.addDigestMethod(-1); }},
        {"addCryptMethod(22)", [](KivSessionProperties& p) { p.addCryptMethod(22); }},
        {"addCryptMethod(-1)", [](KivSessionProperties& p) { p.addCryptMethod(-1); }},
        {"addTransportCharacterEncoding(0)", [](KivSessionProperties& p) { p.addTransportCharacterEncoding(0); }},
        {"addTransportCharacterEncoding(5)", [](KivSessionProperties& p) { p.addTransportCharacterEncoding(5); }},
        {"setStrictHostKeyChecking(3)", [](KivSessionProperties& p) { p.setStrictHostKeyChecking(3); }},
        {"setStrictHostKeyChecking(-1)", [](KivSessionProperties& p) { p.setStrictHostKeyChecking(-1); }},
        {"setTransportProtocol(0)", [](KivSessionProperties& p) { p.setTransportProtocol(0); }},
        {"setTransportProtocol(4)", [](KivSessionProperties& p) { p.setTransportProtocol(4); }},
    };
    for (const auto& [name, call] : refused) {
        KivSessionProperties p;
        fill(p);
        p.setStrictHostKeyChecking(1);
        p.setTransportProtocol(2);
        const Lists before = listsOf(p);
        EXPECT_THROW(call(p), LuzoIllegalArgumentException) << name;
        EXPECT_EQ(listsOf(p), before) << name;
        EXPECT_EQ(p.getStrictHostKeyChecking(), 1) << name;
        EXPECT_EQ(p.getTransportProtocol(), 2) << name;
    }
}

TEST(KivSessionProperties, IdListsAddOnceInOrderAndReadByIndex) {
    KivSessionProperties p;
    p.addDigestMethod(1);
    EXPECT_EQ(digests(p), Ids({1, 2}));
    p.addDigestMethod(0);
    p.addDigestMethod(12);
    EXPECT_EQ(digests(p), Ids({1, 2, 0, 12}));
    p.addCryptMethod(0);
    p.addCryptMethod(2);
    EXPECT_EQ(crypts(p), Ids({1, 2, 0}));
    p.addTransportCharacterEncoding(4);
    p.addTransportCharacterEncoding(1);
    EXPECT_EQ(encodings(p), Ids({1, 4}));

    EXPECT_FALSE(p.removeDigestMethod(7));
    EXPECT_EQ(digests(p), Ids({1, 2, 0, 12}));
    EXPECT_TRUE(p.removeDigestMethod(2));
    EXPECT_EQ(digests(p), Ids({1, 0, 12}));

    EXPECT_THROW(p.getDigestMethod(p.getNumberOfDigestMethods()), LuzoIllegalArgumentException);
    EXPECT_THROW(p.getCryptMethod(p.getNumberOfCryptMethods()), LuzoIllegalArgumentException);
    EXPECT_THROW(p.getTransportCharacterEncoding(2), LuzoIllegalArgumentException);

    p.clearTransportCharacterEncodings();
    p.clearDigestMethods();
    p.clearCryptMethods();
    EXPECT_EQ(p.getNumberOfTransportCharacterEncodings(), 0u);
    EXPECT_EQ(p.getNumberOfDigestMethods(), 0u);
    EXPECT_EQ(p.getNumberOfCryptMethods(), 0u);
    EXPECT_THROW(p.getTransportCharacterEncoding(0), LuzoIllegalArgumentException);
    EXPECT_THROW(p.getDigestMethod(0), LuzoIllegalArgumentException);
    EXPECT_THROW(p.getCryptMethod(0), LuzoIllegalArgumentException);
}

TEST(KivSessionProperties, RemoveDigestMethodOnTheDefaultList) {
    KivSessionProperties p;
    EXPECT_TRUE(p.removeDigestMethod(2));
    EXPECT_EQ(digests(p), Ids({1}));
}

TEST(KivSessionProperties, KeyFilesWithoutDuplicatesComparedByteForByte) {
    KivSessionProperties p;
    p.addPrivateKeyFile("a");
    p.addPrivateKeyFile("a");
    EXPECT_EQ(keyFiles(p), std::vector<std::string>({"a"}));
    p.addPrivateKeyFile("A");
    p.addPrivateKeyFile("b");
    EXPECT_TRUE(p.hasPrivateKeyFiles());
    EXPECT_EQ(keyFiles(p), std::vector<std::string>({"a", "A", "b"}));
    EXPECT_FALSE(p.hasNextPrivateKeyFile());
    EXPECT_THROW(p.nextPrivateKeyfile(), LuzoIllegalStateException);
}

TEST(KivSessionProperties, ObjectListsKeepDuplicatesInOrder) {
    KivSessionProperties p;
    p.addEnvironmentVariableModifier(3, true, "PATH", "/bin");
    p.addEnvironmentVariableModifier(3, true, "PATH", "/bin");
    p.addEnvironmentVariableModifier(255, false, "", "");
    EXPECT_TRUE(p.hasEnvironmentVariableModifiers());
    EXPECT_EQ(modifiers(p),
              std::vector<Modifier>({{3, true, "PATH", "/bin"}, {3, true, "PATH", "/bin"}, {255, false, "", ""}}));
    EXPECT_FALSE(p.hasNextEnvironmentVariableModifier());

    p.addUNCAuthenticationRequest("\\\\s\\x", "u", "p", 0xFFFFFFFFu);
    p.addUNCAuthenticationRequest("\\\\s\\x", "u", "p", 0xFFFFFFFFu);
    EXPECT_TRUE(p.hasUNCAuthenticationRequests());
    const Request request{"\\\\s\\x", "u", "p", 0xFFFFFFFFu};
    EXPECT_EQ(requests(p), std::vector<Request>({request, request}));
    EXPECT_FALSE(p.hasNextUNCAuthenticationRequest());
}

TEST(KivSessionProperties, NextPastTheEndCopiesNothingOut) {
    KivSessionProperties p;
    p.resetEnvironmentVariableModifierIterator();
    uint8_t command = 9;
    bool overwrite = true;
    std::string name = "kept", value = "kept";
    EXPECT_THROW(p.nextEnvironmentVariableModifier(command, overwrite, name, value), LuzoIllegalStateException);
    EXPECT_EQ(command, 9);
    EXPECT_TRUE(overwrite);
    EXPECT_EQ(name, "kept");

    p.resetUNCAuthenticationRequestIterator();
    std::string path = "kept", user = "kept", password = "kept";
    uint32_t flags = 7;
    EXPECT_THROW(p.nextUNCAuthenticationRequest(path, user, password, flags), LuzoIllegalStateException);
    EXPECT_EQ(path, "kept");
    EXPECT_EQ(flags, 7u);
}

TEST(KivSessionProperties, CopiesAreDeepAndIndependent) {
    KivSessionProperties source;
    fill(source);
    source.setPassphrase("secret");
    const Lists filled = listsOf(source);

    std::unique_ptr<KivSessionProperties> clone(source.createClone());
    KivSessionProperties copied(source);
    KivSessionProperties assigned;
    assigned = source;
    for (KivSessionProperties* target : {clone.get(), &copied, &assigned}) {
        EXPECT_EQ(listsOf(*target), filled);
        EXPECT_EQ(target->getPassphrase(), "secret");
        target->setHost("other", 1);
        target->addDigestMethod(5);
        target->addCryptMethod(7);
        target->addTransportCharacterEncoding(2);
        target->addPrivateKeyFile("c");
        target->addEnvironmentVariableModifier(0, false, "X", "Y");
        target->addUNCAuthenticationRequest("p", "u", "w", 3);
        target->setPassphrase("changed");
    }
    EXPECT_EQ(listsOf(source), filled);
    EXPECT_EQ(source.getPassphrase(), "secret");

    // The copied entries are the target's own: the source may go first.
    KivSessionProperties survivor;
    {
        KivSessionProperties shortLived;
        fill(shortLived);
        survivor = shortLived;
    }
    EXPECT_EQ(listsOf(survivor), filled);
}

TEST(KivSessionProperties, AssignmentReplacesTheObjectLists) {
    KivSessionProperties two;
    two.addUNCAuthenticationRequest("a", "u", "p", 1);
    two.addUNCAuthenticationRequest("b", "u", "p", 2);
    two.addEnvironmentVariableModifier(1, false, "A", "1");
    KivSessionProperties three;
    for (const char* path : {"x", "y", "z"}) {
        three.addUNCAuthenticationRequest(path, "v", "q", 9);
        three.addEnvironmentVariableModifier(2, true, path, path);
        three.addPrivateKeyFile(path);
    }
    three = two;
    EXPECT_EQ(requests(three), std::vector<Request>({{"a", "u", "p", 1}, {"b", "u", "p", 2}}));
    EXPECT_EQ(modifiers(three), std::vector<Modifier>({{1, false, "A", "1"}}));
    EXPECT_FALSE(three.hasPrivateKeyFiles());

    KivSessionProperties none;
    three = none;
    EXPECT_FALSE(three.hasUNCAuthenticationRequests());
    EXPECT_FALSE(three.hasEnvironmentVariableModifiers());
}

TEST(KivSessionProperties, SelfAssignmentChangesNothing) {
    KivSessionProperties p;
    fill(p);
    p.setPassphrase("secret");
    p.setHashphrase("hash");
    const Lists before = listsOf(p);
    KivSessionProperties& self = p;
    p = self;
    EXPECT_EQ(listsOf(p), before);
    EXPECT_EQ(p.getPassphrase(), "secret");
    EXPECT_EQ(p.getHashphrase(), "hash");
    p.setPassphrase(p.getPassphrase());
    EXPECT_EQ(p.getPassphrase(), "secret");
}

// Whether the bytes a text held before a shorter one replaced it in the same buffer are all zero.
bool wipedBehind(const std::string& text, size_t oldLength) {
    const std::string behind(text.data() + text.size() + 1, oldLength - text.size() - 1);
    return behind.find_first_not_of('\0') == std::string::npos;
}

TEST(KivSessionProperties, ReplacedSecretsAreOverwritten) {
    const std::string longSecret = "correct horse battery staple, twice over";
    KivSessionProperties p;
    p.setPassphrase(longSecret);
    p.setHashphrase(longSecret);
    const char* passphraseBuffer = p.getPassphrase().data();
    const char* hashphraseBuffer = p.getHashphrase().data();
    p.setPassphrase("x");
    KivSessionProperties shorter;
    shorter.setHashphrase("y");
    p = shorter;
    // A shorter text reuses the buffer; nothing of the old secret may stay behind it.
    ASSERT_EQ(p.getPassphrase().data(), passphraseBuffer);
    ASSERT_EQ(p.getHashphrase().data(), hashphraseBuffer);
    EXPECT_EQ(p.getPassphrase(), "");
    EXPECT_EQ(p.getHashphrase(), "y");
    EXPECT_TRUE(wipedBehind(p.getPassphrase(), longSecret.size()));
    EXPECT_TRUE(wipedBehind(p.getHashphrase(), longSecret.size()));
}

TEST(KivUNCAuthenticationRequestProperty, ValuesCopiesAndThePasswordWipe) {
    const KivUNCAuthenticationRequestProperty none;
    EXPECT_EQ(none.getPath(), "");
    EXPECT_EQ(none.getUsername(), "");
    EXPECT_EQ(none.getPassword(), "");
    EXPECT_EQ(none.getFlags(), 0u);

    std::unique_ptr<KivUNCAuthenticationRequestProperty> made(
        KivUNCAuthenticationRequestProperty::createInstance("\\\\srv\\share", "alice", "a long password to wipe", 5));
    std::unique_ptr<KivUNCAuthenticationRequestProperty> clone(made->createClone());
    EXPECT_EQ(clone->getPath(), "\\\\srv\\share");
    EXPECT_EQ(clone->getUsername(), "alice");
    EXPECT_EQ(clone->getPassword(), "a long password to wipe");
    EXPECT_EQ(clone->getFlags(), 5u);

    KivUNCAuthenticationRequestProperty& self = *made;
    *made = self;
    EXPECT_EQ(made->getPassword(), "a long password to wipe");
    EXPECT_EQ(made->getFlags(), 5u);

    const char* buffer = made->getPassword().data();
    *made = KivUNCAuthenticationRequestProperty("p", "u", "w", 1);
    ASSERT_EQ(made->getPassword().data(), buffer);
    EXPECT_EQ(made->getPassword(), "w");
    EXPECT_TRUE(wipedBehind(made->getPassword(), 23));
    EXPECT_EQ(made->getFlags(), 1u);
}

TEST(KivEnvironmentVariableModifierProperty, ValuesAndClone) {
    const kiv::_prop::KivEnvironmentVariableModifierProperty none;
    EXPECT_EQ(none.getCommand(), 0);
    EXPECT_FALSE(none.isOverwrite());
    EXPECT_EQ(none.getName(), "");
    EXPECT_EQ(none.getValue(), "");
    std::unique_ptr<kiv::_prop::KivEnvironmentVariableModifierProperty> made(
        kiv::_prop::KivEnvironmentVariableModifierProperty::createInstance(200, true, "HOME", "/h"));
    std::unique_ptr<kiv::_prop::KivEnvironmentVariableModifierProperty> clone(made->createClone());
    EXPECT_EQ(clone->getCommand(), 200);
    EXPECT_TRUE(clone->isOverwrite());
    EXPECT_EQ(clone->getName(), "HOME");
    EXPECT_EQ(clone->getValue(), "/h");
}

}  // namespace
