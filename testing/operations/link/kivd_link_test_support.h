/*
 * Lets a link driver run in a test without a transport, and holds parts that doubles of other
 * single-operation drivers reuse. SessionManager::create has makeSessionParts build the properties
 * and handler from the settings, then the driver binds and receives the adapter for its role. Each
 * confirm or notify call reaches the adapter's hook first and its records after that, followed by
 * a notice on the adapter's condition variable. Test threads wait for such notices with waitUntil,
 * whose predicate reads the records under the adapter's mutex. Log output is checked separately,
 * by reading back the file that RecordFile has written.
 */
#pragma once

// Test doubles of the link session layer: a session manager over the framework's session driver
// with the link options as plain fields, and the two adapters, which record what the driver
// queues and hand each request to an optional hook.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/_session/kivd_session_operation_handler.h"
#include "foundation/log/luzo_output_log.h"
#include "foundation/rt/exceptions.h"
#include "operations/link/kivd_link_file.h"
#include "operations/link/point/kivn_initiator_link_properties.h"
#include "operations/link/session/kivd_link_session_adapters.h"
#include "operations/link/session/kivd_link_session_manager.h"
#include "operations/link/session/kivd_link_session_operation_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "testing/temp_dir.h"

namespace kivd_link_test {

// The session's own operation handler; the double below answers the link settings itself.
using LinkOperationHandler = ::_kiv::driver::link::session::KivdLinkSessionOperationHandler;

using namespace std::chrono_literals;

// Waits (bounded, re-checking) until the predicate holds; false when it never did.
template <class Predicate>
bool waitUntil(std::mutex& mutex, std::condition_variable& cond, Predicate predicate,
               std::chrono::milliseconds limit = 20000ms) {
    // The predicate runs with the mutex held, so it must read fields directly and not call a
    // method that locks. It is checked before the first sleep, so a state already reached returns
    // true at once, and once more when the limit runs out.
    std::unique_lock<std::mutex> lock(mutex);
    return cond.wait_for(lock, limit, predicate);
}


// The confirm field keeps apart the two kinds of answer, which share one list and so keep their
// order relative to each other.
struct Answer {
    uint32_t sequence;
    uint16_t reason;
    bool confirm;
};

// The client side's adapter of any single-operation driver (Base is its abstract adapter):
// records the answers and the source requests.
template <class Base>
class ResponderAdapterOf : public Base {
public:
    ResponderAdapterOf() : Base(false, false) {}

    // Runs outside the adapter's lock, on the thread that answers, before the answer is recorded.
    std::function<void(const Answer&)> onAnswer;
    // Runs after the closing is counted and the mutex released.
    std::function<void()> onNoFurtherRequests;
    std::function<void(uint8_t)> onModuleFinished;
    // Can watch a reset but not refuse it, as requestReset returns true in any case.
    std::function<void(uint16_t)> onReset;
    std::function<void(const std::string&)> onSource;
    std::function<void()> onSourceFinished;

    // Both kinds of answer go through _answer and differ just in the flag. Neither is ever
    // refused, so the driver sees a queue that has room at all times.
    bool respondFileToConfirm(uint32_t sequence, uint16_t reason) override { return _answer({sequence, reason, true}); }
    bool respondFileToNotify(uint32_t sequence, uint16_t reason) override { return _answer({sequence, reason, false}); }
    // Returns at once, without even a yield: since answers are not refused, there is no room to
    // wait for.
    void waitForRespondFile(long long) override {}
    void flushFileResponses() override {}
    void setMaximumNumberOfFileResponses(uint32_t) override {}
    void requestHeaderBlockSizeSetup(uint64_t, uint64_t) override {}
    // Sizes are kept in call order with repeats. No notice is given, so a test reads them after
    // another event has shown that the driver got past this point.
    void requestHeaderBlockSizeUsing(uint64_t size) override {
        std::lock_guard<std::mutex> lock(mutex);
        blockSizes.push_back(size);
    }
    bool hasRequestMessage() const override { return false; }
    // The hook has returned before the source is recorded, so a thread that sees the source in the
    // list knows the hook is done with it.
    bool requestSource(const std::string& text) override {
        if (onSource) {
            onSource(text);
        }
        std::lock_guard<std::mutex> lock(mutex);
        sources.push_back(text);
        cond.notify_all();
        return true;
    }
    void requestSourceFinished() override {
        if (onSourceFinished) {
            onSourceFinished();
        }
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex, after the hook, so that a waiter on cond can neither miss the
        // change nor see it before the hook has finished.
        sourcesFinished = true;
        cond.notify_all();
    }
    // The this-> is needed here and in the calls below: Base depends on the template parameter,
    // and the compiler does not look up a bare name in such a base.
    bool isNotAnyMoreRequestesPerformed() const override { return this->isClosedForFurtherRequests(); }
    void noFurtherRequests() override {
        this->_setNoFurtherRequests();
        {
            // The inner block ends the lock before the hook runs, so the hook may call answers()
            // or waitForAnswers(), which lock the same mutex.
            std::lock_guard<std::mutex> lock(mutex);
            closed++;
            cond.notify_all();
        }
        if (onNoFurtherRequests) {
            onNoFurtherRequests();
        }
    }
    // Runs no hook and raises aborted instead of closed; the closed state of the base is the same
    // after either.
    void abortRequests() override {
        this->_setNoFurtherRequests();
        std::lock_guard<std::mutex> lock(mutex);
        aborted++;
        cond.notify_all();
    }
    bool requestReset(unsigned short reason) override {
        {
            // Unlike an answer, a reset is recorded before its hook runs, so the hook finds its
            // own reason at the end of resets if no other reset came in between.
            std::lock_guard<std::mutex> lock(mutex);
            resets.push_back(reason);
        }
        if (onReset) {
            onReset(reason);
        }
        return true;
    }
    bool requestModuleFinished(unsigned char module) override {
        if (onModuleFinished) {
            onModuleFinished(module);
        }
        return true;
    }
    // Keeps each request in order, so pausing and resuming once leaves true, false.
    bool requestPause(bool pause) override {
        std::lock_guard<std::mutex> lock(mutex);
        pauses.push_back(pause);
        return true;
    }
    void noTransportWorkAnyMore() override {}
    void notifyEvent(::_kiv::proto::evt::KivpEvent*) override {}
    void markNoFurtherNotification() { this->_setNoFurtherNotification(); }

    // A copy made under the lock. It cannot be used inside a waitUntil predicate, where the mutex
    // is already held.
    std::vector<Answer> answers() {
        std::lock_guard<std::mutex> lock(mutex);
        return answers_;
    }
    // The count covers the adapter's whole life, not the time since the last call: with 2 answers
    // recorded, waiting for one more means asking for 3. More answers than asked for also satisfy
    // it, and false means the time limit passed.
    bool waitForAnswers(size_t count) {
        return waitUntil(mutex, cond, [&] { return answers_.size() >= count; });
    }

    // Guards the records but not the hooks, which must be in place before the driver starts
    // calling.
    mutable std::mutex mutex;
    std::condition_variable cond;
    std::vector<std::string> sources;
    bool sourcesFinished = false;
    std::vector<uint64_t> blockSizes;
    std::vector<uint16_t> resets;
    std::vector<bool> pauses;
    int closed = 0;
    int aborted = 0;

private:
    // The hook runs on the answering thread, so a hook that blocks holds the driver at this answer
    // while other threads can still read the earlier ones.
    bool _answer(const Answer& answer) {
        if (onAnswer) {
            onAnswer(answer);
        }
        std::lock_guard<std::mutex> lock(mutex);
        answers_.push_back(answer);
        cond.notify_all();
        return true;
    }
    std::vector<Answer> answers_;
};

using ResponderAdapter = ResponderAdapterOf<::_kiv::driver::link::session::KivdLinkResponderSessionAdapter>;

// What the driver's file entry said at the moment of the request, copied so that later changes to
// the entry do not reach it.
struct Request {
    uint32_t sequence;
    uint32_t sourceIndex;
    std::string specifier;
    uint16_t reason;
    bool confirm;
    bool linkExists;
    bool created;
    // Filled from isLinkAsDirectory(), while insideDestination below comes from
    // isDestinationAsDirectory().
    bool targetIsDirectory;
    bool insideDestination;
};

// The serving side's adapter: records the confirm and notify requests it is offered.
class InitiatorAdapter : public ::_kiv::driver::link::session::KivdLinkInitiatorSessionAdapter {
public:
    InitiatorAdapter() : KivdLinkInitiatorSessionAdapter(false, false) {}

    // Runs outside the lock before the request is taken; false refuses it (room is full).
    std::function<bool(const Request&)> onRequest;
    std::function<void()> onNoFurtherRequests;
    std::function<void(uint8_t)> onModuleFinished;

    // Confirm and notify requests share one list and one hook; a hook that treats them differently
    // looks at the confirm field.
    bool requestFileToConfirm(::_kiv::driver::link::KivdLinkFile& entry, uint16_t reason) override {
        return _request(entry, reason, true);
    }
    bool requestFileToNotify(::_kiv::driver::link::KivdLinkFile& entry, uint16_t reason) override {
        return _request(entry, reason, false);
    }
    // Ignores the limit and yields, so a driver whose request was refused can offer it again
    // without delay.
    void waitForRequestFileToConfirm(long long) override { std::this_thread::yield(); }
    void waitForRequestFileToNotify(long long) override { std::this_thread::yield(); }
    void flushFileRequestsToConfirm() override {}
    void flushFileRequestsToNotify() override {}
    void shutdownFileRequests(bool) override {}
    void setMaximumNumberOfFileRequests(uint32_t) override {}
    void requestHeaderBlockSizeSetup(uint64_t, uint64_t) override {}
    void requestHeaderBlockSizeUsing(uint64_t size) override {
        std::lock_guard<std::mutex> lock(mutex);
        blockSizes.push_back(size);
    }
    bool isNotAnyMoreRequestesPerformed() const override { return isClosedForFurtherRequests(); }
    void noFurtherRequests() override {
        // Closing comes before counting, so whoever sees closed raised also sees
        // isNotAnyMoreRequestesPerformed() return true.
        _setNoFurtherRequests();
        {
            std::lock_guard<std::mutex> lock(mutex);
            closed++;
            cond.notify_all();
        }
        if (onNoFurtherRequests) {
            onNoFurtherRequests();
        }
    }
    void abortRequests() override {
        _setNoFurtherRequests();
        std::lock_guard<std::mutex> lock(mutex);
        aborted++;
        cond.notify_all();
    }
    bool requestReset(unsigned short reason) override {
        std::lock_guard<std::mutex> lock(mutex);
        resets.push_back(reason);
        return true;
    }
    bool requestModuleFinished(unsigned char module) override {
        if (onModuleFinished) {
            onModuleFinished(module);
        }
        return true;
    }
    void noTransportWorkAnyMore() override {}
    void notifyEvent(::_kiv::proto::evt::KivpEvent*) override {}
    void markNoFurtherNotification() { _setNoFurtherNotification(); }

    // Copies under the lock; code that already holds the mutex uses requestsUnlocked() instead.
    std::vector<Request> requests() {
        std::lock_guard<std::mutex> lock(mutex);
        return requests_;
    }
    // The caller holds the mutex.
    size_t requestsUnlocked() const { return requests_.size(); }

    mutable std::mutex mutex;
    std::condition_variable cond;
    std::vector<uint64_t> blockSizes;
    std::vector<uint16_t> resets;
    int closed = 0;
    int aborted = 0;

private:
    // Defined after the session manager, outside the class, and marked inline there because the
    // header may be included by several sources.
    bool _request(::_kiv::driver::link::KivdLinkFile& entry, uint16_t reason, bool confirm);
    std::vector<Request> requests_;
};

// The link options and targets of one session, and the document areas of a serving side.
struct LinkSettings {
    // Picks the role for the whole session: which handler is built, which adapter is bound, and
    // what isServer and isInitiator answer.
    bool initiator = false;
    bool force = false;
    bool interactive = false;
    bool noDereference = false;
    bool symbolic = false;
    bool logical = false;
    bool physical = false;
    bool expand = false;
    std::string destination;
    // Sources known at the start, read by index. supplyFinished and supplying describe those that
    // arrive later, and the flag does not follow the queue by itself.
    std::vector<std::string> sources;
    bool supplyFinished = true;
    std::deque<std::string> supplying;
    // Serves as the user's home directory too, as these settings have no field of their own for
    // that.
    std::string workingDirectory = "/";
    std::string documentRoot;  // a serving side's one area, empty for none
    uint8_t protocolVersion = 0x0C;
    // Says whether someone could be asked, while interactive says whether the option is on, so a
    // test can combine an interactive link with nobody to answer.
    bool interactionAvailable = true;
    bool owner = false;  // a session user's access-rights token of ownerUid and ownerGid
    uint32_t ownerUid = 0;
    uint32_t ownerGid = 0;
};

// The session properties and operation handler a session-manager double sits on, from the
// settings every single-operation double shares (role, areas, owner, version, directories).
struct SessionParts {
    // Declared first so that it is destroyed last: the handler holds a plain pointer to it.
    std::unique_ptr<::_kiv::proto::KivpSessionProperties> properties;
    std::unique_ptr<LinkOperationHandler> handler;
};

// Works for any settings type with the fields it reads: role, version, working directory, document
// root and the three owner fields. A type that lacks one of them does not compile.
template <class Settings>
SessionParts makeSessionParts(const Settings& settings) {
    auto properties = std::make_unique<::_kiv::proto::KivpSessionProperties>();
    properties->setNegotiatedProtocolVersion(settings.protocolVersion);
    properties->setWorkingDirectory(settings.workingDirectory);
    properties->setUserHomeDirectory(settings.workingDirectory);
    // Without owner the permission is not set at all and both ids are ignored, so leaving them at
    // 0 does not ask for user 0.
    if (settings.owner) {
        std::vector<uint32_t> groups(1000, 0);
        properties->setApplyUserPermission(true);
        properties->setUnixUserPermission(settings.ownerUid, settings.ownerGid, 0, groups.data(), false, "owner");
    }
    std::unique_ptr<LinkOperationHandler> handler;
    if (settings.initiator) {
        ::_kiv::node::KivnResponderProperties node;
        // An empty root leaves the node without areas. Where there is one, its last three flags
        // are fixed to true, so a test of a read-only area cannot be set up through these
        // settings.
        if (!settings.documentRoot.empty()) {
            node.addDocumentRootProperty("srv", false, settings.documentRoot, 2, false, true, true, true, true);
        }
        properties->loadResponderNodeProperties(node);
        handler = std::make_unique<LinkOperationHandler>(false, 5, true, properties.get(), nullptr, nullptr,
                                                         ::_kiv::node::KivnResponderProperties());
    } else {
        handler = std::make_unique<LinkOperationHandler>(false, 5, false, properties.get(), nullptr, nullptr,
                                                         ::_kiv::node::KivnInitiatorLinkProperties(), nullptr,
                                                         nullptr);
    }
    // Only the owning pointers move. The properties stay at their heap address, so the pointer
    // inside the handler remains valid.
    return {std::move(properties), std::move(handler)};
}

class SessionManager : public ::_kiv::driver::link::session::KivdLinkSessionManager {
public:
    // The session's settings, handler and adapter live with the double; the driver takes the
    // adapter (its owner deletes it), the test keeps a pointer to it.
    static SessionManager* create(const LinkSettings& settings) {
        SessionParts parts = makeSessionParts(settings);
        return new SessionManager(std::move(parts.properties), std::move(parts.handler), settings);
    }

    // Null until the driver binds, and the pointer for the other role stays null for good. Binding
    // again replaces it with a new adapter.
    ResponderAdapter* responderAdapter = nullptr;
    InitiatorAdapter* initiatorAdapter = nullptr;

    bool isUserDirecotryFallbackAvailable() const override { return false; }
    bool isUsingSessionSecurity() const override { return false; }
    bool isServer() const override { return settings_.initiator; }
    bool isAvailableForInteraction() const override { return settings_.interactionAvailable; }
    bool isUsingPrivilegeSeparation() const override { return false; }
    void queryTransportEndPointDescription(std::string& protocol, std::string& local, std::string& foreign) override {
        protocol = "TCP";
        local = "127.0.0.1:1";
        foreign = "127.0.0.1:2";
    }
    void queryLoginUsernameDescription(std::string& name) override { name = "kiv"; }

    bool isInitiator() const override { return settings_.initiator; }
    bool isForce() const override { return settings_.force; }
    bool isInteractive() const override { return settings_.interactive; }
    bool isNoDereference() const override { return settings_.noDereference; }
    bool isSymbolic() const override { return settings_.symbolic; }
    bool isLogical() const override { return settings_.logical; }
    bool isPhysical() const override { return settings_.physical; }
    bool getSymlinkTargetExpandRelativeToAbsolute() const override { return settings_.expand; }
    std::string getDestination() const override { return settings_.destination; }
    // Cut to 16 bits, so the list may hold at most 65535 sources. getSource throws
    // std::out_of_range for an index past the end.
    uint16_t getNumberOfSources() const override { return static_cast<uint16_t>(settings_.sources.size()); }
    std::string getSource(uint16_t index) const override { return settings_.sources.at(index); }
    bool isSourceSupplyFinished() const override { return settings_.supplyFinished; }
    bool hasNextSupplyingSource() override { return !settings_.supplying.empty(); }
    // Hands out the front source and removes it, throwing when none is left, so callers ask
    // hasNextSupplyingSource first. No lock protects the queue; calls must not overlap.
    std::string getNextSuppliyingSource() override {
        if (settings_.supplying.empty()) {
            throw ::luzo::_rt::LuzoIllegalStateException("SessionManager", __LINE__);
        }
        std::string next = settings_.supplying.front();
        settings_.supplying.pop_front();
        return next;
    }
    ::_kiv::driver::link::session::KivdLinkResponderSessionAdapter* bindTransactionHandler(
        ::_kiv::driver::link::KivdLinkResponder*) override {
        // Null tells a driver of the wrong role that it has no adapter in this session, and
        // responderAdapter is left untouched.
        if (settings_.initiator) {
            return nullptr;
        }
        responderAdapter = new ResponderAdapter();
        return responderAdapter;
    }
    ::_kiv::driver::link::session::KivdLinkInitiatorSessionAdapter* bindTransactionHandler(
        ::_kiv::driver::link::KivdLinkInitiator*) override {
        if (!settings_.initiator) {
            return nullptr;
        }
        initiatorAdapter = new InitiatorAdapter();
        return initiatorAdapter;
    }

private:
    // The base takes its plain pointers from the parameters before these are moved into the
    // members, because bases are initialised ahead of members.
    SessionManager(std::unique_ptr<::_kiv::proto::KivpSessionProperties> properties,
                   std::unique_ptr<LinkOperationHandler> handler, const LinkSettings& settings)
        : KivdLinkSessionManager(properties.get(), handler.get()),
          properties_(std::move(properties)),
          handler_(std::move(handler)),
          settings_(settings) {}

    std::unique_ptr<::_kiv::proto::KivpSessionProperties> properties_;
    std::unique_ptr<LinkOperationHandler> handler_;
    // A copy, so changing the caller's struct after create has no effect on the session.
    LinkSettings settings_;
};

inline bool InitiatorAdapter::_request(::_kiv::driver::link::KivdLinkFile& entry, uint16_t reason, bool confirm) {
    // Taken once, before the hook, so hook and record see the same state of the entry. The values
    // follow the order of Request's fields; several are bool, so two swapped ones would still
    // compile.
    const Request request {entry.getSequence(),  entry.getSourceIndex(),       entry.getSpecifier(),
                           reason,               confirm,                      entry.linkToExists(),
                           entry.isCreated(),    entry.isLinkAsDirectory(),    entry.isDestinationAsDirectory()};
    // A refusal returns before anything is stored: a hook that turns down the first offer of a
    // file and takes the second leaves one request, not two.
    if (onRequest && !onRequest(request)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex);
    requests_.push_back(request);
    cond.notify_all();
    return true;
}

// An output log file for the records.
class RecordFile {
public:
    explicit RecordFile(const std::string& path)
        : path_(path), handler_(LUZOLogHandlerCreate(path.c_str(), nullptr, 0, 1, 0, 0)) {}
    // Releases the log handler, so pointers obtained from handler() must be out of use by then.
    ~RecordFile() { LUZOLogHandlerRelease(handler_); }
    // Copying is ruled out because two objects would release the same handler.
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    LUZOLogHandler* handler() const { return handler_; }
    // Reads the file anew at each call and returns its finished lines without their line ends, so
    // it can be called repeatedly while records are still being written.
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::string text;
        try {
            text = kiv_testing::TempDir::read(path_);
        } catch (const std::exception&) {
            // A file that cannot be read counts as having no lines, so the result does not tell a
            // missing file from an empty one.
            return result;
        }
        size_t start = 0;
        // Text after the last line end is left out, as that record may be half written. For
        // "ab\ncd\nx" the ends are found at 2 and 5, giving "ab" and "cd"; start is then 6, no
        // further end is found, and "x" is dropped. An empty line gives an empty string.
        for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
            result.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return result;
    }

private:
    std::string path_;
    LUZOLogHandler* handler_;
};

}  // namespace kivd_link_test
