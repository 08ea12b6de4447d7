#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "driver/kivd_input_file_list.h"
#include "driver/kivd_operation_file.h"
#include "driver/kivd_wildcards_filename_filter.h"
#include "driver/kivd_operation_worker.h"

namespace _kiv::driver::link::session {
class KivdLinkInitiatorSessionAdapter;
}  // namespace _kiv::driver::link::session

namespace _kiv::driver::link::initiator {

class KivdiLinkFile;
class KivdiLinkManager;
class KivdiLinkSource;

// Module 1: takes the targets and turns each into a link file entry.
class KivdiLinkFileFinder : public ::_kiv::driver::KivdOperationWorker {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::initiator::KivdiLinkFileFinder";
    static constexpr uint8_t MODULE_ = 1;

    KivdiLinkFileFinder()
        : KivdOperationWorker(MODULE_, CLAZZ, "_kiv::driver::link::initiator::KivdiLinkFileFinder_thread") {}
    ~KivdiLinkFileFinder() override;

    void setManager(KivdiLinkManager* manager);
    void setFilesOnWaiting(::_kiv::driver::KivdOperationFileQueue* queue);
    void setup();
    // A later target; KivdException (thrown by another reason) once the list is closed.
    void notifySource(const std::string& text);
    void notifySourceFinished() { sources_.finishSupply(); }

    // The next entry (the caller owns it), or null when no target is left for now.
    KivdiLinkFile* _createNextFileToLink();
    // The evaluation of one target; a non-zero `refusal` refuses the entry with it.
    KivdiLinkFile* _createNextFile(const std::string& specifier, ::_kiv::_rt::KivFile& target, uint32_t sourceIndex,
                                   uint16_t refusal = 0);

protected:
    uint8_t _step() override;
    uint8_t _onAborted() override;

private:
    KivdiLinkManager* _manager() const;
    KivdiLinkSource* _setupMakeEntry(const std::string& text, uint32_t index);
    KivdiLinkFile* _createNextFileFromFilter();
    uint16_t _validateOutOfDocumentPoints(::_kiv::_rt::KivFile& target, ::_kiv::_rt::KivFile& link);
    bool _offerFileForAccepted(KivdiLinkFile* entry);

    ::_kiv::driver::KivdInputFileList sources_;
    ::_kiv::driver::KivdWildcardsFilenameFilter filter_;
    KivdiLinkSource* wildcardSource_ = nullptr;
    std::string cutPrefix_;
    KivdiLinkManager* manager_ = nullptr;
    ::_kiv::driver::KivdOperationFileQueue* waiting_ = nullptr;
    std::unique_ptr<KivdiLinkFile> notPut_;
    KivdiLinkFile* notOffered_ = nullptr;
};

// Module 2: one confirm request and, after creation, one notify request per entry, and the
// client's answers.
class KivdiLinkFileRequester : public ::_kiv::driver::KivdOperationWorker {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::initiator::KivdiLinkFileRequester";
    static constexpr uint8_t MODULE_ = 2;

    KivdiLinkFileRequester();
    ~KivdiLinkFileRequester() override;

    void setSessionInitiator(session::KivdLinkInitiatorSessionAdapter* adapter);
    void setManager(KivdiLinkManager* manager);
    void setFinderState(::_kiv::driver::KivdModuleState* state);
    void setCreatorState(::_kiv::driver::KivdModuleState* state);
    ::_kiv::driver::KivdOperationFileQueue& getFilesOnWaiting() { return waiting_; }
    ::_kiv::driver::KivdOperationFileQueue& getFilesOnAccepted() { return accepted_; }
    ::_kiv::driver::KivdOperationFileQueue& getFilesOnCreationPerformed() { return creationPerformed_; }
    KivdOperationModuleState& getStateConfirming() { return confirming_; }
    KivdOperationModuleState& getStateNotifying() { return notifying_; }
    void setup();
    // KivdException (reason 0) for a sequence in neither exchange.
    void notifyFileResponse(uint32_t sequence, uint16_t reason);
    void notifyBlockSize(uint32_t size);

protected:
    uint8_t _step() override;
    uint8_t _onAborted() override;
    void _onFirstStep() override;

private:
    session::KivdLinkInitiatorSessionAdapter* _adapter() const;
    KivdiLinkManager* _manager() const;
    void _confirm(KivdiLinkFile* entry);
    void _notify(KivdiLinkFile* entry);
    void _putInto(::_kiv::driver::KivdOperationFileMap& map, KivdiLinkFile* entry);
    void _offerConfirm(KivdiLinkFile* entry, uint16_t reason);
    void _offerNotify(KivdiLinkFile* entry, uint16_t reason);
    void _throwWhenAborting() const;

    KivdOperationModuleState confirming_;
    KivdOperationModuleState notifying_;
    ::_kiv::driver::KivdOperationFileQueue waiting_;
    ::_kiv::driver::KivdOperationFileMap confirmation_;
    ::_kiv::driver::KivdOperationFileQueue accepted_;
    ::_kiv::driver::KivdOperationFileQueue creationPerformed_;
    ::_kiv::driver::KivdOperationFileMap notification_;
    session::KivdLinkInitiatorSessionAdapter* adapter_ = nullptr;
    KivdiLinkManager* manager_ = nullptr;
    ::_kiv::driver::KivdModuleState* finderState_ = nullptr;
    ::_kiv::driver::KivdModuleState* creatorState_ = nullptr;
    std::atomic<uint32_t> blockSize_ {0};
    std::atomic<bool> blockSizeNew_ {false};
};

// Module 3: makes each accepted link.
class KivdiLinkLinkCreator : public ::_kiv::driver::KivdOperationWorker {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::link::initiator::KivdiLinkLinkCreator";
    static constexpr uint8_t MODULE_ = 3;

    KivdiLinkLinkCreator()
        : KivdOperationWorker(MODULE_, CLAZZ, "_kiv::driver::link::initiator::KivdiLinkLinkCreator_thread") {}
    ~KivdiLinkLinkCreator() override;

    void setSessionInitiator(session::KivdLinkInitiatorSessionAdapter* adapter);
    void setManager(KivdiLinkManager* manager);
    void setFileQueueOnAccepted(::_kiv::driver::KivdOperationFileQueue* queue);
    void setFileQueueOnCreationPerformed(::_kiv::driver::KivdOperationFileQueue* queue);
    void setRequesterStateConfirming(::_kiv::driver::KivdModuleState* state);
    void setup() {}

    // Makes the entry's link; the entry then goes on to the notify exchange or is rejected.
    void _createLink(KivdiLinkFile* entry);

protected:
    uint8_t _step() override;
    uint8_t _onAborted() override;

private:
    session::KivdLinkInitiatorSessionAdapter* _adapter() const;
    KivdiLinkManager* _manager() const;
    uint16_t _createSymlinkToDir(KivdiLinkFile* entry, ::_kiv::_rt::KivFile& dir);
    uint16_t _createSymlinkToFile(KivdiLinkFile* entry, ::_kiv::_rt::KivFile& link);
    uint16_t _createLinkToDir(KivdiLinkFile* entry, ::_kiv::_rt::KivFile& dir);
    uint16_t _createLinkToFile(KivdiLinkFile* entry, ::_kiv::_rt::KivFile& link);
    uint16_t _checkDirectory(::_kiv::_rt::KivFile& dir);
    uint16_t _checkLinkName(KivdiLinkFile* entry, ::_kiv::_rt::KivFile& link);
    uint16_t _checkUncovered(KivdiLinkFile* entry, ::_kiv::_rt::KivFile& link);
    uint16_t _makeSymlink(KivdiLinkFile* entry, ::_kiv::_rt::KivFile& content, ::_kiv::_rt::KivFile& link);
    uint16_t _makeLink(KivdiLinkFile* entry, ::_kiv::_rt::KivFile& link);
    uint16_t _acquire(::_kiv::_rt::KivFile& content, ::_kiv::_rt::KivFile& link);
    uint16_t _deletePrevious(::_kiv::_rt::KivFile& link);
    void _handleCreationPerformed(KivdiLinkFile* entry, ::_kiv::_rt::KivFile& content, ::_kiv::_rt::KivFile& link,
                                  bool symbolic);
    void _handleCreationAbort(KivdiLinkFile* entry, uint16_t reason);

    session::KivdLinkInitiatorSessionAdapter* adapter_ = nullptr;
    KivdiLinkManager* manager_ = nullptr;
    ::_kiv::driver::KivdOperationFileQueue* accepted_ = nullptr;
    ::_kiv::driver::KivdOperationFileQueue* creationPerformed_ = nullptr;
    ::_kiv::driver::KivdModuleState* confirming_ = nullptr;
};

}  // namespace _kiv::driver::link::initiator
