#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "foundation/rt/exceptions.h"
#include "node/kivn_first_file_reason.h"

namespace _kiv::node {

// What the node's wrapper in front of a single-operation half's event listener keeps: every event
// goes to the half's logging listener (unless the caller's replaces it), then to the caller's; file
// results feed the first file reason. Each operation's wrapper overrides its events with
// _forward or, for a file result, _forwardResult.
template <class Listener, class DefaultListener>
class KivnSingleOperationEventListener : public Listener {
public:
    KivnSingleOperationEventListener(Listener* userListener, bool useUserOnly)
        : defaultTarget_(userListener != nullptr && useUserOnly ? nullptr : &defaultListener_),
          userListener_(userListener) {}
    KivnSingleOperationEventListener(const KivnSingleOperationEventListener&) = delete;
    KivnSingleOperationEventListener& operator=(const KivnSingleOperationEventListener&) = delete;
    ~KivnSingleOperationEventListener() override {
        defaultTarget_ = nullptr;
        userListener_ = nullptr;
        reason_ = 0;
        reasonFile_.clear();
    }

    // The operation reason is never set here: 0.
    virtual uint16_t getReason() const { return reason_; }
    virtual uint16_t getReasonFile() const { return reasonFile_.get(); }

protected:
    // LuzoStdException naming the wrapper when it cannot be allocated.
    template <class Wrapper>
    static Wrapper* _create(Listener* userListener, bool useUserOnly) {
        auto* wrapper = new (std::nothrow) Wrapper(userListener, useUserOnly);
        if (wrapper == nullptr) {
            throw ::luzo::_rt::LuzoStdException(Wrapper::CLAZZ, __LINE__, std::bad_alloc());
        }
        return wrapper;
    }
    template <class Event>
    void _forward(std::type_identity_t<void (Listener::*)(Event&)> call, Event& event) {
        if (defaultTarget_ != nullptr) {
            (defaultTarget_->*call)(event);
        }
        if (userListener_ != nullptr) {
            (userListener_->*call)(event);
        }
    }
    template <class Event>
    void _forwardResult(std::type_identity_t<void (Listener::*)(Event&)> call, Event& event) {
        reasonFile_.update(event.getReason());
        _forward(call, event);
    }
    uint16_t _updateReasonFile(uint16_t reason) { return reasonFile_.update(reason); }

private:
    DefaultListener defaultListener_;
    Listener* defaultTarget_ = nullptr;
    Listener* userListener_ = nullptr;
    uint16_t reason_ = 0;
    KivnFirstFileReason reasonFile_;
};

}  // namespace _kiv::node
