#include "operations/link/session/kivd_link_message_queues.h"

#include <memory>

#include "foundation/rt/exceptions.h"
#include "operations/link/kivd_link_initiator.h"
#include "operations/link/kivd_link_responder.h"
#include "protocol/session/kivp_string.h"

namespace _kiv::driver::link::session::mq {

namespace lr = ::luzo::_rt;
namespace msg = ::_kiv::proto::msg;

uint32_t KivdLinkConfirmMessageQueue::_addRequest(msg::KivpMultipleFileRequestMessage* message, KivdLinkFile* file,
                                                  uint16_t abortReason) {
    if (message == nullptr || file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (initiator_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "No serving module is bound.");
    }
    std::unique_ptr<::_kiv::proto::KivpString> path(initiator_->convert(file->getSpecifier()));
    const uint32_t before = message->_length();
    message->setFileSequence(file->getSequence());
    message->setSourceIndex(file->getSourceIndex());
    message->setLinkFileRequestType(TYPE_CONFIRM_);
    message->setLinkFileRequestPath('/', path->getLength(), path->getBytesPtr());
    if (file->isRequireInteractivePermission()) {
        message->setLinkFileRequestFlags(FLAGS_PERMISSION_REQUIRED_);
    }
    if (file->isLinkAsDirectory()) {
        message->setLinkFileRequestFlags(FLAGS_LINK_AS_DIRECTORY_);
    }
    // Only the destination's kind: a target that is no directory once set the same bit too and
    // made the client name the link inside a directory that was none.
    if (file->isDestinationAsDirectory()) {
        message->setLinkFileRequestFlags(FLAGS_DESTINATION_AS_DIRECTORY_);
    }
    if (file->linkToExists()) {
        message->setLinkFileRequestFlagsExtension(FLAGS_EXTENSION_LINK_TO_EXISTS_);
    }
    if (abortReason != 0) {
        message->setFileAbortReason(abortReason);
    }
    message->fixFileRequest();
    return message->_length() - before;
}

uint32_t KivdLinkNotifyMessageQueue::_addRequest(msg::KivpMultipleFileRequestMessage* message, KivdLinkFile* file,
                                                 uint16_t abortReason) {
    if (message == nullptr || file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    const uint32_t before = message->_length();
    message->setFileSequence(file->getSequence());
    message->setLinkFileRequestType(TYPE_NOTIFY_);
    message->setLinkFileRequestFlags(file->isLinkAsDirectory() ? FLAGS_LINK_AS_DIRECTORY_ : FLAGS_NOT_DIRECTORY_);
    if (file->isCreated()) {
        message->setLinkFileRequestFlags(FLAGS_CREATED_);
    }
    if (abortReason != 0) {
        message->setFileAbortReason(abortReason);
    }
    message->fixFileRequest();
    return message->_length() - before;
}

void KivdLinkRequestMessageQueue::setLinkResponder(::_kiv::driver::link::KivdLinkResponder* responder) {
    setResponder(responder);
}

}  // namespace _kiv::driver::link::session::mq
