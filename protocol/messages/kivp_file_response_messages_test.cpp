#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/struct/body/kivp_struct_file_response.h"
#include "protocol/messages/struct/body/kivp_struct_file_response_extension_bundle.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_memory_filter.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using _kiv::proto::msg::KivpMessageException;
using _kiv::proto::msg::KivpMessageHeader;
using _kiv::proto::msg::KivpSingleFileResponseMessage;
using _kiv::proto::msg::_struct::KivpStructException;
using _kiv::proto::msg::_struct::body::KivpStructFileResponse;
using _kiv::proto::msg::_struct::body::KivpStructFileResponseExtensionBody;
using _kiv::proto::msg::_struct::body::KivpStructFileResponseExtensionBundle;
using _kiv::proto::msg::_struct::body::KivpStructFileStatExtensionBody;
using Bytes = std::vector<uint8_t>;

constexpr size_t HEADER = 12;

Bytes sendMessage(KivpSingleFileResponseMessage& message) {
    message._fix2send();
    kiv_testing::KivpMemoryFilter out;
    message.s_send(out.filter.get());
    EXPECT_EQ(out.stage->sent.size(), message._length());
    return out.stage->sent;
}

std::unique_ptr<KivpSingleFileResponseMessage> receiveMessage(const Bytes& wire) {
    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    bool eos = false;
    header->s_recv(in.filter.get(), &eos);
    EXPECT_TRUE(header->isSingleFileResponse());
    std::unique_ptr<KivpSingleFileResponseMessage> message(KivpSingleFileResponseMessage::createInstance(header.release()));
    message->s_recv(in.filter.get());
    return message;
}

// The chain of a received single response: the first-body id, then each body's next id.
std::vector<uint8_t> chainOf(const Bytes& wire) {
    std::vector<uint8_t> ids;
    size_t at = HEADER + 24;
    uint8_t id = wire[HEADER];
    while (id != 0) {
        ids.push_back(id);
        id = wire[at];
        at += 8U * ((wire[at + 2] << 8) | wire[at + 3]);
    }
    return ids;
}

TEST(KivpSingleFileResponseMessageTest, PositiveAnswerWithoutBodies) {
    std::unique_ptr<KivpSingleFileResponseMessage> message(KivpSingleFileResponseMessage::createInstance(0xA1B2C3D4));
    message->setFlags(KivpStructFileResponse::FLAGS_ACK_);
    message->setAcknowledgementSequence(0x0102030405060708ULL);
    const Bytes wire = sendMessage(*message);
    ASSERT_EQ(wire.size(), HEADER + 24);
    EXPECT_EQ(wire[4], 0xE1);
    const Bytes payload(wire.begin() + HEADER, wire.end());
    const Bytes expected = {0x00, 0x00, 0x00, 0x00, 0xA1, 0xB2, 0xC3, 0xD4, 0x00, 0x01, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
    EXPECT_EQ(payload, expected);

    auto back = receiveMessage(wire);
    EXPECT_EQ(back->getFileSequence(), 0xA1B2C3D4U);
    EXPECT_TRUE(back->hasFlags(KivpStructFileResponse::FLAGS_ACK_));
    EXPECT_FALSE(back->hasFlags(KivpStructFileResponse::FLAGS_NEG_));
    EXPECT_EQ(back->getAcknowledgementSequence(), 0x0102030405060708ULL);
    EXPECT_FALSE(back->hasError());
    EXPECT_EQ(back->getErrorReason(), 0U);
    EXPECT_EQ(back->getResumeSpecPosition(), 0U);
    EXPECT_EQ(back->getFileStatDeleteResultReason(), 0U);
    EXPECT_EQ(back->getNumberOfFileResponses(), 1U);
}

TEST(KivpSingleFileResponseMessageTest, ReasonsAndPositionsRoundTrip) {
    struct Case {
        uint16_t reason;
        bool resume;
        std::vector<uint8_t> chain;
    };
    const Case cases[] = {
        {0x2003, true, {127, 76}},
        {0x2001, false, {127}},
        {0x2401, true, {127, 76}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        std::unique_ptr<KivpSingleFileResponseMessage> message(KivpSingleFileResponseMessage::createInstance(7));
        message->setFlags(KivpStructFileResponse::FLAGS_NEG_);
        message->setError(c.reason);
        if (c.resume) {
            message->setResumeSpec(4096);
        }
        const Bytes wire = sendMessage(*message);
        EXPECT_EQ(wire[HEADER + 9], 0x02);
        EXPECT_EQ(chainOf(wire), c.chain);
        auto back = receiveMessage(wire);
        EXPECT_TRUE(back->hasFlags(KivpStructFileResponse::FLAGS_NEG_));
        EXPECT_EQ(back->getErrorReason(), c.reason);
        EXPECT_EQ(back->getResumeSpecPosition(), c.resume ? 4096U : 0U);
        EXPECT_EQ(back->getAcknowledgementSequence(), 0U);
    }
}

TEST(KivpSingleFileResponseMessageTest, FinishedAnswerChainsItsBodiesInTheirOrder) {
    std::unique_ptr<KivpSingleFileResponseMessage> message(KivpSingleFileResponseMessage::createInstance(3));
    const uint8_t attributes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    // Set in reverse of the wire order.
    message->setFileStatFileAttributes(1, sizeof(attributes), attributes);
    message->setResumeSpec(10);
    message->setError(0xA00C);
    message->setFlags(KivpStructFileResponse::FLAGS_NEG_ | KivpStructFileResponse::FLAGS_FIN_);
    const Bytes wire = sendMessage(*message);
    EXPECT_EQ(chainOf(wire), (std::vector<uint8_t>{127, 76, 87}));

    auto back = receiveMessage(wire);
    EXPECT_TRUE(back->hasFlags(0x82));
    ASSERT_TRUE(back->hasFileStatFlags(KivpStructFileStatExtensionBody::FLAGS_FILE_ATTRIBUTES_));
    EXPECT_EQ(back->getFileStatFileAttributesType(), 1);
    ASSERT_EQ(back->getFileStatFileAttributesLength(), sizeof(attributes));
    EXPECT_EQ(std::memcmp(back->getFileStatFileAttributesPtr(), attributes, sizeof(attributes)), 0);
    EXPECT_EQ(back->getErrorReason(), 0xA00C);

    // A special file is finished without data: all ones.
    std::unique_ptr<KivpSingleFileResponseMessage> special(KivpSingleFileResponseMessage::createInstance(4));
    special->setFlags(KivpStructFileResponse::FLAGS_ACK_ | KivpStructFileResponse::FLAGS_FIN_);
    special->setAcknowledgementSequence(KivpStructFileResponse::ACK_SEQ_NOT_WRITTEN_);
    auto specialBack = receiveMessage(sendMessage(*special));
    EXPECT_EQ(specialBack->getAcknowledgementSequence(), ~0ULL);
    EXPECT_TRUE(specialBack->hasFlags(0x81));
}

TEST(KivpSingleFileResponseMessageTest, ClearingFileStatFlagsStillSendsTheBody) {
    std::unique_ptr<KivpSingleFileResponseMessage> message(KivpSingleFileResponseMessage::createInstance(1));
    message->setFlags(KivpStructFileResponse::FLAGS_ACK_);
    EXPECT_FALSE(message->hasFileStat());
    message->clearFileStatFlags(0x20);
    EXPECT_TRUE(message->hasFileStat());
    const Bytes wire = sendMessage(*message);
    EXPECT_EQ(chainOf(wire), (std::vector<uint8_t>{87}));
    EXPECT_TRUE(receiveMessage(wire)->hasFileStat());
    message->clearFileStat();
    EXPECT_FALSE(message->hasFileStat());
}

TEST(KivpSingleFileResponseMessageTest, ChainOnReceipt) {
    kiv_testing::KivpLogCapture log;
    std::unique_ptr<KivpSingleFileResponseMessage> message(KivpSingleFileResponseMessage::createInstance(1));
    message->setFlags(KivpStructFileResponse::FLAGS_NEG_);
    message->setError(0x2002);
    message->setFileStatDeleteResultReason(0x2C0C);
    const Bytes wire = sendMessage(*message);
    ASSERT_EQ(chainOf(wire), (std::vector<uint8_t>{127, 87}));

    // The same bodies chained 87 then 127 are read alike.
    const size_t error = HEADER + 24;
    const size_t stat = error + 8;
    Bytes swapped(wire.begin(), wire.begin() + error);
    swapped[HEADER] = 87;
    Bytes statBody(wire.begin() + stat, wire.end());
    statBody[0] = 127;
    Bytes errorBody(wire.begin() + error, wire.begin() + stat);
    errorBody[0] = 0;
    swapped.insert(swapped.end(), statBody.begin(), statBody.end());
    swapped.insert(swapped.end(), errorBody.begin(), errorBody.end());
    auto back = receiveMessage(swapped);
    EXPECT_EQ(back->getErrorReason(), 0x2002);
    EXPECT_EQ(back->getFileStatDeleteResultReason(), 0x2C0C);

    // A source indicator (78) has no place in a single response.
    Bytes foreign = wire;
    foreign[HEADER] = 78;
    try {
        receiveMessage(foreign);
        ADD_FAILURE() << "accepted";
    } catch (const KivpMessageException& e) {
        EXPECT_NE(e.getMessages().find("Unknown next message body on SingleFileResponseMessage."), std::string::npos);
    }
}

TEST(KivpSingleFileResponseMessageTest, ShortPartsAreIOFailures) {
    kiv_testing::KivpLogCapture log;
    std::unique_ptr<KivpSingleFileResponseMessage> message(KivpSingleFileResponseMessage::createInstance(1));
    message->setFlags(KivpStructFileResponse::FLAGS_ACK_);
    const Bytes wire = sendMessage(*message);
    EXPECT_THROW(receiveMessage(Bytes(wire.begin(), wire.begin() + HEADER + 5)), _kiv::transport::io::KivtIOException);
    EXPECT_TRUE(log.contains("Unexpected end of stream (5 < 9)."));
    EXPECT_THROW(receiveMessage(Bytes(wire.begin(), wire.begin() + HEADER + 20)),
                 _kiv::transport::io::KivtIOException);
    EXPECT_TRUE(log.contains("Unexpected end of stream (11 < 15)."));
}

TEST(KivpFileResponseBundleTest, TwoEntriesChainAsTheMultipleResponseCarriesThem) {
    KivpStructFileResponseExtensionBundle resume;
    resume.setSequence(1);
    resume.setFlags(KivpStructFileResponse::FLAGS_NEG_);
    resume.setError(0x2003);
    resume.setResumeSpec(4096);
    KivpStructFileResponseExtensionBundle plain;
    plain.setSequence(2);
    plain.setFlags(KivpStructFileResponse::FLAGS_ACK_);
    plain.setSourceIndex(5);
    resume.setNextMessageBody(68);
    plain.setNextMessageBody(0);
    resume._fix2send();
    plain._fix2send();
    EXPECT_EQ(resume._length(), 8U + 24U + 8U + 16U);
    kiv_testing::KivpMemoryFilter out;
    resume.s_send(out.filter.get());
    plain.s_send(out.filter.get());
    const Bytes& wire = out.stage->sent;
    // Next ids: 69, 127, 76, 68 | 69, 78, 0.
    EXPECT_EQ(wire[0], 69);
    EXPECT_EQ(wire[8], 127);
    EXPECT_EQ(wire[32], 76);
    EXPECT_EQ(wire[40], 68);
    EXPECT_EQ(wire[56], 69);
    EXPECT_EQ(wire[64], 78);
    EXPECT_EQ(wire[88], 0);
    // The file response body: 24 bytes, pad length 4, length 3.
    EXPECT_EQ(Bytes(wire.begin() + 8, wire.begin() + 12), (Bytes{127, 4, 0, 3}));

    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    KivpStructFileResponseExtensionBundle a;
    a.s_recv(in.filter.get());
    EXPECT_EQ(a.getNextMessageBody(), 68);
    EXPECT_EQ(a.getSequence(), 1U);
    EXPECT_EQ(a.getErrorReason(), 0x2003);
    EXPECT_EQ(a.getResumeSpecPosition(), 4096U);
    EXPECT_FALSE(a.hasSourceIndex());
    KivpStructFileResponseExtensionBundle b;
    b.s_recv(in.filter.get());
    EXPECT_EQ(b.getNextMessageBody(), 0);
    EXPECT_TRUE(b.hasFlags(KivpStructFileResponse::FLAGS_ACK_));
    EXPECT_EQ(b.getSourceIndex(), 5U);
    EXPECT_EQ(b.getErrorReason(), 0U);

    EXPECT_THROW(b.setNextMessageBody(0x80), KivpStructException);
}

TEST(KivpFileResponseBundleTest, OptionalBodiesInAnyOrderOnReceipt) {
    KivpStructFileResponseExtensionBundle entry;
    entry.setSequence(9);
    entry.setFlags(KivpStructFileResponse::FLAGS_NEG_);
    entry.setError(0x2004);
    entry.setResumeSpec(100);
    entry.setDeleteResultReason(0xA018);
    entry._fix2send();
    kiv_testing::KivpMemoryFilter out;
    entry.s_send(out.filter.get());
    const Bytes& wire = out.stage->sent;
    // indicator(8) response(24) error(8) resume(16) stat(rest): reorder to stat, error, resume.
    const Bytes indicator(wire.begin(), wire.begin() + 8);
    Bytes response(wire.begin() + 8, wire.begin() + 32);
    Bytes error(wire.begin() + 32, wire.begin() + 40);
    Bytes resumeSpec(wire.begin() + 40, wire.begin() + 56);
    Bytes stat(wire.begin() + 56, wire.end());
    response[0] = 87;
    stat[0] = 127;
    error[0] = 76;
    resumeSpec[0] = 0;
    Bytes reordered = indicator;
    for (const Bytes* part : {&response, &stat, &error, &resumeSpec}) {
        reordered.insert(reordered.end(), part->begin(), part->end());
    }
    kiv_testing::KivpMemoryFilter in;
    in.feed(reordered);
    KivpStructFileResponseExtensionBundle back;
    EXPECT_EQ(back.s_recv(in.filter.get()), reordered.size());
    EXPECT_EQ(back.getErrorReason(), 0x2004);
    EXPECT_EQ(back.getResumeSpecPosition(), 100U);
    EXPECT_EQ(back.getDeleteResultReason(), 0xA018);

    // An entry whose indicator does not lead to the file response body.
    Bytes bad = wire;
    bad[0] = 127;
    kiv_testing::KivpMemoryFilter badIn;
    badIn.feed(bad);
    KivpStructFileResponseExtensionBundle refused;
    EXPECT_THROW(refused.s_recv(badIn.filter.get()), KivpStructException);
}

TEST(KivpFileResponseBodyTest, DeclaredLengthMustEndWithinItsPadding) {
    KivpStructFileResponseExtensionBody body;
    body.setFlags(0x01);
    body.setAcknowledgementSequence(77);
    body._fix2send();
    EXPECT_EQ(body._mean_length(), 20);
    EXPECT_EQ(body.getLength(), 3);
    EXPECT_EQ(body._get_pad_length(), 4);
    kiv_testing::KivpMemoryFilter out;
    body.s_send(out.filter.get());
    ASSERT_EQ(out.stage->sent.size(), 24U);
    for (uint8_t units : {uint8_t{2}, uint8_t{4}}) {
        SCOPED_TRACE(units);
        Bytes forged = out.stage->sent;
        forged[3] = units;
        forged.insert(forged.end(), 8, 0);
        kiv_testing::KivpMemoryFilter in;
        in.feed(forged);
        KivpStructFileResponseExtensionBody back;
        EXPECT_THROW(back.s_recv(in.filter.get()), KivpStructException);
    }
    kiv_testing::KivpMemoryFilter in;
    in.feed(out.stage->sent);
    KivpStructFileResponseExtensionBody back;
    EXPECT_EQ(back.s_recv(in.filter.get()), 24U);
    EXPECT_EQ(back.getAcknowledgementSequence(), 77U);
}

}  // namespace
