#include "library/mod/kiv_change_attribute_apis.h"

#include <exception>

#include "foundation/log/luzo_log.h"
#include "library/mod/kiv_mod_create.h"

namespace kiv::_mod {

KivdrChangeAttributeEventListenerAPI* KivdrChangeAttributeEventListenerAPI::createInstance(Listener* listener) {
    return kivModCreate<KivdrChangeAttributeEventListenerAPI>(CLAZZ, __LINE__, listener);
}

void KivdrChangeAttributeEventListenerAPI::onBegin(::_kiv::driver::chattr::KivdChangeAttributeEvent& event) {
    _run(event, &Listener::changeAttributeBegun);
}

void KivdrChangeAttributeEventListenerAPI::onCompleted(::_kiv::driver::chattr::KivdChangeAttributeEvent& event) {
    _run(event, &Listener::changeAttributeCompleted);
}

void KivdrChangeAttributeEventListenerAPI::onFailed(::_kiv::driver::chattr::KivdChangeAttributeEvent& event) {
    _run(event, &Listener::changeAttributeFailed);
}

void KivdrChangeAttributeEventListenerAPI::_run(
    const ::_kiv::driver::chattr::KivdChangeAttributeEvent& event,
    void (Listener::*operation)(const ::kiv::evt::chattr::KivChangeAttributeEvent&)) {
    evt::KivChangeAttributeEventAPI record;
    if (listener_ == nullptr) {
        return;
    }
    try {
        record.setValues(event.getReason());
        (listener_->*operation)(record);
    } catch (const std::exception& e) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());
    } catch (...) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected something as exception was caught.");
    }
}

KivdrChangeAttributeOutputListenerAPI* KivdrChangeAttributeOutputListenerAPI::createInstance(Listener* listener) {
    return kivModCreate<KivdrChangeAttributeOutputListenerAPI>(CLAZZ, __LINE__, listener);
}

}  // namespace kiv::_mod
