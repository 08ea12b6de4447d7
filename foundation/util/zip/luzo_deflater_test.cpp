/*
 * Checks the deflater and inflater against each other and against streams made by calling zlib
 * directly. The helpers feed input in blocks no larger than the chunk size and pull output through
 * buffers of a chosen size, so that block borders and partial pulls are both exercised. The tests
 * cover empty input, refused calls, totals across resets, parameter changes in mid-stream,
 * trailing bytes, corrupt data and preset dictionaries. Raw pointers from createInstance() go
 * straight into a unique_ptr, since the caller owns them.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "foundation/util/zip/luzo_deflater.h"
#include "foundation/util/zip/luzo_inflater.h"
#include "foundation/util/zip/zip_exceptions.h"

namespace {

using luzo::util::zip::LuzoDeflater;
using luzo::util::zip::LuzoInflater;
using Bytes = std::vector<unsigned char>;

// Small on purpose for these tests: short messages already span several blocks, and CHUNK + 1 is
// the first length that setInput() refuses.
constexpr size_t CHUNK = 64;

Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Compresses one message into one zlib stream, the way a compression stage does.
Bytes deflateMessage(LuzoDeflater& deflater, const Bytes& message, size_t chunk, size_t pull,
                     bool resetFirst = true) {
    Bytes out;
    std::vector<unsigned char> buffer(pull);
    // Passing false keeps a dictionary that was set beforehand, which a reset would discard.
    if (resetFirst) {
        deflater.reset();
    }
    size_t at = 0;
    // The body runs at least once, so an empty message still gets a zero-length setInput() and a
    // finish(). A message of 323 bytes with chunk 64 goes in as five blocks of 64 and one of 3.
    do {
        const size_t block = std::min(chunk, message.size() - at);
        deflater.setInput(message.data() + at, block);
        at += block;
        // finish() comes right after the last block and before any pull from it. A message of
        // exactly 64 bytes is therefore finished with its first block, without an empty one after
        // it.
        if (at == message.size()) {
            deflater.finish();
        }
        while (!deflater.needsInput()) {
            const size_t n = deflater.deflate(buffer.data(), buffer.size());
            out.insert(out.end(), buffer.begin(), buffer.begin() + n);
            // Must be tested after each pull, because deflate() throws once the stream is
            // finished.
            if (deflater.finished()) {
                break;
            }
        }
    } while (!deflater.finished());
    return out;
}

Bytes inflateMessage(LuzoInflater& inflater, const Bytes& stream, size_t chunk, size_t pull) {
    Bytes out;
    std::vector<unsigned char> buffer(pull);
    inflater.reset();
    size_t at = 0;
    while (!inflater.finished()) {
        if (inflater.needsInput()) {
            // A stream that is cut short ends the loop with the output so far, so the caller sees
            // a mismatch and not an endless loop.
            if (at == stream.size()) {
                break;
            }
            const size_t block = std::min(chunk, stream.size() - at);
            inflater.setInput(stream.data() + at, block);
            at += block;
        }
        const size_t n = inflater.inflate(buffer.data(), buffer.size());
        out.insert(out.end(), buffer.begin(), buffer.begin() + n);
        // Without a dictionary, further calls would keep returning 0 and the loop would never end.
        // A 0 on its own is no reason to stop, as the next input block may bring output.
        if (n == 0 && inflater.needsDictionary()) {
            break;
        }
    }
    return out;
}

Bytes zlibCompress(const Bytes& data, const Bytes* dictionary = nullptr) {
    z_stream s{};
    EXPECT_EQ(deflateInit(&s, Z_DEFAULT_COMPRESSION), Z_OK);
    if (dictionary != nullptr) {
        EXPECT_EQ(deflateSetDictionary(&s, dictionary->data(), static_cast<uInt>(dictionary->size())), Z_OK);
    }
    // One Z_FINISH call has to return Z_STREAM_END below, so the buffer must hold the whole
    // result; deflateBound() gives the upper limit and 16 bytes are added on top.
    Bytes out(deflateBound(&s, data.size()) + 16);
    s.next_in = const_cast<unsigned char*>(data.data());
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    // avail_out is the room left over, so subtracting it leaves just the bytes written.
    out.resize(out.size() - s.avail_out);
    deflateEnd(&s);
    return out;
}

Bytes sampleMessage(size_t size, unsigned seed) {
    Bytes data(size);
    unsigned x = seed;
    for (size_t i = 0; i < size; ++i) {
        // Unsigned arithmetic wraps, so a given seed yields the same bytes on each run. The noise
        // is taken from bit 16 upwards because the low bits of such a generator repeat after short
        // periods.
        x = x * 1103515245u + 12345u;
        // Half predictable, half noisy, so the stream both shrinks and spans several chunks.
        data[i] = (i % 2 == 0) ? static_cast<unsigned char>('a' + i % 7) : static_cast<unsigned char>(x >> 16);
    }
    return data;
}

TEST(LuzoDeflaterTest, EmptyInputFinishedIsTheEmptyZlibStream) {
    std::unique_ptr<LuzoDeflater> deflater(LuzoDeflater::createInstance(-1, 16384));
    // A null pointer is accepted together with length 0.
    deflater->setInput(nullptr, 0);
    deflater->finish();
    Bytes out;
    unsigned char buffer[64];
    while (!deflater->needsInput()) {
        const size_t n = deflater->deflate(buffer, sizeof(buffer));
        out.insert(out.end(), buffer, buffer + n);
        if (deflater->finished()) {
            break;
        }
    }
    EXPECT_TRUE(deflater->finished());
    EXPECT_EQ(out, (Bytes{0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}));
    // An Adler-32 checksum starts at 1, and no data has changed it.
    EXPECT_EQ(deflater->getAdler(), 1u);
    // Once finished there is nothing to pull.
    EXPECT_THROW(deflater->deflate(buffer, sizeof(buffer)), luzo::_rt::LuzoIllegalStateException);
}

TEST(LuzoDeflaterTest, MisuseIsRefused) {
    std::unique_ptr<LuzoDeflater> deflater(LuzoDeflater::createInstance(6, CHUNK));
    unsigned char buffer[CHUNK + 1] = {};
    // No block has been set yet, so there is nothing to compress.
    EXPECT_THROW(deflater->deflate(buffer, sizeof(buffer)), luzo::_rt::LuzoIllegalStateException);
    deflater->setInput(buffer, CHUNK);
    // A block of exactly CHUNK bytes was just accepted; one byte more is refused as an argument
    // error, even though that block is still waiting.
    EXPECT_THROW(deflater->setInput(buffer, CHUNK + 1), luzo::_rt::LuzoIllegalArgumentException);
    deflater->finish();
    // Written out by hand because EXPECT_THROW would check the type of the exception but not its
    // text.
    try {
        deflater->setInput(buffer, 1);
        FAIL() << "setInput after finish was accepted";
    } catch (const luzo::_rt::LuzoIllegalStateException& e) {
        // Compared letter for letter, so the text here and the one thrown by setInput() can only
        // change together.
        EXPECT_EQ(e.getMessage(), "The deflater already set into finishing sate.");
    }
    // Lifts the finishing state, and the block that was never compressed does not get in the way
    // of the next setInput().
    deflater->reset();
    deflater->setInput(buffer, 1);

    EXPECT_THROW(LuzoDeflater::createInstance(10, CHUNK), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(LuzoDeflater::createInstance(-2, CHUNK), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(deflater->setLevel(10), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(deflater->setStrategy(3), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(deflater->setStrategy(-1), luzo::_rt::LuzoIllegalArgumentException);
}

TEST(LuzoDeflaterTest, MessagesRoundTripAfterEachResetAndTotalsKeepCounting) {
    std::unique_ptr<LuzoDeflater> deflater(LuzoDeflater::createInstance(-1, CHUNK));
    std::unique_ptr<LuzoInflater> inflater(LuzoInflater::createInstance(CHUNK));
    uint64_t plain = 0;
    uint64_t packed = 0;
    // An empty message, a single byte, one full block, five blocks plus 3 bytes (323), and a
    // longer one. The plain total must reach 0 + 1 + 64 + 323 + 1000 = 1388 even though each
    // message starts with a reset.
    const size_t sizes[] = {0, 1, CHUNK, 5 * CHUNK + 3, 1000};
    unsigned seed = 1;
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        const Bytes message = sampleMessage(size, seed++);
        // Pulling 7 bytes here and 5 below, both less than a chunk, makes the output of one step
        // leave in several pieces.
        const Bytes stream = deflateMessage(*deflater, message, CHUNK, 7);
        EXPECT_EQ(inflateMessage(*inflater, stream, CHUNK, 5), message);
        EXPECT_TRUE(inflater->finished());
        EXPECT_EQ(inflater->getRemaining(), 0u);
        // Both sides compute the checksum over the uncompressed bytes, so the values must agree.
        EXPECT_EQ(deflater->getAdler(), inflater->getAdler());
        plain += size;
        packed += stream.size();
    }
    EXPECT_EQ(deflater->getBytesRead(), plain);
    EXPECT_EQ(deflater->getBytesWritten(), packed);
    EXPECT_EQ(inflater->getBytesRead(), packed);
    EXPECT_EQ(inflater->getBytesWritten(), plain);
}

TEST(LuzoDeflaterTest, ParameterChangesKeepTheStreamValid) {
    std::unique_ptr<LuzoDeflater> deflater(LuzoDeflater::createInstance(1, CHUNK));
    std::unique_ptr<LuzoInflater> inflater(LuzoInflater::createInstance(CHUNK));
    // The size is a multiple of CHUNK because the loop below passes a full CHUNK each time without
    // looking at what is left.
    const Bytes message = sampleMessage(20 * CHUNK, 9);
    Bytes stream;
    unsigned char buffer[CHUNK];
    deflater->reset();
    for (size_t at = 0; at < message.size(); at += CHUNK) {
        deflater->setInput(message.data() + at, CHUNK);
        // At offset 256 the fifth block is set but not yet pulled. Fifteen more blocks follow, so
        // zlib can take up the change before finish() is called at offset 1216.
        if (at == 4 * CHUNK) {
            deflater->setLevel(9);
            deflater->setStrategy(2);
        }
        if (at + CHUNK == message.size()) {
            deflater->finish();
        }
        while (!deflater->needsInput() && !deflater->finished()) {
            const size_t n = deflater->deflate(buffer, sizeof(buffer));
            stream.insert(stream.end(), buffer, buffer + n);
        }
    }
    // Stops the test here, as inflating an unfinished stream would only produce a less clear
    // failure.
    ASSERT_TRUE(deflater->finished());
    EXPECT_EQ(inflateMessage(*inflater, stream, CHUNK, CHUNK), message);
}

TEST(LuzoDeflaterTest, LevelChangeWhileFinishingWaitsForTheNextStream) {
    std::unique_ptr<LuzoDeflater> deflater(LuzoDeflater::createInstance(-1, CHUNK));
    std::unique_ptr<LuzoInflater> inflater(LuzoInflater::createInstance(CHUNK));
    // Noise does not shrink; zlib holds the early blocks back, so finishing spans many output buffers.
    Bytes noise(12 * CHUNK);
    unsigned x = 7;
    for (auto& b : noise) {
        x = x * 1103515245u + 12345u;
        b = static_cast<unsigned char>(x >> 16);
    }
    Bytes stream;
    unsigned char buffer[CHUNK];
    for (size_t at = 0; at < noise.size(); at += CHUNK) {
        deflater->setInput(noise.data() + at, CHUNK);
        const bool last = at + CHUNK == noise.size();
        if (last) {
            deflater->finish();
        }
        int pulls = 0;
        while (!deflater->needsInput() && !deflater->finished()) {
            // The pull happens while the arguments are evaluated, so the buffer is filled before
            // insert() copies from it.
            stream.insert(stream.end(), buffer, buffer + deflater->deflate(buffer, sizeof(buffer)));
            // The change is made once, after the first pull of the finishing phase, when the
            // deflater has to hold it back.
            if (last && ++pulls == 1) {
                deflater->setLevel(9);
                deflater->setStrategy(1);
            }
        }
    }
    ASSERT_TRUE(deflater->finished());
    EXPECT_EQ(inflateMessage(*inflater, stream, CHUNK, CHUNK), noise);
    // The second message resets the same deflater, so the change that was held back is applied
    // early in this stream, which must still decompress to the same bytes.
    EXPECT_EQ(inflateMessage(*inflater, deflateMessage(*deflater, noise, CHUNK, CHUNK), CHUNK, CHUNK), noise);
}

TEST(LuzoInflaterTest, OutputLargerThanTheChunkComesOutWhole) {
    const Bytes message = textBytes(std::string(10000, 'k') + "tail");
    const Bytes stream = zlibCompress(message);
    // The whole stream must fit in one input block, so that the 10004 bytes of output come from
    // that block alone. They fill 156 output buffers of 64 bytes and leave 20 bytes for another.
    ASSERT_LT(stream.size(), CHUNK);
    std::unique_ptr<LuzoInflater> inflater(LuzoInflater::createInstance(CHUNK));
    EXPECT_EQ(inflateMessage(*inflater, stream, CHUNK, 3), message);
    EXPECT_TRUE(inflater->finished());
    unsigned char buffer[8];
    // Unlike the deflater, the inflater answers a pull after the end with 0 and does not throw.
    EXPECT_EQ(inflater->inflate(buffer, sizeof(buffer)), 0u);
}

TEST(LuzoInflaterTest, BytesAfterTheStreamStayUnconsumed) {
    Bytes stream = zlibCompress(textBytes("payload"));
    stream.insert(stream.end(), {0xAA, 0xBB, 0xCC});
    std::unique_ptr<LuzoInflater> inflater(LuzoInflater::createInstance(CHUNK));
    inflater->setInput(stream.data(), stream.size());
    Bytes out;
    unsigned char buffer[CHUNK];
    while (!inflater->finished() && !inflater->needsInput()) {
        const size_t n = inflater->inflate(buffer, sizeof(buffer));
        out.insert(out.end(), buffer, buffer + n);
    }
    EXPECT_TRUE(inflater->finished());
    EXPECT_EQ(out, textBytes("payload"));
    // zlib stops reading at the end of the stream, so the three added bytes are still counted as
    // available input.
    EXPECT_EQ(inflater->getRemaining(), 3u);
}

TEST(LuzoInflaterTest, CorruptInputRaisesDataFormat) {
    Bytes stream = zlibCompress(textBytes("some text that is long enough to damage"));
    std::unique_ptr<LuzoInflater> inflater(LuzoInflater::createInstance(CHUNK));
    // These bytes do not form a zlib header, so the very first step fails.
    const Bytes header = {0x12, 0x34, 0x56, 0x78};
    inflater->setInput(header.data(), header.size());
    unsigned char buffer[CHUNK];
    EXPECT_THROW(inflater->inflate(buffer, sizeof(buffer)), luzo::util::zip::LuzoDataFormatException);

    // The damage hits the compressed data and also the last byte of the checksum, so the stream is
    // refused at the end even if the altered data happened to decode.
    stream[4] ^= 0xFF;
    stream[5] ^= 0xFF;
    stream[stream.size() - 1] ^= 0xFF;
    inflater->reset();
    inflater->setInput(stream.data(), stream.size());
    // The loop belongs inside the check because the error may appear only after some pulls have
    // succeeded.
    EXPECT_THROW(
        {
            while (!inflater->finished() && !inflater->needsInput()) {
                inflater->inflate(buffer, sizeof(buffer));
            }
        },
        luzo::util::zip::LuzoDataFormatException);
    EXPECT_THROW(inflater->setInput(stream.data(), CHUNK + 1), luzo::_rt::LuzoIllegalArgumentException);
}

TEST(LuzoInflaterTest, PresetDictionaryIsAskedForAndThenUsed) {
    const Bytes dictionary = textBytes("kivsync dictionary words");
    const Bytes message = textBytes("dictionary words of kivsync");
    const Bytes stream = zlibCompress(message, &dictionary);
    std::unique_ptr<LuzoInflater> inflater(LuzoInflater::createInstance(CHUNK));
    // A dictionary is refused until the stream has asked for one.
    EXPECT_THROW(inflater->setDictionary(dictionary.data(), dictionary.size()),
                 luzo::_rt::LuzoIllegalStateException);
    inflater->setInput(stream.data(), stream.size());
    unsigned char buffer[CHUNK];
    EXPECT_EQ(inflater->inflate(buffer, sizeof(buffer)), 0u);
    EXPECT_TRUE(inflater->needsDictionary());
    // The rest of the block is still waiting, so the caller has to supply the dictionary and not
    // more input.
    EXPECT_FALSE(inflater->needsInput());
    inflater->setDictionary(dictionary.data(), dictionary.size());
    EXPECT_FALSE(inflater->needsDictionary());
    Bytes out;
    // Decoding goes on with the same block; setInput() is not called again.
    while (!inflater->finished() && !inflater->needsInput()) {
        const size_t n = inflater->inflate(buffer, sizeof(buffer));
        out.insert(out.end(), buffer, buffer + n);
    }
    EXPECT_EQ(out, message);

    // The deflating side takes a dictionary only before its first step.
    std::unique_ptr<LuzoDeflater> deflater(LuzoDeflater::createInstance(-1, CHUNK));
    deflater->setDictionary(dictionary.data(), dictionary.size());
    // No reset here, or the dictionary set on the line above would be lost.
    const Bytes ours = deflateMessage(*deflater, message, CHUNK, CHUNK, false);
    EXPECT_THROW(deflater->setDictionary(dictionary.data(), dictionary.size()), luzo::_rt::LuzoIllegalStateException);
    inflater->reset();
    inflater->setInput(ours.data(), ours.size());
    EXPECT_EQ(inflater->inflate(buffer, sizeof(buffer)), 0u);
    // The stream itself records that it was made with a dictionary, so a freshly reset inflater
    // asks for it again.
    EXPECT_TRUE(inflater->needsDictionary());
}

}  // namespace
