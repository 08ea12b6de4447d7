// The server's authentication challenge as the client loads it: a run of tokens, each read by
// its type, on a handler over session properties that may not prompt and with no SSH agent.
// Refusals are the session's and the runtime's exceptions; anything else that leaves is a fault.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>
#include <memory>
#include <string>

#include "foundation/rt/exceptions.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "security/kivp_session_client_auth_handler.h"

using _kiv::proto::KivpSessionProperties;
using _kiv::proto::security::KivpSessionClientAuthHandler;
namespace lr = luzo::_rt;

namespace {

// A challenge travels in a field of 16-bit length.
constexpr size_t MAX_CHALLENGE = 0xFFFF;

struct Session {
    _kiv::node::KivnInitiatorProperties node;
    std::unique_ptr<KivpSessionProperties> properties;
    Session() {
        // Loading the challenge asks the agent for its keys when one is reachable.
        unsetenv("SSH_AUTH_SOCK");
        properties.reset(KivpSessionProperties::createInstance(1, nullptr, nullptr, node));
        properties->setUsername("alice");
        properties->setRemoteHostname("server.example");
        properties->setLocalPasswordAuthentication(true);
        properties->setPubKeyAuthentication(true);
        properties->setECurvePubKeyAuthentication(true);
        properties->setAuthenticationRetrySupport(true);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Session session;
    if (size > MAX_CHALLENGE) {
        return 0;
    }
    const std::list<std::string> keyPaths;
    try {
        std::unique_ptr<KivpSessionClientAuthHandler> handler(
            KivpSessionClientAuthHandler::createInstance(nullptr, session.properties.get()));
        handler->loadChallenge(data, static_cast<unsigned short>(size), "", keyPaths, "", "alice");
        handler->canMakeFurtherResponse();
        handler->hasClientPrivateKey();
    } catch (const lr::LuzoException&) {
    }
    return 0;
}
