#include "foundation/util/zip/luzo_inflater.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/util/zip/zip_exceptions.h"

namespace luzo::util::zip {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoNullPointerException;
using ::luzo::_rt::LuzoStdException;

namespace _spi {
namespace zlib {

LuzoZLibInflater::LuzoZLibInflater(size_t chunkSize) {
    // A chunk of 0 bytes could never take output, and a caller would pull forever.
    if (chunkSize == 0 || chunkSize > UINT32_MAX) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The chunk size is out of range.");
    }
    try {
        input_.reset(new unsigned char[chunkSize]());
        output_.reset(new unsigned char[chunkSize]());
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    inputCapacity_ = chunkSize;
    outputCapacity_ = chunkSize;
    if (::inflateInit(&stream_) != Z_OK) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoStdException(CLAZZ, __LINE__);
    }
}

LuzoZLibInflater::~LuzoZLibInflater() {
    if (!ended_) {
        ::inflateEnd(&stream_);
        ended_ = true;
    }
}

void LuzoZLibInflater::_dropPendingOutput() {
    pending_ = nullptr;
    handed_ = 0;
    produced_ = 0;
}

void LuzoZLibInflater::setInput(const unsigned char* input, size_t length) {
    if (length > inputCapacity_) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The given input buffer length is over one you set.");
    }
    if (input == nullptr && length > 0) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    std::memset(input_.get(), 0, inputCapacity_);
    if (length > 0) {
        std::memcpy(input_.get(), input, length);
    }
    stream_.next_in = input_.get();
    stream_.avail_in = static_cast<uInt>(length);
    stream_.next_out = nullptr;
    stream_.avail_out = 0;
    _dropPendingOutput();
    hasInput_ = true;
}

void LuzoZLibInflater::_doInflate() {
    std::memset(output_.get(), 0, outputCapacity_);
    stream_.next_out = output_.get();
    stream_.avail_out = static_cast<uInt>(outputCapacity_);
    const uInt availableBefore = stream_.avail_in;

    const int result = ::inflate(&stream_, Z_NO_FLUSH);
    switch (result) {
        case Z_STREAM_END:
            streamEnd_ = true;
            break;
        case Z_NEED_DICT:
            needsDictionary_ = true;
            bytesRead_ += availableBefore - stream_.avail_in;
            return;
        case Z_DATA_ERROR: {
            std::string message = "The compressed data is corrupt";
            if (stream_.msg != nullptr) {
                message += " (";
                message += stream_.msg;
                message += ")";
            }
            message += ".";
            throw LuzoDataFormatException(CLAZZ, __LINE__, message);
        }
        case Z_STREAM_ERROR:
        case Z_MEM_ERROR:
            // Running out of memory for the window is a failure, not progress.
            _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
            throw LuzoStdException(CLAZZ, __LINE__);
        default:
            break;
    }
    produced_ = outputCapacity_ - stream_.avail_out;
    bytesRead_ += availableBefore - stream_.avail_in;
    bytesWritten_ += produced_;
    pending_ = output_.get();
    handed_ = 0;
}

bool LuzoZLibInflater::needsInput() {
    if (streamEnd_) {
        return false;
    }
    if (!hasInput_) {
        return true;
    }
    if (pending_ == nullptr || handed_ < produced_ || produced_ == outputCapacity_) {
        return false;
    }
    if (stream_.avail_in != 0) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoStdException(CLAZZ, __LINE__);
    }
    return true;
}

size_t LuzoZLibInflater::inflate(unsigned char* output, size_t capacity) {
    if (needsInput() || finished_) {
        return 0;
    }
    if (output == nullptr && capacity > 0) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (pending_ == nullptr || (handed_ == produced_ && produced_ == outputCapacity_)) {
        _doInflate();
        if (needsDictionary_) {
            return 0;
        }
    }
    if (produced_ == handed_) {
        if (streamEnd_) {
            finished_ = true;
        }
        return 0;
    }
    const size_t count = std::min(capacity, produced_ - handed_);
    if (count > 0) {
        std::memcpy(output, pending_ + handed_, count);
        handed_ += count;
    }
    if (streamEnd_ && handed_ == produced_) {
        finished_ = true;
    }
    return count;
}

void LuzoZLibInflater::reset() {
    stream_.next_in = nullptr;
    stream_.avail_in = 0;
    if (::inflateReset(&stream_) != Z_OK) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoStdException(CLAZZ, __LINE__);
    }
    _dropPendingOutput();
    hasInput_ = false;
    streamEnd_ = false;
    finished_ = false;
    needsDictionary_ = false;
}

void LuzoZLibInflater::end() {
    if (!ended_) {
        ::inflateEnd(&stream_);
        ended_ = true;
    }
}

void LuzoZLibInflater::setDictionary(const unsigned char* dictionary, size_t length) {
    if (!needsDictionary_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "The stream does not ask for a dictionary.");
    }
    if (dictionary == nullptr && length > 0) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (::inflateSetDictionary(&stream_, dictionary, static_cast<uInt>(length)) != Z_OK) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoStdException(CLAZZ, __LINE__);
    }
    needsDictionary_ = false;
}

}  // namespace zlib

LuzoInflaterSpi::LuzoInflaterSpi(zlib::LuzoZLibInflater* impl) : impl_(impl) {}

LuzoInflaterSpi::~LuzoInflaterSpi() = default;

zlib::LuzoZLibInflater& LuzoInflaterSpi::_impl() {
    if (!impl_) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *impl_;
}

void LuzoInflaterSpi::setInput(const unsigned char* input, size_t length) { _impl().setInput(input, length); }
size_t LuzoInflaterSpi::inflate(unsigned char* output, size_t capacity) { return _impl().inflate(output, capacity); }
bool LuzoInflaterSpi::needsInput() { return _impl().needsInput(); }
bool LuzoInflaterSpi::finished() { return _impl().finished(); }
bool LuzoInflaterSpi::needsDictionary() { return _impl().needsDictionary(); }
void LuzoInflaterSpi::reset() { _impl().reset(); }
void LuzoInflaterSpi::end() { _impl().end(); }
void LuzoInflaterSpi::setDictionary(const unsigned char* dictionary, size_t length) {
    _impl().setDictionary(dictionary, length);
}
uint32_t LuzoInflaterSpi::getAdler() { return _impl().getAdler(); }
uint32_t LuzoInflaterSpi::getRemaining() { return _impl().getRemaining(); }
uint64_t LuzoInflaterSpi::getBytesRead() { return _impl().getBytesRead(); }
uint64_t LuzoInflaterSpi::getBytesWritten() { return _impl().getBytesWritten(); }

}  // namespace _spi

LuzoInflater::LuzoInflater(_spi::LuzoInflaterSpi* spi) : spi_(spi) {}

LuzoInflater::~LuzoInflater() = default;

LuzoInflater* LuzoInflater::createInstance(size_t chunkSize) {
    try {
        auto impl = std::make_unique<_spi::zlib::LuzoZLibInflater>(chunkSize);
        auto spi = std::make_unique<_spi::LuzoInflaterSpi>(impl.get());
        impl.release();
        auto* inflater = new LuzoInflater(spi.get());
        spi.release();
        return inflater;
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

_spi::LuzoInflaterSpi& LuzoInflater::_provider() {
    if (!spi_) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *spi_;
}

void LuzoInflater::setInput(const unsigned char* input, size_t length) { _provider().setInput(input, length); }
size_t LuzoInflater::inflate(unsigned char* output, size_t capacity) { return _provider().inflate(output, capacity); }
bool LuzoInflater::needsInput() { return _provider().needsInput(); }
bool LuzoInflater::finished() { return _provider().finished(); }
bool LuzoInflater::needsDictionary() { return _provider().needsDictionary(); }
void LuzoInflater::reset() { _provider().reset(); }
void LuzoInflater::end() { _provider().end(); }
void LuzoInflater::setDictionary(const unsigned char* dictionary, size_t length) {
    _provider().setDictionary(dictionary, length);
}
uint32_t LuzoInflater::getAdler() { return _provider().getAdler(); }
uint32_t LuzoInflater::getRemaining() { return _provider().getRemaining(); }
uint64_t LuzoInflater::getBytesRead() { return _provider().getBytesRead(); }
uint64_t LuzoInflater::getBytesWritten() { return _provider().getBytesWritten(); }

}  // namespace luzo::util::zip
