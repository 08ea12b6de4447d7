/*
 * Gives the text operations' doubles their common behaviour and gives tests the means to wait for
 * it. SessionDouble builds the properties and handler that a session manager base needs, then
 * answers the general session questions from the settings. AdapterDouble records closing,
 * aborting, resetting and finished modules under one mutex, which derived adapters share for their
 * own records. Ends counts how an operation finished, and Relay runs posted work on a thread of
 * its own to connect two halves. Records are written on whatever thread makes the call, so read
 * them under the mutex or after that thread is done.
 */
#pragma once

// Test doubles shared by the text operations' driver tests: a session manager base over the
// framework's session driver, and the recording part of an adapter (closing, aborts, resets,
// module-finished requests) that each operation's adapter doubles extend.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "testing/operations/link/kivd_link_test_support.h"

namespace kivd_text_test {

using kivd_link_test::waitUntil;

struct SessionSettings {
    bool initiator = false;
    std::string workingDirectory = "/";
    std::string documentRoot;  // a serving side's one area, empty for none
    uint8_t protocolVersion = 0x0C;
};

// What the session driver base needs before it is built.
struct SessionParts {
    // Builds properties first and handler second, because the handler is given the raw properties
    // pointer. The initiator flag picks the constructor: the serving side gets responder node
    // properties, the other side initiator link properties.
    explicit SessionParts(const SessionSettings& settings)
        : properties(std::make_unique<::_kiv::proto::KivpSessionProperties>()) {
        properties->setNegotiatedProtocolVersion(settings.protocolVersion);
        properties->setWorkingDirectory(settings.workingDirectory);
        // The working directory doubles as the home directory, so a test sets one path for both.
        properties->setUserHomeDirectory(settings.workingDirectory);
        if (settings.initiator) {
            ::_kiv::node::KivnResponderProperties node;
            // With an empty root the node properties are still loaded, but without a document
            // area.
            if (!settings.documentRoot.empty()) {
                node.addDocumentRootProperty("srv", false, settings.documentRoot, 2, false, true, true, true, true);
            }
            properties->loadResponderNodeProperties(node);
            handler = std::make_unique<kivd_link_test::LinkOperationHandler>(
                false, 5, true, properties.get(), nullptr, nullptr, ::_kiv::node::KivnResponderProperties());
        } else {
            handler = std::make_unique<kivd_link_test::LinkOperationHandler>(
                false, 5, false, properties.get(), nullptr, nullptr, ::_kiv::node::KivnInitiatorLinkProperties(),
                nullptr, nullptr);
        }
    }
    // Declared before handler so that it is destroyed after it; the handler holds a raw pointer to
    // this object.
    std::unique_ptr<::_kiv::proto::KivpSessionProperties> properties;
    std::unique_ptr<kivd_link_test::LinkOperationHandler> handler;
};

// The session questions every operation's session manager answers the same way here.
template <class Base>
class SessionDouble : protected SessionParts, public Base {
public:
    // SessionParts is listed as the first base and is therefore built before Base, which needs
    // both pointers in its constructor. It is also destroyed after Base. Swapping the two bases
    // would read the pointers before they exist.
    explicit SessionDouble(const SessionSettings& settings)
        : SessionParts(settings), Base(properties.get(), handler.get()), settings_(settings) {}

    bool isUserDirecotryFallbackAvailable() const override { return false; }
    bool isUsingSessionSecurity() const override { return false; }
    // The serving side is the initiator of the operation here, so the same field answers this and
    // isInitiator.
    bool isServer() const override { return settings_.initiator; }
    bool isAvailableForInteraction() const override { return false; }
    bool isUsingPrivilegeSeparation() const override { return false; }
    void queryTransportEndPointDescription(std::string& protocol, std::string& local, std::string& foreign) override {
        protocol = "TCP";
        local = "127.0.0.1:1";
        foreign = "127.0.0.1:2";
    }
    void queryLoginUsernameDescription(std::string& name) override { name = "kiv"; }
    bool isInitiator() const override { return settings_.initiator; }

protected:
    SessionSettings settings_;
};

// The recording part of an adapter double.
template <class Base>
class AdapterDouble : public Base {
public:
    AdapterDouble() : Base(false, false) {}

    std::function<void()> onNoFurtherRequests;
    std::function<void(uint8_t)> onModuleFinished;

    bool isNotAnyMoreRequestesPerformed() const override { return this->isClosedForFurtherRequests(); }
    // The count is raised before the hook runs, so waitClosed can return while the hook is still
    // working. The inner block releases the mutex first, which lets the hook lock it or wait on
    // this adapter.
    void noFurtherRequests() override {
        this->_setNoFurtherRequests();
        {
            std::lock_guard<std::mutex> lock(mutex);
            closed++;
            cond.notify_all();
        }
        if (onNoFurtherRequests) {
            onNoFurtherRequests();
        }
    }
    // Closes the adapter for requests too, but raises aborted and not closed, so an abort alone
    // does not satisfy waitClosed.
    void abortRequests() override {
        this->_setNoFurtherRequests();
        std::lock_guard<std::mutex> lock(mutex);
        aborted++;
        cond.notify_all();
    }
    bool requestReset(unsigned short reason) override {
        std::lock_guard<std::mutex> lock(mutex);
        resets.push_back(reason);
        cond.notify_all();
        return true;
    }
    // The hook runs first and without the mutex; once a waiter finds the module in
    // modulesFinished, the hook for it has returned.
    bool requestModuleFinished(unsigned char module) override {
        if (onModuleFinished) {
            onModuleFinished(module);
        }
        std::lock_guard<std::mutex> lock(mutex);
        modulesFinished.push_back(module);
        cond.notify_all();
        return true;
    }
    void noTransportWorkAnyMore() override {}
    void notifyEvent(::_kiv::proto::evt::KivpEvent*) override {}
    // Gives tests a public way to reach the base's own call.
    void markNoFurtherNotification() { this->_setNoFurtherNotification(); }

    bool waitClosed() {
        return waitUntil(mutex, cond, [&] { return closed > 0; });
    }
    // The predicate should read the fields directly and not lock the mutex itself, as waitClosed
    // does with closed.
    template <class Predicate>
    bool waitFor(Predicate predicate) {
        return waitUntil(mutex, cond, predicate);
    }

    // Mutable so that const queries of derived adapters can lock it as well.
    mutable std::mutex mutex;
    std::condition_variable cond;
    int closed = 0;
    int aborted = 0;
    std::vector<uint16_t> resets;
    std::vector<uint8_t> modulesFinished;
};

// An event listener counting the ends.
template <class Base, class Event>
class Ends : public Base {
public:
    void onBegin(Event&) override {}
    // Stores reason 0, so a completion after a failure clears the earlier reason; the counters
    // still show both ends.
    void onCompleted(Event&) override { _bump(completed, 0); }
    void onFailed(Event& event) override { _bump(failed, event.getReason()); }
    // Either kind of end satisfies this, so check completed and failed afterwards to learn which
    // one came.
    bool waitForEnd() {
        return waitUntil(mutex, cond, [&] { return completed + failed > 0; });
    }
    std::mutex mutex;
    std::condition_variable cond;
    int completed = 0;
    int failed = 0;
    uint16_t reason = 0;

private:
    void _bump(int& counter, uint16_t value) {
        std::lock_guard<std::mutex> lock(mutex);
        counter++;
        reason = value;
        cond.notify_all();
    }
};

// Stands for the session between two halves: work posted by one half's adapter runs, in order,
// on the relay's own thread, as the peer's receiver thread would run it.
class Relay {
public:
    Relay() : thread_([this] { _run(); }) {}
    // Work posted before the destructor still runs: the thread leaves its loop only when stopping_
    // is set and the queue is empty. Whatever the queued work refers to must therefore live until
    // the join returns.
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
    // Returns a copy taken under the lock, so the caller can read it while the relay goes on.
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
                // An empty queue after the wait means that stopping_ ended it. With two items left
                // at the stop, both run before this branch is reached.
                if (work_.empty()) {
                    return;
                }
                work = std::move(work_.front());
                work_.pop_front();
            }
            // Runs outside the lock, so the work may itself call post. An exception is kept as
            // text for failures, and the next item still runs.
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
    // Declared last because the thread starts in the constructor and uses the mutex, condition,
    // queue and flag at once; they have to be initialized before it.
    std::thread thread_;
};

}  // namespace kivd_text_test
