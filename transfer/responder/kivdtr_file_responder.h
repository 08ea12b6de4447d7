#pragma once

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/kivd_worker.h"
#include "foundation/rt/reasons.h"
#include "transfer/kivdt_file_map.h"
#include "transfer/responder/kivdtr_file_digest_calculator.h"
#include "transfer/responder/kivdtr_statistics.h"

namespace _kiv::_rt {
class KivFile;
}

namespace _kiv::driver::transfer::session {
class KivpSessionResponder_;
}

namespace _kiv::driver::transfer::responder {

class KivdtrFile;
class KivdtrManager;

// Module 5 of the receiving side: judges every file the sending peer offers (skip, send whole,
// resume, compare by digest first, refuse) and answers each pre-confirm and confirm request with
// that decision. Entries reach it from the session's receiving thread through the facade; the
// digest calculator takes the entries that need a digest of the destination from it.
//
// Every container slot of the responder carries one hold of its entry (KivdtrFile::retain), so an
// entry the manager has already let go stays valid until the responder is done with it.
class KivdtrFileResponder : public ::_kiv::driver::KivdWorker, public KivdtrDigestProvider {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::responder::KivdrFileResponder";
    static constexpr const char* THREAD_NAME_ = "_kiv::driver::responder::KivdrFileResponder_thread";
    static constexpr unsigned char MODULE_NUMBER_ = 5;
    // The hidden name an entry in the way of a directory waits under: drawn again when taken.
    static constexpr int ASIDE_ATTEMPTS_ = 8;
    static constexpr int ASIDE_RANDOM_LENGTH_ = 6;
    static constexpr size_t ASIDE_NAME_KEPT_ = 200;

    static constexpr uint16_t REASON_NO_ERROR_ = ::_kiv::reason::NO_ERROR;
    static constexpr uint16_t REASON_ALREADY_DONE_ = ::_kiv::reason::ALREADY_DONE;
    static constexpr uint16_t REASON_CONFIRM_DIFFERENCE_ = ::_kiv::reason::CONFIRM_DIFFERENCE;
    static constexpr uint16_t REASON_CONFIRM_OVERWRITE_ = ::_kiv::reason::CONFIRM_OVERWRITE;
    static constexpr uint16_t REASON_CONFIRM_RESUME_ = ::_kiv::reason::CONFIRM_RESUME;
    static constexpr uint16_t REASON_CONFIRM_RESUME_AND_DIFFERENCE_ = ::_kiv::reason::CONFIRM_RESUME_AND_DIFFERENCE;
    static constexpr uint16_t REASON_RESUME_ = ::_kiv::reason::RESUME;
    static constexpr uint16_t REASON_NOT_MODIFIED_ = ::_kiv::reason::NOT_MODIFIED;
    static constexpr uint16_t REASON_NOT_DIFFERENT_ = ::_kiv::reason::NOT_DIFFERENT;
    static constexpr uint16_t REASON_NOT_CONFIRMED_OVERWRITE_ = ::_kiv::reason::NOT_CONFIRMED_OVERWRITE;
    static constexpr uint16_t REASON_SKIP_MODIFIED_ = ::_kiv::reason::SKIP_MODIFIED;
    static constexpr uint16_t REASON_SKIP_SIZE_ = ::_kiv::reason::SKIP_SIZE;
    static constexpr uint16_t REASON_SKIP_MODIFIED_SIZE_IDENT_ = ::_kiv::reason::SKIP_MODIFIED_SIZE_IDENT;
    static constexpr uint16_t REASON_SKIP_NEW_ = ::_kiv::reason::SKIP_NEW;
    static constexpr uint16_t REASON_SKIP_EXISTING_ = ::_kiv::reason::SKIP_EXISTING;
    static constexpr uint16_t REASON_SKIP_SIZE_NOT_APPLICABLE_ = ::_kiv::reason::SKIP_SIZE_NOT_APPLICABLE;
    static constexpr uint16_t REASON_EXCLUDED_DELETED_ = ::_kiv::reason::DELETED;
    static constexpr uint16_t REASON_SKIP_MODIFIED_AND_SIZE_ = ::_kiv::reason::SKIP_MODIFIED_AND_SIZE;
    static constexpr uint16_t REASON_CONFLICTED_DELETED_ = ::_kiv::reason::CONFLICTED_DELETED;
    static constexpr uint16_t REASON_SKIPPED_ = ::_kiv::reason::SKIPPED;
    static constexpr uint16_t REASON_DEVICE_EXCLUDED_ = ::_kiv::reason::DEVICE_EXCLUDED;
    static constexpr uint16_t REASON_FILE_ACCESS_DENIED_ = ::_kiv::reason::FILE_ACCESS_DENIED;
    static constexpr uint16_t REASON_NOT_DELETED_ = ::_kiv::reason::DELETE_ERROR;
    static constexpr uint16_t REASON_DIRECTORY_EXISTS_ = ::_kiv::reason::DIRECTORY_EXISTS;
    static constexpr uint16_t REASON_NON_DIRECTORY_EXISTS_ = ::_kiv::reason::NON_DIRECTORY_EXISTS;
    static constexpr uint16_t REASON_NOT_DIRECTORY_ = ::_kiv::reason::NOT_DIRECTORY;
    static constexpr uint16_t REASON_DIRECTORY_NOT_EMPTY_ = ::_kiv::reason::DIRECTORY_NOT_EMPTY;
    static constexpr uint16_t REASON_DANGLING_SYMLINK_ = ::_kiv::reason::DANGLING_SYMLINK;
    static constexpr uint16_t REASON_MISS_LAST_MODIFIED_ = ::_kiv::reason::MISS_LAST_MODIFIED;
    static constexpr uint16_t REASON_FILE_OUT_OF_DOC_ROOT_ = ::_kiv::reason::FILE_OUT_OF_DOC_ROOT;
    static constexpr uint16_t REASON_FILE_SIZE_OVER_LIMIT_ = ::_kiv::reason::FILE_SIZE_OVER_LIMIT;
    static constexpr uint16_t REASON_INTERNAL_ERROR_ = ::_kiv::reason::INTERNAL_ERROR;
    static constexpr uint16_t REASON_WRITE_ERROR_ = ::_kiv::reason::WRITE_ERROR;
    static constexpr uint16_t REASON_CREATE_DIR_ERROR_ = ::_kiv::reason::CREATE_DIR_ERROR;
    static constexpr uint16_t REASON_CREATE_LINK_ERROR_ = ::_kiv::reason::CREATE_LINK_ERROR;
    // The receiving side's operation kind for the filter rules.
    static constexpr unsigned char FILTER_KIND_RECEIVING_ = 4;
    static constexpr unsigned int WAIT_MICROSECONDS_ = 16000;

    KivdtrFileResponder();
    ~KivdtrFileResponder() override;

    void setSessionResponder(::_kiv::driver::transfer::session::KivpSessionResponder_* responder) {
        sessionResponder_ = responder;
    }
    void setManager(KivdtrManager* manager);
    ::_kiv::driver::transfer::KivdtModuleState& getState() { return state_; }
    // LuzoIllegalStateException without manager or session responder.
    void setup();
    void query(KivdtrFileResponderStatistics& out) const { statistics_.query(out); }

    // Session receiving thread.
    void notifyPreConfirming(KivdtrFile* file, uint16_t abortReason);
    void notifyConfirming(KivdtrFile* file);
    void notifyFin();
    void notifyBlockSize(uint32_t size);

    // Digest calculator thread.
    KivdtrDigestEntry* getNextFileCalculatingDigest() override;
    void notifyFileDigestCalculationFinished() override;

    // The judgement of one request; gives the answer code. Public for the module's tests.
    uint16_t _validateFile(KivdtrFile* file, bool preConfirm);
    // Answers the oldest request waiting, pre-confirm first; false when none waited.
    bool _answerNext();

protected:
    ::_kiv::driver::KivdModuleState& _moduleState() override { return state_; }
    uint8_t _step() override;
    uint8_t _onAborted() override;
    void _logSecurityFailure(const ::luzo::_rt::LuzoSecurityException& exception) override;

private:
    class DigestEntry;
    // The digest rendezvous; emptied at destruction.
    class WaitMap : public ::_kiv::driver::transfer::KivdtFileMap {
    public:
        std::vector<::_kiv::driver::transfer::KivdtFile*> takeAll();
    };
    struct Followed {
        bool exists = false;     // the entry itself, a dangling link included
        bool existsFollowed = false;
        bool isLink = false;
        bool isDirectory = false;  // following links
        bool isFile = false;       // following links
        bool isDevice = false;
        bool isSpecial = false;
        bool dangling = false;
        int64_t length = 0;        // following links
        int64_t modified = 0;
    };

    KivdtrManager& _manager(int32_t line) const;
    ::_kiv::driver::transfer::session::KivpSessionResponder_& _session(int32_t line) const;
    Followed _look(const std::string& path) const;
    Followed _look(KivdtrFile& file) const;
    // The entry itself, a link at the name not followed: of a link only exists, isLink and
    // modified are told. A link's target is read only where its kind decides.
    Followed _lookOwn(KivdtrFile& file) const;
    static Followed _followed(const struct stat& entry, bool targetReached, const struct stat& target);
    void _answerPreConfirm(KivdtrFile* file);
    void _answerConfirm(KivdtrFile* file);
    void _keepUpToDate(KivdtrFile* file, uint16_t code);
    bool _isSafeLink(const KivdtrFile& file) const;
    void _toRendezvous(KivdtrFile* file);
    void _offer(::_kiv::driver::transfer::KivdtFileQueue& queue, KivdtrFile* file);
    void _releaseAll();
    void _waitUnlocked(const std::function<void()>& wait);

    uint16_t _validateDirectoryEnter(KivdtrFile* file);
    // Whether the entry is the destination the user named.
    bool _namesTransferRoot(const KivdtrFile& file) const;
    // The destination named as a directory where something else stands, which stays.
    uint16_t _refuseRootInTheWay(const KivdtrFile& file) const;
    uint16_t _validateCommon(KivdtrFile* file, bool preConfirm);
    uint16_t _validateFileAppSkipping(KivdtrFile* file);
    // Set by the pre-confirm's judgement when the rules left the entry out.
    bool leftOutByRules_ = false;
    // Whether the filter's rules of the kind reject the name; false without rules.
    bool _filterRejects(const std::string& relativeName, bool directory, unsigned char kind) const;
    // Whether the receiving side's filter leaves the entry out.
    bool _excludedOnReceiving(const KivdtrFile& file) const;
    // The answer to an entry whose way runs through a link: skipped when the filter or an
    // excluded directory around it leaves it out, refused otherwise.
    uint16_t _refusedUnlessSkipped(KivdtrFile* file, bool preConfirm);
    uint16_t _validateOutputRecords(KivdtrFile* file);
    // own: the entry's _lookOwn, taken once by the judgement.
    uint16_t _validateExistingFileConfliction(KivdtrFile* file, const Followed& own, bool& conflicting);
    // The directory that judges a destination link this entry replaces; nothing when the entry
    // is judged by itself.
    ::_kiv::_rt::KivFile* _directoryOfReplacedLink(KivdtrFile& file, const Followed& own) const;
    uint16_t _validateFileSyncExModifiedAndSize(KivdtrFile* file, const Followed& own, bool conflicting);
    uint16_t _validateFileSyncExModifiedAndSizeExclusions(KivdtrFile* file, bool timeApplies, bool sizeApplies,
                                                          bool conflicting);
    uint16_t _validateFileSyncExChecksum(KivdtrFile* file);
    uint16_t _validateResume(KivdtrFile* file, bool preConfirm);
    // Partial data kept without a partial directory stands under the destination's name; the
    // temporary file of a killed run is such data that never got there. The largest such file is
    // put there now, the others removed.
    void _keepLeftoverAsPartial(KivdtrFile& file);
    uint16_t _validateFileIdentUptoResumePosition(KivdtrFile* file);
    uint16_t _validateAccess(bool granted, int32_t reason) const;
    bool _getResumeRequested(KivdtrFile* file) const;
    bool _resumeImpliedOrChecked() const;
    void _pushToDigestCalculation(KivdtrFile* file);
    uint16_t _deleteConflicted(KivdtrFile* file);
    uint16_t _deleteExcluded(KivdtrFile* file);
    uint16_t _deleteFile(KivdtrFile* file, bool excluded);
    // _deleteFile in the scope of the entry's clearing: a sync deletion that failed beneath it
    // meanwhile is judged once it has ended.
    uint16_t _deleteFileClearing(KivdtrFile* file, bool excluded);
    bool _deletePath(KivdtrFile* file, const std::string& path, const std::string& relativeName, bool directory,
                     bool excluded);
    bool _putsConflictAside(const KivdtrFile& file) const;
    bool _putConflictAside(KivdtrFile* file, const std::string& path);
    // Whether the filter keeps the entry from deletion; under --delete-excluded only its protect
    // and risk rules decide.
    bool _protectedFromDeletion(const std::string& relativeName, bool directory) const;
    bool _deleteRecursively(KivdtrFile* file, uint32_t sourceIndex, uint32_t sequence, const std::string& path,
                            const std::string& relativeName, bool excluded, bool force, bool& notEmpty);
    bool _requestConfirmUI(KivdtrFile* file);
    bool _requestConfirmFF(KivdtrFile* file);

    KivdtrManager* manager_ = nullptr;
    ::_kiv::driver::transfer::session::KivpSessionResponder_* sessionResponder_ = nullptr;
    ::_kiv::driver::transfer::KivdtModuleState state_;
    std::mutex mutex_;
    // The step's hold of mutex_, while a step runs.
    std::unique_lock<std::mutex>* stepLock_ = nullptr;
    ::_kiv::driver::transfer::KivdtFileQueue preConfirmQueue_;
    ::_kiv::driver::transfer::KivdtFileQueue confirmQueue_;
    ::_kiv::driver::transfer::KivdtFileQueue digestQueue_;
    WaitMap digestWaitMap_;
    KivdtrFile* calculating_ = nullptr;
    std::unique_ptr<DigestEntry> calculatingEntry_;
    std::atomic<bool> fin_ {false};
    std::atomic<uint32_t> headerBlockSize_ {0};
    std::atomic<bool> headerBlockSizeToAnnounce_ {false};
    std::string skippedDirectory_;
    // Directories a trial run (-n) took as replacing what stood in their way: the destination
    // has nothing below them yet.
    std::vector<std::string> trialReplaced_;
    bool _belowTrialReplaced(const KivdtrFile& file) const;
    bool skippedDirectoryToDelete_ = false;
    // The directory that judged the last replaced link, and that link's parent path: the links of
    // one directory come one after another. Forgotten between batches.
    mutable bool linkDirectoryKnown_ = false;
    mutable std::string linkDirectoryParent_;
    mutable std::unique_ptr<::_kiv::_rt::KivFile> linkDirectory_;
    KivdtrFileResponderStatistics statistics_;
};

}  // namespace _kiv::driver::transfer::responder
