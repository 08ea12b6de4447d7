/*
 * Chains, sends and reads back the run of bodies that makes up one file entry. _operation_body
 * chooses the single operation body, and _length, _fix2send and s_send all rely on that choice, so
 * they agree on what is counted, linked and written. _fix2send has to run before s_send, because
 * it writes into each body the id of the one behind it while s_send only writes the bodies out.
 * s_recv goes the other way and lets those ids decide which body to read next.
 */
#include "protocol/messages/struct/body/kivp_struct_file_request_extension_bundle.h"

#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_struct_exception.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructFileRequestExtensionBundle::~KivpStructFileRequestExtensionBundle() = default;

// Several operation slots may be filled, but one entry carries one operation: the first filled
// slot in this order wins. With both remove_ and rename_ set, remove_ is returned with its id. An
// empty entry gives null and id 0.
KivpStructExtensionBody* KivpStructFileRequestExtensionBundle::_operation_body(uint8_t* id) const noexcept {
    const struct {
        uint8_t id;
        KivpStructExtensionBody* body;
    } order[] = {
        {KivpStructFileRequestExtensionBody::ID_, fileRequest_.get()},
        {KivpStructRemoveFileRequestExtensionBody::ID_, remove_.get()},
        {KivpStructMakeDirectoryRequestExtensionBody::ID_, makeDirectory_.get()},
        {KivpStructRenameFileRequestExtensionBody::ID_, rename_.get()},
        {KivpStructLinkFileRequestExtensionBody::ID_, link_.get()},
        {KivpStructChangeFileAttributesRequestExtensionBody::ID_, changeAttributes_.get()},
    };
    for (const auto& place : order) {
        if (place.body != nullptr) {
            *id = place.id;
            return place.body;
        }
    }
    *id = 0;
    return nullptr;
}

// Counts without fixing or checking anything. A missing operation body is skipped here, whereas
// _fix2send throws for it, and operation bodies that lost the choice are not counted.
uint64_t KivpStructFileRequestExtensionBundle::_length() {
    uint64_t n = fileIndicator_._length();
    uint8_t id = 0;
    // Null slots stand for bodies that are not sent; the id is needed only to satisfy the call.
    KivpStructExtensionBody* const singles[] = {source_.get(), _operation_body(&id), resume_.get(), fileStat_.get(),
                                                abort_.get()};
    for (KivpStructExtensionBody* body : singles) {
        if (body != nullptr) {
            n += body->_length();
        }
    }
    for (size_t i = 0; i < directories_.size(); ++i) {
        n += directories_.at(i)->_length();
    }
    for (size_t i = 0; i < extraOptions_.size(); ++i) {
        n += extraOptions_.at(i)->_length();
    }
    return n;
}

// For a file request with an abort the result is: the indicator names the file request, the file
// request names the abort, and the abort names whatever follows the entry.
uint64_t KivpStructFileRequestExtensionBundle::_fix2send() {
    uint8_t operationId = 0;
    KivpStructExtensionBody* operation = _operation_body(&operationId);
    // An operation body beside the one that goes out is fixed too, as it always was.
    if (remove_ != nullptr || makeDirectory_ != nullptr || rename_ != nullptr || link_ != nullptr ||
        changeAttributes_ != nullptr) {
        // These bodies are neither counted nor named by another body, so they do not reach the
        // wire.
        KivpStructExtensionBody* const others[] = {fileRequest_.get(), remove_.get(), makeDirectory_.get(),
                                                   rename_.get(), link_.get(), changeAttributes_.get()};
        for (KivpStructExtensionBody* other : others) {
            if (other != nullptr && other != operation) {
                other->_fix2send();
            }
        }
    }
    // One pass in wire order: each body is fixed, counted and named by the one before it.
    fileIndicator_._fix2send();
    uint64_t length = fileIndicator_._length();
    KivpStructExtensionBody* tail = &fileIndicator_;
    // The id belongs to the body being added but is written into the one before it, so tail may
    // move on only after that.
    const auto append = [&length, &tail](uint8_t id, KivpStructExtensionBody* body) {
        body->_fix2send();
        length += body->_length();
        tail->setNextMessageBody(id);
        tail = body;
    };
    if (source_ != nullptr) {
        append(KivpStructSourceIndicatorExtensionBody::ID_, source_.get());
    }
    // last_ is still the one from an earlier fix when this throws, though the indicator and the
    // source may already be linked anew.
    if (operation == nullptr) {
        throw KivpStructException(CLAZZ, __LINE__);
    }
    append(operationId, operation);
    // Resume and stat accompany a file request only; a remove body with a resume request, for
    // example, ends in an exception.
    if (resume_ != nullptr) {
        if (fileRequest_ == nullptr) {
            throw KivpStructException(CLAZZ, __LINE__);
        }
        append(KivpStructFileResumeRequestExtensionBody::ID_, resume_.get());
    }
    if (fileStat_ != nullptr) {
        if (fileRequest_ == nullptr) {
            throw KivpStructException(CLAZZ, __LINE__);
        }
        append(KivpStructFileStatExtensionBody::ID_, fileStat_.get());
    }
    // Entries of a list name each other with the same id, which is what keeps the matching loop in
    // s_recv going.
    for (size_t i = 0; i < directories_.size(); ++i) {
        append(KivpStructDirectoryRequestExtensionBody::ID_, directories_.at(i));
    }
    for (size_t i = 0; i < extraOptions_.size(); ++i) {
        append(KivpStructFileRequestExtraOptionsExtensionBody::ID_, extraOptions_.at(i));
    }
    if (abort_ != nullptr) {
        append(KivpStructAbortExtensionBody::ID_, abort_.get());
    }
    // The last body takes over the entry's own next id, so a reader finds what comes after the
    // entry.
    tail->setNextMessageBody(getNextMessageBody());
    last_ = tail;
    return length;
}

// The order must match the one in _fix2send, since the ids written there announce exactly this
// sequence.
void KivpStructFileRequestExtensionBundle::s_send(filter::KivpMessageIOFilter* filter) {
    fileIndicator_.s_send(filter);
    if (source_ != nullptr) {
        source_->s_send(filter);
    }
    uint8_t operationId = 0;
    KivpStructExtensionBody* operation = _operation_body(&operationId);
    if (operation == nullptr) {
        throw KivpStructException(CLAZZ, __LINE__);
    }
    operation->s_send(filter);
    if (resume_ != nullptr) {
        resume_->s_send(filter);
    }
    if (fileStat_ != nullptr) {
        fileStat_->s_send(filter);
    }
    for (size_t i = 0; i < directories_.size(); ++i) {
        directories_.at(i)->s_send(filter);
    }
    for (size_t i = 0; i < extraOptions_.size(); ++i) {
        extraOptions_.at(i)->s_send(filter);
    }
    if (abort_ != nullptr) {
        abort_->s_send(filter);
    }
}

// Optional bodies are tested once, in wire order. An id that comes out of turn, such as a
// directory request after the extra options, matches no later test and is handed on as the id of
// what follows the entry. The result is the byte count over all bodies read.
size_t KivpStructFileRequestExtensionBundle::s_recv(filter::KivpMessageIOFilter* filter) {
    size_t read = fileIndicator_.s_recv(filter);
    uint8_t id = fileIndicator_.getNextMessageBody();
    if (id == KivpStructSourceIndicatorExtensionBody::ID_) {
        read += _renew(source_)->s_recv(filter);
        id = source_->getNextMessageBody();
    }
    KivpStructExtensionBody* operation = nullptr;
    switch (id) {
        case KivpStructFileRequestExtensionBody::ID_:
            // _obtain keeps a body that is already in the slot, unlike _renew, which the optional
            // bodies use to start afresh.
            operation = _obtain(fileRequest_);
            break;
        case KivpStructRemoveFileRequestExtensionBody::ID_:
            operation = _obtain(remove_);
            break;
        case KivpStructMakeDirectoryRequestExtensionBody::ID_:
            operation = _obtain(makeDirectory_);
            break;
        case KivpStructRenameFileRequestExtensionBody::ID_:
            operation = _obtain(rename_);
            break;
        case KivpStructLinkFileRequestExtensionBody::ID_:
            operation = _obtain(link_);
            break;
        case KivpStructChangeFileAttributesRequestExtensionBody::ID_:
            operation = _obtain(changeAttributes_);
            break;
        // An entry without an operation body is refused, and so is any id not listed above, 0
        // included.
        default:
            throw KivpStructException(CLAZZ, __LINE__);
    }
    read += operation->s_recv(filter);
    id = operation->getNextMessageBody();
    if (id == KivpStructFileResumeRequestExtensionBody::ID_) {
        read += _renew(resume_)->s_recv(filter);
        id = resume_->getNextMessageBody();
    }
    if (id == KivpStructFileStatExtensionBody::ID_) {
        read += _renew(fileStat_)->s_recv(filter);
        id = fileStat_->getNextMessageBody();
    }
    while (id == KivpStructDirectoryRequestExtensionBody::ID_) {
        auto body = _kivp_new_body<KivpStructDirectoryRequestExtensionBody>(CLAZZ, __LINE__);
        read += body->s_recv(filter);
        // The id has to be taken before the move empties body. As the append comes last, a failing
        // read leaves the list as it was.
        id = body->getNextMessageBody();
        directories_.append(CLAZZ, __LINE__, std::move(body));
    }
    while (id == KivpStructFileRequestExtraOptionsExtensionBody::ID_) {
        auto body = _kivp_new_body<KivpStructFileRequestExtraOptionsExtensionBody>(CLAZZ, __LINE__);
        read += body->s_recv(filter);
        id = body->getNextMessageBody();
        extraOptions_.append(CLAZZ, __LINE__, std::move(body));
    }
    if (id == KivpStructAbortExtensionBody::ID_) {
        read += _renew(abort_)->s_recv(filter);
        id = abort_->getNextMessageBody();
    }
    // Whoever reads on after this entry finds the id here, limited to the bits of the mask.
    next_ = static_cast<uint8_t>(id & KivpStructExtensionBody::NEXT_ID_MASK_);
    return read;
}

KivpStructTransferFileRequestExtraOptions* KivpStructFileRequestExtensionBundle::getTransferFileRequestExtraOptions()
    const {
    // Covers both a list without a current entry and a current entry without an option set, so the
    // pointer used below is not null.
    if (!hasTransferFileRequestExtraOptions()) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return extraOptions_.current()->getTransferFileRequestExtraOptions();
}

}  // namespace _kiv::proto::msg::_struct::body
