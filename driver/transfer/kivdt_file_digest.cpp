/*
 * Feeds a file's reader into a hash wrapper block by block, either to the end or up to a byte
 * limit. Both passes reuse the caller's buffer and only update the digest, so finishing it is left
 * to the caller. Neither one rewinds: they start wherever the reader stands.
 */
#include "driver/transfer/kivdt_file_digest.h"

#include <algorithm>

#include "driver/transfer/kivdt_file_reader.h"
#include "foundation/rt/exceptions.h"
#include "runtime/util/kivu_hash_wrapper.h"

namespace _kiv::driver::transfer {

namespace lr = ::luzo::_rt;

uint64_t KivdtFileDigest::whole(KivdtFileReader& reader, ::_kiv::util::KivuHashWrapper& digest, unsigned char* buffer,
                                uint64_t bufferSize, const std::function<void()>& afterBlock) {
    if (buffer == nullptr || bufferSize == 0) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    uint64_t count = 0;
    for (;;) {
        bool hole = false;
        const uint64_t n = reader._read(buffer, bufferSize, hole);
        if (hole) {
            // A hole of length zero ends the pass just as an empty read does. Longer holes go
            // round again without running afterBlock.
            if (n == 0) {
                break;
            }
            continue;
        }
        if (n == 0) {
            break;
        }
        digest.update(buffer, static_cast<unsigned long>(n));
        count += n;
        if (afterBlock) {
            afterBlock();
        }
    }
    return count;
}

uint64_t KivdtFileDigest::prefix(KivdtFileReader& reader, ::_kiv::util::KivuHashWrapper& digest,
                                 unsigned char* buffer, uint64_t bufferSize, uint64_t count) {
    if (buffer == nullptr || bufferSize == 0) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    uint64_t remaining = count;
    uint64_t fed = 0;
    while (remaining > 0) {
        bool hole = false;
        const uint64_t n = reader._read(buffer, std::min(remaining, bufferSize), hole);
        if (hole) {
            if (n == 0) {
                break;
            }
            // A hole uses up the requested range without being digested: count 10 over a 4-byte
            // hole and 6 data bytes returns 6. The min keeps a hole longer than the rest from
            // wrapping the unsigned remaining.
            remaining -= std::min(remaining, n);
            continue;
        }
        if (n == 0) {
            break;
        }
        digest.update(buffer, static_cast<unsigned long>(n));
        fed += n;
        remaining -= n;
    }
    return fed;
}

}  // namespace _kiv::driver::transfer
