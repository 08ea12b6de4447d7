#include "testing/kiv_ssh_agent.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace kiv_testing {

ScopedAuthSock::ScopedAuthSock(const char* value) {
    const char* old = std::getenv("SSH_AUTH_SOCK");
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value == nullptr) {
        ::unsetenv("SSH_AUTH_SOCK");
    } else {
        ::setenv("SSH_AUTH_SOCK", value, 1);
    }
}

ScopedAuthSock::~ScopedAuthSock() {
    if (had_) {
        ::setenv("SSH_AUTH_SOCK", old_.c_str(), 1);
    } else {
        ::unsetenv("SSH_AUTH_SOCK");
    }
}

void agentPutU32(AgentBytes& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void agentPutString(AgentBytes& out, const AgentBytes& value) {
    agentPutU32(out, static_cast<uint32_t>(value.size()));
    out.insert(out.end(), value.begin(), value.end());
}

void agentPutString(AgentBytes& out, const std::string& value) {
    agentPutString(out, AgentBytes(value.begin(), value.end()));
}

AgentBytes agentFramed(const AgentBytes& body) {
    AgentBytes out;
    agentPutString(out, body);
    return out;
}

namespace {

// Waits for the descriptor or the stop pipe; true when the descriptor is ready.
bool awaitReadable(int fd, int stop) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
    for (;;) {
        int n = ::poll(fds, 2, -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || fds[1].revents != 0) return false;
        if (fds[0].revents != 0) return true;
    }
}

bool readAll(int fd, int stop, uint8_t* data, size_t length) {
    while (length > 0) {
        if (!awaitReadable(fd, stop)) return false;
        ssize_t n = ::recv(fd, data, length, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

FakeSshAgent::FakeSshAgent()
    : FakeSshAgent(Responder()) {}

FakeSshAgent::FakeSshAgent(Responder responder) : responder_(std::move(responder)) {
    socketPath_ = dir_.file("agent");
    sockaddr_un address{};
    if (socketPath_.size() >= sizeof(address.sun_path)) throw std::runtime_error("socket path too long");
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size());
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener_, 16) != 0 || ::pipe2(stopPipe_, O_CLOEXEC) != 0) {
        throw std::runtime_error("fake agent cannot listen");
    }
    acceptor_ = std::thread([this] { _serve(); });
}

FakeSshAgent::~FakeSshAgent() {
    stop();
    if (listener_ >= 0) ::close(listener_);
    for (int fd : stopPipe_) {
        if (fd >= 0) ::close(fd);
    }
}

void FakeSshAgent::script(std::deque<AgentBytes> replies) {
    std::lock_guard<std::mutex> lock(mutex_);
    script_ = std::move(replies);
}

std::vector<AgentBytes> FakeSshAgent::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void FakeSshAgent::waitForRequests(size_t n) const {
    std::unique_lock<std::mutex> lock(mutex_);
    arrived_.wait(lock, [&] { return requests_.size() >= n; });
}

void FakeSshAgent::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
    }
    const char byte = 1;
    (void)!::write(stopPipe_[1], &byte, 1);
    if (acceptor_.joinable()) acceptor_.join();
}

void FakeSshAgent::_serve() {
    while (awaitReadable(listener_, stopPipe_[0])) {
        int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        connections_.emplace_back([this, fd] { _connection(fd); });
    }
    for (std::thread& t : connections_) t.join();
}

void FakeSshAgent::_connection(int fd) {
    for (;;) {
        uint8_t prefix[4];
        if (!readAll(fd, stopPipe_[0], prefix, 4)) break;
        const uint32_t length = (uint32_t)prefix[0] << 24 | (uint32_t)prefix[1] << 16 | (uint32_t)prefix[2] << 8 |
                                prefix[3];
        if (length > (1u << 20)) break;
        AgentBytes request(length);
        if (!readAll(fd, stopPipe_[0], request.data(), length)) break;
        std::optional<AgentBytes> reply;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
            if (!responder_ && !script_.empty()) {
                reply = std::move(script_.front());
                script_.pop_front();
            }
        }
        arrived_.notify_all();
        if (responder_) reply = responder_(request);
        if (!reply) {
            // Silent: hold the connection open until the agent stops.
            pollfd stop = {stopPipe_[0], POLLIN, 0};
            while (::poll(&stop, 1, -1) < 0 && errno == EINTR) {
            }
            break;
        }
        size_t sent = 0;
        while (sent < reply->size()) {
            ssize_t n = ::send(fd, reply->data() + sent, reply->size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        // One exchange per connection, as the client makes them; closing also ends a reply
        // that announced more bytes than it holds.
        break;
    }
    ::close(fd);
}

SshAgentProcess::SshAgentProcess() {
    socketPath_ = dir_.file("ssh-agent.sock");
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execlp("ssh-agent", "ssh-agent", "-D", "-a", socketPath_.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    // ssh-agent prints its shell lines once the socket listens.
    std::string printed;
    char buffer[256];
    while (printed.find("Agent pid") == std::string::npos) {
        ssize_t n = ::read(out[0], buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        printed.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    if (printed.find("Agent pid") == std::string::npos) throw std::runtime_error("ssh-agent did not start");
}

SshAgentProcess::~SshAgentProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

bool SshAgentProcess::add(const std::string& keyPath) const {
    pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        ::setenv("SSH_AUTH_SOCK", socketPath_.c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("SSH_ASKPASS");
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execlp("ssh-add", "ssh-add", keyPath.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kiv_testing
