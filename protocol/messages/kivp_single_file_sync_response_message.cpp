#include "protocol/messages/kivp_single_file_sync_response_message.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg {

using _struct::KivpStructException;
using _struct::body::KivpStructExtensionBody;

KivpSingleFileSyncResponseMessage::KivpSingleFileSyncResponseMessage(KivpMessageHeader* header,
                                                                     uint32_t fileSequence)
    : KivpFileSyncResponseMessage(header), fileSequence_(fileSequence) {
    header_->setCommandType(CMD_);
}

KivpSingleFileSyncResponseMessage::~KivpSingleFileSyncResponseMessage() = default;

KivpSingleFileSyncResponseMessage* KivpSingleFileSyncResponseMessage::createInstance(KivpMessageHeader* header) {
    return createInstance(header, 0);
}

KivpSingleFileSyncResponseMessage* KivpSingleFileSyncResponseMessage::createInstance(KivpMessageHeader* header,
                                                                                     uint32_t fileSequence) {
    if (header == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    auto* message = new (std::nothrow) KivpSingleFileSyncResponseMessage(header, fileSequence);
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return message;
}

void KivpSingleFileSyncResponseMessage::setError(uint16_t reason) {
    if (!error_) {
        error_.reset(new (std::nothrow) Error());
        if (!error_) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
    }
    error_->setReason(reason);
}

KivpStructExtensionBody* KivpSingleFileSyncResponseMessage::_body(uint8_t id) const noexcept {
    if (id == RESPONSE_ID_) {
        return response_.get();
    }
    if (id == ERROR_ID_) {
        return error_.get();
    }
    return nullptr;
}

void KivpSingleFileSyncResponseMessage::_prepare_ext_chain() {
    if (response_) {
        firstBodyId_ = RESPONSE_ID_;
        response_->setNextMessageBody(error_ ? ERROR_ID_ : 0);
    } else {
        firstBodyId_ = error_ ? ERROR_ID_ : 0;
    }
    if (error_) {
        error_->setNextMessageBody(0);
    }
}

uint32_t KivpSingleFileSyncResponseMessage::_length() {
    if (lengthCache_ == 0) {
        uint32_t total = header_->_length() + PAYLOAD_HEAD_LENGTH_;
        try {
            if (response_) {
                total += response_->_length();
            }
            if (error_) {
                total += error_->_length();
            }
        } catch (const KivpStructException& e) {
            throw KivpMessageException(CLAZZ, __LINE__, &e);
        }
        lengthCache_ = total;
    }
    return lengthCache_;
}

uint32_t KivpSingleFileSyncResponseMessage::_fix2send() {
    try {
        if (response_) {
            response_->_fix2send();
        }
        if (error_) {
            error_->_fix2send();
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

void KivpSingleFileSyncResponseMessage::s_send(filter::KivpMessageIOFilter* filter) {
    header_->s_send(filter);
    if (netio_ != 0) {
        return;
    }
    filter->msg_payload_start(this);
    filter->s_send8(firstBodyId_);
    filter->s_send8(messageFlags_);
    filter->s_send16(0);
    filter->s_send32(fileSequence_);
    netio_ += PAYLOAD_HEAD_LENGTH_;
    try {
        uint8_t id = firstBodyId_;
        while (id != 0) {
            KivpStructExtensionBody* body = _body(id);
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
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x]", firstBodyId_);
}

void KivpSingleFileSyncResponseMessage::s_recv(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return;
    }
    filter->msg_payload_start(this);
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
    netio_ += PAYLOAD_HEAD_LENGTH_;
    try {
        uint8_t id = firstBodyId_;
        while (id != 0) {
            if (id == RESPONSE_ID_) {
                std::unique_ptr<Response> body(new (std::nothrow) Response());
                if (!body) {
                    throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
                }
                body->s_recv(filter);
                id = body->getNextMessageBody();
                response_ = std::move(body);
            } else if (id == ERROR_ID_) {
                std::unique_ptr<Error> body(new (std::nothrow) Error());
                if (!body) {
                    throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
                }
                body->s_recv(filter);
                id = body->getNextMessageBody();
                error_ = std::move(body);
            } else {
                _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unknown next message body on SingleFileSyncResponseMessage (%u).",
                             static_cast<unsigned>(id));
                throw KivpMessageException(CLAZZ, __LINE__);
            }
        }
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    filter->msg_payload_end();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x]", firstBodyId_);
}

}  // namespace _kiv::proto::msg
