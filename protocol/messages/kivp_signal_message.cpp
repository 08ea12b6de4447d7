/*
 * Builds, sizes, sends and receives a reset message whose wire bytes all come from its header. One
 * factory creates the header and marks it as reset, the other accepts a received header that
 * already has the mark. Before s_send, _fix2send must settle the header and the total. The setters
 * zero the cached length, since 0 means not yet computed.
 */
#include "protocol/messages/kivp_signal_message.h"

#include <memory>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"

namespace _kiv::proto::msg {

KivpSignalMessage::KivpSignalMessage(KivpMessageHeader* header) : KivpMessage(header) {}

KivpSignalMessage::~KivpSignalMessage() = default;

KivpSignalMessage* KivpSignalMessage::createInstance(uint16_t reason, bool sessionLayer) {
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(sessionLayer));
    header->setReset(reason);
    // The unique_ptr keeps the header until the message exists, so a failed allocation frees it
    // while the exception leaves.
    auto* message = new (std::nothrow) KivpSignalMessage(header.get());
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    header.release();
    return message;
}

KivpSignalMessage* KivpSignalMessage::createInstance(KivpMessageHeader* header) {
    if (header == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (!header->hasReset()) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    auto* message = new (std::nothrow) KivpSignalMessage(header);
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return message;
}

void KivpSignalMessage::setReset() noexcept {
    header_->setReset();
    lengthCache_ = 0;
}

void KivpSignalMessage::setReset(uint16_t reason) {
    header_->setReset(reason);
    lengthCache_ = 0;
}

void KivpSignalMessage::cleaReset() noexcept {
    header_->clearReset();
    lengthCache_ = 0;
}

uint32_t KivpSignalMessage::_length() {
    if (lengthCache_ == 0) {
        lengthCache_ = header_->_length();
    }
    return lengthCache_;
}

void KivpSignalMessage::_fix2send() {
    header_->_fix2send();
    // Without this reset _length() could return a total from before the header was fixed. The
    // value the header returns is the one kept.
    lengthCache_ = 0;
    lengthCache_ = header_->_fix_length2send(_length());
}

void KivpSignalMessage::s_send(filter::KivpMessageIOFilter* filter) {
    header_->s_send(filter);
    filter->msg_payload_start(this);
    filter->msg_payload_end();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[RST][%04x]", getResetReason());
}

void KivpSignalMessage::s_recv(filter::KivpMessageIOFilter* filter) {
    // No bytes are read: the header was received before the message was created, and the two calls
    // only mark an empty payload.
    filter->msg_payload_start(this);
    filter->msg_payload_end();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[RST][%04x]", getResetReason());
}

}  // namespace _kiv::proto::msg
