#pragma once

#include <sys/stat.h>
#include <sys/time.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/kivd_worker.h"
#include "foundation/rt/reasons.h"
#include "transfer/kivdt_data_chunk.h"
#include "transfer/kivdt_file_map.h"
#include "transfer/responder/kivdr_transfer_file_result.h"
#include "transfer/responder/kivdtr_file_writer.h"
#include "transfer/responder/kivdtr_statistics.h"
#include "transfer/responder/kivdtr_writer_stage.h"

namespace luzo::io {
class LuzoFileAttributes;
}

namespace _kiv::util {
class KivuHashWrapper;
}

namespace _kiv::driver {
class KivdException;
}

namespace _kiv::driver::transfer::session {
class KivdTransferFileAnalysisInfo;
class KivpSessionResponder_;
}  // namespace _kiv::driver::transfer::session

namespace _kiv::driver::transfer::responder {

class KivdtrFile;
class KivdtrManager;
class KivdtrDestinationTree;

// Module 2 of the receiving side: takes the received chunks in queue order and writes them into
// their destination files through each entry's file writer, checks chunk and file digests,
// performs the entries that carry no data (directories, links, devices, special files), and
// answers the sending peer with write-started acknowledgements and write-finished results.
class KivdtrDataChunkWriter : public ::_kiv::driver::KivdWorker {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::responder::KivdrDataChunkWriter";
    static constexpr const char* THREAD_NAME_ = "_kiv::driver::responder::KivdrDataChunkWriter_thread";
    static constexpr unsigned char MODULE_NUMBER_ = 2;
    static constexpr size_t CHUNK_DIGEST_CAPACITY_ = 128;

    static constexpr uint16_t REASON_FILE_NOT_FOUND_ = ::_kiv::reason::FILE_ENTRY_NOT_FOUND;
    static constexpr uint16_t REASON_PERMISSION_DENIED_ = ::_kiv::reason::FILE_ACCESS_DENIED;
    static constexpr uint16_t REASON_DIGEST_MISMATCH_ = ::_kiv::reason::DIGEST_ERROR;
    static constexpr uint16_t REASON_CANNOT_WRITE_ = ::_kiv::reason::WRITE_ERROR;
    static constexpr uint16_t REASON_CANNOT_CREATE_DIRECTORY_ = ::_kiv::reason::CREATE_DIR_ERROR;
    static constexpr uint16_t REASON_CANNOT_CREATE_LINK_ = ::_kiv::reason::CREATE_LINK_ERROR;
    static constexpr uint16_t REASON_CANNOT_CREATE_DEVICE_ = ::_kiv::reason::CREATE_DEVICE_ERROR;
    static constexpr uint16_t REASON_CANNOT_CREATE_SPECIAL_ = ::_kiv::reason::CREATE_SPECIAL_ERROR;
    static constexpr uint16_t REASON_FILE_TOO_LARGE_ = ::_kiv::reason::FILE_TOO_LARGE;
    static constexpr uint16_t REASON_OUTSIDE_DOCUMENT_AREA_ = ::_kiv::reason::FILE_OUT_OF_DOC_ROOT;
    static constexpr uint16_t REASON_NOT_PERMITTED_ = ::_kiv::reason::OPERATION_NOT_PERMITTED;
    static constexpr uint16_t REASON_QUOTA_EXCEEDED_ = ::_kiv::reason::QUOTA_EXCEEDED;
    static constexpr uint16_t REASON_NO_SPACE_ = ::_kiv::reason::DISK_FULL;
    static constexpr uint16_t REASON_ALREADY_EXISTS_ = ::_kiv::reason::ALREADY_EXISTS;

    KivdtrDataChunkWriter();
    ~KivdtrDataChunkWriter() override;

    void setSessionResponder(::_kiv::driver::transfer::session::KivpSessionResponder_* adapter);
    void setManager(KivdtrManager* manager);
    void setDataChunkQueueOnPreviousStage(::_kiv::driver::transfer::KivdtDataChunkQueue* queue,
                                          ::_kiv::driver::transfer::KivdtModuleState* state);
    void setup();
    void run() override;

    ::_kiv::driver::transfer::KivdtModuleState& getState() { return state_; }
    bool isUsingDataChunkIntegrity() const { return chunkDigest_ != nullptr; }
    bool isUsingFileIntegrity() const { return fileDigest_ != nullptr; }
    void query(KivdtrDataChunkWriterStatistics& out) const { statistics_.query(out); }

    // Whether an acknowledgement is due after elapsed microseconds and that many bytes since the
    // last one.
    static bool isAcknowledgementDue(long long elapsedMicroseconds, uint64_t bytes);
    // The answer to a failed chunk write, by the failure and the first non-driver failure in
    // its chain: errno values by name, a driver reason when it carries one, else 0xA005.
    static uint16_t reasonOfWriteFailure(const ::luzo::_rt::LuzoException& failure);
    // Notes the system's cause of the failure for the line that names the file, where the reason
    // alone does not say it (a read-only file system).
    static void noteCauseOfWriteFailure(uint16_t reason, uint32_t sequence, const std::string& path);

protected:
    ::_kiv::driver::KivdModuleState& _moduleState() override { return state_; }
    uint8_t _step() override;
    uint8_t _onAborted() override;
    void _logSecurityFailure(const ::luzo::_rt::LuzoSecurityException& exception) override;

    // Every answer to the peer goes through these two.
    virtual bool _respondWriteStarted(uint32_t sequence, uint16_t reason, uint64_t position);
    virtual bool _respondWriteFinished(uint32_t sequence, uint16_t reason, uint64_t position,
                                       ::luzo::io::LuzoFileAttributes* attributes,
                                       ::_kiv::driver::transfer::session::KivdTransferFileAnalysisInfo* analysis);

private:
    // Entry operations of chunks without data.
    void _performOperation(KivdtrFile* file);
    void _performOperationDirectoryEnter(KivdtrFile* file);
    void _performOperationCreateDevice(KivdtrFile* file);
    void _performOperationCreateSpecial(KivdtrFile* file);
    void _performOperationCreateSymlink(KivdtrFile* file);
    void _performOperationCreateDirectory(KivdtrFile* file, uint32_t sequence, const std::string& target);
    // True when no directory of this run stands at the exit's name: it was pruned, or never made.
    bool _deleteEmptyDirOnDirectoryExit(KivdtrFile* file);
    // A run that ends inside directories it entered: what was put aside for one that is still
    // empty gets its place back.
    void _restoreAsidesOfDirectoriesLeftOpen() noexcept;
    struct EnteredDirectory;
    // Removes the directory at path when the run made it and nothing landed in it.
    static bool _pruneIfEmpty(KivdtrDestinationTree& tree, const std::string& path, const EnteredDirectory& entered);
    // A directory that existed and is pruned gets back the owner, mode and times it had before.
    static void _leaveAsItWas(KivdtrDestinationTree& tree, const std::string& path, const struct stat& before);
    // What was put aside takes its place at path again, unless something else has taken it.
    void _giveBackAside(const std::string& aside, const std::string& path) noexcept;
    // A device or special file already there as the source has it is finished as it stands.
    bool _keptAsIdentSpecial(KivdtrFile* file);
    // A link, device or special file sent alone into a destination not made yet makes it first.
    void _makeMissingParent(KivdtrFile* file, const std::string& path);
    void _finishOperation(KivdtrFile* file, uint16_t reason, bool withAttributes, bool skipAttributes = false);
    void _failOperation(KivdtrFile* file, uint16_t reason);

    void _perform(KivdtrFile* file, ::_kiv::driver::transfer::KivdtDataChunk* chunk);
    void _writeChunk(KivdtrFile* file, ::_kiv::driver::transfer::KivdtDataChunk* chunk);
    bool _validateFile(KivdtrFile* file);
    bool _validateChunkAndRespondError(KivdtrFile* file, ::_kiv::driver::transfer::KivdtDataChunk* chunk);
    void _handleError(uint32_t sequence, uint16_t reason, KivdtrFile* file);
    void _removeSkippingFile();
    KivdtrFileWriter* _writerOf(KivdtrFile* file, bool* created);
    bool _needToNotifyAck(uint64_t position);
    void _markAcknowledged(uint64_t position);
    // Repeated until taken; false when the operation aborted first.
    bool _respondUntilTaken(uint32_t sequence, uint16_t reason, uint64_t position,
                            ::luzo::io::LuzoFileAttributes* attributes,
                            ::_kiv::driver::transfer::session::KivdTransferFileAnalysisInfo* analysis);
    bool _respondStartedUntilTaken(uint32_t sequence, uint64_t position);

    // What of one chunk of a file placed through a temporary file runs on the stage, in order
    // after the files before it: the notices, the answer, and for the last chunk the placing.
    struct StagedStep {
        KivdtrFile* file = nullptr;
        uint32_t sequence = 0;
        bool notifyStarted = false;
        uint64_t written = 0;
        bool respondStarted = false;
        bool place = false;
        uint64_t position = 0;
    };
    struct StagedFailure {
        KivdtrFile* file;
        uint32_t sequence;
    };
    // The end of a file's writing: attributes, its name, the notice and the write-finished answer.
    void _place(KivdtrFile* file, uint32_t sequence, uint64_t position);
    bool _canStage() const;
    bool _stagesFirstChunk(KivdtrFile* file, ::_kiv::driver::transfer::KivdtDataChunk* chunk) const;
    bool _stagesLastChunk(KivdtrFile* file, ::_kiv::driver::transfer::KivdtDataChunk* chunk) const;
    void _postStaged(const StagedStep& step, const std::string& placedPath);
    void _runStaged(const StagedStep& step);
    void _failStaged(KivdtrFile* file, uint32_t sequence, const ::_kiv::driver::KivdException& failure);
    void _keepStageFault(std::exception_ptr fault);
    // Waits for the stage and takes over what failed there; every answer or entry operation of
    // the writer's own comes after it.
    void _syncStage();
    void _collectStage();
    // A failed file's entry is held until a chunk of another file comes, so its late chunks are
    // dropped; the one held before is let go.
    void _holdAsSkipping(KivdtrFile* file, uint32_t sequence);
    void _moveToWorking(KivdtrFile* file);
    uint8_t _finish(uint8_t status);
    uint8_t _idling();
    long long _nowMicroseconds() const;
    KivdtrManager& _manager(int32_t line) const;

    ::_kiv::driver::transfer::session::KivpSessionResponder_* adapter_ = nullptr;
    KivdtrManager* manager_ = nullptr;
    ::_kiv::driver::transfer::KivdtDataChunkQueue* previousQueue_ = nullptr;
    ::_kiv::driver::transfer::KivdtModuleState* previousState_ = nullptr;
    ::_kiv::driver::transfer::KivdtModuleState state_;
    KivdtrDataChunkWriterStatistics statistics_;
    // The entry whose writing failed, held (retain) until a chunk of another file or the end.
    uint32_t skippingSequence_ = 0;
    KivdtrFile* skippingFile_ = nullptr;
    // The regular file last written, by sequence: the entry may end between chunks.
    uint32_t idlingSequence_ = 0;
    std::unique_ptr<::_kiv::util::KivuHashWrapper> chunkDigest_;
    std::unique_ptr<::_kiv::util::KivuHashWrapper> fileDigest_;
    uint8_t chunkDigestAlgorithm_ = 0;
    uint8_t fileDigestAlgorithm_ = 0;
    unsigned char chunkDigestValue_[CHUNK_DIGEST_CAPACITY_] = {};
    bool ackNotify_ = false;
    long long lastAckMicroseconds_ = 0;
    uint64_t lastAckPosition_ = 0;
    int mallocType_ = 0;
    // A directory entered that the run prunes when it stays empty, with the entry that stood in
    // its way, if one was put aside for it.
    struct EnteredDirectory {
        KivdrTransferFileResult result;
        std::string aside;
        std::string path;
    };
    std::deque<EnteredDirectory> directoryEnterStack_;
    KivdtrWriterStage stage_;
    bool staging_ = false;
    // The file whose first chunk went through the stage; its last chunk may follow it there.
    uint32_t stagedSequence_ = 0;
    std::mutex stageMutex_;
    std::atomic<bool> stageNews_ {false};
    std::atomic<bool> stageBroken_ {false};
    std::vector<StagedFailure> stageFailures_;
    std::exception_ptr stageFault_;
};

}  // namespace _kiv::driver::transfer::responder
