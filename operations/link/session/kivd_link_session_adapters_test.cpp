#include "operations/link/session/kivd_link_session_adapters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "operations/link/initiator/kivdi_link_types.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_multiple_file_request_message.h"
#include "protocol/messages/kivp_multiple_file_response_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/session/records/kivd_string_converter.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "runtime/kiv_file.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_synthetic_clock.h"
#include "testing/operations/link/kivd_link_test_support.h"
#include "testing/protocol/messages/kivp_session_message_test_util.h"

namespace {

using namespace _kiv::driver::link::session;
using _kiv::driver::link::KivdLinkInitiator;
using _kiv::driver::link::KivdLinkResponder;
using _kiv::driver::link::initiator::KivdiLinkFile;
namespace msg = _kiv::proto::msg;

// What one nextMessage call of the client adapter handed out.
struct Taken {
    std::unique_ptr<msg::KivpFileResponseMessage> response;
    std::unique_ptr<msg::KivpRequestMessage> request;
    std::unique_ptr<msg::KivpSignalMessage> signal;
    std::string kinds() const {
        return std::string(response ? "R" : "") + (request ? "Q" : "") + (signal ? "S" : "");
    }
};

Taken next(KivdLinkResponderSessionAdapter& adapter) {
    msg::KivpFileResponseMessage* response = nullptr;
    msg::KivpRequestMessage* request = nullptr;
    msg::KivpSignalMessage* signal = nullptr;
    adapter.nextMessage(&response, &request, &signal);
    Taken taken;
    taken.response.reset(response);
    taken.request.reset(request);
    taken.signal.reset(signal);
    return taken;
}

// Loaded modules of both halves over the test doubles of the session layer, with a converter.
class KivdLinkSessionAdaptersTest : public ::testing::Test {
protected:
    void SetUp() override {
        kivd_link_test::LinkSettings client;
        responder.reset(KivdLinkResponder::load(kivd_link_test::SessionManager::create(client), clientNode, &converter));
        kivd_link_test::LinkSettings serving;
        serving.initiator = true;
        initiator.reset(KivdLinkInitiator::load(kivd_link_test::SessionManager::create(serving), servingNode, &converter));
        clientAdapter.setApplicationHandler(responder.get());
        servingAdapter.setApplicationHandler(initiator.get());
    }
    void TearDown() override {
        if (responder->getManager().isLoaded()) {
            responder->unload();
        }
        if (initiator->getManager().isLoaded()) {
            initiator->unload();
        }
    }

    _kiv::driver::KivdStringConverter converter {"UTF-8", 65001};
    _kiv::node::KivnInitiatorProperties clientNode;
    _kiv::node::KivnResponderProperties servingNode;
    std::unique_ptr<KivdLinkResponder> responder;
    std::unique_ptr<KivdLinkInitiator> initiator;
    KivdLinkResponderSessionAdapter clientAdapter {false, false};
    KivdLinkInitiatorSessionAdapter servingAdapter {false, false};
};

TEST_F(KivdLinkSessionAdaptersTest, ASignalWaitsForTheMessagesMadeBeforeItsReset) {
    ASSERT_TRUE(clientAdapter.respondFileToConfirm(1, 0));
    ASSERT_TRUE(clientAdapter.requestReset(0x9FFD));
    EXPECT_EQ(next(clientAdapter).kinds(), "R") << "the answer made before the reset goes alone";
    EXPECT_EQ(next(clientAdapter).kinds(), "S");
    EXPECT_EQ(next(clientAdapter).kinds(), "");

    KivdLinkResponderSessionAdapter after(false, false);
    after.setApplicationHandler(responder.get());
    ASSERT_TRUE(after.requestReset(0x9FFD));
    ASSERT_TRUE(after.respondFileToConfirm(2, 0xA001));
    after.flushFileResponses();
    EXPECT_EQ(next(after).kinds(), "RS") << "made after the reset: both together";
}

TEST_F(KivdLinkSessionAdaptersTest, AnImmediateAbortDropsOneMessageOfEachQueuePerCall) {
    for (uint32_t sequence = 1; sequence <= 3; ++sequence) {
        ASSERT_TRUE(clientAdapter.respondFileToConfirm(sequence, 0));
    }
    clientAdapter.flushFileResponses();
    clientAdapter.setSignalImmediately();
    for (int call = 0; call < 4; ++call) {
        EXPECT_EQ(next(clientAdapter).kinds(), "") << "call " << call;
    }
    clientAdapter.noFurtherRequests();
    EXPECT_TRUE(clientAdapter.isNotAnyMoreRequestesPerformed()) << "all three were dropped";
}

TEST_F(KivdLinkSessionAdaptersTest, AClosedAdapterRefusesQuietly) {
    kiv_testing::KivpLogCapture log;
    EXPECT_FALSE(clientAdapter.isNotAnyMoreRequestesPerformed()) << "open";
    clientAdapter.noFurtherRequests();
    EXPECT_TRUE(clientAdapter.isNotAnyMoreRequestesPerformed()) << "closed and empty";
    EXPECT_TRUE(clientAdapter.respondFileToConfirm(1, 0));
    EXPECT_TRUE(log.contains("offer_req could_not_be_performed (_kiv::driver::link::session::"
                             "KivdLinkResponderSessionAdapter:L"));
    EXPECT_FALSE(clientAdapter.requestReset(0x9FFD)) << "nothing queued: the manager records why";
    EXPECT_FALSE(clientAdapter.requestModuleFinished(1));
    EXPECT_EQ(next(clientAdapter).kinds(), "");

    KivdLinkResponderSessionAdapter pending(false, false);
    pending.setApplicationHandler(responder.get());
    ASSERT_TRUE(pending.requestSource("t1"));
    pending.noFurtherRequests();
    EXPECT_FALSE(pending.isNotAnyMoreRequestesPerformed()) << "a source request still waits";
    pending.noTransportWorkAnyMore();
    EXPECT_TRUE(pending.isNotAnyMoreRequestesPerformed()) << "the transport is gone";
    EXPECT_THROW(pending.setApplicationHandler(responder.get()), luzo::_rt::LuzoIllegalStateException);
}

TEST_F(KivdLinkSessionAdaptersTest, AFileRequestStopsAtTheEntryTheClientRefuses) {
    std::unique_ptr<msg::KivpMultipleFileRequestMessage> request(msg::KivpMultipleFileRequestMessage::createInstance());
    const std::string path = "docs/a.txt";
    for (uint32_t sequence = 1; sequence <= 3; ++sequence) {
        request->setFileSequence(sequence);
        request->setLinkFileRequestType(sequence == 2 ? 3 : 1);
        request->setLinkFileRequestPath('/', static_cast<uint16_t>(path.size()),
                                        reinterpret_cast<const uint8_t*>(path.data()));
        request->fixFileRequest();
    }
    auto received = kiv_testing::kivpMessageReceived<msg::KivpMultipleFileRequestMessage>(
        kiv_testing::kivpMessageSent(*request));
    try {
        clientAdapter.notifyFileRequest(received.get());
        FAIL() << "no exception";
    } catch (const _kiv::proto::KivpException& e) {
        EXPECT_EQ(e.getReason(), 0);
        EXPECT_NE(std::string(e.what()).find("KivdException"), std::string::npos) << e.what();
    }
    EXPECT_EQ(responder->getManager().getNumberOfFiles(), 1U) << "the first entry only";
}

TEST_F(KivdLinkSessionAdaptersTest, TheServingSideAlternatesNotifyAndConfirmRequests) {
    _kiv::_rt::KivFile target(std::string("/targets/t"));
    std::vector<std::unique_ptr<KivdiLinkFile>> files;
    for (uint32_t sequence = 1; sequence <= 4; ++sequence) {
        files.push_back(std::make_unique<KivdiLinkFile>(&target, sequence, 0, "t" + std::to_string(sequence), false,
                                                        false, false, false, false, 0));
    }
    servingAdapter.requestFileToConfirm(*files[0], 0);
    servingAdapter.flushFileRequestsToConfirm();
    servingAdapter.requestFileToConfirm(*files[1], 0);
    servingAdapter.flushFileRequestsToConfirm();
    servingAdapter.requestFileToNotify(*files[2], 0);
    servingAdapter.flushFileRequestsToNotify();
    servingAdapter.requestFileToNotify(*files[3], 0);
    servingAdapter.flushFileRequestsToNotify();
    std::string order;
    for (int call = 0; call < 5; ++call) {
        msg::KivpFileRequestMessage* fileRequest = nullptr;
        msg::KivpRequestMessage* request = nullptr;
        msg::KivpSignalMessage* signal = nullptr;
        servingAdapter.nextMessage(&fileRequest, &request, &signal);
        std::unique_ptr<msg::KivpFileRequestMessage> owned(fileRequest);
        if (owned == nullptr) {
            continue;
        }
        auto* multiple = static_cast<msg::KivpMultipleFileRequestMessage*>(owned.get());
        multiple->resetIterator();
        multiple->next();
        order += multiple->isLinkFileRequestType(2) ? "N" : "C";
    }
    EXPECT_EQ(order, "NCNC");
    servingAdapter.shutdownFileRequests(true);
    servingAdapter.noFurtherRequests();
    EXPECT_TRUE(servingAdapter.isNotAnyMoreRequestesPerformed());
}

TEST_F(KivdLinkSessionAdaptersTest, AFileResponseEntryWithoutFlagsEndsTheDelivery) {
    std::unique_ptr<msg::KivpMultipleFileResponseMessage> response(msg::KivpMultipleFileResponseMessage::createInstance());
    response->setFileSequence(1);
    response->setResponseFlags(1);
    response->fixFileResponse();
    response->setFileSequence(2);
    response->setResponseFlags(0);
    response->fixFileResponse();
    auto received = kiv_testing::kivpMessageReceived<msg::KivpMultipleFileResponseMessage>(
        kiv_testing::kivpMessageSent(*response));
    try {
        servingAdapter.notifyFileResponse(received.get());
        FAIL() << "no exception";
    } catch (const _kiv::proto::KivpException& e) {
        EXPECT_EQ(e.getReason(), 0);
    }
    EXPECT_THROW(servingAdapter.notifyFileResponse(nullptr), luzo::_rt::LuzoNullPointerException);
}

TEST(KivdLinkSessionAdaptersUnboundTest, ANoticeForAnUnboundHandlerEndsOnceNoTransportWorkIsLeft) {
    KivdLinkResponderSessionAdapter adapter(false, false);
    std::unique_ptr<msg::KivpSignalMessage> signal(msg::KivpSignalMessage::createInstance(0x9FFD, false));
    adapter.noFurtherNotification();
    EXPECT_THROW(adapter.notifySignal(signal.get()), _kiv::proto::KivpException);
    EXPECT_THROW(adapter.completeSignal(signal.get()), luzo::_rt::LuzoIllegalStateException) << "no wait";
}

}  // namespace

namespace {

TEST(KivdLinkSessionAdaptersUnboundTest, ANoticeWaitingForAModuleEndsWhenTheTransportGoes) {
    kiv_testing::KivpSyntheticClock clock;
    KivdLinkResponderSessionAdapter adapter(false, false);
    std::unique_ptr<msg::KivpSignalMessage> signal(msg::KivpSignalMessage::createInstance(0x9FFD, false));
    std::atomic<int> outcome {0};
    std::thread receiver([&] {
        try {
            adapter.notifySignal(signal.get());
            outcome = 1;
        } catch (const _kiv::proto::KivpException& e) {
            outcome = e.getReason() == 0 ? 2 : 3;
        }
    });
    // The module never binds; the session learns the transport is gone.
    EXPECT_THROW(adapter.noTransportWorkAnyMore(), luzo::_rt::LuzoIllegalStateException);
    receiver.join();
    EXPECT_EQ(outcome.load(), 2);
    EXPECT_TRUE(adapter.isNoTransportWorkAnyMore());
}

TEST_F(KivdLinkSessionAdaptersTest, ShuttingTheFileRequestsWaitsUntilTheyAreSentOrTheTransportGoes) {
    kiv_testing::KivpSyntheticClock clock;
    _kiv::_rt::KivFile target(std::string("/targets/t"));
    KivdiLinkFile file(&target, 1, 0, "t", false, false, false, false, false, 0);
    ASSERT_TRUE(servingAdapter.requestFileToConfirm(file, 0));
    std::atomic<bool> returned {false};
    std::thread requester([&] {
        servingAdapter.shutdownFileRequests(true);
        returned = true;
    });
    // The sender takes the bundle that the shutdown queued.
    std::unique_ptr<msg::KivpFileRequestMessage> taken;
    while (taken == nullptr) {
        msg::KivpFileRequestMessage* fileRequest = nullptr;
        msg::KivpRequestMessage* request = nullptr;
        msg::KivpSignalMessage* signal = nullptr;
        servingAdapter.nextMessage(&fileRequest, &request, &signal);
        taken.reset(fileRequest);
        servingAdapter.waitForNextMessage(1000);
    }
    requester.join();
    EXPECT_TRUE(returned.load());

    KivdLinkInitiatorSessionAdapter lost(false, false);
    lost.setApplicationHandler(initiator.get());
    ASSERT_TRUE(lost.requestFileToNotify(file, 0));
    std::thread waiting([&] { lost.shutdownFileRequests(true); });
    lost.noTransportWorkAnyMore();
    waiting.join();
    EXPECT_FALSE(lost.isNotAnyMoreRequestesPerformed()) << "still open: the shutdown does not close the adapter";
}

}  // namespace
