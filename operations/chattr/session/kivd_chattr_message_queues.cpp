#include "operations/chattr/session/kivd_chattr_message_queues.h"

#include <memory>

#include "foundation/rt/exceptions.h"
#include "operations/chattr/kivd_chattr_initiator.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/session/kivp_string.h"

namespace _kiv::driver::chattr::session::mq {

namespace lr = ::luzo::_rt;
namespace msg = ::_kiv::proto::msg;

uint32_t KivdChangeAttributeNotifyMessageQueue::_addRequest(msg::KivpMultipleFileRequestMessage* message,
                                                            ::_kiv::driver::chattr::initiator::KivdiChangeAttributeFile* file,
                                                            uint16_t reason) {
    if (message == nullptr || file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (initiator_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "No serving module is bound.");
    }
    const uint32_t before = message->_length();
    std::unique_ptr<::_kiv::proto::KivpString> path(initiator_->convert(file->getSpecifier()));
    message->setFileSequence(file->getSequence());
    message->setSourceIndex(file->getSourceIndex());
    message->setChangeFileAttributesRequestType(TYPE_CHANGE_ATTRIBUTES_);
    if (file->isModified()) {
        message->setChangeFileAttributesRequestFlags(FLAGS_MODIFIED_);
    }
    message->setChangeFileAttributesRequestPath('/', path->getLength(), path->getBytesPtr());
    if (reason != 0) {
        message->setFileAbortReason(reason);
    }
    message->fixFileRequest();
    return message->_length() - before;
}

void KivdChangeAttributeRequestMessageQueue::_addPath(msg::KivpRequestMessage& request, uint16_t length,
                                                      const uint8_t* bytes) {
    request.addDestinationListPath(length, bytes);
}

void KivdChangeAttributeRequestMessageQueue::_markComplete(msg::KivpRequestMessage& request) {
    request.setDestinationListFlags(TARGETS_COMPLETE_);
}

}  // namespace _kiv::driver::chattr::session::mq
