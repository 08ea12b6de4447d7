#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "driver/kivd_worker.h"
#include "transfer/initiator/kivdti_idle_bundle_flush.h"
#include "transfer/initiator/kivdti_statistics.h"
#include "transfer/kivdt_data_chunk.h"
#include "transfer/kivdt_file_map.h"

namespace luzo::_rt {
class LuzoException;
}

namespace _kiv::util {
class KivuHashWrapper;
}

namespace _kiv::driver::transfer {
class KivdtFileReader;
}

namespace _kiv::driver::transfer::session {
class KivpSessionInitiator_;
}

namespace _kiv::driver::transfer::initiator {

class KivdtiDataChunk;
class KivdtiFile;
class KivdtiManager;

// Module 1 of the sending side: reads the accepted files one at a time, in the order the requester
// accepted them, into data chunks of the negotiated content block size, and hands the chunks to
// the supplier's queue (or, in skip-supplier mode, to the session adapter itself). Entries without
// content become one operation chunk. The current entry is held (retain) from fetching until it is
// closed, so a peer that rejects it meanwhile never leaves the generator with a dangling entry.
class KivdtiDataChunkGenerator : public ::_kiv::driver::KivdWorker {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::initiator:KivdiDataChunkGenerator";
    static constexpr const char* THREAD_NAME_ = "_kiv::driver::initiator:KivdiDataChunkGenerator_thread";
    static constexpr uint8_t MODULE_ = 1;
    static constexpr uint64_t PASS_LIMIT_ = 0x7FFFFFF;
    static constexpr uint64_t HOLE_CHUNK_LIMIT_ = 0xFFFFFFFFULL;
    static constexpr uint32_t POOL_WAIT_MICROSECONDS_ = 16000;
    // The buffer kind of every chunk buffer: aligned, so that the payload buffer cache keeps it.
    static constexpr int CHUNK_MALLOC_TYPE_ = 1;
    // An uncached buffer's size is a multiple of this, with room for the byte that tells the end;
    // the allocator's size classes are as fine at a few KiB, a page more doubled a 4 KiB file's.
    static constexpr uint64_t SMALL_FILE_ROOM_ = 1024;

    KivdtiDataChunkGenerator();
    ~KivdtiDataChunkGenerator() override;

    void setSessionInitiator(::_kiv::driver::transfer::session::KivpSessionInitiator_* adapter);
    // Also binds the runner.
    void setManager(KivdtiManager* manager);
    void setFileQueueOnAccepted(::_kiv::driver::transfer::KivdtFileQueue* queue,
                                ::_kiv::driver::transfer::KivdtModuleState* requesterState);
    // LuzoIllegalStateException without manager or adapter.
    void setup();

    // From a session thread: the next chunk read uses the size and announces it once.
    void notifyBlockSize(unsigned int size);
    uint32_t getBlockSize();

    ::_kiv::driver::transfer::KivdtDataChunkQueue* getDataChunkQueue() { return &queue_; }
    ::_kiv::driver::transfer::KivdtModuleState* getState() { return &state_; }
    bool isUsingDataChunkIntegrity() const { return chunkDigest_ != nullptr; }
    bool isUsingFileIntegrity() const { return fileDigest_ != nullptr; }
    void query(KivdtiDataChunkGeneratorStatistics& out) const { statistics_.query(out); }

    void run() override;

protected:
    ::_kiv::driver::KivdModuleState& _moduleState() override { return state_; }
    uint8_t _step() override;
    uint8_t _onAborted() override;
    void _logSecurityFailure(const ::luzo::_rt::LuzoSecurityException& exception) override;

private:
    KivdtiManager* _manager() const;
    ::_kiv::driver::transfer::session::KivpSessionInitiator_* _adapter() const;
    void _throwWhenAborting(int32_t line) const;
    uint8_t _finish(uint8_t status);
    uint8_t _fetchCurrentFile();
    uint8_t _currentReadingStarted();
    uint8_t _skipSettled(KivdtiFile* file);
    uint8_t _perform();
    // A local copy lends the file's descriptor to the receiving half when nothing needs its bytes
    // here; true then, and the file's chunks carry lengths only.
    bool _lendForKernelCopy(KivdtiFile* file, ::_kiv::driver::transfer::KivdtFileReader* reader);
    // The block size in use, announced to the peer first when it changed, capped to a quarter of a queue.
    uint64_t _takeReadSize();
    uint64_t _offerUnreadChunk(uint64_t offset, uint64_t fileSize, bool& finished);
    uint64_t _readDataChunk(::_kiv::driver::transfer::KivdtFileReader* reader, uint64_t offset, uint64_t fileSize,
                            bool& finished);
    void* _acquireBuffer(uint64_t capacity, bool cached);
    void _createAndOfferDataChunk(void* buffer, uint64_t offset, uint64_t size, uint64_t capacity, bool cached,
                                  void* digest,
                                  uint64_t digestLength, bool fin, bool operation,
                                  ::_kiv::driver::transfer::KivdtFileReader* reader, uint32_t hole);
    void _createAndOfferDataChunkSparseHole(uint64_t offset, uint64_t hole);
    void _offerDataChunk(std::unique_ptr<KivdtiDataChunk> chunk);
    void _closeCurrentFile(uint16_t reason, bool readFinished, bool notify);
    void _notifyFileError(KivdtiFile* file, uint16_t reason);
    void _handleFailure(const ::luzo::_rt::LuzoException& failure);
    void _generateNoioData();

    ::_kiv::driver::transfer::session::KivpSessionInitiator_* adapter_ = nullptr;
    KivdtiManager* manager_ = nullptr;
    ::_kiv::driver::transfer::KivdtFileQueue* accepted_ = nullptr;
    ::_kiv::driver::transfer::KivdtModuleState* requesterState_ = nullptr;
    ::_kiv::driver::transfer::KivdtModuleState state_;
    ::_kiv::driver::transfer::KivdtDataChunkQueue queue_;
    KivdtiDataChunkGeneratorStatistics statistics_;
    std::mutex blockMutex_;
    uint32_t blockSize_ = 0;
    bool announce_ = false;
    std::unique_ptr<::_kiv::util::KivuHashWrapper> chunkDigest_;
    std::unique_ptr<::_kiv::util::KivuHashWrapper> fileDigest_;
    uint8_t chunkDigestAlgorithm_ = 0;
    uint8_t fileDigestAlgorithm_ = 0;
    KivdtiFile* current_ = nullptr;
    bool notStarted_ = false;
    uint64_t offset_ = 0;
    bool firstFile_ = true;
    // The current file's chunks go without bytes.
    bool unread_ = false;
    bool skipSupplier_ = false;
    // Used without the supplier only.
    KivdtiIdleBundleFlush idleFlush_;
    bool memcpyConfigured_ = false;
    std::unique_ptr<unsigned char[]> noioData_;
    uint64_t noioLength_ = 0;
    uint64_t noioOffset_ = 0;
};

}  // namespace _kiv::driver::transfer::initiator
