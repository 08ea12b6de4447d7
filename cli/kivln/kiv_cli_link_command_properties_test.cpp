#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/kivln/kiv_cli_link_command_properties.h"
#include "foundation/rt/exceptions.h"
#include "library/command/kiv_operation_command_properties.h"
#include "testing/capture_output.h"

namespace {

using _kiv::_cli::kivln::KivCLILinkCommandProperties;
using Options = KivCLILinkCommandProperties;

std::unique_ptr<Options> withOptions(const std::vector<std::pair<const char*, const char*>>& given) {
    std::unique_ptr<Options> options(Options::createInstance());
    for (const auto& [name, value] : given) options->update(name, value);
    return options;
}

TEST(KivlnOptions, TheLastOfTwoOpposedFlagsWins) {
    struct Case {
        std::vector<const char*> names;
        bool force, interactive, logical, physical;
    };
    const std::vector<Case> cases = {
        {{}, false, false, false, true},
        {{"force"}, true, false, false, true},
        {{"force", "interactive"}, false, true, false, true},
        {{"interactive", "force"}, true, false, false, true},
        {{"logical"}, false, false, true, false},
        {{"logical", "physical"}, false, false, false, true},
        {{"physical", "logical"}, false, false, true, false},
    };
    for (const auto& c : cases) {
        std::unique_ptr<Options> options(Options::createInstance());
        for (const char* name : c.names) options->update(name, nullptr);
        std::string label;
        for (const char* name : c.names) label += std::string(name) + " ";
        EXPECT_EQ(options->isForce(), c.force) << label;
        EXPECT_EQ(options->isInteractive(), c.interactive) << label;
        EXPECT_EQ(options->isLogical(), c.logical) << label;
        EXPECT_EQ(options->isPhysical(), c.physical) << label;
    }
    const auto options = withOptions({{"no-dereference", nullptr},
                                      {"symbolic", nullptr},
                                      {"symlink-target-expand-relative", nullptr},
                                      {"symlink-target-accept-expand-relative", nullptr}});
    EXPECT_TRUE(options->isNoDereference());
    EXPECT_TRUE(options->isSymbolic());
    EXPECT_TRUE(options->getSymlinkTargetExpandRelative());
    EXPECT_TRUE(options->getSymlinkTargetAcceptExpandRelative());
}

TEST(KivlnOptions, ServerHostAndPort) {
    struct Case {
        const char* name;
        const char* value;
        bool refused;
        uint16_t port;
    };
    const std::vector<Case> cases = {
        {"port", "2000", false, 2000},  {"remoteport", "65535", false, 65535}, {"port", "0", false, 0},
        {"port", "x", true, 0},         {"port", "12x", true, 0},               {"port", "", true, 0},
        {"port", "+80", false, 80},     {"port", "70000", true, 0},            {"port", "65536", true, 0},
        {"port", "-1", true, 0},        {"port", "4294967376", true, 0},        {"port", "99999999999999999999", true, 0},
    };
    for (const auto& c : cases) {
        std::unique_ptr<Options> options(Options::createInstance());
        if (c.refused) {
            EXPECT_THROW(options->update(c.name, c.value), luzo::_rt::LuzoIllegalArgumentException) << c.value;
            EXPECT_FALSE(options->hasRemotePort()) << c.value;
            continue;
        }
        options->update(c.name, c.value);
        EXPECT_EQ(options->getRemotePort(), c.port) << c.value;
    }

    std::unique_ptr<Options> options(Options::createInstance());
    EXPECT_FALSE(options->canApplyRemoteHost());
    EXPECT_EQ(options->getRemotePort(), options->getDefaultPort());
    options->update("host", "");
    EXPECT_TRUE(options->hasRemoteHost());
    EXPECT_FALSE(options->canApplyRemoteHost());
    options->update("remotehost", "h");
    EXPECT_EQ(options->getRemoteHost(), "h");
    EXPECT_TRUE(options->canApplyRemoteHost());
    EXPECT_THROW(options->update("host", nullptr), luzo::_rt::LuzoNullPointerException);
    EXPECT_THROW(options->update("port", nullptr), luzo::_rt::LuzoNullPointerException);
    EXPECT_THROW(options->update(nullptr, "x"), luzo::_rt::LuzoNullPointerException);
}

TEST(KivlnOptions, UnknownNamesAndCommonOptions) {
    std::unique_ptr<Options> options(Options::createInstance());
    // Names compare exactly; kivsync's options are not kivln's.
    for (const char* name : {"Force", "recursive", "-D", "", "access-hash-x"}) {
        EXPECT_THROW(options->update(name, nullptr), luzo::_rt::LuzoIllegalArgumentException) << name;
    }
    options->update("help", nullptr);
    options->update("help", nullptr);
    EXPECT_EQ(options->getHelpCount(), 2);
    options->update("run-host-benchmark-categories", "secure,disk");
    EXPECT_THROW(options->update("run-host-benchmark-categories", "cpu"), luzo::_rt::LuzoException);

    const auto names = Options::getOptionNames();
    const std::vector<std::string> tail(std::prev(names.end(), 8), names.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"force", "interactive", "no-dereference", "symbolic", "logical",
                                              "physical", "host", "port"}));
}

TEST(KivlnOptions, LongOptionTable) {
    const struct option* table = Options::getLongOptions();
    int count = 0;
    while (table[count].name != nullptr) ++count;
    EXPECT_EQ(count, 50);
    const std::string letters = "fiNsLPVh";
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(table[i].flag, nullptr);
        EXPECT_EQ(table[i].val, i < 8 ? letters[i] : 0) << table[i].name;
    }
    EXPECT_STREQ(table[49].name, "log-file");
    EXPECT_EQ(table[49].has_arg, required_argument);
    // The help texts leave these out, but the table keeps them.
    for (const char* hidden : {"remotehost", "remoteport", "configtest", "configfile", "logfile", "statlogfile", "udp"}) {
        bool found = false;
        for (int i = 0; i < count; ++i) found = found || std::string(table[i].name) == hidden;
        EXPECT_TRUE(found) << hidden;
    }
}

// Operands as the front end feeds them: every one but the last is a target.
struct Operands {
    std::vector<std::pair<const char*, const char*>> options;
    std::vector<std::string> operands;
};

std::unique_ptr<Options> loaded(const Operands& given) {
    auto options = withOptions(given.options);
    options->setupSourceList();
    for (size_t i = 0; i < given.operands.size(); ++i) {
        const bool allowHost = !options->canApplyRemoteHost();
        if (i + 1 == given.operands.size()) {
            options->setDestination(given.operands[i], allowHost);
        } else {
            options->addSource(given.operands[i], allowHost);
        }
    }
    if (options->getNumberOfSources() > 0 && options->hasDestination()) {
        if (options->getFirstSource().isRemote()) options->applySourceHostAndPort();
        if (options->canApplyRemoteHost()) options->applyRemoteHostAndPort();
    }
    return options;
}

TEST(KivlnOperands, HostAndPortCompletion) {
    struct Case {
        Operands given;
        std::string host;
        uint16_t port;  // 0: the default port
        std::vector<std::string> targets;
        std::string link;
    };
    const std::vector<Case> cases = {
        {{{}, {"srv:t1", ":t2", ":dir"}}, "srv", 0, {"t1", "t2"}, "dir"},
        {{{}, {"srv:2000:t1", ":dir"}}, "srv", 2000, {"t1"}, "dir"},
        {{{}, {"srv:t1", "srv:l"}}, "srv", 0, {"t1"}, "l"},
        {{{{"host", "srv"}}, {"t1", "link"}}, "srv", 0, {"t1"}, "link"},
        {{{{"host", "srv"}, {"port", "2000"}}, {"t1", "t2", "dir"}}, "srv", 2000, {"t1", "t2"}, "dir"},
        {{{{"host", "srv"}}, {":t1", ":link"}}, "srv", 0, {"t1"}, "link"},
    };
    for (const auto& c : cases) {
        const std::string label = c.given.operands.front() + " ... " + c.given.operands.back();
        const auto options = loaded(c.given);
        const uint16_t port = c.port == 0 ? options->getDefaultPort() : c.port;
        kiv::command::KivLinkCommandProperties* raw = kiv::command::KivLinkCommandProperties::createInstance();
        std::unique_ptr<kiv::command::KivLinkCommandProperties> properties(raw);
        options->setupCommandProperties(*properties);
        EXPECT_EQ(properties->getHost(), c.host) << label;
        EXPECT_EQ(properties->getPort(), port) << label;
        ASSERT_EQ(properties->getNumberOfTargets(), c.targets.size()) << label;
        for (size_t i = 0; i < c.targets.size(); ++i) EXPECT_EQ(properties->getTarget(i), c.targets[i]) << label;
        EXPECT_EQ(properties->getLinkNameOrDirectory(), c.link) << label;
    }
}

TEST(KivlnOperands, RefusedOperands) {
    // The link name without ':' after a remote first target, or on another server.
    for (const Operands& given : {Operands{{}, {"srv:t1", "dir"}}, Operands{{}, {"srv:t1", "other:l"}},
                                  Operands{{}, {"srv:t1", "LOCAL:l"}}}) {
        EXPECT_THROW(loaded(given), luzo::_rt::LuzoException) << given.operands.back();
    }
    // A user name is taken from the first target only.
    EXPECT_THROW(loaded({{}, {"srv:t1", "u@srv:l"}}), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(loaded({{}, {"u@srv:t1", "v@srv:t2", ":l"}}), luzo::_rt::LuzoIllegalArgumentException);
    const auto options = loaded({{}, {"u@srv:t1", ":l"}});
    EXPECT_EQ(options->getUsername(), "u");
}

TEST(KivlnOperands, CommandSetupRefusals) {
    struct Case {
        Operands given;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{{}, {"l"}}, "No path specified is found."},
        {{{}, {"LOCAL:a", ":l"}}, "The target path is not remote."},
        {{{}, {"a", "b"}}, "The target path is not remote."},
    };
    for (const auto& c : cases) {
        const auto options = loaded(c.given);
        std::unique_ptr<kiv::command::KivLinkCommandProperties> properties(
            kiv::command::KivLinkCommandProperties::createInstance());
        try {
            options->setupCommandProperties(*properties);
            ADD_FAILURE() << c.message;
        } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
            EXPECT_EQ(e.getMessages(), c.message);
        }
    }
    // Accessors of operands that were never set up are an illegal state.
    std::unique_ptr<Options> options(Options::createInstance());
    EXPECT_THROW(options->getNumberOfSources(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(options->addSource("srv:t", true), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(options->getDestination(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(options->applyRemoteHostAndPort(), luzo::_rt::LuzoIllegalStateException);
}

TEST(KivlnOperands, FlagsAndSessionOptionsReachTheCommand) {
    const auto options = loaded({{{"interactive", nullptr},
                                  {"no-dereference", nullptr},
                                  {"symbolic", nullptr},
                                  {"logical", nullptr},
                                  {"user", "alice"},
                                  {"kiv-out", "out.rec"},
                                  {"no-earlier-serv-compat", nullptr},
                                  {"symlink-target-accept-expand-relative", nullptr}},
                                 {"srv:t1", ":l"}});
    std::unique_ptr<kiv::command::KivLinkCommandProperties> properties(
        kiv::command::KivLinkCommandProperties::createInstance());
    options->setupCommandProperties(*properties);
    EXPECT_FALSE(properties->isForce());
    EXPECT_TRUE(properties->isInteractive());
    EXPECT_TRUE(properties->isNoDereference());
    EXPECT_TRUE(properties->isSymbolic());
    EXPECT_TRUE(properties->isLogical());
    EXPECT_FALSE(properties->isPhysical());
    EXPECT_FALSE(properties->getSymlinkTargetExpandRelativeToAbsolute());
    EXPECT_TRUE(properties->getSymlinkTargetAcceptExpandRelativeToAbsolute());
    EXPECT_EQ(properties->getUsername(), "alice");
}

std::string dumped(const Operands& given, int count) {
    auto options = loaded(given);
    for (int i = 0; i < count; ++i) options->update("config-test", nullptr);
    kiv_testing::CaptureStdio io;
    options->print("");
    io.finish();
    return io.out;
}

TEST(KivlnDump, OptionLinesByConfigTestCount) {
    const std::string none = dumped({{}, {"srv:t1", ":l"}}, 0);
    EXPECT_EQ(none.rfind("-- [Command Options] ---", 0), 0u) << none;
    EXPECT_EQ(none.find("-- [Targets]"), std::string::npos);

    const std::string one = dumped({{}, {"srv:t1", ":t2", ":l"}}, 1);
    EXPECT_NE(one.find("-- [Targets] ---------------------------------------------------------------\n"
                       " srv:874:t1\n srv:874:t2\n"
                       "-- [Link Name or Directory] ------------------------------------------------\n"
                       " srv:874:l\n"
                       "-- [Command Options] -------------------------------------------------------\n"
                       " force          : disable\n"
                       " interactive    : disable\n"
                       " no-dereference : disable\n"
                       " symbolic       : disable\n"
                       " logical        : disable\n"
                       " physical       : enable (implicit)\n"
                       " host           : -\n"
                       " port           : -\n"),
              std::string::npos)
        << one;
    EXPECT_EQ(one.find("symlink-target"), std::string::npos);

    const std::string three = dumped({{{"physical", nullptr}, {"host", "srv"}, {"port", "2000"}}, {"t1", "l"}}, 3);
    EXPECT_NE(three.find(" physical       : enable\n host           : srv\n port           : 2000\n"
                         " symlink-target-expand-relative : disable\n"
                         " symlink-target-accept-expand-relative : disable\n"),
              std::string::npos)
        << three;
}

TEST(KivlnHelp, ShortAndLongTexts) {
    const std::string& shortText = Options::getHelpText(false);
    const std::string& longText = Options::getHelpText(true);
    EXPECT_EQ(shortText.rfind("Usage: kivln [OPTION]... [USER@]HOST[:PORT]:TARGET :LINK_NAME\n", 0), 0u);
    const std::string last = "Please type '-hh' for more details of transport options and other options.\n";
    ASSERT_GE(shortText.size(), last.size());
    EXPECT_EQ(shortText.substr(shortText.size() - last.size()), last);
    size_t lines = 0;
    for (char c : shortText) lines += c == '\n';
    EXPECT_EQ(lines, 22u);
    // The long text keeps the first 21 lines and goes on from there.
    const std::string common = shortText.substr(0, shortText.size() - last.size());
    EXPECT_EQ(longText.rfind(common + "  --symlink-target-expand-relative\n", 0), 0u);
    EXPECT_NE(longText.find("  --run-host-benchmark-categories\tcategories of the benchmark\n"), std::string::npos);
    EXPECT_NE(longText.find("\nQwTP options:                         \n"), std::string::npos);
    const std::string end = "  --no-earlier-serv-compat    Don't try earlier server compatibility\n";
    EXPECT_EQ(longText.substr(longText.size() - end.size()), end);
    for (const char* hidden : {"--remotehost", "--remoteport", "--configtest", "--configfile", "--logfile",
                               "--statlogfile", "--log-file", "--udp", "-I,", "-B,"}) {
        EXPECT_EQ(longText.find(hidden), std::string::npos) << hidden;
    }
}

}  // namespace
