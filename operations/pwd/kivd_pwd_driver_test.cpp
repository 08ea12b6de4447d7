// Both halves of the working-directory operation against recording adapters: what the client
// prints, what the serving side sends for each flag, and the aborts.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "operations/pwd/kivd_pwd_initiator.h"
#include "operations/pwd/kivd_pwd_loader.h"
#include "operations/pwd/kivd_pwd_responder.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "testing/capture_output.h"
#include "testing/kivp_synthetic_clock.h"
#include "testing/operations/pwd/kivd_pwd_test_support.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::driver::pwd::KivdPrintWorkingDirectoryEvent;
using _kiv::driver::pwd::KivdPrintWorkingDirectoryInitiator;
using _kiv::driver::pwd::KivdPrintWorkingDirectoryResponder;
using _kiv::driver::pwd::KivdPrintWorkingDirectoryText;
using kivd_pwd_test::PwdSettings;
using kivd_pwd_test::SentText;
using kivd_pwd_test::SessionManager;
using ClientEnds = kivd_text_test::Ends<_kiv::driver::pwd::responder::KivdrPrintWorkingDirectoryEventListener,
                                        KivdPrintWorkingDirectoryEvent>;

// Loads the client half against a recording adapter. The tests call its notify methods as the
// session would and compare what lands on standard output.
class PwdResponderTest : public ::testing::Test {
protected:
    void load() {
        auto* sessionManager = new SessionManager(PwdSettings());
        responder.reset(KivdPrintWorkingDirectoryResponder::load(sessionManager, node, nullptr));
        // Fetched after load, because the half binds its adapter during _setup. Each further load
        // replaces the pointer.
        adapter = sessionManager->responderAdapter;
        responder->setEventListener(&ends);
    }
    void text(const std::string& t) {
        // The record is freed when this helper returns, so the receiver must not hold on to the
        // pointer.
        std::unique_ptr<KivdPrintWorkingDirectoryText> record(KivdPrintWorkingDirectoryText::createInstance(1, t));
        responder->notifyText(record.get());
    }
    void TearDown() override {
        // Skips tests that have already unloaded the half or reset the pointer.
        if (responder && responder->getManager().isLoaded()) {
            responder->unload();
        }
    }

    _kiv::node::KivnInitiatorProperties node;
    std::unique_ptr<KivdPrintWorkingDirectoryResponder> responder;
    kivd_pwd_test::ResponderAdapter* adapter = nullptr;
    ClientEnds ends;
};

// Each text is printed with a newline and the end of the texts adds an empty line: "/srv/work"
// gives "/srv/work\n\n", and no text at all gives just "\n".
TEST_F(PwdResponderTest, PrintsTheTextThenAnEmptyLine) {
    const struct {
        const char* name;
        std::vector<std::string> texts;
        int moduleFinished;  // 0: the FIN ends the texts
        std::string printed;
    } cases[] = {
        {"one text then the fin", {"/srv/work"}, 0, "/srv/work\n\n"},
        {"the fin without text", {}, 0, "\n"},
        {"module 1 of the server finished", {"/w"}, 1, "/w\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load();
        // Descriptor 1 is standard output. The capture begins before the receiver starts, so that
        // no output slips past it.
        kiv_testing::CaptureFd out(1);
        responder->start();
        for (const std::string& t : c.texts) {
            text(t);
        }
        if (c.moduleFinished != 0) {
            // Module 2 is merely logged; it is module 1 after it that ends the texts, with no FIN
            // from the peer.
            responder->notifyRequestModuleFinished(2);
            responder->notifyRequestModuleFinished(static_cast<uint8_t>(c.moduleFinished));
        } else {
            responder->notifyRequest(true);
        }
        ASSERT_TRUE(adapter->waitClosed());
        // Unloading joins the receiver, so nothing is still being written when the output is
        // compared.
        responder->unload();
        EXPECT_EQ(out.finish(), c.printed);
        responder.reset();
    }
}

TEST_F(PwdResponderTest, AnAbortBeforeTheFinPrintsNoEmptyLine) {
    load();
    kiv_testing::CaptureFd out(1);
    text("/w");
    // The abort comes before start, so the receiver finds it on its first pass with "/w" still
    // queued. Starting first would leave it to chance which of the two is seen.
    EXPECT_TRUE(responder->abort(0xA001, false));
    responder->start();
    ASSERT_TRUE(adapter->waitClosed());
    responder->unload();
    EXPECT_EQ(out.finish(), "") << "the aborted module prints nothing, not even the queued text";
    EXPECT_EQ(responder->getManager().getReasonAborting(), 0xA001);
}

// A sender blocked on a full queue must be let go by an abort, or the session's thread would hang
// in notifyText.
TEST_F(PwdResponderTest, AFullQueueWithAnAbortedManagerReleasesNotifyText) {
    kiv_testing::KivpSyntheticClock clock;
    load();
    // These 65536 characters fill the queue, and as the receiver is not started nothing drains it.
    // The next text therefore has to wait.
    text(std::string(0x10000, 'p'));
    std::atomic<bool> waiting {false};
    // The hook runs inside the wait, so the flag proves that the second thread is really blocked
    // before the abort is sent.
    clock.setWaitHook([&] {
        waiting = true;
        std::this_thread::yield();
    });
    std::thread receiver([&] { text("/dropped"); });
    while (!waiting.load()) {
        std::this_thread::yield();
    }
    EXPECT_TRUE(responder->abort(0xBFFB, false));
    // Returns only if notifyText gave up its wait; otherwise the test would hang here.
    receiver.join();
    // The hook refers to the local flag, so it is taken out before that goes out of scope.
    clock.setWaitHook(nullptr);
    for (long long wait : clock.waits()) {
        // Every retry waits for the same length; the wait does not grow.
        EXPECT_EQ(wait, 64000);
    }
    // The abort is kept as the aborting reason alone, while the plain reason stays 0.
    EXPECT_EQ(responder->getManager().getReason(), 0);
    EXPECT_EQ(responder->getManager().getReasonAborting(), 0xBFFB);
}

// Two runs share one listener: the first ends normally, the second is reset by the peer.
TEST_F(PwdResponderTest, BothFinsCompleteAndAResetFails) {
    load();
    responder->start();
    responder->notifyRequest(true);
    ASSERT_TRUE(adapter->waitClosed());
    // The server's FIN came through notifyRequest; this is the client's own. With both in place
    // the listener hears of completion once.
    EXPECT_TRUE(responder->completeRequest(true));
    EXPECT_EQ(ends.completed, 1);
    responder->unload();

    // Replaces the finished responder with a new one. The failure counter is still 0, so the 1
    // expected below comes from this run.
    load();
    responder->notifySignal(true, 0xA003);
    EXPECT_EQ(ends.failed, 1);
    EXPECT_EQ(ends.reason, 0xA003);
    // A null text is still rejected after the session has failed.
    EXPECT_THROW(responder->notifyText(nullptr), luzo::_rt::LuzoNullPointerException);
}

// Runs the serving half on a real directory and on a symbolic link to it, so that the stored path
// and the canonical one differ.
class PwdInitiatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        real = tmp.path() + "/real";
        // Writing the file also creates the directory around it.
        tmp.write("real/f", "f");
        via = tmp.path() + "/via";
        ASSERT_EQ(::symlink(real.c_str(), via.c_str()), 0);
    }
    void load(const PwdSettings& settings) {
        auto* sessionManager = new SessionManager(settings);
        initiator.reset(KivdPrintWorkingDirectoryInitiator::load(sessionManager, node, nullptr));
        adapter = sessionManager->initiatorAdapter;
    }
    void TearDown() override {
        if (initiator && initiator->getManager().isLoaded()) {
            initiator->unload();
        }
    }

    // Declared first and so destroyed last: the directories outlive the initiator that reads them.
    kiv_testing::TempDir tmp;
    std::string real;
    std::string via;
    _kiv::node::KivnResponderProperties node;
    std::unique_ptr<KivdPrintWorkingDirectoryInitiator> initiator;
    kivd_pwd_test::InitiatorAdapter* adapter = nullptr;
};

// The working directory is the link via. A physical run must send the path of real, the other runs
// via unchanged.
TEST_F(PwdInitiatorTest, SendsTheStoredOrTheCanonicalWorkingDirectory) {
    const struct {
        const char* name;
        bool logical;
        bool physical;
        bool canonical;
    } cases[] = {
        {"physical", false, true, true},
        {"logical", true, false, false},
        {"neither", false, false, false},
        {"both: physical wins", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PwdSettings settings;
        settings.initiator = true;
        settings.workingDirectory = via;
        settings.logical = c.logical;
        settings.physical = c.physical;
        load(settings);
        initiator->start();
        ASSERT_TRUE(adapter->waitClosed());
        initiator->unload();
        // The worker thread fills these records through the adapter, so they are read under its
        // mutex.
        std::lock_guard<std::mutex> lock(adapter->mutex);
        char resolved[4096];
        // The expected path is resolved too, because the temporary directory may itself lie behind
        // a link. A plain comparison with real would then fail.
        ASSERT_NE(::realpath(real.c_str(), resolved), nullptr);
        EXPECT_EQ(adapter->texts, (std::vector<SentText> {{1, c.canonical ? std::string(resolved) : via}}));
        // "shutdown-wait" is the shutdown with true, made after the text; an abort leaves a plain
        // "shutdown" instead.
        EXPECT_EQ(adapter->order, (std::vector<std::string> {"text", "shutdown-wait"}));
        EXPECT_EQ(adapter->modulesFinished, (std::vector<uint8_t> {1}));
    }
}

// The working directory is opened beneath the serving side's area: one that has become a link out
// of it sends nothing, whatever the link leads to, there or not, and the run's reason is alike.
TEST_F(PwdInitiatorTest, AWorkingDirectoryThatLeadsOutOfTheAreaSendsNothing) {
    // The link h will lie inside area, so "../outside" leads to the sibling directory made here
    // and "../missing" to a name that does not exist.
    tmp.write("area/.keep", "");
    tmp.write("outside/f", "f");
    const struct {
        const char* label;
        const char* link;  // what area/h links to, nullptr for a directory
    } cases[] = {
        {"a directory in the area", nullptr},
        {"a link to a directory outside", "../outside"},
        {"a link to /etc", "/etc"},
        {"a link to a missing directory", "../missing"},
    };
    const std::string home = tmp.path() + "/area/h";
    std::vector<uint16_t> reasons;
    // All cases use the same path, so the entry of the case before is removed first: unlink takes
    // a link, rmdir the empty directory, and whichever does not fit fails without effect.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ::unlink(home.c_str());
        ::rmdir(home.c_str());
        if (c.link == nullptr) {
            ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
        } else {
            ASSERT_EQ(::symlink(c.link, home.c_str()), 0);
        }
        PwdSettings settings;
        settings.initiator = true;
        settings.workingDirectory = home;
        settings.documentRoot = tmp.path() + "/area";
        // The check beneath the roots comes before this flag is looked at, so the refusals do not
        // depend on it. It matters for the directory case, which is compared with realpath.
        settings.physical = true;
        load(settings);
        initiator->start();
        // A refused run asks the peer to reset the session with its reason instead of closing.
        ASSERT_TRUE(adapter->waitFor([this] { return adapter->closed > 0 || !adapter->resets.empty(); }));
        initiator->unload();
        std::lock_guard<std::mutex> lock(adapter->mutex);
        // The control case: a plain directory in the area is answered, so the refusals of the
        // others are due to where their links lead.
        if (c.link == nullptr) {
            char resolved[4096];
            ASSERT_NE(::realpath(home.c_str(), resolved), nullptr);
            EXPECT_EQ(adapter->texts, (std::vector<SentText> {{1, std::string(resolved)}}));
            continue;
        }
        EXPECT_TRUE(adapter->texts.empty());
        ASSERT_EQ(adapter->resets.size(), 1u);
        reasons.push_back(adapter->resets.front());
    }
    // One reason from each of the three links; the directory case left the loop before adding any.
    ASSERT_EQ(reasons.size(), 3u);
    EXPECT_NE(reasons[0], 0);
    EXPECT_EQ(reasons[1], reasons[0]);
    EXPECT_EQ(reasons[2], reasons[0]);
}

TEST_F(PwdInitiatorTest, WithoutModuleControlTheAdapterClosesAtOnce) {
    PwdSettings settings;
    settings.initiator = true;
    settings.workingDirectory = real;
    // With this version the manager has no module control, so _step skips the shutdown of the text
    // blocks and no end of module is reported.
    settings.protocolVersion = 0x08;
    load(settings);
    initiator->start();
    ASSERT_TRUE(adapter->waitClosed());
    initiator->unload();
    std::lock_guard<std::mutex> lock(adapter->mutex);
    EXPECT_EQ(adapter->order, (std::vector<std::string> {"text"}));
    EXPECT_TRUE(adapter->modulesFinished.empty());
}

TEST_F(PwdInitiatorTest, AnAbortBeforeTheFirstPassSendsNoText) {
    PwdSettings settings;
    settings.initiator = true;
    settings.workingDirectory = real;
    load(settings);
    // Aborting before start makes the first pass go to _onAborted instead of _step, whatever the
    // thread timing.
    EXPECT_TRUE(initiator->abort(0xA00B, false));
    initiator->start();
    ASSERT_TRUE(adapter->waitClosed());
    initiator->unload();
    std::lock_guard<std::mutex> lock(adapter->mutex);
    EXPECT_TRUE(adapter->texts.empty());
    // Only the shutdown with false is recorded, with no text before it.
    EXPECT_EQ(adapter->order, (std::vector<std::string> {"shutdown"}));
    EXPECT_TRUE(adapter->modulesFinished.empty()) << "an aborted module is not reported as finished normally";
}

TEST(PwdInitiatorRecords, ParameterLinesOnlyWithALog) {
    kiv_testing::TempDir tmp;
    kivd_link_test::RecordFile parameters(tmp.file("param"));
    _kiv::driver::pwd::initiator::KivdiPrintWorkingDirectoryOutputListenerImpl listener;
    // No log is set yet, so this call must write nothing. The two lines expected below come from
    // the second call alone.
    listener.onParametersDetermined(true, false);
    listener.setup(parameters.handler(), nullptr);
    listener.onParametersDetermined(true, false);
    EXPECT_EQ(parameters.lines(), (std::vector<std::string> {"OPT logical yes", "OPT physical no"}));
}

TEST(PwdLoader, BuildsTheHalfOfTheRole) {
    _kiv::node::KivnResponderProperties node;
    KivdPrintWorkingDirectoryInitiator* initiator = nullptr;
    KivdPrintWorkingDirectoryResponder* responder = nullptr;
    using _kiv::driver::pwd::KivdPrintWorkingDirectoryLoader;
    // The null session manager is refused before either result pointer is written.
    EXPECT_THROW(KivdPrintWorkingDirectoryLoader::load(nullptr, node, nullptr, &initiator, &responder),
                 luzo::_rt::LuzoNullPointerException);
    PwdSettings settings;
    settings.initiator = true;
    // The new session manager is handed over to the loaded half; the test does not delete it.
    _kiv::driver::pwd::KivdPrintWorkingDirectoryLoader::load(new SessionManager(settings), node, nullptr, &initiator,
                                                             &responder);
    // Takes over the half, which is neither started nor unloaded here, so its destructor must cope
    // with a resolver that has not run.
    std::unique_ptr<KivdPrintWorkingDirectoryInitiator> built(initiator);
    EXPECT_NE(initiator, nullptr);
    // The loader writes only the pointer for the session's role, so this one keeps its initial
    // null.
    EXPECT_EQ(responder, nullptr);
}

}  // namespace
