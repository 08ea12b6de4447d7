#include "operations/link/session/kivd_link_message_queues.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "operations/link/initiator/kivdi_link_types.h"
#include "operations/link/kivd_link_initiator.h"
#include "operations/link/kivd_link_responder.h"
#include "protocol/messages/kivp_multiple_file_request_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/session/records/kivd_string_converter.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "runtime/kiv_file.h"
#include "testing/operations/link/kivd_link_test_support.h"
#include "testing/protocol/messages/kivp_session_message_test_util.h"

namespace {

using namespace _kiv::driver::link::session::mq;
using _kiv::driver::link::KivdLinkInitiator;
using _kiv::driver::link::KivdLinkResponder;
using _kiv::driver::link::initiator::KivdiLinkFile;
namespace msg = _kiv::proto::msg;

// One entry as the client reads it.
struct Entry {
    uint32_t sequence;
    uint32_t sourceIndex;
    int type;
    int flags;
    bool linkToExists;
    std::string path;
    uint16_t abortReason;
    bool operator==(const Entry& o) const {
        return sequence == o.sequence && sourceIndex == o.sourceIndex && type == o.type && flags == o.flags &&
               linkToExists == o.linkToExists && path == o.path && abortReason == o.abortReason;
    }
};

std::ostream& operator<<(std::ostream& out, const Entry& e) {
    return out << "{seq " << e.sequence << " src " << e.sourceIndex << " type " << e.type << " flags 0x" << std::hex
               << e.flags << std::dec << " exists " << e.linkToExists << " '" << e.path << "' abort " << e.abortReason
               << "}";
}

std::vector<Entry> readBack(msg::KivpMessage* polled) {
    std::unique_ptr<msg::KivpMultipleFileRequestMessage> sent(static_cast<msg::KivpMultipleFileRequestMessage*>(polled));
    auto received = kiv_testing::kivpMessageReceived<msg::KivpMultipleFileRequestMessage>(kiv_testing::kivpMessageSent(*sent));
    std::vector<Entry> entries;
    received->resetIterator();
    while (received->hasNext()) {
        received->next();
        int flags = 0;
        for (int bit = 1; bit < 0x100; bit <<= 1) {
            if (received->hasLinkFileRequestFlags(static_cast<uint8_t>(bit))) {
                flags |= bit;
            }
        }
        const uint8_t* path = received->getLinkFileRequestPathPtr();
        entries.push_back({received->getFileSequence(), received->getSourceIndex(),
                           received->isLinkFileRequestType(1) ? 1 : (received->isLinkFileRequestType(2) ? 2 : 0), flags,
                           received->hasLinkFileRequestFlagsExtension(1),
                           path == nullptr ? std::string()
                                           : std::string(reinterpret_cast<const char*>(path),
                                                         received->getLinkFileRequestPathLength()),
                           received->getFileAbortReason()});
    }
    return entries;
}

std::unique_ptr<KivdiLinkFile> file(uint32_t sequence, const std::string& specifier, bool linkAsDirectory,
                                    bool destinationAsDirectory, bool permission, bool exists, bool created = false) {
    _kiv::_rt::KivFile target("/targets/" + specifier);
    auto entry = std::make_unique<KivdiLinkFile>(&target, sequence, sequence + 100, specifier, linkAsDirectory,
                                                 destinationAsDirectory, permission, exists, false, 0);
    entry->setCreated(created);
    return entry;
}

// A serving module with a converter, loaded over the test double of the session manager.
class KivdLinkMessageQueuesTest : public ::testing::Test {
protected:
    void SetUp() override {
        kivd_link_test::LinkSettings settings;
        settings.initiator = true;
        initiator.reset(KivdLinkInitiator::load(kivd_link_test::SessionManager::create(settings), node, &converter));
        kivd_link_test::LinkSettings client;
        responder.reset(KivdLinkResponder::load(kivd_link_test::SessionManager::create(client), node, &converter));
    }
    void TearDown() override {
        for (auto* manager : {&initiator->getManager()}) {
            if (manager->isLoaded()) {
                initiator->unload();
            }
        }
        if (responder->getManager().isLoaded()) {
            responder->unload();
        }
    }

    _kiv::driver::KivdStringConverter converter {"UTF-8", 65001};
    _kiv::node::KivnResponderProperties node;
    std::unique_ptr<KivdLinkInitiator> initiator;
    std::unique_ptr<KivdLinkResponder> responder;
};

TEST_F(KivdLinkMessageQueuesTest, ConfirmAndNotifyEntriesCarryTheirFlags) {
    KivdLinkConfirmMessageQueue confirm;
    confirm.setLinkInitiator(initiator.get());
    auto insideDirectory = file(1, "docs/a.txt", false, true, false, false);
    auto withPermission = file(2, "docs/b.txt", false, true, true, true);
    auto directoryLink = file(3, "sub", true, false, false, false);
    auto plainName = file(4, "c.lnk", false, false, false, false);
    ASSERT_TRUE(confirm.offer(insideDirectory.get(), 0));
    ASSERT_TRUE(confirm.offer(withPermission.get(), 0));
    ASSERT_TRUE(confirm.offer(directoryLink.get(), 0));
    ASSERT_TRUE(confirm.offer(plainName.get(), 0x9FFD));
    confirm.flushBuffered();
    std::vector<Entry> entries;
    while (msg::KivpMessage* polled = confirm.poll()) {
        for (const Entry& e : readBack(polled)) {
            entries.push_back(e);
        }
    }
    EXPECT_EQ(entries, (std::vector<Entry> {{1, 101, 1, 0x20, false, "docs/a.txt", 0},
                                            {2, 102, 1, 0x21, true, "docs/b.txt", 0},
                                            {3, 103, 1, 0x10, false, "sub", 0},
                                            {4, 104, 1, 0x00, false, "c.lnk", 0x9FFD}}));

    KivdLinkNotifyMessageQueue notify;
    auto createdDirectory = file(5, "sub", true, false, false, false, true);
    auto uncreatedFile = file(6, "x", false, true, false, false, false);
    notify.offer(createdDirectory.get(), 0);
    notify.offer(uncreatedFile.get(), 0xA002);
    notify.flushBuffered();
    entries.clear();
    while (msg::KivpMessage* polled = notify.poll()) {
        for (const Entry& e : readBack(polled)) {
            entries.push_back(e);
        }
    }
    EXPECT_EQ(entries, (std::vector<Entry> {{5, 0, 2, 0x12, false, "", 0}, {6, 0, 2, 0x20, false, "", 0xA002}}));
}

TEST_F(KivdLinkMessageQueuesTest, ACountLimitClosesTheBundleAtItsLastEntry) {
    KivdLinkConfirmMessageQueue confirm;
    confirm.setLinkInitiator(initiator.get());
    confirm.setMaximumNumberOfMessagesOnce(3);
    confirm.setMaximumSizeOfMessagesOnce(0x10000);
    std::vector<std::unique_ptr<KivdiLinkFile>> files;
    for (uint32_t i = 1; i <= 4; ++i) {
        files.push_back(file(i, "f" + std::to_string(i), false, true, false, false));
    }
    confirm.offer(files[0].get(), 0);
    confirm.offer(files[1].get(), 0);
    EXPECT_TRUE(confirm.isEmpty());
    confirm.offer(files[2].get(), 0);
    ASSERT_EQ(confirm.size(), 1U) << "the third entry flushes";
    EXPECT_FALSE(confirm.hasBuffered());
    confirm.offer(files[3].get(), 0);
    EXPECT_TRUE(confirm.hasBuffered());
    EXPECT_EQ(readBack(confirm.poll()).size(), 3U);
    // Abort drops the open bundle too.
    confirm.abort();
    EXPECT_TRUE(confirm.isEmpty());
    EXPECT_FALSE(confirm.hasBuffered());
    EXPECT_EQ(confirm.getByteTotal(), 0U);

    KivdLinkConfirmMessageQueue unbound;
    EXPECT_THROW(unbound.offer(files[0].get(), 0), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(unbound.offer(nullptr, 0), luzo::_rt::LuzoNullPointerException);
}

TEST_F(KivdLinkMessageQueuesTest, SourcesCollectInOneRequestAheadOfTheOthers) {
    KivdLinkRequestMessageQueue queue;
    queue.setLinkResponder(responder.get());
    ASSERT_TRUE(queue.offerModuleFin(2));
    EXPECT_TRUE(queue.offerSource("t1"));
    EXPECT_TRUE(queue.offerSource("t2"));
    EXPECT_EQ(queue.size(), 2U) << "the pending request counts as one";
    EXPECT_FALSE(queue.offerSource(std::string(70000, 'x').substr(0, 65530))) << "no room left";
    queue.offerSourceFinished();
    std::unique_ptr<msg::KivpMessage> first(queue.poll());
    auto request = kiv_testing::kivpMessageReceived<msg::KivpRequestMessage>(
        kiv_testing::kivpMessageSent(*static_cast<msg::KivpRequestMessage*>(first.get())));
    ASSERT_EQ(request->getNumberOfSourcePaths(), 2);
    EXPECT_TRUE(request->hasSourceFlags(0x80));
    std::unique_ptr<msg::KivpMessage> second(queue.poll());
    EXPECT_TRUE(static_cast<msg::KivpRequestMessage*>(second.get())->hasOperationModuleControl());
    EXPECT_TRUE(queue.isEmpty());

    // The end alone is one request without a path.
    queue.offerSourceFinished();
    std::unique_ptr<msg::KivpMessage> end(queue.poll());
    auto alone = kiv_testing::kivpMessageReceived<msg::KivpRequestMessage>(
        kiv_testing::kivpMessageSent(*static_cast<msg::KivpRequestMessage*>(end.get())));
    EXPECT_EQ(alone->getNumberOfSourcePaths(), 0);
    EXPECT_TRUE(alone->hasSourceFlags(0x80));

    KivdLinkRequestMessageQueue unbound;
    EXPECT_THROW(unbound.offerSource("t"), luzo::_rt::LuzoIllegalStateException);
}

}  // namespace
