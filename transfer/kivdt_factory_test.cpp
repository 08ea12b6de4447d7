/*
 * Checks which half the factory loads for each side, how load failures are reported, and who
 * deletes the adapter. Push negotiates a session between two peers and builds a session driver for
 * each end; the fixture resets the global loader hooks that stand in for the real halves. Tests
 * set a hook, call Push::load() and look at the out-pointers, the recorded calls or the exception.
 * Adapter ownership changes with the outcome, so Push tracks it to avoid both a leak and a double
 * delete.
 */
#include "transfer/kivdt_factory.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/session/kfmp_sess_driver.h"
#include "protocol/session/records/kivd_exception.h"
#include "testing/transfer/kivdt_transfer_doubles.h"
#include "testing/transfer/session/kivd_transfer_session_operation_handler_test_support.h"
#include "transfer/kivdt_initiator.h"
#include "transfer/kivdt_responder.h"
#include "transfer/session/kivdt_session_driver.h"
#include "transfer/session/kivp_session_initiator.h"
#include "transfer/session/kivp_session_responder.h"

namespace {

using namespace kivdt_test;
namespace lr = ::luzo::_rt;
using ::_kiv::driver::KivdException;
using ::_kiv::driver::transfer::KivdtFactory;
using ::_kiv::driver::transfer::KivdtInitiator_;
using ::_kiv::driver::transfer::KivdtResponder_;
using ::_kiv::driver::transfer::session::KivdtSessionDriver;

// A negotiated push: the client's session driver sends, the serving one receives. Each side's
// adapter is the test's to delete unless a failed load released it.
struct Push {
    Push() {
        Node client;
        client.setDstHost("server");
        client.addSource("/etc/hostname");
        client.setDestination("/tmp");
        peers.build(client);
        peers.run();
        sending.reset(KivdtSessionDriver::createInstance(nullptr, peers.client.handler.get(), &peers.client.properties,
                                                         false, false, true, nullptr));
        receiving.reset(KivdtSessionDriver::createInstance(nullptr, peers.server.handler.get(),
                                                           &peers.server.properties, false, true, false, nullptr));
    }
    // The body runs before the members are destroyed, so the session drivers can still be asked
    // for their adapters.
    ~Push() {
        if (keepSendingAdapter) {
            delete sending->getInitiator();
        }
        if (keepReceivingAdapter) {
            delete receiving->getResponder();
        }
    }
    // The flag is cleared before the call because the factory deletes the adapter when a load
    // fails. An exception skips the last line, the flag stays false and the destructor does not
    // delete a second time.
    void load(bool sendingSide) {
        (sendingSide ? keepSendingAdapter : keepReceivingAdapter) = false;
        KivdtFactory::loadDriver(sendingSide ? sending.get() : receiving.get(), node, &converter, &initiator,
                                 &responder);
        // Loaded: the adapter is still there for the (double) half, which does not own it.
        (sendingSide ? keepSendingAdapter : keepReceivingAdapter) = true;
    }

    Peers peers;
    Node node;
    ::_kiv::driver::KivdStringConverter converter {"UTF-8", 65001};
    // Built on raw pointers to the handlers and properties inside peers, so both are declared
    // after it and are destroyed before it.
    std::unique_ptr<KivdtSessionDriver> sending;
    std::unique_ptr<KivdtSessionDriver> receiving;
    bool keepSendingAdapter = true;
    bool keepReceivingAdapter = true;
    KivdtInitiator_* initiator = nullptr;
    KivdtResponder_* responder = nullptr;
};

class KivdtFactoryTest : public ::testing::Test {
protected:
    // The hooks and the call list are global; without the reset one test's loaders and recorded
    // calls would show up in the next.
    void SetUp() override {
        kiv_testing::kivdtLoadCalls().clear();
        kiv_testing::kivdtInitiatorLoader() = nullptr;
        kiv_testing::kivdtResponderLoader() = nullptr;
    }
    // The loaders capture locals of the test by reference, so they must not stay installed once it
    // ends.
    void TearDown() override { SetUp(); }
};

TEST_F(KivdtFactoryTest, EachSideLoadsItsOwnHalfAndWritesOnlyItsOutPointer) {
    Push push;
    ASSERT_TRUE(push.sending->isInitiator());
    ASSERT_FALSE(push.receiving->isInitiator());
    kiv_testing::KivdtInitiatorDouble sendingHalf;
    kiv_testing::KivdtResponderDouble receivingHalf;
    kiv_testing::kivdtInitiatorLoader() = [&] { return &sendingHalf; };
    kiv_testing::kivdtResponderLoader() = [&] { return &receivingHalf; };
    // A marker address that is only compared, never dereferenced: it shows that the other side's
    // out-pointer is not even set to null.
    auto* untouchedResponder = reinterpret_cast<KivdtResponder_*>(0x1);
    push.responder = untouchedResponder;
    push.load(true);
    EXPECT_EQ(push.initiator, &sendingHalf);
    EXPECT_EQ(push.responder, untouchedResponder);

    auto* untouchedInitiator = reinterpret_cast<KivdtInitiator_*>(0x2);
    push.initiator = untouchedInitiator;
    // Clears the marker, so that the comparison below proves this load wrote the pointer.
    push.responder = nullptr;
    push.load(false);
    EXPECT_EQ(push.responder, &receivingHalf);
    EXPECT_EQ(push.initiator, untouchedInitiator);

    const auto& calls = kiv_testing::kivdtLoadCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_TRUE(calls[0].sending);
    EXPECT_EQ(calls[0].sessionDriver, push.sending.get());
    EXPECT_EQ(calls[0].converter, &push.converter);
    EXPECT_FALSE(calls[1].sending);
    EXPECT_EQ(calls[1].sessionDriver, push.receiving.get());
}

TEST_F(KivdtFactoryTest, NullArgumentsAreRefusedBeforeAnythingLoads) {
    Push push;
    // Each call lacks one of the three pointers the factory checks. No load is attempted, so the
    // adapters stay with Push, whose flags are still true.
    EXPECT_THROW(KivdtFactory::loadDriver(nullptr, push.node, &push.converter, &push.initiator, &push.responder),
                 lr::LuzoNullPointerException);
    EXPECT_THROW(KivdtFactory::loadDriver(push.sending.get(), push.node, &push.converter, nullptr, &push.responder),
                 lr::LuzoNullPointerException);
    EXPECT_THROW(KivdtFactory::loadDriver(push.sending.get(), push.node, &push.converter, &push.initiator, nullptr),
                 lr::LuzoNullPointerException);
    EXPECT_TRUE(kiv_testing::kivdtLoadCalls().empty());
}

// A failed load is a KivdException with the failure as cause, and the adapter no half took is
// released by the factory (the leak checker reports it otherwise).
TEST_F(KivdtFactoryTest, LoadFailuresBecomeReasonsBySide) {
    using Raise = std::function<void()>;
    // One row per kind of failure, with the reason expected on each side. Only the unpermitted
    // operation differs: 0xB802 when sending, 0 when receiving. The std row goes through a handler
    // of its own, which always reports 0.
    struct Case {
        const char* name;
        Raise raise;
        const char* causeClass;
        uint16_t sendingReason;
        uint16_t receivingReason;
    } cases[] = {
        {"security", [] { throw lr::LuzoSecurityException("test", 1); }, "LuzoSecurityException", 0xA003, 0xA003},
        {"unpermitted", [] { throw lr::LuzoUnpermittedOperationException("test", 2); },
         "LuzoUnpermittedOperationException", 0xB802, 0},
        {"illegal state", [] { throw lr::LuzoIllegalStateException("test", 3); }, "LuzoIllegalStateException", 0, 0},
        {"std", [] { throw lr::LuzoStdException("test", 4, std::bad_alloc()); }, "LuzoStdException", 0, 0},
    };
    for (const Case& c : cases) {
        for (bool sendingSide : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (sendingSide ? " sending" : " receiving"));
            // A failed load uses up the side's adapter, so each case needs a freshly negotiated
            // pair.
            Push push;
            // Both loaders raise the same failure, so the expected reason depends on the side
            // alone. The return after the raise is never reached in these cases.
            kiv_testing::kivdtInitiatorLoader() = [&]() -> KivdtInitiator_* {
                c.raise();
                return nullptr;
            };
            kiv_testing::kivdtResponderLoader() = [&]() -> KivdtResponder_* {
                c.raise();
                return nullptr;
            };
            try {
                push.load(sendingSide);
                ADD_FAILURE() << "no exception";
            } catch (const KivdException& e) {
                EXPECT_EQ(e.getReason(), sendingSide ? c.sendingReason : c.receivingReason);
                // The cause is recognised by its class name in the message text.
                EXPECT_NE(std::string(e.getCause().what()).find(c.causeClass), std::string::npos)
                    << e.getCause().what();
            }
            // The failure comes before the assignment, so both pointers keep their initial null.
            EXPECT_EQ(push.initiator, nullptr);
            EXPECT_EQ(push.responder, nullptr);
        }
    }
}

TEST_F(KivdtFactoryTest, NoHalfIsANullPointerAndADriverFailurePassesWithItsReason) {
    for (bool sendingSide : {true, false}) {
        Push push;
        // The fixture left both loaders unset, so the load yields no half, and the factory reports
        // that as a null pointer rather than a KivdException.
        EXPECT_THROW(push.load(sendingSide), lr::LuzoNullPointerException);
    }
    Push push;
    kiv_testing::kivdtInitiatorLoader() = []() -> KivdtInitiator_* {
        // A KivdException is not wrapped again: its reason has to arrive as 0xA00A, not as the 0 a
        // wrapped failure of another kind would get.
        throw KivdException("test", 5, static_cast<uint16_t>(0xA00A));
    };
    try {
        push.load(true);
        ADD_FAILURE() << "no exception";
    } catch (const KivdException& e) {
        EXPECT_EQ(e.getReason(), 0xA00A);
    }
}

// The operation handler holds the table from before the load, and a failed set-up ends the session
// through it: its calls then find no driver, not the adapter the failure deleted.
TEST_F(KivdtFactoryTest, AFailedLoadLeavesTheOperationHandlerNoAdapterToCall) {
    for (bool sendingSide : {true, false}) {
        SCOPED_TRACE(sendingSide ? "sending" : "receiving");
        Push push;
        auto& handler = sendingSide ? *push.peers.client.handler : *push.peers.server.handler;
        // The handler must receive the handle before the load fails; otherwise it would have no
        // driver to lose and the check after the failure would prove nothing.
        handler.loadDriver((sendingSide ? push.sending : push.receiving)->getSessionDriverHandle());
        ASSERT_TRUE(handler.isDriverLoaded());
        kiv_testing::kivdtInitiatorLoader() = []() -> KivdtInitiator_* {
            throw KivdException("test", 6, static_cast<uint16_t>(0xA001));
        };
        kiv_testing::kivdtResponderLoader() = []() -> KivdtResponder_* {
            throw KivdException("test", 7, static_cast<uint16_t>(0xA001));
        };
        EXPECT_THROW(push.load(sendingSide), KivdException);
        // Nothing has called unloadDriver() yet: the failed load alone makes the handler report
        // that no driver is loaded.
        EXPECT_FALSE(handler.isDriverLoaded());
        std::unique_ptr<::_kiv::proto::msg::KivpSignalMessage> signal(
            ::_kiv::proto::msg::KivpSignalMessage::createInstance(0xA001, false));
        // Starts as done, so a call that left the status untouched would fail the comparison
        // below.
        int status = KFMP_SESS_DRIVER_DONE_;
        handler.completeSignal(signal.get(), status);
        EXPECT_EQ(status, KFMP_SESS_DRIVER_NOT_LOADED_);
        handler.unloadDriver();
    }
}

}  // namespace
