// The file-analysis block of a file response, as the peer sends it. Refusals are exceptions of the
// runtime; anything else that leaves is a fault. A block in the form the sender writes (its length
// field the block's length, nothing after it, the unused item-change bits clear) packs again to the
// same bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "foundation/rt/exceptions.h"
#include "transfer/session/kivd_transfer_file_analysis_info.h"

using _kiv::driver::transfer::session::KivdTransferFileAnalysisInfo;
namespace lr = luzo::_rt;

namespace {

uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

bool senderForm(const uint8_t* data, size_t size, const KivdTransferFileAnalysisInfo& info) {
    if (u16(data + 2) != size) return false;
    if (info.hasAnalysisInfo(KivdTransferFileAnalysisInfo::FLAGS_CHECKSUM_)) {
        if (info.getChecksumLength() == 0 ||
            size != KivdTransferFileAnalysisInfo::CHECKSUM_OFFSET_ + info.getChecksumLength()) {
            return false;
        }
    } else if (size != KivdTransferFileAnalysisInfo::MINIMUM_LENGTH_) {
        return false;
    }
    if (info.hasAnalysisInfo(KivdTransferFileAnalysisInfo::FLAGS_ITEM_CHANGES_)) {
        return (data[14] & 0x0F) == 0 && data[15] == 0;
    }
    for (size_t i = 8; i < 16; ++i) {
        if (data[i] != 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<KivdTransferFileAnalysisInfo> info;
    try {
        info.reset(KivdTransferFileAnalysisInfo::createInstance(KivdTransferFileAnalysisInfo::TYPE_, data, size));
    } catch (const lr::LuzoException&) {
        return 0;
    }
    if (!info || info->empty() || info->getType() != KivdTransferFileAnalysisInfo::TYPE_) __builtin_trap();
    if (info->getLength() != size || std::memcmp(info->getBufferPtr(), data, size) != 0) __builtin_trap();

    unsigned char itemChanges[KivdTransferFileAnalysisInfo::NUMBER_OF_ITEM_CHANGES_] = {};
    info->queryItemChanges(itemChanges);
    for (size_t i = 1; i < KivdTransferFileAnalysisInfo::NUMBER_OF_ITEM_CHANGES_; ++i) {
        if (itemChanges[i] > 0x0F) __builtin_trap();  // the small values are nibbles
    }

    // Every checksum byte lies within the block.
    const unsigned char* checksum = info->getChecksumPtr();
    const unsigned short checksumLength = info->getChecksumLength();
    if ((checksum == nullptr) != (checksumLength == 0)) __builtin_trap();
    if (checksumLength != 0 &&
        (checksum < info->getBufferPtr() || checksum + checksumLength > info->getBufferPtr() + info->getLength())) {
        __builtin_trap();
    }
    unsigned sum = 0;
    for (unsigned short i = 0; i < checksumLength; ++i) sum += checksum[i];
    [[maybe_unused]] volatile unsigned sink = sum;

    if (!senderForm(data, size, *info)) return 0;
    try {
        std::unique_ptr<KivdTransferFileAnalysisInfo> again(KivdTransferFileAnalysisInfo::createByLoadAnalysisInfo(
            info->getFlags(), itemChanges, checksum, checksumLength));
        if (again->getLength() != size || std::memcmp(again->getBufferPtr(), data, size) != 0) __builtin_trap();
    } catch (const lr::LuzoException&) {
        __builtin_trap();  // what was read can be sent again
    }
    return 0;
}
