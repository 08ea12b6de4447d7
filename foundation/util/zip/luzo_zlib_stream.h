#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace luzo::util::zip::_spi {

// The layer below a front end or a provider, checked before every forward.
template <class Layer>
Layer& _luzoLayerBelow(const std::unique_ptr<Layer>& layer, const char* clazz, int32_t line) {
    if (!layer) {
        _LUZOLogUnexpected(clazz, 0, line, "Internal error.");
        throw ::luzo::_rt::LuzoIllegalStateException(clazz, line);
    }
    return *layer;
}

namespace zlib {

// What a deflate and an inflate stream share: the zlib stream record, the input and output
// buffers of the chunk size, and the output of the last step handed out in pieces. It logs and
// raises in the name of the class built on it.
class LuzoZLibStream {
public:
    LuzoZLibStream(const LuzoZLibStream&) = delete;
    LuzoZLibStream& operator=(const LuzoZLibStream&) = delete;

    bool finished() const { return finished_; }
    uint32_t getAdler() const { return static_cast<uint32_t>(stream_.adler); }
    uint64_t getBytesRead() const { return bytesRead_; }
    uint64_t getBytesWritten() const { return bytesWritten_; }

protected:
    using ZReset = int (*)(z_streamp);
    using ZSetDictionary = int (*)(z_streamp, const Bytef*, uInt);

    explicit LuzoZLibStream(const char* clazz) noexcept : clazz_(clazz) {}
    ~LuzoZLibStream() = default;

    [[noreturn]] void _internalError(int32_t line) const;

    // Checks the chunk size and allocates both buffers of it, zeroed.
    void _allocate(size_t chunkSize);
    // Copies one block of input in and drops any pending output.
    void _setInput(const unsigned char* input, size_t length);
    void _dropPendingOutput();
    // Gives the stream the whole, zeroed output buffer; returns the input still available.
    uInt _prepareStep();
    // Counts what the step consumed and produced, and makes its output pending.
    void _takeStep(uInt availableBefore);
    bool _needsInput();
    // Copies as much pending output as the caller's buffer takes.
    size_t _handOut(unsigned char* output, size_t capacity);
    // zlib's reset, then a stream with no input, no output and no end seen.
    void _reset(ZReset zreset);
    // zlib's end call, once.
    void _end(ZReset zend);
    void _setDictionary(ZSetDictionary zset, const unsigned char* dictionary, size_t length);

    const char* clazz_;
    z_stream stream_{};
    bool streamEnd_ = false;
    bool finished_ = false;
    bool ended_ = false;
    bool hasInput_ = false;
    std::unique_ptr<unsigned char[]> input_;
    size_t inputCapacity_ = 0;
    // How far each buffer may hold bytes: past that both are zero, and only that far is cleared.
    size_t inputUsed_ = 0;
    std::unique_ptr<unsigned char[]> output_;
    size_t outputCapacity_ = 0;
    size_t outputUsed_ = 0;
    const unsigned char* pending_ = nullptr;
    size_t handed_ = 0;
    size_t produced_ = 0;
    uint64_t bytesRead_ = 0;
    uint64_t bytesWritten_ = 0;
};

}  // namespace zlib
}  // namespace luzo::util::zip::_spi
