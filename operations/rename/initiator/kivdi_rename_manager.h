/*
 * Defines the coordinator of the serving half of a rename by filling the shared manager template
 * with the rename's own classes. The template does the general work and calls back into the
 * private static functions for what only a rename can report. The invoker announces an entry with
 * notifyFileRenaming before it looks at the paths, and calls notifyFileRenamed once the file has
 * been moved.
 */
#pragma once

#include <cstdint>
#include <string>

#include "driver/kivd_operation_initiator_manager.h"
#include "operations/rename/initiator/kivdi_rename_types.h"
#include "operations/rename/kivd_rename_manager.h"

namespace _kiv::driver::rename::session {
// The aliases below need only the names, which keeps the session headers out of this one.
class KivdRenameInitiatorSessionAdapter;
class KivdRenameSessionManager;
}  // namespace _kiv::driver::rename::session

namespace _kiv::driver::rename::initiator {

// Named early because the extern template below takes it as an argument before it is defined.
class KivdiRenameManager;

// The classes the shared serving-half manager works with.
struct KivdiRenameManagerTypes {
    using Base = ::_kiv::driver::rename::KivdRenameManager;
    using File = KivdiRenameFile;
    using Source = KivdiRenameSource;
    using Destination = KivdiRenameDestination;
    using Properties = KivdiRenameProperties;
    using Event = KivdiRenameEvent;
    using FileEvent = KivdiRenameFileEvent;
    using EventListener = KivdiRenameEventListener;
    using EventListenerImpl = KivdiRenameEventListenerImpl;
    using OutputListener = KivdiRenameOutputListener;
    using OutputListenerImpl = KivdiRenameOutputListenerImpl;
    using Adapter = session::KivdRenameInitiatorSessionAdapter;
    using SessionManager = session::KivdRenameSessionManager;
    static constexpr const char* LOAD_DESTINATION_LINE = "load_dest %s";
};

}  // namespace _kiv::driver::rename::initiator

// Instantiated once, in the source, where the session classes are complete.
extern template class ::_kiv::driver::KivdOperationInitiatorManager<
    ::_kiv::driver::rename::initiator::KivdiRenameManager, ::_kiv::driver::rename::initiator::KivdiRenameManagerTypes>;

namespace _kiv::driver::rename::initiator {

// The coordinator of the serving half: the file table, the entry notifications with their
// records and counts, the destination and the end of the operation.
class KivdiRenameManager
    : public ::_kiv::driver::KivdOperationInitiatorManager<KivdiRenameManager, KivdiRenameManagerTypes> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::initiator::KivdiRenameManager";

    // Other names for the shared states with the same values, not additional states.
    static constexpr uint8_t STATE_RENAMING_ = STATE_PERFORMING_;
    static constexpr uint8_t STATE_RENAMED_ = STATE_PERFORMED_;

    KivdiRenameManager();
    ~KivdiRenameManager() override;

    // The invoker is what the shared manager knows as the performer.
    void setRenameInvokerState(::_kiv::driver::KivdModuleState* state) { _setPerformerState(state); }

    bool hasDestinationAsDirectory();
    bool isNoOverwrite() const { return properties_.isNoOverwrite(); }

    void notifyFileRenaming(KivdiRenameFile* entry) {
        _step(entry, STATE_RENAMING_, &KivdiRenameEventListener::fileOnRenaming);
    }
    // setRenamed() has to run on the entry first, because the report reads the renamed flag and
    // both paths from it.
    void notifyFileRenamed(KivdiRenameFile* entry) { _performed(entry, &KivdiRenameEventListener::fileOnRenamed); }

private:
    // Lets the template call the private functions below.
    friend KivdOperationInitiatorManager;
    static bool _isPerformed(const KivdiRenameFile& entry) { return entry.isRenamed(); }
    static void _reportPerformed(KivdiRenameOutputListener& output, const KivdiRenameFile& entry) {
        output.onFileRenamed(entry.getSourceIndex(), entry.getSequence(), entry.getPath(), entry.isRenamed(),
                             entry.getFromPath(), entry.getToPath());
    }
    // Speaks for an entry that ended well: the result OK and the reason 0 are fixed here and not
    // read from the entry.
    static void _reportCompleted(KivdiRenameOutputListener& output, const KivdiRenameFile& entry) {
        output.onFileCompleted(entry.getSourceIndex(), entry.getSequence(), "OK", 0, entry.getPath(), entry.isRenamed(),
                               entry.getFromPath(), entry.getToPath());
    }
};

}  // namespace _kiv::driver::rename::initiator
