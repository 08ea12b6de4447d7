#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace _kiv::driver::transfer::session {

// The file-analysis block of a file response: what the receiving side found and changed in a
// file it wrote (twelve item-change values) and, optionally, the digest of the written data.
// Wire form, big-endian: revision 0, type 0xFF, block length (16), flags (32), eight bytes of
// packed item changes, then with flag bit 31 a checksum length (16) and the checksum.
class KivdTransferFileAnalysisInfo {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::session::KivdTransferFileAnalysisInfo";
    static constexpr uint32_t FLAGS_CHECKSUM_ = 0x80000000U;
    static constexpr uint32_t FLAGS_ITEM_CHANGES_ = 0x40000000U;
    static constexpr uint8_t TYPE_ = 0xFF;
    static constexpr size_t NUMBER_OF_ITEM_CHANGES_ = 12;
    static constexpr size_t MINIMUM_LENGTH_ = 16;
    static constexpr size_t CHECKSUM_OFFSET_ = 18;

    KivdTransferFileAnalysisInfo() = default;
    KivdTransferFileAnalysisInfo(const KivdTransferFileAnalysisInfo&) = delete;
    KivdTransferFileAnalysisInfo& operator=(const KivdTransferFileAnalysisInfo&) = delete;
    virtual ~KivdTransferFileAnalysisInfo() = default;

    // A new object the caller owns, loaded from a received block; LuzoIOException when malformed.
    static KivdTransferFileAnalysisInfo* createInstance(unsigned char type, const void* data, size_t length);
    // A new object built from its parts; itemChanges points to twelve values.
    static KivdTransferFileAnalysisInfo* createByLoadAnalysisInfo(unsigned int flags, const unsigned char* itemChanges,
                                                                  const void* checksum, unsigned short checksumLength);

    void load(unsigned char type, const void* data, size_t length);
    void loadAnalysisInfo(unsigned int flags, const unsigned char* itemChanges, const void* checksum,
                          unsigned short checksumLength);

    bool empty() const { return type_ == 0 || packedLength_ == 0 || !packed_; }
    unsigned char getType() const { return type_; }
    size_t getLength() const { return packedLength_; }
    // Owned by the object; valid until the next load.
    const unsigned char* getBufferPtr() const { return packed_.get(); }
    bool hasAnalysisInfo(unsigned int mask) const { return (flags_ & mask) == mask; }
    unsigned int getFlags() const { return flags_; }
    // Writes the twelve unpacked values, one per byte.
    void queryItemChanges(unsigned char* out) const;
    const unsigned char* getChecksumPtr() const { return checksum_; }
    unsigned short getChecksumLength() const { return checksumLength_; }

private:
    void _reset();
    void _loadAnalysisInfo(unsigned int flags, const unsigned char* itemChanges, const void* checksum,
                           unsigned short checksumLength);
    void _pack();
    void _load(unsigned char type, const void* data, size_t length);
    void _unpack();

    unsigned char type_ = 0;
    unsigned int flags_ = 0;
    unsigned char itemChanges_[8] = {};
    unsigned short checksumLength_ = 0;
    const unsigned char* checksum_ = nullptr;
    size_t packedLength_ = 0;
    std::unique_ptr<unsigned char[]> packed_;
    std::unique_ptr<unsigned char[]> checksumCopy_;
};

}  // namespace _kiv::driver::transfer::session
