#include "transfer/initiator/kivdti_properties.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/_session/kivd_session_negotiation_intercepter.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/body/kivp_struct_compressor_extension_body.h"
#include "protocol/session/records/kivd_exception.h"
#include "protocol/session/records/kivn_properties.h"
#include "testing/kivp_log_capture.h"
#include "testing/transfer/initiator/kivdti_test_support.h"

namespace {

using _kiv::driver::KivdException;
using _kiv::driver::_session::KivdSessionNegotiationIntercepter;
using _kiv::driver::transfer::initiator::KivdtiProperties;
using _kiv::driver::transfer::session::KivdtSessionDriver;
using _kiv::proto::KivpSessionProperties;
using _kiv::proto::msg::_struct::body::KivpStructCompressorExtensionBody;
using kivdti_test::Node;
using kivdti_test::Sending;
using kivdti_test::pushing;

TEST(KivdtiPropertiesTest, InitialValues) {
    KivdtiProperties properties;
    EXPECT_FALSE(properties.isNoSessionIO());
    EXPECT_FALSE(properties.isSkipSupplier());
    EXPECT_EQ(properties.getBufferSize(), 0U);
    EXPECT_EQ(properties.getMaximumFileSize(), -1);
    EXPECT_FALSE(properties.useCompressor());
    EXPECT_EQ(properties.getCompressorLevel(), -1);
    EXPECT_FALSE(properties.hasNextSource());
    EXPECT_FALSE(properties.isSourceSupplyFinished());
    EXPECT_FALSE(properties.isSourceAppendable());
}

TEST(KivdtiPropertiesTest, MaximumFileSizeByMode) {
    struct Case {
        const char* name;
        bool syncEx, rsync;
        int64_t sessionMaximum;
        bool noAppIO, special;
        unsigned int measureTime;
        int64_t expected;
    };
    const Case cases[] = {
        {"extended mode with a session maximum", true, false, 1000, false, false, 0, 1000},
        {"extended mode with a zero maximum", true, false, 0, false, false, 0, 0},
        {"extended mode without one", true, false, -1, false, false, 0, -1},
        {"native mode takes the node's", false, false, 1000, false, false, 0, 5000},
        {"compatibility mode outside the extended mode", false, true, 1000, false, false, 0, -1},
        {"measuring with special devices", false, false, -1, false, true, 3, INT64_MAX},
        {"measuring with no application I/O itself", false, false, -1, true, true, 3, 5000},
        {"special devices without a measuring time", false, false, -1, false, true, 0, 5000},
    };
    _kiv::node::KivnProperties node;
    node.setMaximumFileSizeToSend(5000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Node client = pushing();
        client.setSyncEx(c.syncEx);
        client.setSyncExRsyncCompatible(c.rsync);
        client.setSyncExMaximumFileSize(c.sessionMaximum);
        Sending sending;
        ASSERT_NO_FATAL_FAILURE(sending.negotiate(client));
        if (c.noAppIO) {
            sending.session().setOptions(KivpSessionProperties::OPTION_NO_APPLICATION_IO_);
        }
        sending.session().setNoApplicationIO(0, 0, c.special, false, false, c.measureTime);
        KivdtiProperties properties;
        properties.setup(sending.driver.get(), node, nullptr);
        EXPECT_EQ(properties.getMaximumFileSize(), c.expected);
    }
}

TEST(KivdtiPropertiesTest, SetupTakesTheSessionsSettingsAndLogsThem) {
    kiv_testing::KivpLogCapture log;
    _kiv::node::KivnProperties node;
    node.setMaximumFileSizeToSend(777);
    Node client;
    client.setDstHost("server");
    const std::vector<std::string> sources = {"/a", "/b/", "c"};
    for (const std::string& source : sources) {
        client.addSource(source);
    }
    client.setDestination("/tmp");
    client.setNoSessionIO(true);
    client.setSourceAppendable(true);
    client.setSyncExMaximumFileSize(-1);
    client.setCopyMode(Node::COPY_MODE_TYPE::UPDATE);
    Sending sending;
    ASSERT_NO_FATAL_FAILURE(sending.negotiate(client));
    sending.session().setOptions(kivdt_test::Handler::OPT_SKIP_SUPPLIER_);
    sending.session().setBufferSize(1 << 20);
    KivdtiProperties properties;
    properties.setup(sending.driver.get(), node, nullptr);
    // The transfer's common settings are filled first.
    EXPECT_EQ(properties.getCopyModeAsString(), "UPDATE");
    EXPECT_TRUE(properties.isNoSessionIO());
    EXPECT_TRUE(properties.isSkipSupplier());
    EXPECT_EQ(properties.getBufferSize(), 1U << 20);
    EXPECT_TRUE(properties.isSourceSupplyFinished());
    EXPECT_TRUE(properties.isSourceAppendable());
    EXPECT_FALSE(properties.useCompressor());
    EXPECT_TRUE(log.contains("Skip chunk supplier (buffering data chunks) at transfer initiator. Generator of data "
                             "chunks of files supplies them to transport in direct."));
    EXPECT_TRUE(log.contains("setup maximumFileSize=777, syncEx=0, rsync=0, noappio=0/0/0, max=777/-1"));

    std::vector<std::string> listed;
    properties.resetSourceIterator();
    while (properties.hasNextSource()) {
        listed.push_back(properties.nextSource());
    }
    EXPECT_EQ(listed, sources);
    EXPECT_THROW(properties.nextSource(), luzo::_rt::LuzoIllegalStateException);
    properties.resetSourceIterator();
    EXPECT_EQ(properties.nextSource(), "/a");
}

TEST(KivdtiPropertiesTest, ContentCompressionMustBeDeflate) {
    _kiv::node::KivnProperties node;
    const uint16_t level6 = KivdSessionNegotiationIntercepter::toDeflateLevelOnTransport(6);

    const auto compressing = [](Sending& sending, uint8_t algorithm, uint16_t level) {
        ASSERT_NO_FATAL_FAILURE(sending.negotiate(pushing()));
        sending.session().setCompressor(algorithm, level, false, false, true);
    };
    Sending deflate;
    ASSERT_NO_FATAL_FAILURE(compressing(deflate, KivpStructCompressorExtensionBody::FLAG_ALG_DEFLATE_, level6));
    KivdtiProperties compressed;
    compressed.setup(deflate.driver.get(), node, nullptr);
    EXPECT_TRUE(compressed.useCompressor());
    EXPECT_EQ(compressed.getCompressorLevel(), 6);

    Sending none;
    ASSERT_NO_FATAL_FAILURE(compressing(none, 0, 0));
    KivdtiProperties plain;
    plain.setup(none.driver.get(), node, nullptr);
    EXPECT_FALSE(plain.useCompressor());

    Sending other;
    ASSERT_NO_FATAL_FAILURE(compressing(
        other, static_cast<uint8_t>(KivpStructCompressorExtensionBody::FLAG_ALG_DEFLATE_ + 1), level6));
    KivdtiProperties refused;
    try {
        refused.setup(other.driver.get(), node, nullptr);
        FAIL() << "another compressor was taken";
    } catch (const KivdException& e) {
        EXPECT_EQ(e.getReason(), 0);
    }
    EXPECT_FALSE(refused.useCompressor());
}

TEST(KivdtiPropertiesTest, NullSessionDriverIsNamed) {
    _kiv::node::KivnProperties node;
    KivdtiProperties properties;
    try {
        properties.setup(static_cast<KivdtSessionDriver*>(nullptr), node, nullptr);
        FAIL() << "a null session driver was taken";
    } catch (const luzo::_rt::LuzoNullPointerException& e) {
        EXPECT_NE(std::string(e.what()).find("_kiv::driver::initiator::KivdiProperties"), std::string::npos);
    }
}

}  // namespace
