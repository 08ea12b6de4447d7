#pragma once

// What the transfer point tests share: the runtime set up for a test, and loaders that answer a
// driver load with a recording double which, like a loaded half, owns its session driver and
// adapter and receives what the adapter delivers. Header-only, for the node's test binary.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <chrono>
#include <vector>

#include "driver/transfer/session/kivdt_session_driver.h"
#include "driver/transfer/session/kivp_session_initiator.h"
#include "driver/transfer/session/kivp_session_responder.h"
#include "runtime/kiv_system.h"
#include "runtime/std/kiv_std_signal.h"
#include "testing/kivdt_transfer_doubles.h"
#include "testing/temp_dir.h"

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
        auto* sessionDriver = static_cast<SessionDriver*>(kivdtLoadCalls().back().sessionDriver);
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
        auto* sessionDriver = static_cast<SessionDriver*>(kivdtLoadCalls().back().sessionDriver);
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

class TransferPointTest : public TempDirTest {
protected:
    void SetUp() override {
        ::_kiv::_rt::KivSystem::init();
        ::_kiv::_rt::KivSystem::setup(4, 0, false, 16384, 16384);
        ::_kiv::_rt::KivSystem::setHostEncoding("UTF8");
        _kiv_std_signal_manager_clear_recorded_signal();
    }
    void TearDown() override {
        clearLoaders();
        _kiv_std_signal_manager_clear_recorded_signal();
        ::_kiv::_rt::KivSystem::teardown();
        ::_kiv::_rt::KivSystem::init();
    }
    LoadedHalves halves;
};

}  // namespace kiv_testing::transfer_point
