#include "security/interaction/kivp_question_events.h"

#include <new>

#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"

namespace _kiv::proto::interaction {

KivpUsernameInputEventResponse* KivpUsernameInputEventResponse::createInstance(const std::string& value) {
    try {
        return new KivpUsernameInputEventResponse(value);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivpPassphraseInputEventResponse* KivpPassphraseInputEventResponse::createInstance(const std::string& value) {
    try {
        return new KivpPassphraseInputEventResponse(value);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivpPassphraseInputEventResponse::~KivpPassphraseInputEventResponse() { ::luzo::_rt::tsclear(value_); }

KivpKnownHostsKeyConfirmationEventResponse* KivpKnownHostsKeyConfirmationEventResponse::createInstance(bool value) {
    auto* response = new (std::nothrow) KivpKnownHostsKeyConfirmationEventResponse(value);
    if (response == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return response;
}

KivpWebSocketProxyAuthenticationEventResponse* KivpWebSocketProxyAuthenticationEventResponse::createInstance(
    const std::string& username, const std::string& passphrase) {
    try {
        return new KivpWebSocketProxyAuthenticationEventResponse(username, passphrase);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivpWebSocketProxyAuthenticationEventResponse* KivpWebSocketProxyAuthenticationEventResponse::createClone() const {
    return createInstance(username_, passphrase_);
}

KivpWebSocketProxyAuthenticationEventResponse::~KivpWebSocketProxyAuthenticationEventResponse() {
    ::luzo::_rt::tsclear(passphrase_);
}

std::string KivpWebSocketProxyAuthenticationEventResponse::getValue() const {
    throw ::luzo::_rt::LuzoRuntimeException(CLAZZ, __LINE__, "Use getUsername and getPassphrase.");
}

}  // namespace _kiv::proto::interaction
