#pragma once

// SSH agents for tests: a fake one on a Unix socket that answers from a script and records
// what it was asked, and a real ssh-agent started in the foreground and filled with ssh-add.

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "testing/temp_dir.h"

namespace kiv_testing {

using AgentBytes = std::vector<uint8_t>;

// Sets SSH_AUTH_SOCK (or unsets it for null) while it lives, then restores the old value.
class ScopedAuthSock {
public:
    explicit ScopedAuthSock(const char* value);
    ~ScopedAuthSock();
    ScopedAuthSock(const ScopedAuthSock&) = delete;
    ScopedAuthSock& operator=(const ScopedAuthSock&) = delete;

private:
    bool had_ = false;
    std::string old_;
};

// Wire helpers for building agent messages.
void agentPutU32(AgentBytes& out, uint32_t value);
void agentPutString(AgentBytes& out, const AgentBytes& value);
void agentPutString(AgentBytes& out, const std::string& value);
// The body with its u32 length in front, as an agent sends it.
AgentBytes agentFramed(const AgentBytes& body);

// Listens on a socket of its own. For every request (its body, without the length prefix) the
// responder gives the raw bytes to send back, length prefix included, or nothing to stay silent
// on that connection until the agent is stopped. A connection is closed after its reply. The default responder answers from the queue
// given to script() and stays silent when the queue is empty.
class FakeSshAgent {
public:
    using Responder = std::function<std::optional<AgentBytes>(const AgentBytes& request)>;

    FakeSshAgent();
    explicit FakeSshAgent(Responder responder);
    ~FakeSshAgent();
    FakeSshAgent(const FakeSshAgent&) = delete;
    FakeSshAgent& operator=(const FakeSshAgent&) = delete;

    const std::string& socketPath() const { return socketPath_; }
    // Raw replies, sent in order, one per request.
    void script(std::deque<AgentBytes> replies);
    std::vector<AgentBytes> requests() const;
    // Blocks until at least n requests have arrived.
    void waitForRequests(size_t n) const;
    // Closes the socket and every connection, and joins the threads.
    void stop();

private:
    void _serve();
    void _connection(int fd);

    TempDir dir_;
    std::string socketPath_;
    Responder responder_;
    int listener_ = -1;
    int stopPipe_[2] = {-1, -1};
    std::thread acceptor_;
    std::vector<std::thread> connections_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::deque<AgentBytes> script_;
    std::vector<AgentBytes> requests_;
    bool stopped_ = false;
};

// A real ssh-agent running in the foreground on a socket of its own.
class SshAgentProcess {
public:
    SshAgentProcess();
    ~SshAgentProcess();
    SshAgentProcess(const SshAgentProcess&) = delete;
    SshAgentProcess& operator=(const SshAgentProcess&) = delete;

    const std::string& socketPath() const { return socketPath_; }
    // Adds the identity file with ssh-add; false when ssh-add fails.
    bool add(const std::string& keyPath) const;

private:
    TempDir dir_;
    std::string socketPath_;
    pid_t pid_ = -1;
};

}  // namespace kiv_testing
