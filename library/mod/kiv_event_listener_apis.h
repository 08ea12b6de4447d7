#pragma once

#include "library/evt/kiv_session_events.h"
#include "library/evt/kiv_transfer_events.h"
#include "security/interaction/listener/kivp_event_listeners.h"
#include "transfer/initiator/kivdti_event_listener.h"
#include "transfer/responder/kivdtr_event_listener.h"

// The engine's session and transfer listeners on top of a caller's public listener: each
// callback with a public counterpart fills a public record on the stack and calls the listener on
// the same thread. The caller's listener is not owned; with none, nothing is called. Callbacks
// do not throw, and a public listener must not let an exception escape.
namespace kiv::_mod {

class KivdtiEventListenerAPI : public ::_kiv::driver::transfer::initiator::KivdtiEventListener {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::KivdtiEventListenerAPI";
    using Listener = ::kiv::evt::transfer::KivTransferInitiatorEventListener;
    using FileEvent = ::_kiv::driver::transfer::initiator::KivdtiFileEvent;
    using SyncFileEvent = ::_kiv::driver::transfer::initiator::KivdtiSyncFileEvent;

    static KivdtiEventListenerAPI* createInstance(Listener* listener);
    explicit KivdtiEventListenerAPI(Listener* listener) noexcept : listener_(listener) {}
    ~KivdtiEventListenerAPI() override = default;

#define KIV_MOD_OVERRIDE_RUN(name) void name(::_kiv::driver::transfer::KivdtEvent& event) noexcept override;
#define KIV_MOD_OVERRIDE_FILE(name) void name(FileEvent& event) noexcept override;
#define KIV_MOD_OVERRIDE_SYNC(name) void name(SyncFileEvent& event) noexcept override;
    KIVDT_RUN_EVENT_CALLBACKS(KIV_MOD_OVERRIDE_RUN)
    KIVDTI_FILE_EVENT_CALLBACKS(KIV_MOD_OVERRIDE_FILE)
    KIVDTI_SYNC_FILE_EVENT_CALLBACKS(KIV_MOD_OVERRIDE_SYNC)

private:
    void _run(const ::_kiv::driver::transfer::KivdtEvent& event,
              void (Listener::*operation)(const ::kiv::evt::transfer::KivTransferEvent&)) noexcept;
    void _file(const FileEvent& event, unsigned fields,
               void (Listener::*operation)(const ::kiv::evt::transfer::KivTransferInitiatorFileEvent&)) noexcept;
    void _sync(const SyncFileEvent& event, bool withReason,
               void (Listener::*operation)(const ::kiv::evt::transfer::KivTransferInitiatorFileSyncEvent&)) noexcept;

    Listener* listener_;
};

class KivdtrEventListenerAPI : public ::_kiv::driver::transfer::responder::KivdtrEventListener {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::KivdtrEventListenerAPI";
    using Listener = ::kiv::evt::transfer::KivTransferResponderEventListener;
    using FileEvent = ::_kiv::driver::transfer::responder::KivdtrFileEvent;
    using SyncFileEvent = ::_kiv::driver::transfer::responder::KivdtrSyncFileEvent;

    static KivdtrEventListenerAPI* createInstance(Listener* listener);
    explicit KivdtrEventListenerAPI(Listener* listener) noexcept : listener_(listener) {}
    ~KivdtrEventListenerAPI() override = default;

    KIVDT_RUN_EVENT_CALLBACKS(KIV_MOD_OVERRIDE_RUN)
    KIVDTR_FILE_EVENT_CALLBACKS(KIV_MOD_OVERRIDE_FILE)
    KIVDTR_SYNC_FILE_EVENT_CALLBACKS(KIV_MOD_OVERRIDE_SYNC)
#undef KIV_MOD_OVERRIDE_RUN
#undef KIV_MOD_OVERRIDE_FILE
#undef KIV_MOD_OVERRIDE_SYNC

private:
    void _run(const ::_kiv::driver::transfer::KivdtEvent& event,
              void (Listener::*operation)(const ::kiv::evt::transfer::KivTransferEvent&)) noexcept;
    void _file(const FileEvent& event, unsigned fields,
               void (Listener::*operation)(const ::kiv::evt::transfer::KivTransferResponderFileEvent&)) noexcept;
    // withDeleted: the engine's deleted flag; withReason: its reason (otherwise false and 0).
    void _sync(const SyncFileEvent& event, bool withDeleted, bool withReason,
               void (Listener::*operation)(const ::kiv::evt::transfer::KivTransferResponderFileSyncEvent&)) noexcept;

    Listener* listener_;
};

// Connection steps and the resolution of the host name before them.
class KivpConnectionEventListenerAPI : public ::_kiv::proto::interaction::listener::KivpConnectionEventListener,
                                       public ::_kiv::proto::interaction::listener::KivpHostnameResolutionEventListener {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::KivpConnectionEventListenerAPI";
    using Listener = ::kiv::evt::session::KivConnectionEventListener;
    using ConnectionEvent = ::_kiv::proto::interaction::KivpConnectionEvent;
    using ResolutionEvent = ::_kiv::proto::interaction::KivpHostnameResolutionEvent;

    static KivpConnectionEventListenerAPI* createInstance(Listener* listener);
    explicit KivpConnectionEventListenerAPI(Listener* listener) noexcept : listener_(listener) {}
    ~KivpConnectionEventListenerAPI() override = default;

    void onCreating(const ConnectionEvent& event) noexcept override;
    void onCreated(const ConnectionEvent& event) noexcept override;
    void onSettingUp(const ConnectionEvent& event) noexcept override;
    void onSetUp(const ConnectionEvent& event) noexcept override;
    void onConnecting(const ConnectionEvent& event) noexcept override;
    void onConnected(const ConnectionEvent& event) noexcept override;
    void onConnectFailed(const ConnectionEvent& event) noexcept override;
    void onClosed(const ConnectionEvent& event) noexcept override;
    void onAborted(const ConnectionEvent& event) noexcept override;
    void onInputShutdown(const ConnectionEvent& event) noexcept override;
    void onOutputShutdown(const ConnectionEvent& event) noexcept override;

    void onPerforming(const ResolutionEvent& event) noexcept override;
    // Resolved with errno 0, failed otherwise.
    void onPerformed(const ResolutionEvent& event) noexcept override;

private:
    void _connection(const ConnectionEvent& event,
                     void (Listener::*operation)(const ::kiv::evt::session::KivConnectionEvent&)) noexcept;
    void _resolution(const ResolutionEvent& event,
                     void (Listener::*operation)(const ::kiv::evt::session::KivConnectionEvent&)) noexcept;

    Listener* listener_;
};

class KivpAuthenticationEventListenerAPI : public ::_kiv::proto::interaction::listener::KivpAuthenticationEventListener {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::KivpAuthenticationEventListenerAPI";
    using Listener = ::kiv::evt::session::KivAuthenticationEventListener;
    using Event = ::_kiv::proto::interaction::KivpAuthenticationEvent;

    static KivpAuthenticationEventListenerAPI* createInstance(Listener* listener);
    explicit KivpAuthenticationEventListenerAPI(Listener* listener) noexcept : listener_(listener) {}
    ~KivpAuthenticationEventListenerAPI() override = default;

    void onStarted(const Event& event) noexcept override;
    void onAuthenticated(const Event& event) noexcept override;
    void onFailed(const Event& event) noexcept override;

private:
    void _deliver(const Event& event,
                  void (Listener::*operation)(const ::kiv::evt::session::KivAuthenticationEvent&)) noexcept;

    Listener* listener_;
};

class KivpSessionEventListenerAPI : public ::_kiv::proto::interaction::listener::KivpSessionEventListener {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::KivpSessionEventListenerAPI";
    using Listener = ::kiv::evt::session::KivSessionEventListener;
    using Event = ::_kiv::proto::interaction::KivpSessionEvent;

    static KivpSessionEventListenerAPI* createInstance(Listener* listener);
    explicit KivpSessionEventListenerAPI(Listener* listener) noexcept : listener_(listener) {}
    ~KivpSessionEventListenerAPI() override = default;

    void onNegotiating(const Event& event) noexcept override;
    void onNegotiated(const Event& event) noexcept override;
    void onNegotiationFailed(const Event& event) noexcept override;
    void onClosed(const Event& event) noexcept override;
    void onAborted(const Event& event) noexcept override;

private:
    void _deliver(const Event& event,
                  void (Listener::*operation)(const ::kiv::evt::session::KivSessionEvent&)) noexcept;

    Listener* listener_;
};

// An operation's life in the session, and the data-chunk and text-block messages it moves.
class KivpOperationEventListenerAPI : public ::_kiv::proto::interaction::listener::KivpOperationEventListener,
                                      public ::_kiv::proto::interaction::listener::KivpMessageEventListener {
public:
    static constexpr const char* CLAZZ = "kiv::_mod::KivpOperationEventListenerAPI";
    using Listener = ::kiv::evt::session::KivOperationEventListener;
    using OperationEvent = ::_kiv::proto::interaction::KivpOperationEvent;
    using MessageEvent = ::_kiv::proto::interaction::KivpMessageEvent;
    using Operation = void (Listener::*)(const ::kiv::evt::session::KivOperationEvent&);

    static KivpOperationEventListenerAPI* createInstance(Listener* listener);
    explicit KivpOperationEventListenerAPI(Listener* listener) noexcept : listener_(listener) {}
    ~KivpOperationEventListenerAPI() override = default;

    void onNegotiating(const OperationEvent& event) noexcept override;
    void onNegotiated(const OperationEvent& event) noexcept override;
    void onNegotiationFailed(const OperationEvent& event) noexcept override;
    void onLoaded(const OperationEvent& event) noexcept override;
    // No public counterpart.
    void onFinished(const OperationEvent& event) noexcept override;
    void onUnloaded(const OperationEvent& event) noexcept override;

    // A message with data reaches the data-chunk operation, else one with text the text-block
    // operation; any other reaches nothing.
    void onNextMessage(const MessageEvent& event) noexcept override;
    void onSent(const MessageEvent& event) noexcept override;
    void onSendingFailed(const MessageEvent& event) noexcept override;
    void onReceived(const MessageEvent& event) noexcept override;
    void onNotified(const MessageEvent& event) noexcept override;

private:
    void _operation(const OperationEvent& event, Operation operation) noexcept;
    void _message(const MessageEvent& event, Operation dataChunkOperation, Operation textBlockOperation) noexcept;

    Listener* listener_;
};

}  // namespace kiv::_mod
