#include "transfer/responder/kivdtr_file_sync_requester.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "protocol/session/records/kivn_properties.h"
#include "runtime/kiv_file.h"
#include "testing/kivp_log_capture.h"
#include "testing/temp_dir.h"
#include "testing/transfer/kivdt_recording_listener.h"
#include "testing/transfer/responder/kivdtr_file_sync_test_support.h"
#include "testing/transfer/responder/kivdtr_test_support.h"
#include "transfer/kivdt_file_map.h"
#include "transfer/responder/kivdtr_sync_file.h"
#include "transfer/session/kivp_session_responder.h"

namespace {

using _kiv::driver::KivdModuleState;
using _kiv::driver::transfer::KivdtModuleState;
using _kiv::driver::transfer::responder::KivdtrFileSyncRequester;
using _kiv::driver::transfer::responder::KivdtrSyncFile;
using _kiv::driver::transfer::session::KivpSessionResponder_;
using kivdtr_sync_test::Receiving;
using kivdtr_sync_test::RefusingManager;

class KivdtrFileSyncRequesterTest : public kiv_testing::TempDirTest {
protected:
    // Walks three entries, one of them refused by the document area, through the requester.
    void run(uint8_t version, bool asks);

    void SetUp() override {
        adapter.setSessionDriver(&driver);
        destination = tmp.file("D");
        client = kivdti_test::pushing();
        client.setDestination(destination);
        client.setSyncEx(true);
        client.setSyncExDeleteExtraneousFromDestination(true);
    }

    void setUp(RefusingManager& manager, uint8_t version) {
        manager.bind(&adapter);
        manager.setDataChunkReceiverState(&states[0]);
        manager.setDataChunkWriterState(&states[1]);
        manager.setFileResponderState(&states[2]);
        manager.setFileFinderState(&finder);
        manager.setFileSyncRequesterState(&requester.getState());
        manager.setFileSyncDeleterState(&states[3]);
        manager.setEventListener(&events);
        manager.setOutputListener(&output);
        receivings.push_back(std::make_unique<Receiving>(version));
        receivings.back()->negotiate(client);
        ASSERT_NE(receivings.back()->driver, nullptr);
        manager.setup(receivings.back()->driver.get(), node, nullptr);
        manager.notifyLoading();
        manager.notifyLoaded();
        requester.setManager(&manager);
        requester.setSessionResponder(&adapter);
        requester.setFinderState(&finder);
        requester.setup();
    }

    std::string destination;
    kivdti_test::Node client;
    std::vector<std::unique_ptr<Receiving>> receivings;
    _kiv::node::KivnProperties node;
    kiv_testing::KivdtResponderDouble driver;
    KivpSessionResponder_ adapter {false, false};
    KivdtModuleState states[4];
    KivdtModuleState finder;
    kiv_testing::KivdtrRecordingListener events;
    kivdtr_test::RecordingOutputListener output;
    KivdtrFileSyncRequester requester;
};

TEST_F(KivdtrFileSyncRequesterTest, AnUnrevisedVersion1PeerIsAskedWithoutTheDocumentArea) {
    run(kivdtr_sync_test::VERSION_1_0, false);
}

TEST_F(KivdtrFileSyncRequesterTest, ALaterPeerIsAskedWithTheDocumentAreasVerdict) {
    run(kivdtr_sync_test::VERSION_WITH_MODULE_CONTROL, true);
}

TEST_F(KivdtrFileSyncRequesterTest, AnAbortEndsTheRequesterAndAPausedOneWaits) {
    RefusingManager manager;
    ASSERT_NO_FATAL_FAILURE(setUp(manager, kivdtr_sync_test::VERSION_WITH_MODULE_CONTROL));
    requester.getState().notifyState(KivdModuleState::PERFORMING);
    requester.getState().notifyState(KivdModuleState::PAUSED);
    EXPECT_EQ(requester.perform(), 2);
    manager.abort(0xA001);
    EXPECT_EQ(requester.perform(), 254);
    EXPECT_TRUE(requester.getState().isFinished());
}

void KivdtrFileSyncRequesterTest::run(uint8_t version, bool asks) {
    RefusingManager manager;
    ASSERT_NO_FATAL_FAILURE(setUp(manager, version));
    EXPECT_EQ(requester.getFilesQueueOnWaiting().size(), 0U);
    const std::vector<std::string> names = {"a", "refused", "dir/"};
    unsigned int sequence = 0x80000001;
    for (const std::string& name : names) {
        auto* file = KivdtrSyncFile::createInstance(_kiv::_rt::KivFile::createInstance(destination + "/" + name),
                                                    sequence++, "./" + name);
        ASSERT_TRUE(manager.putSyncFile(file));
        ASSERT_TRUE(requester.getFilesQueueOnWaiting().offer(file));
    }
    finder.notifyState(KivdModuleState::PERFORMING);
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(requester.perform(), 0);
    }
    EXPECT_EQ(manager.asked.size(), asks ? names.size() : 0U);
    // The walk is still at work: the requester waits for more.
    EXPECT_EQ(requester.perform(), 17);
    finder.notifyState(KivdModuleState::FINISHED);
    adapter.noTransportWorkAnyMore();
    EXPECT_EQ(requester.perform(), 127);
    EXPECT_TRUE(requester.getState().isFinished());
    EXPECT_EQ(manager.getReasonAborting(), 0);
    // Requested entries wait for their answers in the manager's map.
    EXPECT_EQ(manager.getSizeOfSyncFiles(), names.size());
}

}  // namespace
