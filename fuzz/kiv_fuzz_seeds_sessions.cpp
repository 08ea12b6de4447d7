// Seeds of the session-level targets: the QwTP session's peer played by a second session of the
// library, its datagrams recorded as the serving session receives them; the handshake's welcome
// and hello as the two handlers send them; a protected user name and the login tokens as a
// client makes them; the proxy's answers; the single operations' requests and responses; the
// option texts of the single-operation programs; files-from lists; bonded message sequences.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_fixed_keys.h"
#include "fuzz/kiv_fuzz_handshake.h"
#include "fuzz/kiv_fuzz_key_exchange.h"
#include "fuzz/kiv_fuzz_qwtp.h"
#include "fuzz/kiv_fuzz_seeds.h"
#include "fuzz/kiv_fuzz_single_operations.h"
#include "protocol/session/kivp_protected_string.h"
#include "protocol/session/kivp_string.h"
#include "security/auth/token/kivsa_encrypted_token.h"
#include "security/auth/token/kivsa_password_token.h"
#include "transport/qwtp/src/send_packet.h"

namespace kiv_fuzz::seeds {

namespace {

namespace q = ::kiv_fuzz::qwtp;
using Bytes = std::vector<uint8_t>;

// The client end of the fuzzed session: a library session whose datagrams are kept.
class Peer {
public:
    // The session is put straight into the established state without a handshake datagram. It
    // starts as the connecting end with PEER_ISS as its own initial sequence, and OWN_ISS, which a
    // SYN exchange would have taught it, is filled in by hand. Both must agree with what the
    // serving session of q::Server uses, or the two ends would not accept each other's sequence
    // numbers. The cookie is how the static send() finds this object again.
    Peer() {
        env.account = &account;
        env.send = &Peer::send;
        env.cookie = this;
        qwtp_buf_account_init(&account, 0);
        qwtp_session_options options;
        qwtp_session_options_default(&options);
        options.send_buf_max = options.recv_buf_max = q::BUFFER_MAX;
        const qwtp_peer server = q::peerAddress();
        qwtp_session_init(&session, &options, q::PORT, q::ID, &server, 1, q::PEER_ISS, QWTP_SYN_SENT);
        session.remote_iss = q::OWN_ISS;
        session.remote_iss_known = 1;
        qwtp_session_establish(&env, &session, q::clockNow(), q::RTT);
    }
    // The session goes first because its teardown still works through env, which points to the
    // account. Anything sent during teardown lands in `sent`, which outlives this body.
    ~Peer() {
        qwtp_session_teardown(&env, &session, q::clockNow());
        qwtp_buf_account_destroy(&account);
    }
    // env holds pointers to this object's own account and to the object itself, so a copy would
    // record into, and account against, the one it was copied from.
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    // Queues `length` filler bytes at the current write head. The call gets the account and the
    // buffer but no env, so nothing can reach `sent` here; the data goes out when timer() runs the
    // sender.
    void write(size_t length) {
        qwtp_data_buf* sb = &session.send_buf;
        Bytes bytes(length, 0x5A);
        qwtp_write_data_buf(&account, q::clockNow(), session.id, sb, bytes.data(), sb->write_head_seq, length);
    }
    // Takes one datagram from the serving side. One that does not decode is dropped silently. The
    // session sees the packet first, and only when it answers QWTP_EV_DATA_PLANE is the packet
    // passed on to the data or acknowledgement code; any other result means there is nothing left
    // to do here.
    void receive(const Bytes& datagram) {
        qwtp_packet p;
        if (qwtp_packet_decode(datagram.data(), datagram.size(), &p) != 0) {
            return;
        }
        const qwtp_peer from = q::peerAddress();
        if (qwtp_session_receive(&env, &session, q::clockNow(), &from, &p, nullptr) != QWTP_EV_DATA_PLANE) {
            return;
        }
        if (p.type == QWTP_DATA) {
            qwtp_received_data_packet(&env, &session, q::clockNow(), &p);
        } else {
            // Whatever reaches this point and is not QWTP_DATA is handled as an acknowledgement,
            // so the check of the event above has to come first.
            qwtp_received_ack_packet(&env, &session, q::clockNow(), &p);
        }
    }
    // One turn of the peer's periodic work: the sender first, then the control work if it is due.
    // It does not move the clock. The clock is shared with the serving side, and exchange()
    // advances it once a round for both.
    void timer() {
        session_periodic_sender(&env, &session, &q::clockNow(), &q::readClock);
        qwtp_control_main_if_due(&env, &session, q::clockNow());
    }

    qwtp_session session {};
    qwtp_env env {};
    qwtp_buf_account account {};
    // Datagrams in sending order. send() only appends; exchange() reads them and clears the list
    // after each round, as otherwise old datagrams would be delivered again.
    std::vector<Bytes> sent;

private:
    // Copies the datagram, as the buffer belongs to the caller, and returns the full length so
    // that the session sees a complete send.
    static int send(void* cookie, const qwtp_session*, const uint8_t* datagram, size_t length, int) {
        static_cast<Peer*>(cookie)->sent.emplace_back(datagram, datagram + length);
        return static_cast<int>(length);
    }
};

// A datagram that does not decode counts as not being data, so the loss in exchange() spares it
// just as it spares acknowledgements and control packets.
bool isData(const Bytes& datagram) {
    qwtp_packet p;
    return qwtp_packet_decode(datagram.data(), datagram.size(), &p) == 0 && p.type == QWTP_DATA;
}

// Rounds of both sides sending, every dropEvery-th data packet of each direction lost (0: none);
// then the peer's FIN, or the application's close answered by the peer.
enum class Closing { NONE, PEER, APPLICATION };

// Runs a live serving session against a Peer and returns the serving side's input as a list of
// steps: timers, arriving datagrams and application reads. In the rounds each step is both
// recorded and carried out on the live server, with the same clock advance, so the peer's answers
// fit the state a replay of the steps reaches. What the server sends is not recorded; it only
// drives the peer.
Bytes exchange(int rounds, size_t peerBytes, int dropEvery, Closing closing) {
    q::Server server;
    server.keepSent = true;
    if (!server.handshake()) {
        fail("qwtp_session: the fixed handshake did not establish");
        return {};
    }
    server.appWrite(64 * 1024);
    Peer peer;
    peer.write(peerBytes);
    Bytes input;
    // One count runs over the data packets of both directions. With dropEvery 3, the third, sixth
    // and ninth data packets met are lost, whichever side sent them. With 0 the count never moves
    // and nothing is lost.
    int dataSeen = 0;
    for (int round = 0; round < rounds; ++round) {
        // Rounds 2, 5, 8 and so on take the longer advance of 12, the others 3. Twelve rounds thus
        // have eight short steps and four long ones, so the timers run at uneven distances.
        const uint8_t advance = static_cast<uint8_t>(round % 3 == 2 ? 12 : 3);
        // The clock moves before the server's timer runs, and the recorded step carries the same
        // advance value. Changing one without the other would make the recording drift from the
        // session that produced it.
        q::clockNow() += q::advanceUsec(advance);
        server.timer();
        q::appendStep(input, q::TIMER, advance);
        for (const Bytes& d : server.sent) {
            if (isData(d) && dropEvery != 0 && ++dataSeen % dropEvery == 0) {
                continue;
            }
            // The peer reads the server's datagrams before its own timer runs below, so what it
            // sends in this round already takes account of them.
            peer.receive(d);
        }
        server.sent.clear();
        peer.timer();
        for (const Bytes& d : peer.sent) {
            // A lost packet is skipped before both the recording and the delivery, so the seed and
            // the live server miss the same data. The peer still believes it was sent and may send
            // it again in a later round.
            if (isData(d) && dropEvery != 0 && ++dataSeen % dropEvery == 0) {
                continue;
            }
            // The advance is 0 because the clock stands still between the round's timer and its
            // datagrams: all of them arrive at one instant.
            q::appendStep(input, q::DATAGRAM, 0, d);
            server.datagram(d.data(), d.size());
        }
        peer.sent.clear();
        // Reading each round, on the record and live, takes the received data out of the server's
        // receive buffer, which makes room for what the peer sends next.
        q::appendStep(input, q::APP_READ, 0);
        server.appRead();
    }
    // The close flag travels in the step's advance value, so the read that closes also moves the
    // clock by that amount. The live server is therefore advanced by the same value before it
    // reads, and it closes only after the read.
    if (closing == Closing::APPLICATION) {
        // The application closes; the peer answers the FIN with its FINACK.
        q::appendStep(input, q::APP_READ, q::CLOSE_AFTER_READ >> 2);
        q::clockNow() += q::advanceUsec(q::CLOSE_AFTER_READ >> 2);
        server.appRead();
        server.appClose();
        // Four timers of 20 give the closing server time to send what is left and its FIN. The
        // datagrams pile up in server.sent and reach the peer together afterwards, with no loss
        // applied even when dropEvery is set.
        for (int i = 0; i < 4; ++i) {
            q::appendStep(input, q::TIMER, 20);
            q::clockNow() += q::advanceUsec(20);
            server.timer();
        }
        for (const Bytes& d : server.sent) {
            peer.receive(d);
        }
        server.sent.clear();
        // The FINACK is built by hand from the peer's current sequence numbers. It has to come
        // after the peer has read the server's last datagrams, since readable_seq is the position
        // it acknowledges.
        qwtp_send_signal_packet(&peer.env, &peer.session, QWTP_FINACK, peer.session.send_buf.write_head_seq,
                                peer.session.recv_buf.readable_seq, 0);
        // From here on the steps are only recorded; the live server no longer gets them. The list
        // holds the FINACK and, before it, anything the peer sent while reading the server's
        // datagrams.
        for (const Bytes& d : peer.sent) {
            q::appendStep(input, q::DATAGRAM, 1, d);
        }
        q::appendStep(input, q::TIMER, 63);
    }
    // The FIN carries the peer's write head, so it marks the end of all that was queued by
    // write(), including data that was lost or not yet sent. A ping follows it. Both are recorded
    // without being given to the live server, and a timer step ends the seed.
    if (closing == Closing::PEER) {
        qwtp_send_signal_packet(&peer.env, &peer.session, QWTP_FIN, peer.session.send_buf.write_head_seq,
                                peer.session.recv_buf.readable_seq, 0);
        qwtp_send_ping_packet(&peer.env, &peer.session, q::clockNow());
        for (const Bytes& d : peer.sent) {
            q::appendStep(input, q::DATAGRAM, 1, d);
        }
        q::appendStep(input, q::TIMER, 40);
    }
    return input;
}

// Makes a seed of a single hand-built packet. The buffer starts at the largest datagram size and
// is cut to the length the encoder returns. The timer step after it lets the session act on what
// the packet changed.
Bytes one(const qwtp_packet& packet) {
    Bytes datagram(QWTP_DATAGRAM_MAX);
    datagram.resize(qwtp_packet_encode(&packet, datagram.data(), datagram.size()));
    Bytes input;
    q::appendStep(input, q::DATAGRAM, 1, datagram);
    q::appendStep(input, q::TIMER, 8);
    return input;
}

void qwtpSessionSeeds() {
    // The arguments are the rounds, the bytes the peer queues, the loss and the ending. The lossy
    // run has more rounds and twice the data, which leaves room for losses to be noticed and
    // repaired before the recording stops.
    write("qwtp_session", "both_ways_lossless", exchange(12, 40000, 0, Closing::NONE));
    write("qwtp_session", "both_ways_lossy", exchange(16, 80000, 5, Closing::NONE));
    write("qwtp_session", "then_fin", exchange(6, 8000, 3, Closing::PEER));
    write("qwtp_session", "then_close", exchange(6, 8000, 0, Closing::APPLICATION));
    qwtp_packet probe = q::signal(QWTP_PROBE_REQUEST, 3, 100, 0);
    write("qwtp_session", "probe_request", one(probe));
    qwtp_packet mss = q::signal(QWTP_MSS_DISCOVERY_REQUEST, 2, 0, 0);
    // The packet only points to its payload, so the padding has to live until one() has encoded
    // it.
    const Bytes padding(1400, 0);
    mss.payload = padding.data();
    mss.payload_len = padding.size();
    write("qwtp_session", "mss_discovery", one(mss));
    write("qwtp_session", "reset", one(q::signal(QWTP_RESET, q::PEER_ISS, q::OWN_ISS, 0)));
    write("qwtp_session", "late_syn", one(q::signal(QWTP_SYN, q::PEER_ISS, 0, q::START)));
}

namespace hs = ::kiv_fuzz::handshake;

// The serving side's welcome, the client's hello to it, and that the hello is read back whole.
void handshakeSeeds() {
    // The hello is read by a second server and not by the one whose welcome it answers. The check
    // therefore fails if the recorded bytes can be understood only with state that the first
    // server holds.
    try {
        hs::Server server;
        const Bytes welcome = hs::wireOf(*server.welcome());
        write("handshake_welcome", "server_welcome", welcome);
        hs::Client client;
        auto in = hs::received<hs::msg::KivpWelcomeMessage>(welcome.data(), welcome.size(),
                                                            &hs::msg::KivpMessageHeader::isWelcome);
        client.side->notifyWelcome(in.get());
        const Bytes hello = hs::wireOf(*client.hello());
        write("handshake_hello", "client_hello", hello);
        hs::Server reader;
        // The welcome itself is not needed here, but making it brings the reader to the point
        // where it expects a hello.
        reader.welcome();
        auto back = hs::received<hs::msg::KivpHelloMessage>(hello.data(), hello.size(),
                                                            &hs::msg::KivpMessageHeader::isHello);
        reader.side->notifyHello(back.get());
        const auto* name = reader.side->getProperties()->getUsernameBytes();
        // Three things must hold after the hello: the protected key was taken from it, a user name
        // is there, and the name has 5 bytes. A wrong length shows a name that was cut or not
        // unprotected correctly.
        if (!reader.side->isProtectedKeyLoaded() || name == nullptr || name->getLength() != 5) {
            fail("handshake_hello: the client's hello was not read back");
        }
    } catch (const luzo::_rt::LuzoException& e) {
        fail(std::string("handshake: ") + e.what());
    }
    // The serving side's responses to the client through the negotiation, as the two drivers
    // exchange them (the client, with no operation loaded, stops after the second).
    int written = 0;
    // `written` stands outside the try block so that the handler can see how far the exchange
    // came. An exception after the second seed is expected and ignored; one raised while only
    // responses_1 exists is reported.
    try {
        hs::Server server;
        const Bytes welcome = hs::wireOf(*server.welcome());
        hs::Client client;
        auto in = hs::received<hs::msg::KivpWelcomeMessage>(welcome.data(), welcome.size(),
                                                            &hs::msg::KivpMessageHeader::isWelcome);
        client.side->notifyWelcome(in.get());
        const Bytes hello = hs::wireOf(*client.hello());
        auto helloIn = hs::received<hs::msg::KivpHelloMessage>(hello.data(), hello.size(),
                                                               &hs::msg::KivpMessageHeader::isHello);
        server.side->notifyHello(helloIn.get());
        // The bytes accumulate: responses_1 holds the first response, responses_2 the first
        // followed directly by the second, as the client would read them from one stream.
        Bytes responses;
        for (int i = 0; i < 2; ++i) {
            auto response = server.response();
            if (!response) {
                break;
            }
            const Bytes wire = hs::wireOf(*response);
            responses.insert(responses.end(), wire.begin(), wire.end());
            // The seed is written before the client reads the response, so it is kept even if the
            // client throws on it.
            write("handshake_response", "responses_" + std::to_string(i + 1), responses);
            written++;
            auto responseIn = hs::received<hs::msg::KivpResponseMessage>(wire.data(), wire.size(),
                                                                         &hs::msg::KivpMessageHeader::isResponse);
            client.side->notifyResponse(responseIn.get());
            auto request = client.request();
            if (!request || client.side->isNegotiated()) {
                break;
            }
            const Bytes requestWire = hs::wireOf(*request);
            auto requestIn = hs::received<hs::msg::KivpRequestMessage>(requestWire.data(), requestWire.size(),
                                                                       &hs::msg::KivpMessageHeader::isRequest);
            server.side->notifyRequest(requestIn.get());
        }
    } catch (const luzo::_rt::LuzoException& e) {
        if (written < 2) {
            fail(std::string("handshake_response: ") + e.what());
        }
    }
}

// The serving side's responses of a real negotiation as the client's key exchange reads them,
// each alone, and the last again with a key exchange that the serving side's writer put into it
// for the client's key, read back as the target reads it.
void keyExchangeResponseSeeds() {
    namespace sec = ::_kiv::proto::security;
    namespace kx = ::kiv_fuzz::key_exchange;
    // Runs the negotiation; the response numbered exchangeAt (from 1) gets the key exchange
    // before it is sent. The responses as sent.
    auto negotiate = [](int exchangeAt) {
        // Each call plays the whole negotiation with a new server and client. exchangeAt 0 matches
        // no response, as the loop counts from 1, and gives the plain run.
        std::vector<Bytes> sent;
        hs::Server server;
        const Bytes welcome = hs::wireOf(*server.welcome());
        hs::Client client;
        auto in = hs::received<hs::msg::KivpWelcomeMessage>(welcome.data(), welcome.size(),
                                                            &hs::msg::KivpMessageHeader::isWelcome);
        client.side->notifyWelcome(in.get());
        const Bytes hello = hs::wireOf(*client.hello());
        auto helloIn = hs::received<hs::msg::KivpHelloMessage>(hello.data(), hello.size(),
                                                               &hs::msg::KivpMessageHeader::isHello);
        server.side->notifyHello(helloIn.get());
        ::_kiv::proto::KivpSessionProperties servingProperties;
        // This key manager is apart from the server's own. It makes a protected key for the fixed
        // client public key, and the writer puts that key into a response; the reader further down
        // uses the client key of the same helper to open it.
        std::unique_ptr<sec::KivpProtectedKeyManager> serving(sec::KivpProtectedKeyManager::createInstance());
        serving->generateProctectedKeyBytes(kx::clientPublicKey());
        std::unique_ptr<sec::KivpKeyExchangeHandler> writer(
            sec::KivpKeyExchangeHandler::createInstance(&servingProperties, serving.get(), nullptr, nullptr));
        for (int i = 1; i <= 2; ++i) {
            hs::msg::KivpResponseMessage* out = nullptr;
            // nextMessage() is called directly instead of through server.response(), because the
            // key exchange has to be added between the making of the message and its completion.
            // The raw pointer is taken into a unique_ptr at once; a null one ends the run.
            server.side->nextMessage({.response = &out}, nullptr);
            std::unique_ptr<hs::msg::KivpResponseMessage> response(out);
            if (!response) {
                break;
            }
            if (i == exchangeAt) {
                // This must come before _fix2send() and completeResponse(), which ready the
                // message for wireOf(). The client of this negotiation is given the enlarged
                // response too.
                writer->setupResponse(nullptr, response.get());
            }
            response->_fix2send();
            server.side->completeResponse(response.get());
            const Bytes wire = hs::wireOf(*response);
            sent.push_back(wire);
            auto responseIn = hs::received<hs::msg::KivpResponseMessage>(wire.data(), wire.size(),
                                                                         &hs::msg::KivpMessageHeader::isResponse);
            client.side->notifyResponse(responseIn.get());
            auto request = client.request();
            if (!request || client.side->isNegotiated()) {
                break;
            }
            const Bytes requestWire = hs::wireOf(*request);
            auto requestIn = hs::received<hs::msg::KivpRequestMessage>(requestWire.data(), requestWire.size(),
                                                                       &hs::msg::KivpMessageHeader::isRequest);
            server.side->notifyRequest(requestIn.get());
        }
        return sent;
    };
    try {
        const std::vector<Bytes> plain = negotiate(0);
        if (plain.empty()) {
            fail("key_exchange_response: the serving side gave no response");
            return;
        }
        for (size_t i = 0; i < plain.size(); ++i) {
            write("key_exchange_response", "server_response_" + std::to_string(i + 1), plain[i]);
        }
        // The size of the plain run is the number of its last response: with two responses,
        // exchangeAt is 2 and the second one gets the exchange. back() is that response as long as
        // both runs give equally many.
        const std::vector<Bytes> withExchange = negotiate(static_cast<int>(plain.size()));
        const Bytes& wire = withExchange.back();
        write("key_exchange_response", "with_key_exchange", wire);

        ::_kiv::proto::KivpSessionProperties properties;
        std::unique_ptr<sec::KivpProtectedKeyManager> manager(sec::KivpProtectedKeyManager::createInstance());
        // The properties and the manager are declared before the key and the reader, which hold
        // pointers to them, so that they are destroyed last.
        kx::ClientKey key(manager.get(), &properties);
        std::unique_ptr<sec::KivpKeyExchangeHandler> reader(
            sec::KivpKeyExchangeHandler::createInstance(&properties, manager.get(), nullptr, &key));
        auto back = hs::received<hs::msg::KivpResponseMessage>(wire.data(), wire.size(),
                                                               &hs::msg::KivpMessageHeader::isResponse);
        reader->loadResponse(nullptr, back.get());
        // The manager starts without a protected key and is given none here except through
        // loadResponse(), so a loaded key proves that the exchange survived the wire.
        if (!manager->isProtectedKeyLoaded()) {
            fail("key_exchange_response: the key exchange was not read back");
        }
    } catch (const luzo::_rt::LuzoException& e) {
        fail(std::string("key_exchange_response: ") + e.what());
    }
}

// Writes two seeds for each of three names: the clear text behind a byte 1, and the protected form
// behind a byte 0. The 300 byte name gets the label "long", the name without characters "empty",
// and "alice" stands for itself.
void protectedNameSeeds() {
    for (const std::string& name : {std::string("alice"), std::string(), std::string(300, 'n')}) {
        const std::string label = name.empty() ? "empty" : name.size() > 5 ? "long" : name;
        Bytes clear = {1};
        clear.insert(clear.end(), name.begin(), name.end());
        write("protected_user_name", "clear_" + label, clear);
        // The form a client's hello carries, protected with the fixed key.
        std::unique_ptr<::_kiv::proto::KivpProtectedString> protector(::_kiv::proto::KivpProtectedString::createInstance(
            kiv_fuzz::FIXED_SESSION_KEY, sizeof(kiv_fuzz::FIXED_SESSION_KEY)));
        protector->setString(::_kiv::proto::KivpString(static_cast<uint16_t>(name.size()), name.data()));
        // 0xFFFF is the largest length that fits the uint16_t parameter; one more would be cast to
        // 0. The protector returns the length it used, and the buffer is cut to that.
        Bytes form(0xFFFF);
        form.resize(protector->getProetctedBytes(form.data(), static_cast<uint16_t>(form.size())));
        Bytes received = {0};
        received.insert(received.end(), form.begin(), form.end());
        write("protected_user_name", "form_" + label, received);
    }
}

// Selector 1: the target's own round trip with the password; selector 0: a client's answer, a
// plain and an encrypted token as the client's token code writes them.
void tokenSeeds() {
    for (const std::string& password : {std::string("s3cret"), std::string("a much longer pass phrase of words")}) {
        // The password's length makes the seed names differ: round_trip_6 and round_trip_34. Two
        // passwords of equal length would share one name.
        writeText("token_verification", "round_trip_" + std::to_string(password.size()), "\x01" + password);
    }
    namespace tk = ::_kiv::auth::token;
    tk::KivsaPasswordToken plain;
    plain.setModule(1);
    plain.makeResponse("s3cret");
    tk::KivsaEncryptedToken encrypted(1, 1);
    encrypted.setModule(1);
    // The key has to be set before makeResponse(), which encrypts the password with it.
    encrypted.setKeyToEncrypt(kiv_fuzz::FIXED_SESSION_KEY, sizeof(kiv_fuzz::FIXED_SESSION_KEY));
    encrypted.makeResponse("s3cret");
    Bytes answer = {0};
    // The casts give both pointers the common base type, without which the braced list would have
    // no single element type.
    for (const tk::KivsaAuthToken* token : {static_cast<const tk::KivsaAuthToken*>(&plain),
                                            static_cast<const tk::KivsaAuthToken*>(&encrypted)}) {
        size_t length = 0;
        int error = 0;
        // The first call passes no buffer and only asks for the length; the second fills a buffer
        // of that size. The length it then reports decides how much is kept, so spare bytes do not
        // end up between the two tokens.
        token->queryResponse(nullptr, &length, &error);
        Bytes bytes(length);
        token->queryResponse(bytes.data(), &length, &error);
        answer.insert(answer.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
    }
    write("token_verification", "plain_then_encrypted", answer);
}

// Sections split by zero bytes: the proxy text's credentials, the proxy's first and second
// answer (as the tests' proxy gives them), the prompt's "user:password", a bypass list and a host.
void proxySeeds() {
    const std::string ok = "HTTP/1.1 200 Connection established\r\n\r\n";
    const std::string basic = "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"kiv\"\r\n"
                              "Content-Length: 0\r\n\r\n";
    const std::string digest = "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Digest realm=\"kiv\", "
                               "qop=\"auth\", nonce=\"5f2b1c\", opaque=\"0a1b\", algorithm=MD5\r\nContent-Length: 0\r\n\r\n";
    // Each entry has six sections, so each seed has exactly five separators, and an unused section
    // still has to be given to keep the later ones in their places. The digest_twice case repeats
    // the challenge where digest_asked lets the second answer succeed. The refusal ends its lines
    // with a bare line feed instead of CRLF.
    const std::vector<std::pair<std::string, std::vector<std::string>>> seeds = {
        {"direct", {"", ok, "", "", "", "example.test"}},
        {"basic_in_text", {"user:pass", ok, "", "", ".example.test, other", "www.example.test"}},
        {"basic_asked", {"", basic, ok, "alice:s3cret", "*", "host"}},
        {"digest_asked", {"", digest, ok, "alice:s3cret", "example.test", "EXAMPLE.test"}},
        {"digest_twice", {"", digest, digest, "alice:s3cret", "[::1]", "[::1]"}},
        {"refused", {"", "HTTP/1.0 403 Forbidden\n\n", "", "", "", ""}},
    };
    for (const auto& [name, sections] : seeds) {
        std::string text;
        for (size_t i = 0; i < sections.size(); ++i) {
            // The separator is built by count and character, because a literal "\0" would turn
            // into a string of length zero and the sections would run together.
            text += (i == 0 ? "" : std::string(1, '\0')) + sections[i];
        }
        writeText("proxy_tunnel", name, text);
    }
}

// Each operation's request as its client fills it, and the serving side's answer to it, behind
// the target's selector byte.
template <class Handler>
void singleOperationSeeds(uint8_t operation, const std::string& name) {
    namespace so = ::kiv_fuzz::single;
    // Runs the operation twice, once with no flag and once with OVER_SESSION, each time with a new
    // client and server, so the two variants share no state.
    for (const uint8_t over : {uint8_t {0}, so::OVER_SESSION}) {
        so::Side<Handler> client(false);
        so::build(client, false, over != 0);
        const Bytes request = kiv_fuzz::wireOf(*so::clientRequest(client));
        so::Side<Handler> server(true);
        so::build(server, true, over != 0);
        try {
            auto in = kiv_fuzz::received<so::msg::KivpRequestMessage>(request.data(), request.size(),
                                                                      &so::msg::KivpMessageHeader::isRequest);
            // The server has to take in the client's request before its response is made, since
            // the response answers it. If it refuses the request, neither seed of this variant is
            // written and the loop goes on with the next.
            server.handler->onNotified(in.get(), 2);
        } catch (const luzo::_rt::LuzoException& e) {
            fail("single_operations " + name + ": request refused: " + e.what());
            continue;
        }
        const Bytes response = kiv_fuzz::wireOf(*so::servingResponse(server));
        const std::string suffix = over != 0 ? "_over_session" : "";
        // The selector joins the operation's number with the flags by OR, so the number must not
        // use the flags' bits. Operation 3 without a session gives the byte 3 for its request, and
        // the same with READS_RESPONSE added for its response.
        Bytes a = {static_cast<uint8_t>(operation | over)};
        a.insert(a.end(), request.begin(), request.end());
        write("single_operations", name + "_request" + suffix, a);
        Bytes b = {static_cast<uint8_t>(operation | over | so::READS_RESPONSE)};
        b.insert(b.end(), response.begin(), response.end());
        write("single_operations", name + "_response" + suffix, b);
    }
}

// Each program's options and configuration lines as its tests and manual use them, behind the
// program's selector byte.
void programOptionSeeds() {
    const std::string common = "CompressLevel 3\nQwtpMss 1400\n--user=alice\n--port=2222\n--qwtp-cong=fair\n"
                               "--ws-proxy=http://proxy:3128\n--run-host-benchmark-categories=secure,disk\n";
    // A program's place in this list is its selector byte, from 0 for kivln to 5 for kivpwd.
    // Inserting an entry in the middle changes the selector of those after it.
    const std::vector<std::pair<std::string, std::string>> programs = {
        {"kivln", "--symbolic\n--force\n--no-dereference\n--symlink-target-expand-relative\n--logical\n"},
        {"kivmv", "--no-overwrite\n--interactive\n--force\n"},
        {"kivchown", "--recursive\n--follow-cmd-link-dir\n--no-dereference\n--enable=x\n--access-hash=sha256\n"},
        {"kivchmod", "--recursive\n--disable=y\n"},
        {"kiv-ls", "--cmd-options=-la\n--query-cmdname\n"},
        {"kivpwd", "--logical\n--physical\n"},
    };
    for (size_t i = 0; i < programs.size(); ++i) {
        // The selector is built by count because the first program's is a zero byte, which a C
        // string literal would lose. The common lines follow the program's own, so they are read
        // after them.
        writeText("program_options", programs[i].first, std::string(1, static_cast<char>(i)) + programs[i].second + common);
        writeText("program_options", programs[i].first + "_include",
                  std::string(1, static_cast<char>(i)) + "Include program.conf\nCompressLevel 7\n--config-test\n");
    }
}

// Files-from lists as a user writes them.
void filesFromSeeds() {
    // The plain list mixes a relative path, an absolute one, an empty line and a name with a
    // space. The other has CRLF ends, a lone slash and a name of 300 characters.
    writeText("files_from_list", "plain", "a/b.txt\n/abs/path\n\nc d/e\n");
    writeText("files_from_list", "crlf", "one\r\ntwo\r\n/\r\n" + std::string(300, 'x') + "\r\n");
}

// Sequences as bonded channels deliver them: in order, shuffled across channels, across the wrap.
void bondingSeeds() {
    write("bonding_ordered_queue", "in_order", {0, 0, 0, 0, 2, 0, 1, 2, 0, 1, 2, 0, 1});
    write("bonding_ordered_queue", "two_channels", {0, 0, 0, 7, 2, 1, 2, 0, 1, 1, 2, 3, 2, 2, 1, 1, 1});
    write("bonding_ordered_queue", "across_the_wrap",
          {0xFF, 0xFF, 0xFF, 0xFE, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 1, 1, 1});
    write("bonding_ordered_queue", "repeat_and_behind", {0, 0, 0, 5, 2, 0, 2, 0, 1, 0, 0, 0, 0, 4});
}

}  // namespace

void sessionSeeds() {
    qwtpSessionSeeds();
    handshakeSeeds();
    keyExchangeResponseSeeds();
    protectedNameSeeds();
    tokenSeeds();
    proxySeeds();
    // The number becomes the low part of the selector byte and has to stay paired with its handler
    // type: a request written under another operation's number would be read by the wrong handler.
    singleOperationSeeds<::kiv_fuzz::single::Link>(0, "link");
    singleOperationSeeds<::kiv_fuzz::single::Rename>(1, "rename");
    singleOperationSeeds<::kiv_fuzz::single::ChangeAttribute>(2, "chattr");
    singleOperationSeeds<::kiv_fuzz::single::ListRaw>(3, "listraw");
    singleOperationSeeds<::kiv_fuzz::single::PrintWorkingDirectory>(4, "pwd");
    programOptionSeeds();
    filesFromSeeds();
    bondingSeeds();
}

}  // namespace kiv_fuzz::seeds
