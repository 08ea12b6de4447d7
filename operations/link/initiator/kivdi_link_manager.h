/*
 * Fits the shared serving-half manager template to link making by naming its types, its states and
 * its reporting hooks. The finder and the creator ask this manager for the options, the
 * destination and the access checks, and the creator tells it before and after each link is made.
 * Those two notices go to the base with a listener member to call. The base reaches the private
 * static hooks through friendship, and they read the finished entry, so the entry must be filled
 * in before it is reported.
 */
#pragma once

#include <cstdint>
#include <string>

#include "driver/kivd_operation_initiator_manager.h"
#include "operations/link/initiator/kivdi_link_types.h"
#include "operations/link/kivd_link_manager.h"

namespace _kiv::driver::link::session {
// Forward declarations are enough here, since the types struct merely names these classes;
// including their headers is left to the source.
class KivdLinkInitiatorSessionAdapter;
class KivdLinkSessionManager;
}  // namespace _kiv::driver::link::session

namespace _kiv::driver::link::initiator {

// Named ahead of its definition because the extern template declaration below takes it as an
// argument.
class KivdiLinkManager;

// The classes the shared serving-half manager works with.
struct KivdiLinkManagerTypes {
    using Base = ::_kiv::driver::link::KivdLinkManager;
    using File = KivdiLinkFile;
    using Source = KivdiLinkSource;
    using Destination = KivdiLinkDestination;
    using Properties = KivdiLinkProperties;
    using Event = KivdiLinkEvent;
    using FileEvent = KivdiLinkFileEvent;
    using EventListener = KivdiLinkEventListener;
    using EventListenerImpl = KivdiLinkEventListenerImpl;
    using OutputListener = KivdiLinkOutputListener;
    using OutputListenerImpl = KivdiLinkOutputListenerImpl;
    using Adapter = session::KivdLinkInitiatorSessionAdapter;
    using SessionManager = session::KivdLinkSessionManager;
    // A printf format with one %s: whoever formats it must pass exactly one C string.
    static constexpr const char* LOAD_DESTINATION_LINE = "load_dst %s";
};

}  // namespace _kiv::driver::link::initiator

// Instantiated once, in the source, where the session classes are complete.
extern template class ::_kiv::driver::KivdOperationInitiatorManager<
    ::_kiv::driver::link::initiator::KivdiLinkManager, ::_kiv::driver::link::initiator::KivdiLinkManagerTypes>;

namespace _kiv::driver::link::initiator {

// The coordinator of the serving half: the file table, the entry notifications with their
// records and counts, the destination, the access checks and the end of the operation.
class KivdiLinkManager
    : public ::_kiv::driver::KivdOperationInitiatorManager<KivdiLinkManager, KivdiLinkManagerTypes> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::initiator::KivdiLinkManager";

    // These are the base's own values under link names, so a state passed to _step here is one the
    // base already knows.
    static constexpr uint8_t STATE_CREATING_ = STATE_PERFORMING_;
    static constexpr uint8_t STATE_CREATED_ = STATE_PERFORMED_;

    KivdiLinkManager();
    ~KivdiLinkManager() override;

    void setCreatorState(::_kiv::driver::KivdModuleState* state) { _setPerformerState(state); }

    // Null is a normal argument: the finder and the creator pass it when the destination was not
    // dereferenced and is used as it stands.
    bool hasDestinationAsDirectory(::_kiv::_rt::KivFile* dereferenced);
    // The referent the access checks look at (the caller deletes it).
    ::_kiv::_rt::KivFile* createTargetToAcquire(::_kiv::_rt::KivFile& target, ::_kiv::_rt::KivFile* link);

    // The option getters read straight from properties_. The finder and the creator both branch on
    // them, so evaluation and creation follow the same options.
    bool isForce() const { return properties_.isForce(); }
    bool isInteractive() const { return properties_.isInteractive(); }
    bool isNoDereference() const { return properties_.isNoDereference(); }
    bool isSymbolic() const { return properties_.isSymbolic(); }
    bool isLogical() const { return properties_.isLogical(); }
    bool isPhysical() const { return properties_.isPhysical(); }
    bool getSymlinkTargetExpandRelativeToAbsolute() const {
        return properties_.getSymlinkTargetExpandRelativeToAbsolute();
    }
    // Links carry no file content, so this is fixed at false, and the count and size that go with
    // it stay 0.
    bool isNoApplicationIO() const { return false; }
    uint32_t getNoApplicationIONumberOfFiles() const { return 0; }
    uint64_t getNoApplicationIOFileSize() const { return 0; }

    // Called before any check of the creator has run, so a file announced here may still be
    // refused.
    void notifyFileCreating(KivdiLinkFile* entry) {
        _step(entry, STATE_CREATING_, &KivdiLinkEventListener::fileOnCreating);
    }
    // The entry must already hold its created flag and paths: the creator calls setCreated before
    // it comes here.
    void notifyFileCreated(KivdiLinkFile* entry) { _performed(entry, &KivdiLinkEventListener::fileOnCreated); }

private:
    // The base calls the private hooks below on this class by name, without virtual calls, and
    // needs friendship to reach them.
    friend KivdOperationInitiatorManager;
    static bool _isPerformed(const KivdiLinkFile& entry) { return entry.isCreated(); }
    static void _reportPerformed(KivdiLinkOutputListener& output, const KivdiLinkFile& entry) {
        output.onFileCreated(entry.getSourceIndex(), entry.getSequence(), entry.getPath(), entry.isCreated(),
                             entry.getTargetPath(), entry.getLinkPath(), entry.isSymbolic());
    }
    // Status "OK" and reason 0 are fixed here, so this hook fits entries that ended without a
    // refusal.
    static void _reportCompleted(KivdiLinkOutputListener& output, const KivdiLinkFile& entry) {
        output.onFileCompleted(entry.getSourceIndex(), entry.getSequence(), "OK", 0, entry.getPath(), entry.isCreated(),
                               entry.getTargetPath(), entry.getLinkPath(), entry.isSymbolic());
    }
};

}  // namespace _kiv::driver::link::initiator
