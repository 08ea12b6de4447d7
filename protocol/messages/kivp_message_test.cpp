#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "protocol/messages/kivp_compressed_message.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/kivp_nop_message.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_memory_filter.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using _kiv::proto::msg::KivpCompressedMessage;
using _kiv::proto::msg::KivpMessage;
using _kiv::proto::msg::KivpMessageException;
using _kiv::proto::msg::KivpMessageHeader;
using _kiv::proto::msg::KivpNopMessage;
using _kiv::proto::msg::_struct::KivpStructException;
using Bytes = std::vector<uint8_t>;

std::unique_ptr<KivpNopMessage> sendAndReceiveNop(const Bytes& wire, kiv_testing::KivpMemoryFilter& memory) {
    memory.feed(wire);
    auto* header = KivpMessageHeader::createInstance(false);
    bool eos = false;
    try {
        header->s_recv(memory.filter.get(), &eos);
    } catch (...) {
        delete header;
        throw;
    }
    EXPECT_TRUE(header->isNop());
    std::unique_ptr<KivpNopMessage> nop(KivpNopMessage::createInstance(header));
    nop->s_recv(memory.filter.get());
    return nop;
}

TEST(KivpNopMessageTest, KeepAliveIsSixteenBytes) {
    std::unique_ptr<KivpNopMessage> nop(KivpNopMessage::createInstance(true));
    nop->_fix2send();
    EXPECT_EQ(nop->_length(), 16U);
    kiv_testing::KivpMemoryFilter memory;
    nop->s_send(memory.filter.get());
    const Bytes expected = {0x13, 0x20, 0x00, 0x80, 0xF1, 0x00, 0x00, 0x10,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(memory.stage->sent, expected);
    EXPECT_TRUE(memory.stage->notes.empty());

    // A message stage hears where header and payload begin and end.
    std::unique_ptr<KivpNopMessage> staged(KivpNopMessage::createInstance(true));
    staged->_fix2send();
    kiv_testing::KivpMemoryFilter stage(kiv_testing::KivpMemoryStage::Kind::COMPRESSION);
    staged->s_send(stage.filter.get());
    EXPECT_EQ(stage.stage->sent, expected);
    EXPECT_EQ(stage.stage->notes,
              (std::vector<std::string>{"header_start", "header_end", "payload_start", "payload_end"}));

    kiv_testing::KivpMemoryFilter back;
    auto received = sendAndReceiveNop(expected, back);
    EXPECT_EQ(received->getHeader()->getLength(), 16U);
    EXPECT_FALSE(received->hasAbort());
    EXPECT_TRUE(received->isSessionLayerMessage());
}

TEST(KivpNopMessageTest, AbortBodyAndFlagsTravel) {
    std::unique_ptr<KivpNopMessage> nop(KivpNopMessage::createInstance(false));
    nop->setAbort(0xBFFF);
    nop->setFlags(KivpNopMessage::FLAGS_PAUSE_);
    nop->_fix2send();
    kiv_testing::KivpMemoryFilter memory;
    nop->s_send(memory.filter.get());
    const Bytes expected = {0x13, 0x20, 0x00, 0x00, 0xF1, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00,
                            0x7E, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xBF, 0xFF, 0x00, 0x00};
    EXPECT_EQ(memory.stage->sent, expected);

    kiv_testing::KivpMemoryFilter back;
    auto received = sendAndReceiveNop(expected, back);
    EXPECT_TRUE(received->hasAbort());
    EXPECT_EQ(received->getAbortReason(), 0xBFFF);
    EXPECT_TRUE(received->hasFlags(KivpNopMessage::FLAGS_PAUSE_));
    EXPECT_FALSE(received->hasFlags(KivpNopMessage::FLAGS_UNPAUSE_));
}

TEST(KivpNopMessageTest, SecondAbortBodyReplacesTheFirst) {
    kiv_testing::KivpMemoryFilter memory;
    auto received = sendAndReceiveNop({0x13, 0x20, 0x00, 0x00, 0xF1, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00,
                                       0x7E, 0x00, 0x00, 0x00, 0x7E, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00,
                                       0x00, 0x00, 0x00, 0x01, 0xA0, 0x01, 0x00, 0x00},
                                      memory);
    EXPECT_EQ(received->getAbortReason(), 0xA001);
}

TEST(KivpNopMessageTest, UnknownBodyIsRefused) {
    kiv_testing::KivpLogCapture log;
    kiv_testing::KivpMemoryFilter memory;
    try {
        sendAndReceiveNop({0x13, 0x20, 0x00, 0x00, 0xF1, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x42, 0x00, 0x00,
                           0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00},
                          memory);
        FAIL() << "accepted";
    } catch (const KivpMessageException& e) {
        EXPECT_EQ(e.getMessage(), "Unknown next message body on NopMessage.");
    }
}

TEST(KivpNopMessageTest, BodiesAreCountedAgainstTheDeclaredLength) {
    // Declares 16 bytes but names an abort body: the body would run into the next message.
    const Bytes next = {0x13, 0x20, 0x00, 0x00, 0xF1, 0x00, 0x00, 0x10};
    Bytes wire = {0x13, 0x20, 0x00, 0x00, 0xF1, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x7E, 0x00, 0x00, 0x00};
    wire.insert(wire.end(), next.begin(), next.end());
    kiv_testing::KivpLogCapture log;
    kiv_testing::KivpMemoryFilter memory;
    try {
        sendAndReceiveNop(wire, memory);
        FAIL() << "accepted";
    } catch (const KivpMessageException& e) {
        EXPECT_TRUE(e.hasCause());
        EXPECT_NE(dynamic_cast<const KivpStructException*>(&e.getCause()), nullptr);
    }
    EXPECT_EQ(memory.stage->position, 16U);
    EXPECT_TRUE(log.contains("The message runs past its declared length (8 > 0)."));

    // Declaring more than it carries is no error.
    kiv_testing::KivpMemoryFilter longer;
    auto nop = sendAndReceiveNop(
        {0x13, 0x20, 0x00, 0x00, 0xF1, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, longer);
    EXPECT_FALSE(nop->hasAbort());
}

TEST(KivpNopMessageTest, StreamCutAnywhereInsideFails) {
    const Bytes wire = {0x13, 0x20, 0x00, 0x00, 0xF1, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00,
                        0x7E, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0xBF, 0xFF, 0x00, 0x00};
    for (size_t cut = 1; cut < wire.size(); ++cut) {
        kiv_testing::KivpMemoryFilter memory;
        memory.feed(wire, cut);
        std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
        bool eos = false;
        try {
            header->s_recv(memory.filter.get(), &eos);
            std::unique_ptr<KivpNopMessage> nop(KivpNopMessage::createInstance(header.release()));
            nop->s_recv(memory.filter.get());
            ADD_FAILURE() << "cut at " << cut << " accepted";
        } catch (const _kiv::transport::io::KivtIOException&) {
        }
        EXPECT_FALSE(eos);
    }
}

TEST(KivpMessageTest, ReferenceCount) {
    std::unique_ptr<KivpNopMessage> fresh(KivpNopMessage::createInstance(false));
    EXPECT_TRUE(fresh->release());

    std::unique_ptr<KivpNopMessage> shared(KivpNopMessage::createInstance(false));
    shared->retain();
    EXPECT_FALSE(shared->release());
    EXPECT_TRUE(shared->release());

    // Many holders on many threads: exactly one of them sees the last release.
    std::unique_ptr<KivpNopMessage> busy(KivpNopMessage::createInstance(false));
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 1000;
    for (int i = 0; i < THREADS * ROUNDS; ++i) {
        busy->retain();
    }
    std::vector<std::thread> threads;
    std::vector<int> lasts(THREADS, 0);
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < ROUNDS; ++i) {
                lasts[t] += busy->release() ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    int total = 0;
    for (int n : lasts) {
        total += n;
    }
    EXPECT_EQ(total, 0);
    EXPECT_TRUE(busy->release());
}

TEST(KivpMessageTest, ForwardsToTheHeader) {
    std::unique_ptr<KivpNopMessage> nop(KivpNopMessage::createInstance(false));
    nop->setProtocolVersion(0x2B);
    EXPECT_EQ(nop->getProtocolVersion(), 0x2B);
    EXPECT_THROW(nop->setOperationSequence(0), luzo::_rt::LuzoIllegalArgumentException);
    nop->setOperationSequence(7);
    nop->setMessageSequence(11);
    nop->setMessageAcknowledgment(12);
    EXPECT_EQ(nop->getOperationSequence(), 7);
    EXPECT_TRUE(nop->hasMessageSequence());
    EXPECT_EQ(nop->getMessageSequence(), 11U);
    EXPECT_EQ(nop->getMessageAcknowledgment(), 12U);
    EXPECT_TRUE(nop->isNop());
    EXPECT_EQ(nop->getCommandType(), 0x71);
    nop->setAbort(1);
    nop->clearAbort();
    EXPECT_FALSE(nop->hasAbort());
    EXPECT_EQ(nop->getAbortReason(), 0);
    nop->_fix2send();
    EXPECT_EQ(nop->_length(), 12U + 4 + 12 + 4);
}

TEST(KivpMessageExceptionTest, CloneHasTheSameText) {
    const KivpStructException cause("_kiv::proto::msg::_struct::header::KivpStructMessageHeader", 10);
    const KivpMessageException e(KivpNopMessage::CLAZZ, 20, "Unknown next message body on NopMessage.", &cause);
    std::unique_ptr<luzo::_rt::LuzoException> clone(e.createClone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(std::string(clone->what()), std::string(e.what()));
    EXPECT_NE(dynamic_cast<KivpMessageException*>(clone.get()), nullptr);
}

KivpCompressedMessage* newCompressed(KivpMessage* source) {
    KivpMessageHeader* header = KivpMessageHeader::createInstance(false);
    header->setCommandType(0x51);
    header->addMessageBodyEncodingFlags(0x80);
    header->setMessageBodyEncodingCommandType(0x51);
    return KivpCompressedMessage::createInstance(header, source);
}

TEST(KivpCompressedMessageTest, CarriesItsDeflatedBytesExactly) {
    std::unique_ptr<KivpCompressedMessage> message(newCompressed(nullptr));
    auto* deflated = static_cast<uint8_t*>(std::malloc(5));
    std::memcpy(deflated, "\x78\x9c\x01\x02\x03", 5);
    message->setCompressedBufferPtr(5, deflated);
    message->_fix2send();
    EXPECT_EQ(message->_length(), 12U + 8 + 8 + 5);
    EXPECT_TRUE(message->isCompressed());
    EXPECT_TRUE(message->isDataChunkAsNonEncoded());
    kiv_testing::KivpMemoryFilter memory;
    message->s_send(memory.filter.get());
    Bytes wire = memory.stage->sent;
    ASSERT_EQ(wire.size(), 33U);
    EXPECT_EQ(wire[4], 0xFE);
    EXPECT_EQ(wire[7], 33);
    // Followed by another message: exactly the declared bytes are taken.
    wire.insert(wire.end(), {0x13, 0x20, 0x00, 0x00});

    kiv_testing::KivpMemoryFilter back;
    back.feed(wire);
    auto* header = KivpMessageHeader::createInstance(false);
    bool eos = false;
    header->s_recv(back.filter.get(), &eos);
    std::unique_ptr<KivpCompressedMessage> received(KivpCompressedMessage::createInstance(header, nullptr));
    received->s_recv(back.filter.get());
    ASSERT_EQ(received->getCompressedLength(), 5U);
    EXPECT_EQ(std::memcmp(received->getCompressedPtr(), deflated, 5), 0);
    EXPECT_EQ(back.stage->position, 33U);
    EXPECT_EQ(received->getHeader()->getMessageBodyEncodingCommandType(), 0x51);
    std::free(received->takeBufferPtr());
    EXPECT_EQ(received->takeBufferPtr(), nullptr);
}

TEST(KivpCompressedMessageTest, DeclaredLengthShorterThanItsHeadIsRefused) {
    // 12 header bytes and a declared total of 16: no room for the 8-byte head.
    kiv_testing::KivpMemoryFilter memory;
    memory.feed({0x13, 0x20, 0x00, 0x00, 0xFE, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0});
    auto* header = KivpMessageHeader::createInstance(false);
    bool eos = false;
    header->s_recv(memory.filter.get(), &eos);
    std::unique_ptr<KivpCompressedMessage> received(KivpCompressedMessage::createInstance(header, nullptr));
    EXPECT_THROW(received->s_recv(memory.filter.get()), KivpMessageException);
    EXPECT_EQ(received->getCompressedLength(), 0U);
    EXPECT_EQ(memory.stage->position, 12U);
}

TEST(KivpCompressedMessageTest, ShortDataIsAnIOFailure) {
    kiv_testing::KivpLogCapture log;
    kiv_testing::KivpMemoryFilter memory;
    memory.feed({0x13, 0x20, 0x00, 0x00, 0xFE, 0x00, 0x00, 0x1E, 0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2,
                 3});
    auto* header = KivpMessageHeader::createInstance(false);
    bool eos = false;
    header->s_recv(memory.filter.get(), &eos);
    std::unique_ptr<KivpCompressedMessage> received(KivpCompressedMessage::createInstance(header, nullptr));
    EXPECT_THROW(received->s_recv(memory.filter.get()), _kiv::transport::io::KivtIOException);
    EXPECT_TRUE(log.contains("Unexpected end of stream (3 < 10)."));
}

TEST(KivpCompressedMessageTest, SourceIsHeldUntilTakenOrReleased) {
    KivpNopMessage* source = KivpNopMessage::createInstance(false);
    {
        std::unique_ptr<KivpCompressedMessage> message(newCompressed(source));
        EXPECT_EQ(message->takeSource(), source);
        EXPECT_EQ(message->takeSource(), nullptr);
    }
    // Another holder still has it: the compressed message only drops its own reference.
    source->retain();
    { std::unique_ptr<KivpCompressedMessage> message(newCompressed(source)); }
    EXPECT_TRUE(source->release());
    delete source;
}

}  // namespace
