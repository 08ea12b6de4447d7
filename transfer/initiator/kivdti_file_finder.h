#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/kivd_runner.h"
#include "foundation/rt/luzo_look_ahead.h"
#include "foundation/rt/reasons.h"
#include "transfer/initiator/kivdti_source_list.h"
#include "transfer/initiator/kivdti_statistics.h"
#include "transfer/kivdt_file_map.h"

namespace _kiv::transport {
class KivtTimeSource;
}  // namespace _kiv::transport

namespace _kiv::driver::transfer::initiator {

class KivdtiFileFinderContext;
class KivdtiManager;

// Module 4 of the sending side: lists every source, one entry per step, into the manager's map
// and the file requester's waiting queue. It owns the sources and a stack of finder contexts,
// the innermost directory on top; a step of the current context either sends an entry, opens a
// child context for a subdirectory, or ends the context and returns to its parent.
class KivdtiFileFinder : public ::_kiv::driver::KivdRunner {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::initiator::KivdiFileFinder";
    static constexpr const char* THREAD_NAME_ = "_kiv::driver::initiator::KivdiFileFinder_thread";
    static constexpr unsigned char MODULE_NUMBER_ = 4;
    static constexpr uint16_t REASON_FILE_NOT_FOUND_ = ::_kiv::reason::FILE_NOT_FOUND;
    static constexpr uint16_t REASON_FILE_ACCESS_DENIED_ = ::_kiv::reason::FILE_ACCESS_DENIED;
    static constexpr uint16_t REASON_DIRECTORIES_OMITTED_ = ::_kiv::reason::DIRECTORIES_OMITTED;
    static constexpr uint16_t REASON_FIND_FILE_ERROR_ = ::_kiv::reason::FIND_FILE_ERROR;
    static constexpr uint16_t REASON_UNPERMITTED_OPERATION_ = ::_kiv::reason::OPERATION_NOT_PERMITTED;
    static constexpr uint16_t REASON_SETUP_FAILURE_ = ::_kiv::reason::SETUP_FAILURE;
    static constexpr uint16_t REASON_INTERNAL_ERROR_ = ::_kiv::reason::INTERNAL_ERROR;

    // The waits between idle steps go to timeSource, the installed one when null.
    explicit KivdtiFileFinder(::_kiv::transport::KivtTimeSource* timeSource = nullptr);
    ~KivdtiFileFinder() override;

    void setManager(KivdtiManager* manager);
    void setFileQueueOnWaiting(::_kiv::driver::transfer::KivdtFileQueue* queue) { waitingQueue_ = queue; }
    ::_kiv::driver::transfer::KivdtModuleState& getState() { return state_; }

    // Fills the source list from the settings; may leave the module paused for a deletion that
    // runs first.
    void setup();
    void start() override;
    void run() override;
    uint8_t perform() override;
    void query(KivdtiFileFinderStatistics& statistics);

    // Sources given by the node end point: LuzoIllegalStateException unless sources may be
    // appended.
    void addSource(const std::string& path);
    void finishAddingSource();
    // Sources named by the peer's request.
    void notifySource(const std::string& path);
    void notifySourceFinished();

    KivdtiSourceList& getSourceList() { return sources_; }

private:
    KivdtiManager* _checkedManager() const;
    uint8_t _performInner();
    // Takes the next source into a context of its own and runs its first step.
    uint8_t _startContext();
    uint8_t _performContext();
    void _finishContext(KivdtiFileFinderContext* context);
    void _appendSource(const std::string& path);
    // A source for the operand, with the next index, placed as the settings say.
    void _addSource(const std::string& path);
    // A files-from list that named nothing: its base, when it is missing or may not be searched,
    // becomes the one source, so that the walk reports it as it reports a listed entry.
    bool _addsUnusableListBase();
    void _sleep(uint64_t seen, long long microseconds);

    std::mutex lock_;
    std::mutex appendLock_;
    ::_kiv::driver::transfer::KivdtModuleState state_;
    KivdtiManager* manager_ = nullptr;
    ::_kiv::driver::transfer::KivdtFileQueue* waitingQueue_ = nullptr;
    ::_kiv::transport::KivtTimeSource* timeSource_ = nullptr;
    KivdtiSourceList sources_;
    bool listBaseChecked_ = false;
    // The sources whose walk found them not there.
    uint64_t sourcesMissing_ = 0;
    // Reads the statuses of the listed entries ahead of the innermost context; outlives them.
    ::luzo::_rt::LuzoLookAhead lookAhead_;
    // The innermost context is the last; all of them are open.
    std::vector<std::unique_ptr<KivdtiFileFinderContext>> contexts_;
    KivdtiFileFinderStatistics statistics_;
};

}  // namespace _kiv::driver::transfer::initiator
