#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_message_header.h"
#include "testing/kivp_length_kept.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_memory_filter.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using _kiv::proto::msg::KivpDataChunkMessage;
using _kiv::proto::msg::KivpMessageException;
using _kiv::proto::msg::KivpMessageHeader;
using _kiv::proto::msg::KivpMultipleDataChunkMessage;
using _kiv::proto::msg::KivpSingleDataChunkMessage;
using Bytes = std::vector<uint8_t>;

void* heapCopy(const Bytes& bytes) {
    void* p = std::malloc(bytes.empty() ? 1 : bytes.size());
    if (!bytes.empty()) {
        std::memcpy(p, bytes.data(), bytes.size());
    }
    return p;
}

Bytes pattern(size_t n) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 13 + 1);
    }
    return bytes;
}

std::unique_ptr<KivpMessageHeader> receiveHeader(kiv_testing::KivpMemoryFilter& memory) {
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    bool eos = false;
    header->s_recv(memory.filter.get(), &eos);
    EXPECT_FALSE(eos);
    return header;
}

template <class Message>
Bytes sentTwice(Message& message) {
    message._fix2send();
    kiv_testing::KivpMemoryFilter out;
    message.s_send(out.filter.get());
    const size_t once = out.stage->sent.size();
    message.s_send(out.filter.get());
    EXPECT_EQ(out.stage->sent.size(), once) << "a second send wrote bytes";
    EXPECT_EQ(once, message._length());
    return out.stage->sent;
}

template <class Message>
std::unique_ptr<Message> receivedTwice(const Bytes& wire) {
    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    auto header = receiveHeader(in);
    std::unique_ptr<Message> message(Message::createInstance(header.release()));
    message->s_recv(in.filter.get());
    const size_t reads = in.stage->reads;
    message->s_recv(in.filter.get());
    EXPECT_EQ(in.stage->reads, reads) << "a second receive read bytes";
    EXPECT_EQ(in.stage->position, wire.size());
    return message;
}

TEST(KivpDataChunkMessageTest, DigestTablesCrossInOnePlace) {
    EXPECT_EQ(KivpDataChunkMessage::toDataChunkDigestAlgorithm(4), KivpDataChunkMessage::DIGEST_ALG_MD5_);
    EXPECT_EQ(KivpDataChunkMessage::toDataChunkDigestAlgorithm(7), KivpDataChunkMessage::DIGEST_ALG_SHA_256_);
    EXPECT_EQ(KivpDataChunkMessage::toDataChunkDigestAlgorithm(15), KivpDataChunkMessage::DIGEST_ALG_RIPEMD_320_);
    for (uint8_t none : {0, 1, 16, 21}) {
        EXPECT_EQ(KivpDataChunkMessage::toDataChunkDigestAlgorithm(none), 0) << static_cast<int>(none);
    }
    for (uint8_t algorithm = KivpDataChunkMessage::DIGEST_ALG_MD2_;
         algorithm <= KivpDataChunkMessage::DIGEST_ALG_RIPEMD_320_; ++algorithm) {
        EXPECT_EQ(KivpDataChunkMessage::toDataChunkDigestAlgorithm(KivpDataChunkMessage::toMessageDigestId(algorithm)),
                  algorithm);
    }
    EXPECT_EQ(KivpDataChunkMessage::toMessageDigestId(KivpDataChunkMessage::DIGEST_ALG_MD5_), 4);
    EXPECT_EQ(KivpDataChunkMessage::toMessageDigestId(0), 0);
    EXPECT_EQ(KivpDataChunkMessage::toMessageDigestId(15), 0);
}

TEST(KivpSingleDataChunkMessageTest, HundredBytesWithoutBodies) {
    const Bytes data = pattern(100);
    std::unique_ptr<KivpSingleDataChunkMessage> message(KivpSingleDataChunkMessage::createInstance(0x01020304));
    message->setData(0x0000000500000006ULL, data.size(), heapCopy(data), 0, false, 0);
    const Bytes wire = sentTwice(*message);
    EXPECT_EQ(message->_length(), 12u + 116u);
    EXPECT_EQ(wire[4], 0xD1);
    const Bytes head = {0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0, 0, 0, 5, 0, 0, 0, 6};
    EXPECT_EQ(Bytes(wire.begin() + 12, wire.begin() + 28), head);
    EXPECT_EQ(Bytes(wire.begin() + 28, wire.end()), data);

    auto back = receivedTwice<KivpSingleDataChunkMessage>(wire);
    EXPECT_EQ(back->getFileSequence(), 0x01020304u);
    EXPECT_EQ(back->getDataOffset(), 0x0000000500000006ULL);
    ASSERT_EQ(back->getDataLength(), 100u);
    EXPECT_EQ(std::memcmp(back->getDataPtr(), data.data(), data.size()), 0);
    EXPECT_FALSE(back->hasSourceInfo());
    EXPECT_FALSE(back->hasFin());
    EXPECT_EQ(back->getNumberOfDataChunkSlices(), 1u);
}

TEST(KivpSingleDataChunkMessageTest, BodiesDigestAndDataRoundTrip) {
    const Bytes data = pattern(37);
    const Bytes digest = pattern(16);
    const Bytes finDigest = pattern(32);
    std::unique_ptr<KivpSingleDataChunkMessage> message(KivpSingleDataChunkMessage::createInstance(9));
    message->setFin(1 << 20, KivpDataChunkMessage::DIGEST_ALG_SHA_256_, 32, finDigest.data());
    message->setFileOperation();
    message->setSourceInfo(4096);
    message->setExtraInfo(0x08, 0, 512);
    message->setDigest(KivpDataChunkMessage::DIGEST_ALG_MD5_, 16, heapCopy(digest));
    message->setData(100, data.size(), heapCopy(data), 0, false, 0);
    const Bytes wire = sentTwice(*message);
    EXPECT_EQ(wire[12], 72);

    auto back = receivedTwice<KivpSingleDataChunkMessage>(wire);
    EXPECT_EQ(back->getSourceInfoSize(), 4096u);
    EXPECT_TRUE(back->hasExtraInfoFlags(0x08));
    EXPECT_EQ(back->getExtraInfoSparseHoleLength(), 512u);
    EXPECT_EQ(back->getFinFileSize(), 1u << 20);
    EXPECT_EQ(back->getFinDigestAlgorithm(), KivpDataChunkMessage::DIGEST_ALG_SHA_256_);
    ASSERT_EQ(back->getFinDigestLength(), 32u);
    EXPECT_EQ(std::memcmp(back->getFinDigestPtr(), finDigest.data(), 32), 0);
    EXPECT_TRUE(back->hasFileOperation());
    EXPECT_EQ(back->getDigestAlgorithm(), KivpDataChunkMessage::DIGEST_ALG_MD5_);
    ASSERT_EQ(back->getDigestLength(), 16u);
    EXPECT_EQ(std::memcmp(back->getDigestPtr(), digest.data(), 16), 0);
    ASSERT_EQ(back->getDataLength(), data.size());
    EXPECT_EQ(std::memcmp(back->getDataPtr(), data.data(), data.size()), 0);

    // The receive block goes to the caller, who frees it.
    void* block = back->takeBufferPtr();
    ASSERT_NE(block, nullptr);
    std::free(block);
}

TEST(KivpSingleDataChunkMessageTest, SourceInfoAndFinChainInOrder) {
    std::unique_ptr<KivpSingleDataChunkMessage> message(KivpSingleDataChunkMessage::createInstance(1));
    message->setFin(10, 3, 0, "ignored");
    message->setSourceInfo(10);
    const Bytes wire = sentTwice(*message);
    EXPECT_EQ(wire[12], 72);
    EXPECT_EQ(wire[28], 67);  // the source info body names the file fin
    EXPECT_EQ(wire[36], 0);   // and the file fin ends the chain
    auto back = receivedTwice<KivpSingleDataChunkMessage>(wire);
    EXPECT_EQ(back->getFinFileSize(), 10u);
    EXPECT_EQ(back->getFinDigestLength(), 0u);
    EXPECT_EQ(back->getDataLength(), 0u);
}

TEST(KivpSingleDataChunkMessageTest, JumboLengthGivesTheExactDataLength) {
    for (size_t size : {65536u - 12u - 16u - 1u, 65536u - 12u - 16u, 70001u}) {
        const Bytes data = pattern(size);
        std::unique_ptr<KivpSingleDataChunkMessage> message(KivpSingleDataChunkMessage::createInstance(2));
        message->setData(0, data.size(), heapCopy(data), 0, false, 0);
        const Bytes wire = sentTwice(*message);
        const bool jumbo = 12 + 16 + size >= 65536;
        EXPECT_EQ(wire[11], jumbo ? 1 : 0) << size;
        EXPECT_EQ(wire.size(), 12 + 16 + size + (jumbo ? 4 : 0));
        auto back = receivedTwice<KivpSingleDataChunkMessage>(wire);
        ASSERT_EQ(back->getDataLength(), size);
        EXPECT_EQ(std::memcmp(back->getDataPtr(), data.data(), size), 0);
    }
}

TEST(KivpSingleDataChunkMessageTest, AlignedBufferIsHandedOverNotCopied) {
    const Bytes data = pattern(300);
    void* aligned = std::aligned_alloc(4096, 4096);
    std::memcpy(aligned, data.data(), data.size());
    std::unique_ptr<KivpSingleDataChunkMessage> message(KivpSingleDataChunkMessage::createInstance(4));
    message->setData(8192, data.size(), aligned, 1, false, 4096);
    EXPECT_EQ(message->getDataPtr(), aligned);
    EXPECT_EQ(message->getDataLengthAligned(), 4096u);
    EXPECT_EQ(message->getBufferDataPtrMallocType(), 1);
    EXPECT_FALSE(message->getBufferDataPtrMallocCache());
    // Only the data travels, not the aligned capacity.
    const Bytes wire = sentTwice(*message);
    EXPECT_EQ(wire.size(), 12u + 16u + data.size());
    EXPECT_EQ(Bytes(wire.begin() + 28, wire.end()), data);
    // The sender takes the buffer back instead of the message freeing it.
    void* taken = message->takeBufferDataPtr();
    EXPECT_EQ(taken, aligned);
    std::free(taken);
}

// A single data chunk as a peer may send it: 12 header bytes declaring total, then payload.
Bytes framed(uint16_t total, const Bytes& payload) {
    Bytes wire = {0x13, 0x20, 0, 0, 0xD1, 0, static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total), 0, 0, 0, 0};
    wire.insert(wire.end(), payload.begin(), payload.end());
    return wire;
}

TEST(KivpSingleDataChunkMessageTest, DeclaredLengthTooSmallIsRefusedBeforeTheData) {
    kiv_testing::KivpLogCapture log;
    struct Case {
        const char* name;
        uint16_t total;
        Bytes payload;
    };
    // A digest of 16 bytes announced; the data follows.
    Bytes withDigest = {0, 3, 0, 16, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    withDigest.resize(withDigest.size() + 16 + 50, 0xEE);
    // A source info body announced.
    Bytes withBody = {72, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 5};
    withBody.resize(withBody.size() + 50, 0xEE);
    const Case cases[] = {
        {"total short of the digest", 12 + 16 + 8, withDigest},
        {"total short of the body", 12 + 16 + 4, withBody},
        {"total short of the head", 12 + 8, withDigest},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kiv_testing::KivpMemoryFilter in;
        in.feed(framed(c.total, c.payload));
        auto header = receiveHeader(in);
        std::unique_ptr<KivpSingleDataChunkMessage> message(KivpSingleDataChunkMessage::createInstance(header.release()));
        EXPECT_THROW(message->s_recv(in.filter.get()), KivpMessageException);
        // Nothing past the declared total was taken.
        EXPECT_LE(in.stage->position, c.total);
        EXPECT_EQ(message->getDataLength(), 0u);
    }
}

TEST(KivpSingleDataChunkMessageTest, DataLargerThanTheReceiverTakesIsRefusedBeforeAllocating) {
    kiv_testing::KivpLogCapture log;
    const Bytes data = pattern(3000);
    std::unique_ptr<KivpSingleDataChunkMessage> message(KivpSingleDataChunkMessage::createInstance(2));
    message->setData(0, data.size(), heapCopy(data), 0, false, 0);
    const Bytes wire = sentTwice(*message);
    kiv_testing::KivpMemoryFilter in;
    in.filter->setReceiveLimit(4000);
    in.feed(wire);
    auto header = receiveHeader(in);
    std::unique_ptr<KivpSingleDataChunkMessage> back(KivpSingleDataChunkMessage::createInstance(header.release()));
    in.filter->setReceiveLimit(2000);
    EXPECT_THROW(back->s_recv(in.filter.get()), KivpMessageException);
    EXPECT_EQ(in.stage->position, 12u + 16u);
}

TEST(KivpSingleDataChunkMessageTest, UnknownBodyAndSetterFailures) {
    kiv_testing::KivpLogCapture log;
    // 0x45 is no data chunk body (0x59 is the extra info).
    Bytes payload = {0x45, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    kiv_testing::KivpMemoryFilter in;
    in.feed(framed(static_cast<uint16_t>(12 + payload.size()), payload));
    auto header = receiveHeader(in);
    std::unique_ptr<KivpSingleDataChunkMessage> message(KivpSingleDataChunkMessage::createInstance(header.release()));
    EXPECT_THROW(message->s_recv(in.filter.get()), KivpMessageException);

    std::unique_ptr<KivpSingleDataChunkMessage> sending(KivpSingleDataChunkMessage::createInstance(1));
    // A refused digest stays the caller's.
    void* tooLong = std::malloc(129);
    EXPECT_THROW(sending->setDigest(3, 129, tooLong), KivpMessageException);
    std::free(tooLong);
    EXPECT_THROW(sending->setDigest(3, 16, nullptr), KivpMessageException);
    EXPECT_THROW(sending->setSourceInfo(static_cast<size_t>(0x100000000ULL)), KivpMessageException);

    kiv_testing::KivpMemoryFilter empty;
    empty.feed(framed(12, {}));
    auto emptyHeader = receiveHeader(empty);
    std::unique_ptr<KivpSingleDataChunkMessage> nothing(
        KivpSingleDataChunkMessage::createInstance(emptyHeader.release()));
    EXPECT_ANY_THROW(nothing->s_recv(empty.filter.get()));
}

TEST(KivpMultipleDataChunkMessageTest, EmptyAndThreeSlices) {
    std::unique_ptr<KivpMultipleDataChunkMessage> empty(KivpMultipleDataChunkMessage::createInstance());
    const Bytes nothing = sentTwice(*empty);
    EXPECT_EQ(nothing[4], 0xD2);
    EXPECT_EQ(Bytes(nothing.begin() + 12, nothing.end()), Bytes(8, 0));
    EXPECT_EQ(receivedTwice<KivpMultipleDataChunkMessage>(nothing)->getNumberOfDataChunkSlices(), 0u);

    std::unique_ptr<KivpMultipleDataChunkMessage> message(KivpMultipleDataChunkMessage::createInstance());
    for (uint32_t i = 0; i < 3; ++i) {
        const Bytes data = pattern(10 + i);
        message->setFileSequence(50 + i);
        message->setData(i * 1000, data.size(), heapCopy(data), 0, false, 0);
        if (i == 2) {
            message->setFin(2010, 0, 0, nullptr);
        }
        message->fixDataChunkSlice();
    }
    const Bytes wire = sentTwice(*message);
    EXPECT_EQ(wire[12], 71);
    auto back = receivedTwice<KivpMultipleDataChunkMessage>(wire);
    ASSERT_EQ(back->getNumberOfDataChunkSlices(), 3u);
    back->resetIterator();
    for (uint32_t i = 0; i < 3; ++i) {
        back->next();
        const Bytes data = pattern(10 + i);
        EXPECT_EQ(back->getFileSequence(), 50 + i);
        EXPECT_EQ(back->getDataOffset(), i * 1000u);
        ASSERT_EQ(back->getDataLength(), data.size());
        EXPECT_EQ(std::memcmp(back->getDataPtr(), data.data(), data.size()), 0);
        EXPECT_EQ(back->hasFin(), i == 2);
    }
    try {
        back->next();
        ADD_FAILURE() << "no end of the iterator";
    } catch (const KivpMessageException& e) {
        EXPECT_EQ(e.getMessage(), "Already reached to the end of the iterator.");
    }
}

TEST(KivpMultipleDataChunkMessageTest, TheLengthKeptWhileSlicesAreAddedIsTheLengthCountedAfresh) {
    std::unique_ptr<KivpMultipleDataChunkMessage> message(KivpMultipleDataChunkMessage::createInstance());
    auto recounted = [&message] { return kiv_testing::keptLengthCountedAfresh(*message); };
    uint32_t previous = recounted();
    uint8_t digest[32] = {7};
    for (uint32_t i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        const Bytes data = pattern(i * 37);
        message->setFileSequence(100 + i);
        if (!data.empty()) {
            message->setData(i * 4096, data.size(), heapCopy(data), 0, false, 0);
        }
        if (i % 3 == 1) {
            message->setDigest(1, 16, heapCopy(Bytes(16, 7)));
        }
        if (i % 4 == 2) {
            message->setFin(i * 4096 + data.size(), 1, 32, digest);
        }
        message->fixDataChunkSlice();
        const uint32_t now = recounted();
        EXPECT_GT(now, previous);
        previous = now;
    }
    // A slice changed through the cursor is counted afresh.
    message->resetIterator();
    message->next();
    message->setFin(0, 1, 32, digest);
    message->fixDataChunkSlice();
    EXPECT_GT(recounted(), previous);
    // And the wire carries what was counted.
    const uint32_t kept = message->_length();
    message->_fix2send();
    kiv_testing::KivpMemoryFilter out;
    message->s_send(out.filter.get());
    EXPECT_EQ(out.stage->sent.size(), kept);
}

TEST(KivpMultipleDataChunkMessageTest, UnknownIdBetweenSlices) {
    kiv_testing::KivpLogCapture log;
    std::unique_ptr<KivpMultipleDataChunkMessage> message(KivpMultipleDataChunkMessage::createInstance());
    message->setFileSequence(1);
    message->fixDataChunkSlice();
    Bytes wire = sentTwice(*message);
    wire[12] = 0x45;
    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    auto header = receiveHeader(in);
    std::unique_ptr<KivpMultipleDataChunkMessage> back(KivpMultipleDataChunkMessage::createInstance(header.release()));
    try {
        back->s_recv(in.filter.get());
        ADD_FAILURE() << "accepted";
    } catch (const KivpMessageException& e) {
        EXPECT_EQ(e.getMessage(), "Unknown next message body on MultipleDataChunkMessage.");
    }
}

}  // namespace
