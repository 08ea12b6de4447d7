#include "driver/_session/kivd_session_adapter.h"

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/session/evt/kivp_event.h"

namespace _kiv::driver::_session {

namespace lr = ::luzo::_rt;
using ::_kiv::proto::evt::KivpEvent;
using ::_kiv::proto::msg::KivpSignalMessage;

KivdSessionAdapter::KivdSessionAdapter(bool loopback, bool closingSignalOnAbort)
    : loopback_(loopback), closingSignalOnAbort_(closingSignalOnAbort) {}

KivdSessionAdapter::~KivdSessionAdapter() = default;

bool KivdSessionAdapter::requestPause(bool pause) { return events_.offerPause(pause); }

KivpEvent* KivdSessionAdapter::nextEvent(KivpEvent** event) {
    if (event == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    *event = events_.poll();
    return *event;
}

void KivdSessionAdapter::completeEvent(KivpEvent* event) { delete event; }

void KivdSessionAdapter::failEvent(KivpEvent* event) { delete event; }

void KivdSessionAdapter::_nextSignal(KivpSignalMessage** signal) {
    if (signal == nullptr) {
        return;
    }
    if (KivpSignalMessage* queued = signals_.poll()) {
        *signal = queued;
    }
}

bool KivdSessionAdapter::_offerReset(unsigned short reason, const char* file, int line) {
    if (isClosedForFurtherRequests()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "offer_req could_not_be_performed (%s:L%d).", file, line);
        return false;
    }
    if (!signals_.offer(reason)) {
        return false;
    }
    _setSignaled();
    return true;
}

bool KivdSessionAdapter::_offerClosingSignal() {
    if (!closingSignalOnAbort_ || !signals_.offer(REASON_CLOSING_SIGNAL_)) {
        return false;
    }
    _setSignaled();
    return true;
}

::_kiv::driver::KivdInitiator* KivdInitiatorSessionAdapter::_checkInitiator() const {
    if (initiator_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "An initiator is not bound.");
    }
    return initiator_;
}

::_kiv::driver::KivdResponder* KivdResponderSessionAdapter::_checkResponder() const {
    if (responder_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A responder is not bound.");
    }
    return responder_;
}

}  // namespace _kiv::driver::_session
