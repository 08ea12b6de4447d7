#include "library/terminal/kiv_terminal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "library/terminal/kiv_terminal_exception.h"
#include "library/terminal/kiv_terminal_spi_doubles_test.h"
#include "runtime/log_recorder_test.h"

namespace {

using namespace kiv::terminal;
using kiv_runtime_testing::LogRecorder;
using kiv_terminal_testing::CallLog;

// A terminal as a provider-backed subclass would make it.
class TestTerminal : public KivTerminal {
public:
    explicit TestTerminal(kiv::_spi::KivTerminalSpi* spi = nullptr) : KivTerminal(spi) {}
};

// One "Internal error." line naming the terminal, then the runtime exception naming it.
void expectInternalError(const std::function<void()>& call, const std::string& what) {
    LogRecorder log;
    try {
        call();
        ADD_FAILURE() << what << ": no exception";
    } catch (const luzo::_rt::LuzoRuntimeException& e) {
        EXPECT_EQ(typeid(e), typeid(luzo::_rt::LuzoRuntimeException)) << what;
        EXPECT_EQ(e.getClazzName(), "kiv::terminal::KivTerminal") << what;
        EXPECT_EQ(e.getMessage(), "") << what;
        EXPECT_NE(std::string(e.what()).find("kiv::terminal::KivTerminal"), std::string::npos) << what;
    }
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u) << what;
    EXPECT_EQ(lines[0].message, "Internal error.") << what;
    EXPECT_EQ(lines[0].component, "kiv::terminal::KivTerminal") << what;
}

TEST(KivTerminal, CreatingAndConnectingAlwaysFail) {
    std::unique_ptr<KivTerminalProperties> fresh(KivTerminalProperties::createInstance());
    std::unique_ptr<KivTerminalProperties> filled(KivTerminalProperties::createInstance());
    filled->setApplicationName("app");
    filled->setOutputLogging(true, "/tmp/never");
    expectInternalError([&] { KivTerminal::createInstance(*fresh); }, "createInstance of new settings");
    expectInternalError([&] { KivTerminal::createInstance(*filled); }, "createInstance of filled settings");

    std::unique_ptr<KivTerminalConnectProperties> connect(KivTerminalConnectProperties::createInstance());
    connect->setHost("127.0.0.1", 1);
    CallLog calls;
    kiv_terminal_testing::RecordingTerminalSpi spi(&calls);
    TestTerminal without;
    TestTerminal with(&spi);
    for (TestTerminal* terminal : {&without, &with}) {
        expectInternalError(
            [&] {
                terminal->connect(*connect, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr);
            },
            terminal == &with ? "connect with a provider" : "connect without a provider");
    }
    EXPECT_TRUE(calls.empty());
}

TEST(KivTerminal, WithoutProvider) {
    TestTerminal terminal;
    EXPECT_FALSE(terminal.isWorking());
    terminal.close();
    terminal.onAbort(0x9FFD);
    terminal.updateBandwidthManagement(1, 2, 3, 4);
    std::unique_ptr<KivTerminalRemoveOperationProperties> settings(
        KivTerminalRemoveOperationProperties::createInstance());
    const std::vector<std::pair<std::string, std::function<void()>>> raising = {
        {"getExitCode", [&] { terminal.getExitCode(); }},
        {"getReason", [&] { terminal.getReason(); }},
        {"abort", [&] { terminal.abort(0x9FFD); }},
        {"createOperation", [&] { delete terminal.createOperation(*settings); }},
    };
    for (const auto& [name, call] : raising) {
        try {
            call();
            ADD_FAILURE() << name << ": no exception";
        } catch (const luzo::_rt::LuzoIllegalStateException& e) {
            EXPECT_EQ(e.getClazzName(), "kiv::terminal::KivTerminal") << name;
        }
    }
}

TEST(KivTerminal, ForwardsToItsProviderAndLeavesItAlone) {
    CallLog calls;
    auto spi = std::make_unique<kiv_terminal_testing::RecordingTerminalSpi>(&calls);
    bool operationDeleted = false;
    CallLog operationCalls;
    spi->operation = new KivTerminalLinkOperation(
        new kiv_terminal_testing::RecordingLinkSpi(&operationCalls, &operationDeleted));
    std::unique_ptr<KivTerminalLinkOperationProperties> settings(KivTerminalLinkOperationProperties::createInstance());
    {
        TestTerminal terminal(spi.get());
        EXPECT_TRUE(terminal.isWorking());
        terminal.close();
        EXPECT_EQ(terminal.getExitCode(), kiv_terminal_testing::EXIT_CODE);
        EXPECT_EQ(terminal.getReason(), kiv_terminal_testing::REASON);
        terminal.onAbort(0x9FFD);
        terminal.abort(0x9FFE);
        terminal.updateBandwidthManagement(-1, 0, INT64_MAX, INT64_MIN);
        std::unique_ptr<KivTerminalOperation> operation(terminal.createOperation(*settings));
        EXPECT_EQ(operation.get(), spi->operation);
        operation.reset();
        EXPECT_TRUE(operationDeleted);
    }
    const CallLog expected = {
        "isWorking",
        "close",
        "getExitCode",
        "getReason",
        "onAbort 9FFD",
        "abort 9FFE",
        "updateBandwidthManagement -1 0 9223372036854775807 -9223372036854775808",
        "createOperation " + kiv_terminal_testing::describe(settings.get()),
    };
    EXPECT_EQ(calls, expected);
    // The provider outlives the terminal: it is not the terminal's to delete.
    calls.clear();
    spi->close();
    EXPECT_EQ(calls, CallLog{"close"});
}

// Both terminal exceptions, by every constructor: the exit code and reason they were given, their
// type name first in what(), and copies, assignments and clones that keep all of it.
template <class E>
void checkTerminalException(const char* typeName) {
    SCOPED_TRACE(typeName);
    const luzo::_rt::LuzoIllegalArgumentException cause("cause::Clazz", 9, "bad value");
    struct Made {
        std::string name;
        E exception;
        std::string message;
        bool caused;
    };
    const std::vector<Made> made = {
        {"class and line", E("c", 1, 71, 0xB001), "", false},
        {"with cause", E("c", 1, &cause, 71, 0xB001), "", true},
        {"with message", E("c", 1, std::string("went wrong"), 71, 0xB001), "went wrong", false},
        {"with message and cause", E("c", 1, std::string("went wrong"), &cause, 71, 0xB001), "went wrong", true},
    };
    const std::string prefix = std::string(typeName) + " @ c:L1";
    for (const Made& m : made) {
        SCOPED_TRACE(m.name);
        const E& e = m.exception;
        EXPECT_EQ(e.getExitCode(), 71);
        EXPECT_EQ(e.getReason(), 0xB001);
        EXPECT_EQ(e.getClazzName(), "c");
        EXPECT_EQ(e.getLineNumber(), 1);
        EXPECT_EQ(e.getMessage(), m.message);
        EXPECT_EQ(e.hasCause(), m.caused);
        const std::string what = e.what();
        EXPECT_EQ(what.rfind(prefix, 0), 0u) << what;
        EXPECT_EQ(what.find("luzo::_rt::LuzoIllegalArgumentException @ cause::Clazz:L9") != std::string::npos,
                  m.caused)
            << what;

        const E copied(e);
        E assigned;
        EXPECT_EQ(assigned.getExitCode(), 0);
        EXPECT_EQ(assigned.getReason(), 0);
        assigned = e;
        std::unique_ptr<luzo::_rt::LuzoException> cloned(e.createClone());
        ASSERT_NE(cloned, nullptr);
        const E* clone = dynamic_cast<const E*>(cloned.get());
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(typeid(*clone), typeid(E));
        for (const E* other : std::vector<const E*>{&copied, &assigned, clone}) {
            EXPECT_EQ(other->getExitCode(), 71);
            EXPECT_EQ(other->getReason(), 0xB001);
            EXPECT_EQ(std::string(other->what()), what);
            EXPECT_EQ(other->hasCause(), m.caused);
        }
    }
    const E empty;
    EXPECT_EQ(empty.getExitCode(), 0);
    EXPECT_EQ(empty.getReason(), 0);
    EXPECT_EQ(std::string(empty.what()).rfind(typeName, 0), 0u);
}

TEST(KivTerminalException, CarriesExitCodeAndReasonThroughCopies) {
    checkTerminalException<KivTerminalException>("kiv::terminal::KivTerminalException");
    static_assert(std::is_base_of_v<_kiv::_rt::KivException, KivTerminalException>);
}

TEST(KivTerminalIOException, CarriesExitCodeAndReasonThroughCopies) {
    checkTerminalException<KivTerminalIOException>("kiv::terminal::KivTerminalIOException");
    static_assert(std::is_base_of_v<luzo::io::LuzoIOException, KivTerminalIOException>);
    const KivTerminalIOException e("c", 1, std::string("m"), 73, 0xBFFC);
    EXPECT_EQ(e.getErrno(), 0);
    std::unique_ptr<KivTerminalIOException> clone(e.createClone());
    EXPECT_EQ(clone->getErrno(), 0);
    // Caught as an input/output failure, it still answers its own values.
    try {
        throw KivTerminalIOException("c", 2, 71, 0xB002);
    } catch (const luzo::io::LuzoIOException& caught) {
        const auto* terminal = dynamic_cast<const KivTerminalIOException*>(&caught);
        ASSERT_NE(terminal, nullptr);
        EXPECT_EQ(terminal->getReason(), 0xB002);
    }
}

}  // namespace
