/*
 * Checks the serving half of the link operation against a real temporary directory tree. One group
 * of tests takes the finder's entries one at a time and runs evaluation and creation on the test
 * thread, so that the file system can be changed between the two steps. A second group starts the
 * module threads and plays the client by answering recorded requests by hand. The last tests look
 * at the text of the log records and at the owner of a new link. The fixture's load must come
 * first, because it makes the initiator and the adapter that the rest use.
 */
#include "operations/link/kivd_link_initiator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivd_exception.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "testing/kivp_log_capture.h"
#include "testing/operations/link/kivd_link_test_support.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::driver::link::KivdLinkEvent;
using _kiv::driver::link::KivdLinkInitiator;
using _kiv::driver::link::KivdLinkInitiatorStatistics;
using _kiv::driver::link::initiator::KivdiLinkEventListener;
using _kiv::driver::link::initiator::KivdiLinkFile;
using _kiv::driver::link::initiator::KivdiLinkFileEvent;
using _kiv::driver::link::initiator::KivdiLinkOutputListenerImpl;
using _kiv::driver::link::initiator::KivdiLinkProperties;
using kivd_link_test::InitiatorAdapter;
using kivd_link_test::LinkSettings;
using kivd_link_test::RecordFile;
using kivd_link_test::Request;
using kivd_link_test::SessionManager;

// readlink() does not end its result with a null byte, so the string is built from the returned
// length. A failure gives a text that no expected link content equals, which keeps the failed
// comparison readable.
std::string readLink(const std::string& path) {
    char buffer[4096];
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof(buffer));
    return length < 0 ? std::string("<no link>") : std::string(buffer, static_cast<size_t>(length));
}

// Uses lstat(), so a symbolic link counts as itself and not as what it leads to: this is true for
// two hard links, but false for a symbolic link and its referent. An inode number is unique within
// one file system, hence the device check. A missing path gives false.
bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && sa.st_ino == sb.st_ino &&
           sa.st_dev == sb.st_dev;
}

// Does not follow the last component, so a link to a directory still answers true.
bool isLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A dangling symbolic link counts as present, since lstat() looks at the name itself and not at
// its referent.
bool present(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Counts how entries and operations end. Completed, rejected and failed entries share one counter,
// so a test can wait for a number of entries to finish without knowing how each one ends.
class EndListener : public KivdiLinkEventListener {
public:
    void onBegin(KivdLinkEvent&) override {}
    void onCompleted(KivdLinkEvent&) override { _bump(completed); }
    void onFailed(KivdLinkEvent&) override { _bump(failed); }
    void fileOnWaiting(KivdiLinkFileEvent&) override {}
    void fileOnConfirming(KivdiLinkFileEvent&) override {}
    void fileOnAccepted(KivdiLinkFileEvent&) override {}
    void fileOnCreating(KivdiLinkFileEvent&) override {}
    void fileOnCreated(KivdiLinkFileEvent&) override {}
    void fileOnNotifying(KivdiLinkFileEvent&) override {}
    void fileOnCompleted(KivdiLinkFileEvent&) override { _bump(ended); }
    void fileOnRejected(KivdiLinkFileEvent&) override { _bump(ended); }
    void fileOnError(KivdiLinkFileEvent&) override { _bump(ended); }

    // The counter comes by reference, so the condition sees increments made while waiting.
    // Comparing with >= lets the wait succeed at once when the events came before the call.
    bool waitFor(int& counter, int count) {
        return kivd_link_test::waitUntil(mutex, cond, [&] { return counter >= count; });
    }

    std::mutex mutex;
    std::condition_variable cond;
    int ended = 0;
    int completed = 0;
    int failed = 0;

private:
    // Changes the counter under the mutex that waitFor waits with, so an increment cannot slip in
    // unnoticed between a waiter's check and its sleep.
    void _bump(int& counter) {
        std::lock_guard<std::mutex> lock(mutex);
        counter++;
        cond.notify_all();
    }
};

// Gives each test two sibling directories: srv, the document root unless load is told otherwise,
// and outside, which lies beyond it.
class LinkInitiatorTest : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        srv = tmp.path() + "/srv";
        outside = tmp.path() + "/outside";
        ASSERT_EQ(::mkdir(srv.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(outside.c_str(), 0755), 0);
    }
    // Members are destroyed in reverse order, the listener before the initiator, so unloading
    // happens here while the listener still exists. A test that has already unloaded, or never
    // loaded, is passed over.
    void TearDown() override {
        if (initiator && initiator->getManager().isLoaded()) {
            initiator->unload();
        }
    }
    // Takes the settings by value because it fills in the root and the working directory itself.
    // An empty root means srv. Nothing is started here: a test may drive the modules by hand or
    // call start() later.
    void load(LinkSettings settings, const std::string& workingDirectory, const std::string& root = "") {
        settings.initiator = true;
        settings.documentRoot = root.empty() ? srv : root;
        settings.workingDirectory = workingDirectory;
        // Each load gets an output file of its own, kiv.out.1, kiv.out.2 and so on, so the records
        // of one load never mix with those of another.
        records = std::make_unique<RecordFile>(tmp.file("kiv.out." + std::to_string(++loads)));
        node.setOutputLogHandler(records->handler());
        SessionManager* sessionManager = SessionManager::create(settings);
        initiator.reset(KivdLinkInitiator::load(sessionManager, node, nullptr));
        adapter = sessionManager->initiatorAdapter;
        // Set before a test can call start(), so events from the module threads find the listener
        // in place.
        initiator->setEventListener(&listener);
    }

    // The reasons of the two steps, 0 meaning that the step passed. {0, 0} is a link that was
    // made. {0xA009, 0} was refused by the evaluation and never reached creation, while {0,
    // 0xA009} passed the evaluation and was refused in creation.
    struct Outcome {
        uint16_t evaluation;
        uint16_t creation;
        bool operator==(const Outcome& other) const {
            return evaluation == other.evaluation && creation == other.creation;
        }
    };

    // Every entry the finder makes, evaluated and then created on this thread, as the module
    // threads would; `between` runs after an entry's evaluation.
    std::vector<Outcome> evaluateAndCreate(const std::function<void()>& between = nullptr) {
        std::vector<Outcome> outcomes;
        auto& manager = initiator->getManager();
        // One entry is carried to its end before the next is asked for, so a later entry is
        // evaluated with the earlier links already on disk. A null entry ends the run.
        while (KivdiLinkFile* entry = initiator->getFinder()._createNextFileToLink()) {
            EXPECT_TRUE(manager.putFile(entry));
            if (entry->getAbortReason() != 0) {
                // The reason is noted before the entry is given up: after notifyFileRejected the
                // entry is not touched again.
                outcomes.push_back({entry->getAbortReason(), 0});
                manager.notifyFileRejected(entry, entry->getAbortReason());
                continue;
            }
            if (between) {
                between();
            }
            // Creation returns no result here, so it is told from its effects. A refusal adds a
            // request that carries the reason: with two requests before and three after, the last
            // one's reason is the outcome. With no new request, the entry must be waiting in the
            // requester's queue.
            const size_t before = adapter->requests().size();
            initiator->getCreator()._createLink(entry);
            const std::vector<Request> requests = adapter->requests();
            if (requests.size() > before) {
                // The entry is not ended here. The table cases check that the manager holds no
                // files afterwards, which relies on creation having ended a refused entry itself.
                outcomes.push_back({0, requests.back().reason});
                continue;
            }
            // The queue is emptied after each link, so the entry polled must be the one just
            // created; otherwise a leftover would show up as a mismatch.
            auto* created = static_cast<KivdiLinkFile*>(initiator->getRequester().getFilesOnCreationPerformed().poll());
            EXPECT_EQ(created, entry);
            outcomes.push_back({0, 0});
            // Takes the place of the client's answer to the notification and ends the entry.
            manager.notifyFileCompleted(created);
        }
        return outcomes;
    }

    std::string srv;
    std::string outside;
    _kiv::node::KivnResponderProperties node;
    std::unique_ptr<RecordFile> records;
    std::unique_ptr<KivdLinkInitiator> initiator;
    // A plain pointer obtained from the session manager, replaced at each load; nothing here
    // deletes it.
    InitiatorAdapter* adapter = nullptr;
    EndListener listener;
    int loads = 0;
};

// Runs a table of cases, each in a fresh directory with its own load. The expected outcomes fix
// not just the reason but also the step that gives it, which decides whether the client would have
// been asked.
TEST_F(LinkInitiatorTest, EvaluationAndCreationRules) {
    // For each case, setup fills the directories and settings before the load, between changes the
    // file system after an entry's evaluation, and check looks at the disk once the entries are
    // done. The last three members have defaults, so most cases can omit them.
    struct Case {
        const char* name;
        std::function<void(LinkSettings&, const std::string& base, const std::string& out)> setup;
        std::vector<Outcome> outcomes;
        std::function<void(const std::string& base, const std::string& out)> check = nullptr;
        std::function<void(const std::string& base)> between = nullptr;
        std::string workingSubdirectory = "";
    };
    // The temporary stream is closed at the end of the statement, so the content is on disk before
    // the next step. An existing file is truncated.
    const auto file = [&](const std::string& path, const std::string& content = "x") {
        std::ofstream(path) << content;
    };
    const std::vector<Case> cases = {
        {"a target outside every document area",
         [&](LinkSettings& s, const std::string& b, const std::string& o) {
             // The target does exist, so the refusal comes from where it lies and not from a
             // failed lookup.
             file(o + "/f");
             s.sources = {o + "/f"};
             s.destination = b + "/l";
         },
         {{0xAFFE, 0}},
         [](const std::string& b, const std::string&) { EXPECT_FALSE(present(b + "/l")); }},
        {"a link path that is a real directory",
         [&](LinkSettings& s, const std::string& b, const std::string&) {
             // The destination d is an existing directory, so the link path becomes d/x. That name
             // is a real directory, and the evaluation refuses it before creation is tried.
             file(b + "/x");
             ::mkdir((b + "/d").c_str(), 0755);
             ::mkdir((b + "/d/x").c_str(), 0755);
             s.sources = {b + "/x"};
             s.destination = b + "/d";
         },
         {{0xA009, 0}}},
        {"a hard link to a directory",
         [&](LinkSettings& s, const std::string& b, const std::string&) {
             ::mkdir((b + "/dir").c_str(), 0755);
             // The same reason as in the case above, but from the second step: the evaluation lets
             // the directory through and creation refuses it.
             s.sources = {b + "/dir"};
             s.destination = b + "/l";
         },
         {{0, 0xA009}},
         [](const std::string& b, const std::string&) { EXPECT_FALSE(present(b + "/l")); }},
        {"a hard link to a missing target",
         [&](LinkSettings& s, const std::string& b, const std::string&) {
             // No file is written on purpose. The evaluation does not object to a missing target;
             // creation does.
             s.sources = {b + "/missing"};
             s.destination = b + "/l";
         },
         {{0, 0xA001}}},
        {"a referent that is the link path itself",
         [&](LinkSettings& s, const std::string& b, const std::string&) {
             // With force set, removing the old name first would lose the one copy of the data.
             // The content is checked afterwards for that reason.
             file(b + "/f", "keep");
             s.force = true;
             s.sources = {b + "/f"};
             s.destination = b + "/f";
         },
         // Refused before the client is asked whether to replace it.
         {{0xA00D, 0}},
         [](const std::string& b, const std::string&) { EXPECT_EQ(kiv_testing::TempDir::read(b + "/f"), "keep"); }},
        {"a symbolic link keeps its relative content",
         [&](LinkSettings& s, const std::string& b, const std::string&) {
             // The working directory is w, so the destination l means w/l, and ../a leads from
             // there to the file a. The link must hold the text as given, not a resolved path.
             file(b + "/a");
             ::mkdir((b + "/w").c_str(), 0755);
             s.symbolic = true;
             s.sources = {"../a"};
             s.destination = "l";
         },
         {{0, 0}},
         [](const std::string& b, const std::string&) { EXPECT_EQ(readLink(b + "/w/l"), "../a"); },
         nullptr,
         "/w"},
        {"a symbolic link with expand-relative stores the working directory's path",
         [&](LinkSettings& s, const std::string& b, const std::string&) {
             // The same layout as before with expand set. The working directory is put in front of
             // the source without tidying the result, so the content keeps its ".." and reads
             // w/../a below the case directory.
             file(b + "/a");
             ::mkdir((b + "/w").c_str(), 0755);
             s.symbolic = true;
             s.expand = true;
             s.sources = {"../a"};
             s.destination = "l";
         },
         {{0, 0}},
         [](const std::string& b, const std::string&) { EXPECT_EQ(readLink(b + "/w/l"), b + "/w/../a"); },
         nullptr,
         "/w"},
        {"a destination that is a symbolic link to a directory receives the link inside",
         [&](LinkSettings& s, const std::string& b, const std::string&) {
             // The destination dl leads to d, so the new name is d/f. The second check makes sure
             // that dl was followed and not replaced.
             file(b + "/f");
             ::mkdir((b + "/d").c_str(), 0755);
             ::symlink((b + "/d").c_str(), (b + "/dl").c_str());
             s.sources = {b + "/f"};
             s.destination = b + "/dl";
         },
         {{0, 0}},
         [](const std::string& b, const std::string&) {
             EXPECT_TRUE(sameFile(b + "/d/f", b + "/f"));
             EXPECT_TRUE(isLink(b + "/dl"));
         }},
        {"with no-dereference that symbolic link is itself the link name",
         [&](LinkSettings& s, const std::string& b, const std::string&) {
             // The same layout as above with the opposite result: dl itself is the name to make.
             // It already exists, so force is needed to replace it, and d stays empty.
             file(b + "/f");
             ::mkdir((b + "/d").c_str(), 0755);
             ::symlink((b + "/d").c_str(), (b + "/dl").c_str());
             s.noDereference = true;
             s.force = true;
             s.sources = {b + "/f"};
             s.destination = b + "/dl";
         },
         {{0, 0}},
         [](const std::string& b, const std::string&) {
             EXPECT_TRUE(sameFile(b + "/dl", b + "/f"));
             EXPECT_FALSE(present(b + "/d/f"));
         }},
        {"two targets and a missing destination directory",
         [&](LinkSettings& s, const std::string& b, const std::string&) {
             // Two sources need a directory to hold both links. Each source still gets its own
             // entry, and each one is refused separately in creation.
             file(b + "/f");
             file(b + "/g");
             s.sources = {b + "/f", b + "/g"};
             s.destination = b + "/none";
         },
         {{0, 0xA001}, {0, 0xA001}}},
        {"a file appearing at the link path after the evaluation, without force",
         [&](LinkSettings& s, const std::string& b, const std::string&) {
             // The evaluation finds d/f free, so there is nothing to ask the client about. The
             // file written afterwards must then stop creation, because nobody agreed to replace
             // it.
             file(b + "/f", "new");
             ::mkdir((b + "/d").c_str(), 0755);
             s.interactive = true;
             s.sources = {b + "/f"};
             s.destination = b + "/d";
         },
         {{0, 0xA002}},
         [](const std::string& b, const std::string&) { EXPECT_EQ(kiv_testing::TempDir::read(b + "/d/f"), "keep"); },
         [&](const std::string& b) { file(b + "/d/f", "keep"); }},
        {"the same with force replaces it",
         [&](LinkSettings& s, const std::string& b, const std::string&) {
             // Here force already gives leave to replace, so the late file does not stop creation
             // and d/f ends up as another name of f.
             file(b + "/f", "new");
             ::mkdir((b + "/d").c_str(), 0755);
             s.force = true;
             s.sources = {b + "/f"};
             s.destination = b + "/d";
         },
         {{0, 0}},
         [](const std::string& b, const std::string&) { EXPECT_TRUE(sameFile(b + "/d/f", b + "/f")); },
         [&](const std::string& b) { file(b + "/d/f", "keep"); }},
        // Other names of the target itself: compared by what they name, before anything is removed.
        {"a hard link named './f' for the target f",
         [&](LinkSettings& s, const std::string& b, const std::string&) {
             // The two paths differ as text but name the same directory entry, so comparing
             // strings would miss it.
             file(b + "/f", "keep");
             s.force = true;
             s.sources = {b + "/f"};
             s.destination = b + "/./f";
         },
         {{0xA00D, 0}},
         [](const std::string& b, const std::string&) { EXPECT_EQ(kiv_testing::TempDir::read(b + "/f"), "keep"); }},
        {"a hard link through a linked directory to the target itself",
         [&](LinkSettings& s, const std::string& b, const std::string&) {
             ::mkdir((b + "/d").c_str(), 0755);
             // dl leads to d, so dl/x and d/x are one name reached by two routes. Replacing it
             // would remove the target itself.
             file(b + "/d/x", "keep");
             ::symlink("d", (b + "/dl").c_str());
             s.force = true;
             s.sources = {b + "/d/x"};
             s.destination = b + "/dl/x";
         },
         {{0xA00D, 0}},
         [](const std::string& b, const std::string&) { EXPECT_EQ(kiv_testing::TempDir::read(b + "/d/x"), "keep"); }},
        {"a symbolic link whose absolute content is its own name",
         [&](LinkSettings& s, const std::string& b, const std::string&) {
             // The path d/../f resolves only if d exists. The directory is made after the settings
             // are filled in but still before the load, since the whole setup runs first.
             file(b + "/f", "keep");
             s.symbolic = true;
             s.force = true;
             s.sources = {b + "/f"};
             s.destination = b + "/d/../f";
             ::mkdir((b + "/d").c_str(), 0755);
         },
         {{0xA00D, 0}},
         [](const std::string& b, const std::string&) { EXPECT_EQ(kiv_testing::TempDir::read(b + "/f"), "keep"); }},
        {"a symbolic link to a link that leads to the link name",
         [&](LinkSettings& s, const std::string& b, const std::string&) {
             // The relative source lnk leads to f. Replacing f with a link to lnk would make the
             // two point at each other and lose the content.
             file(b + "/f", "keep");
             ::symlink("f", (b + "/lnk").c_str());
             s.symbolic = true;
             s.force = true;
             s.sources = {"lnk"};
             s.destination = b + "/f";
         },
         {{0xA00D, 0}},
         [](const std::string& b, const std::string&) { EXPECT_EQ(kiv_testing::TempDir::read(b + "/f"), "keep"); }},
        {"the target itself appearing at the link name after the evaluation",
         [&](LinkSettings& s, const std::string& b, const std::string&) {
             // Nothing exists during the evaluation, so it passes. The file and the link from the
             // case above appear only afterwards, so creation has to repeat the comparison and
             // give the same reason.
             s.symbolic = true;
             s.force = true;
             s.sources = {"lnk"};
             s.destination = b + "/f";
         },
         {{0, 0xA00D}},
         [](const std::string& b, const std::string&) { EXPECT_EQ(kiv_testing::TempDir::read(b + "/f"), "keep"); },
         [&](const std::string& b) {
             file(b + "/f", "keep");
             ::symlink("f", (b + "/lnk").c_str());
         }},
        {"a hard link over another name of the same file is made again",
         [&](LinkSettings& s, const std::string& b, const std::string&) {
             // f and g are one file under two separate names, so replacing g loses nothing. This
             // differs from the refused cases, where both paths name the same directory entry.
             file(b + "/f", "keep");
             ::link((b + "/f").c_str(), (b + "/g").c_str());
             s.force = true;
             s.sources = {b + "/f"};
             s.destination = b + "/g";
         },
         {{0, 0}},
         [](const std::string& b, const std::string&) {
             EXPECT_TRUE(sameFile(b + "/g", b + "/f"));
             // rename() between two names of the same file succeeds and removes neither, so a link
             // first made beside g and then renamed over it would leave its temporary name behind.
             EXPECT_FALSE(present(b + "/.kivln-1")) << "no name is left beside it";
         }},
        {"a hard link made in the run is not replaced by a later target of the same name",
         [&](LinkSettings& s, const std::string& b, const std::string&) {
             ::mkdir((b + "/d").c_str(), 0755);
             ::mkdir((b + "/dd").c_str(), 0755);
             ::mkdir((b + "/e").c_str(), 0755);
             // Both sources end in x, so both links would be e/x. The first is made before the
             // second is evaluated. The second gets 0xA002 although force is set, and e/x stays a
             // name of d/x.
             file(b + "/d/x", "1");
             file(b + "/dd/x", "2");
             s.force = true;
             s.sources = {b + "/d/x", b + "/dd/x"};
             s.destination = b + "/e";
         },
         {{0, 0}, {0, 0xA002}},
         [](const std::string& b, const std::string&) { EXPECT_TRUE(sameFile(b + "/e/x", b + "/d/x")); }},
        {"a link name written as a directory that is not one",
         [&](LinkSettings& s, const std::string& b, const std::string&) {
             // The trailing slash asks for a directory l, which does not exist. The slash must not
             // be dropped, or a plain file named l would appear.
             file(b + "/f");
             s.sources = {b + "/f"};
             s.destination = b + "/l/";
         },
         {{0, 0xA001}},
         [](const std::string& b, const std::string&) { EXPECT_FALSE(present(b + "/l")); }},
        {"a dangling link at the link name the client was not asked about",
         [&](LinkSettings& s, const std::string& b, const std::string&) {
             // Following l finds nothing, yet the name is taken. The evaluation passes without a
             // question to the client, so creation has to refuse and leave the old link with its
             // content.
             file(b + "/f");
             ::symlink((b + "/gone").c_str(), (b + "/l").c_str());
             s.symbolic = true;
             s.interactive = true;
             s.sources = {b + "/f"};
             s.destination = b + "/l";
         },
         {{0, 0xA002}},
         [](const std::string& b, const std::string&) { EXPECT_EQ(readLink(b + "/l"), b + "/gone"); }},
        // The link name's directory swapped for a link out of the area once the name was looked at:
        // a directory of that name outside is never taken for the destination, so the answer is the
        // one a name found nowhere gets.
        {"a link name in a directory swapped for a link out, a directory of that name outside",
         [&](LinkSettings& s, const std::string& b, const std::string& o) {
             ::mkdir((b + "/D").c_str(), 0755);
             ::mkdir((o + "/secretdir").c_str(), 0755);
             ::symlink(o.c_str(), (b + "/L").c_str());
             // At the evaluation D is a real directory without secretdir. After the swap D leads
             // outside, where a secretdir does exist, so following it would put the link in there
             // as pointless.
             s.symbolic = true;
             s.sources = {"pointless"};
             s.destination = b + "/D/secretdir";
         },
         {{0, 0xAFFE}},
         [](const std::string&, const std::string& o) {
             EXPECT_FALSE(present(o + "/secretdir/pointless"));
             EXPECT_FALSE(present(o + "/D"));
         },
         [](const std::string& b) {
             // D must be moved away first, because rename() cannot put a symbolic link in the
             // place of a directory. The assertions return from this lambda alone, not from the
             // test.
             ASSERT_EQ(::rename((b + "/D").c_str(), (b + "/Dreal").c_str()), 0);
             ASSERT_EQ(::rename((b + "/L").c_str(), (b + "/D").c_str()), 0);
         }},
        {"a link name in a directory swapped for a link out, nothing of that name outside",
         [&](LinkSettings& s, const std::string& b, const std::string& o) {
             ::mkdir((b + "/D").c_str(), 0755);
             ::symlink(o.c_str(), (b + "/L").c_str());
             // The same swap with no secretdir outside. The expected reason equals that of the
             // case above, so the answer does not depend on what lies out there.
             s.symbolic = true;
             s.sources = {"pointless"};
             s.destination = b + "/D/secretdir";
         },
         {{0, 0xAFFE}},
         [](const std::string&, const std::string& o) { EXPECT_FALSE(present(o + "/secretdir")); },
         [](const std::string& b) {
             ASSERT_EQ(::rename((b + "/D").c_str(), (b + "/Dreal").c_str()), 0);
             ASSERT_EQ(::rename((b + "/L").c_str(), (b + "/D").c_str()), 0);
         }},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The index goes up here and is read unchanged for the outside directory, so both share a
        // number: the first case uses srv/case1 and outside/case1.
        const std::string base = srv + "/case" + std::to_string(++index);
        const std::string out = outside + "/case" + std::to_string(index);
        ASSERT_EQ(::mkdir(base.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(out.c_str(), 0755), 0);
        LinkSettings settings;
        c.setup(settings, base, out);
        // Comes after the setup, which creates the working subdirectory and whatever the sources
        // and the destination refer to.
        load(settings, base + c.workingSubdirectory);
        // Stays empty when the case has no step in between, and evaluateAndCreate tests for that.
        // A wrapper made regardless would call an empty function and throw.
        std::function<void()> between;
        if (c.between) {
            between = [&] { c.between(base); };
        }
        const std::vector<Outcome> outcomes = evaluateAndCreate(between);
        // Stops the test on a different count, since the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(outcomes.size(), c.outcomes.size());
        for (size_t i = 0; i < outcomes.size(); i++) {
            EXPECT_EQ(outcomes[i].evaluation, c.outcomes[i].evaluation) << i;
            EXPECT_EQ(outcomes[i].creation, c.outcomes[i].creation) << i;
        }
        if (c.check) {
            c.check(base, out);
        }
        // Whatever way the entries ended, none may remain in the manager's table.
        EXPECT_EQ(initiator->getManager().getNumberOfFiles(), 0U);
        initiator->unload();
    }
}

// The name a link replaces is kept until the new link is there: a hard link the system cannot
// make (across file systems) leaves it as it was.
TEST_F(LinkInitiatorTest, ALinkThatCannotBeMadeLeavesTheNameItWasToReplace) {
    // A writable array is needed because mkstemp() puts the real name in place of the X
    // characters.
    char source[] = "/dev/shm/kiv-link-source-XXXXXX";
    const int fd = ::mkstemp(source);
    if (fd < 0) {
        GTEST_SKIP() << "no /dev/shm";
    }
    ::close(fd);
    struct stat there {};
    struct stat here {};
    // link() fails across file systems, which is the failure wanted here. It needs the two
    // directories on different devices; where they share one, the link would succeed and the test
    // would show nothing, so it is skipped.
    if (::stat(source, &there) != 0 || ::stat(srv.c_str(), &here) != 0 || there.st_dev == here.st_dev) {
        ::unlink(source);
        GTEST_SKIP() << "/dev/shm is not another file system here";
    }
    std::ofstream(srv + "/l") << "keep";
    LinkSettings settings;
    // Lets the evaluation accept the existing name l, so that the run gets as far as the failing
    // link call.
    settings.force = true;
    settings.sources = {source};
    settings.destination = srv + "/l";
    // An area over both file systems.
    load(settings, srv, "/");
    // The root "/" covers both file systems, so the source is not refused for its place. The
    // source is removed before the assertions, because a failing one returns at once and would
    // leave the file in /dev/shm.
    const std::vector<Outcome> outcomes = evaluateAndCreate();
    ::unlink(source);
    ASSERT_EQ(outcomes.size(), 1U);
    EXPECT_EQ(outcomes[0].evaluation, 0);
    // The evaluation passes and creation fails, and by then the old name must still be untouched.
    EXPECT_EQ(outcomes[0].creation, 0xA007);
    EXPECT_EQ(kiv_testing::TempDir::read(srv + "/l"), "keep");
    EXPECT_FALSE(present(srv + "/.kivln-1")) << "the link made beside it is gone";
    initiator->unload();
}

TEST_F(LinkInitiatorTest, ARelativeWildcardGivesOneEntryPerMatchKeptRelative) {
    // Three files of which the pattern matches two; c.log shows that the pattern is really
    // applied.
    tmp.write("srv/dir/a.txt", "a");
    tmp.write("srv/dir/b.txt", "b");
    tmp.write("srv/dir/c.log", "c");
    ASSERT_EQ(::mkdir((srv + "/out").c_str(), 0755), 0);
    LinkSettings settings;
    settings.symbolic = true;
    settings.sources = {"dir/*.txt"};
    settings.destination = "out";
    load(settings, srv);
    const std::vector<Outcome> outcomes = evaluateAndCreate();
    EXPECT_EQ(outcomes.size(), 2U);
    // The content is the matched path as seen from the working directory. It is not rewritten for
    // the directory out that holds the link.
    EXPECT_EQ(readLink(srv + "/out/a.txt"), "dir/a.txt");
    EXPECT_EQ(readLink(srv + "/out/b.txt"), "dir/b.txt");
    EXPECT_FALSE(present(srv + "/out/c.log"));
    const std::vector<std::string> all = records->lines();
    // A set makes the check independent of the order in which the matches are found. Two distinct
    // lines must remain, so a repeated record for one file would fail.
    const std::set<std::string> lines(all.begin(), all.end());
    ASSERT_EQ(lines.size(), 2U);
    for (const std::string& line : lines) {
        // The eight hexadecimal digits stay open because either file may have come first.
        EXPECT_TRUE(std::regex_match(line, std::regex("OK 0000 FL [0-9A-F]{8} dir/[ab]\\.txt"))) << line;
    }
}

// Both files would match, yet the finder must give a single entry holding the pattern as typed.
// Their names therefore cannot reach a record or a request.
TEST_F(LinkInitiatorTest, AWildcardOutsideTheDocumentAreasIsNeverListed) {
    tmp.write("outside/secret1", "s");
    tmp.write("outside/secret2", "s");
    LinkSettings settings;
    settings.symbolic = true;
    settings.sources = {outside + "/*"};
    settings.destination = srv + "/out";
    ASSERT_EQ(::mkdir((srv + "/out").c_str(), 0755), 0);
    load(settings, srv);
    std::vector<std::string> specifiers;
    auto& manager = initiator->getManager();
    while (KivdiLinkFile* entry = initiator->getFinder()._createNextFileToLink()) {
        // Read before the entry is rejected, as it is not used after that.
        specifiers.push_back(entry->getSpecifier());
        EXPECT_EQ(entry->getAbortReason(), 0xAFFE);
        manager.putFile(entry);
        manager.notifyFileRejected(entry, entry->getAbortReason());
    }
    EXPECT_EQ(specifiers, (std::vector<std::string> {outside + "/*"}));
}

// Answers given by hand to a running serving side.
class LinkInitiatorAnswersTest : public LinkInitiatorTest {
protected:
    // Writes one file per name and links them all into srv/d. The modules are then started, so
    // from here on requests arrive from other threads.
    void run(const std::vector<std::string>& names, bool force = false) {
        ASSERT_EQ(::mkdir((srv + "/d").c_str(), 0755), 0);
        LinkSettings settings;
        settings.force = force;
        for (const std::string& name : names) {
            tmp.write("srv/" + name, name);
            settings.sources.push_back(srv + "/" + name);
        }
        settings.destination = srv + "/d";
        load(settings, srv);
        initiator->start();
    }
    // Waits for at least count requests and returns the whole list so far. The condition uses the
    // unlocked count because it is evaluated with the adapter's mutex in use for the wait.
    std::vector<Request> waitForRequests(size_t count) {
        EXPECT_TRUE(
            kivd_link_test::waitUntil(adapter->mutex, adapter->cond, [&] { return adapter->requestsUnlocked() >= count; }));
        return adapter->requests();
    }
};

// Follows three entries: a and b are refused when the client is asked to confirm, while c is
// accepted, made, and then refused when its creation is reported.
TEST_F(LinkInitiatorAnswersTest, RefusalsRecordsAndAborts) {
    run({"a", "b", "c"});
    std::vector<Request> requests = waitForRequests(3);
    for (const Request& request : requests) {
        EXPECT_TRUE(request.confirm);
        EXPECT_TRUE(request.insideDestination);
        EXPECT_FALSE(request.targetIsDirectory);
    }
    // The flags after the sequence are ack and err, and exactly one of them must be true. These
    // two refusals differ in reason alone: 0xA002 is later recorded as NG, 0x2C03 as OK.
    initiator->notifyFileResponse(requests[0].sequence, false, true, 0xA002);
    initiator->notifyFileResponse(requests[1].sequence, false, true, 0x2C03);
    // An acceptance leads to creation and then to a fourth request, which reports the link as
    // created and no longer asks for confirmation.
    initiator->notifyFileResponse(requests[2].sequence, true, false, 0);
    requests = waitForRequests(4);
    EXPECT_FALSE(requests[3].confirm);
    EXPECT_TRUE(requests[3].created);
    EXPECT_TRUE(sameFile(srv + "/d/c", srv + "/c"));
    EXPECT_TRUE(adapter->resets.empty()) << "a confirm refusal leaves the operation going";

    // The same reason that merely ended entry a now comes as the answer to a creation report, and
    // this time the operation is reset with it.
    initiator->notifyFileResponse(requests[3].sequence, false, true, 0xA002);
    // The records and the reset are read after all three entries have ended, because the last one
    // is finished by the module threads.
    ASSERT_TRUE(listener.waitFor(listener.ended, 3));
    {
        std::lock_guard<std::mutex> lock(adapter->mutex);
        EXPECT_EQ(adapter->resets, (std::vector<uint16_t> {0xA002})) << "a notify refusal aborts";
    }
    const std::vector<std::string> lines = records->lines();
    ASSERT_EQ(lines.size(), 3U);
    // The number in each record is the entry's sequence, 1 to 3 in the order of the sources,
    // written as eight hexadecimal digits.
    EXPECT_EQ(lines[0], "NG A002 FL 00000001 " + srv + "/a");
    EXPECT_EQ(lines[1], "OK 2C03 FL 00000002 " + srv + "/b");
    EXPECT_EQ(lines[2], "NG A002 FL 00000003 " + srv + "/c");

    try {
        // Contradictory flags are rejected with a different exception type than the unknown
        // sequence below.
        initiator->notifyFileResponse(requests[0].sequence, true, true, 0);
        FAIL() << "both flags taken";
    } catch (const luzo::_rt::LuzoRuntimeException& e) {
        EXPECT_NE(std::string(e.what()).find("The input flags are invalid. Both ack and err are true or Neither."),
                  std::string::npos);
    }
    kiv_testing::KivpLogCapture capture;
    // No entry has the sequence 777. The log shows the reason in decimal: 0x2C03 is 11267.
    EXPECT_THROW(initiator->notifyFileResponse(777, false, true, 0x2C03), _kiv::driver::KivdException);
    EXPECT_TRUE(capture.contains("Notifying a response of file was failed (777, 11267)."));
    KivdLinkInitiatorStatistics statistics;
    initiator->queryStatistis(statistics);
    // Entry c counts as rejected too, although its link was made and is still on disk.
    EXPECT_EQ(statistics.getNumberOfFilesRejected(), 3U);
}

TEST_F(LinkInitiatorAnswersTest, AFullClientTableEndsTheEntryAndTheRequesterStillFinishes) {
    // Installed before the start, so that messages logged by the module threads are captured from
    // the beginning.
    kiv_testing::KivpLogCapture capture;
    run({"a"});
    const std::vector<Request> requests = waitForRequests(1);
    // This reason ends the entry with a log line, without resetting the operation. The requester
    // must still close its list, which the wait below depends on.
    initiator->notifyFileResponse(requests[0].sequence, false, true, 0x9FFF);
    ASSERT_TRUE(kivd_link_test::waitUntil(adapter->mutex, adapter->cond, [&] { return adapter->closed > 0; }));
    EXPECT_TRUE(capture.contains("File fail to request (" + std::to_string(requests[0].sequence) + ")."));
    EXPECT_TRUE(adapter->resets.empty());
    EXPECT_EQ(initiator->getManager().getNumberOfFiles(), 0U);
}

// With no sources there is nothing to find, but the requester still has to close its list. The two
// calls that follow play the client's part in the closing exchange, and the operation must then
// complete with all counters at 0.
TEST_F(LinkInitiatorAnswersTest, AnEmptyClosedListEndsThroughTheFinExchange) {
    run({});
    ASSERT_TRUE(kivd_link_test::waitUntil(adapter->mutex, adapter->cond, [&] { return adapter->closed > 0; }));
    EXPECT_TRUE(adapter->requests().empty());
    initiator->completeRequest(true);
    initiator->notifyRequest(true);
    ASSERT_TRUE(listener.waitFor(listener.completed, 1));
    EXPECT_EQ(listener.failed, 0);
    KivdLinkInitiatorStatistics statistics;
    initiator->queryStatistis(statistics);
    EXPECT_EQ(statistics.getNumberOfFilesCompleted(), 0U);
    EXPECT_EQ(statistics.getNumberOfFilesRejected(), 0U);
    EXPECT_EQ(statistics.getNumberOfFilesError(), 0U);
}

// Does the work of run by hand, because the request hook has to be set after the load and before
// the start.
TEST_F(LinkInitiatorAnswersTest, AnAbortWhileTheRequesterWaitsForRoomEndsAllThreeModules) {
    std::atomic<int> refused {0};
    ASSERT_EQ(::mkdir((srv + "/d").c_str(), 0755), 0);
    LinkSettings settings;
    tmp.write("srv/a", "a");
    settings.sources = {srv + "/a"};
    settings.destination = srv + "/d";
    load(settings, srv);
    // Returning false tells the requester that the request was not taken, so it never gets past
    // its first entry. The counter is atomic because the hook runs on a module thread.
    adapter->onRequest = [&](const Request&) {
        refused++;
        return false;
    };
    initiator->start();
    // Waits for the first refusal, so the abort meets a requester that has already been turned
    // away.
    while (refused == 0) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(initiator->abort(0xBFFB, false));
    // The modules are polled with a limit of 20 seconds, so one that misses the abort fails the
    // expectations below and does not hang the test run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(initiator->getFinder().isFinished() && initiator->getRequester().isFinished() &&
             initiator->getCreator().isFinished()) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(initiator->getFinder().isFinished());
    EXPECT_TRUE(initiator->getRequester().isFinished());
    EXPECT_TRUE(initiator->getCreator().isFinished());
    std::lock_guard<std::mutex> lock(adapter->mutex);
    // Exactly one reset with the abort's own reason: three modules stopping must not send three.
    EXPECT_EQ(adapter->resets, (std::vector<uint16_t> {0xBFFB}));
}

// Calls the output listener directly, without a session, and compares the lines it writes to the
// output, parameter and file-operation logs.
TEST(LinkInitiatorRecords, ParameterEntryAndDatedLines) {
    kiv_testing::TempDir tmp;
    RecordFile output(tmp.file("out"));
    RecordFile parameters(tmp.file("param"));
    RecordFile operations(tmp.file("fop"));
    KivdiLinkProperties properties;

    KivdiLinkOutputListenerImpl one;
    // The first argument decides how sources are labelled: with 1 the line starts with TARGET,
    // with 2 the lines are numbered TARGET0 and TARGET1.
    one.setup(1, output.handler(), parameters.handler(), nullptr, "10.0.0.1:50000", "alice");
    one.onSourceDetermined(0, "", 0, "/srv/a");
    KivdiLinkOutputListenerImpl two;
    two.setup(2, output.handler(), parameters.handler(), nullptr, "10.0.0.1:50000", "alice");
    two.onSourceDetermined(0, "", 0, "/srv/a");
    // The tab must come out as "?" so that the record stays one plain line.
    two.onSourceDetermined(1, "", 0, "/srv/b\tc");
    two.onParametersDetermined(properties);
    EXPECT_EQ(parameters.lines(),
              (std::vector<std::string> {"TARGET /srv/a", "TARGET0 /srv/a", "TARGET1 /srv/b?c", "OPT force no",
                                         "OPT interactive no", "OPT no_dereference no", "OPT symbolic no",
                                         "OPT logical no", "OPT physical no", "OPT dest_dir no",
                                         "OPT no_dest_dir no"}));

    // Without a file-operation handler, completed and rejected entries both go to the output log.
    // The line break in the second name becomes "?", as the tab did above.
    one.onFileCompleted(0, 1, "OK", 0, "/srv/a", true, "/srv/a", "/srv/l", false);
    one.onFileRejected(0, 2, "OK", 0x2C03, "/srv/b\nx");
    EXPECT_EQ(output.lines(), (std::vector<std::string> {"OK 0000 FL 00000001 /srv/a", "OK 2C03 FL 00000002 /srv/b?x"}));

    KivdiLinkOutputListenerImpl served;
    served.setup(1, output.handler(), nullptr, nullptr, "10.0.0.1:50000", "alice");
    // With this handler set, the completed entries go to the file-operation log and not to the
    // output log.
    served._setFileOperationLogHandler(operations.handler());
    served.onFileCreated(0, 3, "/srv/a", true, "/srv/a", "/srv/s", true);
    // The last argument marks a symbolic link: true is written as S, and false, as in the next
    // call, as H.
    served.onFileCompleted(0, 3, "OK", 0, "/srv/a", true, "/srv/a", "/srv/s", true);
    served.onFileCompleted(0, 4, "OK", 0, "/srv/a", true, "/srv/a", "/srv/h", false);
    // The prefix expected on each line: date, time with six decimals, peer address and login name.
    // The dots are escaped so that they match nothing but dots.
    const std::string stamp = R"(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{6} 10\.0\.0\.1:50000 alice )";
    const std::vector<std::string> lines = operations.lines();
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(stamp + R"(SymbolicLinkCreated\[FL\] /srv/a /srv/s)"))) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(stamp + "FL S /srv/a /srv/s"))) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(stamp + "FL H /srv/a /srv/h"))) << lines[2];
    EXPECT_EQ(output.lines().size(), 2U) << "a completed entry of a serving process is not in the output log";

    // A login name from the peer cannot start a line of its own in the file-operation log.
    RecordFile hostileOperations(tmp.file("fop2"));
    KivdiLinkOutputListenerImpl hostile;
    hostile.setup(1, output.handler(), nullptr, nullptr, "10.0.0.1:50000", "eve\n2000/01/01 forged");
    hostile._setFileOperationLogHandler(hostileOperations.handler());
    hostile.onFileCreated(0, 5, "/srv/a", true, "/srv/a", "/srv/t", true);
    const std::vector<std::string> hostileLines = hostileOperations.lines();
    ASSERT_EQ(hostileLines.size(), 1U);
    // The line break in the name must appear as "?", which keeps the record on the single line
    // counted above.
    EXPECT_NE(hostileLines[0].find(" eve?2000/01/01 forged SymbolicLinkCreated[FL] "), std::string::npos)
        << hostileLines[0];
}

}  // namespace

namespace {

TEST_F(LinkInitiatorTest, ANewSymbolicLinkBelongsToTheSessionUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "changing the owner of a link to another user needs root";
    }
    tmp.write("srv/f", "f");
    LinkSettings settings;
    settings.symbolic = true;
    settings.owner = true;
    // The two numbers differ from each other, so a mix-up of user and group would show.
    settings.ownerUid = 4321;
    settings.ownerGid = 4322;
    settings.sources = {srv + "/f"};
    settings.destination = srv + "/l";
    load(settings, srv);
    EXPECT_EQ(evaluateAndCreate().size(), 1U);
    struct stat st {};
    // lstat() reads the owner of the link itself, while stat() below reads that of the file it
    // leads to.
    ASSERT_EQ(::lstat((srv + "/l").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(st.st_uid, 4321U);
    EXPECT_EQ(st.st_gid, 4322U);
    struct stat target {};
    ASSERT_EQ(::stat((srv + "/f").c_str(), &target), 0);
    // A change of owner that followed the link would alter f and leave the link as it was; the two
    // sets of checks together rule that out.
    EXPECT_EQ(target.st_uid, ::geteuid()) << "the referent keeps its owner";
}

}  // namespace
