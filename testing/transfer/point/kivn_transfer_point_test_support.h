#pragma once

// What the transfer point tests share: the runtime set up for a test; loaders that answer a
// driver load with a recording double which, like a loaded half, owns its session driver and
// adapter and receives what the adapter delivers (only in the binary that defines the stand-ins);
// and the end point over TCP against a serving session made in the test, whose serving half is
// what the factory loads there. Header-only, for the node's test binaries.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "node/kivn_initiator_transfer_properties.h"
#include "protocol/session/kivp_session_facade_test.h"
#include "runtime/kiv_system.h"
#include "runtime/std/kiv_std_signal.h"
#include "testing/kiv_test_system.h"
#include "testing/kivn_library_defaults.h"
#include "testing/temp_dir.h"
#include "testing/transfer/kivdt_transfer_doubles.h"
#include "transfer/kivdt_factory.h"
#include "transfer/kivdt_responder.h"
#include "transfer/point/kivn_end_point_transfer.h"
#include "transfer/point/kivn_transfer_listeners.h"
#include "transfer/session/kivd_transfer_session_operation_handler.h"
#include "transfer/session/kivdt_session_driver.h"
#include "transfer/session/kivdt_session_negotiation_intercepter.h"
#include "transfer/session/kivp_session_initiator.h"
#include "transfer/session/kivp_session_responder.h"

namespace kiv_testing::transfer_point {

using SessionDriver = ::_kiv::driver::transfer::session::KivdtSessionDriver;

// The halves the loads made, newest last; the points own and delete them.
struct LoadedHalves {
    std::mutex mutex;
    std::vector<KivdtInitiatorDouble*> sending;
    std::vector<KivdtResponderDouble*> receiving;
    std::vector<SessionDriver*> sendingDrivers;
    std::vector<SessionDriver*> receivingDrivers;
};

// Until a test sets them otherwise, every load gives a fresh double of its side.
inline void installLoaders(LoadedHalves& halves, std::function<void(KivdtInitiatorDouble&)> sendingSetup = nullptr,
                           std::function<void(KivdtResponderDouble&)> receivingSetup = nullptr) {
    kivdtLoadCalls().clear();
    kivdtInitiatorLoader() = [&halves, sendingSetup]() -> ::_kiv::driver::transfer::KivdtInitiator_* {
        auto* sessionDriver = static_cast<SessionDriver*>(kivdtThisThreadsLoad().sessionDriver);
        auto* half = new KivdtInitiatorDouble();
        auto* adapter = sessionDriver->getInitiator();
        // The operation handler is gone by then: nothing may ask the session driver any more.
        half->onDestroy.push_back([sessionDriver, adapter] {
            delete adapter;
            delete sessionDriver;
        });
        adapter->setSessionDriver(half);
        // Like the sending half: it ends once the peer's FIN arrived; an abort ends its side of
        // the operation with the FIN at once, so that both sessions can close.
        half->onCall = [half](const std::string& name) {
            if (name == "notifyRequest") {
                half->performing = false;
            }
        };
        auto finished = std::make_shared<std::atomic<bool>>(false);
        half->finish = [adapter, finished] {
            if (!finished->exchange(true)) {
                adapter->noFurtherRequests();
            }
        };
        half->onAbort = [half](unsigned short) { half->finish(); };
        half->stopOnAbort = false;
        half->performing = true;
        if (sendingSetup) {
            sendingSetup(*half);
        }
        std::lock_guard<std::mutex> lock(halves.mutex);
        halves.sending.push_back(half);
        halves.sendingDrivers.push_back(sessionDriver);
        return half;
    };
    kivdtResponderLoader() = [&halves, receivingSetup]() -> ::_kiv::driver::transfer::KivdtResponder_* {
        auto* sessionDriver = static_cast<SessionDriver*>(kivdtThisThreadsLoad().sessionDriver);
        auto* half = new KivdtResponderDouble();
        half->loopback = sessionDriver->isLoopback();
        auto* adapter = sessionDriver->getResponder();
        half->onDestroy.push_back([sessionDriver, adapter] {
            delete adapter;
            delete sessionDriver;
        });
        adapter->setSessionDriver(half);
        // Like the receiving half: it answers the peer's FIN with its own and ends once that went
        // out. Both halves perform until then.
        // The answer goes out from a thread of the half's own, as a module of the real half
        // would send it, not from inside the receiver's notification.
        auto finReceived = std::make_shared<std::atomic<bool>>(false);
        auto stop = std::make_shared<std::atomic<bool>>(false);
        auto module = std::make_shared<std::thread>([adapter, finReceived, stop] {
            while (!stop->load()) {
                if (finReceived->load()) {
                    adapter->noFurtherRequests();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        half->onDestroy.insert(half->onDestroy.begin(), [module, stop] {
            stop->store(true);
            module->join();
        });
        half->onCall = [half, finReceived](const std::string& name) {
            if (name == "notifyRequest") {
                finReceived->store(true);
            } else if (name == "completeRequest") {
                half->performing = false;
            }
        };
        half->performing = true;
        half->stopOnAbort = false;
        if (receivingSetup) {
            receivingSetup(*half);
        }
        std::lock_guard<std::mutex> lock(halves.mutex);
        halves.receiving.push_back(half);
        halves.receivingDrivers.push_back(sessionDriver);
        return half;
    };
}

inline void clearLoaders() {
    kivdtInitiatorLoader() = nullptr;
    kivdtResponderLoader() = nullptr;
    kivdtLoadCalls().clear();
}

// The settings the public library gives a transfer before a program changes any (its property
// tables' defaults), so that a point here runs as it does under a program.
inline void fillAsTheLibraryDoes(::_kiv::node::KivnInitiatorTransferProperties& node) {
    kiv_testing::kivnLibraryBlockDefaults(node);
    node.setRunTimeLimitation(-1);
    node.setIgnoreErrorsOfModificationOnFileAttributes(true);
    node.setUseProperCopyAndSync(true);
    node.setSyncExIncludeModifiedNewer(true);
    node.setSyncExExcludeModifiedSizeIdent(true);
    node.setSyncExMinimumFileSize(-1);
    node.setSyncExMaximumFileSize(-1);
    node.setBwLimit(-1);
    node.setSyncExNumberOfMaximumDeletion(-1);
}

class TransferPointTest : public TempDirTest {
protected:
    void SetUp() override {
        ::kiv_testing::KivTestSystem::setUp();
        ::_kiv::_rt::KivSystem::setHostEncoding("UTF8");
        _kiv_std_signal_manager_clear_recorded_signal();
    }
    void TearDown() override {
        clearLoaders();
        _kiv_std_signal_manager_clear_recorded_signal();
        ::kiv_testing::KivTestSystem::tearDown();
    }
    LoadedHalves halves;
};

// ---- the end point over TCP against a serving session made in the test

using Node = ::_kiv::node::KivnInitiatorTransferProperties;
using Handler = ::_kiv::driver::transfer::session::KivdTransferSessionOperationHandler;
using Intercepter = ::_kiv::driver::transfer::session::KivdtSessionNegotiationIntercepter;
using ::_kiv::node::KivnEndPointTransfer;
using ::_kiv::node::KivnTransferListeners;

// The clock the end point reads: it only moves when a test moves it.
inline std::atomic<long long> g_nowMicros {1700000000LL * 1000000LL};
inline int testClock(struct timeval* tv) {
    const long long now = g_nowMicros.load();
    tv->tv_sec = static_cast<time_t>(now / 1000000);
    tv->tv_usec = static_cast<suseconds_t>(now % 1000000);
    return 0;
}

// Counts the statistics rows and keeps the Application column of the last.
class Rows : public _kiv::node::KivnApplicationStatisticsListener {
public:
    void onRecord(const struct tm*, const struct tm*, int64_t, const std::string& operationName, uint16_t exitCode,
                  const std::string&, const std::string&, uint64_t, uint64_t, uint64_t, uint64_t,
                  const std::string&, const std::string&, const std::string&, const std::string&,
                  const std::string&, const std::string&, int, bool, uint8_t, uint8_t) override {
        ++count;
        name = operationName;
        code = exitCode;
    }
    std::atomic<int> count {0};
    std::string name;
    uint16_t code = 0;
};

class EndPointTest : public TransferPointTest {
protected:
    void SetUp() override {
        TransferPointTest::SetUp();
        users = tmp.write("users", "");
        backEnd = std::make_unique<kiv_testing::facade::AnonymousBackEnd>(users);
        std::filesystem::create_directories(tmp.file("dst"));
        for (Node* n : {&node, &servingNode}) {
            fillAsTheLibraryDoes(*n);
            n->setDestination(tmp.file("dst"));
            n->addSource(tmp.write("a.txt", "alpha"));
            n->addCharacterTransferEncoding("UTF8");
            n->addCryptMethod("PLAIN");
            n->setTransportTimeout(5);
            n->setRunTimeLimitation(-1);
        }
        node.setDstHost("127.0.0.1");
        node.setDstPort(listener.port());
        node.setTransportProto("sock");
        node.setStatisticsLogApplication(true);
        node.setStatisticsLogPath(tmp.file("stats"));
        g_nowMicros = 1700000000LL * 1000000LL;
    }
    void TearDown() override {
        if (server.joinable()) {
            server.join();
        }
        servingSession.reset();
        servingIntercepter.reset();
        servingHandler.reset();
        servingHalf.reset();
        TransferPointTest::TearDown();
    }

    // The serving half: negotiates the accepted connection, loads its receiving half through the
    // factory and runs its session until that half has sent its FIN.
    void serve() {
        server = std::thread([this] {
            try {
                auto* properties = new _kiv::proto::KivpSessionProperties();
                properties->addCharacterTransferEncoding(65001);
                properties->addBlockCipherTransformation(1);
                properties->setBlockCipherFlagsToNotify(0xC0);
                servingHandler.reset(Handler::createInstanceAsSession(true, properties, servingNode, nullptr, nullptr));
                servingIntercepter.reset(Intercepter::createInstance(properties, servingHandler.get(), servingNode,
                                                                     nullptr));
                const int fd = listener.accept();
                listener.forgetAccepted();
                std::unique_ptr<_kiv::proto::KivpServerSession> builder(_kiv::proto::KivpServerSession::buildInSocket(
                    fd, _kiv::proto::KivpSessionChannelDefaultHandler::createInstance(), properties,
                    servingIntercepter.get(), backEnd.get()));
                builder->setTransportTimeout(5);
                servingSession.reset(builder->negotiate(servingHandler.get()));
                builder.reset();
                servingSession->validateNegotiatedOperation(servingHandler.get());
                servingSession->ownTransport();
                // Served in the test's process without a serving node's document areas: the session
                // driver of a local serving half, as the in-point makes it.
                std::unique_ptr<SessionDriver> driver(SessionDriver::createInstance(
                    servingIntercepter.get(), servingHandler.get(), servingSession->getProperties(), false, false, false,
                    nullptr));
                servingHandler->loadDriver(driver->getSessionDriverHandle());
                _kiv::driver::transfer::KivdtInitiator_* sending = nullptr;
                _kiv::driver::transfer::KivdtResponder_* receiving = nullptr;
                _kiv::driver::transfer::KivdtFactory::loadDriver(driver.release(), servingNode,
                                                                 servingIntercepter->getStringConverter(), &sending,
                                                                 &receiving);
                servingHalf.reset(receiving);
                servingSession->start();
                servingHalf->start();
                while (servingHalf->isPerforming()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                servingSession->noFurtherOperations();
                servingSession->shutdown(false, false);
                servingSession->join();
            } catch (const luzo::_rt::LuzoException& e) {
                servingError = e.what();
            }
        });
    }

    std::unique_ptr<KivnEndPointTransfer> build(KivnTransferListeners* listeners = nullptr) {
        serve();
        return std::unique_ptr<KivnEndPointTransfer>(
            KivnEndPointTransfer::build(node, listeners, nullptr, &testClock));
    }
    static KivnTransferListeners* withRows(Rows& rows) {
        return KivnTransferListeners::createInstance(false, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                     &rows, false, false);
    }
    void finishServing() {
        if (server.joinable()) {
            server.join();
        }
        EXPECT_EQ(servingError, "");
    }

    Node node;
    Node servingNode;
    std::string users;
    kiv_testing::facade::Listener listener;
    std::unique_ptr<kiv_testing::facade::AnonymousBackEnd> backEnd;
    std::thread server;
    std::unique_ptr<Handler> servingHandler;
    std::unique_ptr<Intercepter> servingIntercepter;
    std::unique_ptr<_kiv::proto::KivpSession> servingSession;
    std::unique_ptr<_kiv::driver::transfer::KivdtResponder_> servingHalf;
    std::string servingError;
};


}  // namespace kiv_testing::transfer_point
