#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/kivp_text_block_messages.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_memory_filter.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using _kiv::proto::msg::KivpMessageException;
using _kiv::proto::msg::KivpMessageHeader;
using _kiv::proto::msg::KivpMultipleTextBlockMessage;
using _kiv::proto::msg::KivpSingleTextBlockMessage;
using Bytes = std::vector<uint8_t>;

std::unique_ptr<KivpMessageHeader> receiveHeader(kiv_testing::KivpMemoryFilter& memory) {
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    bool eos = false;
    header->s_recv(memory.filter.get(), &eos);
    EXPECT_FALSE(eos);
    return header;
}

Bytes sent(KivpMultipleTextBlockMessage& message) {
    message._fix2send();
    kiv_testing::KivpMemoryFilter out;
    message.s_send(out.filter.get());
    const size_t once = out.stage->sent.size();
    message.s_send(out.filter.get());
    EXPECT_EQ(out.stage->sent.size(), once) << "a second send wrote bytes";
    EXPECT_EQ(once, message._length());
    return out.stage->sent;
}

std::unique_ptr<KivpMultipleTextBlockMessage> received(const Bytes& wire) {
    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    auto header = receiveHeader(in);
    EXPECT_TRUE(header->isMultipleTextBlock());
    std::unique_ptr<KivpMultipleTextBlockMessage> message(KivpMultipleTextBlockMessage::createInstance(header.release()));
    message->s_recv(in.filter.get());
    const size_t reads = in.stage->reads;
    message->s_recv(in.filter.get());
    EXPECT_EQ(in.stage->reads, reads) << "a second receive read bytes";
    EXPECT_EQ(in.stage->position, wire.size());
    return message;
}

TEST(KivpMultipleTextBlockMessageTest, EmptyMessageIsEightZeroPayloadBytes) {
    std::unique_ptr<KivpMultipleTextBlockMessage> message(KivpMultipleTextBlockMessage::createInstance());
    const Bytes wire = sent(*message);
    ASSERT_EQ(wire.size(), 20u);
    EXPECT_EQ(wire[4], 0xD4);
    EXPECT_EQ(Bytes(wire.begin() + 12, wire.end()), Bytes(8, 0));
    EXPECT_EQ(received(wire)->getNumberOfTextBlocks(), 0u);
}

TEST(KivpMultipleTextBlockMessageTest, BlocksArriveInOrderAndTheIteratorEnds) {
    std::unique_ptr<KivpMultipleTextBlockMessage> message(KivpMultipleTextBlockMessage::createInstance());
    const std::vector<std::string> texts = {"total 0", "", "drwxr-xr-x  2 u g 4096 ."};
    for (size_t i = 0; i < texts.size(); ++i) {
        message->setTextBlockSequence(static_cast<uint32_t>(0x12345 + i));
        message->setTextBlockText(static_cast<uint16_t>(texts[i].size()), texts[i].data());
        message->setTextBlockFlags(0x40);
        message->setTextBlockFooterSeparator(0x80);
        message->fixTextBlock();
    }
    // Built but never fixed: not sent.
    message->setTextBlockText(4, "lost");
    const Bytes wire = sent(*message);
    EXPECT_EQ(wire[12], 80);
    // The first block's sequence 0x12345 keeps its low 16 bits.
    EXPECT_EQ(wire[28], 0x23);
    EXPECT_EQ(wire[29], 0x45);

    auto back = received(wire);
    ASSERT_EQ(back->getNumberOfTextBlocks(), 3u);
    back->resetIterator();
    for (size_t i = 0; i < texts.size(); ++i) {
        ASSERT_TRUE(back->hasNext());
        back->next();
        EXPECT_EQ(back->getTextBlockSequence(), 0x2345 + i);
        EXPECT_TRUE(back->hasTextBlockFlags(0x40));
        EXPECT_EQ(back->getTextBlockFooterSeparator(), 0x80);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(back->getTextBlockTextPtr()), back->getTextBlockTextLength()),
                  texts[i]);
    }
    EXPECT_FALSE(back->hasNext());
    try {
        back->next();
        ADD_FAILURE() << "no end of the iterator";
    } catch (const KivpMessageException& e) {
        EXPECT_EQ(e.getMessage(), "Already reached to the end of the iterator.");
    }
}

TEST(KivpMultipleTextBlockMessageTest, TakenTextBufferBelongsToTheCaller) {
    std::unique_ptr<KivpMultipleTextBlockMessage> message(KivpMultipleTextBlockMessage::createInstance());
    message->setTextBlockText(2, "ok");
    message->fixTextBlock();
    auto back = received(sent(*message));
    back->resetIterator();
    back->next();
    void* buffer = back->takeTextBlockBufferPtr();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::memcmp(buffer, "ok", 2), 0);
    std::free(buffer);
}

TEST(KivpMultipleTextBlockMessageTest, AccessorsWithoutACurrentBlock) {
    std::unique_ptr<KivpMultipleTextBlockMessage> message(KivpMultipleTextBlockMessage::createInstance());
    message->clearTextBlockFlags(0x40);
    message->fixTextBlock();
    EXPECT_EQ(message->getNumberOfTextBlocks(), 0u);
    EXPECT_EQ(message->getTextBlockSequence(), 0u);
    EXPECT_EQ(message->getTextBlockTextPtr(), nullptr);
    EXPECT_EQ(message->takeTextBlockBufferPtr(), nullptr);
}

TEST(KivpMultipleTextBlockMessageTest, UnknownIdAndShortHeadAreRefused) {
    std::unique_ptr<KivpMultipleTextBlockMessage> message(KivpMultipleTextBlockMessage::createInstance());
    message->setTextBlockText(1, "x");
    message->fixTextBlock();
    Bytes wire = sent(*message);
    wire[20] = 0x59;  // the body's next id
    kiv_testing::KivpLogCapture log;
    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    auto header = receiveHeader(in);
    std::unique_ptr<KivpMultipleTextBlockMessage> back(KivpMultipleTextBlockMessage::createInstance(header.release()));
    try {
        back->s_recv(in.filter.get());
        ADD_FAILURE() << "accepted";
    } catch (const KivpMessageException& e) {
        EXPECT_EQ(e.getMessage(), "Unknown next message body on MultipleTextBlockMessage.");
    }

    kiv_testing::KivpMemoryFilter cut;
    cut.feed(wire, 12 + 5);
    auto cutHeader = receiveHeader(cut);
    std::unique_ptr<KivpMultipleTextBlockMessage> shortened(
        KivpMultipleTextBlockMessage::createInstance(cutHeader.release()));
    EXPECT_THROW(shortened->s_recv(cut.filter.get()), _kiv::transport::io::KivtIOException);
    EXPECT_TRUE(log.contains("Unexpected end of stream (5 < 8)."));
}

// The bytes of a single text block message as a peer sends it.
Bytes singleTextBlock(uint8_t firstBodyId, const std::string& text) {
    const size_t total = 12 + 1 + 8 + text.size();
    Bytes wire = {0x13, 0x20, 0, 0, 0xD3, 0, static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total), 0, 0, 0, 0,
                  firstBodyId, 0x40, 0, 0x01, 0x80, 0x00, 0x07, 0x00, static_cast<uint8_t>(text.size())};
    wire.insert(wire.end(), text.begin(), text.end());
    return wire;
}

TEST(KivpSingleTextBlockMessageTest, ReceivedBlockAndItsFirstByte) {
    const Bytes wire = singleTextBlock(0, "/home/u");
    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    auto header = receiveHeader(in);
    ASSERT_TRUE(header->isSingleTextBlock());
    std::unique_ptr<KivpSingleTextBlockMessage> message(KivpSingleTextBlockMessage::createInstance(header.release()));
    message->s_recv(in.filter.get());
    EXPECT_EQ(in.stage->position, wire.size());
    EXPECT_EQ(message->getNumberOfTextBlocks(), 1u);
    EXPECT_TRUE(message->hasTextBlockFlags(0x40));
    EXPECT_EQ(message->getTextBlockHeaderSeparator(), 0x01);
    EXPECT_EQ(message->getTextBlockFooterSeparator(), 0x80);
    EXPECT_EQ(message->getTextBlockSequence(), 7u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(message->getTextBlockTextPtr()),
                          message->getTextBlockTextLength()),
              "/home/u");
    EXPECT_EQ(message->_length(), wire.size());

    // Sent again unchanged, it is the same bytes.
    message->_fix2send();
    kiv_testing::KivpMemoryFilter out;
    auto* forwarded = KivpSingleTextBlockMessage::createInstance(KivpMessageHeader::createInstance(false));
    std::unique_ptr<KivpSingleTextBlockMessage> owner(forwarded);
    forwarded->setTextBlockFlags(0x40);
    forwarded->setTextBlockHeaderSeparator(0x01);
    forwarded->setTextBlockFooterSeparator(0x80);
    forwarded->setTextBlockSequence(7);
    forwarded->setTextBlockText(7, "/home/u");
    forwarded->_fix2send();
    forwarded->s_send(out.filter.get());
    forwarded->s_send(out.filter.get());
    EXPECT_EQ(out.stage->sent, wire);
}

TEST(KivpSingleTextBlockMessageTest, NonZeroFirstByteIsRefusedAfterTheBlockIsRead) {
    kiv_testing::KivpLogCapture log;
    const Bytes wire = singleTextBlock(80, "abc");
    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    auto header = receiveHeader(in);
    std::unique_ptr<KivpSingleTextBlockMessage> message(KivpSingleTextBlockMessage::createInstance(header.release()));
    EXPECT_THROW(message->s_recv(in.filter.get()), KivpMessageException);
    EXPECT_EQ(in.stage->position, wire.size());
}

TEST(KivpSingleTextBlockMessageTest, TextPastTheMessageIsRefusedBeforeItIsRead) {
    kiv_testing::KivpLogCapture log;
    Bytes wire = singleTextBlock(0, "abc");
    wire[20] = 200;  // text length beyond the declared total
    wire.resize(wire.size() + 300, 'z');
    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    auto header = receiveHeader(in);
    std::unique_ptr<KivpSingleTextBlockMessage> message(KivpSingleTextBlockMessage::createInstance(header.release()));
    EXPECT_THROW(message->s_recv(in.filter.get()), KivpMessageException);
    EXPECT_EQ(in.stage->position, 21u);
}

}  // namespace
