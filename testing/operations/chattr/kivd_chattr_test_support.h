/*
 * Lets a change-attribute driver run in a test without a transport. SessionManager::create turns a
 * ChattrSettings into session properties and an operation handler, and the manager then answers
 * the driver's option queries from its own copy of the settings. When the driver binds itself, the
 * manager makes the adapter for the session's role and leaves a pointer to it for the test. The
 * driver's calls then land in that adapter, which appends to its records under its mutex, while
 * the hooks run with that mutex free. A test therefore reads the records under the same mutex, and
 * sets the hooks before the driver can call them.
 */
#pragma once

// Test doubles of the change-attribute session layer: a session manager over the framework's
// session driver with the options as plain fields, and the two adapters, which record what the
// driver queues and hand each item to an optional hook (a relay stands for the session there).

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "operations/chattr/initiator/kivdi_chattr_types.h"
#include "operations/chattr/session/kivd_chattr_session_adapters.h"
#include "operations/chattr/session/kivd_chattr_session_manager.h"
#include "testing/operations/link/kivd_link_test_support.h"

namespace kivd_chattr_test {

using kivd_link_test::LinkOperationHandler;
using kivd_link_test::RecordFile;

// One accepted answer, kept by value in the order in which the driver gave it.
struct Answer {
    uint32_t sequence;
    uint16_t reason;
};

// The client side's adapter.
class ResponderAdapter : public ::_kiv::driver::chattr::session::KivdChangeAttributeResponderSessionAdapter {
public:
    ResponderAdapter() : KivdChangeAttributeResponderSessionAdapter(false, false) {}

    // Runs outside the lock; false refuses the answer (the queue is full).
    std::function<bool(const Answer&)> onAnswer;
    // Runs after the closing is recorded and the mutex released, so the hook may lock the adapter
    // and will find closed already raised.
    std::function<void()> onNoFurtherRequests;
    std::function<void(uint8_t)> onModuleFinished;
    // Returning false refuses the path, which then stays out of targets. With no hook set every
    // path is accepted.
    std::function<bool(const std::string&)> onTarget;
    std::function<void()> onWaitForRespond;

    // The hook decides before the lock is taken, so it may block or look at the records without a
    // deadlock. Adding a target gives no notice on cond; a waiter is woken by
    // requestTargetFinished instead.
    bool requestTarget(const std::string& path) override {
        if (onTarget && !onTarget(path)) {
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex);
        targets.push_back(path);
        return true;
    }
    bool hasRequestMessage() const override { return false; }
    void requestTargetFinished() override {
        {
            // The flag changes under the mutex so that a thread checking it in a wait on cond
            // cannot miss the change between its check and its sleep.
            std::lock_guard<std::mutex> lock(mutex);
            targetsFinished = true;
        }
        cond.notify_all();
    }
    // Only accepted answers are recorded. If the hook returns false for sequence 7 and true when 7
    // is offered again, answers holds 7 once.
    bool respondFileToNotify(uint32_t sequence, uint16_t reason) override {
        if (onAnswer && !onAnswer({sequence, reason})) {
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex);
        answers.push_back({sequence, reason});
        cond.notify_all();
        return true;
    }
    // The time limit is ignored and the call returns after a yield, so a driver that polls here
    // goes round quickly instead of sleeping. The hook lets a test act at just this point, for
    // example to make room for a refused answer.
    void waitForRespondFile(long long) override {
        if (onWaitForRespond) {
            onWaitForRespond();
        }
        std::this_thread::yield();
    }
    void flushFileResponses() override {}
    // Reads the base class's state, which both noFurtherRequests and abortRequests set, so it
    // cannot tell an orderly end from an abort. The two counters can.
    bool isNotAnyMoreRequestesPerformed() const override { return isClosedForFurtherRequests(); }
    void noFurtherRequests() override {
        // The base is closed before the counter rises, so a thread woken by the notice finds the
        // adapter already closed for requests.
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
    // Closes the base like noFurtherRequests but counts in aborted and runs no hook, so a test can
    // tell which of the two ends the driver chose.
    void abortRequests() override {
        _setNoFurtherRequests();
        std::lock_guard<std::mutex> lock(mutex);
        aborted++;
        cond.notify_all();
    }
    // Each reset is accepted and kept with its reason, repeats included. There is no notice on
    // cond, so a test looks at resets after some other event.
    bool requestReset(unsigned short reason) override {
        std::lock_guard<std::mutex> lock(mutex);
        resets.push_back(reason);
        return true;
    }
    // Nothing is recorded here; a test that needs the module number has to set the hook.
    bool requestModuleFinished(unsigned char module) override {
        if (onModuleFinished) {
            onModuleFinished(module);
        }
        return true;
    }
    void noTransportWorkAnyMore() override {}
    void notifyEvent(::_kiv::proto::evt::KivpEvent*) override {}
    // Forwards to the base so that a test can put the adapter into this state from outside.
    void markNoFurtherNotification() { _setNoFurtherNotification(); }

    // Guards the records below, not the hooks above. It is not recursive, so a thread that holds
    // it must not call a method that locks it.
    std::mutex mutex;
    std::condition_variable cond;
    std::vector<Answer> answers;
    std::vector<std::string> targets;
    bool targetsFinished = false;
    std::vector<uint16_t> resets;
    // A count rather than a flag, so a second call shows up as 2.
    int closed = 0;
    int aborted = 0;
};

// A snapshot of the file object with its own strings, so a record stays as it was when the driver
// goes on to change or drop the file.
struct Notification {
    uint32_t sequence;
    uint32_t sourceIndex;
    std::string specifier;
    std::string path;
    bool modified;
    uint16_t reason;
};

// The serving side's adapter.
class InitiatorAdapter : public ::_kiv::driver::chattr::session::KivdChangeAttributeInitiatorSessionAdapter {
public:
    InitiatorAdapter() : KivdChangeAttributeInitiatorSessionAdapter(false, false) {}

    // Runs outside the lock before the notification is taken; false refuses it.
    std::function<bool(const Notification&)> onNotification;
    std::function<void()> onNoFurtherRequests;
    std::function<void(uint8_t)> onModuleFinished;

    bool requestFileToNotify(::_kiv::driver::chattr::initiator::KivdiChangeAttributeFile& file,
                             uint16_t reason) override {
        // The values are listed in the order of the struct's fields, so a new field has to be
        // added at the same place in both. Hook and record share this one snapshot and cannot
        // disagree.
        const Notification notification {file.getSequence(), file.getSourceIndex(), file.getSpecifier(),
                                         file.getPath(),     file.isModified(),     reason};
        // A refused notification leaves no trace in notifications, so offering the same file three
        // times with two refusals gives one record.
        if (onNotification && !onNotification(notification)) {
            return false;
        }
        std::lock_guard<std::mutex> lock(mutex);
        notifications.push_back(notification);
        cond.notify_all();
        return true;
    }
    // Returns after a yield whatever the limit, so a driver retrying a refused notification comes
    // back at once.
    void waitForRequestFileToNotify(long long) override { std::this_thread::yield(); }
    void shutdownFileRequests(bool) override {}
    void setMaximumNumberOfFileRequests(uint32_t) override {}
    void requestHeaderBlockSizeSetup(uint64_t, uint64_t) override {}
    bool isNotAnyMoreRequestesPerformed() const override { return isClosedForFurtherRequests(); }
    void noFurtherRequests() override {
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

    // Hands out a copy made under the lock, so the caller can walk it while the driver still
    // appends. Calling it with the mutex already held would lock the mutex a second time.
    std::vector<Notification> all() {
        std::lock_guard<std::mutex> lock(mutex);
        return notifications;
    }

    std::mutex mutex;
    std::condition_variable cond;
    std::vector<Notification> notifications;
    std::vector<uint16_t> resets;
    int closed = 0;
    int aborted = 0;
};

// The defaults describe a client session with no option set and no paths, so a test names just
// what it changes.
struct ChattrSettings {
    bool initiator = false;
    bool noDereference = false;
    bool ignoreLink = false;
    bool recursive = false;
    bool followCmdLinkDir = false;
    bool followAll = false;
    bool noFollow = false;
    // The three mode flags are apart from their values, so a mode of 0 can be asked for:
    // substitute true with substituteMode 0 differs from no substitution.
    bool substitute = false;
    bool plus = false;
    bool minus = false;
    uint32_t substituteMode = 0;
    uint32_t plusMode = 0;
    uint32_t minusMode = 0;
    ::_kiv::util::KivuUnixModeModifierList modifiers;
    bool uidNumber = false;
    bool gidNumber = false;
    bool uidString = false;
    bool gidString = false;
    uint32_t uid = 0;
    uint32_t gid = 0;
    std::string uidText;
    std::string gidText;
    // Paths known from the start, read by index. Those in supplying are taken one by one while the
    // session runs.
    std::vector<std::string> paths;
    // Reported as it stands: draining supplying does not change it, so a test sets both to fit
    // each other.
    bool supplyFinished = true;
    std::deque<std::string> supplying;
    std::string workingDirectory = "/";
    std::string homeDirectory = "/";
    std::string documentRoot;  // a serving side's one area, empty for none
    // Goes into the last three arguments of the area's entry together, so they cannot be set apart
    // from each other.
    bool areaWrite = true;
    uint8_t protocolVersion = 0x0C;
};

class SessionManager : public ::_kiv::driver::chattr::session::KivdChangeAttributeSessionManager {
public:
    // Returns a bare pointer that nothing in this class deletes. The constructor is private, so
    // this is the one way to build a manager, with properties and handler already matched to the
    // role.
    static SessionManager* create(const ChattrSettings& settings) {
        auto properties = std::make_unique<::_kiv::proto::KivpSessionProperties>();
        properties->setNegotiatedProtocolVersion(settings.protocolVersion);
        properties->setWorkingDirectory(settings.workingDirectory);
        properties->setUserHomeDirectory(settings.homeDirectory);
        std::unique_ptr<LinkOperationHandler> handler;
        if (settings.initiator) {
            ::_kiv::node::KivnResponderProperties node;
            // With no root the node stays without an area but is loaded all the same.
            if (!settings.documentRoot.empty()) {
                node.addDocumentRootProperty("srv", false, settings.documentRoot, 2, false, true, settings.areaWrite,
                                             settings.areaWrite, settings.areaWrite);
            }
            properties->loadResponderNodeProperties(node);
            // The handler receives a plain pointer to the properties. They live on the heap, so
            // moving their unique_ptr into the manager later leaves that pointer valid.
            handler = std::make_unique<LinkOperationHandler>(false, 5, true, properties.get(), nullptr, nullptr,
                                                             ::_kiv::node::KivnResponderProperties());
        } else {
            handler = std::make_unique<LinkOperationHandler>(false, 5, false, properties.get(), nullptr, nullptr,
                                                             ::_kiv::node::KivnInitiatorLinkProperties(), nullptr,
                                                             nullptr);
        }
        return new SessionManager(std::move(properties), std::move(handler), settings);
    }

    // Null until the driver binds, and just the pointer of the session's own role is ever set. The
    // manager does not delete the adapter, so the pointer is good no longer than the adapter's
    // owner keeps it.
    ResponderAdapter* responderAdapter = nullptr;
    InitiatorAdapter* initiatorAdapter = nullptr;

    bool isUserDirecotryFallbackAvailable() const override { return false; }
    bool isUsingSessionSecurity() const override { return false; }
    bool isServer() const override { return s_.initiator; }
    bool isAvailableForInteraction() const override { return false; }
    bool isUsingPrivilegeSeparation() const override { return false; }
    void queryTransportEndPointDescription(std::string& protocol, std::string& local, std::string& foreign) override {
        protocol = "TCP";
        local = "127.0.0.1:1";
        foreign = "127.0.0.1:2";
    }
    void queryLoginUsernameDescription(std::string& name) override { name = "kiv"; }

    bool isInitiator() const override { return s_.initiator; }
    bool isNoDereference() const override { return s_.noDereference; }
    bool isIgnoreLink() const override { return s_.ignoreLink; }
    bool isRecursive() const override { return s_.recursive; }
    bool isFollowCmdLinkDir() const override { return s_.followCmdLinkDir; }
    bool isFollowAll() const override { return s_.followAll; }
    bool isNoFollow() const override { return s_.noFollow; }
    bool isUsingModeSubstitute() const override { return s_.substitute; }
    bool isUsingModePlus() const override { return s_.plus; }
    bool isUsingModeMinus() const override { return s_.minus; }
    uint32_t getModesSubstitute() const override { return s_.substituteMode; }
    uint32_t getModesPlus() const override { return s_.plusMode; }
    uint32_t getModesMinus() const override { return s_.minusMode; }
    // Returns a reference into the manager's settings, so it must not outlive the manager.
    const ::_kiv::util::KivuUnixModeModifierList& getModeModifiers() const override { return s_.modifiers; }
    bool isUsingOwnerUidNumber() const override { return s_.uidNumber; }
    bool isUsingOwnerGidNumber() const override { return s_.gidNumber; }
    bool isUsingOwnerUidString() const override { return s_.uidString; }
    bool isUsingOwnerGidString() const override { return s_.gidString; }
    uint32_t getUidNumber() const override { return s_.uid; }
    uint32_t getGidNumber() const override { return s_.gid; }
    std::string getUidString() const override { return s_.uidText; }
    std::string getGidString() const override { return s_.gidText; }
    // The size is cut to 16 bits, so a test may list at most 65535 paths; 65536 would be reported
    // as 0.
    uint16_t getNumberOfPaths() const override { return static_cast<uint16_t>(s_.paths.size()); }
    std::string getPath(uint16_t index) const override { return s_.paths.at(index); }
    bool isPathSupplyFinished() const override { return s_.supplyFinished; }
    bool hasNextSupplyingPath() override { return !s_.supplying.empty(); }
    // Takes the front path off the queue, so each is delivered once. Asking an empty queue throws,
    // hence hasNextSupplyingPath comes first. The queue has no lock and expects one caller at a
    // time.
    std::string getNextSuppliyingPath() override {
        if (s_.supplying.empty()) {
            throw ::luzo::_rt::LuzoIllegalStateException("SessionManager", __LINE__);
        }
        std::string next = s_.supplying.front();
        s_.supplying.pop_front();
        return next;
    }
    ::_kiv::driver::chattr::session::KivdChangeAttributeResponderSessionAdapter* bindTransactionHandler(
        ::_kiv::driver::chattr::KivdChangeAttributeResponder*) override {
        // The overload is picked by the driver's type; a driver of the other role gets null and no
        // adapter is made.
        if (s_.initiator) {
            return nullptr;
        }
        responderAdapter = new ResponderAdapter();
        return responderAdapter;
    }
    ::_kiv::driver::chattr::session::KivdChangeAttributeInitiatorSessionAdapter* bindTransactionHandler(
        ::_kiv::driver::chattr::KivdChangeAttributeInitiator*) override {
        if (!s_.initiator) {
            return nullptr;
        }
        initiatorAdapter = new InitiatorAdapter();
        return initiatorAdapter;
    }

private:
    // The base is initialised first and takes the plain pointers while the parameters still own
    // the objects; after the moves get() would give null.
    SessionManager(std::unique_ptr<::_kiv::proto::KivpSessionProperties> properties,
                   std::unique_ptr<LinkOperationHandler> handler, const ChattrSettings& settings)
        : KivdChangeAttributeSessionManager(properties.get(), handler.get()),
          properties_(std::move(properties)),
          handler_(std::move(handler)),
          s_(settings) {}

    // Declared before the handler, which points to it: members are destroyed in reverse order, so
    // the handler goes first.
    std::unique_ptr<::_kiv::proto::KivpSessionProperties> properties_;
    std::unique_ptr<LinkOperationHandler> handler_;
    ChattrSettings s_;
};

}  // namespace kivd_chattr_test
