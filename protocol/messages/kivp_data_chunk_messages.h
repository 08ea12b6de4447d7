#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "protocol/messages/kivp_message.h"
#include "protocol/messages/struct/body/kivp_struct_data_chunk.h"
#include "protocol/messages/struct/body/kivp_struct_data_chunk_extension_bodies.h"
#include "protocol/messages/struct/body/kivp_struct_data_chunk_slice_extension_bundle.h"
#include "protocol/messages/struct/body/kivp_struct_file_fin_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_file_operation_extension_body.h"
#include "protocol/messages/struct/header/kivp_struct_message_header.h"

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg {

// Kind base of the data chunk messages, which carry file contents. Data digests name their
// algorithm by this table, which is not the negotiation's message digest table.
class KivpDataChunkMessage : public KivpMessage {
public:
    static constexpr uint8_t DIGEST_ALG_MD2_ = 1;
    static constexpr uint8_t DIGEST_ALG_MD4_ = 2;
    static constexpr uint8_t DIGEST_ALG_MD5_ = 3;
    static constexpr uint8_t DIGEST_ALG_SHA_1_ = 4;
    static constexpr uint8_t DIGEST_ALG_SHA_224_ = 5;
    static constexpr uint8_t DIGEST_ALG_SHA_256_ = 6;
    static constexpr uint8_t DIGEST_ALG_SHA_384_ = 7;
    static constexpr uint8_t DIGEST_ALG_SHA_512_ = 8;
    static constexpr uint8_t DIGEST_ALG_Tiger_ = 9;
    static constexpr uint8_t DIGEST_ALG_Whirlpool_ = 10;
    static constexpr uint8_t DIGEST_ALG_RIPEMD_128_ = 11;
    static constexpr uint8_t DIGEST_ALG_RIPEMD_160_ = 12;
    static constexpr uint8_t DIGEST_ALG_RIPEMD_256_ = 13;
    static constexpr uint8_t DIGEST_ALG_RIPEMD_320_ = 14;

    // The one crossing between the two digest tables: a negotiated message digest id (MD5 = 4)
    // as a data chunk digest algorithm (MD5 = 3), 0 for an id the data chunks cannot name.
    static uint8_t toDataChunkDigestAlgorithm(uint8_t messageDigestId) noexcept;
    // And back; 0 for a value outside the data chunk table.
    static uint8_t toMessageDigestId(uint8_t dataChunkDigestAlgorithm) noexcept;

    // Takes ownership of the header.
    explicit KivpDataChunkMessage(KivpMessageHeader* header) : KivpMessage(header) {}
    ~KivpDataChunkMessage() override;

    virtual uint32_t getNumberOfDataChunkSlices() const = 0;
    // Gives every piece's data memory back, once an encrypted copy stands for the message: each
    // piece keeps its file sequence, offset and length for the report of the sent message.
    virtual void releaseData() noexcept = 0;
    virtual uint32_t _fix2send() = 0;
    virtual void _validate4recv() = 0;
    virtual void s_send(filter::KivpMessageIOFilter* filter) = 0;
    virtual void s_recv(filter::KivpMessageIOFilter* filter) = 0;
};

// Command type 0x51: one piece of a file of any size. Payload: first-body id, the 15-byte
// chunk head, the bodies (source info 72, extra info 89, file fin 67, file operation 79),
// the digest, then the data, whose length follows from the message length alone.
class KivpSingleDataChunkMessage : public KivpDataChunkMessage {
    using SourceInfo = _struct::body::KivpStructDataChunkSourceInfoExtensionBody;
    using ExtraInfo = _struct::body::KivpStructDataChunkExtraInfoExtensionBody;
    using Fin = _struct::body::KivpStructFileFinExtensionBody;
    using FileOperation = _struct::body::KivpStructFileOperationExtensionBody;

public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::KivpSingleDataChunkMessage";
    static constexpr uint8_t CMD_ = _struct::header::KivpStructMessageHeader::CMD_TYPE_FDCHUNK_;

    // Around a received header, which the message then owns.
    static KivpSingleDataChunkMessage* createInstance(KivpMessageHeader* header);
    static KivpSingleDataChunkMessage* createInstance(uint32_t fileSequence);

    ~KivpSingleDataChunkMessage() override;

    uint32_t getNumberOfDataChunkSlices() const override { return 1; }
    void releaseData() noexcept override { chunk_.releaseData(); }

    void setFileSequence(uint32_t sequence) noexcept { chunk_.setFileSequence(sequence); }
    uint32_t getFileSequence() const noexcept { return chunk_.getFileSequence(); }
    // Takes the digest buffer over (malloc); at most 128 bytes.
    void setDigest(uint8_t algorithm, uint16_t length, void* digest);
    uint8_t getDigestAlgorithm() const noexcept { return chunk_.getDigestAlgorithm(); }
    uint16_t getDigestLength() const noexcept { return chunk_.getDigestLength(); }
    const uint8_t* getDigestPtr() const noexcept { return chunk_.getDigestPtr(); }
    // Takes the data buffer over, as an aligned buffer of alignedLength when that is not 0.
    void setData(uint64_t offset, size_t length, void* data, int mallocType, bool mallocCache, size_t alignedLength);
    uint64_t getDataOffset() const noexcept { return chunk_.getDataOffset(); }
    uint64_t getDataLength() const noexcept { return chunk_.getDataLength(); }
    size_t getDataLengthAligned() const noexcept { return chunk_.getDataLengthAligned(); }
    const uint8_t* getDataPtr() const noexcept { return chunk_.getDataPtr(); }
    void* takeBufferPtr() noexcept { return chunk_.takeBufferPtr(); }
    // The receive block's capacity, for KivpStructDataChunk::releaseReceiveBlock.
    size_t getBufferCapacity() const noexcept { return chunk_.getBufferCapacity(); }
    void* takeBufferDataPtr() noexcept { return chunk_.takeBufferDataPtr(); }
    void* takeBufferDigestPtr() noexcept { return chunk_.takeBufferDigestPtr(); }
    int getBufferDataPtrMallocType() const noexcept { return chunk_.getBufferDataPtrMallocType(); }
    bool getBufferDataPtrMallocCache() const noexcept { return chunk_.getBufferDataPtrMallocCache(); }

    bool hasSourceInfo() const noexcept { return sourceInfo_ != nullptr; }
    void setSourceInfo(size_t size);
    uint64_t getSourceInfoSize() const noexcept { return sourceInfo_ ? sourceInfo_->getSize() : 0; }
    void clearSourceInfo() noexcept { sourceInfo_.reset(); }

    bool hasExtraInfo() const noexcept { return extraInfo_ != nullptr; }
    void setExtraInfo(uint8_t flags, uint32_t specificAlignmentLength, uint32_t sparseHoleLength);
    bool hasExtraInfoFlags(uint8_t bits) const noexcept { return extraInfo_ && extraInfo_->hasFlags(bits); }
    uint32_t getExtraInfoSpecificAlignmentLength() const noexcept {
        return extraInfo_ ? extraInfo_->getSpecificAlignmentLength() : 0;
    }
    uint32_t getExtraInfoSparseHoleLength() const noexcept { return extraInfo_ ? extraInfo_->getSparseHoleLength() : 0; }
    void clearExtraInfo() noexcept { extraInfo_.reset(); }

    bool hasFin() const noexcept { return fin_ != nullptr; }
    // Always sets the size; the digest only when both length and pointer are given.
    void setFin(uint64_t fileSize, uint8_t digestAlgorithm, uint16_t digestLength, const void* digest);
    uint64_t getFinFileSize() const noexcept { return fin_ ? fin_->getFileInfoSize() : 0; }
    uint8_t getFinDigestAlgorithm() const noexcept { return fin_ ? fin_->getDigestAlgorithm() : 0; }
    uint16_t getFinDigestLength() const noexcept { return fin_ ? fin_->getDigestLengthInBytes() : 0; }
    const uint8_t* getFinDigestPtr() const noexcept { return fin_ ? fin_->getDigestPtr() : nullptr; }
    void clearFin() noexcept { fin_.reset(); }

    bool hasFileOperation() const noexcept { return fileOperation_ != nullptr; }
    void setFileOperation();
    void clearFileOperation() noexcept { fileOperation_.reset(); }

    uint32_t _fix2send() override;
    void _prepare_ext_chain();
    uint32_t _length() override;
    void _reset_length_cache() noexcept { lengthCache_ = 0; }
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    // Refuses a declared length too small for the head, bodies and digest before any data byte
    // is read; the chunk refuses one larger than this receiver takes before allocating.
    void s_recv(filter::KivpMessageIOFilter* filter) override;

private:
    KivpSingleDataChunkMessage(KivpMessageHeader* header, uint32_t fileSequence);
    _struct::body::KivpStructExtensionBody* _body(uint8_t id) const noexcept;
    template <class Body>
    Body* _slot(std::unique_ptr<Body>& member);

    uint8_t firstBodyId_ = 0;
    _struct::body::KivpStructDataChunk chunk_;
    std::unique_ptr<SourceInfo> sourceInfo_;
    std::unique_ptr<ExtraInfo> extraInfo_;
    std::unique_ptr<Fin> fin_;
    std::unique_ptr<FileOperation> fileOperation_;
    uint64_t netio_ = 0;
    uint32_t lengthCache_ = 0;
};

// Command type 0x52: several small pieces, one slice bundle each, behind an 8-byte payload head
// whose first byte is 71 when slices follow.
class KivpMultipleDataChunkMessage : public KivpDataChunkMessage {
    using Slice = _struct::body::KivpStructDataChunkSliceExtensionBundle;

public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::KivpMultipleDataChunkMessage";
    static constexpr uint8_t CMD_ = _struct::header::KivpStructMessageHeader::CMD_TYPE_FMDCHUNK_;
    static constexpr uint8_t SLICE_ID_ = _struct::body::KivpStructDataChunkSliceExtensionBody::ID_;
    static constexpr uint32_t PAYLOAD_HEAD_LENGTH_ = 8;

    static KivpMultipleDataChunkMessage* createInstance();
    // Around a received header, which the message then owns.
    static KivpMultipleDataChunkMessage* createInstance(KivpMessageHeader* header);

    ~KivpMultipleDataChunkMessage() override;

    uint32_t getNumberOfDataChunkSlices() const override { return static_cast<uint32_t>(slices_.size()); }
    void releaseData() noexcept override;

    void setFileSequence(uint32_t sequence) { _current()->setFileSequence(sequence); }
    uint32_t getFileSequence() const noexcept { return current_ ? current_->getFileSequence() : 0; }
    void setDigest(uint8_t algorithm, uint16_t length, void* digest);
    uint8_t getDigestAlgorithm() const noexcept { return current_ ? current_->getDigestAlgorithm() : 0; }
    uint16_t getDigestLength() const noexcept { return current_ ? current_->getDigestLength() : 0; }
    const uint8_t* getDigestPtr() const noexcept { return current_ ? current_->getDigestPtr() : nullptr; }
    void setData(uint64_t offset, size_t length, void* data, int mallocType, bool mallocCache, size_t alignedLength);
    uint64_t getDataOffset() const noexcept { return current_ ? current_->getDataOffset() : 0; }
    uint64_t getDataLength() const noexcept { return current_ ? current_->getDataLength() : 0; }
    size_t getDataLengthAligned() const noexcept { return current_ ? current_->getDataLengthAligned() : 0; }
    const uint8_t* getDataPtr() const noexcept { return current_ ? current_->getDataPtr() : nullptr; }
    void* takeBufferPtr() noexcept { return current_ ? current_->takeBufferPtr() : nullptr; }
    size_t getBufferCapacity() const noexcept { return current_ ? current_->getBufferCapacity() : 0; }
    void* takeBufferDataPtr() noexcept { return current_ ? current_->takeBufferDataPtr() : nullptr; }
    void* takeBufferDigestPtr() noexcept { return current_ ? current_->takeBufferDigestPtr() : nullptr; }
    int getBufferDataPtrMallocType() const noexcept { return current_ ? current_->getBufferDataPtrMallocType() : 0; }
    bool getBufferDataPtrMallocCache() const noexcept {
        return current_ && current_->getBufferDataPtrMallocCache();
    }

    bool hasSourceInfo() const noexcept { return current_ && current_->hasSourceInfo(); }
    void setSourceInfo(size_t size);
    uint64_t getSourceInfoSize() const noexcept { return current_ ? current_->getSourceInfoSize() : 0; }
    void clearSourceInfo() noexcept {
        if (current_) {
            current_->clearSourceInfo();
        }
    }
    bool hasExtraInfo() const noexcept { return current_ && current_->hasExtraInfo(); }
    void setExtraInfo(uint8_t flags, uint32_t specificAlignmentLength, uint32_t sparseHoleLength);
    bool hasExtraInfoFlags(uint8_t bits) const noexcept { return current_ && current_->hasExtraInfoFlags(bits); }
    uint32_t getExtraInfoSpecificAlignmentLength() const noexcept {
        return current_ ? current_->getExtraInfoSpecificAlignmentLength() : 0;
    }
    uint32_t getExtraInfoSparseHoleLength() const noexcept {
        return current_ ? current_->getExtraInfoSparseHoleLength() : 0;
    }
    void clearExtraInfo() noexcept {
        if (current_) {
            current_->clearExtraInfo();
        }
    }
    bool hasFin() const noexcept { return current_ && current_->hasFin(); }
    void setFin(uint64_t fileSize, uint8_t digestAlgorithm, uint16_t digestLength, const void* digest);
    uint64_t getFinFileSize() const noexcept { return current_ ? current_->getFinFileSize() : 0; }
    uint8_t getFinDigestAlgorithm() const noexcept { return current_ ? current_->getFinDigestAlgorithm() : 0; }
    uint16_t getFinDigestLength() const noexcept { return current_ ? current_->getFinDigestLength() : 0; }
    const uint8_t* getFinDigestPtr() const noexcept { return current_ ? current_->getFinDigestPtr() : nullptr; }
    void clearFin() noexcept {
        if (current_) {
            current_->clearFin();
        }
    }
    bool hasFileOperation() const noexcept { return current_ && current_->hasFileOperation(); }
    void setFileOperation() { _current()->setFileOperation(); }
    void clearFileOperation() noexcept {
        if (current_) {
            current_->clearFileOperation();
        }
    }

    // Appends the slice being built.
    void fixDataChunkSlice();
    void resetIterator() noexcept { cursor_ = 0; }
    bool hasNext() const noexcept { return cursor_ < slices_.size(); }
    void next();

    uint32_t _fix2send() override;
    uint32_t _length() override;
    void _reset_length_cache() noexcept { lengthCache_ = 0; }
    void _validate4recv() override {}
    void s_send(filter::KivpMessageIOFilter* filter) override;
    void s_recv(filter::KivpMessageIOFilter* filter) override;

private:
    explicit KivpMultipleDataChunkMessage(KivpMessageHeader* header);
    Slice* _current();

    uint8_t firstBodyId_ = 0;
    std::vector<std::unique_ptr<Slice>> slices_;
    std::unique_ptr<Slice> building_;
    Slice* current_ = nullptr;
    size_t cursor_ = 0;
    uint32_t netio_ = 0;
    uint32_t lengthCache_ = 0;
};

}  // namespace _kiv::proto::msg
