#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli/kivsync/kiv_cli_filters_property.h"
#include "cli/kivsync/kiv_cli_synchronize_configuration_properties.h"
#include "foundation/rt/exceptions.h"
#include "library/command/kiv_transfer_command_properties.h"
#include "testing/capture_output.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::_cli::kivsync::KivCLIFiltersProperty;
using _kiv::_cli::kivsync::KivCLISynchronizeConfigurationProperties;
using Configuration = KivCLISynchronizeConfigurationProperties;

std::unique_ptr<Configuration> fromOption(const std::string& text) {
    std::unique_ptr<Configuration> c(Configuration::createInstance());
    c->updateOption(text.c_str());
    return c;
}

TEST(KivsyncConfigurationKeys, RerunKeys) {
    struct Case {
        const char* line;
        int code;
        int32_t trials;
        uint32_t interval;
    };
    const std::vector<Case> cases = {
        {"AutoRerunTrials 3", 0, 3, 30},
        {"autoreruntrials 3", 0, 3, 30},
        {"AutoRerunTrials 3 4", 71, -1, 30},
        {"AutoRerunTrials", 71, -1, 30},
        {"AutoRerunTrials x", 54, -1, 30},
        {"AutoRerunTrials 3x", 54, -1, 30},
        {"AutoRerunTrialInterval soon", 54, -1, 30},
        {"AutoRerunTrials -2147483648", 0, INT32_MIN, 30},
        {"AutoRerunTrials 3000000000", 255, -1, 30},
        {"AutoRerunTrialInterval 4294967295", 0, -1, 4294967295u},
        {"AUTORERUNTRIALINTERVAL 0", 0, -1, 0},
        {"AutoRerunTrialInterval 4294967296", 54, -1, 30},
        {"AutoRerunTrialInterval -1", 54, -1, 30},
        {"AutoRerunTrialInterval 1 2", 71, -1, 30},
        {"AutoRerunTrial 3", 52, -1, 30},
        {"Include a b", 52, -1, 30},
        {"Include", 52, -1, 30},
    };
    for (const auto& c : cases) {
        const auto configuration = fromOption(c.line);
        EXPECT_EQ(configuration->getErrorCode(), c.code) << c.line;
        EXPECT_EQ(configuration->getAutoRerunTrials(), c.trials) << c.line;
        EXPECT_EQ(configuration->getAutoRerunTrialInterval(), c.interval) << c.line;
    }
    const auto names = Configuration::getOptionNames();
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[names.size() - 2], "AutoRerunTrials");
    EXPECT_EQ(names.back(), "AutoRerunTrialInterval");
}

class KivsyncConfigurationInclude : public kiv_testing::TempDirTest {
protected:
    std::unique_ptr<Configuration> parsed(const std::string& path) {
        std::unique_ptr<Configuration> c(Configuration::createInstance());
        c->parseConfiguration(path.c_str(), false, false, true);
        return c;
    }
};

TEST_F(KivsyncConfigurationInclude, ReadsIncludedFilesRelativeToTheIncludingOne) {
    tmp.write("sub/rerun.conf", "AutoRerunTrials 7\nInclude interval.conf\n");
    tmp.write("sub/interval.conf", "AutoRerunTrialInterval 5\n");
    const std::string top = tmp.write("top.conf", "Include sub/rerun.conf\nCompressLevel 3\n");
    const auto c = parsed(top);
    EXPECT_EQ(c->getErrorCode(), 0) << c->getErrorMessage();
    EXPECT_EQ(c->getAutoRerunTrials(), 7);
    EXPECT_EQ(c->getAutoRerunTrialInterval(), 5u);
    EXPECT_EQ(c->getCompressLevel(), 3);

    const auto missing = parsed(tmp.write("missing.conf", "Include nowhere.conf\n"));
    EXPECT_EQ(missing->getErrorCode(), 200);
}

TEST_F(KivsyncConfigurationInclude, FilesAlreadyBeingReadAreRefused) {
    const std::string self = tmp.write("self.conf", "AutoRerunTrials 2\nInclude self.conf\n");
    const auto direct = parsed(self);
    EXPECT_EQ(direct->getErrorCode(), 54);
    EXPECT_EQ(direct->getAutoRerunTrials(), 2);

    tmp.write("b.conf", "Include ./a.conf\n");
    const auto chain = parsed(tmp.write("a.conf", "Include b.conf\n"));
    EXPECT_EQ(chain->getErrorCode(), 54);

    // Distinct files, each including the next, deeper than the limit.
    for (int i = 0; i < 30; ++i) {
        tmp.write("deep" + std::to_string(i) + ".conf", "Include deep" + std::to_string(i + 1) + ".conf\n");
    }
    tmp.write("deep30.conf", "AutoRerunTrials 1\n");
    const auto deep = parsed(tmp.file("deep0.conf"));
    EXPECT_EQ(deep->getErrorCode(), 54);
    EXPECT_EQ(deep->getAutoRerunTrials(), -1);

    for (int i = 0; i < 10; ++i) {
        tmp.write("ok" + std::to_string(i) + ".conf", "Include ok" + std::to_string(i + 1) + ".conf\n");
    }
    tmp.write("ok10.conf", "AutoRerunTrials 1\n");
    const auto shallow = parsed(tmp.file("ok0.conf"));
    EXPECT_EQ(shallow->getErrorCode(), 0) << shallow->getErrorMessage();
    EXPECT_EQ(shallow->getAutoRerunTrials(), 1);
}

std::string dumpOf(const Configuration& c, int level) {
    kiv_testing::CaptureFd out(1);
    c.print(level);
    return out.finish();
}

TEST(KivsyncConfigurationDump, RerunLineFromLevelTwo) {
    std::unique_ptr<Configuration> c(Configuration::createInstance());
    const std::string unlimited = " AutoRerunTrials                  : unlimited (interval 30 secs)\n";
    EXPECT_NE(dumpOf(*c, 2).find(unlimited), std::string::npos);
    EXPECT_EQ(dumpOf(*c, 1).find("AutoRerunTrials"), std::string::npos);
    c->updateOption("AutoRerunTrials 0");
    EXPECT_NE(dumpOf(*c, 2).find(" AutoRerunTrials                  : 0 (interval 30 secs)\n"), std::string::npos);
    EXPECT_EQ(dumpOf(*c, 2).find("AutoRerunTrialInterval"), std::string::npos);
}

TEST(KivsyncConfigurationSetup, FillsTheTransferCommand) {
    std::unique_ptr<kiv::command::KivTransferCommandProperties> defaults(
        kiv::command::KivTransferCommandProperties::createInstance());
    std::unique_ptr<Configuration> plain(Configuration::createInstance());
    plain->validate();
    plain->setupCommandProperties(*defaults);
    EXPECT_TRUE(defaults->isUseProperCopyAndSync());
    EXPECT_EQ(defaults->getMaximumFileSizeToSend(), -1);
    EXPECT_EQ(defaults->getMaximumFileSizeToRecv(), -1);
    EXPECT_EQ(defaults->getStrictHostKeyChecking(), 2);
    EXPECT_GT(defaults->getNumberOfTransportCharacterEncodings(), 0u);
    EXPECT_GT(defaults->getNumberOfDigestMethods(), 0u);

    std::unique_ptr<Configuration> c(Configuration::createInstance());
    for (const char* line : {"MaxSendFileSize 8E", "MaxReceiveFileSize 1000",
                             "StrictHostKeyChecking no", "TransportCharEncoding UTF16 utf8", "CompressLevel 4",
                             "TransportTimeout 9", "WSSCipherList HIGH"}) {
        c->updateOption(line);
        ASSERT_EQ(c->getErrorCode(), 0) << line;
    }
    c->validate();
    std::unique_ptr<kiv::command::KivTransferCommandProperties> p(
        kiv::command::KivTransferCommandProperties::createInstance());
    c->setupCommandProperties(*p);
    EXPECT_EQ(p->getMaximumFileSizeToSend(), -1);
    EXPECT_EQ(p->getMaximumFileSizeToRecv(), 1000);
    EXPECT_EQ(p->getStrictHostKeyChecking(), 0);
    ASSERT_EQ(p->getNumberOfTransportCharacterEncodings(), 2u);
    EXPECT_EQ(p->getTransportCharacterEncoding(0), 2);
    EXPECT_EQ(p->getTransportCharacterEncoding(1), 1);
    EXPECT_EQ(p->getCompressLevel(), 4);
    EXPECT_EQ(p->getTransportTimeout(), 9u);
    EXPECT_EQ(p->getWebSocketCipherList(), "HIGH");
}

TEST(KivsyncFiltersProperty, KeepsRulesInOrder) {
    std::unique_ptr<KivCLIFiltersProperty> f(KivCLIFiltersProperty::createInstance("exclude", "exclude A", false));
    EXPECT_FALSE(f->hasDefault());
    f->addFilter("include B");
    std::unique_ptr<KivCLIFiltersProperty> copy(f->createClone());
    EXPECT_EQ(f->getNumberOfFilters(), 2u);
    EXPECT_EQ(f->getNextFilter(), "exclude A");
    EXPECT_EQ(f->getNextFilter(), "include B");
    EXPECT_FALSE(f->hasNextFilter());
    EXPECT_THROW(f->getNextFilter(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(f->update("x"), luzo::_rt::LuzoRuntimeException);
    f->clearFilters();
    EXPECT_EQ(f->getNumberOfFilters(), 0u);
    EXPECT_EQ(copy->getNumberOfFilters(), 2u);
    EXPECT_EQ(copy->getName(), "exclude");
    EXPECT_EQ(copy->getNextFilter(), "exclude A");
}

}  // namespace
