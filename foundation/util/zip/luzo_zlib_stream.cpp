#include "foundation/util/zip/luzo_zlib_stream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace luzo::util::zip::_spi::zlib {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoNullPointerException;
using ::luzo::_rt::LuzoStdException;

void LuzoZLibStream::_internalError(int32_t line) const {
    _LUZOLogUnexpected(clazz_, 0, line, "Internal error.");
    throw LuzoStdException(clazz_, line);
}

void LuzoZLibStream::_allocate(size_t chunkSize) {
    // A chunk of 0 bytes could never take output, and a caller would pull forever.
    if (chunkSize == 0 || chunkSize > UINT32_MAX) {
        throw LuzoIllegalArgumentException(clazz_, __LINE__, "The chunk size is out of range.");
    }
    try {
        input_.reset(new unsigned char[chunkSize]());
        output_.reset(new unsigned char[chunkSize]());
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(clazz_, __LINE__, e);
    }
    inputCapacity_ = chunkSize;
    outputCapacity_ = chunkSize;
}

void LuzoZLibStream::_dropPendingOutput() {
    pending_ = nullptr;
    handed_ = 0;
    produced_ = 0;
}

void LuzoZLibStream::_setInput(const unsigned char* input, size_t length) {
    if (length > inputCapacity_) {
        throw LuzoIllegalArgumentException(clazz_, __LINE__, "The given input buffer length is over one you set.");
    }
    if (input == nullptr && length > 0) {
        throw LuzoNullPointerException(clazz_, __LINE__);
    }
    // What the earlier input leaves past this one is cleared; the rest is overwritten.
    if (inputUsed_ > length) {
        std::memset(input_.get() + length, 0, inputUsed_ - length);
    }
    if (length > 0) {
        std::memcpy(input_.get(), input, length);
    }
    inputUsed_ = length;
    stream_.next_in = input_.get();
    stream_.avail_in = static_cast<uInt>(length);
    stream_.next_out = nullptr;
    stream_.avail_out = 0;
    _dropPendingOutput();
    hasInput_ = true;
}

uInt LuzoZLibStream::_prepareStep() {
    stream_.next_out = output_.get();
    stream_.avail_out = static_cast<uInt>(outputCapacity_);
    return stream_.avail_in;
}

void LuzoZLibStream::_takeStep(uInt availableBefore) {
    produced_ = outputCapacity_ - stream_.avail_out;
    // The output past this step's is left as clear as a buffer cleared before the step.
    if (outputUsed_ > produced_) {
        std::memset(output_.get() + produced_, 0, outputUsed_ - produced_);
    }
    outputUsed_ = produced_;
    bytesRead_ += availableBefore - stream_.avail_in;
    bytesWritten_ += produced_;
    pending_ = output_.get();
    handed_ = 0;
}

bool LuzoZLibStream::_needsInput() {
    if (!hasInput_) {
        return true;
    }
    if (pending_ == nullptr || handed_ < produced_ || produced_ == outputCapacity_) {
        return false;
    }
    if (stream_.avail_in != 0) {
        _internalError(__LINE__);
    }
    return true;
}

size_t LuzoZLibStream::_handOut(unsigned char* output, size_t capacity) {
    const size_t count = std::min(capacity, produced_ - handed_);
    if (count > 0) {
        std::memcpy(output, pending_ + handed_, count);
        handed_ += count;
    }
    return count;
}

void LuzoZLibStream::_reset(ZReset zreset) {
    stream_.next_in = nullptr;
    stream_.avail_in = 0;
    if (zreset(&stream_) != Z_OK) {
        _internalError(__LINE__);
    }
    _dropPendingOutput();
    hasInput_ = false;
    streamEnd_ = false;
    finished_ = false;
}

void LuzoZLibStream::_end(ZReset zend) {
    if (!ended_) {
        zend(&stream_);
        ended_ = true;
    }
}

void LuzoZLibStream::_setDictionary(ZSetDictionary zset, const unsigned char* dictionary, size_t length) {
    if (dictionary == nullptr && length > 0) {
        throw LuzoNullPointerException(clazz_, __LINE__);
    }
    if (zset(&stream_, dictionary, static_cast<uInt>(length)) != Z_OK) {
        _internalError(__LINE__);
    }
}

}  // namespace luzo::util::zip::_spi::zlib
