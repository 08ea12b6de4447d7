#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/messages/struct/body/kivp_struct_data_chunk.h"
#include "protocol/messages/struct/body/kivp_struct_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// Body 71: one chunk inside a multiple data chunk message: slice flags, the chunk's fixed part,
// the extra information (slice flag 0x80), digest, data, padding.
class KivpStructDataChunkSliceExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructDataChunkSliceExtensionBody";
    static constexpr uint8_t ID_ = 71;
    static constexpr uint8_t FLAGS_EXTRA_INFO_ = 0x80;
    static constexpr uint16_t FIXED_LEN_ = 5 + KivpStructDataChunk::FIXED_LEN_;

    KivpStructDataChunkSliceExtensionBody() noexcept = default;
    ~KivpStructDataChunkSliceExtensionBody() override;
    KivpStructDataChunkSliceExtensionBody(const KivpStructDataChunkSliceExtensionBody&) = delete;
    KivpStructDataChunkSliceExtensionBody& operator=(const KivpStructDataChunkSliceExtensionBody&) = delete;

    bool hasFlags(uint8_t bits) const noexcept { return (sliceFlags_ & bits) == bits; }
    void setFlags(uint8_t bits) noexcept { sliceFlags_ |= bits; }
    void clearFlags(uint8_t bits) noexcept { sliceFlags_ &= static_cast<uint8_t>(~bits); }

    KivpStructDataChunk& getDataChunk() noexcept { return chunk_; }
    const KivpStructDataChunk& getDataChunk() const noexcept { return chunk_; }

    void setFileSequence(uint32_t sequence) noexcept { chunk_.setFileSequence(sequence); }
    uint32_t getFileSequence() const noexcept { return chunk_.getFileSequence(); }
    void setDigest(uint8_t algorithm, uint16_t length, void* digest) noexcept {
        chunk_.setDigest(algorithm, length, digest);
    }
    void _set_digest(uint8_t algorithm, uint16_t length, const void* digest) noexcept {
        chunk_._set_digest(algorithm, length, digest);
    }
    uint8_t getDigestAlgorithm() const noexcept { return chunk_.getDigestAlgorithm(); }
    uint16_t getDigestLength() const noexcept { return chunk_.getDigestLength(); }
    const uint8_t* getDigestPtr() const noexcept { return chunk_.getDigestPtr(); }
    void* takeBufferDigestPtr() noexcept { return chunk_.takeBufferDigestPtr(); }
    void setData(uint64_t offset, uint64_t length, void* data, int mallocType, bool cached, size_t alignedLength) {
        chunk_.setData(offset, length, data, mallocType, cached, alignedLength);
    }
    void _set_data(uint64_t offset, uint64_t length, const void* data) noexcept {
        chunk_._set_data(offset, length, data);
    }
    uint64_t getDataOffset() const noexcept { return chunk_.getDataOffset(); }
    uint64_t getDataLength() const noexcept { return chunk_.getDataLength(); }
    const uint8_t* getDataPtr() const noexcept { return chunk_.getDataPtr(); }
    size_t getDataLengthAligned() const noexcept { return chunk_.getDataLengthAligned(); }
    int getBufferDataPtrMallocType() const noexcept { return chunk_.getBufferDataPtrMallocType(); }
    bool getBufferDataPtrMallocCache() const noexcept { return chunk_.getBufferDataPtrMallocCache(); }
    void* takeBufferDataPtr() noexcept { return chunk_.takeBufferDataPtr(); }
    void releaseData() noexcept { chunk_.releaseData(); }
    void* takeBufferPtr() noexcept { return chunk_.takeBufferPtr(); }
    size_t getBufferCapacity() const noexcept { return chunk_.getBufferCapacity(); }

    bool hasExtraInfo() const noexcept { return extra_ != nullptr; }
    void setExtraInfo(uint8_t flags, uint32_t alignmentLength, uint32_t holeLength);
    void clearExtraInfo() noexcept;
    bool hasExtraInfoFlags(uint8_t bits) const noexcept { return extra_ && extra_->hasFlags(bits); }
    uint8_t getExtraInfoFlags() const noexcept { return extra_ ? extra_->getFlags() : 0; }
    uint32_t getExtraInfoSpecificAlignmentLength() const noexcept {
        return extra_ ? extra_->getSpecificAlignmentLength() : 0;
    }
    uint32_t getExtraInfoSparseHoleLength() const noexcept { return extra_ ? extra_->getSparseHoleLength() : 0; }

    uint16_t _length() override { return _body_length(_mean_length()); }
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override;

    static uint16_t getMaximumHeaderLength() noexcept;
    static uint16_t getMaximumPayloadLength() noexcept;

private:
    uint8_t sliceFlags_ = 0;
    KivpStructDataChunk chunk_;
    std::unique_ptr<KivpStructDataChunkExtraInfo> extra_;
};

// Body 72: the size of the source a chunk came from, 32 bits on the wire.
class KivpStructDataChunkSourceInfoExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructDataChunkSourceInfoExtensionBody";
    static constexpr uint8_t ID_ = 72;
    static constexpr uint16_t MEAN_LEN_ = 8;

    KivpStructDataChunkSourceInfoExtensionBody() noexcept = default;
    ~KivpStructDataChunkSourceInfoExtensionBody() override;

    // A size that does not fit the 32 bits on the wire is refused rather than cut.
    void setSize(uint64_t size);
    uint64_t getSize() const noexcept { return size_; }

    uint16_t _length() override { return _body_length(_mean_length()); }
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override { return MEAN_LEN_; }

private:
    uint64_t size_ = 0;
};

// Body 89: the extra information of a chunk as a body of its own.
class KivpStructDataChunkExtraInfoExtensionBody : public KivpStructExtensionBody {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructDataChunkExtraInfoExtensionBody";
    static constexpr uint8_t ID_ = 89;

    KivpStructDataChunkExtraInfoExtensionBody() noexcept = default;
    ~KivpStructDataChunkExtraInfoExtensionBody() override;

    bool hasFlags(uint8_t bits) const noexcept { return extra_.hasFlags(bits); }
    void setFlags(uint8_t bits) noexcept { extra_.setFlags(bits); }
    void clearFlags(uint8_t bits) noexcept { extra_.clearFlags(bits); }
    uint8_t getFlags() const noexcept { return extra_.getFlags(); }
    void setSpecificAlignmentLength(uint32_t length) noexcept { extra_.setSpecificAlignmentLength(length); }
    uint32_t getSpecificAlignmentLength() const noexcept { return extra_.getSpecificAlignmentLength(); }
    void setSparseHoleLength(uint32_t length) noexcept { extra_.setSparseHoleLength(length); }
    uint32_t getSparseHoleLength() const noexcept { return extra_.getSparseHoleLength(); }

    uint16_t _length() override { return _body_length(_mean_length()); }
    void _fix2send() override;
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;
    uint16_t _mean_length() override { return static_cast<uint16_t>(HEAD_LENGTH_ + extra_._length()); }

private:
    KivpStructDataChunkExtraInfo extra_;
};

}  // namespace _kiv::proto::msg::_struct::body
