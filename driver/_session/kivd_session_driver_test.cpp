#include "driver/_session/kivd_session_driver.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "driver/_session/kivd_session_operation_handler.h"
#include "driver/kivd_wakeup.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/records/kivn_handlers.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "protocol/session/records/kivn_listeners.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "runtime/kiv_exception.h"
#include "runtime/kiv_file.h"
#include "runtime/util/kivu_unique_file_generator.h"
#include "testing/driver/_session/kivd_session_test_support.h"
#include "testing/kivd_test_driver.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_synthetic_clock.h"
#include "testing/temp_dir.h"
#include "transport/kivt_clock.h"

namespace {

using _kiv::driver::_session::KivdSessionDriver;
using _kiv::driver::_session::KivdSessionOperationHandler;
using _kiv::node::KivnHandlers;
using _kiv::node::KivnInitiatorProperties;
using _kiv::node::KivnListeners;
using _kiv::node::KivnResponderProperties;
using _kiv::proto::KivpSessionProperties;

constexpr uint32_t NO_APP_IO = 0x80000000U;

// The real session handler of a loop-back serving side, with its session state set by the test.
class StatedSessionHandler : public _kiv::proto::KivpSessionHandler {
public:
    StatedSessionHandler()
        : KivpSessionHandler(true, new KivpSessionProperties, nullptr, nullptr, true, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr) {}
    void setState(bool isEstablished, bool hasAuthenticationFailed) {
        established = isEstablished;
        authenticationFinished = hasAuthenticationFailed;
        authenticationSucceeded = false;
    }
};
constexpr uint32_t CANONICAL = 0x20000000U;

using kivd_test::TestOperationHandler;
using kivd_test::TestSessionDriver;

KivnInitiatorProperties noApplicationIONode(bool canonical) {
    KivnInitiatorProperties node;
    node.setNoApplicationIO(true, 7, 4096, 30, true, true, false);
    node.setValidateDocumentPointInCanonical(canonical);
    return node;
}

TEST(KivdSessionOperationHandler, SessionLevelOperationOwnsTheSessionOptionWordJoinedOneItsOwn) {
    KivpSessionProperties properties;
    properties.setOptions(0x00000003U);  // left by an earlier operation
    const KivnInitiatorProperties node = noApplicationIONode(true);

    TestOperationHandler sessionLevel(false, 0, 3, false, &properties, nullptr, nullptr, node, nullptr, nullptr);
    EXPECT_EQ(properties.getOptionsAsInt(), NO_APP_IO | CANONICAL);
    EXPECT_EQ(properties.getNoApplicationIONumberOfFiles(), 7U);
    EXPECT_EQ(properties.getNoApplicationIOFileSize(), 4096U);
    EXPECT_EQ(properties.getNoApplicationIOTimeToMeasureInSec(), 30U);
    EXPECT_TRUE(properties.isNoApplicationIOUsingSpecialDevices());
    EXPECT_TRUE(properties.isNoApplicationIOReadingDevZero());
    EXPECT_FALSE(properties.isNoApplicationIOReadingDevZeroViaMmap());
    EXPECT_TRUE(sessionLevel.isValidateDocumentPointInCanonical());
    EXPECT_THROW(sessionLevel._getOptionsAsInt(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(sessionLevel._setOptionsAsInt(1), luzo::_rt::LuzoIllegalStateException);

    // A joined operation never touches the session's word.
    properties.setOptionsAsInt(0x00000001U);
    TestOperationHandler joined(false, 5, 3, false, &properties, nullptr, nullptr, node, nullptr, nullptr);
    EXPECT_EQ(properties.getOptionsAsInt(), 0x00000001U);
    EXPECT_EQ(joined._getOptionsAsInt(), CANONICAL);
    EXPECT_TRUE(joined.isValidateDocumentPointInCanonical());
    joined._setOptions(5, 0x2, true);
    joined._setOptions(5, CANONICAL, false);
    EXPECT_EQ(joined._getOptionsAsInt(), 0x2U);
    EXPECT_FALSE(joined._hasOptions(0x1));
    joined._setOptions(0, 0x4, true);  // sequence 0 names the session's word
    EXPECT_EQ(properties.getOptionsAsInt(), 0x5U);
    EXPECT_EQ(joined._getOptionsAsInt(), 0x2U);

    // A serving side clears the session's word for the session-level operation only.
    const KivnResponderProperties serving;
    TestOperationHandler servingJoined(false, 6, 3, true, &properties, nullptr, nullptr, serving);
    EXPECT_EQ(properties.getOptionsAsInt(), 0x5U);
    TestOperationHandler servingSession(false, 0, 3, true, &properties, nullptr, nullptr, serving);
    EXPECT_EQ(properties.getOptionsAsInt(), 0U);
}

TEST(KivdSessionOperationHandler, BundlesAreOwnedAndAnsweredOrNull) {
    KivpSessionProperties properties;
    auto* listener = reinterpret_cast<KivnListeners::SocketStatisticsListener*>(0x1000);
    auto* passphrase = reinterpret_cast<KivnHandlers::PassphraseInputHandler*>(0x2000);
    const KivnInitiatorProperties node;
    // Deleting the bundles with the handler is checked by the leak sanitizer.
    TestOperationHandler client(false, 1, 3, false, &properties, nullptr, nullptr, node,
                                new KivnListeners(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, listener,
                                                  nullptr, nullptr, nullptr),
                                new KivnHandlers(nullptr, passphrase, nullptr, nullptr));
    EXPECT_EQ(client.getSocketStatisticsListener(), listener);
    EXPECT_EQ(client.getPassphraseInputEventHandler(), passphrase);
    EXPECT_EQ(client.getMessageEventListener(), nullptr);
    EXPECT_EQ(client.getUsernameInputEventHandler(), nullptr);

    TestOperationHandler serving(false, 1, 3, true, &properties, nullptr, nullptr, KivnResponderProperties());
    EXPECT_EQ(serving.getSocketStatisticsListener(), nullptr);
    EXPECT_EQ(serving.getKnownHostsKeyConfirmationEventHandler(), nullptr);
}

TEST(KivdSessionOperationHandler, AbortReasonIsKeptOnlyWhileAuthenticationHasNotFailedAndStampsBareMessages) {
    KivpSessionProperties properties;
    StatedSessionHandler session;
    TestOperationHandler handler(false, 1, 3, false, &properties, &session, nullptr, KivnInitiatorProperties(),
                                 nullptr, nullptr);

    struct Case {
        bool established;
        bool authenticationFailed;
        uint16_t offered;
        uint16_t kept;
    };
    const Case cases[] = {{false, false, 0xA001, 0xA001},
                          {false, true, 0xA002, 0xA001},  // failed authentication of a session not yet up
                          {true, true, 0xA003, 0xA003},
                          {true, false, 0xA004, 0xA004}};
    for (const Case& c : cases) {
        session.setState(c.established, c.authenticationFailed);
        handler._setupAbortReason(c.offered);
        EXPECT_EQ(handler._getAbortReason(), c.kept) << std::hex << c.offered;
    }
    session.setState(false, false);

    std::unique_ptr<_kiv::proto::msg::KivpRequestMessage> bare(_kiv::proto::msg::KivpRequestMessage::createInstance(false));
    std::unique_ptr<_kiv::proto::msg::KivpRequestMessage> zero(_kiv::proto::msg::KivpRequestMessage::createInstance(false));
    std::unique_ptr<_kiv::proto::msg::KivpRequestMessage> own(_kiv::proto::msg::KivpRequestMessage::createInstance(false));
    zero->setAbort(0);
    own->setAbort(0xB001);
    handler._setupAbort(bare.get());
    handler._setupAbort(zero.get());
    handler._setupAbort(own.get());
    handler._setupAbort(nullptr);
    EXPECT_EQ(bare->getAbortReason(), 0xA004);
    EXPECT_EQ(zero->getAbortReason(), 0xA004);
    EXPECT_EQ(own->getAbortReason(), 0xB001);

    handler._loadAbortReason(0);  // nothing stored: messages stay bare
    std::unique_ptr<_kiv::proto::msg::KivpRequestMessage> later(_kiv::proto::msg::KivpRequestMessage::createInstance(false));
    handler._setupAbort(later.get());
    EXPECT_FALSE(later->hasAbort());
}

// Each lifecycle flag rings the adapter's state bell once it is set, so whoever waits for the
// adapter's end wakes then; a bell taken off is rung no more.
TEST(KivdSessionAdapterStateBell, EachLifecycleFlagWakesTheWaiterOnceItIsSet) {
    using kiv_testing::KivdTestAdapter;
    struct Case {
        const char* name;
        std::function<void(KivdTestAdapter&)> set;
        std::function<bool(const KivdTestAdapter&)> isSet;
    };
    const std::vector<Case> cases {
        {"no further notification", [](KivdTestAdapter& a) { a.noFurtherNotification(); },
         [](const KivdTestAdapter& a) { return a.isNotAnyMoreNotificationArizes(); }},
        {"no further requests", [](KivdTestAdapter& a) { a.noFurtherRequests(); },
         [](const KivdTestAdapter& a) { return a.isClosedForFurtherRequests(); }},
        {"no transport work any more", [](KivdTestAdapter& a) { a.noTransportWorkAnyMore(); },
         [](const KivdTestAdapter& a) { return a.isNoTransportWorkAnyMore(); }},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        KivdTestAdapter adapter;
        _kiv::driver::KivdWakeup bell;
        adapter.setStateBell(&bell);
        const uint64_t seen = bell.seen();
        std::atomic<bool> rung {false};
        // Long enough that only the ring ends it within the test.
        std::thread waiter([&] { rung = bell.waitSince(seen, 5000000, _kiv::transport::KivtTimeSource::current()); });
        while (bell._getWaiters() == 0 && bell.seen() == seen) {
            std::this_thread::yield();
        }
        c.set(adapter);
        waiter.join();
        EXPECT_TRUE(rung.load());
        EXPECT_TRUE(c.isSet(adapter));
        adapter.setStateBell(nullptr);
        const uint64_t off = bell.seen();
        cases[(i + 1) % cases.size()].set(adapter);
        EXPECT_EQ(bell.seen(), off);
    }
}

TEST(KivdSessionDriver, ForwardsTheSessionSettingsAndRefusesWithoutCollaborators) {
    KivpSessionProperties properties;
    properties.setNegotiatedProtocolVersion(0x2B);
    properties.setBufferSize(1048576);
    properties.setUsername("kiv");
    properties.setWorkingDirectory("/work");
    const uint8_t key[4] = {1, 2, 3, 4};
    properties.setSharedKey(key, sizeof(key));
    TestOperationHandler handler(false, 5, 3, false, &properties, nullptr, nullptr, KivnInitiatorProperties(),
                                 nullptr, nullptr);
    TestSessionDriver driver(&properties, &handler);

    EXPECT_EQ(driver.getProtocolVersion(), 0x2B);
    EXPECT_EQ(driver.getProtocolVersionNumber(), 0x05);
    EXPECT_EQ(driver.getProtocolVersionRevised(), 0x03);
    EXPECT_EQ(driver.getBufferSize(), 1048576U);
    EXPECT_EQ(driver.getUsername(), "kiv");
    driver.setWorkingDirectory("/elsewhere");
    EXPECT_EQ(properties.getWorkingDirectory(), "/elsewhere");
    EXPECT_EQ(driver.getSharedKeyLength(), 4U);
    std::unique_ptr<uint8_t[]> taken(driver.takeSharedKeyPtr());
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken[3], 4);
    EXPECT_EQ(driver.getSharedKeyPtr(), nullptr);

    TestSessionDriver bare(nullptr, nullptr);
    EXPECT_THROW(bare.getProtocolVersion(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(bare.getBufferSize(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(bare.prepareCallbackResources(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(bare.getCallbackScriptOutputSavedPath(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(bare.createSessionDriverHandle(), luzo::_rt::LuzoIllegalStateException);
    _kiv::_rt::KivFile file(std::string("/data/x"));
    KivdSessionDriver::DOC_RJT_REASON reason = _kiv::driver::KivdDocumentRoot::DOC_RJT_REASON_NONE;
    TestSessionDriver withoutHandler(&properties, nullptr);
    EXPECT_THROW(withoutHandler.acquire(file, _kiv::driver::KivdDocumentRoot::DOC_ACC_READ, reason),
                 luzo::_rt::LuzoIllegalStateException);
}

TEST(KivdSessionDriver, TableIsBuiltWithClosingSignalOnlyForJoinedOperationsOfANewEnoughVersion) {
    struct Case {
        uint16_t sequence;
        uint8_t version;  // number << 3 | revision
        bool closingSignal;
    };
    for (const Case& c : {Case {0, 0x0A, false}, Case {5, 0x0A, true}, Case {5, 0x09, false}}) {
        KivpSessionProperties properties;
        properties.setNegotiatedProtocolVersion(c.version);
        TestOperationHandler handler(false, c.sequence, 3, false, &properties, nullptr, nullptr,
                                     KivnInitiatorProperties(), nullptr, nullptr);
        TestSessionDriver driver(&properties, &handler);
        _KFMP_SESS_DRIVER* table = driver.createSessionDriverHandle();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->adapter, driver.adapter());
        EXPECT_EQ(driver.adapter()->isClosingSignalOnAbort(), c.closingSignal) << c.sequence << "/" << int(c.version);
        // The table is freed by the session driver (the leak sanitizer checks it).
    }
}

TEST(KivdSessionDriver, AcquireFormsAskTheDocumentAreasOrTheSpecificFiles) {
    KivnResponderProperties node;
    node.addDocumentRootProperty("data", false, "/data", 2, false, true, false, false, false);
    KivpSessionProperties properties;
    properties.loadResponderNodeProperties(node);
    TestOperationHandler handler(false, 5, 3, true, &properties, nullptr, nullptr, KivnResponderProperties());
    TestSessionDriver driver(&properties, &handler);
    using Root = _kiv::driver::KivdDocumentRoot;

    struct Case {
        const char* path;
        Root::DOC_ACC access;
        bool allowed;
        Root::DOC_RJT_REASON reason;
    };
    for (const Case& c : {Case {"/data/a", Root::DOC_ACC_READ, true, Root::DOC_RJT_REASON_NONE},
                          Case {"/data/a", Root::DOC_ACC_WRITE, false, Root::DOC_RJT_REASON_ACCESS_DENIED},
                          Case {"/other", Root::DOC_ACC_READ, false, Root::DOC_RJT_REASON_NOT_INCLUDED}}) {
        SCOPED_TRACE(c.path);
        _kiv::_rt::KivFile file {std::string(c.path)};
        Root::DOC_RJT_REASON reason = Root::DOC_RJT_REASON_NONE;
        int32_t expectedReason = 0;
        EXPECT_EQ(driver.acquire(file, c.access, reason), c.allowed);
        EXPECT_EQ(properties.acquire(file, c.access, false, expectedReason), c.allowed);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(reason, expectedReason);
        Root::DOC_RJT_REASON specific = Root::DOC_RJT_REASON_NONE;
        int32_t expectedSpecific = 0;
        EXPECT_EQ(driver.acquireAsSpecificFiles(file, c.access, true, specific),
                  properties.acquireAsSpecificFiles(file, c.access, true, expectedSpecific));
        EXPECT_EQ(specific, expectedSpecific);
    }
}

class KivdCallbackStoreTest : public kiv_testing::TempDirTest {};

// The store takes no new lock file: every name the generator can make in the next seconds is
// already there (the generator names files by the wall-clock millisecond and the process id).
TEST_F(KivdCallbackStoreTest, StoreTakingNoLockFileFailsAfterTenTries) {
    const std::string store = tmp.path() + "/store";
    struct timeval now {};
    ASSERT_EQ(gettimeofday(&now, nullptr), 0);
    const long long first = static_cast<long long>(now.tv_sec) * 1000 + now.tv_usec / 1000 - 1000;
    for (long long ms = first; ms < first + 8000; ms++) {
        const struct timeval at {static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)};
        _kiv::util::KivuUniqueFileGenerator::generate(store, "kiv.cb.", ".param", "taken", false, at);
    }
    KivpSessionProperties properties;
    properties.setCallbackScript(true, "/bin/true", store, false, false, false);
    TestOperationHandler handler(false, 5, 3, true, &properties, nullptr, nullptr, KivnResponderProperties());
    TestSessionDriver driver(&properties, &handler);
    kiv_testing::KivpSyntheticClock clock;
    kiv_testing::KivpLogCapture capture;

    try {
        driver.prepareCallbackResources();
        FAIL() << "prepared";
    } catch (const _kiv::_rt::KivException& e) {
        EXPECT_EQ(e.getMessage(),
                  "Generating a file for parameter file of callback was failed. You could not create a lock file "
                  "after tries in 10 times (at=" + store + ").");
    }
    EXPECT_EQ(clock.sleeps(), std::vector<long long>(10, 16000));
    EXPECT_TRUE(capture.contains("Internal error."));
    EXPECT_EQ(driver.getCallbackScriptParameterOutputLogHandler(), nullptr);
    EXPECT_TRUE(driver.getCallbackScriptParameterSavedPath().empty());
}

// A store that cannot be created is not retried: the generator's I/O failure comes through.
TEST_F(KivdCallbackStoreTest, StoreThatCannotBeCreatedFailsAtOnce) {
    const std::string store = tmp.write("plain", "x") + "/store";
    KivpSessionProperties properties;
    properties.setCallbackScript(true, "/bin/true", store, false, false, false);
    TestOperationHandler handler(false, 5, 3, true, &properties, nullptr, nullptr, KivnResponderProperties());
    TestSessionDriver driver(&properties, &handler);
    kiv_testing::KivpSyntheticClock clock;

    EXPECT_THROW(driver.prepareCallbackResources(), luzo::io::LuzoIOException);
    EXPECT_TRUE(clock.sleeps().empty());
}

TEST_F(KivdCallbackStoreTest, WritableStoreGivesBothFilesAndTheirLogHandlers) {
    KivpSessionProperties properties;
    properties.setCallbackScript(true, "/bin/true", tmp.path(), false, false, false);
    TestOperationHandler handler(false, 5, 3, true, &properties, nullptr, nullptr, KivnResponderProperties());
    TestSessionDriver driver(&properties, &handler);

    driver.prepareCallbackResources();
    const std::string parameters = driver.getCallbackScriptParameterSavedPath();
    const std::string output = driver.getCallbackScriptOutputSavedPath();
    EXPECT_EQ(parameters.rfind(tmp.path() + "/kiv.cb.", 0), 0U) << parameters;
    EXPECT_NE(parameters, output);
    EXPECT_NE(driver.getCallbackScriptParameterOutputLogHandler(), nullptr);
    EXPECT_NE(driver.getCallbackScriptOutputOutputLogHandler(), nullptr);
}

}  // namespace
