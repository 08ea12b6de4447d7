#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "driver/kivd_operation_file.h"
#include "driver/kivd_worker.h"
#include "foundation/rt/reasons.h"
#include "transfer/kivdt_file_map.h"
#include "transfer/responder/kivdtr_statistics.h"
#include "transfer/responder/kivdtr_sync_file.h"

namespace _kiv::driver::transfer::session {
class KivpSessionResponder_;
}  // namespace _kiv::driver::transfer::session

namespace _kiv::driver::transfer::responder {

class KivdtrFileSyncDeleter;
class KivdtrManager;
class KivdtrSyncFile;

// Module 7 of the receiving side: asks the sending side, for every destination entry the walk
// found, whether its source still exists; the answers go to the sync deleter.
class KivdtrFileSyncRequester : public ::_kiv::driver::KivdWorker {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrFileSyncRequester";
    static constexpr const char* THREAD_NAME_ = "_kiv::driver::transfer::responder::KivdtrFileSyncRequester_thread";
    static constexpr unsigned char MODULE_NUMBER_ = 7;
    static constexpr size_t QUEUE_CAPACITY_ = 10000;
    static constexpr uint16_t REASON_FILE_OUT_OF_DOC_ROOT_ = ::_kiv::reason::FILE_OUT_OF_DOC_ROOT;
    static constexpr uint16_t REASON_INTERNAL_ERROR_ = ::_kiv::reason::INTERNAL_ERROR;

    KivdtrFileSyncRequester() : KivdWorker(MODULE_NUMBER_, CLAZZ, THREAD_NAME_) {}
    ~KivdtrFileSyncRequester() override;

    // Bindings, none owned; null raises LuzoNullPointerException, a second bind LuzoIllegalStateException.
    void setManager(KivdtrManager* manager);
    void setSessionResponder(::_kiv::driver::transfer::session::KivpSessionResponder_* adapter);
    void setFinderState(::_kiv::driver::KivdModuleState* state);
    // The deleter whose held directories (without recursion, -d) this module lists and asks
    // about; none: nothing is held.
    void setSyncDeleter(KivdtrFileSyncDeleter* deleter) { deleter_ = deleter; }
    ::_kiv::driver::transfer::KivdtModuleState& getState() { return state_; }
    // The walk fills it.
    ::_kiv::driver::KivdOperationFileQueue& getFilesQueueOnWaiting() { return queue_; }

    // LuzoIllegalStateException without a manager.
    void setup();
    void query(KivdtrFileSyncRequesterStatistics& out) const { statistics_.query(out); }

protected:
    ::_kiv::driver::KivdModuleState& _moduleState() override { return state_; }
    uint8_t _step() override;
    uint8_t _onAborted() override;
    void _logSecurityFailure(const ::luzo::_rt::LuzoSecurityException& exception) override;

private:
    KivdtrManager* _checkManager(int32_t line) const;
    ::_kiv::driver::transfer::session::KivpSessionResponder_* _checkAdapter(int32_t line) const;
    ::_kiv::driver::KivdModuleState* _checkFinderState(int32_t line) const;
    void _makeSyncFileRequest(KivdtrSyncFile* entry);
    // The next entry to ask about: the walk's, else one found in a held directory (registered
    // here); null also when the manager's map has no room yet.
    KivdtrSyncFile* _nextEntry();
    // Lists what the held directory holds, deepest first, as entries to ask about.
    void _expand(const KivdtrSyncFile& directory);
    // The entries of a directory the deletion limit kept, one level and held by none: each is
    // asked about, and counted as kept by the limit.
    void _listKept(const std::string& path, const std::string& specifier);
    // One level of the directory into found_; with adopting, each entry is the held directory's
    // and its subdirectories are listed too.
    void _list(const std::string& path, const std::string& specifier, uint32_t directory, bool adopting);
    // Without recursion: every question is answered and no held directory waits to be listed.
    bool _expansionsDone() const;
    // Whether the negotiated protocol lets the request carry the document area's verdict.
    bool _asksDocumentArea() const;

    KivdtrManager* manager_ = nullptr;
    ::_kiv::driver::transfer::session::KivpSessionResponder_* adapter_ = nullptr;
    ::_kiv::driver::KivdModuleState* finderState_ = nullptr;
    ::_kiv::driver::transfer::KivdtModuleState state_;
    ::_kiv::driver::KivdOperationFileQueue queue_;
    KivdtrFileSyncDeleter* deleter_ = nullptr;
    // Entries found in held directories, in the order they are asked about.
    std::deque<std::unique_ptr<KivdtrSyncFile>> found_;
    uint64_t asked_ = 0;
    KivdtrFileSyncRequesterStatistics statistics_;
};

}  // namespace _kiv::driver::transfer::responder
