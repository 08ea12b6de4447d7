#include "foundation/util/zip/luzo_deflater.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace luzo::util::zip {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoNullPointerException;
using ::luzo::_rt::LuzoStdException;

namespace _spi {
namespace zlib {

LuzoZLibDeflater::LuzoZLibDeflater(int level, size_t chunkSize) {
    if (level < -1 || level > 9) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The compression level is out of range.");
    }
    // A chunk of 0 bytes could never take output, and a caller would pull forever.
    if (chunkSize == 0 || chunkSize > UINT32_MAX) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The chunk size is out of range.");
    }
    level_ = level;
    strategy_ = Z_DEFAULT_STRATEGY;
    try {
        input_.reset(new unsigned char[chunkSize]());
        output_.reset(new unsigned char[chunkSize]());
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    inputCapacity_ = chunkSize;
    outputCapacity_ = chunkSize;
    if (::deflateInit(&stream_, level_) != Z_OK) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoStdException(CLAZZ, __LINE__);
    }
}

LuzoZLibDeflater::~LuzoZLibDeflater() {
    if (!ended_) {
        ::deflateEnd(&stream_);
        ended_ = true;
    }
}

void LuzoZLibDeflater::_dropPendingOutput() {
    pending_ = nullptr;
    handed_ = 0;
    produced_ = 0;
}

void LuzoZLibDeflater::setInput(const unsigned char* input, size_t length) {
    if (finishing_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "The deflater already set into finishing sate.");
    }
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

void LuzoZLibDeflater::_doDeflate() {
    std::memset(output_.get(), 0, outputCapacity_);
    stream_.next_out = output_.get();
    stream_.avail_out = static_cast<uInt>(outputCapacity_);
    const uInt availableBefore = stream_.avail_in;

    const int result = ::deflate(&stream_, flush_);
    stepped_ = true;
    if (result == Z_STREAM_END) {
        streamEnd_ = true;
    } else if (result == Z_STREAM_ERROR) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoStdException(CLAZZ, __LINE__);
    }
    // zlib refuses a parameter change once finishing has begun; it waits for the next stream.
    if (parametersChanged_ && !finishing_) {
        const int changed = ::deflateParams(&stream_, level_, strategy_);
        if (changed == Z_OK) {
            parametersChanged_ = false;
        } else if (changed != Z_BUF_ERROR) {
            // Z_BUF_ERROR only means zlib could not flush the old setting yet; the next step tries again.
            _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
            throw LuzoStdException(CLAZZ, __LINE__);
        }
    }
    produced_ = outputCapacity_ - stream_.avail_out;
    bytesRead_ += availableBefore - stream_.avail_in;
    bytesWritten_ += produced_;
    pending_ = output_.get();
    handed_ = 0;
}

bool LuzoZLibDeflater::needsInput() {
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

size_t LuzoZLibDeflater::deflate(unsigned char* output, size_t capacity) {
    if (finished_ || needsInput()) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "The deflater needs input.");
    }
    if (output == nullptr && capacity > 0) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (pending_ == nullptr || handed_ == produced_) {
        _doDeflate();
    }
    const size_t count = std::min(capacity, produced_ - handed_);
    if (count > 0) {
        std::memcpy(output, pending_ + handed_, count);
        handed_ += count;
    }
    if (finishing_ && handed_ == produced_) {
        if (streamEnd_) {
            finished_ = true;
        } else if (needsInput()) {
            _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
            throw LuzoStdException(CLAZZ, __LINE__);
        }
    }
    return count;
}

void LuzoZLibDeflater::finish() {
    finishing_ = true;
    flush_ = Z_FINISH;
}

void LuzoZLibDeflater::reset() {
    stream_.next_in = nullptr;
    stream_.avail_in = 0;
    if (::deflateReset(&stream_) != Z_OK) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoStdException(CLAZZ, __LINE__);
    }
    _dropPendingOutput();
    hasInput_ = false;
    finishing_ = false;
    streamEnd_ = false;
    finished_ = false;
    flush_ = Z_NO_FLUSH;
}

void LuzoZLibDeflater::end() {
    if (!ended_) {
        ::deflateEnd(&stream_);
        ended_ = true;
    }
}

void LuzoZLibDeflater::setDictionary(const unsigned char* dictionary, size_t length) {
    if (stepped_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "The dictionary must be set before deflating.");
    }
    if (dictionary == nullptr && length > 0) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (::deflateSetDictionary(&stream_, dictionary, static_cast<uInt>(length)) != Z_OK) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoStdException(CLAZZ, __LINE__);
    }
}

void LuzoZLibDeflater::setLevel(int level) {
    if (level < -1 || level > 9) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The compression level is out of range.");
    }
    level_ = level;
    parametersChanged_ = true;
}

void LuzoZLibDeflater::setStrategy(int strategy) {
    if (strategy < 0 || strategy > 2) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The compression strategy is out of range.");
    }
    strategy_ = strategy;
    parametersChanged_ = true;
}

}  // namespace zlib

LuzoDeflaterSpi::LuzoDeflaterSpi(zlib::LuzoZLibDeflater* impl) : impl_(impl) {}

LuzoDeflaterSpi::~LuzoDeflaterSpi() = default;

zlib::LuzoZLibDeflater& LuzoDeflaterSpi::_impl() {
    if (!impl_) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *impl_;
}

void LuzoDeflaterSpi::setInput(const unsigned char* input, size_t length) { _impl().setInput(input, length); }
size_t LuzoDeflaterSpi::deflate(unsigned char* output, size_t capacity) { return _impl().deflate(output, capacity); }
bool LuzoDeflaterSpi::needsInput() { return _impl().needsInput(); }
void LuzoDeflaterSpi::finish() { _impl().finish(); }
bool LuzoDeflaterSpi::finished() { return _impl().finished(); }
void LuzoDeflaterSpi::reset() { _impl().reset(); }
void LuzoDeflaterSpi::end() { _impl().end(); }
void LuzoDeflaterSpi::setDictionary(const unsigned char* dictionary, size_t length) {
    _impl().setDictionary(dictionary, length);
}
void LuzoDeflaterSpi::setLevel(int level) { _impl().setLevel(level); }
void LuzoDeflaterSpi::setStrategy(int strategy) { _impl().setStrategy(strategy); }
uint32_t LuzoDeflaterSpi::getAdler() { return _impl().getAdler(); }
uint64_t LuzoDeflaterSpi::getBytesRead() { return _impl().getBytesRead(); }
uint64_t LuzoDeflaterSpi::getBytesWritten() { return _impl().getBytesWritten(); }

}  // namespace _spi

LuzoDeflater::LuzoDeflater(_spi::LuzoDeflaterSpi* spi) : spi_(spi) {}

LuzoDeflater::~LuzoDeflater() = default;

LuzoDeflater* LuzoDeflater::createInstance(int level, size_t chunkSize) {
    try {
        auto impl = std::make_unique<_spi::zlib::LuzoZLibDeflater>(level, chunkSize);
        auto spi = std::make_unique<_spi::LuzoDeflaterSpi>(impl.get());
        impl.release();
        auto* deflater = new LuzoDeflater(spi.get());
        spi.release();
        return deflater;
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

_spi::LuzoDeflaterSpi& LuzoDeflater::_provider() {
    if (!spi_) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *spi_;
}

void LuzoDeflater::setInput(const unsigned char* input, size_t length) { _provider().setInput(input, length); }
size_t LuzoDeflater::deflate(unsigned char* output, size_t capacity) { return _provider().deflate(output, capacity); }
bool LuzoDeflater::needsInput() { return _provider().needsInput(); }
void LuzoDeflater::finish() { _provider().finish(); }
bool LuzoDeflater::finished() { return _provider().finished(); }
void LuzoDeflater::reset() { _provider().reset(); }
void LuzoDeflater::end() { _provider().end(); }
void LuzoDeflater::setDictionary(const unsigned char* dictionary, size_t length) {
    _provider().setDictionary(dictionary, length);
}
void LuzoDeflater::setLevel(int level) { _provider().setLevel(level); }
void LuzoDeflater::setStrategy(int strategy) { _provider().setStrategy(strategy); }
uint32_t LuzoDeflater::getAdler() { return _provider().getAdler(); }
uint64_t LuzoDeflater::getBytesRead() { return _provider().getBytesRead(); }
uint64_t LuzoDeflater::getBytesWritten() { return _provider().getBytesWritten(); }

}  // namespace luzo::util::zip
