/*
 * Converts analysis information between its fields and the block sent to a peer. The one direction
 * copies flags, item changes and checksum into the fields and packs them; the other copies a
 * received block and unpacks it after checking its lengths. The block holds a zero revision byte,
 * the type, a 16-bit total length, 32-bit flags, the item changes from byte 8 and, if flagged, a
 * 16-bit checksum length at byte 16 with the checksum after it. Numbers are big-endian. Both
 * directions reset the object first, so nothing of an earlier load remains.
 */
#include "transfer/session/kivd_transfer_file_analysis_info.h"

#include <cstring>
#include <new>

#include "foundation/io/io_exceptions.h"
#include "foundation/rt/exceptions.h"

namespace _kiv::driver::transfer::session {

namespace {

// Reads big-endian fields of a received block and never past its end.
class BlockReader {
public:
    BlockReader(const unsigned char* data, size_t length) : data_(data), length_(length) {}
    // Compares by subtraction, so a large offset plus count cannot overflow. With a length of 17,
    // offset 16 and count 2 fail because only 1 byte is left. The read methods do not check for
    // themselves, so callers ask here first.
    bool has(size_t offset, size_t count) const { return offset <= length_ && count <= length_ - offset; }
    uint8_t u8(size_t offset) const { return data_[offset]; }
    uint16_t u16(size_t offset) const {
        return static_cast<uint16_t>((static_cast<uint16_t>(data_[offset]) << 8) | data_[offset + 1]);
    }
    uint32_t u32(size_t offset) const {
        return (static_cast<uint32_t>(data_[offset]) << 24) | (static_cast<uint32_t>(data_[offset + 1]) << 16) |
               (static_cast<uint32_t>(data_[offset + 2]) << 8) | static_cast<uint32_t>(data_[offset + 3]);
    }

private:
    // Borrowed from the caller: the buffer must outlive the reader.
    const unsigned char* data_;
    size_t length_;
};

// Gives a zeroed buffer of at least one byte, so an empty block still has a non-null pointer. The
// line passed in is the caller's, so the exception points to the place that needed the memory.
std::unique_ptr<unsigned char[]> allocate(size_t length, int32_t line) {
    try {
        return std::unique_ptr<unsigned char[]>(new unsigned char[length == 0 ? 1 : length]());
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(KivdTransferFileAnalysisInfo::CLAZZ, line, e);
    }
}

}  // namespace

// The caller owns the object returned. Until load has succeeded the unique_ptr owns it, so a block
// that is refused frees it while the exception passes.
KivdTransferFileAnalysisInfo* KivdTransferFileAnalysisInfo::createInstance(unsigned char type, const void* data,
                                                                         size_t length) {
    std::unique_ptr<KivdTransferFileAnalysisInfo> info;
    try {
        info.reset(new KivdTransferFileAnalysisInfo());
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    info->load(type, data, length);
    return info.release();
}

// Ownership works as in createInstance: the object is handed out only once it is filled and
// packed.
KivdTransferFileAnalysisInfo* KivdTransferFileAnalysisInfo::createByLoadAnalysisInfo(unsigned int flags,
                                                                                   const unsigned char* itemChanges,
                                                                                   const void* checksum,
                                                                                   unsigned short checksumLength) {
    std::unique_ptr<KivdTransferFileAnalysisInfo> info;
    try {
        info.reset(new KivdTransferFileAnalysisInfo());
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    info->loadAnalysisInfo(flags, itemChanges, checksum, checksumLength);
    return info.release();
}

// checksum_ points into one of the two buffers freed here, so it has to be cleared together with
// them.
void KivdTransferFileAnalysisInfo::_reset() {
    packed_.reset();
    checksumCopy_.reset();
    type_ = 0;
    flags_ = 0;
    std::memset(itemChanges_, 0, sizeof(itemChanges_));
    checksumLength_ = 0;
    checksum_ = nullptr;
    packedLength_ = 0;
}

// The type given is stored first, but _unpack demands TYPE_ in byte 1 of the block and then sets
// type_ to it. If unpacking throws, the object may be left partly filled.
void KivdTransferFileAnalysisInfo::load(unsigned char type, const void* data, size_t length) {
    _reset();
    _load(type, data, length);
    _unpack();
}

// The checksum passed in must not be this object's own, because the reset frees both buffers
// before the copy is made.
void KivdTransferFileAnalysisInfo::loadAnalysisInfo(unsigned int flags, const unsigned char* itemChanges,
                                                    const void* checksum, unsigned short checksumLength) {
    _reset();
    _loadAnalysisInfo(flags, itemChanges, checksum, checksumLength);
    _pack();
}

void KivdTransferFileAnalysisInfo::_loadAnalysisInfo(unsigned int flags, const unsigned char* itemChanges,
                                                     const void* checksum, unsigned short checksumLength) {
    // A flag promises its data, so a missing checksum or missing item changes are refused before
    // any field is set.
    if ((flags & FLAGS_CHECKSUM_) != 0 && (checksum == nullptr || checksumLength == 0)) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if ((flags & FLAGS_ITEM_CHANGES_) != 0 && itemChanges == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    type_ = TYPE_;
    flags_ = flags;
    if ((flags & FLAGS_ITEM_CHANGES_) != 0) {
        std::memset(itemChanges_, 0, sizeof(itemChanges_));
        itemChanges_[0] = itemChanges[0];
        // Values 1 to 11 are nibbles, high nibble first, from byte 1 on.
        for (size_t i = 1; i < NUMBER_OF_ITEM_CHANGES_; ++i) {
            // Only the low four bits fit: 0x13 is stored as 3.
            const unsigned char nibble = itemChanges[i] & 0x0F;
            // Values 1 and 2 share byte 1, and value 11 ends up in the high half of byte 6. Values
            // of 3 and 5 for the first pair give 0x35.
            const size_t byte = 1 + (i - 1) / 2;
            itemChanges_[byte] |= ((i - 1) % 2 == 0) ? static_cast<unsigned char>(nibble << 4) : nibble;
        }
    }
    // Depends on the data and not on the flag: a checksum given without FLAGS_CHECKSUM_ is kept in
    // the object, but _pack leaves it out of the block.
    if (checksum != nullptr && checksumLength != 0) {
        checksumCopy_ = allocate(checksumLength, __LINE__);
        std::memcpy(checksumCopy_.get(), checksum, checksumLength);
        checksum_ = checksumCopy_.get();
        checksumLength_ = checksumLength;
    }
}

void KivdTransferFileAnalysisInfo::_pack() {
    const bool withChecksum = (flags_ & FLAGS_CHECKSUM_) != 0;
    // The block must never carry the checksum flag without a checksum, since _unpack refuses such
    // a block.
    if (withChecksum && (checksum_ == nullptr || checksumLength_ == 0)) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // The block length field is 16 bits wide: a checksum that would not fit in it is refused.
    const size_t size = withChecksum ? CHECKSUM_OFFSET_ + checksumLength_ : MINIMUM_LENGTH_;
    if (size > 0xFFFF) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__,
                                                        "A checksum is too long for analysis information.");
    }
    std::unique_ptr<unsigned char[]> buffer = allocate(size, __LINE__);
    buffer[0] = 0;
    buffer[1] = type_;
    // The length of the whole block, high byte first: 0x0124 is written as 0x01, 0x24.
    buffer[2] = static_cast<unsigned char>(size >> 8);
    buffer[3] = static_cast<unsigned char>(size);
    buffer[4] = static_cast<unsigned char>(flags_ >> 24);
    buffer[5] = static_cast<unsigned char>(flags_ >> 16);
    buffer[6] = static_cast<unsigned char>(flags_ >> 8);
    buffer[7] = static_cast<unsigned char>(flags_);
    std::memcpy(buffer.get() + 8, itemChanges_, sizeof(itemChanges_));
    if (withChecksum) {
        buffer[16] = static_cast<unsigned char>(checksumLength_ >> 8);
        buffer[17] = static_cast<unsigned char>(checksumLength_);
        std::memcpy(buffer.get() + CHECKSUM_OFFSET_, checksum_, checksumLength_);
    }
    // Replaced only when the block is complete, so a failure above leaves packed_ as it was.
    packed_ = std::move(buffer);
    packedLength_ = size;
}

// Copies the block without looking into it. Null data leaves packed_ empty, which _unpack reports
// as an illegal state; non-null data of length 0 gets a buffer and fails there as a wrong length.
void KivdTransferFileAnalysisInfo::_load(unsigned char type, const void* data, size_t length) {
    type_ = type;
    packedLength_ = length;
    if (data != nullptr) {
        packed_ = allocate(length, __LINE__);
        if (length != 0) {
            std::memcpy(packed_.get(), data, length);
        }
    }
}

void KivdTransferFileAnalysisInfo::_unpack() {
    if (!packed_) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__, "File analysis information buffer is null.");
    }
    const BlockReader reader(packed_.get(), packedLength_);
    // Has to come first: the reads of the fixed fields below rely on it.
    if (!reader.has(0, MINIMUM_LENGTH_)) {
        throw ::luzo::io::LuzoIOException(CLAZZ, __LINE__, "Unexpected length of analysis information.");
    }
    if (reader.u8(0) != 0) {
        throw ::luzo::io::LuzoIOException(CLAZZ, __LINE__, "Unexpected revision of analysis information.");
    }
    if (reader.u8(1) != TYPE_) {
        throw ::luzo::io::LuzoIOException(CLAZZ, __LINE__, "Unexpected type of analysis information.");
    }
    type_ = TYPE_;
    // The peer's length is believed only as far as its bytes arrived.
    const size_t declared = reader.u16(2);
    // Bytes after the declared length are tolerated, but a declared length beyond the received
    // bytes is not: 40 declared with 30 received is refused.
    if (declared < MINIMUM_LENGTH_ || declared > packedLength_) {
        throw ::luzo::io::LuzoIOException(CLAZZ, __LINE__, "Unexpected length of analysis information.");
    }
    // Bounded by the declared length, so a checksum must end inside the block itself. With 60
    // bytes received and 30 declared, one reaching past byte 30 is refused although the bytes are
    // there.
    const BlockReader block(packed_.get(), declared);
    flags_ = reader.u32(4);
    std::memcpy(itemChanges_, packed_.get() + 8, sizeof(itemChanges_));
    if ((flags_ & FLAGS_CHECKSUM_) != 0) {
        // A checksum flag with no checksum could never be packed again.
        if (!block.has(16, 2) || block.u16(16) == 0 || !block.has(CHECKSUM_OFFSET_, block.u16(16))) {
            throw ::luzo::io::LuzoIOException(CLAZZ, __LINE__,
                                              "Unexpected length of analysis invormation for size field.");
        }
        checksumLength_ = reader.u16(16);
        // Points into packed_ without a copy, so it is valid only until the next load or the end
        // of this object.
        checksum_ = checksumLength_ != 0 ? packed_.get() + CHECKSUM_OFFSET_ : nullptr;
    }
}

// Undoes the nibble packing, so out needs room for NUMBER_OF_ITEM_CHANGES_ bytes. The first value
// is a whole byte; after it, 0x35 in byte 1 gives 3 for value 1 and 5 for value 2.
void KivdTransferFileAnalysisInfo::queryItemChanges(unsigned char* out) const {
    if (out == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    out[0] = itemChanges_[0];
    for (size_t i = 1; i < NUMBER_OF_ITEM_CHANGES_; ++i) {
        const unsigned char byte = itemChanges_[1 + (i - 1) / 2];
        out[i] = ((i - 1) % 2 == 0) ? static_cast<unsigned char>(byte >> 4) : static_cast<unsigned char>(byte & 0x0F);
    }
}

}  // namespace _kiv::driver::transfer::session
