// The local copy over the real loop-back channel: two real sessions negotiate against each other
// and each loads its half, here a recording double that drives or answers the real adapters.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "foundation/rt/exceptions.h"
#include "protocol/session/kivn_exception.h"
#include "testing/kivp_log_capture.h"
#include "testing/transfer/point/kivn_transfer_point_test_support.h"
#include "transfer/point/kivn_in_point_transfer.h"
#include "transfer/point/kivn_transfer_event_listeners.h"
#include "transfer/point/kivn_transfer_factory.h"
#include "transfer/point/kivn_transfer_listeners.h"

namespace {

using namespace kiv_testing::transfer_point;
using _kiv::node::KivnInPointTransfer;
using _kiv::node::KivnInitiatorTransferProperties;
using _kiv::node::KivnPoint;
using kiv_testing::KivdtInitiatorDouble;
using kiv_testing::KivdtResponderDouble;

class InPointTest : public TransferPointTest {
protected:
    void SetUp() override {
        TransferPointTest::SetUp();
        std::filesystem::create_directories(tmp.file("dst"));
        node.setDestination(tmp.file("dst"));
        node.addSource(tmp.write("a.txt", "alpha"));
        node.addCharacterTransferEncoding("UTF8");
        node.addCryptMethod("PLAIN");
        node.setTransportTimeout(5);
        // As the library's properties give it: no run-time limit.
        node.setRunTimeLimitation(-1);
    }

    std::unique_ptr<KivnPoint> build() {
        return std::unique_ptr<KivnPoint>(_kiv::node::KivnTransferFactory::build(node, nullptr, nullptr));
    }

    KivnInitiatorTransferProperties node;
    kiv_testing::KivdtiEntries entries;
};

// The sending double queues one file request, then its module's end and the FIN.
void runOneFile(KivdtInitiatorDouble& sending, SessionDriver* driver,
                std::unique_ptr<_kiv::driver::transfer::initiator::KivdtiFile>& entry,
                std::function<void()> first = nullptr) {
    sending.performing = true;
    sending.onStart = [&sending, driver, &entry, first] {
        if (first) {
            first();
        }
        auto* adapter = driver->getInitiator();
        ASSERT_TRUE(adapter->requestFileRequestToPreConfirm(entry.get(), true, false, false, 0));
        adapter->flushFileRequestsToPreConfirm();
        ASSERT_TRUE(adapter->requestModuleFinished(4));
        sending.finish();
    };
}

TEST_F(InPointTest, BothHalvesRunOverTheLoopBackChannelAndEndWell) {
    std::unique_ptr<_kiv::driver::transfer::initiator::KivdtiFile> entry;
    kiv_testing::KivdtiFileFacts facts;
    facts.specifier = "a.txt";
    facts.sequence = 7;
    facts.fileSize = 5;
    entry = entries.make(facts);
    installLoaders(halves, nullptr, [](KivdtResponderDouble& receiving) { receiving.performing = true; });
    std::unique_ptr<KivnPoint> point = build();
    ASSERT_TRUE(point);
    ASSERT_NE(dynamic_cast<KivnInPointTransfer*>(point.get()), nullptr);
    ASSERT_EQ(halves.sending.size(), 1U);
    ASSERT_EQ(halves.receiving.size(), 1U);
    // The serving side loaded first, on its own thread.
    ASSERT_EQ(kiv_testing::kivdtLoadCalls().size(), 2U);
    EXPECT_FALSE(kiv_testing::kivdtLoadCalls()[0].sending);
    EXPECT_TRUE(kiv_testing::kivdtLoadCalls()[1].sending);
    KivdtInitiatorDouble& sending = *halves.sending[0];
    KivdtResponderDouble& receiving = *halves.receiving[0];
    runOneFile(sending, halves.sendingDrivers[0], entry);
    // Each half got the failed-file listener of its side.
    EXPECT_NE(sending.eventListener, nullptr);
    EXPECT_NE(receiving.eventListener, nullptr);

    point->execute();

    const auto requests = receiving.fileRequests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].sequence, 7U);
    EXPECT_EQ(requests[0].path, "a.txt");
    EXPECT_TRUE(requests[0].preConfirm);
    EXPECT_EQ(receiving.record.starting("notifyRequestModuleFinished").size(), 1U);
    EXPECT_EQ(receiving.record.starting("notifyRequestModuleFinished")[0], "notifyRequestModuleFinished(4)");
    EXPECT_EQ(receiving.record.starting("notifyRequest(1)").size(), 1U);
    EXPECT_EQ(sending.record.starting("completeRequest(1)").size(), 1U);
    EXPECT_EQ(sending.record.starting("notifyRequest(1)").size(), 1U);
    EXPECT_EQ(sending.lifecycle.starting("unload").size(), 1U);
    EXPECT_EQ(receiving.lifecycle.starting("unload").size(), 1U);
    EXPECT_EQ(point->getExitCode(), 0);
    // Shutting down again finds nothing left to do.
    point->shutdown();
    EXPECT_EQ(sending.lifecycle.starting("unload").size(), 1U);
}

TEST_F(InPointTest, ASignalInTheLoopStopsBothHalvesOnceWithTheStopReason) {
    kiv_testing::KivdtiFileFacts facts;
    facts.specifier = "a.txt";
    std::unique_ptr<_kiv::driver::transfer::initiator::KivdtiFile> entry = entries.make(facts);
    installLoaders(halves);
    std::unique_ptr<KivnPoint> point = build();
    KivdtInitiatorDouble& sending = *halves.sending[0];
    KivdtResponderDouble& receiving = *halves.receiving[0];
    // The signal arrives while the copy runs; the half ends its operation on the wire as it would
    // after the abort.
    runOneFile(sending, halves.sendingDrivers[0], entry, [] { _kiv_std_signal_manager_record_signal(SIGINT); });
    point->execute();
    EXPECT_EQ(sending.lifecycle.starting("abort"), std::vector<std::string>{"abort(40957,0)"});
    EXPECT_EQ(receiving.lifecycle.starting("abort"), std::vector<std::string>{"abort(40957,0)"});
    EXPECT_EQ(point->getExitCode(), 0x9FFD);
}

// The result is read from the bound halves; no run is needed to see how it is made.
TEST_F(InPointTest, TheResultPrefersTheSendingHalfAndReportsAFailedFile) {
    struct Case {
        uint16_t sending;
        uint16_t receiving;
        uint16_t failedFile;
        uint16_t expected;
    };
    for (const Case& c : {Case{0, 0xA00D, 0, 0xA00D}, Case{0xB001, 0xA00D, 0, 0xB001}, Case{0, 0, 0, 0},
                          Case{0, 0, 0xA00D, 0xA00D}, Case{0xA013, 0, 0, 0xA013}}) {
        installLoaders(halves);
        std::unique_ptr<KivnPoint> point = build();
        KivdtInitiatorDouble& sending = *halves.sending[0];
        halves.sending[0]->errorCode = c.sending;
        halves.receiving[0]->errorCode = c.receiving;
        if (c.failedFile != 0) {
            // A file the sending side reported as failed through the listener it was handed.
            auto* listener = static_cast<_kiv::node::KivnTransferInitiatorEventListener*>(sending.eventListener);
            _kiv::driver::transfer::initiator::KivdtiFileEvent failed(c.failedFile);
            listener->fileOnError(failed);
        }
        EXPECT_EQ(point->getExitCode(), c.expected) << c.sending << " " << c.receiving << " " << c.failedFile;
        point.reset();
        halves.sending.clear();
        halves.receiving.clear();
    }
    // Directories left out count as success when synchronising.
    node.setCopyMode(KivnInitiatorTransferProperties::COPY_MODE_TYPE::SYNC);
    installLoaders(halves);
    std::unique_ptr<KivnPoint> point = build();
    halves.sending[0]->errorCode = 0xA013;
    EXPECT_EQ(point->getExitCode(), 0);
}

TEST_F(InPointTest, AnUnknownDigestFailsBeforeAnyThreadStarts) {
    installLoaders(halves);
    node.addDigestMethod("NO-SUCH-DIGEST");
    try {
        build();
        ADD_FAILURE() << "built with an unknown digest";
    } catch (const _kiv::node::KivnException& e) {
        EXPECT_NE(dynamic_cast<const luzo::_rt::LuzoIllegalArgumentException*>(&e.getCause()), nullptr) << e.what();
    }
    EXPECT_TRUE(kiv_testing::kivdtLoadCalls().empty());
}

TEST_F(InPointTest, AFailedServingLoadIsLoggedAndFailsTheBuild) {
    installLoaders(halves);
    // The receiving load gives nothing: the factory raises, the serving thread logs it.
    kiv_testing::kivdtResponderLoader() = nullptr;
    kiv_testing::KivpLogCapture log;
    try {
        build();
        ADD_FAILURE() << "built without a serving half";
    } catch (const _kiv::node::KivnException& e) {
        EXPECT_NE(std::string(e.what()).find("No server session was initialized."), std::string::npos) << e.what();
    }
    EXPECT_TRUE(log.contains("Loading a file transfer driver at server side was failed. "));
    EXPECT_TRUE(halves.sending.empty());
}

TEST_F(InPointTest, AClientFailureAfterTheServingThreadStartedEndsThatThread) {
    installLoaders(halves);
    // The client's own load fails after both negotiations: the serving half was loaded and goes
    // with the point; the sanitizers see no thread or object left behind.
    kiv_testing::kivdtInitiatorLoader() = []() -> _kiv::driver::transfer::KivdtInitiator_* {
        throw luzo::_rt::LuzoSecurityException("test", __LINE__, "refused");
    };
    EXPECT_THROW(build(), _kiv::node::KivnException);
    EXPECT_EQ(halves.receiving.size(), 1U);
}

TEST_F(InPointTest, AnAbortGoesToBothHalvesAndTheLibrarysAbortStopsToo) {
    installLoaders(halves);
    std::unique_ptr<KivnPoint> point = build();
    KivdtInitiatorDouble& sending = *halves.sending[0];
    KivdtResponderDouble& receiving = *halves.receiving[0];
    point->abort(0xBFFB);
    point->onAbort(0x9FFD);
    EXPECT_EQ(sending.lifecycle.starting("abort"), (std::vector<std::string>{"abort(49147,0)", "abort(40957,0)"}));
    EXPECT_EQ(receiving.lifecycle.starting("abort"), (std::vector<std::string>{"abort(49147,0)", "abort(40957,0)"}));
    EXPECT_EQ(point->getExitCode(), 0xBFFB);
    EXPECT_THROW(point->getSequence(), luzo::_rt::LuzoUnsupportedOperationException);
    EXPECT_EQ(point->getType(), 1);
}

}  // namespace
