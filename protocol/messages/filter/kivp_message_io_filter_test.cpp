#include "protocol/messages/filter/kivp_message_io_filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_reader.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "runtime/kiv_inter_process.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_memory_filter.h"

namespace {

using _kiv::proto::msg::KivpMessageHeader;
using _kiv::proto::msg::_struct::KivpStructException;
using _kiv::proto::msg::filter::KivpMessageIOFilter;
using _kiv::proto::msg::filter::KivpMessageIOFilterCallback;
using _kiv::proto::msg::filter::KivpMessageReader;
using Kind = kiv_testing::KivpMemoryStage::Kind;
using Bytes = std::vector<uint8_t>;

TEST(KivpMessageIOFilterTest, DirectionIsCheckedAgainstTheStage) {
    struct Case {
        Kind kind;
        bool sends;
        bool reads;
    };
    const Case cases[] = {{Kind::TRANSPORT, true, true},
                          {Kind::ENCRYPTION, true, false},
                          {Kind::COMPRESSION, true, false},
                          {Kind::DECRYPTION, false, true},
                          {Kind::DECOMPRESSION, false, true}};
    for (const Case& c : cases) {
        kiv_testing::KivpLogCapture log;
        kiv_testing::KivpMemoryFilter memory(c.kind);
        memory.feed({1, 2, 3, 4});
        uint8_t buffer[4];
        if (c.sends) {
            memory.filter->s_send16(0x1234);
            EXPECT_EQ(memory.stage->sent, (Bytes{0x12, 0x34}));
        } else {
            EXPECT_THROW(memory.filter->s_send(buffer, 1, 0), luzo::_rt::LuzoStdException);
        }
        if (c.reads) {
            EXPECT_EQ(memory.filter->s_recv(buffer, 4, 0, false), 4U);
        } else {
            EXPECT_THROW(memory.filter->s_recv(buffer, 4, 0, false), luzo::_rt::LuzoStdException);
        }
        EXPECT_EQ(log.contains("Internal error."), !(c.sends && c.reads));
    }
}

TEST(KivpMessageIOFilterTest, BigEndianFieldWrites) {
    kiv_testing::KivpMemoryFilter memory;
    memory.filter->s_send8(0xAB);
    memory.filter->s_send32(0x01020304);
    memory.filter->s_send64(0x1122334455667788ULL);
    EXPECT_EQ(memory.stage->sent,
              (Bytes{0xAB, 0x01, 0x02, 0x03, 0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
    EXPECT_EQ(memory.stage->writes, 3U);
}

TEST(KivpMessageIOFilterTest, NotificationsReachMessageStagesOnly) {
    for (Kind kind : {Kind::TRANSPORT, Kind::COMPRESSION}) {
        kiv_testing::KivpMemoryFilter memory(kind);
        memory.filter->msg_header_start(nullptr);
        memory.filter->msg_header_end(false);
        memory.filter->msg_payload_start(nullptr);
        memory.filter->msg_payload_end();
        if (kind == Kind::TRANSPORT) {
            EXPECT_TRUE(memory.stage->notes.empty());
        } else {
            EXPECT_EQ(memory.stage->notes,
                      (std::vector<std::string>{"header_start", "header_end", "payload_start", "payload_end"}));
        }
    }
}

TEST(KivpMessageIOFilterTest, SecurityQuestionsOutsideASecurityStage) {
    kiv_testing::KivpMemoryFilter memory(Kind::COMPRESSION);
    EXPECT_FALSE(memory.filter->hasCipher());
    EXPECT_FALSE(memory.filter->hasMac());
    EXPECT_THROW(memory.filter->getCipherAlgorithm(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(memory.filter->getMacAlgorithm(), luzo::_rt::LuzoIllegalStateException);
}

TEST(KivpMessageIOFilterTest, CannotMoveToAnotherProcess) {
    kiv_testing::KivpMemoryFilter memory;
    EXPECT_THROW(memory.filter->exportViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
    EXPECT_THROW(memory.filter->importViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
}

TEST(KivpMessageIOFilterTest, ApplicationStateComesFromTheCallback) {
    struct Finished : KivpMessageIOFilterCallback {
        bool isApplicationFinished() override { return true; }
    } finished;
    kiv_testing::KivpMemoryFilter memory(Kind::DECRYPTION);
    EXPECT_FALSE(memory.filter->isApplicationFinished());
    memory.filter->setCallback(&finished);
    EXPECT_TRUE(memory.filter->isApplicationFinished());
}

TEST(KivpMessageIOFilterTest, AlignedSizes) {
    kiv_testing::KivpMemoryFilter memory;
    memory.filter->setupFileIOExtension();
    EXPECT_FALSE(memory.filter->canPerformAlignmentFileIO());
    EXPECT_THROW(memory.filter->calculateAlignedSize(100, 0), luzo::_rt::LuzoIllegalStateException);
    EXPECT_EQ(memory.filter->calculateAlignedSize(5000, 4096), 8192U);
    EXPECT_EQ(memory.filter->calculateAlignedSize(8000, 4096), 8192U);
    EXPECT_EQ(memory.filter->calculateAlignedSize(4000, 4096), 4096U);
    EXPECT_EQ(memory.filter->calculateAlignedSize(9000, 4096), 12288U);
    EXPECT_EQ(memory.filter->calculateAlignedSize(4096, 4096), 4096U);
    EXPECT_THROW(memory.filter->calculateAlignedSize(SIZE_MAX - 10, 4096), luzo::_rt::LuzoIllegalArgumentException);
}

// Reads a header declaring the given total, followed by the payload bytes.
std::unique_ptr<KivpMessageHeader> headerDeclaring(kiv_testing::KivpMemoryFilter& memory, uint16_t total,
                                                   Bytes payload) {
    Bytes wire = {0x13, 0x20, 0x00, 0x00, 0xF1, 0x00, static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total),
                  0x00, 0x00, 0x00, 0x00};
    wire.insert(wire.end(), payload.begin(), payload.end());
    memory.feed(wire);
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    bool eos = false;
    header->s_recv(memory.filter.get(), &eos);
    return header;
}

TEST(KivpMessageReaderTest, PayloadIsBoundByTheDeclaredLength) {
    kiv_testing::KivpLogCapture log;
    kiv_testing::KivpMemoryFilter memory;
    EXPECT_FALSE(memory.filter->getMessageReader().isOpen());
    auto header = headerDeclaring(memory, 20, {1, 2, 3, 4, 5, 6, 7, 8, 0x13, 0x20, 0x00, 0x00});
    const KivpMessageReader& reader = memory.filter->getMessageReader();
    EXPECT_TRUE(reader.isOpen());
    EXPECT_EQ(reader.remaining(), 8U);
    uint8_t buffer[8];
    EXPECT_EQ(memory.filter->s_recv(buffer, 6, 0, false), 6U);
    EXPECT_EQ(reader.remaining(), 2U);
    // Past the message: refused before a byte of the next one is taken.
    EXPECT_THROW(memory.filter->s_recv(buffer, 4, 0, false), KivpStructException);
    EXPECT_EQ(memory.stage->position, 18U);
    EXPECT_TRUE(log.contains("The message runs past its declared length (4 > 2)."));
    // The next message's first read closes the bound; the 2 bytes left are not skipped.
    EXPECT_EQ(memory.filter->s_recv(buffer, 4, 0, true), 4U);
    EXPECT_FALSE(reader.isOpen());
    EXPECT_EQ(buffer[0], 7);
}

TEST(KivpMessageReaderTest, TotalShorterThanTheHeadersLeavesNoPayload) {
    kiv_testing::KivpMemoryFilter memory;
    auto header = headerDeclaring(memory, 8, {1, 2, 3, 4});
    EXPECT_TRUE(memory.filter->getMessageReader().isOpen());
    EXPECT_EQ(memory.filter->getMessageReader().remaining(), 0U);
    uint8_t buffer[4];
    EXPECT_THROW(memory.filter->s_recv(buffer, 1, 0, false), KivpStructException);
}

TEST(KivpMessageReaderTest, ExtensionHeadersCountAsTheyWereRead) {
    // Two operation indicators: 8 header bytes beyond the 12, and 4 payload bytes.
    kiv_testing::KivpMemoryFilter memory;
    memory.feed({0x13, 0x20, 0x00, 0x00, 0xF1, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x07, 0x07, 0x01, 0x00,
                 0x01, 0x00, 0x01, 0x00, 0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x13});
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    bool eos = false;
    header->s_recv(memory.filter.get(), &eos);
    EXPECT_EQ(header->_length(), 16U);
    EXPECT_EQ(memory.filter->getMessageReader().remaining(), 4U);
}

}  // namespace
