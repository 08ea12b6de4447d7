#include "protocol/messages/kivp_text_block_messages.h"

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

KivpTextBlockMessage::~KivpTextBlockMessage() = default;

KivpMultipleTextBlockMessage::KivpMultipleTextBlockMessage(KivpMessageHeader* header) : KivpTextBlockMessage(header) {
    header_->setCommandType(CMD_);
}

KivpMultipleTextBlockMessage::~KivpMultipleTextBlockMessage() = default;

KivpMultipleTextBlockMessage* KivpMultipleTextBlockMessage::createInstance() {
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    auto* message = new (std::nothrow) KivpMultipleTextBlockMessage(header.get());
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    header.release();
    return message;
}

KivpMultipleTextBlockMessage* KivpMultipleTextBlockMessage::createInstance(KivpMessageHeader* header) {
    if (header == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    auto* message = new (std::nothrow) KivpMultipleTextBlockMessage(header);
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return message;
}

KivpMultipleTextBlockMessage::Body* KivpMultipleTextBlockMessage::_current() {
    if (current_ == nullptr) {
        building_.reset(new (std::nothrow) Body());
        if (building_ == nullptr) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        current_ = building_.get();
    }
    return current_;
}

void KivpMultipleTextBlockMessage::fixTextBlock() {
    chain::fixCurrentKeepingLength(CLAZZ, header_.get(), blocks_, building_, current_, lengthCache_);
}

void KivpMultipleTextBlockMessage::next() {
    chain::next(CLAZZ, blocks_, cursor_, building_, current_);
}

uint32_t KivpMultipleTextBlockMessage::_length() {
    if (lengthCache_ == 0) {
        lengthCache_ = chain::length(CLAZZ, header_.get(), blocks_);
    }
    return lengthCache_;
}

uint32_t KivpMultipleTextBlockMessage::_fix2send() {
    firstBodyId_ = blocks_.empty() ? 0 : BODY_ID_;
    chain::fix2send(CLAZZ, BODY_ID_, blocks_);
    header_->_fix2send();
    lengthCache_ = 0;
    lengthCache_ = header_->_fix_length2send(_length());
    return lengthCache_;
}

void KivpMultipleTextBlockMessage::s_send(filter::KivpMessageIOFilter* filter) {
    chain::send(CLAZZ, filter, this, header_.get(), netio_, firstBodyId_, blocks_);
}

void KivpMultipleTextBlockMessage::s_recv(filter::KivpMessageIOFilter* filter) {
    chain::recv(CLAZZ, filter, this, netio_, firstBodyId_, BODY_ID_, blocks_,
                "Unknown next message body on MultipleTextBlockMessage (%u).",
                "Unknown next message body on MultipleTextBlockMessage.");
}

KivpSingleTextBlockMessage::KivpSingleTextBlockMessage(KivpMessageHeader* header) : KivpTextBlockMessage(header) {
    header_->setCommandType(CMD_);
}

KivpSingleTextBlockMessage::~KivpSingleTextBlockMessage() = default;

KivpSingleTextBlockMessage* KivpSingleTextBlockMessage::createInstance(KivpMessageHeader* header) {
    if (header == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    auto* message = new (std::nothrow) KivpSingleTextBlockMessage(header);
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return message;
}

uint32_t KivpSingleTextBlockMessage::_length() {
    if (lengthCache_ == 0) {
        lengthCache_ = chain::clampedTotal(static_cast<uint64_t>(header_->_length()) + 1 + block_._length());
    }
    return lengthCache_;
}

uint32_t KivpSingleTextBlockMessage::_fix2send() {
    _prepare_ext_chain();
    header_->_fix2send();
    lengthCache_ = 0;
    lengthCache_ = header_->_fix_length2send(_length());
    return lengthCache_;
}

void KivpSingleTextBlockMessage::s_send(filter::KivpMessageIOFilter* filter) {
    header_->s_send(filter);
    if (netio_ != 0) {
        return;
    }
    filter->msg_payload_start(this);
    filter->s_send8(firstBodyId_);
    try {
        block_.s_send(filter);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    if (firstBodyId_ != 0) {
        throw KivpMessageException(CLAZZ, __LINE__);
    }
    netio_ += static_cast<uint32_t>(1 + block_._length());
    filter->msg_payload_end();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x]", firstBodyId_);
}

void KivpSingleTextBlockMessage::s_recv(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return;
    }
    filter->msg_payload_start(this);
    uint8_t first = 0;
    const size_t got = filter->s_recv(&first, 1, 0, false);
    if (got < 1) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got, 1u);
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    firstBodyId_ = first;
    size_t read = 0;
    try {
        const filter::KivpMessageReader& reader = filter->getMessageReader();
        read = block_.s_recv(filter, reader.isOpen() ? static_cast<size_t>(reader.remaining()) : SIZE_MAX);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    if (firstBodyId_ != 0) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected next message body on SingleTextBlockMessage (%u).",
                     static_cast<unsigned>(firstBodyId_));
        throw KivpMessageException(CLAZZ, __LINE__);
    }
    netio_ += static_cast<uint32_t>(1 + read);
    filter->msg_payload_end();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x]", firstBodyId_);
}

}  // namespace _kiv::proto::msg
