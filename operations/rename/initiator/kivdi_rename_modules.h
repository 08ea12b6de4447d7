#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "driver/kivd_operation_file.h"
#include "driver/kivd_operation_initiator_modules.h"
#include "driver/kivd_worker.h"
#include "operations/rename/initiator/kivdi_rename_manager.h"
#include "operations/rename/kivd_rename_event.h"

namespace _kiv::driver::rename::session {
class KivdRenameInitiatorSessionAdapter;
}  // namespace _kiv::driver::rename::session

namespace _kiv::driver::rename::initiator {
class KivdiRenameFileFinder;
class KivdiRenameRenameInvoker;
}  // namespace _kiv::driver::rename::initiator

// Instantiated once, in the source, where the session adapter is complete.
extern template class ::_kiv::driver::KivdOperationFileFinder<
    ::_kiv::driver::rename::initiator::KivdiRenameFileFinder, ::_kiv::driver::KivdStateWorker<>,
    ::_kiv::driver::rename::initiator::KivdiRenameFile, ::_kiv::driver::rename::initiator::KivdiRenameSource,
    ::_kiv::driver::rename::initiator::KivdiRenameManager, false>;
extern template class ::_kiv::driver::KivdOperationFileRequester<
    ::_kiv::driver::KivdStateWorker<>, ::_kiv::driver::KivdWorkerModuleState,
    ::_kiv::driver::rename::initiator::KivdiRenameFile, ::_kiv::driver::rename::initiator::KivdiRenameManager,
    ::_kiv::driver::rename::session::KivdRenameInitiatorSessionAdapter>;
extern template class ::_kiv::driver::KivdOperationFilePerformer<
    ::_kiv::driver::rename::initiator::KivdiRenameRenameInvoker, ::_kiv::driver::KivdStateWorker<>,
    ::_kiv::driver::rename::initiator::KivdiRenameFile, ::_kiv::driver::rename::initiator::KivdiRenameManager,
    ::_kiv::driver::rename::session::KivdRenameInitiatorSessionAdapter>;

namespace _kiv::driver::rename::initiator {

// Module 1: takes the sources and turns each file into a rename record.
class KivdiRenameFileFinder
    : public ::_kiv::driver::KivdOperationFileFinder<KivdiRenameFileFinder, ::_kiv::driver::KivdStateWorker<>,
                                                     KivdiRenameFile, KivdiRenameSource, KivdiRenameManager, false> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::initiator::KivdiRenameFileFinder";
    static constexpr uint8_t MODULE_ = 1;

    KivdiRenameFileFinder()
        : KivdOperationFileFinder(MODULE_, CLAZZ, "_kiv::driver::rename::initiator::KivdiRenameFileFinder_thread") {}
    ~KivdiRenameFileFinder() override;

    // The next record (the caller owns it), or null when no source is left for now.
    KivdiRenameFile* _createNextFileToRename();
    // The record of one file; a non-zero `refusal` decides its reason without looking further.
    KivdiRenameFile* _createNextFile(const std::string& specifier, ::_kiv::_rt::KivFile& file, uint32_t sourceIndex,
                                     uint16_t refusal = 0);

private:
    friend KivdOperationFileFinder;
    // Every source is made absolute.
    bool _keepsRelative() const { return false; }
    ::_kiv::_rt::KivFile* _createReferent(::_kiv::_rt::KivFile& file, ::_kiv::_rt::KivFile& target);
};

// Module 2: one confirm request and, after the rename, one notify request per record, and the
// client's answers.
class KivdiRenameFileRequester
    : public ::_kiv::driver::KivdOperationFileRequester<::_kiv::driver::KivdStateWorker<>,
                                                        ::_kiv::driver::KivdWorkerModuleState, KivdiRenameFile,
                                                        KivdiRenameManager, session::KivdRenameInitiatorSessionAdapter> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::initiator::KivdiRenameFileRequester";
    static constexpr uint8_t MODULE_ = 2;

    KivdiRenameFileRequester();
    ~KivdiRenameFileRequester() override;

    void setInvokerState(::_kiv::driver::KivdModuleState* state) { _setPerformerState(state); }
    ::_kiv::driver::KivdOperationFileQueue& getFilesOnRenamePerformed() { return _getFilesOnPerformed(); }
};

// Module 3: renames each accepted file.
class KivdiRenameRenameInvoker
    : public ::_kiv::driver::KivdOperationFilePerformer<KivdiRenameRenameInvoker, ::_kiv::driver::KivdStateWorker<>,
                                                        KivdiRenameFile, KivdiRenameManager,
                                                        session::KivdRenameInitiatorSessionAdapter> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::initiator::KivdiRenameRenameInvoker";
    static constexpr uint8_t MODULE_ = 3;

    KivdiRenameRenameInvoker()
        : KivdOperationFilePerformer(MODULE_, CLAZZ,
                                     "_kiv::driver::rename::initiator::KivdiRenameRenameInvoker_thread") {}
    ~KivdiRenameRenameInvoker() override;

    void setFileQueueOnRenamePerformed(::_kiv::driver::KivdOperationFileQueue* queue) {
        _setFileQueueOnPerformed(queue);
    }

    // Renames the record's file; the record then goes on to the notify exchange or is rejected.
    void _renameFile(KivdiRenameFile* entry);

private:
    friend KivdOperationFilePerformer;
    void _performFile(KivdiRenameFile* entry) { _renameFile(entry); }
    uint16_t _renameFileToDirectory(KivdiRenameFile* entry);
    uint16_t _renameFileToFile(KivdiRenameFile* entry);
    uint16_t _acquire(::_kiv::_rt::KivFile& from, ::_kiv::_rt::KivFile& to);
    uint16_t _rename(KivdiRenameFile* entry, ::_kiv::_rt::KivFile& from, ::_kiv::_rt::KivFile& to);
    bool _move(::_kiv::_rt::KivFile& from, ::_kiv::_rt::KivFile& to);
    uint16_t _acquireOverwrite(::_kiv::_rt::KivFile& to);
    void _handleRenamePerformed(KivdiRenameFile* entry, ::_kiv::_rt::KivFile& from, ::_kiv::_rt::KivFile& to);

    // Device and inode of what this run renamed files to; only the invoker's thread reads it.
    std::set<std::pair<dev_t, ino_t>> renamedTo_;
};

}  // namespace _kiv::driver::rename::initiator
