#include "transfer/kivdt_initiator.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivd_string_converter.h"
#include "runtime/util/kivu_hash_wrapper.h"
#include "testing/temp_dir.h"
#include "testing/transfer/initiator/kivdti_test_support.h"
#include "transfer/initiator/kivdti_data_chunk_generator.h"
#include "transfer/initiator/kivdti_data_chunk_supplier.h"
#include "transfer/initiator/kivdti_file_digest_calculator.h"
#include "transfer/initiator/kivdti_file_finder.h"
#include "transfer/initiator/kivdti_file_requester.h"
#include "transfer/initiator/kivdti_file_sync_responder.h"
#include "transfer/kivdt_initiator_statistics.h"
#include "transfer/session/kivd_transfer_session_operation_handler.h"
#include "transfer/session/kivdt_session_driver.h"
#include "transfer/session/kivp_session_initiator.h"

namespace {

namespace lr = ::luzo::_rt;
namespace ini = ::_kiv::driver::transfer::initiator;
using ::_kiv::driver::transfer::KivdtInitiator_;
using ::_kiv::driver::transfer::KivdtInitiatorStatistics;
using ::_kiv::driver::transfer::session::KivdtSessionDriver;
using ::_kiv::driver::transfer::session::KivdTransferSessionOperationHandler;
using COPY = ::_kiv::node::KivnInitiatorTransferProperties::COPY_MODE_TYPE;
using OVERWRITE = ::_kiv::node::KivnInitiatorTransferProperties::OVERWRITE_MODE_TYPE;

// The log lines with the component that wrote them, "component|message".
class ComponentLog {
public:
    ComponentLog() {
        std::lock_guard<std::mutex> lock(mutex());
        lines().clear();
        active() = true;
        static const LUZOLogging table = {&record, &record, &record, &record, &record,
                                          &record, &record, &record, &record};
        LUZOLogSetCallbackLogging(&table);
        LUZOLogSetVerboseCallbackLogging(&table);
        LUZOLogSetLevel(LUZO_LOG_LEVEL_TRACE);
    }
    ~ComponentLog() {
        std::lock_guard<std::mutex> lock(mutex());
        active() = false;
    }
    ComponentLog(const ComponentLog&) = delete;
    ComponentLog& operator=(const ComponentLog&) = delete;

    // The components that wrote the message, in the order written.
    std::vector<std::string> writersOf(const std::string& message) const {
        std::lock_guard<std::mutex> lock(mutex());
        std::vector<std::string> found;
        for (const std::string& line : lines()) {
            const size_t bar = line.find('|');
            if (line.compare(bar + 1, std::string::npos, message) == 0) {
                found.push_back(line.substr(0, bar));
            }
        }
        return found;
    }
    bool contains(const std::string& text) const {
        std::lock_guard<std::mutex> lock(mutex());
        for (const std::string& line : lines()) {
            if (line.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

private:
    static void record(const char* component, intptr_t, int32_t, const char* message, uint8_t) {
        std::lock_guard<std::mutex> lock(mutex());
        if (active() && message != nullptr) {
            lines().push_back(std::string(component != nullptr ? component : "") + "|" + message);
        }
    }
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> v;
        return v;
    }
    static bool& active() {
        static bool on = false;
        return on;
    }
};

class KivdtInitiatorTest : public kiv_testing::TempDirTest {
protected:
    void SetUp() override { client = kivdti_test::pushing(); }
    void TearDown() override { half.reset(); }

    // Negotiates the push of the client's settings and loads the sending half over its session
    // driver, which the half then owns.
    void load(uint32_t sessionOptions = 0) {
        sending = std::make_unique<kivdti_test::Sending>();
        ASSERT_NO_FATAL_FAILURE(sending->negotiate(client));
        if (sessionOptions != 0) {
            sending->session().setOptions(sessionOptions);
        }
        adapter = sending->driver->getInitiator();
        ASSERT_NE(adapter, nullptr);
        half.reset(KivdtInitiator_::load(sending->driver.get(), node, &converter));
        ASSERT_NE(half, nullptr);
        sending->driver.release();
    }

    kivdti_test::Node client;
    std::unique_ptr<kivdti_test::Sending> sending;
    ::_kiv::node::KivnProperties node;
    ::_kiv::driver::KivdStringConverter converter {"UTF-8", 65001};
    ::_kiv::driver::transfer::session::KivpSessionInitiator_* adapter = nullptr;
    std::unique_ptr<KivdtInitiator_> half;
};

TEST_F(KivdtInitiatorTest, TheSettingsDecideTheDigestCalculatorAndTheSyncResponder) {
    struct Case {
        const char* name;
        std::function<void(kivdti_test::Node&)> set;
        bool digests;
        bool deletions;
    };
    const Case cases[] = {
        {"plain copy", [](kivdti_test::Node&) {}, false, false},
        {"strict difference", [](kivdti_test::Node& n) { n.setCopyMode(COPY::DIFF_STRICT); }, true, false},
        {"sync copy", [](kivdti_test::Node& n) { n.setCopyMode(COPY::SYNC); }, false, true},
        {"sync overwrite", [](kivdti_test::Node& n) { n.setOverwriteMode(OVERWRITE::SYNC); }, false, true},
        {"syncex alone", [](kivdti_test::Node& n) { n.setSyncEx(true); }, false, false},
        {"syncex checksum",
         [](kivdti_test::Node& n) {
             n.setSyncEx(true);
             n.setSyncExUseChecksum(true);
         },
         true, false},
        {"syncex compatible in place",
         [](kivdti_test::Node& n) {
             n.setSyncEx(true);
             n.setSyncExRsyncCompatible(true);
             n.setSyncExInplace(true);
         },
         true, false},
        {"syncex delete",
         [](kivdti_test::Node& n) {
             n.setSyncEx(true);
             n.setSyncExDeleteExtraneousFromDestination(true);
         },
         false, true},
        // The copy mode's own meanings do not count in SyncEx mode.
        {"syncex over strict sync",
         [](kivdti_test::Node& n) {
             n.setSyncEx(true);
             n.setCopyMode(COPY::DIFF_STRICT);
             n.setOverwriteMode(OVERWRITE::SYNC);
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client = kivdti_test::pushing();
        c.set(client);
        ASSERT_NO_FATAL_FAILURE(load());
        EXPECT_EQ(half->hasFileDigestCalculator(), c.digests);
        EXPECT_EQ(half->hasFileSyncResponder(), c.deletions);
        if (!c.deletions) {
            const std::string path = "gone";
            EXPECT_THROW(half->notifyFileSyncRequest(1, '/', static_cast<uint16_t>(path.size()),
                                                     reinterpret_cast<const uint8_t*>(path.data()), 0, false),
                         lr::LuzoIllegalStateException)
                << "a deletion question needs the sync responder";
        }
        half.reset();
    }
}

TEST_F(KivdtInitiatorTest, AFailedLoadLeavesTheSessionDriverAndAdapterWithTheCaller) {
    EXPECT_THROW(KivdtInitiator_::load(nullptr, node, &converter), lr::LuzoNullPointerException);

    // The receiving peer's session driver has no sending adapter.
    sending = std::make_unique<kivdti_test::Sending>();
    ASSERT_NO_FATAL_FAILURE(sending->negotiate(client));
    std::unique_ptr<KivdtSessionDriver> receiving(KivdtSessionDriver::createInstance(
        nullptr, sending->peers.server.handler.get(), &sending->peers.server.properties, false, true, false, nullptr));
    ASSERT_EQ(receiving->getInitiator(), nullptr);
    EXPECT_THROW(KivdtInitiator_::load(receiving.get(), node, &converter), lr::LuzoIllegalStateException);
    // Still the caller's: the sanitizers report a double delete otherwise.
    delete receiving->getResponder();
    receiving.reset();
}

TEST_F(KivdtInitiatorTest, EntryPointsActOnlyWhileLoaded) {
    ASSERT_NO_FATAL_FAILURE(load());
    EXPECT_TRUE(half->isPerforming()) << "requests may still be made";
    for (bool flag : {true, false}) {
        SCOPED_TRACE(flag);
        try {
            half->notifyFileResponse(1, flag, flag, false, 0, 0, 0, 0, 0, nullptr, 0, 0, 0, nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const lr::LuzoRuntimeException& e) {
            EXPECT_NE(std::string(e.getMessages()).find(
                          "The input flags are invalid. Both ack and err are true or Neither."),
                      std::string::npos)
                << e.getMessages();
        }
    }

    half->completeDataChunk(1, 0, 1000);
    half->completeDataChunk(1, 1000, 24);
    half->failDataChunk(1, 2000);
    KivdtInitiatorStatistics statistics;
    half->queryStatistis(statistics);
    EXPECT_EQ(statistics.getPayloadBytes(), 1024u);

    half->notifyHeaderBlockSize(8192);
    half->notifyContentBlockSize(16384);
    half->failRequest(false);
    EXPECT_FALSE(adapter->isClosedForFurtherRequests());
    half->failRequest(true);
    EXPECT_TRUE(adapter->isClosedForFurtherRequests()) << "a failed FIN closes the adapter";

    half->unload();
    // Unloaded: nothing reaches the manager or the modules any more, but the flags are still checked.
    half->completeDataChunk(1, 2000, 1000);
    half->notifyTransportIntoUnavailable();
    half->notifyFileResponse(99, true, false, true, 0, 0, 0, 0, 0, nullptr, 0, 0, 0, nullptr);
    half->notifyFileSyncRequest(1, '/', 0, nullptr, 0, false);
    half->notifyRequest(true);
    half->notifySignal(true, 0xA00A);
    half->queryStatistis(statistics);
    EXPECT_EQ(statistics.getPayloadBytes(), 1024u);
    EXPECT_EQ(half->getErrorCode(), 0) << "neither the transport nor the signal counted after unloading";
    EXPECT_THROW(half->notifyFileResponse(1, false, false, false, 0, 0, 0, 0, 0, nullptr, 0, 0, 0, nullptr),
                 lr::LuzoRuntimeException);
}

TEST_F(KivdtInitiatorTest, TheTransportGoingAwayAndAPeerResetFailTheRun) {
    struct Case {
        const char* name;
        std::function<void(KivdtInitiator_&)> call;
        uint16_t reason;
    };
    const Case cases[] = {
        {"transport", [](KivdtInitiator_& h) { h.notifyTransportIntoUnavailable(); }, 0xBFFC},
        {"reset signal", [](KivdtInitiator_& h) { h.notifySignal(true, 0xA00A); }, 0xA00A},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(load());
        half->notifySignal(false, 0xA00B);
        EXPECT_EQ(half->getErrorCode(), 0) << "a signal without reset changes nothing";
        c.call(*half);
        EXPECT_EQ(half->getErrorCode(), c.reason);
        half->unload();
        half.reset();
    }
}

TEST_F(KivdtInitiatorTest, AnImmediateAbortSignalsAtOnceAndTheFirstReasonWins) {
    ASSERT_NO_FATAL_FAILURE(load());
    EXPECT_TRUE(half->abort(0x9FFD, false));
    EXPECT_FALSE(adapter->isSignalImmediately());
    EXPECT_FALSE(half->abort(0xA00A, true)) << "an abort is already under way";
    EXPECT_TRUE(adapter->isSignalImmediately());
    half->unload();
}

// Modules are started supplier first and finder last, and stopped and joined finder first: each
// one's thread has ended before the next one is told to stop.
TEST_F(KivdtInitiatorTest, UnloadStopsTheModulesFinderFirstAndSkipSupplierLeavesTheSupplierOut) {
    namespace s = ::_kiv::driver::transfer::initiator;
    for (bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "skip supplier" : "with supplier");
        client = kivdti_test::pushing();
        client.setCopyMode(COPY::DIFF_STRICT);
        client.setOverwriteMode(OVERWRITE::SYNC);
        ComponentLog log;
        ASSERT_NO_FATAL_FAILURE(load(skip ? KivdTransferSessionOperationHandler::OPT_SKIP_SUPPLIER_ : 0));
        ASSERT_TRUE(half->hasFileDigestCalculator());
        ASSERT_TRUE(half->hasFileSyncResponder());
        half->start();
        half->unload();
        std::vector<std::string> ended = log.writersOf("run done.");
        std::vector<std::string> expected = {s::KivdtiFileFinder::CLAZZ,
                                             s::KivdtiFileRequester::CLAZZ,
                                             s::KivdtiFileDigestCalculator::CLAZZ,
                                             s::KivdtiFileSyncResponder::CLAZZ,
                                             s::KivdtiDataChunkGenerator::CLAZZ};
        if (!skip) {
            expected.push_back(s::KivdtiDataChunkSupplier::CLAZZ);
        }
        EXPECT_EQ(ended, expected);
        std::vector<std::string> started = log.writersOf("run ...");
        EXPECT_EQ(started.size(), expected.size());
        for (const std::string& module : started) {
            EXPECT_NE(module, skip ? s::KivdtiDataChunkSupplier::CLAZZ : "") << "the supplier never started";
        }
        half.reset();
    }
}

}  // namespace
