/*
 * Runs a client half and a serving half against each other in one process, on their own threads
 * and with a real directory, but without a transport. load() builds both through the loader and
 * _wire() connects them: what one half hands to its adapter is queued on the relay, whose single
 * thread calls the matching notice of the other half. A test starts both halves, waits until
 * neither is performing, stops the relay and only then unloads. The outcome is read from file
 * modes, the client's record lines, the listener's counts and the error codes.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "operations/chattr/kivd_chattr_initiator.h"
#include "operations/chattr/kivd_chattr_loader.h"
#include "operations/chattr/kivd_chattr_responder.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "testing/kiv_yield_until.h"
#include "testing/kivp_synthetic_clock.h"
#include "testing/operations/chattr/kivd_chattr_test_support.h"
#include "testing/temp_dir.h"

namespace {

using namespace kivd_chattr_test;
using ::_kiv::driver::chattr::KivdChangeAttributeEvent;
using ::_kiv::driver::chattr::KivdChangeAttributeInitiator;
using ::_kiv::driver::chattr::KivdChangeAttributeLoader;
using ::_kiv::driver::chattr::KivdChangeAttributeResponder;
using ::_kiv::driver::chattr::responder::KivdrChangeAttributeEventListenerImpl;
using ::_kiv::driver::chattr::responder::KivdrChangeAttributeOutputListenerImpl;

// Stands for the session between the halves: each item the one half queues is handed to the
// other on one relay thread, in order.
class Relay {
public:
    Relay() : thread_([this] { _run(); }) {}
    ~Relay() { stop(); }
    void post(std::function<void()> task) {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(task));
        cond_.notify_all();
    }
    // Tasks still queued are run before the thread ends, so nothing posted before the stop is
    // lost. The joinable() check allows repeated calls: a test, TearDown() and the destructor may
    // each call it.
    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            cond_.notify_all();
        }
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    void _run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            cond_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            // Waking up with an empty queue can only mean stopping. With tasks left the loop goes
            // on, even when stopping_ is set.
            if (tasks_.empty()) {
                return;
            }
            std::function<void()> task = std::move(tasks_.front());
            tasks_.pop_front();
            // The task runs without the lock, because a delivery may make a half post again. With
            // the mutex held, a post() on this thread would block on itself.
            lock.unlock();
            // An exception that left the thread function would terminate the whole test process.
            // Here it becomes a failure of the running test and the relay carries on.
            try {
                task();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the relay's delivery failed: " << e.what();
            }
            lock.lock();
        }
    }
    std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    // Declared last, so the mutex, the condition, the queue and the flag exist before the thread
    // starts to use them.
    std::thread thread_;
};

class CountingListener : public KivdrChangeAttributeEventListenerImpl {
public:
    void onCompleted(KivdChangeAttributeEvent&) override { completed++; }
    void onFailed(KivdChangeAttributeEvent& e) override {
        failed++;
        failedReason = e.getReason();
    }
    // Atomic because the test's thread reads these while the events may be reported on another
    // thread.
    std::atomic<int> completed {0};
    std::atomic<int> failed {0};
    std::atomic<uint16_t> failedReason {0};
};

// Keeps the permission, set-id and sticky bits and drops the file type: a regular file with
// st_mode 0100600 gives 0600. When stat fails, the zeroed struct makes the result 0 and the
// failure is recorded.
mode_t modeOf(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

class ChattrPairedTest : public ::testing::Test {
protected:
    void SetUp() override {
        srv = tmp.path() + "/srv";
        ASSERT_EQ(::mkdir(srv.c_str(), 0755), 0);
        for (const char* name : {"a", "b", "c"}) {
            tmp.write(std::string("srv/") + name, name);
            // An explicit mode makes the start independent of the umask and different from the
            // 0600 that the operation sets, so an unchanged file is noticed.
            ASSERT_EQ(::chmod((srv + "/" + name).c_str(), 0644), 0);
        }
    }
    void TearDown() override {
        // Stopped first, since queued tasks hold plain pointers to both halves. The relay is
        // declared ahead of the halves and would otherwise be destroyed after them.
        relay.stop();
        if (client && client->getManager().isLoaded()) {
            client->unload();
        }
        if (server && server->getManager().isLoaded()) {
            server->unload();
        }
    }

    void load() {
        ChattrSettings settings;
        settings.paths = {"a"};
        // "a" travels with the request, while "b" and "c" are sent later by the client's supplier,
        // so both ways of naming a target are covered.
        settings.supplyFinished = false;
        settings.supplying = {"b", "c"};
        settings.substitute = true;
        settings.substituteMode = 0600;
        settings.workingDirectory = srv;
        settings.documentRoot = srv;

        ChattrSettings clientSettings = settings;
        clientSettings.initiator = false;
        SessionManager* clientSession = SessionManager::create(clientSettings);
        KivdChangeAttributeInitiator* noInitiator = nullptr;
        KivdChangeAttributeResponder* responder = nullptr;
        KivdChangeAttributeLoader::load(clientSession, clientNode, nullptr, &noInitiator, &responder);
        client.reset(responder);
        clientAdapter = clientSession->responderAdapter;

        ChattrSettings serverSettings = settings;
        serverSettings.initiator = true;
        // The serving half must learn of "b" and "c" through the relay alone.
        serverSettings.supplying.clear();
        SessionManager* serverSession = SessionManager::create(serverSettings);
        KivdChangeAttributeInitiator* initiator = nullptr;
        KivdChangeAttributeResponder* noResponder = nullptr;
        KivdChangeAttributeLoader::load(serverSession, serverNode, nullptr, &initiator, &noResponder);
        server.reset(initiator);
        serverAdapter = serverSession->initiatorAdapter;

        records = std::make_unique<RecordFile>(tmp.file("client.out"));
        output.setup(records->handler());
        client->setOutputListener(&output);
        client->setEventListener(&listener);
        // Comes last because it needs both halves and both adapters, and before start(), so no
        // early message is missed.
        _wire();
    }

    bool waitForEnd() {
        return kiv_testing::yieldUntil([&] { return !client->isPerforming() && !server->isPerforming(); });
    }

    kiv_testing::KivpSyntheticClock clock;
    kiv_testing::TempDir tmp;
    std::string srv;
    ::_kiv::node::KivnInitiatorProperties clientNode;
    ::_kiv::node::KivnResponderProperties serverNode;
    Relay relay;
    std::unique_ptr<KivdChangeAttributeResponder> client;
    std::unique_ptr<KivdChangeAttributeInitiator> server;
    ResponderAdapter* clientAdapter = nullptr;
    InitiatorAdapter* serverAdapter = nullptr;
    std::unique_ptr<RecordFile> records;
    KivdrChangeAttributeOutputListenerImpl output;
    CountingListener listener;
    // Set when the end of one side is posted. The adapters' callback may come more than once, and
    // exchange() lets only the first call through.
    std::atomic<bool> clientClosed {false};
    std::atomic<bool> serverClosed {false};

private:
    void _wire() {
        KivdChangeAttributeResponder* c = client.get();
        KivdChangeAttributeInitiator* s = server.get();
        ResponderAdapter* ca = clientAdapter;
        InitiatorAdapter* sa = serverAdapter;
        sa->onNotification = [this, c](const Notification& n) {
            // The notification is captured by value, as the task runs later on the relay thread,
            // when the referenced one may be gone.
            relay.post([c, n] {
                c->notifyFileRequest(n.sequence, n.sourceIndex, true, n.modified, '/',
                                     static_cast<uint16_t>(n.specifier.size()), n.specifier.c_str(), n.reason);
            });
            return true;
        };
        ca->onAnswer = [this, s](const Answer& a) {
            // A reason of 0 becomes an ack and anything else an err, so exactly one flag is set,
            // as notifyFileResponse() demands.
            relay.post([s, a] { s->notifyFileResponse(a.sequence, a.reason == 0, a.reason != 0, a.reason); });
            return true;
        };
        ca->onTarget = [this, s](const std::string& path) {
            relay.post([s, path] { s->notifyRequestTarget(path); });
            return true;
        };
        sa->onModuleFinished = [this, c](uint8_t module) {
            relay.post([c, module] { c->notifyRequestModuleFinished(module); });
        };
        ca->onModuleFinished = [this, s, ca](uint8_t module) {
            // The supplier's end closes the trailing targets.
            if (module == 2) {
                // The queue keeps its order, so targets posted earlier reach the finder before the
                // list is closed. Were the close to overtake one, the late target would be refused
                // with an exception.
                relay.post([s] { s->notifyRequestTargetFinished(); });
            }
            relay.post([s, module] { s->notifyRequestModuleFinished(module); });
            (void)ca;
        };
        sa->onNoFurtherRequests = [this, c, s, ca] {
            if (!serverClosed.exchange(true)) {
                // Posted behind the notifications already queued, so they are delivered first. The
                // mark on the client's adapter comes last: isPerforming() of the client depends on
                // it and should not turn false before the final request was handled.
                relay.post([c, s, ca] {
                    c->notifyRequest(true);
                    s->completeRequest(true);
                    ca->markNoFurtherNotification();
                });
            }
        };
        // The same hand-over in the other direction, with the roles of the halves swapped.
        ca->onNoFurtherRequests = [this, c, s, sa] {
            if (!clientClosed.exchange(true)) {
                relay.post([c, s, sa] {
                    s->notifyRequest(true);
                    c->completeRequest(true);
                    sa->markNoFurtherNotification();
                });
            }
        };
    }
};

TEST_F(ChattrPairedTest, ThreeFilesChangedAndBothHalvesEnd) {
    load();
    server->start();
    client->start();
    ASSERT_TRUE(waitForEnd());
    // Lets the remaining deliveries finish while both halves are still loaded.
    relay.stop();
    client->unload();
    server->unload();
    for (const char* name : {"a", "b", "c"}) {
        EXPECT_EQ(modeOf(srv + "/" + name), 0600u) << name;
    }
    // One event for the whole operation, not one for each of the three files.
    EXPECT_EQ(listener.completed.load(), 1);
    EXPECT_EQ(listener.failed.load(), 0);
    const std::vector<std::string> lines = records->lines();
    // The client records the names as they were asked for, "a" and not the full path below srv.
    // The trailing targets take the sequences after the one of the request.
    EXPECT_EQ(lines, (std::vector<std::string> {"OK 0000 CA 00000001 a", "OK 0000 CA 00000002 b",
                                                 "OK 0000 CA 00000003 c"}));
    EXPECT_EQ(client->getErrorCode(), 0);
    EXPECT_EQ(server->getErrorCode(), 0);
}

TEST_F(ChattrPairedTest, TransportLossFailsTheClient) {
    load();
    // Both halves learn of the loss before they start, so their threads find the abort already
    // set. They must still come to an end, and no file is expected to be answered.
    client->notifyTransportIntoUnavailable();
    server->notifyTransportIntoUnavailable();
    server->start();
    client->start();
    ASSERT_TRUE(waitForEnd());
    relay.stop();
    client->unload();
    server->unload();
    EXPECT_EQ(client->getErrorCode(), 0xBFFC);
    EXPECT_EQ(server->getErrorCode(), 0xBFFC);
    EXPECT_EQ(listener.failed.load(), 1);
    EXPECT_EQ(listener.completed.load(), 0);
    // The module has to finish although no final request of a working session released it.
    EXPECT_TRUE(client->getResponderModule().isFinished());
}

}  // namespace
