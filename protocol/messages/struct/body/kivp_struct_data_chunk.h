#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "runtime/kiv_alignment_aware_buffer.h"

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg::_struct::body {

// One piece of one file: digest algorithm, digest length, file sequence and offset on the wire
// (15 bytes), then, wherever the container puts them, the digest and the data.
class KivpStructDataChunk {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructDataChunk";
    static constexpr uint16_t FIXED_LEN_ = 15;
    static constexpr uint16_t DIGEST_MAX_ = 128;

    // Seam: where receive blocks come from and go back to (the message buffer pool when null; a
    // block from an allocator without a releaser is released with free()).
    using Allocator = void* (*)(size_t);
    using Releaser = void (*)(void* block, size_t capacity);
    static void _set_allocator(Allocator allocator, Releaser releaser = nullptr) noexcept;
    // Hands back a receive block a consumer took with takeBufferPtr, with the capacity
    // takeBufferCapacity gave (or the length it holds): it is wiped and reused.
    static void releaseReceiveBlock(void* block, size_t capacity) noexcept;

    KivpStructDataChunk();
    KivpStructDataChunk(const KivpStructDataChunk&) = delete;
    KivpStructDataChunk& operator=(const KivpStructDataChunk&) = delete;
    virtual ~KivpStructDataChunk();

    void setFileSequence(uint32_t sequence) noexcept { fileSequence_ = sequence; }
    uint32_t getFileSequence() const noexcept { return fileSequence_; }

    // Takes the digest buffer over (it must come from malloc).
    void setDigest(uint8_t algorithm, uint16_t length, void* digest) noexcept;
    void _set_digest(uint8_t algorithm, uint16_t length, const void* digest) noexcept;
    uint8_t getDigestAlgorithm() const noexcept { return digestAlgorithm_; }
    uint16_t getDigestLength() const noexcept { return digestLength_; }
    const uint8_t* getDigestPtr() const noexcept { return digest_; }
    void* takeBufferDigestPtr() noexcept;

    // The data memory is adopted: as an aligned buffer of the given kind and capacity when
    // alignedLength is not 0, else as a plain buffer of length bytes.
    void setData(uint64_t offset, uint64_t length, void* data, int mallocType, bool cached, size_t alignedLength);
    void _set_data(uint64_t offset, uint64_t length, const void* data) noexcept;
    uint64_t getDataOffset() const noexcept { return dataOffset_; }
    uint64_t getDataLength() const noexcept { return dataLength_; }
    const uint8_t* getDataPtr() const noexcept { return data_; }
    size_t getDataLengthAligned() const noexcept;
    int getBufferDataPtrMallocType() const noexcept;
    bool getBufferDataPtrMallocCache() const noexcept;
    void* takeBufferDataPtr() noexcept;
    // Gives the adopted data memory back now; offset and length stay, for whoever reports the
    // chunk as sent. The chunk has no data to send afterwards.
    void releaseData() noexcept;
    // The receive block holding digest and data, in this order (free(), or releaseReceiveBlock
    // with the capacity read before taking it). A block taken over from a decryption stage
    // holds them further in: the digest and data pointers say where.
    void* takeBufferPtr() noexcept;
    size_t getBufferCapacity() const noexcept { return recvCapacity_; }

    uint64_t _length() const noexcept { return dataLength_ + digestLength_ + FIXED_LEN_; }
    void _fix2send() noexcept {}
    void _validate4recv() noexcept {}

    size_t s_send_header(filter::KivpMessageIOFilter* filter);
    uint64_t s_send_body(filter::KivpMessageIOFilter* filter);
    size_t s_recv_header(filter::KivpMessageIOFilter* filter);
    // Memory for digest and data is taken as their bytes arrive, never for a declared
    // length alone; no memory refuses the chunk at once with LuzoStdException.
    uint64_t s_recv_body(filter::KivpMessageIOFilter* filter, uint64_t dataLength);

    static uint16_t getMaximumHeaderLength() noexcept { return FIXED_LEN_; }
    static uint16_t getMaximumDigestPayloadLength() noexcept { return DIGEST_MAX_; }

private:
    void _release_receive_buffer() noexcept;

    uint8_t digestAlgorithm_ = 0;
    uint16_t digestLength_ = 0;
    uint32_t fileSequence_ = 0;
    uint64_t dataOffset_ = 0;
    const uint8_t* digest_ = nullptr;
    uint64_t dataLength_ = 0;
    const uint8_t* data_ = nullptr;
    std::unique_ptr<::_kiv::_rt::KivAlignmentAwareBuffer> dataBuffer_;
    void* digestBuffer_ = nullptr;  // Owned (malloc): adopted by setDigest, freed in the destructor.
    void* recvBuffer_ = nullptr;
    size_t recvCapacity_ = 0;
    bool recvFromSeam_ = false;
    uint16_t headerNetio_ = 0;
    uint64_t bodyNetio_ = 0;
};

// Extra information of a chunk: how its data was allocated, a specific alignment length
// (flag 0x40) and a sparse hole length (flag 0x08).
class KivpStructDataChunkExtraInfo {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructDataChunkExtraInfo";
    static constexpr uint8_t FLAGS_ALIGNED_ = 0x80;
    static constexpr uint8_t FLAGS_SPEC_ALIGN_LENGTH_ = 0x40;
    static constexpr uint8_t FLAGS_MALLOC_TYPE2_ = 0x20;
    static constexpr uint8_t FLAGS_MALLOC_TYPE3_ = 0x10;
    static constexpr uint8_t FLAGS_SPARSE_HOLE_ = 0x08;
    static constexpr uint8_t FLAGS_CACHED_ = 0x01;
    static constexpr uint16_t FIXED_LEN_ = 4;

    KivpStructDataChunkExtraInfo() noexcept = default;
    virtual ~KivpStructDataChunkExtraInfo();

    bool hasFlags(uint8_t bits) const noexcept { return (flags_ & bits) == bits; }
    void setFlags(uint8_t bits) noexcept { flags_ |= bits; }
    void clearFlags(uint8_t bits) noexcept { flags_ &= static_cast<uint8_t>(~bits); }
    uint8_t getFlags() const noexcept { return flags_; }

    void setSpecificAlignmentLength(uint32_t length) noexcept;
    uint32_t getSpecificAlignmentLength() const noexcept { return alignment_; }
    void setSparseHoleLength(uint32_t length) noexcept;
    uint32_t getSparseHoleLength() const noexcept { return hole_; }
    void _set_spec_align_length(uint32_t length) noexcept { alignment_ = length; }
    void _set_sparse_hole_length(uint32_t length) noexcept { hole_ = length; }

    uint16_t _length() const noexcept;
    void _fix2send() noexcept {}
    void _validate4recv() noexcept {}
    size_t s_send(filter::KivpMessageIOFilter* filter);
    size_t s_recv(filter::KivpMessageIOFilter* filter);

    static uint16_t getMaximumLength() noexcept { return 8; }

private:
    uint8_t flags_ = 0;
    uint32_t alignment_ = 0;
    uint32_t hole_ = 0;
    uint16_t netio_ = 0;
};

}  // namespace _kiv::proto::msg::_struct::body
