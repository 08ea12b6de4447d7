/*
 * Tests the file events and the logging listeners of both the sending and the receiving side. One
 * typed test runs a single table of flag combinations against both event classes, which therefore
 * have to code operation and referent types alike. The listener tests run each callback in their
 * tables through linesOf, which captures the log, and compare the whole output with one expected
 * line. A changed wording, a missing line or an extra line all fail.
 */
#include "transfer/initiator/kivdti_event_listener.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/kivp_log_capture.h"
#include "transfer/responder/kivdtr_event_listener.h"

namespace {

using _kiv::driver::transfer::KivdtEvent;
using _kiv::driver::transfer::initiator::KivdtiEvent;
using _kiv::driver::transfer::initiator::KivdtiEventListenerImpl;
using _kiv::driver::transfer::initiator::KivdtiFileEvent;
using _kiv::driver::transfer::initiator::KivdtiSyncFileEvent;
using _kiv::driver::transfer::responder::KivdtrEvent;
using _kiv::driver::transfer::responder::KivdtrEventListenerImpl;
using _kiv::driver::transfer::responder::KivdtrFileEvent;
using _kiv::driver::transfer::responder::KivdtrSyncFileEvent;

// An empty fixture that only carries the event class into the test as TypeParam. Each listed class
// needs the setValues overload and the getters the test uses.
template <typename Event>
class FileEventCodingTest : public ::testing::Test {};
using FileEvents = ::testing::Types<KivdtiFileEvent, KivdtrFileEvent>;
// The suite has to be registered with its types before the first TYPED_TEST that names it.
TYPED_TEST_SUITE(FileEventCodingTest, FileEvents);

TYPED_TEST(FileEventCodingTest, OperationAndReferentTypesComeFromTheFlags) {
    // The expected codes are plain numbers, not the classes' constants, so changing a constant's
    // value fails here. For the operation 1 is a file, 2 entering and 3 leaving a directory; for
    // the referent 1 is no directory, 2 a directory, 4 a device and 5 special.
    struct Case {
        bool enter, exit, link, directory, device, special;
        uint8_t operation, referent;
    };
    // The last row shows that the link flag leaves the referent alone: link and directory together
    // still give operation 1 and referent 2.
    const Case cases[] = {
        {false, false, false, false, false, false, 1, 1},  // a plain file
        {true, false, false, true, false, false, 2, 2},    // directory entered, performed as a directory
        {false, true, false, true, false, false, 3, 2},    // directory left
        {true, true, false, false, false, false, 2, 1},    // entered wins over left
        {false, false, true, false, true, false, 1, 4},    // a device sent as a link stays a device
        {false, false, false, false, false, true, 1, 5},
        {false, false, false, true, true, true, 1, 4},     // device before special before directory
        {false, false, true, true, false, false, 1, 2},
    };
    for (const Case& c : cases) {
        // A new event for each row, so no value carries over from the row before.
        TypeParam event;
        // An event that was never filled reads 0, which is none of the operation codes.
        EXPECT_EQ(event.getOperationType(), 0);
        // The three paths and the numbers all differ, so two swapped arguments would show up. The
        // 10 is not checked in this loop, because the two classes name the getter for it
        // differently.
        event.setValues(3, 42, c.enter, c.exit, c.link, c.directory, c.device, c.special, "/n/p", "/src/p", "p",
                        0xA001, 1000, 10, 400);
        EXPECT_EQ(event.getOperationType(), c.operation);
        EXPECT_EQ(event.getFileReferentType(), c.referent);
        EXPECT_EQ(event.getPerformAsLink(), c.link);
        EXPECT_EQ(event.getSourceIndex(), 3U);
        EXPECT_EQ(event.getSequence(), 42U);
        EXPECT_EQ(event.getPath(), "/n/p");
        EXPECT_EQ(event.getSourcePath(), "/src/p");
        EXPECT_EQ(event.getDestinationPath(), "p");
        EXPECT_EQ(event.getReason(), 0xA001);
        EXPECT_EQ(event.getSize(), 1000);
        EXPECT_EQ(event.getResumePosition(), 400);
    }
    // Checks the progress value through each class's own getter, getSizeReadOrWrittenReceived for
    // sending and getSizeWritten for receiving. Size and resume position are 0, so 77 and 88 can
    // only come from the progress argument. The block names both classes, so it runs the same way
    // for each type of the suite.
    KivdtiFileEvent sending;
    sending.setValues(0, 1, false, false, false, false, false, false, "", "", "", 0, 0, 77, 0);
    EXPECT_EQ(sending.getSizeReadOrWrittenReceived(), 77);
    KivdtrFileEvent receiving;
    receiving.setValues(0, 1, false, false, false, false, false, false, "", "", "", 0, 0, 88, 0);
    EXPECT_EQ(receiving.getSizeWritten(), 88);
}

// Runs each call with the log captured and gives back the lines it wrote.
std::vector<std::string> linesOf(const std::function<void()>& call) {
    // Captures only while this object lives, so each call to linesOf starts with its own set of
    // lines.
    kiv_testing::KivpLogCapture log;
    LUZOLogEnableVerbose();
    // The verbose level is global to the process, so it is saved here and put back after the call;
    // verbose logging is then switched off.
    const uint8_t verboseLevel = LUZOLogGetVerboseLevel();
    // fileOnRead writes to the verbose log, so its line would be missing from the capture if the
    // level were too low.
    LUZOLogSetVerboseLevel(LUZO_LOG_LEVEL_TRACE);
    call();
    LUZOLogSetVerboseLevel(verboseLevel);
    LUZOLogDisableVerbose();
    return log.taken();
}

// The table has a row for each callback in the header's lists: 4 for the run, 15 for files and 7
// for syncs, 26 in all. It is written by hand, so a new callback needs a new row.
TEST(KivdtiEventListenerImplTest, WritesOneDebugLinePerEvent) {
    KivdtiEventListenerImpl listener;
    // Passed to the callbacks that ignore their argument; onFailed gets its own event with a
    // reason to print.
    KivdtiEvent run;
    KivdtEvent failed;
    failed.setValues(0xA003);
    KivdtiFileEvent file;
    // The path differs from the source and destination paths, so the expected /d/f shows which one
    // is logged. The progress of 64 differs from the size of 9 for the same reason.
    file.setValues(0, 5, false, false, false, false, false, false, "/d/f", "/s/f", "f", 0x2C0A, 9, 64, 0);
    KivdtiSyncFileEvent sync;
    sync.setValues(6, "gone", 0x8002);
    struct Case {
        std::function<void()> call;
        const char* line;
    };
    // The lambdas hold the listener and the events by reference, so those have to stay declared
    // ahead of the table in the same scope.
    const Case cases[] = {
        {[&] { listener.onBegin(run); }, "on_begin ..."},
        {[&] { listener.onListed(run); }, "on_listed ..."},
        {[&] { listener.onCompleted(run); }, "on_completed ..."},
        {[&] { listener.onFailed(failed); }, "on_failed A003 ..."},
        {[&] { listener.fileOnWaiting(file); }, "file_on_waiting 5, /d/f ..."},
        {[&] { listener.fileOnPreConfirming(file); }, "file_on_pre_confirming 5, /d/f ..."},
        {[&] { listener.fileOnPreConfirmed(file); }, "file_on_pre_confirmed 5, /d/f ..."},
        {[&] { listener.fileOnConfirming(file); }, "file_on_confirming 5, /d/f ..."},
        {[&] { listener.fileOnAccepted(file); }, "file_on_accepted 5, /d/f ..."},
        {[&] { listener.fileOnTransfer(file); }, "file_on_transfer 5, /d/f ..."},
        {[&] { listener.fileOnRead(file); }, "file_on_read 5, /d/f, 64 ..."},
        {[&] { listener.fileOnReadFinished(file); }, "file_on_read_finished 5, /d/f ..."},
        {[&] { listener.fileOnSupplyFinished(file); }, "file_on_supply_finished 5, /d/f ..."},
        {[&] { listener.fileOnWStartReceived(file); }, "file_on_write_start_received 5, /d/f ..."},
        {[&] { listener.fileOnWrittenReceived(file); }, "file_on_written_received 5, /d/f, 64 ..."},
        {[&] { listener.fileOnWFinReceived(file); }, "file_on_write_fin_received 5, /d/f ..."},
        {[&] { listener.fileOnCompleted(file); }, "file_on_completed 5, /d/f ..."},
        {[&] { listener.fileOnRejected(file); }, "file_on_rejected 5, /d/f, reason=2C0A ..."},
        {[&] { listener.fileOnError(file); }, "file_on_error 5, /d/f, reason=2C0A ..."},
        {[&] { listener.syncFileOnWaiting(sync); }, "sync_file_on_waiting 6, gone ..."},
        {[&] { listener.syncFileOnConfirming(sync); }, "sync_file_on_confirming 6, gone ..."},
        {[&] { listener.syncFileOnConfirmed(sync); }, "sync_file_on_confirmed 6, gone ..."},
        {[&] { listener.syncFileOnSyncing(sync); }, "sync_file_on_syncing 6, gone ..."},
        {[&] { listener.syncFileOnCompleted(sync); }, "sync_file_on_completed 6, gone, reason=8002 ..."},
        {[&] { listener.syncFileOnRejected(sync); }, "sync_file_on_rejcected 6, gone, reason=8002 ..."},
        {[&] { listener.syncFileOnError(sync); }, "sync_file_on_error 6, gone, reason=8002 ..."},
    };
    // Comparing with a vector of one line makes a callback that logs nothing, or logs twice, fail
    // as well as one with the wrong text.
    for (const Case& c : cases) {
        EXPECT_EQ(linesOf(c.call), std::vector<std::string> {c.line});
    }
}

TEST(KivdtrEventListenerImplTest, WritesOneDebugLinePerEvent) {
    KivdtrEventListenerImpl listener;
    KivdtrEvent run;
    KivdtEvent failed;
    failed.setValues(0x9FFD);
    KivdtrFileEvent file;
    // The top bit is set to show that sequences are printed unsigned: 0x80000001 has to appear as
    // 2147483649, where a signed 32-bit print would give a negative number.
    file.setValues(0, 0x80000001U, false, false, false, false, false, false, "/dst/f", "f", "/dst/f", 0xAFFE, 9, 32,
                   0);
    // This event and the next differ in the flag that syncFileOnCompleted prints: false here gives
    // deleted=0, true below gives deleted=1.
    KivdtrSyncFileEvent kept;
    kept.setValues(0x80000002U, "old", false, 0x0000);
    KivdtrSyncFileEvent refused;
    // Carries a reason as well, which the accepted, rejected and error lines print as 8004, while
    // the completed line shows only the flag.
    refused.setValues(0x80000003U, "keep", true, 0x8004);
    struct Case {
        std::function<void()> call;
        const char* line;
    };
    // Written bytes appear as 32, the progress argument, and not as the file size of 9.
    const Case cases[] = {
        {[&] { listener.onBegin(run); }, "on_begin ..."},
        {[&] { listener.onFailed(failed); }, "on_failed 9FFD ..."},
        {[&] { listener.fileOnWaiting(file); }, "file_on_waiting 2147483649, /dst/f ..."},
        {[&] { listener.fileOnTransfer(file); }, "file_on_transfer 2147483649, /dst/f ..."},
        {[&] { listener.fileOnWritten(file); }, "file_on_written 2147483649, /dst/f, 32 ..."},
        {[&] { listener.fileOnFinReceived(file); }, "file_on_fin_received 2147483649, /dst/f ..."},
        {[&] { listener.fileOnWriteFinished(file); }, "file_on_write_finished 2147483649, /dst/f ..."},
        {[&] { listener.fileOnCompleted(file); }, "file_on_completed 2147483649, /dst/f ..."},
        {[&] { listener.fileOnRejected(file); }, "file_on_rejected 2147483649, /dst/f, reason=AFFE ..."},
        {[&] { listener.fileOnError(file); }, "file_on_error 2147483649, /dst/f, reason=AFFE ..."},
        {[&] { listener.syncFileOnWaiting(kept); }, "sync_file_on_waiting 2147483650, old ..."},
        {[&] { listener.syncFileOnConfirming(kept); }, "sync_file_on_confirming 2147483650, old ..."},
        {[&] { listener.syncFileOnAccepted(refused); }, "sync_file_on_accepted 2147483651, keep, reason=8004 ..."},
        {[&] { listener.syncFileOnSyncing(kept); }, "sync_file_on_syncing 2147483650, old ..."},
        {[&] { listener.syncFileOnCompleted(kept); }, "sync_file_on_completed 2147483650, old, deleted=0 ..."},
        {[&] { listener.syncFileOnCompleted(refused); }, "sync_file_on_completed 2147483651, keep, deleted=1 ..."},
        {[&] { listener.syncFileOnRejected(refused); }, "sync_file_on_rejected 2147483651, keep, reason=8004 ..."},
        {[&] { listener.syncFileOnError(refused); }, "sync_file_on_error 2147483651, keep, reason=8004 ..."},
    };
    // Each row runs under its own capture, so a line left by one callback cannot satisfy the next.
    for (const Case& c : cases) {
        EXPECT_EQ(linesOf(c.call), std::vector<std::string> {c.line});
    }
}

}  // namespace
