#pragma once

// The test serving process: a small serving side made from the engine's serving halves, for the
// tests that run a client against a real peer over TCP on 127.0.0.1. Test support, not a shipped
// program. Each operation it can serve registers one function that negotiates a session over an
// accepted connection and runs the operation's serving half in it.

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/session/records/kivn_responder_properties.h"

namespace _kiv::proto {
class KivpSessionProperties;
}  // namespace _kiv::proto

namespace kiv_testing::serving {

// How a connection reached the process; each has its own descriptors and close.
enum class KivTestTransport { TCP, WS, WSS, QWTP };

// The status of a connection that joined a bonded session of this process: no session of its own.
constexpr int SECONDARY_CHANNEL_BOUND = -1;

// Closes a connection no session has taken.
void kivTestServingClose(int descriptor, KivTestTransport transport);

// What a serving function gets for one accepted connection.
struct KivTestServingContext {
    // The accepted connection (a WebSocket or QwTP handle for those); the function closes it or
    // hands it to the session.
    int descriptor = -1;
    KivTestTransport transport = KivTestTransport::TCP;
    // The document area and its settings.
    ::_kiv::node::KivnResponderProperties responder;
    // "user:<hex SHA-256 of the password>:home[:system user]" lines for the test password back end.
    std::string usersFile;
    // Seconds each send and receive of the negotiation waits at most.
    unsigned int transportTimeout = 10;
    // The process-wide key store holds the server key: the session offers server certificate
    // security and every cipher, and requires the security.
    bool serverCertificateSecurity = false;
    // Further TCP connections a session may bond to its first one on this port; 0 offers none.
    uint16_t bondedConnections = 0;
    uint16_t tcpPort = 0;
    // Where each channel's connection reports the bytes it carried; empty for none.
    std::string reportFile;
};

// Serves one connection; 0 when the operation ran, SECONDARY_CHANNEL_BOUND, or the process's
// exit status for the failure.
using KivTestServingFunction = int (*)(KivTestServingContext& context);

struct KivTestServingOperation {
    const char* name;
    KivTestServingFunction serve;
};

// True in a process that serves one session alone, set once before any session starts: only
// there may a session take on its login's system user, which changes the whole process.
bool& kivTestServingOwnProcess();
// True when the users file maps a login to a system user, set once before any session starts:
// the sessions then run as a daemon's with privilege separation do, which refuse a login without one.
bool& kivTestServingMapsLogins();
// In a process of its own: asks for SIGTERM when the listening process that started it ends (its
// number given once, at the first call). A change of the effective ids forgets that, so each
// switch asks again. False when it could not ask, or when that process has ended already.
bool kivTestServingEndWithTheListeningProcess(pid_t listening = 0);
// In a process of its own: SIGTERM stops its session as a client that went would, by shutting the
// connection, so that the session ends in order; false when the handler was not set.
bool kivTestServingStopOnTermination(int connection);

// The operations the process serves; a later operation adds its line to the table.
const std::vector<KivTestServingOperation>& kivTestServingOperations();
// The serving function of that name, null for one the process does not serve.
KivTestServingFunction kivTestServingFunction(const std::string& name);

// The serving session's properties every operation starts from: every cipher under the server
// key (plain messages only without one), any digest, password authentication through the test
// back end, and the document area.
::_kiv::proto::KivpSessionProperties* kivTestServingSessionProperties(const KivTestServingContext& context);

int kivTestServeLink(KivTestServingContext& context);
int kivTestServeRename(KivTestServingContext& context);
int kivTestServePrintWorkingDirectory(KivTestServingContext& context);
int kivTestServeListRaw(KivTestServingContext& context);
int kivTestServeChattr(KivTestServingContext& context);
int kivTestServeChattrReadOnly(KivTestServingContext& context);
int kivTestServeTransfer(KivTestServingContext& context);
// The operation the client's Hello asks for, each as its own function serves it.
int kivTestServeRequestedOperation(KivTestServingContext& context);

// The node settings a transfer's serving half needs beyond the document area.
void kivTestServingTransferDefaults(::_kiv::node::KivnResponderProperties& node, unsigned int transportTimeout);

}  // namespace kiv_testing::serving
