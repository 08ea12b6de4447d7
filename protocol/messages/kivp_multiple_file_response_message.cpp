#include "protocol/messages/kivp_multiple_file_response_message.h"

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

KivpMultipleFileResponseMessage::KivpMultipleFileResponseMessage(KivpMessageHeader* header)
    : KivpFileResponseMessage(header) {
    header_->setCommandType(CMD_);
}

KivpMultipleFileResponseMessage::~KivpMultipleFileResponseMessage() = default;

KivpMultipleFileResponseMessage* KivpMultipleFileResponseMessage::createInstance() {
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    auto* message = new (std::nothrow) KivpMultipleFileResponseMessage(header.get());
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    header.release();
    return message;
}

KivpMultipleFileResponseMessage* KivpMultipleFileResponseMessage::createInstance(KivpMessageHeader* header) {
    if (header == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    auto* message = new (std::nothrow) KivpMultipleFileResponseMessage(header);
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return message;
}

KivpMultipleFileResponseMessage::Bundle* KivpMultipleFileResponseMessage::_current() {
    if (current_ == nullptr) {
        if (entries_.capacity() == 0) {
            _reserve();
        }
        building_ = _struct::body::_kivp_arena_new<Bundle>(&arena_, CLAZZ, __LINE__, &arena_);
        current_ = building_.get();
    }
    return current_;
}

void KivpMultipleFileResponseMessage::_reserve() {
    try {
        entries_.reserve(ENTRIES_RESERVED_);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivpMultipleFileResponseMessage::fixFileResponse() {
    chain::fixCurrentKeepingLength(CLAZZ, header_.get(), entries_, building_, current_, lengthCache_);
}

void KivpMultipleFileResponseMessage::next() { chain::next(CLAZZ, entries_, cursor_, building_, current_); }

uint32_t KivpMultipleFileResponseMessage::_length() {
    if (lengthCache_ == 0) {
        lengthCache_ = chain::length(CLAZZ, header_.get(), entries_);
    }
    return lengthCache_;
}

uint32_t KivpMultipleFileResponseMessage::_fix2send() {
    firstBodyId_ = entries_.empty() ? 0 : ENTRY_ID_;
    chain::fix2send(CLAZZ, ENTRY_ID_, entries_);
    header_->_fix2send();
    lengthCache_ = 0;
    lengthCache_ = header_->_fix_length2send(_length());
    return lengthCache_;
}

void KivpMultipleFileResponseMessage::s_send(filter::KivpMessageIOFilter* filter) {
    chain::send(CLAZZ, filter, this, header_.get(), netio_, firstBodyId_, entries_);
}

void KivpMultipleFileResponseMessage::s_recv(filter::KivpMessageIOFilter* filter) {
    chain::recv(CLAZZ, filter, this, netio_, firstBodyId_, ENTRY_ID_, entries_,
                "Unknown next message body on MultipleFileResponseMessage (%u).",
                "Unknown next message body on MultipleFileResponseMessage.", &arena_);
}

}  // namespace _kiv::proto::msg
