/*
 * Translates parsed kivsync options and operands into the property record a transfer works from.
 * Data runs one way, from the option getters to the record's setters, section by section, and
 * combinations that cannot work are thrown as illegal arguments on the way. The order matters:
 * later steps read back from the record what earlier ones stored, such as the in-place flag, the
 * partial flag and the owner and group maps. The record may already hold configured values; some
 * sections overwrite them whatever the options say, others leave them alone when their option is
 * absent.
 */
#include <climits>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "cli/common/front/kiv_cli_command_properties_utility.h"
#include "cli/common/prop/kiv_cli_date_and_time_property.h"
#include "cli/common/prop/kiv_cli_property_exception.h"
#include "cli/common/prop/kiv_cli_text_fields.h"
#include "cli/kivsync/kiv_cli_synchronize_command_properties.h"
#include "driver/_session/kivd_session_negotiation_intercepter.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "library/command/kiv_transfer_command_properties.h"
#include "transfer/kivd_transfer_rsync_compatible_log.h"

namespace _kiv::_cli::kivsync {

using ::_kiv::_cli::_common::TargetFilePath;
using ::_kiv::_cli::_common::prop::KivCLIRefusedValueException;

namespace {

// Goes before the default format when -i is given without a format: "%n%L" becomes "%i %n%L".
constexpr const char* ITEMIZE_PREFIX = "%i ";
constexpr const char* TEMP_PREFIX = ".";
constexpr const char* TEMP_SUFFIX = "RAND";
constexpr uint16_t TEMP_RANDOM_LENGTH = 6;
// Stands for both prefix and suffix when files are written in place and no temporary name is
// formed.
constexpr const char* IN_PLACE_NAME = "NONE";
constexpr int32_t SECONDS_PER_MINUTE = 60;
constexpr int64_t BITS_PER_BYTE = 8;
// Beyond this many bytes per second the bit rate would not fit in 63 bits: no limit.
constexpr int64_t BWLIMIT_MAX = 1152921504606846975LL;
// One below the largest 32-bit signed value, counted in seconds. The largest whole number of
// minutes under it is 35791394, which makes 2147483640 seconds.
constexpr int64_t RUN_TIME_LIMIT_MAX = 2147483646LL;

// "user@host:" names the directory the user's session starts in, the home, as with scp and rsync;
// an empty path would reach the serving side as no path at all.
std::string pathOf(const TargetFilePath& operand, bool remote) {
    // Only an empty remote path is replaced. An empty local path stays empty, so the two cases
    // stay distinct for the record.
    const std::string& path = operand.GetTargetPath();
    return remote && path.empty() ? std::string(".") : path;
}

// The first word of an info text that names no info item; empty when every one does.
std::string unknownInfoItem(const std::string& words) {
    // Stops at the first unknown word, so a text with several mistakes is reported by the first
    // one alone.
    for (const std::string& word : ::_kiv::_cli::_common::prop::splitFields(words, ",", SIZE_MAX)) {
        if (!KIVRsyncCompatibleLogInfoItemKnown(word.c_str())) return word;
    }
    return std::string();
}

}  // namespace

// Fills a record the caller owns. Checks are spread over the whole method, so a throw can leave
// the record half filled; after a failure it should be dropped, not run. To add an option, first
// decide whether its absence should reset a configured value or keep it, since both styles occur
// below.
void KivCLISynchronizeCommandProperties::setupCommandProperties(::kiv::command::KivTransferCommandProperties& p) {
    using Utility = ::kiv::command::_cli::KivCLICommandPropertiesUtility;

    // Operands.
    _checkSourcePathList();
    // These two checks throw an illegal-state exception when the list or the destination was never
    // set. They come first because the code below dereferences both without asking again.
    _checkDestinationPath();
    // The list exists but is empty, as with a single operand, which is taken as the destination.
    if (!sources_->hasFirstTargetFilePath()) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "Source path was not found.");
    }
    // The first source speaks for the whole list: addSource refuses a later one that does not fit
    // it, so one remote flag and one host serve all sources.
    const TargetFilePath* first = sources_->getFirstTargetFilePath();
    const bool sourceRemote = first->isRemote();
    const bool destinationRemote = destination_->isRemote();
    if (sourceRemote && destinationRemote) {
        throw KivCLIRefusedValueException(CLAZZ, __LINE__, "The source and destination cannot both be remote.");
    }
    if (sourceRemote) {
        // The host goes in twice, as the source side's and as the run's general host. In a run
        // between two local paths neither branch is taken and the host settings stay as they were.
        p.setSourceHost(first->GetRemoteHost(), first->GetRemotePort());
        p.setHost(first->GetRemoteHost(), first->GetRemotePort());
    } else if (destinationRemote) {
        p.setDestinationHost(destination_->GetRemoteHost(), destination_->GetRemotePort());
        p.setHost(destination_->GetRemoteHost(), destination_->GetRemotePort());
    }
    // The list keeps its own cursor. Without the reset, a walk made earlier would make this one
    // start late or find nothing.
    sources_->resetTargetFilePathIterator();
    while (sources_->hasNextTargetFilePath()) {
        const TargetFilePath* source = sources_->nextTargetFilePath();
        if (source != nullptr) p.addSource(pathOf(*source, sourceRemote));
    }
    p.setDestination(pathOf(*destination_, destinationRemote));

    p.setSyncExRsyncCompatible(true);

    // Output and log.
    p.setSyncExRsyncCompatibleLobVerbosity(static_cast<uint8_t>(getVerbose() & 0xFF));
    // Quiet travels beside the verbosity and does not lower it: three -v with -q give verbosity 3
    // and quiet.
    p.setSyncExRsyncCompatibleLobQuiet(getQuiet());
    // A misspelt info item would be taken and show nothing: refused by name, as rsync refuses it.
    const std::string unknownItem = unknownInfoItem(getInfo());
    if (!unknownItem.empty()) {
        throw KivCLIRefusedValueException(CLAZZ, __LINE__, "Unknown --info item: \"" + unknownItem + "\"");
    }
    p.setSyncExRsyncCompatibleLogInfoFlags(getInfo());
    p.setSyncExRsyncCompatibleLogDebugFlags(getDebug());
    p.setSyncExRsyncCompatibleLogHumanReadable(getHumanReadable());
    p.setSyncExRsyncCompatibleLogStats(getStats());
    // -P counts as --progress here and as --partial further down.
    p.setSyncExRsyncCompatibleLogProgress(getProgress() || getP());
    p.setSyncExRsyncCompatibleLogFile(getLogFile());

    // An explicit format wins over -i and is passed as written: -i with --out-format=%f gives
    // "%f", without the itemizing prefix. With neither, the format is emptied, so a configured one
    // does not survive.
    if (pOutFormat_ && !pOutFormat_->hasDefault()) {
        p.setSyncExRsyncCompatibleLogOutFormat(pOutFormat_->getValue());
    } else if (getItemizeChanges()) {
        p.setSyncExRsyncCompatibleLogOutFormat(std::string(ITEMIZE_PREFIX) + outFormatDefault_);
    } else {
        p.setSyncExRsyncCompatibleLogOutFormat(std::string());
    }

    // Trial run.
    if (dryRunSpec_ || _yes(pDryRun_)) {
        // Reached with -n or with a detailed trial specification. Plain -n gives a file count of
        // 0. Without either, the trial settings of the record are not touched.
        p.setNoApplicationIO(true, getDryRunNumberOfFiles(), static_cast<int64_t>(getDryRunFileSize()), 0, false,
                             false);
        p.setNoApplicationIOKeepRead(getDryRunKeepRead());
        p.setNoApplicationIOKeepWrite(getDryRunKeepWrite());
        p.setNoApplicationIOKeepMemalign(getDryRunKeepMemalign());
    }

    // Comparison: a file passes when its time relation or its size relation is an included one.
    p.setSyncExAndIncludes(false);
    // The starting point includes no time relation but both size relations, so any file passes the
    // includes. What then holds files back is the exclusion of those identical in time and size.
    p.setSyncExIncludeModifiedNewer(false);
    p.setSyncExIncludeModifiedIdent(false);
    p.setSyncExIncludeModifiedOlder(false);
    p.setSyncExIncludeSizeIdent(true);
    p.setSyncExIncludeSizeDifferent(true);
    // -I lifts that exclusion, so files with the same time and size are taken as well.
    p.setSyncExExcludeModifiedSizeIdent(!getIgnoreTimes());
    if (getUpdate()) {
        p.setSyncExIncludeModifiedNewer(true);
        p.setSyncExIncludeModifiedIdent(true);
        p.setSyncExIncludeSizeIdent(false);
        if (getIgnoreTimes()) {
            // With -u and -I both size relations are off, so a file passes by time alone, and an
            // older one has no relation left to pass by.
            p.setSyncExIncludeSizeDifferent(false);
        } else {
            // The different-size relation is still on here and would let an older file of another
            // size through; this exclusion stops it.
            p.setSyncExExcludeModifiedOlder(true);
        }
    } else if (getSizeOnly()) {
        // Time no longer counts: only a different size passes. Since this branch follows the one
        // for -u, giving both options behaves like -u.
        p.setSyncExExcludeModifiedSizeIdent(false);
        p.setSyncExIncludeSizeIdent(false);
    }
    // The checksum setting is written only while files identical in time and size are excluded.
    // With -I or --size-only alone the configured value stays, whether or not -c was given.
    if (p.isSyncExExcludeModifiedSizeIdent()) p.setSyncExUseChecksum(getChecksum());

    // Selection.
    p.setSyncExModifyWindow(getModifyWindow());
    p.setSyncExOneFileSystem(getOneFileSystem());
    p.setSyncExIgnoreExisting(getIgnoreExisting());
    p.setSyncExIgnoreNew(getExisting());
    p.setSyncExMaximumFileSize(getMaxSize());
    p.setSyncExMinimumFileSize(getMinSize());
    p.setNoCopyEmptyDirectory(getPruneEmptyDirs());

    // Recursion and deletion; -a with a file list, or followed by --no-r, does not recurse.
    const bool recursive = getRecursive() || (getArchive() && !_recursionRefused() && getFilesFrom().empty());
    if (getDelete()) {
        // Deleting needs a walk over directories, and -d is enough for that. For example, -a with
        // --files-from does not recurse, but the list implies -d, so --delete is accepted; adding
        // --no-d makes it fail here.
        if (!recursive && !getDirs()) {
            throw KivCLIRefusedValueException(CLAZZ, __LINE__,
                                              "--delete does not work without --recursive (-r) or --dirs (-d).");
        }
        p.setSyncExDeleteExtraneousFromDestination(true);
        // The first timing that is set wins. Plain --delete arrives with "during" already chosen,
        // so the final branch is reached only when no timing was set at all.
        if (getDeleteDuring()) {
            p.setSyncExDeleteDuring(true);
        } else if (getDeleteBefore()) {
            p.setSyncExDeleteBefore(true);
        } else if (getDeleteAfter()) {
            p.setSyncExDeleteAfter(true);
        } else if (getDeleteDelay()) {
            p.setSyncExDeleteDelay(true);
        } else {
            throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
        }
    } else {
        p.setSyncExDeleteExtraneousFromDestination(false);
    }
    p.setSyncExForceDeleteDir(getForce());

    // -1 marks an option that was not given. A negative number from the user becomes 0, so
    // --max-delete=-1 cannot be mistaken for that mark.
    if (!maxDelete_) {
        p.setSyncExNumberOfMaximumDeletion(-1);
    } else {
        p.setSyncExNumberOfMaximumDeletion(maxDelete_->getValue() < 0 ? 0 : maxDelete_->getValue());
    }
    p.setSyncExDeleteExcluded(getDeleteExcluded());

    // Bandwidth: bytes per second in, bits per second out; a lower configured limit stays.
    if (bwlimit_ && bwlimit_->getValue() >= 1 && bwlimit_->getValue() <= BWLIMIT_MAX) {
        // The range check above keeps this product in 63 bits: the largest accepted value times 8
        // is 2^63 - 8. A usual case is 102400 bytes per second, which gives 819200 bits.
        const int64_t bits = BITS_PER_BYTE * bwlimit_->getValue();
        p.setBwLimit(bits);
        // A negative limit means none is set yet. With 1000000 configured for sending and 8192000
        // asked for, sending stays at 1000000, while an unset receive limit becomes 8192000.
        if (p.getBandwidthLimitationSend() < 0 || p.getBandwidthLimitationSend() > bits) {
            p.setBandwidthLimitationSend(bits);
        }
        if (p.getBandwidthLimitationRecv() < 0 || p.getBandwidthLimitationRecv() > bits) {
            p.setBandwidthLimitationRecv(bits);
        }
    }

    // Run-time limit in minutes; one whose seconds do not fit sets no limit rather than a
    // limit read as seconds.
    const int64_t minutes = getStopAfter();
    // Values below 1 pass through unscaled, so the -1 of an option not given stays -1 and replaces
    // a configured limit.
    if (minutes < 1) {
        p.setRunTimeLimitation(static_cast<int32_t>(minutes));
    } else if (minutes * SECONDS_PER_MINUTE <= RUN_TIME_LIMIT_MAX) {
        p.setRunTimeLimitation(static_cast<int32_t>(minutes * SECONDS_PER_MINUTE));
    }

    if (!getStopAt().empty()) {
        // Zeroed first, so a field that load does not write holds 0 and not a leftover from the
        // stack.
        std::tm when{};
        ::_kiv::_cli::_common::prop::KivCLIDateAndTimeProperty::load(getStopAt(), &when);
        p.setRunUntil(&when);
    }

    // Tree and backup.
    p.setCopyInRecursive(recursive);
    p.setSyncExDirsNoRecursive(getDirs());
    p.setSyncExRelative(getRelative());
    p.setSyncExNoImpliedDirs(getNoImpliedDirs());
    // A backup directory asks for backups: without them the files it names would be lost.
    p.setSyncExBackup(getBackup() || !getBackupDir().empty());
    p.setSyncExBackupDirectory(getBackupDir());
    p.setSyncExBackupSuffix(getSuffix());
    p.setSyncExInplace(getInplace());

    // Partial and temporary files.
    if (getPartial() || getP() || !getPartialDir().empty()) p.setSyncExPartial(true);
    // This and the in-place and partial settings have to be in the record before the branch below,
    // which reads them back from there. The partial flag is only switched on above, never off.
    p.setSyncExDelayUpdates(getDelayUpdates());
    if (p.isSyncExInplace()) {
        // In place there is no temporary file to keep, so the partial directory and both keep
        // flags are withheld even when --partial was given.
        p.setAtomicLikeSaving(false, false, IN_PLACE_NAME, IN_PLACE_NAME, 0, 0, getTempDir(), "", 0, false, false);
    } else {
        // The last two arguments decide what is kept: the partial flag on an abort, the
        // delayed-updates flag for the partial directory.
        p.setAtomicLikeSaving(true, true, TEMP_PREFIX, TEMP_SUFFIX, TEMP_RANDOM_LENGTH, TEMP_RANDOM_LENGTH, getTempDir(),
                              getPartialDir(), 0, p.isSyncExPartial(), p.isSyncExDelayUpdates());
    }
    p.setAtomicLikeSavingOverwriteTemporaryFile(false);
    p.setSyncExPartialDirectory(getPartialDir());

    p.setSyncExWholeFile(getWholeFile());
    p.setSyncExDelayUpdates(getDelayUpdates());
    p.setSyncExSparse(getSparse());

    // -D and -a stand for devices and specials together; --devices or --specials alone sets just
    // its own.
    const bool devicesAndSpecials = getD() || getArchive();
    p.setSyncExDevices(getDevices() || devicesAndSpecials);
    p.setSyncExSpecials(getSpecials() || devicesAndSpecials);

    // Links are recreated as links unless they are to be followed.
    p.setSyncExMakeFilelinks(false);
    // All four link settings are cleared first, so configured ones do not mix with the options.
    // The steps after only add: -k follows, -L follows and copies, and -a with -L ends with all
    // four on.
    p.setSyncExMakeDirlinks(false);
    p.setCopySymbolicLink(false);
    p.setFollowSymbolicLink(false);
    if (getLinks() || getArchive()) {
        p.setSyncExMakeFilelinks(true);
        p.setSyncExMakeDirlinks(true);
    }
    if (getCopyDirlinks() || getCopyLinks()) p.setFollowSymbolicLink(true);
    if (getCopyLinks()) p.setCopySymbolicLink(true);
    p.setSyncExCopyUnsafeLinks(getCopyUnsafeLinks());
    p.setSyncExSafeLinks(getSafeLinks());
    p.setSyncExKeepDirlinks(getKeepDirlinks());

    p.setSyncExTemporaryDirectory(getTempDir());
    if (filters_) {
        // Rewound for the same reason as the sources. Rules are added in list order, which counts
        // because in rsync the first matching rule decides.
        filters_->resetFiltersIterator();
        while (filters_->hasNextFilter()) p.addSyncExFilter(filters_->getNextFilter());
    }
    p.setSyncExFilesFrom(getFilesFrom());

    // Owner and group maps.
    // --usermap and --groupmap set both maps; --chown only those it names.
    const OwnerGroupMaps maps = _ownerGroupMaps();
    // Without --chown both maps are written even when empty, which clears configured ones. With
    // --chown=alice only the user map is written, as "*:alice", and the group map keeps what it
    // had.
    if (!maps.fromChown || !maps.usermap.empty()) {
        p.setUsermap(maps.usermap);
        if (maps.fromChown) _LUZOLogDebug(CLAZZ, 0, __LINE__, "--chown set a usermap (%s).", p.getUsermap().c_str());
    }
    if (!maps.fromChown || !maps.groupmap.empty()) {
        p.setGroupmap(maps.groupmap);
        if (maps.fromChown) _LUZOLogDebug(CLAZZ, 0, __LINE__, "--chown set a groupmap (%s).", p.getGroupmap().c_str());
    }

    // Preserved attributes.
    const bool mode = getPerms() || getArchive();
    const bool times = getTimes() || getArchive();
    // Asks the record, not the local maps, so a configured map that --chown left alone also turns
    // on preserving. The maps must therefore be stored before this.
    const bool group = getGroup() || getArchive() || !p.getGroupmap().empty();
    const bool owner = getOwner() || getArchive() || !p.getUsermap().empty();
    // The general switch has to be on for any single attribute below. Devices and specials are not
    // part of it: -D alone leaves it off.
    p.setPreservePermission(mode || getExecutability() || owner || group || times || getCrtimes() || getAtimes());
    p.setPreservePermissionMode(mode);
    p.setPreserveExecutability(getExecutability());
    p.setPreserveOwner(owner);
    p.setPreserveGroup(group);
    p.setPreserveModified(times);
    p.setPreserveAccessed(getAtimes());
    p.setPreserveCreated(getCrtimes());
    p.setPreserveByNames(!getNumericIds());
    // Writing entries into a directory changes its modification time, so directory times have to
    // be set once its contents are done.
    p.setPreservePermissionTimestampsOnDirectoryExit(times || getAtimes());
    p.setNotPreserveModifiedForDirectory(getOmitDirTimes());
    p.setNotPreserveModifiedForLink(getOmitLinkTimes());
    p.setTryAccessedStayInProgress(getOpenNoatime());

    p.setSyncExSuper(getSuper());
    p.setSyncExNoSuper(getNoSuper());
    try {
        p.setModeModifiers(getChmod());
    } catch (const ::luzo::_rt::LuzoIllegalStateException& e) {
        // An empty clause, "F" or "D" alone: a --chmod text that does not parse, as any other.
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, &e);
    }
    p.setCopyAs(getCopyAs());

    // Connection, identity, statistics log, compression.
    Utility::loadTransport(p, *this, false);
    Utility::loadUsername(p, *this);
    Utility::loadPassphrase(p, *this);
    Utility::loadHashphrase(p, *this);
    Utility::loadSshKeyAgent(p, *this);
    Utility::loadPrivateKeyFileSelector(p, *this);
    if (hasStatlogfile()) p.setStatisticsLogPath(getStatlogfile());
    // Without -z nothing here is written and a configured compression stays in force. The first
    // call is made for its check alone, and its result is dropped.
    if (getCompress()) {
        // A level the session cannot announce would only fail once the run has started.
        (void)::_kiv::driver::_session::KivdSessionNegotiationIntercepter::configuredDeflateLevelOnTransport(
            getCompressLevel());
        p.setCompress(true);
        p.setCompressLevel(getCompressLevel());
        p.setCompressHeader(true);
        p.setCompressContent(true);
    }
    p.setMultipleConnectionDegreeMaximum(getMultipleConnectionDegree());
    p.setNoEarlierServerCompatibility(getNoEarlierServerCompatibility());

    // File I/O extension.
    const bool fioDirectOrAsync = getFileIODirect() || getFileIOAsyncLinux();
    // Asking for asynchronous I/O switches direct I/O on too, as Linux native AIO is asynchronous
    // in practice only on files opened for direct I/O. Otherwise the general extension switch sets
    // both to the same value.
    if (fioDirectOrAsync) {
        p.setFileIOExtensionDirect(true);
        p.setFileIOExtensionAsyncLinux(getFileIOAsyncLinux());
    } else {
        p.setFileIOExtensionDirect(getFileIOExtension());
        p.setFileIOExtensionAsyncLinux(getFileIOExtension());
    }
    if (p.getFileIOExtensionDirect() || p.getFileIOExtensionAsyncLinux()) {
        // Naming one side to leave out switches the other on: only the local exclusion gives local
        // off, remote on. With both named, both sides are off.
        if (getFileIONoExtensionLocal() || getFileIONoExtensionRemote()) {
            p.setFileIOExtensionWorksOnLocal(!getFileIONoExtensionLocal());
            p.setFileIOExtensionWorksOnRemote(!getFileIONoExtensionRemote());
        } else {
            const bool on = fioDirectOrAsync || getFileIOExtension();
            p.setFileIOExtensionWorksOnLocal(on);
            p.setFileIOExtensionWorksOnRemote(on);
        }
        p.setFileIOExtensionWorksInDynamic(!getFileIOExtensionAlways());
        p.setFileIOExtensionLocalAlignment(getFileIODirectAlignmentLocal());
        p.setFileIOExtensionRemoteAlignment(getFileIODirectAlignmentRemote());
        p.setFileIOExtensionAlignmentIOThreshold(getFileIODirectThreshold());
        p.setFileIOExtensionAsyncMaxEvents(getFileIOAsyncMaxEvents());
        p.setFileIOExtensionAsyncMaxGetEvents(getFileIOAsyncMaxGetEvents());
        // The record keeps 32 bits; a longer time-out waits as long as it can rather than wrapping.
        const int64_t timeout = getFileIOAsyncGetEventsTimeout();
        p.setFileIOExtensionAsyncGetEventsTimeout(
            static_cast<int32_t>(timeout > INT32_MAX ? INT32_MAX : (timeout < INT32_MIN ? INT32_MIN : timeout)));
        p.setFileIOExtensionPreAllocation(
            ::kiv::command::KivTransferCommandProperties::toFileIOExtensionPreAllocation(getFileIOFallocate()));
        p.setFileIOExtensionPreAllocationLength(getFileIOFallocateUnit());
        p.setFileIOExtensionAlignedMalloc(
            ::kiv::command::KivTransferCommandProperties::toFileIOExtensionAlignedMalloc(getFileIODirectMalloc()));
        p.setFileIOExtensionReuseMemoryAligned(getFileIODirectReuseAligned());
    } else {
        p.setFileIOExtensionWorksOnLocal(false);
        p.setFileIOExtensionWorksOnRemote(false);
        p.setFileIOExtensionWorksInDynamic(false);
        p.setFileIOExtensionLocalAlignment(0);
        p.setFileIOExtensionRemoteAlignment(0);
        p.setFileIOExtensionAlignmentIOThreshold(0);
        p.setFileIOExtensionAsyncMaxEvents(0);
        p.setFileIOExtensionPreAllocation(0);
        p.setFileIOExtensionPreAllocationLength(0);
        p.setFileIOExtensionAlignedMalloc(0);
    }

    p.setAheadListing(!getNoAheadListing());
    const int32_t aheadType = getAheadListingExtensionType();
    // Any type outside 1 to 3 is stored as 0, and the size given with it is dropped.
    if (aheadType >= 1 && aheadType <= 3) {
        p.setAheadListingExtension(aheadType, getAheadListingExtensionSize());
    } else {
        p.setAheadListingExtension(0, 0);
    }
    p.setProgressSpeedAllowShortTime(getProgressSpeedAllowShortTime());
}

}  // namespace _kiv::_cli::kivsync
