#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <utility>

#include "driver/kivd_manager.h"
#include "transfer/kivdt_interaction_handlers.h"

namespace _kiv::security {
class KivsHashManager;
}  // namespace _kiv::security

namespace _kiv::util {
class KivuHashWrapper;
}  // namespace _kiv::util

namespace _kiv::driver::transfer {

class KivdtFileReader;
class KivdtLocalCopy;
class KivdtProperties;

// The base of both transfer managers: the hash objects of the negotiated digest method, the
// file-I/O alignment, and the overwrite and file-filter questions with their "to all" memory,
// which lasts for the transfer.
class KivdtManager : public ::_kiv::driver::KivdManager {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdtManager";

    using OverwriteHandler = interaction::KivdtOverwriteConfirmationEventHandler;
    using FileFilterHandler = interaction::KivdTransferFileFilterEventHandler;

    // Every manager starts with the terminal prompt as its overwrite handler.
    static interaction::KivdtOverwriteConfirmationEventDefaultHandler OVERWRITE_CONFIRM_DEFAULT_HANDLER_;

    KivdtManager();
    KivdtManager(const KivdtManager&) = delete;
    KivdtManager& operator=(const KivdtManager&) = delete;
    ~KivdtManager() override;

    virtual bool isVerifyPayload() const = 0;
    virtual std::string getDigestMethod() const = 0;
    virtual bool useFileLock() const = 0;
    virtual int32_t getFileLockRetries() const = 0;
    virtual int32_t getFileLockRetryInterval() const = 0;
    // Null installs the default handler again.
    virtual void setOverwriteConfirmationEventHandler(OverwriteHandler* handler);
    virtual bool requestConfirmUI(const std::string& path, const std::string& sourcePath, long long sourceSize,
                                  const struct tm* sourceTime, const std::string& destinationPath,
                                  long long destinationSize, const struct tm* destinationTime) = 0;
    // Null switches the file-filter question off.
    virtual void setFileFilterEventHandler(FileFilterHandler* handler);
    virtual bool requestConfirmFF(bool sourceExists, bool sourceIsFile, bool sourceIsDirectory, bool sourceIsLink,
                                  unsigned int sourceIndex, const std::string& sourcePath, long long sourceSize,
                                  const struct tm* sourceTime, bool destinationExists, bool destinationIsFile,
                                  bool destinationIsDirectory, bool destinationIsLink,
                                  const std::string& destinationPath, long long destinationSize,
                                  const struct tm* destinationTime) = 0;

    // New hash objects owned by the caller; methodOut, when given, receives the method's wire code.
    // The whole-file digest, when the payload is verified, else null.
    ::_kiv::util::KivuHashWrapper* createFileIntegrity(uint8_t* methodOut);
    // Chunk digests, when the payload is verified and the session carries no message security.
    ::_kiv::util::KivuHashWrapper* createDataChunkIntegrity(uint8_t* methodOut);
    // The strict comparison's digest, always.
    ::_kiv::util::KivuHashWrapper* createDiffStrictDigest(uint8_t* methodOut);

    // The bytes of file data one chunk queue of either side may hold: the session's buffering
    // capacity, but never more than IN_MEMORY_CHUNK_BYTES_. The capacity is negotiated and
    // may be a gigabyte; read ahead to that size, a large file would sit in memory.
    static constexpr uint64_t IN_MEMORY_CHUNK_BYTES_ = 4ULL << 20;
    static uint64_t chunkQueueCapacity(uint64_t bufferCapacity) {
        return bufferCapacity < IN_MEMORY_CHUNK_BYTES_ ? bufferCapacity : IN_MEMORY_CHUNK_BYTES_;
    }
    // The bytes each chunk queue of a side holds, none ever below one byte (a queue of none would
    // take no chunk at all). A remote run's sending side has two queues in a row, the reader's and
    // the session's, and the session's stages behind them hold each chunk again, encrypted, until
    // the transport has taken it: the two share half a budget, a quarter each, which still keeps
    // a chunk read ahead of the session. Its receiving side takes one budget: what the writer has
    // not yet taken. A local copy holds both halves in one process and waits on no network: its
    // three queues take a quarter each; half a budget each was a fifth of a small-file copy's
    // peak and kept the writer no busier.
    struct SendingQueueCapacities {
        uint64_t reader;
        uint64_t session;
    };
    static SendingQueueCapacities sendingQueueCapacities(uint64_t bufferCapacity);
    static uint64_t receivingQueueCapacity(uint64_t bufferCapacity, bool loopback);

    bool canPerformAlignmentFileIO() const { return fileIOAlignmentSize_ > 0; }
    int64_t getFileIOAlignmentSize() const { return fileIOAlignmentSize_; }
    // LuzoIllegalStateException without an alignment.
    uint64_t calculateAlignedSize(uint64_t size);
    // Set by a local copy on both halves before they start; null otherwise.
    void setLocalCopy(std::shared_ptr<KivdtLocalCopy> localCopy) { localCopy_ = std::move(localCopy); }
    KivdtLocalCopy* getLocalCopy() const { return localCopy_.get(); }

protected:
    // Called by each side's set-up, in this order.
    void _setupHashManager(const std::string& digestMethod);
    void _setupFileIOExtension(KivdtProperties& properties);
    void _setupMaxBufferSizeLimit(KivdtFileReader* reader, bool integrityCheck);
    bool _isConfirmFFEnabled() const { return fileFilterHandler_ != nullptr; }
    bool _requestConfirmUI(bool initiator, const std::string& path, const std::string& sourcePath, long long sourceSize,
                           const struct tm* sourceTime, const std::string& destinationPath, long long destinationSize,
                           const struct tm* destinationTime);
    bool _requestConfirmFF(bool initiator, bool sourceExists, bool sourceIsFile, bool sourceIsDirectory,
                           bool sourceIsLink, unsigned int sourceIndex, const std::string& sourcePath,
                           long long sourceSize, const struct tm* sourceTime, bool destinationExists,
                           bool destinationIsFile, bool destinationIsDirectory, bool destinationIsLink,
                           const std::string& destinationPath, long long destinationSize,
                           const struct tm* destinationTime);
    // For the sides' tests of their own alignment use.
    void _setFileIOAlignmentSize(int64_t size) { fileIOAlignmentSize_ = size; }

private:
    ::_kiv::util::KivuHashWrapper* _createHash(int purpose, uint8_t* methodOut);

    std::unique_ptr<::_kiv::security::KivsHashManager> hashManager_;
    OverwriteHandler* overwriteHandler_ = nullptr;
    FileFilterHandler* fileFilterHandler_ = nullptr;
    bool yesToAll_ = false;
    bool noToAll_ = false;
    int64_t fileIOAlignmentSize_ = 0;
    uint64_t currentAlignedSize_ = 0;
    std::shared_ptr<KivdtLocalCopy> localCopy_;
};

}  // namespace _kiv::driver::transfer
