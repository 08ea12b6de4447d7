#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/messages/struct/body/kivp_struct_data_chunk_extension_bodies.h"
#include "protocol/messages/struct/body/kivp_struct_entry_bundle.h"
#include "protocol/messages/struct/body/kivp_struct_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_file_fin_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_file_operation_extension_body.h"

namespace _kiv::proto::msg::_struct::body {

// One slice of a multiple data chunk message: the slice body, then source info, file fin and
// file operation when present. The file sequence is inside the slice.
class KivpStructDataChunkSliceExtensionBundle : public KivpStructEntryBundle {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructDataChunkSliceExtensionBundle";

    KivpStructDataChunkSliceExtensionBundle() noexcept : KivpStructEntryBundle(CLAZZ) {}
    ~KivpStructDataChunkSliceExtensionBundle() override;
    KivpStructDataChunkSliceExtensionBundle(const KivpStructDataChunkSliceExtensionBundle&) = delete;
    KivpStructDataChunkSliceExtensionBundle& operator=(const KivpStructDataChunkSliceExtensionBundle&) = delete;

    KivpStructDataChunkSliceExtensionBody& getSlice() noexcept { return slice_; }

    void setFileSequence(uint32_t sequence) noexcept { slice_.setFileSequence(sequence); }
    uint32_t getFileSequence() const noexcept { return slice_.getFileSequence(); }
    void setDigest(uint8_t algorithm, uint16_t length, void* digest) noexcept {
        slice_.setDigest(algorithm, length, digest);
    }
    void _set_digest(uint8_t algorithm, uint16_t length, const void* digest) noexcept {
        slice_._set_digest(algorithm, length, digest);
    }
    uint8_t getDigestAlgorithm() const noexcept { return slice_.getDigestAlgorithm(); }
    uint16_t getDigestLength() const noexcept { return slice_.getDigestLength(); }
    const uint8_t* getDigestPtr() const noexcept { return slice_.getDigestPtr(); }
    void* takeBufferDigestPtr() noexcept { return slice_.takeBufferDigestPtr(); }
    void setData(uint64_t offset, uint64_t length, void* data, int mallocType, bool cached, size_t alignedLength) {
        slice_.setData(offset, length, data, mallocType, cached, alignedLength);
    }
    void _set_data(uint64_t offset, uint64_t length, const void* data) noexcept {
        slice_._set_data(offset, length, data);
    }
    uint64_t getDataOffset() const noexcept { return slice_.getDataOffset(); }
    uint64_t getDataLength() const noexcept { return slice_.getDataLength(); }
    const uint8_t* getDataPtr() const noexcept { return slice_.getDataPtr(); }
    size_t getDataLengthAligned() const noexcept { return slice_.getDataLengthAligned(); }
    int getBufferDataPtrMallocType() const noexcept { return slice_.getBufferDataPtrMallocType(); }
    bool getBufferDataPtrMallocCache() const noexcept { return slice_.getBufferDataPtrMallocCache(); }
    void* takeBufferDataPtr() noexcept { return slice_.takeBufferDataPtr(); }
    void releaseData() noexcept { slice_.releaseData(); }
    void* takeBufferPtr() noexcept { return slice_.takeBufferPtr(); }
    size_t getBufferCapacity() const noexcept { return slice_.getBufferCapacity(); }

    bool hasExtraInfo() const noexcept { return slice_.hasExtraInfo(); }
    void setExtraInfo(uint8_t flags, uint32_t alignmentLength, uint32_t holeLength) {
        slice_.setExtraInfo(flags, alignmentLength, holeLength);
    }
    void clearExtraInfo() noexcept { slice_.clearExtraInfo(); }
    bool hasExtraInfoFlags(uint8_t bits) const noexcept { return slice_.hasExtraInfoFlags(bits); }
    uint32_t getExtraInfoSpecificAlignmentLength() const noexcept {
        return slice_.getExtraInfoSpecificAlignmentLength();
    }
    uint32_t getExtraInfoSparseHoleLength() const noexcept { return slice_.getExtraInfoSparseHoleLength(); }

    bool hasSourceInfo() const noexcept { return sourceInfo_ != nullptr; }
    void setSourceInfo(uint64_t size);
    void clearSourceInfo() noexcept { sourceInfo_.reset(); }
    uint64_t getSourceInfoSize() const noexcept { return sourceInfo_ ? sourceInfo_->getSize() : 0; }

    bool hasFin() const noexcept { return fin_ != nullptr; }
    void setFin(uint64_t fileSize, uint8_t algorithm, uint16_t length, const void* digest);
    void clearFin() noexcept { fin_.reset(); }
    uint64_t getFinFileSize() const noexcept { return fin_ ? fin_->getFileInfoSize() : 0; }
    uint8_t getFinDigestAlgorithm() const noexcept { return fin_ ? fin_->getDigestAlgorithm() : 0; }
    uint16_t getFinDigestLength() const noexcept { return fin_ ? fin_->getDigestLengthInBytes() : 0; }
    const uint8_t* getFinDigestPtr() const noexcept { return fin_ ? fin_->getDigestPtr() : nullptr; }

    bool hasFileOperation() const noexcept { return fileOperation_ != nullptr; }
    void setFileOperation();
    void clearFileOperation() noexcept { fileOperation_.reset(); }

    uint32_t _length();
    void _fix2send();
    void _validate4recv() const noexcept {}
    void s_send(filter::KivpMessageIOFilter* filter);
    size_t s_recv(filter::KivpMessageIOFilter* filter);

private:
    KivpStructDataChunkSliceExtensionBody slice_;
    std::unique_ptr<KivpStructDataChunkSourceInfoExtensionBody> sourceInfo_;
    std::unique_ptr<KivpStructFileFinExtensionBody> fin_;
    std::unique_ptr<KivpStructFileOperationExtensionBody> fileOperation_;
};

}  // namespace _kiv::proto::msg::_struct::body
