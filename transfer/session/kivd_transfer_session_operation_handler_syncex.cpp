// The SyncEx options of the transfer operation handler: the client writes them into its request,
// the serving side reads them, answers what it accepted in the response, and the client takes the
// answer over.

#include <memory>
#include <string>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_string.h"
#include "protocol/session/records/kivd_string_converter.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "transfer/session/kivd_transfer_files_from_file.h"
#include "transfer/session/kivd_transfer_session_operation_handler.h"

namespace _kiv::driver::transfer::session {

namespace lr = ::luzo::_rt;
namespace msg = ::_kiv::proto::msg;
using ::_kiv::proto::KivpException;
using Features = ::_kiv::proto::version::KivpProtocolVersionUtility;
using Filter = ::_kiv::driver::transfer::filter::KivdTransferFileFilter;

namespace {

const char* const SKIP_SYNC_EX = "Skip exchange of options for Sync-Ex due to protocol version incompatibility.";
// Both sides log with this text, and the first number is the larger one. The server prints the
// client's wish and then its own bound; the client prints its own wish and then the answer.
const char* const LIMIT_BUFFER_SIZE = "Limit buffer size from %llu to %llu.";

// These bits are shared by the request writer, the request reader and the response code, so a
// changed value changes what the peer understands. The reader also tests 0x4000, 0x0800 and 0x0400
// of this same field as literals, so a new X_ flag must avoid those as well.
constexpr uint16_t X_SYNC_EX = 0x0001;
constexpr uint16_t X_COMPATIBLE = 0x0002;
constexpr uint16_t X_FIX_CURRENT = 0x0040;
constexpr uint16_t X_INTEGRITY = 0x0080;
constexpr uint16_t X_NO_DIRECTORY_CREATION = 0x0200;
constexpr uint16_t X_SKIP_KIV_FILE = 0x1000;
constexpr uint16_t X_FILE_FILTER_HANDLER = 0x2000;
constexpr uint16_t X_BUFFER_SIZE = 0x8000;
// The extra option flags are a different field from the extra flags above. The server switches to
// the compatible mode on XO_COMPATIBLE, not on X_COMPATIBLE, and the client demands XO_COMPATIBLE
// back in the answer.
constexpr uint32_t XO_COMPATIBLE = 0x00008000U;
constexpr uint32_t XO_COMPATIBLE2 = 0x00004000U;
constexpr uint32_t MISC_KEEP_READ = 0x80000000U;
constexpr uint32_t MISC_KEEP_WRITE = 0x40000000U;
constexpr uint32_t MISC_KEEP_MEMALIGN = 0x20000000U;
// The five bits from IO_DIRECT to IO_IN_DYNAMIC are settings in their own right, and writeFileIO
// sets them explicitly.
constexpr uint32_t IO_DIRECT = 0x80000000U;
constexpr uint32_t IO_ASYNC = 0x40000000U;
constexpr uint32_t IO_ON_LOCAL = 0x00080000U;
constexpr uint32_t IO_ON_REMOTE = 0x00040000U;
constexpr uint32_t IO_IN_DYNAMIC = 0x00020000U;
// From here down to IO_TIMEOUT the bits tell that a value is present in the element. The code here
// only tests them before reading a value; when writing, it calls the setter of the value and
// leaves the bit to the message.
constexpr uint32_t IO_LOCAL_ALIGNMENT = 0x8000;
constexpr uint32_t IO_REMOTE_ALIGNMENT = 0x4000;
constexpr uint32_t IO_ALIGNED_MALLOC = 0x2000;
constexpr uint32_t IO_THRESHOLD = 0x1000;
constexpr uint32_t IO_MAX_EVENTS = 0x0800;
constexpr uint32_t IO_MAX_GET_EVENTS = 0x0400;
constexpr uint32_t IO_PRE_ALLOCATION = 0x0200;
constexpr uint32_t IO_PRE_ALLOCATION_LENGTH = 0x0100;
constexpr uint32_t IO_TIMEOUT = 0x0080;
// FW_ bits belong to the file write flags and RW_ bits to the read/write control flags.
// Atomic-like saving is spread over both: its switches are FW_ALS bits, its values are announced
// by RW_ALS bits.
constexpr uint16_t FW_SPARSE = 0x0020;
constexpr uint16_t FW_ALS = 0x0800;
constexpr uint16_t FW_ALS_KEEP_ON_ABORT = 0x0400;
constexpr uint16_t FW_ALS_KEEP_ON_PARTIAL = 0x1000;
constexpr uint16_t RW_BACKUP = 0x8000;
constexpr uint16_t RW_BACKUP_DIRECTORY = 0x4000;
constexpr uint16_t RW_BACKUP_SUFFIX = 0x2000;
constexpr uint16_t RW_ALS_THRESHOLD = 0x1000;
constexpr uint16_t RW_ALS_PREFIX = 0x0200;
constexpr uint16_t RW_ALS_SUFFIX = 0x0100;
constexpr uint16_t RW_ALS_RANDOM_PREFIX = 0x0080;
constexpr uint16_t RW_ALS_RANDOM_SUFFIX = 0x0040;
constexpr uint16_t RW_ALS_TEMPORARY = 0x0020;
constexpr uint16_t RW_ALS_PARTIAL = 0x0010;
// One bit for each ahead listing type. aheadListTypeFlags and answeredAheadListType translate
// between these bits and the type numbers 1 to 3 and have to be changed together.
constexpr uint16_t AL_TYPE_1 = 0x0080;
constexpr uint16_t AL_TYPE_2 = 0x0040;
constexpr uint16_t AL_TYPE_3 = 0x0020;

// Joins the bits of the entries whose condition holds. With {true, 0x8000}, {false, 0x4000} and
// {true, 0x0080} the result is 0x8080; with no true entry it is 0, which callers take as "nothing
// to write". The cast is needed because the OR of two uint16_t values is computed as int.
uint16_t bits16(std::initializer_list<std::pair<bool, uint16_t>> list) {
    uint16_t bits = 0;
    for (const auto& item : list) {
        if (item.first) {
            bits = static_cast<uint16_t>(bits | item.second);
        }
    }
    return bits;
}

// The 32-bit counterpart of bits16, needed for the file I/O flags, whose upper bits do not fit
// into 16 bits.
uint32_t bits32(std::initializer_list<std::pair<bool, uint32_t>> list) {
    uint32_t bits = 0;
    for (const auto& item : list) {
        if (item.first) {
            bits |= item.second;
        }
    }
    return bits;
}

// Gives 0 for a type outside 1 to 3. Callers check that range first, so a 0 does not reach the
// message from this code.
uint16_t aheadListTypeFlags(uint8_t type) {
    return type == 1 ? AL_TYPE_1 : type == 2 ? AL_TYPE_2 : type == 3 ? AL_TYPE_3 : 0;
}

// Works on a request as well as on a response, on the current element only. Should several type
// bits be set, the highest type wins: 0x0020 together with 0x0080 gives 3, not 1. A result of 0
// means that this element says nothing about ahead listing.
template <class Message>
uint8_t answeredAheadListType(const Message& message) {
    if (message.hasTransferSyncExOptionsAheadListExtFlags(AL_TYPE_3)) {
        return 3;
    }
    if (message.hasTransferSyncExOptionsAheadListExtFlags(AL_TYPE_2)) {
        return 2;
    }
    if (message.hasTransferSyncExOptionsAheadListExtFlags(AL_TYPE_1)) {
        return 1;
    }
    return 0;
}

// The file I/O settings a side asks for or answers with: the request and the response carry them
// in the same fields. Returns whether any of the flags was set.
template <class Message, class FileIO>
bool writeFileIO(Message& r, const FileIO& io) {
    // Alignment, threshold and aligned allocation are written only together with direct I/O.
    // Without it they stay out of the message even if the side has values for them, and the peer
    // keeps what it had.
    if (io.direct) {
        if (io.localAlignment != 0) {
            r.setTransferSyncExOptionsFileIOLocalAlignment(io.localAlignment);
        }
        if (io.remoteAlignment != 0) {
            r.setTransferSyncExOptionsFileIORemoteAlignment(io.remoteAlignment);
        }
        // The threshold matters only to dynamic control, so it needs worksInDynamic too, and a
        // value of 0 or less counts as not given.
        if (io.worksInDynamic && io.alignmentIOThreshold > 0) {
            r.setTransferSyncExOptionsFileIOAlignmentIOThreshold(static_cast<uint64_t>(io.alignmentIOThreshold));
        }
        // One setter carries both the allocation manner and the reuse flag. The second branch
        // therefore sends manner 0 when only reuse is wanted; otherwise the wish for reuse would
        // be lost.
        if (io.alignedMalloc > 0) {
            r.setTransferSyncExOptionsFileIOAlignedMalloc(static_cast<uint8_t>(io.alignedMalloc),
                                                          io.reuseMemoryAligned);
        } else if (io.reuseMemoryAligned) {
            r.setTransferSyncExOptionsFileIOAlignedMalloc(0, true);
        }
    }
    // The maxima count as given from 1 upwards, whereas the timeout below is sent from 0 upwards,
    // because its "not given" is -1 and 0 is a usable timeout.
    if (io.async) {
        if (io.asyncMaxEvents > 0) {
            r.setTransferSyncExOptionsFileIOAsyncMaxEvents(static_cast<uint32_t>(io.asyncMaxEvents));
        }
        if (io.asyncMaxGetEvents > 0) {
            r.setTransferSyncExOptionsFileIOAsyncMaxGetEvents(static_cast<uint32_t>(io.asyncMaxGetEvents));
        }
        if (io.asyncGetEventsTimeout >= 0) {
            r.setTransferSyncExOptionsFileIOAsyncGetEventsTimeout(static_cast<uint64_t>(io.asyncGetEventsTimeout));
        }
        // Both pre-allocation values go out whenever asynchronous I/O is on, zeros included, so
        // the peer can tell an explicit 0 from silence.
        r.setTransferSyncExOptionsFileIOPreAllocation(static_cast<uint8_t>(io.preAllocation));
        r.setTransferSyncExOptionsFileIOPreAllocationLength(io.preAllocationLength);
    }
    // The flags are written in the terms of the side that writes, "local" being its own side. The
    // reader on the other end has to swap local and remote.
    const uint32_t ioFlags = bits32({{io.direct, IO_DIRECT},
                                     {io.async, IO_ASYNC},
                                     {io.worksOnLocal, IO_ON_LOCAL},
                                     {io.worksOnRemote, IO_ON_REMOTE},
                                     {io.worksInDynamic, IO_IN_DYNAMIC}});
    if (ioFlags != 0) {
        r.setTransferSyncExOptionsFileIOFlags(ioFlags);
    }
    return ioFlags != 0;
}

// The atomic-like saving values of one element, as the request and the response both carry them:
// flags add to what earlier elements gave, values replace it.
template <class Message, class Saving, class Text>
void readAtomicLikeSaving(const Message& r, bool& use, Saving& saving, Text text) {
    // The two helpers look at the element the message currently stands on, so the caller must have
    // moved to it with nextTransferSyncExOptions first.
    auto fw = [&r](uint16_t bit) { return r.hasTransferSyncExOptionsFileWriteFlags(bit); };
    auto rw = [&r](uint16_t bit) { return r.hasTransferSyncExOptionsFileReadWriteControlFlags(bit); };
    // Switches are joined with OR because the parameters may be spread over several elements: a
    // later element without FW_ALS must not turn off what an earlier one turned on.
    use = use || fw(FW_ALS);
    saving.keepOnAbort = saving.keepOnAbort || fw(FW_ALS_KEEP_ON_ABORT);
    saving.keepOnPartialDirectory = saving.keepOnPartialDirectory || fw(FW_ALS_KEEP_ON_PARTIAL);
    // Each value is taken only when its presence bit is set. A missing prefix therefore leaves the
    // earlier one alone instead of emptying it.
    if (rw(RW_ALS_THRESHOLD)) {
        saving.threshold = static_cast<int64_t>(r.getTransferSyncExOptionsAtomicLikeSavingThreshold());
    }
    if (rw(RW_ALS_PREFIX)) {
        saving.prefix = text(r.getTransferSyncExOptionsAtomicLikeSavingPrefixLength(),
                             r.getTransferSyncExOptionsAtomicLikeSavingPrefixPtr());
    }
    if (rw(RW_ALS_SUFFIX)) {
        saving.suffix = text(r.getTransferSyncExOptionsAtomicLikeSavingSuffixLength(),
                             r.getTransferSyncExOptionsAtomicLikeSavingSuffixPtr());
    }
    if (rw(RW_ALS_RANDOM_PREFIX)) {
        saving.randomPrefixLength = r.getTransferSyncExOptionsAtomicLikeSavingRandomPrefixLength();
    }
    if (rw(RW_ALS_RANDOM_SUFFIX)) {
        saving.randomSuffixLength = r.getTransferSyncExOptionsAtomicLikeSavingRandomSuffixLength();
    }
    if (rw(RW_ALS_TEMPORARY)) {
        saving.temporaryDirectory = text(r.getTransferSyncExOptionsAtomicLikeSavingTemporaryDirectoryLength(),
                                         r.getTransferSyncExOptionsAtomicLikeSavingTemporaryDirectoryPtr());
    }
    if (rw(RW_ALS_PARTIAL)) {
        saving.partialDirectory = text(r.getTransferSyncExOptionsAtomicLikeSavingPartialDirectoryLength(),
                                       r.getTransferSyncExOptionsAtomicLikeSavingPartialDirectoryPtr());
    }
}

// Writes the elements of one message: an element holds one item of each list kind and as many
// texts as fit; a further item or a text that does not fit goes into a fresh element.
template <class Message>
class SyncExWriter {
public:
    // The list kinds of which one element holds a single item. KINDS has to stay last, as it gives
    // the size of held_.
    enum Kind { MODIFIER = 0, USERMAP, GROUPMAP, FILTER, KINDS };

    explicit SyncExWriter(Message* message) : message_(message) {}

    // Runs fn to write into the open element. If the text does not fit, the element is closed and
    // fn runs again on a fresh one, so fn must be repeatable and the bytes it uses must still be
    // alive. A text that does not fit into a fresh element either makes the second call throw, and
    // that exception reaches the caller.
    template <class Fn>
    void text(Fn fn) {
        try {
            fn();
        } catch (const msg::_struct::KivpStructException&) {
            close();
            fn();
        }
    }
    // Adds a list item, opening a new element if the current one already holds an item of this
    // kind. One user map and three filters make three elements: the map and the first filter share
    // one, and each further filter closes the element before it.
    template <class Fn>
    void item(Kind kind, Fn fn) {
        if (held_[kind]) {
            close();
        }
        text(fn);
        // This has to come after text, because text may close the element and clear the marks; set
        // earlier, the mark of the item just written would be lost.
        held_[kind] = true;
    }
    // Ends the current element and clears the marks for all kinds, so the next element can take
    // one item of each again. The last element has no follower to close it, so the user of the
    // writer must call this once at the end.
    void close() {
        message_->fixTransferSyncExOptions();
        for (bool& held : held_) {
            held = false;
        }
    }

private:
    // The writer only borrows the message, which must outlive it.
    Message* message_;
    bool held_[KINDS] = {};
};

}  // namespace

// Must not be called before a protocol version is known. It throws in that case instead of
// returning false, since a false would make the callers leave out the options without a word to
// the peer.
bool KivdTransferSessionOperationHandler::_supportsSyncExOptions() const {
    if (!_hasProtocolVersion()) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "No protocol version is known yet.");
    }
    return Features::isSupported(Features::FEATURE_PROTO_SYNC_EX_OPT_SUPPORT_, _getProtocolVersion());
}

// Settings that decide which files are sent, skipped or protected: a peer that cannot take them
// must not run the transfer without them.
bool KivdTransferSessionOperationHandler::_dropsDecidingSettings() const {
    // The answer is used only when the peer cannot take the options: then it decides between a
    // transfer that merely loses some tuning and one that has to be aborted. A new setting that
    // selects or protects files belongs in this list.
    const Comparison& c = cmp_;
    const bool comparison = c.includeModifiedNewer || c.includeModifiedIdent || c.includeModifiedOlder ||
                            c.includeSizeIdent || c.includeSizeDifferent || c.andIncludes ||
                            c.excludeModifiedSizeIdent || c.excludeModifiedNewer || c.excludeModifiedIdent ||
                            c.excludeModifiedOlder || c.excludeSizeDifferent || c.excludeSizeIdent ||
                            c.excludeModifiedNewerAndSizeDifferent || c.excludeModifiedIdentAndSizeDifferent ||
                            c.excludeModifiedOlderAndSizeDifferent || c.excludeModifiedNewerAndSizeIdent ||
                            c.excludeModifiedIdentAndSizeIdent || c.excludeModifiedOlderAndSizeIdent || c.useChecksum;
    return !filters_.empty() || syncExRsyncCompatible_ || strategy_.ignoreExisting || strategy_.ignoreNew ||
           comparison || c.minimumFileSize > 0 || c.maximumFileSize > 0 || backup_ || !filesFrom_.empty();
}

// ---- writer, client

void KivdTransferSessionOperationHandler::_onNextRequestSetupSyncExOptions(msg::KivpRequestMessage* request) {
    // Writes the client's settings into one or more option elements. Flags and plain numbers come
    // first, then the texts, then the list items, so that the parts which may need another element
    // follow those with a fixed size.
    if (!_supportsSyncExOptions()) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", SKIP_SYNC_EX);
        // The skipped exchange is logged in any case, but the user is told on the terminal and the
        // transfer aborted only if a setting that decides about files would be lost. An abort
        // reason recorded earlier is kept.
        if (_dropsDecidingSettings()) {
            _KIV_CLITerminalLog(false, "%s", SKIP_SYNC_EX);
            if (_getAbortReason() == 0) {
                _loadAbortReason(REASON_INCOMPATIBLE_FEATURE_);
            }
        }
        return;
    }
    SyncExWriter<msg::KivpRequestMessage> out(request);
    msg::KivpRequestMessage& r = *request;
    // Records whether anything was written. It decides at the end whether an element has to be
    // closed, so code added here that writes something must set it too.
    bool any = false;
    // Leaves out a flag field whose bits are all 0, so a setting that is off is expressed by
    // absence and not by an empty field.
    auto flag16 = [&any](uint16_t bits, auto setter) {
        if (bits != 0) {
            setter(bits);
            any = true;
        }
    };

    flag16(bits16({{syncEx_, X_SYNC_EX},
                   {syncExRsyncCompatible_, X_COMPATIBLE},
                   {_useFileFilterHandler(), X_FILE_FILTER_HANDLER},
                   {noDirectoryCreationBySourceDirectoryName_, X_NO_DIRECTORY_CREATION},
                   {skipKivFile_, X_SKIP_KIV_FILE},
                   {integrityCheckOnResume_, X_INTEGRITY},
                   {fixCurrentAmountOnResume_, X_FIX_CURRENT}}),
           [&r](uint16_t b) { r.setTransferSyncExOptionsExtraFlags(b); });
    // The flags are handed over one at a time, so several of them reach the element only because
    // the setter adds to the bits already there.
    for (const auto& misc : {std::make_pair(noAppIOKeepRead_, MISC_KEEP_READ),
                             std::make_pair(noAppIOKeepWrite_, MISC_KEEP_WRITE),
                             std::make_pair(noAppIOKeepMemalign_, MISC_KEEP_MEMALIGN)}) {
        if (misc.first) {
            r.setTransferSyncExOptionsMiscOptionFlags(misc.second);
            any = true;
        }
    }
    // The compatible mode is announced in a second field as well, and this is the one the server
    // acts on. any needs no change here, since X_COMPATIBLE has already set it.
    if (syncExRsyncCompatible_) {
        r.setTransferSyncExOptionsExtraOptionFlags(XO_COMPATIBLE);
    }
    if (_useBufferSizeRequested()) {
        r.setTransferSyncExOptionsBufferSize(requestedBufferSize_);
        any = true;
    }
    // The condition is kept in a variable because it governs two places: the number of sources
    // here and the given path further down, after the other texts.
    const bool properCopy = _useProperCopyAndSync();
    if (properCopy) {
        r.setTransferSyncExOptionsNumberOfSources(properCopySourceCount_);
        any = true;
    }
    const Comparison& c = cmp_;
    // The literals have to match those the server tests in _loadSyncExElement.
    // includeModifiedNewer together with useChecksum gives 0x8080, which the server reads back
    // through msc(0x8000) and msc(0x0080). The low bits 0x0004, 0x0002 and 0x0001 of this field
    // announce the modify window and the two file sizes and must not be used for flags.
    flag16(bits16({{c.includeModifiedNewer, 0x8000},
                   {c.includeModifiedIdent, 0x4000},
                   {c.includeModifiedOlder, 0x2000},
                   {c.includeSizeIdent, 0x0800},
                   {c.includeSizeDifferent, 0x0400},
                   {c.andIncludes, 0x0200},
                   {c.excludeModifiedSizeIdent, 0x0100},
                   {c.useChecksum, 0x0080}}),
           [&r](uint16_t b) { r.setTransferSyncExOptionsModifiedSizeChecksumFilterFlags(b); });
    // The exclude conditions have a flag field of their own, so equal literals here and above do
    // not clash: 0x8000 means "exclude newer" in this field and "include newer" in the one before.
    flag16(bits16({{c.excludeModifiedNewer, 0x8000},
                   {c.excludeModifiedIdent, 0x4000},
                   {c.excludeModifiedOlder, 0x2000},
                   {c.excludeSizeDifferent, 0x0800},
                   {c.excludeSizeIdent, 0x0400},
                   {c.excludeModifiedNewerAndSizeDifferent, 0x0080},
                   {c.excludeModifiedIdentAndSizeDifferent, 0x0040},
                   {c.excludeModifiedOlderAndSizeDifferent, 0x0020},
                   {c.excludeModifiedNewerAndSizeIdent, 0x0008},
                   {c.excludeModifiedIdentAndSizeIdent, 0x0004},
                   {c.excludeModifiedOlderAndSizeIdent, 0x0002}}),
           [&r](uint16_t b) { r.setTransferSyncExOptionsAlterExcludeFlags(b); });
    if (c.modifyWindow > 0) {
        r.setTransferSyncExOptionsModifyWindow(static_cast<uint32_t>(c.modifyWindow));
        any = true;
    }
    // A size of 0 is sent, as only negative values mean "not given". The window above differs:
    // there 0 is left out.
    if (c.minimumFileSize >= 0) {
        r.setTransferSyncExOptionsMinimumFileSize(static_cast<uint64_t>(c.minimumFileSize));
        any = true;
    }
    if (c.maximumFileSize >= 0) {
        r.setTransferSyncExOptionsMaximumFileSize(static_cast<uint64_t>(c.maximumFileSize));
        any = true;
    }
    flag16(bits16({{strategy_.ignoreNew, 0x8000},
                   {strategy_.ignoreExisting, 0x4000},
                   {strategy_.deleteExtraneous, 0x2000}}),
           [&r](uint16_t b) { r.setTransferSyncExOptionsStrategyFlags(b); });
    flag16(bits16({{strategy_.deleteDuring, 0x8000},
                   {strategy_.deleteBefore, 0x4000},
                   {strategy_.deleteDelay, 0x2000},
                   {strategy_.deleteAfter, 0x1000},
                   {strategy_.deleteExcluded, 0x0080},
                   {strategy_.forceDeleteDirectory, 0x0008}}),
           [&r](uint16_t b) { r.setTransferSyncExOptionsAlterDeleteFlags(b); });
    // The one-file-system level goes out as two bits: level 1 gives 0x0800 and level 2 gives
    // 0x0800 and 0x0400. The server therefore has to test the bit of level 2 first.
    flag16(bits16({{links_.safeLinks, 0x8000},
                   {links_.devices, 0x4000},
                   {links_.specials, 0x2000},
                   {oneFileSystem_ >= 1, 0x0800},
                   {oneFileSystem_ >= 2, 0x0400}}),
           [&r](uint16_t b) { r.setTransferSyncExOptionsAlterFilterFlags(b); });
    flag16(bits16({{links_.super, 0x4000},
                   {links_.noSuper, 0x2000},
                   {links_.dirsNoRecursive, 0x1000},
                   {links_.relative, 0x0800},
                   {links_.noImpliedDirs, 0x0400}}),
           [&r](uint16_t b) { r.setTransferSyncExOptionsAlterOptionFlags(b); });
    // 0 is the node's "not given"; the element marks a bandwidth limit as a compatible-mode setting,
    // so writing it would make every transfer look like one to the serving side.
    if (bwLimit_ > 0) {
        r.setTransferSyncExOptionsBwLimit(static_cast<uint64_t>(bwLimit_));
        any = true;
    }
    // 0 is a real limit that permits no deletion, so it must be sent; -1 stands for no limit.
    if (maximumDeletions_ >= 0) {
        r.setTransferSyncExOptionsNumberOfMaximumDeletion(static_cast<uint32_t>(maximumDeletions_));
        any = true;
    }
    // Any other type, including 0 for "none", leaves the field out, and the size of this side then
    // stays unchanged.
    if (aheadListExtType_ >= 1 && aheadListExtType_ <= 3) {
        r.setTransferSyncExOptionsAheadListExt(aheadListTypeFlags(aheadListExtType_), aheadListExtSize_);
        // The element keeps the size in its own scale: this side works with what the peer will see.
        aheadListExtSize_ = r.getTransferSyncExOptionsAheadListExtSize();
        any = true;
    }
    flag16(backup_ ? RW_BACKUP : 0, [&r](uint16_t b) { r.setTransferSyncExOptionsFileReadWriteControlFlags(b); });
    // The saving parameters travel only if saving is in use and this side is set to exchange them.
    // The same condition guards the flags, the numbers and the texts below, so they go out
    // together or not at all.
    const bool sendSaving = useAtomicLikeSaving_ && exchangeAtomicLikeSavingParameters_;
    flag16(bits16({{write_.inplace, 0x8000},
                   {write_.partial, 0x4000},
                   {write_.wholeFile, 0x2000},
                   {write_.sparse, FW_SPARSE},
                   {sendSaving, FW_ALS},
                   {sendSaving && savingToSend_.keepOnAbort, FW_ALS_KEEP_ON_ABORT},
                   {sendSaving && savingToSend_.keepOnPartialDirectory, FW_ALS_KEEP_ON_PARTIAL}}),
           [&r](uint16_t b) { r.setTransferSyncExOptionsFileWriteFlags(b); });
    flag16(bits16({{write_.makeFilelinks, 0x8000},
                   {write_.makeDirlinks, 0x4000},
                   {write_.copyUnsafeLinks, 0x0100},
                   {write_.keepDirlinks, 0x0080}}),
           [&r](uint16_t b) { r.setTransferSyncExOptionsLinkWriteFlags(b); });
    // writeFileIO reports whether it set a flag. That is enough for any, because the values it
    // writes depend on direct or async, and each of those sets a flag of its own.
    if (writeFileIO(r, fileIO_)) {
        any = true;
    }
    flag16(bits16({{preserve_.permissionMode, 0x8000},
                   {preserve_.permissionOwnerGroup, 0x4000},
                   {preserve_.permissionTimestamps, 0x2000},
                   {preserve_.permissionWin32Attributes, 0x1000},
                   {preserve_.permissionTimestampsNoDirectory, 0x0800},
                   {preserve_.permissionTimestampsOnDirectoryExit, 0x0400}}),
           [&r](uint16_t b) { r.setTransferSyncExOptionsFileAttributeFlags(b); });
    flag16(bits16({{preserve_.executability, 0x8000},
                   {preserve_.owner, 0x0800},
                   {preserve_.group, 0x0400},
                   {preserve_.byNames, 0x0200},
                   {preserve_.modified, 0x0080},
                   {preserve_.notModifiedForDirectory, 0x0008},
                   {preserve_.notModifiedForLink, 0x0004}}),
           [&r](uint16_t b) { r.setTransferSyncExOptionsAlterPreserveFlags(b); });
    // The modes and the numeric owner and group each have a separate "using" switch, because 0 is
    // a valid value for them and could not mean "not given".
    if (mode_.usingPlus) {
        r.setTransferSyncExOptionsModePlus(mode_.plus);
        any = true;
    }
    if (mode_.usingMinus) {
        r.setTransferSyncExOptionsModeMinus(mode_.minus);
        any = true;
    }
    if (mode_.usingDirectoryPlus) {
        r.setTransferSyncExOptionsModeDirectoryPlus(mode_.directoryPlus);
        any = true;
    }
    if (mode_.usingDirectoryMinus) {
        r.setTransferSyncExOptionsModeDirectoryMinus(mode_.directoryMinus);
        any = true;
    }
    if (owner_.usingOwnerNumber) {
        r.setTransferSyncExOptionsOwnerNumber(owner_.ownerNumber);
        any = true;
    }
    if (owner_.usingGroupNumber) {
        r.setTransferSyncExOptionsGroupNumber(owner_.groupNumber);
        any = true;
    }
    // The three numbers are written without a check for 0. The server thus receives them even when
    // they are 0 and does not fall back on values of its own.
    if (sendSaving) {
        r.setTransferSyncExOptionsAtomicLikeSavingThreshold(static_cast<uint64_t>(savingToSend_.threshold));
        r.setTransferSyncExOptionsAtomicLikeSavingRandomPrefixLength(savingToSend_.randomPrefixLength);
        r.setTransferSyncExOptionsAtomicLikeSavingRandomSuffixLength(savingToSend_.randomSuffixLength);
    }

    // Mode modifiers: the list is walked on a copy, the handler's own list stays as it is.
    ::_kiv::util::KivuUnixModeModifierList modifiers = modeModifiers_;
    // The copy may carry over the position of the original's iterator, so it is set back to the
    // start before the first item is taken.
    modifiers.resetIterator();
    auto writeModifier = [&]() {
        const ::_kiv::util::KivuUnixModeModifier* m = modifiers.getNext();
        // Filled with zeros first, so that unused slots of the array have a defined value when the
        // whole array goes into the element.
        uint8_t operations[::_kiv::util::KivuUnixModeModifier::MAX_OPERATIONS] = {};
        m->getOperations(operations);
        out.item(SyncExWriter<msg::KivpRequestMessage>::MODIFIER, [&]() {
            r.setTransferSyncExOptionsModeModifier(m->getFlags(), m->getMask(), m->getModifier(), operations);
        });
        any = true;
    };
    // Only the first modifier is written now, while the first element is still open; the remaining
    // ones follow after the maps. Each further modifier needs a new element, so writing them all
    // here would push the texts and maps into later elements.
    if (modifiers.hasNext()) {
        writeModifier();
    }

    // An empty text is not sent, so the server cannot tell an empty setting from one that was not
    // given.
    auto writeText = [&](const std::string& text, auto setter) {
        if (text.empty()) {
            return;
        }
        // The converted string is owned here until out.text returns. That matters because the
        // setter gets a bare pointer into it and may run a second time if the element was full.
        std::unique_ptr<::_kiv::proto::KivpString> s(_sconv()->convert(text, false));
        out.text([&]() { setter(s->getLength(), s->getBytesPtr()); });
        any = true;
    };
    writeText(backupDirectory_, [&r](uint16_t n, const uint8_t* p) { r.setTransferSyncExOptionsBackupDirectory(n, p); });
    writeText(backupSuffix_, [&r](uint16_t n, const uint8_t* p) { r.setTransferSyncExOptionsBackupSuffix(n, p); });
    writeText(patternDirs_, [&r](uint16_t n, const uint8_t* p) { r.setTransferSyncExOptionsPatternDirs(n, p); });
    // The switch alone does not send a name: if the name is empty, writeText writes nothing and
    // the server does not learn that one was meant.
    if (owner_.usingOwnerName) {
        writeText(owner_.ownerName, [&r](uint16_t n, const uint8_t* p) { r.setTransferSyncExOptionsOwnerName(n, p); });
    }
    if (owner_.usingGroupName) {
        writeText(owner_.groupName, [&r](uint16_t n, const uint8_t* p) { r.setTransferSyncExOptionsGroupName(n, p); });
    }
    if (properCopy) {
        // The given path does not go through writeText, because its three flags have to arrive
        // even if the path is empty.
        std::unique_ptr<::_kiv::proto::KivpString> s(_sconv()->convert(givenPath_, false));
        out.text([&]() {
            r.setTransferSyncExOptionsGivenPathInfo(givenPathIsSource_, givenPathExists_, givenPathIsDirectory_,
                                                    s->getLength(), s->getBytesPtr());
        });
    }
    if (sendSaving) {
        writeText(savingToSend_.prefix,
                  [&r](uint16_t n, const uint8_t* p) { r.setTransferSyncExOptionsAtomicLikeSavingPrefix(n, p); });
        writeText(savingToSend_.suffix,
                  [&r](uint16_t n, const uint8_t* p) { r.setTransferSyncExOptionsAtomicLikeSavingSuffix(n, p); });
        writeText(savingToSend_.temporaryDirectory, [&r](uint16_t n, const uint8_t* p) {
            r.setTransferSyncExOptionsAtomicLikeSavingTemporaryDirectory(n, p);
        });
        writeText(savingToSend_.partialDirectory, [&r](uint16_t n, const uint8_t* p) {
            r.setTransferSyncExOptionsAtomicLikeSavingPartialDirectory(n, p);
        });
        any = true;
    }
    // Shared by the user and group maps. It moves the iterator of the handler's own list, unlike
    // the modifiers, which are walked on a copy; the reset at the start makes a repeated call
    // begin with the first map again.
    auto writeMaps = [&](auto& list, SyncExWriter<msg::KivpRequestMessage>::Kind kind, const char* debugFormat,
                         auto setter) {
        list.resetIterator();
        while (list.hasNext()) {
            const auto* map = list.getNext();
            _LUZOLogDebug(CLAZZ, 0, __LINE__, debugFormat, map->toString().c_str());
            std::unique_ptr<::_kiv::proto::KivpString> from(_sconv()->convert(map->getFrom(), false));
            std::unique_ptr<::_kiv::proto::KivpString> to(_sconv()->convert(map->getTo(), false));
            // Both names and the flags are written in one step, so when an element is full the map
            // moves to the next one as a whole.
            out.item(kind, [&]() {
                setter(map->getFlags(), from->getLength(), from->getBytesPtr(), to->getLength(), to->getBytesPtr());
            });
            any = true;
        }
    };
    writeMaps(*usermaps_, SyncExWriter<msg::KivpRequestMessage>::USERMAP, "on_next_req_msg_ex_opts usermap[%s]",
              [&r](uint16_t f, uint16_t fn, const uint8_t* fp, uint16_t tn, const uint8_t* tp) {
                  r.setTransferSyncExOptionsUsermap(f, fn, fp, tn, tp);
              });
    writeMaps(*groupmaps_, SyncExWriter<msg::KivpRequestMessage>::GROUPMAP, "on_next_req_msg_ex_opts groupmap[%s]",
              [&r](uint16_t f, uint16_t fn, const uint8_t* fp, uint16_t tn, const uint8_t* tp) {
                  r.setTransferSyncExOptionsGroupmap(f, fn, fp, tn, tp);
              });
    // Continues where the first modifier left off, on the same copy. The iterator must not be
    // reset in between, or the first modifier would be sent twice.
    while (modifiers.hasNext()) {
        writeModifier();
    }
    // Filters are sent in list order, one to an element, and the server appends them in the order
    // of arrival. Where the first matching rule decides, a changed order would select other files.
    filters_.resetIterator();
    while (filters_.hasNext()) {
        const Filter* rule = filters_.getNext();
        std::unique_ptr<::_kiv::proto::KivpString> pattern(_sconv()->convert(rule->getPatternOrFilename(), false));
        out.item(SyncExWriter<msg::KivpRequestMessage>::FILTER, [&]() {
            r.setTransferSyncExOptionsFilter(rule->getRule(), rule->getModifiers(), pattern->getLength(),
                                             pattern->getBytesPtr());
        });
        any = true;
    }
    writeText(filesFrom_, [&r](uint16_t n, const uint8_t* p) { r.setTransferSyncExOptionsFilesFrom(n, p); });
    writeText(filesFromSourceDirectory_,
              [&r](uint16_t n, const uint8_t* p) { r.setTransferSyncExOptionsFilesFromSourceDirectory(n, p); });
    // Closes the last element, which no following item has closed. If nothing was written and the
    // message has no options, close is not called, so a plain request does not gain an element.
    if (any || r.hasTransferSyncExOptions()) {
        out.close();
    }
}

// ---- reader, serving side

void KivdTransferSessionOperationHandler::_requestOnNotifiedLoadSyncExOptions(msg::KivpRequestMessage* request) {
    if (request == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // Starts from the first element even if the message was looked through before, since skipped
    // elements would mean lost settings.
    request->resetTransferSyncExOptionsIterator();
    while (request->hasNextTransferSyncExOptions()) {
        request->nextTransferSyncExOptions();
        // An element of another kind ends the request with an exception. Passing over it would run
        // the transfer without something the client asked for.
        if (!request->hasTransferSyncExOptions()) {
            throw KivpException(CLAZZ, __LINE__, "An option element of another operation was received.", 0);
        }
        _loadSyncExElement(request);
    }
    // Joined with OR after all elements are in, because _useFileFilterHandler may depend on the
    // settings just loaded, and a handler the client asked for must not be switched off again.
    useFileFilterHandler_ = useFileFilterHandler_ || _useFileFilterHandler();
    // Done once after the loop, as the rules arrive one to an element and the list is complete
    // only now.
    filters_.fix();
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "req_msg_on_notified_load_ex_opts sync_ex=%d, compatible=%d, filters=%zu, buffer=%llu.",
                  syncEx_ ? 1 : 0, syncExRsyncCompatible_ ? 1 : 0, filters_.size(),
                  static_cast<unsigned long long>(negotiatedBufferSize_));
    // Reached only when the client sent no saving values: had it sent some, _loadSyncExElement
    // would have thrown under this same condition.
    if (useAtomicLikeSaving_ && exchangeAtomicLikeSavingParameters_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "req_msg_on_notified_load_ex_opts als exchange[not_received or ignored]");
    }
}

void KivdTransferSessionOperationHandler::_loadSyncExElement(msg::KivpRequestMessage* request) {
    const msg::KivpRequestMessage& r = *request;
    // Settings are only ever switched on. The client spreads its options over several elements,
    // and most of them lack a given flag, so assigning the flag directly would let the last
    // element erase the earlier ones. Plain values are replaced instead, but only where their
    // presence bit is set.
    auto set = [](bool& setting, bool present) { setting = setting || present; };
    auto text = [this](uint16_t n, const uint8_t* p) { return _invert(n, p); };

    set(syncEx_, r.hasTransferSyncExOptionsExtraFlags(X_SYNC_EX));
    if (r.hasTransferSyncExOptionsExtraOptionFlags(XO_COMPATIBLE)) {
        // A peer with protocol version 0x10 must not ask for the compatible mode; this ends the
        // request with REASON_INCOMPATIBLE_FEATURE_ before the mode is switched on.
        if (_getPeerProtocolVersion() == 0x10) {
            _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
            throw KivpException(CLAZZ, __LINE__, REASON_INCOMPATIBLE_FEATURE_);
        }
        syncExRsyncCompatible_ = true;
    }
    set(syncExRsyncCompatible2_, r.hasTransferSyncExOptionsExtraOptionFlags(XO_COMPATIBLE2));
    if (r.hasTransferSyncExOptionsExtraFlags(X_BUFFER_SIZE)) {
        const uint64_t value = r.getTransferSyncExOptionsBufferSize();
        // A size is accepted only within a sequence. Otherwise it is logged and ignored,
        // answeredBufferSize_ stays as it was, and the client is not told that its size was taken.
        if (hasSequence()) {
            uint64_t size = value;
            // The smaller size wins, with 0 on this side meaning that it has no bound. If the
            // client asks for 8000000 and this side is set to 1000000, the result is 1000000; with
            // 0 here it would be 8000000.
            if (requestedBufferSize_ != 0 && requestedBufferSize_ < value) {
                _LUZOLogInfo(CLAZZ, 0, __LINE__, LIMIT_BUFFER_SIZE, static_cast<unsigned long long>(value),
                             static_cast<unsigned long long>(requestedBufferSize_));
                size = requestedBufferSize_;
            }
            negotiatedBufferSize_ = size;
            // Kept apart from negotiatedBufferSize_ because it is the one the response writer
            // looks at: a value other than 0 there puts the size into the answer.
            answeredBufferSize_ = size;
        } else {
            _LUZOLogInfo(CLAZZ, 0, __LINE__,
                         "Requesting a buffer size from client will be ignored since it is out of operations of API.");
        }
    }
    set(useFileFilterHandler_, r.hasTransferSyncExOptionsExtraFlags(X_FILE_FILTER_HANDLER));
    set(noDirectoryCreationBySourceDirectoryName_, r.hasTransferSyncExOptionsExtraFlags(X_NO_DIRECTORY_CREATION));
    set(skipKivFile_, r.hasTransferSyncExOptionsExtraFlags(X_SKIP_KIV_FILE));
    set(integrityCheckOnResume_, r.hasTransferSyncExOptionsExtraFlags(X_INTEGRITY));
    set(fixCurrentAmountOnResume_, r.hasTransferSyncExOptionsExtraFlags(X_FIX_CURRENT));
    // This bit and the two tested below mark values in the element. They share the field with the
    // X_ settings, so they are tested in the same way although they are no settings themselves.
    if (r.hasTransferSyncExOptionsExtraFlags(0x4000)) {
        patternDirs_ = text(r.getTransferSyncExOptionsPatternDirsLength(), r.getTransferSyncExOptionsPatternDirsPtr());
    }
    if (r.hasTransferSyncExOptionsExtraFlags(0x0800)) {
        properCopySourceCount_ = r.getTransferSyncExOptionsNumberOfSources();
    }
    if (r.hasTransferSyncExOptionsExtraFlags(0x0400)) {
        r.getTransferSyncExOptionsGivenPathInfoFlags(givenPathIsSource_, givenPathExists_, givenPathIsDirectory_);
        givenPath_ = text(r.getTransferSyncExOptionsGivenPathInfoLength(), r.getTransferSyncExOptionsGivenPathInfoPtr());
    }
    set(noAppIOKeepRead_, r.hasTransferSyncExOptionsMiscOptionFlags(MISC_KEEP_READ));
    set(noAppIOKeepWrite_, r.hasTransferSyncExOptionsMiscOptionFlags(MISC_KEEP_WRITE));
    set(noAppIOKeepMemalign_, r.hasTransferSyncExOptionsMiscOptionFlags(MISC_KEEP_MEMALIGN));

    auto msc = [&r](uint16_t bit) { return r.hasTransferSyncExOptionsModifiedSizeChecksumFilterFlags(bit); };
    Comparison& c = cmp_;
    set(c.includeModifiedNewer, msc(0x8000));
    set(c.includeModifiedIdent, msc(0x4000));
    set(c.includeModifiedOlder, msc(0x2000));
    set(c.includeSizeIdent, msc(0x0800));
    set(c.includeSizeDifferent, msc(0x0400));
    set(c.andIncludes, msc(0x0200));
    set(c.excludeModifiedSizeIdent, msc(0x0100));
    set(c.useChecksum, msc(0x0080));
    // The presence bits for the window and the two sizes share the field with the comparison
    // flags. Without the test an absent size would be read as a value and replace the -1 that
    // stands for no limit.
    if (msc(0x0004)) {
        c.modifyWindow = static_cast<int32_t>(r.getTransferSyncExOptionsModifyWindow());
    }
    if (msc(0x0002)) {
        c.minimumFileSize = static_cast<int64_t>(r.getTransferSyncExOptionsMinimumFileSize());
    }
    if (msc(0x0001)) {
        c.maximumFileSize = static_cast<int64_t>(r.getTransferSyncExOptionsMaximumFileSize());
    }
    auto ex = [&r](uint16_t bit) { return r.hasTransferSyncExOptionsAlterExcludeFlags(bit); };
    set(c.excludeModifiedNewer, ex(0x8000));
    set(c.excludeModifiedIdent, ex(0x4000));
    set(c.excludeModifiedOlder, ex(0x2000));
    set(c.excludeSizeDifferent, ex(0x0800));
    set(c.excludeSizeIdent, ex(0x0400));
    set(c.excludeModifiedNewerAndSizeDifferent, ex(0x0080));
    set(c.excludeModifiedIdentAndSizeDifferent, ex(0x0040));
    set(c.excludeModifiedOlderAndSizeDifferent, ex(0x0020));
    set(c.excludeModifiedNewerAndSizeIdent, ex(0x0008));
    set(c.excludeModifiedIdentAndSizeIdent, ex(0x0004));
    set(c.excludeModifiedOlderAndSizeIdent, ex(0x0002));

    auto st = [&r](uint16_t bit) { return r.hasTransferSyncExOptionsStrategyFlags(bit); };
    set(strategy_.ignoreNew, st(0x8000));
    set(strategy_.ignoreExisting, st(0x4000));
    set(strategy_.deleteExtraneous, st(0x2000));
    // The strategy field also announces values: the bandwidth limit and the deletion limit here,
    // then the filter and the two files-from texts below.
    if (st(0x0004)) {
        bwLimit_ = static_cast<int64_t>(r.getTransferSyncExOptionsBwLimit());
    }
    if (st(0x0002)) {
        maximumDeletions_ = static_cast<int32_t>(r.getTransferSyncExOptionsNumberOfMaximumDeletion());
    }
    if (st(0x0200)) {
        // An element holds one filter at most, so a single rule is built per call and the list
        // grows as the caller steps through the elements.
        Filter rule;
        rule.setRule(r.getTransferSyncExOptionsFilterRule());
        rule.setModifiers(r.getTransferSyncExOptionsFilterModifiers());
        rule.setPatternOrFilename(text(r.getTransferSyncExOptionsFilterPatternLength(),
                                       r.getTransferSyncExOptionsFilterPatternPtr()));
        filters_.add(rule);
    }
    if (st(0x0008)) {
        filesFrom_ = text(r.getTransferSyncExOptionsFilesFromLength(), r.getTransferSyncExOptionsFilesFromPtr());
    }
    if (st(0x0010)) {
        filesFromSourceDirectory_ = text(r.getTransferSyncExOptionsFilesFromSourceDirectoryLength(),
                                         r.getTransferSyncExOptionsFilesFromSourceDirectoryPtr());
    }
    auto del = [&r](uint16_t bit) { return r.hasTransferSyncExOptionsAlterDeleteFlags(bit); };
    set(strategy_.deleteDuring, del(0x8000));
    set(strategy_.deleteBefore, del(0x4000));
    set(strategy_.deleteDelay, del(0x2000));
    set(strategy_.deleteAfter, del(0x1000));
    set(strategy_.deleteExcluded, del(0x0080));
    set(strategy_.forceDeleteDirectory, del(0x0008));
    auto flt = [&r](uint16_t bit) { return r.hasTransferSyncExOptionsAlterFilterFlags(bit); };
    set(links_.safeLinks, flt(0x8000));
    set(links_.devices, flt(0x4000));
    set(links_.specials, flt(0x2000));
    // Level 2 arrives with both bits set, so its bit is tested first; the other order would read
    // it as level 1. The comparison in the second branch keeps a later element with only 0x0800
    // from lowering a level 2 found earlier.
    if (flt(0x0400)) {
        oneFileSystem_ = 2;
    } else if (flt(0x0800) && oneFileSystem_ < 1) {
        oneFileSystem_ = 1;
    }
    auto opt = [&r](uint16_t bit) { return r.hasTransferSyncExOptionsAlterOptionFlags(bit); };
    set(links_.super, opt(0x4000));
    set(links_.noSuper, opt(0x2000));
    set(links_.dirsNoRecursive, opt(0x1000));
    set(links_.relative, opt(0x0800));
    set(links_.noImpliedDirs, opt(0x0400));
    const uint8_t aheadType = answeredAheadListType(r);
    // Type and size are taken together and only from an element that names a type, so an element
    // without one cannot reset them to 0.
    if (aheadType != 0) {
        aheadListExtType_ = aheadType;
        aheadListExtSize_ = r.getTransferSyncExOptionsAheadListExtSize();
    }

    auto rw = [&r](uint16_t bit) { return r.hasTransferSyncExOptionsFileReadWriteControlFlags(bit); };
    auto fw = [&r](uint16_t bit) { return r.hasTransferSyncExOptionsFileWriteFlags(bit); };
    set(backup_, rw(RW_BACKUP));
    if (rw(RW_BACKUP_DIRECTORY)) {
        backupDirectory_ = text(r.getTransferSyncExOptionsBackupDirectoryLength(),
                                r.getTransferSyncExOptionsBackupDirectoryPtr());
    }
    if (rw(RW_BACKUP_SUFFIX)) {
        backupSuffix_ = text(r.getTransferSyncExOptionsBackupSuffixLength(), r.getTransferSyncExOptionsBackupSuffixPtr());
    }
    // Any single saving flag or value counts, not only FW_ALS, so that the conflict below is also
    // noticed when the client sends nothing but a threshold, for example.
    const bool savingValues = fw(FW_ALS) || fw(FW_ALS_KEEP_ON_ABORT) || fw(FW_ALS_KEEP_ON_PARTIAL) ||
                              rw(RW_ALS_THRESHOLD) || rw(RW_ALS_PREFIX) || rw(RW_ALS_SUFFIX) ||
                              rw(RW_ALS_RANDOM_PREFIX) || rw(RW_ALS_RANDOM_SUFFIX) || rw(RW_ALS_TEMPORARY) ||
                              rw(RW_ALS_PARTIAL);
    // Only one side may dictate the saving parameters. If this side is set to give its own and the
    // client sent some as well, neither set is preferred and the request fails.
    if (savingValues && useAtomicLikeSaving_ && exchangeAtomicLikeSavingParameters_) {
        throw KivpException(CLAZZ, __LINE__, "Atomic-like saving parameters of both sides were given.", 0);
    }
    // The client's values go into exchangedSaving_, apart from this side's own savingToSend_, and
    // collect there over the elements.
    readAtomicLikeSaving(r, exchangedSaving_.use, exchangedSaving_.values, text);
    set(write_.inplace, fw(0x8000));
    set(write_.partial, fw(0x4000));
    set(write_.wholeFile, fw(0x2000));
    set(write_.sparse, fw(FW_SPARSE));
    auto lw = [&r](uint16_t bit) { return r.hasTransferSyncExOptionsLinkWriteFlags(bit); };
    set(write_.makeFilelinks, lw(0x8000));
    set(write_.makeDirlinks, lw(0x4000));
    set(write_.copyUnsafeLinks, lw(0x0100));
    set(write_.keepDirlinks, lw(0x0080));

    // The client's terms: its local side is this side's remote one.
    auto io = [&r](uint32_t bit) { return r.hasTransferSyncExOptionsFileIOFlags(bit); };
    set(fileIO_.direct, io(IO_DIRECT));
    set(fileIO_.async, io(IO_ASYNC));
    set(fileIO_.worksOnRemote, io(IO_ON_LOCAL));
    set(fileIO_.worksOnLocal, io(IO_ON_REMOTE));
    set(fileIO_.worksInDynamic, io(IO_IN_DYNAMIC));
    // Swapped like the two flags above: a client with a local alignment of 4096 and a remote one
    // of 512 leaves this side with a remote alignment of 4096 and a local one of 512.
    if (io(IO_LOCAL_ALIGNMENT)) {
        fileIO_.remoteAlignment = r.getTransferSyncExOptionsFileIOLocalAlignment();
    }
    if (io(IO_REMOTE_ALIGNMENT)) {
        fileIO_.localAlignment = r.getTransferSyncExOptionsFileIORemoteAlignment();
    }
    if (io(IO_THRESHOLD)) {
        fileIO_.alignmentIOThreshold = static_cast<int64_t>(r.getTransferSyncExOptionsFileIOAlignmentIOThreshold());
    }
    // The manner and the reuse flag come under one presence bit. The client may send manner 0 with
    // reuse set, so a 0 here does not mean that nothing was asked for.
    if (io(IO_ALIGNED_MALLOC)) {
        fileIO_.alignedMalloc = r.getTransferSyncExOptionsFileIOAlignedMalloc();
        fileIO_.reuseMemoryAligned = r.getTransferSyncExOptionsFileIOReuseMemoryAligned();
    }
    if (io(IO_MAX_EVENTS)) {
        fileIO_.asyncMaxEvents = static_cast<int32_t>(r.getTransferSyncExOptionsFileIOAsyncMaxEvents());
    }
    if (io(IO_MAX_GET_EVENTS)) {
        fileIO_.asyncMaxGetEvents = static_cast<int32_t>(r.getTransferSyncExOptionsFileIOAsyncMaxGetEvents());
    }
    // Without the bit the timeout keeps its earlier value. Reading it regardless could replace -1,
    // the mark for "not given", with a 0 that counts as a timeout.
    if (io(IO_TIMEOUT)) {
        fileIO_.asyncGetEventsTimeout = static_cast<int64_t>(r.getTransferSyncExOptionsFileIOAsyncGetEventsTimeout());
    }
    if (io(IO_PRE_ALLOCATION)) {
        fileIO_.preAllocation = r.getTransferSyncExOptionsFileIOPreAllocation();
    }
    if (io(IO_PRE_ALLOCATION_LENGTH)) {
        fileIO_.preAllocationLength = r.getTransferSyncExOptionsFileIOPreAllocationLength();
    }

    auto fa = [&r](uint16_t bit) { return r.hasTransferSyncExOptionsFileAttributeFlags(bit); };
    set(preserve_.permissionMode, fa(0x8000));
    set(preserve_.permissionOwnerGroup, fa(0x4000));
    set(preserve_.permissionTimestamps, fa(0x2000));
    set(preserve_.permissionWin32Attributes, fa(0x1000));
    set(preserve_.permissionTimestampsNoDirectory, fa(0x0800));
    set(preserve_.permissionTimestampsOnDirectoryExit, fa(0x0400));
    // The switch is set together with the value, so that a mode of 0 sent by the client stays
    // distinct from no mode at all.
    if (fa(0x0080)) {
        mode_.usingPlus = true;
        mode_.plus = r.getTransferSyncExOptionsModePlus();
    }
    if (fa(0x0040)) {
        mode_.usingMinus = true;
        mode_.minus = r.getTransferSyncExOptionsModeMinus();
    }
    if (fa(0x0020)) {
        mode_.usingDirectoryPlus = true;
        mode_.directoryPlus = r.getTransferSyncExOptionsModeDirectoryPlus();
    }
    if (fa(0x0010)) {
        mode_.usingDirectoryMinus = true;
        mode_.directoryMinus = r.getTransferSyncExOptionsModeDirectoryMinus();
    }
    if (fa(0x0008)) {
        owner_.usingOwnerNumber = true;
        owner_.ownerNumber = r.getTransferSyncExOptionsOwnerNumber();
    }
    if (fa(0x0002)) {
        owner_.usingGroupNumber = true;
        owner_.groupNumber = r.getTransferSyncExOptionsGroupNumber();
    }
    // Number and name are separate settings with their own bits, so an element may bring either or
    // both; which one is then used is not decided here.
    if (fa(0x0004)) {
        owner_.usingOwnerName = true;
        owner_.ownerName = text(r.getTransferSyncExOptionsOwnerNameLength(), r.getTransferSyncExOptionsOwnerNamePtr());
    }
    if (fa(0x0001)) {
        owner_.usingGroupName = true;
        owner_.groupName = text(r.getTransferSyncExOptionsGroupNameLength(), r.getTransferSyncExOptionsGroupNamePtr());
    }
    auto ap = [&r](uint16_t bit) { return r.hasTransferSyncExOptionsAlterPreserveFlags(bit); };
    set(preserve_.executability, ap(0x8000));
    set(preserve_.owner, ap(0x0800));
    set(preserve_.group, ap(0x0400));
    set(preserve_.byNames, ap(0x0200));
    set(preserve_.modified, ap(0x0080));
    set(preserve_.notModifiedForDirectory, ap(0x0008));
    set(preserve_.notModifiedForLink, ap(0x0004));

    auto fx = [&r](uint16_t bit) { return r.hasTransferSyncExOptionsFileAttributeExFlags(bit); };
    // Builds one modifier from the element and appends it, so the order of the elements becomes
    // the order in which the modifiers stand in the list.
    if (fx(0x0080)) {
        ::_kiv::util::KivuUnixModeModifier modifier;
        modifier.setFlags(r.getTransferSyncExOptionsModeModifierFlags());
        modifier.setMask(static_cast<uint16_t>(r.getTransferSyncExOptionsModeModifierMask()));
        modifier.setModifier(static_cast<uint16_t>(r.getTransferSyncExOptionsModeModifierModifier()));
        uint8_t operations[::_kiv::util::KivuUnixModeModifier::MAX_OPERATIONS] = {};
        r.getTransferSyncExOptionsModeModifierOperations(operations);
        modifier.setOperations(operations);
        modeModifiers_.add(modifier);
    }
    if (fx(0x0040)) {
        const uint16_t flags = r.getTransferSyncExOptionsUsermapFlags();
        // The flags must say that the map is for owners. The check comes before anything is
        // created, so a faulty map ends the request without leaving a partial entry in the list.
        if ((flags & ::_kiv::util::KivuUnixOwnerGroupMap::FLAG_OWNER) == 0) {
            throw KivpException(CLAZZ, __LINE__, "A usermap without its kind was received.", 0);
        }
        std::unique_ptr<::_kiv::util::KivuUnixOwnerMap> map(::_kiv::util::KivuUnixOwnerMap::createInstance());
        map->setFlags(flags);
        map->setFrom(text(r.getTransferSyncExOptionsUsermapFromLength(), r.getTransferSyncExOptionsUsermapFromPtr()));
        map->setTo(text(r.getTransferSyncExOptionsUsermapToLength(), r.getTransferSyncExOptionsUsermapToPtr()));
        // The list is given the object by reference while the unique_ptr keeps owning it, so the
        // map made here is released at the end of the block.
        usermaps_->add(*map);
    }
    if (fx(0x0020)) {
        const uint16_t flags = r.getTransferSyncExOptionsGroupmapFlags();
        // The same check as for user maps with the group bit, which keeps an owner map from being
        // taken in as a group map.
        if ((flags & ::_kiv::util::KivuUnixOwnerGroupMap::FLAG_GROUP) == 0) {
            throw KivpException(CLAZZ, __LINE__, "A groupmap without its kind was received.", 0);
        }
        std::unique_ptr<::_kiv::util::KivuUnixGroupMap> map(::_kiv::util::KivuUnixGroupMap::createInstance());
        map->setFlags(flags);
        map->setFrom(text(r.getTransferSyncExOptionsGroupmapFromLength(), r.getTransferSyncExOptionsGroupmapFromPtr()));
        map->setTo(text(r.getTransferSyncExOptionsGroupmapToLength(), r.getTransferSyncExOptionsGroupmapToPtr()));
        groupmaps_->add(*map);
    }
}

// ---- response, serving side

void KivdTransferSessionOperationHandler::_onNextResponse(msg::KivpResponseMessage* response) {
    // Applies when the list file lies on this side and this side receives. The client is then the
    // sender but cannot read the list, so the paths have to travel back to it in the response.
    if (!filesFrom_.empty() && !initiator_ && KivdTransferFilesFromFile::isRemotePath(filesFrom_)) {
        _writeSourcePaths(response, 0);
        // A path left in pendingSource_ did not fit into this response. The 0x80 flag is then
        // omitted, which tells the client that the list goes on, and the rest is handed out later
        // through the supplying calls.
        sourceSupplyFinished_ = pendingSource_.empty();
        if (sourceSupplyFinished_) {
            response->setSourceFlags(0x80);
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_next_resp_msg files_from_s_r_list src_supplied=%d",
                      sourceSupplyFinished_ ? 1 : 0);
    }
    // A refusal recorded earlier (the files-from list) is the one the client hears.
    if (pathsGiven_ && _getAbortReason() == 0) {
        // The checks run in a fixed order, and the first reason other than 0 ends them, so the
        // client hears the earliest cause. The destination is looked for on this side only when
        // this side receives.
        uint16_t reason = _acquireRequestedPaths();
        if (reason == 0 && !initiator_) {
            reason = _destinationExists();
        }
        if (reason == 0) {
            reason = _validateDestinationAndSources();
        }
        if (reason != 0) {
            _setupAbortReason(reason);
        }
    }
    // The options are written even if an abort reason was set above, so a response may carry both;
    // the abort is added afterwards.
    _onNextResponseSetupSyncExOptions(response);
    _setupAbort(response);
    produced_ = response;
}

void KivdTransferSessionOperationHandler::_onNextResponseSetupSyncExOptions(msg::KivpResponseMessage* response) {
    const FileIO& io = fileIO_;
    // Lists the settings that give the client something to learn. Flags such as syncEx_ or the
    // filters are missing because they are not confirmed one by one. Setting the compatible mode
    // alone creates no element either, and the client accepts that, since it looks for the flag
    // only in elements it receives. A new setting that is to be answered must be added here as
    // well as below.
    const bool answer = answeredBufferSize_ != 0 || _useFileFilterHandler() || skipKivFile_ ||
                        integrityCheckOnResume_ || fixCurrentAmountOnResume_ || io.direct || io.async ||
                        io.worksOnLocal || io.worksOnRemote || io.worksInDynamic || io.localAlignment != 0 ||
                        io.remoteAlignment != 0 || io.alignedMalloc > 0 || io.reuseMemoryAligned ||
                        io.alignmentIOThreshold > 0 || io.asyncMaxEvents > 0 || io.asyncMaxGetEvents > 0 ||
                        io.asyncGetEventsTimeout >= 0 || aheadListExtType_ != 0 || noAppIOKeepRead_ ||
                        noAppIOKeepWrite_ || noAppIOKeepMemalign_ || write_.sparse;
    if (!answer) {
        return;
    }
    // Asked only when there is something to answer, so a plain transfer with an older peer does
    // not log a skipped exchange.
    if (!_supportsSyncExOptions()) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", SKIP_SYNC_EX);
        return;
    }
    msg::KivpResponseMessage& r = *response;
    // This is the size already limited on reading the request, not the one the client asked for.
    if (answeredBufferSize_ != 0) {
        r.setTransferSyncExOptionsBufferSize(answeredBufferSize_);
    }
    if (_useFileFilterHandler()) {
        r.setTransferSyncExOptionsExtraFlags(X_FILE_FILTER_HANDLER);
    }
    // Needed in every element sent in the compatible mode: the client rejects an element without
    // it. All answers here go into one element, so setting it once is enough.
    if (syncExRsyncCompatible_) {
        r.setTransferSyncExOptionsExtraOptionFlags(XO_COMPATIBLE);
    }
    if (skipKivFile_) {
        r.setTransferSyncExOptionsExtraFlags(X_SKIP_KIV_FILE);
    }
    if (integrityCheckOnResume_) {
        r.setTransferSyncExOptionsExtraFlags(X_INTEGRITY);
    }
    if (fixCurrentAmountOnResume_) {
        r.setTransferSyncExOptionsExtraFlags(X_FIX_CURRENT);
    }
    // Written in this side's own terms. The client's "local" was stored here as "remote" and is
    // now sent as "remote", which is why the client swaps the two once more on reading.
    writeFileIO(r, io);
    for (const auto& misc : {std::make_pair(noAppIOKeepRead_, MISC_KEEP_READ),
                             std::make_pair(noAppIOKeepWrite_, MISC_KEEP_WRITE),
                             std::make_pair(noAppIOKeepMemalign_, MISC_KEEP_MEMALIGN)}) {
        if (misc.first) {
            r.setTransferSyncExOptionsMiscOptionFlags(misc.second);
        }
    }
    if (write_.sparse) {
        r.setTransferSyncExOptionsFileWriteFlags(FW_SPARSE);
    }
    // Sends back the type and size as they were read from the request, so that the client can
    // compare them with its own.
    if (aheadListExtType_ >= 1 && aheadListExtType_ <= 3) {
        r.setTransferSyncExOptionsAheadListExt(aheadListTypeFlags(aheadListExtType_), aheadListExtSize_);
    }
    // Closes the single element. No SyncExWriter is used here, since the answer has no lists and
    // no texts that might need a second element.
    r.fixTransferSyncExOptions();
}

void KivdTransferSessionOperationHandler::_onResponseCompleted(msg::KivpResponseMessage* response) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_resp_msg_completed ...");
    // The serving side tries to conclude the negotiation only once the response is completed, not
    // while it is being filled. The client does the same at the end of _responseOnNotified.
    _onTrialForNegotiated(nullptr, response);
}

// ---- reading the answer, client

void KivdTransferSessionOperationHandler::_responseOnNotified(msg::KivpResponseMessage* response) {
    msg::KivpResponseMessage& r = *response;
    // The reason is recorded and reading goes on, so the options of a response that also aborts
    // are still taken over.
    if (r.hasAbort()) {
        _loadAbortReason(r.getAbortReason());
    }
    // Paths from a list on the serving side are appended in the order sent. If 16 of 40 fitted,
    // this side then holds 16 and the flag below is missing, so the supply counts as unfinished.
    if (r.hasSource()) {
        for (uint16_t i = 0; i < r.getNumberOfSourcePaths(); ++i) {
            sources_.push_back(_invert(r.getSourcePathLength(i), r.getSourcePathPtr(i)));
        }
        sourceSupplyFinished_ = r.hasSourceFlags(0x80);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "resp_msg_on_notified files_from_c_i_no_list src_supplied=%d",
                      sourceSupplyFinished_ ? 1 : 0);
    }

    // Collects the answer over all elements before anything is compared. Judging element by
    // element would switch a setting off as soon as one element failed to mention it. The initial
    // values stand for "not answered".
    struct Answer {
        bool fileFilterHandler = false;
        bool skipKivFile = false;
        bool integrity = false;
        bool fixCurrent = false;
        uint32_t ioFlags = 0;
        uint32_t misc = 0;
        bool sparse = false;
        uint32_t localAlignment = 0;
        uint32_t remoteAlignment = 0;
        int64_t threshold = 0;
        int32_t maxEvents = 0;
        int32_t maxGetEvents = 0;
        // -1 and not 0, because 0 is a timeout the server may really answer.
        int64_t timeout = -1;
        uint32_t preAllocation = 0;
        uint64_t preAllocationLength = 0;
        int32_t alignedMalloc = 0;
        bool reuse = false;
        uint8_t aheadType = 0;
        uint64_t aheadSize = 0;
    } a;

    r.resetTransferSyncExOptionsIterator();
    while (r.hasNextTransferSyncExOptions()) {
        r.nextTransferSyncExOptions();
        if (!r.hasTransferSyncExOptions()) {
            throw KivpException(CLAZZ, __LINE__, "An option element of another operation was received.", 0);
        }
        // In the compatible mode each element must confirm the mode. An element without the flag
        // would mean that the server runs the transfer in another mode than the client, so the
        // negotiation ends here.
        if (syncExRsyncCompatible_) {
            if (!r.hasTransferSyncExOptionsExtraOptionFlags(XO_COMPATIBLE)) {
                _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
                throw KivpException(CLAZZ, __LINE__, REASON_INCOMPATIBLE_FEATURE_);
            }
            // The server may dictate the saving parameters in this mode. They are only stored
            // here; whether they clash with the client's own is decided after the loop.
            readAtomicLikeSaving(r, exchangedSaving_.use, exchangedSaving_.values,
                                 [this](uint16_t n, const uint8_t* p) { return _invert(n, p); });
        }
        if (r.hasTransferSyncExOptionsExtraFlags(X_BUFFER_SIZE)) {
            const uint64_t answered = r.getTransferSyncExOptionsBufferSize();
            // The first size wins. Once a size is set, a later element or an answer that comes on
            // top of it is logged and otherwise ignored.
            if (negotiatedBufferSize_ != 0) {
                _LUZOLogInfo(CLAZZ, 0, __LINE__, "Buffer size on this session operation handler is already set.");
            } else {
                if (answered < requestedBufferSize_) {
                    _LUZOLogInfo(CLAZZ, 0, __LINE__, LIMIT_BUFFER_SIZE,
                                 static_cast<unsigned long long>(requestedBufferSize_),
                                 static_cast<unsigned long long>(answered));
                }
                // The answer is taken as it stands and not compared upwards; the check before it
                // only serves the log. With 8000000 requested and 1000000 answered, both sides now
                // work with 1000000.
                negotiatedBufferSize_ = answered;
            }
        }
        a.fileFilterHandler = a.fileFilterHandler || r.hasTransferSyncExOptionsExtraFlags(X_FILE_FILTER_HANDLER);
        a.skipKivFile = a.skipKivFile || r.hasTransferSyncExOptionsExtraFlags(X_SKIP_KIV_FILE);
        a.integrity = a.integrity || r.hasTransferSyncExOptionsExtraFlags(X_INTEGRITY);
        a.fixCurrent = a.fixCurrent || r.hasTransferSyncExOptionsExtraFlags(X_FIX_CURRENT);
        // Each flag is tested by itself and added to what earlier elements brought, so the result
        // is the union over all elements.
        for (uint32_t bit : {IO_DIRECT, IO_ASYNC, IO_ON_LOCAL, IO_ON_REMOTE, IO_IN_DYNAMIC}) {
            if (r.hasTransferSyncExOptionsFileIOFlags(bit)) {
                a.ioFlags |= bit;
            }
        }
        for (uint32_t bit : {MISC_KEEP_READ, MISC_KEEP_WRITE, MISC_KEEP_MEMALIGN}) {
            if (r.hasTransferSyncExOptionsMiscOptionFlags(bit)) {
                a.misc |= bit;
            }
        }
        a.sparse = a.sparse || r.hasTransferSyncExOptionsFileWriteFlags(FW_SPARSE);
        auto io = [&r](uint32_t bit) { return r.hasTransferSyncExOptionsFileIOFlags(bit); };
        if (io(IO_LOCAL_ALIGNMENT)) {
            a.localAlignment = r.getTransferSyncExOptionsFileIOLocalAlignment();
        }
        if (io(IO_REMOTE_ALIGNMENT)) {
            a.remoteAlignment = r.getTransferSyncExOptionsFileIORemoteAlignment();
        }
        if (io(IO_THRESHOLD)) {
            a.threshold = static_cast<int64_t>(r.getTransferSyncExOptionsFileIOAlignmentIOThreshold());
        }
        if (io(IO_MAX_EVENTS)) {
            a.maxEvents = static_cast<int32_t>(r.getTransferSyncExOptionsFileIOAsyncMaxEvents());
        }
        if (io(IO_MAX_GET_EVENTS)) {
            a.maxGetEvents = static_cast<int32_t>(r.getTransferSyncExOptionsFileIOAsyncMaxGetEvents());
        }
        if (io(IO_TIMEOUT)) {
            a.timeout = static_cast<int64_t>(r.getTransferSyncExOptionsFileIOAsyncGetEventsTimeout());
        }
        if (io(IO_PRE_ALLOCATION)) {
            a.preAllocation = r.getTransferSyncExOptionsFileIOPreAllocation();
        }
        if (io(IO_PRE_ALLOCATION_LENGTH)) {
            a.preAllocationLength = r.getTransferSyncExOptionsFileIOPreAllocationLength();
        }
        if (io(IO_ALIGNED_MALLOC)) {
            a.alignedMalloc = r.getTransferSyncExOptionsFileIOAlignedMalloc();
            a.reuse = r.getTransferSyncExOptionsFileIOReuseMemoryAligned();
        }
        // Size and type come from the same element; one without a type leaves both as they are.
        const uint8_t type = answeredAheadListType(r);
        if (type != 0) {
            a.aheadType = type;
            a.aheadSize = r.getTransferSyncExOptionsAheadListExtSize();
        }
    }

    // Joined with OR, unlike the settings below: either side may need the filter handler, so the
    // server can switch it on even if the client did not ask.
    useFileFilterHandler_ = a.fileFilterHandler || _useFileFilterHandler();
    // The user is told here because the transfer goes on with a visible difference: files that
    // were to be skipped will now be sent.
    if (skipKivFile_ && !a.skipKivFile) {
        const char* line = "Skipping files such as .kiv.out will be disabled since the server dose not support this "
                           "function.";
        _KIV_CLITerminalLog(false, "%s", line);
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", line);
    }
    // From here on a setting survives only if it was both requested and answered. A flag the
    // client did not ask for is therefore not switched on by the server's answer.
    skipKivFile_ = skipKivFile_ && a.skipKivFile;
    integrityCheckOnResume_ = integrityCheckOnResume_ && a.integrity;
    // With ahead listing a missing confirmation is an error, as both sides have to agree on how
    // the current amount is corrected. Without ahead listing the setting is just dropped by the
    // line below.
    if (getAheadListing() && fixCurrentAmountOnResume_ && !a.fixCurrent) {
        throw KivpException(CLAZZ, __LINE__, REASON_INCOMPATIBLE_FEATURE_);
    }
    fixCurrentAmountOnResume_ = fixCurrentAmountOnResume_ && a.fixCurrent;

    // This side had sent its own saving parameters. If the server answered with some as well, both
    // claim to decide and the negotiation fails; otherwise the values sent become the agreed ones.
    if (useAtomicLikeSaving_ && exchangeAtomicLikeSavingParameters_) {
        if (exchangedSaving_.use) {
            _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
            throw KivpException(CLAZZ, __LINE__, REASON_NEGOTIATION_FAILED_);
        }
        exchangedSaving_.use = true;
        exchangedSaving_.values = savingToSend_;
    }

    auto tell = [](const char* line) {
        _KIV_CLITerminalLog(false, "%s", line);
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", line);
    };
    FileIO& io = fileIO_;
    // A copy of the wishes, taken before the switches are lowered. The notices below depend on
    // whether direct or async was wanted; tested on io, they would stay silent in the very case
    // where the server refused the mode.
    const FileIO wanted = io;
    // Keeps a setting only if the server confirmed it and tells the user when a wanted one is
    // lost. A setting that was off stays off without a notice.
    auto downgrade = [&tell](bool& setting, bool answered, const char* line) {
        if (setting && !answered) {
            tell(line);
        }
        setting = setting && answered;
    };
    downgrade(io.direct, (a.ioFlags & IO_DIRECT) != 0,
              "Direct I/O will be disabled since the server dose not support this function.");
    downgrade(io.async, (a.ioFlags & IO_ASYNC) != 0,
              "Linux asyncLinux I/O will be disabled since the server dose not support this function.");
    // The server answers in its own terms, so this side's local setting is confirmed by the
    // server's "remote" bit and the other way round. Testing the bit of the same name would
    // confirm the wrong side whenever only one of them is on.
    downgrade(io.worksOnLocal, (a.ioFlags & IO_ON_REMOTE) != 0,
              "Local extension I/O will be disabled since the server dose not support this function.");
    downgrade(io.worksOnRemote, (a.ioFlags & IO_ON_LOCAL) != 0,
              "Remote extension I/O will be disabled since the server dose not support this function.");
    downgrade(io.worksInDynamic, (a.ioFlags & IO_IN_DYNAMIC) != 0,
              "Dynamic control of extension I/O will be disabled since the server dose not support this function.");
    if (wanted.localAlignment != a.remoteAlignment) {
        tell("Local alignment on extension I/O will be disabled or changed from the server response.");
    }
    // The answered value replaces the wish even if it is 0. A local alignment of 4096 went out as
    // local, was stored by the server as its remote one and comes back as a.remoteAlignment; if
    // the server stays silent, it becomes 0 here.
    io.localAlignment = a.remoteAlignment;
    if (wanted.remoteAlignment != a.localAlignment) {
        tell("Remote alignment on extension I/O will be disabled or changed from the server response.");
    }
    io.remoteAlignment = a.localAlignment;
    // The notice needs both modes because the threshold was sent only under both. The value below
    // is taken over in any case.
    if (wanted.direct && wanted.worksInDynamic && wanted.alignmentIOThreshold != a.threshold) {
        tell("Alignment I/O threshold on extension I/O will be disabled or changed from the server response.");
    }
    io.alignmentIOThreshold = a.threshold;
    // If 64 events were wanted and the server did not answer, maxEvents is still 0: the user is
    // told and the setting becomes 0.
    if (wanted.async && wanted.asyncMaxEvents != a.maxEvents) {
        tell("Asynchronous maximum events on extension I/O will be disabled or changed from the server response.");
    }
    io.asyncMaxEvents = a.maxEvents;
    if (wanted.async && wanted.asyncMaxGetEvents != a.maxGetEvents) {
        tell("Asynchronous maximum get events on extension I/O will be disabled or changed from the server "
             "response.");
    }
    io.asyncMaxGetEvents = a.maxGetEvents;
    // A timeout that was not given is -1 on both sides of the comparison, so it causes no notice.
    if (wanted.async && wanted.asyncGetEventsTimeout != a.timeout) {
        tell("Asynchronous get events timeout on extension I/O will be disabled or changed from the server "
             "response.");
    }
    io.asyncGetEventsTimeout = a.timeout;
    if (wanted.async && wanted.preAllocation != a.preAllocation) {
        tell("Pre-allocation of storage area on extension I/O will be disabled or changed from the server response.");
    }
    io.preAllocation = a.preAllocation;
    if (wanted.async && wanted.preAllocationLength != a.preAllocationLength) {
        tell("Unit size of pre-allocation of storage area on extension I/O will be disabled or changed from the "
             "server response.");
    }
    io.preAllocationLength = a.preAllocationLength;
    // A wish of 0 matches an unanswered 0, so the notice appears only if a manner was chosen and
    // came back different, or if the server chose one by itself.
    if (wanted.direct && wanted.alignedMalloc != a.alignedMalloc) {
        tell("Aligned memory allocation manner choosing on extension I/O will be disabled or changed from the server "
             "response.");
    }
    io.alignedMalloc = a.alignedMalloc;
    if (wanted.direct && wanted.reuseMemoryAligned && !a.reuse) {
        tell("Aligned memory reuse on extension I/O will be disabled from the server response.");
    }
    // Both sides must want the reuse, unlike the plain values above, which simply follow the
    // server.
    io.reuseMemoryAligned = wanted.reuseMemoryAligned && a.reuse;
    downgrade(noAppIOKeepRead_, (a.misc & MISC_KEEP_READ) != 0,
              "Keeping read I/O on using no disk I/O will be disabled from the server response.");
    downgrade(noAppIOKeepWrite_, (a.misc & MISC_KEEP_WRITE) != 0,
              "Keeping write I/O on using no disk I/O will be disabled from the server response.");
    downgrade(noAppIOKeepMemalign_, (a.misc & MISC_KEEP_MEMALIGN) != 0,
              "Keeping memory allocation alignment on using no disk I/O will be disabled from the server response.");
    downgrade(write_.sparse, a.sparse,
              "Transfer being aware of sparse files will be disabled from the server response.");

    // Without a confirmed type the basic listing is used, so only the notice is given. A type or
    // size that differs is reported too, but the handler's own values are left as they are.
    if (getAheadListing() && aheadListExtType_ != 0) {
        if (a.aheadType == 0) {
            tell("The server could not recognize an ahead listing extension. The basic ahead listing will be "
                 "performed in receiving files from the server.");
        } else {
            if (a.aheadType != aheadListExtType_) {
                tell("The server recognizes a different type of the given ahead listing extension.");
            }
            // Compares like with like: after writing the request, this side took its size back
            // from the element, in the scale the server sees. Against the size originally given,
            // rounding alone could raise the notice.
            if (a.aheadSize != aheadListExtSize_) {
                tell("The server recognizes a different size of the given ahead listing extension.");
            }
        }
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "resp_msg_on_notified buffer=%llu, skip_kiv_file=%d, direct=%d, sparse=%d.",
                  static_cast<unsigned long long>(negotiatedBufferSize_), skipKivFile_ ? 1 : 0, io.direct ? 1 : 0,
                  write_.sparse ? 1 : 0);
    // Comes last, because settling the negotiation needs the final buffer size and switches. An
    // exception thrown further up leaves the method before this point, so a rejected answer does
    // not conclude it.
    _onTrialForNegotiated(nullptr, response);
}

}  // namespace _kiv::driver::transfer::session
