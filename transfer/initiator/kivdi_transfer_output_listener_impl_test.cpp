/*
 * Checks the text a transfer listener produces from the events it is given: record lines,
 * parameter lines, compatible-log messages and progress frames. A test gives the listener its raw
 * log handlers through setup, calls event methods such as onFileRejected directly with made-up
 * arguments, and compares what reached a temporary file or a captured stdout. Handlers, the
 * compatible logger and the screen are declared before the listener that uses them, so they
 * outlive it. The progress tests replace the system clock with a global counter, which each run
 * sets before it builds its listener.
 */
#include "transfer/initiator/kivdi_transfer_output_listener_impl.h"

#include <gtest/gtest.h>
#include <sys/time.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "driver/kivd_utility.h"
#include "foundation/log/luzo_output_log.h"
#include "foundation/rt/failure_detail.h"
#include "protocol/session/records/kivn_properties.h"
#include "testing/kiv_terminal_screen.h"
#include "testing/temp_dir.h"
#include "testing/transfer/initiator/kivdti_test_support.h"
#include "transfer/initiator/kivdti_properties.h"
#include "transfer/kivd_transfer_rsync_compatible_log.h"

namespace {

using _kiv::driver::transfer::initiator::KivdiTransferOutputListenerImpl;
using _kiv::driver::transfer::initiator::KivdiTransferUtility;

// Lets a unique_ptr own a handler from the C-style log interface. The listener gets only the raw
// pointer from get(), so the Handler has to stay alive for as long as the listener may write.
struct HandlerRelease {
    void operator()(LUZOLogHandler* handler) const { LUZOLogHandlerRelease(handler); }
};
using Handler = std::unique_ptr<LUZOLogHandler, HandlerRelease>;

class KivdiTransferOutputListenerImplTest : public kiv_testing::TempDirTest {
protected:
    // Creates a log below the test's temporary directory. The null check is an EXPECT, so a failed
    // creation is reported but the test goes on with an empty Handler.
    Handler open(const std::string& name) {
        Handler handler(LUZOLogHandlerCreate(tmp.file(name).c_str(), nullptr, 0, 1, 0, 0));
        EXPECT_NE(handler, nullptr);
        return handler;
    }
    // Several tests read a file while its Handler is still open, so they also require a line to
    // have reached the file by the time the listener's call returns.
    std::string read(const std::string& name) const { return kiv_testing::TempDir::read(tmp.file(name)); }
};

// Writes one completion and gives back the record it wrote.
void complete(KivdiTransferOutputListenerImpl& listener, uint32_t sourceIndex, uint32_t sequence, uint16_t reason,
              bool enter, bool exit, const std::string& path) {
    // The path fills both path arguments and the specifier is fixed to "a", which leaves the
    // index, sequence, reason and the two directory flags as the parts a caller can vary in the
    // record.
    listener.onFileCompleted(sourceIndex, sequence, "OK", reason, path, path, "a", "", enter, exit, 10, 0, 10, false,
                             false, false, false, 0644, 0, 0, 0, nullptr, 0, nullptr);
}

// A record is the result word, the reason as four hex digits, a two-letter kind, the sequence as
// eight hex digits and the path. Sequence 42 therefore appears as 0000002A.
TEST_F(KivdiTransferOutputListenerImplTest, RecordLinesCarryTheSourceIndexOnlyWithSeveralSources) {
    Handler one = open("one.out");
    KivdiTransferOutputListenerImpl single;
    single.setup(1, one.get(), nullptr, nullptr, "", "user", true, "", 0);
    complete(single, 0, 42, 0, false, false, "/src/a");
    single.onFileRejected(0, 43, "OK", 0x2C0A, "/src/b", "/src/b", "b", "", false, false);
    single.onFileError(0, 44, "NG", 0xA003, "/src/c", "/src/c", "c", "", false, false);
    // Waiting calls take no reason argument, so their records carry four dashes where the reason
    // would stand and the columns stay aligned.
    single.onFileWaiting(0, 45, "SW", "/src/d", "/src/d", "d", false, false);
    single.onFileWaiting(0, 46, "ST", "/src/e", "/src/e", "e", false, false);
    // The enter flag turns the kind FT into DE and the exit flag turns it into DX, so one
    // directory gives two records, here with sequences 47 (2F) and 48 (30).
    complete(single, 0, 47, 0, true, false, "/src/dir");
    complete(single, 0, 48, 0, false, true, "/src/dir");
    // The omitted count is written in decimal and takes the place of the sequence and the path.
    single.onFileOmitted(7);
    // Sync events carry the kind FS, whatever directory flags the other calls would use.
    single.onSyncFileCompleted(9, "OK", 0x2C0C, "/dst/gone", "/dst/gone", "gone", false, 0);
    EXPECT_EQ(read("one.out"),
              "OK 0000 FT 0000002A /src/a\n"
              "OK 2C0A FT 0000002B /src/b\n"
              "NG A003 FT 0000002C /src/c\n"
              "SW ---- FT 0000002D /src/d\n"
              "ST ---- FT 0000002E /src/e\n"
              "OK 0000 DE 0000002F /src/dir\n"
              "OK 0000 DX 00000030 /src/dir\n"
              "SW ---- FT 7 FILES OMITTED\n"
              "OK 2C0C FS 00000009 /dst/gone\n");

    Handler three = open("three.out");
    Handler callback = open("callback.out");
    KivdiTransferOutputListenerImpl several;
    // The third log argument is the callback's output log; the second, the parameter log, stays
    // null here. Three sources switch the SRC field on.
    several.setup(3, three.get(), nullptr, callback.get(), "", "user", true, "", 0);
    complete(several, 2, 42, 0, false, false, "/src/a");
    several.onFileWaiting(1, 5, "SW", "/src/d", "/src/d", "d", false, false);
    // Sync records have no SRC field even with several sources: the trailing true and 2 leave no
    // trace in the expected line.
    several.onSyncFileRejected(9, "NG", 0xA00C, "/dst/x", "/dst/x", "x", true, 2);
    several.onSyncFileError(10, "NG", 0xA018, "/dst/y", "/dst/y", "y", true, 2);
    const std::string expected =
        "OK 0000 FT 0000002A SRC2 /src/a\n"
        "SW ---- FT 00000005 SRC1 /src/d\n"
        "NG A00C FS 00000009 /dst/x\n"
        "NG A018 FS 0000000A /dst/y\n";
    EXPECT_EQ(read("three.out"), expected);
    EXPECT_EQ(read("callback.out"), expected);  // the callback script's output log sees every record too
}

// The widest values each field of a record line takes, with and without the source's index.
TEST_F(KivdiTransferOutputListenerImplTest, RecordLineFieldsAtTheirWidest) {
    // The source count decides whether the SRC field appears, and line is the whole expected file,
    // so an extra or missing record fails the case as well.
    struct Case {
        uint32_t sources;
        std::function<void(KivdiTransferOutputListenerImpl&)> call;
        std::string line;
    };
    const Case cases[] = {
        {1, [](auto& l) { l.onFileRejected(0, 0xFFFFFFFFu, "OK", 0xFFFF, "/s/a", "/s/a", "a", "", false, false); },
         "OK FFFF FT FFFFFFFF /s/a\n"},
        {1, [](auto& l) { l.onFileRejected(0, 0, "OK", 0x000A, "/s/%s%d", "/s/%s%d", "x", "", false, false); },
         "OK 000A FT 00000000 /s/%s%d\n"},
        {1, [](auto& l) { l.onFileError(0, 0x00ABCDEFu, "NG", 0xA003, "/s/b\nOK", "/s/b", "b", "", false, false); },
         "NG A003 FT 00ABCDEF /s/b?OK\n"},
        {12, [](auto& l) { l.onFileRejected(11, 0x10u, "OK", 0x2C0A, "/s/c", "/s/c", "c", "", false, true); },
         "OK 2C0A DX 00000010 SRC11 /s/c\n"},
        {12, [](auto& l) { l.onFileWaiting(4294967295u, 0x7FFFFFFFu, "SW", "/s/d", "/s/d", "d", true, false); },
         "SW ---- DE 7FFFFFFF SRC4294967295 /s/d\n"},
        {2, [](auto& l) { l.onFileWaiting(0, 1, "ST", "", "", "", false, false); }, "ST ---- FT 00000001 SRC0 \n"},
        // Every control character and DEL is shown as "?", a zero byte too; bytes above DEL are kept.
        {1,
         [](auto& l) {
             l.onFileRejected(0, 2, "OK", 0x2C0A, std::string("/s/\x01\t\r\x1F\x7F\x80\xC3\xA9 ~", 13) + '\0' + "z",
                              "/s/x", "x", "", false, false);
         },
         "OK 2C0A FT 00000002 /s/?????\x80\xC3\xA9 ~?z\n"},
        // A short name after a long one: the line's buffer is reused, and nothing of the long line stays.
        {1,
         [](auto& l) {
             // Both calls go to the same listener, which is what makes the second line a check on
             // the reused buffer: a length left over from the 300-letter name would show after
             // "/s/m".
             l.onFileRejected(0, 3, "OK", 0, "/s/" + std::string(300, 'n'), "/s/n", "n", "", false, false);
             l.onFileRejected(0, 4, "OK", 0, "/s/m", "/s/m", "m", "", false, false);
         },
         "OK 0000 FT 00000003 /s/" + std::string(300, 'n') + "\nOK 0000 FT 00000004 /s/m\n"},
    };
    int n = 0;
    // Each case gets a file of its own, so a record left by one case cannot satisfy or spoil the
    // next.
    for (const Case& c : cases) {
        const std::string name = "widest" + std::to_string(n++) + ".out";
        {
            // The inner block destroys the listener first and then the handler, so the file is
            // closed before it is read below.
            Handler records = open(name);
            KivdiTransferOutputListenerImpl listener;
            listener.setup(c.sources, records.get(), nullptr, nullptr, "", "user", true, "", 0);
            c.call(listener);
        }
        EXPECT_EQ(read(name), c.line);
    }
}

// Each record line the listener writes, made field by field, is the line the general formatter
// made of the same fields: every result word and code, the widest numbers, long names (cut with
// the line) and odd bytes, in the record and in the callback script's output log.
TEST_F(KivdiTransferOutputListenerImplTest, RecordLinesAreThoseTheGeneralFormatterMakes) {
    // Selects which listener method a case drives. The methods differ in their parameters, so the
    // cases hold plain fields and the switch below turns them into a call.
    enum class Call { COMPLETED, REJECTED, ERROR, WAITING, TRANSFER, SYNC_COMPLETED, SYNC_REJECTED, SYNC_ERROR };
    // Not every field reaches every call: WAITING and TRANSFER ignore reason, and the SYNC_ calls
    // ignore sourceIndex, enter and exit. The expected line has to leave the same fields out.
    struct Case {
        Call call;
        const char* word;
        uint16_t reason;
        bool enter;
        bool exit;
        uint32_t sources;
        uint32_t sourceIndex;
        uint32_t sequence;
        std::string path;
    };
    // The explicit length 18 ends after "%n"; the zero byte and "z" are added separately, making
    // 20 bytes. The "%s%n" shows that a path is treated as data: used as a format, it would read
    // arguments that do not exist.
    const std::string odd = std::string("/s/\x01\t\r\n\x1F\x7F\x80\xC3\xA9 ~%s%n", 18) + '\0' + "z";
    // Three paths test the cutting of long lines. Uncut and without the newline, their records
    // would be 2033 characters (20 of prefix and 2013 of path), 2128 and 3023 characters long.
    const Case cases[] = {
        {Call::COMPLETED, "OK", 0, false, false, 1, 0, 1, "/s/a"},
        {Call::COMPLETED, "OK", 0x2C0E, true, false, 3, 2, 0xFFFFFFFFu, "/s/dir/"},
        {Call::COMPLETED, "OK", 0, false, true, 3, 4294967295u, 0x10, "/s/dir/"},
        {Call::REJECTED, "OK", 0x2C08, false, false, 1, 0, 0x00ABCDEF, "/s/same"},
        {Call::REJECTED, "NG", 0xFFFF, false, false, 2, 0, 0, odd},
        {Call::REJECTED, "OK", 0x2C0E, true, false, 12, 11, 7, "/s/" + std::string(300, 'n')},
        {Call::ERROR, "NG", 0xA003, false, false, 1, 0, 0x7FFFFFFF, "/s/" + std::string(2010, 'l')},
        {Call::ERROR, "NG", 0xA018, false, true, 2, 1, 9, "/s/" + std::string(2100, 'l')},
        {Call::WAITING, "SW", 0, false, false, 1, 0, 5, odd},
        {Call::WAITING, "SW", 0, true, false, 2, 1, 6, "/s/w"},
        {Call::TRANSFER, "ST", 0, false, false, 3, 0, 7, ""},
        {Call::SYNC_COMPLETED, "OK", 0x2C0C, false, false, 3, 0, 8, "/d/gone"},
        {Call::SYNC_REJECTED, "NG", 0xA00C, false, false, 1, 0, 9, odd},
        {Call::SYNC_ERROR, "NG", 0xA018, false, false, 2, 0, 10, "/d/" + std::string(3000, 'e')},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "line" + std::to_string(n++);
        {
            Handler records = open(name + ".out");
            Handler callback = open(name + ".callback");
            KivdiTransferOutputListenerImpl listener;
            // The record log and the callback log are both set, so one event has to put the same
            // bytes into two files.
            listener.setup(c.sources, records.get(), nullptr, callback.get(), "", "user", true, "", 0);
            const std::string& p = c.path;
            // The same path goes into both path arguments in each branch, so this test does not
            // tell which of the two is printed.
            switch (c.call) {
                case Call::COMPLETED:
                    listener.onFileCompleted(c.sourceIndex, c.sequence, c.word, c.reason, p, p, "a", "", c.enter,
                                             c.exit, 0, 0, 0, false, false, false, false, 0644, 0, 0, 0, nullptr, 0,
                                             nullptr);
                    break;
                case Call::REJECTED:
                    listener.onFileRejected(c.sourceIndex, c.sequence, c.word, c.reason, p, p, "a", "", c.enter,
                                            c.exit);
                    break;
                case Call::ERROR:
                    listener.onFileError(c.sourceIndex, c.sequence, c.word, c.reason, p, p, "a", "", c.enter, c.exit);
                    break;
                case Call::WAITING:
                    listener.onFileWaiting(c.sourceIndex, c.sequence, c.word, p, p, "a", c.enter, c.exit);
                    break;
                case Call::TRANSFER:
                    listener.onFileTransfer(c.sourceIndex, c.sequence, c.word, p, p, "a", c.enter, c.exit);
                    break;
                case Call::SYNC_COMPLETED:
                    // The sync calls pass true and 1 at the end while the expected line has
                    // neither, so a change that starts to print them fails here.
                    listener.onSyncFileCompleted(c.sequence, c.word, c.reason, p, p, "a", true, 1);
                    break;
                case Call::SYNC_REJECTED:
                    listener.onSyncFileRejected(c.sequence, c.word, c.reason, p, p, "a", true, 1);
                    break;
                case Call::SYNC_ERROR:
                    listener.onSyncFileError(c.sequence, c.word, c.reason, p, p, "a", true, 1);
                    break;
            }
        }
        // These two flags mirror what the calls above could pass on: a sync call has no source
        // index, and an unfinished one has no reason.
        const bool sync = c.call == Call::SYNC_COMPLETED || c.call == Call::SYNC_REJECTED || c.call == Call::SYNC_ERROR;
        const bool unfinished = c.call == Call::WAITING || c.call == Call::TRANSFER;
        // The order of the choice matters: sync comes before the directory flags, and enter before
        // exit. A plain file is what remains.
        const char* code = sync ? "FS" : c.enter ? "DE" : c.exit ? "DX" : "FT";
        std::string printable;
        // The path is made printable before it goes through "%s"; the raw zero byte in odd would
        // end the string there and drop the "z" behind it.
        _kiv::driver::KivdUtility::appendPrintable(printable, c.path);
        // Four hex digits and the terminator need five bytes, and a uint16_t cannot produce more
        // digits than that.
        char reason[8];
        std::snprintf(reason, sizeof(reason), "%04X", static_cast<unsigned>(c.reason));
        // The blank belongs to the source field, so leaving the field out does not leave two
        // blanks in a row. Three sources and index 2 give "SRC2 ", and so "OK 2C0E DE FFFFFFFF
        // SRC2 /s/dir/".
        const std::string source = !sync && c.sources >= 2 ? "SRC" + std::to_string(c.sourceIndex) + " " : "";
        {
            // The reference log is opened with the same settings as the two logs under test, so a
            // limit on the line's length applies to the three files alike.
            Handler reference = open(name + ".reference");
            _LUZOOLog(reference.get(), "c", 0, 1, "%s %s %s %08X %s%s", c.word, unfinished ? "----" : reason, code,
                      c.sequence, source.c_str(), printable.c_str());
        }
        const std::string expected = read(name + ".reference");
        // The two files are compared separately, so a failure shows which log went wrong, and the
        // name identifies the case by its position in the table.
        EXPECT_EQ(read(name + ".out"), expected) << name;
        EXPECT_EQ(read(name + ".callback"), expected) << name;
    }
}

// The parameter log follows the same rule as the records: one source is written as a bare SRC, two
// or more with their index.
TEST_F(KivdiTransferOutputListenerImplTest, SourceLinesGoToTheParameterLog) {
    Handler records = open("r.out");
    Handler singleParameters = open("single.param");
    KivdiTransferOutputListenerImpl single;
    // The record log is shared by the listeners of this test so that one check at the end can show
    // that none of them wrote a source line there.
    single.setup(1, records.get(), singleParameters.get(), nullptr, "", "", true, "", 0);
    single.onSourceDetermined(0, "", 0, "/data");
    Handler severalParameters = open("several.param");
    KivdiTransferOutputListenerImpl several;
    several.setup(2, records.get(), severalParameters.get(), nullptr, "", "", true, "", 0);
    several.onSourceDetermined(0, "", 0, "/a");
    several.onSourceDetermined(1, "", 0, "/b");
    EXPECT_EQ(read("single.param"), "SRC /data\n");
    EXPECT_EQ(read("several.param"), "SRC0 /a\nSRC1 /b\n");
    // Source lines belong to the parameter log alone; the record log, whose lines have another
    // layout, stays empty.
    EXPECT_EQ(read("r.out"), "");

    KivdiTransferOutputListenerImpl withoutLog;
    withoutLog.setup(1, records.get(), nullptr, nullptr, "", "", true, "", 0);
    withoutLog.onSourceDetermined(0, "", 0, "/data");  // no parameter log: nothing, and no failure
}

// A source's path cannot end its line in the parameter log or forge one: it is written as the
// output record writes it, a backslash that reads as an escape escaped too.
TEST_F(KivdiTransferOutputListenerImplTest, ASourcePathCannotEndItsParameterLine) {
    Handler records = open("r.out");
    Handler parameters = open("forged.param");
    KivdiTransferOutputListenerImpl listener;
    listener.setup(2, records.get(), parameters.get(), nullptr, "", "", true, "", 0);
    // Written raw, this path would give three lines, one of them a false option and one a false
    // second source. Each newline becomes the four characters \x0a, so the file keeps one line for
    // each source.
    listener.onSourceDetermined(0, "", 0, "/x\nOPT copy_mode FORCE\nSRC1 /y");
    // The path holds the literal text \x0a and then a real carriage return. Escaping the backslash
    // as \x5c keeps that text distinct from a real newline, which is written \x0a.
    listener.onSourceDetermined(1, "", 0, "/a\\x0a\r b");
    EXPECT_EQ(read("forged.param"), "SRC0 /x\\x0aOPT copy_mode FORCE\\x0aSRC1 /y\nSRC1 /a\\x5cx0a\\x0d b\n");
}

TEST_F(KivdiTransferOutputListenerImplTest, OptionLinesFollowTheSourceLinesInTheirOrder) {
    // The modes and flags set here have to travel through the negotiation and the properties
    // before they show up as OPT lines, so the test covers that way as well as the printing.
    kivdti_test::Node client = kivdti_test::pushing();
    client.setCopyMode(kivdti_test::Node::COPY_MODE_TYPE::DIFF_STRICT);
    client.setFailActionMode(kivdti_test::Node::FAIL_ACTION_TYPE::HALT_EX);
    client.setCopyInRecursive(true);
    client.setFollowSymbolicLink(true);
    client.setSyncEx(true);
    client.setSyncExAndIncludes(true);
    client.setSyncExDeleteExtraneousFromDestination(true);
    kivdti_test::Sending sending;
    // A fatal failure inside negotiate would return only from that helper; the macro ends the test
    // too, before the session is used.
    ASSERT_NO_FATAL_FAILURE(sending.negotiate(client));
    sending.session().setOptions(_kiv::proto::KivpSessionProperties::OPTION_NO_APPLICATION_IO_);
    // The file size UINT64_MAX comes out as "file_size -1", its value when read as a signed 64-bit
    // number. The count 3 appears as "num_files 3".
    sending.session().setNoApplicationIO(3, UINT64_MAX, false, false, false, 0);
    _kiv::node::KivnProperties node;
    _kiv::driver::transfer::initiator::KivdtiProperties properties;
    // The properties are taken from the driver after the session's options have been changed; set
    // up earlier, they could miss the no_app_io values.
    properties.setup(sending.driver.get(), node, nullptr);

    Handler records = open("r.out");
    Handler parameters = open("opt.param");
    KivdiTransferOutputListenerImpl listener;
    listener.setup(1, records.get(), parameters.get(), nullptr, "", "", true, "", 0);
    listener.onSourceDetermined(0, "", 0, "/data");
    // Called after onSourceDetermined because the log keeps the order of the calls, and the source
    // line is expected first.
    listener.onParametersDetermined(properties);
    // The whole file is compared, so the order and spelling of the option lines are fixed as well
    // as their values. An option added to the listener needs its line added here at the same
    // place.
    EXPECT_EQ(read("opt.param"),
              "SRC /data\n"
              "OPT copy_mode DIFF_STRICT\n"
              "OPT overwrite_mode FORCE\n"
              "OPT fail_action_mode HALT_EX\n"
              "OPT preserve_permission no\n"
              "OPT recursive yes\n"
              "OPT any_dirs no\n"
              "OPT regex no\n"
              "OPT verify_payload no\n"
              "OPT copy_symlink no\n"
              "OPT follow_symlink yes\n"
              "OPT dereference_source no\n"
              "OPT no_copy_empty_file no\n"
              "OPT no_copy_empty_dir no\n"
              "OPT no_copy_dot_file no\n"
              "OPT no_copy_dot_dir no\n"
              "OPT no_dead_symlink no\n"
              "OPT copy_hidden no\n"
              "OPT check_archive no\n"
              "OPT resuming no\n"
              "OPT no_app_io yes num_files 3 file_size -1\n"
              "OPT no_sess_io no\n"
              "OPT sync-ex yes\n"
              "OPT sync-ex-include-modified-newer no\n"
              "OPT sync-ex-include-modified-ident no\n"
              "OPT sync-ex-include-modified-older no\n"
              "OPT sync-ex-include-size-ident no\n"
              "OPT sync-ex-include-size-different no\n"
              "OPT sync-ex-and-includes yes\n"
              "OPT sync-ex-exclude-modified-size-ident no\n"
              "OPT sync-ex-ignore-existing no\n"
              "OPT sync-ex-ignore-new no\n"
              "OPT sync-ex-delete-extraneous-from-destination yes\n");
    EXPECT_EQ(read("r.out"), "");

    KivdiTransferOutputListenerImpl withoutLog;
    withoutLog.setup(1, records.get(), nullptr, nullptr, "", "", true, "", 0);
    withoutLog.onParametersDetermined(properties);  // no parameter log: nothing
}

// The compatible logger with its log file, for one test.
class CompatLog {
public:
    // Setup and teardown pass no object between them, so the logger is shared state and two of
    // these should not be alive at once. A failed setup is checked with EXPECT because an ASSERT
    // cannot be used in a constructor.
    CompatLog(const std::string& file, const char* infoWords) {
        EXPECT_TRUE(KIVRsyncCompatLogHandlerSetup(file.c_str(), false, KIVRsyncCompatibleLogInfoFlagsLoad(infoWords), 0,
                                                  false, false));
    }
    // Must run after the listener is gone, so a CompatLog is declared ahead of its listener in the
    // same block.
    ~CompatLog() { KIVRsyncCompatLogHandlerTeardown(); }
};

TEST_F(KivdiTransferOutputListenerImplTest, CompatibilityModeMessagesByReason) {
    // The words choose which kinds of message are logged. The same event therefore appears under
    // several words, to show both that the right one lets it through and that another holds it
    // back.
    struct Case {
        const char* words;
        std::function<void(KivdiTransferOutputListenerImpl&)> call;
        const char* message;  // null: nothing is logged
    };
    // The reason picks the text: 2C0A gives "exists", 2C08 "is newer". Skip messages need the word
    // skip, and 2C10 is also let through by nonreg. Failures are logged even under "none". A
    // leading "./" is dropped, so "./a" is named "a".
    const Case cases[] = {
        {"skip", [](auto& l) { l.onFileRejected(0, 1, "OK", 0x2C0A, "/s/a", "/s/a", "./a", "", false, false); },
         "a exists"},
        {"name", [](auto& l) { l.onFileRejected(0, 1, "OK", 0x2C0A, "/s/a", "/s/a", "a", "", false, false); },
         nullptr},
        {"skip", [](auto& l) { l.onFileRejected(0, 1, "OK", 0x2C08, "/s/a", "/s/a", "a", "", false, false); },
         "a is newer"},
        {"skip", [](auto& l) { l.onFileRejected(0, 1, "OK", 0x2C09, "/s/a", "/s/a", "a", "", false, false); },
         "not creating new file \"a\""},
        {"skip", [](auto& l) { l.onFileRejected(0, 1, "OK", 0x2C10, "/s/a", "/s/a", "a", "", false, false); },
         "skipping non-regular file \"a\""},
        {"nonreg", [](auto& l) { l.onFileRejected(0, 1, "OK", 0x2C10, "/s/a", "/s/a", "a", "", false, false); },
         "skipping non-regular file \"a\""},
        {"name", [](auto& l) { l.onFileRejected(0, 1, "OK", 0x2C10, "/s/a", "/s/a", "a", "", false, false); },
         nullptr},
        {"skip", [](auto& l) { l.onFileRejected(0, 1, "OK", 0x2C0A, "/s/d", "/s/d", "d", "", true, false); },
         nullptr},  // directory markers get no skip message
        {"none", [](auto& l) { l.onFileRejected(0, 1, "NG", 0xA010, "/s/l", "/s/l", "l", "t", false, false); },
         "could not make way for new symlink: l"},
        // Without the program's line for a reason (the front end hands it down) the number stands in.
        {"none", [](auto& l) { l.onFileError(0, 1, "NG", 0xA003, "/s/a", "/s/a", "a", "", false, false); },
         "kivsync: Unexplained failure (A003) \"a\""},
        {"none", [](auto& l) { l.onFileError(0, 1, "NG", 0xB802, "/s/a", "/s/a", "a", "", false, false); },
         "kivsync: Unexplained failure (B802) \"a\""},
        // A directory that could not be made is named: only the run's last reason named it, without a name.
        {"none", [](auto& l) { l.onFileError(0, 1, "NG", 0xA006, "/s/d", "/s/d", "d", "", true, false); },
         "kivsync: Unexplained failure (A006) \"d\""},
        {"v", [](auto& l) { l.onFileDeleting(0, 1, "/s/a", "/s/a", "a", 0x2FFC); }, "deleting conflicted a"},
        {"remove", [](auto& l) { l.onFileDeleting(0, 1, "/s/a", "/s/a", "a", 0x2FFC); }, nullptr},
        {"v", [](auto& l) { l.onSyncFileCompleted(3, "OK", 0x2C0C, "/d/old", "/d/old", "old", false, 0); },
         "deleting old"},
        {"v", [](auto& l) { l.onSyncFileCompleted(3, "OK", 0xA018, "/d/old", "/d/old", "old", false, 0); },
         "cannot delete non-empty directory: old"},
        {"skip", [](auto& l) { l.onFileRejected(0, 1, "OK", 0x2C0A, "/s/a", "/s/a", "", "", false, false); },
         nullptr},  // no specifier, no message
    };
    int n = 0;
    for (const Case& c : cases) {
        // The counter moves on here, so the record file opened below has the next number:
        // compat0.log goes with records1.out.
        const std::string file = tmp.file("compat" + std::to_string(n++) + ".log");
        {
            Handler records = open("records" + std::to_string(n) + ".out");
            CompatLog compat(file, c.words);
            KivdiTransferOutputListenerImpl listener;
            // The false after the user name separates these runs from the record tests, which pass
            // true there and use no compatible logger.
            listener.setup(1, records.get(), nullptr, nullptr, "", "user", false, "", 0);
            c.call(listener);
        }
        std::string logged;
        try {
            // A read that throws leaves logged empty. A case expecting silence then passes whether
            // the log file is missing or empty, and one expecting a message still fails in the
            // find below.
            logged = kiv_testing::TempDir::read(file);
        } catch (const std::exception&) {
        }
        if (c.message == nullptr) {
            EXPECT_EQ(logged, "") << c.words;
        } else {
            // The "] " in front and the newline behind tie the message to the end of the log's own
            // prefix and to the end of the line, so extra words on either side fail the case.
            EXPECT_NE(logged.find(std::string("] ") + c.message + "\n"), std::string::npos) << c.message << " in: " << logged;
        }
    }
}

// A failed file is named once, in the program's form, with the cause the half that failed noted
// for its sequence; the run's last line then leaves the reason out.
TEST_F(KivdiTransferOutputListenerImplTest, AFailedFileIsNamedWithTheCauseNotedForIt) {
    // Installs the reason line for this test only. The setter is static and so affects other
    // listeners too; the destructor removes it even when an assertion ends the test early, since
    // other tests expect the text with the bare number.
    struct Line {
        Line() {
            KivdiTransferOutputListenerImpl::setReasonLine([](uint16_t reason, const std::string& name,
                                                              const std::string& cause) {
                // Prints the reason as four hex digits and adds the cause only when there is one,
                // so the two expected lines below differ in their ending alone.
                char text[16];
                std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(reason));
                return "prog: " + std::string(text) + " \"" + name + "\"" + (cause.empty() ? "" : ": " + cause);
            });
        }
        ~Line() {
            KivdiTransferOutputListenerImpl::setReasonLine(nullptr);
            ::_kiv::reason::clearFailureDetail();
        }
    } line;
    ::_kiv::reason::clearFailureDetail();
    const std::string file = tmp.file("caused.log");
    {
        Handler records = open("caused.out");
        CompatLog compat(file, "none");
        KivdiTransferOutputListenerImpl listener;
        listener.setup(1, records.get(), nullptr, nullptr, "", "user", false, "", 0);
        ::_kiv::reason::noteFileCause(7, "Read-only file system");
        // Both failures have the same reason, but a cause was noted only for sequence 7. The
        // second line must therefore come out without one, which shows that the cause is looked up
        // by sequence and not by reason.
        listener.onFileError(0, 7, "NG", 0xB802, "/s/a", "/s/a", "a", "", false, false);
        listener.onFileError(0, 8, "NG", 0xB802, "/s/b", "/s/b", "b", "", false, false);
    }
    const std::string logged = kiv_testing::TempDir::read(file);
    EXPECT_NE(logged.find("] prog: B802 \"a\": Read-only file system\n"), std::string::npos) << logged;
    EXPECT_NE(logged.find("] prog: B802 \"b\"\n"), std::string::npos) << logged;
    // Reporting the file marks its reason as shown. The check on A003, which was never reported
    // here, makes sure that the mark is kept for each reason.
    EXPECT_TRUE(::_kiv::reason::wasFailureShown(0xB802));
    EXPECT_FALSE(::_kiv::reason::wasFailureShown(0xA003));
    // The listener took the cause when it wrote the line for sequence 7, so a second take finds
    // nothing.
    EXPECT_EQ(::_kiv::reason::takeFileCause(7), "");  // taken once
}

TEST_F(KivdiTransferOutputListenerImplTest, OutFormatWaitingForTheEndIsPrintedAtCompletion) {
    // printed tells whether the name is expected from the completion call alone; false does not
    // mean that the format is never printed.
    struct Case {
        const char* format;
        bool printed;
    };
    // "%n" alone goes before the progress (at write start), one with "%i" at completion.
    const Case cases[] = {{"%n", false}, {"%n%i", true}, {"%n %b", true}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string file = tmp.file("format" + std::to_string(n++) + ".log");
        {
            Handler records = open("f" + std::to_string(n) + ".out");
            CompatLog compat(file, "name");
            KivdiTransferOutputListenerImpl listener;
            listener.setup(1, records.get(), nullptr, nullptr, "", "user", false, c.format, 0);
            // No write start is reported before the completion. A format that belongs at write
            // start, such as "%n", therefore leaves no name in the log here.
            listener.onFileCompleted(0, 1, "OK", 0, "/s/report.txt", "/s/report.txt", "./report.txt", "", false,
                                     false, 10, 0, 10, false, false, false, false, 0644, 0, 0, 0, nullptr, 0,
                                     nullptr);
            // Not for a failed file.
            listener.onFileCompleted(0, 2, "OK", 0x2C0A, "/s/other", "/s/other", "other", "", false, false, 10, 0,
                                     10, false, false, false, false, 0644, 0, 0, 0, nullptr, 0, nullptr);
        }
        std::string logged;
        try {
            logged = kiv_testing::TempDir::read(file);
        } catch (const std::exception&) {
        }
        // One comparison serves both outcomes: finding the name has to agree with printed. The
        // name is expected without the "./" of the specifier.
        EXPECT_EQ(logged.find("] report.txt") != std::string::npos, c.printed) << c.format << ": " << logged;
        // The second completion has the nonzero reason 2C0A, so its name must be missing with each
        // of the formats.
        EXPECT_EQ(logged.find("other"), std::string::npos);
    }
}

// The name line of -v shows a link as rsync does; a format the user wrote keeps its own "%L".
TEST_F(KivdiTransferOutputListenerImplTest, LinkNameLineOfVerbosePutsABlankBeforeTheArrow) {
    struct Case {
        const char* format;
        const char* line;
    };
    // "%L" alone expands to "-> f" with no blank in front, so "%n%L" gives "lnk-> f". With no
    // format given, the listener's own line has the blank.
    const Case cases[] = {{"", "] lnk -> f\n"}, {"%n%L", "] lnk-> f\n"}, {"%n:%L", "] lnk:-> f\n"}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string file = tmp.file("link" + std::to_string(n++) + ".log");
        {
            Handler records = open("l" + std::to_string(n) + ".out");
            CompatLog compat(file, "name");
            KivdiTransferOutputListenerImpl listener;
            listener.setup(1, records.get(), nullptr, nullptr, "", "user", false, c.format, 0);
            // The argument after the specifier is the link's target, "f", which the arrow points
            // to.
            listener.onFileCompleted(0, 1, "OK", 0, "/s/lnk", "/s/lnk", "lnk", "f", false, false, 1, 0, 1, false,
                                     true, false, false, 0777, 0, 0, 0, nullptr, 0, nullptr);
        }
        const std::string logged = kiv_testing::TempDir::read(file);
        EXPECT_NE(logged.find(c.line), std::string::npos) << '"' << c.format << "\": " << logged;
    }
}

// The progress clock of these tests: time moves only when the test says so.
long long g_progressMicros = 0;
// Has the signature and the zero result of gettimeofday, so the listener can call it instead. A
// counter of 1000600000 gives 1000 seconds and 600000 microseconds. The counter has no lock and
// must not be changed while other threads report.
int progressClock(struct timeval* tv) {
    tv->tv_sec = static_cast<time_t>(g_progressMicros / 1000000);
    tv->tv_usec = static_cast<suseconds_t>(g_progressMicros % 1000000);
    return 0;
}

TEST_F(KivdiTransferOutputListenerImplTest, ProgressRefreshesCloserThan512MillisecondsAreDropped) {
    // Set before the listener is built, so the time the listener first sees already belongs to
    // this run.
    g_progressMicros = 1000000000;
    Handler records = open("p.out");
    std::string out;
    {
        kiv_testing::Screen terminal(80);
        {
            CompatLog compat(tmp.file("p.log"), "progress2,name");
            KivdiTransferOutputListenerImpl listener(&progressClock);
            listener.setup(1, records.get(), nullptr, nullptr, "", "user", false, "", 0);
            listener.onFilesListed();
            listener.onFileAccepted(0, 1, "/s/a", "/s/a", "a", false, false, false, false, false, false, 4000, 0);
            listener.onFileWriteStarted(0, 1, "/s/a", "/s/a", "a", 4000, 0, 0644, 0, 0, 0);
            // Twelve writes take 1200 ms. The sixth is 600 ms after the first frame and is drawn
            // with 600 of 4000 bytes, 15%. The twelfth is 600 ms after that one and shows 1200
            // bytes, 30%. The writes between them fall inside the 512 ms and are dropped.
            for (int step = 1; step <= 12; step++) {
                g_progressMicros += 100000;  // 100 ms per write
                listener.onFileWritePerformed(0, 1, "/s/a", "/s/a", "a", 4000, 0, 100, step * 100);
            }
            // No time has passed since the frame of the twelfth write, so the frame this leads to
            // shows that the last one is not held back by the interval.
            listener.onFileWriteFinished(0, 1, "/s/a", "/s/a", "a", 4000, 0, 1200);
            listener.onFinished(true, 0);
        }
        // Frames may still sit in the stdio buffer; they have to be flushed before finish ends the
        // capture.
        std::fflush(stdout);
        terminal.finish();
        // Copied out because the screen and its text end with this block.
        out = terminal.out;
    }
    // The name first (the default out format goes before the progress), then the first frame, a
    // refresh each time 512 ms have passed since the last one, and the final frame at once.
    std::vector<std::string> frames;
    std::string frame;
    // Both a redraw (\r) and a line's end (\n) close a frame. Separators in a row add no empty
    // frames, and text with no separator after it is not counted, so the last frame must be ended
    // properly to be seen.
    for (char ch : out) {
        if (ch == '\r' || ch == '\n') {
            if (!frame.empty()) {
                frames.push_back(frame);
            }
            frame.clear();
        } else {
            frame += ch;
        }
    }
    // Fatal on purpose, as the lines below index the vector up to 4.
    ASSERT_EQ(frames.size(), 5U) << out;
    EXPECT_EQ(frames[0], "a");
    // The blank before the number is part of the search, so a longer number that merely ends in 0
    // does not match.
    EXPECT_NE(frames[1].find(" 0   0%"), std::string::npos) << frames[1];
    EXPECT_NE(frames[2].find(" 600  15%"), std::string::npos) << frames[2];
    EXPECT_NE(frames[3].find(" 1200  30%"), std::string::npos) << frames[3];
    EXPECT_NE(frames[4].find(" 1200  30%"), std::string::npos) << frames[4];
}

// The last progress frame after files were accepted, written and finished by the given number of
// threads at once, each with its share of the files.
std::string progress2LastFrame(const std::string& logFile, int threads, int filesPerThread) {
    // The clock stands still for the whole run, so elapsed time and rate do not depend on the
    // number of threads and two runs can be compared as text.
    g_progressMicros = 3000000000LL;
    std::string out;
    {
        // Not a terminal: only the transfer's end prints a frame.
        kiv_testing::Screen terminal(0);
        {
            CompatLog compat(logFile, "progress2");
            KivdiTransferOutputListenerImpl listener(&progressClock);
            listener.setup(1, nullptr, nullptr, nullptr, "", "user", false, "", 0);
            // The threads report the same index, sequence and name on purpose: only the sums can
            // differ between runs. The listener is captured by reference, which holds because the
            // threads are joined before it goes out of scope.
            auto work = [&listener, filesPerThread] {
                for (int i = 0; i < filesPerThread; i++) {
                    listener.onFileAccepted(0, 1, "/s/a", "/s/a", "a", false, false, false, false, false, false, 3, 0);
                    listener.onFileWriteStarted(0, 1, "/s/a", "/s/a", "a", 3, 0, 0644, 0, 0, 0);
                    listener.onFileWritePerformed(0, 1, "/s/a", "/s/a", "a", 3, 0, 3, 3);
                    listener.onFileWriteFinished(0, 1, "/s/a", "/s/a", "a", 3, 0, 3);
                }
            };
            std::vector<std::thread> running;
            for (int t = 0; t < threads; t++) {
                running.emplace_back(work);
            }
            for (std::thread& thread : running) {
                thread.join();
            }
            // The end of the list and of the transfer are reported after the joins, so the last
            // frame covers the work of each thread.
            listener.onFilesListed();
            listener.onFinished(true, 0);
        }
        std::fflush(stdout);
        terminal.finish();
        out = terminal.out;
    }
    const size_t end = out.find_last_not_of("\r\n");
    // Looks back for the separator before the last visible character. In "ab\rcd\n" end is 4 and
    // start is 2, which selects "cd".
    const size_t start = out.find_last_of("\r\n", end);
    // With a single frame start is npos, and the unsigned end - start wraps round to end + 1, the
    // right length from position 0. Output with nothing but separators, or none, gives an empty
    // string.
    return end == std::string::npos ? std::string() : out.substr(start == std::string::npos ? 0 : start + 1, end - start);
}

TEST_F(KivdiTransferOutputListenerImplTest, ProgressCountsFromSeveralThreadsAtOnceAddUp) {
    // The receiving side's responder, writer and stage report on one listener at once: the totals
    // shown at the end are those of the same files reported by one thread.
    const std::string alone = progress2LastFrame(tmp.file("a.log"), 1, 8000);
    // 8000 files of 3 bytes make 24000. Checking the single-threaded total first keeps the
    // comparison below from passing on two equally wrong frames.
    ASSERT_NE(alone.find("24000"), std::string::npos) << alone;
    // Four threads with 2000 files each make the same 8000 files, so a lost update in a counter
    // shows up as a different frame.
    EXPECT_EQ(progress2LastFrame(tmp.file("b.log"), 4, 2000), alone);
}

// Native progress frames of one file written in steps of 100 ms; finished false leaves the file
// to the transfer's end.
std::string nativeRun(int width, bool finished) {
    g_progressMicros = 2000000000;
    std::string out;
    kiv_testing::Screen terminal(width);
    {
        KivdiTransferOutputListenerImpl listener(&progressClock);
        listener.setup(1, nullptr, nullptr, nullptr, "", "user", true, "", 0);
        listener.onFileWriteStarted(0, 1, "/s/dir/a.bin", "/s/dir/a.bin", "dir/a.bin", 1000, 0, 0644, 0, 0, 0);
        // Six steps bring the clock to 600 ms, so only the last write is past the 512 ms interval
        // and is drawn, with 600 of 1000 bytes.
        for (int step = 1; step <= 6; step++) {
            g_progressMicros += 100000;
            listener.onFileWritePerformed(0, 1, "/s/dir/a.bin", "/s/dir/a.bin", "dir/a.bin", 1000, 0, 100,
                                          step * 100);
        }
        if (finished) {
            // Reports 1000 bytes although the writes reached 600, so the final frame has to take
            // its count from this call.
            listener.onFileWriteFinished(0, 1, "/s/dir/a.bin", "/s/dir/a.bin", "dir/a.bin", 1000, 0, 1000);
        }
        listener.onFinished(true, 0);
    }
    std::fflush(stdout);
    terminal.finish();
    return terminal.out;
}

std::string progress1Run(bool finished, const std::string& logFile) {
    g_progressMicros = 2000000000;
    kiv_testing::Screen terminal(0);
    {
        EXPECT_TRUE(KIVRsyncCompatLogHandlerSetup(logFile.c_str(), false, KIVRsyncCompatibleLogInfoFlagsLoad("progress"),
                                                  0, false, false));
        KivdiTransferOutputListenerImpl listener(&progressClock);
        listener.setup(1, nullptr, nullptr, nullptr, "", "user", false, "", 0);
        listener.onFileWriteStarted(0, 1, "/s/dir/a.bin", "/s/dir/a.bin", "dir/a.bin", 1000, 0, 0644, 0, 0, 0);
        // One jump past the 512 ms interval, so the single write that follows is drawn at once.
        g_progressMicros += 600000;
        listener.onFileWritePerformed(0, 1, "/s/dir/a.bin", "/s/dir/a.bin", "dir/a.bin", 1000, 0, 400, 400);
        // Without the finish call the file is still in progress when onFinished runs, and its last
        // line has to come from the 400 bytes last written.
        if (finished) {
            listener.onFileWriteFinished(0, 1, "/s/dir/a.bin", "/s/dir/a.bin", "dir/a.bin", 1000, 0, 1000);
        }
        listener.onFinished(true, 0);
        KIVRsyncCompatLogHandlerTeardown();
    }
    std::fflush(stdout);
    terminal.finish();
    return terminal.out;
}

TEST(KivdiTransferOutputListenerImplProgressTest, NativeFramesAndTheFinalLineOfARememberedFile) {
    // On a terminal: the first frame, one refresh after 512 ms (600 ms here), the final frame;
    // the name is the last part of the specifier.
    const std::string native = nativeRun(80, true);
    // 600 bytes in 0.6 s are 1000 B/s, shown as 1.00KB/s, and 1000 bytes make 1.67KB/s: rates
    // change to KB at 1000, while a size of 1000 still reads 1000.00B. The first frame has no rate
    // yet and so no time left.
    EXPECT_EQ(native,
              "a.bin                               0%       0.00B       0.00B/s      --:-- ETA\r"
              "a.bin                              60%     600.00B      1.00KB/s      00:00 ETA\r"
              "a.bin                             100%    1000.00B      1.67KB/s      00:00    \n");

    // Not on a terminal the frames are drawn as on one, so a pipe or a file sees the file on its
    // way; the file in progress is remembered: the transfer's end prints its final line once, from
    // what was last written, and not again after the file finished by itself.
    EXPECT_EQ(progress1Run(false, ""),
              "                         0   0%       0.00B/s    0:00:00\r"
              "                       400  40%     666.00B/s    0:00:00\r"
              "                       400  40%     666.00B/s    0:00:00\n");
    // Exactly one line ends in a newline, which shows that onFinished adds nothing once the file
    // has finished. The refresh rate is 400 bytes in 0.6 s, 666.67, cut to 666.
    EXPECT_EQ(progress1Run(true, ""),
              "                         0   0%       0.00B/s    0:00:00\r"
              "                       400  40%     666.00B/s    0:00:00\r"
              "                      1000 100%      1.67KB/s    0:00:00\n");
}

// The finder checks for versions up to 0x08 and not from 0x09 on, so the cases stand on both sides
// of that step.
TEST(KivdiTransferUtilityTest, OldPeersLeaveTheSizeCheckToTheFinder) {
    struct Case {
        uint8_t version;
        bool finderChecks;
    };
    // 0x10 and 0x21 show that the byte is compared as one number: their low digits, 0 and 1, would
    // fall below 9 if looked at alone.
    const Case cases[] = {{0x00, true}, {0x07, true}, {0x08, true}, {0x09, false}, {0x10, false}, {0x21, false}};
    for (const Case& c : cases) {
        // The version is cast for the failure message because a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(KivdiTransferUtility::requireFileValidationInFinder_9173_9433(c.version), c.finderChecks)
            << static_cast<int>(c.version);
    }
}

}  // namespace
