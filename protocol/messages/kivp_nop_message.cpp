#include "protocol/messages/kivp_nop_message.h"

#include <memory>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/struct/body/kivp_struct_abort_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_extension_body_chain.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg {

using _struct::KivpStructException;
using _struct::body::KivpStructAbortExtensionBody;

KivpNopMessage::KivpNopMessage(KivpMessageHeader* header) : KivpMessage(header) { header_->setCommandType(CMD_); }

KivpNopMessage::~KivpNopMessage() = default;

KivpNopMessage* KivpNopMessage::createInstance(bool sessionLayer) {
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(sessionLayer));
    auto* message = new (std::nothrow) KivpNopMessage(header.get());
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    header.release();
    return message;
}

KivpNopMessage* KivpNopMessage::createInstance(KivpMessageHeader* header) {
    if (header == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    auto* message = new (std::nothrow) KivpNopMessage(header);
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return message;
}

void KivpNopMessage::_prepare_ext_chain() {
    firstBodyId_ = _struct::body::KivpStructExtensionBodyChain::link({{KivpStructAbortExtensionBody::ID_, _get_abort()}});
}

void KivpNopMessage::_fix2send() {
    if (_get_abort() != nullptr) {
        _get_abort()->_fix2send();
    }
    _prepare_ext_chain();
    header_->_fix2send();
    lengthCache_ = 0;
    lengthCache_ = header_->_fix_length2send(_length());
}

uint32_t KivpNopMessage::_length() {
    if (lengthCache_ == 0) {
        uint32_t length = header_->_length() + PAYLOAD_HEAD_LENGTH_;
        if (_get_abort() != nullptr) {
            length += _get_abort()->_length();
        }
        lengthCache_ = length;
    }
    return lengthCache_;
}

void KivpNopMessage::_get_ext(uint8_t id, bool* end, KivpStructAbortExtensionBody** abort) const {
    if (end == nullptr || abort == nullptr) {
        throw KivpMessageException(CLAZZ, __LINE__);
    }
    if (id == 0) {
        *end = true;
        return;
    }
    if (id != KivpStructAbortExtensionBody::ID_ || _get_abort() == nullptr) {
        throw KivpMessageException(CLAZZ, __LINE__);
    }
    *abort = _get_abort();
    *end = false;
}

void KivpNopMessage::s_send(filter::KivpMessageIOFilter* filter) {
    header_->s_send(filter);
    filter->msg_payload_start(this);
    try {
        filter->s_send8(firstBodyId_);
        filter->s_send8(flags_);
        filter->s_send16(reserved_);
        bool end = false;
        uint8_t id = firstBodyId_;
        // The only body is the abort body, so the walk ends after at most one.
        for (int bodies = 0;; ++bodies) {
            KivpStructAbortExtensionBody* abort = nullptr;
            _get_ext(id, &end, &abort);
            if (end) {
                break;
            }
            if (bodies > 0) {
                throw KivpMessageException(CLAZZ, __LINE__);
            }
            abort->s_send(filter);
            id = abort->getNextMessageBody();
        }
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%02x][%04x]", firstBodyId_, flags_, reserved_);
    filter->msg_payload_end();
}

void KivpNopMessage::s_recv(filter::KivpMessageIOFilter* filter) {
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
        flags_ = cursor.get8();
        reserved_ = cursor.get16();
        uint8_t id = firstBodyId_;
        while (id == KivpStructAbortExtensionBody::ID_) {
            // A second abort body replaces the first.
            KivpStructAbortExtensionBody* abort = _renew_abort(CLAZZ);
            abort->s_recv(filter);
            id = abort->getNextMessageBody();
        }
        if (id != 0) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unknown next message body on NopMessage (%u).", static_cast<unsigned>(id));
            throw KivpMessageException(CLAZZ, __LINE__, "Unknown next message body on NopMessage.");
        }
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%02x][%04x]", firstBodyId_, flags_, reserved_);
    filter->msg_payload_end();
}

}  // namespace _kiv::proto::msg
