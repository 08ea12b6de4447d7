#pragma once

// Debian's squid as the HTTP proxy of a test: started in the foreground on a free port of
// 127.0.0.1 with a private configuration, log and no cache, asking for Basic (basic_ncsa_auth over
// an htpasswd file) or Digest (digest_file_auth over a plain "user:password" file) credentials,
// and ended with the object.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace kiv_testing {

class SquidProxy {
public:
    enum class Scheme { BASIC, DIGEST };

    // True when squid and both helpers are installed; tests skip otherwise.
    static bool available();

    // Throws std::runtime_error when squid does not start accepting within a few seconds.
    SquidProxy(Scheme scheme, const std::string& user, const std::string& password);
    ~SquidProxy();
    SquidProxy(const SquidProxy&) = delete;
    SquidProxy& operator=(const SquidProxy&) = delete;

    uint16_t port() const { return port_; }
    // "http://USER:PASSWORD@127.0.0.1:PORT" for a client's proxy setting.
    std::string url(const std::string& user, const std::string& password) const;
    // The proxy's own log and its access log, for a failure message.
    std::string log() const;
    // How many CONNECT requests to 127.0.0.1:port the access log records as tunnelled (status
    // 200). squid writes a tunnel's line when the tunnel closes, a little after the client has
    // gone: this waits up to ten seconds for awaited lines, and half a second when awaiting none.
    size_t tunnelsServed(uint16_t port, size_t awaited) const { return connects(port, "200", awaited); }
    // The same for CONNECTs answered with another status ("407" for refused credentials).
    size_t connects(uint16_t port, const std::string& status, size_t awaited) const;

private:
    void _stop();

    std::string dir_;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
};

}  // namespace kiv_testing
