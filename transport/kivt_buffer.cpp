/*
 * Holds bytes in one allocation that is filled from the front and then drained from the front.
 * While part of the content has been consumed, push refuses new bytes; once everything is
 * consumed, the next push rewinds both positions and fills from the start again.
 */
#include "transport/kivt_buffer.h"

#include <cstring>
#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::transport {

KivtBuffer::~KivtBuffer() {
    _destruct();
}

void KivtBuffer::init(uint64_t size) {
    std::unique_ptr<uint8_t[]> storage;
    try {
        storage.reset(new uint8_t[size]);
    } catch (const std::bad_alloc& e) {
        throw luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    // The old storage is replaced after the new allocation has succeeded, so a failed init leaves
    // the buffer as it was.
    storage_ = std::move(storage);
    length_ = size;
    _reset();
}

uint64_t KivtBuffer::push(const void* source, uint64_t n) {
    if (consumed_ != 0) {
        if (consumed_ != filled_) {
            throw luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__, "The buffer is now reading to flush.");
        }
        _reset();
    }
    // With 65536 bytes of length and 65530 filled, a push of 10 takes 6.
    uint64_t k = n < length_ - filled_ ? n : length_ - filled_;
    if (k > 0) {
        std::memcpy(writePosition_, source, k);
        writePosition_ += k;
        filled_ += k;
    }
    return k;
}

uint64_t KivtBuffer::shift(uint64_t n) {
    if (n > filled_ - consumed_) {
        throw luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The cursor will overflow.");
    }
    cursor_ += n;
    consumed_ += n;
    return consumed_;
}

void KivtBuffer::_reset() {
    writePosition_ = storage_.get();
    cursor_ = storage_.get();
    consumed_ = 0;
    filled_ = 0;
}

void KivtBuffer::_destruct() {
    storage_.reset();
    length_ = 0;
    _reset();
}

}  // namespace _kiv::transport
