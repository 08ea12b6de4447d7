#include "node/kivn_initiator_transfer_properties.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"

namespace {

using _kiv::node::KivnInitiatorProperties;
using _kiv::node::KivnInitiatorTransferProperties;
using _kiv::node::KivnProperties;
using luzo::_rt::LuzoIllegalStateException;
using CopyMode = KivnInitiatorTransferProperties::COPY_MODE_TYPE;
using OverwriteMode = KivnInitiatorTransferProperties::OVERWRITE_MODE_TYPE;
using FailAction = KivnInitiatorTransferProperties::FAIL_ACTION_TYPE;
using AheadType = KivnInitiatorTransferProperties::AHEAD_LIST_EXT_TYPE;

std::vector<std::string> sourcesOf(const KivnInitiatorTransferProperties& p) {
    std::vector<std::string> out;
    p.resetSourceIterator();
    while (p.hasNextSource()) {
        out.push_back(p.nextSource());
    }
    return out;
}

std::vector<std::string> filtersOf(KivnInitiatorTransferProperties& p) {
    std::vector<std::string> out;
    p.resetSyncExFiltersIterator();
    while (p.hasNextSyncExFilter()) {
        out.push_back(p.getNextSyncExFilter());
    }
    return out;
}

TEST(KivnInitiatorTransferPropertiesTest, DefaultTransfer) {
    const KivnInitiatorTransferProperties p;
    EXPECT_EQ(CopyMode::ALLCOPY, p.getCopyMode());
    EXPECT_EQ(OverwriteMode::FORCE, p.getOverwriteMode());
    EXPECT_EQ(1, static_cast<int>(p.getOverwriteMode()));
    EXPECT_EQ(FailAction::HALT, p.getFailActionMode());
    EXPECT_EQ(0u, p.getNumberOfSources());
    EXPECT_FALSE(p.hasNextSource());
    EXPECT_EQ(0u, p.getNumberOfSyncExFilters());
    EXPECT_FALSE(p.hasNextSyncExFilter());
    EXPECT_FALSE(p.isPreservePermission());
    EXPECT_FALSE(p.isSyncEx());
    EXPECT_FALSE(p.isResuming());
    EXPECT_EQ(AheadType::NONE, p.getAheadListingExtensionType());
    EXPECT_EQ(0u, p.getAheadListingExtensionSize());
    EXPECT_EQ(0, p.getBwLimit());
    EXPECT_EQ("", p.getDestination());
    // The client part's defaults hold here too.
    EXPECT_EQ(-1, p.getCompressLevel());
    EXPECT_EQ(-1, p.getMaximumFileSizeToRecv());
}

TEST(KivnInitiatorTransferPropertiesTest, EnumerationValues) {
    EXPECT_EQ(0, static_cast<int>(CopyMode::ALLCOPY));
    EXPECT_EQ(1, static_cast<int>(CopyMode::UPDATE));
    EXPECT_EQ(2, static_cast<int>(CopyMode::DIFF));
    EXPECT_EQ(3, static_cast<int>(CopyMode::DIFF_STRICT));
    EXPECT_EQ(4, static_cast<int>(CopyMode::SYNC));
    EXPECT_EQ(0, static_cast<int>(OverwriteMode::CONFIRM));
    EXPECT_EQ(2, static_cast<int>(OverwriteMode::RENAME));
    EXPECT_EQ(3, static_cast<int>(OverwriteMode::MOVE));
    EXPECT_EQ(4, static_cast<int>(OverwriteMode::SYNC));
    EXPECT_EQ(1, static_cast<int>(FailAction::SKIP));
    EXPECT_EQ(2, static_cast<int>(FailAction::HALT_EX));
    EXPECT_EQ(3, static_cast<int>(AheadType::BYTES));
}

TEST(KivnInitiatorTransferPropertiesTest, HostPredicates) {
    struct Case {
        const char* dst;
        const char* src;
        bool loopback, transfer, remoter, initiator, responder;
    };
    const Case cases[] = {
        {"", "", true, false, false, true, true},
        {"dst.example", "", false, true, false, true, false},
        {"", "src.example", false, true, false, false, true},
        {"dst.example", "src.example", false, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("dst=") + c.dst + " src=" + c.src);
        KivnInitiatorTransferProperties p;
        p.setDstHost(c.dst);
        p.setSrcHost(c.src);
        EXPECT_EQ(c.loopback, p.isLoopback());
        EXPECT_EQ(c.transfer, p.isTransfer());
        EXPECT_EQ(c.remoter, p.isRemoter());
        EXPECT_EQ(c.initiator, p.isInitiator());
        EXPECT_EQ(c.responder, p.isResponder());
    }
}

TEST(KivnInitiatorTransferPropertiesTest, SourcesWalkInOrderAndStopAtTheEnd) {
    KivnInitiatorTransferProperties p;
    for (const char* s : {"/a", "/b", "/c"}) {
        p.addSource(s);
    }
    const KivnInitiatorTransferProperties& constant = p;
    constant.resetSourceIterator();
    EXPECT_EQ("/a", constant.nextSource());
    EXPECT_EQ("/b", constant.nextSource());
    EXPECT_EQ("/c", constant.nextSource());
    EXPECT_FALSE(constant.hasNextSource());
    EXPECT_EQ("", constant.nextSource());
    EXPECT_FALSE(constant.hasNextSource());
    // Adding after the end makes the cursor see the new source: it did not move past the end.
    p.addSource("/d");
    EXPECT_EQ("/d", constant.nextSource());
    EXPECT_EQ(4u, p.getNumberOfSources());
}

TEST(KivnInitiatorTransferPropertiesTest, FiltersComeBackInOrderThenTheCursorIsExhausted) {
    KivnInitiatorTransferProperties p;
    for (const char* rule : {"- *.o", "+ /src/***", "- *"}) {
        p.addSyncExFilter(rule);
    }
    EXPECT_EQ(3u, p.getNumberOfSyncExFilters());
    p.resetSyncExFiltersIterator();
    EXPECT_EQ("- *.o", p.getNextSyncExFilter());
    EXPECT_EQ("+ /src/***", p.getNextSyncExFilter());
    EXPECT_EQ("- *", p.getNextSyncExFilter());
    try {
        p.getNextSyncExFilter();
        FAIL() << "no exception";
    } catch (const LuzoIllegalStateException& e) {
        EXPECT_EQ("_kiv::node::KivnProperties", e.getClazzName());
    }
    p.resetSyncExFiltersIterator();
    EXPECT_EQ("- *.o", p.getNextSyncExFilter());
}

TEST(KivnInitiatorTransferPropertiesTest, CopiesCarryOptionsListsAndTheClientPartButNotTheCursors) {
    KivnInitiatorTransferProperties p;
    p.setDstHost("dst.example");
    p.setDstPort(874);
    p.setDestination("/backup");
    p.addSource("/a");
    p.addSource("/b");
    p.addSyncExFilter("- *.tmp");
    p.setCopyMode(CopyMode::DIFF_STRICT);
    p.setOverwriteMode(OverwriteMode::CONFIRM);
    p.setFailActionMode(FailAction::SKIP);
    p.setPreservePermission(true);
    p.setPreserveWin32ReadOnly(true);
    p.setAnydirs(true);
    p.setModsPlus(0755);
    p.setSyncExExcludeSizeDifferent(true);
    p.setSyncExTemporaryDirectory("/tmp/x");
    p.setSyncExOneFileSystem(2);
    p.setAheadListingExtension(AheadType::BANDWIDTH, 1000000);
    p.setFileIOExtensionPreAllocationLength(1 << 20);
    p.setProgressSpeedAllowShortTime(5000);
    p.setResuming(true, "/backup/.kiv.in", true);
    p.setHost("ignored-by-transfer");
    p.setPassphrase("pw");
    p.addEnvironmentVariableModifier(1, true, "LANG", "C");
    p.setBandwidthLimitationSend(8000);
    p.resetSourceIterator();
    p.nextSource();
    p.resetSyncExFiltersIterator();
    p.getNextSyncExFilter();

    std::unique_ptr<KivnProperties> base(p.createClone());
    auto* clone = dynamic_cast<KivnInitiatorTransferProperties*>(base.get());
    ASSERT_NE(nullptr, clone);
    KivnInitiatorTransferProperties assigned;
    assigned.addSource("/old");
    assigned.addSyncExFilter("+ old");
    assigned = p;
    for (KivnInitiatorTransferProperties* copy : {clone, &assigned}) {
        SCOPED_TRACE(copy == clone ? "clone" : "assigned");
        EXPECT_EQ("dst.example", copy->getDstHost());
        EXPECT_EQ(874, copy->getDstPort());
        EXPECT_EQ("/backup", copy->getDestination());
        EXPECT_EQ(CopyMode::DIFF_STRICT, copy->getCopyMode());
        EXPECT_EQ(OverwriteMode::CONFIRM, copy->getOverwriteMode());
        EXPECT_EQ(FailAction::SKIP, copy->getFailActionMode());
        EXPECT_TRUE(copy->isPreservePermission());
        EXPECT_TRUE(copy->isPreserveWin32ReadOnly());
        EXPECT_TRUE(copy->isAnydirs());
        EXPECT_EQ(0755u, copy->getModePlus());
        EXPECT_TRUE(copy->isSyncExExcludeSizeDifferent());
        EXPECT_EQ("/tmp/x", copy->getSyncExTemporaryDirectory());
        EXPECT_EQ(2, copy->getSyncExOneFileSystem());
        EXPECT_EQ(AheadType::BANDWIDTH, copy->getAheadListingExtensionType());
        EXPECT_EQ(1000000u, copy->getAheadListingExtensionSize());
        EXPECT_EQ(1 << 20, copy->getFileIOExtensionPreAllocationLength());
        EXPECT_EQ(5000u, copy->getProgressSpeedAllowShortTime());
        EXPECT_TRUE(copy->isResuming());
        EXPECT_EQ("/backup/.kiv.in", copy->getResumingInfoPath());
        EXPECT_TRUE(copy->getIntegrityCheckOnResume());
        EXPECT_EQ("ignored-by-transfer", copy->getHost());
        EXPECT_EQ("pw", copy->getPassphrase());
        EXPECT_TRUE(copy->hasEnvironmentVariableModifiers());
        EXPECT_EQ(8000, copy->getBandwidthLimitationSend());
        // The cursors start over: the whole lists are seen from the first entry.
        EXPECT_TRUE(copy->hasNextSource());
        EXPECT_EQ((std::vector<std::string> {"/a", "/b"}), sourcesOf(*copy));
        EXPECT_TRUE(copy->hasNextSyncExFilter());
        EXPECT_EQ((std::vector<std::string> {"- *.tmp"}), filtersOf(*copy));
    }

    assigned = KivnInitiatorTransferProperties();
    EXPECT_EQ(OverwriteMode::FORCE, assigned.getOverwriteMode());
    EXPECT_EQ(0u, assigned.getNumberOfSources());
    EXPECT_EQ(0u, assigned.getNumberOfSyncExFilters());
    EXPECT_FALSE(assigned.hasEnvironmentVariableModifiers());
    EXPECT_EQ("", assigned.getPassphrase());
}

TEST(KivnInitiatorTransferPropertiesTest, SetResumingSetsAllThreeAtOnce) {
    KivnInitiatorTransferProperties p;
    p.setResuming(true, "/x/.kiv.in", true);
    p.setResuming(true, "/y/.kiv.in", false);
    EXPECT_TRUE(p.isResuming());
    EXPECT_EQ("/y/.kiv.in", p.getResumingInfoPath());
    EXPECT_FALSE(p.getIntegrityCheckOnResume());
}

TEST(KivnInitiatorTransferPropertiesTest, ClientCopyOfATransferKeepsTheClientPart) {
    KivnInitiatorTransferProperties p;
    p.setHost("h");
    p.addSource("/a");
    const KivnInitiatorProperties& client = p;
    std::unique_ptr<KivnInitiatorProperties> clone(client.createClone());
    auto* transfer = dynamic_cast<KivnInitiatorTransferProperties*>(clone.get());
    ASSERT_NE(nullptr, transfer);
    EXPECT_EQ("h", transfer->getHost());
    EXPECT_EQ(1u, transfer->getNumberOfSources());
}

}  // namespace
