/*
 * Carries a request for one file as an 8-byte payload head followed by a chain of extension
 * bodies, each naming the id of the next. Setters fill the bodies. _fix2send then fixes every
 * body, links the chain and stores the total in the header, and s_send follows those links. s_recv
 * rebuilds the bodies by following the received links. Most kinds occur at most once, while
 * directory requests and extra options are lists with a cursor for walking them. Struct exceptions
 * raised while handling the bodies are rethrown as KivpMessageException.
 */
#include "protocol/messages/kivp_single_file_request_message.h"

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_message_body_chain.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/struct/body/kivp_struct_abort_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_extension_body_chain.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg {

using _struct::KivpStructException;
using _struct::body::KivpStructAbortExtensionBody;
using _struct::body::KivpStructExtensionBody;

namespace {
// The abort body is reached through _get_abort() and _renew_abort() instead of a smart pointer
// used here, but takes its place in the chain under this id like the others.
constexpr uint8_t ABORT_ID_ = 126;
}  // namespace

KivpSingleFileRequestMessage::KivpSingleFileRequestMessage(KivpMessageHeader* header, uint32_t fileSequence)
    : KivpFileRequestMessage(header), fileSequence_(fileSequence) {
    // This also runs for a header that was received, so the command type is the same on both
    // paths.
    header_->setCommandType(CMD_);
}

KivpSingleFileRequestMessage::~KivpSingleFileRequestMessage() = default;

// The sequence 0 holds only until s_recv replaces it with the one in the payload head.
KivpSingleFileRequestMessage* KivpSingleFileRequestMessage::createInstance(KivpMessageHeader* header) {
    return createInstance(header, 0);
}

KivpSingleFileRequestMessage* KivpSingleFileRequestMessage::createInstance(KivpMessageHeader* header,
                                                                           uint32_t fileSequence) {
    if (header == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    auto* message = new (std::nothrow) KivpSingleFileRequestMessage(header, fileSequence);
    // The constructor has not run when the allocation fails, so the header still belongs to the
    // caller.
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return message;
}

// The line is passed in so that the exception names the place where the allocation failed and not
// this helper.
void KivpSingleFileRequestMessage::_allocation_failed(int32_t line) {
    throw ::luzo::_rt::LuzoStdException(CLAZZ, line, std::bad_alloc());
}

// A struct exception from the body is wrapped with its cause, so callers of the setters deal with
// one exception type.
void KivpSingleFileRequestMessage::setDigest(uint8_t algorithm, uint8_t length, const void* digest) {
    try {
        _slot(fileRequest_)->setDigest(algorithm, length, static_cast<const uint8_t*>(digest));
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpSingleFileRequestMessage::setFileAttributes(uint8_t type, uint16_t length, const void* record) {
    try {
        _slot(fileRequest_)->setFileAttributes(type, length, static_cast<const uint8_t*>(record));
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpSingleFileRequestMessage::setPath(char separator, uint16_t length, const void* path, bool isFile,
                                           bool isDirectory, bool isPath, bool isRelative) {
    try {
        _slot(fileRequest_)
            ->setPath(separator, length, static_cast<const uint8_t*>(path), isFile, isDirectory, isPath, isRelative);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpSingleFileRequestMessage::setLinkTargetName(uint16_t length, const void* name) {
    try {
        _slot(fileRequest_)->setLinkTargetName(length, static_cast<const uint8_t*>(name));
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

// The cursor only moves forward. With two directory requests the third call throws and leaves the
// second as the current one. The pointer is borrowed; the list keeps ownership.
void KivpSingleFileRequestMessage::nextDirectoryRequest() {
    if (directoryCursor_ >= directories_.size()) {
        throw KivpMessageException(CLAZZ, __LINE__);
    }
    currentDirectory_ = directories_[directoryCursor_++].get();
}

void KivpSingleFileRequestMessage::fixDirectoryRequest() {
    // Every current directory request is one of the list: appending it again would send it
    // twice and free it twice.
    currentDirectory_ = nullptr;
    // _length() returns a non-zero cache unchanged, so it has to be cleared to make the next line
    // count again.
    lengthCache_ = 0;
    lengthCache_ = _length();
}

void KivpSingleFileRequestMessage::setDirectoryRequestFileAttributes(uint8_t type, uint16_t length,
                                                                     const void* bytes) {
    // With no current directory request, as after fixDirectoryRequest, the call does nothing and
    // reports nothing.
    if (currentDirectory_ == nullptr) {
        return;
    }
    try {
        currentDirectory_->setFileAttributes(type, length, static_cast<const uint8_t*>(bytes));
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpSingleFileRequestMessage::setDirectoryRequestPath(uint16_t length, const void* bytes) {
    if (currentDirectory_ == nullptr) {
        return;
    }
    try {
        currentDirectory_->setPath(length, static_cast<const uint8_t*>(bytes));
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

// The first call creates a body and later calls return the same one, until fixExtraOptions or
// nextExtraOptions changes the current body. While it sits in newExtraOptions_ it is outside the
// list, so it is neither counted nor sent.
KivpSingleFileRequestMessage::ExtraOptions* KivpSingleFileRequestMessage::_current_extra_options() {
    if (currentExtraOptions_ == nullptr) {
        newExtraOptions_.reset(new (std::nothrow) ExtraOptions());
        if (newExtraOptions_ == nullptr) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        currentExtraOptions_ = newExtraOptions_.get();
    }
    return currentExtraOptions_;
}

_struct::body::KivpStructTransferFileRequestExtraOptions* KivpSingleFileRequestMessage::_transfer_options() {
    ExtraOptions* body = _current_extra_options();
    // The operation type is set only when the body has no transfer options yet. Later calls
    // therefore reach the options already there.
    if (!body->hasTransferFileRequestExtraOptions()) {
        body->setOperationType(ExtraOptions::OPERATION_TYPE_TRANSFER_);
    }
    return body->getTransferFileRequestExtraOptions();
}

_struct::body::KivpStructTransferFileRequestExtraOptions*
KivpSingleFileRequestMessage::setTransferFileRequestExtraOptionsFlags(uint16_t mask) {
    auto* options = _transfer_options();
    options->setFlags(mask);
    return options;
}

_struct::body::KivpStructTransferFileRequestExtraOptions*
KivpSingleFileRequestMessage::clearTransferFileRequestExtraOptionsFlags(uint16_t mask) {
    // Clearing goes through the same helper as setting, so it creates a body with transfer options
    // if there is none.
    auto* options = _transfer_options();
    options->clearFlags(mask);
    return options;
}

bool KivpSingleFileRequestMessage::hasTransferFileRequestExtraOptionsFlags(uint16_t mask) const {
    // The first test must stay in front: it keeps the pointers behind it from being followed when
    // there are no transfer options. Unlike set and clear, this query creates nothing.
    return hasTransferFileRequestExtraOptions() && currentExtraOptions_->getTransferFileRequestExtraOptions()->hasFlags(mask);
}

void KivpSingleFileRequestMessage::fixExtraOptions() {
    if (currentExtraOptions_ == nullptr) {
        return;
    }
    // Only a newly built body is moved into the list. One reached through nextExtraOptions is
    // already in it, and adding it again would give it two owners. The move leaves
    // newExtraOptions_ empty, so the next setter starts a fresh body.
    if (newExtraOptions_ != nullptr && currentExtraOptions_ == newExtraOptions_.get()) {
        extraOptions_.push_back(std::move(newExtraOptions_));
    }
    currentExtraOptions_ = nullptr;
}

void KivpSingleFileRequestMessage::nextExtraOptions() {
    if (extraOptionsCursor_ >= extraOptions_.size()) {
        throw KivpStructException(CLAZZ, __LINE__);
    }
    // A body being built but never appended is given up once the cursor moves on.
    newExtraOptions_.reset();
    // This also replaces a pointer to the body just dropped, so the current pointer does not
    // dangle.
    currentExtraOptions_ = extraOptions_[extraOptionsCursor_++].get();
}

// Null means either that the body is absent or that the id is not one of the single kinds.
// Directory requests and extra options are left out because they may repeat. A new single kind
// needs a case here, a place in the id lists of _length, _prepare_ext_chain and _fix2send, and a
// case in s_recv.
KivpStructExtensionBody* KivpSingleFileRequestMessage::_single_body(uint8_t id) const noexcept {
    switch (id) {
        case SourceIndicator::ID_:
            return source_.get();
        case Mode::ID_:
            return mode_.get();
        case FileRequest::ID_:
            return fileRequest_.get();
        case RemoveRequest::ID_:
            return remove_.get();
        case MakeDirectoryRequest::ID_:
            return makeDirectory_.get();
        case RenameRequest::ID_:
            return rename_.get();
        case LinkRequest::ID_:
            return link_.get();
        case ChangeAttributesRequest::ID_:
            return changeAttributes_.get();
        case ABORT_ID_:
            return _get_abort();
        case ResumeRequest::ID_:
            return resume_.get();
        case FileStat::ID_:
            return fileStat_.get();
        default:
            return nullptr;
    }
}

uint32_t KivpSingleFileRequestMessage::_length() {
    // A length of 0 stands for not computed. The cache does not notice changes to the bodies by
    // itself, which is why _fix2send clears it first.
    if (lengthCache_ == 0) {
        // The sum is kept in 64 bits so that many large bodies cannot wrap it before clampedTotal
        // brings it down to 32.
        uint64_t total = static_cast<uint64_t>(header_->_length()) + PAYLOAD_HEAD_LENGTH_;
        try {
            for (uint8_t id : {SourceIndicator::ID_, Mode::ID_, FileRequest::ID_, RemoveRequest::ID_,
                               MakeDirectoryRequest::ID_, RenameRequest::ID_, LinkRequest::ID_,
                               ChangeAttributesRequest::ID_, ABORT_ID_, ResumeRequest::ID_, FileStat::ID_}) {
                if (KivpStructExtensionBody* body = _single_body(id)) {
                    total += body->_length();
                }
            }
            for (const auto& body : directories_) {
                total += body->_length();
            }
            for (const auto& body : extraOptions_) {
                total += body->_length();
            }
        } catch (const KivpStructException& e) {
            throw KivpMessageException(CLAZZ, __LINE__, &e);
        }
        lengthCache_ = chain::clampedTotal(total);
    }
    return lengthCache_;
}

// Collects the present bodies in sending order, then gives each the id of its successor. With a
// mode, a file request and two directory requests, firstBodyId_ is the mode's id, the mode names
// the file request, that names a directory request, the first of these names another, and the last
// holds 0.
void KivpSingleFileRequestMessage::_prepare_ext_chain() {
    std::vector<std::pair<uint8_t, KivpStructExtensionBody*>> chain;
    for (uint8_t id : {SourceIndicator::ID_, Mode::ID_, FileRequest::ID_, RemoveRequest::ID_,
                       MakeDirectoryRequest::ID_, RenameRequest::ID_, LinkRequest::ID_, ChangeAttributesRequest::ID_,
                       ABORT_ID_, ResumeRequest::ID_, FileStat::ID_}) {
        if (KivpStructExtensionBody* body = _single_body(id)) {
            chain.emplace_back(id, body);
        }
    }
    // The lists are added in their own order, and s_send depends on it when it counts through
    // them.
    for (const auto& body : directories_) {
        chain.emplace_back(DirectoryRequest::ID_, body.get());
    }
    for (const auto& body : extraOptions_) {
        chain.emplace_back(ExtraOptions::ID_, body.get());
    }
    if (chain.empty()) {
        // An id of 0 ends the chain, so a message without bodies consists of header and payload
        // head alone.
        firstBodyId_ = 0;
        return;
    }
    firstBodyId_ = chain.front().first;
    for (size_t i = 0; i < chain.size(); ++i) {
        // Every link is written anew, including the closing 0, so links from an earlier call do
        // not survive when bodies were added since.
        chain[i].second->setNextMessageBody(i + 1 < chain.size() ? chain[i + 1].first : 0);
    }
}

// The order matters: bodies are fixed before the chain is linked, and the total is taken last,
// when the lengths of bodies and header are settled.
uint32_t KivpSingleFileRequestMessage::_fix2send() {
    try {
        for (uint8_t id : {SourceIndicator::ID_, Mode::ID_, FileRequest::ID_, RemoveRequest::ID_,
                           MakeDirectoryRequest::ID_, RenameRequest::ID_, LinkRequest::ID_,
                           ChangeAttributesRequest::ID_, ABORT_ID_, ResumeRequest::ID_, FileStat::ID_}) {
            if (KivpStructExtensionBody* body = _single_body(id)) {
                body->_fix2send();
            }
        }
        for (const auto& body : directories_) {
            body->_fix2send();
        }
        for (const auto& body : extraOptions_) {
            body->_fix2send();
        }
        _prepare_ext_chain();
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    header_->_fix2send();
    lengthCache_ = 0;
    // The header receives the computed total and returns the one to keep, which replaces the value
    // _length() has just cached.
    lengthCache_ = header_->_fix_length2send(_length());
    return lengthCache_;
}

void KivpSingleFileRequestMessage::s_send(filter::KivpMessageIOFilter* filter) {
    header_->s_send(filter);
    // The payload goes out once, like the header records.
    if (netio_ != 0) {
        return;
    }
    filter->msg_payload_start(this);
    // The payload head is 1 byte of first body id, 1 of flags, 2 of zeros and 4 of file sequence,
    // 8 in all. s_recv reads the same layout.
    filter->s_send8(firstBodyId_);
    filter->s_send8(messageFlags_);
    filter->s_send16(0);
    filter->s_send32(fileSequence_);
    // Counted before the bodies go out, so after a failure halfway a second call does not write
    // the payload again from the start.
    netio_ += PAYLOAD_HEAD_LENGTH_;
    size_t directory = 0;
    size_t extra = 0;
    try {
        // The loop follows the links left by _fix2send, which must have run before. A body added
        // afterwards is in no link and would not be sent.
        uint8_t id = firstBodyId_;
        while (id != 0) {
            KivpStructExtensionBody* body = nullptr;
            // A repeated id does not say which entry is meant. The counters supply that: the
            // second directory id takes directories_[1].
            if (id == DirectoryRequest::ID_) {
                body = directory < directories_.size() ? directories_[directory++].get() : nullptr;
            } else if (id == ExtraOptions::ID_) {
                body = extra < extraOptions_.size() ? extraOptions_[extra++].get() : nullptr;
            } else {
                body = _single_body(id);
            }
            // A link that names a body no longer present, or one more list entry than there is,
            // stops the sending with an exception.
            if (body == nullptr) {
                throw KivpMessageException(CLAZZ, __LINE__);
            }
            body->s_send(filter);
            id = body->getNextMessageBody();
        }
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    filter->msg_payload_end();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%02x][%08x][%p][%p][%p][%p][%p][%p][%p][%p][%p][%p][%p]", firstBodyId_,
                   messageFlags_, fileSequence_, static_cast<void*>(source_.get()), static_cast<void*>(mode_.get()),
                   static_cast<void*>(fileRequest_.get()), static_cast<void*>(remove_.get()),
                   static_cast<void*>(makeDirectory_.get()), static_cast<void*>(rename_.get()),
                   static_cast<void*>(link_.get()), static_cast<void*>(changeAttributes_.get()),
                   static_cast<void*>(_get_abort()), static_cast<void*>(resume_.get()),
                   static_cast<void*>(fileStat_.get()));
}

namespace {
// A new body of the kind, read from the filter; stored only once it was read whole.
template <class Body>
std::unique_ptr<Body> receiveBody(const char* clazz, filter::KivpMessageIOFilter* filter) {
    std::unique_ptr<Body> body(new (std::nothrow) Body());
    if (!body) {
        throw ::luzo::_rt::LuzoStdException(clazz, __LINE__, std::bad_alloc());
    }
    // When this throws, the unique_ptr frees the partly read body and the member in the message
    // keeps its former value.
    body->s_recv(filter);
    return body;
}
}  // namespace

void KivpSingleFileRequestMessage::s_recv(filter::KivpMessageIOFilter* filter) {
    // The payload can be read once. A second call returns without touching the filter.
    if (netio_ != 0) {
        return;
    }
    filter->msg_payload_start(this);
    uint8_t head[PAYLOAD_HEAD_LENGTH_];
    const size_t got = filter->s_recv(head, sizeof(head), 0, false);
    // A short head means the stream ended, which is reported as an I/O failure and not as a
    // malformed message. No member has been changed at this point.
    if (got < sizeof(head)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got, PAYLOAD_HEAD_LENGTH_);
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    _struct::KivpWireCursor cursor(head, sizeof(head));
    firstBodyId_ = cursor.get8();
    messageFlags_ = cursor.get8();
    // Skips the two bytes that s_send writes as zeros. Their content is not checked.
    cursor.skip(2);
    fileSequence_ = cursor.get32();
    netio_ += PAYLOAD_HEAD_LENGTH_;
    try {
        // Each body has to consume exactly its own bytes, because the next one starts right behind
        // it. The order of the kinds is whatever the sender chose; it need not be that of
        // _prepare_ext_chain.
        uint8_t id = firstBodyId_;
        while (id != 0) {
            switch (id) {
                case SourceIndicator::ID_:
                    // If a single kind arrives twice, the later body replaces the earlier one. The
                    // next id is read from the member because the body has been moved into it.
                    source_ = receiveBody<SourceIndicator>(CLAZZ, filter);
                    id = source_->getNextMessageBody();
                    break;
                case Mode::ID_:
                    mode_ = receiveBody<Mode>(CLAZZ, filter);
                    id = mode_->getNextMessageBody();
                    break;
                case FileRequest::ID_:
                    fileRequest_ = receiveBody<FileRequest>(CLAZZ, filter);
                    id = fileRequest_->getNextMessageBody();
                    break;
                case RemoveRequest::ID_:
                    remove_ = receiveBody<RemoveRequest>(CLAZZ, filter);
                    id = remove_->getNextMessageBody();
                    break;
                case MakeDirectoryRequest::ID_:
                    makeDirectory_ = receiveBody<MakeDirectoryRequest>(CLAZZ, filter);
                    id = makeDirectory_->getNextMessageBody();
                    break;
                case RenameRequest::ID_:
                    rename_ = receiveBody<RenameRequest>(CLAZZ, filter);
                    id = rename_->getNextMessageBody();
                    break;
                case LinkRequest::ID_:
                    link_ = receiveBody<LinkRequest>(CLAZZ, filter);
                    id = link_->getNextMessageBody();
                    break;
                case ChangeAttributesRequest::ID_:
                    changeAttributes_ = receiveBody<ChangeAttributesRequest>(CLAZZ, filter);
                    id = changeAttributes_->getNextMessageBody();
                    break;
                case ABORT_ID_: {
                    // The abort body is read in place after _renew_abort() instead of through
                    // receiveBody. The braces are needed because a variable is declared inside the
                    // case.
                    KivpStructAbortExtensionBody* abort = _renew_abort(CLAZZ);
                    abort->s_recv(filter);
                    id = abort->getNextMessageBody();
                    break;
                }
                case ResumeRequest::ID_:
                    resume_ = receiveBody<ResumeRequest>(CLAZZ, filter);
                    id = resume_->getNextMessageBody();
                    break;
                case FileStat::ID_:
                    fileStat_ = receiveBody<FileStat>(CLAZZ, filter);
                    id = fileStat_->getNextMessageBody();
                    break;
                case DirectoryRequest::ID_:
                    // Repeated kinds are appended in order of arrival, so nextDirectoryRequest
                    // hands them out in that order. The list holds pointers, so a body keeps its
                    // address when the vector grows.
                    directories_.push_back(receiveBody<DirectoryRequest>(CLAZZ, filter));
                    id = directories_.back()->getNextMessageBody();
                    break;
                case ExtraOptions::ID_:
                    extraOptions_.push_back(receiveBody<ExtraOptions>(CLAZZ, filter));
                    id = extraOptions_.back()->getNextMessageBody();
                    break;
                // The length of an unknown body and the id after it cannot be told here, so the
                // rest of the chain cannot be read and the message is refused.
                default:
                    _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unknown next message body on KivpSingleFileRequestMessage (%u).",
                                 static_cast<unsigned>(id));
                    throw KivpMessageException(CLAZZ, __LINE__,
                                               "Unknown next message body on KivpSingleFileRequestMessage.");
            }
        }
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    filter->msg_payload_end();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%02x][%08x][%p][%p][%p][%p][%p][%p][%p][%p][%p][%p][%p]", firstBodyId_,
                   messageFlags_, fileSequence_, static_cast<void*>(source_.get()), static_cast<void*>(mode_.get()),
                   static_cast<void*>(fileRequest_.get()), static_cast<void*>(remove_.get()),
                   static_cast<void*>(makeDirectory_.get()), static_cast<void*>(rename_.get()),
                   static_cast<void*>(link_.get()), static_cast<void*>(changeAttributes_.get()),
                   static_cast<void*>(_get_abort()), static_cast<void*>(resume_.get()),
                   static_cast<void*>(fileStat_.get()));
}

}  // namespace _kiv::proto::msg
