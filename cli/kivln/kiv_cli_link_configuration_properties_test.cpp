/*
 * Parses small configuration files written to a temporary directory and looks at the values, error
 * codes and command properties that result. Each case goes through parsed(), which builds a new
 * object, so no setting carries over from one file to the next. A bad line does not throw out of
 * the parse: it is read back afterwards from getErrorCode.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cli/kivln/kiv_cli_link_configuration_properties.h"
#include "foundation/rt/exceptions.h"
#include "library/command/kiv_operation_command_properties.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::_cli::kivln::KivCLILinkConfigurationProperties;
using Configuration = KivCLILinkConfigurationProperties;

class KivlnConfiguration : public kiv_testing::TempDirTest {
protected:
    // The object is returned even when the parse failed, so the caller must look at getErrorCode
    // before relying on a value.
    std::unique_ptr<Configuration> parsed(const std::string& path) {
        std::unique_ptr<Configuration> c(Configuration::createInstance());
        c->parseConfiguration(path.c_str(), false, false, true);
        return c;
    }
};

TEST_F(KivlnConfiguration, IncludeReadsTheFileAtOnce) {
    tmp.write("sub/inner.conf", "CompressLevel 3\n");
    // The line after the Include wins over the included one.
    const std::string top = tmp.write("top.conf", "CompressLevel 7\nInclude sub/inner.conf\n");
    auto c = parsed(top);
    EXPECT_EQ(c->getErrorCode(), 0) << c->getErrorMessage();
    EXPECT_EQ(c->getCompressLevel(), 3);

    const std::string later = tmp.write("later.conf", "Include sub/inner.conf\nCompressLevel 7\n");
    c = parsed(later);
    EXPECT_EQ(c->getErrorCode(), 0) << c->getErrorMessage();
    EXPECT_EQ(c->getCompressLevel(), 7);
}

TEST_F(KivlnConfiguration, RefusedLines) {
    tmp.write("self.conf", "Include self.conf\n");
    tmp.write("a.conf", "Include b.conf\n");
    tmp.write("b.conf", "Include a.conf\n");
    // Builds a chain in which d0 includes d1 and so on up to d19, which includes d20. That makes
    // 21 files without any loop, so the refusal of d0.conf comes from depth alone.
    for (int i = 0; i < 20; ++i) {
        tmp.write("d" + std::to_string(i) + ".conf", "Include d" + std::to_string(i + 1) + ".conf\n");
    }
    tmp.write("d20.conf", "CompressLevel 1\n");
    struct Case {
        std::string file;
        std::string text;
        int code;
    };
    const std::vector<Case> cases = {
        {"two.conf", "Include a b\n", 52},
        {"none.conf", "Include\n", 52},
        {"unknown.conf", "AutoRerunTrials 3\n", 52},
        {"missing.conf", "Include nowhere.conf\n", 200},
        {"", "", 54},  // self.conf
        {"", "", 54},  // a.conf -> b.conf -> a.conf
        {"", "", 54},  // d0.conf: 21 files deep
    };
    const std::vector<std::string> existing = {"self.conf", "a.conf", "d0.conf"};
    // Advances only on rows with an empty file name, so those rows must stay in the order of the
    // names in existing: three rows, three names.
    size_t next = 0;
    for (const auto& c : cases) {
        const std::string path = c.file.empty() ? tmp.file(existing[next++]) : tmp.write(c.file, c.text);
        const auto configuration = parsed(path);
        EXPECT_EQ(configuration->getErrorCode(), c.code) << path;
    }
    std::unique_ptr<Configuration> c(Configuration::createInstance());
    // A null key is an error of the calling code and throws, unlike a bad line in a file, which
    // ends as an error code.
    EXPECT_THROW(c->update(nullptr, nullptr), luzo::_rt::LuzoNullPointerException);
}

TEST_F(KivlnConfiguration, SessionSettingsReachTheCommand) {
    {
        const auto configuration = parsed(tmp.write("enc.conf", "TransportCharEncoding UTF8 utf16 UTF32 US-ASCII\n"));
        ASSERT_EQ(configuration->getErrorCode(), 0) << configuration->getErrorMessage();
        std::unique_ptr<kiv::command::KivLinkCommandProperties> properties(
            kiv::command::KivLinkCommandProperties::createInstance());
        configuration->setupCommandProperties(*properties);
        ASSERT_EQ(properties->getNumberOfTransportCharacterEncodings(), 4u);
        for (uint64_t i = 0; i < 4; ++i) {
            // The order of the line is kept and case does not matter: UTF8 is expected as 1, utf16
            // as 2, UTF32 as 3 and US-ASCII as 4.
            EXPECT_EQ(properties->getTransportCharacterEncoding(i), static_cast<int32_t>(i + 1));
        }
    }
}

}  // namespace
