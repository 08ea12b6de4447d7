/*
 * Stands between the change-attribute modules and the caller's listeners to keep a reason for the
 * files of a run. Run and progress events are only forwarded, while a completed, rejected or
 * failed file first passes its reason to the wrapper's own KivnChangeAttributeFileReason and is
 * then forwarded. The end point reads the outcome through getReasonFile(). The two wrappers differ
 * in their event types, in the modifying and modified events that only the initiator has, and in
 * the responder's extra call that shows failed files.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "foundation/rt/failure_detail.h"
#include "foundation/rt/reasons.h"
#include "node/kivn_failed_file_detail.h"
#include "node/kivn_single_operation_event_listener.h"
#include "operations/chattr/initiator/kivdi_chattr_types.h"
#include "operations/chattr/responder/kivdr_chattr_types.h"

namespace _kiv::node {

// The file reason a change-attribute run falls back on: the first reason stays until a failure
// arrives, and every later failure replaces it, so the run reports its last failed file.
class KivnChangeAttributeFileReason {
public:
    // The parameter does not hide the namespace of the same name: a lookup in front of :: skips
    // variables, so this calls the function in namespace reason and not itself.
    static bool isFailure(uint16_t reason) { return reason::isFailure(reason); }
    // Zero means nothing is recorded yet, so a result of 0 leaves the place open for the next one.
    // With 0x2C05 recorded, 0x0001 is no failure and 0x2C05 stays; 0xA003 is one and replaces it;
    // a 0x2C05 after that changes nothing.
    static uint16_t decide(uint16_t recorded, uint16_t reason) {
        return recorded == 0 || isFailure(reason) ? reason : recorded;
    }
    void update(uint16_t reason) {
        uint16_t recorded = value_.load();
        // When the exchange fails, compare_exchange_weak loads the current value into recorded, so
        // decide() runs again on what is really there. If one thread stores 0xA003 while another
        // holds 0 and brings 0x2C05, the second fails, sees 0xA003 and keeps it; a plain store
        // would lose the failure.
        while (!value_.compare_exchange_weak(recorded, decide(recorded, reason))) {
        }
    }
    // Returns 0 when no file result has arrived, and also when all of them had reason 0.
    uint16_t get() const { return value_.load(); }

private:
    std::atomic<uint16_t> value_ {0};
};

// In front of the caller's listener of the serving side's change-attribute modules.
class KivnChangeAttributeInitiatorEventListener
    : public KivnSingleOperationEventListener<::_kiv::driver::chattr::initiator::KivdiChangeAttributeEventListener,
                                              ::_kiv::driver::chattr::initiator::KivdiChangeAttributeEventListenerImpl> {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnChangeAttributeInitiatorEventListener";
    using Listener = ::_kiv::driver::chattr::initiator::KivdiChangeAttributeEventListener;
    using FileEvent = ::_kiv::driver::chattr::initiator::KivdiChangeAttributeFileEvent;
    using RunEvent = ::_kiv::driver::chattr::KivdChangeAttributeEvent;

    // LuzoStdException when it cannot be allocated.
    static KivnChangeAttributeInitiatorEventListener* createInstance(Listener* userListener, bool useUserOnly) {
        return _create<KivnChangeAttributeInitiatorEventListener>(userListener, useUserOnly);
    }
    using KivnSingleOperationEventListener::KivnSingleOperationEventListener;

    // A run event never touches reasonFile_, so the reason of a failed run does not show up in
    // getReasonFile().
    void onBegin(RunEvent& event) override { _forward(&Listener::onBegin, event); }
    void onCompleted(RunEvent& event) override { _forward(&Listener::onCompleted, event); }
    void onFailed(RunEvent& event) override { _forward(&Listener::onFailed, event); }
    void fileOnWaiting(FileEvent& event) override { _forward(&Listener::fileOnWaiting, event); }
    void fileOnAccepted(FileEvent& event) override { _forward(&Listener::fileOnAccepted, event); }
    void fileOnModifying(FileEvent& event) override { _forward(&Listener::fileOnModifying, event); }
    void fileOnModified(FileEvent& event) override { _forward(&Listener::fileOnModified, event); }
    void fileOnNotifying(FileEvent& event) override { _forward(&Listener::fileOnNotifying, event); }
    // Completed files count as results too: a reason that comes with a completed event is recorded
    // just like that of a rejected or failed one.
    void fileOnCompleted(FileEvent& event) override { _result(&Listener::fileOnCompleted, event); }
    void fileOnRejected(FileEvent& event) override { _result(&Listener::fileOnRejected, event); }
    void fileOnError(FileEvent& event) override { _result(&Listener::fileOnError, event); }
    uint16_t getReasonFile() const override { return reasonFile_.get(); }

private:
    // The member pointer lets the three result events share one path. The reason is recorded
    // before forwarding, so getReasonFile() already includes this file when the caller's listener
    // hears of it.
    void _result(void (Listener::*call)(FileEvent&), FileEvent& event) {
        reasonFile_.update(event.getReason());
        _forward(call, event);
    }

    // Belongs to one wrapper and is never reset, so a wrapper used for a second run would start
    // with the first run's reason.
    KivnChangeAttributeFileReason reasonFile_;
};

// The client module's twin.
class KivnChangeAttributeResponderEventListener
    : public KivnSingleOperationEventListener<::_kiv::driver::chattr::responder::KivdrChangeAttributeEventListener,
                                              ::_kiv::driver::chattr::responder::KivdrChangeAttributeEventListenerImpl> {
public:
    static constexpr const char* CLAZZ = "_kiv::node::KivnChangeAttributeResponderEventListener";
    using Listener = ::_kiv::driver::chattr::responder::KivdrChangeAttributeEventListener;
    using FileEvent = ::_kiv::driver::chattr::responder::KivdrChangeAttributeFileEvent;
    using RunEvent = ::_kiv::driver::chattr::KivdChangeAttributeEvent;

    static KivnChangeAttributeResponderEventListener* createInstance(Listener* userListener, bool useUserOnly) {
        return _create<KivnChangeAttributeResponderEventListener>(userListener, useUserOnly);
    }
    using KivnSingleOperationEventListener::KivnSingleOperationEventListener;

    void onBegin(RunEvent& event) override { _forward(&Listener::onBegin, event); }
    void onCompleted(RunEvent& event) override { _forward(&Listener::onCompleted, event); }
    void onFailed(RunEvent& event) override { _forward(&Listener::onFailed, event); }
    void fileOnWaiting(FileEvent& event) override { _forward(&Listener::fileOnWaiting, event); }
    void fileOnAccepted(FileEvent& event) override { _forward(&Listener::fileOnAccepted, event); }
    void fileOnNotifying(FileEvent& event) override { _forward(&Listener::fileOnNotifying, event); }
    void fileOnCompleted(FileEvent& event) override { _result(&Listener::fileOnCompleted, event); }
    void fileOnRejected(FileEvent& event) override { _result(&Listener::fileOnRejected, event); }
    void fileOnError(FileEvent& event) override { _result(&Listener::fileOnError, event); }
    uint16_t getReasonFile() const override { return reasonFile_.get(); }

private:
    // Works like the initiator's _result(), with the failed-file display between recording and
    // forwarding.
    void _result(void (Listener::*call)(FileEvent&), FileEvent& event) {
        reasonFile_.update(event.getReason());
        // The run reports its last failed file, and so does its last line; each earlier one is
        // shown as the next takes its place.
        kivnShowFailedFileReplaced(event.getReason(), reason::MODIFY_ATTRIBUTE_ERROR, "cannot modify file attribute of",
                                   event.getPath());
        // Comes last, so the caller's listener is told of the file only after its reason is
        // recorded and the display call is done.
        _forward(call, event);
    }

    KivnChangeAttributeFileReason reasonFile_;
};

}  // namespace _kiv::node
