#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "driver/kivd_input_file_list.h"
#include "driver/kivd_operation_file.h"
#include "driver/kivd_wildcards_filename_filter.h"
#include "driver/kivd_worker.h"
#include "driver/rename/kivd_rename_event.h"

namespace _kiv::driver::rename::session {
class KivdRenameInitiatorSessionAdapter;
}  // namespace _kiv::driver::rename::session

namespace _kiv::driver::rename::initiator {

class KivdiRenameFile;
class KivdiRenameManager;
class KivdiRenameSource;

// Module 1: takes the sources and turns each file into a rename record.
class KivdiRenameFileFinder : public ::_kiv::driver::KivdStateWorker<> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::initiator::KivdiRenameFileFinder";
    static constexpr uint8_t MODULE_ = 1;

    KivdiRenameFileFinder()
        : KivdStateWorker(MODULE_, CLAZZ, "_kiv::driver::rename::initiator::KivdiRenameFileFinder_thread") {}
    ~KivdiRenameFileFinder() override;

    void setManager(KivdiRenameManager* manager);
    void setFilesOnWaiting(::_kiv::driver::KivdOperationFileQueue* queue);
    void setup();
    // A later source; KivdException (thrown by another reason) once the list is closed.
    void notifySource(const std::string& text);
    void notifySourceFinished() { sources_.finishSupply(); }

    // The next record (the caller owns it), or null when no source is left for now.
    KivdiRenameFile* _createNextFileToRename();
    // The record of one file; a non-zero `refusal` decides its reason without looking further.
    KivdiRenameFile* _createNextFile(const std::string& specifier, ::_kiv::_rt::KivFile& file, uint32_t sourceIndex,
                                     uint16_t refusal = 0);

protected:
    uint8_t _step() override;
    uint8_t _onAborted() override;

private:
    KivdiRenameManager* _manager() const;
    KivdiRenameSource* _setupMakeEntry(const std::string& text, uint32_t index);
    KivdiRenameFile* _createNextFileFromFilter();
    uint16_t _validateOutOfDocumentPoints(::_kiv::_rt::KivFile& file, ::_kiv::_rt::KivFile& target);
    bool _offerFileForAccepted(KivdiRenameFile* entry);

    ::_kiv::driver::KivdInputFileList sources_;
    ::_kiv::driver::KivdWildcardsFilenameFilter filter_;
    KivdiRenameSource* wildcardSource_ = nullptr;
    KivdiRenameManager* manager_ = nullptr;
    ::_kiv::driver::KivdOperationFileQueue* waiting_ = nullptr;
    std::unique_ptr<KivdiRenameFile> notPut_;
    KivdiRenameFile* notOffered_ = nullptr;
};

// Module 2: one confirm request and, after the rename, one notify request per record, and the
// client's answers.
class KivdiRenameFileRequester : public ::_kiv::driver::KivdStateWorker<> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::initiator::KivdiRenameFileRequester";
    static constexpr uint8_t MODULE_ = 2;

    KivdiRenameFileRequester();
    ~KivdiRenameFileRequester() override;

    void setSessionInitiator(session::KivdRenameInitiatorSessionAdapter* adapter);
    void setManager(KivdiRenameManager* manager);
    void setFinderState(::_kiv::driver::KivdModuleState* state);
    void setInvokerState(::_kiv::driver::KivdModuleState* state);
    ::_kiv::driver::KivdOperationFileQueue& getFilesOnWaiting() { return waiting_; }
    ::_kiv::driver::KivdOperationFileQueue& getFilesOnAccepted() { return accepted_; }
    ::_kiv::driver::KivdOperationFileQueue& getFilesOnRenamePerformed() { return renamePerformed_; }
    ::_kiv::driver::KivdWorkerModuleState& getStateConfirming() { return confirming_; }
    ::_kiv::driver::KivdWorkerModuleState& getStateNotifying() { return notifying_; }
    void setup();
    // KivdException (reason 0) for a sequence in neither exchange.
    void notifyFileResponse(uint32_t sequence, uint16_t reason);
    void notifyBlockSize(uint32_t size);

protected:
    uint8_t _step() override;
    uint8_t _onAborted() override;
    void _onFirstStep() override;

private:
    session::KivdRenameInitiatorSessionAdapter* _adapter() const;
    KivdiRenameManager* _manager() const;
    void _confirm(KivdiRenameFile* entry);
    void _notify(KivdiRenameFile* entry);
    void _putInto(::_kiv::driver::KivdOperationFileMap& map, KivdiRenameFile* entry);
    void _offerConfirm(KivdiRenameFile* entry, uint16_t reason);
    void _offerNotify(KivdiRenameFile* entry, uint16_t reason);
    void _throwWhenAborting() const;

    ::_kiv::driver::KivdWorkerModuleState confirming_;
    ::_kiv::driver::KivdWorkerModuleState notifying_;
    ::_kiv::driver::KivdOperationFileQueue waiting_;
    ::_kiv::driver::KivdOperationFileMap confirmation_;
    ::_kiv::driver::KivdOperationFileQueue accepted_;
    ::_kiv::driver::KivdOperationFileQueue renamePerformed_;
    ::_kiv::driver::KivdOperationFileMap notification_;
    session::KivdRenameInitiatorSessionAdapter* adapter_ = nullptr;
    KivdiRenameManager* manager_ = nullptr;
    ::_kiv::driver::KivdModuleState* finderState_ = nullptr;
    ::_kiv::driver::KivdModuleState* invokerState_ = nullptr;
    std::atomic<uint32_t> blockSize_ {0};
    std::atomic<bool> blockSizeNew_ {false};
};

// Module 3: renames each accepted file.
class KivdiRenameRenameInvoker : public ::_kiv::driver::KivdStateWorker<> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::rename::initiator::KivdiRenameRenameInvoker";
    static constexpr uint8_t MODULE_ = 3;

    KivdiRenameRenameInvoker()
        : KivdStateWorker(MODULE_, CLAZZ, "_kiv::driver::rename::initiator::KivdiRenameRenameInvoker_thread") {}
    ~KivdiRenameRenameInvoker() override;

    void setSessionInitiator(session::KivdRenameInitiatorSessionAdapter* adapter);
    void setManager(KivdiRenameManager* manager);
    void setFileQueueOnAccepted(::_kiv::driver::KivdOperationFileQueue* queue);
    void setFileQueueOnRenamePerformed(::_kiv::driver::KivdOperationFileQueue* queue);
    void setRequesterStateConfirming(::_kiv::driver::KivdModuleState* state);
    void setup() {}

    // Renames the record's file; the record then goes on to the notify exchange or is rejected.
    void _renameFile(KivdiRenameFile* entry);

protected:
    uint8_t _step() override;
    uint8_t _onAborted() override;

private:
    session::KivdRenameInitiatorSessionAdapter* _adapter() const;
    KivdiRenameManager* _manager() const;
    uint16_t _renameFileToDirectory(KivdiRenameFile* entry);
    uint16_t _renameFileToFile(KivdiRenameFile* entry);
    uint16_t _acquire(::_kiv::_rt::KivFile& from, ::_kiv::_rt::KivFile& to);
    uint16_t _rename(KivdiRenameFile* entry, ::_kiv::_rt::KivFile& from, ::_kiv::_rt::KivFile& to);
    uint16_t _renameOverNonDirectory(KivdiRenameFile* entry, ::_kiv::_rt::KivFile& from, ::_kiv::_rt::KivFile& to);
    uint16_t _acquireOverwrite(::_kiv::_rt::KivFile& to);
    void _handleRenamePerformed(KivdiRenameFile* entry, ::_kiv::_rt::KivFile& from, ::_kiv::_rt::KivFile& to);
    void _handleRenameAbort(KivdiRenameFile* entry, uint16_t reason);

    session::KivdRenameInitiatorSessionAdapter* adapter_ = nullptr;
    KivdiRenameManager* manager_ = nullptr;
    ::_kiv::driver::KivdOperationFileQueue* accepted_ = nullptr;
    ::_kiv::driver::KivdOperationFileQueue* renamePerformed_ = nullptr;
    ::_kiv::driver::KivdModuleState* confirming_ = nullptr;
};

}  // namespace _kiv::driver::rename::initiator
