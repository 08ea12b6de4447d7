#pragma once

// One serving QwTP session on a fake clock, brought to ESTABLISHED by a fixed handshake and then
// driven as the instance thread drives it: each datagram decoded, handed to the session and
// dispatched to the data plane, with the application writing and reading between datagrams. For
// the QwTP session target and the seed writer that plays its peer.
//
// An input is a list of steps, each one byte (low two bits the action, the rest the clock's
// advance) and, for a datagram, a 16-bit big-endian length and the datagram's bytes. An
// application read whose top bit is set closes the socket after reading.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "transport/qwtp/src/qwtp_env_func.h"
#include "transport/qwtp/src/qwtp_packet.h"
#include "transport/qwtp/src/qwtp_session.h"
#include "testing/transport/qwtp/src/qwtp_test_support.h"
#include "transport/qwtp/src/session_thread.h"

namespace kiv_fuzz::qwtp {

inline constexpr uint16_t PORT = 7;
inline constexpr uint16_t ID = 9;
inline constexpr uint64_t OWN_ISS = 0x10000;
inline constexpr uint64_t PEER_ISS = 0x7000;
inline constexpr uint64_t START = 50000000;
inline constexpr uint64_t RTT = 10000;
inline constexpr uint64_t BUFFER_MAX = 4 * 1048576;
// Both rings grown to their maximum, with room for the first rings growth replaces.
inline constexpr uint64_t ACCOUNT_LIMIT = 4 * BUFFER_MAX;

enum Action : uint8_t { DATAGRAM = 0, APP_WRITE = 1, APP_READ = 2, TIMER = 3 };
inline constexpr uint8_t CLOSE_AFTER_READ = 0x80;

inline qwtp_peer peerAddress() { return qwtp_test::peerAt(10, 0, 0, 2, 4433); }

inline qwtp_packet signal(uint8_t type, uint64_t f8, uint64_t f16, uint64_t f24) {
    return qwtp_test::make(type, PORT, ID, f8, f16, f24);
}

// The fake clock the session's sending pass refreshes its time from.
inline uint64_t& clockNow() {
    static uint64_t now = START;
    return now;
}
inline uint64_t readClock() { return clockNow(); }

// The serving session and what it sent. Every datagram it sends must decode again.
class Server {
public:
    Server() {
        env.account = &account;
        env.send = &Server::send;
        env.cookie = this;
        qwtp_buf_account_init(&account, ACCOUNT_LIMIT);
        qwtp_session_options options;
        qwtp_session_options_default(&options);
        options.send_buf_max = options.recv_buf_max = BUFFER_MAX;
        const qwtp_peer peer = peerAddress();
        clockNow() = START;
        qwtp_session_init(&session, &options, PORT, ID, &peer, 0, OWN_ISS, QWTP_SYN_RECEIVED);
    }
    ~Server() {
        qwtp_session_teardown(&env, &session, clockNow());
        qwtp_buf_account_destroy(&account);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The client's SYN, then its SYNACKACK echoing both initial sequence numbers.
    bool handshake() {
        const qwtp_peer peer = peerAddress();
        const qwtp_packet syn = signal(QWTP_SYN, PEER_ISS, 0, START - RTT);
        if (qwtp_session_receive(&env, &session, clockNow(), &peer, &syn, nullptr) != QWTP_EV_NONE) {
            return false;
        }
        clockNow() += RTT;
        const qwtp_packet ack = signal(QWTP_SYNACKACK, PEER_ISS, OWN_ISS, RTT);
        return qwtp_session_receive(&env, &session, clockNow(), &peer, &ack, nullptr) == QWTP_EV_ESTABLISHED &&
               session.state == QWTP_ESTABLISHED;
    }

    // What the application's send does: as much of length as the send ring has room for.
    void appWrite(size_t length) {
        if (!session.buffers_ready || session.state != QWTP_ESTABLISHED) {
            return;
        }
        qwtp_data_buf* sb = &session.send_buf;
        const uint64_t room = sb->buf_size - (sb->write_head_seq - sb->head_seq);
        const uint64_t n = length < room ? length : room;
        if (n == 0) {
            return;
        }
        std::vector<uint8_t> bytes(n, static_cast<uint8_t>(sb->write_head_seq));
        qwtp_write_data_buf(&account, clockNow(), session.id, sb, bytes.data(), sb->write_head_seq, n);
    }

    // What the application's receive does: everything readable, then released.
    void appRead() {
        if (!session.buffers_ready) {
            return;
        }
        qwtp_data_buf* rb = &session.recv_buf;
        const uint64_t length = rb->readable_seq - rb->head_seq;
        if (length == 0 || length > rb->buf_size_max) {
            return;
        }
        std::vector<uint8_t> bytes(length);
        const int64_t n = qwtp_read_data_buf(rb, bytes.data(), rb->head_seq, length);
        if (n > 0) {
            qwtp_free_data_buf(rb, rb->head_seq + static_cast<uint64_t>(n));
        }
    }

    // What the application's close does: the instance thread's close step takes it from there.
    void appClose() {
        if (session.state != QWTP_CLOSED && session.state != QWTP_CLOSING) {
            session.close_start_time = clockNow();
            session.close_requested = 1;
        }
    }

    // The housekeeping pass of an established session.
    void timer() {
        if (session.state == QWTP_CLOSED) {
            return;
        }
        qwtp_session_close_step(&env, &session, clockNow());
        if (session.state == QWTP_ESTABLISHED) {
            session_periodic_sender(&env, &session, &clockNow(), &readClock);
            qwtp_control_main_if_due(&env, &session, clockNow());
        } else if (session.state != QWTP_CLOSED) {
            qwtp_session_housekeeping(&env, &session, clockNow());
        }
    }

    // One datagram as the dispatch hands it to this session (the table lookup matched its port
    // and id); false once the session is torn down.
    bool datagram(const uint8_t* bytes, size_t length) {
        qwtp_packet p;
        if (qwtp_decode_datagram(bytes, length, &p) != 0) {
            return true;
        }
        p.port = PORT;
        p.id = ID;
        const qwtp_peer peer = peerAddress();
        switch (qwtp_session_receive(&env, &session, clockNow(), &peer, &p, nullptr)) {
        case QWTP_EV_TORN_DOWN:
            return false;
        case QWTP_EV_DATA_PLANE:
            if (p.type == QWTP_DATA) {
                qwtp_received_data_packet(&env, &session, clockNow(), &p);
                qwtp_control_main_if_due(&env, &session, clockNow());
            } else {
                qwtp_received_ack_packet(&env, &session, clockNow(), &p);
                session_periodic_sender(&env, &session, &clockNow(), &readClock);
            }
            break;
        default:
            if (session.state == QWTP_ESTABLISHED) {
                session_periodic_sender(&env, &session, &clockNow(), &readClock);
            }
            break;
        }
        return session.state != QWTP_CLOSED;
    }

    qwtp_session session {};
    qwtp_env env {};
    qwtp_buf_account account {};
    std::vector<std::vector<uint8_t>> sent;
    bool keepSent = false;
    bool sentUndecodable = false;
    size_t sentCount = 0;

private:
    static int send(void* cookie, const qwtp_session*, const uint8_t* datagram, size_t length, int) {
        auto* self = static_cast<Server*>(cookie);
        qwtp_packet p;
        if (qwtp_packet_decode(datagram, length, &p) != 0) {
            self->sentUndecodable = true;
        }
        self->sentCount++;
        if (self->keepSent) {
            self->sent.emplace_back(datagram, datagram + length);
        }
        return static_cast<int>(length);
    }
};

// Appends one step to an input.
inline void appendStep(std::vector<uint8_t>& input, Action action, uint8_t advance,
                       const std::vector<uint8_t>& datagram = {}) {
    input.push_back(static_cast<uint8_t>((advance << 2) | action));
    if (action == DATAGRAM) {
        input.push_back(static_cast<uint8_t>(datagram.size() >> 8));
        input.push_back(static_cast<uint8_t>(datagram.size()));
        input.insert(input.end(), datagram.begin(), datagram.end());
    }
}

// The clock's advance of a step's six bits, in microseconds: fine steps for the
// acknowledgement timers, up to about a second for the idle ones.
inline uint64_t advanceUsec(uint8_t advance) { return static_cast<uint64_t>(advance) * advance * 256; }

}  // namespace kiv_fuzz::qwtp
