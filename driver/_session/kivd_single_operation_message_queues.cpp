#include "driver/_session/kivd_single_operation_message_queues.h"

#include "driver/kivd_responder.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/session/kivp_string.h"

namespace _kiv::driver::_session::q {

namespace lr = ::luzo::_rt;
namespace msg = ::_kiv::proto::msg;

KivdSourceRequestMessageQueue::KivdSourceRequestMessageQueue() = default;

KivdSourceRequestMessageQueue::~KivdSourceRequestMessageQueue() = default;

void KivdSourceRequestMessageQueue::_createSourceMessage() {
    if (source_ != nullptr) {
        return;
    }
    source_.reset(msg::KivpRequestMessage::createInstance(false));
    source_->setAfterSignal(isSignaled());
}

bool KivdSourceRequestMessageQueue::offerSource(const std::string& path) {
    _createSourceMessage();
    if (responder_ == nullptr) {
        throw lr::LuzoIllegalStateException(_className(), __LINE__, "No client module is bound.");
    }
    try {
        std::unique_ptr<::_kiv::proto::KivpString> converted(responder_->convert(path));
        _addPath(*source_, converted->getLength(), converted->getBytesPtr());
    } catch (const msg::KivpMessageException&) {
        return false;
    }
    return true;
}

void KivdSourceRequestMessageQueue::offerSourceFinished() {
    _createSourceMessage();
    _markComplete(*source_);
}

void KivdSourceRequestMessageQueue::_addPath(msg::KivpRequestMessage& request, uint16_t length,
                                             const uint8_t* bytes) {
    request.addSourcePath(length, bytes);
}

void KivdSourceRequestMessageQueue::_markComplete(msg::KivpRequestMessage& request) {
    request.setSourceFlags(SOURCE_FLAGS_COMPLETE_);
}

void KivdSourceRequestMessageQueue::abort() {
    source_.reset();
    KivdRequestMessageQueue::abort();
}

msg::KivpMessage* KivdSourceRequestMessageQueue::poll() {
    if (source_ != nullptr) {
        return source_.release();
    }
    return KivdRequestMessageQueue::poll();
}

}  // namespace _kiv::driver::_session::q
