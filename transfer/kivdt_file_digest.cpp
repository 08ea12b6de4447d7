#include "transfer/kivdt_file_digest.h"

#include <algorithm>
#include <new>

#include "crypto/security/security_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/util/kivu_hash_wrapper.h"
#include "transfer/kivdt_file_reader.h"
#include "transfer/kivdt_manager.h"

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

KivdtFileDigestState::~KivdtFileDigestState() = default;

void KivdtFileDigestState::setup(KivdtManager& manager) { digest_.reset(manager.createDiffStrictDigest(&algorithm_)); }

void KivdtFileDigestState::prepareBuffer(KivdtManager& manager, bool directIO, unsigned int contentBlockSize) {
    const bool aligned = directIO && manager.canPerformAlignmentFileIO();
    const uint64_t wanted = aligned ? manager.calculateAlignedSize(contentBlockSize) : PLAIN_BUFFER_SIZE_;
    if (buffer_ != nullptr && bufferSize_ == wanted) {
        return;
    }
    buffer_.reset();
    bufferSize_ = 0;
    if (aligned) {
        throw lr::LuzoUnsupportedOperationException(component_, __LINE__);
    }
    try {
        buffer_.reset(new unsigned char[PLAIN_BUFFER_SIZE_]);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(component_, __LINE__, e);
    }
    bufferSize_ = PLAIN_BUFFER_SIZE_;
}

::_kiv::util::KivuHashWrapper& KivdtFileDigestState::digest() {
    if (!digest_) {
        throw lr::LuzoIllegalStateException(component_, __LINE__);
    }
    return *digest_;
}

unsigned long KivdtFileDigestState::finish() {
    try {
        return digest().hash(area_, sizeof(area_));
    } catch (const ::luzo::security::LuzoDigestException& e) {
        throw ::_kiv::driver::KivdException(component_, __LINE__, &e, 0);
    } catch (const lr::LuzoInsufficientBufferException& e) {
        throw ::_kiv::driver::KivdException(component_, __LINE__, &e, 0);
    }
}

std::string KivdtFileDigestState::hex(const unsigned char* bytes, unsigned long length) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2);
    for (unsigned long i = 0; i < length; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

}  // namespace _kiv::driver::transfer
