#include "driver/_session/kivd_simple_file_response_message_queue.h"

#include <memory>

#include "foundation/log/luzo_log.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_multiple_file_response_message.h"

namespace _kiv::driver::_session::q {

namespace msg = ::_kiv::proto::msg;

KivdSimpleFileResponseMessageQueue::KivdSimpleFileResponseMessageQueue() = default;

KivdSimpleFileResponseMessageQueue::~KivdSimpleFileResponseMessageQueue() = default;

bool KivdSimpleFileResponseMessageQueue::offer(uint32_t fileSequence, uint16_t reason, bool flush) {
    if (isFull()) {
        return false;
    }
    std::unique_ptr<msg::KivpMessage> single(_createResponseMessage(fileSequence, reason, flush));
    if (single != nullptr) {
        const uint64_t length = single->_length();
        _pushCounted(single.release(), length);
    }
    return true;
}

void KivdSimpleFileResponseMessageQueue::_addResponse(uint32_t fileSequence, uint16_t reason) {
    buffered_->setFileSequence(fileSequence);
    if (reason == 0) {
        buffered_->setResponseFlags(FLAGS_COMPLETED_);
    } else {
        buffered_->setResponseFlags(FLAGS_FAILED_);
        buffered_->setError(reason);
    }
    buffered_->fixFileResponse();
    bufferedLength_ = buffered_->_length();
}

msg::KivpMessage* KivdSimpleFileResponseMessageQueue::_createResponseMessage(uint32_t fileSequence, uint16_t reason,
                                                                              bool flush) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_resp_msg seq=%u, reason=%u, flush=%d ...", fileSequence,
                  static_cast<unsigned>(reason), flush ? 1 : 0);
    if (buffered_ != nullptr && bufferedLength_ < _getMaximumSizeOfMessagesOnce() &&
        buffered_->getNumberOfFileResponses() < _getMaximumNumberOfMessagesOnce()) {
        _addResponse(fileSequence, reason);
        if (bufferedLength_ >= _getMaximumSizeOfMessagesOnce() ||
            buffered_->getNumberOfFileResponses() >= _getMaximumNumberOfMessagesOnce() || flush) {
            _flushBuffered();
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_resp_msg done [push_into_multi].");
        return nullptr;
    }
    _flushBuffered();
    if (fileSequence == 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_resp_msg done [push_into_multi].");
        return nullptr;
    }
    if (flush) {
        std::unique_ptr<msg::KivpSingleFileResponseMessage> single(
            msg::KivpSingleFileResponseMessage::createInstance(fileSequence));
        single->setAfterSignal(isSignaled());
        if (reason == 0) {
            single->setFlags(FLAGS_COMPLETED_);
        } else {
            single->setFlags(FLAGS_FAILED_);
            single->setError(reason);
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_resp_msg done [single].");
        return single.release();
    }
    buffered_.reset(msg::KivpMultipleFileResponseMessage::createInstance());
    buffered_->setAfterSignal(isSignaled());
    _addResponse(fileSequence, reason);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_resp_msg done [new_multi].");
    return nullptr;
}

void KivdSimpleFileResponseMessageQueue::_flushBuffered() {
    if (buffered_ == nullptr) {
        return;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "flush_buffered %zu bytes/%zu requests ...",
                  static_cast<size_t>(bufferedLength_), static_cast<size_t>(buffered_->getNumberOfFileResponses()));
    const uint64_t length = bufferedLength_;
    bufferedLength_ = 0;
    _pushCounted(buffered_.release(), length);
}

}  // namespace _kiv::driver::_session::q
