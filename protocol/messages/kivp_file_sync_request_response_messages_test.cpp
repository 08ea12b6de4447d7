#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/kivp_multiple_file_sync_request_message.h"
#include "protocol/messages/kivp_single_file_sync_response_message.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_memory_filter.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using _kiv::proto::msg::KivpMessageException;
using _kiv::proto::msg::KivpMessageHeader;
using _kiv::proto::msg::KivpMultipleFileSyncRequestMessage;
using _kiv::proto::msg::KivpSingleFileSyncResponseMessage;
using Bytes = std::vector<uint8_t>;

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

TEST(KivpMultipleFileSyncRequestMessageTest, EmptyMessage) {
    std::unique_ptr<KivpMultipleFileSyncRequestMessage> message(KivpMultipleFileSyncRequestMessage::createInstance());
    const Bytes wire = sentTwice(*message);
    EXPECT_EQ(wire[4], 0xC4);
    EXPECT_EQ(Bytes(wire.begin() + 12, wire.end()), Bytes(8, 0));
    EXPECT_EQ(message->_length(), 20u);
    auto back = receivedTwice<KivpMultipleFileSyncRequestMessage>(wire);
    EXPECT_EQ(back->getNumberOfFileRequests(), 0u);
    EXPECT_FALSE(back->hasNext());
}

TEST(KivpMultipleFileSyncRequestMessageTest, EntriesArriveInOrderWithTheirAborts) {
    std::unique_ptr<KivpMultipleFileSyncRequestMessage> message(KivpMultipleFileSyncRequestMessage::createInstance());
    const std::vector<std::string> paths = {"a", "dir/b", "c.txt"};
    for (size_t i = 0; i < paths.size(); ++i) {
        message->setFileSequence(static_cast<uint32_t>(100 + i));
        message->setType(1);
        message->setPath('/', static_cast<uint16_t>(paths[i].size()), paths[i].data());
        if (i == 1) {
            message->setFileAbortReason(0x2C03);
        }
        message->fixFileSyncRequest();
    }
    // Started after the last fix: not sent.
    message->setFileSequence(999);
    EXPECT_EQ(message->getNumberOfFileRequests(), 3u);
    const Bytes wire = sentTwice(*message);
    EXPECT_EQ(wire[12], 68);

    auto back = receivedTwice<KivpMultipleFileSyncRequestMessage>(wire);
    ASSERT_EQ(back->getNumberOfFileRequests(), 3u);
    back->resetIterator();
    for (size_t i = 0; i < paths.size(); ++i) {
        back->next();
        EXPECT_EQ(back->getFileSequence(), 100 + i);
        EXPECT_TRUE(back->isType(1));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(back->getPathPtr()), back->getPathLength()), paths[i]);
        EXPECT_EQ(back->hasFileAbort(), i == 1);
        EXPECT_EQ(back->getFileAbortReason(), i == 1 ? 0x2C03 : 0);
    }
    try {
        back->next();
        ADD_FAILURE() << "no end of the iterator";
    } catch (const KivpMessageException& e) {
        EXPECT_EQ(e.getMessage(), "Already reached to the end of the iterator.");
    }
}

TEST(KivpMultipleFileSyncRequestMessageTest, AccessorsWithoutACurrentEntry) {
    std::unique_ptr<KivpMultipleFileSyncRequestMessage> message(KivpMultipleFileSyncRequestMessage::createInstance());
    message->clearFileAbort();
    message->fixFileSyncRequest();
    EXPECT_EQ(message->getNumberOfFileRequests(), 0u);
    EXPECT_EQ(message->getPathPtr(), nullptr);
    // Clearing the type starts an entry.
    message->clearType();
    message->fixFileSyncRequest();
    EXPECT_EQ(message->getNumberOfFileRequests(), 1u);
    EXPECT_THROW(message->setPath('/', 2, nullptr), KivpMessageException);
}

TEST(KivpMultipleFileSyncRequestMessageTest, UnknownIdAndShortHeadAreRefused) {
    kiv_testing::KivpLogCapture log;
    std::unique_ptr<KivpMultipleFileSyncRequestMessage> message(KivpMultipleFileSyncRequestMessage::createInstance());
    message->setFileSequence(1);
    message->fixFileSyncRequest();
    Bytes wire = sentTwice(*message);
    Bytes forged = wire;
    forged[12] = 0x45;
    kiv_testing::KivpMemoryFilter in;
    in.feed(forged);
    auto header = receiveHeader(in);
    std::unique_ptr<KivpMultipleFileSyncRequestMessage> back(
        KivpMultipleFileSyncRequestMessage::createInstance(header.release()));
    EXPECT_THROW(back->s_recv(in.filter.get()), KivpMessageException);

    kiv_testing::KivpMemoryFilter cut;
    cut.feed(wire, 12 + 7);
    auto cutHeader = receiveHeader(cut);
    std::unique_ptr<KivpMultipleFileSyncRequestMessage> shortened(
        KivpMultipleFileSyncRequestMessage::createInstance(cutHeader.release()));
    EXPECT_THROW(shortened->s_recv(cut.filter.get()), _kiv::transport::io::KivtIOException);
}

// The bytes of a single file sync response as a peer sends it.
Bytes singleSyncResponse(const Bytes& payload) {
    const size_t total = 12 + payload.size();
    Bytes wire = {0x13, 0x20, 0, 0, 0xE3, 0, static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total), 0, 0, 0, 0};
    wire.insert(wire.end(), payload.begin(), payload.end());
    return wire;
}

TEST(KivpSingleFileSyncResponseMessageTest, WithoutBodiesAndWithOnlyAnError) {
    std::unique_ptr<KivpSingleFileSyncResponseMessage> empty(
        KivpSingleFileSyncResponseMessage::createInstance(KivpMessageHeader::createInstance(false), 0x0A0B0C0D));
    const Bytes plain = sentTwice(*empty);
    EXPECT_EQ(plain[4], 0xE3);
    EXPECT_EQ(Bytes(plain.begin() + 12, plain.end()), (Bytes{0, 0, 0, 0, 0x0A, 0x0B, 0x0C, 0x0D}));

    std::unique_ptr<KivpSingleFileSyncResponseMessage> failed(
        KivpSingleFileSyncResponseMessage::createInstance(KivpMessageHeader::createInstance(false), 5));
    failed->setError(0xA001);
    const Bytes wire = sentTwice(*failed);
    EXPECT_EQ(Bytes(wire.begin() + 12, wire.end()),
              (Bytes{127, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 1, 0xA0, 0x01, 0, 0}));
    auto back = receivedTwice<KivpSingleFileSyncResponseMessage>(wire);
    EXPECT_EQ(back->getFileSequence(), 5u);
    EXPECT_TRUE(back->hasError());
    EXPECT_EQ(back->getErrorReason(), 0xA001);
    EXPECT_EQ(back->getNumberOfFileResponses(), 1u);
}

TEST(KivpSingleFileSyncResponseMessageTest, ReceivedResponseBodyIsKeptAndLaterBodiesReplaceEarlier) {
    const Bytes payload = {74, 0x33, 0, 0, 0, 0, 0, 9,
                           127, 4, 0, 1, 0, 0, 0, 0,          // file sync response, 4 pad bytes
                           127, 0, 0, 1, 0x90, 0x05, 0, 0,    // error 0x9005
                           0, 0, 0, 1, 0xA0, 0x02, 0, 0};     // error 0xA002, kept
    auto back = receivedTwice<KivpSingleFileSyncResponseMessage>(singleSyncResponse(payload));
    EXPECT_TRUE(back->_has_response());
    EXPECT_EQ(back->getErrorReason(), 0xA002);
    EXPECT_EQ(back->getFileSequence(), 9u);
    back->clearError();
    EXPECT_FALSE(back->hasError());
    EXPECT_EQ(back->getErrorReason(), 0);
}

TEST(KivpSingleFileSyncResponseMessageTest, UnknownIdIsRefused) {
    kiv_testing::KivpLogCapture log;
    kiv_testing::KivpMemoryFilter in;
    in.feed(singleSyncResponse({0x44, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0}));
    auto header = receiveHeader(in);
    std::unique_ptr<KivpSingleFileSyncResponseMessage> message(
        KivpSingleFileSyncResponseMessage::createInstance(header.release()));
    EXPECT_THROW(message->s_recv(in.filter.get()), KivpMessageException);

    kiv_testing::KivpMemoryFilter cut;
    cut.feed(singleSyncResponse(Bytes(8, 0)), 12 + 2);
    auto cutHeader = receiveHeader(cut);
    std::unique_ptr<KivpSingleFileSyncResponseMessage> shortened(
        KivpSingleFileSyncResponseMessage::createInstance(cutHeader.release()));
    EXPECT_THROW(shortened->s_recv(cut.filter.get()), _kiv::transport::io::KivtIOException);
    EXPECT_TRUE(log.contains("Unexpected end of stream (2 < 8)."));
}

}  // namespace
