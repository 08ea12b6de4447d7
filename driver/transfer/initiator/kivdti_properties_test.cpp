// The transfer's common settings land with the transfer core. Until then this test defines a link
// stand-in of the common set-up; it goes when the real class is linked into this test binary.

#include "driver/transfer/initiator/kivdti_properties.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "driver/_session/kivd_session_negotiation_intercepter.h"
#include "driver/kivd_exception.h"
#include "foundation/rt/exceptions.h"
#include "node/kivn_properties.h"
#include "protocol/messages/struct/body/kivp_struct_compressor_extension_body.h"
#include "testing/kivdt_session_driver_double.h"
#include "testing/kivp_log_capture.h"


namespace {
// Counts over the whole test process, so a test has to compare with the value it saw before its
// own call.
int g_commonSetups = 0;
}

// Only counts the call. It reads none of its arguments, which is why the tests can pass a null
// converter.
void _kiv::driver::transfer::KivdtProperties::setup(session::KivdtSessionDriver*, const ::_kiv::node::KivnProperties&,
                                                    ::_kiv::driver::KivdStringConverter*) {
    g_commonSetups++;
}

namespace {

using _kiv::driver::KivdException;
using _kiv::driver::_session::KivdSessionNegotiationIntercepter;
using _kiv::driver::transfer::initiator::KivdtiProperties;
using _kiv::driver::transfer::session::KivdtSessionDriver;
using _kiv::proto::msg::_struct::body::KivpStructCompressorExtensionBody;

TEST(KivdtiPropertiesTest, InitialValues) {
    KivdtiProperties properties;
    EXPECT_FALSE(properties.isNoSessionIO());
    EXPECT_FALSE(properties.isSkipSupplier());
    EXPECT_EQ(properties.getBufferSize(), 0U);
    // -1 rather than 0, since 0 is a maximum a session can really ask for.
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
    // The node's limit is 5000 in each row, so the expected number tells where the maximum came
    // from: 1000 from the session, 5000 from the node. The zero row makes sure that 0 is not taken
    // for a missing maximum. The last three rows show that INT64_MAX needs special devices and a
    // measuring time while no application I/O itself is off; turning that on, or the time to 0,
    // brings back 5000.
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
        // Names the row in a failure, as all rows share one expectation.
        SCOPED_TRACE(c.name);
        KivdtSessionDriver session;
        session.syncEx = c.syncEx;
        session.rsync = c.rsync;
        session.sessionMaximum = c.sessionMaximum;
        session.noAppIO = c.noAppIO;
        session.noAppIOSpecial = c.special;
        session.measureTime = c.measureTime;
        // A new object for each row, so that no maximum is left over from the row before.
        KivdtiProperties properties;
        properties.setup(&session, node, nullptr);
        EXPECT_EQ(properties.getMaximumFileSize(), c.expected);
    }
}

TEST(KivdtiPropertiesTest, SetupTakesTheSessionsSettingsAndLogsThem) {
    // Has to exist before setup runs, because the lines checked below are written during it.
    kiv_testing::KivpLogCapture log;
    _kiv::node::KivnProperties node;
    node.setMaximumFileSizeToSend(777);
    KivdtSessionDriver session;
    session.noSessionIO = true;
    session.skipSupplier = true;
    session.bufferSize = 1 << 20;
    session.sources = {"/a", "/b/", "c"};
    session.supplyFinished = true;
    session.appendable = true;
    KivdtiProperties properties;
    // Compared as a difference because the counter is shared: the table test alone adds eight
    // calls when it runs earlier in the same process.
    const int before = g_commonSetups;
    properties.setup(&session, node, nullptr);
    EXPECT_EQ(g_commonSetups, before + 1);
    EXPECT_TRUE(properties.isNoSessionIO());
    EXPECT_TRUE(properties.isSkipSupplier());
    EXPECT_EQ(properties.getBufferSize(), 1U << 20);
    EXPECT_TRUE(properties.isSourceSupplyFinished());
    EXPECT_TRUE(properties.isSourceAppendable());
    EXPECT_FALSE(properties.useCompressor());
    EXPECT_TRUE(log.contains("Skip chunk supplier (buffering data chunks) at transfer initiator. Generator of data "
                             "chunks of files supplies them to transport in direct."));
    // The first 777 is the chosen maximum. The pair at the end shows the candidates, 777 from the
    // node and -1 from the session; with both modes off the node's wins.
    EXPECT_TRUE(log.contains("setup maximumFileSize=777, syncEx=0, rsync=0, noappio=0/0/0, max=777/-1"));

    std::vector<std::string> listed;
    properties.resetSourceIterator();
    while (properties.hasNextSource()) {
        listed.push_back(properties.nextSource());
    }
    // Order and spelling must both survive: "/b/" keeps its trailing slash and "c" stays relative.
    EXPECT_EQ(listed, session.sources);
    // The loop above used up the sources, so one more call must throw. The reset after it shows
    // that the cursor can still be used and starts again at "/a".
    EXPECT_THROW(properties.nextSource(), luzo::_rt::LuzoIllegalStateException);
    properties.resetSourceIterator();
    EXPECT_EQ(properties.nextSource(), "/a");
}

TEST(KivdtiPropertiesTest, ContentCompressionMustBeDeflate) {
    _kiv::node::KivnProperties node;
    // The driver reports its level in transport form, so the test encodes 6 here and expects the
    // plain 6 back from getCompressorLevel.
    const uint16_t level6 = KivdSessionNegotiationIntercepter::toDeflateLevelOnTransport(6);

    KivdtSessionDriver deflate;
    deflate.compression = true;
    deflate.algorithm = KivpStructCompressorExtensionBody::FLAG_ALG_DEFLATE_;
    deflate.level = level6;
    KivdtiProperties compressed;
    compressed.setup(&deflate, node, nullptr);
    EXPECT_TRUE(compressed.useCompressor());
    EXPECT_EQ(compressed.getCompressorLevel(), 6);

    // Compression is on but no algorithm is chosen. That counts as no compressor and must not
    // throw, unlike the unknown algorithm below.
    KivdtSessionDriver none;
    none.compression = true;
    KivdtiProperties plain;
    plain.setup(&none, node, nullptr);
    EXPECT_FALSE(plain.useCompressor());

    KivdtSessionDriver other;
    other.compression = true;
    other.level = level6;
    // One more than the deflate flag is a different algorithm. The level is a valid one, so only
    // the algorithm can cause the refusal.
    other.algorithm = static_cast<uint8_t>(KivpStructCompressorExtensionBody::FLAG_ALG_DEFLATE_ + 1);
    KivdtiProperties refused;
    try {
        refused.setup(&other, node, nullptr);
        FAIL() << "another compressor was taken";
    } catch (const KivdException& e) {
        EXPECT_EQ(e.getReason(), 0);
    }
    // The refusal must not leave the compressor switched on in the object.
    EXPECT_FALSE(refused.useCompressor());
}

TEST(KivdtiPropertiesTest, NullSessionDriverIsNamed) {
    _kiv::node::KivnProperties node;
    KivdtiProperties properties;
    try {
        // The cast is needed because setup is a template: a bare nullptr gives the compiler no
        // SessionDriver type to deduce.
        properties.setup(static_cast<KivdtSessionDriver*>(nullptr), node, nullptr);
        FAIL() << "a null session driver was taken";
    } catch (const luzo::_rt::LuzoNullPointerException& e) {
        // The name is written out instead of taken from SETUP_COMPONENT_, so a change to that
        // constant fails here. It differs from the CLAZZ of the class under test.
        EXPECT_NE(std::string(e.what()).find("_kiv::driver::initiator::KivdiProperties"), std::string::npos);
    }
}

}  // namespace
