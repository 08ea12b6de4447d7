#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "protocol/session/kivp_session_memory_limitation.h"
#include "transfer/kivdt_data_chunk.h"

namespace luzo::io {
class LuzoFile;
class LuzoRandomAccessFile;
}  // namespace luzo::io
namespace luzo::nio::channels {
class LuzoFileChannel_;
class LuzoFileLock_;
}  // namespace luzo::nio::channels
namespace _kiv::util {
class KivuHashWrapper;
}

namespace _kiv::driver::transfer {

// The reading channel of one file: an optional shared lock taken with retries, reads within the
// reader's own bandwidth budget, sparse holes reported instead of read, and the whole-file digest
// while reading. Without application I/O nothing is read from disk: the bytes come from the
// caller's buffer, from a cache filled once from a special device, or from the device itself.
// A regular file is read through descriptor when one is given (taken over, closed with the
// reader, also when the constructor raises): a serving side opens it beneath its document area.
class KivdtFileReader {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdtFileReader";
    static constexpr size_t DIGEST_CAPACITY_ = 256;

    KivdtFileReader(::luzo::io::LuzoFile& file, ::_kiv::util::KivuHashWrapper* hash, bool fileLock,
                    uint32_t lockRetries, uint32_t lockRetryInterval, int32_t mallocType, bool asyncLinux,
                    int32_t asyncMaxEvents, int32_t asyncMaxGetEvents, int64_t asyncGetEventsTimeout, bool sparse,
                    int64_t bandwidth, bool noApplicationIO, bool announce, bool specialDevices, bool readDevice,
                    bool viaMmap, int64_t size, const uint8_t* data, uint64_t dataLength, uint64_t dataOffset,
                    int32_t descriptor = -1);
    KivdtFileReader(const KivdtFileReader&) = delete;
    KivdtFileReader& operator=(const KivdtFileReader&) = delete;
    virtual ~KivdtFileReader();

    // The bytes read, 0 at the end; with hole set, the length of a hole now skipped.
    uint64_t _read(void* bytes, uint64_t length, bool& hole);
    // The same where bytes has room for more than length: a regular file is then asked for one
    // byte more, so a read that meets the end of the file tells so itself and the next read
    // answers 0 without asking the file again; a byte got beyond length (the file is longer)
    // is kept and delivered first by the next read.
    uint64_t _read(void* bytes, uint64_t length, uint64_t room, bool& hole);
    // The form of asynchronous readers, without the hole test.
    bool _read(void* bytes, uint64_t length, uint64_t& read, void*& buffer, uint64_t& bufferLength,
               int64_t& completionOffset);
    // A read with room has met the end of the file at the present position: the next read answers
    // 0 without asking the file.
    bool hasMetEnd() const { return endMet_ && !aheadHeld_; }
    void seek(int64_t position);
    uint64_t offset();
    // Whether the open regular file now holds fewer than length bytes; false when that cannot be
    // told (no file read, a device).
    bool isShorterThan(uint64_t length) const;
    void hash();
    const void* getHashPtr() const { return digestSize_ != 0 ? digest_ : nullptr; }
    uint64_t getHashSize() const { return digestSize_; }
    void _close();
    // The open regular file's descriptor, -1 without one (a device, no application I/O).
    int descriptor() const;
    bool hasAsyncLinux() const { return false; }
    void setupMaxBufferSizeLimit(bool channelBonding, bool encryption, bool compression, bool integrityCheck);

private:
    void _openRegular(::luzo::io::LuzoFile& file, bool fileLock, uint32_t lockRetries, uint32_t lockRetryInterval,
                      int32_t descriptor);
    void _openDevice(bool announce, bool readDevice, bool viaMmap, uint64_t dataLength);
    [[noreturn]] void _deviceFailed(int32_t line);
    uint64_t _acquire(uint64_t length);
    uint64_t _readRegular(void* bytes, uint64_t length, bool& hole);
    uint64_t _readAhead(unsigned char* bytes, uint64_t length, uint64_t room);
    uint64_t _readWithoutIO(void* bytes, uint64_t length);
    void _digest(const void* bytes, uint64_t length);
    void _releaseDevice();

    std::unique_ptr<::luzo::io::LuzoRandomAccessFile> file_;
    bool sparse_ = false;
    ::luzo::nio::channels::LuzoFileChannel_* channel_ = nullptr;
    ::luzo::nio::channels::LuzoFileLock_* lock_ = nullptr;
    KivdTransferIOManagedContext bandwidth_;
    uint64_t carry_ = 0;
    // Reading ahead by one byte: the byte got beyond a read's length, and whether a short read
    // has met the end of the file at the present position.
    bool aheadHeld_ = false;
    unsigned char ahead_ = 0;
    bool endMet_ = false;
    unsigned char digest_[DIGEST_CAPACITY_] = {};
    uint64_t digestSize_ = 0;
    std::unique_ptr<::_kiv::util::KivuHashWrapper> digestState_;
    bool announce_ = false;
    bool noApplicationIO_ = false;
    std::mutex deviceMutex_;
    uint64_t position_ = 0;
    int64_t size_ = 0;
    bool endless_ = false;
    const uint8_t* data_ = nullptr;
    std::unique_ptr<uint8_t[]> dataCopy_;
    void* mapping_ = nullptr;
    uint64_t dataLength_ = 0;
    bool readDevice_ = false;
    int deviceDescriptor_ = -1;
    std::string devicePath_;
    ::_kiv::proto::KivpSessionMemoryLimitation limitation_;
};

}  // namespace _kiv::driver::transfer
