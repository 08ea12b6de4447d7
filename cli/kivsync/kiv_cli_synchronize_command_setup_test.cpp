/*
 * Runs whole command lines through parsing, operands and setupCommandProperties, then compares the
 * resulting property record with tables of expected values. setUp does the common work and can
 * plant configured values in the record first, which shows whether an option overwrites, keeps or
 * lowers them. Most tests walk a table of rows and trace the options of the current row, so a
 * failure names its command line. Refusals are compared by message through messageOfRefusal, which
 * also reports a line that was accepted.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cli/kivsync/kiv_cli_synchronize_command_properties.h"
#include "foundation/rt/exceptions.h"
#include "library/command/kiv_transfer_command_properties.h"
#include "testing/cli/kivsync/kiv_cli_synchronize_test_support.h"

namespace {

using _kiv::_cli::kivsync::KivCLISynchronizeCommandProperties;
using kiv::command::KivTransferCommandProperties;
using Options = KivCLISynchronizeCommandProperties;

// Puts a space before each word, and gives an empty text for a row without options, so the trace
// of a default row is blank.
std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) text += " " + word;
    return text;
}

// The start-up's order: options, operands, properties with both rate limits at -1, then a
// configuration step (prepare) before the options fill them.
std::unique_ptr<KivTransferCommandProperties> setUp(
    std::vector<std::string> words, const std::function<void(KivTransferCommandProperties&)>& prepare = nullptr) {
    std::unique_ptr<Options> options(Options::createInstance());
    // What the parser leaves over are the operands, in order: sources first, destination last.
    const std::vector<std::string> operands = kiv_testing::parseKivsyncOptions(*options, std::move(words));
    options->setupSourceList();
    // Written as i + 1 < size because size() - 1 would wrap to a huge number for an empty list. A
    // single operand adds no source and becomes the destination.
    for (size_t i = 0; i + 1 < operands.size(); ++i) options->addSource(operands[i]);
    if (!operands.empty()) options->setDestination(operands.back());
    std::unique_ptr<KivTransferCommandProperties> properties(KivTransferCommandProperties::createInstance());
    // -1 means that no rate limit is set. It lets --bwlimit fill both directions unless prepare
    // puts a lower one there.
    properties->setBandwidthLimitationSend(-1);
    properties->setBandwidthLimitationRecv(-1);
    // Runs after the two limits are reset, so it can replace them, and before the options are
    // applied, so they have the last word.
    if (prepare) prepare(*properties);
    options->setupCommandProperties(*properties);
    return properties;
}

// Options go in front of the operands. The default operands are both local, so rows that do not
// care about hosts need no remote end.
std::vector<std::string> with(std::vector<std::string> options, std::vector<std::string> operands = {"src/", "dst/"}) {
    options.insert(options.end(), operands.begin(), operands.end());
    return options;
}

// Gives the refusal's text, or "<accepted>" when set-up went through. Only illegal-argument
// exceptions and those derived from them are caught; an illegal-state or any other exception
// escapes and fails the test. The refused-value exception of the set-up has to stay derived from
// it for these checks to work.
std::string messageOfRefusal(const std::vector<std::string>& words) {
    try {
        setUp(words);
    } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
        return e.getMessages();
    }
    return "<accepted>";
}

TEST(KivsyncCommandSetup, OperandsGiveSourcesDestinationAndTheRemoteHost) {
    auto local = setUp({"a/", "b", "dst/"});
    ASSERT_EQ(local->getNumberOfSources(), 2u);
    EXPECT_EQ(local->getSource(0), "a/");
    EXPECT_EQ(local->getSource(1), "b");
    EXPECT_EQ(local->getDestinationPath(), "dst/");
    // With both ends local no host is set, and the record still has its empty one.
    EXPECT_EQ(local->getHost(), "");
    EXPECT_TRUE(local->isSyncExRsyncCompatible());

    // A port may stand between host and path: 2022 here, leaving "dst/" as the path.
    auto push = setUp({"src/", "u@10.0.0.1:2022:dst/"});
    EXPECT_EQ(push->getHost(), "10.0.0.1");
    EXPECT_EQ(push->getPort(), 2022);
    EXPECT_EQ(push->getDestinationHost(), "10.0.0.1");
    EXPECT_EQ(push->getDestinationPath(), "dst/");
    // Only the remote side gets a host of its own; a push leaves the source side's empty.
    EXPECT_EQ(push->getSourceHost(), "");

    // Every source passes by its path; only the first one's host is taken.
    auto pull = setUp({"h1:3000:one", ":two", "dst/"});
    EXPECT_EQ(pull->getHost(), "h1");
    EXPECT_EQ(pull->getPort(), 3000);
    EXPECT_EQ(pull->getSourceHost(), "h1");
    ASSERT_EQ(pull->getNumberOfSources(), 2u);
    // Host and port are gone from the path: "h1:3000:one" arrives as "one".
    EXPECT_EQ(pull->getSource(0), "one");
    EXPECT_EQ(pull->getSource(1), "two");

    // An empty remote path is the directory the session starts in; an empty local one stays.
    EXPECT_EQ(setUp({"f", "u@h1:"})->getDestinationPath(), ".");
    auto home = setUp({"u@h1:", ":", "dst/"});
    ASSERT_EQ(home->getNumberOfSources(), 2u);
    EXPECT_EQ(home->getSource(0), ".");
    // ":" is a source on the first one's host with an empty path, so it too becomes the starting
    // directory.
    EXPECT_EQ(home->getSource(1), ".");
    // "LOCAL:" marks the destination as local. Its empty path is kept, and the run is not refused
    // as having two remote ends.
    EXPECT_EQ(setUp({"u@h1:", "LOCAL:"})->getDestinationPath(), "");
}

TEST(KivsyncCommandSetup, RefusesRunsWithoutASourceOrWithTwoRemoteEnds) {
    // The only operand became the destination, so the source list exists but is empty.
    EXPECT_EQ(messageOfRefusal({"dst/"}), "Source path was not found.");
    EXPECT_EQ(messageOfRefusal({"h1:one", "h2:dst/"}), "The source and destination cannot both be remote.");

    std::unique_ptr<Options> options(Options::createInstance());
    std::unique_ptr<KivTransferCommandProperties> properties(KivTransferCommandProperties::createInstance());
    // A missing source list is a mistake in the order of calls, not in the command line, hence the
    // illegal-state type. The same holds below, where a source is there but setDestination was
    // never called.
    EXPECT_THROW(options->setupCommandProperties(*properties), luzo::_rt::LuzoIllegalStateException);
    options->setupSourceList();
    options->addSource("src/");
    EXPECT_THROW(options->setupCommandProperties(*properties), luzo::_rt::LuzoIllegalStateException);
}

TEST(KivsyncCommandSetup, ComparisonRows) {
    // The flags follow the order of the getter checks in the loop. A file passes by an included
    // time or size relation unless an exclusion catches it.
    struct Row {
        std::vector<std::string> options;
        bool newer, ident, older, sizeIdent, sizeDifferent, excludeIdent, excludeOlder, checksum;
    };
    // Each run starts from a configuration that turned the checksum on and the older-exclusion
    // off, so a row that leaves them alone shows it.
    const Row rows[] = {
        {{}, false, false, false, true, true, true, false, false},
        {{"-c"}, false, false, false, true, true, true, false, true},
        {{"-I"}, false, false, false, true, true, false, false, true},
        {{"-I", "-c"}, false, false, false, true, true, false, false, true},
        {{"--size-only"}, false, false, false, false, true, false, false, true},
        {{"--size-only", "-I"}, false, false, false, false, true, false, false, true},
        {{"-u"}, true, true, false, false, true, true, true, false},
        {{"-u", "--size-only", "-c"}, true, true, false, false, true, true, true, true},
        {{"-u", "-I"}, true, true, false, false, false, false, false, true},
    };
    // In the -I and --size-only rows the checksum is true because the configured value was left
    // alone, not because of -c. In the default row it is false: there the option is written over
    // the configured one. With -u, --size-only and -c together, -u decides, so the exclusion stays
    // on and -c takes effect.
    for (const Row& row : rows) {
        SCOPED_TRACE(joined(row.options));
        auto p = setUp(with(row.options), [](KivTransferCommandProperties& q) {
            q.setSyncExUseChecksum(true);
            q.setSyncExExcludeModifiedOlder(false);
        });
        EXPECT_FALSE(p->isSyncExAndIncludes());
        EXPECT_EQ(p->isSyncExIncludeModifiedNewer(), row.newer);
        EXPECT_EQ(p->isSyncExIncludeModifiedIdent(), row.ident);
        EXPECT_EQ(p->isSyncExIncludeModifiedOlder(), row.older);
        EXPECT_EQ(p->isSyncExIncludeSizeIdent(), row.sizeIdent);
        EXPECT_EQ(p->isSyncExIncludeSizeDifferent(), row.sizeDifferent);
        EXPECT_EQ(p->isSyncExExcludeModifiedSizeIdent(), row.excludeIdent);
        // True only for -u without -I. With -I the false planted by the configuration remains, as
        // no size relation is left that could let an older file through.
        EXPECT_EQ(p->isSyncExExcludeModifiedOlder(), row.excludeOlder);
        EXPECT_EQ(p->isSyncExUseChecksum(), row.checksum);
    }
}

TEST(KivsyncCommandSetup, DeletionRows) {
    // One flag for deleting at all, four for its timing, then --force and the deletion limit,
    // where -1 means not given.
    struct Row {
        std::vector<std::string> options;
        bool extraneous, during, before, after, delay, force;
        int32_t maximum;
    };
    const Row rows[] = {
        {{"-r"}, false, false, false, false, false, false, -1},
        {{"-r", "--delete"}, true, true, false, false, false, false, -1},
        {{"-a", "--del"}, true, true, false, false, false, false, -1},
        {{"-r", "--delete-before"}, true, false, true, false, false, false, -1},
        {{"-r", "--delete-after", "--force"}, true, false, false, true, false, true, -1},
        {{"-r", "--delete-delay"}, true, false, false, false, true, false, -1},
        {{"-d", "--delete", "--max-delete=7"}, true, true, false, false, false, false, 7},
        {{"-a", "--files-from=list", "--delete"}, true, true, false, false, false, false, -1},
        {{"-r", "--max-delete=-1"}, false, false, false, false, false, false, 0},
        {{"-r", "--max-delete=0"}, false, false, false, false, false, false, 0},
    };
    // Plain --delete and --del both give "during". --max-delete=-1 is expected as 0, apart from
    // the -1 of the rows without the option. A deletion limit alone does not switch deleting on.
    for (const Row& row : rows) {
        SCOPED_TRACE(joined(row.options));
        auto p = setUp(with(row.options));
        EXPECT_EQ(p->isSyncExDeleteExtraneousFromDestination(), row.extraneous);
        EXPECT_EQ(p->isSyncExDeleteDuring(), row.during);
        EXPECT_EQ(p->isSyncExDeleteBefore(), row.before);
        EXPECT_EQ(p->isSyncExDeleteAfter(), row.after);
        EXPECT_EQ(p->isSyncExDeleteDelay(), row.delay);
        EXPECT_EQ(p->isSyncExForceDeleteDir(), row.force);
        EXPECT_EQ(p->getSyncExNumberOfMaximumDeletion(), row.maximum);
    }
    // -a with a file list does not recurse, so deleting needs -d.
    const std::string refusal = "--delete does not work without --recursive (-r) or --dirs (-d).";
    // A file list implies -d; only taking it back leaves --delete without a walk.
    EXPECT_EQ(messageOfRefusal(with({"-a", "--files-from=list", "--no-d", "--delete"})), refusal);
    // The simplest refusal: neither recursion nor -d, so there is no directory walk to find
    // surplus files in.
    EXPECT_EQ(messageOfRefusal(with({"--delete"})), refusal);
    EXPECT_FALSE(setUp(with({"-a", "--files-from=list"}))->isCopyInRecursive());
    EXPECT_TRUE(setUp(with({"-a"}))->isCopyInRecursive());
    // --no-r takes back the recursion of an -a before it; a later -a or -r gives it back.
    const std::pair<std::vector<std::string>, bool> recursion[] = {
        {{"-a", "--no-r"}, false}, {{"-a", "--no-recursive"}, false}, {{"--no-r", "-a"}, true},
        {{"-a", "--no-r", "-r"}, true}, {{"-a", "--no-r", "-a"}, true}, {{"-r", "--no-r", "-a"}, true},
        {{"-a", "-r", "--no-r"}, false},
    };
    // The last word that speaks about recursion decides: -r, --no-r, -a recurses, while -a, -r,
    // --no-r does not.
    for (const auto& [options, recursive] : recursion) {
        EXPECT_EQ(setUp(with(options))->isCopyInRecursive(), recursive) << options.back();
    }
    // Taking back the recursion of -a also takes away what --delete stands on, so the same refusal
    // applies.
    EXPECT_EQ(messageOfRefusal(with({"-a", "--no-r", "--delete"})), refusal);
    // --delete-excluded before -r: the check needs the final state of the options, so their order
    // makes no difference.
    EXPECT_TRUE(setUp(with({"--delete-excluded", "-r"}))->isSyncExDeleteExcluded());
}

TEST(KivsyncCommandSetup, LinkRows) {
    // The first two make links again at the destination; follow and copy treat them by what they
    // point to.
    struct Row {
        std::vector<std::string> options;
        bool fileLinks, dirLinks, follow, copy;
    };
    const Row rows[] = {
        {{}, false, false, false, false},
        {{"-l"}, true, true, false, false},
        {{"-a"}, true, true, false, false},
        {{"-k"}, false, false, true, false},
        {{"-L"}, false, false, true, true},
        {{"-a", "-L"}, true, true, true, true},
    };
    // -k follows without copying and -L does both. With -a and -L all four are on, as -L does not
    // take back what -a set.
    for (const Row& row : rows) {
        SCOPED_TRACE(joined(row.options));
        // A configuration that turned every link setting on: the options decide them all.
        auto p = setUp(with(row.options), [](KivTransferCommandProperties& q) {
            q.setSyncExMakeFilelinks(true);
            q.setSyncExMakeDirlinks(true);
            q.setFollowSymbolicLink(true);
            q.setCopySymbolicLink(true);
        });
        EXPECT_EQ(p->isSyncExMakeFilelinks(), row.fileLinks);
        EXPECT_EQ(p->isSyncExMakeDirlinks(), row.dirLinks);
        EXPECT_EQ(p->isFollowSymbolicLink(), row.follow);
        EXPECT_EQ(p->isCopySymbolicLink(), row.copy);
    }
    // These three are independent of the four above, and can be given together.
    auto p = setUp(with({"--copy-unsafe-links", "--safe-links", "-K"}));
    EXPECT_TRUE(p->isSyncExCopyUnsafeLinks());
    EXPECT_TRUE(p->isSyncExSafeLinks());
    EXPECT_TRUE(p->isSyncExKeepDirlinks());
}

TEST(KivsyncCommandSetup, PartialAndTemporaryFileRows) {
    // "use" is true when files are saved through a temporary name, the opposite of inplace in
    // every row.
    struct Row {
        std::vector<std::string> options;
        bool partial, progress, inplace, use;
        std::string prefix, suffix, partialDir;
        bool keepOnAbort, keepOnPartialDir;
    };
    const Row rows[] = {
        {{}, false, false, false, true, ".", "RAND", "", false, false},
        {{"-P"}, true, true, false, true, ".", "RAND", "", true, false},
        {{"--partial"}, true, false, false, true, ".", "RAND", "", true, false},
        {{"--partial-dir=.part"}, true, false, false, true, ".", "RAND", ".part", true, false},
        {{"--inplace"}, false, false, true, false, "NONE", "NONE", "", false, false},
        {{"--inplace", "--partial"}, true, false, true, false, "NONE", "NONE", "", false, false},
    };
    // --partial-dir alone turns on partial, as -P does, but only -P adds progress. With --inplace
    // and --partial the partial flag is set, yet keepOnAbort stays false because no temporary file
    // exists.
    for (const Row& row : rows) {
        SCOPED_TRACE(joined(row.options));
        auto p = setUp(with(row.options));
        EXPECT_EQ(p->isSyncExPartial(), row.partial);
        EXPECT_EQ(p->isSyncExRsyncCompatibleLogProgress(), row.progress);
        EXPECT_EQ(p->isSyncExInplace(), row.inplace);
        EXPECT_EQ(p->isUseAtomicLikeSaving(), row.use);
        // Set together with the flag above: the set-up passes both as true with temporary files
        // and both as false in place.
        EXPECT_EQ(p->getExchangeAtomicLikeSavingParameters(), row.use);
        EXPECT_EQ(p->getAtomicLikeSavingPrefix(), row.prefix);
        EXPECT_EQ(p->getAtomicLikeSavingSuffix(), row.suffix);
        // Six random characters with a temporary name, none in place.
        EXPECT_EQ(p->getAtomicLikeSavingRandomPrefixLength(), row.use ? 6 : 0);
        EXPECT_EQ(p->getAtomicLikeSavingThreshold(), 0);
        EXPECT_EQ(p->getAtomicLikeSavingPartialDirectory(), row.partialDir);
        // The partial directory is stored in two places, once among the saving parameters and once
        // as a sync setting; the rows expect the same text in both.
        EXPECT_EQ(p->getSyncExPartialDirectory(), row.partialDir);
        EXPECT_EQ(p->getAtomicLikeSavingKeepOnAbort(), row.keepOnAbort);
        EXPECT_EQ(p->getAtomicLikeSavingKeepOnPartialDirectory(), row.keepOnPartialDir);
        EXPECT_FALSE(p->isAtomicLikeSavingOverwriteTemporaryFile());
    }
    // -T is stored twice as well, and the two must agree.
    auto p = setUp(with({"-T", "/var/tmp/k"}));
    EXPECT_EQ(p->getAtomicLikeSavingTemporaryDirectory(), "/var/tmp/k");
    EXPECT_EQ(p->getSyncExTemporaryDirectory(), "/var/tmp/k");
}

TEST(KivsyncCommandSetup, AttributeRows) {
    // "any" is the general switch for preserving attributes, followed by the single ones; the two
    // texts are the maps as stored.
    struct Row {
        std::vector<std::string> options;
        bool any, mode, owner, group, modified, onDirExit, devices, specials, byNames;
        std::string usermap, groupmap;
    };
    const Row rows[] = {
        {{}, false, false, false, false, false, false, false, false, true, "", ""},
        {{"-a"}, true, true, true, true, true, true, true, true, true, "", ""},
        {{"-p"}, true, true, false, false, false, false, false, false, true, "", ""},
        {{"-o"}, true, false, true, false, false, false, false, false, true, "", ""},
        {{"-g", "--numeric-ids"}, true, false, false, true, false, false, false, false, false, "", ""},
        {{"-t"}, true, false, false, false, true, true, false, false, true, "", ""},
        {{"-E"}, true, false, false, false, false, false, false, false, true, "", ""},
        {{"-D"}, false, false, false, false, false, false, true, true, true, "", ""},
        {{"--devices"}, false, false, false, false, false, false, true, false, true, "", ""},
        {{"--chown=alice"}, true, false, true, false, false, false, false, false, true, "*:alice", ""},
        {{"--chown=:staff"}, true, false, false, true, false, false, false, false, true, "", "*:staff"},
        {{"--chown=alice:staff"}, true, false, true, true, false, false, false, false, true, "*:alice", "*:staff"},
        {{"--usermap=*:bob"}, true, false, true, false, false, false, false, false, true, "*:bob", ""},
    };
    // -D leaves "any" false, as devices and specials are no attributes of this kind, while -E
    // turns it on with no other column set. A map is enough to preserve an owner or group:
    // --chown=:staff gives "*:staff" and group without -g, and --usermap gives owner without -o.
    for (const Row& row : rows) {
        SCOPED_TRACE(joined(row.options));
        auto p = setUp(with(row.options));
        EXPECT_EQ(p->isPreservePermission(), row.any);
        EXPECT_EQ(p->isPreservePermissionMode(), row.mode);
        EXPECT_EQ(p->isPreserveOwner(), row.owner);
        EXPECT_EQ(p->isPreserveGroup(), row.group);
        EXPECT_EQ(p->isPreserveModified(), row.modified);
        EXPECT_EQ(p->isPreservePermissionTimestampsOnDirectoryExit(), row.onDirExit);
        EXPECT_EQ(p->isSyncExDevices(), row.devices);
        EXPECT_EQ(p->isSyncExSpecials(), row.specials);
        EXPECT_EQ(p->isPreserveByNames(), row.byNames);
        EXPECT_EQ(p->getUsermap(), row.usermap);
        EXPECT_EQ(p->getGroupmap(), row.groupmap);
        // Access and creation times stay off in every row, -a included; they have options of their
        // own.
        EXPECT_FALSE(p->isPreserveAccessed());
        EXPECT_FALSE(p->isPreserveCreated());
    }
    auto omitted = setUp(with({"-a", "-O", "-J", "--chmod=u+x"}));
    EXPECT_TRUE(omitted->isNotPreserveModifiedForDirectory());
    EXPECT_TRUE(omitted->isNotPreserveModifiedForLink());
    // The record returns the mode text as it was typed.
    EXPECT_EQ(omitted->getModeModifiers(), "u+x");
    EXPECT_TRUE(setUp(with({"-E"}))->isPreserveExecutability());
    // A second colon in --chown does not fit user and group. The base exception type is expected,
    // so the check does not fix which stage refuses it.
    EXPECT_THROW(setUp(with({"--chown=a:b:c"})), luzo::_rt::LuzoException);
}

TEST(KivsyncCommandSetup, LimitRows) {
    // No row expects this value: the run-time limit is written in any case, so without
    // --stop-after it turns into -1.
    constexpr int32_t CONFIGURED = 777;
    struct Row {
        std::vector<std::string> options;
        int32_t runTime;
        int64_t bwLimit, send, recv;
    };
    // The configuration set a run-time limit and a send limit of 1000000 bits per second;
    // --bwlimit counts KiB per second.
    const Row rows[] = {
        {{}, -1, -1, 1000000, -1},
        {{"--stop-after=2"}, 120, -1, 1000000, -1},
        {{"--stop-after=-1"}, -1, -1, 1000000, -1},
        {{"--stop-after=35791394"}, 2147483640, -1, 1000000, -1},
        {{"--bwlimit=0"}, -1, -1, 1000000, -1},
        {{"--bwlimit=100"}, -1, 819200, 819200, 819200},
        {{"--bwlimit=1000"}, -1, 8192000, 1000000, 8192000},
    };
    // --bwlimit=100 is 100 * 1024 * 8 = 819200 bits, below the configured 1000000, so it applies
    // both ways. --bwlimit=1000 is 8192000, above it, so sending keeps 1000000 while the unset
    // receive limit takes the new value. --bwlimit=0 changes nothing. --stop-after=2 becomes 120
    // seconds, and 35791394 is the largest count of minutes that fits.
    for (const Row& row : rows) {
        SCOPED_TRACE(joined(row.options));
        auto p = setUp(with(row.options), [](KivTransferCommandProperties& q) {
            q.setRunTimeLimitation(CONFIGURED);
            // Only the send limit is configured; the receive limit keeps the -1 from setUp, so one
            // row shows both outcomes.
            q.setBandwidthLimitationSend(1000000);
        });
        EXPECT_EQ(p->getRunTimeLimitation(), row.runTime);
        EXPECT_EQ(p->getBwLimit(), row.bwLimit);
        EXPECT_EQ(p->getBandwidthLimitationSend(), row.send);
        EXPECT_EQ(p->getBandwidthLimitationRecv(), row.recv);
    }
    // The suffix k counts 1024 bytes, so 2k is 2048; a size without a suffix is in bytes. Two -x
    // give level 2.
    auto sized = setUp(with({"--max-size=2k", "--min-size=10", "-x", "-x", "--modify-window=3"}));
    EXPECT_EQ(sized->getSyncExMaximumFileSize(), 2048);
    EXPECT_EQ(sized->getSyncExMinimumFileSize(), 10);
    EXPECT_EQ(sized->getSyncExOneFileSystem(), 2);
    EXPECT_EQ(sized->getSyncExModifyWindow(), 3);
    // -1 stands for a size limit that was not given, which differs from a limit of 0 bytes.
    auto unsized = setUp(with({}));
    EXPECT_EQ(unsized->getSyncExMaximumFileSize(), -1);
    EXPECT_EQ(unsized->getSyncExMinimumFileSize(), -1);
}

TEST(KivsyncCommandSetup, OutFormatAndLogRows) {
    struct Row {
        std::vector<std::string> options;
        std::string outFormat;
    };
    const Row rows[] = {
        {{}, ""},
        {{"-i"}, "%i %n%L"},
        {{"-i", "--out-format=%f"}, "%f"},
        {{"--out-format=%n"}, "%n"},
    };
    // -i alone puts "%i " before the default format. Next to --out-format it adds nothing: the
    // given text is used unchanged.
    for (const Row& row : rows) {
        SCOPED_TRACE(joined(row.options));
        EXPECT_EQ(setUp(with(row.options))->getSyncExRsyncCompatibleLogOutFormat(), row.outFormat);
    }
    // -q is no opposite of -v here: both values are stored, verbosity 3 and quiet. -h means
    // human-readable, not help.
    auto p = setUp(with({"-v", "-v", "-v", "-q", "-h", "--stats", "--log-file=run.log"}));
    EXPECT_EQ(p->getSyncExRsyncCompatibleLogVerbosity(), 3);
    EXPECT_TRUE(p->isSyncExRsyncCompatibleLogQuiet());
    EXPECT_TRUE(p->isSyncExRsyncCompatibleLogHumanReadable());
    EXPECT_TRUE(p->isSyncExRsyncCompatibleLogStats());
    EXPECT_EQ(p->getSyncExRsyncCompatibleLogFile(), "run.log");
}

TEST(KivsyncCommandSetup, TrialRunFiltersAndCompression) {
    auto dry = setUp(with({"-n"}));
    EXPECT_TRUE(dry->isNoApplicationIO());
    // Plain -n names no number of files, which is stored as 0.
    EXPECT_EQ(dry->getNoApplicationIONumberOfFiles(), 0u);
    EXPECT_FALSE(setUp(with({}))->isNoApplicationIO());

    auto filtered = setUp(with({"--exclude=*.tmp", "--include=keep.tmp"}));
    std::vector<std::string> rules;
    // The record walks its filters with a cursor of its own, so it is put back to the start before
    // reading.
    filtered->resetSyncExFiltersIterator();
    while (filtered->hasNextSyncExFilter()) rules.push_back(filtered->getNextSyncExFilter());
    // The count is asserted before indexing. The order is checked as well, since the exclusion was
    // typed first and the first matching rule decides in rsync.
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_NE(rules[0].find("*.tmp"), std::string::npos);
    EXPECT_NE(rules[1].find("keep.tmp"), std::string::npos);

    auto compressed = setUp(with({"-z", "--compress-level=9"}));
    EXPECT_TRUE(compressed->isCompress());
    // The level is stored only because -z is there; alone it would leave the record's value.
    EXPECT_EQ(compressed->getCompressLevel(), 9);
    // Without -z the configuration's compression stays.
    auto configured = setUp(with({}), [](KivTransferCommandProperties& q) {
        q.setCompress(true);
        q.setCompressLevel(3);
    });
    EXPECT_TRUE(configured->isCompress());
    EXPECT_EQ(configured->getCompressLevel(), 3);
}

// Values that parse as options but cannot work are refused before anything runs, as usage errors
// (this exception), not in the middle of the run's set-up.
TEST(KivsyncCommandSetup, ModeTextsAndLevelsThatCannotWorkAreRefused) {
    // An empty clause is refused in the middle, as in "u+r,,g+r", or when nothing else is there.
    // The level 10 without -z shows that the level is checked while parsing, because the set-up
    // looks at it only when compressing. The same goes for --stop-after=0, which the set-up would
    // pass through. 35791395 minutes are 2147483700 seconds, just past the limit.
    const std::vector<std::vector<std::string>> refused = {
        {"--chmod=D"}, {"--chmod=F"}, {"--chmod=,"}, {"--chmod=u+r,,g+r"}, {"--chmod=u+-+-+-+-+r"}, {"--chmod=u+q"},
        {"-z", "--compress-level=10"}, {"-z", "--compress-level=-2"}, {"-z", "--compress-level=300"},
        {"--compress-level=10"},
        // Minutes whose seconds do not fit, and 0, which would stop the run before it began.
        {"--stop-after=0"}, {"--stop-after=35791395"}, {"--stop-after=40000000"}, {"--stop-after=67108864"},
    };
    for (const auto& options : refused) {
        // Any refusal text will do, but it has to be an illegal argument; another exception type
        // would leave messageOfRefusal and fail the test.
        EXPECT_NE(messageOfRefusal(with(options)), "<accepted>") << joined(options);
    }
    // The accepted neighbours of the refused values: one trailing comma is allowed, -1 and 0 are
    // valid levels as in zlib, D and F work when a mode follows, and --chmod may be repeated.
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{
             {"--chmod=u+r,"}, {"--chmod=D700,F600"}, {"-z", "--compress-level=-1"}, {"-z", "--compress-level=0"},
             {"--chmod=F600", "--chmod=Fg+r"}}) {
        EXPECT_EQ(messageOfRefusal(with(options)), "<accepted>") << joined(options);
    }
}

}  // namespace
