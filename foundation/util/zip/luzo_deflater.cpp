/*
 * Compresses data block by block through zlib behind three layers: LuzoDeflater passes its calls
 * to LuzoDeflaterSpi, which passes them to LuzoZLibDeflater, where the work is done. A caller
 * hands in a block with setInput() and pulls output with deflate(), which runs a zlib step only
 * once the output of the step before has been handed out. finish() changes the flush mode for the
 * steps that follow, and reset() starts a new stream on the same object. Level and strategy
 * changes are only noted by their setters and reach zlib during a later step.
 */
#include "foundation/util/zip/luzo_deflater.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace luzo::util::zip {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoNullPointerException;
using ::luzo::_rt::LuzoStdException;

namespace _spi {
namespace zlib {

LuzoZLibDeflater::LuzoZLibDeflater(int level, size_t chunkSize) : LuzoZLibStream(CLAZZ) {
    // Checked before anything is allocated; -1 is zlib's own default level, so the accepted range
    // is -1 to 9.
    if (level < -1 || level > 9) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The compression level is out of range.");
    }
    _allocate(chunkSize);
    level_ = level;
    strategy_ = Z_DEFAULT_STRATEGY;
    if (::deflateInit(&stream_, level_) != Z_OK) {
        _internalError(__LINE__);
    }
}

LuzoZLibDeflater::~LuzoZLibDeflater() { end(); }

void LuzoZLibDeflater::setInput(const unsigned char* input, size_t length) {
    // zlib takes no further input in a stream once it is being finished, so another block needs
    // reset() first.
    if (finishing_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "The deflater already set into finishing sate.");
    }
    _setInput(input, length);
}

void LuzoZLibDeflater::_doDeflate() {
    const uInt availableBefore = _prepareStep();
    const int result = ::deflate(&stream_, flush_);
    stepped_ = true;
    // Z_OK and Z_BUF_ERROR need no branch here; the latter only says that this call could make no
    // progress.
    if (result == Z_STREAM_END) {
        streamEnd_ = true;
    } else if (result == Z_STREAM_ERROR) {
        _internalError(__LINE__);
    }
    // zlib refuses a parameter change once finishing has begun; it waits for the next stream.
    if (parametersChanged_ && !finishing_) {
        const int changed = ::deflateParams(&stream_, level_, strategy_);
        if (changed == Z_OK) {
            parametersChanged_ = false;
        } else if (changed != Z_BUF_ERROR) {
            // Z_BUF_ERROR only means zlib could not flush the old setting yet; the next step tries again.
            _internalError(__LINE__);
        }
    }
    // Comes after deflateParams(), which can itself consume input and write output, so the step
    // accounts for both calls.
    _takeStep(availableBefore);
}

size_t LuzoZLibDeflater::deflate(unsigned char* output, size_t capacity) {
    if (finished_ || needsInput()) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "The deflater needs input.");
    }
    if (output == nullptr && capacity > 0) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // A new step waits until the old output is used up: with 64 bytes produced and 7 handed out,
    // this call serves from the remaining 57 without touching zlib.
    if (pending_ == nullptr || handed_ == produced_) {
        _doDeflate();
    }
    const size_t count = _handOut(output, capacity);
    // Finished means that zlib has ended the stream and its last byte has been handed out. With 20
    // final bytes pulled 7 at a time, the third call returns 6 and sets finished_.
    if (finishing_ && handed_ == produced_) {
        if (streamEnd_) {
            finished_ = true;
        } else if (needsInput()) {
            // No input can follow finish(), so a stream that has not ended but asks for more could
            // never complete.
            _internalError(__LINE__);
        }
    }
    return count;
}

void LuzoZLibDeflater::finish() {
    finishing_ = true;
    flush_ = Z_FINISH;
}

void LuzoZLibDeflater::reset() {
    _reset(&::deflateReset);
    // parametersChanged_ is left as it is, so a level or strategy set while finishing still takes
    // effect in a later stream.
    finishing_ = false;
    flush_ = Z_NO_FLUSH;
}

void LuzoZLibDeflater::setDictionary(const unsigned char* dictionary, size_t length) {
    // stepped_ is set by the first _doDeflate(); a dictionary has to be in place before zlib
    // compresses the first bytes.
    if (stepped_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "The dictionary must be set before deflating.");
    }
    _setDictionary(&::deflateSetDictionary, dictionary, length);
}

void LuzoZLibDeflater::setLevel(int level) {
    if (level < -1 || level > 9) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The compression level is out of range.");
    }
    level_ = level;
    parametersChanged_ = true;
}

void LuzoZLibDeflater::setStrategy(int strategy) {
    // These are zlib's default, filtered and Huffman-only strategies; its higher strategy numbers
    // are refused.
    if (strategy < 0 || strategy > 2) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The compression strategy is out of range.");
    }
    strategy_ = strategy;
    parametersChanged_ = true;
}

}  // namespace zlib

LuzoDeflaterSpi::LuzoDeflaterSpi(zlib::LuzoZLibDeflater* impl) : impl_(impl) {}

LuzoDeflaterSpi::~LuzoDeflaterSpi() = default;

zlib::LuzoZLibDeflater& LuzoDeflaterSpi::_impl() { return _luzoLayerBelow(impl_, CLAZZ, __LINE__); }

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
        // The SPI object already owns the implementation, so the local pointer must let go or it
        // would be deleted twice. Releasing only now keeps it owned if creating the SPI object
        // throws.
        impl.release();
        auto* deflater = new LuzoDeflater(spi.get());
        spi.release();
        return deflater;
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

_spi::LuzoDeflaterSpi& LuzoDeflater::_provider() { return _spi::_luzoLayerBelow(spi_, CLAZZ, __LINE__); }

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
