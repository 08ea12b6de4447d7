#include "protocol/messages/kivp_multiple_file_sync_request_message.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_message_body_chain.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg {

using _struct::KivpStructException;

KivpMultipleFileSyncRequestMessage::KivpMultipleFileSyncRequestMessage(KivpMessageHeader* header)
    : KivpFileSyncRequestMessage(header) {
    header_->setCommandType(CMD_);
}

KivpMultipleFileSyncRequestMessage::~KivpMultipleFileSyncRequestMessage() = default;

KivpMultipleFileSyncRequestMessage* KivpMultipleFileSyncRequestMessage::createInstance() {
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    auto* message = new (std::nothrow) KivpMultipleFileSyncRequestMessage(header.get());
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    header.release();
    return message;
}

KivpMultipleFileSyncRequestMessage* KivpMultipleFileSyncRequestMessage::createInstance(KivpMessageHeader* header) {
    if (header == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    auto* message = new (std::nothrow) KivpMultipleFileSyncRequestMessage(header);
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return message;
}

KivpMultipleFileSyncRequestMessage::Bundle* KivpMultipleFileSyncRequestMessage::_current() {
    if (current_ == nullptr) {
        building_.reset(new (std::nothrow) Bundle());
        if (!building_) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        current_ = building_.get();
    }
    return current_;
}

void KivpMultipleFileSyncRequestMessage::setType(uint8_t type) {
    try {
        _current()->setType(type);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpMultipleFileSyncRequestMessage::clearType() {
    try {
        _current()->clearType();
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpMultipleFileSyncRequestMessage::setFlags(uint8_t bits) {
    try {
        _current()->setFlags(bits);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpMultipleFileSyncRequestMessage::clearFlags(uint8_t bits) {
    try {
        _current()->clearFlags(bits);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpMultipleFileSyncRequestMessage::setPath(char separator, uint16_t length, const void* path) {
    try {
        _current()->setPath(separator, length, path);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpMultipleFileSyncRequestMessage::fixFileSyncRequest() {
    chain::fixCurrentKeepingLength(CLAZZ, header_.get(), entries_, building_, current_, lengthCache_);
}

void KivpMultipleFileSyncRequestMessage::next() {
    chain::next(CLAZZ, entries_, cursor_, building_, current_);
}

uint32_t KivpMultipleFileSyncRequestMessage::_length() {
    if (lengthCache_ == 0) {
        lengthCache_ = chain::length(CLAZZ, header_.get(), entries_);
    }
    return lengthCache_;
}

uint32_t KivpMultipleFileSyncRequestMessage::_fix2send() {
    firstBodyId_ = entries_.empty() ? 0 : ENTRY_ID_;
    chain::fix2send(CLAZZ, ENTRY_ID_, entries_);
    header_->_fix2send();
    lengthCache_ = 0;
    lengthCache_ = header_->_fix_length2send(_length());
    return lengthCache_;
}

void KivpMultipleFileSyncRequestMessage::s_send(filter::KivpMessageIOFilter* filter) {
    chain::send(CLAZZ, filter, this, header_.get(), netio_, firstBodyId_, entries_);
}

void KivpMultipleFileSyncRequestMessage::s_recv(filter::KivpMessageIOFilter* filter) {
    chain::recv(CLAZZ, filter, this, netio_, firstBodyId_, ENTRY_ID_, entries_,
                "Unknown next message body on MultipleFileSyncRequestMessage (%u).",
                nullptr);
}

}  // namespace _kiv::proto::msg
