#include "protocol/messages/kivp_message_header.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_memory_filter.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using _kiv::proto::msg::KivpMessageException;
using _kiv::proto::msg::KivpMessageHeader;
using _kiv::proto::msg::_struct::KivpStructException;
using _kiv::proto::msg::_struct::header::KivpStructMessageHeader;
using _kiv::proto::msg::_struct::header::KivpStructResetExtensionHeader;
using _kiv::transport::io::KivtIOException;
using Bytes = std::vector<uint8_t>;

std::unique_ptr<KivpMessageHeader> newHeader(bool sessionLayer = false) {
    return std::unique_ptr<KivpMessageHeader>(KivpMessageHeader::createInstance(sessionLayer));
}

// The struct exception carried by a message exception.
bool causedByStruct(const KivpMessageException& e) {
    return e.hasCause() && dynamic_cast<const KivpStructException*>(&e.getCause()) != nullptr;
}

TEST(KivpMessageHeaderTest, JumboRule) {
    struct Case {
        uint32_t before;
        uint32_t carried;
        bool jumbo;
    };
    const Case cases[] = {{16, 16, false},
                          {65535, 65535, false},
                          {65536, 65540, true},
                          {0xFFFFFFFAU, 0xFFFFFFFEU, true}};
    for (const Case& c : cases) {
        auto header = newHeader();
        header->setCommandType(KivpStructMessageHeader::CMD_TYPE_NOP_);
        header->setOperationIndicatorSequence(5);
        header->_fix2send();
        EXPECT_EQ(header->_fix_length2send(c.before), c.carried) << c.before;
        EXPECT_EQ(header->getLength(), c.carried);
        EXPECT_EQ(header->getMessageHeader()->getJumboFrame() != nullptr, c.jumbo);
        // The command byte stays what it was.
        EXPECT_TRUE(header->isNop());

        kiv_testing::KivpMemoryFilter memory;
        header->s_send(memory.filter.get());
        const Bytes& wire = memory.stage->sent;
        EXPECT_EQ(wire[6], static_cast<uint8_t>(c.carried >> 8));
        EXPECT_EQ(wire[7], static_cast<uint8_t>(c.carried));
        if (c.jumbo) {
            // The jumbo header heads the chain, the operation indicator follows it.
            ASSERT_EQ(wire.size(), 20U);
            EXPECT_EQ(wire[11], 1);
            EXPECT_EQ(wire[12], 7);
            EXPECT_EQ(wire[13], 1);
            EXPECT_EQ(wire[14], static_cast<uint8_t>(c.carried >> 24));
            EXPECT_EQ(wire[15], static_cast<uint8_t>(c.carried >> 16));
            EXPECT_EQ(wire[16], 0);
        } else {
            ASSERT_EQ(wire.size(), 16U);
            EXPECT_EQ(wire[11], 7);
        }

        // And it reads back as the same total.
        kiv_testing::KivpMemoryFilter back;
        back.feed(wire);
        auto received = newHeader();
        bool eos = true;
        received->s_recv(back.filter.get(), &eos);
        EXPECT_FALSE(eos);
        EXPECT_EQ(received->getLength(), c.carried);
        EXPECT_EQ(received->getOperationIndicatorSequence(), 5);
    }
}

TEST(KivpMessageHeaderTest, LengthOverTheMaximumIsRefused) {
    kiv_testing::KivpLogCapture log;
    auto header = newHeader();
    try {
        header->_fix_length2send(0xFFFFFFFBU);
        FAIL() << "length accepted";
    } catch (const KivpMessageException& e) {
        EXPECT_TRUE(causedByStruct(e));
    }
    EXPECT_TRUE(log.contains("The given length of message is over the maximum being available (4294967291)."));
    EXPECT_EQ(header->getMessageHeader()->getJumboFrame(), nullptr);
}

TEST(KivpMessageHeaderTest, ExtensionChainHasAFixedOrder) {
    auto header = newHeader(true);
    header->setOperationIndicatorSequence(0x1234);
    header->addMessageBodyEncodingFlags(0x40);
    header->setMessageBodyEncodingSequence(0xA1B2C3D4);
    header->setReset(0xBFFF);
    header->_fix2send();
    const uint32_t total = header->_length();
    EXPECT_EQ(total, 12U + 4 + 8 + 4);
    header->_fix_length2send(total);
    kiv_testing::KivpMemoryFilter memory;
    header->s_send(memory.filter.get());
    header->s_send(memory.filter.get());
    const Bytes expected = {0x13, 0x20, 0x00, 0x80, 0x01, 0x00, 0x00, 28,   0x00, 0x00, 0x00, 0x7F,
                            0x06, 0x01, 0xBF, 0xFF, 0x07, 0x02, 0x40, 0x00, 0xA1, 0xB2, 0xC3, 0xD4,
                            0x00, 0x01, 0x12, 0x34};
    EXPECT_EQ(memory.stage->sent, expected);
    // A transport gets no notification.
    EXPECT_TRUE(memory.stage->notes.empty());

    auto all = newHeader();
    all->setMessageSequenceExtensionSequence(9);
    all->setOperationIndicatorSequence(3);
    all->addMessageBodyEncodingFlags(0x80);
    all->setReset(1);
    all->getMessageHeader()->setSession(new _kiv::proto::msg::_struct::header::KivpStructSessionExtensionHeader());
    all->_fix2send();
    all->_fix_length2send(70000);
    kiv_testing::KivpMemoryFilter six;
    all->s_send(six.filter.get());
    const Bytes& wire = six.stage->sent;
    ASSERT_EQ(wire.size(), 12U + 4 + 8 + 4 + 8 + 4 + 12);
    // 1, 2, 0x7F, 6, 7, 8 and the last names 0.
    EXPECT_EQ(wire[11], 1);
    EXPECT_EQ(wire[12], 2);
    EXPECT_EQ(wire[16], 0x7F);
    EXPECT_EQ(wire[24], 6);
    EXPECT_EQ(wire[28], 7);
    EXPECT_EQ(wire[36], 8);
    EXPECT_EQ(wire[40], 0);
    EXPECT_EQ(wire[41], 3);
}

TEST(KivpMessageHeaderTest, ResetSignalAndCommandByte) {
    auto header = newHeader();
    header->setCommandType(KivpStructMessageHeader::CMD_TYPE_REQ_);
    header->setReset(0xBFFF);
    EXPECT_EQ(header->getMessageHeader()->getCommandByte(), 0x01);
    EXPECT_EQ(header->getCommandType(), 0);
    EXPECT_TRUE(header->isSignal());
    EXPECT_TRUE(header->hasReset());
    EXPECT_EQ(header->getResetReason(), 0xBFFF);
    header->clearReset();
    EXPECT_FALSE(header->hasReset());
    EXPECT_EQ(header->getResetReason(), 0);

    auto zero = newHeader();
    zero->setCommandType(0);
    EXPECT_FALSE(zero->isSignal());
    EXPECT_FALSE(zero->isNop());
    EXPECT_FALSE(zero->isWelcome());

    // The wrappers keep the type of what they carry.
    auto wrapped = newHeader();
    wrapped->setCommandType(KivpStructMessageHeader::CMD_TYPE_FDCHUNK_);
    wrapped->setCommandType(KivpStructMessageHeader::CMD_TYPE_SECURE_);
    EXPECT_TRUE(wrapped->isSecure());
    EXPECT_TRUE(wrapped->isDataChunkAsNonEncoded());
    EXPECT_EQ(wrapped->getNonEncodedCommandType(), KivpStructMessageHeader::CMD_TYPE_FDCHUNK_);
}

TEST(KivpMessageHeaderTest, OperationSequenceZeroIsRefused) {
    auto header = newHeader();
    EXPECT_THROW(header->setOperationIndicatorSequence(0), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_FALSE(header->hasOperationIndicator());
}

TEST(KivpMessageHeaderTest, NextHeaderIdWithBit7IsRefused) {
    _kiv::proto::msg::_struct::header::KivpStructOperationIndicatorExtensionHeader ext;
    ext.setMustUnderstand();
    try {
        ext.setNextMessageHeader(0x81);
        FAIL();
    } catch (const KivpStructException& e) {
        EXPECT_EQ(e.getMessage(), "Invalid next message header type.");
    }
    ext.setNextMessageHeader(8);
    EXPECT_TRUE(ext.isMustUnderstand());
    EXPECT_EQ(ext.getNextMessageHeader(), 8);
}

TEST(KivpMessageHeaderTest, StreamEndingAtAMessageBoundaryIsNoError) {
    kiv_testing::KivpMemoryFilter memory(kiv_testing::KivpMemoryStage::Kind::DECOMPRESSION);
    memory.feed({});
    auto header = newHeader();
    bool eos = false;
    header->s_recv(memory.filter.get(), &eos);
    EXPECT_TRUE(eos);
    EXPECT_EQ(memory.stage->messageStarts, 1U);
    EXPECT_EQ(memory.stage->notes, (std::vector<std::string>{"header_start", "header_end(eos)"}));
}

TEST(KivpMessageHeaderTest, ReceivedProtocolHeader) {
    kiv_testing::KivpMemoryFilter memory;
    memory.feed({0x13, 0x20, 0x5A, 0x80, 0x81, 0x00, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x00});
    auto header = newHeader();
    bool eos = true;
    header->s_recv(memory.filter.get(), &eos);
    EXPECT_FALSE(eos);
    EXPECT_EQ(header->getProtocolVersion(), 0x20);
    EXPECT_EQ(header->getProtocolVersionNumber(), 4);
    EXPECT_EQ(header->getProtocolVersionRevised(), 0);
    EXPECT_TRUE(header->isSessionLayerMessage());
    EXPECT_TRUE(header->isWelcome());
    EXPECT_EQ(header->getLength(), 12U);
}

// Each malformed or short header, the exception it raises and the line logged before.
TEST(KivpMessageHeaderTest, ReceiveSideRefusals) {
    enum class Raised { IO, STRUCT };
    struct Case {
        const char* what;
        Bytes bytes;
        size_t cut;
        Raised raised;
        const char* line;
    };
    const Bytes nop = {0x13, 0x20, 0x00, 0x00, 0xF1, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00};
    auto with = [&](Bytes tail) {
        Bytes b = nop;
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    const std::vector<Case> cases = {
        {"two bytes of a protocol header", {0x13, 0x20}, SIZE_MAX, Raised::IO, "Unexpected end of stream (2 < 4)."},
        {"short message header", with({0x00}), 9, Raised::IO, "Unexpected end of stream (5 < 8)."},
        {"bad magic", {0x14, 0x20, 0x00, 0x00}, SIZE_MAX, Raised::STRUCT, "Internal error."},
        {"unknown extension id", with({0x05}), SIZE_MAX, Raised::STRUCT, "Unexpected extension header : 5"},
        {"unknown id 3 with must-understand", with({0x83}), SIZE_MAX, Raised::STRUCT,
         "Unexpected extension header : 131"},
        {"unknown id after a known one", with({0x07, 0x03, 0x01, 0x00, 0x01}), SIZE_MAX, Raised::STRUCT,
         "Unexpected extension header : 3"},
        {"reset header with length 2", with({0x7F, 0x00, 0x02, 0x00, 0x00}), SIZE_MAX, Raised::STRUCT,
         "Unexpected length of RST_EXT (2)."},
        {"operation indicator with length 2", with({0x07, 0x00, 0x02, 0x00, 0x01}), SIZE_MAX, Raised::STRUCT,
         "Unexpected length of OP_IND (2)."},
        {"jumbo with length 3", with({0x01, 0x00, 0x03, 0x00, 0x01}), SIZE_MAX, Raised::STRUCT,
         "Unexpected length of JMB_FRM (3)."},
        {"short body encoding header", with({0x06, 0x00, 0x02, 0x40}), SIZE_MAX, Raised::IO,
         "Unexpected end of stream (3 < 8)."},
        {"short message sequence header", with({0x08, 0x00, 0x03}), SIZE_MAX, Raised::IO,
         "Unexpected end of stream (2 < 12)."},
    };
    for (const Case& c : cases) {
        kiv_testing::KivpLogCapture log;
        kiv_testing::KivpMemoryFilter memory;
        memory.feed(c.bytes, c.cut);
        auto header = newHeader();
        bool eos = false;
        if (c.raised == Raised::IO) {
            EXPECT_THROW(header->s_recv(memory.filter.get(), &eos), KivtIOException) << c.what;
        } else {
            try {
                header->s_recv(memory.filter.get(), &eos);
                ADD_FAILURE() << c.what << ": accepted";
            } catch (const KivpMessageException& e) {
                EXPECT_TRUE(causedByStruct(e)) << c.what;
            }
        }
        EXPECT_FALSE(eos) << c.what;
        EXPECT_TRUE(log.contains(c.line)) << c.what << ": no line \"" << c.line << "\"";
    }
}

TEST(KivpMessageHeaderTest, ReceivedExtensionHeadersAreKeptAsTheyCame) {
    // Must-understand bit on a known id, a repeated operation indicator, and a received
    // operation sequence of 0.
    kiv_testing::KivpMemoryFilter memory;
    memory.feed({0x13, 0x20, 0x00, 0x00, 0xF1, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x07,
                 0x87, 0x01, 0x00, 0x01, 0x07, 0x01, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00});
    auto header = newHeader();
    bool eos = false;
    header->s_recv(memory.filter.get(), &eos);
    EXPECT_EQ(header->getOperationIndicatorSequence(), 0);
    EXPECT_TRUE(header->hasOperationIndicator());
    EXPECT_EQ(header->getLength(), 24U);
    EXPECT_EQ(header->_get_netio_performed(), 24U);
}

TEST(KivpMessageHeaderTest, MessageOverTheReceiveLimitIsRefused) {
    kiv_testing::KivpLogCapture log;
    kiv_testing::KivpMemoryFilter memory;
    memory.filter->setReceiveLimit(1024);
    memory.feed({0x13, 0x20, 0x00, 0x00, 0xFE, 0x00, 0x04, 0x01, 0x00, 0x00, 0x00, 0x00});
    auto header = newHeader();
    bool eos = false;
    EXPECT_THROW(header->s_recv(memory.filter.get(), &eos), KivpMessageException);
    EXPECT_TRUE(log.contains("The length of received message is over the limit (1025 > 1024)."));
}

TEST(KivpMessageHeaderTest, QueryCopiesWordsJumboAndBodyEncoding) {
    auto source = newHeader();
    source->setCommandType(KivpStructMessageHeader::CMD_TYPE_FDCHUNK_);
    source->addMessageBodyEncodingFlags(0x80);
    source->setMessageBodyEncodingCommandType(0x51);
    source->setOperationIndicatorSequence(4);
    source->_fix2send();
    source->_fix_length2send(70000);
    auto copy = newHeader();
    source->getMessageHeader()->_query(copy->getMessageHeader());
    EXPECT_EQ(copy->getLength(), 70004U);
    EXPECT_TRUE(copy->hasMessageBodyEncodingFlags(0x80));
    EXPECT_EQ(copy->getMessageBodyEncodingCommandType(), 0x51);
    EXPECT_FALSE(copy->hasOperationIndicator());
}

}  // namespace

#include "protocol/messages/struct/kivp_struct_utility.h"

namespace {

TEST(KivpMessageHeaderTest, ChainNamingAMissingHeaderFailsTheWrite) {
    kiv_testing::KivpMemoryFilter memory(kiv_testing::KivpMemoryStage::Kind::COMPRESSION);
    auto header = newHeader();
    header->setCommandType(KivpStructMessageHeader::CMD_TYPE_NOP_);
    header->getMessageHeader()->setNextMessageHeader(7);
    try {
        header->s_send(memory.filter.get());
        FAIL() << "written";
    } catch (const KivpMessageException& e) {
        EXPECT_TRUE(causedByStruct(e));
    }
    EXPECT_EQ(memory.stage->notes, (std::vector<std::string>{"header_start", "header_end(error)"}));

    // An id that is no extension header at all.
    kiv_testing::KivpMemoryFilter other;
    auto unknown = newHeader();
    unknown->getMessageHeader()->setNextMessageHeader(3);
    EXPECT_THROW(unknown->s_send(other.filter.get()), KivpMessageException);
}

TEST(KivpStructUtilityTest, ShiftForSessionDataLength) {
    using _kiv::proto::msg::_struct::KivpStructUtility;
    const std::pair<uint16_t, uint8_t> cases[] = {{8, 0},   {9, 0},   {15, 0},  {16, 1},  {32, 2},
                                                  {64, 3},  {128, 4}, {256, 5}, {512, 6}, {513, 6},
                                                  {1024, 7}};
    for (const auto& [n, shift] : cases) {
        EXPECT_EQ(KivpStructUtility::getShiftForSessionDataLength(n), shift) << n;
    }
    for (uint16_t n : {0, 7, 24, 1025, 0xFFFF}) {
        EXPECT_THROW(KivpStructUtility::getShiftForSessionDataLength(n), luzo::_rt::LuzoIllegalArgumentException) << n;
    }
}

}  // namespace
