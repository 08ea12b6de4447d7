/*
 * Feeds KivdrTransferOutputListenerImpl its callbacks by hand, with no session or transfer behind
 * them, and checks the text left in the output records, the rsync-compatible log, the parameter
 * log and the terminal. Each test opens its handlers in a temporary directory, calls setup before
 * the first event, sends the events and then compares what was written. Where the
 * compatibility-mode logger is needed, a CompatLog is made before the listener is set up and ends
 * before its log is read. The loop-back tests run the same events with the flag off and on, to
 * show which output this half leaves out.
 */
#include "transfer/responder/kivdr_transfer_output_listener_impl.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "foundation/log/luzo_output_log.h"
#include "testing/kiv_terminal_screen.h"
#include "testing/temp_dir.h"
#include "transfer/kivd_transfer_rsync_compatible_log.h"
#include "transfer/responder/kivdtr_properties.h"

namespace {

using _kiv::driver::transfer::responder::KivdrTransferOutputListenerImpl;
using _kiv::driver::transfer::responder::KivdtrProperties;

// Gives a handler back through the log library's own release function instead of delete.
// unique_ptr skips its deleter for a null pointer, so a failed create needs no check here.
struct HandlerRelease {
    void operator()(LUZOLogHandler* handler) const { LUZOLogHandlerRelease(handler); }
};
using Handler = std::unique_ptr<LUZOLogHandler, HandlerRelease>;

// The compatibility-mode logger with its log file, for one block.
class CompatLog {
public:
    CompatLog(const std::string& file, const char* infoWords) {
        // A fatal gtest assertion cannot be used in a constructor, so a failed setup is only
        // recorded and the test goes on to its own checks.
        EXPECT_TRUE(KIVRsyncCompatLogHandlerSetup(file.c_str(), false, KIVRsyncCompatibleLogInfoFlagsLoad(infoWords), 0,
                                                  false, false));
    }
    // Setup and teardown pass no handle between them, so the logger is shared state: each block
    // has to tear it down before the next one sets it up with other words.
    ~CompatLog() { KIVRsyncCompatLogHandlerTeardown(); }
};

class KivdrTransferOutputListenerImplTest : public kiv_testing::TempDirTest {
protected:
    Handler open(const std::string& name) {
        // The check below is not fatal either, because this function returns a value; a test whose
        // handler could not be created goes on with null.
        Handler handler(LUZOLogHandlerCreate(tmp.file(name).c_str(), nullptr, 0, 1, 0, 0));
        EXPECT_NE(handler, nullptr);
        return handler;
    }
    std::string read(const std::string& name) const {
        try {
            return kiv_testing::TempDir::read(tmp.file(name));
        } catch (const std::exception&) {
            // A missing file reads as empty text, so a check that something is absent also passes
            // when no file was written at all.
            return std::string();
        }
    }
};

// Plays one complete write of a 10-byte file from source 0: started, all 10 bytes in one step,
// finished, completed with OK. The path serves for both path arguments, while the specifier is the
// name that the out-format line shows.
void writeOneFile(KivdrTransferOutputListenerImpl& listener, uint32_t sequence, const std::string& path,
                  const std::string& specifier) {
    listener.onFileWriteStarted(0, sequence, path, path, specifier, 10, 0, 0644, 0, 0, 0);
    listener.onFileWritePerformed(0, sequence, path, path, specifier, 10, 0, 10, 10);
    listener.onFileWriteFinished(0, sequence, path, path, specifier, false, false, 10, 0, 10);
    listener.onFileCompleted(0, sequence, "OK", 0, path, path, specifier, "", false, false, 10, 0, 10, false, false,
                             false, false, 0644, 0, 0, 0, nullptr, 0, nullptr);
}

TEST_F(KivdrTransferOutputListenerImplTest, PullingClientWritesRecordsAndTheReceivingOutFormatLines) {
    Handler records = open("pull.out");
    {
        CompatLog compat(tmp.file("pull.log"), "name");
        KivdrTransferOutputListenerImpl listener;
        listener.setup(1, records.get(), nullptr, nullptr, "", "user", false, "%o %n %b", false, 0);
        EXPECT_FALSE(listener.isLoopback());
        writeOneFile(listener, 42, "/dst/report.txt", "./report.txt");
        // The next three events write a record each but no file data, so the out-format line
        // checked further down can come only from report.txt.
        listener.onFileRejected(0, 43, "OK", 0x2C0A, "/dst/b", "/dst/b", "b", "", false, false);
        listener.onSyncFileRejected(44, "NG", 0xA00C, "/dst/c", "/dst/c", "c");
        listener.onSyncFileError(45, "NG", 0xA018, "/dst/d", "/dst/d", "d");
    }
    // Sequences are printed as eight hexadecimal digits, so 42 becomes 0000002A and 45 becomes
    // 0000002D. Entries told through the onSync callbacks carry FS where the others carry FT.
    EXPECT_EQ(read("pull.out"),
              "OK 0000 FT 0000002A /dst/report.txt\n"
              "OK 2C0A FT 0000002B /dst/b\n"
              "NG A00C FS 0000002C /dst/c\n"
              "NG A018 FS 0000002D /dst/d\n");
    // For the format "%o %n %b" the expected line is "recv report.txt 10": the operation word, the
    // specifier without its leading "./", and the 10 bytes written.
    const std::string logged = read("pull.log");
    // "%o" is this side's operation word.
    EXPECT_NE(logged.find("] recv report.txt 10\n"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("send"), std::string::npos) << logged;
}

TEST_F(KivdrTransferOutputListenerImplTest, LoopbackCopyWritesNoOutFormatLineFromThisSide) {
    struct Case {
        const char* format;
        bool loopback;
        bool printed;
    };
    // An early line (at write start, "%n") and a late one (at completion, "%n %b") are both left
    // to the sender in a loop-back copy.
    const Case cases[] = {{"%n", false, true}, {"%n", true, false}, {"%n %b", false, true}, {"%n %b", true, false}};
    int n = 0;
    for (const Case& c : cases) {
        // The counter is raised between the two names, so the first case pairs loop0.log with
        // loop1.out; the names still differ from case to case.
        const std::string log = "loop" + std::to_string(n++) + ".log";
        Handler records = open("loop" + std::to_string(n) + ".out");
        {
            kiv_testing::Screen terminal(0);
            {
                CompatLog compat(tmp.file(log), "name");
                KivdrTransferOutputListenerImpl listener;
                listener.setup(1, records.get(), nullptr, nullptr, "", "user", false, c.format, c.loopback, 0);
                EXPECT_EQ(listener.isLoopback(), c.loopback);
                writeOneFile(listener, 1, "/dst/a.txt", "a.txt");
            }
            // Pushes out what stdio still buffers, so that the text is on the screen before it is
            // finished.
            std::fflush(stdout);
            terminal.finish();
        }
        EXPECT_EQ(read(log).find("] a.txt") != std::string::npos, c.printed) << c.format << ": " << read(log);
    }

    // Loop-back counts only with the compatibility-mode logger set up.
    Handler records = open("native.out");
    KivdrTransferOutputListenerImpl native;
    // Every CompatLog of the loop has ended by now, so the loop-back argument of true must have no
    // effect.
    native.setup(1, records.get(), nullptr, nullptr, "", "user", true, "", true, 0);
    EXPECT_FALSE(native.isLoopback());
}

TEST_F(KivdrTransferOutputListenerImplTest, LoopbackCopyShowsNoProgressFromThisSide) {
    // The sending half of a loop-back copy gets the same moments of each write and shows the
    // frames; this half showing its own as well interleaved two counts on one terminal.
    struct Case {
        const char* words;
        bool loopback;
        bool shown;
    };
    // In rsync's words, progress counts per file and progress2 over the whole transfer; both have
    // to stay quiet in a loop-back copy.
    const Case cases[] = {{"progress", false, true}, {"progress", true, false},
                          {"progress2", false, true}, {"progress2", true, false}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "progress" + std::to_string(n++);
        Handler records = open(name + ".out");
        std::string out;
        {
            kiv_testing::Screen terminal(0);
            {
                CompatLog compat(tmp.file(name + ".log"), c.words);
                KivdrTransferOutputListenerImpl listener;
                listener.setup(1, records.get(), nullptr, nullptr, "", "user", false, "", c.loopback, 0);
                listener.onFileAccepted(0, 1, "/dst/a.txt", "/dst/a.txt", "a.txt", false, false, false, false, false,
                                        false, 10, 0);
                writeOneFile(listener, 1, "/dst/a.txt", "a.txt");
                listener.onFilesListed();
                listener.onFinished(true, 0);
            }
            std::fflush(stdout);
            terminal.finish();
            // Copied out because the screen ends with this block.
            out = terminal.out;
        }
        // The 10 bytes written are the whole file and the whole transfer, so a shown count has to
        // reach 100% for either word.
        EXPECT_EQ(out.find("100%") != std::string::npos, c.shown) << c.words << " loopback " << c.loopback << ": " << out;
        // The record is this side's in either case.
        EXPECT_EQ(read(name + ".out"), "OK 0000 FT 00000001 /dst/a.txt\n") << c.words;
    }
}

TEST_F(KivdrTransferOutputListenerImplTest, DeletionRecordsAndMessagesOfSynchronisation) {
    struct Case {
        const char* words;
        uint16_t reason;
        const char* record;
        const char* message;  // null: none
    };
    // The status word is passed as OK in each case, so the three "v" rows show that the message
    // follows the reason code alone.
    const Case cases[] = {
        {"v", 0x2C0C, "OK 2C0C FS 00000007 /dst/old\n", "deleting old"},
        {"v", 0xA00C, "OK A00C FS 00000007 /dst/old\n", "cannot delete file: old"},
        {"v", 0xA018, "OK A018 FS 00000007 /dst/old\n", "cannot delete non-empty directory: old"},
        {"name", 0x2C0C, "OK 2C0C FS 00000007 /dst/old\n", nullptr},  // without the DEL bit
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string log = "sync" + std::to_string(n) + ".log";
        const std::string out = "sync" + std::to_string(n++) + ".out";
        {
            // Locals end in reverse order: the listener first, then the logger, then the record
            // handler that the listener writes through.
            Handler records = open(out);
            CompatLog compat(tmp.file(log), c.words);
            KivdrTransferOutputListenerImpl listener;
            listener.setup(1, records.get(), nullptr, nullptr, "", "user", false, "", false, 0);
            listener.onSyncFileCompleted(7, "OK", c.reason, "/dst/old", "/dst/old", "old", true);
            // A client writes no file-operation line for a conflicting entry it deleted.
            listener.onConflictedFileDeletedOnSync(0, 8, "/dst/conflict");
        }
        // Comparing the whole file also proves that the conflicting entry with sequence 8 added no
        // record.
        EXPECT_EQ(read(out), c.record);
        const std::string logged = read(log);
        if (c.message == nullptr) {
            EXPECT_EQ(logged.find("old"), std::string::npos) << logged;
        } else {
            EXPECT_NE(logged.find(std::string("] ") + c.message + "\n"), std::string::npos) << logged;
        }
    }
}

TEST_F(KivdrTransferOutputListenerImplTest, LoopbackCopyLeavesConflictDeletionLinesToTheSendingHalf) {
    // In a loop-back copy the sending half shows the deletion it gets with its answer; this half
    // showing it too printed each such line twice.
    for (const bool loopback : {false, true}) {
        const std::string log = std::string("conflict") + (loopback ? "1" : "0") + ".log";
        {
            Handler records = open(log + ".out");
            CompatLog compat(tmp.file(log), "v");
            KivdrTransferOutputListenerImpl listener;
            listener.setup(1, records.get(), nullptr, nullptr, "", "user", false, "", loopback, 0);
            // The two codes cover both outcomes of a conflict deletion: 0x2FFC gives the "deleting
            // conflicted" line and 0xA00C the "cannot delete file" line.
            listener.onFileDeleting(0, 3, "/dst/w", "/dst/w", "w", 0x2FFC);
            listener.onFileDeleting(0, 4, "/dst/x", "/dst/x", "x", 0xA00C);
        }
        const std::string logged = read(log);
        EXPECT_EQ(logged.find("] deleting conflicted w\n") != std::string::npos, !loopback) << logged;
        EXPECT_EQ(logged.find("] cannot delete file: x\n") != std::string::npos, !loopback) << logged;
    }
}

TEST_F(KivdrTransferOutputListenerImplTest, ParameterLogHasTheDestinationAndOptionsButNoSourcesOrSessionIO) {
    Handler records = open("r.out");
    Handler parameters = open("p.param");
    KivdrTransferOutputListenerImpl listener;
    listener.setup(2, records.get(), parameters.get(), nullptr, "", "user", true, "", false, 0);
    // The source is announced only to prove that it leaves no SRC line in this side's parameter
    // log.
    listener.onSourceDetermined(0, "", 0, "/src");
    listener.onDestinationDetermined("", 0, "/dst");
    KivdtrProperties properties;
    listener.onParametersDetermined(properties);
    const std::string written = read("p.param");
    // rfind with position 0 can match only at the very start, so this tests a prefix: the DST line
    // has to come first, with the options right after it.
    EXPECT_EQ(written.rfind("DST /dst\nOPT copy_mode ", 0), 0U) << written;
    EXPECT_EQ(written.find("SRC"), std::string::npos);
    EXPECT_EQ(written.find("no_sess_io"), std::string::npos);
    EXPECT_NE(written.find("OPT no_app_io no num_files 0 file_size 0\nOPT sync-ex no\n"), std::string::npos)
        << written;
    // The same events must leave the output records untouched.
    EXPECT_EQ(read("r.out"), "");

    KivdrTransferOutputListenerImpl withoutLog;
    withoutLog.setup(1, records.get(), nullptr, nullptr, "", "user", true, "", false, 0);
    withoutLog.onDestinationDetermined("", 0, "/dst");  // no parameter log: nothing, and no failure
}

// The destination's path cannot end its line in the parameter log or forge one: it is written as
// the output record writes it.
TEST_F(KivdrTransferOutputListenerImplTest, TheDestinationPathCannotEndItsParameterLine) {
    Handler records = open("r.out");
    Handler parameters = open("forged.param");
    KivdrTransferOutputListenerImpl listener;
    listener.setup(1, records.get(), parameters.get(), nullptr, "", "user", true, "", false, 0);
    // The path holds two line breaks, a typed backslash followed by x41, and an escape byte. The
    // backslash itself becomes \x5c, so typed text that looks like an escape stays distinct from a
    // byte that was really escaped.
    listener.onDestinationDetermined("", 0, "/dst\nOPT copy_mode FORCE\n\\x41\x1b[31m");
    EXPECT_EQ(read("forged.param"), "DST /dst\\x0aOPT copy_mode FORCE\\x0a\\x5cx41\\x1b[31m\n");
}

TEST_F(KivdrTransferOutputListenerImplTest, WaitingRecordsAndOmittedCountAsOnTheSendingSide) {
    Handler records = open("w.out");
    KivdrTransferOutputListenerImpl listener;
    // With 3 as the first argument the records carry a SRC column with the source index; the tests
    // that pass 1 get records without it.
    listener.setup(3, records.get(), nullptr, nullptr, "", "user", true, "", false, 0);
    // The last two flags choose the type column: neither gives FT, the first gives DE, the second
    // DX. Waiting and transferring entries have no reason yet and show dashes in its place.
    listener.onFileWaiting(2, 5, "SW", "/dst/a", "/dst/a", "a", false, false);
    listener.onFileTransfer(1, 6, "ST", "/dst/b", "/dst/b", "b", true, false);
    listener.onFileError(0, 7, "NG", 0xA003, "/dst/c", "/dst/c", "c", "", false, true);
    // Omitted files share one line, and their count is printed in decimal, unlike a sequence.
    listener.onFileOmitted(200);
    EXPECT_EQ(read("w.out"),
              "SW ---- FT 00000005 SRC2 /dst/a\n"
              "ST ---- DE 00000006 SRC1 /dst/b\n"
              "NG A003 DX 00000007 SRC0 /dst/c\n"
              "SW ---- FT 200 FILES OMITTED\n");
}

}  // namespace
