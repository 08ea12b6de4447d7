#include "protocol/messages/struct/body/kivp_struct_extension_body.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_memory_filter.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using _kiv::proto::msg::_struct::KivpStructException;
using _kiv::proto::msg::_struct::body::KivpStructExtensionBody;
using _kiv::proto::msg::filter::KivpMessageIOFilter;

// A body with a variable run of content bytes, to drive the base through every length.
class ProbeBody : public KivpStructExtensionBody {
public:
    explicit ProbeBody(std::vector<uint8_t> content = {}) : content_(std::move(content)) {}

    uint16_t _mean_length() override { return static_cast<uint16_t>(HEAD_LENGTH_ + content_.size()); }
    uint16_t _length() override { return _body_length(_mean_length()); }
    void _fix2send() override {
        _reset_mean_length();
        _set_mean_length(_mean_length());
    }
    void _validate4recv() override {}
    void s_send(KivpMessageIOFilter* filter) override {
        if (_get_netio_performed() != 0) {
            return;
        }
        _s_send(filter);
        if (!content_.empty()) {
            filter->s_send(content_.data(), content_.size(), 0);
            _update_netio_performed(static_cast<uint16_t>(content_.size()));
        }
        _s_send_padding(filter);
    }
    size_t s_recv(KivpMessageIOFilter* filter) override {
        if (_get_netio_performed() != 0) {
            return 0;
        }
        size_t n = _s_recv(filter);
        content_.assign(contentOnRecv, 0);
        if (contentOnRecv > 0) {
            n += filter->s_recv(content_.data(), contentOnRecv, 0, false);
            _update_netio_performed(static_cast<uint16_t>(contentOnRecv));
        }
        n += _s_recv_padding(filter, contentOnRecv);
        return n;
    }
    const std::vector<uint8_t>& content() const { return content_; }
    size_t contentOnRecv = 0;

private:
    std::vector<uint8_t> content_;
};

TEST(KivpStructExtensionBodyTest, MeanLengthGivesPadAndUnits) {
    struct Case {
        uint16_t mean;
        uint8_t pad;
        uint16_t units;
    };
    const Case cases[] = {{8, 0, 1}, {14, 2, 2}, {4, 4, 1}, {16, 0, 2}, {9, 7, 2}, {0xFFF8, 0, 0x1FFF}};
    for (const Case& c : cases) {
        ProbeBody body;
        body._set_mean_length(c.mean);
        EXPECT_EQ(body._get_pad_length(), c.pad) << c.mean;
        EXPECT_EQ(body.getLength(), c.units) << c.mean;
        EXPECT_EQ(body.getLengthInBytes(), static_cast<uint32_t>(c.units) * 8) << c.mean;
        EXPECT_EQ(body._get_mean_length(), c.mean);
    }
    // Padded to 65536 it no longer fits the 16-bit length.
    ProbeBody body;
    EXPECT_THROW(body._set_mean_length(0xFFF9), KivpStructException);
    body._set_mean_length(14);
    body._reset_mean_length();
    EXPECT_EQ(body.getLength(), 0);
    EXPECT_EQ(body._get_pad_length(), 0);
}

TEST(KivpStructExtensionBodyTest, NextIdKeepsTheMustUnderstandBitAndRefusesBit7) {
    ProbeBody body;
    try {
        body.setNextMessageBody(0x80);
        FAIL() << "bit 7 accepted";
    } catch (const KivpStructException& e) {
        EXPECT_EQ(e.getMessage(), "Invalid next message body type.");
    }
    body.setMustUnderstand();
    body.setNextMessageBody(0x7F);
    EXPECT_TRUE(body.isMustUnderstand());
    EXPECT_EQ(body.getNextMessageBody(), 0x7F);
    body.clearMustUnderstand();
    EXPECT_FALSE(body.isMustUnderstand());
    EXPECT_EQ(body.getNextMessageBody(), 0x7F);
}

TEST(KivpStructExtensionBodyTest, WritesHeadContentAndPaddingOnce) {
    kiv_testing::KivpMemoryFilter memory;
    ProbeBody body({0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 0x11, 0x22, 0x33, 0x44});
    body._fix2send();
    body.setNextMessageBody(67);
    body.s_send(memory.filter.get());
    body.s_send(memory.filter.get());
    const std::vector<uint8_t> expected = {67,   2,    0x00, 0x02, 0xAA, 0xBB, 0xCC, 0xDD,
                                           0xEE, 0xFF, 0x11, 0x22, 0x33, 0x44, 0x00, 0x00};
    EXPECT_EQ(memory.stage->sent, expected);
    EXPECT_EQ(body._get_netio_performed(), 16);
}

TEST(KivpStructExtensionBodyTest, ReadsHeadContentAndPadding) {
    kiv_testing::KivpMemoryFilter memory;
    memory.feed({0x00, 2, 0x00, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0});
    ProbeBody body;
    body.contentOnRecv = 10;
    EXPECT_EQ(body.s_recv(memory.filter.get()), 16U);
    EXPECT_EQ(body.s_recv(memory.filter.get()), 0U);
    EXPECT_EQ(body.getNextMessageBody(), 0);
    EXPECT_EQ(body.content().size(), 10U);
}

TEST(KivpStructExtensionBodyTest, ReceivedHeadsThatAreRefused) {
    {
        kiv_testing::KivpMemoryFilter memory;
        memory.feed({0x8A, 0, 0x00, 0x01});
        ProbeBody body;
        try {
            body.s_recv(memory.filter.get());
            FAIL() << "must-understand head accepted";
        } catch (const KivpStructException& e) {
            EXPECT_EQ(e.getMessage(), "Invalid next message body type.");
        }
    }
    {
        kiv_testing::KivpLogCapture log;
        kiv_testing::KivpMemoryFilter memory;
        memory.feed({0x00, 4, 0x00});
        ProbeBody body;
        EXPECT_THROW(body.s_recv(memory.filter.get()), _kiv::transport::io::KivtIOException);
        EXPECT_TRUE(log.contains("Unexpected end of stream (3 < 4)."));
    }
    {
        // The pad byte disagrees with the declared length.
        kiv_testing::KivpMemoryFilter memory;
        memory.feed({0x00, 3, 0x00, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0});
        ProbeBody body;
        body.contentOnRecv = 10;
        EXPECT_THROW(body.s_recv(memory.filter.get()), KivpStructException);
    }
}

}  // namespace

#include "protocol/messages/struct/body/kivp_struct_extension_body_chain.h"

namespace {

using _kiv::proto::msg::_struct::body::KivpStructExtensionBodyChain;

TEST(KivpStructExtensionBodyChainTest, LinksPresentBodiesInTheContainersOrder) {
    ProbeBody a;
    ProbeBody c;
    a.setNextMessageBody(99);
    c.setMustUnderstand();
    EXPECT_EQ(KivpStructExtensionBodyChain::link({{66, &a}, {75, nullptr}, {126, &c}}), 66);
    EXPECT_EQ(a.getNextMessageBody(), 126);
    EXPECT_EQ(c.getNextMessageBody(), 0);
    EXPECT_TRUE(c.isMustUnderstand());
    // In a bundle the last body names the bundle's own next id.
    EXPECT_EQ(KivpStructExtensionBodyChain::link({{68, &a}, {69, &c}}, 68), 68);
    EXPECT_EQ(c.getNextMessageBody(), 68);
    EXPECT_EQ(KivpStructExtensionBodyChain::link({{66, nullptr}, {126, nullptr}}), 0);
}

}  // namespace
