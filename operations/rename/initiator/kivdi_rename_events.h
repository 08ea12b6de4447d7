/*
 * Declares the events and listeners through which the serving half of a rename tells about each
 * file just before and just after it is renamed. Shared initiator templates bring the callbacks
 * common to all operations, and the rename adds its own two. The default listener only logs.
 */
#pragma once

#include <cstdint>
#include <string>

#include "driver/kivd_operation_initiator_listeners.h"
#include "driver/kivd_operation_responder_listeners.h"
#include "operations/rename/kivd_rename_event.h"

namespace _kiv::driver::rename::initiator {

// Adds nothing to the shared event; it is the type that KivdiRenameManagerTypes names as its
// Event.
class KivdiRenameEvent : public ::_kiv::driver::rename::KivdRenameEvent {};

class KivdiRenameFileEvent : public ::_kiv::driver::KivdOperationFileEvent {
public:
    virtual ~KivdiRenameFileEvent() = default;
    // Gives the base class's general performed flag its rename name.
    bool isRenamed() const { return _isPerformed(); }
};

// What the serving half tells about the operation and each of its files.
class KivdiRenameEventListener
    : public ::_kiv::driver::KivdOperationInitiatorEventListener<::_kiv::driver::rename::KivdRenameEventListener,
                                                                 KivdiRenameFileEvent> {
public:
    // The manager hands these two on as member pointers, so a changed signature has to fit there
    // too.
    virtual void fileOnRenaming(KivdiRenameFileEvent& event) = 0;
    virtual void fileOnRenamed(KivdiRenameFileEvent& event) = 0;
};

// The default: DEBUG lines only.
class KivdiRenameEventListenerImpl
    : public ::_kiv::driver::KivdOperationInitiatorEventListenerImpl<KivdiRenameEventListenerImpl,
                                                                     KivdiRenameEventListener,
                                                                     ::_kiv::driver::rename::KivdRenameEvent,
                                                                     KivdiRenameFileEvent> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::initiator::KivdiRenameEventListenerImpl";
    // Has the same places as the line of fileOnRenaming, %u and then %s; keep their order when the
    // text changes.
    static constexpr const char* NOTIFYING_LINE_ = "file_on_notifying %u, %s ...";

    void fileOnRenaming(KivdiRenameFileEvent& event) override;
    void fileOnRenamed(KivdiRenameFileEvent& event) override;
};

}  // namespace _kiv::driver::rename::initiator
