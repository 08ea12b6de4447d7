#pragma once

// Test support of the WebSocket layer: a certificate made at test time, a serving side on 127.0.0.1,
// a small HTTP proxy that asks for Basic or Digest credentials, and a capture of the layer's log.

#include <arpa/inet.h>
#include <libwebsockets.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/kiv_loopback_port.h"
#include "transport/websocket/ws_api.h"

namespace ws_testing {

// Never destroyed: the layer's service threads may still log while the test process exits.
inline std::mutex& logMutex() {
    static std::mutex* m = new std::mutex();
    return *m;
}

inline std::vector<std::string>& logLines() {
    static auto* lines = new std::vector<std::string>();
    return *lines;
}

// Whether the captured lines are also written to standard error (WS_TEST_LOG set). Read by captureLog() on the
// test's own thread, never by the service threads that log.
inline std::atomic<bool>& echoLog() {
    static std::atomic<bool> echo {false};
    return echo;
}

inline void captureLine(int, const char* line) {
    if (echoLog().load(std::memory_order_relaxed)) {
        std::fputs(line, stderr);
    }
    std::lock_guard<std::mutex> g(logMutex());
    logLines().emplace_back(line);
}

// Sends the layer's log lines of every level that matters here into logLines().
inline void captureLog() {
    echoLog().store(std::getenv("WS_TEST_LOG") != nullptr);
    lws_set_log_level(LLL_ERR | LLL_WARN | LLL_NOTICE | LLL_USER, captureLine);
    std::lock_guard<std::mutex> g(logMutex());
    logLines().clear();
}

// Every captured line, for a failure message.
inline std::string loggedText() {
    std::lock_guard<std::mutex> g(logMutex());
    std::string all;
    for (const std::string& line : logLines()) {
        all += line;
    }
    return all;
}

inline bool logged(const std::string& text) {
    std::lock_guard<std::mutex> g(logMutex());
    for (const std::string& line : logLines()) {
        if (line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Below the range outgoing connections take their ports from, which a test's listener chosen
// from it lost now and then to another test's connection.
inline uint16_t freePort() { return kiv_testing::freeLoopbackPort(SOCK_STREAM); }

// A self-signed P-256 certificate for "localhost" with its key, as PEM files in dir.
inline bool makeCertificate(const std::string& dir, std::string& cert, std::string& key) {
    cert = dir + "/cert.pem";
    key = dir + "/key.pem";
    EVP_PKEY* pkey = EVP_EC_gen("P-256");
    X509* x = X509_new();
    bool ok = pkey != nullptr && x != nullptr;
    if (ok) {
        ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
        X509_gmtime_adj(X509_getm_notBefore(x), -3600);
        X509_gmtime_adj(X509_getm_notAfter(x), 86400);
        X509_set_pubkey(x, pkey);
        X509_NAME* name = X509_get_subject_name(x);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1,
                                   -1, 0);
        X509_set_issuer_name(x, name);
        ok = X509_sign(x, pkey, EVP_sha256()) > 0;
    }
    if (ok) {
        FILE* f = std::fopen(cert.c_str(), "w");
        ok = f != nullptr && PEM_write_X509(f, x) == 1;
        if (f != nullptr) {
            std::fclose(f);
        }
        f = std::fopen(key.c_str(), "w");
        ok = ok && f != nullptr && PEM_write_PrivateKey(f, pkey, nullptr, nullptr, 0, nullptr, nullptr) == 1;
        if (f != nullptr) {
            std::fclose(f);
        }
    }
    X509_free(x);
    EVP_PKEY_free(pkey);
    return ok;
}

inline std::string md5Hex(const std::string& text) {
    unsigned char d[16];
    unsigned int n = 0;
    EVP_Digest(text.data(), text.size(), d, &n, EVP_md5(), nullptr);
    char out[33];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(out + 2 * i, 3, "%02x", d[i]);
    }
    return std::string(out, 32);
}

// The value of name= in a header, quoted or not.
inline std::string param(const std::string& header, const std::string& name) {
    size_t p = header.find(" " + name + "=");
    if (p == std::string::npos) {
        p = header.find(name + "=");
        if (p != 0 && p != std::string::npos && header[p - 1] != ' ') {
            return std::string();
        }
    } else {
        ++p;
    }
    if (p == std::string::npos) {
        return std::string();
    }
    p += name.size() + 1;
    if (header[p] == '"') {
        const size_t e = header.find('"', p + 1);
        return header.substr(p + 1, e - p - 1);
    }
    const size_t e = header.find_first_of(",\r\n", p);
    return header.substr(p, e == std::string::npos ? std::string::npos : e - p);
}

// An HTTP proxy on 127.0.0.1 for one test: answers CONNECT with 407 and a challenge until the request
// carries credentials it accepts (never, when accept is false), then relays to the target.
class TestProxy {
public:
    // Listening at once; serving at once too, or, held, from start() on (so that its address can be put in the
    // environment before any thread runs).
    TestProxy(std::string challenge, bool accept, std::string user = std::string(),
              std::string password = std::string(), bool held = false)
        : challenge_(std::move(challenge)), accept_(accept), user_(std::move(user)), password_(std::move(password)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t n = sizeof(a);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        listen(fd_, 8);
        if (!held) {
            start();
        }
    }
    ~TestProxy() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        close(fd_);
    }
    void start() { thread_ = std::thread([this] { run(); }); }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    int connections() const { return connections_; }
    std::vector<std::string> authorizations() {
        std::lock_guard<std::mutex> g(mutex_);
        return authorizations_;
    }

private:
    static std::string readHead(int fd) {
        std::string head;
        char c = 0;
        while (head.size() < 8192 && recv(fd, &c, 1, 0) == 1) {
            head.push_back(c);
            if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) {
                break;
            }
        }
        return head;
    }

    bool accepts(const std::string& auth, const std::string& uri) const {
        if (auth.compare(0, 6, "basic ") == 0) {
            return false;
        }
        const std::string ha1 = md5Hex(user_ + ":" + param(auth, "realm") + ":" + password_);
        const std::string ha2 = md5Hex("CONNECT:" + uri);
        const std::string qop = param(auth, "qop");
        const std::string nonce = param(auth, "nonce");
        const std::string expected =
            qop.empty() ? md5Hex(ha1 + ":" + nonce + ":" + ha2)
                        : md5Hex(ha1 + ":" + nonce + ":" + param(auth, "nc") + ":" + param(auth, "cnonce") + ":" +
                                 qop + ":" + ha2);
        return param(auth, "username") == user_ && param(auth, "response") == expected;
    }

    void serve(int client) {
        const std::string head = readHead(client);
        const size_t sp = head.find(' ');
        const std::string uri = head.substr(sp + 1, head.find(' ', sp + 1) - sp - 1);
        const size_t at = head.find("Proxy-authorization: ");
        std::string auth;
        if (at != std::string::npos) {
            auth = head.substr(at + 21, head.find("\r\n", at) - at - 21);
            std::lock_guard<std::mutex> g(mutex_);
            authorizations_.push_back(auth);
        }
        if (!accept_ || auth.empty() || !accepts(auth.substr(auth.find(' ') + 1), uri)) {
            const std::string answer = "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: " +
                                       challenge_ + "\r\nContent-Length: 0\r\n\r\n";
            send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            return;
        }
        const int target = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(std::stoi(uri.substr(uri.rfind(':') + 1))));
        if (connect(target, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
            close(target);
            return;
        }
        const std::string ok = "HTTP/1.1 200 Connection established\r\n\r\n";
        send(client, ok.data(), ok.size(), MSG_NOSIGNAL);
        char buffer[65536];
        bool open = true;
        while (open && !stop_) {
            pollfd p[2] = {{client, POLLIN, 0}, {target, POLLIN, 0}};
            if (poll(p, 2, 100) <= 0) {
                continue;
            }
            for (int i = 0; i < 2 && open; ++i) {
                if (p[i].revents == 0) {
                    continue;
                }
                const ssize_t n = recv(p[i].fd, buffer, sizeof(buffer), 0);
                open = n > 0 && send(p[1 - i].fd, buffer, static_cast<size_t>(n), MSG_NOSIGNAL) == n;
            }
        }
        close(target);
    }

    void run() {
        std::vector<std::thread> workers;
        while (!stop_) {
            pollfd p = {fd_, POLLIN, 0};
            if (poll(&p, 1, 50) != 1) {
                continue;
            }
            const int client = accept(fd_, nullptr, nullptr);
            if (client < 0) {
                continue;
            }
            ++connections_;
            workers.emplace_back([this, client] {
                serve(client);
                close(client);
            });
        }
        for (std::thread& t : workers) {
            t.join();
        }
    }

    std::string challenge_;
    bool accept_;
    std::string user_;
    std::string password_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stop_ {false};
    std::atomic<int> connections_ {0};
    std::mutex mutex_;
    std::vector<std::string> authorizations_;
    std::thread thread_;
};

}  // namespace ws_testing
