#include "foundation/io/luzo_file_utility.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "foundation/io/luzo_random_access_file.h"
#include "foundation/rt/exceptions.h"

namespace luzo::io::_util {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

}  // namespace

void* LuzoFileUtility::readFully(const LuzoFile& file, uint64_t* size) {
    if (size == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    std::unique_ptr<LuzoRandomAccessFile> input(LuzoRandomAccessFile::createInstance(file, "r", 0, 0));
    const int64_t length = input->length();
    const uint64_t total = length > 0 ? static_cast<uint64_t>(length) : 0;
    // One byte more keeps malloc(0) from answering null for an empty file.
    std::unique_ptr<void, FreeDeleter> buffer(std::malloc(static_cast<size_t>(total) + 1));
    if (!buffer) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    std::memset(buffer.get(), 0, static_cast<size_t>(total) + 1);
    uint8_t* bytes = static_cast<uint8_t*>(buffer.get());
    uint64_t done = 0;
    while (done < total) {
        const uint64_t want = total - done < READ_PIECE ? total - done : READ_PIECE;
        const size_t count = input->_read(bytes + done, static_cast<size_t>(want));
        if (count == 0) {
            break;
        }
        done += count;
    }
    *size = done;
    return buffer.release();
}

}  // namespace luzo::io::_util
