// Both halves of the link operation joined by a relay standing for the session: every request,
// answer, module notice and FIN one half queues is handed, in order, to the other half's entry
// point on the relay's thread, as the session's receiver would.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "operations/link/kivd_link_initiator.h"
#include "operations/link/kivd_link_responder.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "testing/operations/link/kivd_link_test_support.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::driver::link::KivdLinkEvent;
using _kiv::driver::link::KivdLinkInitiator;
using _kiv::driver::link::KivdLinkInitiatorStatistics;
using _kiv::driver::link::KivdLinkResponder;
using _kiv::driver::link::KivdLinkResponderStatistics;
using kivd_link_test::Answer;
using kivd_link_test::LinkSettings;
using kivd_link_test::RecordFile;
using kivd_link_test::Request;
using kivd_link_test::SessionManager;

class Relay {
public:
    Relay() : thread_([this] { _run(); }) {}
    ~Relay() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            cond_.notify_all();
        }
        thread_.join();
    }
    void post(std::function<void()> work) {
        std::lock_guard<std::mutex> lock(mutex_);
        work_.push_back(std::move(work));
        cond_.notify_all();
    }
    std::vector<std::string> failures() {
        std::lock_guard<std::mutex> lock(mutex_);
        return failures_;
    }

private:
    void _run() {
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                cond_.wait(lock, [&] { return stopping_ || !work_.empty(); });
                if (work_.empty()) {
                    return;
                }
                work = std::move(work_.front());
                work_.pop_front();
            }
            try {
                work();
            } catch (const std::exception& e) {
                std::lock_guard<std::mutex> lock(mutex_);
                failures_.push_back(e.what());
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<std::function<void()>> work_;
    std::vector<std::string> failures_;
    bool stopping_ = false;
    std::thread thread_;
};

template <class Base>
class Ends : public Base {
public:
    void onBegin(KivdLinkEvent&) override {}
    void onCompleted(KivdLinkEvent&) override { _bump(completed); }
    void onFailed(KivdLinkEvent&) override { _bump(failed); }
    bool waitForEnd() {
        return kivd_link_test::waitUntil(mutex, cond, [&] { return completed + failed > 0; });
    }
    std::mutex mutex;
    std::condition_variable cond;
    int completed = 0;
    int failed = 0;

protected:
    void _bump(int& counter) {
        std::lock_guard<std::mutex> lock(mutex);
        counter++;
        cond.notify_all();
    }
};

class ClientEnds : public Ends<_kiv::driver::link::responder::KivdrLinkEventListener> {
public:
    using Event = _kiv::driver::link::responder::KivdrLinkFileEvent;
    void fileOnWaiting(Event&) override {}
    void fileOnConfirming(Event&) override {}
    void fileOnAccepted(Event&) override {}
    void fileOnNotifying(Event&) override {}
    void fileOnCompleted(Event&) override {}
    void fileOnRejected(Event&) override {}
    void fileOnError(Event&) override {}
};

class ServerEnds : public Ends<_kiv::driver::link::initiator::KivdiLinkEventListener> {
public:
    using Event = _kiv::driver::link::initiator::KivdiLinkFileEvent;
    void fileOnWaiting(Event&) override {}
    void fileOnConfirming(Event&) override {}
    void fileOnAccepted(Event&) override {}
    void fileOnCreating(Event&) override {}
    void fileOnCreated(Event&) override {}
    void fileOnNotifying(Event&) override {}
    void fileOnCompleted(Event&) override {}
    void fileOnRejected(Event&) override {}
    void fileOnError(Event&) override {}
};

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_ino == sb.st_ino;
}

class LinkPairedTest : public kiv_testing::TempDirTest {
protected:
    // Targets given at negotiation and, when `later` is not empty, supplied by the client after it.
    void run(const std::vector<std::string>& given, const std::vector<std::string>& later, uint8_t version) {
        const std::string srv = tmp.path() + "/srv";
        ::mkdir(srv.c_str(), 0755);
        ::mkdir((srv + "/d").c_str(), 0755);
        LinkSettings client;
        client.destination = srv + "/d";
        client.protocolVersion = version;
        for (const std::string& name : given) {
            tmp.write("srv/" + name, name);
            client.sources.push_back(srv + "/" + name);
        }
        for (const std::string& name : later) {
            tmp.write("srv/" + name, name);
            client.supplying.push_back(srv + "/" + name);
        }
        client.supplyFinished = later.empty();
        LinkSettings server = client;
        server.initiator = true;
        server.documentRoot = srv;
        server.workingDirectory = srv;
        server.supplying.clear();

        RecordFile clientRecords(tmp.file("client.out"));
        RecordFile serverRecords(tmp.file("server.out"));
        _kiv::node::KivnInitiatorProperties clientNode;
        clientNode.setOutputLogHandler(clientRecords.handler());
        _kiv::node::KivnResponderProperties serverNode;
        serverNode.setOutputLogHandler(serverRecords.handler());

        SessionManager* clientSession = SessionManager::create(client);
        SessionManager* serverSession = SessionManager::create(server);
        std::unique_ptr<KivdLinkResponder> responder(KivdLinkResponder::load(clientSession, clientNode, nullptr));
        std::unique_ptr<KivdLinkInitiator> initiator(KivdLinkInitiator::load(serverSession, serverNode, nullptr));
        kivd_link_test::ResponderAdapter* clientAdapter = clientSession->responderAdapter;
        kivd_link_test::InitiatorAdapter* serverAdapter = serverSession->initiatorAdapter;
        ClientEnds clientEnds;
        ServerEnds serverEnds;
        responder->setEventListener(&clientEnds);
        initiator->setEventListener(&serverEnds);

        {
            Relay relay;
            serverAdapter->onRequest = [&](const Request& r) {
                relay.post([&, r] {
                    const bool flag20 = r.confirm ? r.insideDestination : !r.targetIsDirectory;
                    responder->notifyFileRequest(r.sequence, r.sourceIndex, r.confirm, !r.confirm, r.linkExists,
                                                 r.linkExists, r.created, '/', r.specifier.size(),
                                                 r.specifier.c_str(), flag20, r.targetIsDirectory,
                                                 r.confirm ? r.insideDestination : false, r.reason);
                });
                return true;
            };
            clientAdapter->onAnswer = [&](const Answer& a) {
                relay.post([&, a] { initiator->notifyFileResponse(a.sequence, a.reason == 0, a.reason != 0, a.reason); });
            };
            clientAdapter->onSource = [&](const std::string& text) {
                relay.post([&, text] { initiator->notifyRequestSource(text); });
            };
            clientAdapter->onSourceFinished = [&] { relay.post([&] { initiator->notifyRequestSourceFinished(); }); };
            serverAdapter->onModuleFinished = [&](uint8_t m) {
                relay.post([&, m] { responder->notifyRequestModuleFinished(m); });
            };
            clientAdapter->onModuleFinished = [&](uint8_t m) {
                relay.post([&, m] { initiator->notifyRequestModuleFinished(m); });
            };
            serverAdapter->onNoFurtherRequests = [&] {
                relay.post([&] {
                    responder->notifyRequest(true);
                    clientAdapter->markNoFurtherNotification();
                    initiator->completeRequest(true);
                });
            };
            clientAdapter->onNoFurtherRequests = [&] {
                relay.post([&] {
                    initiator->notifyRequest(true);
                    serverAdapter->markNoFurtherNotification();
                    responder->completeRequest(true);
                });
            };

            initiator->start();
            responder->start();
            ASSERT_TRUE(serverEnds.waitForEnd());
            ASSERT_TRUE(clientEnds.waitForEnd());
            EXPECT_EQ(serverEnds.completed, 1);
            EXPECT_EQ(clientEnds.completed, 1);
            EXPECT_FALSE(initiator->isPerforming());
            EXPECT_FALSE(responder->isPerforming());
            EXPECT_TRUE(relay.failures().empty()) << relay.failures().front();
            responder->unload();
            initiator->unload();
        }

        std::vector<std::string> names = given;
        names.insert(names.end(), later.begin(), later.end());
        for (const std::string& name : names) {
            EXPECT_TRUE(sameFile(srv + "/d/" + name, srv + "/" + name)) << name;
        }
        KivdLinkResponderStatistics clientCounts;
        responder->queryStatistics(clientCounts);
        KivdLinkInitiatorStatistics serverCounts;
        initiator->queryStatistis(serverCounts);
        EXPECT_EQ(clientCounts.getNumberOfFilesCompleted(), names.size());
        EXPECT_EQ(serverCounts.getNumberOfFilesCompleted(), names.size());
        EXPECT_EQ(clientRecords.lines().size(), names.size());
        EXPECT_EQ(serverRecords.lines().size(), names.size());
        for (const std::string& line : clientRecords.lines()) {
            EXPECT_EQ(line.substr(0, 11), "OK 0000 FL ") << line;
        }
    }
};

TEST_F(LinkPairedTest, ThreeTargetsAreLinkedAndBothHalvesComplete) { run({"a", "b", "c"}, {}, 0x0C); }

TEST_F(LinkPairedTest, WithoutModuleControlTheFinsAloneEndTheWorkers) { run({"a", "b", "c"}, {}, 0x0A); }

TEST_F(LinkPairedTest, TargetsSuppliedAfterTheNegotiationAreLinkedToo) { run({"a"}, {"b", "c"}, 0x0C); }

}  // namespace
