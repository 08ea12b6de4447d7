#pragma once

#include "security/interaction/kivp_notification_events.h"

namespace _kiv::proto::interaction::listener {

// Where the engine reports its progress. Every listener is optional: a raiser with no listener
// raises nothing. Calls come from the thread doing the work, so implementations must be safe to
// call from several threads at once. The engine keeps only pointers; whoever installs a
// listener owns it.

class KivpAuthenticationEventListener {
public:
    virtual ~KivpAuthenticationEventListener() = default;
    virtual void onStarted(const KivpAuthenticationEvent& event) = 0;
    virtual void onAuthenticated(const KivpAuthenticationEvent& event) = 0;
    virtual void onFailed(const KivpAuthenticationEvent& event) = 0;
};

class KivpMessageEventListener {
public:
    virtual ~KivpMessageEventListener() = default;
    virtual void onNextMessage(const KivpMessageEvent& event) = 0;
    virtual void onSent(const KivpMessageEvent& event) = 0;
    virtual void onSendingFailed(const KivpMessageEvent& event) = 0;
    virtual void onReceived(const KivpMessageEvent& event) = 0;
    virtual void onNotified(const KivpMessageEvent& event) = 0;
};

class KivpSessionEventListener {
public:
    virtual ~KivpSessionEventListener() = default;
    virtual void onNegotiating(const KivpSessionEvent& event) = 0;
    virtual void onNegotiated(const KivpSessionEvent& event) = 0;
    virtual void onNegotiationFailed(const KivpSessionEvent& event) = 0;
    virtual void onClosed(const KivpSessionEvent& event) = 0;
    virtual void onAborted(const KivpSessionEvent& event) = 0;
};

class KivpConnectionEventListener {
public:
    virtual ~KivpConnectionEventListener() = default;
    virtual void onCreating(const KivpConnectionEvent& event) = 0;
    virtual void onCreated(const KivpConnectionEvent& event) = 0;
    virtual void onSettingUp(const KivpConnectionEvent& event) = 0;
    virtual void onSetUp(const KivpConnectionEvent& event) = 0;
    virtual void onConnecting(const KivpConnectionEvent& event) = 0;
    virtual void onConnected(const KivpConnectionEvent& event) = 0;
    virtual void onConnectFailed(const KivpConnectionEvent& event) = 0;
    virtual void onClosed(const KivpConnectionEvent& event) = 0;
    virtual void onAborted(const KivpConnectionEvent& event) = 0;
    virtual void onInputShutdown(const KivpConnectionEvent& event) = 0;
    virtual void onOutputShutdown(const KivpConnectionEvent& event) = 0;
};

class KivpHostnameResolutionEventListener {
public:
    virtual ~KivpHostnameResolutionEventListener() = default;
    virtual void onPerforming(const KivpHostnameResolutionEvent& event) = 0;
    virtual void onPerformed(const KivpHostnameResolutionEvent& event) = 0;
};

class KivpOperationEventListener {
public:
    virtual ~KivpOperationEventListener() = default;
    virtual void onNegotiating(const KivpOperationEvent& event) = 0;
    virtual void onNegotiated(const KivpOperationEvent& event) = 0;
    virtual void onNegotiationFailed(const KivpOperationEvent& event) = 0;
    virtual void onLoaded(const KivpOperationEvent& event) = 0;
    virtual void onFinished(const KivpOperationEvent& event) = 0;
    virtual void onUnloaded(const KivpOperationEvent& event) = 0;
};

}  // namespace _kiv::proto::interaction::listener
