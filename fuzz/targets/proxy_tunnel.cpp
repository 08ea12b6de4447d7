// The HTTP proxy tunnel under a WebSocket connection, against a proxy on 127.0.0.1 that answers
// each CONNECT with the input's answers, one per connection; and the proxy bypass list. The
// input is sections split by zero bytes: the credentials given with the proxy text, the first
// and the second answer, the user and password the prompt gives ("user:password"), a bypass
// list and a host name for it. What must hold: every CONNECT the client sends is well formed,
// whatever the proxy's challenge said (no line of the proxy's making), at most two connections
// are made, a tunnel is opened only on an answer whose status is 200, and the bypass match
// ignores case.

#include <arpa/inet.h>
#include <libwebsockets.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "transport/websocket/ws_api.h"
#include "transport/websocket/ws_proxy.h"

namespace {

constexpr size_t HEAD_MAX = 8192;

void quiet(int, const char*) {}

// The scripted proxy: one answer per accepted connection, each request head kept.
class Proxy {
public:
    Proxy() {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(listener_, 4) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            __builtin_trap();
        }
        port = ntohs(address.sin_port);
        std::thread([this] { serve(); }).detach();
    }

    void script(std::vector<std::string> answers) {
        std::lock_guard<std::mutex> g(lock_);
        answers_ = std::move(answers);
        requests.clear();
    }
    // The requests of this input's connections: a marker connection of the harness goes through
    // the proxy's one thread after them, so none of them is still being served.
    std::vector<std::string> takeRequests() {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        int connected = -1;
        while (fd >= 0 && (connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address))) != 0 &&
               errno == EINTR) {
        }
        ssize_t sent = -1;
        while (connected == 0 && (sent = send(fd, MARK, std::strlen(MARK), MSG_NOSIGNAL)) < 0 && errno == EINTR) {
        }
        if (sent != static_cast<ssize_t>(std::strlen(MARK))) {
            __builtin_trap();
        }
        std::unique_lock<std::mutex> g(lock_);
        marked_.wait(g, [this] { return markSeen_; });
        markSeen_ = false;
        close(fd);
        return requests;
    }

    uint16_t port = 0;
    std::vector<std::string> requests;

private:
    void serve() {
        for (;;) {
            const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                continue;
            }
            timeval t {2, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof(t));
            std::string request;
            char c = 0;
            for (;;) {
                // libFuzzer's timer signal may interrupt any call of this thread.
                const ssize_t got = recv(fd, &c, 1, 0);
                if (got < 0 && errno == EINTR) {
                    continue;
                }
                if (got != 1 || request.size() >= 2 * HEAD_MAX) {
                    break;
                }
                request.push_back(c);
                if (request.size() >= 4 && request.compare(request.size() - 4, 4, "\r\n\r\n") == 0) {
                    break;
                }
            }
            std::string answer;
            {
                std::lock_guard<std::mutex> g(lock_);
                if (request == MARK) {
                    markSeen_ = true;
                    marked_.notify_all();
                    close(fd);
                    continue;
                }
                const size_t index = requests.size();
                requests.push_back(request);
                if (index < answers_.size()) {
                    answer = answers_[index];
                }
            }
            size_t sent = 0;
            while (sent < answer.size()) {
                const ssize_t n = send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    break;
                }
                sent += static_cast<size_t>(n);
            }
            close(fd);
        }
    }

    static constexpr const char* MARK = "MARK\r\n\r\n";
    int listener_ = -1;
    std::mutex lock_;
    std::condition_variable marked_;
    bool markSeen_ = false;
    std::vector<std::string> answers_;
};

struct Prompt {
    std::string user;
    std::string password;
};

int answerPrompt(void* argument, const char*, char* user, char* password) {
    const auto* prompt = static_cast<const Prompt*>(argument);
    std::snprintf(user, 256, "%s", prompt->user.c_str());
    std::snprintf(password, 256, "%s", prompt->password.c_str());
    return 0;
}

// The head as the client reads it: up to the first blank line, at most HEAD_MAX bytes.
bool headOf(const std::string& answer, std::string& head) {
    for (size_t n = 1; n <= answer.size() && n <= HEAD_MAX; ++n) {
        if ((n >= 4 && answer.compare(n - 4, 4, "\r\n\r\n") == 0) || (n >= 2 && answer.compare(n - 2, 2, "\n\n") == 0)) {
            head = answer.substr(0, n);
            return true;
        }
    }
    return false;
}

void checkRequest(const std::string& request, const std::string& target) {
    if (request.size() < 4 || request.compare(request.size() - 4, 4, "\r\n\r\n") != 0) __builtin_trap();
    size_t at = 0;
    size_t line = 0;
    size_t authorizations = 0;
    while (at < request.size() - 2) {
        const size_t end = request.find("\r\n", at);
        const std::string text = request.substr(at, end - at);
        if (text.find_first_of("\r\n") != std::string::npos) __builtin_trap();
        if (line == 0) {
            if (text != "CONNECT " + target + " HTTP/1.1") __builtin_trap();
        } else if (text.compare(0, 20, "Proxy-authorization:") == 0) {
            authorizations++;
        } else if (text != "Host: " + target && text != "User-agent: lws") {
            __builtin_trap();  // a line the client did not mean to send
        }
        at = end + 2;
        line++;
    }
    if (authorizations > 1) __builtin_trap();
}

std::string lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quieted = (lws_set_log_level(LLL_ERR | LLL_WARN | LLL_NOTICE | LLL_INFO | LLL_USER, quiet), true);
    (void)quieted;
    static Proxy& proxy = *new Proxy();
    std::vector<std::string> sections(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0 && sections.size() < 6) {
            sections.emplace_back();
        } else {
            sections.back().push_back(static_cast<char>(data[i]));
        }
    }
    sections.resize(6);
    const std::string& credentials = sections[0];
    const std::vector<std::string> answers = {sections[1], sections[2]};
    Prompt prompt;
    const size_t colon = sections[3].find(':');
    prompt.user = sections[3].substr(0, colon);
    prompt.password = colon == std::string::npos ? std::string() : sections[3].substr(colon + 1);

    const std::string text = "http://" + (credentials.empty() ? std::string() : credentials + "@") + "127.0.0.1:" +
                             std::to_string(proxy.port) + "/";
    proxy.script(answers);
    const int tunnel = ws_proxy_open_tunnel(text.c_str(), "example.test", 443, &answerPrompt, &prompt, 2);
    const std::vector<std::string> requests = proxy.takeRequests();
    if (requests.size() > 2) __builtin_trap();
    for (const std::string& request : requests) {
        // A connection the client gave up before writing (its answer could not be made) is empty.
        if (!request.empty()) {
            checkRequest(request, "example.test:443");
        }
    }
    if (tunnel >= 0) {
        close(tunnel);
        std::string head;
        ws_proxy_answer answer {};
        QENPOSIX_auth_digest_challenge_construct(&answer.challenge);
        if (requests.empty() || !headOf(answers[requests.size() - 1], head) ||
            ws_proxy_read_answer(head.data(), head.size(), &answer) != 0 || answer.status != 200) {
            __builtin_trap();
        }
        ws_proxy_answer_release(&answer);
    }

    const std::string& list = sections[4];
    const std::string& host = sections[5];
    const int match = ws_proxy_bypass_match(list.c_str(), host.c_str());
    if (match != ws_proxy_bypass_match(lower(list).c_str(), lower(host).c_str())) __builtin_trap();
    return 0;
}
