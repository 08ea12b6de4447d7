#include "protocol/session/kivp_session_channel_default_handler.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/log/luzo_log.h"
#include "protocol/session/kivp_session_channel_double_test.h"

namespace {

using _kiv::proto::KivpSessionChannelDefaultHandler;
using kiv_testing::TestChannel;

// Keeps the plain and the verbose log lines apart.
class SplitLogCapture {
public:
    SplitLogCapture() {
        std::lock_guard<std::mutex> lock(mutex());
        plain().clear();
        verbose().clear();
        active() = true;
        static const LUZOLogging plainTable = {&recordPlain, &recordPlain, &recordPlain, &recordPlain, &recordPlain,
                                               &recordPlain, &recordPlain, &recordPlain, &recordPlain};
        static const LUZOLogging verboseTable = {&recordVerbose, &recordVerbose, &recordVerbose,
                                                 &recordVerbose, &recordVerbose, &recordVerbose,
                                                 &recordVerbose, &recordVerbose, &recordVerbose};
        LUZOLogSetCallbackLogging(&plainTable);
        LUZOLogSetVerboseCallbackLogging(&verboseTable);
        LUZOLogSetLevel(LUZO_LOG_LEVEL_TRACE);
        LUZOLogSetVerboseLevel(LUZO_LOG_LEVEL_TRACE);
        LUZOLogEnableVerbose();
    }
    ~SplitLogCapture() {
        LUZOLogDisableVerbose();
        std::lock_guard<std::mutex> lock(mutex());
        active() = false;
    }
    std::vector<std::string> plainLines() const {
        std::lock_guard<std::mutex> lock(mutex());
        return plain();
    }
    std::vector<std::string> verboseLines() const {
        std::lock_guard<std::mutex> lock(mutex());
        return verbose();
    }

private:
    static void recordPlain(const char*, intptr_t, int32_t, const char* message, uint8_t) {
        std::lock_guard<std::mutex> lock(mutex());
        if (active() && message != nullptr) {
            plain().emplace_back(message);
        }
    }
    static void recordVerbose(const char*, intptr_t, int32_t, const char* message, uint8_t) {
        std::lock_guard<std::mutex> lock(mutex());
        if (active() && message != nullptr) {
            verbose().emplace_back(message);
        }
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    // Plain data, so that lines logged while the program exits find it still there.
    static bool& active() {
        static bool on = false;
        return on;
    }
    static std::vector<std::string>& plain() {
        static std::vector<std::string> v;
        return v;
    }
    static std::vector<std::string>& verbose() {
        static std::vector<std::string> v;
        return v;
    }
};

class KivpSessionChannelDefaultHandlerTest : public ::testing::Test {
protected:
    void SetUp() override { kiv_testing::channelDoubleStatistics = {}; }
    void TearDown() override { kiv_testing::channelDoubleStatistics = {}; }

    std::unique_ptr<KivpSessionChannelDefaultHandler> handler {KivpSessionChannelDefaultHandler::createInstance()};
};

TEST_F(KivpSessionChannelDefaultHandlerTest, NeverBindsATransport) {
    TestChannel primary(0, true, false);
    TestChannel secondary(3, false, false);
    EXPECT_FALSE(handler->canBindTransport(primary, 874, true, false, 0, false, false));
    EXPECT_FALSE(handler->canBindTransport(secondary, 874, false, true, 65520, false, false));
}

TEST_F(KivpSessionChannelDefaultHandlerTest, LinesGoToTheirSwitch) {
    struct Case {
        const char* name;
        std::function<void(KivpSessionChannelDefaultHandler&)> call;
        std::string line;  // empty: no line at all
        bool verbose;
    };
    TestChannel primary(0, true, false);
    TestChannel secondary(2, false, false);
    const luzo::_rt::LuzoException failure("test", 1, "ignored");
    const std::vector<Case> cases = {
        {"option loaded", [](auto& h) { h.onSecondaryChannelOptionLoaded(1, 874, true, false, 0, false, false, "h"); },
         "on_sch_loaded opts[1, ports[874, tcp[1], qwtp[0, 0], wss[0], ws[0]], hostname[h]].", false},
        {"authenticated", [](auto& h) { h.onAuthenticateCompleted("alice"); },
         "Authentication completed (username=alice).", true},
        {"session id", [](auto& h) { h.onSessionIdLoaded(128, nullptr); }, "SESS_ID loaded (length=128).", true},
        {"registered secondary",
         [&](auto& h) { h.onSecondaryChannelRegistered(secondary, 875, false, true, 65521, false, false, "x"); },
         "on_sch_registered ch[2, ports[875, tcp[0], qwtp[1, 65521], wss[0], ws[0]], hostname[x]].", false},
        {"registered primary",
         [&](auto& h) { h.onSecondaryChannelRegistered(primary, 875, false, true, 65521, false, false, "x"); }, "",
         false},
        {"connected", [&](auto& h) { h.onConnected(primary, 7, -1, -1); },
         "on_connected ch[0, primary=1, socket[tcp=7, qwtp=-1, ws/wss=-1]].", true},
        {"connect failed", [&](auto& h) { h.onConnectFailed(secondary, failure); },
         "on_connect_failed ch[2, primary=0] connect failed.", false},
        {"bound", [&](auto& h) { h.onTransportBound(secondary, 874, true, false, 0, true, false); },
         "on_transport_bound ch[2, primary=0, ports[874, tcp[1], qwtp[0, 0], wss[1], ws[0]].", true},
        {"bandwidth", [&](auto& h) { h.onBandwidthManagementSet(primary, 1000000, -1, true, false); },
         "on_bwmgt_set ch[0, primary=1, bwmgt=[send=1000000 bps, recv=-1 bps, loadManager=1, disabled=0]].", true},
        {"statistics empty", [&](auto& h) { h.onTransportStatisticsRecordingSetup(primary, ""); }, "", true},
        {"statistics", [&](auto& h) { h.onTransportStatisticsRecordingSetup(primary, "transport.tcp"); },
         "on_transport_stat_recording_setup ch[0, primary=1, transport.tcp].", true},
        {"target throughput", [&](auto& h) { h.onTargetThroughputModified(primary, 5); }, "", false},
        {"congestion", [&](auto& h) { h.onQwtpCongCtrlModified(secondary, "cubic"); },
         "on_qwtp_cong_ctrl_modified ch[2, primary=0, mode=cubic].", false},
        {"timeout", [&](auto& h) { h.onTransportTimeoutSet(primary, 60); },
         "on_transport_timeout_set ch[0, primary=1, timeout=60].", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SplitLogCapture capture;
        c.call(*handler);
        const std::vector<std::string> plain = capture.plainLines();
        const std::vector<std::string> verbose = capture.verboseLines();
        if (c.line.empty()) {
            EXPECT_TRUE(plain.empty());
            EXPECT_TRUE(verbose.empty());
            continue;
        }
        EXPECT_EQ(c.verbose ? verbose : plain, std::vector<std::string> {c.line});
        EXPECT_TRUE((c.verbose ? plain : verbose).empty());
    }
}

TEST_F(KivpSessionChannelDefaultHandlerTest, StartedAndShuttingDownNameTheTransport) {
    struct Case {
        bool connected;
        int socket;
        bool loopback;
        std::string kind;
    };
    const std::vector<Case> cases = {
        {true, 9, false, "tcp[9]"},
        {true, -1, false, "unknown[-1]"},
        {false, -1, true, "llb[-1]"},
        {false, -1, false, "unknown[-1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        kiv_testing::channelDoubleStatistics = {c.connected, c.socket, true, 1500.0F};
        TestChannel channel(0, true, c.loopback);
        SplitLogCapture capture;
        handler->onStarted(channel);
        handler->onShuttingDown(channel);
        const std::vector<std::string> plain = capture.plainLines();
        ASSERT_EQ(plain.size(), 2U);
        EXPECT_EQ(plain[0], "on_started ready ch[0, primary=1, " + c.kind +
                                ", message[header=1, content=1], encryption=1, compression=0].");
        EXPECT_EQ(plain[1], "on_shutting_down terminated ch[0, primary=1, " + c.kind +
                                ", message[header=1, content=1 [send=1500.000000 bps, encryption=0.000000 bps, "
                                "compression=0.000000 bps]].");
    }
}

TEST_F(KivpSessionChannelDefaultHandlerTest, IsNeverHandedToAnotherProcess) {
    EXPECT_THROW(handler->exportViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
    EXPECT_THROW(handler->importViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
}

}  // namespace
