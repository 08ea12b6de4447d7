#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/util/zip/luzo_zlib_stream.h"

namespace luzo::util::zip {

namespace _spi {
namespace zlib {

// One zlib deflate stream (zlib format, 15-bit window, memory level 8) with its own input and
// output buffers of the chunk size; nothing is allocated after construction.
class LuzoZLibDeflater : public LuzoZLibStream {
public:
    LuzoZLibDeflater(int level, size_t chunkSize);
    ~LuzoZLibDeflater();

    void setInput(const unsigned char* input, size_t length);
    size_t deflate(unsigned char* output, size_t capacity);
    bool needsInput() { return _needsInput(); }
    void finish();
    void reset();
    void end() { _end(&::deflateEnd); }
    void setDictionary(const unsigned char* dictionary, size_t length);
    void setLevel(int level);
    void setStrategy(int strategy);

private:
    static constexpr const char* CLAZZ = "luzo::util::zip::_spi::zlib::LuzoZLibDeflater";

    void _doDeflate();

    int level_ = Z_DEFAULT_COMPRESSION;
    int strategy_ = Z_DEFAULT_STRATEGY;
    int flush_ = Z_NO_FLUSH;
    bool finishing_ = false;
    bool stepped_ = false;
    bool parametersChanged_ = false;
};

}  // namespace zlib

class LuzoDeflaterSpi {
public:
    explicit LuzoDeflaterSpi(zlib::LuzoZLibDeflater* impl);
    ~LuzoDeflaterSpi();
    LuzoDeflaterSpi(const LuzoDeflaterSpi&) = delete;
    LuzoDeflaterSpi& operator=(const LuzoDeflaterSpi&) = delete;

    void setInput(const unsigned char* input, size_t length);
    size_t deflate(unsigned char* output, size_t capacity);
    bool needsInput();
    void finish();
    bool finished();
    void reset();
    void end();
    void setDictionary(const unsigned char* dictionary, size_t length);
    void setLevel(int level);
    void setStrategy(int strategy);
    uint32_t getAdler();
    uint64_t getBytesRead();
    uint64_t getBytesWritten();

private:
    static constexpr const char* CLAZZ = "luzo::util::zip::LuzoDeflaterSpi";

    zlib::LuzoZLibDeflater& _impl();

    std::unique_ptr<zlib::LuzoZLibDeflater> impl_;
};

}  // namespace _spi

// Pull interface over one deflate stream: setInput one block, then deflate while needsInput() is
// false; for the last block call finish() right after its setInput and pull until finished().
class LuzoDeflater {
public:
    // level -1 (zlib default) to 9; the chunk size bounds an input block and the output of one step.
    static LuzoDeflater* createInstance(int level, size_t chunkSize);

    ~LuzoDeflater();
    LuzoDeflater(const LuzoDeflater&) = delete;
    LuzoDeflater& operator=(const LuzoDeflater&) = delete;

    void setInput(const unsigned char* input, size_t length);
    size_t deflate(unsigned char* output, size_t capacity);
    bool needsInput();
    void finish();
    bool finished();
    void reset();
    void end();
    void setDictionary(const unsigned char* dictionary, size_t length);
    void setLevel(int level);
    // 0 default, 1 filtered, 2 Huffman only.
    void setStrategy(int strategy);
    uint32_t getAdler();
    uint64_t getBytesRead();
    uint64_t getBytesWritten();

private:
    static constexpr const char* CLAZZ = "luzo::util::zip::LuzoDeflator";

    explicit LuzoDeflater(_spi::LuzoDeflaterSpi* spi);
    _spi::LuzoDeflaterSpi& _provider();

    std::unique_ptr<_spi::LuzoDeflaterSpi> spi_;
};

}  // namespace luzo::util::zip
