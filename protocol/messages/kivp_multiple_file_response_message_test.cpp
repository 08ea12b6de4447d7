#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/kivp_multiple_file_response_message.h"
#include "testing/kivp_length_kept.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_memory_filter.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using _kiv::proto::msg::KivpMessageException;
using _kiv::proto::msg::KivpMessageHeader;
using _kiv::proto::msg::KivpMultipleFileResponseMessage;
using Bytes = std::vector<uint8_t>;

std::unique_ptr<KivpMessageHeader> receiveHeader(kiv_testing::KivpMemoryFilter& memory) {
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    bool eos = false;
    header->s_recv(memory.filter.get(), &eos);
    EXPECT_FALSE(eos);
    return header;
}

Bytes sentTwice(KivpMultipleFileResponseMessage& message) {
    message._fix2send();
    kiv_testing::KivpMemoryFilter out;
    message.s_send(out.filter.get());
    const size_t once = out.stage->sent.size();
    message.s_send(out.filter.get());
    EXPECT_EQ(out.stage->sent.size(), once) << "a second send wrote bytes";
    EXPECT_EQ(once, message._length());
    return out.stage->sent;
}

std::unique_ptr<KivpMultipleFileResponseMessage> receivedTwice(const Bytes& wire) {
    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    auto header = receiveHeader(in);
    EXPECT_TRUE(header->isMultipleFileResponse());
    std::unique_ptr<KivpMultipleFileResponseMessage> message(
        KivpMultipleFileResponseMessage::createInstance(header.release()));
    message->s_recv(in.filter.get());
    const size_t reads = in.stage->reads;
    message->s_recv(in.filter.get());
    EXPECT_EQ(in.stage->reads, reads) << "a second receive read bytes";
    EXPECT_EQ(in.stage->position, wire.size());
    return message;
}

// The ids of the bodies on the wire, following the chain from the payload head.
std::vector<uint8_t> chainOf(const Bytes& wire) {
    std::vector<uint8_t> ids;
    uint8_t id = wire[12];
    size_t at = 20;
    while (id != 0 && at + 4 <= wire.size()) {
        ids.push_back(id);
        id = wire[at] & 0x7F;
        at += 8u * ((wire[at + 2] << 8) | wire[at + 3]);
    }
    EXPECT_EQ(at, wire.size());
    return ids;
}

TEST(KivpMultipleFileResponseMessageTest, EmptyMessage) {
    std::unique_ptr<KivpMultipleFileResponseMessage> message(KivpMultipleFileResponseMessage::createInstance());
    const Bytes wire = sentTwice(*message);
    EXPECT_EQ(wire[4], 0xE2);
    EXPECT_EQ(Bytes(wire.begin() + 12, wire.end()), Bytes(8, 0));
    EXPECT_EQ(receivedTwice(wire)->getNumberOfFileResponses(), 0u);
}

TEST(KivpMultipleFileResponseMessageTest, TwoEntriesRoundTrip) {
    std::unique_ptr<KivpMultipleFileResponseMessage> message(KivpMultipleFileResponseMessage::createInstance());
    message->setFileSequence(11);
    message->setResponseFlags(0x80);
    message->setAcknowledgementSequence(0x0102030405060708ULL);
    message->setError(0xA003);
    message->fixFileResponse();
    message->setFileSequence(12);
    message->setResumeSpec(0x100000000ULL);
    message->setFileStatSpecifier('/', 3, "a/b");
    message->setFileStatDeleteResultReason(0x2C01);
    message->fixFileResponse();
    EXPECT_EQ(message->getNumberOfFileResponses(), 2u);
    const Bytes wire = sentTwice(*message);
    EXPECT_EQ(chainOf(wire), (std::vector<uint8_t>{68, 69, 127, 68, 69, 76, 87}));

    auto back = receivedTwice(wire);
    ASSERT_EQ(back->getNumberOfFileResponses(), 2u);
    back->resetIterator();
    back->next();
    EXPECT_EQ(back->getFileSequence(), 11u);
    EXPECT_TRUE(back->hasResponseFlags(0x80));
    EXPECT_EQ(back->getAcknowledgementSequence(), 0x0102030405060708ULL);
    EXPECT_TRUE(back->hasError());
    EXPECT_EQ(back->getErrorReason(), 0xA003);
    EXPECT_FALSE(back->hasResumeSpec());
    back->next();
    EXPECT_EQ(back->getFileSequence(), 12u);
    EXPECT_FALSE(back->hasError());
    EXPECT_EQ(back->getResumeSpecPosition(), 0x100000000ULL);
    EXPECT_TRUE(back->hasFileStat());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back->getFileStatSpecifierPtr()),
                          back->getFileStatSpecifierLength()),
              "a/b");
    EXPECT_EQ(back->getFileStatDeleteResultReason(), 0x2C01);
    try {
        back->next();
        ADD_FAILURE() << "no end of the iterator";
    } catch (const KivpMessageException& e) {
        EXPECT_EQ(e.getMessage(), "Already reached to the end of the iterator.");
    }
}

TEST(KivpMultipleFileResponseMessageTest, TheLengthKeptWhileEntriesAreAddedIsTheLengthCountedAfresh) {
    std::unique_ptr<KivpMultipleFileResponseMessage> message(KivpMultipleFileResponseMessage::createInstance());
    auto recounted = [&message] { return kiv_testing::keptLengthCountedAfresh(*message); };
    uint32_t previous = recounted();
    for (uint32_t i = 1; i <= 12; ++i) {
        SCOPED_TRACE(i);
        message->setFileSequence(i);
        if (i % 2 == 0) {
            message->setAcknowledgementSequence(i);
        }
        if (i % 3 == 0) {
            message->setError(0xA003);
        }
        if (i % 4 == 0) {
            const std::string path(i * 5, 'p');
            message->setFileStatSpecifier('/', static_cast<uint16_t>(path.size()), path.c_str());
        }
        message->fixFileResponse();
        const uint32_t now = recounted();
        EXPECT_GT(now, previous);
        previous = now;
    }
    // An entry changed through the cursor is counted afresh.
    message->resetIterator();
    message->next();
    message->setResumeSpec(0x100000000ULL);
    message->fixFileResponse();
    EXPECT_GT(recounted(), previous);
    const uint32_t kept = message->_length();
    EXPECT_EQ(sentTwice(*message).size(), kept);
}

TEST(KivpMultipleFileResponseMessageTest, UnknownIdBetweenEntriesIsRefused) {
    kiv_testing::KivpLogCapture log;
    std::unique_ptr<KivpMultipleFileResponseMessage> message(KivpMultipleFileResponseMessage::createInstance());
    message->setFileSequence(1);
    message->fixFileResponse();
    message->setFileSequence(2);
    message->fixFileResponse();
    Bytes wire = sentTwice(*message);
    // The first entry's last body (its file response) names the next entry.
    const size_t firstResponse = 20 + 8;
    ASSERT_EQ(wire[firstResponse], 68);
    wire[firstResponse] = 0x45;
    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    auto header = receiveHeader(in);
    std::unique_ptr<KivpMultipleFileResponseMessage> back(
        KivpMultipleFileResponseMessage::createInstance(header.release()));
    try {
        back->s_recv(in.filter.get());
        ADD_FAILURE() << "accepted";
    } catch (const KivpMessageException& e) {
        EXPECT_EQ(e.getMessage(), "Unknown next message body on MultipleFileResponseMessage.");
    }

    kiv_testing::KivpMemoryFilter cut;
    cut.feed(wire, 12 + 4);
    auto cutHeader = receiveHeader(cut);
    std::unique_ptr<KivpMultipleFileResponseMessage> shortened(
        KivpMultipleFileResponseMessage::createInstance(cutHeader.release()));
    EXPECT_THROW(shortened->s_recv(cut.filter.get()), _kiv::transport::io::KivtIOException);
    EXPECT_TRUE(log.contains("Unexpected end of stream (4 < 8)."));
}

TEST(KivpMultipleFileResponseMessageTest, WhatStartsAnEntry) {
    std::unique_ptr<KivpMultipleFileResponseMessage> message(KivpMultipleFileResponseMessage::createInstance());
    message->clearResponseFlags(0x80);
    message->clearAcknowledgementSequence();
    message->clearError();
    message->clearResumeSpec();
    message->clearFileStat();
    message->fixFileResponse();
    EXPECT_EQ(message->getNumberOfFileResponses(), 0u);
    message->clearFileStatFlags(0x80);
    EXPECT_TRUE(message->hasFileStat());
    message->fixFileResponse();
    EXPECT_EQ(message->getNumberOfFileResponses(), 1u);
}

}  // namespace
