#include "protocol/messages/kivp_file_sync_messages.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/struct/body/kivp_struct_file_sync_extension_bundles.h"
#include "protocol/messages/struct/body/kivp_struct_file_sync_request_extension_body.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg {

using _struct::KivpStructException;
using _struct::body::KivpStructFileIndicatorExtensionBody;
using _struct::body::KivpStructFileSyncRequestExtensionBody;
using _struct::body::KivpStructFileSyncResponseExtensionBundle;

KivpFileSyncRequestMessage::~KivpFileSyncRequestMessage() = default;

KivpFileSyncResponseMessage::~KivpFileSyncResponseMessage() = default;

// ---- single file sync request ----

KivpSingleFileSyncRequestMessage::KivpSingleFileSyncRequestMessage(KivpMessageHeader* header, uint32_t fileSequence)
    : KivpFileSyncRequestMessage(header), fileSequence_(fileSequence) {
    header_->setCommandType(CMD_);
}

KivpSingleFileSyncRequestMessage::~KivpSingleFileSyncRequestMessage() = default;

KivpSingleFileSyncRequestMessage* KivpSingleFileSyncRequestMessage::createInstance(KivpMessageHeader* header) {
    return createInstance(header, 0);
}

KivpSingleFileSyncRequestMessage* KivpSingleFileSyncRequestMessage::createInstance(KivpMessageHeader* header,
                                                                                   uint32_t fileSequence) {
    if (header == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    auto* message = new (std::nothrow) KivpSingleFileSyncRequestMessage(header, fileSequence);
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return message;
}

KivpStructFileSyncRequestExtensionBody* KivpSingleFileSyncRequestMessage::_body() {
    if (!request_) {
        request_.reset(new (std::nothrow) KivpStructFileSyncRequestExtensionBody());
        if (!request_) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
    }
    return request_.get();
}

bool KivpSingleFileSyncRequestMessage::isType(uint8_t type) const noexcept {
    return request_ && request_->isType(type);
}

void KivpSingleFileSyncRequestMessage::setType(uint8_t type) { _body()->setType(type); }

void KivpSingleFileSyncRequestMessage::clearType() { _body()->clearType(); }

bool KivpSingleFileSyncRequestMessage::hasFlags(uint8_t bits) const noexcept {
    return request_ && request_->hasFlags(bits);
}

void KivpSingleFileSyncRequestMessage::setFlags(uint8_t bits) { _body()->setFlags(bits); }

void KivpSingleFileSyncRequestMessage::clearFlags(uint8_t bits) { _body()->clearFlags(bits); }

void KivpSingleFileSyncRequestMessage::setPath(char separator, uint16_t length, const void* bytes) {
    try {
        _body()->setPath(separator, length, bytes);
    } catch (const KivpStructException& e) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

char KivpSingleFileSyncRequestMessage::getPathSeparator() const noexcept {
    return request_ ? request_->getPathSeparator() : 0;
}

uint16_t KivpSingleFileSyncRequestMessage::getPathLength() const noexcept {
    return request_ ? request_->getPathLength() : 0;
}

const uint8_t* KivpSingleFileSyncRequestMessage::getPathPtr() const noexcept {
    return request_ ? request_->getPathPtr() : nullptr;
}

void KivpSingleFileSyncRequestMessage::_prepare_ext_chain() {
    if (request_) {
        firstBodyId_ = KivpStructFileSyncRequestExtensionBody::ID_;
        request_->setNextMessageBody(0);
    } else {
        firstBodyId_ = 0;
    }
}

uint32_t KivpSingleFileSyncRequestMessage::_fix2send() {
    try {
        if (request_) {
            request_->_fix2send();
        }
        _prepare_ext_chain();
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    header_->_fix2send();
    lengthCache_ = 0;
    lengthCache_ = header_->_fix_length2send(_length());
    return lengthCache_;
}

uint32_t KivpSingleFileSyncRequestMessage::_length() {
    if (lengthCache_ == 0) {
        uint32_t length = header_->_length() + PAYLOAD_HEAD_LENGTH_;
        if (request_) {
            length += request_->_length();
        }
        lengthCache_ = length;
    }
    return lengthCache_;
}

void KivpSingleFileSyncRequestMessage::_get_ext(uint8_t id, bool* end,
                                                KivpStructFileSyncRequestExtensionBody** body) const {
    if (end == nullptr || body == nullptr) {
        throw KivpMessageException(CLAZZ, __LINE__);
    }
    if (id == 0) {
        *end = true;
        return;
    }
    if (id != KivpStructFileSyncRequestExtensionBody::ID_ || !request_) {
        throw KivpMessageException(CLAZZ, __LINE__);
    }
    *body = request_.get();
    *end = false;
}

void KivpSingleFileSyncRequestMessage::s_send(filter::KivpMessageIOFilter* filter) {
    header_->s_send(filter);
    filter->msg_payload_start(this);
    try {
        filter->s_send8(firstBodyId_);
        filter->s_send8(messageFlags_);
        filter->s_send16(0);
        filter->s_send32(fileSequence_);
        uint8_t id = firstBodyId_;
        // The body is the only one of its chain.
        for (int bodies = 0;; ++bodies) {
            bool end = false;
            KivpStructFileSyncRequestExtensionBody* body = nullptr;
            _get_ext(id, &end, &body);
            if (end) {
                break;
            }
            if (bodies > 0) {
                throw KivpMessageException(CLAZZ, __LINE__);
            }
            body->s_send(filter);
            id = body->getNextMessageBody();
        }
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    filter->msg_payload_end();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%02x][%08x][%p]", firstBodyId_, messageFlags_, fileSequence_,
                   static_cast<const void*>(request_.get()));
}

void KivpSingleFileSyncRequestMessage::s_recv(filter::KivpMessageIOFilter* filter) {
    filter->msg_payload_start(this);
    try {
        uint8_t head[PAYLOAD_HEAD_LENGTH_];
        const size_t got = filter->s_recv(head, sizeof(head), 0, false);
        if (got < sizeof(head)) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got, PAYLOAD_HEAD_LENGTH_);
            throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
        }
        _struct::KivpWireCursor cursor(head, sizeof(head));
        firstBodyId_ = cursor.get8();
        messageFlags_ = cursor.get8();
        cursor.skip(2);
        fileSequence_ = cursor.get32();
        uint8_t id = firstBodyId_;
        while (id == KivpStructFileSyncRequestExtensionBody::ID_) {
            // A repeated body replaces the earlier one.
            std::unique_ptr<KivpStructFileSyncRequestExtensionBody> body(new (std::nothrow)
                                                                             KivpStructFileSyncRequestExtensionBody());
            if (!body) {
                throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
            }
            body->s_recv(filter);
            id = body->getNextMessageBody();
            request_ = std::move(body);
        }
        if (id != 0) {
            throw KivpMessageException(CLAZZ, __LINE__,
                                       "Unknown next message body on KivpSingleFileSyncRequestMessage.");
        }
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    filter->msg_payload_end();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%02x][%08x][%p]", firstBodyId_, messageFlags_, fileSequence_,
                   static_cast<const void*>(request_.get()));
}

// ---- multiple file sync response ----

KivpMultipleFileSyncResponseMessage::KivpMultipleFileSyncResponseMessage(KivpMessageHeader* header)
    : KivpFileSyncResponseMessage(header) {
    header_->setCommandType(CMD_);
}

KivpMultipleFileSyncResponseMessage::~KivpMultipleFileSyncResponseMessage() = default;

KivpMultipleFileSyncResponseMessage* KivpMultipleFileSyncResponseMessage::createInstance() {
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    auto* message = new (std::nothrow) KivpMultipleFileSyncResponseMessage(header.get());
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    header.release();
    return message;
}

KivpMultipleFileSyncResponseMessage* KivpMultipleFileSyncResponseMessage::createInstance(KivpMessageHeader* header) {
    if (header == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    auto* message = new (std::nothrow) KivpMultipleFileSyncResponseMessage(header);
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return message;
}

KivpStructFileSyncResponseExtensionBundle* KivpMultipleFileSyncResponseMessage::_current() {
    if (current_ == nullptr) {
        building_.reset(new (std::nothrow) KivpStructFileSyncResponseExtensionBundle());
        if (!building_) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        current_ = building_.get();
    }
    return current_;
}

void KivpMultipleFileSyncResponseMessage::setFileSequence(uint32_t sequence) { _current()->setSequence(sequence); }

void KivpMultipleFileSyncResponseMessage::setError(uint16_t reason) { _current()->setError(reason); }

uint32_t KivpMultipleFileSyncResponseMessage::getFileSequence() const noexcept {
    return current_ != nullptr ? current_->getSequence() : 0;
}

bool KivpMultipleFileSyncResponseMessage::hasError() const noexcept {
    return current_ != nullptr && current_->hasError();
}

uint16_t KivpMultipleFileSyncResponseMessage::getErrorReason() const noexcept {
    return current_ != nullptr ? current_->getErrorReason() : 0;
}

void KivpMultipleFileSyncResponseMessage::clearError() noexcept {
    if (current_ != nullptr) {
        current_->clearError();
    }
}

void KivpMultipleFileSyncResponseMessage::fixFileResponse() {
    if (building_) {
        entries_.push_back(std::move(building_));
    }
    current_ = nullptr;
    lengthCache_ = 0;
    _length();
}

void KivpMultipleFileSyncResponseMessage::resetIterator() noexcept {
    cursor_ = 0;
    building_.reset();
    current_ = nullptr;
}

void KivpMultipleFileSyncResponseMessage::next() {
    if (cursor_ >= entries_.size()) {
        throw KivpMessageException(CLAZZ, __LINE__, "Already reached to the end of the iterator.");
    }
    building_.reset();
    current_ = entries_[cursor_++].get();
}

uint32_t KivpMultipleFileSyncResponseMessage::_length() {
    if (lengthCache_ == 0) {
        uint32_t length = header_->_length() + PAYLOAD_HEAD_LENGTH_;
        for (const auto& entry : entries_) {
            length += entry->_length();
        }
        lengthCache_ = length;
    }
    return lengthCache_;
}

uint32_t KivpMultipleFileSyncResponseMessage::_fix2send() {
    try {
        firstBodyId_ = entries_.empty() ? 0 : KivpStructFileIndicatorExtensionBody::ID_;
        for (size_t i = 0; i < entries_.size(); ++i) {
            entries_[i]->setNextMessageBody(i + 1 < entries_.size() ? KivpStructFileIndicatorExtensionBody::ID_ : 0);
        }
        for (const auto& entry : entries_) {
            entry->_fix2send();
        }
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    header_->_fix2send();
    lengthCache_ = 0;
    lengthCache_ = header_->_fix_length2send(_length());
    return lengthCache_;
}

void KivpMultipleFileSyncResponseMessage::s_send(filter::KivpMessageIOFilter* filter) {
    header_->s_send(filter);
    if (netio_ != 0) {
        return;
    }
    filter->msg_payload_start(this);
    filter->s_send8(firstBodyId_);
    filter->s_send8(0);
    filter->s_send16(0);
    filter->s_send32(0);
    netio_ = PAYLOAD_HEAD_LENGTH_;
    try {
        for (const auto& entry : entries_) {
            entry->s_send(filter);
        }
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    filter->msg_payload_end();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x]", firstBodyId_);
}

void KivpMultipleFileSyncResponseMessage::s_recv(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return;
    }
    filter->msg_payload_start(this);
    try {
        uint8_t head[PAYLOAD_HEAD_LENGTH_];
        const size_t got = filter->s_recv(head, sizeof(head), 0, false);
        if (got < sizeof(head)) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got, PAYLOAD_HEAD_LENGTH_);
            throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
        }
        firstBodyId_ = head[0];
        netio_ = PAYLOAD_HEAD_LENGTH_;
        uint8_t id = firstBodyId_;
        while (id == KivpStructFileIndicatorExtensionBody::ID_) {
            std::unique_ptr<KivpStructFileSyncResponseExtensionBundle> entry(
                new (std::nothrow) KivpStructFileSyncResponseExtensionBundle());
            if (!entry) {
                throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
            }
            entry->s_recv(filter);
            id = entry->getNextMessageBody();
            entries_.push_back(std::move(entry));
        }
        if (id != 0) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unknown next message body on MultipleFileSyncResponseMessage (%u).",
                         static_cast<unsigned>(id));
            throw KivpMessageException(CLAZZ, __LINE__, "Unknown next message body on MultipleFileSyncResponseMessage.");
        }
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    filter->msg_payload_end();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x]", firstBodyId_);
}

}  // namespace _kiv::proto::msg
