#include "transfer/session/kivd_transfer_session_operation_handler.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/records/kivd_document_root.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"
#include "runtime/kiv_inter_process.h"

namespace _kiv::driver::transfer::session {

namespace lr = ::luzo::_rt;
namespace msg = ::_kiv::proto::msg;
using ::_kiv::driver::KivdDocumentRoot;
using ::_kiv::proto::KivpException;

// ---- creation

KivdTransferSessionOperationHandler* KivdTransferSessionOperationHandler::createInstanceAsSession(
    bool server, ::_kiv::proto::KivpSessionProperties* properties, const Node& node,
    ::_kiv::node::KivnTransferListeners* listeners, ::_kiv::node::KivnTransferHandlers* handlers) {
    try {
        return new KivdTransferSessionOperationHandler(0, server, properties, nullptr, nullptr, node, listeners,
                                                       handlers);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivdTransferSessionOperationHandler* KivdTransferSessionOperationHandler::createInstanceOverSession(
    uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
    ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
    const Node& node, ::_kiv::node::KivnTransferListeners* listeners, ::_kiv::node::KivnTransferHandlers* handlers) {
    if (!s_hasSequence(sequence)) {
        // The bundles were handed over even though no handler takes them.
        delete listeners;
        delete handlers;
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "An operation over a session needs a sequence.");
    }
    try {
        return new KivdTransferSessionOperationHandler(sequence, false, properties, sessionHandler, converter, node,
                                                       listeners, handlers);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivdTransferSessionOperationHandler* KivdTransferSessionOperationHandler::createInstanceAsSession(
    ::_kiv::proto::KivpSessionProperties* properties, ::_kiv::proto::KivpSessionHandler* sessionHandler,
    ::_kiv::driver::KivdStringConverter* converter, const ::_kiv::node::KivnResponderProperties& node) {
    try {
        return new KivdTransferSessionOperationHandler(0, properties, sessionHandler, converter, node);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivdTransferSessionOperationHandler* KivdTransferSessionOperationHandler::createInstanceOverSession(
    uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
    ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
    const ::_kiv::node::KivnResponderProperties& node) {
    if (!s_hasSequence(sequence)) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "An operation over a session needs a sequence.");
    }
    try {
        return new KivdTransferSessionOperationHandler(sequence, properties, sessionHandler, converter, node);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivdTransferSessionOperationHandler::KivdTransferSessionOperationHandler(
    uint16_t sequence, bool server, ::_kiv::proto::KivpSessionProperties* properties,
    ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
    const Node& node, ::_kiv::node::KivnTransferListeners* listeners, ::_kiv::node::KivnTransferHandlers* handlers)
    : KivdSessionOperationHandler(false, sequence, OPERATION_TYPE_, server, properties, sessionHandler, converter,
                                  node, listeners, handlers),
      listeners_(listeners),
      handlers_(handlers),
      sequence_(sequence),
      server_(server),
      initiator_(node.isInitiator()) {
    node_.reset(node.createClone());
    _setCopyModeEnum(node.getCopyMode());
    _setOverwriteModeEnum(node.getOverwriteMode());
    _setFaultActionModeEnum(node.getFailActionMode());

    _setOptions(sequence, OPT_ANY_DIRS_, node.isAnydirs());
    _setOptions(sequence, OPT_COPY_IN_RECURSIVE_, node.isCopyInRecursive());
    _setOptions(sequence, OPT_NO_COPY_DIRECTORY_START_IN_DOT_, node.isNoCopyDirectoryStartInDot());
    _setOptions(sequence, OPT_NO_COPY_EMPTY_DIRECTORY_, node.isNoCopyEmptyDirectory());
    _setOptions(sequence, OPT_NO_COPY_EMPTY_FILE_, node.isNoCopyEmptyFile());
    _setOptions(sequence, OPT_NO_COPY_FILE_START_IN_DOT_, node.isNoCopyFileStartInDot());
    _setOptions(sequence, OPT_NO_DEAD_SYMBOLIC_LINK_, node.getNoDeadSymbolicLink());
    _setOptions(sequence, OPT_COPY_HIDDEN_, node.isCopyHidden());
    _setOptions(sequence, OPT_COPY_SYMBOLIC_LINK_, node.isCopySymbolicLink());
    _setOptions(sequence, OPT_FOLLOW_SYMBOLIC_LINK_, node.isFollowSymbolicLink());
    _setOptions(sequence, OPT_DEREFERENCE_SOURCE_, node.isDereferenceSource());
    _setOptions(sequence, OPT_PRESERVE_PERMISSION_, node.isPreservePermission());
    _setOptions(sequence, OPT_RESUMING_, node.isResuming());
    _setResumingInfoPath(node.getResumingInfoPath());
    _setOptions(sequence, OPT_NO_SESSION_IO_, node.isNoSessionIO());
    _setOptions(sequence, OPT_REGEX_, node.isRegex());
    _setOptions(sequence, OPT_VERIFY_PAYLOAD_, node.isVerifyPayload());
    _setOptions(sequence, OPT_CHECK_ARCHIVE_, node.isCheckArchive());
    _setOptions(sequence, OPT_PROPER_COPY_AND_SYNC_, node.isUseProperCopyAndSync());
    _setOptions(sequence, OPT_NOTIFY_ACK_SEQ_, node.isNotifyAckSeq());
    _setOptions(sequence, OPT_ATOMIC_LIKE_SAVING_OVERWRITE_TEMPORARY_FILE_,
                node.isAtomicLikeSavingOverwriteTemporaryFile());
    _setOptions(sequence, OPT_PRESERVE_WIN32_READ_ONLY_, node.isPreserveWin32ReadOnly());
    _setOptions(sequence, OPT_NO_CONTENT_TRANSMISSION_, node.getNoContentTransmission());
    _setOptions(sequence, OPT_AHEAD_LISTING_, node.getAheadListing());

    ignoreErrorsOfModificationOnFileAttributes_ = node.isIgnoreErrorsOfModificationOnFileAttributes();
    sourceAppendable_ = node.isSourceAppendable();
    noDirectoryCreationBySourceDirectoryName_ = node.isNoDirectoryCreationBySourceDirectoryName();
    skipKivFile_ = node.getSkipKivFile();
    integrityCheckOnResume_ = node.getIntegrityCheckOnResume();
    fixCurrentAmountOnResume_ = _getFixCurrentAmountOnResume(node);
    if (s_hasSequence(sequence)) {
        requestedBufferSize_ = node.getBufferSize();
    }

    patternDirs_ = node.getPatternDirs();
    preserve_ = {node.isPreservePermissionMode(),
                 node.isPreservePermissionOwnerGroup(),
                 node.isPreservePermissionTimestamps(),
                 node.isPreservePermissionWin32Attributes(),
                 node.isPreservePermissionTimestampsNoDirectory(),
                 node.isPreservePermissionTimestampsOnDirectoryExit(),
                 node.isPreserveExecutability(),
                 node.isPreserveOwner(),
                 node.isPreserveGroup(),
                 node.isPreserveModified(),
                 node.isPreserveAccessed(),
                 node.isPreserveCreated(),
                 node.isPreserveByNames(),
                 node.isNotPreserveModifiedForDirectory(),
                 node.isNotPreserveModifiedForLink(),
                 node.isTryAccessedStayInProgress()};
    mode_ = {node.isUsingModePlus(), node.isUsingModeMinus(),   node.isUsingModeDirectoryPlus(),
             node.isUsingModeDirectoryMinus(), node.getModePlus(), node.getModeMinus(),
             node.getModeDirectoryPlus(),      node.getModeDirectoryMinus()};
    if (!node.getModeModifiers().empty()) {
        modeModifiers_.clear();
        modeModifiers_.load(node.getModeModifiers(), true);
    }
    owner_ = {node.isUsingOwnerNumber(), node.isUsingGroupNumber(), node.isUsingOwnerName(),
              node.isUsingGroupName(),   node.getOwnerNumber(),     node.getGroupNumber(),
              node.getOwnerName(),       node.getGroupName()};
    usermaps_.reset(node.getUsermap().empty() ? ::_kiv::util::KivuUnixOwnerMapList::createInstance()
                                              : ::_kiv::util::KivuUnixOwnerMapList::createInstanceByLoad(
                                                    node.getUsermap()));
    groupmaps_.reset(node.getGroupmap().empty() ? ::_kiv::util::KivuUnixGroupMapList::createInstance()
                                                : ::_kiv::util::KivuUnixGroupMapList::createInstanceByLoad(
                                                      node.getGroupmap()));

    copyAs_ = node.getCopyAs();
    bwLimit_ = node.getBwLimit();
    syncEx_ = node.isSyncEx();
    syncExRsyncCompatible_ = node.isSyncExRsyncCompatible();
    if (syncExRsyncCompatible_) {
        syncExRsyncCompatibleLogOutFormat_ = node.getSyncExRsyncCompatibleLogOutFormat();
        _setOptions(sequence, OPT_NOTIFY_FSTAT_ON_FIN_, !syncExRsyncCompatibleLogOutFormat_.empty());
    }

    cmp_ = {node.isSyncExIncludeModifiedNewer(),
            node.isSyncExIncludeModifiedIdent(),
            node.isSyncExIncludeModifiedOlder(),
            node.isSyncExIncludeSizeIdent(),
            node.isSyncExIncludeSizeDifferent(),
            node.isSyncExAndIncludes(),
            node.isSyncExExcludeModifiedSizeIdent(),
            node.isSyncExExcludeModifiedNewer(),
            node.isSyncExExcludeModifiedIdent(),
            node.isSyncExExcludeModifiedOlder(),
            node.isSyncExExcludeSizeDifferent(),
            node.isSyncExExcludeSizeIdent(),
            node.isSyncExExcludeModifiedNewerAndSizeDifferent(),
            node.isSyncExExcludeModifiedIdentAndSizeDifferent(),
            node.isSyncExExcludeModifiedOlderAndSizeDifferent(),
            node.isSyncExExcludeModifiedNewerAndSizeIdent(),
            node.isSyncExExcludeModifiedIdentAndSizeIdent(),
            node.isSyncExExcludeModifiedOlderAndSizeIdent(),
            node.isSyncExUseChecksum(),
            node.getSyncExModifyWindow(),
            node.getSyncExMinimumFileSize(),
            node.getSyncExMaximumFileSize()};
    strategy_ = {node.isSyncExIgnoreNew(),       node.isSyncExIgnoreExisting(),
                 node.isSyncExDeleteExtraneousFromDestination(),
                 node.isSyncExDeleteDuring(),    node.isSyncExDeleteBefore(),
                 node.isSyncExDeleteDelay(),     node.isSyncExDeleteAfter(),
                 node.isSyncExDeleteExcluded(),  node.isSyncExForceDeleteDir(),
                 node.isSyncExIgnoreErrors(),    node.isSyncExRemoveSourceFiles(),
                 node.isSyncExDeleteMissingArgs()};

    node.resetSyncExFiltersIterator();
    while (node.hasNextSyncExFilter()) {
        filters_.add(node.getNextSyncExFilter());
    }
    filters_.fix();

    links_ = {node.isSyncExSafeLinks(),        node.isSyncExDevices(),  node.isSyncExSpecials(),
              node.isSyncExIgnoreMissingArgs(), node.isSyncExEnsureDestPath(),
              node.isSyncExSuper(),            node.isSyncExNoSuper(),  node.isSyncExFrom0(),
              node.isSyncExDirsNoRecursive(),  node.isSyncExRelative(), node.isSyncExNoImpliedDirs()};
    filesFrom_ = node.getSyncExFilesFrom();
    maximumDeletions_ = node.getSyncExNumberOfMaximumDeletion();
    backup_ = node.isSyncExBackup();
    backupDirectory_ = node.getSyncExBackupDirectory();
    backupSuffix_ = node.getSyncExBackupSuffix();
    write_ = {node.isSyncExInplace(),       node.isSyncExPartial(),       node.isSyncExWholeFile(),
              node.isSyncExDelayUpdates(),  node.isSyncExPreallocate(),   node.isSyncExWriteDevice(),
              node.isSyncExSparse(),        node.isSyncExMakeFilelinks(), node.isSyncExMakeDirlinks(),
              node.isSyncExCopyUnsafeLinks(), node.isSyncExKeepDirlinks()};
    oneFileSystem_ = node.getSyncExOneFileSystem();

    useAtomicLikeSaving_ = node.isUseAtomicLikeSaving();
    if (!server) {
        exchangeAtomicLikeSavingParameters_ = node.getExchangeAtomicLikeSavingParameters();
        if (useAtomicLikeSaving_ && exchangeAtomicLikeSavingParameters_) {
            savingToSend_ = {node.getAtomicLikeSavingPrefix(),
                             node.getAtomicLikeSavingSuffix(),
                             node.getAtomicLikeSavingRandomPrefixLength(),
                             node.getAtomicLikeSavingRandomSuffixLength(),
                             node.getAtomicLikeSavingTemporaryDirectory(),
                             node.getAtomicLikeSavingPartialDirectory(),
                             node.getAtomicLikeSavingThreshold(),
                             node.getAtomicLikeSavingKeepOnAbort(),
                             node.getAtomicLikeSavingKeepOnPartialDirectory()};
        }
    }

    fileIO_ = {node.getFileIOExtensionDirect(),
               node.getFileIOExtensionAsyncLinux(),
               node.getFileIOExtensionWorksOnLocal(),
               node.getFileIOExtensionWorksOnRemote(),
               node.getFileIOExtensionWorksInDynamic(),
               node.getFileIOExtensionLocalAlignment(),
               node.getFileIOExtensionRemoteAlignment(),
               node.getFileIOExtensionAlignmentIOThreshold(),
               node.getFileIOExtensionAsyncMaxEvents(),
               node.getFileIOExtensionAsyncMaxGetEvents(),
               node.getFileIOExtensionAsyncGetEventsTimeout(),
               static_cast<uint32_t>(node.getFileIOExtensionPreAllocation()),
               static_cast<uint64_t>(node.getFileIOExtensionPreAllocationLength()),
               node.getFileIOExtensionAlignedMalloc(),
               node.getFileIOExtensionReuseMemoryAligned()};
    noAppIOKeepRead_ = node.getNoApplicationIOKeepRead();
    noAppIOKeepWrite_ = node.getNoApplicationIOKeepWrite();
    noAppIOKeepMemalign_ = node.getNoApplicationIOKeepMemalign();

    const AHEAD_LIST_EXT_TYPE type = node.getAheadListingExtensionType();
    if (type == AHEAD_LIST_EXT_TYPE::COUNT || type == AHEAD_LIST_EXT_TYPE::BANDWIDTH ||
        type == AHEAD_LIST_EXT_TYPE::BYTES) {
        aheadListExtType_ = static_cast<uint8_t>(type);
        aheadListExtSize_ = node.getAheadListingExtensionSize();
    }
    progressSpeedAllowShortTime_ = node.getProgressSpeedAllowShortTime();
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "created (opseq=%u, server=%d, initiator=%d, modes=%u/%u/%u, options=%08X, sync_ex=%d, filters=%zu).",
                  sequence, server ? 1 : 0, initiator_ ? 1 : 0, copyMode_, overwriteMode_, faultActionMode_,
                  s_hasSequence(sequence) ? _getOptionsAsInt() : _sessionProperties()->getOptionsAsInt(),
                  syncEx_ ? 1 : 0, filters_.size());
}

KivdTransferSessionOperationHandler::KivdTransferSessionOperationHandler(
    uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
    ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
    const ::_kiv::node::KivnResponderProperties& node)
    : KivdSessionOperationHandler(false, sequence, OPERATION_TYPE_, true, properties, sessionHandler, converter, node),
      sequence_(sequence),
      server_(true) {
    maximumDeletions_ = -1;
    bwLimit_ = -1;
    cmp_.minimumFileSize = -1;
    cmp_.maximumFileSize = -1;
    ensureDestinationInFileTransfer_ = node.isEnsureDestinationInFileTransfer();
    if (s_hasSequence(sequence)) {
        requestedBufferSize_ = node.getBufferSize();
    }
    useAtomicLikeSaving_ = node.isUseAtomicLikeSaving();
    usermaps_.reset(::_kiv::util::KivuUnixOwnerMapList::createInstance());
    groupmaps_.reset(::_kiv::util::KivuUnixGroupMapList::createInstance());
}

KivdTransferSessionOperationHandler::~KivdTransferSessionOperationHandler() { _destruct(); }

void KivdTransferSessionOperationHandler::_destruct() {
    node_.reset();
    usermaps_.reset();
    groupmaps_.reset();
    ownListeners_.reset();
    ownInitiatorListener_.reset();
    ownResponderListener_.reset();
    listeners_ = nullptr;
    handlers_ = nullptr;
    recordedRequest_ = nullptr;
    recordedResponse_ = nullptr;
    produced_ = nullptr;
    failedMessage_ = nullptr;
    sources_.clear();
    pendingSource_.clear();
    unsentSources_.clear();
    filters_.clear();
    modeModifiers_.clear();
}

void KivdTransferSessionOperationHandler::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivdTransferSessionOperationHandler::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivdTransferSessionOperationHandler::_checkNodeProps(int line) const {
    if (!node_) {
        throw lr::LuzoIllegalStateException(CLAZZ, line, "No node properties are set.");
    }
}

// ---- modes

void KivdTransferSessionOperationHandler::_setCopyModeEnum(COPY_MODE_TYPE mode) {
    const auto value = static_cast<int32_t>(mode);
    if (value < 0 || value > 4) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The given copy mode type is invalid.");
    }
    copyMode_ = static_cast<uint8_t>(value);
}

// Node values 0 (CONFIRM) and 1 (FORCE) trade places on the wire.
void KivdTransferSessionOperationHandler::_setOverwriteModeEnum(OVERWRITE_MODE_TYPE mode) {
    const auto value = static_cast<int32_t>(mode);
    if (value < 0 || value > 4) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The given overwrite mode type is invalid.");
    }
    overwriteMode_ = static_cast<uint8_t>(value == 0 ? 1 : value == 1 ? 0 : value);
}

void KivdTransferSessionOperationHandler::_setFaultActionModeEnum(FAIL_ACTION_TYPE mode) {
    const auto value = static_cast<int32_t>(mode);
    if (value < 0 || value > 2) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The given fail action mode type is invalid.");
    }
    faultActionMode_ = static_cast<uint8_t>(value);
}

KivdTransferSessionOperationHandler::COPY_MODE_TYPE KivdTransferSessionOperationHandler::getCopyModeEnum() const {
    if (copyMode_ >= 5) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "No copy mode is set yet.");
    }
    return static_cast<COPY_MODE_TYPE>(copyMode_);
}

KivdTransferSessionOperationHandler::OVERWRITE_MODE_TYPE KivdTransferSessionOperationHandler::getOverwriteModeEnum()
    const {
    if (overwriteMode_ >= 5) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "No overwrite mode is set yet.");
    }
    const uint8_t value = overwriteMode_ == 0 ? 1 : overwriteMode_ == 1 ? 0 : overwriteMode_;
    return static_cast<OVERWRITE_MODE_TYPE>(value);
}

KivdTransferSessionOperationHandler::FAIL_ACTION_TYPE KivdTransferSessionOperationHandler::getFaultActionModeEnum()
    const {
    if (faultActionMode_ >= 3) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "No fail action mode is set yet.");
    }
    return static_cast<FAIL_ACTION_TYPE>(faultActionMode_);
}

bool KivdTransferSessionOperationHandler::_getFixCurrentAmountOnResume(const Node& node) {
    if (node.isResuming()) {
        return true;
    }
    if (!(node.isSyncEx() && node.isSyncExRsyncCompatible()) || node.isSyncExWholeFile()) {
        return false;
    }
    if (node.isSyncExInplace()) {
        return true;
    }
    if (node.getAtomicLikeSavingKeepOnAbort() && !node.getAtomicLikeSavingPartialDirectory().empty()) {
        return true;
    }
    return node.getAtomicLikeSavingKeepOnPartialDirectory();
}

// ---- getters with logic

bool KivdTransferSessionOperationHandler::hasNextSupplyingSource() const {
    if (!pendingSource_.empty() || !unsentSources_.empty()) {
        return true;
    }
    _checkNodeProps(__LINE__);
    return node_->hasNextSource();
}

std::string KivdTransferSessionOperationHandler::getNextSuppliyingSource() {
    if (!hasNextSupplyingSource()) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "No source is left to supply.");
    }
    if (!pendingSource_.empty()) {
        std::string source;
        source.swap(pendingSource_);
        return source;
    }
    if (!unsentSources_.empty()) {
        std::string source = unsentSources_.front();
        unsentSources_.erase(unsentSources_.begin());
        return source;
    }
    return node_->nextSource();
}

uint64_t KivdTransferSessionOperationHandler::getBufferSize() const {
    if (_useBufferSize()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "get_buffer_size [from_op_handler] (%llu).",
                      static_cast<unsigned long long>(negotiatedBufferSize_));
        return negotiatedBufferSize_;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "get_buffer_size [from_sess_props].");
    return _sessionProperties()->getBufferSize();
}

bool KivdTransferSessionOperationHandler::_useProperCopyAndSync() const {
    return ::_kiv::proto::version::KivpProtocolVersionUtility::isSupported(
               ::_kiv::proto::version::KivpProtocolVersionUtility::FEATURE_PROPER_CP_SYNC_SUPPORT_,
               _getProtocolVersion()) &&
           _hasOptions(OPT_PROPER_COPY_AND_SYNC_);
}

bool KivdTransferSessionOperationHandler::_useFileFilterHandler() const {
    if (handlers_ == nullptr) {
        return false;
    }
    return initiator_ ? handlers_->getInitiatorTransferFileFilterEventHandler() != nullptr
                      : handlers_->getResponderTransferFileFilterEventHandler() != nullptr;
}

bool KivdTransferSessionOperationHandler::isSkipSupplier() const {
    return _sessionProperties()->hasOptions(OPT_SKIP_SUPPLIER_);
}

// Kept in the same word the constructor set it in: the operation's own with a sequence.
void KivdTransferSessionOperationHandler::setAtomicLikeSavingOverwriteTemporaryFile(bool on) {
    _setOptions(getSequence(), OPT_ATOMIC_LIKE_SAVING_OVERWRITE_TEMPORARY_FILE_, on);
}

bool KivdTransferSessionOperationHandler::isAtomicLikeSavingOverwriteTemporaryFile() const {
    return _hasOptions(OPT_ATOMIC_LIKE_SAVING_OVERWRITE_TEMPORARY_FILE_);
}

bool KivdTransferSessionOperationHandler::isPrivileged() const { return _sessionHandler()->isPrivileged(); }

void KivdTransferSessionOperationHandler::_assertUsermaps() const {
    if (!usermaps_) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}

void KivdTransferSessionOperationHandler::_assertGroupmaps() const {
    if (!groupmaps_) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}

const ::_kiv::util::KivuUnixOwnerMapList& KivdTransferSessionOperationHandler::getUsermaps() const {
    _assertUsermaps();
    return *usermaps_;
}

const ::_kiv::util::KivuUnixGroupMapList& KivdTransferSessionOperationHandler::getGroupmaps() const {
    _assertGroupmaps();
    return *groupmaps_;
}

KivdTransferSessionOperationHandler::AHEAD_LIST_EXT_TYPE
KivdTransferSessionOperationHandler::getAheadListingExtensionType() const {
    if (aheadListExtType_ >= 4) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "Ahead listing type is not set yet.");
    }
    return static_cast<AHEAD_LIST_EXT_TYPE>(aheadListExtType_);
}

#define KIVDT_BUNDLE_(Type, bundle, getter) \
    Type KivdTransferSessionOperationHandler::getter() const { return bundle == nullptr ? nullptr : bundle->getter(); }

KIVDT_BUNDLE_(::_kiv::node::KivnTransferInitiatorEventListener*, listeners_, getInitiatorEventListener)
KIVDT_BUNDLE_(::_kiv::node::KivnTransferResponderEventListener*, listeners_, getResponderEventListener)
KIVDT_BUNDLE_(::_kiv::node::KivnTransferListeners::InitiatorOutputListener*, listeners_, getInitiatorOutputListener)
KIVDT_BUNDLE_(::_kiv::node::KivnTransferListeners::ResponderOutputListener*, listeners_, getResponderOutputListener)
KIVDT_BUNDLE_(::_kiv::node::KivnTransferHandlers::OverwriteHandler*, handlers_,
              getInitiatorOverwriteConfirmationEventHandler)
KIVDT_BUNDLE_(::_kiv::node::KivnTransferHandlers::OverwriteHandler*, handlers_,
              getResponderOverwriteConfirmationEventHandler)
KIVDT_BUNDLE_(::_kiv::node::KivnTransferHandlers::FileFilterHandler*, handlers_,
              getInitiatorTransferFileFilterEventHandler)
KIVDT_BUNDLE_(::_kiv::node::KivnTransferHandlers::FileFilterHandler*, handlers_,
              getResponderTransferFileFilterEventHandler)
KIVDT_BUNDLE_(::_kiv::node::KivnTransferHandlers::OutputParser*, handlers_, getOutputParser)

#undef KIVDT_BUNDLE_

void KivdTransferSessionOperationHandler::setupEventListeners() {
    const bool directoriesOmittedIsSuccess = syncEx_ || copyMode_ == 4 || overwriteMode_ == 4;
    std::unique_ptr<::_kiv::node::KivnTransferInitiatorEventListener> initiator(
        ::_kiv::node::KivnTransferInitiatorEventListener::createInstance(directoriesOmittedIsSuccess, nullptr, false));
    std::unique_ptr<::_kiv::node::KivnTransferResponderEventListener> responder(
        ::_kiv::node::KivnTransferResponderEventListener::createInstance(directoriesOmittedIsSuccess, nullptr, false));
    std::unique_ptr<::_kiv::node::KivnTransferListeners> bundle(::_kiv::node::KivnTransferListeners::createInstance(
        directoriesOmittedIsSuccess, initiator.get(), responder.get(), nullptr, nullptr, nullptr, nullptr, nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, true, true));
    // The bundle only points at the two listeners, so they live as long as it does.
    ownListeners_ = std::move(bundle);
    ownInitiatorListener_ = std::move(initiator);
    ownResponderListener_ = std::move(responder);
    listeners_ = ownListeners_.get();
}

}  // namespace _kiv::driver::transfer::session
