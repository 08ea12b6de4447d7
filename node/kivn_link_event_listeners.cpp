#include "node/kivn_link_event_listeners.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::node {

namespace {

template <class Wrapper, class Listener>
Wrapper* createWrapper(Listener* userListener, bool useUserOnly) {
    auto* wrapper = new (std::nothrow) Wrapper(userListener, useUserOnly);
    if (wrapper == nullptr) {
        throw ::luzo::_rt::LuzoStdException(Wrapper::CLAZZ, __LINE__, std::bad_alloc());
    }
    return wrapper;
}

}  // namespace

// Both wrappers forward alike; only the side's types differ.
#define KIVN_LINK_FORWARD_(Wrapper, Event, name)                  \
    void Wrapper::name(Event& event) {                            \
        if (defaultTarget_ != nullptr) defaultTarget_->name(event); \
        if (userListener_ != nullptr) userListener_->name(event);   \
    }
#define KIVN_LINK_FORWARD_RESULT_(Wrapper, Event, name)           \
    void Wrapper::name(Event& event) {                            \
        _updateReasonFile(event.getReason());                     \
        if (defaultTarget_ != nullptr) defaultTarget_->name(event); \
        if (userListener_ != nullptr) userListener_->name(event);   \
    }

KivnLinkInitiatorEventListener* KivnLinkInitiatorEventListener::createInstance(Listener* userListener,
                                                                               bool useUserOnly) {
    return createWrapper<KivnLinkInitiatorEventListener>(userListener, useUserOnly);
}

KivnLinkInitiatorEventListener::KivnLinkInitiatorEventListener(Listener* userListener, bool useUserOnly)
    : defaultTarget_(userListener != nullptr && useUserOnly ? nullptr : &defaultListener_),
      userListener_(userListener) {}

KivnLinkInitiatorEventListener::~KivnLinkInitiatorEventListener() { _destruct(); }

void KivnLinkInitiatorEventListener::_destruct() {
    defaultTarget_ = nullptr;
    userListener_ = nullptr;
    reason_ = 0;
    reasonFile_.clear();
}

KIVN_LINK_FORWARD_(KivnLinkInitiatorEventListener, RunEvent, onBegin)
KIVN_LINK_FORWARD_(KivnLinkInitiatorEventListener, RunEvent, onCompleted)
KIVN_LINK_FORWARD_(KivnLinkInitiatorEventListener, RunEvent, onFailed)
KIVN_LINK_FORWARD_(KivnLinkInitiatorEventListener, FileEvent, fileOnWaiting)
KIVN_LINK_FORWARD_(KivnLinkInitiatorEventListener, FileEvent, fileOnConfirming)
KIVN_LINK_FORWARD_(KivnLinkInitiatorEventListener, FileEvent, fileOnAccepted)
KIVN_LINK_FORWARD_(KivnLinkInitiatorEventListener, FileEvent, fileOnCreating)
KIVN_LINK_FORWARD_(KivnLinkInitiatorEventListener, FileEvent, fileOnCreated)
KIVN_LINK_FORWARD_(KivnLinkInitiatorEventListener, FileEvent, fileOnNotifying)
KIVN_LINK_FORWARD_RESULT_(KivnLinkInitiatorEventListener, FileEvent, fileOnCompleted)
KIVN_LINK_FORWARD_RESULT_(KivnLinkInitiatorEventListener, FileEvent, fileOnRejected)
KIVN_LINK_FORWARD_RESULT_(KivnLinkInitiatorEventListener, FileEvent, fileOnError)

KivnLinkResponderEventListener* KivnLinkResponderEventListener::createInstance(Listener* userListener,
                                                                               bool useUserOnly) {
    return createWrapper<KivnLinkResponderEventListener>(userListener, useUserOnly);
}

KivnLinkResponderEventListener::KivnLinkResponderEventListener(Listener* userListener, bool useUserOnly)
    : defaultTarget_(userListener != nullptr && useUserOnly ? nullptr : &defaultListener_),
      userListener_(userListener) {}

KivnLinkResponderEventListener::~KivnLinkResponderEventListener() { _destruct(); }

void KivnLinkResponderEventListener::_destruct() {
    defaultTarget_ = nullptr;
    userListener_ = nullptr;
    reason_ = 0;
    reasonFile_.clear();
}

KIVN_LINK_FORWARD_(KivnLinkResponderEventListener, RunEvent, onBegin)
KIVN_LINK_FORWARD_(KivnLinkResponderEventListener, RunEvent, onCompleted)
KIVN_LINK_FORWARD_(KivnLinkResponderEventListener, RunEvent, onFailed)
KIVN_LINK_FORWARD_(KivnLinkResponderEventListener, FileEvent, fileOnWaiting)
KIVN_LINK_FORWARD_(KivnLinkResponderEventListener, FileEvent, fileOnConfirming)
KIVN_LINK_FORWARD_(KivnLinkResponderEventListener, FileEvent, fileOnAccepted)
KIVN_LINK_FORWARD_(KivnLinkResponderEventListener, FileEvent, fileOnNotifying)
KIVN_LINK_FORWARD_RESULT_(KivnLinkResponderEventListener, FileEvent, fileOnCompleted)
KIVN_LINK_FORWARD_RESULT_(KivnLinkResponderEventListener, FileEvent, fileOnRejected)
KIVN_LINK_FORWARD_RESULT_(KivnLinkResponderEventListener, FileEvent, fileOnError)

#undef KIVN_LINK_FORWARD_
#undef KIVN_LINK_FORWARD_RESULT_

}  // namespace _kiv::node
