/*
 * Writes the entries that the serving side puts into multiple-file request messages. A confirm
 * entry names the source by index and converted path, while a notify entry reports only the
 * outcome. Both forms of _addRequest set the fields of the current entry, close it with
 * fixFileRequest and return how far the message's _length() grew. The confirm queue needs its
 * initiator set beforehand, because the initiator converts the path.
 */
#include "operations/rename/session/kivd_rename_message_queues.h"

#include <memory>

#include "foundation/rt/exceptions.h"
#include "operations/rename/kivd_rename_initiator.h"
#include "operations/rename/kivd_rename_responder.h"
#include "protocol/messages/kivp_multiple_file_request_message.h"
#include "protocol/session/kivp_string.h"

namespace _kiv::driver::rename::session::mq {

namespace lr = ::luzo::_rt;
namespace msg = ::_kiv::proto::msg;

uint32_t KivdRenameConfirmMessageQueue::_addRequest(msg::KivpMultipleFileRequestMessage* message,
                                                    KivdRenameFile* file, uint16_t abortReason) {
    if (message == nullptr || file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (initiator_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "No serving module is bound.");
    }
    // The converted path is owned here, so it is released even when a setter below throws, and its
    // bytes stay valid until the entry is complete.
    std::unique_ptr<::_kiv::proto::KivpString> path(initiator_->convert(file->getSpecifier()));
    const uint32_t before = message->_length();
    message->setFileSequence(file->getSequence());
    message->setSourceIndex(file->getSourceIndex());
    message->setRenameFileRequestType(TYPE_CONFIRM_);
    message->setRenameFileRequestPath('/', path->getLength(), path->getBytesPtr());
    if (file->isRequireInteractivePermission()) {
        message->setRenameFileRequestFlags(FLAGS_PERMISSION_REQUIRED_);
    }
    // Flag calls add bits to those already set. A plain file bound for a directory gets 0x20 here
    // and 0x40 below, which the client reads as 0x60.
    message->setRenameFileRequestFlags(file->isRenameAsDirectory() ? FLAGS_RENAME_AS_DIRECTORY_
                                                                   : FLAGS_NOT_DIRECTORY_);
    if (file->isDestinationAsDirectory()) {
        message->setRenameFileRequestFlags(FLAGS_DESTINATION_AS_DIRECTORY_);
    }
    if (file->renameToExists()) {
        message->setRenameFileRequestFlagsExtension(FLAGS_EXTENSION_RENAME_TO_EXISTS_);
    }
    // Zero stands for "no abort", so the reason is written only when there is one.
    if (abortReason != 0) {
        message->setFileAbortReason(abortReason);
    }
    message->fixFileRequest();
    return message->_length() - before;
}

uint32_t KivdRenameNotifyMessageQueue::_addRequest(msg::KivpMultipleFileRequestMessage* message,
                                                   KivdRenameFile* file, uint16_t abortReason) {
    if (message == nullptr || file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    const uint32_t before = message->_length();
    message->setFileSequence(file->getSequence());
    message->setRenameFileRequestType(TYPE_NOTIFY_);
    // A renamed directory ends up with 0x10 | 0x02 = 0x12, and a file that was not renamed keeps
    // 0x20 alone.
    message->setRenameFileRequestFlags(file->isRenameAsDirectory() ? FLAGS_RENAME_AS_DIRECTORY_
                                                                   : FLAGS_NOT_DIRECTORY_);
    if (file->isRenamed()) {
        message->setRenameFileRequestFlags(FLAGS_RENAMED_);
    }
    if (abortReason != 0) {
        message->setFileAbortReason(abortReason);
    }
    message->fixFileRequest();
    return message->_length() - before;
}

void KivdRenameRequestMessageQueue::setRenameResponder(::_kiv::driver::rename::KivdRenameResponder* responder) {
    setResponder(responder);
}

}  // namespace _kiv::driver::rename::session::mq
