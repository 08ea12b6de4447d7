/*
 * Checks the session properties as a store of negotiated and configured values: what a setter
 * keeps, what it refuses, and what it writes to the log. Most tests use a default-constructed
 * object, while those that need user prompts or connection settings go through createInstance with
 * initiator node properties. Scripted handlers play the part of the user and record what they were
 * asked. Several tests run a table of cases, with a fresh object for each row so that no state
 * passes between rows.
 */
#include "protocol/session/kivp_session_properties.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "testing/kivp_log_capture.h"

namespace {

using _kiv::proto::KivpSessionProperties;
using _kiv::proto::KivpSessionSecondaryChannelServiceProperties;
using _kiv::proto::interaction::KivpPassphraseInputEvent;
using _kiv::proto::interaction::KivpPassphraseInputEventResponse;
using _kiv::proto::interaction::KivpUsernameInputEvent;
using _kiv::proto::interaction::KivpUsernameInputEventResponse;

// Counts matching lines, not matches: a line that holds the text twice still adds 1.
size_t countLines(const kiv_testing::KivpLogCapture& capture, const std::string& text) {
    size_t n = 0;
    for (const std::string& line : capture.taken()) {
        n += line.find(text) != std::string::npos ? 1 : 0;
    }
    return n;
}

// Packs a version into one byte with the revision in the low three bits, so 3.1 becomes 3 * 8 + 1
// = 25 and 2.3 becomes 19. Comparing the bytes therefore compares the number first and the
// revision second. The revision must stay within 0 to 7, or it would spill into the number.
uint8_t version(uint8_t number, uint8_t revision) { return static_cast<uint8_t>((number << 3) | revision); }

// Answers the user name prompt from a script and records the host it was asked about. Without an
// answer it returns null, which the properties treat as no response from the user.
class ScriptedUsernameHandler : public _kiv::proto::interaction::handler::KivpUsernameInputEventHandler {
public:
    // Left unset, this means no response at all, which is different from an answer that is an
    // empty name.
    std::optional<std::string> answer;
    std::string seenHost;

protected:
    // A new response is created for each call and the pointer is handed to the caller, so the
    // handler keeps nothing of it.
    KivpUsernameInputEventResponse* _createPerform(const KivpUsernameInputEvent& event) override {
        seenHost = event.getHostname();
        return answer ? KivpUsernameInputEventResponse::createInstance(*answer) : nullptr;
    }
};

// The counterpart for pass phrases. It records the identity and both prompt texts, so a test can
// tell what the properties passed on from what they held back.
class ScriptedPassphraseHandler : public _kiv::proto::interaction::handler::KivpPassphraseInputEventHandler {
public:
    std::optional<std::string> answer;
    std::string seenHost, seenUser, seenPrompt, seenPrePrompt;

protected:
    KivpPassphraseInputEventResponse* _createPerform(const KivpPassphraseInputEvent& event) override {
        // The fields are recorded before the answer is looked at, so they can be checked even when
        // the prompt gets no response.
        seenHost = event.getHostname();
        seenUser = event.getUsername();
        seenPrompt = event.getPromptMessage();
        seenPrePrompt = event.getPrePromptMessage();
        return answer ? KivpPassphraseInputEventResponse::createInstance(*answer) : nullptr;
    }
};

TEST(KivpSessionPropertiesTest, PeerProtocolVersionOnlyGrows) {
    struct Case {
        // The versions are set in this order on one object; "kept" is the value left at the end,
        // and "lines" holds one entry for each set that was logged.
        std::vector<uint8_t> sets;
        uint8_t kept;
        std::vector<std::string> lines;
    };
    // A lower version is dropped without a log line: 2.3 (19) after 3.1 (25) leaves 3.1. An equal
    // one is dropped too, as the second 2.3 in the last row shows, except while the kept value is
    // 0, where setting 0 again is logged again.
    const std::vector<Case> cases = {
        {{version(3, 1), version(2, 3)}, version(3, 1), {"ver=3.1"}},
        {{version(0, 1)}, version(0, 1), {"ver=0.1"}},
        {{0, 0}, 0, {"ver=0.0", "ver=0.0"}},
        {{version(2, 3), version(2, 3), version(4, 0)}, version(4, 0), {"ver=2.3", "ver=4.0"}},
    };
    for (const Case& c : cases) {
        kiv_testing::KivpLogCapture capture;
        KivpSessionProperties p;
        for (uint8_t v : c.sets) {
            p.setPeerProtocolVersion(v);
        }
        EXPECT_EQ(p.getPeerProtocolVersion(), c.kept);
        std::vector<std::string> lines;
        for (const std::string& line : capture.taken()) {
            // Only lines that start with this text count, and only the rest of them is compared,
            // so other log output cannot disturb the result.
            if (line.rfind("set_peer_proto_ver ", 0) == 0) {
                lines.push_back(line.substr(std::strlen("set_peer_proto_ver ")));
            }
        }
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(KivpSessionPropertiesTest, OptionBits) {
    KivpSessionProperties p;
    p.setOptions(0x80000000U);
    EXPECT_TRUE(p.isNoApplicationIO());
    EXPECT_TRUE(p.hasOptions(0x80000000U));
    // hasOptions() wants every bit it is given: with only the top bit set, asking for that bit
    // together with 0x100000 is false.
    EXPECT_FALSE(p.hasOptions(0x80000000U | 0x100000U));
    // The new bit joins those already set, so the top bit is still there in the next check.
    p.setOptions(0x100000U);
    EXPECT_TRUE(p.hasOptions(0x80000000U | 0x100000U));
    // Only the named bit goes, which leaves 0x100000 in place.
    p.clearOptions(0x80000000U);
    EXPECT_FALSE(p.isNoApplicationIO());
    EXPECT_EQ(p.getOptionsAsInt(), 0x100000U);
    // All bits except the top one are given here, which ties isNoApplicationIO() to bit 31 and to
    // no other.
    p.setOptionsAsInt(0x7FFFFFFFU);
    EXPECT_FALSE(p.isNoApplicationIO());
    p.clearOptions(0xFFFFFFFFU);
    EXPECT_EQ(p.getOptionsAsInt(), 0U);

    // The measurement parameters leave bit 31 alone.
    p.setNoApplicationIO(7, 1ULL << 40, true, false, true, 30);
    EXPECT_FALSE(p.isNoApplicationIO());
    EXPECT_EQ(p.getNoApplicationIONumberOfFiles(), 7U);
    // 1 << 40 does not fit in 32 bits: a size cut to that width would come back as 0.
    EXPECT_EQ(p.getNoApplicationIOFileSize(), 1ULL << 40);
    EXPECT_TRUE(p.isNoApplicationIOUsingSpecialDevices());
    EXPECT_FALSE(p.isNoApplicationIOReadingDevZero());
    EXPECT_TRUE(p.isNoApplicationIOReadingDevZeroViaMmap());
    EXPECT_EQ(p.getNoApplicationIOTimeToMeasureInSec(), 30U);
}

// Four lists share the same contract: entries come back in the order of adding, and an index at or
// past the end throws with a message of its own. The table holds one row for each list, and the
// loop below applies the same checks to all.
TEST(KivpSessionPropertiesTest, OfferedListsReadInOrderAndRefuseIndexesPastTheEnd) {
    struct Case {
        const char* name;
        // The two functions hide the differing setter and getter names and types, so the loop sees
        // only indexes and unsigned values.
        std::function<void(KivpSessionProperties&)> fill;
        std::function<unsigned(const KivpSessionProperties&, size_t)> read;
        std::vector<unsigned> expected;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"encodings",
         [](KivpSessionProperties& p) {
             p.addCharacterTransferEncoding(65001);
             p.addCharacterTransferEncoding(932);
         },
         [](const KivpSessionProperties& p, size_t i) { return unsigned {p.getCharacterTransferEncoding(i)}; },
         {65001, 932},
         "The given index of an encoding is over the number of them saved."},
        {"digests",
         [](KivpSessionProperties& p) {
             p.addMessageDigestAlgorithm(4);
             p.addMessageDigestAlgorithm(2);
         },
         [](const KivpSessionProperties& p, size_t i) { return unsigned {p.getMessageDigestAlgorithm(i)}; },
         {4, 2},
         "The given index of an algorithm of digest is over the number of them saved."},
        {"ciphers",
         [](KivpSessionProperties& p) {
             p.addBlockCipherTransformation(9);
             p.addBlockCipherTransformation(1);
         },
         [](const KivpSessionProperties& p, size_t i) { return unsigned {p.getBlockCipherTransformation(i)}; },
         {9, 1},
         "The given index of a transformation for cipher is over the number of them saved."},
        {"secondary channel services",
         [](KivpSessionProperties& p) {
             std::unique_ptr<KivpSessionSecondaryChannelServiceProperties> entry(
                 KivpSessionSecondaryChannelServiceProperties::createInstance(4, 874, true, false, 0, false, false,
                                                                              1 << 20, "h1", false));
             p.addSecondaryChannelServiceProperties(*entry);
             // The entry was cloned: changing the original afterwards changes nothing kept.
             entry->setup(2, 875, false, true, 65520, false, false, 0, "h2", true);
             // The same object goes in a second time with new values. The list must end up with
             // two different entries, not two views of the last one.
             p.addSecondaryChannelServiceProperties(*entry);
         },
         [](const KivpSessionProperties& p, size_t i) {
             KivpSessionSecondaryChannelServiceProperties out;
             p.querySecondaryChannelServiceProperties(i, out);
             // Folds two fields into one number to fit the table: 874 * 10 + 4 = 8744 for the
             // first entry and 875 * 10 + 2 = 8752 for the second. This stays readable as long as
             // the degree is below 10.
             return unsigned {out.getBasePort()} * 10 + unsigned {out.getMultipleDegree()};
         },
         {8744, 8752},
         "The given index of secondary channel service properties is over the number of them saved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KivpSessionProperties p;
        c.fill(p);
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(c.read(p, i), c.expected[i]);
        }
        // A plain try block is used because the message is compared as well as the type. The
        // ADD_FAILURE line is reached only if the read did not throw.
        try {
            // The size itself is the first index out of range, so this hits the exact edge of the
            // check.
            c.read(p, c.expected.size());
            ADD_FAILURE() << "no exception";
        } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
            EXPECT_EQ(e.getMessage(), c.message);
        }
        // A refused read must leave the list usable.
        EXPECT_EQ(c.read(p, 0), c.expected[0]);
    }
}

TEST(KivpSessionPropertiesTest, QueriedSecondaryChannelServiceCarriesEveryField) {
    KivpSessionProperties p;
    KivpSessionSecondaryChannelServiceProperties entry;
    // Where two neighbouring flags could be mixed up, they differ: wss is true and ws is false.
    // The two ports differ as well, so a swapped argument shows in the checks below.
    entry.setup(3, 874, true, true, 65520, true, false, 4096, "peer", true);
    p.addSecondaryChannelServiceProperties(entry);
    KivpSessionSecondaryChannelServiceProperties out;
    p.querySecondaryChannelServiceProperties(0, out);
    EXPECT_EQ(out.getMultipleDegree(), 3);
    EXPECT_EQ(out.getBasePort(), 874);
    EXPECT_TRUE(out.isTcp());
    EXPECT_TRUE(out.isQwtp());
    EXPECT_EQ(out.getBaseQwtpPort(), 65520);
    EXPECT_TRUE(out.isWss());
    EXPECT_FALSE(out.isWs());
    EXPECT_EQ(out.getRecvBufferSize(), 4096U);
    EXPECT_EQ(out.getHostname(), "peer");
    EXPECT_TRUE(out.isMultiplePortFromBase());
}

TEST(KivpSessionPropertiesTest, SharedKeyIsCopiedReplacedAndTakenOnce) {
    KivpSessionProperties p;
    EXPECT_EQ(p.getSharedKeyPtr(), nullptr);
    uint8_t first[64];
    // The bytes run from 1 to 64, so the first byte of the kept copy must read 1 even after the
    // caller's array is changed.
    for (size_t i = 0; i < sizeof(first); ++i) {
        first[i] = static_cast<uint8_t>(i + 1);
    }
    p.setSharedKey(first, sizeof(first));
    first[0] = 0xEE;  // the properties keep their own copy
    ASSERT_NE(p.getSharedKeyPtr(), nullptr);
    EXPECT_EQ(p.getSharedKeyPtr()[0], 1);
    EXPECT_EQ(p.getSharedKeyLength(), 64);

    const uint8_t second[3] = {7, 8, 9};
    // A shorter key replaces a longer one, and the length has to follow from 64 down to 3. A stale
    // length would let a reader run past the new buffer.
    p.setSharedKey(second, sizeof(second));
    EXPECT_EQ(p.getSharedKeyLength(), 3);
    EXPECT_EQ(std::memcmp(p.getSharedKeyPtr(), second, 3), 0);

    // Taking the key moves ownership to the caller, who frees it as an array; the unique_ptr does
    // that here. The properties are left with no key and a length of 0.
    std::unique_ptr<uint8_t[]> taken(p.takeSharedKeyPtr());
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(std::memcmp(taken.get(), second, 3), 0);
    EXPECT_EQ(p.getSharedKeyLength(), 0);
    // A second take gives null and not the old pointer, so two callers can never both free the
    // same buffer.
    EXPECT_EQ(p.takeSharedKeyPtr(), nullptr);
    EXPECT_EQ(p.getSharedKeyLength(), 0);
}

TEST(KivpSessionPropertiesTest, PeerAddressFormsOnlyIpLengths) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::string text;
    };
    // Addresses of 4 and 16 bytes are turned into text for the log. The 6 byte one is stored
    // unchanged all the same, but has no text form.
    const std::vector<Case> cases = {
        {{127, 0, 0, 1}, "127.0.0.1"},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, "::1"},
        {{1, 2, 3, 4, 5, 6}, ""},
    };
    for (const Case& c : cases) {
        kiv_testing::KivpLogCapture capture;
        KivpSessionProperties p;
        p.setPeerInetAddress(c.bytes.data(), c.bytes.size());
        ASSERT_EQ(p.getPeerInetAddressLength(), c.bytes.size());
        EXPECT_EQ(std::memcmp(p.getPeerInetAddressPtr(), c.bytes.data(), c.bytes.size()), 0);
        std::string line;
        // Should several lines match, the last one is kept.
        for (const std::string& l : capture.taken()) {
            if (l.rfind("set_peer_inet_address done ", 0) == 0) {
                line = l;
            }
        }
        const std::string prefix = "set_peer_inet_address done " + std::to_string(c.bytes.size()) + ", ";
        EXPECT_EQ(line.rfind(prefix, 0), 0U) << line;
        // The text is the last field of the line. An address holds no comma, so the last ", "
        // marks where it begins, and the 2 skips that separator.
        EXPECT_EQ(line.substr(line.rfind(", ") + 2), c.text) << line;
        if (c.text.empty()) {
            // With no text form the field before the last is printed as a null pointer, so a
            // length the formatting does not know shows in the log and does not fail the setter.
            EXPECT_NE(line.find(", (nil), "), std::string::npos) << line;
        }
    }
    KivpSessionProperties p;
    const uint8_t kept[4] = {10, 0, 0, 1};
    p.setPeerInetAddress(kept, 4);
    // Both refused calls come after a good one: the arguments are checked before the kept address
    // is given up, so its length is still 4 afterwards.
    EXPECT_THROW(p.setPeerInetAddress(nullptr, 4), luzo::_rt::LuzoNullPointerException);
    EXPECT_THROW(p.setPeerInetAddress(kept, 0), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(p.getPeerInetAddressLength(), 4U);
}

TEST(KivpSessionPropertiesTest, LoginUsernameDescription) {
    struct Case {
        std::string user, module;
        bool space;
        std::string expected;
    };
    // The flag decides only the space before the bracket: "alice [pam]" with it and "alice[pam]"
    // without.
    const std::vector<Case> cases = {
        {"", "pam", true, "anonymous [pam]"},   {"", "pam", false, "anonymous[pam]"},
        {"alice", "pam", true, "alice [pam]"},  {"alice", "pam", false, "alice[pam]"},
        {"", "", true, "anonymous"},            {"bob", "", true, "bob"},
    };
    for (const Case& c : cases) {
        KivpSessionProperties p;
        p.setUsername(c.user);
        p.setAuthModuleName(c.module);
        // The output string starts with old content, so appending instead of overwriting would
        // show. The same text must come back both as the return value and in this argument.
        std::string out = "left over";
        EXPECT_EQ(p.queryLoginUsernameDescription(out, c.space), c.expected);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(KivpSessionPropertiesTest, RequestUsernameKeepsTheNameWithoutAnAnswer) {
    kiv_testing::KivpLogCapture capture;
    // The handler lives on the stack and its address is passed in, so the properties only borrow
    // it. Declared before them, it is destroyed after them.
    ScriptedUsernameHandler handler;
    _kiv::node::KivnInitiatorProperties node;
    std::unique_ptr<KivpSessionProperties> p(KivpSessionProperties::createInstance(1, &handler, nullptr, node));
    p->setRemoteHostname("server.example");
    p->setUsername("previous");
    // No answer is scripted yet, so the handler returns null: the earlier name stays, and a log
    // line tells why nothing changed.
    p->requestUsername();
    EXPECT_EQ(p->getUsername(), "previous");
    EXPECT_EQ(handler.seenHost, "server.example");
    EXPECT_TRUE(capture.contains("The response of entering user name was not found."));

    handler.answer = "alice";
    p->requestUsername();
    EXPECT_EQ(p->getUsername(), "alice");
}

// Covers both forms of the request: with prompt texts and the identity left out, and with no
// arguments, where host and user name are passed to the handler.
TEST(KivpSessionPropertiesTest, RequestPassphrasePassesIdentityUnlessLeftOut) {
    kiv_testing::KivpLogCapture capture;
    ScriptedPassphraseHandler handler;
    _kiv::node::KivnInitiatorProperties node;
    std::unique_ptr<KivpSessionProperties> p(KivpSessionProperties::createInstance(1, nullptr, &handler, node));
    p->setRemoteHostname("server.example");
    p->setUsername("alice");
    p->setPassphrase("old secret");

    handler.answer = "new secret";
    // The third argument holds back the host and the user name, which say nothing about a local
    // key file; the prompt texts still reach the handler.
    p->requestPassphrase("Key pass phrase:", "For ~/.ssh/id_rsa", true);
    EXPECT_EQ(p->getPassphrase(), "new secret");
    EXPECT_EQ(handler.seenHost, "");
    EXPECT_EQ(handler.seenUser, "");
    EXPECT_EQ(handler.seenPrompt, "Key pass phrase:");
    EXPECT_EQ(handler.seenPrePrompt, "For ~/.ssh/id_rsa");

    // Back to no response. The request that follows must leave "new secret" in place and not clear
    // it.
    handler.answer.reset();
    p->requestPassphrase();
    EXPECT_EQ(p->getPassphrase(), "new secret");
    EXPECT_EQ(handler.seenHost, "server.example");
    EXPECT_EQ(handler.seenUser, "alice");
    EXPECT_EQ(handler.seenPrompt, "");
    EXPECT_TRUE(capture.contains("The response of entering pass phrase was not found."));
    // Both pass phrases contain the word "secret", so this one search shows that neither the
    // replaced nor the current one reached the log.
    for (const std::string& line : capture.taken()) {
        EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    }

    p->erasePassphrase();
    EXPECT_TRUE(p->getPassphrase().empty());
}

TEST(KivpSessionPropertiesTest, ExportAndImportAreRefused) {
    kiv_testing::KivpLogCapture capture;
    KivpSessionProperties p;
    // A null filter will do, because both calls refuse with an exception whatever they are given.
    EXPECT_THROW(p.exportViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
    EXPECT_THROW(p.importViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
    // Each refused call leaves one line, 2 in all.
    EXPECT_EQ(countLines(capture, "Internal error."), 2U);
}

// Sets the connection values on the initiator node first and then creates the properties from it,
// since createInstance is where they are carried over. Nearly all values are distinct, so a value
// that lands in the wrong field is noticed.
TEST(KivpSessionPropertiesTest, ClientPropertiesCopyTheNodeConnectionSettings) {
    _kiv::node::KivnInitiatorProperties node;
    node.setPort(874);
    node.setTransportTimeout(60);
    node.setQwtpPort(65520);
    node.setQwtpCongControl("cubic");
    // The buffer sizes are different powers of two, from 1 << 21 for TCP up to 1 << 24 for the
    // extension buffer, so no two can be exchanged unseen.
    node.setQwtpSendingBufferSize(1 << 22);
    node.setQwtpReceivingBufferSize(1 << 23);
    node.setQwtpMss(1400);
    node.setQwtpExtensionBufferSize(1 << 24);
    // A negative value has to survive the copy: kept in an unsigned field, it would come back as a
    // huge rate.
    node.setQwtpTargetThroughput(-1);
    node.setQwtpPaceControl(true);
    node.setTcpCongControl("bbr");
    node.setTcpSocketSendBuffer(1 << 21);
    node.setOutOfOrderHeaderMessaging(true);
    node.setWaitForSecondaryChannelsStarted(true);
    node.setSecondaryChannelConcurrentStartInterval(250);
    node.setWebSocketNoSecure(true);
    node.setWebSocketSecureIgnoreUnknownCA(true);
    node.setWebSocketCAFilePath("/etc/ca.pem");
    node.setWebSocketProxyDirect(true);
    node.setWebSocketProxy("proxy:3128");
    node.setWebSocketProxyBypassList("localhost");
    node.setMultipleConnectionDegreeMaximum(8);

    std::unique_ptr<KivpSessionProperties> p(KivpSessionProperties::createInstance(11, nullptr, nullptr, node));
    EXPECT_EQ(p->getApplicationType(), 11);
    EXPECT_EQ(p->getConnectionPort(), 874);
    EXPECT_EQ(p->getConnectionTimeout(), 60U);
    EXPECT_EQ(p->getConnectionQwtpPort(), 65520);
    EXPECT_EQ(p->getConnectionQwtpCongControl(), "cubic");
    EXPECT_EQ(p->getConnectionQwtpSendingBufferSize(), 1U << 22);
    EXPECT_EQ(p->getConnectionQwtpReceivingBufferSize(), 1U << 23);
    EXPECT_EQ(p->getConnectionQwtpMss(), 1400U);
    EXPECT_EQ(p->getConnectionQwtpExtensionBufferSize(), 1U << 24);
    EXPECT_EQ(p->getConnectionQwtpTargetThroughput(), -1);
    EXPECT_TRUE(p->isConnectionQwtpPaceControl());
    EXPECT_EQ(p->getTcpCongestionControl(), "bbr");
    EXPECT_EQ(p->getTcpSocketSendBuffer(), 1U << 21);
    EXPECT_TRUE(p->isOutOfOrderHeaderMessaging());
    EXPECT_TRUE(p->isWaitForSecondaryChannelsStarted());
    EXPECT_EQ(p->getSecondaryChannelConcurrentStartInterval(), 250U);
    EXPECT_TRUE(p->isWebSocketNoSecure());
    // This flag was not set on the node, while the one for an unknown CA was. Reading them as
    // false and true shows that the two are copied apart.
    EXPECT_FALSE(p->isWebSocketSecureIgnoreCertCNInvalid());
    EXPECT_TRUE(p->isWebSocketSecureIgnoreUnknownCA());
    EXPECT_EQ(p->getWebSocketCAFilePath(), "/etc/ca.pem");
    EXPECT_TRUE(p->getWebSocketProxyDirect());
    EXPECT_EQ(p->getWebSocketProxy(), "proxy:3128");
    EXPECT_EQ(p->getWebSocketProxyBypassList(), "localhost");
    EXPECT_EQ(p->getMultipleConnectionDegreeMaximum(), 8);
    // The certificate checks stay on unless switched off.
    EXPECT_FALSE(p->isIgnoreCertCNInvalid());
    EXPECT_FALSE(p->isIgnoreRevocation());

    // An object built without a node shows the defaults: -1 for the connection degree and 0 for
    // the port. The three containers exist from the start, so callers need not create them first.
    KivpSessionProperties serving;
    EXPECT_EQ(serving.getMultipleConnectionDegreeMaximum(), -1);
    EXPECT_EQ(serving.getConnectionPort(), 0);
    EXPECT_NE(serving.getApplicationAttributes(), nullptr);
    EXPECT_NE(serving.getEnvironmentVariableModifierSetAsResponse(), nullptr);
    EXPECT_NE(serving.getUNCAuthenticationRequests(), nullptr);
}

TEST(KivpSessionPropertiesTest, NegotiatedValuesGoTogether) {
    KivpSessionProperties p;
    // Values that belong together are set in one call, so a digest is never left with the length
    // of another.
    p.setMessageDigset(4, 256);
    // The flags alternate true, false, true here, and true, true, false for the cipher, so header,
    // content message and content flags can be told apart when read back.
    p.setCompressor(1, 6, true, false, true);
    p.setBlockCipherTransformation(9, true, true, false);
    // The notify values gather over calls instead of replacing each other: 0x0002 and 0x0100 give
    // 0x0102, and the flags 0x80 and 0x40 give 0xC0.
    p.addCompressorLevelToNotify(0x0002);
    p.addCompressorLevelToNotify(0x0100);
    p.addCompressorFlagsToNotify(0x80);
    p.addCompressorFlagsToNotify(0x40);
    EXPECT_EQ(p.getMessageDigestAlgorithm(), 4);
    EXPECT_EQ(p.getMessageDigestLengthInBits(), 256);
    EXPECT_EQ(p.getCompressorAlgorithm(), 1);
    EXPECT_EQ(p.getCompressorLevel(), 6);
    EXPECT_TRUE(p.isHeaderMessageCompression());
    EXPECT_FALSE(p.isContentMessageCompression());
    EXPECT_TRUE(p.isContentCompression());
    EXPECT_EQ(p.getBlockCipherTransformation(), 9);
    EXPECT_TRUE(p.isHeaderMessageSecurity());
    EXPECT_TRUE(p.isContentMessageSecurity());
    EXPECT_FALSE(p.isContentSecurity());
    EXPECT_EQ(p.getCompressorLevelsToNotify(), 0x0102);
    EXPECT_EQ(p.getCompressorFlagsToNotify(), 0xC0);
}

}  // namespace
