// Seeds of the targets of what a peer sends around the login: the client's streams to the serving
// side, recorded from real negotiations of the handshake's two handlers (each back end's offers, a
// wrong password, a client that gives up) and checked by replaying them as the login target reads
// them; the serving side's responses of the logins that succeed, for the client's reading; its
// welcome with a chain certificate and with a bare public key; what it sends on a further
// connection of a bonded session; the step scripts of a WebSocket connection's lagging reader;
// the ICMP messages a connecting QwTP client may be sent.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "fuzz/kiv_fuzz_handshake.h"
#include "fuzz/kiv_fuzz_seeds.h"

namespace kiv_fuzz::seeds {

namespace {

namespace hs = ::kiv_fuzz::handshake;
using Bytes = std::vector<uint8_t>;

enum class Ending { LOGIN, GIVE_UP };

// The client's stream after the welcome, behind the target's selector byte; the serving side's
// responses go to `responses` when given.
Bytes clientStream(uint8_t selector, const char* password, Ending ending, Bytes* responses = nullptr) {
    hs::Server server(hs::offeredTokenTypes(selector));
    server.operate();
    const Bytes welcome = hs::wireOf(*server.welcome());
    hs::Client client(password);
    auto welcomeIn = hs::received<hs::msg::KivpWelcomeMessage>(welcome.data(), welcome.size(),
                                                               &hs::msg::KivpMessageHeader::isWelcome);
    client.side->notifyWelcome(welcomeIn.get());
    Bytes stream = {selector};
    const Bytes hello = hs::wireOf(*client.hello());
    stream.insert(stream.end(), hello.begin(), hello.end());
    auto helloIn = hs::received<hs::msg::KivpHelloMessage>(hello.data(), hello.size(),
                                                           &hs::msg::KivpMessageHeader::isHello);
    server.side->notifyHello(helloIn.get());
    hs::nameUser(server);
    for (int i = 0; i < 4; ++i) {
        auto response = server.response();
        if (!response || server.side->isAborted()) {
            break;
        }
        const Bytes wire = hs::wireOf(*response);
        if (responses != nullptr) {
            responses->insert(responses->end(), wire.begin(), wire.end());
        }
        auto responseIn = hs::received<hs::msg::KivpResponseMessage>(wire.data(), wire.size(),
                                                                     &hs::msg::KivpMessageHeader::isResponse);
        try {
            client.side->notifyResponse(responseIn.get());
        } catch (const luzo::_rt::LuzoException&) {
            break;  // a refused login ends the client here
        }
        if (client.side->isNegotiated()) {
            break;
        }
        auto request = client.request();
        if (!request) {
            break;
        }
        if (ending == Ending::GIVE_UP) {
            request->setAbort(::_kiv::reason::APPLICATION_ABORTED);
        }
        const Bytes requestWire = hs::wireOf(*request);
        stream.insert(stream.end(), requestWire.begin(), requestWire.end());
        auto requestIn = hs::received<hs::msg::KivpRequestMessage>(requestWire.data(), requestWire.size(),
                                                                   &hs::msg::KivpMessageHeader::isRequest);
        server.side->notifyRequest(requestIn.get());
        if (ending == Ending::GIVE_UP) {
            break;
        }
    }
    return stream;
}

// The serving side's login after the stream, as the target reads it.
bool logsIn(const Bytes& stream) {
    hs::Server server(hs::offeredTokenTypes(stream[0]));
    server.operate();
    server.welcome();
    hs::serveClientStream(server, stream.data() + 1, stream.size() - 1);
    return server.side->isAuthenticationCompleted();
}

void loginSeeds() {
    static const char* const OFFERS[] = {"plain", "hashed", "encrypted", "every_offer"};
    for (uint8_t selector = 0; selector < 4; ++selector) {
        const std::string offer = OFFERS[selector];
        try {
            Bytes responses;
            const Bytes login = clientStream(selector, hs::PASSWORD, Ending::LOGIN, &responses);
            // The client's reading of a login that succeeds (the other seeds' logins fail).
            write("handshake_response", "login_" + offer, responses);
            if (!logsIn(login)) {
                fail("session_login_request " + offer + ": the recorded login does not complete on replay");
            }
            write("session_login_request", offer + "_login", login);
            const Bytes wrong = clientStream(selector, "not-the-password", Ending::LOGIN);
            if (logsIn(wrong)) {
                fail("session_login_request " + offer + ": a wrong password logs in");
            }
            write("session_login_request", offer + "_wrong_password", wrong);
        } catch (const luzo::_rt::LuzoException& e) {
            fail("session_login_request " + offer + ": " + e.what());
        }
    }
    try {
        write("session_login_request", "given_up", clientStream(0, hs::PASSWORD, Ending::GIVE_UP));
    } catch (const luzo::_rt::LuzoException& e) {
        fail(std::string("session_login_request given_up: ") + e.what());
    }
}

// The serving side's welcome carrying its certificate with the root as a chain certificate, and
// carrying its bare public key.
void welcomeSeeds() {
    for (const auto& [name, credential] : std::vector<std::pair<std::string, hs::Credential>>{
             {"server_welcome_with_chain", hs::Credential::CERTIFICATE_AND_CHAIN},
             {"server_welcome_public_key", hs::Credential::PUBLIC_KEY}}) {
        try {
            hs::Server server({1}, credential);
            write("handshake_welcome", name, hs::wireOf(*server.welcome()));
        } catch (const luzo::_rt::LuzoException& e) {
            fail("handshake_welcome " + name + ": " + e.what());
        }
    }
}

// What a serving side sends on a bonded session's further connection: its welcome, then its
// response to the join (as its server session makes it: no error when bound, the refusal's
// reason otherwise).
void joinSeeds() {
    try {
        hs::Server server;
        const Bytes welcome = hs::wireOf(*server.welcome());
        write("secondary_channel_join", "welcome_only", welcome);
        for (const auto& [name, reason] :
             std::vector<std::pair<std::string, uint16_t>>{{"bound", 0}, {"refused", ::_kiv::reason::BIND_REFUSED}}) {
            std::unique_ptr<hs::msg::KivpResponseMessage> response(hs::msg::KivpResponseMessage::createInstance(true));
            if (reason != 0) {
                response->setError(reason);
            }
            Bytes stream = welcome;
            const Bytes wire = hs::wireOf(*response);
            stream.insert(stream.end(), wire.begin(), wire.end());
            write("secondary_channel_join", "welcome_then_" + name, stream);
        }
    } catch (const luzo::_rt::LuzoException& e) {
        fail(std::string("secondary_channel_join: ") + e.what());
    }
}

// WebSocket steps (send or read, in 64 KiB units): a piece read at once, a reader that lags
// past its ring so that the rest is held, and one that reads in small pieces while more comes.
void webSocketSeeds() {
    const auto step = [](bool read, unsigned units) {
        return std::vector<uint8_t> {static_cast<uint8_t>(((units - 1) << 1) | (read ? 1 : 0)), 0};
    };
    const auto script = [&](const std::vector<std::pair<bool, unsigned>>& steps) {
        Bytes bytes;
        for (const auto& [read, units] : steps) {
            const auto one = step(read, units);
            bytes.insert(bytes.end(), one.begin(), one.end());
        }
        return bytes;
    };
    write("ws_receive", "send_then_read", script({{false, 1}, {true, 1}}));
    write("ws_receive", "lagging_reader", script({{false, 64}, {false, 64}, {false, 64}, {true, 64}, {false, 32}}));
    write("ws_receive", "small_reads",
          script({{false, 64}, {false, 64}, {false, 40}, {true, 1}, {true, 3}, {false, 20}, {true, 64}, {true, 7}}));
}

// ICMP messages for a connecting QwTP client's first datagram: refusals quoting its own start,
// as a host whose port is closed sends them, the other kinds quoting it, and a refusal quoting
// bytes of no datagram of it.
void qwtpRefusalSeeds() {
    write("qwtp_socket_refusals", "port_unreachable_quoting_it", {0x04});
    write("qwtp_socket_refusals", "host_unreachable_quoting_it", {0x05});
    write("qwtp_socket_refusals", "time_exceeded_quoting_it", {0x06});
    Bytes other = {0x00};
    other.resize(1 + 32, 0x5A);
    write("qwtp_socket_refusals", "port_unreachable_quoting_another", other);
}

}  // namespace

void peerSeeds() {
    webSocketSeeds();
    qwtpRefusalSeeds();
    loginSeeds();
    welcomeSeeds();
    joinSeeds();
}

}  // namespace kiv_fuzz::seeds
