/*
 * Checks how an inner message is rebuilt from bytes and how the idle wait grows. Real messages are
 * first turned into wire bytes through a memory filter or a compressor, then read back by
 * rebuild(), either straight from memory or through a decompression filter. The texts "eos" and
 * "unknown" are passed in by the tests, so the text of the exception tells which refusal was
 * taken. Bytes that stop inside the header are tried from both sources, because the expected text
 * differs: empty from memory, "eos" from decoded bytes.
 */
#include "protocol/session/filter/kivp_session_filter_util.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "protocol/messages/filter/kivp_message_compression_filter.h"
#include "protocol/messages/filter/kivp_message_decompression_filter.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_compressed_message.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_welcome_message.h"
#include "testing/kivp_memory_filter.h"

namespace {

using namespace _kiv::proto::msg;
using _kiv::proto::KivpException;
using _kiv::proto::filter::KivpSessionFilterUtil;
using Bytes = std::vector<uint8_t>;

// Takes the message by reference and leaves it with the caller. _fix2send() runs before s_send(),
// the same order a stage keeps for an outbound message.
template <class M>
Bytes wireOf(M& message) {
    message._fix2send();
    kiv_testing::KivpMemoryFilter out;
    message.s_send(out.filter.get());
    return out.stage->sent;
}

Bytes requestBytes() {
    std::unique_ptr<KivpRequestMessage> request(KivpRequestMessage::createInstance(false));
    return wireOf(*request);
}

Bytes compressedBytes() {
    std::unique_ptr<KivpRequestMessage> request(KivpRequestMessage::createInstance(false));
    std::unique_ptr<filter::KivpMessageIOFilter> compressor(filter::KivpMessageIOFilter::createCompressionIOFilter(0x0001));
    request->_fix2send();
    request->s_send(compressor.get());
    // The compressed message comes out of the compressor into its own unique_ptr. Its source is
    // then taken off, because the request is still held by the unique_ptr above.
    std::unique_ptr<KivpCompressedMessage> compressed(compressor->getCompressionFilter()->takeCompressed());
    compressed->takeSource();
    return wireOf(*compressed);
}

// The stages' class table over decoded bytes, read here from memory.
TEST(KivpSessionFilterUtilTest, RebuildByTheCommandType) {
    // kindOrText serves both outcomes: the kind of the rebuilt message, or the text of the
    // exception. The two sets of words do not overlap, so a message built where a refusal was due
    // fails the comparison, and so does the reverse.
    struct Case {
        const char* name;
        std::function<Bytes()> bytes;
        size_t cut;
        bool compressedAllowed;
        std::string kindOrText;
    };
    const Bytes request = requestBytes();
    const std::vector<Case> cases {
        {"request", [] { return requestBytes(); }, SIZE_MAX, false, "request"},
        {"nothing", [] { return Bytes {}; }, SIZE_MAX, false, "eos"},
        // Over a transport the header itself refuses the cut, as a failure of its own.
        {"header cut in transit", [] { return requestBytes(); }, 5, false, ""},
        {"welcome", [] {
             std::unique_ptr<KivpWelcomeMessage> welcome(KivpWelcomeMessage::createInstance(false));
             return wireOf(*welcome);
         }, SIZE_MAX, true, "unknown"},
        {"compressed where allowed", [] { return compressedBytes(); }, SIZE_MAX, true, "compressed"},
        {"compressed where not", [] { return compressedBytes(); }, SIZE_MAX, false, "unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kiv_testing::KivpMemoryFilter memory;
        memory.feed(c.bytes(), c.cut);
        try {
            std::unique_ptr<KivpMessage> message(
                KivpSessionFilterUtil::rebuild(memory.filter.get(), c.compressedAllowed, "test", "eos", "unknown"));
            EXPECT_EQ(c.kindOrText, message->isRequest() ? "request" : message->isCompressed() ? "compressed" : "other");
        } catch (const KivpException& e) {
            EXPECT_EQ(e.getMessage(), c.kindOrText);
            EXPECT_EQ(e.getReason(), 0);
        }
    }
}

TEST(KivpSessionFilterUtilTest, IdleWaitsDoubleToTheirBound) {
    std::vector<unsigned int> waits {0};
    // Nine steps from the starting 0 give the ten entries compared below.
    for (int i = 0; i < 9; ++i) {
        waits.push_back(KivpSessionFilterUtil::nextIdleWait(waits.back()));
    }
    EXPECT_EQ(waits, (std::vector<unsigned int> {0, 1000, 2000, 4000, 8000, 16000, 32000, 64000, 64000, 64000}));
    // A wait that is not on the doubling path is bounded too: 48000 would double to 96000 and
    // becomes 64000.
    EXPECT_EQ(KivpSessionFilterUtil::nextIdleWait(48000), 64000U);
}

// A decoding stage whose bytes end inside the header: the end of the stream, in the stage's words.
TEST(KivpSessionFilterUtilTest, DecodedBytesEndingInsideTheHeader) {
    const Bytes request = requestBytes();
    // length goes into compress2 as the room available and comes back as the bytes written, so the
    // copy below takes only the real size.
    uLongf length = compressBound(5);
    Bytes deflated(length);
    ASSERT_EQ(compress2(deflated.data(), &length, request.data(), 5, Z_DEFAULT_COMPRESSION), Z_OK);
    std::unique_ptr<KivpCompressedMessage> compressed(
        KivpCompressedMessage::createInstance(KivpMessageHeader::createInstance(false), nullptr));
    void* copy = std::malloc(length);
    std::memcpy(copy, deflated.data(), length);
    compressed->setCompressedBufferPtr(length, copy);
    std::unique_ptr<filter::KivpMessageIOFilter> stage(filter::KivpMessageIOFilter::createDecompressionIOFilter());
    stage->getDecompressionFilter()->setCompressed(compressed.get());
    try {
        // Deleting the result frees the message should rebuild() return one, before the failure is
        // recorded.
        delete KivpSessionFilterUtil::rebuild(stage.get(), false, "test", "eos", "unknown");
        ADD_FAILURE() << "rebuilt";
    } catch (const KivpException& e) {
        EXPECT_EQ(e.getMessage(), "eos");
    }
}

}  // namespace
