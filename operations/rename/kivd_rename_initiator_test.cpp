// The rename serving half on the real serving adapter and driver table, with the client played by
// the test: it reads the file requests the session would send, answers through the notify
// entries and sends the final requests. Every rule renames real files in a temporary tree.

#include "operations/rename/kivd_rename_initiator.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "operations/rename/session/kivd_rename_session_adapters.h"
#include "operations/rename/session/kivd_rename_session_manager.h"
#include "protocol/messages/kivp_multiple_file_request_message.h"
#include "protocol/messages/kivp_multiple_file_response_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/session/records/kivd_exception.h"
#include "protocol/session/records/kivd_string_converter.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "testing/kivp_log_capture.h"
#include "testing/operations/rename/kivd_rename_test_support.h"
#include "testing/protocol/messages/kivp_session_message_test_util.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::driver::rename::KivdRenameEvent;
using _kiv::driver::rename::KivdRenameInitiator;
using _kiv::driver::rename::KivdRenameInitiatorStatistics;
using _kiv::driver::rename::initiator::KivdiRenameEventListener;
using _kiv::driver::rename::initiator::KivdiRenameFileEvent;
using kivd_rename_test::RecordFile;
using kivd_rename_test::RenameSettings;
using kivd_rename_test::SessionManager;
using luzo::_rt::LuzoException;
namespace msg = _kiv::proto::msg;

// Uses lstat, so a link counts as present even when its target is missing.
bool present(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Looks at the name itself without following it, so a link replaced by a regular file gives false.
bool isLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Collects how a run and its files end. The callbacks and the test thread share the counters, so
// access during a run goes through the mutex.
class EndListener : public KivdiRenameEventListener {
public:
    void onBegin(KivdRenameEvent&) override {}
    void onCompleted(KivdRenameEvent&) override { _bump(completed); }
    void onFailed(KivdRenameEvent&) override { _bump(failed); }
    void fileOnWaiting(KivdiRenameFileEvent&) override {}
    void fileOnConfirming(KivdiRenameFileEvent&) override {}
    void fileOnAccepted(KivdiRenameFileEvent&) override {}
    void fileOnRenaming(KivdiRenameFileEvent&) override {}
    void fileOnRenamed(KivdiRenameFileEvent&) override {}
    void fileOnNotifying(KivdiRenameFileEvent&) override {}
    // The three possible ends of a file go into one list, so a test can compare plain reasons; a
    // finished rename appears there as 0.
    void fileOnCompleted(KivdiRenameFileEvent& e) override { _end(e); }
    void fileOnRejected(KivdiRenameFileEvent& e) override { _end(e); }
    void fileOnError(KivdiRenameFileEvent& e) override { _end(e); }

    std::mutex mutex;
    std::condition_variable cond;
    int completed = 0;
    int failed = 0;
    // In order of arrival, which need not be the order of the sources; tests with several files
    // sort it before comparing.
    std::vector<uint16_t> reasons;

private:
    void _end(KivdiRenameFileEvent& e) {
        std::lock_guard<std::mutex> lock(mutex);
        reasons.push_back(e.getReason());
    }
    void _bump(int& counter) {
        std::lock_guard<std::mutex> lock(mutex);
        counter++;
        cond.notify_all();
    }
};

// One entry of a file request as the client read it.
struct Entry {
    uint32_t sequence;
    uint32_t sourceIndex;
    // 1 for a request to confirm a rename, 2 for the other kind, which tells the client of a
    // result.
    int type;
    std::string path;
    // 0 unless the request carries an abort for this file; such an entry gets no answer.
    uint16_t abortReason;
};

// The client side of the session, played over the serving side's real table.
class ScriptedClient {
public:
    using Answer = std::function<uint16_t(const Entry&)>;

    // Keeps only a reference, so the table has to stay allocated as long as the client is used.
    explicit ScriptedClient(_KFMP_SESS_DRIVER& table) : table_(table) {}

    // An answer of 0 accepts the entry; any other value is sent back as the error reason. Both
    // hooks accept by default, so a test replaces only the one it is about.
    Answer confirm = [](const Entry&) { return static_cast<uint16_t>(0); };
    Answer notify = [](const Entry&) { return static_cast<uint16_t>(0); };
    std::vector<Entry> entries;
    std::vector<uint16_t> signals;
    std::vector<int> moduleFinished;
    // Problems are gathered here instead of asserted on the spot, so the exchange can go on to its
    // end and the caller checks the list once.
    std::vector<std::string> failures;
    bool finSent = false;

    // Until the serving side ends (or a guard against a hang runs out).
    void run(EndListener& listener) {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < guard) {
            {
                // The lock is released before the next pass, because that pass calls into the
                // serving side while the listener's callbacks need the same mutex.
                std::lock_guard<std::mutex> lock(listener.mutex);
                if (listener.completed + listener.failed > 0) {
                    return;
                }
            }
            // Waits only when the last pass moved nothing. The wait is bounded, so the loop comes
            // back to look at the listener and the guard even if no message arrives.
            if (!_pass()) {
                LuzoException* e = nullptr;
                table_.waitForNextMessage(table_.adapter, 1000, &e);
            }
        }
        failures.push_back("the serving side did not end");
    }

private:
    // Status 0 and 127 pass silently. With 128 the exception belongs to the client, which records
    // its text and deletes it; a 128 without an exception is recorded by its number.
    void _check(int status, const char* what, LuzoException* exception) {
        if (status == 128 && exception != nullptr) {
            failures.push_back(std::string(what) + ": " + exception->what());
            delete exception;
        } else if (status != 0 && status != 127) {
            failures.push_back(std::string(what) + ": status " + std::to_string(status));
        }
    }
    // One round of the session: fetch what the serving side wants to send, answer and complete it,
    // then end the exchange once no more requests are to come. Returns whether anything happened.
    bool _pass() {
        msg::KivpRequestMessage* request = nullptr;
        msg::KivpFileRequestMessage* fileRequest = nullptr;
        msg::KivpSignalMessage* signal = nullptr;
        LuzoException* e = nullptr;
        // The null arguments are kinds of message this client does not collect.
        _check(table_.nextMessage(table_.adapter, &request, nullptr, &fileRequest, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, &signal, &e),
               "nextMessage", e);
        bool moved = false;
        if (fileRequest != nullptr) {
            // The fetched message is now the client's to free. It must live until its completion
            // was reported below, hence the owner for the whole block.
            std::unique_ptr<msg::KivpFileRequestMessage> sent(fileRequest);
            // The answer is delivered before the request is reported as sent, so the serving side
            // has to accept a response that arrives ahead of that completion.
            _answer(*static_cast<msg::KivpMultipleFileRequestMessage*>(fileRequest));
            // Cleared before every call, because _check may have deleted the earlier exception
            // while this variable still points to it.
            e = nullptr;
            _check(table_.completeFileRequest(table_.adapter, fileRequest, &e), "completeFileRequest", e);
            moved = true;
        }
        if (request != nullptr) {
            std::unique_ptr<msg::KivpRequestMessage> sent(request);
            // Not every request announces the end of a module, so the number is read only when the
            // message has that part.
            if (request->hasOperationModuleControl()) {
                moduleFinished.push_back(request->getOperationModuleControlModuleNumber());
            }
            e = nullptr;
            _check(table_.completeRequest(table_.adapter, request, &e), "completeRequest", e);
            moved = true;
        }
        if (signal != nullptr) {
            std::unique_ptr<msg::KivpSignalMessage> sent(signal);
            signals.push_back(signal->getResetReason());
            e = nullptr;
            _check(table_.completeSignal(table_.adapter, signal, &e), "completeSignal", e);
            moved = true;
        }
        bool done = false;
        e = nullptr;
        _check(table_.isNotAnyMoreRequestesPerformed(table_.adapter, &done, &e), "isNotAnyMoreRequestesPerformed", e);
        // The flag keeps the final exchange to a single time, as later passes may still see that
        // no requests are left.
        if (done && !finSent) {
            // Both directions have to be closed: first the serving side's own final request is
            // reported as sent, then the same message is fed back as the one from the client.
            std::unique_ptr<msg::KivpRequestMessage> fin(msg::KivpRequestMessage::createInstance(false));
            fin->setFlags(msg::KivpRequestMessage::FLAGS_FIN_);
            e = nullptr;
            _check(table_.completeRequest(table_.adapter, fin.get(), &e), "completeRequest(fin)", e);
            auto copy = kiv_testing::kivpMessageReceived<msg::KivpRequestMessage>(kiv_testing::kivpMessageSent(*fin));
            e = nullptr;
            _check(table_.notifyRequest(table_.adapter, copy.get(), &e), "notifyRequest(fin)", e);
            finSent = true;
            moved = true;
        }
        return moved;
    }
    // Reads the request through a sent and received copy, so the test sees what the message format
    // carries and not the sender's object. The response takes the same way back.
    void _answer(msg::KivpMultipleFileRequestMessage& sent) {
        auto received = kiv_testing::kivpMessageReceived<msg::KivpMultipleFileRequestMessage>(
            kiv_testing::kivpMessageSent(sent));
        std::unique_ptr<msg::KivpMultipleFileResponseMessage> response(
            msg::KivpMultipleFileResponseMessage::createInstance());
        received->resetIterator();
        while (received->hasNext()) {
            received->next();
            // The bytes come with a length and no promise of a terminating zero, so the string is
            // built from both; a request without a path gives an empty string.
            const uint8_t* bytes = received->getRenameFileRequestPathPtr();
            Entry entry {received->getFileSequence(), received->getSourceIndex(),
                         received->isRenameFileRequestType(1) ? 1 : 2,
                         bytes == nullptr ? std::string()
                                          : std::string(reinterpret_cast<const char*>(bytes),
                                                        received->getRenameFileRequestPathLength()),
                         received->hasFileAbort() ? received->getFileAbortReason() : static_cast<uint16_t>(0)};
            // Recorded before the abort check, so that tests also see the entries the serving side
            // refused by itself.
            entries.push_back(entry);
            if (entry.abortReason != 0) {
                continue;
            }
            // Confirmations and notifications go to different hooks, since the same reason can end
            // just the file in one and the whole run in the other.
            const uint16_t reason = entry.type == 1 ? confirm(entry) : notify(entry);
            response->setFileSequence(entry.sequence);
            // 0x01 acknowledges and 0x02 reports an error. Exactly one of them is set, as the
            // serving side throws when both or neither are.
            response->setResponseFlags(reason == 0 ? 0x01 : 0x02);
            if (reason != 0) {
                response->setError(reason);
            }
            // Called once for each answered entry, after its sequence, flags and reason are in
            // place.
            response->fixFileResponse();
        }
        // A request made up only of aborted entries leaves nothing to answer, so no empty response
        // is sent.
        if (response->getNumberOfFileResponses() == 0) {
            return;
        }
        auto copy = kiv_testing::kivpMessageReceived<msg::KivpMultipleFileResponseMessage>(
            kiv_testing::kivpMessageSent(*response));
        LuzoException* e = nullptr;
        _check(table_.notifyFileResponse(table_.adapter, copy.get(), &e), "notifyFileResponse", e);
    }

    _KFMP_SESS_DRIVER& table_;
};

// Public: the rule table's fixtures and checks reach it through a reference.
class RenameInitiatorTest : public kiv_testing::TempDirTest {
public:
    // Three sibling directories: srv serves as the writable area, ro as the read-only one, and
    // outside belongs to neither. From srv, the other two are reached through "../".
    void SetUp() override {
        srv = tmp.path() + "/srv";
        ro = tmp.path() + "/ro";
        outside = tmp.path() + "/outside";
        for (const std::string& dir : {srv, ro, outside}) {
            ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
        }
    }
    // A failed assertion can leave the operation loaded, so it is unloaded here first; the table
    // is freed only after that.
    void TearDown() override {
        if (initiator && initiator->getManager().isLoaded()) {
            initiator->unload();
        }
        std::free(table);
    }
    // Takes the settings by value because it fills in the role, the areas and the working
    // directory without changing the caller's copy.
    void load(RenameSettings settings, bool withAreas = true) {
        settings.initiator = true;
        if (withAreas) {
            settings.documentRoot = srv;
            settings.readOnlyRoot = ro;
        }
        // "/" is treated as not chosen and replaced by srv, so the relative names of the tests
        // resolve there. An empty working directory is left as it is.
        if (settings.workingDirectory == "/") {
            settings.workingDirectory = srv;
        }
        // The growing number gives each load its own record file, so a second run in the same test
        // does not read the lines of the first.
        records = std::make_unique<RecordFile>(tmp.file("kiv.out." + std::to_string(++loads)));
        node.setOutputLogHandler(records->handler());
        SessionManager* sessionManager = SessionManager::create(settings);
        initiator.reset(KivdRenameInitiator::load(sessionManager, node, &converter));
        // Set before the start, so no event of the run can be missed.
        initiator->setEventListener(&listener);
        // A repeated load would otherwise lose the earlier table. The old client still refers to
        // it, but is replaced below before it is used again.
        std::free(table);
        table = _kiv::driver::rename::session::KivdRenameInitiatorSessionDriver::createDriverHandle(
            sessionManager->initiatorAdapter);
        client = std::make_unique<ScriptedClient>(*table);
    }
    // Loads, runs to the end with the scripted client and unloads.
    void run(RenameSettings settings, ScriptedClient::Answer confirm = nullptr, bool withAreas = true) {
        // One test may run many times on the same fixture, so the ends of an earlier run must be
        // cleared or the client would return at once.
        listener.completed = listener.failed = 0;
        listener.reasons.clear();
        load(std::move(settings), withAreas);
        if (confirm) {
            client->confirm = confirm;
        }
        initiator->start();
        client->run(listener);
        initiator->unload();
        // The streamed part is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(client->failures.empty()) << client->failures.front();
    }
    void write(const std::string& relative, const std::string& text) { tmp.write(relative, text); }
    std::string read(const std::string& relative) { return kiv_testing::TempDir::read(tmp.file(relative)); }

    std::string srv;
    std::string ro;
    std::string outside;
    _kiv::driver::KivdStringConverter converter {"UTF-8", 65001};
    _kiv::node::KivnResponderProperties node;
    std::unique_ptr<RecordFile> records;
    std::unique_ptr<KivdRenameInitiator> initiator;
    // A raw handle released with std::free, not delete, both in load and in TearDown.
    _KFMP_SESS_DRIVER* table = nullptr;
    std::unique_ptr<ScriptedClient> client;
    EndListener listener;
    int loads = 0;
};

// Each row names a starting tree, the request, one reason for each source and what must be on disk
// afterwards. The disk checks matter as much as the reasons, since a refused rename must leave its
// source in place.
TEST_F(RenameInitiatorTest, TheRenameRules) {
    struct Case {
        const char* label;
        std::function<void(RenameInitiatorTest&)> fixture;
        std::vector<std::string> sources;
        std::string destination;
        bool noOverwrite;
        // One entry per source, 0 for a rename that was made; the order does not matter, as both
        // lists are sorted before the comparison.
        std::vector<uint16_t> reasons;
        std::function<void(RenameInitiatorTest&)> after;
    };
    // Captures the two pointers by value, which holds because string literals live for the whole
    // program.
    auto file = [](const char* path, const char* text) {
        return [=](RenameInitiatorTest& t) { t.write(path, text); };
    };
    const std::vector<Case> cases = {
        {"a to b", file("srv/a", "A"), {"a"}, "b", false, {0},
         [](RenameInitiatorTest& t) {
             EXPECT_FALSE(present(t.srv + "/a"));
             EXPECT_EQ(t.read("srv/b"), "A");
         }},
        {"a into a directory",
         [](RenameInitiatorTest& t) {
             t.write("srv/a", "A");
             t.write("srv/d/keep", "k");
         },
         {"a"}, "d", false, {0}, [](RenameInitiatorTest& t) { EXPECT_EQ(t.read("srv/d/a"), "A"); }},
        {"a vanished source", nullptr, {"a"}, "b", false, {0xA001}, nullptr},
        {"two sources and a vanished destination", [](RenameInitiatorTest& t) {
             // Two sources make "gone" a directory by their number alone, so the targets are
             // gone/a and gone/b. Their parent does not exist, hence 0xA001 for each.
             t.write("srv/a", "A");
             t.write("srv/b", "B");
         },
         {"a", "b"}, "gone", false, {0xA001, 0xA001},
         [](RenameInitiatorTest& t) { EXPECT_EQ(t.read("srv/a"), "A"); }},
        {"a directory of that name",
         [](RenameInitiatorTest& t) {
             // The target becomes d/a, which is a directory, so a regular file cannot take its
             // place.
             t.write("srv/a", "A");
             t.write("srv/d/a/x", "x");
         },
         {"a"}, "d", false, {0xA009},
         [](RenameInitiatorTest& t) {
             EXPECT_EQ(t.read("srv/a"), "A");
             EXPECT_EQ(t.read("srv/d/a/x"), "x");
         }},
        {"a symbolic link of that name is replaced",
         [](RenameInitiatorTest& t) {
             // The rename replaces the name d/a, not the file it points to. If the link were
             // followed, "other" would lose its content.
             t.write("srv/a", "A");
             t.write("srv/d/other", "o");
             ASSERT_EQ(::symlink("other", (t.srv + "/d/a").c_str()), 0);
         },
         {"a"}, "d", false, {0},
         [](RenameInitiatorTest& t) {
             EXPECT_FALSE(isLink(t.srv + "/d/a"));
             EXPECT_EQ(t.read("srv/d/a"), "A");
             EXPECT_EQ(t.read("srv/d/other"), "o");
         }},
        {"no overwrite over an existing target",
         [](RenameInitiatorTest& t) {
             // Both contents are checked afterwards, as the refusal must touch neither the source
             // nor the target.
             t.write("srv/a", "A");
             t.write("srv/b", "B");
         },
         {"a"}, "b", true, {0xA002},
         [](RenameInitiatorTest& t) {
             EXPECT_EQ(t.read("srv/a"), "A");
             EXPECT_EQ(t.read("srv/b"), "B");
         }},
        {"./a onto a", file("srv/a", "A"), {"./a"}, "a", false, {0xA00D},
         [](RenameInitiatorTest& t) { EXPECT_EQ(t.read("srv/a"), "A"); }},
        {"onto a hard link of itself",
         [](RenameInitiatorTest& t) {
             // Two names of one file: the system's rename reports success for them and removes
             // neither, so the refusal has to come from comparing the files and not from a failed
             // call.
             t.write("srv/a", "A");
             ASSERT_EQ(::link((t.srv + "/a").c_str(), (t.srv + "/h").c_str()), 0);
         },
         {"a"}, "h", false, {0xA00D},
         [](RenameInitiatorTest& t) {
             EXPECT_EQ(t.read("srv/a"), "A");
             EXPECT_EQ(t.read("srv/h"), "A");
         }},
        {"a target outside the area", file("srv/a", "A"), {"a"}, "../outside/b", false, {0xAFFE},
         [](RenameInitiatorTest& t) {
             // Resolved from srv, the target lies in neither area and gets 0xAFFE; the next row
             // lies in a known area that lacks write permission and gets 0xA003.
             EXPECT_EQ(t.read("srv/a"), "A");
             EXPECT_FALSE(present(t.outside + "/b"));
         }},
        {"a target in an area without write", file("srv/a", "A"), {"a"}, "../ro/b", false, {0xA003},
         [](RenameInitiatorTest& t) {
             EXPECT_EQ(t.read("srv/a"), "A");
             EXPECT_FALSE(present(t.ro + "/b"));
         }},
        {"a source in a read-only area", file("ro/a", "A"), {"../ro/a"}, "b", false, {0xA003},
         [](RenameInitiatorTest& t) {
             // A rename removes the old name, so the source's area must be writable too, even
             // though the target's area is.
             EXPECT_EQ(t.read("ro/a"), "A");
             EXPECT_FALSE(present(t.srv + "/b"));
         }},
        // Refused before anything is touched: what the names are, not how they are written.
        {"a link to the target renamed over it",
         [](RenameInitiatorTest& t) {
             // Moving the link over f would destroy the only content and leave a link that points
             // to itself.
             t.write("srv/f", "F");
             ::symlink("f", (t.srv + "/lnk").c_str());
         },
         {"lnk"}, "f", false, {0xA00D},
         [](RenameInitiatorTest& t) {
             EXPECT_EQ(t.read("srv/f"), "F");
             EXPECT_TRUE(present(t.srv + "/lnk"));
         }},
        {"the target named './f'", file("srv/f", "F"), {"f"}, "./f", false, {0xA00D},
         [](RenameInitiatorTest& t) { EXPECT_EQ(t.read("srv/f"), "F"); }},
        {"a directory over a dangling link",
         [](RenameInitiatorTest& t) {
             // Following g finds nothing, so it does not count as a directory to move into. The
             // target is the link itself, and a directory cannot replace that.
             t.write("srv/dir/x", "x");
             ::symlink("nowhere", (t.srv + "/g").c_str());
         },
         {"dir"}, "g", false, {0xA00A},
         [](RenameInitiatorTest& t) { EXPECT_EQ(t.read("srv/dir/x"), "x"); }},
        {"a directory into a directory holding a file of its name",
         [](RenameInitiatorTest& t) {
             // The target is e/dir, one level below the destination, and the regular file there
             // blocks the directory.
             t.write("srv/dir/x", "x");
             t.write("srv/e/dir", "keep");
         },
         {"dir"}, "e", false, {0xA00A},
         [](RenameInitiatorTest& t) { EXPECT_EQ(t.read("srv/e/dir"), "keep"); }},
        {"a later source not over what an earlier one became",
         [](RenameInitiatorTest& t) {
             // Both sources end in "x" and so share the target e/x. The first rename is made; the
             // second would overwrite its result and gets 0xA002, although noOverwrite is false.
             t.write("srv/d/x", "1");
             t.write("srv/dd/x", "2");
             t.write("srv/e/keep", "k");
         },
         {"d/x", "dd/x"}, "e", false, {0, 0xA002},
         [](RenameInitiatorTest& t) {
             EXPECT_EQ(t.read("srv/e/x"), "1");
             EXPECT_EQ(t.read("srv/dd/x"), "2");
         }},
        {"a directory written 'dir/' into a directory",
         [](RenameInitiatorTest& t) {
             // The trailing slash is dropped before the last name is taken: "dir/" gives "dir" and
             // the target e/dir. Otherwise the name to append would be lost.
             t.write("srv/dir/x", "x");
             t.write("srv/e/keep", "k");
         },
         {"dir/"}, "e", false, {0}, [](RenameInitiatorTest& t) { EXPECT_EQ(t.read("srv/e/dir/x"), "x"); }},
        {"a link to a directory written 'lnk/'",
         [](RenameInitiatorTest& t) {
             // The trailing slash asks for the directory behind the link, not for the link, so the
             // rename is refused and the link must still be there.
             t.write("srv/dir/x", "x");
             ::symlink("dir", (t.srv + "/lnk").c_str());
         },
         {"lnk/"}, "x", false, {0xA00A}, [](RenameInitiatorTest& t) { EXPECT_TRUE(present(t.srv + "/lnk")); }},
        {"a file to a name written as a directory", file("srv/a", "A"), {"a"}, "b/", false, {0xA00A},
         [](RenameInitiatorTest& t) {
             // The slash demands a directory, and a regular file cannot become one; the rename
             // must not quietly drop the slash and create b.
             EXPECT_EQ(t.read("srv/a"), "A");
             EXPECT_FALSE(present(t.srv + "/b"));
         }},
        {"a directory over a file is refused and both stay",
         [](RenameInitiatorTest& t) {
             t.write("srv/dir/x", "x");
             t.write("srv/b", "B");
         },
         {"dir"}, "b", false, {0xA00A},
         [](RenameInitiatorTest& t) {
             EXPECT_EQ(t.read("srv/b"), "B");
             EXPECT_EQ(t.read("srv/dir/x"), "x");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each case in a fresh pair of areas.
        std::system(("rm -rf '" + srv + "'/* '" + srv + "'/.[!.]* '" + ro + "'/* '" + outside + "'/*").c_str());
        // A row without a starting tree runs on the emptied areas, as the vanished source does.
        if (c.fixture) {
            c.fixture(*this);
        }
        RenameSettings settings;
        settings.sources = c.sources;
        settings.destination = c.destination;
        settings.noOverwrite = c.noOverwrite;
        run(settings);
        // Even when each file was refused, the operation itself ends as completed and not as
        // failed.
        EXPECT_EQ(listener.completed, 1);
        // A refusal may be told before an earlier file's completion.
        std::vector<uint16_t> told = listener.reasons;
        // A copy, because the table is const and the list has to be sorted.
        std::vector<uint16_t> expected = c.reasons;
        std::sort(told.begin(), told.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(told, expected);
        EXPECT_EQ(initiator->getErrorCode(), 0) << "a file's failure does not abort the run";
        KivdRenameInitiatorStatistics counts;
        // Asked after the unload inside run, so the counters have to outlive it.
        initiator->queryStatistis(counts);
        size_t ok = 0;
        for (uint16_t r : c.reasons) {
            ok += r == 0 ? 1 : 0;
        }
        // Refusals count as rejected, not as errors: reasons {0, 0xA002} give one completed file,
        // one rejected and no error.
        EXPECT_EQ(counts.getNumberOfFilesCompleted(), ok);
        EXPECT_EQ(counts.getNumberOfFilesRejected(), c.reasons.size() - ok);
        EXPECT_EQ(counts.getNumberOfFilesError(), 0U);
        if (c.after) {
            c.after(*this);
        }
    }
}

// The destination's directory swapped for a link out of the area once the run looked at it: a
// directory of the destination's name outside is never taken for the destination, so the answer
// is the one a name found nowhere gets, and nothing is moved out.
TEST_F(RenameInitiatorTest, ADirectoryOutsideIsNeverTakenForTheDestination) {
    // Keeps the reasons of both runs, since the listener's own list is cleared when the next one
    // begins.
    std::vector<std::vector<uint16_t>> answers;
    for (const bool there : {true, false}) {
        SCOPED_TRACE(there ? "a directory of that name outside" : "nothing of that name outside");
        std::system(("rm -rf '" + srv + "'/* '" + outside + "'/*").c_str());
        write("srv/x", "x");
        ASSERT_EQ(::mkdir((srv + "/D").c_str(), 0755), 0);
        // The link waits beside the real directory D, so the swap later takes just two renames.
        ASSERT_EQ(::symlink(outside.c_str(), (srv + "/L").c_str()), 0);
        if (there) {
            ASSERT_EQ(::mkdir((outside + "/secretdir").c_str(), 0755), 0);
        }
        RenameSettings settings;
        settings.sources = {"x"};
        settings.destination = "D/secretdir";
        // The confirmation comes after the destination was looked at and before the rename is
        // made, so swapping D for the link here hits the gap between the two.
        run(settings, [&](const Entry&) {
            EXPECT_EQ(::rename((srv + "/D").c_str(), (srv + "/Dreal").c_str()), 0);
            EXPECT_EQ(::rename((srv + "/L").c_str(), (srv + "/D").c_str()), 0);
            return static_cast<uint16_t>(0);
        });
        answers.push_back(listener.reasons);
        EXPECT_EQ(read("srv/x"), "x");
        EXPECT_FALSE(present(outside + "/x"));
        EXPECT_FALSE(present(outside + "/secretdir/x"));
    }
    // If the answers differed, the reason alone would tell whether the directory exists outside
    // the area.
    EXPECT_EQ(answers[0], answers[1]);
}

TEST_F(RenameInitiatorTest, RecordsOfTheServingSide) {
    write("srv/a", "A");
    write("srv/b", "B");
    write("srv/c", "C");
    write("srv/d/keep", "k");
    RenameSettings settings;
    settings.sources = {"a", "b", "c"};
    settings.destination = "d";
    // Refuses only "b". The request carries the relative name as the source was given, while the
    // records below show the absolute one.
    run(settings, [](const Entry& e) { return e.path == "b" ? static_cast<uint16_t>(0x2C03) : static_cast<uint16_t>(0); });
    // A record names the file by its absolute path; a refusal may be written before an earlier
    // file's completion.
    std::vector<std::string> lines = records->lines();
    // Sorting works on whole lines, so the refused file with sequence 2 comes last, because 2C03
    // sorts after 0000.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string> {"OK 0000 FM 00000001 " + srv + "/a", "OK 0000 FM 00000003 " + srv + "/c",
                                                "OK 2C03 FM 00000002 " + srv + "/b"}));
    EXPECT_EQ(read("srv/b"), "B") << "the refused file stays";
    EXPECT_EQ(read("srv/d/c"), "C") << "the run went on";
}

TEST_F(RenameInitiatorTest, ANameWithALineBreakIsWrittenWithAQuestionMark) {
    write("srv/x\ny", "X");
    RenameSettings settings;
    settings.sources = {"x\ny"};
    settings.destination = "z";
    run(settings);
    // Written unchanged, the line break would split one record into two lines.
    EXPECT_EQ(records->lines(), (std::vector<std::string> {"OK 0000 FM 00000001 " + srv + "/x?y"}));
}

TEST_F(RenameInitiatorTest, AnswersThatEndTheRunOrTheFile) {
    write("srv/a", "A");
    RenameSettings settings;
    settings.sources = {"a"};
    settings.destination = "b";
    // A notification the client does not know aborts the operation.
    listener.completed = listener.failed = 0;
    load(settings);
    // Set between load and start because run offers a parameter only for the confirmation hook.
    client->notify = [](const Entry&) { return static_cast<uint16_t>(0x9005); };
    initiator->start();
    client->run(listener);
    initiator->unload();
    // The same kind of answer has a wider effect on a notification: it fails the operation and
    // becomes its error code, whereas the refused confirmation below ends only its file.
    EXPECT_EQ(listener.failed, 1);
    EXPECT_EQ(initiator->getErrorCode(), 0x9005);

    // A full table of the client: the record leaves with its reason and the requester finishes.
    write("srv/c", "C");
    settings.sources = {"c"};
    settings.destination = "e";
    kiv_testing::KivpLogCapture log;
    // The capture was created just before, so the message logged during this run is in it.
    run(settings, [](const Entry&) { return static_cast<uint16_t>(0x9FFF); });
    EXPECT_TRUE(log.contains("File fail to request (1)."));
    EXPECT_EQ(listener.completed, 1);
    EXPECT_EQ(listener.reasons, (std::vector<uint16_t> {0x9FFF}));
    EXPECT_EQ(read("srv/c"), "C");
}

TEST_F(RenameInitiatorTest, ResponsesTheRequesterCannotPlace) {
    RenameSettings settings;
    settings.destination = "b";
    // Leaves the list of sources open. The operation is loaded but not started here, so the calls
    // below meet it without any file on its way.
    settings.supplyFinished = false;
    load(settings);
    kiv_testing::KivpLogCapture log;
    // No request with sequence 42 was made, so the response has no entry to go to; it must throw
    // and be logged with the sequence and the reason.
    EXPECT_THROW(initiator->notifyFileResponse(42, true, false, 0), _kiv::driver::KivdException);
    EXPECT_TRUE(log.contains("Notifying a response of file was failed (42, 0)."));
    // Tries both flags set and both clear, since a response must carry exactly one of them.
    for (bool both : {true, false}) {
        try {
            initiator->notifyFileResponse(1, both, both, 0);
            FAIL() << "no exception";
        } catch (const luzo::_rt::LuzoRuntimeException& e) {
            EXPECT_NE(std::string(e.what()).find("The input flags are invalid. Both ack and err are true or Neither."),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST_F(RenameInitiatorTest, TheFinder) {
    write("srv/dir/p", "P");
    write("srv/dir/q", "Q");
    write("srv/x", "X");
    write("outside/secret-name", "S");
    write("srv/d/keep", "k");
    RenameSettings settings;
    // Four kinds of source: a pattern with two matches, one without a match, a name beginning with
    // "~/" and a pattern in a directory outside the areas.
    settings.sources = {"dir/*", "nomatch/*", "~/x", outside + "/*"};
    settings.destination = "d";
    run(settings);
    std::vector<std::string> confirms;
    std::map<uint32_t, uint32_t> sourceOf;
    for (const Entry& e : client->entries) {
        if (e.type == 1) {
            // The abort reason is written in decimal: 40961 is 0xA001 for the pattern without a
            // match, and 45054 is 0xAFFE for the outside directory.
            confirms.push_back(std::to_string(e.sequence) + " " + e.path + " " + std::to_string(e.abortReason));
            sourceOf[e.sequence] = e.sourceIndex;
        }
        // Checked on every entry, confirmations and results alike, so the name cannot slip through
        // either kind.
        EXPECT_EQ(e.path.find("secret-name"), std::string::npos) << "no name of an outside directory is sent";
    }
    // The directory's entries come in its own order, numbered one after the other; a pattern that
    // matches nothing is refused as a missing file.
    ASSERT_EQ(confirms.size(), 5U);
    // Cuts the sequence off, because the directory's own order decides whether p or q comes first.
    for (std::string& line : confirms) {
        line = line.substr(line.find(' ') + 1);
    }
    std::sort(confirms.begin(), confirms.begin() + 2);
    EXPECT_EQ(confirms,
              (std::vector<std::string> {"dir/p 0", "dir/q 0", "nomatch/* 40961", "~/x 0", outside + "/* 45054"}));
    EXPECT_EQ(client->entries.front().sequence, 1U) << "the first sequence of a run";
    // Sequences count files while the index counts sources: both matches of the first pattern
    // belong to source 0, so the third file already belongs to source 1.
    EXPECT_EQ(sourceOf[1], 0U);
    EXPECT_EQ(sourceOf[2], 0U);
    EXPECT_EQ(sourceOf[3], 1U);
    EXPECT_EQ(sourceOf[4], 2U);
    EXPECT_EQ(sourceOf[5], 3U);
    EXPECT_EQ(read("srv/d/p"), "P");
    // Shows that "~/x" was resolved to srv/x.
    EXPECT_EQ(read("srv/d/x"), "X");
    EXPECT_EQ(read("outside/secret-name"), "S");
}

TEST_F(RenameInitiatorTest, SourcesAfterTheListAndWithoutAWorkingDirectory) {
    RenameSettings settings;
    settings.destination = "b";
    load(settings);
    // Here the load has already received a finished list, so a source that comes later must be
    // refused.
    EXPECT_THROW(initiator->notifyRequestSource("late"), _kiv::driver::KivdException);
    initiator->unload();

    // Calls the operation's load directly, so the role and the area that the fixture would fill in
    // are set by hand.
    RenameSettings relative;
    relative.initiator = true;
    relative.documentRoot = srv;
    relative.sources = {"a"};
    // Absolute on purpose: only the relative source is left without a base directory, so the
    // exception must come from it.
    relative.destination = "/abs/b";
    relative.workingDirectory = "";
    EXPECT_THROW(KivdRenameInitiator::load(SessionManager::create(relative), node, &converter),
                 _kiv::driver::KivdException);
}

TEST_F(RenameInitiatorTest, AnEmptyFinishedListEndsThroughTheFinalRequests) {
    RenameSettings settings;
    settings.destination = "b";
    // With no source there is no file request to answer, and the run can end only when both sides
    // exchange their final requests.
    run(settings);
    EXPECT_EQ(listener.completed, 1);
    EXPECT_TRUE(client->finSent);
    KivdRenameInitiatorStatistics counts;
    initiator->queryStatistis(counts);
    EXPECT_EQ(counts.getNumberOfFilesCompleted() + counts.getNumberOfFilesRejected() + counts.getNumberOfFilesError(),
              0U);
}

TEST_F(RenameInitiatorTest, WithAFileOperationLogTheRenameIsADatedLine) {
    write("srv/a", "A");
    RecordFile fileOperations(tmp.file("fileop.log"));
    RenameSettings settings;
    settings.sources = {"a"};
    settings.destination = "b";
    listener.completed = listener.failed = 0;
    load(settings);
    // The default listener is there after the load, and the handler has to be in place before the
    // first rename is logged.
    initiator->getManager().getDefaultOutputListener()._setFileOperationLogHandler(fileOperations.handler());
    initiator->start();
    client->run(listener);
    initiator->unload();
    const std::vector<std::string> lines = fileOperations.lines();
    // One rename leaves two lines, one for the file operation and one for the record; both name
    // the source and the target by absolute paths.
    ASSERT_EQ(lines.size(), 2U);
    // Searched as a part of the line, because a varying date stands in front.
    EXPECT_NE(lines[0].find(" FileRenamed[FM] " + srv + "/a " + srv + "/b"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find(" FM " + srv + "/a " + srv + "/b"), std::string::npos) << lines[1];
    EXPECT_TRUE(records->lines().empty()) << "the record goes to the file-operation log instead";
}

TEST_F(RenameInitiatorTest, ModulesAnnounceTheirEndOnlyWhereTheVersionHasModuleControl) {
    struct Case {
        uint8_t version;
        bool announced;
    };
    // The two versions differ only in whether the modules announce their end; the run has to
    // complete either way.
    for (const Case& c : {Case {0x0C, true}, Case {0x00, false}}) {
        SCOPED_TRACE(static_cast<int>(c.version));
        RenameSettings settings;
        settings.destination = "b";
        settings.protocolVersion = c.version;
        run(settings);
        EXPECT_EQ(listener.completed, 1);
        if (c.announced) {
            std::vector<int> modules = client->moduleFinished;
            // The modules end independently of each other, so only the set of their numbers is
            // fixed and not the order.
            std::sort(modules.begin(), modules.end());
            EXPECT_EQ(modules, (std::vector<int> {1, 2, 3}));
        } else {
            EXPECT_TRUE(client->moduleFinished.empty());
        }
    }
}

TEST_F(RenameInitiatorTest, ARenameAcrossFileSystemsLeavesTheOldTarget) {
    struct stat here {};
    struct stat there {};
    // On a single device the rename would simply succeed and the test would show nothing, so it is
    // skipped then, and also where /dev/shm is missing or not writable.
    if (::stat(tmp.path().c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev ||
        ::access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no second writable file system at /dev/shm";
    }
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the X
    // characters.
    char base[] = "/dev/shm/kiv-rename-XXXXXX";
    ASSERT_NE(::mkdtemp(base), nullptr);
    const std::string other = base;
    write("srv/a", "new");
    {
        // The inner block closes the stream, so the text is on disk before the run starts.
        std::ofstream out(other + "/b");
        out << "old target";
    }
    RenameSettings settings;
    settings.sources = {"a"};
    settings.destination = other + "/b";
    // Runs without areas, since the target lies in neither of them. The null hook keeps the
    // default that accepts each file.
    run(settings, nullptr, false);
    // The system refuses to rename between file systems. The old target must survive, so it may
    // not be removed before the rename is known to work.
    EXPECT_EQ(listener.reasons, (std::vector<uint16_t> {0xA00B}));
    EXPECT_EQ(kiv_testing::TempDir::read(other + "/b"), "old target");
    EXPECT_EQ(read("srv/a"), "new");
    std::system(("rm -rf '" + other + "'").c_str());
}

TEST_F(RenameInitiatorTest, AnAbortWhileTheClientIsSilentEndsEveryModule) {
    RenameSettings settings;
    // Many files, so that requests are waiting in the modules when the abort arrives.
    for (int i = 0; i < 200; ++i) {
        write("srv/s" + std::to_string(i), "x");
        settings.sources.push_back("s" + std::to_string(i));
    }
    write("srv/d/keep", "k");
    settings.destination = "d";
    load(settings);
    initiator->start();
    // The client reads nothing until the abort: the requests pile up.
    EXPECT_TRUE(initiator->abort(0x9FFD, true));
    // The session then carries the reset alone, and its completion ends the run as failed.
    listener.completed = listener.failed = 0;
    client->run(listener);
    EXPECT_EQ(listener.failed, 1);
    // Exactly one reset may be sent, and it carries the reason given to abort.
    EXPECT_EQ(client->signals, (std::vector<uint16_t> {0x9FFD}));
    // Finder, requester and invoker each keep their own state, so all three have to be asked.
    auto allFinished = [&] {
        return initiator->getFinder().getState().isFinished() && initiator->getRequester().getState().isFinished() &&
               initiator->getInvoker().getState().isFinished();
    };
    // Each module ends by its own abort step; the guard only keeps a hang from lasting.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The run's end can reach the listener before the last module has finished, so the states are
    // polled until then.
    while (!allFinished() && std::chrono::steady_clock::now() < guard) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(allFinished());
    initiator->unload();
    EXPECT_EQ(initiator->getErrorCode(), 0x9FFD);
    EXPECT_EQ(read("srv/s0"), "x") << "nothing was renamed without an answer";
}

// The output lines for the callback script, the records and the dated lines.
TEST(RenameOutputListenerTest, LinesForTheCallbackScript) {
    // A plain test without the fixture, so it makes its own temporary directory, which must
    // outlive the three files opened in it.
    kiv_testing::TempDir tree;
    RecordFile parameters(tree.file("param"));
    RecordFile outputs(tree.file("cbout"));
    RecordFile records(tree.file("records"));
    // The number given to setup decides the form: one source is written as SRC, two as SRC0 and
    // SRC1.
    for (uint32_t sources : {1U, 2U}) {
        _kiv::driver::rename::initiator::KivdiRenameOutputListenerImpl listener;
        listener.setup(sources, records.handler(), parameters.handler(), outputs.handler(), "127.0.0.1:2", "kiv");
        listener.onSourceDetermined(0, "", 0, "/srv/a");
        if (sources == 2) {
            // Written unchanged, the second half of this name would stand on its own line and read
            // as an option. The break becomes a question mark and the name stays on one line.
            listener.onSourceDetermined(1, "", 0, "/srv/b\nOPT force yes");
        }
        listener.onDestinationDetermined("", 0, "/srv/d");
    }
    _kiv::driver::rename::initiator::KivdiRenameOutputListenerImpl listener;
    listener.setup(1, records.handler(), parameters.handler(), outputs.handler(), "127.0.0.1:2", "kiv");
    // Properties that were never set up give the defaults, so all five options are written as
    // "no".
    listener.onParametersDetermined(_kiv::driver::rename::initiator::KivdiRenameProperties());
    // Goes to the records and also to the callback output, both in the same form.
    listener.onFileCompleted(0, 1, "OK", 0, "/srv/a", true, "/srv/a", "/srv/d/a");
    listener.onFileRejected(0, 2, "NG", 0xA002, "x");
    // All three listeners wrote to the same file, so the lines follow one another: two for one
    // source, three for two sources, then the five options.
    EXPECT_EQ(parameters.lines(),
              (std::vector<std::string> {"SRC /srv/a", "DST /srv/d", "SRC0 /srv/a", "SRC1 /srv/b?OPT force yes",
                                         "DST /srv/d", "OPT force no", "OPT interactive no", "OPT no_overwrite no",
                                         "OPT dest_dir no", "OPT no_dest_dir no"}));
    EXPECT_EQ(outputs.lines(), (std::vector<std::string> {"OK 0000 FM 00000001 /srv/a", "NG A002 FM 00000002 x"}));
    EXPECT_EQ(records.lines(), outputs.lines());
}

}  // namespace
