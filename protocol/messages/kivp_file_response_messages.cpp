#include "protocol/messages/kivp_file_response_messages.h"

#include <memory>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/struct/body/kivp_struct_extension_body_chain.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg {

using _struct::KivpStructException;
using _struct::body::KivpStructErrorExtensionBody;
using _struct::body::KivpStructExtensionBody;
using _struct::body::KivpStructFileResumeSpecExtensionBody;
using _struct::body::KivpStructFileStatExtensionBody;

KivpFileResponseMessage::~KivpFileResponseMessage() = default;

KivpSingleFileResponseMessage::KivpSingleFileResponseMessage(KivpMessageHeader* header, uint32_t fileSequence)
    : KivpFileResponseMessage(header), KivpStructFileResponseOptionalBodies(CLAZZ), fileSequence_(fileSequence) {
    header_->setCommandType(CMD_);
}

KivpSingleFileResponseMessage::~KivpSingleFileResponseMessage() = default;

KivpSingleFileResponseMessage* KivpSingleFileResponseMessage::createInstance(KivpMessageHeader* header) {
    if (header == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    auto* message = new (std::nothrow) KivpSingleFileResponseMessage(header, 0);
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return message;
}

KivpSingleFileResponseMessage* KivpSingleFileResponseMessage::createInstance(uint32_t fileSequence) {
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    auto* message = new (std::nothrow) KivpSingleFileResponseMessage(header.get(), fileSequence);
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    header.release();
    return message;
}

void KivpSingleFileResponseMessage::_prepare_ext_chain() {
    firstBodyId_ = _struct::body::KivpStructExtensionBodyChain::link(
        {{KivpStructErrorExtensionBody::ID_, error_.get()},
         {KivpStructFileResumeSpecExtensionBody::ID_, resumeSpec_.get()},
         {KivpStructFileStatExtensionBody::ID_, fileStat_.get()}});
}

uint32_t KivpSingleFileResponseMessage::_fix2send() {
    try {
        _fix_optional();
        _prepare_ext_chain();
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    header_->_fix2send();
    lengthCache_ = 0;
    lengthCache_ = header_->_fix_length2send(_length());
    return lengthCache_;
}

uint32_t KivpSingleFileResponseMessage::_length() {
    if (lengthCache_ == 0) {
        lengthCache_ = header_->_length() + PAYLOAD_HEAD_LENGTH_ + response_._length() + _optional_length();
    }
    return lengthCache_;
}

void KivpSingleFileResponseMessage::_get_ext(uint8_t id, bool* end, KivpStructExtensionBody** body) const {
    if (end == nullptr || body == nullptr) {
        throw KivpMessageException(CLAZZ, __LINE__);
    }
    *end = false;
    *body = nullptr;
    switch (id) {
        case 0:
            *end = true;
            return;
        case KivpStructErrorExtensionBody::ID_:
            *body = error_.get();
            break;
        case KivpStructFileResumeSpecExtensionBody::ID_:
            *body = resumeSpec_.get();
            break;
        case KivpStructFileStatExtensionBody::ID_:
            *body = fileStat_.get();
            break;
        default:
            break;
    }
    if (*body == nullptr) {
        throw KivpMessageException(CLAZZ, __LINE__);
    }
}

void KivpSingleFileResponseMessage::s_send(filter::KivpMessageIOFilter* filter) {
    header_->s_send(filter);
    if (netio_ != 0) {
        return;
    }
    filter->msg_payload_start(this);
    try {
        filter->s_send8(firstBodyId_);
        filter->s_send8(messageFlags_);
        filter->s_send16(0);
        filter->s_send32(fileSequence_);
        filter->s_send8(0);
        netio_ = PAYLOAD_HEAD_LENGTH_;
        netio_ += static_cast<uint32_t>(response_.s_send(filter));
        uint8_t id = firstBodyId_;
        // Each of the three bodies stands in the chain at most once.
        for (int bodies = 0;; ++bodies) {
            bool end = false;
            KivpStructExtensionBody* body = nullptr;
            _get_ext(id, &end, &body);
            if (end) {
                break;
            }
            if (bodies >= 3) {
                throw KivpMessageException(CLAZZ, __LINE__);
            }
            body->s_send(filter);
            id = body->getNextMessageBody();
        }
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    filter->msg_payload_end();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x]", firstBodyId_);
}

void KivpSingleFileResponseMessage::s_recv(filter::KivpMessageIOFilter* filter) {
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
        _struct::KivpWireCursor cursor(head, sizeof(head));
        firstBodyId_ = cursor.get8();
        messageFlags_ = cursor.get8();
        cursor.skip(2);
        fileSequence_ = cursor.get32();
        netio_ = PAYLOAD_HEAD_LENGTH_;
        netio_ += static_cast<uint32_t>(response_.s_recv(filter));
        uint8_t id = firstBodyId_;
        size_t read = 0;
        while (id != 0) {
            if (id != KivpStructErrorExtensionBody::ID_ && id != KivpStructFileResumeSpecExtensionBody::ID_ &&
                id != KivpStructFileStatExtensionBody::ID_) {
                _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unknown next message body on SingleFileResponseMessage (%u).",
                             static_cast<unsigned>(id));
                throw KivpMessageException(CLAZZ, __LINE__, "Unknown next message body on SingleFileResponseMessage.");
            }
            id = _recv_optional(id, filter, read);
        }
        netio_ += static_cast<uint32_t>(read);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    filter->msg_payload_end();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x]", firstBodyId_);
}

}  // namespace _kiv::proto::msg
