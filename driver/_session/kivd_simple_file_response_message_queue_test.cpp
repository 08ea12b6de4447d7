#include "driver/_session/kivd_simple_file_response_message_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_multiple_file_response_message.h"
#include "testing/protocol/messages/kivp_session_message_test_util.h"

namespace {

using _kiv::driver::_session::q::KivdSimpleFileResponseMessageQueue;
namespace msg = _kiv::proto::msg;

// One answer as the peer reads it: sequence, flags 1 or 2, error reason.
struct Answer {
    uint32_t sequence;
    bool completed;
    bool failed;
    uint16_t reason;
    bool operator==(const Answer& o) const {
        return sequence == o.sequence && completed == o.completed && failed == o.failed && reason == o.reason;
    }
};

std::ostream& operator<<(std::ostream& out, const Answer& a) {
    return out << "{" << a.sequence << "," << a.completed << "," << a.failed << "," << a.reason << "}";
}

// Every answer of one polled message, read back from its wire form; single is set for a single
// file response.
std::vector<Answer> readBack(std::unique_ptr<msg::KivpMessage> polled, bool& single) {
    std::vector<Answer> answers;
    single = polled->isSingleFileResponse();
    if (single) {
        auto received = kiv_testing::kivpMessageReceived<msg::KivpSingleFileResponseMessage>(
            kiv_testing::kivpMessageSent(*static_cast<msg::KivpSingleFileResponseMessage*>(polled.get())));
        answers.push_back({received->getFileSequence(), received->hasFlags(1), received->hasFlags(2),
                           received->getErrorReason()});
        return answers;
    }
    auto received = kiv_testing::kivpMessageReceived<msg::KivpMultipleFileResponseMessage>(
        kiv_testing::kivpMessageSent(*static_cast<msg::KivpMultipleFileResponseMessage*>(polled.get())));
    received->resetIterator();
    while (received->hasNext()) {
        received->next();
        answers.push_back({received->getFileSequence(), received->hasResponseFlags(1), received->hasResponseFlags(2),
                           received->getErrorReason()});
    }
    return answers;
}

TEST(KivdSimpleFileResponseMessageQueueTest, AnswersAreBundledUpToTheCountLimit) {
    KivdSimpleFileResponseMessageQueue queue;
    queue.setMaximumNumberOfMessagesOnce(3);
    queue.setMaximumSizeOfMessagesOnce(0x10000);
    EXPECT_TRUE(queue.offer(1, 0, false));
    EXPECT_TRUE(queue.offer(2, 0x2C03, false));
    EXPECT_TRUE(queue.hasBuffered());
    EXPECT_EQ(queue.size(), 0U);
    EXPECT_TRUE(queue.offer(3, 0, false));
    EXPECT_FALSE(queue.hasBuffered()) << "the third answer closes the bundle";
    ASSERT_EQ(queue.size(), 1U);
    bool single = true;
    EXPECT_EQ(readBack(std::unique_ptr<msg::KivpMessage>(queue.poll()), single),
              (std::vector<Answer> {{1, true, false, 0}, {2, false, true, 0x2C03}, {3, true, false, 0}}));
    EXPECT_FALSE(single);
    EXPECT_EQ(queue.getByteTotal(), 0U) << "counted once, subtracted once";
}

TEST(KivdSimpleFileResponseMessageQueueTest, AFlushedAnswerWithoutBundleGoesAlone) {
    KivdSimpleFileResponseMessageQueue queue;
    EXPECT_TRUE(queue.offer(7, 0, true));
    ASSERT_EQ(queue.size(), 1U);
    std::unique_ptr<msg::KivpMessage> polled(queue.poll());
    EXPECT_EQ(polled->getCommandType(), 0x61);
    bool single = false;
    EXPECT_EQ(readBack(std::move(polled), single), (std::vector<Answer> {{7, true, false, 0}}));
    EXPECT_TRUE(single);

    // Sequence 0 queues nothing but still answers true.
    EXPECT_TRUE(queue.offer(0, 0, true));
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_FALSE(queue.hasBuffered());
}

TEST(KivdSimpleFileResponseMessageQueueTest, WithoutLimitsEachBundleHoldsOneAnswer) {
    KivdSimpleFileResponseMessageQueue queue;
    queue.offer(1, 0, false);
    queue.offer(2, 0xA001, false);
    EXPECT_EQ(queue.size(), 1U);
    queue.flushBuffered();
    ASSERT_EQ(queue.size(), 2U);
    bool single = true;
    EXPECT_EQ(readBack(std::unique_ptr<msg::KivpMessage>(queue.poll()), single),
              (std::vector<Answer> {{1, true, false, 0}}));
    EXPECT_EQ(readBack(std::unique_ptr<msg::KivpMessage>(queue.poll()), single),
              (std::vector<Answer> {{2, false, true, 0xA001}}));
    // setSignaled closes a bundle too, and later ones carry the mark.
    queue.offer(3, 0, false);
    queue.setSignaled();
    EXPECT_FALSE(queue.hasBuffered());
    queue.offer(4, 0, true);
    std::unique_ptr<msg::KivpMessage> before(queue.poll());
    std::unique_ptr<msg::KivpMessage> after(queue.poll());
    EXPECT_FALSE(before->isAfterSignal());
    EXPECT_TRUE(after->isAfterSignal());
}

// Lists a message counted with as many bytes as the test asks, so that the full rule can be met
// without building megabytes of answers.
class PaddedQueue : public KivdSimpleFileResponseMessageQueue {
public:
    void pad(uint64_t bytes) { _pushCounted(msg::KivpMultipleFileResponseMessage::createInstance(), bytes); }
};

TEST(KivdSimpleFileResponseMessageQueueTest, RefusedOnlyWithManyMessagesAndManyBytes) {
    PaddedQueue queue;
    queue.pad(0x400000);
    for (uint32_t sequence = 1; sequence < 128; ++sequence) {
        EXPECT_FALSE(queue.isFull()) << queue.size() << " messages";
        ASSERT_TRUE(queue.offer(sequence, 0, true));
    }
    ASSERT_EQ(queue.size(), 128U);
    EXPECT_TRUE(queue.isFull());
    EXPECT_FALSE(queue.offer(500, 0, true));
    EXPECT_EQ(queue.size(), 128U) << "a refused answer queues nothing";

    // Just below the byte limit with 128 messages, the open bundle's bytes tip it over.
    PaddedQueue bundled;
    bundled.setMaximumNumberOfMessagesOnce(1000);
    bundled.setMaximumSizeOfMessagesOnce(0x10000);
    for (int i = 0; i < 128; ++i) {
        bundled.pad(0x3FFFFF / 128);
    }
    EXPECT_FALSE(bundled.isFull());
    uint32_t sequence = 1;
    while (!bundled.isFull() && sequence < 1000) {
        ASSERT_TRUE(bundled.offer(sequence++, 0, false));
    }
    EXPECT_TRUE(bundled.hasBuffered());
    EXPECT_TRUE(bundled.isFull());
    EXPECT_FALSE(bundled.offer(sequence, 0, false));

    KivdSimpleFileResponseMessageQueue small;
    for (uint32_t i = 1; i <= 200; ++i) {
        ASSERT_TRUE(small.offer(i, 0, true)) << "many small messages never fill it";
    }
}

}  // namespace
