#include "testing/kiv_squid_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "testing/kiv_loopback_port.h"

namespace kiv_testing {

namespace {

constexpr const char* SQUID = "/usr/sbin/squid";
constexpr const char* BASIC_HELPER = "/usr/lib/squid/basic_ncsa_auth";
constexpr const char* DIGEST_HELPER = "/usr/lib/squid/digest_file_auth";
constexpr const char* HTPASSWD = "/usr/bin/htpasswd";

bool accepts(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopbackAddress(port);
    const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0) ::close(fd);
    return connected;
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
    ::chmod(path.c_str(), 0644);
}

}  // namespace

bool SquidProxy::available() {
    return ::access(SQUID, X_OK) == 0 && ::access(BASIC_HELPER, X_OK) == 0 && ::access(DIGEST_HELPER, X_OK) == 0 &&
           ::access(HTPASSWD, X_OK) == 0;
}

SquidProxy::SquidProxy(Scheme scheme, const std::string& user, const std::string& password) {
    // squid and its helpers drop to an unprivileged user, which must reach these files: a folder of
    // its own under /tmp rather than the test's private one.
    char folder[] = "/tmp/kiv-squid.XXXXXX";
    if (::mkdtemp(folder) == nullptr) throw std::runtime_error("mkdtemp");
    dir_ = folder;
    ::chmod(dir_.c_str(), 0777);
    port_ = freeLoopbackPort(SOCK_STREAM);
    if (port_ == 0) throw std::runtime_error("no free port for squid");

    std::string authentication;
    if (scheme == Scheme::BASIC) {
        const std::string command = std::string(HTPASSWD) + " -bc '" + dir_ + "/passwd' '" + user + "' '" + password +
                                    "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) throw std::runtime_error("htpasswd failed");
        ::chmod((dir_ + "/passwd").c_str(), 0644);
        authentication = "auth_param basic program " + std::string(BASIC_HELPER) + " " + dir_ + "/passwd\n" +
                         "auth_param basic realm kiv-test\n";
    } else {
        writeFile(dir_ + "/digest", user + ":" + password + "\n");
        authentication = "auth_param digest program " + std::string(DIGEST_HELPER) + " " + dir_ + "/digest\n" +
                         "auth_param digest realm kiv-test\n";
    }
    writeFile(dir_ + "/squid.conf", "http_port 127.0.0.1:" + std::to_string(port_) + "\n" +
                                        "pid_filename " + dir_ + "/squid.pid\n" + "cache_log " + dir_ +
                                        "/cache.log\n" + "access_log " + dir_ + "/access.log\n" +
                                        "coredump_dir " + dir_ + "\n" + "cache deny all\n" + "cache_mem 8 MB\n" +
                                        "pinger_enable off\n" + "shutdown_lifetime 0 seconds\n" + authentication +
                                        "acl authenticated proxy_auth REQUIRED\n" +
                                        "http_access allow authenticated\n" + "http_access deny all\n");

    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        const std::string configuration = dir_ + "/squid.conf";
        const std::string output = dir_ + "/squid.out";
        std::FILE* out = std::freopen(output.c_str(), "w", stdout);
        if (out == nullptr || ::dup2(1, 2) < 0) ::_exit(126);
        ::execl(SQUID, "squid", "-N", "-f", configuration.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!accepts(port_)) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error("squid ended at start: " + log());
        }
        if (std::chrono::steady_clock::now() > until) {
            _stop();
            throw std::runtime_error("squid did not start accepting: " + log());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

SquidProxy::~SquidProxy() {
    _stop();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void SquidProxy::_stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // shutdown_lifetime 0 lets it go at once; a squid that hangs on is ended all the same.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
}

std::string SquidProxy::url(const std::string& user, const std::string& password) const {
    return "http://" + user + ":" + password + "@127.0.0.1:" + std::to_string(port_);
}

size_t SquidProxy::connects(uint16_t port, const std::string& status, size_t awaited) const {
    // A line: time, elapsed, client, RESULT/STATUS, bytes, method, URL, user, hierarchy, type.
    const std::string target = "127.0.0.1:" + std::to_string(port);
    const auto count = [&] {
        std::ifstream in(dir_ + "/access.log");
        size_t served = 0;
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string time, elapsed, client, result, bytes, method, url;
            words >> time >> elapsed >> client >> result >> bytes >> method >> url;
            const size_t slash = result.find('/');
            if (method == "CONNECT" && url == target && slash != std::string::npos &&
                result.substr(slash + 1) == status) {
                ++served;
            }
        }
        return served;
    };
    const auto until = std::chrono::steady_clock::now() + (awaited > 0 ? std::chrono::milliseconds(10000)
                                                                          : std::chrono::milliseconds(500));
    size_t served = count();
    while ((awaited == 0 || served < awaited) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        served = count();
    }
    return served;
}

std::string SquidProxy::log() const {
    std::string text;
    for (const char* name : {"/cache.log", "/access.log"}) {
        std::ifstream in(dir_ + name);
        text += std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return text;
}

}  // namespace kiv_testing
