/*
 * Checks KivdtFileDigest against MD5 values computed in one go over the same leading bytes in
 * memory. Files of known content are read back through a small buffer, over their whole length or
 * a prefix, and both the byte count and the digest must match. A second test throws from the
 * per-block callback and passes arguments that must be refused.
 */
#include "transfer/kivdt_file_digest.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "crypto/security/luzo_message_digest.h"
#include "foundation/io/luzo_file.h"
#include "foundation/rt/exceptions.h"
#include "runtime/util/kivu_hash_wrapper.h"
#include "testing/temp_dir.h"
#include "transfer/kivdt_file_reader.h"

namespace {

namespace lr = ::luzo::_rt;
using _kiv::driver::transfer::KivdtFileDigest;
using _kiv::driver::transfer::KivdtFileReader;
using _kiv::util::KivuHashWrapper;
using Bytes = std::vector<unsigned char>;

std::unique_ptr<KivuHashWrapper> md5() {
    return std::unique_ptr<KivuHashWrapper>(
        KivuHashWrapper::createInstance(::luzo::security::LuzoMessageDigest::createInstance("MD5")));
}

// 64 bytes is more than the 16 an MD5 value takes; the vector is then cut to the length hash
// returns, so a comparison covers length and content.
Bytes valueOf(KivuHashWrapper& hash) {
    Bytes out(64);
    out.resize(hash.hash(out.data(), static_cast<unsigned long>(out.size())));
    return out;
}

Bytes md5Of(const std::string& bytes) {
    auto hash = md5();
    hash->update(bytes.data(), static_cast<unsigned long>(bytes.size()));
    return valueOf(*hash);
}

std::unique_ptr<KivdtFileReader> readerOf(::luzo::io::LuzoFile& file) {
    return std::make_unique<KivdtFileReader>(file, nullptr, false, 0, 0, 0, false, 0, 0, 0, false, -1, false, false,
                                             false, false, false, static_cast<int64_t>(file.length()), nullptr, 0, 0);
}

class KivdtFileDigestTest : public kiv_testing::TempDirTest {};

TEST_F(KivdtFileDigestTest, PassesOverEveryBufferBoundary) {
    struct Case {
        size_t size;
        uint64_t buffer;
        uint64_t prefix;  // 0: the whole file
        size_t covered;
    };
    // A prefix of 8 with a buffer of 7 needs a full block and one byte of the next; a prefix of 40
    // over 13 bytes ends with the file, so 13 are covered.
    const Case cases[] = {
        {0, 7, 0, 0},       {1, 7, 0, 1},       {13, 7, 0, 13},     {14, 7, 0, 14},    {10000, 1, 0, 10000},
        {10000, 4096, 0, 10000}, {13, 7, 7, 7},  {13, 7, 8, 8},      {13, 7, 13, 13},   {13, 7, 40, 13},
        {0, 7, 5, 0},       {10000, 4096, 4097, 4097},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + "/" + std::to_string(c.buffer) + "/" + std::to_string(c.prefix));
        std::string content(c.size, '\0');
        for (size_t i = 0; i < c.size; ++i) {
            // The letters repeat every 26 bytes, and no buffer size used here is a multiple of 26,
            // so neighbouring blocks differ and one skipped or fed twice changes the digest.
            content[i] = static_cast<char>('a' + i % 26);
        }
        ::luzo::io::LuzoFile file(tmp.write("f", content));
        auto reader = readerOf(file);
        auto hash = md5();
        std::vector<unsigned char> buffer(c.buffer);
        size_t blocks = 0;
        const uint64_t count =
            c.prefix == 0 ? KivdtFileDigest::whole(*reader, *hash, buffer.data(), c.buffer, [&blocks]() { ++blocks; })
                          : KivdtFileDigest::prefix(*reader, *hash, buffer.data(), c.buffer, c.prefix);
        EXPECT_EQ(count, c.covered);
        EXPECT_EQ(valueOf(*hash), md5Of(content.substr(0, c.covered)));
        if (c.prefix == 0) {
            // Rounds up: 13 bytes in blocks of 7 give (13 + 6) / 7 = 2, and an empty file gives 0.
            EXPECT_EQ(blocks, (c.size + c.buffer - 1) / c.buffer) << "afterBlock runs once per block fed";
        }
        reader->_close();
    }
}

TEST_F(KivdtFileDigestTest, AFailureAfterABlockEndsTheWholePass) {
    ::luzo::io::LuzoFile file(tmp.write("f", std::string(100, 'x')));
    auto reader = readerOf(file);
    auto hash = md5();
    unsigned char buffer[10];
    int blocks = 0;
    EXPECT_THROW(KivdtFileDigest::whole(*reader, *hash, buffer, sizeof(buffer),
                                        [&blocks]() {
                                            // Throws on the second call, when two blocks of 10
                                            // bytes have been read, hence the offset of 20 below.
                                            if (++blocks == 2) {
                                                throw lr::LuzoIllegalStateException("test", __LINE__);
                                            }
                                        }),
                 lr::LuzoIllegalStateException);
    EXPECT_EQ(blocks, 2);
    EXPECT_EQ(reader->offset(), 20u) << "nothing is read after the failing block";
    EXPECT_THROW(KivdtFileDigest::prefix(*reader, *hash, nullptr, 10, 5), lr::LuzoIllegalArgumentException);
    EXPECT_THROW(KivdtFileDigest::whole(*reader, *hash, buffer, 0, nullptr), lr::LuzoIllegalArgumentException);
    reader->_close();
}

}  // namespace
