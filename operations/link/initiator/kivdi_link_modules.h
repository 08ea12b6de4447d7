#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "driver/kivd_operation_file.h"
#include "driver/kivd_operation_initiator_modules.h"
#include "operations/link/initiator/kivdi_link_manager.h"
#include "operations/link/kivd_link_worker.h"

namespace _kiv::driver::link::session {
class KivdLinkInitiatorSessionAdapter;
}  // namespace _kiv::driver::link::session

namespace _kiv::driver::link::initiator {
class KivdiLinkFileFinder;
class KivdiLinkLinkCreator;
}  // namespace _kiv::driver::link::initiator

// Instantiated once, in the source, where the session adapter is complete.
extern template class ::_kiv::driver::KivdOperationFileFinder<
    ::_kiv::driver::link::initiator::KivdiLinkFileFinder, ::_kiv::driver::link::KivdLinkWorker,
    ::_kiv::driver::link::initiator::KivdiLinkFile, ::_kiv::driver::link::initiator::KivdiLinkSource,
    ::_kiv::driver::link::initiator::KivdiLinkManager, true>;
extern template class ::_kiv::driver::KivdOperationFileRequester<
    ::_kiv::driver::link::KivdLinkWorker, ::_kiv::driver::link::KivdLinkModuleState,
    ::_kiv::driver::link::initiator::KivdiLinkFile, ::_kiv::driver::link::initiator::KivdiLinkManager,
    ::_kiv::driver::link::session::KivdLinkInitiatorSessionAdapter>;
extern template class ::_kiv::driver::KivdOperationFilePerformer<
    ::_kiv::driver::link::initiator::KivdiLinkLinkCreator, ::_kiv::driver::link::KivdLinkWorker,
    ::_kiv::driver::link::initiator::KivdiLinkFile, ::_kiv::driver::link::initiator::KivdiLinkManager,
    ::_kiv::driver::link::session::KivdLinkInitiatorSessionAdapter>;

namespace _kiv::driver::link::initiator {

// Module 1: takes the targets and turns each into a link file entry.
class KivdiLinkFileFinder
    : public ::_kiv::driver::KivdOperationFileFinder<KivdiLinkFileFinder, ::_kiv::driver::link::KivdLinkWorker,
                                                     KivdiLinkFile, KivdiLinkSource, KivdiLinkManager, true> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::initiator::KivdiLinkFileFinder";
    static constexpr uint8_t MODULE_ = 1;

    KivdiLinkFileFinder()
        : KivdOperationFileFinder(MODULE_, CLAZZ, "_kiv::driver::link::initiator::KivdiLinkFileFinder_thread") {}
    ~KivdiLinkFileFinder() override;

    // The next entry (the caller owns it), or null when no target is left for now.
    KivdiLinkFile* _createNextFileToLink();
    // The evaluation of one target; a non-zero `refusal` refuses the entry with it.
    KivdiLinkFile* _createNextFile(const std::string& specifier, ::_kiv::_rt::KivFile& target, uint32_t sourceIndex,
                                   uint16_t refusal = 0);

private:
    friend KivdOperationFileFinder;
    // A symbolic link keeps a relative target as given.
    bool _keepsRelative() const;
    ::_kiv::_rt::KivFile* _createReferent(::_kiv::_rt::KivFile& target, ::_kiv::_rt::KivFile& link);
    // The symbolic link's content or the hard link's source the creator will use (the caller owns it).
    ::_kiv::_rt::KivFile* _createContentOrSource(::_kiv::_rt::KivFile& target);
};

// Module 2: one confirm request and, after creation, one notify request per entry, and the
// client's answers.
class KivdiLinkFileRequester
    : public ::_kiv::driver::KivdOperationFileRequester<::_kiv::driver::link::KivdLinkWorker, KivdLinkModuleState,
                                                        KivdiLinkFile, KivdiLinkManager,
                                                        session::KivdLinkInitiatorSessionAdapter> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::initiator::KivdiLinkFileRequester";
    static constexpr uint8_t MODULE_ = 2;

    KivdiLinkFileRequester();
    ~KivdiLinkFileRequester() override;

    void setCreatorState(::_kiv::driver::KivdModuleState* state) { _setPerformerState(state); }
    ::_kiv::driver::KivdOperationFileQueue& getFilesOnCreationPerformed() { return _getFilesOnPerformed(); }
};

// Module 3: makes each accepted link.
class KivdiLinkLinkCreator
    : public ::_kiv::driver::KivdOperationFilePerformer<KivdiLinkLinkCreator, ::_kiv::driver::link::KivdLinkWorker,
                                                        KivdiLinkFile, KivdiLinkManager,
                                                        session::KivdLinkInitiatorSessionAdapter> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::initiator::KivdiLinkLinkCreator";
    static constexpr uint8_t MODULE_ = 3;

    KivdiLinkLinkCreator()
        : KivdOperationFilePerformer(MODULE_, CLAZZ, "_kiv::driver::link::initiator::KivdiLinkLinkCreator_thread") {}
    ~KivdiLinkLinkCreator() override;

    void setFileQueueOnCreationPerformed(::_kiv::driver::KivdOperationFileQueue* queue) {
        _setFileQueueOnPerformed(queue);
    }

    // Makes the entry's link; the entry then goes on to the notify exchange or is rejected.
    void _createLink(KivdiLinkFile* entry);

private:
    friend KivdOperationFilePerformer;
    void _performFile(KivdiLinkFile* entry) { _createLink(entry); }
    uint16_t _createSymlinkToDir(KivdiLinkFile* entry, ::_kiv::_rt::KivFile& dir);
    uint16_t _createSymlinkToFile(KivdiLinkFile* entry, ::_kiv::_rt::KivFile& link);
    uint16_t _createLinkToDir(KivdiLinkFile* entry, ::_kiv::_rt::KivFile& dir);
    uint16_t _createLinkToFile(KivdiLinkFile* entry, ::_kiv::_rt::KivFile& link);
    uint16_t _checkDirectory(::_kiv::_rt::KivFile& dir);
    uint16_t _checkLinkName(KivdiLinkFile* entry, ::_kiv::_rt::KivFile& link);
    uint16_t _checkUncovered(KivdiLinkFile* entry, ::_kiv::_rt::KivFile& link);
    uint16_t _checkTrailingSeparator(::_kiv::_rt::KivFile& link);
    uint16_t _makeSymlink(KivdiLinkFile* entry, ::_kiv::_rt::KivFile& content, ::_kiv::_rt::KivFile& link);
    uint16_t _makeLink(KivdiLinkFile* entry, ::_kiv::_rt::KivFile& link);
    uint16_t _acquire(::_kiv::_rt::KivFile& content, ::_kiv::_rt::KivFile& link);
    uint16_t _checkPrevious(KivdiLinkFile* entry, ::_kiv::_rt::KivFile& link,
                            std::unique_ptr<::_kiv::_rt::KivFile>& aside);
    uint16_t _replacePrevious(::_kiv::_rt::KivFile& aside, ::_kiv::_rt::KivFile& link);
    void _handleCreationPerformed(KivdiLinkFile* entry, ::_kiv::_rt::KivFile& content, ::_kiv::_rt::KivFile& link,
                                  bool symbolic);

    // The resolved names of the hard links this run made; only the creator's thread reads it.
    std::set<std::string> createdHardLinks_;
};

}  // namespace _kiv::driver::link::initiator
