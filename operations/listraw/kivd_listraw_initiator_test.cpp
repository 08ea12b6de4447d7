// The serving half of the raw listing on a real tree: which paths it admits, the refusal texts
// and exit codes it answers with, trailing paths, its log lines and its aborts.

#include "operations/listraw/kivd_listraw_initiator.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/session/records/kivd_exception.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_synthetic_clock.h"
#include "testing/operations/listraw/kivd_listraw_test_support.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::driver::listraw::KivdListRawEvent;
using _kiv::driver::listraw::KivdListRawInitiator;
using kivd_listraw_test::InitiatorAdapter;
using kivd_listraw_test::ListRawSettings;
using kivd_listraw_test::SentText;
using kivd_listraw_test::SessionManager;
using ServerEnds = kivd_text_test::Ends<_kiv::driver::listraw::initiator::KivdiListRawEventListener, KivdListRawEvent>;

// Starts with the quote that closes the path, so a refusal of ../x reads ": cannot access '../x' :
// Permission denied out of server document area."
const char* const REFUSED_TAIL = "' : Permission denied out of server document area.";

// Each test builds its settings, loads an initiator on them and reads what the fake adapter
// recorded. The tree has a served area, srv, and a sibling directory, outside, that no request may
// reach.
class ListRawInitiatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        srv = tmp.path() + "/srv";
        outside = tmp.path() + "/outside";
        tmp.write("srv/a/f", "f");
        tmp.write("srv/b", "b");
        tmp.write("outside/secret", "s");
        // The link's own name lies within the area while its target does not, so a check of the
        // requested name alone would admit it.
        ASSERT_EQ(::symlink(outside.c_str(), (srv + "/out").c_str()), 0);
    }
    // Working directory and document root are the same here, so a relative path such as "a" falls
    // inside the area and "../x" falls just outside it.
    ListRawSettings settings(std::vector<std::string> paths, uint8_t version = 0x0C) {
        ListRawSettings s;
        s.initiator = true;
        s.workingDirectory = srv;
        s.documentRoot = srv;
        s.protocolVersion = version;
        s.paths = std::move(paths);
        return s;
    }
    void load(const ListRawSettings& s) {
        auto* sessionManager = new SessionManager(s);
        initiator.reset(KivdListRawInitiator::load(sessionManager, node, nullptr));
        // Read after load has returned, and borrowed: the session manager now belongs to the
        // initiator, so this pointer is good only until the next load() replaces that initiator.
        adapter = sessionManager->initiatorAdapter;
        initiator->setEventListener(&ends);
    }
    // Runs the invoker to its end.
    void run() {
        initiator->start();
        // Waiting for the adapter to close before unloading lets the invoker send all its texts
        // and the exit code; an earlier unload could cut them short.
        ASSERT_TRUE(adapter->waitClosed());
        initiator->unload();
    }
    // The last field is the line break flag: a refusal ends its line, unlike the empty text of
    // query mode.
    static SentText refusal(uint16_t sequence, const std::string& path) {
        return {sequence, ": cannot access '" + path + REFUSED_TAIL, true};
    }

    // Declared first and so destroyed last, which keeps the tree on disk for as long as an
    // initiator may look at it.
    kiv_testing::TempDir tmp;
    std::string srv;
    std::string outside;
    _kiv::node::KivnResponderProperties node;
    std::unique_ptr<KivdListRawInitiator> initiator;
    InitiatorAdapter* adapter = nullptr;
    ServerEnds ends;
};

TEST_F(ListRawInitiatorTest, AnswersRefusedPathsWithTextsAndEndsWithTheExitCode) {
    struct Case {
        const char* name;
        ListRawSettings settings;
        std::vector<SentText> texts;
        // Every exit code sent, in order. An empty list means that none may leave, which a plain
        // number could not tell from exit code 0.
        std::vector<uint16_t> exitCodes;
    };
    // With no path given, the working directory itself is the operand. Moving it outside while the
    // document root stays at srv makes that operand refused, and the refusal names the full
    // directory.
    ListRawSettings noPathOutside = settings({});
    noPathOutside.workingDirectory = outside;
    ListRawSettings query = settings({"a"});
    query.query = true;
    ASSERT_EQ(::symlink((outside + "/secret").c_str(), (srv + "/p1").c_str()), 0);
    // symlink does not ask for an existing target, so p2 dangles while p1 leads to a real file.
    ASSERT_EQ(::symlink((outside + "/nonexistent").c_str(), (srv + "/p2").c_str()), 0);
    // One refusal is enough for exit code 2, and none gives 0: "../x" with "a" yields one text and
    // 2, "a" with "b" yields no text and 0. Texts are numbered from 1 over the refusals alone, so
    // an admitted path uses up no number.
    const std::vector<Case> cases = {
        {"a relative path out of the area", settings({"../x"}), {refusal(1, "../x")}, {2}},
        // One refused path fails the listing, as one missing operand fails ls.
        {"one refused, one admitted", settings({"../x", "a"}), {refusal(1, "../x")}, {2}},
        {"two admitted at version 4.0", settings({"a", "b"}, 0x20), {}, {0}},
        {"no path: the working directory is admitted", settings({}), {}, {0}},
        {"no path: the working directory is refused", noPathOutside, {refusal(1, outside)}, {2}},
        {"an absolute path outside", settings({outside + "/secret"}), {refusal(1, outside + "/secret")}, {2}},
        {"a link in the area pointing out", settings({"out"}), {refusal(1, "out")}, {2}},
        // A link to a file outside is refused alike, whether that file exists or not.
        {"a link in the area to a file outside", settings({"p1"}), {refusal(1, "p1")}, {2}},
        {"a link in the area to a missing file outside", settings({"p2"}), {refusal(1, "p2")}, {2}},
        {"every path refused, in request order", settings({"../x", outside}),
         {refusal(1, "../x"), refusal(2, outside)}, {2}},
        {"version 1.0 sends no exit code", settings({"a"}, 0x08), {}, {}},
        {"version number 0 sends no exit code", settings({"a"}, 0x01), {}, {}},
        {"query mode: one empty text", query, {{1, "", false}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.settings);
        run();
        // The records are filled from the invoker's thread, so they are read under the adapter's
        // mutex.
        std::lock_guard<std::mutex> lock(adapter->mutex);
        EXPECT_EQ(adapter->texts, c.texts);
        EXPECT_EQ(adapter->exitCodes, c.exitCodes);
        if (!adapter->order.empty() && !c.exitCodes.empty()) {
            // The exit code leaves after the texts and before the bundles are closed.
            EXPECT_EQ(adapter->order.back(), "shutdown-wait");
            EXPECT_EQ(adapter->order[adapter->order.size() - 2], "exit");
        }
    }
}

TEST_F(ListRawInitiatorTest, VersionNumberZeroIsWarnedAbout) {
    const struct {
        uint8_t version;
        bool warned;
    } cases[] = {{0x01, true}, {0x08, false}, {0x0C, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.version));
        // Made anew in each round, so the warning caused by 0x01 cannot show up in the rounds for
        // 0x08 and 0x0C, which must stay without it.
        kiv_testing::KivpLogCapture log;
        load(settings({"a"}, c.version));
        run();
        EXPECT_EQ(log.contains("Unexpected protocol version was detected for listing files in raw format."), c.warned);
    }
}

TEST_F(ListRawInitiatorTest, TrailingPathsJoinUntilThePathsAreClosed) {
    ListRawSettings s = settings({"../x"});
    // Keeps the invoker waiting for more paths after it has dealt with the first one; otherwise it
    // would end before "a" arrives.
    s.supplyFinished = false;
    load(s);
    initiator->start();
    initiator->notifyRequestPath("a");
    initiator->notifyRequestPathFinished();
    ASSERT_TRUE(adapter->waitClosed());
    // Checked before unload, so the refusal comes from the closed path list and not from an
    // unloaded operation.
    EXPECT_THROW(initiator->notifyRequestPath("b"), _kiv::driver::KivdException);
    initiator->unload();
    // "../x" was answered with a text and "b" came too late, so just "a" remains. The exit code is
    // still 2, because the later admitted path does not make up for the refused one.
    EXPECT_EQ(initiator->getInvoker().getAdmittedPaths(), (std::vector<std::string> {"a"}));
    std::lock_guard<std::mutex> lock(adapter->mutex);
    EXPECT_EQ(adapter->texts, (std::vector<SentText> {refusal(1, "../x")}));
    EXPECT_EQ(adapter->exitCodes, (std::vector<uint16_t> {2}));
}

TEST_F(ListRawInitiatorTest, AnAbortWhileWaitingForRoomEndsTheInvoker) {
    kiv_testing::KivpSyntheticClock clock;
    const struct {
        const char* name;
        std::vector<std::string> paths;
        // Chooses which send the adapter turns down. "../x" produces a text to block on; "a" is
        // admitted without a text, so the exit code is the first thing that can block.
        bool textRefused;
    } cases[] = {{"waiting for room for a text", {"../x"}, true}, {"waiting to send the exit code", {"a"}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(settings(c.paths));
        if (c.textRefused) {
            // Returning false tells the invoker that there is no room, and it then waits and tries
            // again.
            adapter->onText = [](const SentText&) { return false; };
        } else {
            adapter->onExitCode = [](uint16_t) { return false; };
        }
        initiator->start();
        // The abort must meet an invoker that is already waiting, so the test goes on only after
        // the first wait has been counted.
        ASSERT_TRUE(adapter->waitFor([&] { return adapter->textWaits + adapter->exitWaits > 0; }));
        EXPECT_TRUE(initiator->abort(0xA00B, false));
        // Real time bounds this loop, so an invoker that never ends fails the test after 20
        // seconds instead of hanging it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!initiator->getInvoker().isFinished() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        EXPECT_TRUE(initiator->getInvoker().isFinished()) << "the invoker's thread ends";
        // The reset reaches the peer; its completion closes the adapter.
        initiator->completeReset(0xA00B);
        initiator->unload();
        std::lock_guard<std::mutex> lock(adapter->mutex);
        EXPECT_EQ(adapter->aborted, 1);
        // A text the adapter turned down is not recorded, and the abort must not let it through
        // afterwards.
        EXPECT_TRUE(adapter->texts.empty());
        EXPECT_EQ(adapter->resets, (std::vector<uint16_t> {0xA00B}));
    }
}

TEST_F(ListRawInitiatorTest, ClientResetAndBothFinsEndTheOperation) {
    load(settings({"a"}));
    // The invoker was never started: a reset from the peer ends the operation by itself and
    // reaches the listener with the peer's own code.
    initiator->notifySignal(true, 0x9FFA);
    EXPECT_EQ(ends.failed, 1);
    EXPECT_EQ(ends.reason, 0x9FFA);
    EXPECT_EQ(adapter->closed, 1);

    ServerEnds done;
    load(settings({"a"}));
    initiator->setEventListener(&done);
    run();
    // run() has already unloaded the initiator, so neither this FIN nor the completion below may
    // bring the operation to a completed end.
    initiator->notifyRequest(true);
    EXPECT_EQ(done.completed, 0) << "the serving side's own FIN is not through yet";
    EXPECT_FALSE(initiator->completeRequest(true)) << "after unloading the manager takes nothing";
}

TEST(ListRawInitiatorRecords, ParameterAndDatedLines) {
    kiv_testing::TempDir tmp;
    kivd_link_test::RecordFile parameters(tmp.file("param"));
    kivd_link_test::RecordFile operations(tmp.file("fop"));
    using Listener = _kiv::driver::listraw::initiator::KivdiListRawOutputListenerImpl;

    Listener one;
    // The first argument is the number of paths. With 1 the line is "FILE a"; with 2 each line
    // carries its index from 0, as in "FILE0 a" and "FILE1 b?".
    one.setup(1, nullptr, parameters.handler(), nullptr, "10.0.0.1:50000", "alice");
    one.onFileDetermined(0, "", 0, "a");
    Listener two;
    two.setup(2, nullptr, parameters.handler(), nullptr, "10.0.0.1:50000", "alice");
    two.onFileDetermined(0, "", 0, "a");
    // The escape character is written as a question mark, so a path cannot put control characters
    // into the record.
    two.onFileDetermined(1, "", 0, "b\x1b");
    _kiv::driver::listraw::initiator::KivdiListRawProperties properties;
    two.onParametersDetermined(properties);
    EXPECT_EQ(parameters.lines(), (std::vector<std::string> {"FILE a", "FILE0 a", "FILE1 b?", "OPT query_type no",
                                                              "OPT options "}));

    Listener served;
    served.setup(2, nullptr, nullptr, nullptr, "10.0.0.1:50000", "alice");
    // No file operation handler is set yet, so this call writes nothing. That is why three calls
    // leave two lines.
    served.onFilePerforming(0, "", 0, "a");
    served._setFileOperationLogHandler(operations.handler());
    served.onFilePerforming(0, "", 0, "a");
    served.onFilePerforming(1, "", 0, "b\n");
    const std::string stamp =
        R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{6} 10\.0\.0\.1:50000 alice ListFilesRawFormat\[LR\] )";
    const std::vector<std::string> lines = operations.lines();
    ASSERT_EQ(lines.size(), 2U);
    // regex_match has to cover the whole line, so anything before the time or after the path
    // fails. In the second line the newline of the path has become a question mark, which keeps
    // one record on one line.
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(stamp + "a"))) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(stamp + R"(b\?)"))) << lines[1];
}

}  // namespace
