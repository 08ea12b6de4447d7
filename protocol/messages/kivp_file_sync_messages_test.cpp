#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "protocol/messages/kivp_file_sync_messages.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/struct/body/kivp_struct_file_sync_extension_bundles.h"
#include "protocol/messages/struct/body/kivp_struct_file_sync_request_extension_body.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_memory_filter.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using _kiv::proto::msg::KivpMessageException;
using _kiv::proto::msg::KivpMessageHeader;
using _kiv::proto::msg::KivpMultipleFileSyncResponseMessage;
using _kiv::proto::msg::KivpSingleFileSyncRequestMessage;
using _kiv::proto::msg::_struct::KivpStructException;
using _kiv::proto::msg::_struct::body::KivpStructFileSyncRequestExtensionBody;
using _kiv::proto::msg::_struct::body::KivpStructFileSyncRequestExtensionBundle;
using _kiv::proto::msg::_struct::body::KivpStructFileSyncResponseExtensionBundle;
using Bytes = std::vector<uint8_t>;

std::unique_ptr<KivpMessageHeader> receiveHeader(kiv_testing::KivpMemoryFilter& memory) {
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    bool eos = false;
    header->s_recv(memory.filter.get(), &eos);
    EXPECT_FALSE(eos);
    return header;
}

// The message text of an exception or of the struct exception it carries.
std::string messagesOf(const luzo::_rt::LuzoException& e) { return e.getMessages(); }

TEST(KivpFileSyncRequestBodyTest, LengthFollowsPathAndType) {
    struct Case {
        bool typed;
        uint16_t mean;
        uint8_t pad;
    };
    for (const Case& c : {Case{false, 17, 7}, Case{true, 18, 6}}) {
        KivpStructFileSyncRequestExtensionBody body;
        body.setPath('/', 9, "dir/a.txt");
        if (c.typed) {
            body.setType(KivpStructFileSyncRequestExtensionBody::TYPE_NOTIFY_);
        }
        body._fix2send();
        EXPECT_EQ(body._mean_length(), c.mean);
        EXPECT_EQ(body._get_pad_length(), c.pad);
        kiv_testing::KivpMemoryFilter out;
        body.s_send(out.filter.get());
        ASSERT_EQ(out.stage->sent.size(), 24U);

        kiv_testing::KivpMemoryFilter in;
        in.feed(out.stage->sent);
        KivpStructFileSyncRequestExtensionBody back;
        EXPECT_EQ(back.s_recv(in.filter.get()), 24U);
        EXPECT_EQ(back.getPathSeparator(), '/');
        ASSERT_EQ(back.getPathLength(), 9U);
        EXPECT_EQ(std::memcmp(back.getPathPtr(), "dir/a.txt", 9), 0);
        EXPECT_EQ(back.isType(1), c.typed);
        EXPECT_EQ(back.hasFlags(0x80), c.typed);
    }
}

TEST(KivpFileSyncRequestBodyTest, ClearedTypeStillSendsItsByte) {
    KivpStructFileSyncRequestExtensionBody body;
    body.setPath('/', 0, nullptr);
    body.setType(1);
    body.clearType();
    EXPECT_TRUE(body.hasFlags(0x80));
    body._fix2send();
    kiv_testing::KivpMemoryFilter out;
    body.s_send(out.filter.get());
    const Bytes expected = {0x00, 0x07, 0x00, 0x02, '/', 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(out.stage->sent, expected);

    EXPECT_THROW(body.setPath('/', 3, nullptr), KivpStructException);
}

TEST(KivpFileSyncRequestBodyTest, MalformedContentIsRefused) {
    kiv_testing::KivpLogCapture log;
    struct Case {
        const char* name;
        Bytes wire;
        const char* message;
    };
    const Case cases[] = {
        // Type flag set, content ends right after the 8-byte path.
        {"type byte missing", {0x00, 0x00, 0x00, 0x02, '/', 0x80, 0x00, 0x08, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'},
         "Insufficient buffer length to read."},
        {"path past the content",
         {0x00, 0x00, 0x00, 0x02, '/', 0x00, 0x00, 0x09, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'},
         "Insufficient buffer length to read a path."},
        // A length field of 0 leaves no room even for the head.
        {"length field 0", {0x00, 0x00, 0x00, 0x00}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kiv_testing::KivpMemoryFilter in;
        in.feed(c.wire);
        KivpStructFileSyncRequestExtensionBody body;
        try {
            body.s_recv(in.filter.get());
            ADD_FAILURE() << "accepted";
        } catch (const KivpStructException& e) {
            if (c.message != nullptr) {
                EXPECT_NE(messagesOf(e).find(c.message), std::string::npos) << messagesOf(e);
                EXPECT_EQ(std::string(c.message) == "Insufficient buffer length to read.",
                          messagesOf(e).find("a path") == std::string::npos);
            }
        }
    }
}

TEST(KivpFileSyncRequestBodyTest, ShortContentIsAnIOFailure) {
    kiv_testing::KivpLogCapture log;
    kiv_testing::KivpMemoryFilter in;
    in.feed({0x00, 0x07, 0x00, 0x03, '/', 0x00, 0x00, 0x09, 'a'});
    KivpStructFileSyncRequestExtensionBody body;
    EXPECT_THROW(body.s_recv(in.filter.get()), _kiv::transport::io::KivtIOException);
    EXPECT_TRUE(log.contains("Unexpected end of stream (5 < 20)."));
}

TEST(KivpSingleFileSyncRequestMessageTest, QuestionRoundTripsAndUnknownBodyIsRefused) {
    std::unique_ptr<KivpSingleFileSyncRequestMessage> message(
        KivpSingleFileSyncRequestMessage::createInstance(KivpMessageHeader::createInstance(false), 0x01020304));
    message->setPath('/', 5, "a/b/c");
    message->_fix2send();
    EXPECT_EQ(message->_length(), 12U + 8U + 16U);
    kiv_testing::KivpMemoryFilter out;
    message->s_send(out.filter.get());
    const Bytes& wire = out.stage->sent;
    ASSERT_EQ(wire.size(), 36U);
    EXPECT_EQ(wire[4], 0xC3);
    EXPECT_EQ(Bytes(wire.begin() + 12, wire.begin() + 20), (Bytes{73, 0, 0, 0, 1, 2, 3, 4}));

    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    auto header = receiveHeader(in);
    ASSERT_TRUE(header->isSingleFileSyncRequest());
    std::unique_ptr<KivpSingleFileSyncRequestMessage> back(
        KivpSingleFileSyncRequestMessage::createInstance(header.release()));
    back->s_recv(in.filter.get());
    EXPECT_EQ(back->getFileSequence(), 0x01020304U);
    EXPECT_EQ(back->getPathLength(), 5U);
    EXPECT_FALSE(back->isType(1));

    // The body names a next body the message does not know.
    Bytes forged = wire;
    forged[20] = 74;
    kiv_testing::KivpMemoryFilter bad;
    bad.feed(forged);
    auto badHeader = receiveHeader(bad);
    std::unique_ptr<KivpSingleFileSyncRequestMessage> refused(
        KivpSingleFileSyncRequestMessage::createInstance(badHeader.release()));
    try {
        refused->s_recv(bad.filter.get());
        ADD_FAILURE() << "accepted";
    } catch (const KivpMessageException& e) {
        EXPECT_NE(messagesOf(e).find("Unknown next message body on KivpSingleFileSyncRequestMessage."),
                  std::string::npos);
    }

    // A setter's refusal reaches the caller as a message failure.
    kiv_testing::KivpLogCapture log;
    EXPECT_THROW(message->setPath('/', 2, nullptr), KivpMessageException);
    EXPECT_TRUE(log.contains("Internal error."));
}

TEST(KivpMultipleFileSyncResponseMessageTest, AnswersTravelAsTheDialogueExpects) {
    std::unique_ptr<KivpMultipleFileSyncResponseMessage> message(KivpMultipleFileSyncResponseMessage::createInstance());
    message->setFileSequence(5);
    message->fixFileResponse();
    message->setFileSequence(6);
    message->setError(0xA001);
    message->fixFileResponse();
    EXPECT_EQ(message->getNumberOfFileResponses(), 2U);
    message->_fix2send();
    kiv_testing::KivpMemoryFilter out;
    message->s_send(out.filter.get());
    const Bytes expected = {
        0x13, 0x20, 0x00, 0x00, 0xE4, 0x00, 0x00, 60,   0x00, 0x00, 0x00, 0x00,  // header
        68,   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                          // fixed part
        74,   0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05,                          // file indicator 5
        68,   0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,                          // file sync response
        74,   0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06,                          // file indicator 6
        127,  0x04, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,                          // file sync response
        0x00, 0x00, 0x00, 0x01, 0xA0, 0x01, 0x00, 0x00,                          // error 0xA001
    };
    EXPECT_EQ(out.stage->sent, expected);
    message->s_send(out.filter.get());
    EXPECT_EQ(out.stage->sent.size(), expected.size());

    kiv_testing::KivpMemoryFilter in;
    in.feed(expected);
    auto header = receiveHeader(in);
    ASSERT_TRUE(header->isMultipleFileSyncResponse());
    std::unique_ptr<KivpMultipleFileSyncResponseMessage> back(
        KivpMultipleFileSyncResponseMessage::createInstance(header.release()));
    back->s_recv(in.filter.get());
    ASSERT_EQ(back->getNumberOfFileResponses(), 2U);
    back->resetIterator();
    back->next();
    EXPECT_EQ(back->getFileSequence(), 5U);
    EXPECT_FALSE(back->hasError());
    EXPECT_EQ(back->getErrorReason(), 0U);
    back->next();
    EXPECT_EQ(back->getFileSequence(), 6U);
    EXPECT_EQ(back->getErrorReason(), 0xA001);
    EXPECT_FALSE(back->hasNext());
    try {
        back->next();
        ADD_FAILURE() << "went past the end";
    } catch (const KivpMessageException& e) {
        EXPECT_NE(messagesOf(e).find("Already reached to the end of the iterator."), std::string::npos);
    }
}

TEST(KivpMultipleFileSyncResponseMessageTest, EmptyAndMalformedAnswers) {
    std::unique_ptr<KivpMultipleFileSyncResponseMessage> empty(KivpMultipleFileSyncResponseMessage::createInstance());
    empty->_fix2send();
    kiv_testing::KivpMemoryFilter out;
    empty->s_send(out.filter.get());
    ASSERT_EQ(out.stage->sent.size(), 20U);
    EXPECT_EQ(Bytes(out.stage->sent.begin() + 12, out.stage->sent.end()), Bytes(8, 0));
    {
        kiv_testing::KivpMemoryFilter in;
        in.feed(out.stage->sent);
        auto header = receiveHeader(in);
        std::unique_ptr<KivpMultipleFileSyncResponseMessage> back(
            KivpMultipleFileSyncResponseMessage::createInstance(header.release()));
        back->s_recv(in.filter.get());
        back->resetIterator();
        EXPECT_FALSE(back->hasNext());
    }

    const Bytes head = {0x13, 0x20, 0x00, 0x00, 0xE4, 0x00, 0x00, 44, 0x00, 0x00, 0x00, 0x00,
                        68,   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    struct Case {
        const char* name;
        Bytes entry;
        bool structFailure;
    };
    const Case cases[] = {
        // Two error bodies: the second reason stays.
        {"repeated error",
         {74, 0, 0, 1, 0, 0, 0, 9, 127, 4, 0, 1, 0, 0, 0, 0, 127, 0, 0, 1, 0xA0, 0x01, 0, 0, 0, 0, 0, 1, 0x2F, 0xFF,
          0, 0},
         false},
        // The file indicator does not lead to a file sync response body.
        {"indicator not followed by 74",
         {127, 0, 0, 1, 0, 0, 0, 9, 0, 0, 0, 1, 0x2F, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
        // After the entry an id other than 68 or 0.
        {"unknown id between entries", {74, 0, 0, 1, 0, 0, 0, 9, 73, 4, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes wire = head;
        wire.insert(wire.end(), c.entry.begin(), c.entry.end());
        wire[7] = static_cast<uint8_t>(wire.size());
        kiv_testing::KivpMemoryFilter in;
        in.feed(wire);
        auto header = receiveHeader(in);
        std::unique_ptr<KivpMultipleFileSyncResponseMessage> back(
            KivpMultipleFileSyncResponseMessage::createInstance(header.release()));
        if (std::string(c.name) == "repeated error") {
            back->s_recv(in.filter.get());
            back->resetIterator();
            back->next();
            EXPECT_EQ(back->getErrorReason(), 0x2FFF);
            continue;
        }
        try {
            back->s_recv(in.filter.get());
            ADD_FAILURE() << "accepted";
        } catch (const KivpMessageException& e) {
            EXPECT_EQ(e.hasCause(), c.structFailure);
        }
    }
}

TEST(KivpFileSyncRequestBundleTest, EntryWithAbortRoundTrips) {
    KivpStructFileSyncRequestExtensionBundle first;
    first.setSequence(11);
    first.setPath('/', 3, "a/b");
    first.setAbortReason(0xA003);
    KivpStructFileSyncRequestExtensionBundle second;
    second.setSequence(12);
    second.setPath('/', 1, "c");
    second.setType(1);
    first.setNextMessageBody(68);
    second.setNextMessageBody(0);
    first._fix2send();
    second._fix2send();
    EXPECT_EQ(first._length(), 8U + 16U + 8U);
    kiv_testing::KivpMemoryFilter out;
    first.s_send(out.filter.get());
    second.s_send(out.filter.get());
    const Bytes& wire = out.stage->sent;
    EXPECT_EQ(wire[0], 73);   // file indicator names the request body
    EXPECT_EQ(wire[8], 126);  // the request body names the abort
    EXPECT_EQ(wire[24], 68);  // the abort names the next entry

    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    KivpStructFileSyncRequestExtensionBundle a;
    a.s_recv(in.filter.get());
    EXPECT_EQ(a.getNextMessageBody(), 68);
    EXPECT_EQ(a.getSequence(), 11U);
    EXPECT_EQ(a.getAbortReason(), 0xA003);
    KivpStructFileSyncRequestExtensionBundle b;
    b.s_recv(in.filter.get());
    EXPECT_EQ(b.getNextMessageBody(), 0);
    EXPECT_TRUE(b.isType(1));
    EXPECT_FALSE(b.hasAbort());

    EXPECT_THROW(b.setNextMessageBody(0x80), KivpStructException);

    // An entry whose indicator is not followed by the request body.
    kiv_testing::KivpLogCapture log;
    Bytes bad = wire;
    bad[0] = 74;
    kiv_testing::KivpMemoryFilter badIn;
    badIn.feed(bad);
    KivpStructFileSyncRequestExtensionBundle refused;
    EXPECT_THROW(refused.s_recv(badIn.filter.get()), KivpStructException);
    EXPECT_TRUE(log.contains("Internal error."));
}

TEST(KivpFileSyncRequestBodyTest, DeclaredContentPastTheMessageIsRefusedBeforeAllocating) {
    kiv_testing::KivpLogCapture log;
    // A message of 36 bytes whose body declares 65535 units.
    Bytes wire = {0x13, 0x20, 0x00, 0x00, 0xC3, 0x00, 0x00, 36, 0x00, 0x00, 0x00, 0x00,
                  73,   0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
                  0x00, 0x00, 0xFF, 0xFF, '/', 0x00, 0x00, 0x01, 'x', 0, 0, 0, 0, 0, 0, 0};
    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    auto header = receiveHeader(in);
    std::unique_ptr<KivpSingleFileSyncRequestMessage> message(
        KivpSingleFileSyncRequestMessage::createInstance(header.release()));
    try {
        message->s_recv(in.filter.get());
        ADD_FAILURE() << "accepted";
    } catch (const KivpMessageException& e) {
        ASSERT_TRUE(e.hasCause());
    }
    EXPECT_EQ(in.stage->position, 24U);
}

}  // namespace
