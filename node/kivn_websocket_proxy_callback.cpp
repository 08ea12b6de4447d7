#include "node/kivn_websocket_proxy_callback.h"

#include <openssl/crypto.h>

#include <exception>
#include <memory>
#include <string>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/kiv_text.h"
#include "runtime/log/kiv_log.h"
#include "security/interaction/handler/kivp_event_handlers.h"
#include "security/interaction/kivp_question_events.h"

namespace {

constexpr const char* CLAZZ = "_kiv::node::KivnEndPointWebSocketUtility";
constexpr size_t BUFFER_SIZE_ = 256;

// The local copies of the answer, wiped however the callback ends.
struct Credentials {
    std::string username;
    std::string passphrase;
    ~Credentials() {
        if (!username.empty()) OPENSSL_cleanse(username.data(), username.size());
        if (!passphrase.empty()) OPENSSL_cleanse(passphrase.data(), passphrase.size());
    }
};

// The proxy as the user may see it: without the "user:password@" a proxy text can carry, which
// must reach neither a prompt, a listener nor the log.
std::string withoutCredentials(const char* proxy) {
    std::string text = proxy;
    const size_t scheme = text.find("://");
    const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t at = text.rfind('@');
    if (at != std::string::npos && at >= start) {
        OPENSSL_cleanse(text.data() + start, at + 1 - start);
        text.erase(start, at + 1 - start);
    }
    return text;
}

}  // namespace

extern "C" int _kiv_node_websock_set_id_pw_callback(
    char* usernameBuffer, char* passphraseBuffer, const char* proxyName, const char* realm,
    ::_kiv::proto::interaction::handler::KivpWebSocketProxyAuthenticationEventHandler* handler) {
    if (handler == nullptr || usernameBuffer == nullptr || passphraseBuffer == nullptr) {
        return -1;
    }
    try {
        const std::string name = withoutCredentials(proxyName != nullptr ? proxyName : "");
        const char* area = realm != nullptr ? realm : "";
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "ws_auth_callback name=%s realm=%s", name.c_str(), area);
        ::_kiv::proto::interaction::KivpWebSocketProxyAuthenticationEvent event;
        event.setName(name);
        event.setRealm(area);
        std::unique_ptr<::luzo::util::interaction::LuzoInteractiveEventResponse> answer(handler->createPerform(event));
        auto* response = dynamic_cast<::_kiv::proto::interaction::KivpWebSocketProxyAuthenticationEventResponse*>(
            answer.get());
        if (response == nullptr) {
            return -1;
        }
        Credentials credentials;
        credentials.username = response->getUsername();
        credentials.passphrase = response->getPassphrase();
        if (credentials.username.size() >= BUFFER_SIZE_ || credentials.passphrase.size() >= BUFFER_SIZE_) {
            return -1;
        }
        if (::_kiv::_rt::_strncpy_s(usernameBuffer, BUFFER_SIZE_, credentials.username.c_str(),
                                    credentials.username.size()) != 0) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Copying a user name to a given buffer as string was failed.");
            return -1;
        }
        if (::_kiv::_rt::_strncpy_s(passphraseBuffer, BUFFER_SIZE_, credentials.passphrase.c_str(),
                                    credentials.passphrase.size()) != 0) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Copying a passphrase to a given buffer as string was failed.");
            return -1;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "ws_auth_callback username_pw_set.");
        return 0;
    } catch (const ::luzo::_rt::LuzoException& e) {
        if (KIVLogGetLevel() > 2) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", e.getMessages().c_str());
        } else {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", e.what());
        }
    } catch (const std::exception& e) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());
    } catch (...) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected something as exception was caught.");
    }
    return -1;
}
