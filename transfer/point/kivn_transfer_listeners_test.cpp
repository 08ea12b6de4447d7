/*
 * Checks the wrappers and bundles by calling them directly, with no transfer running. File results
 * are fed to both sides to test which reason is kept, and recording listeners and a captured log
 * show who heard an event. Other tests count rings of the end bell, report failures from two
 * threads at once, and look at what the bundles store. The bundle tests use made-up addresses for
 * borrowed objects, which works because those are compared and not called.
 */
#include "transfer/point/kivn_transfer_listeners.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "testing/kivp_log_capture.h"
#include "testing/transfer/kivdt_recording_listener.h"

namespace {

using ::_kiv::driver::transfer::initiator::KivdtiFileEvent;
using ::_kiv::driver::transfer::initiator::KivdtiSyncFileEvent;
using ::_kiv::driver::transfer::responder::KivdtrFileEvent;
using ::_kiv::driver::transfer::responder::KivdtrSyncFileEvent;
using ::_kiv::node::KivnTransferHandlers;
using ::_kiv::node::KivnTransferInitiatorEventListener;
using ::_kiv::node::KivnTransferListeners;
using ::_kiv::node::KivnTransferResponderEventListener;

// The three ways a file can end, each standing for one of the wrapper's recording callbacks.
enum class Result { COMPLETED, REJECTED, ERROR };

// Event cannot be deduced from the arguments, so calls name both types. One function thus serves
// both sides, whose event classes are unrelated in name but are built from a reason alike.
template <typename Wrapper, typename Event>
void deliver(Wrapper& wrapper, Result result, uint16_t reason) {
    Event event(reason);
    switch (result) {
        case Result::COMPLETED: wrapper.fileOnCompleted(event); break;
        case Result::REJECTED: wrapper.fileOnRejected(event); break;
        case Result::ERROR: wrapper.fileOnError(event); break;
    }
}

// One sequence of file results and the reason file expected after the last of them.
struct ReasonCase {
    const char* name;
    bool directoriesOmittedIsSuccess;
    std::vector<std::pair<Result, uint16_t>> results;
    uint16_t reasonFile;
};

// A reason is a failure when bit 15 is set: 0x2FFF has it clear and leaves 0, while 0xA002 has it
// set and is kept. The sequences try 0xAFFF both before and after another failure, because only
// its place in the order decides whether it stays.
const std::vector<ReasonCase> REASON_CASES = {
    {"no_failure", false, {{Result::COMPLETED, 0x0000}, {Result::REJECTED, 0x2FFF}}, 0x0000},
    {"over_limit_keeps_earlier", false,
     {{Result::COMPLETED, 0x0000}, {Result::ERROR, 0xA002}, {Result::ERROR, 0xAFFF}}, 0xA002},
    {"over_limit_alone", false, {{Result::REJECTED, 0xAFFF}}, 0xAFFF},
    {"last_failure_wins", false, {{Result::ERROR, 0xA002}, {Result::REJECTED, 0xA005}}, 0xA005},
    {"failure_after_over_limit", false, {{Result::ERROR, 0xAFFF}, {Result::ERROR, 0xA002}}, 0xA002},
    {"omitted_with_flag", true, {{Result::REJECTED, 0xA013}}, 0x0000},
    {"omitted_without_flag", false, {{Result::REJECTED, 0xA013}}, 0xA013},
    {"omitted_with_flag_keeps_earlier", true, {{Result::ERROR, 0xA002}, {Result::COMPLETED, 0xA013}}, 0xA002},
};

TEST(KivnTransferEventListenerTest, ReasonFileRuleOnBothSides) {
    for (const ReasonCase& c : REASON_CASES) {
        SCOPED_TRACE(c.name);
        // New wrappers for every case, since a recorded reason is not cleared. No caller listener
        // is needed to record one.
        KivnTransferInitiatorEventListener initiator(c.directoriesOmittedIsSuccess, nullptr, false);
        KivnTransferResponderEventListener responder(c.directoriesOmittedIsSuccess, nullptr, false);
        // In over_limit_keeps_earlier, 0x0000 is skipped, 0xA002 is stored and 0xAFFF finds it
        // there and returns, so 0xA002 is left.
        for (const auto& [result, reason] : c.results) {
            deliver<KivnTransferInitiatorEventListener, KivdtiFileEvent>(initiator, result, reason);
            deliver<KivnTransferResponderEventListener, KivdtrFileEvent>(responder, result, reason);
        }
        EXPECT_EQ(initiator.getReasonFile(), c.reasonFile);
        EXPECT_EQ(responder.getReasonFile(), c.reasonFile);
        // File results go to the reason file alone; the general reason stays at its initial 0.
        EXPECT_EQ(initiator.getReason(), 0);
        EXPECT_EQ(responder.getReason(), 0);
    }
}

TEST(KivnTransferEventListenerTest, ProgressAndSyncFileEventsRecordNothing) {
    kiv_testing::KivdtiRecordingListener caller;
    KivnTransferInitiatorEventListener initiator(false, &caller, false);
    // A failure reason on purpose: 0xA002 would be recorded if it came with a file result, so a 0
    // afterwards shows that the kind of event matters.
    KivdtiFileEvent file(0xA002);
    initiator.fileOnWaiting(file);
    initiator.fileOnTransfer(file);
    KivdtiSyncFileEvent sync(0xA002);
    // An error on a deletion is only forwarded, and a rejected one can do no more than count a
    // reached limit.
    initiator.syncFileOnError(sync);
    initiator.syncFileOnRejected(sync);
    EXPECT_EQ(initiator.getReasonFile(), 0);
    EXPECT_EQ(initiator.getReasonSyncFile(), 0);
    EXPECT_EQ(initiator.getReason(), 0);
    // Two file events and two deletion events, forwarded although nothing was recorded.
    EXPECT_EQ(caller.record.size(), 4u);

    KivnTransferResponderEventListener responder(false, nullptr, false);
    KivdtrSyncFileEvent rsync(0xA002);
    responder.syncFileOnError(rsync);
    responder.syncFileOnAccepted(rsync);
    EXPECT_EQ(responder.getReasonFile(), 0);
    EXPECT_EQ(responder.getReasonSyncFile(), 0);
}

TEST(KivnTransferEventListenerTest, DefaultListenerFirstThenCallerUnlessReplaced) {
    struct Case {
        bool withCaller;
        bool replaceDefault;
        bool defaultSees;
    };
    // All four combinations. The default is silent in just one, where a caller is present and asks
    // to replace it.
    for (const Case& c : {Case{false, false, true}, Case{false, true, true}, Case{true, false, true},
                          Case{true, true, false}}) {
        SCOPED_TRACE(testing::Message() << "caller=" << c.withCaller << " replace=" << c.replaceDefault);
        // Made anew for each case, so a line logged in an earlier case cannot satisfy this one.
        kiv_testing::KivpLogCapture log;
        kiv_testing::KivdtrRecordingListener caller;
        KivnTransferResponderEventListener responder(false, c.withCaller ? &caller : nullptr, c.replaceDefault);
        KivdtrFileEvent event(0xA002);
        responder.fileOnWriteFinished(event);
        responder.fileOnError(event);
        // The default listener is seen through what it logs, as the wrapper gives no access to it.
        EXPECT_EQ(log.contains("file_on_write_finished"), c.defaultSees);
        EXPECT_EQ(log.contains("file_on_error"), c.defaultSees);
        if (c.withCaller) {
            // Asserting the size first keeps the two index accesses below within bounds.
            const auto events = caller.record.events();
            ASSERT_EQ(events.size(), 2u);
            EXPECT_EQ(events[0].first, "fileOnWriteFinished");
            EXPECT_EQ(events[1].first, "fileOnError");
            EXPECT_EQ(events[1].second, 0xA002);
        }
        // Replacing the default never stops the wrapper keeping the reason.
        EXPECT_EQ(responder.getReasonFile(), 0xA002);
    }
}

TEST(KivnTransferEventListenerTest, OnlyTheEndOfEachRunRingsTheBellAndTheCallerStillHearsIt) {
    kiv_testing::KivdtiRecordingListener sendingCaller;
    kiv_testing::KivdtrRecordingListener receivingCaller;
    KivnTransferInitiatorEventListener sending(false, &sendingCaller, true);
    KivnTransferResponderEventListener receiving(false, &receivingCaller, true);
    ::_kiv::driver::KivdWakeup bell;
    // One bell serves both sides, so its count is the sum of the ends of both runs.
    sending.setEndBell(&bell);
    receiving.setEndBell(&bell);
    ::_kiv::driver::transfer::KivdtEvent event;
    // Only a run's end rings; each end once.
    sending.onBegin(event);
    sending.onListed(event);
    receiving.onBegin(event);
    EXPECT_EQ(bell.seen(), 0u);
    sending.onCompleted(event);
    EXPECT_EQ(bell.seen(), 1u);
    // A failed run rings just as a completed one does, taking the count from 1 to 2.
    receiving.onFailed(event);
    EXPECT_EQ(bell.seen(), 2u);
    EXPECT_EQ(sendingCaller.record.events().back().first, "onCompleted");
    EXPECT_EQ(receivingCaller.record.events().back().first, "onFailed");
    // Taken off, nothing rings.
    sending.setEndBell(nullptr);
    // A null bell stops the ringing but not the forwarding.
    receiving.setEndBell(nullptr);
    sending.onFailed(event);
    receiving.onCompleted(event);
    EXPECT_EQ(bell.seen(), 2u);
}

TEST(KivnTransferEventListenerTest, ConcurrentFailuresLeaveOneWhole) {
    // Each thread's reasons differ in both bytes, so a torn store would show as a mixture.
    const uint16_t reasons[2] = {0xA1B2, 0xC3D4};
    for (int round = 0; round < 20; ++round) {
        // With no caller listener, the default one stays in use even though replaceDefault is
        // true.
        KivnTransferInitiatorEventListener wrapper(false, nullptr, true);
        kiv_testing::KivdtiRecordingListener caller;
        // A second wrapper with a caller counts forwarded events separately from the reason under
        // test.
        KivnTransferInitiatorEventListener forwarding(false, &caller, true);
        std::vector<std::thread> threads;
        for (uint16_t reason : reasons) {
            // The reason is captured by value because the loop variable is gone when the next turn
            // begins, while the thread may still be running.
            threads.emplace_back([&, reason] {
                for (int i = 0; i < 2000; ++i) {
                    KivdtiFileEvent event(reason);
                    // Each thread reports its own failure before its first 0xAFFF, so some failure
                    // is always recorded by then and 0xAFFF can never be the value left.
                    wrapper.fileOnError(event);
                    KivdtiFileEvent over(0xAFFF);
                    wrapper.fileOnRejected(over);
                    forwarding.fileOnError(event);
                }
            });
        }
        // Joined before reading, so that every report is in and the result is final.
        for (std::thread& t : threads) t.join();
        const uint16_t got = wrapper.getReasonFile();
        EXPECT_TRUE(got == reasons[0] || got == reasons[1]) << std::hex << got;
        // Two threads with 2000 forwarded errors each; an event lost or doubled under concurrency
        // would change the sum.
        EXPECT_EQ(caller.record.size(), 4000u);
    }
}

TEST(KivnTransferListenersTest, BundleAlwaysWrapsBothSidesAndKeepsTheRest) {
    kiv_testing::KivdtiRecordingListener initiatorCaller;
    // Distinct made-up addresses, so a pointer stored in the wrong place shows up in the
    // comparisons.
    auto* outputI = reinterpret_cast<KivnTransferListeners::InitiatorOutputListener*>(0x10);
    auto* outputR = reinterpret_cast<KivnTransferListeners::ResponderOutputListener*>(0x20);
    auto* connection = reinterpret_cast<KivnTransferListeners::ConnectionListener*>(0x30);
    // The first true counts omitted directories as success; the last two flags replace the default
    // on the sending side and keep it on the receiving side.
    std::unique_ptr<KivnTransferListeners> bundle(KivnTransferListeners::createInstance(
        true, &initiatorCaller, nullptr, outputI, outputR, nullptr, connection, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, true, false));
    ASSERT_NE(bundle->getInitiatorEventListener(), nullptr);
    // Present although the receiving side was given no caller listener.
    ASSERT_NE(bundle->getResponderEventListener(), nullptr);
    EXPECT_EQ(bundle->getInitiatorOutputListener(), outputI);
    EXPECT_EQ(bundle->getResponderOutputListener(), outputR);
    EXPECT_EQ(bundle->getConnectionEventListener(), connection);
    EXPECT_EQ(bundle->getAuthenticationEventListener(), nullptr);

    // The flag reaches both wrappers.
    KivdtiFileEvent omitted(0xA013);
    // 0xA013 would be kept as a failure without the flag, so a 0 on both sides shows that each
    // wrapper received it.
    bundle->getInitiatorEventListener()->fileOnRejected(omitted);
    KivdtrFileEvent romitted(0xA013);
    bundle->getResponderEventListener()->fileOnRejected(romitted);
    EXPECT_EQ(bundle->getInitiatorEventListener()->getReasonFile(), 0);
    EXPECT_EQ(bundle->getResponderEventListener()->getReasonFile(), 0);
    // The caller heard the rejection even though its reason was not recorded.
    EXPECT_EQ(initiatorCaller.record.size(), 1u);
    bundle.reset();
    EXPECT_EQ(initiatorCaller.record.size(), 1u);  // the caller's listener outlives the bundle untouched
}

TEST(KivnTransferListenersTest, HandlerBundleHasNoProxyHandler) {
    // Each argument gets its own value, so swapping the sides of a pair of the same type would be
    // noticed.
    auto* overwriteI = reinterpret_cast<KivnTransferHandlers::OverwriteHandler*>(0x1);
    auto* overwriteR = reinterpret_cast<KivnTransferHandlers::OverwriteHandler*>(0x2);
    auto* filterI = reinterpret_cast<KivnTransferHandlers::FileFilterHandler*>(0x3);
    auto* filterR = reinterpret_cast<KivnTransferHandlers::FileFilterHandler*>(0x4);
    auto* parser = reinterpret_cast<KivnTransferHandlers::OutputParser*>(0x5);
    auto* passphrase = reinterpret_cast<KivnTransferHandlers::PassphraseInputHandler*>(0x6);
    std::unique_ptr<KivnTransferHandlers> handlers(
        KivnTransferHandlers::createInstance(overwriteI, overwriteR, filterI, filterR, parser, nullptr, passphrase,
                                             nullptr));
    EXPECT_EQ(handlers->getInitiatorOverwriteConfirmationEventHandler(), overwriteI);
    EXPECT_EQ(handlers->getResponderOverwriteConfirmationEventHandler(), overwriteR);
    EXPECT_EQ(handlers->getInitiatorTransferFileFilterEventHandler(), filterI);
    EXPECT_EQ(handlers->getResponderTransferFileFilterEventHandler(), filterR);
    EXPECT_EQ(handlers->getOutputParser(), parser);
    EXPECT_EQ(handlers->getPassphraseInputEventHandler(), passphrase);
    // There is no argument to set this one, so it is null for any transfer bundle.
    EXPECT_EQ(handlers->getWebSocketProxyAuthHandler(), nullptr);
}

}  // namespace
