#include "driver/_session/kivd_single_operation_message_queues.h"

#include "driver/kivd_responder.h"
#include "foundation/rt/failure_detail.h"
#include "foundation/rt/reasons.h"
#include "foundation/rt/shown_text.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/session/kivp_string.h"
#include "protocol/session/records/kivd_string_converter.h"

namespace _kiv::driver::_session::q {

namespace lr = ::luzo::_rt;
namespace msg = ::_kiv::proto::msg;

void kivdRefuseOperand(const ::_kiv::driver::KivdStringConverter& converter, const std::string& operand,
                       const lr::LuzoException& cause, const char* clazz, int line) {
    const std::string why = converter.carries(operand)
                                ? "longer than the 65535 bytes a name may take"
                                : "not a text of the transfer encoding " + converter.getTransferEncoding();
    // The operand goes into the text, not the file's name: it is the one the user gave, which a
    // program's naming of the serving side's answer would take for another.
    const ::_kiv::reason::Row* row = ::_kiv::reason::rowOf(::_kiv::reason::UNKNOWN_ENCODING);
    const std::string text =
        std::string(row != nullptr ? row->text : "Unknown character encoding") + " \"" + lr::shownText(operand) + "\"";
    ::_kiv::reason::noteFailureDetail({::_kiv::reason::UNKNOWN_ENCODING, text, "", why});
    throw ::_kiv::proto::KivpException(clazz, line, &cause, ::_kiv::reason::UNKNOWN_ENCODING);
}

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
    std::unique_ptr<::_kiv::proto::KivpString> converted;
    try {
        converted.reset(responder_->convert(path));
    } catch (const lr::LuzoIllegalArgumentException& e) {
        // A source past the first request is refused as one in it is.
        const ::_kiv::driver::KivdStringConverter* converter = responder_->getStringConverter();
        if (converter == nullptr) {
            throw;
        }
        kivdRefuseOperand(*converter, path, e, _className(), __LINE__);
    }
    try {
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
