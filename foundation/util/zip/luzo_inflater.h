#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/util/zip/luzo_zlib_stream.h"

namespace luzo::util::zip {

namespace _spi {
namespace zlib {

// One zlib inflate stream (zlib format, 15-bit window) with its own input and output buffers of
// the chunk size.
class LuzoZLibInflater : public LuzoZLibStream {
public:
    explicit LuzoZLibInflater(size_t chunkSize);
    ~LuzoZLibInflater();

    void setInput(const unsigned char* input, size_t length) { _setInput(input, length); }
    size_t inflate(unsigned char* output, size_t capacity);
    bool needsInput();
    bool needsDictionary() const { return needsDictionary_; }
    void reset();
    void end() { _end(&::inflateEnd); }
    void setDictionary(const unsigned char* dictionary, size_t length);
    uint32_t getRemaining() const { return static_cast<uint32_t>(stream_.avail_in); }

private:
    static constexpr const char* CLAZZ = "luzo::util::zip::_spi::zlib::LuzoZLibInflater";

    void _doInflate();

    bool needsDictionary_ = false;
};

}  // namespace zlib

class LuzoInflaterSpi {
public:
    explicit LuzoInflaterSpi(zlib::LuzoZLibInflater* impl);
    ~LuzoInflaterSpi();
    LuzoInflaterSpi(const LuzoInflaterSpi&) = delete;
    LuzoInflaterSpi& operator=(const LuzoInflaterSpi&) = delete;

    void setInput(const unsigned char* input, size_t length);
    size_t inflate(unsigned char* output, size_t capacity);
    bool needsInput();
    bool finished();
    bool needsDictionary();
    void reset();
    void end();
    void setDictionary(const unsigned char* dictionary, size_t length);
    uint32_t getAdler();
    uint32_t getRemaining();
    uint64_t getBytesRead();
    uint64_t getBytesWritten();

private:
    static constexpr const char* CLAZZ = "luzo::util::zip::_spi::LuzoInflaterSpi";

    zlib::LuzoZLibInflater& _impl();

    std::unique_ptr<zlib::LuzoZLibInflater> impl_;
};

}  // namespace _spi

// Pull interface over one inflate stream: reset; setInput; inflate until finished() or
// needsInput(); a 0 result with needsDictionary() means the stream cannot go on without one.
class LuzoInflater {
public:
    static LuzoInflater* createInstance(size_t chunkSize);

    ~LuzoInflater();
    LuzoInflater(const LuzoInflater&) = delete;
    LuzoInflater& operator=(const LuzoInflater&) = delete;

    void setInput(const unsigned char* input, size_t length);
    size_t inflate(unsigned char* output, size_t capacity);
    bool needsInput();
    bool finished();
    bool needsDictionary();
    void reset();
    void end();
    void setDictionary(const unsigned char* dictionary, size_t length);
    uint32_t getAdler();
    // Input bytes not consumed yet, such as bytes after the end of the stream.
    uint32_t getRemaining();
    uint64_t getBytesRead();
    uint64_t getBytesWritten();

private:
    static constexpr const char* CLAZZ = "luzo::util::zip::LuzoInflator";

    explicit LuzoInflater(_spi::LuzoInflaterSpi* spi);
    _spi::LuzoInflaterSpi& _provider();

    std::unique_ptr<_spi::LuzoInflaterSpi> spi_;
};

}  // namespace luzo::util::zip
