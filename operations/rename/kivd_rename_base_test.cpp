/*
 * Checks the pieces of the rename that need no running session: the decision whether the
 * destination is a directory, the building of target and source paths, the properties read from a
 * session manager, the client's record lines, and the confirmation prompt with its answers. The
 * path tests work on a temporary tree or on plain names and call the static helpers directly. The
 * prompt is tested twice, once for its text and its type checks in this process, and once with
 * typed input in a child process. Each test builds its own objects, so no order between the tests
 * is needed.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "foundation/util/interaction/interaction_exceptions.h"
#include "operations/rename/interaction/kivdr_rename_confirmation.h"
#include "operations/rename/kivd_rename_utility.h"
#include "operations/rename/responder/kivdr_rename_types.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "runtime/kiv_file.h"
#include "runtime/std/kiv_std_signal.h"
#include "testing/kiv_prompt_terminal.h"
#include "testing/operations/rename/kivd_rename_test_support.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::_rt::KivFile;
using _kiv::driver::rename::KivdRenameUtility;
using _kiv::driver::rename::interaction::KivdrRenameConfirmationEvent;
using _kiv::driver::rename::interaction::KivdrRenameConfirmationEventDefaultHandler;
using _kiv::driver::rename::interaction::KivdrRenameConfirmationEventHandler;
using _kiv::driver::rename::interaction::KivdrRenameConfirmationEventResponse;
using kivd_rename_test::RenameSettings;
using kivd_rename_test::SessionManager;

// Dereferences the pointer at once, so a builder that returned null would crash the test here
// instead of failing a comparison.
std::string path(const std::unique_ptr<KivFile>& file) { return file->getPath(); }

class RenameBaseTest : public kiv_testing::TempDirTest {};

// The areas are null here, so the helper that resolves links beneath areas returns null, and the
// answer for a single source rests on one look that follows links.
TEST_F(RenameBaseTest, TheDestinationIsADirectoryForManySourcesOrAnExistingDirectory) {
    tmp.write("dir/inner", "x");
    tmp.write("file", "x");
    const std::string dir = tmp.path() + "/dir";
    ASSERT_EQ(::symlink(dir.c_str(), (tmp.path() + "/dirlink").c_str()), 0);
    // The link's target does not exist, so following it finds no directory and the name counts as
    // a plain destination.
    ASSERT_EQ(::symlink((tmp.path() + "/nowhere").c_str(), (tmp.path() + "/dangling").c_str()), 0);
    struct Case {
        const char* name;
        uint64_t sources;
        bool expected;
    };
    // The number of sources is tested before the disk is looked at: "file" with 3 sources is true
    // because 3 > 1, although a regular file stands there, while the same name with 1 source is
    // false.
    const std::vector<Case> cases = {
        {"missing", 2, true},  {"missing", 1, false}, {"dir", 1, true},       {"file", 1, false},
        {"dirlink", 1, true},  {"dangling", 1, false}, {"file", 3, true},
    };
    for (const Case& c : cases) {
        KivFile destination {tmp.path() + "/" + c.name};
        EXPECT_EQ(KivdRenameUtility::isDestinationAsDirectory(nullptr, destination, true, true, c.sources), c.expected)
            << c.name << " with " << c.sources << " sources";
    }
}

// Both builders return a new KivFile that the caller owns, which is why each result goes straight
// into a unique_ptr.
TEST_F(RenameBaseTest, TargetsAndAbsoluteForms) {
    KivFile source {std::string("a/b.txt")};
    KivFile dir {std::string("dir")};
    // As a directory, the destination is joined with the last name of the source: "a/b.txt" gives
    // "b.txt", and "dir" becomes "dir/b.txt". The source's own directory is dropped.
    std::unique_ptr<KivFile> inside(KivdRenameUtility::createRenameTo(source, dir, true));
    EXPECT_EQ(path(inside), "dir/b.txt");
    // Without the directory form the source plays no part and the result is a fresh copy of the
    // destination's path.
    std::unique_ptr<KivFile> itself(KivdRenameUtility::createRenameTo(source, dir, false));
    EXPECT_EQ(path(itself), "dir");
    KivFile relative {std::string("x/y")};
    // Only a relative path takes the base directory in front; the absolute one below must come
    // back unchanged, not nested under the base.
    std::unique_ptr<KivFile> under(KivdRenameUtility::createFrom(relative, "/home/u"));
    EXPECT_EQ(path(under), "/home/u/x/y");
    KivFile absolute {std::string("/abs/p")};
    std::unique_ptr<KivFile> kept(KivdRenameUtility::createFrom(absolute, "/home/u"));
    EXPECT_EQ(path(kept), "/abs/p");
}

TEST_F(RenameBaseTest, PropertiesTakeTheSessionsOptionsAndSourcesInOrder) {
    _kiv::node::KivnInitiatorProperties node;
    _kiv::driver::rename::responder::KivdrRenameProperties none;
    // Without a session manager there is nothing to read the options from, so setup has to throw
    // instead of leaving default values behind.
    EXPECT_THROW(none.setup(nullptr, node, nullptr), luzo::_rt::LuzoNullPointerException);

    RenameSettings settings;
    settings.force = true;
    settings.noOverwrite = true;
    settings.destination = "dst";
    settings.sources = {"s0", "s1", "s2"};
    std::unique_ptr<SessionManager> sessionManager(SessionManager::create(settings));
    _kiv::driver::rename::responder::KivdrRenameProperties properties;
    properties.setup(sessionManager.get(), node, nullptr);
    EXPECT_TRUE(properties.isForce());
    EXPECT_FALSE(properties.isInteractive());
    EXPECT_TRUE(properties.isNoOverwrite());
    EXPECT_FALSE(properties.isDestinationDirectory());
    EXPECT_FALSE(properties.isNoDestinationDirectory());
    EXPECT_EQ(properties.getDestination(), "dst");
    EXPECT_EQ(properties.getNumberOfSources(), 3U);
    std::vector<std::string> read;
    // The setup leaves the position behind the last source, here 3 of 3, so nextSource would throw
    // at once. The iterator has to be reset before the first read.
    for (properties.resetSourceIterator(); properties.hasNextSource();) {
        read.push_back(properties.nextSource());
    }
    EXPECT_EQ(read, settings.sources);
    // Three reads have moved the position back to 3, the size of the list, so one more read throws
    // instead of reaching past the end.
    EXPECT_THROW(properties.nextSource(), luzo::_rt::LuzoIllegalStateException);

    // With no source at all, a reset leaves the iterator already at its end, so a loop on
    // hasNextSource runs zero times.
    RenameSettings empty;
    std::unique_ptr<SessionManager> emptyManager(SessionManager::create(empty));
    _kiv::driver::rename::responder::KivdrRenameProperties nothing;
    nothing.setup(emptyManager.get(), node, nullptr);
    nothing.resetSourceIterator();
    EXPECT_EQ(nothing.getNumberOfSources(), 0U);
    EXPECT_FALSE(nothing.hasNextSource());
}

TEST_F(RenameBaseTest, RecordLinesOfTheClient) {
    kivd_rename_test::RecordFile records(tmp.file("kiv.out"));
    _kiv::driver::rename::responder::KivdrRenameOutputListenerImpl output;
    output.setup(1, records.handler());
    // A record holds the result word, the reason as four hex digits, the operation code, the
    // sequence as eight hex digits and the path. Sequence 255 is therefore written as 000000FF.
    output.onFileCompleted(0, 3, "OK", 0, "docs/a.txt");
    output.onFileRejected(0, 255, "OK", 0x2C03, "x");
    output.onFileRejected(0, 255, "NG", 0xA002, "x");
    // Omitted files have no reason or sequence of their own, so the line carries dashes and a
    // decimal count.
    output.onFileOmitted(5);
    // On the client these two calls write nothing: the expected list ends with the line of the
    // omitted files.
    output.onSourceDetermined(0, "", 0, "ignored");
    output.onDestinationDetermined("", 0, "ignored");
    EXPECT_EQ(records.lines(), (std::vector<std::string> {"OK 0000 FM 00000003 docs/a.txt", "OK 2C03 FM 000000FF x",
                                                           "NG A002 FM 000000FF x", "SW ---- FM 5 FILES OMITTED"}));
}

TEST_F(RenameBaseTest, ThePromptNamesTheTargetAndAsksOnlyWhenItExists) {
    KivdrRenameConfirmationEvent event;
    event.setDestinationPath("/srv/arch");
    event.setSourcePath("docs/a.txt");
    // In the directory form the prompt has to show the name that would really be replaced:
    // "/srv/arch" joined with "a.txt", the last name of "docs/a.txt".
    event.setDestinationAsDirectory(true);
    EXPECT_EQ(KivdrRenameConfirmationEventDefaultHandler::promptOf(event), "Overwrite file : /srv/arch/a.txt ? [yes/no] ");
    event.setDestinationPath("b.txt");
    event.setDestinationAsDirectory(false);
    EXPECT_EQ(KivdrRenameConfirmationEventDefaultHandler::promptOf(event), "Overwrite file : b.txt ? [yes/no] ")
        << "the destination itself, whatever the source's name";
    KivdrRenameConfirmationEventDefaultHandler defaults;
    EXPECT_EQ(defaults.createPerform(event), nullptr) << "renameToExists false asks nothing";

    // The hand-over refuses a foreign event and a foreign answer.
    luzo::util::interaction::LuzoConfirmationEvent foreign;
    // The entry point accepts the general confirmation event, so the concrete type can only be
    // checked at run time.
    EXPECT_THROW(defaults.createPerform(foreign), luzo::_rt::LuzoIllegalArgumentException);
    class OtherResponse : public luzo::util::interaction::LuzoConfirmationEventResponse {
    public:
        bool getValue() const override { return true; }
    };
    // Stands in for a handler whose hook returns some other response type. The hand-over has to
    // catch it, because callers cast the response statically to the rename's own type, as the
    // standard input test below does.
    class WrongAnswer : public KivdrRenameConfirmationEventHandler {
    protected:
        luzo::util::interaction::LuzoInteractiveEventResponse* _createPerform(
            const KivdrRenameConfirmationEvent&) override {
            return new OtherResponse();
        }
    } wrong;
    EXPECT_THROW(wrong.createPerform(event), luzo::util::interaction::LuzoInteractionException);
}

// The prompt reads standard input, so each answer is typed into a child without a terminal.
TEST_F(RenameBaseTest, AnswersOnStandardInput) {
    struct Case {
        const char* typed;
        bool closeFirst;  // end of input instead of a line
        bool signal;      // a termination signal recorded while waiting
        const char* expected;
    };
    // The table pins what counts as consent: a line beginning with y in either case, so even "yep"
    // passes. A leading blank, an empty line and the end of input all mean no.
    const std::vector<Case> cases = {
        {"y\n", false, false, "yes"},    {"Y\n", false, false, "yes"},   {"yes\n", false, false, "yes"},
        {"yep\n", false, false, "yes"},  {"\n", false, false, "no"},     {"n\n", false, false, "no"},
        {" y\n", false, false, "no"},    {"", true, false, "no"},        {"y\n", false, true, "no"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        kiv_testing::PromptTerminal terminal(kiv_testing::PromptTerminal::Kind::PIPES);
        // Copied into a local so that the lambda captures a plain value and not the loop's case.
        const bool signal = c.signal;
        ASSERT_TRUE(terminal.start([signal](kiv_testing::PromptTerminal& child) {
            // Recorded in the child before the prompt begins, so the outcome does not depend on
            // timing. The case still types "y", so its "no" can only come from the signal.
            if (signal) {
                _kiv_std_signal_manager_record_signal(SIGINT);
            }
            KivdrRenameConfirmationEvent event;
            event.setDestinationPath("b.txt");
            event.setSourcePath("a.txt");
            // Needed for a question at all: with false createPerform returns null, and the
            // dereference below would fail.
            event.setRenameToExists(true);
            KivdrRenameConfirmationEventDefaultHandler handler;
            std::unique_ptr<luzo::util::interaction::LuzoInteractiveEventResponse> response(
                handler.createPerform(event));
            child.report(static_cast<KivdrRenameConfirmationEventResponse&>(*response).getValue() ? "yes" : "no");
            return 0;
        }));
        if (!c.closeFirst) {
            terminal.type(c.typed);
        }
        // Closed in every case. When nothing was typed, the child meets the end of input without a
        // single byte.
        terminal.closeInput();
        EXPECT_EQ(terminal.wait(), 0);
        EXPECT_EQ(terminal.reports(), std::string(c.expected) + "\n");
    }
}

}  // namespace
