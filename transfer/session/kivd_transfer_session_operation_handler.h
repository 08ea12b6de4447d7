/*
 * Declares the object that carries a transfer's settings through session negotiation and then
 * serves them read-only to the running transfer. Settings enter through one of two private
 * constructors, reached by the static factories: from transfer node properties, or from responder
 * properties, which leave them to arrive in messages. The negotiation hooks take a general message
 * and a stage, while private routines per message type fill or read the hello, request and
 * response. Single-bit choices live in the option word behind _hasOptions(), and wider values in
 * private structs returned by the getters. The path checks answer with 16-bit reasons, and the
 * outcome is settled from the request and response together.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/_session/kivd_session_operation_handler.h"
#include "foundation/rt/reasons.h"
#include "node/kivn_initiator_transfer_properties.h"
#include "runtime/util/kivu_unix_mode_modifier.h"
#include "runtime/util/kivu_unix_owner_group_map.h"
#include "transfer/kivd_transfer_file_filter.h"
#include "transfer/point/kivn_transfer_listeners.h"

namespace _kiv::_rt {
// These project classes are named here only through pointers and references, so the declarations
// are enough and their headers need not be included. A member held by value or a call in an inline
// body would need the full definition.
class KivFile;
}  // namespace _kiv::_rt

namespace _kiv::proto {
class KivpSessionHandler;
class KivpSessionProperties;
}  // namespace _kiv::proto

namespace _kiv::proto::msg {
class KivpHelloMessage;
class KivpMessage;
class KivpRequestMessage;
class KivpResponseMessage;
}  // namespace _kiv::proto::msg

namespace _kiv::node {
class KivnResponderProperties;
}  // namespace _kiv::node

namespace _kiv::driver::transfer::session {

// Passed by reference to _takeSourcesOf() and nowhere else in this header, so the list reader's
// definition stays out of the includers' sight.
class KivdTransferFilesFromFile;

// The synchronisation transfer's operation in a session (operation type 1), one per peer. On the
// client it holds every transfer option as the node properties give it and writes them into the
// hello and the request; on the serving side it starts empty, is filled from the hello and the
// request, checks the client's paths and answers in the response, which the client reads back.
// Once negotiated it is where both halves of the transfer read their settings.
class KivdTransferSessionOperationHandler : public ::_kiv::driver::_session::KivdSessionOperationHandler {
public:
    // The name its log lines and failures carry.
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::session::KivdTansferSessionOperationHandler";

    using Node = ::_kiv::node::KivnInitiatorTransferProperties;
    using COPY_MODE_TYPE = Node::COPY_MODE_TYPE;
    using OVERWRITE_MODE_TYPE = Node::OVERWRITE_MODE_TYPE;
    using FAIL_ACTION_TYPE = Node::FAIL_ACTION_TYPE;
    using AHEAD_LIST_EXT_TYPE = Node::AHEAD_LIST_EXT_TYPE;
    using FileFilterList = ::_kiv::driver::transfer::filter::KivdTransferFileFilterList;

    // Tells this operation apart by number, so the value has to be the same on both peers of a
    // session.
    static constexpr uint8_t OPERATION_TYPE_ = 1;

    // The operation's option word.
    static constexpr uint32_t OPT_PRESERVE_PERMISSION_ = 0x00000001U;
    // Each option is one bit of a 32-bit word and is tested on its own, so options combine by OR.
    // Recursion with regular expressions is 0x2 | 0x8 = 0xA, for which isCopyInRecursive() and
    // isUseRegularExpression() are true and isVerifyPayload(), bit 0x10, is false. The positions
    // are shared between peers, so an existing constant cannot be renumbered on one side alone.
    static constexpr uint32_t OPT_COPY_IN_RECURSIVE_ = 0x00000002U;
    static constexpr uint32_t OPT_ANY_DIRS_ = 0x00000004U;
    static constexpr uint32_t OPT_REGEX_ = 0x00000008U;
    static constexpr uint32_t OPT_VERIFY_PAYLOAD_ = 0x00000010U;
    // Bit 0x20 between the previous constant and this one is not assigned here, so the sequence is
    // not dense. Take a new option's value from the whole list, not by doubling its neighbour.
    static constexpr uint32_t OPT_COPY_SYMBOLIC_LINK_ = 0x00000040U;
    static constexpr uint32_t OPT_FOLLOW_SYMBOLIC_LINK_ = 0x00000080U;
    static constexpr uint32_t OPT_NO_COPY_EMPTY_FILE_ = 0x00000100U;
    static constexpr uint32_t OPT_NO_COPY_EMPTY_DIRECTORY_ = 0x00000200U;
    static constexpr uint32_t OPT_NO_COPY_FILE_START_IN_DOT_ = 0x00000400U;
    static constexpr uint32_t OPT_NO_COPY_DIRECTORY_START_IN_DOT_ = 0x00000800U;
    static constexpr uint32_t OPT_COPY_HIDDEN_ = 0x00001000U;
    static constexpr uint32_t OPT_CHECK_ARCHIVE_ = 0x00002000U;
    static constexpr uint32_t OPT_NO_DEAD_SYMBOLIC_LINK_ = 0x00004000U;
    static constexpr uint32_t OPT_PRESERVE_WIN32_READ_ONLY_ = 0x00008000U;
    static constexpr uint32_t OPT_PROPER_COPY_AND_SYNC_ = 0x00010000U;
    static constexpr uint32_t OPT_NOTIFY_ACK_SEQ_ = 0x00020000U;
    static constexpr uint32_t OPT_NOTIFY_FSTAT_ON_FIN_ = 0x00040000U;
    static constexpr uint32_t OPT_DEREFERENCE_SOURCE_ = 0x00080000U;
    static constexpr uint32_t OPT_ATOMIC_LIKE_SAVING_OVERWRITE_TEMPORARY_FILE_ = 0x00100000U;
    // The numbering jumps from 0x00100000 to 0x01000000 here, and 0x08000000 and 0x20000000 are
    // left out further down. A loop that shifts one bit through the word would therefore meet
    // positions without a name in this list.
    static constexpr uint32_t OPT_RESUMING_ = 0x01000000U;
    static constexpr uint32_t OPT_SKIP_SUPPLIER_ = 0x02000000U;
    static constexpr uint32_t OPT_AHEAD_LISTING_ = 0x04000000U;
    static constexpr uint32_t OPT_NO_CONTENT_TRANSMISSION_ = 0x10000000U;
    static constexpr uint32_t OPT_NO_SESSION_IO_ = 0x40000000U;

    // Reasons this handler records.
    static constexpr uint16_t REASON_FILE_NOT_FOUND_ = ::_kiv::reason::FILE_NOT_FOUND;
    // The constants have the type the checks return, uint16_t, so a check can return one directly.
    // Zero is kept for "nothing to refuse", which is why a result is compared with 0 and not read
    // as a boolean success.
    static constexpr uint16_t REASON_FILE_ACCESS_DENIED_ = ::_kiv::reason::FILE_ACCESS_DENIED;
    static constexpr uint16_t REASON_NOT_DIRECTORY_ = ::_kiv::reason::NOT_DIRECTORY;
    // From here three names describe the situation found while the shared code describes its
    // outcome: this one records NON_DIRECTORY_EXISTS, the next DESTINATION_NOT_DIRECTORY and the
    // one after it DIRECTORIES_OMITTED. Search for the shared name when following a recorded
    // reason back to its check.
    static constexpr uint16_t REASON_SOURCE_DIRECTORY_TO_NON_DIRECTORY_ = ::_kiv::reason::NON_DIRECTORY_EXISTS;
    static constexpr uint16_t REASON_MULTIPLE_SOURCES_NOT_TO_DIRECTORY_ = ::_kiv::reason::DESTINATION_NOT_DIRECTORY;
    static constexpr uint16_t REASON_SOURCE_DIRECTORY_WITHOUT_RECURSION_ = ::_kiv::reason::DIRECTORIES_OMITTED;
    static constexpr uint16_t REASON_FILE_OUT_OF_DOC_ROOT_ = ::_kiv::reason::FILE_OUT_OF_DOC_ROOT;
    static constexpr uint16_t REASON_NEGOTIATION_FAILED_ = ::_kiv::reason::NEGOTIATION_FAILED;
    static constexpr uint16_t REASON_INCOMPATIBLE_FEATURE_ = ::_kiv::reason::INCOMPATIBLE_FEATURE;
    static constexpr uint16_t REASON_PROTO_ERROR_ = ::_kiv::reason::PROTO_ERROR;
    static constexpr uint16_t REASON_INTERNAL_ERROR_ = ::_kiv::reason::INTERNAL_ERROR;

    // Client, or a serving half that has the transfer node properties (sequence 0).
    static KivdTransferSessionOperationHandler* createInstanceAsSession(
        bool server, ::_kiv::proto::KivpSessionProperties* properties, const Node& node,
        ::_kiv::node::KivnTransferListeners* listeners, ::_kiv::node::KivnTransferHandlers* handlers);
    // Client operation over an established session; sequence 0 raises LuzoIllegalArgumentException.
    static KivdTransferSessionOperationHandler* createInstanceOverSession(
        uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
        ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
        const Node& node, ::_kiv::node::KivnTransferListeners* listeners, ::_kiv::node::KivnTransferHandlers* handlers);
    // Serving side (sequence 0).
    static KivdTransferSessionOperationHandler* createInstanceAsSession(
        ::_kiv::proto::KivpSessionProperties* properties, ::_kiv::proto::KivpSessionHandler* sessionHandler,
        ::_kiv::driver::KivdStringConverter* converter, const ::_kiv::node::KivnResponderProperties& node);
    // Serving side over an established session; sequence 0 raises LuzoIllegalArgumentException.
    static KivdTransferSessionOperationHandler* createInstanceOverSession(
        uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
        ::_kiv::proto::KivpSessionHandler* sessionHandler, ::_kiv::driver::KivdStringConverter* converter,
        const ::_kiv::node::KivnResponderProperties& node);

    // The unique_ptr members release what they hold by themselves. The listener, handler and
    // message members that are raw pointers get no such release from the language, so their
    // lifetime has to be settled by whoever supplied them.
    ~KivdTransferSessionOperationHandler() override;

    // A test's seam between the area's check of a files-from list the client named on this side
    // and its opening, given the list's path: a test changes the name there. None by default.
    using FilesFromListCheckedHook = void (*)(const std::string& path);
    // The hook is static and so shared by every handler in the process, not set per operation. It
    // is a plain function pointer: a free function or a lambda without captures fits, and any
    // state it needs must live outside it. A test that sets it has to put it back, or later
    // transfers in the same process run it too.
    static void setFilesFromListCheckedHook(FilesFromListCheckedHook hook);

    // Never handed to another process: both raise KivInterProcessException.
    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter* filter) override;

    // The negotiation hooks; stage 1 for the welcome and the hello, 2 for the request and the response.
    void onNextMessage(::_kiv::proto::msg::KivpMessage* message, int stage) override;
    // The answer depends on the stage, because this operation has something to say in both of
    // them: the hello in stage 1, and the request or the response in stage 2.
    bool isNextMessageRequired(int stage) override;
    void onComplete(::_kiv::proto::msg::KivpMessage* message, int stage) override;
    void onCompleted(::_kiv::proto::msg::KivpMessage* message, int stage) override;
    void onFail(::_kiv::proto::msg::KivpMessage* message, int stage) override;
    void onFailed(::_kiv::proto::msg::KivpMessage* message, int stage) override;
    void onNotify(::_kiv::proto::msg::KivpMessage* message, int stage) override;
    // The hooks receive the base message type, while the private readers below take a hello,
    // request or response. The kind of message therefore has to be established before it is cast
    // and passed on; the stage alone does not do it, since stage 2 covers both request and
    // response.
    void onNotified(::_kiv::proto::msg::KivpMessage* message, int stage) override;
    // A handshake message that could not be filled or read: the operation fails with 0x9009 unless
    // it already has a reason. The operation's request or response (null for any other message)
    // carries that reason when outgoing and still counts as recorded, so that the result is
    // computed once and the operation ends not negotiated on both peers instead of running with
    // settings that were lost.
    void onMessageFailed(::_kiv::proto::msg::KivpMessage* message, bool outgoing);

// Generates a virtual getter that returns a copy, for flags and numbers. T is a macro argument, so
// a type with a comma in its template list would be split in two and needs an alias first, as
// FileFilterList is for the filters. Both macros are undefined after the last getter so that they
// do not leak into including files.
#define KIVDT_GET_(T, name, field) \
    virtual T name() const { return field; }
// Generates a getter that returns a reference to the member itself, sparing a copy of strings and
// lists. The reference dies with the handler and shows later assignments to the field, so a caller
// that outlives the handler must copy the value.
#define KIVDT_REF_(T, name, field) \
    virtual const T& name() const { return field; }

    // Tells the role, which is kept apart from the side: server_ is a field of its own, so neither
    // should be derived from the other.
    bool isInitiator() const override { return initiator_; }
    KIVDT_REF_(std::string, getDestination, destination_)
    virtual uint16_t getNumberOfSources() const { return static_cast<uint16_t>(sources_.size()); }
    // The index is 16 bits wide like the count, so it runs from 0. With three sources 0, 1 and 2
    // are valid, and at() throws std::out_of_range for 3 instead of reading past the vector.
    virtual const std::string& getSource(uint16_t index) const { return sources_.at(index); }
    KIVDT_GET_(bool, isSourceSupplyFinished, sourceSupplyFinished_)
    virtual bool hasNextSupplyingSource() const;
    // Ask hasNextSupplyingSource() first; that call is const and can be repeated. This one is not
    // const and returns the path by value, because it moves the supply on: the pending source is
    // given out first, then the paths of a list that came after it, so the order the user gave is
    // kept.
    virtual std::string getNextSuppliyingSource();
    // The three modes are stored as single bytes, copyMode_, overwriteMode_ and faultActionMode_,
    // and turned into their enum types on the way out. The private setters are the way in, so the
    // conversion between enum and byte stays in these pairs.
    virtual COPY_MODE_TYPE getCopyModeEnum() const;
    virtual OVERWRITE_MODE_TYPE getOverwriteModeEnum() const;
    virtual FAIL_ACTION_TYPE getFaultActionModeEnum() const;
    // Answers from the option word, whereas the getters that follow read the separate flags in
    // preserve_. The bit does not say which attributes are meant, and a set flag does not imply
    // the bit, so code that needs a particular attribute has to ask for that attribute.
    virtual bool isPreservePermission() const { return _hasOptions(OPT_PRESERVE_PERMISSION_); }
    KIVDT_GET_(bool, isPreservePermissionMode, preserve_.permissionMode)
    KIVDT_GET_(bool, isPreservePermissionOwnerGroup, preserve_.permissionOwnerGroup)
    KIVDT_GET_(bool, isPreservePermissionTimestamps, preserve_.permissionTimestamps)
    KIVDT_GET_(bool, isPreservePermissionWin32Attributes, preserve_.permissionWin32Attributes)
    KIVDT_GET_(bool, isPreservePermissionTimestampsNoDirectory, preserve_.permissionTimestampsNoDirectory)
    KIVDT_GET_(bool, isPreservePermissionTimestampsOnDirectoryExit, preserve_.permissionTimestampsOnDirectoryExit)
    KIVDT_GET_(bool, isPreserveExecutability, preserve_.executability)
    KIVDT_GET_(bool, isPreserveOwner, preserve_.owner)
    KIVDT_GET_(bool, isPreserveGroup, preserve_.group)
    KIVDT_GET_(bool, isPreserveModified, preserve_.modified)
    KIVDT_GET_(bool, isPreserveAccessed, preserve_.accessed)
    KIVDT_GET_(bool, isPreserveCreated, preserve_.created)
    KIVDT_GET_(bool, isPreserveByNames, preserve_.byNames)
    KIVDT_GET_(bool, isNotPreserveModifiedForDirectory, preserve_.notModifiedForDirectory)
    KIVDT_GET_(bool, isNotPreserveModifiedForLink, preserve_.notModifiedForLink)
    KIVDT_GET_(bool, isTryAccessedStayInProgress, preserve_.tryAccessedStayInProgress)
    virtual bool isCopyInRecursive() const { return _hasOptions(OPT_COPY_IN_RECURSIVE_); }
    virtual bool isAnyDirs() const { return _hasOptions(OPT_ANY_DIRS_); }
    virtual bool isUseRegularExpression() const { return _hasOptions(OPT_REGEX_); }
    virtual bool isVerifyPayload() const { return _hasOptions(OPT_VERIFY_PAYLOAD_); }
    // Copying, following and dereferencing the source are three separate bits, and nothing in
    // these getters makes them exclude one another. A caller that handles one of them has to
    // decide what holds when another is set as well.
    virtual bool isCopySymbolicLink() const { return _hasOptions(OPT_COPY_SYMBOLIC_LINK_); }
    virtual bool isFollowSymbolicLink() const { return _hasOptions(OPT_FOLLOW_SYMBOLIC_LINK_); }
    virtual bool isDereferenceSource() const { return _hasOptions(OPT_DEREFERENCE_SOURCE_); }
    virtual bool isNoCopyEmptyFile() const { return _hasOptions(OPT_NO_COPY_EMPTY_FILE_); }
    virtual bool isNoCopyEmptyDirectory() const { return _hasOptions(OPT_NO_COPY_EMPTY_DIRECTORY_); }
    virtual bool isNoCopyFileStartInDot() const { return _hasOptions(OPT_NO_COPY_FILE_START_IN_DOT_); }
    virtual bool isNoCopyDirectoryStartInDot() const { return _hasOptions(OPT_NO_COPY_DIRECTORY_START_IN_DOT_); }
    // The sense is negative: true means that the option against dead links is on. The same goes
    // for the isNoCopy getters above, so an unset bit stands for the less restrictive behaviour.
    virtual bool getNoDeadSymbolicLink() const { return _hasOptions(OPT_NO_DEAD_SYMBOLIC_LINK_); }
    virtual bool isCopyHidden() const { return _hasOptions(OPT_COPY_HIDDEN_); }
    virtual bool isCheckArchive() const { return _hasOptions(OPT_CHECK_ARCHIVE_); }
    virtual bool isPreserveWin32ReadOnly() const { return _hasOptions(OPT_PRESERVE_WIN32_READ_ONLY_); }
    // Only the fact of resuming is a bit. The path of the resume information and the two settings
    // for checking and amount are fields, and their getters return a value whether or not this is
    // true.
    virtual bool isResuming() const { return _hasOptions(OPT_RESUMING_); }
    KIVDT_REF_(std::string, getResumingInfoPath, resumingInfoPath_)
    KIVDT_GET_(bool, getIntegrityCheckOnResume, integrityCheckOnResume_)
    KIVDT_GET_(bool, getFixCurrentAmountOnResume, fixCurrentAmountOnResume_)
    virtual bool isNoSessionIO() const { return _hasOptions(OPT_NO_SESSION_IO_); }
    virtual bool getNoContentTransmission() const { return _hasOptions(OPT_NO_CONTENT_TRANSMISSION_); }
    virtual bool getAheadListing() const { return _hasOptions(OPT_AHEAD_LISTING_); }
    virtual bool isSkipSupplier() const;
    // The one setting that can be changed from outside after construction; the others are set by
    // the constructors and the negotiation. Its getter is declared out of line beside it, so a
    // change to how the choice is stored has to be made in both.
    virtual void setAtomicLikeSavingOverwriteTemporaryFile(bool on);
    virtual bool isAtomicLikeSavingOverwriteTemporaryFile() const;
    KIVDT_GET_(bool, isSourceAppendable, sourceAppendable_)
    KIVDT_GET_(bool, isIgnoreErrorsOfModificationOnFileAttributes, ignoreErrorsOfModificationOnFileAttributes_)
    virtual bool isUseProperCopyAndSync() const { return _hasOptions(OPT_PROPER_COPY_AND_SYNC_); }
    // The getter before this one reports the bit in the option word. The private
    // _useProperCopyAndSync() is a separate question asked inside the class, so the two should not
    // be swapped for each other.
    KIVDT_GET_(bool, isNoDirectoryCreationBySourceDirectoryName, noDirectoryCreationBySourceDirectoryName_)
    KIVDT_GET_(bool, getSkipKivFile, skipKivFile_)
    virtual bool isNotifyAckSeq() const { return _hasOptions(OPT_NOTIFY_ACK_SEQ_); }
    virtual bool getNotifyFstatOnFin() const { return _hasOptions(OPT_NOTIFY_FSTAT_ON_FIN_); }
    // Returns one size although three are kept: requested, answered and negotiated. A transfer
    // should take its size from here and not pick one of the fields itself.
    virtual uint64_t getBufferSize() const;
    KIVDT_REF_(std::string, getPatternDirs, patternDirs_)
    KIVDT_GET_(bool, isUsingModePlus, mode_.usingPlus)
    KIVDT_GET_(bool, isUsingModeMinus, mode_.usingMinus)
    KIVDT_GET_(bool, isUsingModeDirectoryPlus, mode_.usingDirectoryPlus)
    KIVDT_GET_(bool, isUsingModeDirectoryMinus, mode_.usingDirectoryMinus)
    KIVDT_GET_(uint32_t, getModePlus, mode_.plus)
    KIVDT_GET_(uint32_t, getModeMinus, mode_.minus)
    KIVDT_GET_(uint32_t, getModeDirectoryPlus, mode_.directoryPlus)
    KIVDT_GET_(uint32_t, getModeDirectoryMinus, mode_.directoryMinus)
    KIVDT_REF_(::_kiv::util::KivuUnixModeModifierList, getModeModifiers, modeModifiers_)
    KIVDT_GET_(bool, isUsingOwnerNumber, owner_.usingOwnerNumber)
    KIVDT_GET_(bool, isUsingGroupNumber, owner_.usingGroupNumber)
    KIVDT_GET_(bool, isUsingOwnerName, owner_.usingOwnerName)
    KIVDT_GET_(bool, isUsingGroupName, owner_.usingGroupName)
    KIVDT_GET_(uint32_t, getOwnerNumber, owner_.ownerNumber)
    KIVDT_GET_(uint32_t, getGroupNumber, owner_.groupNumber)
    KIVDT_REF_(std::string, getOwnerName, owner_.ownerName)
    KIVDT_REF_(std::string, getGroupName, owner_.groupName)
    virtual const ::_kiv::util::KivuUnixOwnerMapList& getUsermaps() const;
    // This list and the user map list are held by unique_ptr but returned by reference, so a list
    // must exist before the call. The _assertUsermaps() and _assertGroupmaps() pair belongs to
    // that condition; a null pointer has nothing to refer to.
    virtual const ::_kiv::util::KivuUnixGroupMapList& getGroupmaps() const;
    KIVDT_REF_(std::string, getCopyAs, copyAs_)
    KIVDT_GET_(int64_t, getBwLimit, bwLimit_)
    KIVDT_GET_(bool, isUseFileFilterHandler, useFileFilterHandler_)
    KIVDT_GET_(bool, useExchangedAtomicLikeSaving, exchangedSaving_.use)
    KIVDT_REF_(std::string, getExchangedAtomicLikeSavingPrefix, exchangedSaving_.values.prefix)
    KIVDT_REF_(std::string, getExchangedAtomicLikeSavingSuffix, exchangedSaving_.values.suffix)
    KIVDT_GET_(uint16_t, getExchangedAtomicLikeSavingRandomPrefixLength, exchangedSaving_.values.randomPrefixLength)
    KIVDT_GET_(uint16_t, getExchangedAtomicLikeSavingRandomSuffixLength, exchangedSaving_.values.randomSuffixLength)
    KIVDT_REF_(std::string, getExchangedAtomicLikeSavingTemporaryDirectory, exchangedSaving_.values.temporaryDirectory)
    KIVDT_REF_(std::string, getExchangedAtomicLikeSavingPartialDirectory, exchangedSaving_.values.partialDirectory)
    KIVDT_GET_(int64_t, getExchangedAtomicLikeSavingThreshold, exchangedSaving_.values.threshold)
    KIVDT_GET_(bool, getExchangedAtomicLikeSavingKeepOnAbort, exchangedSaving_.values.keepOnAbort)
    KIVDT_GET_(bool, getExchangedAtomicLikeSavingKeepOnPartialDirectory, exchangedSaving_.values.keepOnPartialDirectory)
    KIVDT_GET_(bool, isSyncEx, syncEx_)
    KIVDT_GET_(bool, isSyncExRsyncCompatible, syncExRsyncCompatible_)
    KIVDT_GET_(bool, isSyncExRsyncCompatible2, syncExRsyncCompatible2_)
    KIVDT_REF_(std::string, getSyncExRsyncCompatibleLogOutFormat, syncExRsyncCompatibleLogOutFormat_)
    KIVDT_GET_(bool, isSyncExIncludeModifiedNewer, cmp_.includeModifiedNewer)
    KIVDT_GET_(bool, isSyncExIncludeModifiedIdent, cmp_.includeModifiedIdent)
    KIVDT_GET_(bool, isSyncExIncludeModifiedOlder, cmp_.includeModifiedOlder)
    KIVDT_GET_(bool, isSyncExIncludeSizeIdent, cmp_.includeSizeIdent)
    KIVDT_GET_(bool, isSyncExIncludeSizeDifferent, cmp_.includeSizeDifferent)
    KIVDT_GET_(bool, isSyncExAndIncludes, cmp_.andIncludes)
    KIVDT_GET_(bool, isSyncExExcludeModifiedSizeIdent, cmp_.excludeModifiedSizeIdent)
    KIVDT_GET_(bool, isSyncExExcludeModifiedNewer, cmp_.excludeModifiedNewer)
    KIVDT_GET_(bool, isSyncExExcludeModifiedIdent, cmp_.excludeModifiedIdent)
    KIVDT_GET_(bool, isSyncExExcludeModifiedOlder, cmp_.excludeModifiedOlder)
    KIVDT_GET_(bool, isSyncExExcludeSizeDifferent, cmp_.excludeSizeDifferent)
    KIVDT_GET_(bool, isSyncExExcludeSizeIdent, cmp_.excludeSizeIdent)
    KIVDT_GET_(bool, isSyncExExcludeModifiedNewerAndSizeDifferent, cmp_.excludeModifiedNewerAndSizeDifferent)
    KIVDT_GET_(bool, isSyncExExcludeModifiedIdentAndSizeDifferent, cmp_.excludeModifiedIdentAndSizeDifferent)
    KIVDT_GET_(bool, isSyncExExcludeModifiedOlderAndSizeDifferent, cmp_.excludeModifiedOlderAndSizeDifferent)
    KIVDT_GET_(bool, isSyncExExcludeModifiedNewerAndSizeIdent, cmp_.excludeModifiedNewerAndSizeIdent)
    KIVDT_GET_(bool, isSyncExExcludeModifiedIdentAndSizeIdent, cmp_.excludeModifiedIdentAndSizeIdent)
    KIVDT_GET_(bool, isSyncExExcludeModifiedOlderAndSizeIdent, cmp_.excludeModifiedOlderAndSizeIdent)
    KIVDT_GET_(bool, isSyncExUseChecksum, cmp_.useChecksum)
    KIVDT_GET_(int32_t, getSyncExModifyWindow, cmp_.modifyWindow)
    KIVDT_GET_(int64_t, getSyncExMinimumFileSize, cmp_.minimumFileSize)
    KIVDT_GET_(int64_t, getSyncExMaximumFileSize, cmp_.maximumFileSize)
    KIVDT_GET_(bool, isSyncExIgnoreNew, strategy_.ignoreNew)
    KIVDT_GET_(bool, isSyncExIgnoreExisting, strategy_.ignoreExisting)
    KIVDT_GET_(bool, isSyncExDeleteExtraneousFromDestination, strategy_.deleteExtraneous)
    KIVDT_GET_(bool, isSyncExDeleteDuring, strategy_.deleteDuring)
    KIVDT_GET_(bool, isSyncExDeleteBefore, strategy_.deleteBefore)
    KIVDT_GET_(bool, isSyncExDeleteDelay, strategy_.deleteDelay)
    KIVDT_GET_(bool, isSyncExDeleteAfter, strategy_.deleteAfter)
    KIVDT_GET_(bool, isSyncExDeleteExcluded, strategy_.deleteExcluded)
    KIVDT_GET_(bool, isSyncExIgnoreErrors, strategy_.ignoreErrors)
    KIVDT_GET_(bool, isSyncExForceDeleteDir, strategy_.forceDeleteDirectory)
    KIVDT_GET_(bool, isSyncExRemoveSourceFiles, strategy_.removeSourceFiles)
    KIVDT_GET_(bool, isSyncExDeleteMissingArgs, strategy_.deleteMissingArgs)
    KIVDT_REF_(FileFilterList, getSyncExFileFilterList, filters_)
    KIVDT_GET_(bool, isSyncExSafeLinks, links_.safeLinks)
    KIVDT_GET_(bool, isSyncExDevices, links_.devices)
    KIVDT_GET_(bool, isSyncExSpecials, links_.specials)
    KIVDT_GET_(bool, isSyncExIgnoreMissingArgs, links_.ignoreMissingArgs)
    KIVDT_GET_(bool, isSyncExEnsureDestPath, links_.ensureDestPath)
    KIVDT_GET_(bool, isSyncExSuper, links_.super)
    KIVDT_GET_(bool, isSyncExNoSuper, links_.noSuper)
    KIVDT_GET_(bool, isSyncExFrom0, links_.from0)
    KIVDT_GET_(bool, isSyncExDirsNoRecursive, links_.dirsNoRecursive)
    KIVDT_GET_(bool, isSyncExRelative, links_.relative)
    KIVDT_GET_(bool, isSyncExNoImpliedDirs, links_.noImpliedDirs)
    KIVDT_REF_(std::string, getSyncExFilesFromSourceDirectory, filesFromSourceDirectory_)
    KIVDT_REF_(std::string, getSyncExFilesFrom, filesFrom_)
    KIVDT_GET_(int32_t, getSyncExNumberOfMaximumDeletion, maximumDeletions_)
    KIVDT_GET_(bool, isSyncExBackup, backup_)
    KIVDT_REF_(std::string, getSyncExBackupDirectory, backupDirectory_)
    KIVDT_REF_(std::string, getSyncExBackupSuffix, backupSuffix_)
    KIVDT_GET_(bool, isSyncExInplace, write_.inplace)
    KIVDT_GET_(bool, isSyncExPartial, write_.partial)
    KIVDT_GET_(bool, isSyncExWholeFile, write_.wholeFile)
    KIVDT_GET_(bool, isSyncExDelayUpdates, write_.delayUpdates)
    KIVDT_GET_(bool, isSyncExPreallocate, write_.preallocate)
    KIVDT_GET_(bool, isSyncExWriteDevice, write_.writeDevice)
    KIVDT_GET_(bool, isSyncExSparse, write_.sparse)
    KIVDT_GET_(bool, isSyncExMakeFilelinks, write_.makeFilelinks)
    KIVDT_GET_(bool, isSyncExMakeDirlinks, write_.makeDirlinks)
    KIVDT_GET_(bool, isSyncExCopyUnsafeLinks, write_.copyUnsafeLinks)
    KIVDT_GET_(bool, isSyncExKeepDirlinks, write_.keepDirlinks)
    // Nothing in the system sets it.
    virtual bool isSyncExDestinationEnsureOnly() const { return false; }
    // A number and not a flag, so a value above 1 reaches the caller unchanged. Testing it as a
    // boolean loses the difference between 1 and 2.
    KIVDT_GET_(uint8_t, getSyncExOneFileSystem, oneFileSystem_)
    KIVDT_GET_(bool, getFileIOExtensionDirect, fileIO_.direct)
    KIVDT_GET_(bool, getFileIOExtensionAsyncLinux, fileIO_.async)
    KIVDT_GET_(bool, getFileIOExtensionWorksOnLocal, fileIO_.worksOnLocal)
    KIVDT_GET_(bool, getFileIOExtensionWorksOnRemote, fileIO_.worksOnRemote)
    KIVDT_GET_(bool, getFileIOExtensionWorksInDynamic, fileIO_.worksInDynamic)
    KIVDT_GET_(uint32_t, getFileIOExtensionLocalAlignment, fileIO_.localAlignment)
    KIVDT_GET_(uint32_t, getFileIOExtensionRemoteAlignment, fileIO_.remoteAlignment)
    KIVDT_GET_(int64_t, getFileIOExtensionAlignmentIOThreshold, fileIO_.alignmentIOThreshold)
    KIVDT_GET_(int32_t, getFileIOExtensionAsyncMaxEvents, fileIO_.asyncMaxEvents)
    KIVDT_GET_(int32_t, getFileIOExtensionAsyncMaxGetEvents, fileIO_.asyncMaxGetEvents)
    KIVDT_GET_(int64_t, getFileIOExtensionAsyncGetEventsTimeout, fileIO_.asyncGetEventsTimeout)
    KIVDT_GET_(uint32_t, getFileIOExtensionPreAllocation, fileIO_.preAllocation)
    KIVDT_GET_(uint64_t, getFileIOExtensionPreAllocationLength, fileIO_.preAllocationLength)
    KIVDT_GET_(int32_t, getFileIOExtensionAlignedMalloc, fileIO_.alignedMalloc)
    KIVDT_GET_(bool, getFileIOExtensionReuseMemoryAligned, fileIO_.reuseMemoryAligned)
    virtual AHEAD_LIST_EXT_TYPE getAheadListingExtensionType() const;
    // Meaningful together with the extension type next to it. Whether listing ahead is wanted at
    // all is a separate matter, told by the option bit behind getAheadListing().
    KIVDT_GET_(uint64_t, getAheadListingExtensionSize, aheadListExtSize_)
    KIVDT_GET_(bool, getNoApplicationIOKeepRead, noAppIOKeepRead_)
    KIVDT_GET_(bool, getNoApplicationIOKeepWrite, noAppIOKeepWrite_)
    KIVDT_GET_(bool, getNoApplicationIOKeepMemalign, noAppIOKeepMemalign_)
    KIVDT_GET_(uint32_t, getProgressSpeedAllowShortTime, progressSpeedAllowShortTime_)

#undef KIVDT_GET_
#undef KIVDT_REF_

    bool isPrivileged() const;

    ::_kiv::node::KivnTransferInitiatorEventListener* getInitiatorEventListener() const;
    ::_kiv::node::KivnTransferResponderEventListener* getResponderEventListener() const;
    ::_kiv::node::KivnTransferListeners::InitiatorOutputListener* getInitiatorOutputListener() const;
    ::_kiv::node::KivnTransferListeners::ResponderOutputListener* getResponderOutputListener() const;
    ::_kiv::node::KivnTransferHandlers::OverwriteHandler* getInitiatorOverwriteConfirmationEventHandler() const;
    ::_kiv::node::KivnTransferHandlers::OverwriteHandler* getResponderOverwriteConfirmationEventHandler() const;
    ::_kiv::node::KivnTransferHandlers::FileFilterHandler* getInitiatorTransferFileFilterEventHandler() const;
    ::_kiv::node::KivnTransferHandlers::FileFilterHandler* getResponderTransferFileFilterEventHandler() const;
    ::_kiv::node::KivnTransferHandlers::OutputParser* getOutputParser() const;

    // The serving side's own listener bundle, which the handler owns from then on.
    void setupEventListeners();

    // Fix current amount on resume as the node properties ask for it.
    static bool _getFixCurrentAmountOnResume(const Node& node);

private:
    // One shape for two uses: savingToSend_ holds the values meant for the peer, and
    // ExchangedSaving wraps the values the getters report. Sharing the type keeps both sets in
    // step when a field is added.
    struct AtomicLikeSaving {
        std::string prefix;
        std::string suffix;
        // A length in 16 bits, from 0 to 65535, and separate for prefix and suffix, so random text
        // can be asked for at either end or at both. The fixed texts above are independent of it.
        uint16_t randomPrefixLength = 0;
        uint16_t randomSuffixLength = 0;
        std::string temporaryDirectory;
        std::string partialDirectory;
        int64_t threshold = 0;
        bool keepOnAbort = false;
        bool keepOnPartialDirectory = false;
    };
    // Couples the values with a flag that says whether they apply. The getters return the values
    // without looking at the flag, so a reader must ask useExchangedAtomicLikeSaving() first;
    // otherwise it may act on the defaults, empty names and a threshold of 0.
    struct ExchangedSaving {
        bool use = false;
        AtomicLikeSaving values;
    };
    // The fine-grained half of attribute preservation; the coarse half is the bit
    // OPT_PRESERVE_PERMISSION_. The fields whose names start with "permission" and the single ones
    // such as owner, group and modified are distinct, so setting permissionOwnerGroup does not set
    // owner or group.
    struct Preserve {
        bool permissionMode = false;
        bool permissionOwnerGroup = false;
        bool permissionTimestamps = false;
        bool permissionWin32Attributes = false;
        bool permissionTimestampsNoDirectory = false;
        bool permissionTimestampsOnDirectoryExit = false;
        bool executability = false;
        bool owner = false;
        bool group = false;
        bool modified = false;
        bool accessed = false;
        bool created = false;
        bool byNames = false;
        // This flag and the next are negative: they take directories or links out of what modified
        // asks for. Their default, false, leaves modified without an exception.
        bool notModifiedForDirectory = false;
        bool notModifiedForLink = false;
        bool tryAccessedStayInProgress = false;
    };
    // Each mask has its own "using" flag because 0 is a possible mask. With usingMinus true and
    // minus 0 a mask was given that names no bits; with usingMinus false none was given. Testing
    // the mask alone would merge the two cases. Directories have their own pair, so they can be
    // treated differently from files.
    struct Modes {
        bool usingPlus = false;
        bool usingMinus = false;
        bool usingDirectoryPlus = false;
        bool usingDirectoryMinus = false;
        uint32_t plus = 0;
        uint32_t minus = 0;
        uint32_t directoryPlus = 0;
        uint32_t directoryMinus = 0;
    };
    // The flags are needed because the numbers cannot say "not given": 0 is the default here and
    // also root's number on Unix. Owner and group are independent, and each may come as a number
    // or as a name, so a reader checks the flag of the form it is about to use.
    struct Owners {
        bool usingOwnerNumber = false;
        bool usingGroupNumber = false;
        bool usingOwnerName = false;
        bool usingGroupName = false;
        uint32_t ownerNumber = 0;
        uint32_t groupNumber = 0;
        std::string ownerName;
        std::string groupName;
    };
    // Conditions that decide from time, size and checksum whether a file takes part. Includes and
    // excludes are separate flags and not one tri-state, so both sides can speak about the same
    // file, and all of them start out false.
    struct Comparison {
        bool includeModifiedNewer = false;
        bool includeModifiedIdent = false;
        bool includeModifiedOlder = false;
        bool includeSizeIdent = false;
        bool includeSizeDifferent = false;
        // Says how the include flags join. With includeModifiedNewer and includeSizeDifferent both
        // set, a file that is newer but of equal size meets one of the two, so joining them by
        // "and" or by "or" gives opposite answers.
        bool andIncludes = false;
        bool excludeModifiedSizeIdent = false;
        bool excludeModifiedNewer = false;
        bool excludeModifiedIdent = false;
        bool excludeModifiedOlder = false;
        bool excludeSizeDifferent = false;
        bool excludeSizeIdent = false;
        // The six combined flags cover newer, identical and older time, each with different and
        // with identical size. They are not the same as two single flags: excluding "newer" and
        // excluding "size different" separately hits a newer file of equal size, which the
        // combined flag does not describe.
        bool excludeModifiedNewerAndSizeDifferent = false;
        bool excludeModifiedIdentAndSizeDifferent = false;
        bool excludeModifiedOlderAndSizeDifferent = false;
        bool excludeModifiedNewerAndSizeIdent = false;
        // Not the same field as excludeModifiedSizeIdent above, in spite of the similar name. Each
        // has its own getter, so keep them apart when copying or sending the struct.
        bool excludeModifiedIdentAndSizeIdent = false;
        bool excludeModifiedOlderAndSizeIdent = false;
        bool useChecksum = false;
        int32_t modifyWindow = 0;
        int64_t minimumFileSize = 0;
        int64_t maximumFileSize = 0;
    };
    // What is done with files once they are compared: which are skipped, which are deleted and
    // when. These settings can remove data, and their defaults are all false, so a struct that was
    // never filled asks for no deletion.
    struct Strategy {
        bool ignoreNew = false;
        bool ignoreExisting = false;
        bool deleteExtraneous = false;
        // The moment of deletion is spread over four flags, during, before, delay and after, and
        // the struct does not keep them exclusive. Code that sets one has to see to the others,
        // and code that reads them has to settle an order of precedence.
        bool deleteDuring = false;
        bool deleteBefore = false;
        bool deleteDelay = false;
        bool deleteAfter = false;
        bool deleteExcluded = false;
        bool forceDeleteDirectory = false;
        bool ignoreErrors = false;
        // Concerns the source, while the delete flags above concern the destination, so it matters
        // to the sending half of the transfer.
        bool removeSourceFiles = false;
        bool deleteMissingArgs = false;
    };
    // Broader than its name: besides link handling it carries devices, special files, missing
    // arguments, privileges and how the path list is treated. Look here as well as in Strategy for
    // missing arguments, since ignoreMissingArgs is here and deleteMissingArgs is there.
    struct Links {
        bool safeLinks = false;
        bool devices = false;
        bool specials = false;
        bool ignoreMissingArgs = false;
        bool ensureDestPath = false;
        // This flag and noSuper together give three states: forced on, forced off, and neither,
        // which is the default. A false value here alone does not mean that the user turned it
        // off.
        bool super = false;
        bool noSuper = false;
        bool from0 = false;
        bool dirsNoRecursive = false;
        bool relative = false;
        bool noImpliedDirs = false;
    };
    // How the destination file is written. The flags are independent booleans, so combinations
    // that contradict each other, such as inplace with delayUpdates, can be represented and are
    // not ruled out by the struct.
    struct Writes {
        bool inplace = false;
        bool partial = false;
        bool wholeFile = false;
        bool delayUpdates = false;
        bool preallocate = false;
        bool writeDevice = false;
        bool sparse = false;
        // From here on the flags are about links although they sit among the write settings. A
        // change to link behaviour has to take in these, the flags in Links and the symbolic link
        // bits of the option word.
        bool makeFilelinks = false;
        bool makeDirlinks = false;
        bool copyUnsafeLinks = false;
        bool keepDirlinks = false;
    };
    // Settings of the special file access, direct and asynchronous, for both ends at once. The
    // worksOnLocal and worksOnRemote flags say where they apply, so a half of the transfer should
    // check the one for its end before using the rest.
    struct FileIO {
        bool direct = false;
        bool async = false;
        bool worksOnLocal = false;
        bool worksOnRemote = false;
        bool worksInDynamic = false;
        // Kept separately for the two ends because they may lie on different storage. Direct I/O
        // generally needs the buffer address, the file offset and the length to be multiples of
        // the device's alignment: with 4096, an offset of 8192 fits and 6000 does not.
        uint32_t localAlignment = 0;
        uint32_t remoteAlignment = 0;
        int64_t alignmentIOThreshold = 0;
        int32_t asyncMaxEvents = 0;
        int32_t asyncMaxGetEvents = 0;
        int64_t asyncGetEventsTimeout = 0;
        uint32_t preAllocation = 0;
        uint64_t preAllocationLength = 0;
        int32_t alignedMalloc = 0;
        bool reuseMemoryAligned = false;
    };

    // Client (or a serving half with transfer node properties).
    KivdTransferSessionOperationHandler(uint16_t sequence, bool server, ::_kiv::proto::KivpSessionProperties* properties,
                                        ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                        ::_kiv::driver::KivdStringConverter* converter, const Node& node,
                                        ::_kiv::node::KivnTransferListeners* listeners,
                                        ::_kiv::node::KivnTransferHandlers* handlers);
    // Serving side.
    KivdTransferSessionOperationHandler(uint16_t sequence, ::_kiv::proto::KivpSessionProperties* properties,
                                        ::_kiv::proto::KivpSessionHandler* sessionHandler,
                                        ::_kiv::driver::KivdStringConverter* converter,
                                        const ::_kiv::node::KivnResponderProperties& node);

    void _destruct();
    // Takes the calling line so that a failure can be traced to the place that asked. It is needed
    // because node_ is a pointer that the serving side's constructor has no node for.
    void _checkNodeProps(int line) const;
    // The parameter is the enum but the field behind it is one byte, so a new mode has to have a
    // value from 0 to 255.
    void _setCopyModeEnum(COPY_MODE_TYPE mode);
    void _setOverwriteModeEnum(OVERWRITE_MODE_TYPE mode);
    void _setFaultActionModeEnum(FAIL_ACTION_TYPE mode);
    void _setResumingInfoPath(const std::string& path) { resumingInfoPath_ = path; }
    bool _useBufferSizeRequested() const { return hasSequence() && requestedBufferSize_ != 0; }
    bool _useBufferSize() const { return hasSequence() && negotiatedBufferSize_ != 0; }
    // The private questions here and below are const: they judge the settings as they stand and
    // can be asked again, but the answer may change while the negotiation is still filling the
    // fields.
    bool _useProperCopyAndSync() const;
    bool _useFileFilterHandler() const;
    bool _supportsSyncExOptions() const;
    void _assertUsermaps() const;
    void _assertGroupmaps() const;

    // Texts in and out of the transfer encoding.
    std::string _invert(uint16_t length, const uint8_t* bytes) const;
    // Gives the converted text to a callback instead of returning it, so a setter that takes bytes
    // and a length can be passed straight in. The setter should be done with the text when it
    // returns. The body is not in this header, so the template can be used only where its
    // definition is visible.
    template <class Setter>
    void _withConverted(const std::string& text, Setter setter) const;

    // Hello: carried with the session's own negotiation.
    void _onNextHello(::_kiv::proto::msg::KivpHelloMessage* hello);
    // The reading counterpart of _onNextHello(). What one writes the other has to read in the same
    // way, so a change to the hello touches both.
    void _helloOnNotified(::_kiv::proto::msg::KivpHelloMessage* hello);
    // The welcome is only read here; there is no routine that fills one. Its parameter is the
    // general message type, unlike those of the hello, request and response routines.
    void _welcomeOnNotified(::_kiv::proto::msg::KivpMessage* welcome);
    void _enableValidateDocumentPointInCanonicalOnServer();

    // Request, client.
    void _onNextRequest(::_kiv::proto::msg::KivpRequestMessage* request);
    // The sources and the files-from list are handled in steps of their own that answer with a
    // bool, so _onNextRequest() can learn their outcome before it goes on with the remaining
    // settings.
    bool _onNextRequestSources(::_kiv::proto::msg::KivpRequestMessage* request);
    bool _onNextRequestFilesFrom(::_kiv::proto::msg::KivpRequestMessage* request);
    // A template so that the same path writing serves more than one message class. The starting
    // position is a parameter, which lets a caller leave out the sources before it.
    template <class Message>
    bool _writeSourcePaths(Message* message, size_t from);
    // For a list on the client's own disk. The list the client names on the serving side goes
    // through _readRemoteFilesFromList() instead, because that one has to stay beneath the
    // document areas and must answer with a reason.
    void _readFilesFromList(const std::string& path, const char* debugFormat);
    // Every path of the list, in order, as a source.
    void _takeSourcesOf(KivdTransferFilesFromFile& list, const char* debugFormat);
    // The serving side's own list named by the client: opened once, beneath the document areas;
    // 0, or the refusal's reason (noted for the client's failure line).
    uint16_t _readRemoteFilesFromList(const std::string& path, const std::string& named);
    void _onNextRequestDetermineUseProperCopyAndSyncExhangeInfo();
    void _onNextRequestSetupSyncExOptions(::_kiv::proto::msg::KivpRequestMessage* request);
    // A const question with a yes or no answer; acting on it is left to the caller.
    bool _dropsDecidingSettings() const;
    // The mode settings are validated on both peers, here before they leave and in
    // _validateModesReceived() after they arrive. The receiver cannot rely on the sender's check,
    // since the values reach it from outside, so a new rule for modes belongs in both.
    void _validateModesSent();

    // Request, serving side.
    void _requestOnNotified(::_kiv::proto::msg::KivpRequestMessage* request);
    // The serving side's counterpart of _onNextRequestFilesFrom(), which answers with a bool so
    // that its caller can stop when the list cannot be used.
    bool _requestOnNotifiedFilesFrom(::_kiv::proto::msg::KivpRequestMessage* request);
    void _requestOnNotifiedLoadSyncExOptions(::_kiv::proto::msg::KivpRequestMessage* request);
    // Takes the whole request, as its caller's other loading step does, and writes into the
    // handler's fields. An option that gains a field has to be loaded on this path as well as
    // written by _onNextRequestSetupSyncExOptions(), or the serving side keeps the field's
    // default.
    void _loadSyncExElement(::_kiv::proto::msg::KivpRequestMessage* request);
    void _validateModesReceived();

    // Response, serving side, and the client's reading of it.
    void _onNextResponse(::_kiv::proto::msg::KivpResponseMessage* response);
    // The response has its own step for these options, separate from the request's, because the
    // serving side's answer is what the client reads back and then works with.
    void _onNextResponseSetupSyncExOptions(::_kiv::proto::msg::KivpResponseMessage* response);
    void _onResponseCompleted(::_kiv::proto::msg::KivpResponseMessage* response);
    void _responseOnNotified(::_kiv::proto::msg::KivpResponseMessage* response);
    void _onRequestCompleted(::_kiv::proto::msg::KivpRequestMessage* request);
    // Needs both messages, since the result depends on what was asked and what was answered.
    // Request and response finish at different moments, so each end calls in and the result can be
    // reached only when the second of them has been recorded. It must be computed once, so a
    // failed message has to count as recorded too.
    void _onTrialForNegotiated(::_kiv::proto::msg::KivpRequestMessage* request,
                               ::_kiv::proto::msg::KivpResponseMessage* response);

    // Checks of the serving side.
    std::string _makeDestination() const;
    // Builds the path and does not decide whether it may be used; that is the work of
    // _acquirePath(). The flag narrows what the path is resolved against to the working directory.
    std::string _makePath(const std::string& path, bool workingDirectoryOnly) const;
    // Returns 0 when the path can be used with the given access, otherwise the reason to refuse.
    // The last argument only names the path's role for messages and has no part in the decision.
    uint16_t _acquirePath(const std::string& path, int32_t access, const char* what) const;
    uint16_t _acquireRequestedPaths() const;
    // Whether the destination exists and is a directory; on the sending side, as the client said of
    // its given path.
    void _destinationKind(bool& exists, bool& directory) const;
    // A source operand that is a link the run sends as it is, never followed.
    bool _travelsAsLink(const std::string& source, const ::_kiv::_rt::KivFile& file) const;
    // From here the checks share one convention: 0 lets the request go on and any other value is
    // the reason to record. They are const and leave the recording to the caller, so they can be
    // chained, with the first nonzero result ending the chain.
    uint16_t _destinationExists() const;
    uint16_t _validateDestinationAndSources() const;
    // True on the sending side when a files-from list named no path.
    bool _isEmptyFilesFromList() const;
    uint16_t _refuseUnreachablePath() const;
    // This and the next two look at the shape of the request and not at access rights. One source
    // directory without recursion is refused, so is a directory aimed at an existing
    // non-directory, and so are several sources whose destination is not a directory: two files
    // cannot both become the single file "out".
    uint16_t _validateSingleSourceDirectoryWithoutRecursiveError() const;
    uint16_t _validateSingleSourceDirectoryToNonDirectoryError() const;
    uint16_t _validateMultipleSourceNotToDirectoryError() const;
    ::_kiv::_rt::KivFile* _createSourceFile(const std::string& source) const;
    // Turns an exception met during a check into a log line, with the line where it was caught.
    // The check itself still has to return a reason, because this returns nothing.
    void _logCheckFailure(const ::luzo::_rt::LuzoException& e, int line) const;
    bool _validateExchange() const;

    // The inline getters read their fields without taking this mutex. The settings therefore have
    // to be settled before the transfer's threads start to read them.
    std::mutex handlerMutex_;
    ::_kiv::node::KivnTransferListeners* listeners_ = nullptr;
    // Members are destroyed in reverse order of declaration, so the two listeners below go first
    // and this bundle after them. The bundle must not use either of them while it is being
    // destroyed. listeners_ is a plain pointer and keeps nothing alive.
    std::unique_ptr<::_kiv::node::KivnTransferListeners> ownListeners_;
    std::unique_ptr<::_kiv::node::KivnTransferInitiatorEventListener> ownInitiatorListener_;
    std::unique_ptr<::_kiv::node::KivnTransferResponderEventListener> ownResponderListener_;
    ::_kiv::node::KivnTransferHandlers* handlers_ = nullptr;
    // 0 for the operation that comes with the session itself; the factories for an established
    // session refuse 0, so there it is always nonzero.
    uint16_t sequence_ = 0;
    bool server_ = false;
    // Stored apart from server_, because being the serving process and being the initiating end of
    // the operation are two questions.
    bool initiator_ = false;
    ::_kiv::proto::msg::KivpRequestMessage* recordedRequest_ = nullptr;
    ::_kiv::proto::msg::KivpResponseMessage* recordedResponse_ = nullptr;
    ::_kiv::proto::msg::KivpMessage* produced_ = nullptr;
    ::_kiv::proto::msg::KivpMessage* failedMessage_ = nullptr;
    // Filled only where the constructor was given transfer node properties. The serving side's
    // constructor receives responder properties instead, so code that reads this pointer has to
    // check it first.
    std::unique_ptr<Node> node_;
    std::string destination_;
    // In the order given, which getSource() exposes by position. Paths read from a list are added
    // here in the list's order, so reordering the vector would change what an index means.
    std::vector<std::string> sources_;
    // False while more sources may still be supplied. An empty supply at one moment does not mean
    // the end; this flag tells the two apart.
    bool sourceSupplyFinished_ = false;
    std::string pendingSource_;
    // Paths of a list that followed the pending source; handed out after it.
    std::vector<std::string> unsentSources_;
    // Stored as bytes, with 0 as the value before any mode is set. Read them through the enum
    // getters so that the meaning of the byte stays in one place.
    uint8_t copyMode_ = 0;
    uint8_t overwriteMode_ = 0;
    uint8_t faultActionMode_ = 0;
    std::string resumingInfoPath_;
    bool pathsGiven_ = false;
    bool sourceAppendable_ = false;
    bool ensureDestinationInFileTransfer_ = false;
    bool ignoreErrorsOfModificationOnFileAttributes_ = false;
    bool noDirectoryCreationBySourceDirectoryName_ = false;
    bool skipKivFile_ = false;
    bool integrityCheckOnResume_ = false;
    bool fixCurrentAmountOnResume_ = false;
    // 0 means that there is no size, and _useBufferSize() also asks for a sequence. With 65536
    // here and a sequence it is true; with 0 here it is false in any case. requestedBufferSize_
    // follows the same rule through _useBufferSizeRequested().
    uint64_t negotiatedBufferSize_ = 0;
    uint64_t requestedBufferSize_ = 0;
    // What was answered is kept apart from what was asked and what came out, so no step of the
    // negotiation overwrites the input of another.
    uint64_t answeredBufferSize_ = 0;
    std::string patternDirs_;
    Preserve preserve_;
    Modes mode_;
    ::_kiv::util::KivuUnixModeModifierList modeModifiers_;
    Owners owner_;
    // By pointer, so that "no map was given" (null) differs from an empty list. Test the pointer
    // before going through the getter, which hands out a reference.
    std::unique_ptr<::_kiv::util::KivuUnixOwnerMapList> usermaps_;
    std::unique_ptr<::_kiv::util::KivuUnixGroupMapList> groupmaps_;
    std::string copyAs_;
    int64_t bwLimit_ = 0;
    bool useFileFilterHandler_ = false;
    uint32_t properCopySourceCount_ = 0;
    // These fields describe the client's path to the serving side, which cannot look at the
    // client's disk. When the serving side sends, _destinationKind() answers from them: for exists
    // true and directory true, several sources are acceptable. They are the client's statement and
    // not something checked here, and givenPathIsDirectory_ says little while givenPathExists_ is
    // false.
    bool givenPathIsSource_ = false;
    bool givenPathExists_ = false;
    bool givenPathIsDirectory_ = false;
    std::string givenPath_;
    // Whether to save this way and whether to tell the peer the parameters are two decisions,
    // hence two flags. savingToSend_ is what goes out, and exchangedSaving_ is what the public
    // getters report.
    bool useAtomicLikeSaving_ = false;
    bool exchangeAtomicLikeSavingParameters_ = false;
    AtomicLikeSaving savingToSend_;
    ExchangedSaving exchangedSaving_;
    bool syncEx_ = false;
    bool syncExRsyncCompatible_ = false;
    // A second flag beside syncExRsyncCompatible_ and not a replacement for it; each has its own
    // getter, so setting one does not switch on the other.
    bool syncExRsyncCompatible2_ = false;
    std::string syncExRsyncCompatibleLogOutFormat_;
    Comparison cmp_;
    Strategy strategy_;
    FileFilterList filters_;
    Links links_;
    // The list's path and the directory that goes with its entries are separate strings, so the
    // entries need not be relative to the place where the list lies.
    std::string filesFromSourceDirectory_;
    std::string filesFrom_;
    // A signed number with 0 as the default, so code that reads it has to treat 0 and negative
    // values deliberately before comparing it with a count of deletions.
    int32_t maximumDeletions_ = 0;
    bool backup_ = false;
    // Directory and suffix are returned whether or not backup_ is set, so ask isSyncExBackup()
    // before using either.
    std::string backupDirectory_;
    std::string backupSuffix_;
    Writes write_;
    uint8_t oneFileSystem_ = 0;
    FileIO fileIO_;
    // Kept as a byte and converted by getAheadListingExtensionType(), like the three modes above.
    uint8_t aheadListExtType_ = 0;
    uint64_t aheadListExtSize_ = 0;
    bool noAppIOKeepRead_ = false;
    bool noAppIOKeepWrite_ = false;
    bool noAppIOKeepMemalign_ = false;
    uint32_t progressSpeedAllowShortTime_ = 0;
};

}  // namespace _kiv::driver::transfer::session
