#include "node/rename/kivn_rename_event_listeners.h"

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
#define KIVN_RENAME_FORWARD_(Wrapper, Event, name)                  \
    void Wrapper::name(Event& event) {                            \
        if (defaultTarget_ != nullptr) defaultTarget_->name(event); \
        if (userListener_ != nullptr) userListener_->name(event);   \
    }
#define KIVN_RENAME_FORWARD_RESULT_(Wrapper, Event, name)           \
    void Wrapper::name(Event& event) {                            \
        _updateReasonFile(event.getReason());                     \
        if (defaultTarget_ != nullptr) defaultTarget_->name(event); \
        if (userListener_ != nullptr) userListener_->name(event);   \
    }

KivnRenameInitiatorEventListener* KivnRenameInitiatorEventListener::createInstance(Listener* userListener,
                                                                               bool useUserOnly) {
    return createWrapper<KivnRenameInitiatorEventListener>(userListener, useUserOnly);
}

KivnRenameInitiatorEventListener::KivnRenameInitiatorEventListener(Listener* userListener, bool useUserOnly)
    : defaultTarget_(userListener != nullptr && useUserOnly ? nullptr : &defaultListener_),
      userListener_(userListener) {}

KivnRenameInitiatorEventListener::~KivnRenameInitiatorEventListener() { _destruct(); }

void KivnRenameInitiatorEventListener::_destruct() {
    defaultTarget_ = nullptr;
    userListener_ = nullptr;
    reason_ = 0;
    reasonFile_.clear();
}

KIVN_RENAME_FORWARD_(KivnRenameInitiatorEventListener, RunEvent, onBegin)
KIVN_RENAME_FORWARD_(KivnRenameInitiatorEventListener, RunEvent, onCompleted)
KIVN_RENAME_FORWARD_(KivnRenameInitiatorEventListener, RunEvent, onFailed)
KIVN_RENAME_FORWARD_(KivnRenameInitiatorEventListener, FileEvent, fileOnWaiting)
KIVN_RENAME_FORWARD_(KivnRenameInitiatorEventListener, FileEvent, fileOnConfirming)
KIVN_RENAME_FORWARD_(KivnRenameInitiatorEventListener, FileEvent, fileOnAccepted)
KIVN_RENAME_FORWARD_(KivnRenameInitiatorEventListener, FileEvent, fileOnRenaming)
KIVN_RENAME_FORWARD_(KivnRenameInitiatorEventListener, FileEvent, fileOnRenamed)
KIVN_RENAME_FORWARD_(KivnRenameInitiatorEventListener, FileEvent, fileOnNotifying)
KIVN_RENAME_FORWARD_RESULT_(KivnRenameInitiatorEventListener, FileEvent, fileOnCompleted)
KIVN_RENAME_FORWARD_RESULT_(KivnRenameInitiatorEventListener, FileEvent, fileOnRejected)
KIVN_RENAME_FORWARD_RESULT_(KivnRenameInitiatorEventListener, FileEvent, fileOnError)

KivnRenameResponderEventListener* KivnRenameResponderEventListener::createInstance(Listener* userListener,
                                                                               bool useUserOnly) {
    return createWrapper<KivnRenameResponderEventListener>(userListener, useUserOnly);
}

KivnRenameResponderEventListener::KivnRenameResponderEventListener(Listener* userListener, bool useUserOnly)
    : defaultTarget_(userListener != nullptr && useUserOnly ? nullptr : &defaultListener_),
      userListener_(userListener) {}

KivnRenameResponderEventListener::~KivnRenameResponderEventListener() { _destruct(); }

void KivnRenameResponderEventListener::_destruct() {
    defaultTarget_ = nullptr;
    userListener_ = nullptr;
    reason_ = 0;
    reasonFile_.clear();
}

KIVN_RENAME_FORWARD_(KivnRenameResponderEventListener, RunEvent, onBegin)
KIVN_RENAME_FORWARD_(KivnRenameResponderEventListener, RunEvent, onCompleted)
KIVN_RENAME_FORWARD_(KivnRenameResponderEventListener, RunEvent, onFailed)
KIVN_RENAME_FORWARD_(KivnRenameResponderEventListener, FileEvent, fileOnWaiting)
KIVN_RENAME_FORWARD_(KivnRenameResponderEventListener, FileEvent, fileOnConfirming)
KIVN_RENAME_FORWARD_(KivnRenameResponderEventListener, FileEvent, fileOnAccepted)
KIVN_RENAME_FORWARD_(KivnRenameResponderEventListener, FileEvent, fileOnNotifying)
KIVN_RENAME_FORWARD_RESULT_(KivnRenameResponderEventListener, FileEvent, fileOnCompleted)
KIVN_RENAME_FORWARD_RESULT_(KivnRenameResponderEventListener, FileEvent, fileOnRejected)
KIVN_RENAME_FORWARD_RESULT_(KivnRenameResponderEventListener, FileEvent, fileOnError)

#undef KIVN_RENAME_FORWARD_
#undef KIVN_RENAME_FORWARD_RESULT_

}  // namespace _kiv::node
