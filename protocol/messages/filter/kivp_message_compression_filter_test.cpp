/*
 * Tests the compression and decompression stages against each other and against plain zlib calls.
 * The helpers build messages of exact size, write them through a compressing filter, and wrap
 * arbitrary streams as received messages, so that cut, oversized and malformed input can be fed to
 * the decompressor. Ownership runs through many of the cases: a compressed message refers to the
 * message it was made from, so tests call takeSource before the two are destroyed separately. The
 * expected bytes come from a twin message written to memory, since a header can be sent once.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_compression_filter.h"
#include "protocol/messages/filter/kivp_message_decompression_filter.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_compressed_message.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/kivp_nop_message.h"
#include "protocol/messages/struct/header/kivp_struct_extension_header.h"
#include "testing/kivp_memory_filter.h"

namespace {

using namespace _kiv::proto::msg;
using namespace _kiv::proto::msg::filter;
using _kiv::proto::KivpException;
using Bytes = std::vector<uint8_t>;
namespace lr = luzo::_rt;
using BodyEncoding = _struct::header::KivpStructBodyEncodingExtensionHeader;

// The raw stage pointer stays usable as long as filter lives. stage is declared first because
// members are initialised in declaration order and filter is built from it.
struct Compressor {
    explicit Compressor(uint16_t level = 0x0001)
        : stage(new KivpMessageCompressionFilter(level)), filter(KivpMessageIOFilter::createStageIOFilter(stage)) {}
    KivpMessageCompressionFilter* stage;  // owned by the filter
    std::unique_ptr<KivpMessageIOFilter> filter;
};

struct Decompressor {
    Decompressor()
        : stage(new KivpMessageDecompressionFilter()), filter(KivpMessageIOFilter::createStageIOFilter(stage)) {}
    KivpMessageDecompressionFilter* stage;  // owned by the filter
    std::unique_ptr<KivpMessageIOFilter> filter;
};

// Gives the uncompressed bytes to compare with. The message is used up by this, so tests that also
// compress it build an identical second one.
Bytes wireOf(KivpNopMessage& nop) {
    kiv_testing::KivpMemoryFilter memory;
    nop.s_send(memory.filter.get());
    return memory.stage->sent;
}

// uncompress returns Z_OK only for a complete stream that fits the buffer, so this also proves
// that the stream was properly ended. capacity must be at least the plain size; the result is cut
// to the real length.
Bytes inflateAll(const void* data, size_t length, size_t capacity) {
    Bytes out(capacity);
    uLongf size = static_cast<uLongf>(out.size());
    EXPECT_EQ(uncompress(out.data(), &size, static_cast<const Bytef*>(data), static_cast<uLong>(length)), Z_OK);
    out.resize(size);
    return out;
}

// compressBound gives the worst-case size, so a single compress2 call cannot run out of room.
Bytes deflateAll(const Bytes& in) {
    uLongf size = compressBound(static_cast<uLong>(in.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, in.data(), static_cast<uLong>(in.size()), 9), Z_OK);
    out.resize(size);
    return out;
}

// A received compressed message carrying the given stream.
std::unique_ptr<KivpCompressedMessage> received(const Bytes& stream) {
    std::unique_ptr<KivpCompressedMessage> message(
        KivpCompressedMessage::createInstance(KivpMessageHeader::createInstance(true), nullptr));
    // The extra byte keeps the request above zero for an empty stream, where malloc may otherwise
    // return null.
    void* copy = std::malloc(stream.size() + 1);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!stream.empty()) {
        std::memcpy(copy, stream.data(), stream.size());
    }
    message->setCompressedBufferPtr(stream.size(), copy);
    return message;
}

// Writes a message of exactly total bytes (a NOP header, then filler) to the filter.
Bytes writeSized(KivpMessageIOFilter* filter, uint32_t total) {
    // This message is deleted on return, while the stage's compressed message still names it as
    // its source. Callers therefore call takeSource before the compressed message goes away.
    std::unique_ptr<KivpNopMessage> nop(KivpNopMessage::createInstance(true));
    std::unique_ptr<KivpNopMessage> twin(KivpNopMessage::createInstance(true));
    kiv_testing::KivpMemoryFilter copy;
    for (KivpNopMessage* message : {twin.get(), nop.get()}) {
        message->getHeader()->_fix2send();
        // Overrides the length with total, so the header declares the header and filler together.
        // The decompressor checks the inflated size against this value.
        message->getHeader()->_fix_length2send(total);
    }
    twin->getHeader()->s_send(copy.filter.get());  // a header goes out once
    Bytes bytes = copy.stage->sent;
    nop->getHeader()->s_send(filter);
    filter->msg_payload_start(nop.get());
    // total counts the header too and must not be smaller than it, or this unsigned subtraction
    // would wrap.
    Bytes filler(total - bytes.size());
    for (size_t i = 0; i < filler.size(); ++i) {
        // The second term keeps the pattern from repeating every 256 bytes. Index 0 gives 0 while
        // index 16384 gives 65, so blocks that were swapped or written twice would show up in the
        // comparison.
        filler[i] = static_cast<uint8_t>(i * 31 + i / 251);
    }
    // In uneven pieces, as bodies write.
    for (size_t at = 0; at < filler.size();) {
        // Pieces start at 1, 2, 4 and 8 bytes and do not exceed 7000, so a 16384-byte block is
        // filled by several writes and its edge can fall inside one.
        const size_t n = std::min<size_t>(filler.size() - at, 1 + at % 7000);
        filter->s_send(filler.data() + at, n, 0);
        at += n;
    }
    filter->msg_payload_end();
    // The return value is what the stream has to inflate to, header first.
    bytes.insert(bytes.end(), filler.begin(), filler.end());
    return bytes;
}

// Follows one NOP through the whole path: compressed, written to memory, read back as a received
// message, inflated, and parsed again with its flag and abort reason intact.
TEST(KivpMessageCompressionTest, NopRoundTripsByteForByte) {
    std::unique_ptr<KivpNopMessage> nop(KivpNopMessage::createInstance(true));
    nop->setFlags(KivpNopMessage::FLAGS_PAUSE_);
    nop->setAbort(0x9FFD);
    nop->_fix2send();
    // Taken from a separate message with the same settings, because the one being compressed can
    // be written once.
    const Bytes plain = wireOf(*nop);

    std::unique_ptr<KivpNopMessage> again(KivpNopMessage::createInstance(true));
    again->setFlags(KivpNopMessage::FLAGS_PAUSE_);
    again->setAbort(0x9FFD);
    again->_fix2send();
    Compressor compressor;
    again->s_send(compressor.filter.get());
    std::unique_ptr<KivpCompressedMessage> compressed(compressor.stage->takeCompressed());
    ASSERT_NE(compressed, nullptr);
    // Taking clears the finished state, so the same message cannot be handed out twice.
    EXPECT_EQ(compressor.stage->takeCompressed(), nullptr);
    EXPECT_EQ(compressed->getSource(), again.get());
    KivpMessageHeader* outer = compressed->getHeader();
    EXPECT_TRUE(outer->isCompressed());
    EXPECT_TRUE(outer->isSessionLayerMessage());
    EXPECT_TRUE(outer->hasMessageBodyEncodingFlags(BodyEncoding::FLAGS_COMPRESSED_));
    EXPECT_FALSE(outer->hasMessageBodyEncodingFlags(BodyEncoding::FLAGS_ENCRYPTED_));
    // The outer header has to carry the inner type, since its own type says only that the message
    // is compressed.
    EXPECT_EQ(outer->getMessageBodyEncodingCommandType(), KivpNopMessage::CMD_);
    EXPECT_EQ(outer->getMessageBodyEncodingSequence(), 0u);
    EXPECT_EQ(outer->getNonEncodedCommandType(), KivpNopMessage::CMD_);
    // One complete zlib stream of the whole message.
    EXPECT_EQ(inflateAll(compressed->getCompressedPtr(), compressed->getCompressedLength(), 1024), plain);

    // Over a transport and back.
    compressed->_fix2send();
    kiv_testing::KivpMemoryFilter wire;
    compressed->s_send(wire.filter.get());
    // Detaches the original before the reset below; otherwise the compressed message would go away
    // still holding a message that again owns.
    EXPECT_EQ(compressed->takeSource(), again.get());
    compressed.reset();
    wire.feed(wire.stage->sent);
    bool end = false;
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    header->s_recv(wire.filter.get(), &end);
    ASSERT_TRUE(header->isCompressed());
    // The compressed message takes over the header just read, hence release() rather than get().
    std::unique_ptr<KivpCompressedMessage> arrived(KivpCompressedMessage::createInstance(header.release(), nullptr));
    arrived->s_recv(wire.filter.get());

    Decompressor decompressor;
    // Inflates everything at once, so this must come before the first read through the
    // decompressing filter.
    decompressor.stage->setCompressed(arrived.get());
    std::unique_ptr<KivpMessageHeader> innerHeader(KivpMessageHeader::createInstance(false));
    innerHeader->s_recv(decompressor.filter.get(), &end);
    ASSERT_TRUE(innerHeader->isNop());
    std::unique_ptr<KivpNopMessage> back(KivpNopMessage::createInstance(innerHeader.release()));
    back->s_recv(decompressor.filter.get());
    EXPECT_TRUE(back->hasFlags(KivpNopMessage::FLAGS_PAUSE_));
    EXPECT_EQ(back->getAbortReason(), 0x9FFD);
    // Zero shows that header and body together used up every inflated byte.
    EXPECT_EQ(decompressor.stage->_get_remaining(), 0u);
}

TEST(KivpMessageCompressionTest, FullBlocksWaitForMoreInput) {
    // 16384 fills the block exactly and must still be waiting at the end, 16385 leaves one byte
    // for the finish, and 40000 makes two full blocks plus 7232 bytes.
    for (uint32_t total : {16384u, 16385u, 40000u}) {
        SCOPED_TRACE(total);
        Compressor compressor;
        const Bytes plain = writeSized(compressor.filter.get(), total);
        std::unique_ptr<KivpCompressedMessage> compressed(compressor.stage->takeCompressed());
        ASSERT_NE(compressed, nullptr);
        EXPECT_EQ(inflateAll(compressed->getCompressedPtr(), compressed->getCompressedLength(), total + 10), plain);
        compressed->takeSource();
    }
    // Watching the block: 16384 bytes wait whole; the 16385th flushes them and waits alone.
    Compressor compressor;
    std::unique_ptr<KivpNopMessage> nop(KivpNopMessage::createInstance(true));
    // Called directly, without sending the header's bytes, so the waiting count starts at zero and
    // shows just the bytes written below.
    compressor.filter->msg_header_start(nop->getHeader());
    compressor.filter->msg_payload_start(nop.get());
    const Bytes block(16384, 7);
    // Exactly one block is not more than a block, so it is copied and held rather than passed
    // straight to the deflater.
    compressor.filter->s_send(block.data(), block.size(), 0);
    EXPECT_EQ(compressor.stage->_get_waiting_input(), 16384u);
    compressor.filter->s_send(block.data(), 1, 0);
    EXPECT_EQ(compressor.stage->_get_waiting_input(), 1u);
    compressor.filter->msg_payload_end();
    // msg_payload_end deflates the single waiting byte together with the end of the stream.
    EXPECT_EQ(compressor.stage->_get_waiting_input(), 0u);
    std::unique_ptr<KivpCompressedMessage> compressed(compressor.stage->takeCompressed());
    compressed->takeSource();
    EXPECT_EQ(inflateAll(compressed->getCompressedPtr(), compressed->getCompressedLength(), 20000).size(), 16385u);
}

TEST(KivpMessageCompressionTest, LevelFlags) {
    const Bytes zeros(1000, 0);
    // Index 0 holds the size for flag 0x0001 and index 1 the size for 0x0002, in the order of the
    // loop below.
    size_t sizes[2] = {};
    int i = 0;
    for (uint16_t flag : {uint16_t{0x0001}, uint16_t{0x0002}}) {
        Compressor compressor(flag);
        const Bytes plain = writeSized(compressor.filter.get(), 1000);
        std::unique_ptr<KivpCompressedMessage> compressed(compressor.stage->takeCompressed());
        compressed->takeSource();
        EXPECT_EQ(inflateAll(compressed->getCompressedPtr(), compressed->getCompressedLength(), 2000), plain);
        sizes[i++] = compressed->getCompressedLength();
    }
    // Stored data still needs the two-byte zlib header, five bytes for a stored block and a
    // four-byte checksum, so 1000 bytes become at least 1011.
    EXPECT_GT(sizes[1], 1000u) << "level 0 stores the whole message";
    EXPECT_LT(sizes[0], sizes[1]);
    // 0x0003 sets the bits of both accepted flags at once, which is refused just like a bit that
    // is not known at all.
    EXPECT_THROW(KivpMessageCompressionFilter(0x0003), lr::LuzoIllegalArgumentException);
    EXPECT_THROW(KivpMessageCompressionFilter(0x0800), lr::LuzoIllegalArgumentException);
}

TEST(KivpMessageCompressionTest, CompressedAndSecureMessagesAreRefused) {
    for (uint8_t type : {uint8_t{0x7E}, uint8_t{0x7F}}) {
        SCOPED_TRACE(type);
        std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(true));
        header->setCommandType(type);
        header->_fix2send();
        Compressor compressor;
        EXPECT_THROW(header->s_send(compressor.filter.get()), lr::LuzoIllegalArgumentException);
        // The throw comes before the stage keeps the header, so there is nothing finished to take.
        EXPECT_EQ(compressor.stage->takeCompressed(), nullptr);
    }
}

TEST(KivpMessageCompressionTest, AFailedWriteLeavesTheMessageToItsCaller) {
    // Held as a raw pointer because the test examines the reference count itself and deletes the
    // message at the end.
    auto* nop = KivpNopMessage::createInstance(true);
    {
        Compressor compressor;
        compressor.filter->msg_header_start(nop->getHeader());
        compressor.filter->msg_payload_start(nop);
        // The error form drops the compressed message but first detaches nop from it, which is why
        // nop can be used again below.
        compressor.filter->msg_payload_end(KivpException("test", 1, 0));
        EXPECT_EQ(compressor.stage->takeCompressed(), nullptr);
        // A message left unfinished is dropped by the next one, again without releasing it.
        compressor.filter->msg_header_start(nop->getHeader());
        compressor.filter->msg_payload_start(nop);
        const uint8_t byte = 0;
        compressor.filter->s_send(&byte, 1, 0);
        std::unique_ptr<KivpNopMessage> next(KivpNopMessage::createInstance(true));
        next->_fix2send();
        // Sending next calls msg_header_start, which discards the unfinished write of nop and its
        // one buffered byte.
        next->s_send(compressor.filter.get());
        std::unique_ptr<KivpCompressedMessage> compressed(compressor.stage->takeCompressed());
        // The source is next and not nop, so nothing of the abandoned message carried over.
        EXPECT_EQ(compressed->takeSource(), next.get());
        // And the stage going away with one unfinished.
        compressor.filter->msg_header_start(nop->getHeader());
        compressor.filter->msg_payload_start(nop);
    }
    // A true result means this was the last reference. Had the stage released nop in any of the
    // three abandoned writes, the count would already be used up.
    EXPECT_TRUE(nop->release()) << "still the caller's one reference";
    delete nop;
}

TEST(KivpMessageDecompressionTest, CutStreamIsRefused) {
    Compressor compressor;
    writeSized(compressor.filter.get(), 3000);
    std::unique_ptr<KivpCompressedMessage> compressed(compressor.stage->takeCompressed());
    compressed->takeSource();
    const auto* data = static_cast<const uint8_t*>(compressed->getCompressedPtr());
    // Zero bytes never enter the inflating loop, one byte is half of the zlib header, and the
    // longest cut lacks just the last checksum byte. In that last case all of the plain bytes can
    // come out, yet the stream has not ended and must still be refused.
    for (size_t keep : {size_t{0}, size_t{1}, compressed->getCompressedLength() / 2,
                        compressed->getCompressedLength() - 1}) {
        SCOPED_TRACE(keep);
        Decompressor decompressor;
        std::unique_ptr<KivpCompressedMessage> cut(received(Bytes(data, data + keep)));
        try {
            decompressor.stage->setCompressed(cut.get());
            // Reached only if the cut stream was accepted. A try block is used instead of
            // EXPECT_THROW so that the message text can be compared.
            ADD_FAILURE();
        } catch (const KivpException& e) {
            EXPECT_EQ(e.getMessage(), "Unexpected ending of inflater in decompression.");
        }
        // Nothing of it is served.
        uint8_t byte;
        // The failed setCompressed left the count of readable bytes at zero, so even a single byte
        // is too many.
        EXPECT_THROW(decompressor.filter->s_recv(&byte, 1, 0, true), lr::LuzoIllegalStateException);
    }
}

TEST(KivpMessageDecompressionTest, StreamsInflatingPastTheirDeclaredLengthAreRefused) {
    std::unique_ptr<KivpNopMessage> nop(KivpNopMessage::createInstance(true));
    nop->_fix2send();
    const Bytes header = wireOf(*nop);  // a whole NOP, declaring 16 bytes

    struct Case {
        const char* name;
        Bytes plain;
        uint32_t maximum;
    };
    Bytes bomb = header;
    // The header still declares 16 bytes, so the excess is noticed with the first output that lets
    // the header be read, long before 16 MiB are inflated.
    bomb.resize(16 << 20, 0);  // 16 MiB behind a 16-byte message
    Bytes huge = header;
    // The same header declaring 0x00FFFFFF bytes, with a receiver taking 1 MiB.
    std::unique_ptr<KivpNopMessage> big(KivpNopMessage::createInstance(true));
    big->getHeader()->_fix2send();
    big->getHeader()->_fix_length2send(0x00FFFFFFU);
    huge = wireOf(*big);
    huge.resize(4 << 20, 0);
    // Bytes of 0xFF do not form headers the reader accepts, so this stream is refused without a
    // declared length ever being known.
    Bytes noHeader(8 << 20, 0xFF);
    // The first and last case set a maximum far above their size, so the refusal has to come from
    // the header. The second declares 16777215 bytes against a limit of 1048576.
    const Case cases[] = {{"past declared", bomb, 0xFFFFFFFEU},
                          {"past the largest message", huge, 1u << 20},
                          {"no header", noHeader, 0xFFFFFFFEU}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = deflateAll(c.plain);
        // Shows how small such a stream is: 16 MiB from under 64 KiB is an expansion of more than
        // 256 times.
        EXPECT_LT(stream.size(), 64u * 1024);
        Decompressor decompressor;
        decompressor.stage->setMaximumMessageLength(c.maximum);
        std::unique_ptr<KivpCompressedMessage> forged(received(stream));
        EXPECT_THROW(decompressor.stage->setCompressed(forged.get()), KivpException);
        uint8_t byte;
        EXPECT_THROW(decompressor.filter->s_recv(&byte, 1, 0, true), lr::LuzoIllegalStateException);
    }

    // Right at the declared length is fine, and bytes after the stream's end are ignored.
    Compressor compressor;
    // The header declares exactly 50000 and 50000 bytes come out. The bound refuses only what is
    // larger, so equality passes.
    const Bytes plain = writeSized(compressor.filter.get(), 50000);
    std::unique_ptr<KivpCompressedMessage> compressed(compressor.stage->takeCompressed());
    compressed->takeSource();
    const auto* data = static_cast<const uint8_t*>(compressed->getCompressedPtr());
    Bytes trailing(data, data + compressed->getCompressedLength());
    // The inflater reports its end before these three bytes, and they must not count as output.
    trailing.insert(trailing.end(), {1, 2, 3});
    std::unique_ptr<KivpCompressedMessage> message(received(trailing));
    Decompressor decompressor;
    decompressor.stage->setCompressed(message.get());
    EXPECT_EQ(decompressor.stage->_get_remaining(), plain.size());
    Bytes back(plain.size());
    decompressor.filter->s_recv(back.data(), back.size(), 0, true);
    EXPECT_EQ(back, plain);
}

TEST(KivpMessageDecompressionTest, ReadingPastOrShortOfTheBytesIsRefused) {
    std::unique_ptr<KivpNopMessage> nop(KivpNopMessage::createInstance(true));
    nop->_fix2send();
    const Bytes plain = wireOf(*nop);
    const Bytes stream = deflateAll(plain);
    Decompressor decompressor;
    std::unique_ptr<KivpCompressedMessage> message(received(stream));
    decompressor.stage->setCompressed(message.get());
    // One byte larger than the message, so that a read of the full buffer asks for 17 bytes where
    // 16 exist.
    Bytes buffer(plain.size() + 1);
    // A read that is too long is refused as a whole and consumes nothing, so the four-byte read
    // below still starts at the first byte.
    EXPECT_THROW(decompressor.filter->s_recv(buffer.data(), buffer.size(), 0, true), lr::LuzoIllegalStateException);
    decompressor.filter->s_recv(buffer.data(), 4, 0, true);
    // Four of the 16 bytes have been read, and the 12 left over make the end of the payload an
    // error.
    EXPECT_THROW(decompressor.filter->msg_payload_end(), lr::LuzoIllegalStateException);
    EXPECT_THROW(decompressor.filter->s_send(buffer.data(), 1, 0), lr::LuzoStdException);
}

}  // namespace
