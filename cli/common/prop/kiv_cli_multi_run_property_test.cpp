/*
 * Checks how a multi-run text of path and switch, and a remote-call text of host and port, are
 * split and read back. Each test creates a property, holds the raw pointer in a unique_ptr, then
 * reads it through the getters or changes it with update. The two properties differ on a refused
 * update: the multi-run one has already taken the new path, while the remote-call one keeps both
 * old parts.
 */
#include "cli/common/prop/kiv_cli_multi_run_property.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "cli/common/prop/kiv_cli_remote_operation_call_property.h"

namespace {

using namespace _kiv::_cli::_common::prop;

TEST(KivCLIMultiRunProperty, Texts) {
    struct Case {
        const char* text;
        const char* path;
        const char* outputSwitch;
        bool through;
        bool logging;
    };
    // A missing or empty switch field reads as THRU, and fields after the second are dropped:
    // "dir::L" has an empty second field, so the L never counts. A row may have both flags false,
    // as ATR does, but no row has both true.
    const Case cases[] = {
        {"dir", "dir", "THRU", true, false},
        {"dir:", "dir", "THRU", true, false},
        {"dir:ATL", "dir", "ATL", false, true},
        {"dir:ATR", "dir", "ATR", false, false},
        {"dir:LLLL", "dir", "LLLL", false, true},
        {"dir:full", "dir", "full", false, true},
        {"dir:thru", "dir", "thru", true, false},
        {":T", "", "T", false, false},
        {"", "", "THRU", true, false},
        {"dir::L", "dir", "THRU", true, false},
        {"a:R:ignored", "a", "R", false, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<KivCLIMultiRunProperty> p(KivCLIMultiRunProperty::createInstance("multi-run", c.text, false));
        EXPECT_TRUE(p->hasRecordPath()) << c.text;
        EXPECT_EQ(p->getRecordPath(), c.path) << c.text;
        EXPECT_TRUE(p->hasOutputSwitch()) << c.text;
        EXPECT_EQ(p->getOutputSwitch(), c.outputSwitch) << c.text;
        EXPECT_EQ(p->isOutputSwitchThroughOnApplicationLogging(), c.through) << c.text;
        EXPECT_EQ(p->isOutputSwitchSetOnApplicationLogging(), c.logging) << c.text;
    }
}

TEST(KivCLIMultiRunProperty, RefusedSwitchStoresThePathFirst) {
    // Lower-case "atl" is refused although "full" and "thru" pass in lower case, and a longer word
    // such as "FULLX" is not cut down to a known one.
    for (const char* text : {"dir:atl", "dir:X", "dir:A T", "dir:FULLX"}) {
        EXPECT_THROW(KivCLIMultiRunProperty::createInstance("multi-run", text, false),
                     luzo::_rt::LuzoIllegalArgumentException)
            << text;
    }
    std::unique_ptr<KivCLIMultiRunProperty> p(KivCLIMultiRunProperty::createInstance("multi-run", "old:A", true));
    // The throw leaves a mixed state: path "new" beside the old switch "A", still marked as
    // default because the change never completed.
    EXPECT_THROW(p->update("new:atl"), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(p->getRecordPath(), "new");
    EXPECT_EQ(p->getOutputSwitch(), "A");
    EXPECT_TRUE(p->hasDefault());

    std::unique_ptr<KivCLIMultiRunProperty> clone(p->createClone());
    p->update("other:L");
    EXPECT_EQ(clone->getRecordPath(), "new");
    EXPECT_EQ(clone->getOutputSwitch(), "A");

    // A default-constructed property has no parts, so its getters raise an illegal state instead
    // of returning an empty text.
    KivCLIMultiRunProperty empty;
    EXPECT_FALSE(empty.hasRecordPath());
    EXPECT_THROW(empty.getRecordPath(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(empty.getOutputSwitch(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(empty.isOutputSwitchSetOnApplicationLogging(), luzo::_rt::LuzoIllegalStateException);
}

TEST(KivCLIRemoteOperationCallProperty, HostAndOptionalPort) {
    std::unique_ptr<KivCLIRemoteOperationCallProperty> p(
        KivCLIRemoteOperationCallProperty::createInstance("roc", "host:8080", false));
    EXPECT_EQ(p->getHostname(), "host");
    EXPECT_TRUE(p->hasPort());
    EXPECT_EQ(p->getPort(), 8080);

    std::unique_ptr<KivCLIRemoteOperationCallProperty> clone(p->createClone());
    // Empty leading fields are skipped, which makes "other" the host. The old port 8080 is
    // dropped, not carried over to the new host.
    p->update("::other");
    EXPECT_EQ(p->getHostname(), "other");
    EXPECT_FALSE(p->hasPort());
    EXPECT_THROW(p->getPort(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_EQ(clone->getPort(), 8080);

    p->update("h:65535:extra");
    EXPECT_EQ(p->getPort(), 65535);
}

TEST(KivCLIRemoteOperationCallProperty, RefusedTextsChangeNothing) {
    for (const char* text : {"", ":", ":::"}) {
        EXPECT_THROW(KivCLIRemoteOperationCallProperty::createInstance("roc", text, false),
                     luzo::_rt::LuzoIllegalArgumentException)
            << text;
    }
    std::unique_ptr<KivCLIRemoteOperationCallProperty> p(
        KivCLIRemoteOperationCallProperty::createInstance("roc", "host:22", true));
    // 4294967318 is 4294967296 + 22, so cut to 32 bits it would pass as port 22, the very value
    // already stored.
    for (const char* text : {"other:65536", "other:-1", "other:4294967318"}) {
        EXPECT_THROW(p->update(text), luzo::_rt::LuzoIllegalArgumentException) << text;
        EXPECT_EQ(p->getHostname(), "host");
        EXPECT_EQ(p->getPort(), 22);
        EXPECT_TRUE(p->hasDefault());
    }
}

}  // namespace
