#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/kivd_operation_file.h"
#include "driver/kivd_worker.h"
#include "foundation/rt/reasons.h"
#include "transfer/kivdt_file_map.h"
#include "transfer/responder/kivdtr_delayed_deletion_list.h"
#include "transfer/responder/kivdtr_held_directories.h"
#include "transfer/responder/kivdtr_statistics.h"

namespace _kiv::driver::transfer::session {
class KivpSessionResponder_;
}  // namespace _kiv::driver::transfer::session

namespace _kiv::driver::transfer::responder {

class KivdtrDestinationTree;
class KivdtrManager;
class KivdtrSyncFile;

// Module 6 of the receiving side: deletes (or, in compatibility mode with backups, backs up) every
// destination entry the sending side reported missing at its sources. Under delete-delay the
// entries are first collected in the delayed deletion list and deleted once every other module
// has finished.
//
// Every deletion goes through the destination tree by the entry's specifier, and the document
// area is asked right before it: nothing outside the destination is ever removed, whatever the
// peer answered or a stored record says.
class KivdtrFileSyncDeleter : public ::_kiv::driver::KivdWorker {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrFileSyncDeleter";
    static constexpr const char* THREAD_NAME_ = "_kiv::driver::transfer::responder::KivdtrFileSyncDeleter_thread";
    static constexpr unsigned char MODULE_NUMBER_ = 6;
    static constexpr size_t QUEUE_CAPACITY_ = 10000;
    static constexpr uint32_t QUEUE_WAIT_MICROSECONDS_ = 16000;

    static constexpr uint16_t REASON_NONE_ = ::_kiv::reason::NO_ERROR;
    static constexpr uint16_t REASON_FILE_NOT_FOUND_ = ::_kiv::reason::FILE_NOT_FOUND;
    static constexpr uint16_t REASON_FILE_OUT_OF_DOC_ROOT_ = ::_kiv::reason::FILE_OUT_OF_DOC_ROOT;
    static constexpr uint16_t REASON_FILE_SIZE_OVER_LIMIT_ = ::_kiv::reason::FILE_SIZE_OVER_LIMIT;
    static constexpr uint16_t REASON_INTERNAL_ERROR_ = ::_kiv::reason::INTERNAL_ERROR;
    static constexpr uint16_t REASON_DELETED_ = ::_kiv::reason::DELETED;
    static constexpr uint16_t REASON_NOT_DELETED_ = ::_kiv::reason::NOT_DELETED;
    static constexpr uint16_t REASON_LIMIT_REACHED_ = ::_kiv::reason::LIMIT_REACHED;
    static constexpr uint16_t REASON_DELETE_FAILED_COMPAT_ = ::_kiv::reason::DELETE_ERROR;
    static constexpr uint16_t REASON_FILE_ACCESS_DENIED_ = ::_kiv::reason::FILE_ACCESS_DENIED;
    static constexpr uint16_t REASON_NON_EMPTY_DIRECTORY_COMPAT_ = ::_kiv::reason::DIRECTORY_NOT_EMPTY;

    KivdtrFileSyncDeleter() : KivdWorker(MODULE_NUMBER_, CLAZZ, THREAD_NAME_) {}
    ~KivdtrFileSyncDeleter() override;

    // Bindings, none owned; null raises LuzoNullPointerException, a second bind LuzoIllegalStateException.
    void setManager(KivdtrManager* manager);
    void setSessionResponder(::_kiv::driver::transfer::session::KivpSessionResponder_* adapter);
    void setRequesterState(::_kiv::driver::KivdModuleState* state);
    ::_kiv::driver::transfer::KivdtModuleState& getState() { return state_; }

    // LuzoIllegalStateException without a manager; the delayed deletion list's own failures pass.
    void setup();
    void query(KivdtrFileSyncDeleterStatistics& out) const { statistics_.query(out); }

    // The sending side's answer for one entry, on the session's receiving thread.
    void notifyFileSyncResponse(KivdtrSyncFile* entry, unsigned short reason);

    size_t getNumberOfQueuedFiles() { return queue_.size(); }
    bool hasDelayedDeletionList() const { return delayed_ != nullptr; }

    // Without recursion (-d): the directories answered missing whose entries the sync requester
    // asks about before they go (see KivdtrHeldDirectories). Set at set-up.
    bool expandsDirectories() const { return expands_; }
    KivdtrHeldDirectories& getHeldDirectories() { return held_; }
    // The answers taken so far: every question asked is answered before the requester ends, for
    // an answer may hold a directory whose entries are still to be asked about.
    uint64_t getNumberOfAnswers() const { return answers_.load(); }
    // The entry the walk names is gone from the destination: missing itself or under what is no
    // longer its directory.
    bool isGone(const std::string& specifier) const;
    // The requester listed a held directory's entries; what may go now is handed on.
    void notifyDirectoryExpanded(uint32_t sequence);

protected:
    ::_kiv::driver::KivdModuleState& _moduleState() override { return state_; }
    uint8_t _step() override;
    uint8_t _onAborted() override;
    void _logSecurityFailure(const ::luzo::_rt::LuzoSecurityException& exception) override;

private:
    // The manager's home directory, or the running user's where the session names none.
    static std::string _homeDirectory(KivdtrManager& manager);
    KivdtrManager* _checkManager(int32_t line) const;
    ::_kiv::driver::transfer::session::KivpSessionResponder_* _checkAdapter(int32_t line) const;
    ::_kiv::driver::KivdModuleState* _checkRequesterState(int32_t line) const;
    uint8_t _perform();
    KivdtrSyncFile* _nextEntry();
    void _deleteSyncFile(KivdtrSyncFile* entry);
    // Deletes (or backs up) the entry at its checked specifier inside the tree; refusal is left 0
    // or set to the document area's refusal, cause to why a backup could not be made; backupOfRun
    // set for a backup this run made, which stays.
    bool _delete(const std::string& specifier, const std::string& path, uint16_t& refusal, std::string& cause,
                 bool& backupOfRun);
    static bool _isGone(const KivdtrManager& manager, const KivdtrDestinationTree& tree,
                        const std::string& specifier);
    void _notifyPeer(KivdtrSyncFile* entry, uint16_t reason);
    // Hands an entry to the deletion thread, waiting while its queue is full.
    void _queueForDeletion(KivdtrSyncFile* entry);
    // An entry answered missing: held while what it holds is asked about, else written to the
    // delayed list or queued.
    void _takeMissing(KivdtrSyncFile* entry);
    // The entry's outcome is final: the held directories it let go follow it.
    void _settled(uint32_t sequence);
    void _release(std::vector<KivdtrSyncFile*> entries);
    // Puts the entry on the delayed list; false when there is none or it is being read already.
    bool _export(KivdtrSyncFile* entry);
    // A real directory (no link) at the destination, by the entry's path.
    bool _isRealDirectory(const KivdtrSyncFile& entry) const;
    void _flushAndWaitSunk();

    KivdtrManager* manager_ = nullptr;
    ::_kiv::driver::transfer::session::KivpSessionResponder_* adapter_ = nullptr;
    ::_kiv::driver::KivdModuleState* requesterState_ = nullptr;
    ::_kiv::driver::transfer::KivdtModuleState state_;
    ::_kiv::driver::KivdOperationFileQueue queue_;
    std::unique_ptr<KivdrTransferDelayedDeleteFiles> delayed_;
    bool expands_ = false;
    KivdtrHeldDirectories held_;
    std::atomic<uint64_t> answers_ {0};
    KivdtrFileSyncDeleterStatistics statistics_;
};

}  // namespace _kiv::driver::transfer::responder
