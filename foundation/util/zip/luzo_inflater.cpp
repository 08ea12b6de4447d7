/*
 * Decompresses zlib streams block by block, with LuzoInflater passing its calls through
 * LuzoInflaterSpi to LuzoZLibInflater. Each zlib step fills an internal output buffer, and
 * inflate() hands that out in pieces of the size the caller asks for. A return of 0 can mean that
 * input is needed, that a dictionary is needed or that the stream has ended, so callers check the
 * matching query after it. Corrupt data is reported as LuzoDataFormatException, other zlib
 * failures as internal errors.
 */
#include "foundation/util/zip/luzo_inflater.h"

#include <new>
#include <string>

#include "foundation/rt/exceptions.h"
#include "foundation/util/zip/zip_exceptions.h"

namespace luzo::util::zip {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoNullPointerException;
using ::luzo::_rt::LuzoStdException;

namespace _spi {
namespace zlib {

LuzoZLibInflater::LuzoZLibInflater(size_t chunkSize) : LuzoZLibStream(CLAZZ) {
    _allocate(chunkSize);
    if (::inflateInit(&stream_) != Z_OK) {
        _internalError(__LINE__);
    }
}

LuzoZLibInflater::~LuzoZLibInflater() { end(); }

void LuzoZLibInflater::_doInflate() {
    const uInt availableBefore = _prepareStep();
    const int result = ::inflate(&stream_, Z_NO_FLUSH);
    switch (result) {
        case Z_STREAM_END:
            streamEnd_ = true;
            break;
        case Z_NEED_DICT:
            needsDictionary_ = true;
            // This path skips _takeStep(), so the consumed input is counted here. At the start of
            // a stream that is 6 bytes: the 2-byte header and the 4-byte dictionary identifier.
            bytesRead_ += availableBefore - stream_.avail_in;
            return;
        case Z_DATA_ERROR: {
            std::string message = "The compressed data is corrupt";
            // zlib does not set a text for each error, so the detail is optional. A bad header
            // gives "The compressed data is corrupt (incorrect header check)."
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
            _internalError(__LINE__);
        // Z_OK and Z_BUF_ERROR arrive here; the latter means only that no progress was possible
        // with the present input and output room.
        default:
            break;
    }
    _takeStep(availableBefore);
}

bool LuzoZLibInflater::needsInput() {
    // Once the end has been seen no more input is asked for. A loop that stops on needsInput()
    // thus keeps pulling until the last output is handed out and finished_ is set.
    if (streamEnd_) {
        return false;
    }
    return _needsInput();
}

size_t LuzoZLibInflater::inflate(unsigned char* output, size_t capacity) {
    if (needsInput() || finished_) {
        return 0;
    }
    if (output == nullptr && capacity > 0) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // A further step is worthwhile only if the last one filled the buffer, since zlib may then
    // hold more output. With a capacity of 64, 64 bytes produced and handed out lead to a new
    // step, while 20 produced and handed out do not.
    if (pending_ == nullptr || (handed_ == produced_ && produced_ == outputCapacity_)) {
        _doInflate();
        // Nothing was produced. Calling again without a dictionary ends here again, as zlib
        // repeats its request.
        if (needsDictionary_) {
            return 0;
        }
    }
    if (produced_ == handed_) {
        // The end can come without new output, for example when the last input block holds only
        // the checksum.
        if (streamEnd_) {
            finished_ = true;
        }
        return 0;
    }
    const size_t count = _handOut(output, capacity);
    // finished_ waits for the caller to take the last byte, so it becomes true later than
    // streamEnd_ if the output is pulled in small pieces.
    if (streamEnd_ && handed_ == produced_) {
        finished_ = true;
    }
    return count;
}

void LuzoZLibInflater::reset() {
    _reset(&::inflateReset);
    // A request left over from the old stream would otherwise let setDictionary() through before
    // the new stream has asked.
    needsDictionary_ = false;
}

void LuzoZLibInflater::setDictionary(const unsigned char* dictionary, size_t length) {
    if (!needsDictionary_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "The stream does not ask for a dictionary.");
    }
    _setDictionary(&::inflateSetDictionary, dictionary, length);
    // Cleared last, so the request stands if _setDictionary() throws.
    needsDictionary_ = false;
}

}  // namespace zlib

LuzoInflaterSpi::LuzoInflaterSpi(zlib::LuzoZLibInflater* impl) : impl_(impl) {}

LuzoInflaterSpi::~LuzoInflaterSpi() = default;

zlib::LuzoZLibInflater& LuzoInflaterSpi::_impl() { return _luzoLayerBelow(impl_, CLAZZ, __LINE__); }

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
        // Ownership has passed to the SPI object by now; until that object exists the local
        // pointer still frees the implementation if an allocation throws.
        impl.release();
        auto* inflater = new LuzoInflater(spi.get());
        spi.release();
        return inflater;
    } catch (const std::bad_alloc& e) {
        // Only a failed allocation is converted; other exceptions from the constructors reach the
        // caller unchanged.
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

_spi::LuzoInflaterSpi& LuzoInflater::_provider() { return _spi::_luzoLayerBelow(spi_, CLAZZ, __LINE__); }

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
