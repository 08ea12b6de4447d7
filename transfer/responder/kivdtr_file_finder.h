#pragma once

#include <limits.h>

#include <boost/regex.hpp>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/kivd_operation_file.h"
#include "driver/kivd_worker.h"
#include "foundation/rt/reasons.h"
#include "protocol/session/records/kivd_document_root.h"
#include "runtime/kiv_file.h"
#include "transfer/kivdt_file_map.h"
#include "transfer/responder/kivdtr_destination.h"
#include "transfer/responder/kivdtr_statistics.h"

namespace _kiv::driver::transfer::responder {

class KivdtrManager;
class KivdtrSyncFile;

// One directory level of the destination walk: lists its directory and turns each entry it may
// delete into a sync entry for the sync requester. Links are never followed into.
class KivdtrFileFinderContext {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrFileFinderContext";
    // The sending side's limit: deeper names never reach the destination.
    static constexpr size_t MAXIMUM_RELATIVE_PATH_ = (PATH_MAX < 0xFFFF ? PATH_MAX : 0xFFFF) - 1;

    // Step results.
    static constexpr uint8_t HANDLED_ = 0;
    static constexpr uint8_t ENTER_ = 1;
    static constexpr uint8_t RETRY_ = 2;
    static constexpr uint8_t TOO_LONG_ = 63;
    static constexpr uint8_t DONE_ = 127;

    KivdtrFileFinderContext(KivdtrManager* manager, ::_kiv::driver::KivdOperationFileQueue* queue,
                            const KivdtrDestination* destination);
    KivdtrFileFinderContext(KivdtrManager* manager, ::_kiv::driver::KivdOperationFileQueue* queue,
                            KivdtrFileFinderContext* parent);
    virtual ~KivdtrFileFinderContext();

    uint8_t perform();
    std::string getIdentifier() const { return identifier_; }
    const std::string& getChildName() const { return childName_; }
    void queryInMerge(KivdtrFileFinderStatistics& statistics) const { statistics_.queryInMerge(statistics); }

private:
    enum class Kind { FILE, DIRECTORY, END_OF_DIRECTORY };

    uint8_t _handle(::_kiv::_rt::KivFile& entry, const std::string& relative, Kind kind, bool empty);
    uint8_t _offerFile(::_kiv::_rt::KivFile& entry, const std::string& relative, bool unreachable = false);
    // An entry whose whole path passes the system's limit (a directory is not entered): offered as
    // one that stays and fails, named with the cause.
    uint8_t _offerUnreachable(::_kiv::_rt::KivFile& entry, const std::string& relative);
    bool _acquireToRead(::_kiv::_rt::KivFile& entry, bool link,
                        ::_kiv::driver::KivdDocumentRoot::DOC_RJT_REASON& rejected);
    // A registered entry: measured, told waiting, then offered to the waiting queue.
    uint8_t _queue(KivdtrSyncFile* entry);
    uint8_t _offerFileForWaiting();
    bool _offDevice(const ::_kiv::_rt::KivFile& entry) const;
    bool _matches(const std::string& name) const;
    // Opens the directory to list it; a failure other than a refusal is a LuzoIOException, as
    // any failure to read the directory.
    void _openForListing();
    // The directory just opened for listing is the tree's own: LuzoSecurityException when another
    // stands there, LuzoFileNotFoundException when none does.
    void _requireListedInTree() const;
    // The listing's next step; false as well when the directory went while it was read.
    bool _hasNext();

    KivdtrManager* manager_;
    ::_kiv::driver::KivdOperationFileQueue* queue_;
    std::shared_ptr<::_kiv::_rt::KivFile> device_;
    KivdtrFileFinderContext* parent_ = nullptr;
    std::unique_ptr<::_kiv::_rt::KivFile> findBase_;
    bool iterating_ = false;
    uint64_t entries_ = 0;
    bool endReported_ = false;
    // The directory could not be read: its end is offered at once, marked so.
    bool unreadable_ = false;
    bool firstStepDone_ = false;
    // Whether the find base is listed, asked once.
    bool kindKnown_ = false;
    bool walked_ = false;
    std::string identifier_;
    std::string childName_;
    std::shared_ptr<const boost::regex> pattern_;
    std::unique_ptr<KivdtrSyncFile> toRegister_;
    KivdtrSyncFile* toQueue_ = nullptr;
    // The length the entry to register counts with (0 for anything but a file).
    uint64_t offeredLength_ = 0;
    KivdtrFileFinderStatistics statistics_;
};

// Module 4 of the receiving side: the destination walk, one directory entry per step, depth
// first; every entry is offered before the directory holding it, the walk root never.
class KivdtrFileFinder : public ::_kiv::driver::KivdWorker {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrFileFinder";
    static constexpr const char* THREAD_NAME_ = "_kiv::driver::transfer::responder::KivdtrFileFinder_thread";
    static constexpr unsigned char MODULE_NUMBER_ = 4;
    static constexpr unsigned short REASON_FIND_FILE_ERROR_ = ::_kiv::reason::FIND_FILE_ERROR;

    KivdtrFileFinder() : KivdWorker(MODULE_NUMBER_, CLAZZ, THREAD_NAME_) {}
    ~KivdtrFileFinder() override;

    void setManager(KivdtrManager* manager);
    void setFileQueueOnWaiting(::_kiv::driver::KivdOperationFileQueue* queue);
    // Null: there is no source supplier.
    void setStateOnSourceSupplier(::_kiv::driver::KivdModuleState* state) { supplierState_ = state; }
    ::_kiv::driver::transfer::KivdtModuleState& getState() { return state_; }

    // LuzoNullPointerException without a destination.
    void setup();
    uint8_t perform() override;
    void query(KivdtrFileFinderStatistics& out);
    size_t getDepth() const { return current_ != nullptr ? parents_.size() + 1 : 0; }

protected:
    ::_kiv::driver::KivdModuleState& _moduleState() override { return state_; }
    uint8_t _step() override;
    uint8_t _onAborted() override;
    void _logSecurityFailure(const ::luzo::_rt::LuzoSecurityException& exception) override;

private:
    KivdtrManager* _checkManager(int32_t line) const;
    void _finishContext();

    std::mutex mutex_;
    KivdtrManager* manager_ = nullptr;
    ::_kiv::driver::KivdOperationFileQueue* queue_ = nullptr;
    ::_kiv::driver::KivdModuleState* supplierState_ = nullptr;
    ::_kiv::driver::transfer::KivdtModuleState state_;
    std::unique_ptr<KivdtrDestination> pending_;
    std::unique_ptr<KivdtrFileFinderContext> current_;
    std::vector<std::unique_ptr<KivdtrFileFinderContext>> parents_;
    KivdtrFileFinderStatistics statistics_;
};

}  // namespace _kiv::driver::transfer::responder
