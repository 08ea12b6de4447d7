#pragma once

// A small driver on the framework's bases, standing in for the real drivers in tests: an adapter
// with one request queue, the table filler with its entries, and an operation handler. Header-only.

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/_session/kivd_session_adapter.h"
#include "driver/kivd_manager.h"
#include "driver/kivd_runner.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/session/evt/kivp_event.h"
#include "protocol/session/kfmp_sess_driver.h"
#include "protocol/session/kivp_session_operation_handler.h"

namespace kiv_testing {

class KivdTestAdapter : public ::_kiv::driver::_session::KivdInitiatorSessionAdapter {
public:
    static constexpr const char* CLAZZ = "kiv_testing::KivdTestAdapter";

    explicit KivdTestAdapter(bool closingSignalOnAbort = true) : KivdInitiatorSessionAdapter(false, closingSignalOnAbort) {}

    // Queues one request for the sender.
    void offerRequest() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::unique_ptr<::_kiv::proto::msg::KivpRequestMessage> request(
            ::_kiv::proto::msg::KivpRequestMessage::createInstance(false));
        requests_.offer(request.release());
    }
    bool isNotAnyMoreRequestesPerformed() const override {
        std::lock_guard<std::mutex> lock(mutex_);
        return isClosedForFurtherRequests() && (isNoTransportWorkAnyMore() || requests_.isEmpty());
    }
    void noFurtherRequests() override {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.noFurtherOffer();
        _setNoFurtherRequests();
    }
    void abortRequests() override {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.abort();
        if (_offerClosingSignal()) {
            requests_.setSignaled();
        }
    }
    bool requestReset(unsigned short reason) override {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!_offerReset(reason, __FILE__, __LINE__)) {
            return false;
        }
        requests_.setSignaled();
        return true;
    }
    bool requestModuleFinished(unsigned char module) override {
        std::lock_guard<std::mutex> lock(mutex_);
        return !isClosedForFurtherRequests() && requests_.offerModuleFin(module);
    }
    void noTransportWorkAnyMore() override { _setNoTransportWorkAnyMore(); }
    void notifyEvent(::_kiv::proto::evt::KivpEvent*) override { notified++; }

    // Only a queued signal while signal immediately is set; else the next request, then a signal.
    void nextMessage(::_kiv::proto::msg::KivpRequestMessage** request, ::_kiv::proto::msg::KivpSignalMessage** signal) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (raiseOnNext) {
            throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__, "next failed");
        }
        if (!isSignalImmediately() && request != nullptr && *request == nullptr) {
            *request = static_cast<::_kiv::proto::msg::KivpRequestMessage*>(requests_.poll());
        }
        if (signal != nullptr && *signal == nullptr) {
            _nextSignal(signal);
        }
    }
    void notifyMessage() {
        if (raiseOnNotify) {
            throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__, "notify failed");
        }
        notified++;
    }

    // A reset Signal that went out, and one that came in.
    void completeSignal(::_kiv::proto::msg::KivpSignalMessage* signal) {
        completed++;
        if (signal != nullptr && signal->hasReset()) {
            resetsCompleted++;
            if (onResetCompleted) {
                onResetCompleted(signal->getResetReason());
            }
        }
    }
    void notifySignal(::_kiv::proto::msg::KivpSignalMessage* signal) {
        notifyMessage();
        if (signal != nullptr && signal->hasReset()) {
            std::lock_guard<std::mutex> lock(mutex_);
            resetsReceived.push_back(signal->getResetReason());
        }
    }
    std::vector<unsigned short> receivedResets() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return resetsReceived;
    }

    // Test controls and observations.
    std::function<void(unsigned short)> onResetCompleted;
    std::atomic<int> resetsCompleted {0};
    std::vector<unsigned short> resetsReceived;
    std::atomic<bool> raiseOnNotify {false};
    std::atomic<bool> raiseOnNext {false};
    std::atomic<int> notified {0};
    std::atomic<int> completed {0};
    std::atomic<int> waits {0};

    uint64_t queued() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_.size();
    }

private:
    class Requests : public ::_kiv::driver::_session::q::KivdRequestMessageQueue {
    public:
        void offer(::_kiv::proto::msg::KivpMessage* message) { _pushCounted(message, message->_length()); }
    };
    mutable std::mutex mutex_;
    Requests requests_;
};

// How the filler leaves the text-block entries: empty, or answering 225 as a kind never exchanged.
enum class TextBlockEntries { EMPTY, REFUSING };

namespace test_driver {

inline KivdTestAdapter* adapterOf(void* adapter) { return static_cast<KivdTestAdapter*>(adapter); }

// Runs the adapter's operation under the entry contract: 129 for a missing adapter or slot, 128
// with a clone for a raised foundation exception.
template <class Body>
int guarded(void* adapter, ::luzo::_rt::LuzoException** exception, Body body) {
    if (adapter == nullptr || exception == nullptr) {
        return 129;
    }
    try {
        body(adapterOf(adapter));
    } catch (const ::luzo::_rt::LuzoException& e) {
        *exception = e.createClone();
        return 128;
    }
    return 0;
}

inline int noMoreRequests(void* a, bool* answer, ::luzo::_rt::LuzoException** e) {
    if (a == nullptr || e == nullptr || answer == nullptr) {
        return 129;
    }
    *answer = adapterOf(a)->isNotAnyMoreRequestesPerformed();
    return 0;
}
inline int noMoreNotifications(void* a, bool* answer, ::luzo::_rt::LuzoException** e) {
    if (a == nullptr || e == nullptr || answer == nullptr) {
        return 129;
    }
    *answer = adapterOf(a)->isNotAnyMoreNotificationArizes();
    return 0;
}
inline int noTransport(void* a, ::luzo::_rt::LuzoException** e) {
    return guarded(a, e, [](KivdTestAdapter* adapter) { adapter->noTransportWorkAnyMore(); });
}
inline int noNotification(void* a, ::luzo::_rt::LuzoException** e) {
    return guarded(a, e, [](KivdTestAdapter* adapter) { adapter->noFurtherNotification(); });
}
inline int next(void* a, ::_kiv::proto::msg::KivpRequestMessage** request, ::_kiv::proto::msg::KivpResponseMessage**,
                ::_kiv::proto::msg::KivpFileRequestMessage**, ::_kiv::proto::msg::KivpFileResponseMessage**,
                ::_kiv::proto::msg::KivpFileSyncRequestMessage**, ::_kiv::proto::msg::KivpFileSyncResponseMessage**,
                ::_kiv::proto::msg::KivpDataChunkMessage**, ::_kiv::proto::msg::KivpTextBlockMessage**,
                ::_kiv::proto::msg::KivpSignalMessage** signal, ::luzo::_rt::LuzoException** e) {
    return guarded(a, e, [&](KivdTestAdapter* adapter) { adapter->nextMessage(request, signal); });
}
inline int wait(void* a, int, ::luzo::_rt::LuzoException** e) {
    return guarded(a, e, [](KivdTestAdapter* adapter) { adapter->waits++; });
}
inline int event(void* a, ::_kiv::proto::evt::KivpEvent** out, ::luzo::_rt::LuzoException** e) {
    return guarded(a, e, [&](KivdTestAdapter* adapter) { adapter->nextEvent(out); });
}
template <class T>
int complete(void* a, T*, ::luzo::_rt::LuzoException** e) {
    return guarded(a, e, [](KivdTestAdapter* adapter) { adapter->completed++; });
}
template <class T>
int notify(void* a, T*, ::luzo::_rt::LuzoException** e) {
    return guarded(a, e, [](KivdTestAdapter* adapter) { adapter->notifyMessage(); });
}
inline int completeSignal(void* a, ::_kiv::proto::msg::KivpSignalMessage* signal, ::luzo::_rt::LuzoException** e) {
    return guarded(a, e, [&](KivdTestAdapter* adapter) { adapter->completeSignal(signal); });
}
inline int notifySignal(void* a, ::_kiv::proto::msg::KivpSignalMessage* signal, ::luzo::_rt::LuzoException** e) {
    return guarded(a, e, [&](KivdTestAdapter* adapter) { adapter->notifySignal(signal); });
}
inline int completeEvent(void* a, ::_kiv::proto::evt::KivpEvent* event, ::luzo::_rt::LuzoException** e) {
    return guarded(a, e, [&](KivdTestAdapter* adapter) { adapter->completeEvent(event); });
}
inline int notifyEvent(void* a, ::_kiv::proto::evt::KivpEvent* event, ::luzo::_rt::LuzoException** e) {
    return guarded(a, e, [&](KivdTestAdapter* adapter) { adapter->notifyEvent(event); });
}
template <class T>
int refuse(void* a, T*, ::luzo::_rt::LuzoException** e) {
    return a == nullptr || e == nullptr ? 129 : 225;
}

}  // namespace test_driver

// The filler: the caller frees the table with std::free.
inline _KFMP_SESS_DRIVER* createTestDriverTable(KivdTestAdapter* adapter,
                                                TextBlockEntries textBlocks = TextBlockEntries::EMPTY) {
    namespace td = test_driver;
    using namespace ::_kiv::proto::msg;
    _KFMP_SESS_DRIVER* table = ::_kiv::proto::KivpAllocateSessionDriverTable();
    table->adapter = adapter;
    table->isNotAnyMoreRequestesPerformed = &td::noMoreRequests;
    table->isNotAnyMoreRequestesArizes = &td::noMoreNotifications;
    table->noTransportWorkAnyMore = &td::noTransport;
    table->noFurtherNotification = &td::noNotification;
    table->nextMessage = &td::next;
    table->waitForNextMessage = &td::wait;
    table->nextEvent = &td::event;
    table->completeRequest = &td::complete<KivpRequestMessage>;
    table->completeResponse = &td::complete<KivpResponseMessage>;
    table->completeSignal = &td::completeSignal;
    table->completeEvent = &td::completeEvent;
    table->failRequest = &td::complete<KivpRequestMessage>;
    table->notifyRequest = &td::notify<KivpRequestMessage>;
    table->notifyResponse = &td::notify<KivpResponseMessage>;
    table->notifySignal = &td::notifySignal;
    table->notifyDataChunk = &td::notify<KivpDataChunkMessage>;
    table->notifyEvent = &td::notifyEvent;
    if (textBlocks == TextBlockEntries::REFUSING) {
        table->completeTextBlock = &td::refuse<KivpTextBlockMessage>;
        table->failTextBlock = &td::refuse<KivpTextBlockMessage>;
        table->notifyTextBlock = &td::refuse<KivpTextBlockMessage>;
    }
    return table;
}

struct FreeTable {
    void operator()(_KFMP_SESS_DRIVER* table) const { std::free(table); }
};
using TestDriverTable = std::unique_ptr<_KFMP_SESS_DRIVER, FreeTable>;

// An operation handler whose negotiation hooks do nothing; the protected controls made public.
class KivpTestOperationHandler : public ::_kiv::proto::KivpSessionOperationHandler {
public:
    using KivpSessionOperationHandler::KivpSessionOperationHandler;
    explicit KivpTestOperationHandler(uint16_t sequence, uint8_t type = 3)
        : KivpSessionOperationHandler(false, sequence, type, false, nullptr, nullptr, nullptr) {}

    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) override {}
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) override {}
    void onNextMessage(::_kiv::proto::msg::KivpMessage*, int) override {}
    bool isNextMessageRequired(int) override { return false; }
    void onComplete(::_kiv::proto::msg::KivpMessage*, int) override {}
    void onCompleted(::_kiv::proto::msg::KivpMessage*, int) override {}
    void onFail(::_kiv::proto::msg::KivpMessage*, int) override {}
    void onFailed(::_kiv::proto::msg::KivpMessage*, int) override {}
    void onNotify(::_kiv::proto::msg::KivpMessage*, int) override {}
    void onNotified(::_kiv::proto::msg::KivpMessage*, int) override {}

    using KivpSessionOperationHandler::_onNegotiated;
    using KivpSessionOperationHandler::_setSessionLevel;
};

// A manager whose reset request goes through the test adapter, as a real driver's does.
class KivdTestManager : public ::_kiv::driver::KivdManager {
public:
    explicit KivdTestManager(KivdTestAdapter& adapter) : adapter_(adapter) {}

    void notifyBegin() override {}
    void notifyCompleted() override {}
    void notifyFailure(unsigned short reason) override {
        std::lock_guard<std::mutex> lock(mutex_);
        failures_.push_back(reason);
    }
    void onModuleFinished(unsigned char, unsigned char, ::_kiv::driver::KivdModuleState&) override {}
    uint64_t getInitialHeaderBlockSize() const override { return 0; }
    uint64_t getMaximumHeaderBlockSize() const override { return 0; }
    bool isAvailableForInteraction() const override { return false; }
    bool isUsingSessionSecurity() const override { return false; }
    bool isUsingPrivilegeSeparation() const override { return false; }

    std::vector<unsigned short> failures() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return failures_;
    }
    std::atomic<int> completedAborts {0};

    using ::_kiv::driver::KivdManager::_getState;

protected:
    bool _abortRequestReset(unsigned short reason) override { return adapter_.requestReset(reason); }
    void _onAbortCompleted() override {
        completedAborts++;
        adapter_.abortRequests();
    }
    void _onAbortSet() override { adapter_.abortRequests(); }

private:
    KivdTestAdapter& adapter_;
    mutable std::mutex mutex_;
    std::vector<unsigned short> failures_;
};

// A module that stays idle on its named thread until it is stopped.
class KivdTestModule : public ::_kiv::driver::KivdRunner {
public:
    static constexpr const char* CLAZZ = "kiv_testing::KivdTestModule";

    KivdTestModule(::_kiv::driver::KivdManager* manager, std::string name) : name_(std::move(name)) {
        _setManager(manager);
    }
    ~KivdTestModule() override {
        stop();
        join();
    }
    void run() override { _runBody(CLAZZ); }
    void start() override { _start(this, name_); }
    uint8_t perform() override {
        steps++;
        return STATUS_IDLE_;
    }
    std::atomic<int> steps {0};

private:
    std::string name_;
};

// A whole test driver for one half: adapter, table, manager and two modules, loaded and unloaded
// as a driver is. A completed reset Signal completes the manager's abort; the closing Signal that
// follows an abort is no abort of its own.
class KivdTestDriver {
public:
    KivdTestDriver()
        : table(createTestDriverTable(&adapter)),
          manager(adapter),
          first(&manager, "kiv_testing::KivdTestDriver_first_thread"),
          second(&manager, "kiv_testing::KivdTestDriver_second_thread") {
        adapter.onResetCompleted = [this](unsigned short reason) {
            if (manager.isLoaded() &&
                reason != ::_kiv::driver::_session::KivdSessionAdapter::REASON_CLOSING_SIGNAL_) {
                manager.completeAbort(reason);
            }
        };
    }
    void load() {
        manager.notifyLoading();
        first.start();
        second.start();
        manager.notifyLoaded();
    }
    void unload() {
        manager.notifyUnloading();
        first.stop();
        second.stop();
        first.join();
        second.join();
        manager.notifyUnloaded();
    }

    KivdTestAdapter adapter;
    TestDriverTable table;
    KivdTestManager manager;
    KivdTestModule first;
    KivdTestModule second;
};

}  // namespace kiv_testing
