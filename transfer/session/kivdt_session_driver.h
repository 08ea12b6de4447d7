#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "driver/_session/kivd_session_driver.h"
#include "transfer/session/kivd_transfer_session_operation_handler.h"

namespace _kiv::driver::_session {
class KivdSessionNegotiationIntercepter;
}  // namespace _kiv::driver::_session

namespace _kiv::driver::transfer {
class KivdTransferOutputParser;
}  // namespace _kiv::driver::transfer

namespace _kiv::driver::transfer::session {

class KivpSessionInitiator_;
class KivpSessionResponder_;

// The transfer's getters in the order the session driver forwards them to the operation handler
// after the source supply: X(name) forwards to the handler's getter of that name, R(name, target)
// to another one.
#define KIVDT_SESSION_DRIVER_FORWARDERS_(X, R) \
    X(getCopyModeEnum) \
    X(getOverwriteModeEnum) \
    X(getFaultActionModeEnum) \
    X(isPreservePermission) \
    X(isPreservePermissionMode) \
    X(isPreservePermissionOwnerGroup) \
    X(isPreservePermissionTimestamps) \
    X(isPreservePermissionWin32Attributes) \
    X(isPreservePermissionTimestampsNoDirectory) \
    X(isPreservePermissionTimestampsOnDirectoryExit) \
    X(isPreserveExecutability) \
    X(isPreserveOwner) \
    X(isPreserveGroup) \
    X(isPreserveModified) \
    X(isPreserveCreated) \
    X(isPreserveAccessed) \
    X(isPreserveByNames) \
    X(isNotPreserveModifiedForDirectory) \
    X(isNotPreserveModifiedForLink) \
    X(isTryAccessedStayInProgress) \
    X(isCopyInRecursive) \
    X(isAnyDirs) \
    X(isUseRegularExpression) \
    X(isVerifyPayload) \
    X(isCopySymbolicLink) \
    X(isFollowSymbolicLink) \
    X(isDereferenceSource) \
    X(isNoCopyEmptyFile) \
    X(isNoCopyEmptyDirectory) \
    X(isNoCopyFileStartInDot) \
    X(isNoCopyDirectoryStartInDot) \
    X(getNoDeadSymbolicLink) \
    X(isCopyHidden) \
    X(isCheckArchive) \
    X(isPreserveWin32ReadOnly) \
    X(isResuming) \
    X(getResumingInfoPath) \
    X(getIntegrityCheckOnResume) \
    X(getFixCurrentAmountOnResume) \
    X(isNoSessionIO) \
    R(isAtomicLikeSavingOverwriteTempFile, isAtomicLikeSavingOverwriteTemporaryFile) \
    X(getNoContentTransmission) \
    X(getAheadListing) \
    X(isSkipSupplier) \
    X(isSourceAppendable) \
    X(isUseProperCopyAndSync) \
    X(isNoDirectoryCreationBySourceDirectoryName) \
    X(getSkipKivFile) \
    X(isNotifyAckSeq) \
    X(getNotifyFstatOnFin) \
    X(useExchangedAtomicLikeSaving) \
    X(getExchangedAtomicLikeSavingPrefix) \
    X(getExchangedAtomicLikeSavingSuffix) \
    X(getExchangedAtomicLikeSavingRandomPrefixLength) \
    X(getExchangedAtomicLikeSavingRandomSuffixLength) \
    X(getExchangedAtomicLikeSavingTemporaryDirectory) \
    X(getExchangedAtomicLikeSavingPartialDirectory) \
    X(getExchangedAtomicLikeSavingThreshold) \
    X(getExchangedAtomicLikeSavingKeepOnAbort) \
    X(getExchangedAtomicLikeSavingKeepOnPartialDirectory) \
    X(isSyncEx) \
    X(isSyncExRsyncCompatible) \
    X(isSyncExRsyncCompatible2) \
    X(getSyncExRsyncCompatibleLogOutFormat) \
    X(isSyncExIncludeModifiedNewer) \
    X(isSyncExIncludeModifiedIdent) \
    X(isSyncExIncludeModifiedOlder) \
    X(isSyncExIncludeSizeIdent) \
    X(isSyncExIncludeSizeDifferent) \
    X(isSyncExAndIncludes) \
    X(isSyncExExcludeModifiedSizeIdent) \
    X(isSyncExExcludeModifiedNewer) \
    X(isSyncExExcludeModifiedIdent) \
    X(isSyncExExcludeModifiedOlder) \
    X(isSyncExExcludeSizeDifferent) \
    X(isSyncExExcludeSizeIdent) \
    X(isSyncExExcludeModifiedNewerAndSizeDifferent) \
    X(isSyncExExcludeModifiedIdentAndSizeDifferent) \
    X(isSyncExExcludeModifiedOlderAndSizeDifferent) \
    X(isSyncExExcludeModifiedNewerAndSizeIdent) \
    X(isSyncExExcludeModifiedIdentAndSizeIdent) \
    X(isSyncExExcludeModifiedOlderAndSizeIdent) \
    X(isSyncExUseChecksum) \
    X(getSyncExModifyWindow) \
    X(getSyncExMinimumFileSize) \
    X(getSyncExMaximumFileSize) \
    X(isSyncExIgnoreNew) \
    X(isSyncExIgnoreExisting) \
    X(isSyncExDeleteExtraneousFromDestination) \
    X(isSyncExDeleteDuring) \
    X(isSyncExDeleteBefore) \
    X(isSyncExDeleteDelay) \
    X(isSyncExDeleteAfter) \
    X(isSyncExDeleteExcluded) \
    X(isSyncExIgnoreErrors) \
    X(isSyncExForceDeleteDir) \
    X(isSyncExRemoveSourceFiles) \
    X(isSyncExDeleteMissingArgs) \
    X(getSyncExFileFilterList) \
    X(isSyncExSafeLinks) \
    X(isSyncExDevices) \
    X(isSyncExSpecials) \
    X(isSyncExIgnoreMissingArgs) \
    X(isSyncExEnsureDestPath) \
    X(isSyncExSuper) \
    X(isSyncExNoSuper) \
    X(isSyncExFrom0) \
    X(isSyncExDirsNoRecursive) \
    X(isSyncExRelative) \
    X(isSyncExNoImpliedDirs) \
    X(getSyncExFilesFromSourceDirectory) \
    X(getSyncExFilesFrom) \
    X(getSyncExNumberOfMaximumDeletion) \
    X(isSyncExBackup) \
    X(getSyncExBackupDirectory) \
    X(getSyncExBackupSuffix) \
    X(isSyncExInplace) \
    X(isSyncExPartial) \
    X(isSyncExWholeFile) \
    X(isSyncExDelayUpdates) \
    X(isSyncExPreallocate) \
    X(isSyncExWriteDevice) \
    X(isSyncExSparse) \
    X(isSyncExMakeFilelinks) \
    X(isSyncExMakeDirlinks) \
    X(isSyncExCopyUnsafeLinks) \
    X(isSyncExKeepDirlinks) \
    X(isSyncExDestinationEnsureOnly) \
    X(getSyncExOneFileSystem) \
    X(getFileIOExtensionDirect) \
    X(getFileIOExtensionAsyncLinux) \
    X(getFileIOExtensionWorksOnLocal) \
    X(getFileIOExtensionWorksOnRemote) \
    X(getFileIOExtensionWorksInDynamic) \
    X(getFileIOExtensionLocalAlignment) \
    X(getFileIOExtensionRemoteAlignment) \
    X(getFileIOExtensionAlignmentIOThreshold) \
    X(getFileIOExtensionAsyncMaxEvents) \
    X(getFileIOExtensionAsyncMaxGetEvents) \
    X(getFileIOExtensionAsyncGetEventsTimeout) \
    X(getFileIOExtensionPreAllocation) \
    X(getFileIOExtensionPreAllocationLength) \
    X(getFileIOExtensionAlignedMalloc) \
    X(getFileIOExtensionReuseMemoryAligned) \
    X(getAheadListingExtensionType) \
    X(getAheadListingExtensionSize) \
    X(getNoApplicationIOKeepRead) \
    X(getNoApplicationIOKeepWrite) \
    X(getNoApplicationIOKeepMemalign) \
    X(getProgressSpeedAllowShortTime) \
    X(getPatternDirs) \
    X(isUsingModePlus) \
    X(isUsingModeMinus) \
    X(isUsingModeDirectoryPlus) \
    X(isUsingModeDirectoryMinus) \
    X(getModePlus) \
    X(getModeMinus) \
    X(getModeDirectoryPlus) \
    X(getModeDirectoryMinus) \
    X(getModeModifiers) \
    X(isUsingOwnerNumber) \
    X(isUsingGroupNumber) \
    X(isUsingOwnerName) \
    X(isUsingGroupName) \
    X(getOwnerNumber) \
    X(getGroupNumber) \
    X(getOwnerName) \
    X(getGroupName) \
    X(getUsermaps) \
    X(getGroupmaps) \
    X(getCopyAs) \
    X(getBwLimit) \
    X(isUseFileFilterHandler)

// One transfer operation on one peer as its driver meets the session: built after the
// negotiation, it creates the adapter of its side and the driver table that carries the adapter
// to the session's threads, and answers the driver's modules with what the operation handler
// and the interceptor hold. It owns only the table (through its base): the interceptor, the
// handler, the parser and the adapter stay with whoever made or takes them.
class KivdtSessionDriver : public ::_kiv::driver::_session::KivdSessionDriver {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::session::KivdtSessionDriver";

    using Handler = KivdTransferSessionOperationHandler;
    using Intercepter = ::_kiv::driver::_session::KivdSessionNegotiationIntercepter;

    // Raises LuzoStdException when memory runs out, LuzoIllegalStateException without a handler.
    static KivdtSessionDriver* createInstance(Intercepter* intercepter, Handler* handler,
                                              ::_kiv::proto::KivpSessionProperties* properties, bool loopback,
                                              bool server, bool availableForInteraction,
                                              ::_kiv::driver::transfer::KivdTransferOutputParser* resumingOutputParser);
    ~KivdtSessionDriver() override;

    // Deletes this side's adapter that no half took and takes it out of the table, so an operation
    // handler still holding the table finds no driver instead of the freed adapter.
    void deleteUntakenAdapter();

    uint64_t getBufferSize() const override;
    bool isUserDirecotryFallbackAvailable() const override;
    bool isUsingSessionSecurity() const override;
    bool isServer() const override { return server_; }
    bool isAvailableForInteraction() const override { return availableForInteraction_; }
    // False on a client; the strings stay as given there.
    bool isUsingPrivilegeSeparation() const override;
    void queryTransportEndPointDescription(std::string& protocol, std::string& local, std::string& foreign) override;
    void queryLoginUsernameDescription(std::string& username) override;

    virtual bool isLoopback() const { return loopback_; }
    virtual bool isInitiator() const;
    // The adapter of slot 0 when this side sends (receives), else null; LuzoNullPointerException
    // on the matching side without a table.
    virtual KivpSessionInitiator_* getInitiator() const;
    virtual KivpSessionResponder_* getResponder() const;

    virtual const std::string& getDestination() const { return _handler()->getDestination(); }
    virtual uint16_t getNumberOfSources() const { return _handler()->getNumberOfSources(); }
    virtual const std::string& getSource(uint16_t index) const { return _handler()->getSource(index); }
    virtual bool isSourceSupplyFinished() const { return _handler()->isSourceSupplyFinished(); }
    virtual bool hasNextSupplyingSource() const { return _handler()->hasNextSupplyingSource(); }
    virtual std::string getNextSuppliyingSource() { return _handler()->getNextSuppliyingSource(); }

#define KIVDT_FORWARD_(name, target) \
    virtual auto name() const -> decltype(std::declval<const Handler&>().target()) { return _handler()->target(); }
#define KIVDT_FORWARD_SAME_(name) KIVDT_FORWARD_(name, name)
    KIVDT_SESSION_DRIVER_FORWARDERS_(KIVDT_FORWARD_SAME_, KIVDT_FORWARD_)
#undef KIVDT_FORWARD_SAME_
#undef KIVDT_FORWARD_

    virtual bool isPrivileged() const { return _handler()->isPrivileged(); }

    ::_kiv::driver::transfer::KivdTransferOutputParser* getResumingOutputParser() const { return resumingOutputParser_; }

private:
    KivdtSessionDriver(Intercepter* intercepter, Handler* handler, ::_kiv::proto::KivpSessionProperties* properties,
                       bool loopback, bool server, bool availableForInteraction,
                       ::_kiv::driver::transfer::KivdTransferOutputParser* resumingOutputParser);

    Handler* _handler() const;
    Intercepter* _intercepter() const;
    void _setupDriverHandle();
    void _setupDriverHandle_Initiator(bool closingSignalOnAbort);
    void _setupDriverHandle_Responder(bool closingSignalOnAbort);
    void* _adapter() const;

    Intercepter* intercepter_ = nullptr;
    Handler* handler_ = nullptr;
    bool loopback_ = false;
    bool server_ = false;
    bool availableForInteraction_ = false;
    ::_kiv::driver::transfer::KivdTransferOutputParser* resumingOutputParser_ = nullptr;
};

}  // namespace _kiv::driver::transfer::session
