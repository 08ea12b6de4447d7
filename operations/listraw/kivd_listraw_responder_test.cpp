// The client half of the raw listing driven as the session's receiver thread would drive it:
// what reaches standard output, the path supplier, and that no wait holds a thread for ever.

#include "operations/listraw/kivd_listraw_responder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "driver/kivd_runner.h"
#include "foundation/rt/exceptions.h"
#include "operations/listraw/kivd_listraw_initiator.h"
#include "operations/listraw/kivd_listraw_loader.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "testing/capture_output.h"
#include "testing/kivp_synthetic_clock.h"
#include "testing/operations/listraw/kivd_listraw_test_support.h"

namespace {

using _kiv::driver::listraw::KivdListRawEvent;
using _kiv::driver::listraw::KivdListRawResponder;
using _kiv::driver::listraw::KivdListRawText;
using kivd_listraw_test::ListRawSettings;
using kivd_listraw_test::ResponderAdapter;
using kivd_listraw_test::SessionManager;

using ClientEnds = kivd_text_test::Ends<_kiv::driver::listraw::responder::KivdrListRawEventListener, KivdListRawEvent>;

// One notice of the session, so that a case can be written as a list. Text and line break matter
// for TEXT, the code for EXIT, and FIN uses none of them.
struct Step {
    enum Kind { TEXT, EXIT, FIN } kind;
    std::string text;
    bool lineBreak = false;
    uint16_t exitCode = 0;
};
Step text(const std::string& t, bool lineBreak) { return {Step::TEXT, t, lineBreak, 0}; }
Step exitCode(uint16_t code) { return {Step::EXIT, "", false, code}; }
Step fin() { return {Step::FIN, "", false, 0}; }

class ListRawResponderTest : public ::testing::Test {
protected:
    void load(const ListRawSettings& settings) {
        auto* sessionManager = new SessionManager(settings);
        responder.reset(KivdListRawResponder::load(sessionManager, node, nullptr));
        adapter = sessionManager->responderAdapter;
        responder->setEventListener(&ends);
    }
    void deliver(const Step& step) {
        switch (step.kind) {
            case Step::TEXT: {
                // Just texts use up a sequence number. The record is freed when the case ends, as
                // the session would do, so the responder may not hold on to it.
                std::unique_ptr<KivdListRawText> record(KivdListRawText::createInstance(sequence++, step.text,
                                                                                         step.lineBreak));
                responder->notifyText(record.get());
                break;
            }
            case Step::EXIT:
                responder->notifyRequest(false, step.exitCode);
                break;
            case Step::FIN:
                responder->notifyRequest(true, 0);
                break;
        }
    }
    void TearDown() override {
        // Some tests unload by themselves and some never do; the check avoids a second unload.
        if (responder && responder->getManager().isLoaded()) {
            responder->unload();
        }
        // The responder holds a pointer to ends, which is declared after it and would be destroyed
        // first, so the responder has to go here.
        responder.reset();
    }

    _kiv::node::KivnInitiatorProperties node;
    std::unique_ptr<KivdListRawResponder> responder;
    ResponderAdapter* adapter = nullptr;
    ClientEnds ends;
    uint16_t sequence = 1;
};

TEST_F(ListRawResponderTest, PrintsTextsThenTheExitCodeAfterTheFin) {
    struct Case {
        const char* name;
        bool query;
        std::vector<Step> steps;
        std::string printed;
    };
    // The heading appears with the first text and is left out when there is none. In the first
    // case "b" has no line break, so "c" follows it directly as "bc"; the exit code then comes
    // after an empty line. It is held back until the FIN, so a code that arrives before the last
    // text is still printed at the end.
    const Case cases[] = {
        {"texts, exit code, fin",
         false,
         {text("a", true), text("b", false), text("c", true), exitCode(2), fin()},
         "kiv-ls starts :\na\nbc\n\nExitCode : 2\n"},
        {"no text, exit code 0", false, {exitCode(0), fin()}, "\nExitCode : 0\n"},
        {"fin without exit code", false, {text("x", true), text("y", false), fin()}, "kiv-ls starts :\nx\ny"},
        {"exit code before the last text", false, {text("a", true), exitCode(1), text("b", true), fin()},
         "kiv-ls starts :\na\nb\n\nExitCode : 1\n"},
        {"query mode ends every text", true, {text("a", false), text("b", false), fin()}, "kiv-ls starts :\na\nb\n"},
        {"text with a control character passes to a file unchanged", false, {text("a\x1b[2J", true), fin()},
         "kiv-ls starts :\na\x1b[2J\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ListRawSettings settings;
        settings.query = c.query;
        load(settings);
        kiv_testing::CaptureFd out(1);
        responder->start();
        for (const Step& step : c.steps) {
            deliver(step);
        }
        ASSERT_TRUE(adapter->waitClosed()) << "module 1 finishes once everything is printed";
        // Reports that the client's own FIN has gone out. Together with the server's FIN, already
        // delivered, this lets the operation end.
        EXPECT_TRUE(responder->completeRequest(true));
        responder->unload();
        EXPECT_EQ(out.finish(), c.printed);
        // A listing that failed on the server fails the operation, so the program exits non-zero.
        const bool listingFailed =
            c.printed.find("ExitCode : ") != std::string::npos && c.printed.find("ExitCode : 0") == std::string::npos;
        EXPECT_EQ(ends.completed, listingFailed ? 0 : 1) << "both FINs end the listing";
        EXPECT_EQ(ends.failed, listingFailed ? 1 : 0);
        // A listing the server reports as failed sets this error code on the client, although both
        // sides closed in good order.
        EXPECT_EQ(responder->getErrorCode(), listingFailed ? 0x9005 : 0);
        // Destroyed before the counters are cleared, so nothing is left that could raise them for
        // the next case.
        responder.reset();
        ends.completed = 0;
        ends.failed = 0;
        // Each new responder sees its texts numbered from 1 again.
        sequence = 1;
    }
}

TEST_F(ListRawResponderTest, ASecondExitCodeIsRefusedAndTheFirstStays) {
    load(ListRawSettings());
    kiv_testing::CaptureFd out(1);
    responder->start();
    deliver(exitCode(3));
    // The exception reaches the thread that delivers the notice. It leaves the first code in place
    // and does not stop the receiver, which still takes the FIN and prints 3.
    EXPECT_THROW(deliver(exitCode(4)), luzo::_rt::LuzoIllegalStateException);
    deliver(fin());
    ASSERT_TRUE(adapter->waitClosed());
    responder->unload();
    EXPECT_EQ(out.finish(), "\nExitCode : 3\n");
}

TEST_F(ListRawResponderTest, ModuleFinishedOfTheServerEndsTheTextsButNotTheOperation) {
    ListRawSettings settings;
    load(settings);
    kiv_testing::CaptureFd out(1);
    responder->start();
    deliver(text("t", true));
    // The end of the server's module 2 has no effect on the texts; the notice for module 1 below
    // is what lets the receiver finish.
    responder->notifyRequestModuleFinished(2);
    responder->notifyRequestModuleFinished(1);
    ASSERT_TRUE(adapter->waitClosed());
    responder->unload();
    EXPECT_EQ(out.finish(), "kiv-ls starts :\nt\n");
    EXPECT_EQ(ends.completed + ends.failed, 0) << "only the final request counts for the completion";
    std::lock_guard<std::mutex> lock(adapter->mutex);
    // The client reports its own module 1 as finished in turn. Module 2 is absent because no path
    // supplier was loaded.
    EXPECT_EQ(adapter->modulesFinished, (std::vector<uint8_t> {1}));
}

TEST_F(ListRawResponderTest, NullTextIsRefused) {
    load(ListRawSettings());
    EXPECT_THROW(responder->notifyText(nullptr), luzo::_rt::LuzoNullPointerException);
}

TEST_F(ListRawResponderTest, PathSupplierSendsTheRemainingPathsARefusedOneAgainFirst) {
    ListRawSettings settings;
    settings.paths = {"a"};
    // An unfinished supply makes load create the path supplier. "a" went with the request, so just
    // the paths in supplying are left for it.
    settings.supplyFinished = false;
    settings.supplying = {"b", "c", "d"};
    load(settings);
    ASSERT_TRUE(responder->hasPathSupplier());
    // Counts the attempts for "c" alone. fetch_add returns 0 the first time, so that attempt is
    // turned down and the next one passes.
    std::atomic<int> refusals {0};
    adapter->onPath = [&](const std::string& path) {
        // "c" does not fit the pending request once; the request then leaves.
        if (path == "c" && refusals.fetch_add(1) == 0) {
            std::lock_guard<std::mutex> lock(adapter->mutex);
            // Marks the request as full and waiting to leave. The notification wakes the sender
            // thread below, which is waiting for this flag.
            adapter->pending = true;
            adapter->cond.notify_all();
            return false;
        }
        std::lock_guard<std::mutex> lock(adapter->mutex);
        adapter->pending = false;
        return true;
    };
    // Stands for the session's sender: once it has taken the pending request there is room again,
    // and the supplier can offer "c" a second time.
    std::thread sender([&] {
        // The sender takes the pending request after a while.
        adapter->waitFor([&] { return adapter->pending; });
        std::lock_guard<std::mutex> lock(adapter->mutex);
        adapter->pending = false;
    });
    responder->start();
    // Waits for both marks, since the supplier closes the paths and reports its end in separate
    // steps.
    ASSERT_TRUE(adapter->waitFor([&] { return adapter->pathsFinished && !adapter->modulesFinished.empty(); }));
    // Joined before the mutex is taken, because the sender needs that same mutex to finish.
    sender.join();
    std::lock_guard<std::mutex> lock(adapter->mutex);
    // "c" appears once and in its place: the refused attempt was not recorded, and "d" did not
    // overtake it.
    EXPECT_EQ(adapter->paths, (std::vector<std::string> {"b", "c", "d"}));
    EXPECT_EQ(adapter->modulesFinished, (std::vector<uint8_t> {2})) << "module 2 tells the peer it has finished";
}

TEST_F(ListRawResponderTest, AFullQueueHoldsNotifyTextInRoundsUntilModuleOnePrints) {
    kiv_testing::KivpSyntheticClock clock;
    load(ListRawSettings());
    kiv_testing::CaptureFd out(1);
    // 0x10000 is 65536 characters, enough for this one text to fill the queue. It is still
    // accepted, and the next text finds no room.
    const std::string big(0x10000, 'x');
    deliver(text(big, false));
    std::atomic<bool> started {false};
    // The responder is started from within the first wait. Until then nothing empties the queue,
    // so the second text has to wait, and the flag proves that it did.
    clock.setWaitHook([&] {
        if (!started.exchange(true)) {
            responder->start();
        }
        std::this_thread::yield();
    });
    deliver(text("tail", true));
    EXPECT_TRUE(started.load()) << "the second text waited for room";
    deliver(fin());
    ASSERT_TRUE(adapter->waitClosed());
    responder->unload();
    // The hook refers to the local flag, which is destroyed before the clock, so it is taken out
    // while the flag still exists.
    clock.setWaitHook(nullptr);
    EXPECT_EQ(out.finish(), "kiv-ls starts :\n" + big + "tail\n");
    // Besides the modules' own idle pauses, which now wait on their wakeup, the text waited for
    // room in rounds of 64 ms.
    size_t roomWaits = 0;
    for (long long wait : clock.waits()) {
        // Shorter waits are idle pauses of the modules and say nothing about room. The waits are
        // in microseconds, so 64000 is the 64 ms round.
        if (wait <= ::_kiv::driver::KivdRunner::MAXIMUM_IDLE_SLEEP_) continue;
        EXPECT_EQ(wait, 64000);
        ++roomWaits;
    }
    EXPECT_GT(roomWaits, 0u);
}

TEST_F(ListRawResponderTest, AnAbortReleasesABlockedNotifyText) {
    kiv_testing::KivpSyntheticClock clock;
    load(ListRawSettings());
    // The responder is never started here, so no module will make room and the abort is the one
    // thing that can free the second text.
    deliver(text(std::string(0x10000, 'x'), false));
    std::atomic<bool> waiting {false};
    clock.setWaitHook([&] {
        waiting = true;
        std::this_thread::yield();
    });
    // Delivered on a thread of its own, as this call blocks until the abort comes from the test's
    // thread.
    std::thread receiver([&] { deliver(text("dropped", true)); });
    // Without this the abort could come before the text waits, and the release would go untested.
    while (!waiting.load()) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(responder->abort(0xBFFB, false));
    // That this join returns is the point of the test: the blocked call came back without an
    // exception and without its text being queued for printing.
    receiver.join();
    clock.setWaitHook(nullptr);
    EXPECT_EQ(responder->getManager().getReasonAborting(), 0xBFFB);
    std::lock_guard<std::mutex> lock(adapter->mutex);
    EXPECT_EQ(adapter->resets, (std::vector<uint16_t> {0xBFFB}));
}

TEST_F(ListRawResponderTest, AbortedReceiverEndsWith254AndUnloadJoinsBothThreads) {
    ListRawSettings settings;
    settings.supplyFinished = false;
    load(settings);
    kiv_testing::CaptureFd out(1);
    // Aborted before the start, so both modules begin on an operation that is already over and
    // must end by themselves. The unfinished supply in the settings is what gives the responder
    // its second thread.
    EXPECT_TRUE(responder->abort(0xA001, true));
    responder->start();
    ASSERT_TRUE(adapter->waitClosed());
    responder->unload();
    EXPECT_EQ(out.finish(), "") << "an abort prints nothing";
    EXPECT_TRUE(responder->getManager().getProperties().getNumberOfPaths() == 0);
}

TEST_F(ListRawResponderTest, PeerResetAndTransportLossFailTheOperation) {
    load(ListRawSettings());
    // A reset from the peer ends the operation at once, with the peer's code as the reason.
    responder->notifySignal(true, 0x9F01);
    EXPECT_EQ(ends.failed, 1);
    EXPECT_EQ(ends.reason, 0x9F01);
    EXPECT_EQ(adapter->closed, 1);
    responder.reset();

    load(ListRawSettings());
    responder->notifyTransportIntoUnavailable();
    EXPECT_EQ(responder->getErrorCode(), 0xBFFC);
    EXPECT_EQ(adapter->aborted, 1);
    // The counter runs on from the first half of the test: one failure from the peer's reset and
    // one from the lost transport.
    EXPECT_EQ(ends.failed, 2);
}

TEST(ListRawLoader, BuildsTheHalfOfTheRoleAndRefusesNulls) {
    _kiv::node::KivnInitiatorProperties node;
    _kiv::driver::listraw::KivdListRawInitiator* initiator = nullptr;
    KivdListRawResponder* responder = nullptr;
    // Refused before either half is built, so both output pointers are still null for the second
    // call.
    EXPECT_THROW(_kiv::driver::listraw::KivdListRawLoader::load(nullptr, node, nullptr, &initiator, &responder),
                 luzo::_rt::LuzoNullPointerException);
    auto* sessionManager = new SessionManager(ListRawSettings());
    _kiv::driver::listraw::KivdListRawLoader::load(sessionManager, node, nullptr, &initiator, &responder);
    // The loader hands over ownership through the raw pointer, so it is wrapped before any check
    // can leave the test. Default settings ask for the client role, and the initiator pointer
    // stays null.
    std::unique_ptr<KivdListRawResponder> built(responder);
    EXPECT_EQ(initiator, nullptr);
    ASSERT_NE(responder, nullptr);
    EXPECT_TRUE(built->isPerforming());
}

}  // namespace
