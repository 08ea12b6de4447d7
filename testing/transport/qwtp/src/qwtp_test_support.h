/*
 * Lets tests watch the library from two sides: what it logs and what its sessions send. LogCapture
 * hooks the library's log for its lifetime and searches the lines under a lock, while RecordingEnv
 * offers a qwtp_env whose send callback stores datagrams for take() to decode. The free functions
 * build peers, packets and datagrams as input.
 */
#pragma once
/* Test helpers of the QwTP library: message capture and a recording packet sink. */

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "transport/qwtp/src/qwtp_env_func.h"
#include "transport/qwtp/src/qwtp_packet.h"
#include "transport/qwtp/src/qwtp_session.h"

namespace qwtp_test {

// Collects every library message while alive (and keeps them out of syslog).
class LogCapture {
public:
    explicit LogCapture(bool verbose = false)
        : savedVerbose_(qwtp_g_settings.verbose)
    {
        // This setting is global and the destructor clears the hook instead of restoring an
        // earlier one, so captures must not overlap.
        qwtp_g_settings.verbose = verbose ? 1 : 0;
        qwtp_set_log_hook(&LogCapture::hook, this);
    }
    ~LogCapture()
    {
        qwtp_set_log_hook(nullptr, nullptr);
        qwtp_g_settings.verbose = savedVerbose_;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool contains(const std::string& text) const { return count(text) != 0; }
    size_t count(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const auto& line : lines_) {
            // Counts lines, not occurrences: a line holding the text twice adds 1.
            n += line.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }

private:
    // An instance's thread logs while the test looks.
    static void hook(const char* line, void* context)
    {
        auto* capture = static_cast<LogCapture*>(context);
        std::lock_guard<std::mutex> lock(capture->mutex_);
        capture->lines_.emplace_back(line);
    }
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    int savedVerbose_;
};

// An instance stand-in: records what sessions send, and accounts buffers without a limit.
class RecordingEnv {
public:
    RecordingEnv()
    {
        env.account = &account;
        env.send = &RecordingEnv::send;
        env.cookie = this;
        qwtp_buf_account_init(&account, 0);
    }
    ~RecordingEnv() { qwtp_buf_account_destroy(&account); }
    // env holds pointers to this object and its account, so a copy would still record into the
    // original.
    RecordingEnv(const RecordingEnv&) = delete;
    RecordingEnv& operator=(const RecordingEnv&) = delete;

    // The packets sent so far, decoded, then forgotten.
    std::vector<qwtp_packet> take()
    {
        std::vector<qwtp_packet> out;
        for (const auto& d : datagrams) {
            qwtp_packet p;
            // Datagrams that do not decode are left out of the result; look at datagrams before
            // take() to see those.
            if (qwtp_packet_decode(d.data(), d.size(), &p) == 0) {
                // The bytes are freed by the clear() below, so no pointer into them may leave with
                // the packet.
                p.payload = nullptr;
                p.gap_wire = nullptr;
                out.push_back(p);
            }
        }
        datagrams.clear();
        return out;
    }

    qwtp_env env{};
    qwtp_buf_account account{};
    std::vector<std::vector<uint8_t>> datagrams;

private:
    static int send(void* cookie, const qwtp_session*, const uint8_t* datagram, size_t length, int)
    {
        // Copied, because the caller's buffer need not outlive the call; there is no lock here, so
        // sending and take() must not run at the same time.
        static_cast<RecordingEnv*>(cookie)->datagrams.emplace_back(datagram, datagram + length);
        return static_cast<int>(length);
    }
};

inline qwtp_peer peerAt(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t udpPort)
{
    qwtp_peer p;
    std::memset(&p, 0, sizeof(p));
    p.addr[0] = a;
    p.addr[1] = b;
    p.addr[2] = c;
    p.addr[3] = d;
    // Stored as given, without a change of byte order.
    p.udp_port = udpPort;
    return p;
}

inline std::vector<uint8_t> encode(const qwtp_packet& p)
{
    std::vector<uint8_t> out(QWTP_DATAGRAM_MAX);
    // Cut from the maximum size to the length the encoder returns.
    out.resize(qwtp_packet_encode(&p, out.data(), out.size()));
    return out;
}

inline qwtp_packet make(uint8_t type, uint16_t port, uint16_t id, uint64_t f8 = 0, uint64_t f16 = 0, uint64_t f24 = 0)
{
    qwtp_packet p;
    // Fields without a parameter, the payload pointer included, start at zero; a test sets them
    // before encode().
    std::memset(&p, 0, sizeof(p));
    p.type = type;
    p.port = port;
    p.id = id;
    p.f8 = f8;
    p.f16 = f16;
    p.f24 = f24;
    return p;
}

}  // namespace qwtp_test
