#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "driver/kivd_operation_file.h"
#include "driver/kivd_worker.h"
#include "foundation/rt/reasons.h"
#include "transfer/initiator/kivdti_statistics.h"
#include "transfer/kivdt_file_map.h"

namespace _kiv::_rt {
class KivFile;
}

namespace luzo::io {
class LuzoDirectoryHandle;
}  // namespace luzo::io

namespace _kiv::driver {
class KivdDocumentRoots;
}  // namespace _kiv::driver

namespace _kiv::driver::transfer::filter {
class KivdTransferFileFilterList;
}  // namespace _kiv::driver::transfer::filter

namespace _kiv::driver::transfer::session {
class KivpSessionInitiator_;
}

namespace _kiv::driver::transfer::initiator {

class KivdtiManager;
class KivdtiSyncFile;

// Module 6 of the sending side: answers the receiving peer's questions whether a destination
// entry still exists at a source. Each answer keeps the entry (it exists, the filter rules
// protect it, or the deletion limit is reached) or lets the peer delete it; the manager hears of
// each entry's outcome. In compatibility mode the peer reports each deletion back and the entry
// completes then.
class KivdtiFileSyncResponder : public ::_kiv::driver::KivdWorker {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtiFileSyncResponder";
    static constexpr const char* THREAD_NAME_ = "_kiv::driver::transfer::initiator::KivdtiFileSyncResponder_thread";
    static constexpr unsigned char MODULE_NUMBER_ = 6;
    static constexpr size_t QUEUE_CAPACITY_ = 10000;

    static constexpr uint16_t ANSWER_KEEP_ = 0;
    static constexpr uint16_t ANSWER_LIMIT_REACHED_ = ::_kiv::reason::LIMIT_REACHED;
    static constexpr uint16_t ANSWER_PROTECTED_ = ::_kiv::reason::SKIPPED;
    static constexpr uint16_t ANSWER_NOT_FOUND_ = ::_kiv::reason::FILE_NOT_FOUND;

    KivdtiFileSyncResponder();
    ~KivdtiFileSyncResponder() override;

    void setSessionInitiator(::_kiv::driver::transfer::session::KivpSessionInitiator_* adapter) { adapter_ = adapter; }
    void setManager(KivdtiManager* manager);
    ::_kiv::driver::transfer::KivdtModuleState& getState() { return state_; }

    // LuzoIllegalStateException without a manager.
    void setup();

    // Session's receiving thread. A question, or (isResult, compatibility mode) the peer's outcome
    // of a deletion. Waits while the queue is full; a driver exception once the manager aborts.
    void notifyFileSync(KivdtiSyncFile* file, uint16_t reason, bool isResult);
    // The peer's source names of a pull; after notifySourceFinished a driver exception.
    void notifySource(const std::string& path);
    void notifySourceFinished();
    void notifyFin();
    void notifySyncDeleterFin();

    void query(KivdtiFileSyncResponderStatistics& out) const { statistics_.query(out); }
    uint64_t getDeletionCount() const { return deletionCount_; }
    int64_t getDeletionLimit() const { return deletionLimit_; }

protected:
    ::_kiv::driver::KivdModuleState& _moduleState() override { return state_; }
    uint8_t _step() override;
    uint8_t _onAborted() override;
    void _logSecurityFailure(const ::luzo::_rt::LuzoSecurityException& exception) override;

private:
    // One source: its absolute path (a trailing separator kept) and its index.
    struct Source {
        std::unique_ptr<::_kiv::_rt::KivFile> file;
        uint32_t index = 0;
        // What its entries travel under when not its last name (KivdtiSyncFile::travelNameOf).
        std::optional<std::string> travelName;
    };

    void _makeFileSyncResponse(KivdtiSyncFile* file);
    // True when the deletion rules reject the entry or a directory above it (the entry's
    // specifier as the receiving side asks, a directory with its trailing separator); with
    // --delete-excluded only the protect and risk rules decide.
    static bool _isProtectedByFilter(const ::_kiv::driver::transfer::filter::KivdTransferFileFilterList& filters,
                                     const std::string& specifier, bool deleteExcluded);
    struct Asked {
        std::string path;
        bool directory = false;
    };
    static Asked _asked(const std::string& specifier);
    // True when the exclude and include rules leave the entry out as the receiving side judges it.
    static bool _isExcludedAway(const ::_kiv::driver::transfer::filter::KivdTransferFileFilterList& filters,
                                const std::string& specifier);
    // Whether the entry's path exists, or lies in another file system than the source's while
    // the transfer keeps to one.
    bool _existsOrOutOfFileSystem(KivdtiSyncFile* file, const ::_kiv::_rt::KivFile* source);
    // The entry at path looked up from the source one name at a time: a link below the source is
    // followed only where the walk follows links, and on a serving side only within its document
    // area; the entry itself is not followed, so a dangling link counts.
    // undetermined, when given, tells of an entry not found whether the lookup could not say it is
    // missing: a non-directory or a link not followed on its way, or what could not be read.
    bool _existsBelowSource(const std::string& path, const ::_kiv::_rt::KivFile& source,
                            bool* undetermined = nullptr) const;
    static bool _passesSafeLink(const std::string& base, const std::string& rest);
    static bool _undeterminedBeneathAreas(const ::_kiv::driver::KivdDocumentRoots& areas, const std::string& entry,
                                          const std::string& prefix);
    bool _willPerformAsDirectory(const ::_kiv::_rt::KivFile& source) const;
    bool _willPerformAsDirectoryOnce(const ::_kiv::_rt::KivFile& source, uint32_t index);
    // How the manager learns of an answered entry: completed, rejected, or later (from the peer).
    enum class Told { COMPLETED, REJECTED, LATER };
    // Answers the peer, counts the entry completed and tells the manager as told.
    void _answer(KivdtiSyncFile* file, uint16_t code, Told told);
    void _respond(uint32_t sequence, uint16_t code);
    void _offer(::_kiv::driver::KivdOperationFileQueue& queue, KivdtiSyncFile* file);
    void _setupMakeEntry(const std::string& path, uint32_t index);
    void _waitForSourceSupply();
    bool _isSourceSupplyFinished();
    KivdtiManager* _checkManager(int32_t line) const;
    ::_kiv::driver::transfer::session::KivpSessionInitiator_* _checkSessInitiator(int32_t line) const;

    std::mutex mutex_;
    ::_kiv::driver::transfer::KivdtModuleState state_;
    ::_kiv::driver::KivdOperationFileQueue questions_;
    ::_kiv::driver::KivdOperationFileQueue results_;
    std::atomic<bool> requestsFinished_ {false};
    std::atomic<bool> deleterFinished_ {false};
    // The sources, filled at set-up and, in a pull, by the session's receiving thread.
    std::mutex sourcesMutex_;
    std::vector<Source> sources_;
    bool sourceSupplyFinished_ = false;
    ::_kiv::driver::transfer::session::KivpSessionInitiator_* adapter_ = nullptr;
    KivdtiManager* manager_ = nullptr;
    // What the responder's thread alone keeps between answers: each source's kind by its index,
    // and the source directory of the last entry looked up, open, by its path.
    std::vector<std::optional<bool>> asDirectory_;
    mutable std::string lastParentKey_;
    mutable std::shared_ptr<::luzo::io::LuzoDirectoryHandle> lastParent_;
    int64_t deletionLimit_ = -1;
    uint64_t deletionCount_ = 0;
    KivdtiFileSyncResponderStatistics statistics_;
};

}  // namespace _kiv::driver::transfer::initiator
