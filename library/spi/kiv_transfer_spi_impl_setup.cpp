// Setting a transfer provider up from the command properties, and checking a resumed run
// against the header lines of the previous output record file.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <memory>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/shown_text.h"
#include "library/command/kiv_transfer_command_properties.h"
#include "library/spi/kiv_record_context.h"
#include "library/spi/kiv_spi_refused_exception.h"
#include "library/spi/kiv_spi_utility.h"
#include "library/spi/kiv_transfer_spi_copies_table.h"
#include "library/spi/kiv_transfer_spi_impl.h"
#include "runtime/kiv_text.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "transfer/kivd_transfer_rsync_compatible_log.h"
#include "transfer/kivdt_output.h"

namespace kiv::_spi {

namespace {

using NodeProperties = ::_kiv::node::KivnInitiatorTransferProperties;

// Higher levels collapse into the longest word: 3 and 7 both give "vvv,". The trailing comma lets
// the caller append further words directly, and level 0 adds nothing, not even a stray comma.
std::string verbosityPrefix(unsigned verbosity) {
    if (verbosity >= 3) {
        return "vvv,";
    }
    if (verbosity == 2) {
        return "vv,";
    }
    if (verbosity == 1) {
        return "v,";
    }
    return "";
}

// A character or block device that opens for reading; opened without blocking and without
// becoming the controlling terminal, and closed at once.
bool isReadableDevice(const std::string& path) {
    struct stat st {};
    // stat() follows symbolic links, so a link to a device counts as a device. The type is tested
    // before the open below, so a regular file or a FIFO is turned down without being opened.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !(S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode))) {
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY);
    // The open itself is the test for readability. A device this process may not read yields false
    // and is then treated like an ordinary source.
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

// Returns a string literal, so the pointer stays valid, or null for an unknown number.
// _copySettings has to test for null before it hands the name on.
const char* encodingName(int32_t id) {
    switch (id) {
        case 1: return "UTF8";
        case 2: return "UTF16";
        case 3: return "UTF32";
        case 4: return "US-ASCII";
        default: return nullptr;
    }
}

}  // namespace

// The order of the steps matters. The compatible logger of step 2 must be in place before steps 8
// and 9 ask it for its progress switches, and recordContext_ must be set before this method is
// called. An exception leaves nodeProps_ partly filled.
void KivTransferSpiImpl::_setup(const ::kiv::command::KivTransferCommandProperties& properties) {
    // 1. The reader of the previous run.
    if (properties.isResuming()) {
        // Made only for a resumed run, which is why _validateResuming treats a null parser as a
        // wrong state. The number of sources is narrowed to 32 bits here, the width that the
        // header index has too.
        outputParser_.reset(::_kiv::driver::transfer::KivdtOutputParser::createInstance(
            properties.getResumingInfoPath(), static_cast<uint32_t>(properties.getNumberOfSources())));
    }
    // 2. The compatible logger.
    if (properties.isSyncExRsyncCompatible()) {
        _setupRsyncCompatibleLog(properties);
    }
    // 3. Host and port, destination, sources.
    nodeProps_.setHost(properties.getHost());
    nodeProps_.setPort(properties.getPort());
    nodeProps_.setDstHost(properties.getDestinationHost());
    nodeProps_.setDstPort(properties.getDestinationPort());
    nodeProps_.setDestination(properties.getDestinationPath());
    nodeProps_.setEnsureIntermediatesInLocalDestination(properties.getEnsureIntermediatesInLocalDestinationPath());
    nodeProps_.setSrcHost(properties.getSourceHost());
    nodeProps_.setSrcPort(properties.getSourcePort());
    // The order of adding is kept, because the position of a source becomes the index that
    // _checkResumeHeader compares with the SRC headers.
    for (uint64_t i = 0; i < properties.getNumberOfSources(); ++i) {
        nodeProps_.addSource(properties.getSource(i));
    }
    // 4. Exactly one remote side, or none.
    if (!nodeProps_.isTransfer() && !nodeProps_.isLoopback()) {
        // Reached when both a source host and a destination host are given, since then neither
        // test above holds. With no host on either side the run is a loopback and passes.
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "Neither file transfer nor local copy.");
    }
    // 5. Modes.
    const int32_t copyMode = properties.getCopyMode();
    // The public numbers start at 1 and the node's enum at 0. The range is tested before the cast,
    // because static_cast would accept a number that names no mode. Mode 5 becomes 4, which is
    // SYNC.
    if (copyMode < 1 || copyMode > 5) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "Unknown copy mode.");
    }
    nodeProps_.setCopyMode(static_cast<NodeProperties::COPY_MODE_TYPE>(copyMode - 1));
    const int32_t overwriteMode = properties.getOverwriteMode();
    // The same shift with another base: 15 becomes 4, again SYNC. The public ranges of the three
    // modes do not overlap, so a copy mode passed here by mistake is refused.
    if (overwriteMode < 11 || overwriteMode > 15) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "Unknown overwrite mode.");
    }
    nodeProps_.setOverwriteMode(static_cast<NodeProperties::OVERWRITE_MODE_TYPE>(overwriteMode - 11));
    const int32_t failAction = properties.getFailAction();
    // Base 21 this time: 22 becomes 1, which is SKIP.
    if (failAction < 21 || failAction > 23) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "Unknown fail action mode.");
    }
    nodeProps_.setFailActionMode(static_cast<NodeProperties::FAIL_ACTION_TYPE>(failAction - 21));
    // 6. The rest.
    _copySettings(properties);
    // 7. Statistics rolling and the record of the run.
    KivSpiUtility::setupRollingConfiguration(properties.getStatisticsLogApplicationRollingConfiguration(),
                                             properties.getStatisticsLogTransportRollingConfiguration(), nodeProps_);
    // A context has to exist by now, the caller's or the private one. Its absence is an error in
    // the order of calls and not in the user's settings, hence the other exception type.
    if (recordContext_ == nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    KivSpiUtility::setupRecordContext(recordContext_, nodeProps_);
    nodeProps_.setStatisticsLogApplicationSecurityEx(properties.isStatisticsLogApplicationSecurityEx());
    // 8. Progress of the compatible logger needs the acknowledged sequences.
    if (!nodeProps_.isNotifyAckSeq() &&
        (KIVRsyncCompatLogHandlerGetProgress1() || KIVRsyncCompatLogHandlerGetProgress2())) {
        nodeProps_.setNotifyAckSeq(true);
    }
    // 9. Listing ahead.
    _setupAheadListing(properties);
}

// Builds one comma-separated list of words for the info flags and one for the debug flags, has the
// logger turn both into bit words and sets the logger up with them. The logger is not a member of
// this object, so its state outlives the provider.
void KivTransferSpiImpl::_setupRsyncCompatibleLog(const ::kiv::command::KivTransferCommandProperties& properties) {
    const unsigned verbosity = properties.getSyncExRsyncCompatibleLogVerbosity();
    const std::string prefix = verbosityPrefix(verbosity);
    // Skipped non-regular files are named unless the user's words silence them.
    std::string infoWords = "nonreg," + prefix;
    // Level 1 with statistics gives "nonreg,v,stats2," and level 2 gives "nonreg,vv,stats3,".
    if (properties.isSyncExRsyncCompatibleLogStats()) {
        infoWords += verbosity <= 1 ? "stats2," : "stats3,";
    }
    if (properties.isSyncExRsyncCompatibleLogProgress()) {
        infoWords += "flist2,name,progress,";
    }
    // The user's words go last, so that they can override the ones put in front. Each piece before
    // them ends in a comma, which keeps the first user word separate.
    infoWords += properties.getSyncExRsyncCompatibleLogInfoFlags();
    const unsigned long long infoWord = KIVRsyncCompatibleLogInfoFlagsLoad(infoWords.c_str());
    // The debug list shares the verbosity prefix but takes none of the statistics or progress
    // words.
    const std::string debugWords = prefix + properties.getSyncExRsyncCompatibleLogDebugFlags();
    const unsigned long long debugWord = KIVRsyncCompatibleLogDebugFlagsLoad(debugWords.c_str());
    KIVRsyncCompatLogHandlerSetup(properties.getSyncExRsyncCompatibleLogFile().c_str(),
                                  properties.isSyncExRsyncCompatibleLogQuiet(), infoWord, debugWord, false,
                                  properties.isSyncExRsyncCompatibleLogHumanReadable());
}

// Settings that need no conversion are copied by the rows of the table; the ones after it are
// converted, checked or combined by hand. A bad number raises midway, so nodeProps_ must not be
// used after a failure here.
void KivTransferSpiImpl::_copySettings(const ::kiv::command::KivTransferCommandProperties& properties) {
// A row naming getX and setX becomes nodeProps_.setX(properties.getX()), so both sides must agree
// on the type of the value.
#define KIV_TRANSFER_SPI_COPY(getter, setter) nodeProps_.setter(properties.getter());
    KIV_TRANSFER_SPI_COPIES(KIV_TRANSFER_SPI_COPY)
#undef KIV_TRANSFER_SPI_COPY
    // Two switches of the same family that the node keeps under the same names.
    nodeProps_.setSyncExExcludeSizeDifferent(properties.isSyncExExcludeSizeDifferent());
    nodeProps_.setSyncExExcludeSizeIdent(properties.isSyncExExcludeSizeIdent());

    nodeProps_.setResuming(properties.isResuming(), properties.getResumingInfoPath(),
                           properties.getIntegrityCheckOnResume());
    // The list of sources is closed from the start: this provider refuses addSource, even while
    // the point runs.
    nodeProps_.setSourceAppendable(false);
    nodeProps_.setModsPlus(properties.getModePlus());
    // The iterator lives in the properties and moves although they are const here. Without the
    // reset, a second provider made from the same properties would start at the end and get no
    // filters.
    properties.resetSyncExFiltersIterator();
    while (properties.hasNextSyncExFilter()) {
        nodeProps_.addSyncExFilter(properties.getNextSyncExFilter());
    }
    switch (properties.getTransportProtocol()) {
        case 1: nodeProps_.setTransportProto(NodeProperties::TRANSPORT_SOCK_); break;
        case 2: nodeProps_.setTransportProto(NodeProperties::TRANSPORT_QWTP_); break;
        case 3: nodeProps_.setTransportProto(NodeProperties::TRANSPORT_WS_); break;
        default: throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "Unknown transport protocol.");
    }
    // Asked before anything is passed to the node, because it can refuse the whole setup when a
    // later source is a device.
    const bool specialDevices = _getNoApplicationIOUsingSpecialDevices(properties);
    // A device as first source implies this way of reading unless the caller chose the mmap way or
    // asked for no application I/O outright. With /dev/null alone both flags become true; with the
    // mmap switch added, specialDevices stays true and this one becomes false.
    const bool readingDevZero =
        properties.isNoApplicationIOReadingDevZero() ||
        (specialDevices && !properties.isNoApplicationIOReadingDevZeroViaMmap() && !properties.isNoApplicationIO());
    nodeProps_.setNoApplicationIO(properties.isNoApplicationIO(), properties.getNoApplicationIONumberOfFiles(),
                                  properties.getNoApplicationIOFileSize(),
                                  properties.getNoApplicationIOTimeToMeasureInSec(), specialDevices, readingDevZero,
                                  properties.isNoApplicationIOReadingDevZeroViaMmap());
    KivSpiUtility::setupPrivateKeyFiles(properties, nodeProps_);
    nodeProps_.setTcpCongControl(properties.getTcpCongestionControl());
    for (uint64_t i = 0; i < properties.getNumberOfTransportCharacterEncodings(); ++i) {
        const char* name = encodingName(properties.getTransportCharacterEncoding(i));
        // The numbers are looked up one by one in the caller's order, so 1 and 4 arrive as UTF8 at
        // index 0 and US-ASCII at index 1.
        if (name == nullptr) {
            throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "Unknown transport character encoding.");
        }
        nodeProps_.addCharacterTransferEncoding(name);
    }
    for (uint64_t i = 0; i < properties.getNumberOfDigestMethods(); ++i) {
        const char* name = nullptr;
        // The lookup raises for an unknown number. It is raised again with a message that names
        // the setting, and the first exception is kept as its cause.
        try {
            name = KivSpiUtility::toDigestMethod(properties.getDigestMethod(i));
        } catch (const ::luzo::_rt::LuzoIllegalArgumentException& e) {
            throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "Unknown digest method.", &e);
        }
        nodeProps_.addDigestMethod(name);
    }
    for (uint64_t i = 0; i < properties.getNumberOfCryptMethods(); ++i) {
        const char* name = nullptr;
        // Wrapped like the digest methods, so that the message tells which of the two lists held
        // the bad number.
        try {
            name = KivSpiUtility::toCryptMethod(properties.getCryptMethod(i));
        } catch (const ::luzo::_rt::LuzoIllegalArgumentException& e) {
            throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "Unknown crypt method.", &e);
        }
        nodeProps_.addCryptMethod(name);
    }
    nodeProps_.setAtomicLikeSaving(
        properties.isUseAtomicLikeSaving(), properties.getExchangeAtomicLikeSavingParameters(),
        properties.getAtomicLikeSavingPrefix(), properties.getAtomicLikeSavingSuffix(),
        properties.getAtomicLikeSavingRandomPrefixLength(), properties.getAtomicLikeSavingRandomSuffixLength(),
        properties.getAtomicLikeSavingTemporaryDirectory(), properties.getAtomicLikeSavingPartialDirectory(),
        properties.getAtomicLikeSavingThreshold(), properties.getAtomicLikeSavingKeepOnAbort(),
        properties.getAtomicLikeSavingKeepOnPartialDirectory(), false);
    std::tm runUntil {};
    // False means that no end time was given; the node's own setting is then left alone instead of
    // being overwritten with the zeroed structure.
    if (properties.queryRunUntil(&runUntil)) {
        nodeProps_.setRunUntil(&runUntil);
    }
    nodeProps_.setMtMemcpy(properties.getMemoryTransferConcurrencyNumThreads(),
                           properties.getMemoryTransferConcurrencyWaitType(),
                           properties.getMemoryTransferConcurrencyExpirationInNsec());
    KivSpiUtility::setupEnvironmentVariableModifiers(properties, nodeProps_);
    KivSpiUtility::setupUNCAuthenticationRequests(properties, nodeProps_);
}

// Picks one of three cases: whole-transfer progress of the compatible logger overrides the
// caller's choice, a listing switched off clears the extension, and otherwise the caller's type
// and size are checked and passed on.
void KivTransferSpiImpl::_setupAheadListing(const ::kiv::command::KivTransferCommandProperties& properties) {
    if (KIVRsyncCompatLogHandlerGetProgress2()) {
        nodeProps_.setAheadListing(true);
        nodeProps_.setAheadListingExtension(NodeProperties::AHEAD_LIST_EXT_TYPE::NONE, 0);
        // The notice is given only when a choice of the caller is really overridden. Type 0 is
        // NONE already, so nothing changes for it; type 2 with size 4096 is replaced by NONE and
        // 0.
        if (properties.getAheadListing() && properties.getAheadListingExtensionType() != 0) {
            static const char* const NOTICE =
                "'ahead-listing' will be performed in deepest way for kivsync's --progress2 option.";
            _KIV_CLITerminalNotice("%s", NOTICE);
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", NOTICE);
        }
        return;
    }
    // A type and size left in the properties must not reach the node while the listing is off:
    // type 3 with 1048576 still ends as NONE and 0.
    if (!properties.getAheadListing()) {
        nodeProps_.setAheadListingExtension(NodeProperties::AHEAD_LIST_EXT_TYPE::NONE, 0);
        return;
    }
    const int32_t type = properties.getAheadListingExtensionType();
    // These numbers match the node's enum without a shift, so 3 is BYTES. The range still has to
    // be tested before the cast.
    if (type < 0 || type > 3) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "Unknown ahead listing type.");
    }
    nodeProps_.setAheadListingExtension(static_cast<NodeProperties::AHEAD_LIST_EXT_TYPE>(type),
                                        properties.getAheadListingExtensionSize());
}

bool KivTransferSpiImpl::_getNoApplicationIOUsingSpecialDevices(
    const ::kiv::command::KivTransferCommandProperties& properties) const {
    // A device named first is read to measure the transfer, not copied; among other sources it
    // has no such meaning.
    for (uint64_t i = 1; i < properties.getNumberOfSources(); ++i) {
        // The search starts at the second source and comes first, so a device there is refused
        // whether or not the first source is one too.
        if (isReadableDevice(properties.getSource(i))) {
            throw KivSpiRefusedException(CLAZZ, __LINE__,
                                         "'" + ::luzo::_rt::shownText(properties.getSource(i)) +
                                             "' is a character or block device: only the first source may be one, "
                                             "which the run reads to measure the transfer");
        }
    }
    // The count is tested first, so that getSource(0) is not called on an empty list; without
    // sources the answer is false.
    return properties.getNumberOfSources() > 0 && isReadableDevice(properties.getSource(0));
}

// Takes the next header from the parser and compares it with one operand, where type 1 is a source
// and type 2 the destination. The header is used up even on a mismatch, so the calls must follow
// the order of the record. A mismatch is logged and returned as false; raising is left to
// _validateResuming.
bool KivTransferSpiImpl::_checkResumeHeader(int expectedType, uint32_t index, const std::string& description,
                                            bool skipTransfer) {
    std::unique_ptr<::_kiv::driver::transfer::KivdtOutputHeader> header;
    try {
        header.reset(outputParser_->createNextHeader());
        // One header of type 3, such as a leading TRANSFER line, is passed over. A second one in a
        // row is compared like an operand and fails on its type.
        if (skipTransfer && header && header->getType() == 3) {
            header.reset(outputParser_->createNextHeader());
        }
    } catch (const ::luzo::_rt::LuzoException& e) {
        // An unreadable header counts as a mismatch: the details go to the log and the caller sees
        // the same failure as for a wrong path.
        KivSpiUtility::logException(CLAZZ, __LINE__, "%s", e);
        return false;
    }
    const bool source = expectedType == 1;
    if (!header) {
        if (source) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "A source path was not found in the resuming information (%u, %s).", index,
                         description.c_str());
        } else {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "A destination path was not found in the resuming information ( %s).",
                         description.c_str());
        }
        return false;
    }
    // The record holds its operands escaped (no name can end its line): compared as read back.
    const bool same =
        ::_kiv::_rt::tcscasecmp(::luzo::_rt::readRecordText(header->getValue()).c_str(), description.c_str()) == 0;
    // The index counts for sources only, as there is a single destination. Letter case is ignored,
    // so /SRC/One matches /src/one, but a trailing separator makes a difference: /src/one/ does
    // not match.
    if (header->getType() == expectedType && (!source || header->getIndex() == index) && same) {
        return true;
    }
    if (source) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__,
                     "A source path is invalid with the resuming information (at=%u, path=%s, resume_info[type=%s, "
                     "at=%u, path=%s]).",
                     index, description.c_str(), header->getTypeAsString().c_str(), header->getIndex(),
                     header->getValue().c_str());
    } else {
        _LUZOLogInfo(CLAZZ, 0, __LINE__,
                     "A destination path is invalid with the resuming information (path=%s, resume_info[type=%s, "
                     "at=%u, path=%s]).",
                     description.c_str(), header->getTypeAsString().c_str(), header->getIndex(),
                     header->getValue().c_str());
    }
    return false;
}

// Walks the record once in three stages: the sources in order, then the destination, then the
// rest, which may hold no further header of either type. Sources and destination must already be
// in nodeProps_.
void KivTransferSpiImpl::_validateResuming() {
    if (outputParser_ == nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // The headers and the sources are walked in step, so both start over here; otherwise index i
    // would not mean the same position in both.
    outputParser_->reset();
    bool valid = true;
    nodeProps_.resetSourceIterator();
    // The first mismatch ends the loop, so just one reason is logged.
    for (uint32_t i = 0; valid && nodeProps_.hasNextSource(); ++i) {
        const std::string description =
            KivSpiUtility::getPathDescription(nodeProps_.getSrcHost(), nodeProps_.getSrcPort(), nodeProps_.nextSource());
        valid = _checkResumeHeader(1, i, description, true);
    }
    if (valid) {
        const std::string description = KivSpiUtility::getPathDescription(
            nodeProps_.getDstHost(), nodeProps_.getDstPort(), nodeProps_.getDestination());
        valid = _checkResumeHeader(2, 0, description, false);
    }
    // With two sources, a record of SRC0, SRC1, DST and one more SRC0 passes both checks above and
    // fails here on the fourth header. Headers of other types are passed over until the parser
    // returns null.
    while (valid) {
        std::unique_ptr<::_kiv::driver::transfer::KivdtOutputHeader> header;
        try {
            header.reset(outputParser_->createNextHeader());
        } catch (const ::luzo::_rt::LuzoException& e) {
            KivSpiUtility::logException(CLAZZ, __LINE__, "%s", e);
            valid = false;
            break;
        }
        if (!header) {
            break;
        }
        if (header->getType() == 1 || header->getType() == 2) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__,
                         "Unexpected header for a source path or a destination path was found (type=%s, at=%u, path=%s.",
                         header->getTypeAsString().c_str(), header->getIndex(), header->getValue().c_str());
            valid = false;
        }
    }
    // One exception stands for every mismatch and carries no text. The reason is found in the log
    // lines written above.
    if (!valid) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
}

}  // namespace kiv::_spi
