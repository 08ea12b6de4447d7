#include "protocol/messages/struct/body/kivp_struct_data_chunk.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_buffer_pool.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/filter/kivp_message_receive_block.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

namespace {

std::atomic<KivpStructDataChunk::Allocator> ALLOCATOR{nullptr};
std::atomic<KivpStructDataChunk::Releaser> RELEASER{nullptr};

// A receive block goes back where it came from: the seam's releaser, the heap for a seam
// without one, else the pool.
void releaseBlock(void* block, size_t capacity, bool fromSeam) noexcept {
    if (block == nullptr) {
        return;
    }
    if (fromSeam) {
        const KivpStructDataChunk::Releaser releaser = RELEASER.load();
        if (releaser != nullptr) {
            releaser(block, capacity);
        } else {
            std::free(block);
        }
        return;
    }
    filter::KivpMessageBufferPool::shared().release(block, capacity);
}

}  // namespace

void KivpStructDataChunk::_set_allocator(Allocator allocator, Releaser releaser) noexcept {
    RELEASER.store(releaser);
    ALLOCATOR.store(allocator);
}

void KivpStructDataChunk::releaseReceiveBlock(void* block, size_t capacity) noexcept {
    releaseBlock(block, capacity, ALLOCATOR.load() != nullptr);
}

KivpStructDataChunk::KivpStructDataChunk() = default;

KivpStructDataChunk::~KivpStructDataChunk() {
    std::free(digestBuffer_);
    _release_receive_buffer();
}

void KivpStructDataChunk::_release_receive_buffer() noexcept {
    releaseBlock(recvBuffer_, recvCapacity_, recvFromSeam_);
    recvBuffer_ = nullptr;
    recvCapacity_ = 0;
    recvFromSeam_ = false;
}

void KivpStructDataChunk::setDigest(uint8_t algorithm, uint16_t length, void* digest) noexcept {
    if (digestBuffer_ != digest) {
        std::free(digestBuffer_);
    }
    digestBuffer_ = digest;
    digestAlgorithm_ = algorithm;
    digestLength_ = length;
    digest_ = static_cast<const uint8_t*>(digest);
}

void KivpStructDataChunk::_set_digest(uint8_t algorithm, uint16_t length, const void* digest) noexcept {
    digestAlgorithm_ = algorithm;
    digestLength_ = length;
    digest_ = static_cast<const uint8_t*>(digest);
}

void* KivpStructDataChunk::takeBufferDigestPtr() noexcept {
    void* buffer = digestBuffer_;
    digestBuffer_ = nullptr;
    return buffer;
}

void KivpStructDataChunk::setData(uint64_t offset, uint64_t length, void* data, int mallocType, bool cached,
                                  size_t alignedLength) {
    // A fresh record each time, so that the memory adopted before is released with it.
    std::unique_ptr<::_kiv::_rt::KivAlignmentAwareBuffer> record(new (std::nothrow)
                                                                    ::_kiv::_rt::KivAlignmentAwareBuffer());
    if (!record) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    // Chunk memory comes from the process runtime's payload functions and goes back there.
    if (alignedLength != 0) {
        record->setup(mallocType, cached, data, alignedLength, static_cast<size_t>(length), true, true);
    } else {
        record->setup(data, static_cast<size_t>(length), true, true);
    }
    dataBuffer_ = std::move(record);
    dataOffset_ = offset;
    dataLength_ = length;
    data_ = static_cast<const uint8_t*>(data);
}

void KivpStructDataChunk::_set_data(uint64_t offset, uint64_t length, const void* data) noexcept {
    dataOffset_ = offset;
    dataLength_ = length;
    data_ = static_cast<const uint8_t*>(data);
}

size_t KivpStructDataChunk::getDataLengthAligned() const noexcept {
    return dataBuffer_ && dataBuffer_->isAligned() ? dataBuffer_->getBufferLength() : 0;
}

int KivpStructDataChunk::getBufferDataPtrMallocType() const noexcept {
    return dataBuffer_ ? dataBuffer_->getMallocType() : 0;
}

bool KivpStructDataChunk::getBufferDataPtrMallocCache() const noexcept {
    return dataBuffer_ && dataBuffer_->getMallocCache();
}

void* KivpStructDataChunk::takeBufferDataPtr() noexcept { return dataBuffer_ ? dataBuffer_->takeBufferPtr() : nullptr; }

void KivpStructDataChunk::releaseData() noexcept {
    dataBuffer_.reset();
    data_ = nullptr;
}

void* KivpStructDataChunk::takeBufferPtr() noexcept {
    void* buffer = recvBuffer_;
    recvBuffer_ = nullptr;
    recvCapacity_ = 0;
    recvFromSeam_ = false;
    return buffer;
}

size_t KivpStructDataChunk::s_send_header(filter::KivpMessageIOFilter* filter) {
    if (headerNetio_ != 0) {
        return 0;
    }
    filter->s_send8(digestAlgorithm_);
    filter->s_send16(digestLength_);
    filter->s_send32(fileSequence_);
    filter->s_send32(static_cast<uint32_t>(dataOffset_ >> 32));
    filter->s_send32(static_cast<uint32_t>(dataOffset_));
    headerNetio_ = FIXED_LEN_;
    return FIXED_LEN_;
}

uint64_t KivpStructDataChunk::s_send_body(filter::KivpMessageIOFilter* filter) {
    if (bodyNetio_ != 0) {
        return 0;
    }
    if (digestLength_ != 0) {
        filter->s_send(digest_, digestLength_, 0);
    }
    if (dataLength_ != 0) {
        filter->s_send(data_, static_cast<size_t>(dataLength_), 0);
    }
    bodyNetio_ = digestLength_ + dataLength_;
    return bodyNetio_;
}

size_t KivpStructDataChunk::s_recv_header(filter::KivpMessageIOFilter* filter) {
    if (headerNetio_ != 0) {
        return 0;
    }
    uint8_t block[FIXED_LEN_];
    const size_t got = filter->s_recv(block, sizeof(block), 0, false);
    if (got < sizeof(block)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %zu).", got, sizeof(block));
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    KivpWireCursor cursor(block, sizeof(block));
    digestAlgorithm_ = cursor.get8();
    digestLength_ = cursor.get16();
    fileSequence_ = cursor.get32();
    dataOffset_ = cursor.get64();
    headerNetio_ = static_cast<uint16_t>(got);
    return got;
}

uint64_t KivpStructDataChunk::s_recv_body(filter::KivpMessageIOFilter* filter, uint64_t dataLength) {
    const uint64_t size = static_cast<uint64_t>(digestLength_) + dataLength;
    // What the peer declares is held to what this receiver takes before memory is sought for it.
    const filter::KivpMessageReader& reader = filter->getMessageReader();
    if (size > filter->getReceiveLimit() || (reader.isOpen() && size > reader.remaining())) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The declared size of data chunk is over what can be received (%llu).",
                     static_cast<unsigned long long>(size));
        throw KivpStructException(CLAZZ, __LINE__);
    }
    _release_receive_buffer();
    digest_ = nullptr;
    data_ = nullptr;
    dataLength_ = 0;
    // Digest and data land in one block that grows with the bytes as they arrive; a block that
    // cannot be had refuses the chunk at once, since waiting for memory would hold the channel's
    // receiver while the peer keeps sending.
    const Allocator allocator = ALLOCATOR.load();
    filter::KivpMessageReceiveBlock received(CLAZZ, size, allocator);
    // Verified plaintext a decryption stage holds is taken over whole rather than copied.
    const bool adopted = size != 0 && received.adopt(filter);
    if (!adopted && digestLength_ != 0) {
        const size_t got = received.receive(filter, digestLength_);
        if (got < digestLength_) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream at receiving DataChunk (p2).");
            throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
        }
    }
    if (!adopted && dataLength != 0) {
        const auto length = static_cast<size_t>(dataLength);
        const size_t got = received.receive(filter, length);
        if (got < length) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream at receiving DataChunk (p3).");
            throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
        }
    }
    size_t capacity = 0;
    size_t offset = 0;
    auto* block = static_cast<uint8_t*>(received.take(&capacity, &offset));
    recvBuffer_ = block;
    recvCapacity_ = block != nullptr ? capacity : 0;
    recvFromSeam_ = allocator != nullptr;
    digest_ = block != nullptr ? block + offset : nullptr;
    data_ = block != nullptr ? block + offset + digestLength_ : nullptr;
    dataLength_ = dataLength;
    if (digestLength_ == 0) {
        digest_ = nullptr;
    }
    bodyNetio_ = size;
    return size;
}

// ---- extra information ----

KivpStructDataChunkExtraInfo::~KivpStructDataChunkExtraInfo() = default;

void KivpStructDataChunkExtraInfo::setSpecificAlignmentLength(uint32_t length) noexcept {
    alignment_ = length;
    if (length != 0) {
        flags_ |= FLAGS_SPEC_ALIGN_LENGTH_;
    } else {
        flags_ &= static_cast<uint8_t>(~FLAGS_SPEC_ALIGN_LENGTH_);
    }
}

void KivpStructDataChunkExtraInfo::setSparseHoleLength(uint32_t length) noexcept {
    hole_ = length;
    if (length != 0) {
        flags_ |= FLAGS_SPARSE_HOLE_;
    } else {
        flags_ &= static_cast<uint8_t>(~FLAGS_SPARSE_HOLE_);
    }
}

uint16_t KivpStructDataChunkExtraInfo::_length() const noexcept {
    uint16_t length = FIXED_LEN_;
    if (hasFlags(FLAGS_SPEC_ALIGN_LENGTH_)) {
        length += 4;
    }
    if (hasFlags(FLAGS_SPARSE_HOLE_)) {
        length += 4;
    }
    return length;
}

size_t KivpStructDataChunkExtraInfo::s_send(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return 0;
    }
    filter->s_send8(flags_);
    filter->s_send8(0);
    filter->s_send16(0);
    netio_ = FIXED_LEN_;
    if (hasFlags(FLAGS_SPEC_ALIGN_LENGTH_)) {
        filter->s_send32(alignment_);
        netio_ += 4;
    }
    if (hasFlags(FLAGS_SPARSE_HOLE_)) {
        filter->s_send32(hole_);
        netio_ += 4;
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%08x][%08x]", flags_, alignment_, hole_);
    return netio_;
}

namespace {

uint32_t _recv32(const char* clazz, filter::KivpMessageIOFilter* filter, uint8_t* block) {
    const size_t got = filter->s_recv(block, 4, 0, false);
    if (got < 4) {
        _LUZOLogInfo(clazz, 0, __LINE__, "Unexpected end of stream (%zu < %u).\n", got, 4u);
        throw ::_kiv::transport::io::KivtIOException(clazz, __LINE__);
    }
    KivpWireCursor cursor(block, 4);
    return cursor.get32();
}

}  // namespace

size_t KivpStructDataChunkExtraInfo::s_recv(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return 0;
    }
    uint8_t block[4];
    _recv32(CLAZZ, filter, block);
    flags_ = block[0];
    netio_ = FIXED_LEN_;
    if (hasFlags(FLAGS_SPEC_ALIGN_LENGTH_)) {
        alignment_ = _recv32(CLAZZ, filter, block);
        netio_ += 4;
    }
    if (hasFlags(FLAGS_SPARSE_HOLE_)) {
        hole_ = _recv32(CLAZZ, filter, block);
        netio_ += 4;
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%08x][%08x]", flags_, alignment_, hole_);
    return netio_;
}

}  // namespace _kiv::proto::msg::_struct::body
