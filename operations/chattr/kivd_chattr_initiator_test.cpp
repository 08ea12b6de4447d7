/*
 * Drives a serving half step by step on the test's own thread, without calling start(). A test
 * fills ChattrSettings and load() builds the driver through the loader; the test then calls the
 * finder, modifier and requester itself, or calls the notices that a client's messages would
 * cause. Outcomes are read from the adapter's recorded notifications and resets, from the counts
 * of the manager and the requester, and from the lines of a record file. The last test calls
 * output listeners directly and uses the loaded driver only for its properties.
 */
#include "operations/chattr/kivd_chattr_initiator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "operations/chattr/kivd_chattr_loader.h"
#include "operations/chattr/kivd_chattr_responder.h"
#include "protocol/session/records/kivd_exception.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_synthetic_clock.h"
#include "testing/operations/chattr/kivd_chattr_test_support.h"
#include "testing/temp_dir.h"

namespace {

using namespace kivd_chattr_test;
using ::_kiv::driver::KivdRunner;
using ::_kiv::driver::chattr::KivdChangeAttributeInitiator;
using ::_kiv::driver::chattr::KivdChangeAttributeLoader;
using ::_kiv::driver::chattr::KivdChangeAttributeResponder;
using ::_kiv::driver::chattr::initiator::KivdiChangeAttributeFile;
using ::_kiv::driver::chattr::initiator::KivdiChangeAttributeOutputListenerImpl;

// Owns the driver and what the driver uses. The adapter is a borrowed pointer into what the
// session manager set up, so it must not be deleted here nor used once the driver is gone.
class ChattrInitiatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        srv = tmp.path() + "/srv";
        ASSERT_EQ(::mkdir(srv.c_str(), 0755), 0);
    }
    // The driver is null when a test loads by hand or its loading fails, and a test may have
    // unloaded it already, so both are checked before the unload.
    void TearDown() override {
        if (driver && driver->getManager().isLoaded()) {
            driver->unload();
        }
    }
    void load(ChattrSettings settings) {
        settings.initiator = true;
        settings.documentRoot = srv;
        // "/" counts as not chosen by the test and becomes srv, so the target "a" resolves to srv
        // + "/a". Another value, the empty one included, is kept as the test set it.
        if (settings.workingDirectory == "/") {
            settings.workingDirectory = srv;
        }
        // The counter gives each load a record file of its own, kiv.out.1, then kiv.out.2, so a
        // second load in one test does not mix its lines with the first.
        records = std::make_unique<RecordFile>(tmp.file("kiv.out." + std::to_string(++loads)));
        // Has to precede the loading, which is handed these node properties.
        node.setOutputLogHandler(records->handler());
        SessionManager* sessionManager = SessionManager::create(settings);
        KivdChangeAttributeInitiator* initiator = nullptr;
        KivdChangeAttributeResponder* responder = nullptr;
        KivdChangeAttributeLoader::load(sessionManager, node, nullptr, &initiator, &responder);
        ASSERT_EQ(responder, nullptr);
        driver.reset(initiator);
        adapter = sessionManager->initiatorAdapter;
    }
    struct Found {
        uint32_t sequence;
        uint32_t index;
        std::string specifier;
        std::string path;
        bool operator==(const Found& o) const {
            return sequence == o.sequence && index == o.index && specifier == o.specifier && path == o.path;
        }
    };
    // Takes files straight from the finder until it returns null, so nothing is modified or
    // notified. Each file belongs to the caller here: its values are copied out before it is
    // deleted. Files that an earlier perform() already took do not show up again.
    std::vector<Found> findAll() {
        std::vector<Found> found;
        while (KivdiChangeAttributeFile* file = driver->getFinder()._createNextFile()) {
            found.push_back({file->getSequence(), file->getSourceIndex(), file->getSpecifier(), file->getPath()});
            delete file;
        }
        return found;
    }
    // One pass of the three modules on this thread.
    void stepAll() {
        // The order is the way of a file: found, changed, then notified. Eight passes leave room
        // beyond the four targets of the largest test that calls this.
        for (int i = 0; i < 8; i++) {
            driver->getFinder().perform();
            driver->getModifier().perform();
            driver->getRequester().perform();
        }
    }

    // Members are destroyed in reverse order, so the clock, the directory, the node properties and
    // the record file all outlive the driver declared below them.
    kiv_testing::KivpSyntheticClock clock;
    kiv_testing::TempDir tmp;
    std::string srv;
    ::_kiv::node::KivnResponderProperties node;
    std::unique_ptr<RecordFile> records;
    int loads = 0;
    std::unique_ptr<KivdChangeAttributeInitiator> driver;
    InitiatorAdapter* adapter = nullptr;
};

TEST_F(ChattrInitiatorTest, TargetsAndWildcards) {
    tmp.write("srv/dir/one.txt", "1");
    tmp.write("srv/dir/two.txt", "2");
    tmp.write("srv/dir/other.md", "3");
    ChattrSettings settings;
    settings.paths = {"a", "b", "dir/*.txt", "dir/*.none", "~/x"};
    settings.homeDirectory = "/home/kiv";
    load(settings);
    std::vector<Found> found = findAll();
    ASSERT_EQ(found.size(), 6U);
    // Neither a nor b was created under srv. Finding a plain target does not need the file to
    // exist; a missing one is reported later.
    EXPECT_EQ(found[0], (Found {1, 0, "a", srv + "/a"}));
    EXPECT_EQ(found[1], (Found {2, 1, "b", srv + "/b"}));
    // Directory order decides which match comes first.
    std::sort(found.begin() + 2, found.begin() + 4,
              [](const Found& l, const Found& r) { return l.specifier < r.specifier; });
    // The sequences of the two matches are left unchecked, since after the sort either of them may
    // hold 3 or 4.
    EXPECT_EQ(found[2].index, 2U);
    EXPECT_EQ(found[2].specifier, "dir/one.txt");
    EXPECT_EQ(found[2].path, srv + "/dir/one.txt");
    EXPECT_EQ(found[3].specifier, "dir/two.txt");
    // A pattern that matches nothing is a file of its own, which fails as a missing one does.
    EXPECT_EQ(found[4], (Found {5, 3, "dir/*.none", srv + "/dir/*.none"}));
    EXPECT_EQ(found[5], (Found {6, 4, "~/x", "/home/kiv/x"})) << "the tilde is the home";
}

// "PATTERN/" takes what leads to a directory, followed beneath the area only: a link to a file or
// one that leads nowhere is no match; one that leads out of the area is not followed there, and
// stays a match for the modifier to refuse as "LINK/" is.
TEST_F(ChattrInitiatorTest, APatternWithASlashTakesWhatLeadsToADirectory) {
    tmp.write("srv/f", "f");
    // A sibling of srv, hence beyond the document root that load() sets.
    tmp.write("outside/x", "x");
    ASSERT_EQ(::mkdir((srv + "/d").c_str(), 0755), 0);
    struct Link {
        const char* name;
        std::string target;
    };
    // A relative link target is resolved from the directory of the link, here srv. So "dll"
    // reaches d through two links, "loop" never ends, and "up" climbs out of srv and comes back to
    // d.
    const std::vector<Link> links = {
        {"lnk", "f"},
        {"dang", "nosuch"},
        {"dl", "d"},
        {"dll", "dl"},
        {"loop", "loop"},
        {"out", tmp.path() + "/outside"},
        {"outf", tmp.path() + "/outside/x"},
        {"up", "../srv/d"},
    };
    for (const Link& link : links) {
        ASSERT_EQ(::symlink(link.target.c_str(), (srv + "/" + link.name).c_str()), 0) << link.name;
    }
    ChattrSettings settings;
    settings.paths = {"*/"};
    load(settings);
    std::vector<std::string> found;
    for (const Found& file : findAll()) found.push_back(file.specifier);
    std::sort(found.begin(), found.end());
    // "outf/" is listed although it ends at a plain file: its path leaves the area, so it is not
    // followed far enough to learn that. "lnk/", "dang/" and "loop/" stay within the area and are
    // dropped because no directory is reached.
    EXPECT_EQ(found, (std::vector<std::string> {"d/", "dl/", "dll/", "out/", "outf/", "up/"}));
}

TEST_F(ChattrInitiatorTest, ARelativeTargetWithoutWorkingDirectoryFailsLoading) {
    ChattrSettings settings;
    settings.paths = {"a"};
    settings.workingDirectory = "";
    settings.initiator = true;
    settings.documentRoot = srv;
    // Built by hand instead of with load(), so that the out pointer can be checked after the
    // throw. The session manager is not deleted here, because the driver takes it even when
    // loading fails.
    SessionManager* sessionManager = SessionManager::create(settings);
    KivdChangeAttributeInitiator* initiator = nullptr;
    KivdChangeAttributeResponder* responder = nullptr;
    EXPECT_THROW(KivdChangeAttributeLoader::load(sessionManager, node, nullptr, &initiator, &responder),
                 ::_kiv::driver::KivdException);
    // The loader assigns the out pointer from the return value, so a throw leaves it as the caller
    // set it.
    EXPECT_EQ(initiator, nullptr);
}

TEST_F(ChattrInitiatorTest, TrailingTargetsTakeTheNextIndexesUntilClosed) {
    ChattrSettings settings;
    settings.paths = {"a"};
    settings.supplyFinished = false;
    load(settings);
    // This step uses up "a", the target given with the request, which holds index 0.
    EXPECT_EQ(driver->getFinder().perform(), KivdRunner::STATUS_DONE_);
    EXPECT_EQ(driver->getFinder().perform(), KivdRunner::STATUS_IDLE_) << "waits for the client's targets";
    driver->notifyRequestTarget("b");
    driver->notifyRequestTarget("c");
    // Only "b" and "c" are left to collect, and their indexes go on from the first target as 1 and
    // 2.
    std::vector<Found> found = findAll();
    ASSERT_EQ(found.size(), 2U);
    EXPECT_EQ(found[0].index, 1U);
    EXPECT_EQ(found[1].index, 2U);
    // An empty queue alone does not finish the finder; more targets may come until the client
    // closes the list. After the close a further target is refused with an exception.
    EXPECT_EQ(driver->getFinder().perform(), KivdRunner::STATUS_IDLE_);
    driver->notifyRequestTargetFinished();
    EXPECT_EQ(driver->getFinder().perform(), KivdRunner::STATUS_FINISHED_);
    EXPECT_THROW(driver->notifyRequestTarget("d"), ::_kiv::driver::KivdException);
}

TEST_F(ChattrInitiatorTest, AnswersOfTheClient) {
    tmp.write("srv/a", "a");
    tmp.write("srv/b", "b");
    tmp.write("srv/c", "c");
    ChattrSettings settings;
    settings.paths = {"a", "b", "c", "missing"};
    settings.substitute = true;
    settings.substituteMode = 0600;
    load(settings);
    // All four targets are through after this: sequences 1 to 3 were changed and wait for the
    // client's answer, while 4 has already failed and waits for none.
    stepAll();
    const std::vector<Notification> sent = adapter->all();
    ASSERT_EQ(sent.size(), 4U);
    EXPECT_EQ(sent[3].reason, 0xA001) << "a missing file is notified at once, as missing";
    EXPECT_FALSE(sent[3].modified);
    EXPECT_EQ(driver->getRequester().getNumberOfAwaited(), 3U);

    // Caught by hand rather than with EXPECT_THROW, because the text of the exception is checked
    // too.
    try {
        driver->notifyFileResponse(1, true, true, 0);
        ADD_FAILURE() << "both flags were taken";
    } catch (const ::luzo::_rt::LuzoRuntimeException& e) {
        EXPECT_NE(std::string(e.what()).find("The input flags are invalid. Both ack and err are true or Neither."),
                  std::string::npos);
    }
    {
        kiv_testing::KivpLogCapture logs;
        try {
            driver->notifyFileResponse(99, true, false, 0);
            ADD_FAILURE() << "an answer to nothing was taken";
        } catch (const ::_kiv::driver::KivdException& e) {
            EXPECT_EQ(e.getReason(), 0);
        }
        EXPECT_TRUE(logs.contains("Notifying a response of file was failed (99, 0)."));
    }
    // 0x9FFF has bit 15 set, yet it does not abort: the error code is still 0 further down. The
    // file stays awaited, so the next line can answer sequence 1 again, this time for good.
    driver->notifyFileResponse(1, false, true, 0x9FFF);
    EXPECT_EQ(driver->getRequester().getNumberOfAwaited(), 3U) << "0x9FFF keeps the file awaited";
    driver->notifyFileResponse(1, true, false, 0);
    driver->notifyFileResponse(2, false, true, 0x2C03);
    EXPECT_EQ(driver->getRequester().getNumberOfAwaited(), 1U);
    // Sequence 1 left with its ack and sequence 2 with 0x2C03, so only sequence 3 remains.
    EXPECT_EQ(driver->getManager().getNumberOfFiles(), 1U) << "0x2C03 takes the file out of both maps";
    EXPECT_EQ(driver->getErrorCode(), 0);
    driver->notifyFileResponse(3, false, true, 0xB001);
    EXPECT_EQ(driver->getManager().getReasonAborting(), 0xB001) << "bit 15 aborts the operation";
    EXPECT_EQ(adapter->resets, (std::vector<uint16_t> {0xB001}));

    const std::vector<std::string> lines = records->lines();
    // Lines are written when a file ends, not by sequence: 4 comes first because it failed before
    // an answer arrived. Sequence 2, ended by 0x2C03, leaves no line at all.
    EXPECT_EQ(lines, (std::vector<std::string> {"NG A001 CA 00000004 " + srv + "/missing",
                                                 "OK 0000 CA 00000001 " + srv + "/a",
                                                 "NG B001 CA 00000003 " + srv + "/c"}));
}

TEST_F(ChattrInitiatorTest, ASecurityFailureIsRecordedAsAFailure) {
    tmp.write("srv/a", "a");
    ChattrSettings settings;
    settings.paths = {"a"};
    settings.substitute = true;
    settings.substituteMode = 0600;
    settings.areaWrite = false;
    load(settings);
    // With writing denied for the area, the file ends on the serving side: it is notified with
    // 0xA003, is not awaited, and gets its NG line without an answer from the client.
    stepAll();
    const std::vector<Notification> sent = adapter->all();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].reason, 0xA003);
    EXPECT_EQ(driver->getRequester().getNumberOfAwaited(), 0U);
    EXPECT_EQ(records->lines(), (std::vector<std::string> {"NG A003 CA 00000001 " + srv + "/a"}));
}

TEST_F(ChattrInitiatorTest, OutputListenerLogs) {
    RecordFile output(tmp.file("out"));
    RecordFile parameters(tmp.file("param"));
    RecordFile callback(tmp.file("cb"));
    RecordFile operations(tmp.file("ops"));
    ChattrSettings settings;
    settings.noDereference = true;
    settings.followAll = true;
    load(settings);
    KivdiChangeAttributeOutputListenerImpl listener;
    listener.setup(2, output.handler(), parameters.handler(), callback.handler(), "10.0.0.1:50000", "alice");
    listener.onParametersDetermined(driver->getManager().getProperties());
    // Line breaks in a path are written as "?", so a name cannot spread over two lines. The "\n"
    // here gives "FILE1 /srv/a?b".
    listener.onFileDetermined(1, "", 0, "/srv/a\nb");
    // What follows the "\r" looks like a record of its own. It must stay within the line of
    // sequence 1, or a reader of the log would count a file that was never handled.
    listener.onFileCompleted(0, 1, "OK", 0, "/srv/a\rOK 0000 CA 00000009 /etc", true);
    EXPECT_EQ(parameters.lines(),
              (std::vector<std::string> {"OPT no_dereference yes", "OPT ignore_link no", "OPT recursive no",
                                         "OPT follow_cmd_link_dir no", "OPT follow_all yes", "OPT no_follow no",
                                         "FILE1 /srv/a?b"}));
    EXPECT_EQ(callback.lines(), (std::vector<std::string> {"OK 0000 CA 00000001 /srv/a?OK 0000 CA 00000009 /etc"}));
    EXPECT_EQ(output.lines(), callback.lines());

    KivdiChangeAttributeOutputListenerImpl served;
    served.setup(1, nullptr, nullptr, nullptr, "10.0.0.1:50000", "alice");
    served._setFileOperationLogHandler(operations.handler());
    // The last argument decides about the operation log: true writes the line for /srv/b, false
    // leaves /srv/c out, so one line is expected.
    served.onFileCompleted(0, 2, "OK", 0, "/srv/b", true);
    served.onFileCompleted(0, 3, "OK", 0, "/srv/c", false);
    const std::vector<std::string> lines = operations.lines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_TRUE(std::regex_match(
        lines[0], std::regex(R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{6} 10\.0\.0\.1:50000 alice CA /srv/b)")))
        << lines[0];
    EXPECT_EQ(output.lines().size(), 1U) << "no CA line of a serving process in the output log";
}

}  // namespace
