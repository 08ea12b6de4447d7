#include "protocol/messages/kivp_message_header.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/struct/kivp_struct_exception.h"

namespace _kiv::proto::msg {

using _struct::KivpStructException;

KivpMessageHeader::KivpMessageHeader()
    : protocol_(new _struct::header::KivpStructProtocolHeader()), message_(new StructMessageHeader()) {}

KivpMessageHeader::~KivpMessageHeader() = default;

KivpMessageHeader* KivpMessageHeader::createInstance(bool sessionLayer) {
    KivpMessageHeader* header = nullptr;
    try {
        header = new KivpMessageHeader();
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    if (sessionLayer) {
        header->protocol_->setFlags(_struct::header::KivpStructProtocolHeader::FLAGS_SESSION_LAYER_);
    }
    return header;
}

void KivpMessageHeader::setProtocolVersion(uint8_t number, uint8_t revision) noexcept {
    protocol_->setVersionNumber(number);
    protocol_->setVersionRevised(revision);
}

void KivpMessageHeader::setCommandType(uint8_t type) noexcept {
    message_->setCommandType(type);
    if (type != StructMessageHeader::CMD_TYPE_SECURE_ && type != StructMessageHeader::CMD_TYPE_COMPRESSED_) {
        nonEncodedCommandType_ = type;
    }
}

bool KivpMessageHeader::isSignal() const noexcept {
    const uint8_t command = message_->getCommandByte();
    return (command & 0x80) == 0 && (command & 0x7F) != 0;
}

bool KivpMessageHeader::isDataChunkAsNonEncoded() const noexcept {
    return nonEncodedCommandType_ == StructMessageHeader::CMD_TYPE_FDCHUNK_ ||
           nonEncodedCommandType_ == StructMessageHeader::CMD_TYPE_FMDCHUNK_;
}

uint32_t KivpMessageHeader::_fix_length2send(uint32_t total) {
    try {
        return message_->_fix_length2send(total);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpMessageHeader::s_send(filter::KivpMessageIOFilter* filter) {
    filter->msg_header_start(this);
    try {
        protocol_->s_send(filter);
        message_->s_send(filter);
    } catch (const KivpStructException& e) {
        filter->msg_header_end(e);
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    filter->msg_header_end(false);
}

void KivpMessageHeader::s_recv(filter::KivpMessageIOFilter* filter, bool* endOfStream) {
    if (endOfStream != nullptr) {
        *endOfStream = false;
    }
    filter->msg_header_start(this);
    try {
        if (protocol_->s_recv(filter) == 0 && protocol_->_get_netio_performed() == 0) {
            filter->msg_header_end(true);
            if (endOfStream != nullptr) {
                *endOfStream = true;
            }
            return;
        }
        message_->s_recv(filter);
        // Checked here, before the receiver makes anything for the message.
        const uint32_t total = getLength();
        if (total > filter->getReceiveLimit()) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "The length of received message is over the limit (%u > %u).", total,
                         filter->getReceiveLimit());
            throw KivpStructException(CLAZZ, __LINE__);
        }
        // Inside a secure or compressed message the payload can be no longer than what the
        // stage still holds.
        const uint32_t read = _get_netio_performed();
        const uint64_t payload = total > read ? total - read : 0;
        const uint64_t deliverable = filter->getStage()->_get_deliverable();
        if (payload > deliverable) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__,
                         "The length of received message is over what its stage holds (%llu > %llu).",
                         static_cast<unsigned long long>(payload), static_cast<unsigned long long>(deliverable));
            throw KivpStructException(CLAZZ, __LINE__);
        }
        filter->_open_message_payload(total, read);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    filter->msg_header_end(false);
}

}  // namespace _kiv::proto::msg
