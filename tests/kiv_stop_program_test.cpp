// Nothing a program waits for holds it: SIGINT and SIGTERM end every program within a second in
// every phase and over every transport, with the stopped run's line and status, SIGHUP ends it at
// once as the hang-up it is, with the terminal's echo given back, and a peer that
// answers nothing, or garbage, is given up after the transport time-out and named as what it did.
// One row per case, each its own test: a listener whose full queue keeps a connect in progress,
// silent listeners, garbage peers, a frozen serving process (stopped with SIGSTOP mid-transfer),
// a local copy under a bandwidth limit, the password and host-key prompts, a job stopped at the
// password prompt and then sent the stop, a standard input that never gives the password's line, a
// standard output (a pipe or a terminal) nobody reads, an OCSP responder that never answers, and
// the run-time limit, which ends a copy as a stop does.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testing/kiv_default_signals.h"
#include "testing/kiv_foreground_job.h"
#include "testing/kiv_loopback_port.h"
#include "testing/temp_dir.h"
#include "tests/kiv_change_attribute_program_test_support.h"
#include "tests/kiv_program_paths.h"
#include "tests/kiv_test_server_process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A stopped run's end: the stop is heard, the run aborted, its line written. The programs end
// within a second (0.4 to 0.75 s in the sanitizer build); the half second more keeps a loaded
// machine from failing a row, and is still short of the shortest wait a stop used to sit out (a
// connect or receive slice of 2 to 3 s).
constexpr milliseconds STOP_BOUND {1500};
// A hang-up ends the process by the signal's default action, with no orderly stop to wait for;
// a wait that only hears it at its next slice (a second or more) misses this.
constexpr milliseconds HANG_UP_BOUND {500};
// A run given up by its time-out: TransportTimeout 2, its slices and the teardown.
constexpr milliseconds TIME_OUT_BOUND {10000};
// A run-time limit's end from the moment it falls due after the program's start: the stop's bound
// and the start-up before the limit's clock runs.
constexpr milliseconds LIMIT_BOUND {3000};
// How long a step the test waits for (a peer contacted, a transfer begun) may take at most.
constexpr milliseconds STEP_GUARD {30000};

// A peer on 127.0.0.1 that is not a working Kivp server. Every connection or datagram it gets is
// counted; it keeps connections open until it goes.
// LOCAL is no peer: a local copy.
enum class Peer { SILENT, GARBAGE, ECHOES, FULL, FROZEN, SERVED, LOCAL };

class FakePeer {
public:
    FakePeer(Peer kind, bool datagrams) : kind_(kind), datagrams_(datagrams) {
        // FULL's full queue drops the next connect's SYN, so that connect stays in progress.
        if (kind == Peer::FULL) {
            full_ = std::make_unique<kiv_testing::UnansweredLoopbackPort>();
            port_ = full_->port();
            return;
        }
        fd_ = ::socket(AF_INET, datagrams ? SOCK_DGRAM : SOCK_STREAM, 0);
        sockaddr_in address = kiv_testing::loopbackAddress(0);
        socklen_t length = sizeof(address);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            (!datagrams && ::listen(fd_, 16) != 0) ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { _serve(); });
    }
    FakePeer(const FakePeer&) = delete;
    FakePeer& operator=(const FakePeer&) = delete;
    ~FakePeer() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        for (int peer : peers_) ::close(peer);
        if (fd_ >= 0) ::close(fd_);
    }
    uint16_t port() const { return port_; }
    int contacts() const { return contacts_.load(); }

private:
    static constexpr char GARBAGE_[] = "\x17\x03\x03 garbage, neither TLS, HTTP nor Kivp\r\n";

    void _serve() {
        while (!stopping_) {
            std::vector<pollfd> watched = {{fd_, POLLIN, 0}};
            for (int peer : peers_) watched.push_back({peer, POLLIN, 0});
            if (::poll(watched.data(), watched.size(), 20) <= 0) continue;
            char bytes[65536];
            if ((watched[0].revents & POLLIN) != 0 && datagrams_) {
                sockaddr_storage from {};
                socklen_t length = sizeof(from);
                const ssize_t n = ::recvfrom(fd_, bytes, sizeof(bytes), 0, reinterpret_cast<sockaddr*>(&from), &length);
                if (n > 0) {
                    ++contacts_;
                    _answer(fd_, bytes, static_cast<size_t>(n), &from, length);
                }
            } else if ((watched[0].revents & POLLIN) != 0) {
                const int peer = ::accept(fd_, nullptr, nullptr);
                if (peer >= 0) {
                    peers_.push_back(peer);
                    ++contacts_;
                    if (kind_ == Peer::GARBAGE) (void)!::write(peer, GARBAGE_, sizeof(GARBAGE_) - 1);
                }
            }
            for (size_t i = 1; i < watched.size(); ++i) {
                if ((watched[i].revents & POLLIN) == 0) continue;
                const ssize_t n = ::read(watched[i].fd, bytes, sizeof(bytes));
                if (n > 0 && kind_ == Peer::ECHOES) (void)!::write(watched[i].fd, bytes, static_cast<size_t>(n));
            }
        }
    }
    void _answer(int fd, const char* bytes, size_t n, const sockaddr_storage* to, socklen_t length) {
        const sockaddr* address = reinterpret_cast<const sockaddr*>(to);
        if (kind_ == Peer::ECHOES) (void)::sendto(fd, bytes, n, 0, address, length);
        if (kind_ == Peer::GARBAGE) (void)::sendto(fd, GARBAGE_, sizeof(GARBAGE_) - 1, 0, address, length);
    }

    Peer kind_;
    bool datagrams_;
    int fd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_ {false};
    std::atomic<int> contacts_ {0};
    std::vector<int> peers_;
    std::unique_ptr<kiv_testing::UnansweredLoopbackPort> full_;
    std::thread thread_;
};

// Where the signal falls.
enum class Phase {
    CONNECT,    // a TCP connect whose SYN the peer's full queue drops
    HANDSHAKE,  // the peer holds the connection (or took the connect's datagram) and answers nothing
    TRANSFER,   // a push under way when its serving process was frozen
    PROMPT,     // the password prompt on the program's terminal (Ctrl-C there)
    HOST_KEY,   // the question about the server's unknown key on the program's terminal (Ctrl-C there)
    PIPED,      // no terminal: standard input is a pipe that never gives the password's line
    NONE,       // no signal: the transport time-out ends the run
    OUTPUT,     // a verbose copy whose standard output is a pipe nobody reads, full
    TERMINAL,   // as OUTPUT, standard output a terminal nobody reads
    STOPPED,    // the password prompt stopped by Ctrl-Z; the shell then sends the signal and SIGCONT
    DRAINED,    // as OUTPUT, the pipe read again from the signal on, the program on one processor
    OCSP,       // the server certificate names an OCSP responder that holds the question unanswered
    LIMIT,      // no signal: --stop-after's minute falls due in a copy under a bandwidth limit
};

struct StopRow {
    const char* name;
    const char* program;
    const char* transport;  // "" for TCP, "--ws", "--wss", "--qwtp"
    Peer peer;
    Phase phase;
    int signal;
    // The first line on standard error; {port} is the peer's.
    const char* firstErrorLine;
    int status;
    // How long the run may take from the signal (or, without one, from its start); 0 for the
    // phase's own bound.
    milliseconds bound {0};
};

// The row's name stands for it in the test's output.
void PrintTo(const StopRow& row, std::ostream* out) { *out << row.name; }

const char* const STOPPED_SINGLE = "{program}: Application aborted";
// A hang-up ends the process by its signal, at once and with nothing said.
constexpr int HUNG_UP = 128 + SIGHUP;

const std::vector<StopRow>& rows() {
    static const std::vector<StopRow> table = {
        // A stop while a TCP connect is still in progress.
        {"TcpFullBacklogKivsyncTerm", "kivsync", "", Peer::FULL, Phase::CONNECT, SIGTERM, STOPPED_SINGLE, 255},
        // A stop while the peer holds the connection and answers nothing: TCP negotiation, the
        // WebSocket and TLS handshakes, the QwTP connect.
        {"TcpSilentKivpwdTerm", "kivpwd", "", Peer::SILENT, Phase::HANDSHAKE, SIGTERM, STOPPED_SINGLE, 99},
        {"TcpSilentKivmvInt", "kivmv", "", Peer::SILENT, Phase::HANDSHAKE, SIGINT, STOPPED_SINGLE, 99},
        {"WsSilentKivpwdTerm", "kivpwd", "--ws", Peer::SILENT, Phase::HANDSHAKE, SIGTERM, STOPPED_SINGLE, 99},
        {"WsSilentKivsyncInt", "kivsync", "--ws", Peer::SILENT, Phase::HANDSHAKE, SIGINT, STOPPED_SINGLE, 255},
        {"WssSilentKivLsTerm", "kiv-ls", "--wss", Peer::SILENT, Phase::HANDSHAKE, SIGTERM, STOPPED_SINGLE, 99},
        {"WsGarbageKivlnInt", "kivln", "--ws", Peer::GARBAGE, Phase::HANDSHAKE, SIGINT, STOPPED_SINGLE, 99},
        {"QwtpSilentKivchmodInt", "kivchmod", "--qwtp", Peer::SILENT, Phase::HANDSHAKE, SIGINT, STOPPED_SINGLE, 99},
        {"QwtpEchoKivchownTerm", "kivchown", "--qwtp", Peer::ECHOES, Phase::HANDSHAKE, SIGTERM, STOPPED_SINGLE, 99},
        // A stop while the serving process of a push is frozen: nothing answers the abort.
        {"TcpFrozenKivsyncTerm", "kivsync", "", Peer::FROZEN, Phase::TRANSFER, SIGTERM, STOPPED_SINGLE, 255},
        {"WsFrozenKivsyncInt", "kivsync", "--ws", Peer::FROZEN, Phase::TRANSFER, SIGINT, STOPPED_SINGLE, 255},
        {"WssFrozenKivsyncTerm", "kivsync", "--wss", Peer::FROZEN, Phase::TRANSFER, SIGTERM, STOPPED_SINGLE, 255},
        {"QwtpFrozenKivsyncInt", "kivsync", "--qwtp", Peer::FROZEN, Phase::TRANSFER, SIGINT, STOPPED_SINGLE, 255},
        // Ctrl-C at the password prompt: the login was never tried.
        {"TcpPromptKivpwdInt", "kivpwd", "", Peer::SERVED, Phase::PROMPT, SIGINT, STOPPED_SINGLE, 99},
        {"TcpPromptKivsyncInt", "kivsync", "", Peer::SERVED, Phase::PROMPT, SIGINT, STOPPED_SINGLE, 255},
        // No signal: the transport time-out (2 s here) ends the wait, and the line says what was seen.
        {"TcpSilentKivchownTimesOut", "kivchown", "", Peer::SILENT, Phase::NONE, 0,
         "kivchown: connect to host 127.0.0.1 port {port} : Server busy, or the peer is not a Kivp server: it sent "
         "nothing within 2 s and kept the connection open (a WSS or WS port needs --wss or --ws)",
         71},
        // The time-out runs from the connect, not from the first receive slice that expired.
        {"TcpSilentKivpwdGivenUpTheTimeOutAfterTheConnect", "kivpwd", "", Peer::SILENT, Phase::NONE, 0,
         "kivpwd: connect to host 127.0.0.1 port {port} : Server busy, or the peer is not a Kivp server: it sent "
         "nothing within 2 s and kept the connection open (a WSS or WS port needs --wss or --ws)",
         71, milliseconds(3500)},
        {"TcpGarbageKivpwdIsNamed", "kivpwd", "", Peer::GARBAGE, Phase::NONE, 0,
         "kivpwd: connect to host 127.0.0.1 port {port} : the peer is not a Kivp server", 71},
        {"WsSilentKivpwdTimesOut", "kivpwd", "--ws", Peer::SILENT, Phase::NONE, 0,
         "kivpwd: connect to host 127.0.0.1 port {port} : the peer is not a Kivp server, or a busy one: it sent no "
         "WebSocket handshake answer within 2 s and kept the connection open",
         71},
        {"WsGarbageKivmvTimesOut", "kivmv", "--ws", Peer::GARBAGE, Phase::NONE, 0,
         "kivmv: connect to host 127.0.0.1 port {port} : the peer is not a Kivp server, or a busy one: it sent no "
         "WebSocket handshake answer within 2 s and kept the connection open",
         71},
        {"WssSilentKivsyncTimesOut", "kivsync", "--wss", Peer::SILENT, Phase::NONE, 0,
         "kivsync: connect to host 127.0.0.1 port {port}: the peer is not a TLS server, or a busy one: it sent no "
         "TLS handshake answer within 2 s and kept the connection open",
         10},
        // SIGHUP in each phase that did not hear it at once (a connect in progress, a transfer and a
        // local copy did): the process ends by it.
        {"TcpSilentKivpwdHup", "kivpwd", "", Peer::SILENT, Phase::HANDSHAKE, SIGHUP, "", HUNG_UP},
        {"WsSilentKivmvHup", "kivmv", "--ws", Peer::SILENT, Phase::HANDSHAKE, SIGHUP, "", HUNG_UP},
        {"WssSilentKivLsHup", "kiv-ls", "--wss", Peer::SILENT, Phase::HANDSHAKE, SIGHUP, "", HUNG_UP},
        {"QwtpSilentKivchmodHup", "kivchmod", "--qwtp", Peer::SILENT, Phase::HANDSHAKE, SIGHUP, "", HUNG_UP},
        {"TcpPromptKivpwdHup", "kivpwd", "", Peer::SERVED, Phase::PROMPT, SIGHUP, "", HUNG_UP},
        {"TcpPipedKivlnHup", "kivln", "", Peer::SERVED, Phase::PIPED, SIGHUP, "", HUNG_UP},
        // A local copy under a bandwidth limit: the pacing and the full channel hear the stop.
        {"LocalLimitedKivsyncInt", "kivsync", "", Peer::LOCAL, Phase::TRANSFER, SIGINT, STOPPED_SINGLE, 255},
        {"LocalLimitedKivsyncTerm", "kivsync", "", Peer::LOCAL, Phase::TRANSFER, SIGTERM, STOPPED_SINGLE, 255},
        // Ctrl-C at the question about an unknown server key: stopped, not a key refused.
        {"TcpHostKeyKivpwdInt", "kivpwd", "", Peer::SERVED, Phase::HOST_KEY, SIGINT, STOPPED_SINGLE, 99},
        {"TcpHostKeyKivsyncInt", "kivsync", "", Peer::SERVED, Phase::HOST_KEY, SIGINT, STOPPED_SINGLE, 255},
        {"QwtpGarbageKivLsTimesOut", "kiv-ls", "--qwtp", Peer::GARBAGE, Phase::NONE, 0,
         "kiv-ls: connect to host 127.0.0.1 port {port} : the peer sent no valid QwTP answer within 2 s", 71},
        {"QwtpEchoKivpwdTimesOut", "kivpwd", "--qwtp", Peer::ECHOES, Phase::NONE, 0,
         "kivpwd: connect to host 127.0.0.1 port {port} : the peer sent no valid QwTP answer within 2 s", 71},
        // Standard output a pipe whose reader stopped reading: the stop waits on none of its writes.
        {"LocalOutputUnreadKivsyncInt", "kivsync", "", Peer::LOCAL, Phase::OUTPUT, SIGINT, STOPPED_SINGLE, 255},
        {"LocalOutputUnreadKivsyncTerm", "kivsync", "", Peer::LOCAL, Phase::OUTPUT, SIGTERM, STOPPED_SINGLE, 255},
        {"TcpOutputUnreadKivsyncInt", "kivsync", "", Peer::SERVED, Phase::OUTPUT, SIGINT, STOPPED_SINGLE, 255},
        {"TcpOutputUnreadKivsyncTerm", "kivsync", "", Peer::SERVED, Phase::OUTPUT, SIGTERM, STOPPED_SINGLE, 255},
        // Standard output a terminal nobody reads (a frozen window): it takes a write while it has
        // any room, and a line longer than the room left would wait in the write.
        {"LocalTerminalUnreadKivsyncTerm", "kivsync", "", Peer::LOCAL, Phase::TERMINAL, SIGTERM, STOPPED_SINGLE, 255},
        {"LocalTerminalUnreadKivsyncInt", "kivsync", "", Peer::LOCAL, Phase::TERMINAL, SIGINT, STOPPED_SINGLE, 255},
        {"TcpTerminalUnreadKivsyncTerm", "kivsync", "", Peer::SERVED, Phase::TERMINAL, SIGTERM, STOPPED_SINGLE, 255},
        // Ctrl-Z at the password prompt, then `kill %1` (the signal and SIGCONT to the stopped job):
        // the job ends as it is continued, in the background, without asking again.
        {"TcpPromptStoppedKivpwdTerm", "kivpwd", "", Peer::SERVED, Phase::STOPPED, SIGTERM, STOPPED_SINGLE, 99},
        {"TcpPromptStoppedKivsyncInt", "kivsync", "", Peer::SERVED, Phase::STOPPED, SIGINT, STOPPED_SINGLE, 255},
        // The pipe read again at once: the halves that both aborted are not waited for past the bound.
        {"LocalOutputDrainedKivsyncInt", "kivsync", "", Peer::LOCAL, Phase::DRAINED, SIGINT, STOPPED_SINGLE, 255},
        {"TcpOutputDrainedKivsyncTerm", "kivsync", "", Peer::SERVED, Phase::DRAINED, SIGTERM, STOPPED_SINGLE, 255},
        // The question about the server certificate's revocation to a responder that never answers.
        {"TcpOcspSilentKivpwdInt", "kivpwd", "", Peer::SERVED, Phase::OCSP, SIGINT, STOPPED_SINGLE, 99},
        {"TcpOcspSilentKivsyncTerm", "kivsync", "", Peer::SERVED, Phase::OCSP, SIGTERM, STOPPED_SINGLE, 255},
        // The run-time limit ends the copy as a stop does, from a minute after the program's start:
        // the stop's bound and the start-up before the limit's clock runs (a login for the push).
        {"LocalStopAfterKivsync", "kivsync", "", Peer::LOCAL, Phase::LIMIT, 0, STOPPED_SINGLE, 255, LIMIT_BOUND},
        {"TcpStopAfterKivsync", "kivsync", "", Peer::SERVED, Phase::LIMIT, 0, STOPPED_SINGLE, 255, LIMIT_BOUND},
    };
    return table;
}

// An empty remote is a local copy.
std::vector<std::string> operandsOf(const std::string& program, const std::string& remote) {
    if (program == "kivsync" && remote.empty()) return {"-a", "src/", "dst/"};
    if (program == "kivsync") return {"-a", "src/", remote + ":dst/"};
    if (program == "kivpwd") return {remote};
    if (program == "kiv-ls") return {remote + ":x"};
    if (program == "kivmv") return {remote + ":a", ":b"};
    if (program == "kivln") return {"-s", remote + ":a", ":b"};
    if (program == "kivchmod") return {"644", remote + ":a"};
    return {"0", remote + ":a"};
}

std::string replaced(std::string text, const std::string& name, const std::string& value) {
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
        text.replace(at, name.size(), value);
    }
    return text;
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// What a started program's streams are beyond the defaults.
struct Streams {
    // Standard input a pipe whose writing end the test holds and never writes.
    bool piped = false;
    // Standard output a pipe whose reading end the test holds.
    bool unreadOutput = false;
    // Standard output a terminal whose other end the test holds.
    bool unreadTerminal = false;
    // The program runs on one processor.
    bool pinned = false;
    // With a terminal: the terminal's process plays the shell, the program its job in the
    // foreground; once the job stops, the shell takes the terminal back and sends it this signal
    // and SIGCONT, as `kill %1` does, and ends with the job's status.
    int jobSignal = 0;
};

// The shell's part for Streams::jobSignal, in the child of forkpty; only calls a child of a threaded
// process may make.
[[noreturn]] void playTheShell(const char* path, char* const* argv, char* const* envp, int jobSignal) {
    const pid_t job = kiv_testing::forkForegroundJob();
    if (job == 0) {
        ::execve(path, argv, envp);
        ::_exit(252);
    }
    int status = 0;
    if (job < 0 || ::waitpid(job, &status, WUNTRACED) != job) ::_exit(249);
    if (WIFSTOPPED(status)) {
        ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
        ::kill(-job, jobSignal);
        ::kill(-job, SIGCONT);
        // A job that stops again is still the shell's job: waited for, not continued.
        while (::waitpid(job, &status, 0) != job) {
        }
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// One started program: its standard output and error into files of dir, or its terminal. Its
// standard input is /dev/null unless streams say otherwise.
class StartedProgram {
public:
    StartedProgram(const char* path, const std::string& name, const std::string& dir,
                   const std::vector<std::string>& arguments,
                   const std::vector<std::pair<std::string, std::string>>& environment, bool terminal,
                   const Streams& streams = {})
        : dir_(dir) {
        const bool piped = streams.piped;
        const bool unreadOutput = streams.unreadOutput;
        const bool pinned = streams.pinned;
        std::vector<std::pair<std::string, std::string>> variables = {{"HOME", dir}, {"SSH_AUTH_SOCK", ""}};
        variables.insert(variables.end(), environment.begin(), environment.end());
        const kiv_testing::chattr_program::ProgramLaunch launch(name, arguments, variables,
                                                                terminal ? std::vector<std::string> {"KIV_PASSWORD"}
                                                                         : std::vector<std::string> {});
        const std::string outPath = dir + "/stdout.txt";
        const std::string errPath = dir + "/stderr.txt";
        int input[2] = {-1, -1};
        if (piped && ::pipe2(input, O_CLOEXEC) != 0) return;
        int output[2] = {-1, -1};
        if (unreadOutput && ::pipe2(output, O_CLOEXEC) != 0) return;
        char slave[128] = "";
        if (streams.unreadTerminal) {
            output[0] = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (output[0] < 0 || ::grantpt(output[0]) != 0 || ::unlockpt(output[0]) != 0 ||
                ::ptsname_r(output[0], slave, sizeof(slave)) != 0) {
                return;
            }
        }
        cpu_set_t one;
        CPU_ZERO(&one);
        if (pinned) {
            cpu_set_t all;
            if (::sched_getaffinity(0, sizeof(all), &all) != 0) return;
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
                if (CPU_ISSET(cpu, &all)) {
                    CPU_SET(cpu, &one);
                    break;
                }
            }
        }
        pid_ = terminal ? ::forkpty(&terminal_, nullptr, nullptr, nullptr) : ::fork();
        if (pid_ == 0) {
            kiv_testing::defaultStopSignals();
            if (::chdir(dir.c_str()) != 0) ::_exit(250);
            if (pinned && ::sched_setaffinity(0, sizeof(one), &one) != 0) ::_exit(253);
            if (terminal && streams.jobSignal != 0) {
                playTheShell(path, launch.argv.data(), launch.envp.data(), streams.jobSignal);
            }
            if (!terminal) {
                const int out = unreadOutput             ? output[1]
                                : streams.unreadTerminal ? ::open(slave, O_WRONLY | O_NOCTTY)
                                                         : ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                const int in = piped ? input[0] : ::open("/dev/null", O_RDONLY);
                if (out < 0 || err < 0 || in < 0) ::_exit(251);
                ::dup2(out, 1);
                ::dup2(err, 2);
                ::dup2(in, 0);
            }
            ::execve(path, launch.argv.data(), launch.envp.data());
            ::_exit(252);
        }
        ended_ = pid_ > 0 ? static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)) : -1;
        if (piped) {
            ::close(input[0]);
            unwritten_ = input[1];
        }
        if (unreadOutput) {
            ::close(output[1]);
            unread_ = output[0];
        }
        if (streams.unreadTerminal) unread_ = output[0];
    }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;
    ~StartedProgram() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (ended_ >= 0) ::close(ended_);
        if (terminal_ >= 0) ::close(terminal_);
        if (unwritten_ >= 0) ::close(unwritten_);
        if (unread_ >= 0) ::close(unread_);
    }
    pid_t pid() const { return pid_; }
    bool running() const { return pid_ > 0; }

    // Reads the terminal until it shows text; false when the guard passed or the program ended.
    bool terminalShows(const std::string& text) {
        const auto end = Clock::now() + STEP_GUARD;
        while (screen_.find(text) == std::string::npos && Clock::now() < end) {
            pollfd p = {terminal_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char bytes[4096];
            const ssize_t n = ::read(terminal_, bytes, sizeof(bytes));
            if (n <= 0) return false;
            screen_.append(bytes, static_cast<size_t>(n));
        }
        return screen_.find(text) != std::string::npos;
    }
    void type(const std::string& text) { (void)!::write(terminal_, text.data(), text.size()); }
    // Whether the program's terminal echoes what is typed.
    bool echoes() const {
        termios settings {};
        return terminal_ >= 0 && ::tcgetattr(terminal_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }

    // The bytes the program has written so far, to whatever file.
    int64_t writtenBytes() const {
        const std::string io = kiv_testing::TempDir::read("/proc/" + std::to_string(pid_) + "/io");
        const size_t at = io.find("wchar: ");
        return at == std::string::npos ? -1 : std::stoll(io.substr(at + 7));
    }

    // The bytes the unread output pipe holds.
    int unreadBytes() const {
        int held = 0;
        return unread_ >= 0 && ::ioctl(unread_, FIONREAD, &held) == 0 ? held : 0;
    }

    // Waits at most limit for the end; its exit status, or 128 and the signal that ended it; -1 when
    // it did not end in time (it is then ended). With drain the output pipe is read meanwhile.
    int waitAtMost(milliseconds limit, bool drain = false) {
        if (pid_ <= 0 || ended_ < 0) return -1;
        const auto end = Clock::now() + limit;
        for (;;) {
            const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now());
            if (left.count() <= 0) return -1;
            pollfd p[2] = {{ended_, POLLIN, 0}, {drain ? unread_ : -1, POLLIN, 0}};
            if (::poll(p, 2, static_cast<int>(left.count())) < 0) return -1;
            if ((p[0].revents & POLLIN) != 0) break;
            char bytes[65536];
            if ((p[1].revents & (POLLIN | POLLHUP)) != 0 && ::read(unread_, bytes, sizeof(bytes)) <= 0) drain = false;
        }
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, 0);
        pid_ = -1;
        _drainTerminal();
        if (done > 0 && WIFSIGNALED(status)) return 128 + WTERMSIG(status);
        return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string err() const {
        return terminal_ >= 0 ? screen_ : kiv_testing::TempDir::read(dir_ + "/stderr.txt");
    }

private:
    void _drainTerminal() {
        if (terminal_ < 0) return;
        for (;;) {
            pollfd p = {terminal_, POLLIN, 0};
            char bytes[4096];
            if (::poll(&p, 1, 0) <= 0) return;
            const ssize_t n = ::read(terminal_, bytes, sizeof(bytes));
            if (n <= 0) return;
            screen_.append(bytes, static_cast<size_t>(n));
        }
    }

    std::string dir_;
    pid_t pid_ = -1;
    int ended_ = -1;
    int terminal_ = -1;
    int unwritten_ = -1;
    int unread_ = -1;
    std::string screen_;
};

// Waits, bounded, for a condition another process brings about.
template <class Condition>
bool within(milliseconds limit, Condition condition) {
    const auto end = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() >= end) return condition();
        std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
}

// Whether a connect to 127.0.0.1:port waits for its SYN to be answered (SYN_SENT, state 02).
bool connectInProgress(uint16_t port) {
    char remote[16];
    std::snprintf(remote, sizeof(remote), ":%04X", port);
    const std::string table = kiv_testing::TempDir::read("/proc/net/tcp");
    for (size_t at = table.find(remote); at != std::string::npos; at = table.find(remote, at + 1)) {
        // The remote address field ends with the port; the state follows after a space.
        if (table.compare(at + 5, 4, " 02 ") == 0) return true;
    }
    return false;
}

// Whether a connection to 127.0.0.1:port is established (state 01).
bool connected(uint16_t port) {
    char remote[16];
    std::snprintf(remote, sizeof(remote), ":%04X", port);
    const std::string table = kiv_testing::TempDir::read("/proc/net/tcp");
    for (size_t at = table.find(remote); at != std::string::npos; at = table.find(remote, at + 1)) {
        if (table.compare(at + 5, 4, " 01 ") == 0) return true;
    }
    return false;
}

bool hasEntries(const std::string& directory) {
    std::error_code error;
    return fs::is_directory(directory, error) && !fs::is_empty(directory, error);
}

class ProgramStop : public kiv_testing::TempDirTest, public ::testing::WithParamInterface<StopRow> {};

TEST_P(ProgramStop, EndsInBoundWithItsLine) {
    const StopRow& row = GetParam();
    const std::string transport = row.transport;
    const bool qwtp = transport == "--qwtp";
    const std::string area = tmp.file("area");
    fs::create_directories(area + "/dst");
    tmp.write("area/a", "a\n");
    tmp.write("src/f", "f\n");
    const std::string users = tmp.write("users", kiv_testing::testServerUserLine(area));

    const bool output = row.phase == Phase::OUTPUT || row.phase == Phase::DRAINED || row.phase == Phase::TERMINAL;
    std::unique_ptr<FakePeer> fake;
    std::unique_ptr<kiv_testing::TestServerProcess> server;
    uint16_t port = 0;
    std::string configuration;
    // Takes the connection of the revocation question and never answers it.
    std::unique_ptr<FakePeer> responder;
    if (row.phase == Phase::OCSP) responder = std::make_unique<FakePeer>(Peer::SILENT, false);
    if (row.peer == Peer::FROZEN || row.peer == Peer::SERVED) {
        const kiv_testing::TestServerKeys keys = kiv_testing::makeTestServerKeys(
            tmp, kiv_testing::pki::KeyKind::EC_P256, "",
            responder ? "http://127.0.0.1:" + std::to_string(responder->port()) + "/" : "");
        const kiv_testing::TestTlsCertificate tls =
            kiv_testing::makeTestTlsCertificate(tmp, kiv_testing::pki::KeyKind::RSA_2048);
        // A key no authority vouches for, and no known hosts file: the user is asked about it.
        std::vector<std::string> options = row.phase == Phase::HOST_KEY
                                               ? kiv_testing::makeTestServerBareKey(tmp).arguments()
                                               : keys.arguments();
        for (const std::string& option : tls.arguments()) options.push_back(option);
        options.push_back("--listen=tcp,ws,wss,qwtp");
        server = std::make_unique<kiv_testing::TestServerProcess>("requested", area, users, 10, options);
        port = transport == "--ws" ? server->wsPort()
               : transport == "--wss" ? server->wssPort()
               : qwtp ? server->qwtpPort()
                      : server->port();
        configuration =
            "CACertificateFile " + keys.caCertificate + "\nWSSCACertificateFile " + tls.caCertificate + "\n";
    } else if (row.peer != Peer::LOCAL) {
        fake = std::make_unique<FakePeer>(row.peer, qwtp);
        port = fake->port();
    }
    ASSERT_TRUE(port != 0 || row.peer == Peer::LOCAL);
    if (row.phase == Phase::NONE) configuration += "TransportTimeout 2\n";
    if (row.phase == Phase::TRANSFER) {
        // Long enough at the limit below that the push is still under way when the server freezes.
        std::string big(8u << 20, 'x');
        tmp.write("src/big.bin", big);
    }
    if (row.phase == Phase::LIMIT) {
        // More than the limit's minute at the bandwidth limit below; a hole reads at once.
        tmp.write("src/big.bin", "");
        fs::resize_file(tmp.file("src/big.bin"), 96u << 20);
    }
    if (output) {
        // Far more names than the pipe holds: the listing fills it and its next write waits.
        const std::string name(60, 'n');
        for (int directory = 0; directory < 30; ++directory) {
            fs::create_directories(tmp.file("src/d" + std::to_string(directory)));
            for (int file = 0; file < 100; ++file) {
                tmp.write("src/d" + std::to_string(directory) + "/" + name + std::to_string(file), "");
            }
        }
    }
    const std::string config = tmp.write("client.conf", configuration);

    std::vector<std::string> arguments = {"--config-file=" + config};
    if (!transport.empty()) arguments.push_back(transport);
    if (row.phase == Phase::TRANSFER || row.phase == Phase::LIMIT) arguments.push_back("--bwlimit=1M");
    if (row.phase == Phase::LIMIT) arguments.push_back("--stop-after=1");
    if (output) arguments.push_back("-v");
    const std::string remote = row.peer == Peer::LOCAL ? "" : "alice@127.0.0.1:" + std::to_string(port);
    for (const std::string& operand : operandsOf(row.program, remote)) {
        arguments.push_back(operand);
    }
    const auto program = kiv_testing::programPaths().find(row.program);
    ASSERT_NE(program, kiv_testing::programPaths().end());
    const bool prompt = row.phase == Phase::PROMPT || row.phase == Phase::STOPPED;
    const bool terminal = prompt || row.phase == Phase::HOST_KEY;
    const bool piped = row.phase == Phase::PIPED;
    const std::vector<std::pair<std::string, std::string>> environment =
        terminal || piped ? std::vector<std::pair<std::string, std::string>> {}
                          : std::vector<std::pair<std::string, std::string>> {{"KIV_PASSWORD", "s3cret"}};
    const auto started = Clock::now();
    Streams streams;
    streams.piped = piped;
    streams.unreadOutput = row.phase == Phase::OUTPUT || row.phase == Phase::DRAINED;
    streams.unreadTerminal = row.phase == Phase::TERMINAL;
    streams.pinned = row.phase == Phase::DRAINED;
    streams.jobSignal = row.phase == Phase::STOPPED ? row.signal : 0;
    StartedProgram run(program->second, row.program, tmp.path(), arguments, environment, terminal, streams);
    ASSERT_TRUE(run.running());

    switch (row.phase) {
        case Phase::CONNECT:
            ASSERT_TRUE(within(STEP_GUARD, [&] { return connectInProgress(port); })) << "no connect in progress";
            break;
        case Phase::HANDSHAKE:
            ASSERT_TRUE(within(STEP_GUARD, [&] { return fake->contacts() > 0; })) << "the peer was never reached";
            break;
        case Phase::TRANSFER:
            if (row.peer == Peer::LOCAL) {
                ASSERT_TRUE(within(STEP_GUARD, [&] { return hasEntries(tmp.file("dst")); })) << "the copy never began";
                break;
            }
            ASSERT_TRUE(within(STEP_GUARD, [&] { return hasEntries(area + "/dst"); })) << "the push never began";
            ASSERT_EQ(::kill(server->pid(), SIGSTOP), 0);
            break;
        case Phase::PROMPT:
        case Phase::STOPPED:
            ASSERT_TRUE(run.terminalShows("password:")) << run.err();
            break;
        case Phase::HOST_KEY:
            ASSERT_TRUE(run.terminalShows("[yes/no] ?")) << run.err();
            break;
        case Phase::PIPED:
            // Connected, the key exchange takes a moment; then the password's line is waited for.
            ASSERT_TRUE(within(STEP_GUARD, [&] { return connected(port); })) << "the server was never reached";
            std::this_thread::sleep_for(milliseconds(1000));
            break;
        case Phase::NONE:
            break;
        case Phase::OUTPUT:
        case Phase::DRAINED:
        {
            // The pipe holds 64 KiB: nearly that much, and no more for a while, is a listing whose
            // next line waits for room.
            int held = -1;
            auto changed = Clock::now();
            ASSERT_TRUE(within(STEP_GUARD, [&] {
                const int now = run.unreadBytes();
                if (now != held) {
                    held = now;
                    changed = Clock::now();
                }
                return held >= 60000 && Clock::now() - changed >= milliseconds(300);
            })) << "the output never filled";
            break;
        }
        case Phase::TERMINAL:
        {
            // The terminal holds some 50 KiB of lines (its line ends grow to CR LF): that much written,
            // and nothing more for a while, is a listing whose next line waits for room.
            int64_t written = -1;
            auto changed = Clock::now();
            ASSERT_TRUE(within(STEP_GUARD, [&] {
                const int64_t now = run.writtenBytes();
                if (now != written) {
                    written = now;
                    changed = Clock::now();
                }
                return written >= 40000 && Clock::now() - changed >= milliseconds(300);
            })) << "the output never filled";
            break;
        }
        case Phase::OCSP:
            ASSERT_TRUE(within(STEP_GUARD, [&] { return responder->contacts() > 0; }))
                << "the responder was never asked";
            break;
        case Phase::LIMIT:
            // The limit counts from the program's start: it falls due a minute after it.
            ASSERT_TRUE(within(STEP_GUARD, [&] { return hasEntries(row.peer == Peer::LOCAL ? tmp.file("dst") : area + "/dst"); }))
                << "the copy never began";
            std::this_thread::sleep_until(started + std::chrono::minutes(1));
            break;
    }
    const auto signalled = Clock::now();
    if (row.phase == Phase::STOPPED) {
        // Ctrl-Z; the shell sends the row's signal once the job has stopped.
        run.type("\x1a");
    } else if (terminal && row.signal == SIGINT) {
        run.type("\x03");
    } else if (row.signal != 0) {
        ASSERT_EQ(::kill(run.pid(), row.signal), 0);
    }
    const milliseconds bound = row.bound.count() != 0 ? row.bound
                               : row.signal == SIGHUP ? HANG_UP_BOUND
                               : row.signal != 0      ? STOP_BOUND
                                                      : TIME_OUT_BOUND;
    const int status = run.waitAtMost(bound, row.phase == Phase::DRAINED);
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - signalled);
    const auto whole = std::chrono::duration_cast<milliseconds>(Clock::now() - started);
    if (server) server->kill();

    EXPECT_EQ(status, row.status) << "ended " << took.count() << " ms after the signal, " << whole.count()
                                  << " ms after the start (-1: not within " << bound.count() << " ms)\n"
                                  << run.err();
    std::string expected = replaced(replaced(row.firstErrorLine, "{port}", std::to_string(port)), "{program}",
                                    row.program);
    std::string err = run.err();
    if (terminal) {
        EXPECT_TRUE(run.echoes()) << "the terminal was left without its echo";
        // The terminal shows the question first, and ends lines with CR LF.
        const std::string asked = prompt ? "password:" : "[yes/no] ?";
        err = err.substr(err.find(asked) + asked.size());
        err.erase(0, err.find_first_not_of("\r\n "));
        // An interrupt typed before the prompt's read turned the echo off is echoed by the terminal.
        if (err.rfind("^C", 0) == 0) {
            err.erase(0, 2);
            err.erase(0, err.find_first_not_of("\r\n "));
        }
        err = replaced(err, "\r\n", "\n");
    }
    EXPECT_EQ(firstLine(err), expected) << err;
}

INSTANTIATE_TEST_SUITE_P(Rows, ProgramStop, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<StopRow>& info) { return std::string(info.param.name); });

}  // namespace
