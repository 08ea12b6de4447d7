#pragma once

#include "runtime/kiv_inter_process.h"

namespace _kiv::proto::msg {
class KivpMessage;
}

namespace _kiv::proto {

class KivpSessionHandler;
class KivpSessionProperties;

// The hooks the session engine calls at every handshake step of both sides. The phase is the
// bit of the last completed step (1 Welcome, 2 Hello, 4 Response, 8 Request, 16 second
// Response): notify and next-message hooks get the value before the step, the others the value
// after it. The flag tells whether the operation's parameters travel in this message. Each hook
// answers a status, 0 when it went well.
class KivpSessionNegotiationIntercepter : public ::_kiv::ipc::KivInterProcessSharedData {
public:
    ~KivpSessionNegotiationIntercepter() override = default;

    virtual KivpSessionNegotiationIntercepter& operator=(const KivpSessionNegotiationIntercepter&) { return *this; }
    virtual void setSessionHandler(KivpSessionHandler* handler) = 0;
    virtual unsigned char getApplicationType() = 0;
    virtual int onNextMessage(KivpSessionProperties* properties, int phase, ::_kiv::proto::msg::KivpMessage* message,
                              bool parameterExchange) = 0;
    virtual int onComplete(KivpSessionProperties* properties, int phase, ::_kiv::proto::msg::KivpMessage* message,
                           bool parameterExchange) = 0;
    virtual int onCompleted(KivpSessionProperties* properties, int phase, ::_kiv::proto::msg::KivpMessage* message,
                            bool parameterExchange) = 0;
    virtual int onFail(KivpSessionProperties* properties, int phase, ::_kiv::proto::msg::KivpMessage* message,
                       bool parameterExchange) = 0;
    virtual int onFailed(KivpSessionProperties* properties, int phase, ::_kiv::proto::msg::KivpMessage* message,
                         bool parameterExchange) = 0;
    virtual int onNotify(KivpSessionProperties* properties, int phase, ::_kiv::proto::msg::KivpMessage* message,
                         bool parameterExchange) = 0;
    virtual int onNotified(KivpSessionProperties* properties, int phase, ::_kiv::proto::msg::KivpMessage* message,
                           bool parameterExchange) = 0;
    virtual int validate(KivpSessionProperties* properties, int phase) = 0;
    virtual int setup(KivpSessionProperties* properties, int phase) = 0;

protected:
    KivpSessionNegotiationIntercepter() = default;
    KivpSessionNegotiationIntercepter(const KivpSessionNegotiationIntercepter&) = default;
};

}  // namespace _kiv::proto
