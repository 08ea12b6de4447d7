#include "transfer/session/kivp_session_initiator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/io/luzo_file_attributes.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_file_sync_messages.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/kivp_multiple_file_request_message.h"
#include "protocol/messages/kivp_multiple_file_response_message.h"
#include "protocol/messages/kivp_multiple_file_sync_request_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/messages/kivp_single_file_sync_response_message.h"
#include "protocol/session/evt/kivp_event.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_synthetic_clock.h"
#include "testing/transfer/session/kivd_transfer_session_test_support.h"
#include "transfer/initiator/kivdti_file.h"
#include "transfer/session/kivd_transfer_file_analysis_info.h"

namespace {

const unsigned char kItemChanges[12] = {1, 0, 2, 0, 0, 3, 0, 0, 0, 0, 0, 1};

using ::_kiv::driver::transfer::session::KivdTransferFileAnalysisInfo;
using ::_kiv::driver::transfer::session::KivpSessionInitiator_;
using ::_kiv::proto::KivpException;
using ::_kiv::proto::evt::KivpEvent;
using ::_kiv::proto::evt::KivpTxUnitSizeEvent;
using ::_kiv::proto::evt::KivpTxUnitSizeSetupEvent;
using namespace ::_kiv::proto::msg;
using kiv_testing::KivdtiDataChunkDouble;
using ::_kiv::driver::transfer::initiator::KivdtiFile;
using kiv_testing::KivdtiFileFacts;
using kiv_testing::kivdtCopyThroughWire;
using kiv_testing::kivpMessageReceived;
using kiv_testing::kivpMessageSent;

// What one nextMessage call handed out, the caller taking every kind; the messages are kept.
struct Pass {
    std::unique_ptr<KivpFileRequestMessage> fileRequest;
    std::unique_ptr<KivpFileSyncResponseMessage> syncResponse;
    std::unique_ptr<KivpDataChunkMessage> dataChunk;
    std::unique_ptr<KivpRequestMessage> request;
    std::unique_ptr<KivpSignalMessage> signal;

    bool empty() const { return !fileRequest && !syncResponse && !dataChunk && !request && !signal; }
};

Pass next(KivpSessionInitiator_& adapter) {
    KivpFileRequestMessage* fileRequest = nullptr;
    KivpFileSyncResponseMessage* syncResponse = nullptr;
    KivpDataChunkMessage* dataChunk = nullptr;
    KivpRequestMessage* request = nullptr;
    KivpSignalMessage* signal = nullptr;
    adapter.nextMessage(&fileRequest, &syncResponse, &dataChunk, &request, &signal);
    Pass pass;
    pass.fileRequest.reset(fileRequest);
    pass.syncResponse.reset(syncResponse);
    pass.dataChunk.reset(dataChunk);
    pass.request.reset(request);
    pass.signal.reset(signal);
    return pass;
}

// The request type of the first entry of a file request bundle.
int requestType(KivpFileRequestMessage& message) {
    auto& bundle = static_cast<KivpMultipleFileRequestMessage&>(message);
    bundle.resetIterator();
    bundle.next();
    for (int type : {1, 2, 4}) {
        if (bundle.isFileRequestType(static_cast<uint8_t>(type))) {
            return type;
        }
    }
    return 0;
}

class KivpSessionInitiatorTest : public ::testing::Test {
protected:
    void SetUp() override { adapter.setSessionDriver(&driver); }

    std::unique_ptr<KivdtiFile> fileOf(uint32_t sequence) {
        KivdtiFileFacts facts;
        facts.sequence = sequence;
        facts.fileSize = 10;
        return entries.make(facts);
    }

    // Several pre-confirm, confirm and abort messages, one file each.
    void fillFileRequestQueues(int perQueue, bool preConfirm, bool confirm, bool abort) {
        for (int i = 0; i < perQueue; ++i) {
            files.push_back(fileOf(static_cast<uint32_t>(files.size() + 1)));
            KivdtiFile* file = files.back().get();
            if (preConfirm) {
                ASSERT_TRUE(adapter.requestFileRequestToPreConfirm(file, true, false, false, 0));
                adapter.flushFileRequestsToPreConfirm();
            }
            if (confirm) {
                ASSERT_TRUE(adapter.requestFileRequestToConfirm(file, true, false, false));
                adapter.flushFileRequestsToConfirm();
            }
            if (abort) {
                ASSERT_TRUE(adapter.requestFileRequestToAbort(file, 0xA00A));
                adapter.flushFileRequestsToAbort();
            }
        }
    }

    kiv_testing::KivpSyntheticClock clock;
    kiv_testing::KivdtiEntries entries;
    kiv_testing::KivdtInitiatorDouble driver;
    KivpSessionInitiator_ adapter {0, false, true};
    std::vector<std::unique_ptr<KivdtiFile>> files;
};

TEST_F(KivpSessionInitiatorTest, FileRequestQueuesTakeTurns) {
    fillFileRequestQueues(4, true, true, true);
    std::vector<int> types;
    for (int i = 0; i < 8; ++i) {
        Pass pass = next(adapter);
        ASSERT_TRUE(pass.fileRequest);
        types.push_back(requestType(*pass.fileRequest));
    }
    EXPECT_EQ(types, (std::vector<int> {4, 2, 1, 1, 4, 2, 1, 1}));

    KivpSessionInitiator_ confirmsOnly(0, false, false);
    confirmsOnly.setSessionDriver(&driver);
    for (int i = 0; i < 4; ++i) {
        files.push_back(fileOf(100 + i));
        ASSERT_TRUE(confirmsOnly.requestFileRequestToConfirm(files.back().get(), true, false, false));
    }
    confirmsOnly.flushFileRequestsToConfirm();
    for (int i = 0; i < 4; ++i) {
        Pass pass = next(confirmsOnly);
        ASSERT_TRUE(pass.fileRequest) << i;
        EXPECT_EQ(requestType(*pass.fileRequest), 2);
    }
    EXPECT_TRUE(next(confirmsOnly).empty());
}

TEST_F(KivpSessionInitiatorTest, ASignalNeverLeavesWithAMessageCreatedBeforeIt) {
    auto before = fileOf(1), after = fileOf(2);
    KivdtiDataChunkDouble chunk(2, 0, "x");
    adapter.setDataChunkCapacity(1 << 20);
    ASSERT_TRUE(adapter.requestFileRequestToPreConfirm(before.get(), true, false, false, 0));
    ASSERT_TRUE(adapter.requestReset(0x1234));
    ASSERT_TRUE(adapter.requestFileRequestToPreConfirm(after.get(), true, false, false, 0));
    ASSERT_TRUE(adapter.requestDataChunk(&chunk));
    adapter.flushFileRequestsToPreConfirm();

    Pass first = next(adapter);
    ASSERT_TRUE(first.fileRequest);
    EXPECT_FALSE(first.fileRequest->isAfterSignal());
    EXPECT_FALSE(first.signal) << "the reset left with a message created before it";
    ASSERT_TRUE(first.dataChunk);
    EXPECT_TRUE(first.dataChunk->isAfterSignal());

    Pass second = next(adapter);
    ASSERT_TRUE(second.fileRequest);
    EXPECT_TRUE(second.fileRequest->isAfterSignal());
    ASSERT_TRUE(second.signal);
    EXPECT_EQ(second.signal->getResetReason(), 0x1234);
    adapter.completeSignal(second.signal.get());
    adapter.failSignal(second.signal.get());
    EXPECT_EQ(driver.record.calls(), (std::vector<std::string> {"completeReset(4660)", "failReset(4660)"}));
}

TEST_F(KivpSessionInitiatorTest, AbortSendsTheClosingSignalToNobodyAndDropsLaterItems) {
    fillFileRequestQueues(2, true, true, false);
    ASSERT_TRUE(adapter.respondSyncFile(5, 0, false));
    ASSERT_TRUE(adapter.requestModuleFinished(4));
    adapter.abortRequests();
    EXPECT_TRUE(adapter.isClosedForFurtherRequests());
    EXPECT_FALSE(adapter.isNotAnyMoreRequestesPerformed()) << "the closing signal is still to leave";

    kiv_testing::KivpLogCapture log;
    auto late = fileOf(99);
    KivdtiDataChunkDouble chunk(99, 0, "late");
    EXPECT_TRUE(adapter.requestFileRequestToPreConfirm(late.get(), true, false, false, 0));
    EXPECT_TRUE(adapter.requestFileRequestToConfirm(late.get(), true, false, false));
    EXPECT_TRUE(adapter.requestFileRequestToAbort(late.get(), 1));
    EXPECT_TRUE(adapter.respondSyncFile(6, 0, false));
    EXPECT_TRUE(adapter.requestDataChunk(&chunk));
    EXPECT_TRUE(adapter.requestModuleFinished(5));
    EXPECT_TRUE(adapter.requestReset(0x2222));
    EXPECT_NE(chunk.data_, nullptr) << "a dropped chunk keeps its buffer";
    EXPECT_TRUE(log.contains("offer_req could_not_be_performed (_kiv::proto::KivpSessionInitiator_:L"));

    Pass pass = next(adapter);
    ASSERT_TRUE(pass.signal);
    EXPECT_EQ(pass.signal->getResetReason(), 0x9FFA);
    EXPECT_FALSE(pass.fileRequest || pass.syncResponse || pass.dataChunk || pass.request);
    adapter.completeSignal(pass.signal.get());
    adapter.failSignal(pass.signal.get());
    EXPECT_TRUE(driver.record.calls().empty());
    EXPECT_TRUE(next(adapter).empty());
    EXPECT_TRUE(adapter.isNotAnyMoreRequestesPerformed());
}

TEST_F(KivpSessionInitiatorTest, AbortWithoutRoomForTheClosingSignalSaysSo) {
    KivpSessionInitiator_ plain(0, false, false);
    plain.abortRequests();
    EXPECT_TRUE(plain.isNotAnyMoreRequestesPerformed()) << "no closing signal without the flag";
    EXPECT_TRUE(next(plain).empty());

    for (int i = 0; i < 1024; ++i) {
        ASSERT_TRUE(adapter.requestReset(static_cast<uint16_t>(0x1000 + i)));
    }
    EXPECT_FALSE(adapter.requestReset(0x3000)) << "a full signal queue refuses a reset";
    kiv_testing::KivpLogCapture log;
    adapter.abortRequests();
    EXPECT_TRUE(log.contains("Requesting a signal of APP_NO_MORE_MSG was failed."));
}

TEST_F(KivpSessionInitiatorTest, ImmediateModeSendsOnlyTheSignal) {
    fillFileRequestQueues(2, true, false, false);
    ASSERT_TRUE(adapter.respondSyncFile(5, 0, false));
    ASSERT_TRUE(adapter.requestModuleFinished(4));
    ASSERT_TRUE(adapter.requestReset(0x9FFD));
    adapter.setSignalImmediately();
    Pass pass = next(adapter);
    ASSERT_TRUE(pass.signal);
    EXPECT_FALSE(pass.fileRequest || pass.syncResponse || pass.dataChunk || pass.request);
    // One of each kind was dropped: one pre-confirm message is left, then nothing.
    EXPECT_TRUE(next(adapter).empty());
    adapter.noFurtherRequests();
    EXPECT_TRUE(adapter.isNotAnyMoreRequestesPerformed());
    EXPECT_TRUE(driver.record.calls().empty()) << "nothing dropped is reported";
}

TEST_F(KivpSessionInitiatorTest, BlockSizesSetTheLimitsAndReachTheSession) {
    adapter.setMaximumNumberOfFileRequests(2);
    ASSERT_TRUE(adapter.requestHeaderBlockSizeSetup(1 << 16, 1 << 20));
    ASSERT_TRUE(adapter.requestContentBlockSizeSetup(1 << 18, 1 << 22));
    ASSERT_TRUE(adapter.requestHeaderBlockSizeUsing(1 << 17));
    KivpEvent* event = nullptr;
    std::vector<std::string> events;
    while (adapter.nextEvent(&event) != nullptr) {
        std::unique_ptr<KivpEvent> owned(event);
        if (event->getId() == KivpTxUnitSizeSetupEvent::ID_) {
            auto* setup = static_cast<KivpTxUnitSizeSetupEvent*>(event);
            events.push_back("setup " + std::to_string(setup->getType()) + " " + std::to_string(setup->getMinimum()) +
                             " " + std::to_string(setup->getMaximum()));
        } else {
            auto* size = static_cast<KivpTxUnitSizeEvent*>(event);
            events.push_back("using " + std::to_string(size->getType()) + " " + std::to_string(size->getSize()));
        }
    }
    EXPECT_EQ(events, (std::vector<std::string> {"setup 1 65536 1048576", "setup 2 262144 4194304", "using 1 131072"}));

    fillFileRequestQueues(3, true, false, false);
    // Flushed after each offer above; two more offers without a flush share a bundle.
    auto a = fileOf(50), b = fileOf(51);
    ASSERT_TRUE(adapter.requestFileRequestToPreConfirm(a.get(), true, false, false, 0));
    ASSERT_TRUE(adapter.requestFileRequestToPreConfirm(b.get(), true, false, false, 0));
    std::vector<uint32_t> entries;
    for (Pass pass = next(adapter); pass.fileRequest; pass = next(adapter)) {
        entries.push_back(pass.fileRequest->getNumberOfFileRequests());
    }
    EXPECT_EQ(entries, (std::vector<uint32_t> {1, 1, 1, 2}));
}

TEST_F(KivpSessionInitiatorTest, WaitsAreBoundedAndShortWhenAsked) {
    adapter.waitForNextMessage(0);
    EXPECT_TRUE(clock.waits().empty()) << "0 returns at once";
    adapter.waitForNextMessage(700);
    EXPECT_EQ(clock.waits(), (std::vector<long long> {700}));

    clock.clearRecords();
    adapter.waitForRequestDataChunk(0);
    EXPECT_EQ(clock.waits(), (std::vector<long long> {16000})) << "no capacity yet: the queue is full";
    adapter.setDataChunkCapacity(1 << 20);
    clock.clearRecords();
    adapter.waitForRequestDataChunk(0);
    adapter.waitForRequestFileRequestToPreConfirm(0);
    adapter.waitForRespondSyncFile(0);
    EXPECT_TRUE(clock.waits().empty()) << "with room nobody waits";
}

TEST_F(KivpSessionInitiatorTest, AProducerWaitingForRoomGetsInOnceTheSenderTakes) {
    adapter.setDataChunkCapacity(100);
    KivdtiDataChunkDouble first(1, 0, 200), second(1, 200, 200);
    ASSERT_TRUE(adapter.requestDataChunk(&first));
    std::atomic<int> tries {0};
    std::thread producer([&]() {
        while (!adapter.requestDataChunk(&second)) {
            tries++;
            adapter.waitForRequestDataChunk(0);
        }
    });
    while (tries.load() == 0) {
        std::this_thread::yield();
    }
    Pass pass = next(adapter);
    ASSERT_TRUE(pass.dataChunk);
    producer.join();
    Pass later = next(adapter);
    ASSERT_TRUE(later.dataChunk);
    EXPECT_EQ(later.dataChunk->getNumberOfDataChunkSlices(), 1u);
}

TEST_F(KivpSessionInitiatorTest, TheTransportGoingEndsShutdownsAndWaitsForABinding) {
    adapter.setDataChunkCapacity(1 << 20);
    KivdtiDataChunkDouble chunk(1, 0, 70000);
    ASSERT_TRUE(adapter.requestDataChunk(&chunk));
    std::thread shutdown([&]() { adapter.shutdownDataChunks(true); });
    while (clock.waits().empty()) {
        std::this_thread::yield();
    }
    adapter.noTransportWorkAnyMore();
    shutdown.join();
    for (long long wait : clock.waits()) {
        EXPECT_EQ(wait, 16000);
    }
    EXPECT_EQ(driver.record.calls(), (std::vector<std::string> {"notifyTransportIntoUnavailable()"}));

    // A notification with no driver bound waits while the transport works, then gives up.
    KivpSessionInitiator_ unbound(0, false, false);
    std::unique_ptr<KivpSignalMessage> signal(KivpSignalMessage::createInstance(0x1111, false));
    std::atomic<bool> raised {false};
    std::thread receiver([&]() {
        try {
            unbound.notifySignal(signal.get());
        } catch (const KivpException& e) {
            raised = e.getReason() == 0;
        }
    });
    while (clock.sleeps().size() < 10) {
        std::this_thread::yield();
    }
    unbound.noTransportWorkAnyMore();
    receiver.join();
    EXPECT_TRUE(raised.load());
    const std::vector<long long> sleeps = clock.sleeps();
    EXPECT_EQ(std::vector<long long>(sleeps.begin(), sleeps.begin() + 10),
              (std::vector<long long> {0, 1, 2, 4, 8, 16, 32, 64, 64, 64}));

    // Bound while it waits: the notification goes through.
    KivpSessionInitiator_ late(0, false, false);
    kiv_testing::KivdtInitiatorDouble lateDriver;
    clock.clearRecords();
    std::thread waiting([&]() { late.notifySignal(signal.get()); });
    while (clock.sleeps().size() < 3) {
        std::this_thread::yield();
    }
    late.setSessionDriver(&lateDriver);
    waiting.join();
    EXPECT_EQ(lateDriver.record.calls(), (std::vector<std::string> {"notifySignal(1,4369)"}));
}

TEST_F(KivpSessionInitiatorTest, FileResponsesReachTheDriverEntryByEntry) {
    ::luzo::io::LuzoFileAttributes attributes;
    attributes.loadMode(0600, false);
    std::unique_ptr<KivpMultipleFileResponseMessage> bundle(KivpMultipleFileResponseMessage::createInstance());
    bundle->setFileSequence(3);
    bundle->setResponseFlags(1 | 0x80);
    bundle->setAcknowledgementSequence(77);
    bundle->setFileStatFileAttributes(attributes.getType(), static_cast<uint16_t>(attributes.getLength()),
                                      attributes.getBufferPtr());
    bundle->fixFileResponse();
    bundle->setFileSequence(4);
    bundle->setResponseFlags(2);
    bundle->setError(0x2003);
    bundle->setResumeSpec(1000);
    bundle->setFileStatDeleteResultReason(0xA001);
    bundle->fixFileResponse();
    auto received = kivdtCopyThroughWire<KivpMultipleFileResponseMessage>(*bundle);
    adapter.notifyFileResponse(received.get());

    std::unique_ptr<KivpSingleFileResponseMessage> single(KivpSingleFileResponseMessage::createInstance(9));
    single->setFlags(1);
    single->setAcknowledgementSequence(5);
    std::unique_ptr<KivdTransferFileAnalysisInfo> analysis(
        KivdTransferFileAnalysisInfo::createByLoadAnalysisInfo(KivdTransferFileAnalysisInfo::FLAGS_ITEM_CHANGES_, kItemChanges,
                                                               nullptr, 0));
    single->setFileStatFileAnalysisInformation(analysis->getType(), static_cast<uint16_t>(analysis->getLength()),
                                               analysis->getBufferPtr());
    auto singleBack = kivdtCopyThroughWire<KivpSingleFileResponseMessage>(*single);
    adapter.notifyFileResponse(singleBack.get());

    const std::string packed(reinterpret_cast<const char*>(attributes.getBufferPtr()), attributes.getLength());
    const std::string analysisLength = std::to_string(analysis->getLength());
    EXPECT_EQ(driver.record.calls(),
              (std::vector<std::string> {
                  "notifyFileResponse(3,1,0,1,0,0,77," + std::to_string(attributes.getType()) + "," + packed + ",0,0,0)",
                  "notifyFileResponse(4,0,1,0,8195,1000,0,0,<null>,40961,0,0)",
                  "notifyFileResponse(9,1,0,0,0,0,5,0,<null>,0,255," + analysisLength + ")"}));

    // An entry with neither answer flag is the peer's fault; so is what the driver refuses.
    std::unique_ptr<KivpSingleFileResponseMessage> neither(KivpSingleFileResponseMessage::createInstance(10));
    auto neitherBack = kivdtCopyThroughWire<KivpSingleFileResponseMessage>(*neither);
    EXPECT_THROW(adapter.notifyFileResponse(neitherBack.get()), KivpException);
    driver.throwOn = "notifyFileResponse";
    try {
        adapter.notifyFileResponse(singleBack.get());
        ADD_FAILURE() << "no exception";
    } catch (const KivpException& e) {
        EXPECT_EQ(e.getReason(), 0);
        EXPECT_NE(std::string(e.what()).find("kiv_testing::KivdtDriverDouble"), std::string::npos) << e.what();
    }
}

TEST_F(KivpSessionInitiatorTest, SyncRequestsRequestsSignalsAndEventsReachTheDriver) {
    std::unique_ptr<KivpMultipleFileSyncRequestMessage> sync(KivpMultipleFileSyncRequestMessage::createInstance());
    sync->setFileSequence(21);
    sync->setPath('\\', 9, "dir\\a.txt");
    sync->setFileAbortReason(0xA001);
    sync->fixFileSyncRequest();
    sync->setFileSequence(22);
    sync->setPath('\\', 5, "b.txt");
    sync->setType(1);
    sync->setFlags(0x80);
    sync->fixFileSyncRequest();
    auto syncBack = kivdtCopyThroughWire<KivpMultipleFileSyncRequestMessage>(*sync);
    adapter.notifyFileSyncRequest(syncBack.get());

    std::unique_ptr<KivpRequestMessage> request(KivpRequestMessage::createInstance(false));
    request->addSourcePath(5, "src/a");
    request->addSourcePath(5, "src/b");
    request->setSourceFlags(0x80);
    request->setOperationModuleControlFlags(0x40);
    request->setOperationModuleControlModuleNumber(6);
    request->setFlags(KivpRequestMessage::FLAGS_FIN_);
    auto requestBack = kivdtCopyThroughWire<KivpRequestMessage>(*request);
    adapter.notifyRequest(requestBack.get());

    std::unique_ptr<KivpSignalMessage> reset(KivpSignalMessage::createInstance(0x9FFD, false));
    adapter.notifySignal(reset.get());
    EXPECT_FALSE(adapter.isNotAnyMoreNotificationArizes());
    std::unique_ptr<KivpSignalMessage> closing(KivpSignalMessage::createInstance(0x9FFA, false));
    adapter.notifySignal(closing.get());
    EXPECT_TRUE(adapter.isNotAnyMoreNotificationArizes());

    KivpTxUnitSizeEvent header(KivpEvent::FROM_SESS_, 4096, 1), content(KivpEvent::FROM_SESS_, 8192, 2),
        outbound(KivpEvent::TO_SESS_, 1, 1);
    adapter.notifyEvent(&header);
    adapter.notifyEvent(&content);
    adapter.notifyEvent(&outbound);

    EXPECT_EQ(driver.record.calls(),
              (std::vector<std::string> {"notifyFileSyncRequest(21,\\,9,dir/a.txt,40961,0)",
                                         "notifyFileSyncRequest(22,\\,5,b.txt,0,1)", "notifyRequestSource(src/a)",
                                         "notifyRequestSource(src/b)", "notifyRequestSourceFinished()",
                                         "notifyRequestModuleFinished(6)", "notifyRequest(1)",
                                         "notifySignal(1,40957)", "notifySignal(1,40954)",
                                         "notifyHeaderBlockSize(4096)", "notifyContentBlockSize(8192)"}));

    std::unique_ptr<KivpRequestMessage> noModule(KivpRequestMessage::createInstance(false));
    noModule->setOperationModuleControlFlags(0x40);
    noModule->setOperationModuleControlModuleNumber(0);
    auto noModuleBack = kivdtCopyThroughWire<KivpRequestMessage>(*noModule);
    EXPECT_THROW(adapter.notifyRequest(noModuleBack.get()), KivpException);
}

TEST_F(KivpSessionInitiatorTest, CompletionsAndFailuresPerEntry) {
    fillFileRequestQueues(1, true, false, false);
    auto second = fileOf(2);
    adapter.setMaximumNumberOfFileRequests(10);
    ASSERT_TRUE(adapter.requestHeaderBlockSizeSetup(1 << 16, 1 << 16));
    ASSERT_TRUE(adapter.requestFileRequestToAbort(files[0].get(), 1));
    ASSERT_TRUE(adapter.requestFileRequestToAbort(second.get(), 1));
    adapter.flushFileRequestsToAbort();
    ASSERT_TRUE(adapter.respondSyncFile(31, 0, false));
    ASSERT_TRUE(adapter.respondSyncFile(32, 0, false));
    adapter.flushSyncFileResponses();
    adapter.setDataChunkCapacity(1 << 20);
    ASSERT_TRUE(adapter.requestContentBlockSizeSetup(1 << 16, 1 << 16));
    KivdtiDataChunkDouble a(7, 0, "aaaa"), b(7, 4, "bb");
    ASSERT_TRUE(adapter.requestDataChunk(&a));
    clock.advance(1);
    ASSERT_TRUE(adapter.requestDataChunk(&b));
    adapter.flushDataChunks();
    ASSERT_TRUE(adapter.requestModuleFinished(5));

    Pass first = next(adapter);  // the abort queue comes first
    Pass then = next(adapter);
    ASSERT_TRUE(first.fileRequest && then.fileRequest && first.syncResponse && first.dataChunk && first.request);
    driver.record.clear();
    kiv_testing::KivpLogCapture log;
    adapter.completeFileRequest(first.fileRequest.get());
    adapter.failFileRequest(then.fileRequest.get());
    adapter.completeFileSyncResponse(first.syncResponse.get());
    adapter.failFileSyncResponse(first.syncResponse.get());
    adapter.completeDataChunk(first.dataChunk.get());
    adapter.failDataChunk(first.dataChunk.get());
    adapter.completeRequest(first.request.get());
    adapter.failRequest(first.request.get());
    adapter.completeRequest(nullptr);
    EXPECT_EQ(driver.record.calls(),
              (std::vector<std::string> {"completeFileRequest(1)", "completeFileRequest(2)", "failFileRequest(1)",
                                         "completeFileSyncResponse(31)", "completeFileSyncResponse(32)",
                                         "failFileSyncResponse(31)", "failFileSyncResponse(32)",
                                         "completeDataChunk(7,0,4)", "completeDataChunk(7,4,2)", "failDataChunk(7,0)",
                                         "failDataChunk(7,4)", "completeRequest(0)", "failRequest(0)"}));
    EXPECT_TRUE(log.contains("A file request was failed."));
    EXPECT_TRUE(log.contains("A data chunk was failed."));

    // Nothing reaches a driver that is not bound.
    KivpSessionInitiator_ unbound(0, false, false);
    unbound.completeFileRequest(first.fileRequest.get());
    unbound.completeDataChunk(first.dataChunk.get());
}

TEST_F(KivpSessionInitiatorTest, TheDriverMayCallTheProducersFromACompletionOrNotification) {
    adapter.setDataChunkCapacity(1 << 20);
    KivdtiDataChunkDouble chunk(1, 0, 70000), more(1, 70000, 70000);
    ASSERT_TRUE(adapter.requestDataChunk(&chunk));
    Pass pass = next(adapter);
    ASSERT_TRUE(pass.dataChunk);
    auto file = fileOf(3);
    driver.onCall = [&](const std::string& name) {
        if (name == "completeDataChunk") {
            EXPECT_TRUE(adapter.requestDataChunk(&more));
        } else if (name == "notifyRequest") {
            EXPECT_TRUE(adapter.requestFileRequestToAbort(file.get(), 1));
        }
    };
    adapter.completeDataChunk(pass.dataChunk.get());
    std::unique_ptr<KivpRequestMessage> request(KivpRequestMessage::createInstance(false));
    auto requestBack = kivdtCopyThroughWire<KivpRequestMessage>(*request);
    adapter.notifyRequest(requestBack.get());
    driver.onCall = nullptr;
    adapter.flushFileRequestsToAbort();
    Pass later = next(adapter);
    EXPECT_TRUE(later.dataChunk);
    EXPECT_TRUE(later.fileRequest);
}

TEST_F(KivpSessionInitiatorTest, NothingLeftOnlyOnceClosedAndDrained) {
    fillFileRequestQueues(1, true, false, false);
    auto held = fileOf(5);
    ASSERT_TRUE(adapter.requestFileRequestToConfirm(held.get(), true, false, false));
    EXPECT_FALSE(adapter.isNotAnyMoreRequestesPerformed());
    adapter.noFurtherRequests();
    EXPECT_FALSE(adapter.isNotAnyMoreRequestesPerformed()) << "closing flushes the held bundle; it must still leave";
    EXPECT_TRUE(next(adapter).fileRequest);
    EXPECT_FALSE(adapter.isNotAnyMoreRequestesPerformed());
    EXPECT_TRUE(next(adapter).fileRequest);
    EXPECT_TRUE(adapter.isNotAnyMoreRequestesPerformed());

    KivpSessionInitiator_ gone(0, false, false);
    gone.setSessionDriver(&driver);
    auto stuck = fileOf(6);
    ASSERT_TRUE(gone.requestFileRequestToPreConfirm(stuck.get(), true, false, false, 0));
    gone.noFurtherRequests();
    EXPECT_FALSE(gone.isNotAnyMoreRequestesPerformed());
    gone.noTransportWorkAnyMore();
    EXPECT_TRUE(gone.isNotAnyMoreRequestesPerformed()) << "without a transport nothing more leaves";
}

TEST_F(KivpSessionInitiatorTest, TheSenderWaitsOnlyWhileNoMessageCameSinceItLastLooked) {
    auto a = fileOf(60), b = fileOf(61);
    const std::vector<kiv_testing::KivdSenderWaitStep> steps = {
        {"nothing queued", [] {}, true},
        {"a request that only starts a bundle",
         [&] { ASSERT_TRUE(adapter.requestFileRequestToPreConfirm(a.get(), true, false, false, 0)); }, true},
        {"the next request closes that bundle",
         [&] { ASSERT_TRUE(adapter.requestFileRequestToPreConfirm(b.get(), true, false, false, 0)); }, false},
        {"the sender took it", [&] { EXPECT_TRUE(next(adapter).fileRequest); }, true},
        {"the second bundle flushed", [&] { adapter.flushFileRequestsToPreConfirm(); }, false},
        {"the sender took that too", [&] { EXPECT_TRUE(next(adapter).fileRequest); }, true},
        {"a module finished", [&] { ASSERT_TRUE(adapter.requestModuleFinished(3)); }, false},
    };
    kiv_testing::expectSenderWaits(clock, adapter, steps);
}

}  // namespace
