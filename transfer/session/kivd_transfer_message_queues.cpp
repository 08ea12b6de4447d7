/*
 * Turns file requests, sync requests and their answers into protocol messages, merging small
 * entries into one open bundle per queue. An offer returns false when the queue is full; otherwise
 * the entry joins bundle_ or starts a new one, and _flushBuffered passes the bundle to the base
 * queue once a limit is reached. bundleBytes_ mirrors the open bundle's length, so that isFull
 * counts bytes not yet queued. An entry is written by setters and closed by a fix call, so that
 * order must be kept. The last queue differs: it gathers source paths in one request, source_,
 * which leaves before everything else.
 */
#include "transfer/session/kivd_transfer_message_queues.h"

#include <limits>
#include <vector>

#include "foundation/io/luzo_file_attributes.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_file_sync_messages.h"
#include "protocol/messages/kivp_multiple_file_request_message.h"
#include "protocol/messages/kivp_multiple_file_response_message.h"
#include "protocol/messages/kivp_multiple_file_sync_request_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/session/kivp_string.h"
#include "runtime/kiv_exception.h"
#include "transfer/initiator/kivdti_file.h"
#include "transfer/kivdt_initiator.h"
#include "transfer/kivdt_responder.h"
#include "transfer/responder/kivdtr_sync_file.h"
#include "transfer/session/kivd_transfer_file_analysis_info.h"

namespace _kiv::driver::transfer::session::mq {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::transfer::initiator::KivdtiDirectory;
using ::_kiv::driver::transfer::initiator::KivdtiFile;
using ::_kiv::driver::transfer::responder::KivdtrSyncFile;
using ::_kiv::proto::KivpString;
using ::_kiv::proto::msg::KivpMessage;
using ::_kiv::proto::msg::KivpMultipleFileRequestMessage;
using ::_kiv::proto::msg::KivpMultipleFileResponseMessage;
using ::_kiv::proto::msg::KivpMultipleFileSyncRequestMessage;
using ::_kiv::proto::msg::KivpMultipleFileSyncResponseMessage;
using ::_kiv::proto::msg::KivpRequestMessage;
using ::_kiv::proto::msg::KivpSingleFileResponseMessage;

namespace {

constexpr uint16_t REASON_FILE_NOT_FOUND_ = ::_kiv::reason::FILE_NOT_FOUND;
constexpr uint16_t REASON_CONFIRM_RESUME_ = ::_kiv::reason::CONFIRM_RESUME;
constexpr uint16_t REASON_CONFIRM_RESUME_ALT_ = ::_kiv::reason::CONFIRM_RESUME_AND_DIFFERENCE;
constexpr uint16_t REASON_RESUME_ = ::_kiv::reason::RESUME;

constexpr uint8_t REQUEST_PRE_CONFIRM_ = 1;
constexpr uint8_t REQUEST_CONFIRM_ = 2;
constexpr uint8_t REQUEST_ABORT_ = 4;
// The same value as DIRECTORY_IFMADE_, but written through a different setter into a different
// field.
constexpr uint8_t RESUME_REQUEST_ = 0x80;
constexpr uint8_t DIRECTORY_IFMADE_ = 0x80;
constexpr uint32_t READ_DEVICE_NUMBER_ = 0x400000;
constexpr uint32_t READ_OWNER_GROUP_NAMES_ = 0xC0000;

// Separate bits, so one entry can carry several of them in a single field.
constexpr uint16_t EXTRA_DIRECTORY_ENTER_ = 0x8000;
constexpr uint16_t EXTRA_DIRECTORY_EXIT_ = 0x4000;
constexpr uint16_t EXTRA_INCLUDES_SOURCE_DIRECTORY_ = 0x2000;
constexpr uint16_t EXTRA_DEVICE_ = 0x0800;
constexpr uint16_t EXTRA_SPECIAL_ = 0x0400;

constexpr uint8_t RESPONSE_POSITIVE_ = 1;
constexpr uint8_t RESPONSE_NEGATIVE_ = 2;
// Shares no bit with the positive and negative flags, as it can accompany either.
constexpr uint8_t RESPONSE_WRITE_FINISHED_ = 0x80;
constexpr uint8_t SYNC_REQUEST_NOTIFY_ = 1;

constexpr char SEPARATOR_ = '/';

// The queue is full on the base's rule, counting the bundle being built as well.
bool fullWith(uint64_t count, uint64_t bytes) {
    using Base = ::_kiv::driver::_session::q::KivdMessageQueue;
    // Both conditions must hold: many tiny messages or a few huge ones do not fill a queue.
    // FULL_COUNT_ itself counts as reached, while exactly FULL_BYTES_ does not.
    return count >= Base::FULL_COUNT_ && bytes > Base::FULL_BYTES_;
}

// Record lengths are our own, but the wire field is 16 bits: refuse rather than cut.
uint16_t wireLength(uint64_t length, const char* clazz, int32_t line) {
    // 65535 passes and 65536 is refused; a plain cast would have turned the latter into 0. The
    // line comes from the caller, so the exception points at the field concerned.
    if (length > std::numeric_limits<uint16_t>::max()) {
        throw lr::LuzoIllegalStateException(clazz, line, "A field is longer than its wire form allows.");
    }
    return static_cast<uint16_t>(length);
}

std::unique_ptr<KivpString> converted(::_kiv::driver::transfer::KivdtInitiator_* initiator, const std::string& text) {
    // Owned from the moment it is returned, and never null for the caller, who dereferences it
    // unchecked.
    std::unique_ptr<KivpString> result(initiator->convert(text));
    if (!result) {
        throw lr::LuzoNullPointerException(KivdTransferPreConfirmMessageQueue::CLAZZ, __LINE__);
    }
    return result;
}

// Holds pointers and no copies: what they point to must stay valid and unchanged until
// setAttributes has run.
struct Attributes {
    uint8_t type = 0;
    uint16_t length = 0;
    const uint8_t* bytes = nullptr;
    // The record the bytes are, when they are to be read in this process.
    const ::luzo::io::LuzoFileAttributes* read = nullptr;
};

Attributes attributesOf(const KivdtiFile& file, const char* clazz, bool inProcess) {
    Attributes attributes;
    attributes.type = file.getFileAttributesType();
    attributes.length = wireLength(file.getFileAttributesLength(), clazz, __LINE__);
    attributes.bytes = file.getFileAttributesPtr();
    // With no attribute bytes there is no record to pass on either, so read stays null even in
    // process.
    if (inProcess && attributes.length != 0) {
        attributes.read = &file.getFileAttributes();
    }
    return attributes;
}

template <class Message>
void setAttributes(Message& bundle, const Attributes& attributes) {
    // The serialized form is set in process as well; the record is an addition to it, not a
    // replacement.
    bundle.setFileAttributes(attributes.type, attributes.length, attributes.bytes);
    if (attributes.read != nullptr) {
        bundle.setFileAttributesRead(*attributes.read);
    }
}

// There is no flag for a regular file: it is what remains when none of the four other kinds
// applies.
bool performedAsRegularFile(const KivdtiFile& file) {
    return !file.isToPerformAsDirectory() && !file.isToPerformAsLink() && !file.isToPerformAsDevice() &&
           !file.isToPerformAsSpecial();
}

// Size, time and attributes shared by the pre-confirm and the confirm entries.
struct FileFacts {
    uint64_t length = 0;
    // Kept apart from the time, because 0 is a time like any other and cannot mean "not set".
    bool hasLastModified = false;
    int64_t lastModified = 0;
    Attributes attributes;
};

// Collects what an entry says about its file, in two ways. Without application I/O only a regular
// file has a size, no time is taken, and attributes are loaded for devices and special files
// alone. Otherwise the size is taken for each kind, attributes are loaded, and the time is added
// on request.
FileFacts factsOf(KivdtiFile& file, bool noApplicationIO, bool withModificationTime, bool withDeviceNumber,
                  bool ownerGroupByNames, bool inProcess, const char* clazz) {
    FileFacts facts;
    if (noApplicationIO) {
        // A directory, link, device or special file reports 0 here, without being asked for its
        // size.
        facts.length = performedAsRegularFile(file) ? file.getFileSize() : 0;
        // The peer takes a device or special file only with its mode and device numbers, also in
        // a run that writes nothing; reading them from the listing writes nothing either.
        if (withDeviceNumber) {
            file.loadListedFileAttributes(READ_DEVICE_NUMBER_);
        }
    } else {
        facts.length = file.getFileSize();
        // The options add up: a device with owner and group names loads with 0x400000 | 0xC0000,
        // which is 0x4C0000.
        uint32_t flags = 0;
        if (withDeviceNumber) {
            flags |= READ_DEVICE_NUMBER_;
        }
        if (ownerGroupByNames) {
            flags |= READ_OWNER_GROUP_NAMES_;
        }
        // Runs with flags 0 too, unlike the load above, which depends on the device number.
        file.loadListedFileAttributes(flags);
        if (withModificationTime) {
            struct timespec modified {0, 0};
            facts.lastModified = file.getMTime(&modified);
            facts.hasLastModified = true;
        }
    }
    // Has to come last: it picks up the type, length and pointer that the loads above leave in the
    // file.
    facts.attributes = attributesOf(file, clazz, inProcess);
    return facts;
}

template <class Message>
void logFlush(const char* clazz, Message& bundle, size_t entries) {
    // The cast makes the argument fit %zu, whatever integer type _length() returns.
    _LUZOLogDebug(clazz, 0, __LINE__, "flush_buffered %zu bytes/%zu requests ...", static_cast<size_t>(bundle._length()),
                  entries);
}

}  // namespace

KivdTransferFileRequestMessageQueue::KivdTransferFileRequestMessageQueue() = default;

KivdTransferFileRequestMessageQueue::~KivdTransferFileRequestMessageQueue() = default;

bool KivdTransferFileRequestMessageQueue::isFull() const { return fullWith(size(), getByteTotal() + bundleBytes_); }

// Needs an open bundle. The limits are thresholds tested before an entry is added, so the last
// entry may carry a bundle beyond the size limit. Reaching a limit exactly already means no room:
// with a maximum of 3 requests, the third one is accepted and the bundle is then closed.
bool KivdTransferFileRequestMessageQueue::_hasRoom(uint64_t fileSize) {
    return bundle_->_length() < _getMaximumSizeOfMessagesOnce() &&
           bundle_->getNumberOfFileRequests() < _getMaximumNumberOfMessagesOnce() &&
           bundle_->_lengthInFile() + fileSize < maximumFileSize_;
}

void KivdTransferFileRequestMessageQueue::_flushBuffered() {
    if (!bundle_) {
        return;
    }
    logFlush(_clazz(), *bundle_, bundle_->getNumberOfFileRequests());
    // Read before release(): afterwards bundle_ is null, and reading the length within the call
    // below would depend on the order in which the arguments are evaluated.
    const uint64_t length = bundle_->_length();
    bundleBytes_ = 0;
    // The bundle's bytes are already counted: hand them over with it.
    _pushCounted(bundle_.release(), length);
}

// False means that nothing was taken and the same file has to be offered again. True means that
// the entry is in a bundle, which may still be open and not yet in the queue.
bool KivdTransferFileRequestMessageQueue::offer(KivdtiFile* file, bool noApplicationIO, bool withModificationTime,
                                                bool devicesAndSpecials, bool ownerGroupByNames, uint16_t reason) {
    if (file == nullptr) {
        throw lr::LuzoNullPointerException(_clazz(), __LINE__);
    }
    if (isFull()) {
        return false;
    }
    // The file's own size counts towards the bundle's file total, also when the entry itself later
    // reports 0.
    const uint64_t fileSize = file->getFileSize();
    if (bundle_ && _hasRoom(fileSize)) {
        _addRequest(bundle_.get(), file, noApplicationIO, withModificationTime, devicesAndSpecials, ownerGroupByNames,
                    reason);
        bundleBytes_ = bundle_->_length();
        // Asks whether another file of the same size would still fit. With a limit of 100 and 30
        // in the bundle, a file of 40 goes in; if it counts in full, the total is 70, a further 40
        // would not fit, and the bundle leaves now.
        if (!_hasRoom(fileSize)) {
            _flushBuffered();
        }
        return true;
    }
    // The older bundle goes first, so entries leave in the order they were offered.
    _flushBuffered();
    std::unique_ptr<KivpMultipleFileRequestMessage> bundle(KivpMultipleFileRequestMessage::createInstance());
    if (!bundle) {
        throw lr::LuzoNullPointerException(_clazz(), __LINE__);
    }
    // The signal state is taken when a bundle is opened; entries merged later travel under it as
    // well.
    bundle->setAfterSignal(isSignaled());
    // Filled while still local: if this throws, the half-written bundle is destroyed and bundle_
    // stays null for the next offer. No room is checked, so a file above the limit still goes out,
    // and the next offer then finds the bundle without room and flushes it.
    _addRequest(bundle.get(), file, noApplicationIO, withModificationTime, devicesAndSpecials, ownerGroupByNames,
                reason);
    bundleBytes_ = bundle->_length();
    bundle_ = std::move(bundle);
    return true;
}

// Everything that may fail (conversions, attribute reads) happens before the first setter, so a
// failure never leaves half an entry in a bundle that later entries would be merged into.
uint32_t KivdTransferPreConfirmMessageQueue::_addRequest(KivpMultipleFileRequestMessage* bundle, KivdtiFile* file,
                                                         bool noApplicationIO, bool withModificationTime,
                                                         bool /*devicesAndSpecials*/, bool ownerGroupByNames,
                                                         uint16_t reason) {
    // The initiator converts the names below, so nothing can be written without it.
    if (initiator_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    const uint32_t before = bundle->_length();
    const bool asDirectory = file->isToPerformAsDirectory();
    const bool asLink = file->isToPerformAsLink();
    const bool asDevice = file->isToPerformAsDevice();
    const bool asSpecial = file->isToPerformAsSpecial();

    FileFacts facts;
    // A file reported as not found is not looked at: its entry keeps length 0, no time and no
    // attributes.
    if (reason != REASON_FILE_NOT_FOUND_) {
        try {
            facts = factsOf(*file, noApplicationIO, withModificationTime, asDevice || asSpecial, ownerGroupByNames,
                            _isInProcess(), CLAZZ);
        } catch (const lr::LuzoSecurityException&) {
            // An entry that goes out refused (denied because it cannot be looked at, or outside the
            // areas for a serving side that cannot resolve it) carries its name alone.
            if (reason == 0 && file->getAbortReason() == 0) {
                // With neither reason set the entry is not a refused one, so the failure is a real
                // error and belongs to the caller.
                throw;
            }
            facts = FileFacts {};
        } catch (const lr::LuzoException&) {
            // So does one refused for a path longer than the system takes.
            if ((reason == 0 && file->getAbortReason() == 0) || !KivdtiFile::isNameTooLong(file->getPath())) {
                // Being refused is not enough here: unless the path is also too long, the error
                // still goes up.
                throw;
            }
            facts = FileFacts {};
        }
    }
    std::unique_ptr<KivpString> specifier = converted(initiator_, file->getSpecifier());
    std::unique_ptr<KivpString> linkTarget;
    if (asLink) {
        const std::string& target = file->getLinkTargetName();
        // An empty target is sent as an empty string and skips the conversion. linkTarget stays
        // null only for entries that are not links, which is what the setter below tests.
        linkTarget = target.empty() ? std::make_unique<KivpString>() : converted(initiator_, target);
    }
    // Gathers each implied directory completely first, so that the loop of setters further down
    // has no conversion or read left that could fail.
    struct Directory {
        Attributes attributes;
        std::unique_ptr<KivpString> relative;
    };
    std::vector<Directory> directories;
    const uint64_t numberOfDirectories = file->getNumberOfDirectories();
    for (uint64_t i = 0; i < numberOfDirectories; ++i) {
        KivdtiDirectory* directory = file->getDirectory(i);
        if (directory == nullptr) {
            // Fails the whole entry, since skipping the directory would send fewer than the file
            // counts.
            throw ::_kiv::_rt::KivException(CLAZZ, __LINE__, "An implied directory of a file is missing.");
        }
        // Without application I/O the attributes go out as the directory object holds them at this
        // point.
        if (!noApplicationIO) {
            directory->readFileAttributes();
        }
        Directory entry;
        entry.attributes.type = directory->getFileAttributesType();
        entry.attributes.length = wireLength(directory->getFileAttributesLength(), CLAZZ, __LINE__);
        // Only the pointer is kept, so the directory's attributes must not be read again before
        // the setters have run.
        entry.attributes.bytes = directory->getFileAttributesPtr();
        entry.relative = converted(initiator_, directory->getRelative());
        directories.push_back(std::move(entry));
    }
    // A device whose specifier includes the source directory gives 0x0800 | 0x2000, that is
    // 0x2800. If no bit is set, the field is left out of the entry.
    uint16_t extra = 0;
    extra |= file->isDirectoryEnter() ? EXTRA_DIRECTORY_ENTER_ : 0;
    extra |= file->isDirectoryExit() ? EXTRA_DIRECTORY_EXIT_ : 0;
    extra |= file->includesSourceDirectoryNameInSpecifier() ? EXTRA_INCLUDES_SOURCE_DIRECTORY_ : 0;
    extra |= asDevice ? EXTRA_DEVICE_ : 0;
    extra |= asSpecial ? EXTRA_SPECIAL_ : 0;

    // Exactly one of the two kind arguments is true: links, devices and special files are passed
    // as files.
    bundle->setPath(SEPARATOR_, specifier->getLength(), specifier->getBytesPtr(), !asDirectory, asDirectory,
                    file->isPathSpecifier(), file->isRelativeSpecifier());
    bundle->setFileSequence(file->getSequence());
    bundle->setFileRequestType(REQUEST_PRE_CONFIRM_);
    setAttributes(*bundle, facts.attributes);
    bundle->setFileLength(facts.length);
    if (facts.hasLastModified) {
        bundle->setLastModified(facts.lastModified);
    }
    if (linkTarget) {
        bundle->setLinkTargetName(linkTarget->getLength(), linkTarget->getBytesPtr());
    }
    if (file->isResumeRequest()) {
        bundle->setResumeRequestFlags(RESUME_REQUEST_);
    }
    // An index refers to the list of sources, so it is left out when the queue has none.
    if (_getNumberOfSources() != 0) {
        bundle->setSourceIndex(file->getSourceIndex());
    }
    // Each directory is closed by its own fix call before the next one begins, and all of them
    // before fixFileRequest closes the entry around them.
    for (const Directory& directory : directories) {
        bundle->setDirectoryRequestFlags(DIRECTORY_IFMADE_);
        bundle->setDirectoryRequestFileAttributes(directory.attributes.type, directory.attributes.length,
                                                  directory.attributes.bytes);
        bundle->setDirectoryRequestPath(directory.relative->getLength(), directory.relative->getBytesPtr());
        bundle->fixDirectoryRequest();
    }
    if (extra != 0) {
        bundle->setTransferFileRequestExtraOptionsFlags(extra);
        bundle->fixExtraOptions();
    }
    if (reason != 0) {
        bundle->setFileAbortReason(reason);
    }
    bundle->fixFileRequest();
    // The growth of the bundle by this entry, with its closing included: 200 before and 260 after
    // gives 60.
    return bundle->_length() - before;
}

// The second request for a file carries no path; the sequence number alone tells which file is
// meant. Device numbers are not asked for, so without application I/O nothing is loaded here.
uint32_t KivdTransferConfirmMessageQueue::_addRequest(KivpMultipleFileRequestMessage* bundle, KivdtiFile* file,
                                                      bool noApplicationIO, bool withModificationTime,
                                                      bool /*devicesAndSpecials*/, bool ownerGroupByNames,
                                                      uint16_t /*reason*/) {
    const uint32_t before = bundle->_length();
    // Gathered ahead of the first setter, as a failing attribute read must not leave a started
    // entry in a shared bundle.
    const FileFacts facts =
        factsOf(*file, noApplicationIO, withModificationTime, false, ownerGroupByNames, _isInProcess(), CLAZZ);
    bundle->setFileSequence(file->getSequence());
    bundle->setFileRequestType(REQUEST_CONFIRM_);
    setAttributes(*bundle, facts.attributes);
    bundle->setFileLength(facts.length);
    if (facts.hasLastModified) {
        bundle->setLastModified(facts.lastModified);
    }
    if (file->hasDigest()) {
        const uint16_t length = file->getDigestLength();
        // 256 is the longest that fits, stored as 255 in one byte; 32 is stored as 31.
        if (length > 256) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A digest is longer than its wire form allows.");
        }
        // The body stores the length minus one.
        bundle->setDigest(file->getDigestAlgorithm(), static_cast<uint8_t>(length - 1), file->getDigestPtr());
    }
    if (file->isResumeRequest()) {
        bundle->setResumeRequestFlags(RESUME_REQUEST_);
    }
    bundle->fixFileRequest();
    return bundle->_length() - before;
}

// Takes nothing but the sequence from the file and reads no attributes, so an abort can be sent
// for a file that cannot be read. A reason of 0 is left out.
uint32_t KivdTransferAbortMessageQueue::_addRequest(KivpMultipleFileRequestMessage* bundle, KivdtiFile* file,
                                                    bool /*noApplicationIO*/, bool /*withModificationTime*/,
                                                    bool /*devicesAndSpecials*/, bool /*ownerGroupByNames*/,
                                                    uint16_t reason) {
    const uint32_t before = bundle->_length();
    bundle->setFileSequence(file->getSequence());
    bundle->setFileRequestType(REQUEST_ABORT_);
    if (reason != 0) {
        bundle->setFileAbortReason(reason);
    }
    bundle->fixFileRequest();
    return bundle->_length() - before;
}

KivdTransferFileSyncResponseMessageQueue::KivdTransferFileSyncResponseMessageQueue() = default;

KivdTransferFileSyncResponseMessageQueue::~KivdTransferFileSyncResponseMessageQueue() = default;

bool KivdTransferFileSyncResponseMessageQueue::isFull() const {
    return fullWith(size(), getByteTotal() + bundleBytes_);
}

// Does nothing without an open bundle, so callers need not check before flushing.
void KivdTransferFileSyncResponseMessageQueue::_flushBuffered() {
    if (!bundle_) {
        return;
    }
    logFlush(CLAZZ, *bundle_, bundle_->getNumberOfFileResponses());
    const uint64_t length = bundle_->_length();
    bundleBytes_ = 0;
    _pushCounted(bundle_.release(), length);
}

bool KivdTransferFileSyncResponseMessageQueue::offer(uint32_t sequence, uint16_t reason) {
    // Comes before the test for sequence 0, so a full queue turns down a mere flush as well and
    // the bundle stays open.
    if (isFull()) {
        return false;
    }
    const auto hasRoom = [this]() {
        return bundle_->_length() < _getMaximumSizeOfMessagesOnce() &&
               bundle_->getNumberOfFileResponses() < _getMaximumNumberOfMessagesOnce();
    };
    const auto add = [sequence, reason](KivpMultipleFileSyncResponseMessage& bundle) {
        bundle.setFileSequence(sequence);
        // An answer without an error field is the positive one.
        if (reason != 0) {
            bundle.setError(reason);
        }
        bundle.fixFileResponse();
    };
    // Sequence 0 is no answer: it only flushes, and never becomes an entry of a bundle with room.
    if (sequence == 0) {
        _flushBuffered();
        return true;
    }
    // hasRoom dereferences bundle_, so the null test has to stand first.
    if (bundle_ && hasRoom()) {
        add(*bundle_);
        bundleBytes_ = bundle_->_length();
        if (!hasRoom()) {
            _flushBuffered();
        }
        return true;
    }
    // Reached without a bundle or with one that has no room. The latter happens when the first
    // entry of a new bundle already meets a limit, as no check follows its insertion below.
    _flushBuffered();
    std::unique_ptr<KivpMultipleFileSyncResponseMessage> bundle(KivpMultipleFileSyncResponseMessage::createInstance());
    if (!bundle) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    bundle->setAfterSignal(isSignaled());
    // Added before the bundle becomes a member, so an exception leaves no partial answer for later
    // ones to join.
    add(*bundle);
    bundleBytes_ = bundle->_length();
    bundle_ = std::move(bundle);
    return true;
}

namespace {

// Serves both an entry of a bundle and a message of its own. Their flag setters have different
// names, so the caller passes the one to use; the other setters are called by the same name on
// both. Setting the sequence is left to the caller.
template <class Response>
void fillResponse(Response& response, uint16_t reason, uint64_t position, ::luzo::io::LuzoFileAttributes* attributes,
                  uint16_t deleteResultReason, KivdTransferFileAnalysisInfo* analysis, uint64_t acknowledgementSequence,
                  bool writeFinished, const char* clazz, void (Response::*setFlags)(uint8_t)) {
    if (reason != 0) {
        (response.*setFlags)(RESPONSE_NEGATIVE_);
        response.setError(reason);
        // The position is sent for the three resume reasons only; with another reason the value
        // passed in is dropped.
        if (reason == REASON_CONFIRM_RESUME_ || reason == REASON_CONFIRM_RESUME_ALT_ || reason == REASON_RESUME_) {
            response.setResumeSpec(position);
        }
    } else {
        (response.*setFlags)(RESPONSE_POSITIVE_);
        // Goes with positive answers only; a refused file acknowledges nothing.
        response.setAcknowledgementSequence(acknowledgementSequence);
    }
    // Independent of the outcome above, so a refused file can be reported as finished too.
    if (writeFinished) {
        (response.*setFlags)(RESPONSE_WRITE_FINISHED_);
    }
    // This and the two blocks below are optional and do not depend on the reason; null or 0 leaves
    // the field out.
    if (attributes != nullptr) {
        response.setFileStatFileAttributes(attributes->getType(), wireLength(attributes->getLength(), clazz, __LINE__),
                                           attributes->getBufferPtr());
    }
    if (deleteResultReason != 0) {
        response.setFileStatDeleteResultReason(deleteResultReason);
    }
    // The block goes out as already packed, head included: with a four-byte checksum that is 16 +
    // 2 + 4, or 22 bytes.
    if (analysis != nullptr) {
        response.setFileStatFileAnalysisInformation(analysis->getType(),
                                                    wireLength(analysis->getLength(), clazz, __LINE__),
                                                    analysis->getBufferPtr());
    }
}

}  // namespace

KivdTransferFileResponseMessageQueue::KivdTransferFileResponseMessageQueue() = default;

KivdTransferFileResponseMessageQueue::~KivdTransferFileResponseMessageQueue() = default;

bool KivdTransferFileResponseMessageQueue::isFull() const { return fullWith(size(), getByteTotal() + bundleBytes_); }

void KivdTransferFileResponseMessageQueue::_flushBuffered() {
    if (!bundle_) {
        return;
    }
    logFlush(CLAZZ, *bundle_, bundle_->getNumberOfFileResponses());
    const uint64_t length = bundle_->_length();
    bundleBytes_ = 0;
    _pushCounted(bundle_.release(), length);
}

// An urgent answer takes one of two ways: it joins an open bundle that has room and sends it off
// at once, or it travels alone in a single message. Other answers wait in a bundle until a limit
// or a flush.
bool KivdTransferFileResponseMessageQueue::offer(uint32_t sequence, uint16_t reason, uint64_t position,
                                                 ::luzo::io::LuzoFileAttributes* attributes,
                                                 uint16_t deleteResultReason, KivdTransferFileAnalysisInfo* analysis,
                                                 uint64_t acknowledgementSequence, bool writeFinished,
                                                 bool immediately) {
    if (isFull()) {
        return false;
    }
    const auto hasRoom = [this]() {
        return bundle_->_length() < _getMaximumSizeOfMessagesOnce() &&
               bundle_->getNumberOfFileResponses() < _getMaximumNumberOfMessagesOnce();
    };
    const auto add = [&](KivpMultipleFileResponseMessage& bundle) {
        bundle.setFileSequence(sequence);
        fillResponse(bundle, reason, position, attributes, deleteResultReason, analysis, acknowledgementSequence,
                     writeFinished, CLAZZ, &KivpMultipleFileResponseMessage::setResponseFlags);
        bundle.fixFileResponse();
    };
    // Sequence 0 is no answer: it only flushes, and never becomes an entry of a bundle with room.
    if (sequence == 0) {
        _flushBuffered();
        return true;
    }
    if (bundle_ && hasRoom()) {
        add(*bundle_);
        bundleBytes_ = bundle_->_length();
        // Joining the open bundle keeps an urgent answer behind the earlier ones and spares a
        // separate message.
        if (immediately || !hasRoom()) {
            _flushBuffered();
        }
        return true;
    }
    _flushBuffered();
    // The flush above has run, so older answers are queued before this one.
    if (immediately) {
        // The sequence is given at creation here, whereas a bundle gets one with each entry.
        std::unique_ptr<KivpSingleFileResponseMessage> single(KivpSingleFileResponseMessage::createInstance(sequence));
        if (!single) {
            throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
        }
        single->setAfterSignal(isSignaled());
        fillResponse(*single, reason, position, attributes, deleteResultReason, analysis, acknowledgementSequence,
                     writeFinished, CLAZZ, &KivpSingleFileResponseMessage::setFlags);
        // bundleBytes_ is left alone, as this message was never an open bundle.
        const uint64_t length = single->_length();
        _pushCounted(single.release(), length);
        return true;
    }
    std::unique_ptr<KivpMultipleFileResponseMessage> bundle(KivpMultipleFileResponseMessage::createInstance());
    if (!bundle) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    bundle->setAfterSignal(isSignaled());
    add(*bundle);
    bundleBytes_ = bundle->_length();
    bundle_ = std::move(bundle);
    return true;
}

KivdTransferFileSyncRequestMessageQueue::KivdTransferFileSyncRequestMessageQueue() = default;

KivdTransferFileSyncRequestMessageQueue::~KivdTransferFileSyncRequestMessageQueue() = default;

bool KivdTransferFileSyncRequestMessageQueue::isFull() const {
    return fullWith(size(), getByteTotal() + bundleBytes_);
}

void KivdTransferFileSyncRequestMessageQueue::_flushBuffered() {
    if (!bundle_) {
        return;
    }
    logFlush(CLAZZ, *bundle_, bundle_->getNumberOfFileRequests());
    const uint64_t length = bundle_->_length();
    bundleBytes_ = 0;
    _pushCounted(bundle_.release(), length);
}

// Differs from offerNotify in the notify mark alone. Both fill the same bundle, so the two kinds
// may be mixed in it and keep the order in which they were offered.
bool KivdTransferFileSyncRequestMessageQueue::offer(KivdtrSyncFile* entry, uint16_t reason) {
    return _offer(entry, reason, false);
}

bool KivdTransferFileSyncRequestMessageQueue::offerNotify(KivdtrSyncFile* entry, uint16_t reason) {
    return _offer(entry, reason, true);
}

bool KivdTransferFileSyncRequestMessageQueue::_offer(KivdtrSyncFile* entry, uint16_t reason, bool notify) {
    if (entry == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // Tested before the path is converted, so an offer that is turned away costs no conversion.
    if (isFull()) {
        return false;
    }
    if (responder_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // Converted before the bundle is touched, so a failure leaves no half entry behind.
    std::unique_ptr<KivpString> path(responder_->convert(entry->getSpecifier()));
    if (!path) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    const auto hasRoom = [this]() {
        return bundle_->_length() < _getMaximumSizeOfMessagesOnce() &&
               bundle_->getNumberOfFileRequests() < _getMaximumNumberOfMessagesOnce();
    };
    const auto add = [&](KivpMultipleFileSyncRequestMessage& bundle) {
        bundle.setPath(SEPARATOR_, path->getLength(), path->getBytesPtr());
        bundle.setFileSequence(entry->getSequence());
        if (reason != 0) {
            bundle.setFileAbortReason(reason);
        }
        // Set for notifications only; an ordinary request leaves the type untouched.
        if (notify) {
            bundle.setType(SYNC_REQUEST_NOTIFY_);
        }
        bundle.fixFileSyncRequest();
    };
    // Unlike in the answer queues, sequence 0 has no special meaning here: each accepted entry
    // becomes a request.
    if (bundle_ && hasRoom()) {
        add(*bundle_);
        bundleBytes_ = bundle_->_length();
        if (!hasRoom()) {
            _flushBuffered();
        }
        return true;
    }
    _flushBuffered();
    std::unique_ptr<KivpMultipleFileSyncRequestMessage> bundle(KivpMultipleFileSyncRequestMessage::createInstance());
    if (!bundle) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    bundle->setAfterSignal(isSignaled());
    add(*bundle);
    bundleBytes_ = bundle->_length();
    bundle_ = std::move(bundle);
    return true;
}

KivdTransferRequestMessageQueue::KivdTransferRequestMessageQueue() = default;

KivdTransferRequestMessageQueue::~KivdTransferRequestMessageQueue() = default;

// source_ lives outside the base queue, whose abort cannot know of it, so it is dropped here.
void KivdTransferRequestMessageQueue::abort() {
    source_.reset();
    KivdRequestMessageQueue::abort();
}

// The request being gathered counts as one message, however many paths it holds.
uint64_t KivdTransferRequestMessageQueue::size() const { return KivdRequestMessageQueue::size() + (source_ ? 1 : 0); }

bool KivdTransferRequestMessageQueue::isEmpty() const { return KivdRequestMessageQueue::isEmpty() && !source_; }

// Full only when a source request is being held as well. That request is left out of the count and
// bytes compared here, which cover the base queue alone.
bool KivdTransferRequestMessageQueue::isFull() const {
    return fullWith(KivdRequestMessageQueue::size(), getByteTotal()) && source_ != nullptr;
}

KivpMessage* KivdTransferRequestMessageQueue::poll() {
    // Source paths overtake whatever the base queue holds. The caller owns the message from here
    // on, and since source_ is now null, the next path starts a new request.
    if (source_) {
        return source_.release();
    }
    return KivdRequestMessageQueue::poll();
}

// Created on first use and then shared by all paths until poll takes it. The pointer returned is
// only lent; source_ remains the owner.
KivpRequestMessage* KivdTransferRequestMessageQueue::_sourceMessage() {
    if (!source_) {
        std::unique_ptr<KivpRequestMessage> request(KivpRequestMessage::createInstance(false));
        if (!request) {
            throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
        }
        request->setAfterSignal(isSignaled());
        source_ = std::move(request);
    }
    return source_.get();
}

bool KivdTransferRequestMessageQueue::offerSource(std::string& path) {
    // Outside the try on purpose of the result: a failure to create the request goes to the
    // caller, while those inside the try become false.
    KivpRequestMessage* request = _sourceMessage();
    try {
        if (responder_ == nullptr) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        std::unique_ptr<KivpString> bytes(responder_->convert(path));
        if (!bytes) {
            throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
        }
        // Reached only with a converted path, so a failed conversion adds nothing to the paths
        // already gathered.
        request->addSourcePath(bytes->getLength(), bytes->getBytesPtr());
    } catch (const lr::LuzoException&) {
        // The caller keeps the path and offers it again once this request has left.
        return false;
    }
    return true;
}

// Marks the request still being gathered, or a new one without paths if the last has already been
// polled, so the end mark does not overtake a path.
void KivdTransferRequestMessageQueue::offerSourceFinished() { _sourceMessage()->setSourceFlags(SOURCE_FLAGS_FIN_); }

}  // namespace _kiv::driver::transfer::session::mq
