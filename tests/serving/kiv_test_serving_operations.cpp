/*
 * Gathers what a serving process needs around its operations: closing a connection according to
 * its transport, two process-wide flags, ending on SIGTERM or with the listening process, finding
 * an operation by name or by wire type, and building the session properties. The signal handler
 * learns its connection from a file-level variable, which is set before the handler is installed.
 * Both lookups answer null for something unknown, so a caller has to test the result before
 * calling it.
 */
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>

#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_session_secondary_channel_service_properties.h"
#include "tests/serving/kiv_test_serving.h"
#include "tests/serving/kiv_test_serving_operation.h"
#include "transport/qwtp/qwtp.h"
#include "transport/websocket/ws_api.h"

namespace kiv_testing::serving {

// A WebSocket or QWTP descriptor goes back through its own library's close call; only a TCP one
// goes straight to the system.
void kivTestServingClose(int descriptor, KivTestTransport transport) {
    switch (transport) {
        case KivTestTransport::TCP:
            ::close(descriptor);
            break;
        case KivTestTransport::WS:
        case KivTestTransport::WSS:
            ws_close(descriptor);
            break;
        case KivTestTransport::QWTP:
            qwtp_socket_close(descriptor);
            break;
    }
}

// The reference lets a caller set the flag as well as read it; it is false until somebody assigns
// it.
bool& kivTestServingOwnProcess() {
    static bool own = false;
    return own;
}

bool& kivTestServingMapsLogins() {
    static bool maps = false;
    return maps;
}

namespace {
// Zero stands for no listening process recorded yet, which makes the parent check below fail.
pid_t listeningProcess = 0;
// Starts at -1 because 0 is a valid descriptor; the type is one a signal handler may read.
volatile sig_atomic_t servedConnection = -1;

// The session ends as one whose client went: its connection is shut, and what it leaves (a file
// received in part under a temporary name) is removed on its way out. The alarm bounds that way.
void stopTheServedSession(int) {
    // The signal may land between a failed call and the reading of its errno, so the value is put
    // back at the end.
    const int saved = errno;
    if (servedConnection >= 0) {
        (void)::shutdown(servedConnection, SHUT_RDWR);
    }
    (void)::alarm(10);
    errno = saved;
}
}  // namespace

bool kivTestServingStopOnTermination(int connection) {
    servedConnection = connection;
    struct sigaction action {};
    action.sa_handler = &stopTheServedSession;
    sigemptyset(&action.sa_mask);
    // A restartable blocking call resumes after the handler and then meets the connection that was
    // shut, instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0;
}

bool kivTestServingEndWithTheListeningProcess(pid_t listening) {
    if (listening > 0) {
        // A later call may pass 0 and be checked against the process remembered here.
        listeningProcess = listening;
    }
    // The parent is compared after the death signal is requested: a parent that died earlier sends
    // no signal, but getppid already differs. Comparing first would leave a gap between the two
    // steps.
    return listeningProcess > 0 && ::prctl(PR_SET_PDEATHSIG, SIGTERM) == 0 && ::getppid() == listeningProcess;
}

const std::vector<KivTestServingOperation>& kivTestServingOperations() {
    static const std::vector<KivTestServingOperation> operations = {
        {"link", &kivTestServeLink},
        {"rename", &kivTestServeRename},
        {"pwd", &kivTestServePrintWorkingDirectory},
        {"listraw", &kivTestServeListRaw},
        {"chattr", &kivTestServeChattr},
        {"chattr-read-only", &kivTestServeChattrReadOnly},
        {"transfer", &kivTestServeTransfer},
        {"requested", &kivTestServeRequestedOperation},
    };
    return operations;
}

KivTestServedOperationFactory kivTestServedOperationOfType(uint8_t type) {
    // The operation type codes a client's Hello carries.
    static const std::map<uint8_t, KivTestServedOperationFactory> served = {
        {1, &kivTestServedTransfer}, {3, &kivTestServedListRaw}, {5, &kivTestServedRename},
        {7, &kivTestServedPrintWorkingDirectory}, {10, &kivTestServedChattr}, {11, &kivTestServedLink},
    };
    const auto found = served.find(type);
    // An unknown type gives null, which the choosing interceptor turns into an exception.
    return found != served.end() ? found->second : nullptr;
}

KivTestServingFunction kivTestServingFunction(const std::string& name) {
    for (const KivTestServingOperation& operation : kivTestServingOperations()) {
        if (name == operation.name) {
            return operation.serve;
        }
    }
    return nullptr;
}

::_kiv::proto::KivpSessionProperties* kivTestServingSessionProperties(const KivTestServingContext& context) {
    // The caller owns the result; the serving functions put it in a unique_ptr at once.
    auto* properties = new ::_kiv::proto::KivpSessionProperties;
    if (context.serverCertificateSecurity) {
        properties->setUseServerCertSecurity(true);
        properties->setRequireServerCertSecurity(true);
        properties->setRejectFallbackServerCertSecurity(true);
        // The wire codes of the ciphers, strongest first; the first of them the client offers wins.
        for (const uint8_t cipher : {51, 50, 49, 47, 46, 45, 43, 42, 41, 39, 38, 37, 31, 30, 29, 27, 26, 25, 8, 4, 2}) {
            properties->addBlockCipherTransformation(cipher);
        }
    }
    // Plain messages, which every client can negotiate, last.
    properties->addBlockCipherTransformation(1);
    for (const uint8_t digest : {1, 4, 5, 6, 7, 8, 9, 16, 17, 18, 19, 20, 21}) {
        properties->addMessageDigestAlgorithm(digest);
    }
    // Bonding is offered only over TCP with a known port; 3 bonded connections give a degree of 4.
    if (context.bondedConnections > 0 && context.tcpPort != 0 && context.transport == KivTestTransport::TCP) {
        // The first connection counts in the degree; the others come to the same port.
        const std::unique_ptr<::_kiv::proto::KivpSessionSecondaryChannelServiceProperties> bonding(
            ::_kiv::proto::KivpSessionSecondaryChannelServiceProperties::createInstance(
                static_cast<uint16_t>(context.bondedConnections + 1), context.tcpPort, true, false, 0, false, false,
                16 * 1048576, "", false));
        properties->addSecondaryChannelServiceProperties(*bonding);
    }
    properties->loadResponderNodeProperties(context.responder);
    return properties;
}

}  // namespace kiv_testing::serving
