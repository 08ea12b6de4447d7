/*
 * Tests the rename queues and session adapters without a real peer. Queue entries and source
 * requests go through their wire form and back, so the checks see what a receiver would see. The
 * fixture supplies a loaded serving module, which the confirm queue and the serving adapter need
 * as their handler. The last test does without it, because it is about a client adapter that has
 * no module yet.
 */
#include "operations/rename/session/kivd_rename_session_adapters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_multiple_file_request_message.h"
#include "protocol/messages/kivp_multiple_file_response_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/session/records/kivd_exception.h"
#include "protocol/session/records/kivd_string_converter.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "testing/kivp_synthetic_clock.h"
#include "testing/operations/rename/kivd_rename_test_support.h"
#include "testing/protocol/messages/kivp_session_message_test_util.h"
#include "testing/temp_dir.h"

namespace {

using namespace _kiv::driver::rename::session;
using namespace _kiv::driver::rename::session::mq;
using _kiv::driver::rename::KivdRenameFile;
namespace msg = _kiv::proto::msg;

// Passes both updateState overloads straight to the base's _updateState, so the queues can be fed
// with files that belong to no running module.
class File : public KivdRenameFile {
public:
    using KivdRenameFile::KivdRenameFile;
    uint8_t updateState(uint8_t state, uint8_t* previous) override { return _updateState(state, previous); }
    uint8_t updateState(uint8_t state, uint16_t reason, uint8_t* previous) override {
        return _updateState(state, reason, previous);
    }
};

// The source index is the sequence plus 100, so sequence 1 has index 101 and a mix-up of the two
// numbers shows in the comparison.
std::unique_ptr<File> file(uint32_t sequence, const std::string& specifier, bool asDirectory,
                           bool destinationAsDirectory, bool permission, bool exists, bool renamed = false) {
    _kiv::_rt::KivFile source("/src/" + specifier);
    auto entry = std::make_unique<File>(&source, sequence, sequence + 100, specifier, asDirectory,
                                        destinationAsDirectory, permission, exists);
    entry->setRenamed(renamed);
    return entry;
}

// One decoded request entry. The type is 0 when it is neither confirm nor notify, and flags holds
// the union of the bits found. A field added here must also go into the comparison and the
// printer, or a difference in it would stay unnoticed or unexplained.
struct Entry {
    uint32_t sequence;
    uint32_t sourceIndex;
    int type;
    int flags;
    bool exists;
    std::string path;
    uint16_t abortReason;
    bool operator==(const Entry& o) const {
        return sequence == o.sequence && sourceIndex == o.sourceIndex && type == o.type && flags == o.flags &&
               exists == o.exists && path == o.path && abortReason == o.abortReason;
    }
};

// Lets a failed comparison print readable entries. Only the flags are in hex, and std::dec is
// restored because the base sticks to the stream; an abort reason of 0x9FFD therefore prints as
// 40957.
std::ostream& operator<<(std::ostream& out, const Entry& e) {
    return out << "{seq " << e.sequence << " src " << e.sourceIndex << " type " << e.type << " flags 0x" << std::hex
               << e.flags << std::dec << " exists " << e.exists << " '" << e.path << "' abort " << e.abortReason
               << "}";
}

// Every entry of the polled messages, read back from their wire form.
std::vector<Entry> readBack(KivdRenameFileRequestMessageQueue& queue) {
    std::vector<Entry> entries;
    // The caller owns each polled message, and the loop runs until the queue returns null, so the
    // queue is drained afterwards.
    while (msg::KivpMessage* polled = queue.poll()) {
        std::unique_ptr<msg::KivpMultipleFileRequestMessage> sent(
            static_cast<msg::KivpMultipleFileRequestMessage*>(polled));
        // The message is encoded and decoded again, so a field that the queue failed to write
        // cannot slip through by way of the sender's object.
        auto received = kiv_testing::kivpMessageReceived<msg::KivpMultipleFileRequestMessage>(
            kiv_testing::kivpMessageSent(*sent));
        received->resetIterator();
        while (received->hasNext()) {
            received->next();
            int flags = 0;
            // The flags are probed one bit at a time, from 0x01 to 0x80, so a bit that nobody
            // expected also lands in the result and fails the comparison.
            for (int bit = 1; bit < 0x100; bit <<= 1) {
                if (received->hasRenameFileRequestFlags(static_cast<uint8_t>(bit))) {
                    flags |= bit;
                }
            }
            // Notify entries have no path, and a null pointer must not reach the string
            // constructor, so it becomes an empty string.
            const uint8_t* path = received->getRenameFileRequestPathPtr();
            entries.push_back(
                {received->getFileSequence(), received->getSourceIndex(),
                 received->isRenameFileRequestType(1) ? 1 : (received->isRenameFileRequestType(2) ? 2 : 0), flags,
                 received->hasRenameFileRequestFlagsExtension(1),
                 path == nullptr ? std::string()
                                 : std::string(reinterpret_cast<const char*>(path),
                                               received->getRenameFileRequestPathLength()),
                 received->getFileAbortReason()});
        }
    }
    return entries;
}

// A loaded serving module over the test double of the session manager, with a converter; its
// own adapter is not the one under test.
class KivdRenameSessionLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        kivd_rename_test::RenameSettings settings;
        settings.initiator = true;
        settings.destination = "dst";
        settings.supplyFinished = false;
        settings.workingDirectory = tree.path();
        initiator.reset(_kiv::driver::rename::KivdRenameInitiator::load(
            kivd_rename_test::SessionManager::create(settings), node, &converter));
    }
    void TearDown() override {
        // A test may have unloaded the module itself, so it is unloaded here only while its
        // manager still reports it as loaded.
        if (initiator->getManager().isLoaded()) {
            initiator->unload();
        }
    }

    // Members are destroyed in reverse order, so the directory, converter and node declared ahead
    // of the initiator outlive the module that was loaded with them.
    kiv_testing::TempDir tree;
    _kiv::driver::KivdStringConverter converter {"UTF-8", 65001};
    _kiv::node::KivnResponderProperties node;
    std::unique_ptr<_kiv::driver::rename::KivdRenameInitiator> initiator;
};

// The expected flags follow from the file's properties: 0x60 is 0x20 for a non-directory plus 0x40
// for a directory destination, and 0x61 adds 0x01 for the permission. An existing target shows up
// in the separate extension flag, not in this byte.
TEST_F(KivdRenameSessionLayerTest, ConfirmAndNotifyEntriesCarryTheirFlags) {
    KivdRenameConfirmMessageQueue confirm;
    confirm.setRenameInitiator(initiator.get());
    auto intoDirectory = file(1, "docs/a.txt", false, true, false, false);
    auto withPermission = file(2, "docs/b.txt", false, true, true, true);
    auto directory = file(3, "sub", true, false, false, false);
    auto plain = file(4, "c", false, false, false, false);
    for (File* f : {intoDirectory.get(), withPermission.get(), directory.get()}) {
        ASSERT_TRUE(confirm.offer(f, 0));
    }
    ASSERT_TRUE(confirm.offer(plain.get(), 0x9FFD));
    // Offered entries may still be gathering in an unfinished message, so the queue is flushed
    // before it is read back.
    confirm.flushBuffered();
    EXPECT_EQ(readBack(confirm), (std::vector<Entry> {{1, 101, 1, 0x60, false, "docs/a.txt", 0},
                                                      {2, 102, 1, 0x61, true, "docs/b.txt", 0},
                                                      {3, 103, 1, 0x10, false, "sub", 0},
                                                      {4, 104, 1, 0x20, false, "c", 0x9FFD}}));

    KivdRenameNotifyMessageQueue notify;
    auto renamedDirectory = file(5, "sub", true, false, false, false, true);
    // The destination is a directory here, yet 0x20 is expected without 0x40, because notify
    // entries do not report the destination. Their source index is not written either and reads
    // back as 0.
    auto keptFile = file(6, "x", false, true, false, false, false);
    ASSERT_TRUE(notify.offer(renamedDirectory.get(), 0));
    ASSERT_TRUE(notify.offer(keptFile.get(), 0xA002));
    notify.flushBuffered();
    EXPECT_EQ(readBack(notify), (std::vector<Entry> {{5, 0, 2, 0x12, false, "", 0}, {6, 0, 2, 0x20, false, "", 0xA002}}));
}

TEST_F(KivdRenameSessionLayerTest, TheClientSendsOneResponsePerMessage) {
    KivdRenameResponderSessionAdapter adapter(false, false);
    // The header block size never bundles the responses.
    adapter.requestHeaderBlockSizeUsing(1 << 20);
    for (uint32_t sequence = 1; sequence <= 3; ++sequence) {
        ASSERT_TRUE(adapter.respondFileToConfirm(sequence, 0));
    }
    std::vector<uint32_t> carried;
    // Fetches one round of messages and tells whether it held a file response. The messages handed
    // out belong to the caller, so those of the other two kinds are deleted at once; deleting a
    // null pointer does nothing.
    auto take = [&] {
        msg::KivpFileResponseMessage* response = nullptr;
        msg::KivpRequestMessage* request = nullptr;
        msg::KivpSignalMessage* signal = nullptr;
        adapter.nextMessage(&response, &request, &signal);
        std::unique_ptr<msg::KivpFileResponseMessage> owned(response);
        delete request;
        delete signal;
        if (owned == nullptr) {
            return false;
        }
        auto* multiple = static_cast<msg::KivpMultipleFileResponseMessage*>(owned.get());
        EXPECT_EQ(multiple->getNumberOfFileResponses(), 1U);
        multiple->resetIterator();
        while (multiple->hasNext()) {
            multiple->next();
            carried.push_back(multiple->getFileSequence());
        }
        return true;
    };
    // Of the three responses queued, two come out here and the third call finds none. Number 3
    // leaves only after flushFileResponses.
    while (take()) {
    }
    EXPECT_EQ(carried, (std::vector<uint32_t> {1, 2})) << "the last waits in its bundle";
    adapter.flushFileResponses();
    EXPECT_TRUE(take());
    EXPECT_EQ(carried, (std::vector<uint32_t> {1, 2, 3}));
}

// The reset is queued before the module-finished request, and a single nextMessage call must still
// deliver both. A reset that held back or dropped the later request would fail here.
TEST_F(KivdRenameSessionLayerTest, AModuleFinishedRequestQueuedAfterAResetLeavesWithTheSignal) {
    KivdRenameInitiatorSessionAdapter adapter(false, false);
    adapter.setApplicationHandler(initiator.get());
    ASSERT_TRUE(adapter.requestReset(0x9FFD));
    ASSERT_TRUE(adapter.requestModuleFinished(3));
    msg::KivpFileRequestMessage* fileRequest = nullptr;
    msg::KivpRequestMessage* request = nullptr;
    msg::KivpSignalMessage* signal = nullptr;
    adapter.nextMessage(&fileRequest, &request, &signal);
    std::unique_ptr<msg::KivpRequestMessage> ownedRequest(request);
    std::unique_ptr<msg::KivpSignalMessage> ownedSignal(signal);
    EXPECT_EQ(fileRequest, nullptr);
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(request->hasOperationModuleControlFlags(0x40));
    ASSERT_NE(signal, nullptr) << "one call hands out both";
    EXPECT_EQ(signal->getResetReason(), 0x9FFD);
}

TEST_F(KivdRenameSessionLayerTest, TheServingSideTakesTrailingSourcesUntilTheListIsClosed) {
    KivdRenameInitiatorSessionAdapter adapter(false, false);
    adapter.setApplicationHandler(initiator.get());
    // Builds a source request and passes it through its wire form. The flag 0x80 marks the request
    // as the last of the source list.
    auto request = [](const std::vector<std::string>& paths, bool last) {
        std::unique_ptr<msg::KivpRequestMessage> sent(msg::KivpRequestMessage::createInstance(false));
        for (const std::string& path : paths) {
            sent->addSourcePath(static_cast<uint16_t>(path.size()), path.data());
        }
        if (last) {
            sent->setSourceFlags(0x80);
        }
        return kiv_testing::kivpMessageReceived<msg::KivpRequestMessage>(kiv_testing::kivpMessageSent(*sent));
    };
    // The first request brings two sources and closes the list, so the second must be refused even
    // though it is well formed.
    EXPECT_NO_THROW(adapter.notifyRequest(request({"a", "dir/b"}, true).get()));
    EXPECT_THROW(adapter.notifyRequest(request({"late"}, false).get()), _kiv::driver::KivdException)
        << "the list was closed by the flag of the first request";
}

// The session delivers a request before the client module is bound.
TEST(KivdRenameSessionUnboundTest, ARequestWaitsForTheBindingAndEndsWhenTheTransportGoes) {
    kiv_testing::KivpSyntheticClock clock;
    KivdRenameResponderSessionAdapter adapter(false, false);
    std::unique_ptr<msg::KivpRequestMessage> request(msg::KivpRequestMessage::createInstance(false));
    // Tells how the receiver thread ended: 0 not yet, 1 notifyRequest returned, 2 a KivpException
    // with reason 0, 3 one with another reason.
    std::atomic<int> outcome {0};
    std::thread receiver([&] {
        try {
            adapter.notifyRequest(request.get());
            outcome = 1;
        } catch (const _kiv::proto::KivpException& e) {
            outcome = e.getReason() == 0 ? 2 : 3;
        }
    });
    // No step orders the two threads, so the outcome must be the same whether this call comes
    // before the receiver starts to wait or during the wait. The call itself throws because no
    // module was ever bound.
    EXPECT_THROW(adapter.noTransportWorkAnyMore(), luzo::_rt::LuzoIllegalStateException);
    // The join must come before the outcome is read and before the adapter and request, which the
    // thread uses by reference, go out of scope.
    receiver.join();
    EXPECT_EQ(outcome.load(), 2);
}

}  // namespace
