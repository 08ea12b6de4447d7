/*
 * Checks the operation records and the host record: defaults, setters, and the independence of
 * copies. Plain settings are tested from rows that give a getter, a setter, the default and a
 * second value; the rows of the shared settings are reused for every concrete record. Settings
 * that one setter writes as a group, the optional end time, the text lists and the held record
 * have tests of their own. Those fill a record, copy it by clone, constructor and assignment, then
 * change one side and read the other. Helpers are templates, so one check runs for many record
 * classes.
 */
#include "library/prop/kiv_operation_properties.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "library/prop/kiv_host_properties.h"
#include "library/prop/kiv_property_rows_test.h"
#include "library/prop/kiv_transfer_properties.h"

namespace {

using namespace kiv::_prop;
using kiv_prop_testing::Row;
using luzo::_rt::LuzoIllegalArgumentException;
using luzo::_rt::LuzoIllegalStateException;

// The shared operation settings, as every concrete record answers them.
template <class Rec>
std::vector<Row<Rec>> operationRows() {
    // The second values are picked by type. 5000000001 does not fit in 32 bits (the limit is
    // 4294967295), and 3000000008 fits in an unsigned but not in a signed 32-bit integer, so a
    // field or accessor that is too narrow would alter them. The numbers also differ from each
    // other, which tells a value stored in the wrong field apart.
    return {
        KIV_ROW(getBufferSize, setBufferSize, 1073741824, 5000000001),
        KIV_ROW(getMaximumFileSizeToSend, setMaximumFileSizeToSend, -1, -7000000002),
        KIV_ROW(getMaximumFileSizeToRecv, setMaximumFileSizeToRecv, -1, -7000000003),
        KIV_ROW(getInitialHeaderBlockSize, setInitialHeaderBlockSize, 4096, 5000000004),
        KIV_ROW(getInitialContentBlockSize, setInitialContentBlockSize, 524288, 5000000005),
        KIV_ROW(getMaximumHeaderBlockSize, setMaximumHeaderBlockSize, 10485760, 5000000006),
        KIV_ROW(getMaximumContentBlockSize, setMaximumContentBlockSize, 104857600, 5000000007),
        KIV_ROW(getMaximumNumberOfFilesOnce, setMaximumNumberOfFilesOnce, 50, 3000000008),
        KIV_ROW(isUseFileLock, setUseFileLock, true, false),
        KIV_ROW(getFileLockRetries, setFileLockRetries, 0, 3000000010),
        KIV_ROW(getFileLockRetryInterval, setFileLockRetryInterval, 3, 3000000011),
        KIV_ROW(isAtomicLikeSavingOverwriteTemporaryFile, setAtomicLikeSavingOverwriteTemporaryFile, false, true),
        KIV_ROW(getNoContentTransmission, setNoContentTransmission, false, true),
        KIV_ROW(isValidateDocumentPointInCanonical, setValidateDocumentPointInCanonical, false, true),
        KIV_ROW(getRunTimeLimitation, setRunTimeLimitation, -1, 1015),
    };
}

// Puts the shared rows in front of a record's own. The calls pass a braced list, from which `Rec`
// cannot be deduced, so it has to be named as in `with<Rec>({...})`.
template <class Rec>
std::vector<Row<Rec>> with(std::vector<Row<Rec>> own) {
    std::vector<Row<Rec>> rows = operationRows<Rec>();
    rows.insert(rows.end(), own.begin(), own.end());
    return rows;
}

// Each block sets `Rec` to the record under test before it builds its rows. Lists and grouped
// settings are left to the tests further down, since they have no getter and setter pair that a
// row could name.
TEST(KivOperationProperties, PlainSettingsOfEveryRecord) {
    {
        using Rec = KivRemoveProperties;
        kiv_prop_testing::checkRows(with<Rec>({
            KIV_ROW(isForce, setForce, false, true),
            KIV_ROW(isRecursive, setRecursive, false, true),
            KIV_ROW(isRemoveEmptyDirs, setRemoveEmptyDirs, false, true),
            KIV_ROW(isPromptEvery, setPromptEvery, false, true),
            KIV_ROW(isPromptOnce, setPromptOnce, false, true),
        }));
    }
    {
        using Rec = KivChangeWorkingDirectoryProperties;
        kiv_prop_testing::checkRows(with<Rec>({
            KIV_ROW(isPhysical, setPhysical, false, true),
            KIV_ROW(getNewWorkingDirectory, setNewWorkingDirectory, "", "/srv/data"),
        }));
    }
    {
        using Rec = KivRenameProperties;
        kiv_prop_testing::checkRows(with<Rec>({
            KIV_ROW(isForce, setForce, false, true),
            KIV_ROW(isInteractive, setInteractive, false, true),
            KIV_ROW(isNoOverwrite, setNoOverwrite, false, true),
            KIV_ROW(getDestination, setDestination, "", "/to"),
        }));
    }
    {
        using Rec = KivListRawProperties;
        kiv_prop_testing::checkRows(with<Rec>({
            KIV_ROW(isQueryType, setQueryType, false, true),
            KIV_ROW(getOptions, setOptions, "", "-la"),
        }));
    }
    {
        using Rec = KivMakeDirectoryProperties;
        kiv_prop_testing::checkRows(with<Rec>({
            KIV_ROW(isParents, setParents, false, true),
        }));
    }
    // This record's own table is empty, so the shared rows are the complete set.
    kiv_prop_testing::checkRows(operationRows<KivFindRawProperties>());
    {
        using Rec = KivLinkProperties;
        // `isPhysical` is the row that goes from true to false: a second value equal to the
        // default would pass even with a setter that does nothing.
        kiv_prop_testing::checkRows(with<Rec>({
            KIV_ROW(isForce, setForce, false, true),
            KIV_ROW(isInteractive, setInteractive, false, true),
            KIV_ROW(isNoDereference, setNoDereference, false, true),
            KIV_ROW(isSymbolic, setSymbolic, false, true),
            KIV_ROW(isLogical, setLogical, false, true),
            KIV_ROW(isPhysical, setPhysical, true, false),
            KIV_ROW(getDestination, setDestination, "", "/to"),
            KIV_ROW(getSymlinkTargetExpandRelativeToAbsolute, setSymlinkTargetExpandRelativeToAbsolute, false, true),
            KIV_ROW(getSymlinkTargetAcceptExpandRelativeToAbsolute, setSymlinkTargetAcceptExpandRelativeToAbsolute,
                    false, true),
        }));
    }
    {
        using Rec = KivChangeAttributeProperties;
        // The masks are octal literals: 0755 is 493, 0111 is 73 and 0022 is 18, three different
        // values for three similar fields. The text for `setModeModifiers` cannot be arbitrary,
        // because that setter validates it and throws on malformed input.
        kiv_prop_testing::checkRows(with<Rec>({
            KIV_ROW(isNoDereference, setNoDereference, false, true),
            KIV_ROW(isIgnoreLink, setIgnoreLink, true, false),
            KIV_ROW(isRecursive, setRecursive, false, true),
            KIV_ROW(isFollowCmdLinkDir, setFollowCmdLinkDir, false, true),
            KIV_ROW(isFollowAll, setFollowAll, false, true),
            KIV_ROW(isNoFollow, setNoFollow, true, false),
            KIV_ROW(isUsingModeSubstitute, setUsingModeSubstitute, false, true),
            KIV_ROW(isUsingModePlus, setUsingModePlus, false, true),
            KIV_ROW(isUsingModeMinus, setUsingModeMinus, false, true),
            KIV_ROW(getModesSubstitute, setModesSubstitute, 0, 0755),
            KIV_ROW(getModesPlus, setModesPlus, 0, 0111),
            KIV_ROW(getModesMinus, setModesMinus, 0, 0022),
            KIV_ROW(getModeModifiers, setModeModifiers, "", "u+x,go-w"),
            KIV_ROW(isUsingOwnerUidNumber, setUsingOwnerUidNumber, false, true),
            KIV_ROW(isUsingOwnerGidNumber, setUsingOwnerGidNumber, false, true),
            KIV_ROW(isUsingOwnerUidString, setUsingOwnerUidString, false, true),
            KIV_ROW(isUsingOwnerGidString, setUsingOwnerGidString, false, true),
            KIV_ROW(getUidNumber, setUidNumber, 0, 501),
            KIV_ROW(getGidNumber, setGidNumber, 0, 20),
            KIV_ROW(getUidString, setUidString, "", "alice"),
            KIV_ROW(getGidString, setGidString, "", "staff"),
        }));
    }
    {
        using Rec = KivPrintWorkingDirectoryProperties;
        // The only record where both of its own rows matter as a pair: one starts false and the
        // other true, and each is flipped.
        kiv_prop_testing::checkRows(with<Rec>({
            KIV_ROW(isLogical, setLogical, false, true),
            KIV_ROW(isPhysical, setPhysical, true, false),
        }));
    }
    // Shared rows only; the held record has no default value to compare with, as reading it while
    // empty throws.
    kiv_prop_testing::checkRows(operationRows<KivRemoteOperationProperties>());
    // Only the shared settings of the transfer record are checked at this point.
    kiv_prop_testing::checkRows(operationRows<KivTransferProperties>());
}

// A snapshot of the grouped settings, so that one comparison covers all eleven. The fields stand
// in the order of the parameters of `setAtomicLikeSaving`, and the braced initialisers below rely
// on that order. A field added here also has to be added to `atomicOf`: a missing last initialiser
// would silently become zero or empty.
struct AtomicLikeSaving {
    bool use, exchange;
    std::string prefix, suffix;
    uint16_t randomPrefix, randomSuffix;
    std::string temporary, partial;
    int64_t threshold;
    bool keepOnAbort, keepOnPartial;
    bool operator==(const AtomicLikeSaving&) const = default;
};
// Takes the base type, so the same reader serves each concrete record and shows that the getters
// work through a base reference.
AtomicLikeSaving atomicOf(const KivOperationProperties& p) {
    return {p.isUseAtomicLikeSaving(), p.getExchangeAtomicLikeSavingParameters(), p.getAtomicLikeSavingPrefix(),
            p.getAtomicLikeSavingSuffix(), p.getAtomicLikeSavingRandomPrefixLength(),
            p.getAtomicLikeSavingRandomSuffixLength(), p.getAtomicLikeSavingTemporaryDirectory(),
            p.getAtomicLikeSavingPartialDirectory(), p.getAtomicLikeSavingThreshold(),
            p.getAtomicLikeSavingKeepOnAbort(), p.getAtomicLikeSavingKeepOnPartialDirectory()};
}

// The same kind of snapshot for the six values of `setNoApplicationIO`, in parameter order; the
// defaulted comparison goes member by member.
struct NoApplicationIO {
    bool on;
    uint32_t files;
    int64_t size;
    uint32_t seconds;
    bool devZero, viaMmap;
    bool operator==(const NoApplicationIO&) const = default;
};
NoApplicationIO noIOOf(const KivOperationProperties& p) {
    return {p.isNoApplicationIO(), p.getNoApplicationIONumberOfFiles(), p.getNoApplicationIOFileSize(),
            p.getNoApplicationIOTimeToMeasureInSec(), p.isNoApplicationIOReadingDevZero(),
            p.isNoApplicationIOReadingDevZeroViaMmap()};
}

// A fixed time with nearly all fields nonzero, so a copy that was lost or only zeroed cannot pass
// for it. `tm_mon` and `tm_yday` count from 0: 11 is December and 364 the last day of a 365-day
// year. The fields are stored as they are and do not pass through `mktime`.
std::tm someTime() {
    std::tm t{};
    t.tm_year = 125;
    t.tm_mon = 11;
    t.tm_mday = 31;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 58;
    t.tm_wday = 3;
    t.tm_yday = 364;
    t.tm_isdst = 0;
    return t;
}

// Compares the nine standard fields one by one. Comparing raw memory could fail on padding or on
// the extra members that some platforms add to `std::tm`.
bool sameTime(const std::tm& a, const std::tm& b) {
    return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
           a.tm_min == b.tm_min && a.tm_sec == b.tm_sec && a.tm_wday == b.tm_wday && a.tm_yday == b.tm_yday &&
           a.tm_isdst == b.tm_isdst;
}

// Through the base, as the service provider reads any operation record.
template <class R>
void checkCompoundSettingsAndRunUntil() {
    // The helper runs for many classes, so the trace adds the class name to a failure message.
    SCOPED_TRACE(typeid(R).name());
    const R fresh;
    const AtomicLikeSaving atomicDefaults{false, false, "NONE", ".tmp", 6, 6, "", "", 102400, false, false};
    EXPECT_EQ(atomicOf(fresh), atomicDefaults);
    EXPECT_EQ(noIOOf(fresh), (NoApplicationIO{false, 0, 0, 0, false, false}));
    std::tm out = someTime();
    // `out` is a real target here, so the false answer comes from the missing time; the next call
    // has neither a time nor a target.
    EXPECT_FALSE(fresh.queryRunUntil(&out));
    EXPECT_FALSE(fresh.queryRunUntil(nullptr));

    R filled;
    // All setters below are called through the base, while the object stays an `R`.
    KivOperationProperties& base = filled;
    // Every argument differs from its default, and the neighbouring lengths 8 and 9 as well as the
    // two directories differ from each other, so swapped parameters of the same type would show.
    base.setAtomicLikeSaving(true, true, "RAND", "RAND", 8, 9, "/tmp/t", "/tmp/p", 7, true, true);
    base.setNoApplicationIO(true, 10, 1 << 20, 30, true, true);
    std::tm when = someTime();
    base.setRunUntil(&when);
    when.tm_year = 99;  // the record keeps its own copy
    const AtomicLikeSaving atomicSet{true, true, "RAND", "RAND", 8, 9, "/tmp/t", "/tmp/p", 7, true, true};
    const NoApplicationIO noIOSet{true, 10, 1 << 20, 30, true, true};

    // Three ways to copy are set up side by side: virtual clone, assignment over a default record,
    // and copy construction. The source joins them in the loop, so all four must answer the same.
    std::unique_ptr<KivOperationProperties> clone(base.createClone());
    R assigned;
    assigned = filled;
    const R copied(filled);
    const std::vector<const KivOperationProperties*> records = {&filled, clone.get(), &assigned, &copied};
    for (const KivOperationProperties* p : records) {
        // The clone was made through a base reference, so this shows that it has the concrete
        // class and not just the shared part.
        EXPECT_EQ(typeid(*p), typeid(R));
        EXPECT_EQ(atomicOf(*p), atomicSet);
        EXPECT_EQ(noIOOf(*p), noIOSet);
        std::tm read{};
        // Has to be an assertion that stops the helper: without a time, `read` would stay zeroed
        // and the comparison after it would only add noise.
        ASSERT_TRUE(p->queryRunUntil(&read));
        EXPECT_TRUE(sameTime(read, someTime()));
        // A time is stored now, so false can come only from the null target.
        EXPECT_FALSE(p->queryRunUntil(nullptr));
    }

    // A record without a time assigned onto one with a time leaves none; the source keeps its own.
    assigned = fresh;
    // `assigned` did hold a time until the assignment, so this fails if an empty source were
    // skipped instead of clearing the target.
    EXPECT_FALSE(assigned.queryRunUntil(&out));
    EXPECT_EQ(atomicOf(assigned), atomicDefaults);
    // Clears the time in the clone alone. The last check then reads the original, which would have
    // lost its time too if both shared one object.
    clone->setRunUntil(nullptr);
    EXPECT_FALSE(clone->queryRunUntil(&out));
    std::tm read{};
    EXPECT_TRUE(filled.queryRunUntil(&read));
}

// The transfer record is included because it takes the same base settings through its own copy
// functions.
TEST(KivOperationProperties, CompoundSettersRunUntilAndCopies) {
    checkCompoundSettingsAndRunUntil<KivRemoveProperties>();
    checkCompoundSettingsAndRunUntil<KivChangeWorkingDirectoryProperties>();
    checkCompoundSettingsAndRunUntil<KivRenameProperties>();
    checkCompoundSettingsAndRunUntil<KivListRawProperties>();
    checkCompoundSettingsAndRunUntil<KivMakeDirectoryProperties>();
    checkCompoundSettingsAndRunUntil<KivFindRawProperties>();
    checkCompoundSettingsAndRunUntil<KivLinkProperties>();
    checkCompoundSettingsAndRunUntil<KivChangeAttributeProperties>();
    checkCompoundSettingsAndRunUntil<KivPrintWorkingDirectoryProperties>();
    checkCompoundSettingsAndRunUntil<KivRemoteOperationProperties>();
    checkCompoundSettingsAndRunUntil<KivTransferProperties>();
}

// Reads a list back through its public accessors. It is a template because the base has no path
// accessors; a class without them does not compile here.
template <class R>
std::vector<std::string> pathsOf(const R& r) {
    std::vector<std::string> out;
    for (uint64_t i = 0; i < r.getNumberOfPaths(); ++i) out.push_back(r.getPath(i));
    return out;
}
// The counterpart for records whose list is named sources. An empty list gives an empty vector, as
// the loop never calls `getSource`.
template <class R>
std::vector<std::string> sourcesOf(const R& r) {
    std::vector<std::string> out;
    for (uint64_t i = 0; i < r.getNumberOfSources(); ++i) out.push_back(r.getSource(i));
    return out;
}

// Covers order, duplicates, bounds and independence of a path list. An empty list has no valid
// index, so even 0 throws.
template <class R>
void checkPaths() {
    SCOPED_TRACE(typeid(R).name());
    R r;
    EXPECT_EQ(r.getNumberOfPaths(), 0u);
    EXPECT_THROW(r.getPath(0), LuzoIllegalArgumentException);
    r.addPath("a");
    // Added twice on purpose: the list must keep duplicates and give three entries, not two.
    r.addPath("a");
    r.addPath("b");
    EXPECT_EQ(pathsOf(r), std::vector<std::string>({"a", "a", "b"}));
    // With three entries the last valid index is 2, so 3 is the first one out of range.
    EXPECT_THROW(r.getPath(3), LuzoIllegalArgumentException);
    // `createClone` returns the concrete type, so the result fits `std::unique_ptr<R>` without a
    // cast and `addPath` can be called on it.
    std::unique_ptr<R> clone(r.createClone());
    clone->addPath("c");
    R one;
    one.addPath("z");
    R assigned = r;
    // Assigned over a list that already has three entries: the result must be just "z", so
    // assignment replaces the list and does not append to it.
    assigned = one;
    EXPECT_EQ(pathsOf(r), std::vector<std::string>({"a", "a", "b"}));
    EXPECT_EQ(pathsOf(*clone), std::vector<std::string>({"a", "a", "b", "c"}));
    EXPECT_EQ(pathsOf(assigned), std::vector<std::string>({"z"}));
}

// Runs the same checks on the sources accessors, with two entries, so 2 is the first index out of
// range. The clone grows to three while the original keeps two.
template <class R>
void checkSources() {
    SCOPED_TRACE(typeid(R).name());
    R r;
    EXPECT_THROW(r.getSource(0), LuzoIllegalArgumentException);
    r.addSource("s1");
    r.addSource("s2");
    EXPECT_EQ(sourcesOf(r), std::vector<std::string>({"s1", "s2"}));
    EXPECT_THROW(r.getSource(2), LuzoIllegalArgumentException);
    std::unique_ptr<R> clone(r.createClone());
    clone->addSource("s3");
    R one;
    one.addSource("only");
    R assigned = r;
    assigned = one;
    EXPECT_EQ(sourcesOf(r), std::vector<std::string>({"s1", "s2"}));
    EXPECT_EQ(sourcesOf(*clone), std::vector<std::string>({"s1", "s2", "s3"}));
    EXPECT_EQ(sourcesOf(assigned), std::vector<std::string>({"only"}));
}

// The records are grouped by the name of their list. Remove, list, make-directory and
// change-attribute have paths; rename, link and transfer have sources.
TEST(KivOperationProperties, PathAndSourceLists) {
    checkPaths<KivRemoveProperties>();
    checkPaths<KivListRawProperties>();
    checkPaths<KivMakeDirectoryProperties>();
    checkPaths<KivChangeAttributeProperties>();
    checkSources<KivRenameProperties>();
    checkSources<KivLinkProperties>();
    checkSources<KivTransferProperties>();
}

TEST(KivOperationProperties, ChangeAttributeModeTextIsValidated) {
    KivChangeAttributeProperties p;
    // Valid text goes in first, so that the loop can tell "kept the old value" from "was never
    // set".
    p.setModeModifiers("u+rwx,g-w");
    for (const char* bad : {"u+q", "7u", "r"}) {
        EXPECT_THROW(p.setModeModifiers(bad), LuzoIllegalArgumentException) << bad;
        // Checked after each rejected text: the setter must throw before it stores anything.
        EXPECT_EQ(p.getModeModifiers(), "u+rwx,g-w") << bad;
    }
}

// Follows a held record through replacement, nesting, clearing and self-assignment. What is held
// has to be a snapshot taken at the time of the set call.
TEST(KivRemoteOperationProperties, HoldsItsOwnCopyOfAnotherRecord) {
    KivRemoteOperationProperties remote;
    // Nothing is held yet, and reading then is an error with its own exception type, not an empty
    // record.
    EXPECT_THROW(remote.getOperationProperties(), LuzoIllegalStateException);

    KivRenameProperties first;
    first.addSource("one");
    KivLinkProperties second;
    second.setBufferSize(77);
    second.addSource("link-source");
    remote.setOperationProperties(first);
    // Replaces a held rename record with one of another class, so both the contents and the
    // concrete type have to change.
    remote.setOperationProperties(second);
    // These changes come after the set call and must not reach the held copy, which still answers
    // 77 and one source.
    second.setBufferSize(88);
    second.addSource("later");

    const KivOperationProperties& held = remote.getOperationProperties();
    // Stops the test on a wrong type, since the reference cast two lines further down would
    // otherwise throw `std::bad_cast`.
    ASSERT_EQ(typeid(held), typeid(KivLinkProperties));
    EXPECT_EQ(held.getBufferSize(), 77u);
    EXPECT_EQ(sourcesOf(dynamic_cast<const KivLinkProperties&>(held)), std::vector<std::string>({"link-source"}));

    // Nested: a remote record holding a remote record is copied all the way down.
    KivRemoteOperationProperties outer;
    // `outer` now holds a clone of `remote`, which in turn holds a clone of the link record: two
    // levels below `outer`.
    outer.setOperationProperties(remote);
    std::unique_ptr<KivRemoteOperationProperties> clone(outer.createClone());
    KivRemoteOperationProperties assigned;
    assigned = outer;
    // Swaps what `outer` holds after both copies were made. Had they shared it, the cast in the
    // loop would meet a rename record and throw.
    outer.setOperationProperties(first);
    for (const KivRemoteOperationProperties* p : {clone.get(), &assigned}) {
        const auto& inner = dynamic_cast<const KivRemoteOperationProperties&>(p->getOperationProperties());
        // The inner record must be a separate object; the next line then reaches through it to the
        // buffer size at the lowest level.
        EXPECT_NE(&inner, &remote);
        EXPECT_EQ(inner.getOperationProperties().getBufferSize(), 77u);
    }

    // A record holding nothing, assigned over one that holds settings, leaves nothing held.
    assigned = KivRemoteOperationProperties();
    // The assigned-from record was empty, so the read must throw again, as it does for a new
    // record.
    EXPECT_THROW(assigned.getOperationProperties(), LuzoIllegalStateException);
    // A second name for the same object. The address check in the assignment operator sees this
    // and skips copying, and the held settings must survive.
    KivRemoteOperationProperties& self = remote;
    remote = self;
    EXPECT_EQ(remote.getOperationProperties().getBufferSize(), 77u);
}

// Rows for the host settings that have both a getter and a setter of a simple type. Grouped
// settings and the two rolling configurations are checked in the test below. The numbers follow
// the same idea as the shared rows: 5000000011 needs more than 32 bits, and -7000000013 and
// -7000000014 tell the write limit from the read limit.
std::vector<Row<KivHostProperties>> hostRows() {
    using Rec = KivHostProperties;
    return {
        KIV_ROW(getApplicationName, setApplicationName, "", "t1"),
        KIV_ROW(getStatisticsLogPath, setStatisticsLogPath, "", "t2"),
        KIV_ROW(isStatisticsLogApplication, setStatisticsLogApplication, false, true),
        KIV_ROW(isStatisticsLogApplicationSecurityEx, setStatisticsLogApplicationSecurityEx, true, false),
        KIV_ROW(isStatisticsLogTransport, setStatisticsLogTransport, false, true),
        KIV_ROW(getStatisticsLogTransportAmountOfCache, setStatisticsLogTransportAmountOfCache, 0, 3000000007),
        KIV_ROW(isOutputLoggingWithTimestamp, setOutputLoggingWithTimestamp, false, true),
        KIV_ROW(getTcpCongestionControl, setTcpCongestionControl, "", "t10"),
        KIV_ROW(getTcpSocketSendBuffer, setTcpSocketSendBuffer, 0, 5000000011),
        KIV_ROW(getSecondaryChannelConcurrentStartInterval, setSecondaryChannelConcurrentStartInterval, 16, 3000000012),
        KIV_ROW(getRateLimitationWrite, setRateLimitationWrite, -1, -7000000013),
        KIV_ROW(getRateLimitationRead, setRateLimitationRead, -1, -7000000014),
    };
}

TEST(KivHostProperties, PlainSettings) { kiv_prop_testing::checkRows(hostRows()); }

// Covers what rows cannot: two setters that take several values at once, and the rolling
// configurations, which are objects with a state of their own.
TEST(KivHostProperties, CompoundSettersAndRollingCarriedByAssignment) {
    const KivHostProperties fresh;
    EXPECT_FALSE(fresh.isOutputLogging());
    EXPECT_EQ(fresh.getOutputLoggingPath(), "");
    EXPECT_EQ(fresh.getMemoryTransferConcurrencyNumThreads(), 1u);
    EXPECT_EQ(fresh.getMemoryTransferConcurrencyWaitType(), 1);
    EXPECT_EQ(fresh.getMemoryTransferConcurrencyExpirationInNsec(), 1u);
    // Taking the address works because the getters return references. `fresh` has to outlive the
    // loop, since the pointers lead into its members.
    for (const kiv::KivLogRollingConfiguration* rolling : {&fresh.getStatisticsLogApplicationRollingConfiguration(),
                                                           &fresh.getStatisticsLogTransportRollingConfiguration()}) {
        EXPECT_FALSE(rolling->isInFileSize());
        EXPECT_FALSE(rolling->isInDatePattern());
    }

    KivHostProperties host;
    host.setOutputLogging(true, "/var/log/run.out");
    host.setMemoryTransferConcurrency(8, 2, 500);
    // The two configurations are given different kinds, one by file size and one by date pattern,
    // so a copy that mixed them up would fail the checks in the loop.
    host.setStatisticsLogApplicationRollingConfiguration(kiv::KivLogRollingConfiguration(1048576, 4));
    host.setStatisticsLogTransportRollingConfiguration(kiv::KivLogRollingConfiguration(std::string("%Y-%m-%d")));
    KivHostProperties assigned;
    assigned = host;
    const KivHostProperties copied(host);
    // Both copies must carry the full state: the assigned record started from defaults, the other
    // was built directly from `host`.
    for (const KivHostProperties* p : std::vector<const KivHostProperties*>{&assigned, &copied}) {
        EXPECT_TRUE(p->isOutputLogging());
        EXPECT_EQ(p->getOutputLoggingPath(), "/var/log/run.out");
        EXPECT_EQ(p->getMemoryTransferConcurrencyNumThreads(), 8u);
        EXPECT_EQ(p->getMemoryTransferConcurrencyWaitType(), 2);
        EXPECT_EQ(p->getMemoryTransferConcurrencyExpirationInNsec(), 500u);
        const kiv::KivLogRollingConfiguration& application = p->getStatisticsLogApplicationRollingConfiguration();
        EXPECT_TRUE(application.isInFileSize());
        // The two constructor arguments come back separately, 1048576 as the size and 4 as the
        // number of backups.
        EXPECT_EQ(application.getFileSize(), 1048576);
        EXPECT_EQ(application.getFileSizeNumberOfBackups(), 4);
        const kiv::KivLogRollingConfiguration& transport = p->getStatisticsLogTransportRollingConfiguration();
        EXPECT_TRUE(transport.isInDatePattern());
        EXPECT_EQ(transport.getDatePattern(), "%Y-%m-%d");
    }
    // Assigning a default record over a filled one must bring the defaults back, also inside the
    // nested configurations.
    assigned = fresh;
    EXPECT_FALSE(assigned.isOutputLogging());
    EXPECT_FALSE(assigned.getStatisticsLogApplicationRollingConfiguration().isInFileSize());
    EXPECT_FALSE(assigned.getStatisticsLogTransportRollingConfiguration().isInDatePattern());
    // Looks at the pattern text as well as the flag: the old "%Y-%m-%d" must be gone, not just
    // switched off.
    EXPECT_EQ(assigned.getStatisticsLogTransportRollingConfiguration().getDatePattern(), "");
}

}  // namespace
