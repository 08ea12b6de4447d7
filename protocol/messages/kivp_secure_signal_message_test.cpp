/*
 * Runs secure and signal messages through an in-memory filter, checks the exact bytes sent, and
 * feeds them to a second filter to read the message back. The sending side builds a message, calls
 * _fix2send to settle the lengths and then s_send. The receiving side reads the header first and
 * hands it to the message, which takes the payload from the same filter. Other cases feed
 * hand-built or cut-off bytes and expect an exception, in places also checking how far the stream
 * was read or what was logged.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/kivp_nop_message.h"
#include "protocol/messages/kivp_secure_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_memory_filter.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using _kiv::proto::msg::KivpMessageException;
using _kiv::proto::msg::KivpMessageHeader;
using _kiv::proto::msg::KivpNopMessage;
using _kiv::proto::msg::KivpSecureMessage;
using _kiv::proto::msg::KivpSignalMessage;
using _kiv::transport::io::KivtIOException;
using Bytes = std::vector<uint8_t>;

// The copy comes from malloc because the message releases buffers handed to it with free().
void* copyOf(const Bytes& bytes) {
    void* p = std::malloc(bytes.size());
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

// Counting bytes make a shifted or swapped range show up in a comparison. The values wrap after
// 0xFF.
Bytes pattern(size_t n, uint8_t start) {
    Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(start + i);
    }
    return bytes;
}

// What the encryption stage builds: a session-layer header with the body encoding header.
KivpSecureMessage* newSecure(uint32_t sequence, uint8_t innerType, const Bytes& section, const Bytes& mac) {
    // True asks for a session-layer header. The message created below takes ownership of it, so it
    // is not freed here.
    auto* header = KivpMessageHeader::createInstance(true);
    header->addMessageBodyEncodingFlags(0x40);
    header->setMessageBodyEncodingCommandType(innerType);
    header->setMessageBodyEncodingSequence(sequence);
    KivpSecureMessage* secure = KivpSecureMessage::createInstance(header, nullptr);
    // An empty vector leaves the pointer null and the length 0, which is how a test asks for a
    // message without a MAC.
    if (!section.empty()) {
        secure->setEncryptedBufferPtr(section.size(), copyOf(section));
    }
    if (!mac.empty()) {
        // The MAC length is a 16-bit field on the wire, so a longer MAC would be cut by this cast.
        // The tests use 20 and 32 bytes.
        secure->setMacBufferPtr(static_cast<uint16_t>(mac.size()), copyOf(mac));
    }
    return secure;
}

// Reads a header from the filter, then the secure message around it.
std::unique_ptr<KivpSecureMessage> receiveSecure(kiv_testing::KivpMemoryFilter& memory) {
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    bool eos = false;
    header->s_recv(memory.filter.get(), &eos);
    // EXPECT is used because the ASSERT macros of GoogleTest return without a value and do not
    // compile in a function that returns one.
    EXPECT_FALSE(eos);
    EXPECT_TRUE(header->isSecure());
    // From here the message owns the header, so if s_recv throws, the unique_ptr around the
    // message cleans up both.
    std::unique_ptr<KivpSecureMessage> secure(KivpSecureMessage::createInstance(header.release(), nullptr));
    secure->s_recv(memory.filter.get());
    return secure;
}

TEST(KivpSecureMessageTest, SectionAndMacTravelAndSplitAgain) {
    // The section runs from 0x10 to 0x3F and the MAC from 0xA0 to 0xBF. They share no value, so a
    // wrong split point cannot go unnoticed.
    const Bytes section = pattern(48, 0x10);
    const Bytes mac = pattern(32, 0xA0);
    std::unique_ptr<KivpSecureMessage> secure(
        newSecure(5, _kiv::proto::msg::_struct::header::KivpStructMessageHeader::CMD_TYPE_FDCHUNK_, section, mac));
    secure->_fix2send();
    // 20 bytes of header, 8 of payload head, 48 of section and 32 of MAC make 108. The header's 20
    // are 12 fixed bytes plus the 8-byte body encoding header.
    EXPECT_EQ(secure->_length(), 108U);
    EXPECT_EQ(secure->getHeader()->_length(), 20U);

    kiv_testing::KivpMemoryFilter out;
    secure->s_send(out.filter.get());
    const Bytes& wire = out.stage->sent;
    ASSERT_EQ(wire.size(), 108U);
    // The total, 108, ends the first eight bytes. 0x06 in byte 11 announces the body encoding
    // header, which carries flag 0x40, inner type 0x51 and sequence 5. The payload head ends with
    // the MAC length, 0x0020 = 32.
    const Bytes head = {0x13, 0x20, 0x00, 0x80, 0xFF, 0x00, 0x00, 108, 0x00, 0x00, 0x00, 0x06,
                        0x00, 0x02, 0x40, 0x51, 0x00, 0x00, 0x00, 0x05,
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20};
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 28), head);
    EXPECT_EQ(Bytes(wire.begin() + 28, wire.begin() + 76), section);
    EXPECT_EQ(Bytes(wire.begin() + 76, wire.end()), mac);

    // Written once: the header and the payload both know they went.
    secure->s_send(out.filter.get());
    EXPECT_EQ(out.stage->sent.size(), 108U);

    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    auto received = receiveSecure(in);
    // The payload head names only the MAC length, so the receiver derives the section length: 108
    // - 20 - 8 - 32 = 48.
    ASSERT_EQ(received->getEncryptedLength(), 48U);
    ASSERT_EQ(received->getMacLength(), 32U);
    EXPECT_EQ(Bytes(static_cast<const uint8_t*>(received->getEncryptedPtr()),
                    static_cast<const uint8_t*>(received->getEncryptedPtr()) + 48),
              section);
    EXPECT_EQ(Bytes(static_cast<const uint8_t*>(received->getMacPtr()),
                    static_cast<const uint8_t*>(received->getMacPtr()) + 32),
              mac);
    EXPECT_EQ(received->getMessageBodyEncodingSequence(), 5U);
    EXPECT_EQ(received->getMessageBodyEncodingCommandType(), 0x51);
    EXPECT_TRUE(received->isSessionLayerMessage());

    // Section and MAC share the one receive buffer, which can be taken over.
    void* buffer = received->takeBufferPtr();
    // takeBufferPtr passes ownership to the test but leaves the section pointer as it was, hence
    // the equal addresses. After the free below, the section and MAC pointers of the message must
    // not be read.
    EXPECT_EQ(buffer, received->getEncryptedPtr());
    std::free(buffer);
}

TEST(KivpSecureMessageTest, WithoutMacTheWholeRestIsTheSection) {
    std::unique_ptr<KivpSecureMessage> secure(newSecure(0, 0x7E, pattern(33, 1), {}));
    secure->_fix2send();
    EXPECT_EQ(secure->_length(), 20U + 8U + 33U);
    kiv_testing::KivpMemoryFilter out;
    secure->s_send(out.filter.get());

    kiv_testing::KivpMemoryFilter in;
    in.feed(out.stage->sent);
    auto received = receiveSecure(in);
    // With a MAC length of 0 the whole remainder is section: 61 - 20 - 8 = 33.
    EXPECT_EQ(received->getEncryptedLength(), 33U);
    EXPECT_EQ(received->getMacLength(), 0U);
    EXPECT_EQ(received->getMacPtr(), nullptr);
    EXPECT_EQ(received->getMessageBodyEncodingCommandType(), 0x7E);
}

TEST(KivpSecureMessageTest, TheSourceIsOwnedUntilTaken) {
    auto* header = KivpMessageHeader::createInstance(true);
    KivpNopMessage* plain = KivpNopMessage::createInstance(false);
    std::unique_ptr<KivpSecureMessage> secure(KivpSecureMessage::createInstance(header, plain));
    EXPECT_EQ(secure->getSource(), plain);
    // The message gives up its reference here, so the source must be deleted by the test and
    // outlives any later use of the message.
    std::unique_ptr<_kiv::proto::msg::KivpMessage> taken(secure->takeSource());
    EXPECT_EQ(taken.get(), plain);
    EXPECT_EQ(secure->getSource(), nullptr);

    // Buffers handed back are no longer freed by the message.
    void* section = copyOf(pattern(16, 0));
    secure->setEncryptedBufferPtr(16, section);
    // If the message still held the buffer after this call, the free below and its destructor
    // would release the same block twice.
    EXPECT_EQ(secure->takeEncryptedBufferPtr(), section);
    std::free(section);
}

// A header as a peer could forge it: total length, body encoding header, then the payload head.
Bytes forgedSecure(uint32_t total, uint16_t macLength, size_t trailing) {
    // Bytes 6 and 7 hold the low 16 bits of the total. A total of 44 gives 0x00, 0x2C.
    Bytes wire = {0x13, 0x20, 0x00, 0x80, 0xFF, 0x00, static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total),
                  0x00, 0x00, 0x00, 0x06, 0x00, 0x02, 0x40, 0x51, 0x00, 0x00, 0x00, 0x00};
    if (total >= 0x10000) {
        // A jumbo header heads the chain and carries the high half.
        wire[11] = 0x01;
        // For 0xFFFFFF00 bytes 6 and 7 hold 0xFF00 and this header holds 0xFFFF. Its leading 0x06
        // names the body encoding header, which moves behind it, so the whole header grows from 20
        // to 24 bytes.
        const Bytes jumbo = {0x06, 0x01, static_cast<uint8_t>(total >> 24), static_cast<uint8_t>(total >> 16)};
        wire.insert(wire.begin() + 12, jumbo.begin(), jumbo.end());
    }
    const Bytes head = {0, 0, 0, 0, 0, 0, static_cast<uint8_t>(macLength >> 8), static_cast<uint8_t>(macLength)};
    wire.insert(wire.end(), head.begin(), head.end());
    wire.insert(wire.end(), trailing, 0x5A);
    return wire;
}

TEST(KivpSecureMessageTest, DeclaredSizesThatDoNotFitAreRefusedBeforeAllocating) {
    kiv_testing::KivpLogCapture log;
    {
        // MAC longer than what the total leaves after the head.
        kiv_testing::KivpMemoryFilter in;
        // The total of 44 leaves 16 bytes after header and payload head, one less than the 17 the
        // MAC claims.
        in.feed(forgedSecure(20 + 8 + 16, 17, 16));
        EXPECT_THROW(receiveSecure(in), KivpMessageException);
        // Nothing past the payload head was taken.
        EXPECT_EQ(in.stage->position, 28U);
    }
    {
        // A total that does not even cover the payload head.
        kiv_testing::KivpMemoryFilter in;
        // 24 - 20 leaves 4 bytes where the payload head alone needs 8. Subtracting without a check
        // would wrap to a huge length.
        in.feed(forgedSecure(24, 0, 0));
        EXPECT_THROW(receiveSecure(in), KivpMessageException);
    }
    {
        // Four gigabytes declared against a receiver that takes 64 KiB: the header is refused.
        kiv_testing::KivpMemoryFilter in;
        in.filter->setReceiveLimit(0x10000);
        in.feed(forgedSecure(0xFFFFFF00U, 0, 64));
        EXPECT_THROW(receiveSecure(in), KivpMessageException);
    }
    {
        // The same held against a limit lowered after the header was read elsewhere.
        kiv_testing::KivpMemoryFilter in;
        in.feed(forgedSecure(0xFFFFFF00U, 0, 64));
        std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
        bool eos = false;
        header->s_recv(in.filter.get(), &eos);
        // The header has already passed, so only the check in the message's own s_recv can refuse
        // the size now.
        in.filter->setReceiveLimit(0x10000);
        std::unique_ptr<KivpSecureMessage> secure(KivpSecureMessage::createInstance(header.release(), nullptr));
        EXPECT_THROW(secure->s_recv(in.filter.get()), KivpMessageException);
        // The refusal came before any section was stored.
        EXPECT_EQ(secure->getEncryptedPtr(), nullptr);
    }
}

TEST(KivpSecureMessageTest, ShortStreamsAreIOFailures) {
    kiv_testing::KivpLogCapture log;
    // The complete message is 20 + 8 + 40 + 20 = 88 bytes. The blocks below feed only the first
    // part of it.
    std::unique_ptr<KivpSecureMessage> secure(newSecure(1, 0x41, pattern(40, 0), pattern(20, 9)));
    secure->_fix2send();
    kiv_testing::KivpMemoryFilter out;
    secure->s_send(out.filter.get());
    {
        kiv_testing::KivpMemoryFilter in;
        // 24 bytes cover the header and 4 of the 8 bytes of payload head.
        in.feed(out.stage->sent, 24);
        EXPECT_THROW(receiveSecure(in), KivtIOException);
        EXPECT_TRUE(log.contains("Unexpected end of stream (4 < 8)."));
    }
    {
        kiv_testing::KivpMemoryFilter in;
        // 60 bytes cover header and payload head and leave 32. The log counts against 60 because
        // section and MAC, 40 + 20, are read as one block.
        in.feed(out.stage->sent, 60);
        EXPECT_THROW(receiveSecure(in), KivtIOException);
        EXPECT_TRUE(log.contains("Unexpected end of stream (32 < 60)."));
    }
}

TEST(KivpSignalMessageTest, SessionResetIsSixteenBytes) {
    std::unique_ptr<KivpSignalMessage> signal(KivpSignalMessage::createInstance(0xBFFF, true));
    signal->_fix2send();
    EXPECT_EQ(signal->_length(), 16U);
    kiv_testing::KivpMemoryFilter out(kiv_testing::KivpMemoryStage::Kind::ENCRYPTION);
    signal->s_send(out.filter.get());
    // 0x80 in byte 3 marks the session layer and is 0x00 in the operation signal further down.
    // Byte 4 is the RST command, and the last four bytes are the reset header with reason 0xBFFF,
    // giving 12 + 4 = 16.
    const Bytes expected = {0x13, 0x20, 0x00, 0x80, 0x01, 0x00, 0x00, 0x10,
                            0x00, 0x00, 0x00, 0x7F, 0x00, 0x01, 0xBF, 0xFF};
    EXPECT_EQ(out.stage->sent, expected);
    // The payload marks appear even though a signal has no payload, so the stage sees the same
    // framing as for other messages.
    EXPECT_EQ(out.stage->notes,
              (std::vector<std::string>{"header_start", "header_end", "payload_start", "payload_end"}));

    kiv_testing::KivpMemoryFilter in;
    in.feed(expected);
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    bool eos = false;
    header->s_recv(in.filter.get(), &eos);
    ASSERT_TRUE(header->isSignal());
    std::unique_ptr<KivpSignalMessage> received(KivpSignalMessage::createInstance(header.release()));
    received->s_recv(in.filter.get());
    EXPECT_TRUE(received->hasReset());
    EXPECT_EQ(received->getResetReason(), 0xBFFF);
    EXPECT_TRUE(received->isSessionLayerMessage());
}

TEST(KivpSignalMessageTest, OperationSignalCarriesItsOperation) {
    std::unique_ptr<KivpSignalMessage> signal(KivpSignalMessage::createInstance(0x9FFD, false));
    // The sequence must be set before _fix2send, which counts the 4 extra bytes of the operation
    // header: 12 + 4 + 4 = 20.
    signal->setOperationSequence(3);
    signal->_fix2send();
    EXPECT_EQ(signal->_length(), 20U);
    kiv_testing::KivpMemoryFilter out;
    signal->s_send(out.filter.get());
    // The reset header comes first and its 0x07 announces the operation header, which ends with
    // sequence 3.
    const Bytes expected = {0x13, 0x20, 0x00, 0x00, 0x01, 0x00, 0x00, 0x14, 0x00, 0x00,
                            0x00, 0x7F, 0x07, 0x01, 0x9F, 0xFD, 0x00, 0x01, 0x00, 0x03};
    EXPECT_EQ(out.stage->sent, expected);
}

TEST(KivpSignalMessageTest, OnlyAResetHeaderMakesASignalMessage) {
    // Command byte 0x02: a signal flag other than RST.
    kiv_testing::KivpMemoryFilter in;
    in.feed({0x13, 0x20, 0x00, 0x00, 0x02, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x00});
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    bool eos = false;
    header->s_recv(in.filter.get(), &eos);
    EXPECT_TRUE(header->isSignal());
    // The header is passed with get() because a refused header stays with the caller, and the
    // unique_ptr still has to free it.
    EXPECT_THROW(KivpSignalMessage::createInstance(header.get()), luzo::_rt::LuzoIllegalArgumentException);

    std::unique_ptr<KivpSignalMessage> signal(KivpSignalMessage::createInstance(1, false));
    // Clearing the reset also makes the reason read as 0.
    signal->cleaReset();
    EXPECT_FALSE(signal->hasReset());
    EXPECT_EQ(signal->getResetReason(), 0U);
}

}  // namespace
