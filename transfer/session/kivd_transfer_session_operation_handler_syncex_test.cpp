/*
 * Sets options on a client-side Node, lets a client handler and a serving handler negotiate
 * through Peers, and then asks the serving handler what it learned. A table of setter and
 * predicate pairs drives the first test; the later ones look into the received request itself, at
 * limits applied by the serving side, and at requests written by hand that it has to refuse.
 * Within a test the order matters: versions, properties and the Node are filled in before build(),
 * and handlers are read after the exchange. Tests that write their own request stop the exchange
 * after the hello and pass the request straight to the serving handler.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_exception.h"
#include "testing/kivp_log_capture.h"
#include "testing/transfer/session/kivd_transfer_session_operation_handler_test_support.h"
#include "transfer/point/kivn_transfer_listeners.h"
#include "transfer/session/kivd_transfer_session_operation_handler.h"

namespace {

using namespace kivdt_test;
using FileFilterHandler = ::_kiv::node::KivnTransferHandlers::FileFilterHandler;

// One row of the table: a change to a client Node and the question that shows, on the serving
// handler, that the change got there. Both callables take their object as an argument and capture
// nothing, so a row can be used with any fresh Node and Peers.
struct Setting {
    // Kept as a bare pointer, so it has to point to something that outlives the static table; the
    // rows use string literals or stringized macro arguments.
    const char* name;
    std::function<void(Node&)> set;
    // Must be false on a serving handler that has been built but has exchanged nothing, and true
    // after the run. An expected value equal to the handler's initial one therefore cannot be used
    // in a row.
    std::function<bool(const Handler&)> arrived;
};

// Setter and getter are passed separately because their names do not follow one pattern: setSyncEx
// pairs with isSyncEx, but setSkipKivFile with getSkipKivFile. The getter's name becomes the label
// of the row.
#define KIVDT_FLAG_(setter, getter) \
    Setting {#getter, [](Node& n) { n.setter(true); }, [](const Handler& h) { return h.getter(); }}
// The setting is pasted as a statement into a lambda whose parameter is called n, so each row has
// to write n.setSomething(...). Commas inside the call's parentheses do not split the macro
// argument. The expected value is part of the label, which tells the two getSyncExOneFileSystem
// rows apart: they end in 1 and 2.
#define KIVDT_VALUE_(getter, setting, expected) \
    Setting {#getter " " #expected, [](Node& n) { setting; }, [](const Handler& h) { return h.getter() == (expected); }}

// The smallest Node used here: a destination host with a local source, so the client is the
// sending end. It is returned by value, so options set for one row cannot leak into the next.
Node pushing() {
    Node node;
    node.setDstHost("server");
    node.addSource("/etc/hostname");
    node.setDestination("/tmp");
    return node;
}

// Most rows change one setting; settings that are exercised together share a row with a combined
// predicate. The getters for local and remote file I/O are crossed on purpose: what the client
// calls local is remote as seen from the serving side, so setFileIOExtensionWorksOnLocal is
// checked with getFileIOExtensionWorksOnRemote and the other way round.
const std::vector<Setting>& syncExTable() {
    // Built once, on the first call, and handed out by reference afterwards; the rows hold no
    // state that a test could change.
    static const std::vector<Setting> rows = {
        KIVDT_FLAG_(setSyncEx, isSyncEx),
        KIVDT_FLAG_(setSyncExRsyncCompatible, isSyncExRsyncCompatible),
        KIVDT_VALUE_(getBufferSize, n.setBufferSize(1048576), 1048576U),
        KIVDT_FLAG_(setNoDirectoryCreationBySourceDirectoryName, isNoDirectoryCreationBySourceDirectoryName),
        KIVDT_FLAG_(setSkipKivFile, getSkipKivFile),
        KIVDT_VALUE_(getIntegrityCheckOnResume, n.setResuming(false, "", true), true),
        KIVDT_VALUE_(getFixCurrentAmountOnResume, n.setResuming(true, "/p/.kiv.out", false), true),
        KIVDT_VALUE_(getPatternDirs, n.setPatternDirs("a/*"), "a/*"),
        KIVDT_FLAG_(setNoApplicationIOKeepRead, getNoApplicationIOKeepRead),
        KIVDT_FLAG_(setNoApplicationIOKeepWrite, getNoApplicationIOKeepWrite),
        KIVDT_FLAG_(setNoApplicationIOKeepMemalign, getNoApplicationIOKeepMemalign),
        KIVDT_FLAG_(setSyncExIncludeModifiedNewer, isSyncExIncludeModifiedNewer),
        KIVDT_FLAG_(setSyncExIncludeModifiedIdent, isSyncExIncludeModifiedIdent),
        KIVDT_FLAG_(setSyncExIncludeModifiedOlder, isSyncExIncludeModifiedOlder),
        KIVDT_FLAG_(setSyncExIncludeSizeIdent, isSyncExIncludeSizeIdent),
        KIVDT_FLAG_(setSyncExIncludeSizeDifferent, isSyncExIncludeSizeDifferent),
        KIVDT_FLAG_(setSyncExAndIncludes, isSyncExAndIncludes),
        KIVDT_FLAG_(setSyncExExcludeModifiedSizeIdent, isSyncExExcludeModifiedSizeIdent),
        KIVDT_FLAG_(setSyncExUseChecksum, isSyncExUseChecksum),
        KIVDT_VALUE_(getSyncExModifyWindow, n.setSyncExModifyWindow(3), 3),
        KIVDT_VALUE_(getSyncExMinimumFileSize, n.setSyncExMinimumFileSize(100), 100),
        KIVDT_VALUE_(getSyncExMaximumFileSize, n.setSyncExMaximumFileSize(200), 200),
        KIVDT_FLAG_(setSyncExExcludeModifiedNewer, isSyncExExcludeModifiedNewer),
        KIVDT_FLAG_(setSyncExExcludeModifiedIdent, isSyncExExcludeModifiedIdent),
        KIVDT_FLAG_(setSyncExExcludeModifiedOlder, isSyncExExcludeModifiedOlder),
        KIVDT_FLAG_(setSyncExExcludeSizeDifferent, isSyncExExcludeSizeDifferent),
        KIVDT_FLAG_(setSyncExExcludeSizeIdent, isSyncExExcludeSizeIdent),
        KIVDT_FLAG_(setSyncExExcludeModifiedNewerAndSizeDifferent, isSyncExExcludeModifiedNewerAndSizeDifferent),
        KIVDT_FLAG_(setSyncExExcludeModifiedIdentAndSizeDifferent, isSyncExExcludeModifiedIdentAndSizeDifferent),
        KIVDT_FLAG_(setSyncExExcludeModifiedOlderAndSizeDifferent, isSyncExExcludeModifiedOlderAndSizeDifferent),
        KIVDT_FLAG_(setSyncExExcludeModifiedNewerAndSizeIdent, isSyncExExcludeModifiedNewerAndSizeIdent),
        KIVDT_FLAG_(setSyncExExcludeModifiedIdentAndSizeIdent, isSyncExExcludeModifiedIdentAndSizeIdent),
        KIVDT_FLAG_(setSyncExExcludeModifiedOlderAndSizeIdent, isSyncExExcludeModifiedOlderAndSizeIdent),
        KIVDT_FLAG_(setSyncExIgnoreNew, isSyncExIgnoreNew),
        KIVDT_FLAG_(setSyncExIgnoreExisting, isSyncExIgnoreExisting),
        KIVDT_FLAG_(setSyncExDeleteExtraneousFromDestination, isSyncExDeleteExtraneousFromDestination),
        KIVDT_VALUE_(getBwLimit, n.setBwLimit(1000000), 1000000),
        KIVDT_VALUE_(getSyncExNumberOfMaximumDeletion, n.setSyncExNumberOfMaximumDeletion(9), 9),
        KIVDT_FLAG_(setSyncExDeleteDuring, isSyncExDeleteDuring),
        KIVDT_FLAG_(setSyncExDeleteBefore, isSyncExDeleteBefore),
        KIVDT_FLAG_(setSyncExDeleteDelay, isSyncExDeleteDelay),
        KIVDT_FLAG_(setSyncExDeleteAfter, isSyncExDeleteAfter),
        KIVDT_FLAG_(setSyncExDeleteExcluded, isSyncExDeleteExcluded),
        KIVDT_FLAG_(setSyncExForceDeleteDir, isSyncExForceDeleteDir),
        KIVDT_FLAG_(setSyncExSafeLinks, isSyncExSafeLinks),
        KIVDT_FLAG_(setSyncExDevices, isSyncExDevices),
        KIVDT_FLAG_(setSyncExSpecials, isSyncExSpecials),
        KIVDT_VALUE_(getSyncExOneFileSystem, n.setSyncExOneFileSystem(1), 1),
        KIVDT_VALUE_(getSyncExOneFileSystem, n.setSyncExOneFileSystem(2), 2),
        KIVDT_FLAG_(setSyncExSuper, isSyncExSuper),
        KIVDT_FLAG_(setSyncExNoSuper, isSyncExNoSuper),
        KIVDT_FLAG_(setSyncExDirsNoRecursive, isSyncExDirsNoRecursive),
        KIVDT_FLAG_(setSyncExRelative, isSyncExRelative),
        KIVDT_FLAG_(setSyncExNoImpliedDirs, isSyncExNoImpliedDirs),
        KIVDT_VALUE_(getAheadListingExtensionSize,
                     n.setAheadListingExtension(Node::AHEAD_LIST_EXT_TYPE::COUNT, 10), 10U),
        KIVDT_VALUE_(getAheadListingExtensionType,
                     n.setAheadListingExtension(Node::AHEAD_LIST_EXT_TYPE::BYTES, 4096), Node::AHEAD_LIST_EXT_TYPE::BYTES),
        KIVDT_FLAG_(setSyncExBackup, isSyncExBackup),
        KIVDT_VALUE_(getSyncExBackupDirectory, n.setSyncExBackupDirectory("bak"), "bak"),
        KIVDT_VALUE_(getSyncExBackupSuffix, n.setSyncExBackupSuffix("~"), "~"),
        KIVDT_FLAG_(setSyncExInplace, isSyncExInplace),
        KIVDT_FLAG_(setSyncExPartial, isSyncExPartial),
        KIVDT_FLAG_(setSyncExWholeFile, isSyncExWholeFile),
        KIVDT_FLAG_(setSyncExSparse, isSyncExSparse),
        KIVDT_FLAG_(setSyncExMakeFilelinks, isSyncExMakeFilelinks),
        KIVDT_FLAG_(setSyncExMakeDirlinks, isSyncExMakeDirlinks),
        KIVDT_FLAG_(setSyncExCopyUnsafeLinks, isSyncExCopyUnsafeLinks),
        KIVDT_FLAG_(setSyncExKeepDirlinks, isSyncExKeepDirlinks),
        KIVDT_FLAG_(setFileIOExtensionDirect, getFileIOExtensionDirect),
        KIVDT_FLAG_(setFileIOExtensionAsyncLinux, getFileIOExtensionAsyncLinux),
        KIVDT_VALUE_(getFileIOExtensionWorksOnRemote, n.setFileIOExtensionWorksOnLocal(true), true),
        KIVDT_VALUE_(getFileIOExtensionWorksOnLocal, n.setFileIOExtensionWorksOnRemote(true), true),
        KIVDT_FLAG_(setFileIOExtensionWorksInDynamic, getFileIOExtensionWorksInDynamic),
        Setting {"alignments swapped",
                 [](Node& n) {
                     n.setFileIOExtensionDirect(true);
                     // The two alignments differ so that the exchange of ends is visible. With
                     // equal numbers the predicate would also hold if local and remote were passed
                     // through unswapped.
                     n.setFileIOExtensionLocalAlignment(4096);
                     n.setFileIOExtensionRemoteAlignment(512);
                 },
                 [](const Handler& h) {
                     // The client's local 4096 has to come out as the serving side's remote
                     // alignment, and the client's remote 512 as its local one.
                     return h.getFileIOExtensionRemoteAlignment() == 4096 &&
                            h.getFileIOExtensionLocalAlignment() == 512;
                 }},
        Setting {"alignment threshold",
                 [](Node& n) {
                     // Direct and dynamic operation are switched on along with the threshold but
                     // not asked for in the predicate, as each has a flag row of its own.
                     n.setFileIOExtensionDirect(true);
                     n.setFileIOExtensionWorksInDynamic(true);
                     n.setFileIOExtensionAlignmentIOThreshold(65536);
                 },
                 [](const Handler& h) { return h.getFileIOExtensionAlignmentIOThreshold() == 65536; }},
        Setting {"aligned allocation",
                 [](Node& n) {
                     // Direct I/O is again only the setting in which the allocation values are
                     // given; the predicate looks at the allocation kind and the reuse flag.
                     n.setFileIOExtensionDirect(true);
                     n.setFileIOExtensionAlignedMalloc(2);
                     n.setFileIOExtensionReuseMemoryAligned(true);
                 },
                 [](const Handler& h) {
                     return h.getFileIOExtensionAlignedMalloc() == 2 && h.getFileIOExtensionReuseMemoryAligned();
                 }},
        Setting {"asynchronous values",
                 [](Node& n) {
                     n.setFileIOExtensionAsyncLinux(true);
                     // The five numbers 8, 4, 7, 1 and 1048576 are all different, so two fields
                     // exchanged on the way would make the predicate fail.
                     n.setFileIOExtensionAsyncMaxEvents(8);
                     n.setFileIOExtensionAsyncMaxGetEvents(4);
                     n.setFileIOExtensionAsyncGetEventsTimeout(7);
                     n.setFileIOExtensionPreAllocation(1);
                     n.setFileIOExtensionPreAllocationLength(1048576);
                 },
                 [](const Handler& h) {
                     // For a combined row the check before the exchange passes as soon as one part
                     // does not match, while the check afterwards needs all parts to match.
                     return h.getFileIOExtensionAsyncMaxEvents() == 8 && h.getFileIOExtensionAsyncMaxGetEvents() == 4 &&
                            h.getFileIOExtensionAsyncGetEventsTimeout() == 7 && h.getFileIOExtensionPreAllocation() == 1 &&
                            h.getFileIOExtensionPreAllocationLength() == 1048576;
                 }},
        KIVDT_FLAG_(setPreservePermissionMode, isPreservePermissionMode),
        KIVDT_FLAG_(setPreservePermissionOwnerGroup, isPreservePermissionOwnerGroup),
        KIVDT_FLAG_(setPreservePermissionTimestamps, isPreservePermissionTimestamps),
        KIVDT_FLAG_(setPreservePermissionWin32Attributes, isPreservePermissionWin32Attributes),
        KIVDT_FLAG_(setPreservePermissionTimestampsNoDirectory, isPreservePermissionTimestampsNoDirectory),
        KIVDT_FLAG_(setPreservePermissionTimestampsOnDirectoryExit, isPreservePermissionTimestampsOnDirectoryExit),
        Setting {"mode values",
                 [](Node& n) {
                     // Each mode consists of a switch and a number, and both halves are set and
                     // checked. The numbers are octal literals: 0755 is 493 in decimal and 0022 is
                     // 18, so dropping the leading zero would change the value. The setter for the
                     // first number is spelled setModsPlus, its getter getModePlus.
                     n.setUsingModePlus(true);
                     n.setModsPlus(0755);
                     n.setUsingModeMinus(true);
                     n.setModeMinus(0022);
                     n.setUsingModeDirectoryPlus(true);
                     n.setModeDirectoryPlus(0700);
                     n.setUsingModeDirectoryMinus(true);
                     n.setModeDirectoryMinus(0007);
                 },
                 [](const Handler& h) {
                     return h.isUsingModePlus() && h.getModePlus() == 0755 && h.isUsingModeMinus() &&
                            h.getModeMinus() == 0022 && h.isUsingModeDirectoryPlus() &&
                            h.getModeDirectoryPlus() == 0700 && h.isUsingModeDirectoryMinus() &&
                            h.getModeDirectoryMinus() == 0007;
                 }},
        Setting {"owner and group",
                 [](Node& n) {
                     // Numeric and named ownership are given at the same time, and the predicate
                     // wants both back: neither form may replace the other on the way.
                     n.setUsingOwnerNumber(true);
                     n.setOwnerNumber(501);
                     n.setUsingGroupNumber(true);
                     n.setGroupNumber(20);
                     n.setUsingOwnerName(true);
                     n.setOwnerName("alice");
                     n.setUsingGroupName(true);
                     n.setGroupName("staff");
                 },
                 [](const Handler& h) {
                     return h.isUsingOwnerNumber() && h.getOwnerNumber() == 501 && h.isUsingGroupNumber() &&
                            h.getGroupNumber() == 20 && h.isUsingOwnerName() && h.getOwnerName() == "alice" &&
                            h.isUsingGroupName() && h.getGroupName() == "staff";
                 }},
        KIVDT_FLAG_(setPreserveExecutability, isPreserveExecutability),
        KIVDT_FLAG_(setPreserveOwner, isPreserveOwner),
        KIVDT_FLAG_(setPreserveGroup, isPreserveGroup),
        KIVDT_FLAG_(setPreserveByNames, isPreserveByNames),
        KIVDT_FLAG_(setPreserveModified, isPreserveModified),
        KIVDT_FLAG_(setNotPreserveModifiedForDirectory, isNotPreserveModifiedForDirectory),
        KIVDT_FLAG_(setNotPreserveModifiedForLink, isNotPreserveModifiedForLink),
        Setting {"mode modifiers",
                 [](Node& n) { n.setModeModifiers("u+x,go-w"); },
                 [](const Handler& h) { return h.getModeModifiers().size() == 2; }},
        Setting {"usermaps and groupmaps",
                 [](Node& n) {
                     // A comma separates the entries and a colon the two names of an entry, so the
                     // first string gives two usermaps and the second one groupmap. The predicate
                     // compares only these counts, not the names.
                     n.setUsermap("alice:bob,carol:dave");
                     n.setGroupmap("staff:wheel");
                 },
                 [](const Handler& h) { return h.getUsermaps().size() == 2 && h.getGroupmaps().size() == 1; }},
        Setting {"filter rules",
                 [](Node& n) {
                     // Two rules are added because every rule travels in an element of its own; a
                     // reader that stopped after the first element would report one rule instead
                     // of two.
                     n.addSyncExFilter("- *.tmp");
                     n.addSyncExFilter("+ keep/");
                 },
                 [](const Handler& h) { return h.getSyncExFileFilterList().size() == 2; }},
        Setting {"atomic-like saving parameters",
                 [](Node& n) { n.setAtomicLikeSaving(true, true, "pre", "suf", 3, 4, "tmpd", "partd", 100, true, true,
                                                     false); },
                 [](const Handler& h) {
                     // Neighbouring parameters of the same type get different values, such as
                     // "pre" and "suf", 3 and 4, or "tmpd" and "partd", so a mix-up between them
                     // is noticed.
                     return h.useExchangedAtomicLikeSaving() && h.getExchangedAtomicLikeSavingPrefix() == "pre" &&
                            h.getExchangedAtomicLikeSavingSuffix() == "suf" &&
                            h.getExchangedAtomicLikeSavingRandomPrefixLength() == 3 &&
                            h.getExchangedAtomicLikeSavingRandomSuffixLength() == 4 &&
                            h.getExchangedAtomicLikeSavingTemporaryDirectory() == "tmpd" &&
                            h.getExchangedAtomicLikeSavingPartialDirectory() == "partd" &&
                            h.getExchangedAtomicLikeSavingThreshold() == 100 &&
                            h.getExchangedAtomicLikeSavingKeepOnAbort() &&
                            h.getExchangedAtomicLikeSavingKeepOnPartialDirectory();
                 }},
    };
    return rows;
}

#undef KIVDT_FLAG_
#undef KIVDT_VALUE_

// Each row gets its own Node and its own pair of peers, with the non-zero sequence 3, so the
// settings belong to an operation that sends them in its request. Rows therefore do not depend on
// each other or on their order in the table.
TEST(KivdTransferSessionSyncEx, EverySettingArrivesOnTheServingSideAndBothEndNegotiated) {
    // The one thing the serving side starts with: nothing.
    for (const Setting& row : syncExTable()) {
        // All rows share the assertions below; the trace adds the row's label to a failure
        // message, which would otherwise not say which setting was lost.
        SCOPED_TRACE(row.name);
        Node node = pushing();
        row.set(node);
        Peers peers(3);
        peers.build(node);
        // Without this check a getter that returned the expected value from the start would pass
        // the later one although nothing had travelled.
        EXPECT_FALSE(row.arrived(*peers.server.handler));
        // A fatal assertion inside run() only leaves run() itself. The wrapper turns it into an
        // end of this test, so the handlers are not questioned after a broken exchange.
        ASSERT_NO_FATAL_FAILURE(peers.run());
        EXPECT_TRUE(row.arrived(*peers.server.handler));
        EXPECT_TRUE(peers.server.handler->isEstablished());
        EXPECT_TRUE(peers.client.handler->isEstablished());
    }
}

// Guards the opposite of the table: a setting nobody asked for must not appear on the serving
// side.
TEST(KivdTransferSessionSyncEx, APlainTransferIsNoCompatibleModeOneOnTheServingSide) {
    Peers peers(4);
    peers.build(pushing());
    ASSERT_NO_FATAL_FAILURE(peers.run());
    // The same bit is written by hand in the refusal test further down, where its row is labelled
    // as the compatible flag.
    EXPECT_FALSE(peers.x.requestReceived->hasTransferSyncExOptionsExtraOptionFlags(0x00008000U));
    EXPECT_FALSE(peers.server.handler->isSyncExRsyncCompatible());
    // -1 is what the serving side reports when the client has set no bandwidth limit; the test
    // with only a mode modifier relies on the same value.
    EXPECT_EQ(peers.server.handler->getBwLimit(), -1);
    // Against a 2.0 peer that is what lets the transfer run at all.
    Peers old;
    // A side's version() is the protocol version it takes its peer to have, so both sides are set,
    // and before build(). If the compatible flag were sent here, the serving side would raise a
    // KivpException with reason 0xBFF8, as the refusal test shows for a 2.0 client.
    old.server.version(V2_0);
    old.client.version(V2_0);
    old.build(pushing());
    ASSERT_NO_FATAL_FAILURE(old.run());
    EXPECT_TRUE(old.server.handler->isEstablished());
}

// The table already shows that the values 1 and 2 come out on the serving side; this test also
// looks at how 2 is written in the request.
TEST(KivdTransferSessionSyncEx, OneFileSystemGivenTwiceTravelsAsBothBits) {
    Node node = pushing();
    node.setSyncExOneFileSystem(2);
    Peers peers;
    peers.build(node);
    ASSERT_NO_FATAL_FAILURE(peers.run());
    Request& received = *peers.x.requestReceived;
    // The serving handler has been given this request during run(), so the iterator is put back to
    // the start. The flag getters speak about the current element, which is why
    // nextTransferSyncExOptions() has to come before them.
    received.resetTransferSyncExOptionsIterator();
    ASSERT_TRUE(received.hasNextTransferSyncExOptions());
    received.nextTransferSyncExOptions();
    // The combined mask is 0x0C00, looked up in the first element.
    EXPECT_TRUE(received.hasTransferSyncExOptionsAlterFilterFlags(0x0800 | 0x0400));
    EXPECT_EQ(peers.server.handler->getSyncExOneFileSystem(), 2);
}

// The client's callback itself cannot travel, only the fact that there is one. The test keeps the
// two apart: the flag is expected on both sides, the pointer on one.
TEST(KivdTransferSessionSyncEx, AFileFilterHandlerOnTheClientIsAnnounced) {
    Node node = pushing();
    Peers peers;
    // A made-up non-null address, good for comparing only. Nothing in this exchange may call
    // through it or dereference it, and it must not be deleted.
    auto* filter = reinterpret_cast<FileFilterHandler*>(0x1000);
    // The filter is the third argument; the other seven handlers stay null.
    peers.build(node, ::_kiv::node::KivnTransferHandlers::createInstance(nullptr, nullptr, filter, nullptr, nullptr,
                                                                         nullptr, nullptr, nullptr));
    ASSERT_NO_FATAL_FAILURE(peers.run());
    EXPECT_TRUE(peers.server.handler->isUseFileFilterHandler());
    EXPECT_TRUE(peers.client.handler->isUseFileFilterHandler());
    // The client has to hand back the very pointer it was given, while the serving side, which
    // knows only the flag, has to report null.
    EXPECT_EQ(peers.client.handler->getInitiatorTransferFileFilterEventHandler(), filter);
    EXPECT_EQ(peers.server.handler->getInitiatorTransferFileFilterEventHandler(), nullptr);
}

// Two rules make two elements. The general options are written in the first one only, so the test
// checks both that the second element does not repeat them and that reading it does not reset what
// the first one said.
TEST(KivdTransferSessionSyncEx, EachFilterRuleOpensAnElementThatStartsZeroedAndTheFirstElementsFlagsStay) {
    Node node = pushing();
    node.addSyncExFilter("- *.tmp");
    node.addSyncExFilter("+ *.c");
    node.setSkipKivFile(true);
    // Resuming is given with both of its extra switches on, which the serving side reports as
    // getFixCurrentAmountOnResume and getIntegrityCheckOnResume. Together with the two settings
    // around it that makes four options beside the filter rules.
    node.setResuming(true, "/p/.kiv.out", true);
    node.setNoDirectoryCreationBySourceDirectoryName(true);
    Peers peers;
    peers.build(node);
    ASSERT_NO_FATAL_FAILURE(peers.run());

    Request& received = *peers.x.requestReceived;
    received.resetTransferSyncExOptionsIterator();
    ASSERT_TRUE(received.hasNextTransferSyncExOptions());
    received.nextTransferSyncExOptions();
    // The four bits add up to the mask 0x12C0.
    EXPECT_TRUE(received.hasTransferSyncExOptionsExtraFlags(0x1000 | 0x0200 | 0x0080 | 0x0040));
    EXPECT_TRUE(received.hasTransferSyncExOptionsStrategyFlags(0x0200));
    ASSERT_TRUE(received.hasNextTransferSyncExOptions());
    received.nextTransferSyncExOptions();
    // Two bits seen in the first element are looked for again here and must be gone, as a new
    // element starts from zero.
    EXPECT_FALSE(received.hasTransferSyncExOptionsExtraFlags(0x1000));
    EXPECT_FALSE(received.hasTransferSyncExOptionsExtraFlags(0x0040));
    // Unlike the extra flags, this strategy bit is expected in both elements, since each of them
    // carries a filter rule.
    EXPECT_TRUE(received.hasTransferSyncExOptionsStrategyFlags(0x0200));
    // Two rules, two elements: no empty element may follow.
    EXPECT_FALSE(received.hasNextTransferSyncExOptions());

    const Handler& server = *peers.server.handler;
    // The rules add up over the elements, whereas the four options keep their value from the
    // first. If the serving side simply overwrote its flags with each element, the zeros of the
    // second would turn them off again.
    EXPECT_EQ(server.getSyncExFileFilterList().size(), 2U);
    EXPECT_TRUE(server.getSkipKivFile());
    EXPECT_TRUE(server.getIntegrityCheckOnResume());
    EXPECT_TRUE(server.getFixCurrentAmountOnResume());
    EXPECT_TRUE(server.isNoDirectoryCreationBySourceDirectoryName());
}

// The smaller of the two sizes has to win, and the client has to end up with it too; otherwise the
// two ends would work with different buffer sizes.
TEST(KivdTransferSessionSyncEx, ABufferSizeOverTheServingCapIsLimitedOnBothSides) {
    Node node = pushing();
    node.setBufferSize(1048576);
    Peers peers(9);
    // This is the serving side's own limit and has to be in place before build(). With 1048576
    // requested and 262144 allowed, both handlers are expected to report 262144.
    peers.serving.setBufferSize(262144);
    peers.build(node);
    // Created before run(), because the message about the limit is logged during the exchange.
    kiv_testing::KivpLogCapture log;
    ASSERT_NO_FATAL_FAILURE(peers.run());
    EXPECT_EQ(peers.server.handler->getBufferSize(), 262144U);
    EXPECT_EQ(peers.client.handler->getBufferSize(), 262144U);
    EXPECT_TRUE(log.contains("Limit buffer size from 1048576 to 262144."));

    // The session's own operation leaves the buffer size to the session properties.
    Peers session;
    // The Node still asks for 1048576, but these Peers are built without a sequence of their own,
    // so the 65536 from the session properties is the size that counts.
    session.client.properties.setBufferSize(65536);
    session.build(node);
    ASSERT_NO_FATAL_FAILURE(session.run());
    // The request must not announce a buffer size of its own here, and the client then keeps
    // 65536, not the Node's value.
    EXPECT_FALSE(session.x.requestReceived->hasTransferSyncExOptionsExtraFlags(0x8000));
    EXPECT_EQ(session.client.handler->getBufferSize(), 65536U);
}

// These combinations are written directly into a request instead of being set on a Node, so the
// serving side's reading is tested on its own, without the client handler's writing in between.
TEST(KivdTransferSessionSyncEx, MapsWithoutTheirKindAndTheCompatibleFlagOfA20PeerAreRefused) {
    struct Case {
        const char* name;
        std::function<void(Request&)> write;
        // Given to the serving side as the version of its peer. The map rows use V2_3, so their
        // refusal does not come from an old version; the last row needs V2_0.
        uint8_t clientVersion;
        // The reason expected in the KivpException: 0 for the two map rows, 0xBFF8 for the flag
        // sent by a 2.0 client.
        uint16_t reason;
    };
    // Points to a string literal, so the lambdas may copy the pointer and use it later. The maps
    // take explicit lengths, here 1 for each name.
    const uint8_t* a = reinterpret_cast<const uint8_t*>("a");
    for (const Case& c : {
             Case {"usermap without 0x8000", [a](Request& r) { r.setTransferSyncExOptionsUsermap(0x4000, 1, a, 1, a); },
                   V2_3, 0},
             Case {"groupmap without 0x4000", [a](Request& r) { r.setTransferSyncExOptionsGroupmap(0x8000, 1, a, 1, a); },
                   V2_3, 0},
             Case {"compatible flag from 2.0",
                   [](Request& r) { r.setTransferSyncExOptionsExtraOptionFlags(0x00008000U); }, V2_0, 0xBFF8},
         }) {
        SCOPED_TRACE(c.name);
        Peers peers;
        peers.server.version(c.clientVersion);
        peers.build(pushing());
        // Only the hello is exchanged, which leaves the serving handler waiting for a request; the
        // handmade one then takes the place of the client's.
        ASSERT_NO_FATAL_FAILURE(peers.hello());
        std::unique_ptr<Request> request(Request::createInstance(true));
        request->setDestinationPath(4, "/tmp");
        c.write(*request);
        // Has to follow the last write to the element and come before the request is carried over.
        request->fixTransferSyncExOptions();
        std::unique_ptr<Request> received = carried(*request);
        try {
            peers.server.handler->onNotified(received.get(), 2);
            // Reached only if nothing was thrown; without it a request that was accepted would let
            // the test pass.
            ADD_FAILURE() << "the element was taken";
        } catch (const _kiv::proto::KivpException& e) {
            EXPECT_EQ(e.getReason(), c.reason);
        }
    }
}

// What the serving side's reading of a request raises for one filter element, as text: the
// exception's type name and reason, or "taken".
std::string refusalOfFilter(uint8_t rule, const std::string& pattern) {
    // A new pair for each call, since a handler takes its request only once and must not remember
    // an earlier refusal.
    Peers peers;
    peers.build(pushing());
    // Called without ASSERT_NO_FATAL_FAILURE, as that macro returns without a value and cannot
    // stand in a function that returns a string.
    peers.hello();
    std::unique_ptr<Request> request(Request::createInstance(true));
    request->setDestinationPath(4, "/tmp");
    // The bit that the elements with filter rules were seen to carry in the test above; it is set
    // here by hand because no client handler writes this request.
    request->setTransferSyncExOptionsStrategyFlags(0x0200);
    // The pattern goes with its length and not as a terminated string. The length is narrowed to
    // 16 bits, so a pattern must stay below 65536 bytes.
    request->setTransferSyncExOptionsFilter(rule, 0, static_cast<uint16_t>(pattern.size()), pattern.data());
    request->fixTransferSyncExOptions();
    std::unique_ptr<Request> received = carried(*request);
    try {
        peers.server.handler->onNotified(received.get(), 2);
    } catch (const _kiv::proto::KivpException& e) {
        return "KivpException " + std::to_string(e.getReason());
    } catch (const luzo::_rt::LuzoException& e) {
        return std::string(typeid(e).name()) + " " + e.getClazzName();
    } catch (...) {
        // Gathers everything outside the two exception families, such as an error thrown by a
        // standard library, under one word that the test can rule out.
        return "other";
    }
    return "taken";
}

// A pattern from a peer that is no valid expression once translated is refused as a bad rule
// code is, never with the expression library's own error.
TEST(KivdTransferSessionSyncEx, AFilterPatternThatDoesNotCompileIsRefusedAsABadRuleIs) {
    // Shows first that the handmade request is acceptable with rule 1 and a good pattern, so that
    // a later refusal can only come from the pattern.
    ASSERT_EQ(refusalOfFilter(1, "*.tmp"), "taken");
    // The text for a bad rule code is taken from a real refusal and not written out, so the
    // comparison stays valid if the exception's type or reason changes.
    const std::string badRule = refusalOfFilter(0xEE, "*.tmp");
    // If the bad rule were accepted, or raised an unrelated error, the comparisons in the loop
    // could hold without proving anything.
    ASSERT_NE(badRule, "taken");
    ASSERT_NE(badRule, "other");
    // Four patterns leave a bracket open; the last is closed but names a character class that does
    // not exist.
    for (const char* pattern : {"*.tm[", "k[ep", "[", "a/[b/c", "x[[:nope:]]"}) {
        SCOPED_TRACE(pattern);
        EXPECT_EQ(refusalOfFilter(1, pattern), badRule);
    }
}

TEST(KivdTransferSessionSyncEx, AClientWithOnlyAModeModifierStillSendsIt) {
    Node node = pushing();
    node.setModeModifiers("a+r");
    // -1 stands for no limit, so these four lines leave the mode modifier as the only option with
    // something to say. A client that decided from the other settings whether to send the options
    // would lose it.
    node.setBwLimit(-1);
    node.setSyncExMinimumFileSize(-1);
    node.setSyncExMaximumFileSize(-1);
    node.setSyncExNumberOfMaximumDeletion(-1);
    Peers peers;
    peers.build(node);
    ASSERT_NO_FATAL_FAILURE(peers.run());
    // "a+r" is a single modifier, so exactly one entry has to arrive.
    EXPECT_EQ(peers.server.handler->getModeModifiers().size(), 1U);
    EXPECT_EQ(peers.server.handler->getBwLimit(), -1);
}

}  // namespace
