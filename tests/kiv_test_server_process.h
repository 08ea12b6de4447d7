#pragma once

// Starts the test serving process for one test and stops it again. The process tells its port
// on its standard output before it accepts, so the test reads it from a pipe instead of waiting.
// The server key and certificates it offers are made here, so a client with the default settings
// (encryption, a server certificate required) reaches it. Header-only.

#include <fcntl.h>
#include <grp.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "testing/pki_fixture.h"
#include "testing/temp_dir.h"

namespace kiv_testing {

// The pass phrase "s3cret" as a users file keeps it: its SHA-256 digest.
inline const std::string TEST_SERVER_PASSWORD_DIGEST =
    "1ec1c26b50d5d3c58d9583181af8076655fe00756bf7285940ba3670f99fcba0";

// The users-file line of the one login the program tests use: "alice", pass phrase "s3cret",
// with the given home and, when named, the system user whose rights the login takes on.
inline std::string testServerUserLine(const std::string& home, const std::string& systemUser = "") {
    return "alice:" + TEST_SERVER_PASSWORD_DIGEST + ":" + home + (systemUser.empty() ? "" : ":" + systemUser) + "\n";
}

// A certificate authority, and the server's RSA key with its certificate for 127.0.0.1 signed by
// it, written as files into a test's directory. A client that names caCertificate in its
// CACertificateFile setting trusts the server.
struct TestServerKeys {
    std::string caCertificate;
    std::string serverKey;
    std::string serverCertificate;
    std::string chain;

    // The serving process's options that load these files.
    std::vector<std::string> arguments() const {
        return {"--server-key=" + serverKey, "--server-certificate=" + serverCertificate,
                "--certificate-chain=" + chain, "--ca-certificate=" + caCertificate};
    }
};

// The key store's server key is RSA (its welcome signature is SHA256WithRSA); the authority may
// be of any kind. prefix keeps the files of several sets apart in one directory. With
// ocspResponder (an http:// address) the server certificate names that responder.
inline TestServerKeys makeTestServerKeys(const TempDir& dir, pki::KeyKind authorityKind = pki::KeyKind::EC_P256,
                                         const std::string& prefix = "", const std::string& ocspResponder = "") {
    const pki::Identity authority =
        pki::makeCertificate(pki::CertSpec({{"CN", "Kiv Test CA " + prefix}}, 1,
                                           {pki::caConstraints(), {"keyUsage", "critical,keyCertSign,cRLSign"}}),
                             nullptr, authorityKind);
    std::vector<pki::Extension> extensions = {{"basicConstraints", "CA:FALSE"}, {"subjectAltName", "IP:127.0.0.1"}};
    if (!ocspResponder.empty()) extensions.push_back({"authorityInfoAccess", "OCSP;URI:" + ocspResponder});
    const pki::Identity server =
        pki::makeCertificate(pki::CertSpec({{"CN", "127.0.0.1"}}, 2, extensions), &authority, pki::KeyKind::RSA_2048);
    TestServerKeys keys;
    keys.caCertificate = dir.write(prefix + "ca.pem", authority.pem());
    keys.serverKey = dir.write(prefix + "server.key", server.privateKeyPem());
    keys.serverCertificate = dir.write(prefix + "server.pem", server.pem());
    keys.chain = dir.write(prefix + "chain.pem", "");
    return keys;
}

// A server RSA key that the serving process offers bare, with --bare-server-key, instead of under a
// certificate: the client trusts it through its known-hosts file.
struct TestServerBareKey {
    std::string serverKey;
    // The key text of the key the server shows, as a known-hosts entry holds it.
    std::string knownHostsKey;
    // Base64 of the SHA-256 digest of the shown key's SubjectPublicKeyInfo, as the client shows it.
    std::string fingerprint;

    std::vector<std::string> arguments() const { return {"--server-key=" + serverKey, "--bare-server-key"}; }
    // The known-hosts line that trusts the key for host.
    std::string knownHostsLine(const std::string& host = "127.0.0.1") const {
        return host + " kiv-rsa " + knownHostsKey + "\n";
    }
};

namespace bare_key_detail {

inline std::string written(EVP_PKEY* key, bool publicHalf) {
    std::unique_ptr<BIO, int (*)(BIO*)> bio(BIO_new(BIO_s_mem()), BIO_free);
    const int done = publicHalf ? PEM_write_bio_PUBKEY(bio.get(), key)
                                : PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio.get(), &data);
    if (done != 1 || length <= 0) {
        throw std::runtime_error("PEM_write_bio");
    }
    return std::string(data, static_cast<size_t>(length));
}

inline std::string base64(const unsigned char* bytes, int length) {
    std::string text(4 * ((static_cast<size_t>(length) + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes, length);
    text.resize(static_cast<size_t>(written));
    return text;
}

// Base64 of the PKCS #1 RSAPublicKey (public) or of the SHA-256 digest of the SubjectPublicKeyInfo.
inline std::string encoded(EVP_PKEY* key, bool digestOfInfo) {
    unsigned char* der = nullptr;
    const int length = digestOfInfo ? i2d_PUBKEY(key, &der) : i2d_PublicKey(key, &der);
    if (length <= 0) {
        throw std::runtime_error("i2d_PUBKEY");
    }
    if (!digestOfInfo) {
        const std::string text = base64(der, length);
        OPENSSL_free(der);
        return text;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    const int done = EVP_Digest(der, static_cast<size_t>(length), digest, &size, EVP_sha256(), nullptr);
    OPENSSL_free(der);
    if (done != 1) {
        throw std::runtime_error("EVP_Digest");
    }
    return base64(digest, static_cast<int>(size));
}

}  // namespace bare_key_detail

// A fresh key each call, so a second call stands for a server whose key changed. An impostor
// shows the public half of another key than the one it signs with.
inline TestServerBareKey makeTestServerBareKey(const TempDir& dir, const std::string& prefix = "bare-",
                                               bool impostor = false) {
    const pki::KeyPtr key = pki::makeKey(pki::KeyKind::RSA_2048);
    const pki::KeyPtr shown = impostor ? pki::makeKey(pki::KeyKind::RSA_2048) : nullptr;
    EVP_PKEY* const offered = impostor ? shown.get() : key.get();
    TestServerBareKey bare;
    bare.serverKey = dir.write(prefix + "server.key", bare_key_detail::written(key.get(), false));
    dir.write(prefix + "server.key.pub", bare_key_detail::written(offered, true));
    bare.knownHostsKey = bare_key_detail::encoded(offered, false);
    bare.fingerprint = bare_key_detail::encoded(offered, true);
    return bare;
}

// A WebSocket TLS certificate for 127.0.0.1 with a key of the kind, under an authority of its own.
struct TestTlsCertificate {
    std::string caCertificate;
    std::string certificate;
    std::string key;

    // The serving process's options that present it.
    std::vector<std::string> arguments() const { return {"--tls-certificate=" + certificate, "--tls-key=" + key}; }
};

inline TestTlsCertificate makeTestTlsCertificate(const TempDir& dir, pki::KeyKind kind,
                                                 const std::string& prefix = "tls-") {
    const pki::Identity authority = pki::makeCertificate(
        pki::CertSpec({{"CN", "Kiv Test TLS CA"}}, 1, {pki::caConstraints(), {"keyUsage", "critical,keyCertSign"}}),
        nullptr, pki::KeyKind::EC_P256);
    const pki::Identity server = pki::makeCertificate(
        pki::CertSpec({{"CN", "127.0.0.1"}}, 2, {{"basicConstraints", "CA:FALSE"}, {"subjectAltName", "IP:127.0.0.1"}}),
        &authority, kind);
    TestTlsCertificate tls;
    tls.caCertificate = dir.write(prefix + "ca.pem", authority.pem());
    tls.certificate = dir.write(prefix + "server.pem", server.pem());
    tls.key = dir.write(prefix + "server.key", server.privateKeyPem());
    return tls;
}

// The serving process's options that load the keys and present the certificate, listening on the
// transports of listen ("tcp,ws,wss" and the like).
inline std::vector<std::string> servingOptions(const TestServerKeys& keys, const TestTlsCertificate& tls,
                                               const std::string& listen) {
    std::vector<std::string> options = keys.arguments();
    const std::vector<std::string> more = tls.arguments();
    options.insert(options.end(), more.begin(), more.end());
    options.push_back("--listen=" + listen);
    return options;
}

// The configuration of a client with the default settings that trusts the keys' authority.
inline std::string servedClientConfiguration(const TestServerKeys& keys) {
    return "CACertificateFile " + keys.caCertificate + "\n";
}

class TestServerProcess {
public:
    // KIV_TEST_SERVER names the built program; options go to it after the named ones. With runAs
    // the process serves as that user (and its group), from directory. With logFile every log line
    // (KIV_TEST_SERVER_LOG) goes to that file, its standard error; the test's own is left alone.
    TestServerProcess(const std::string& operation, const std::string& area, const std::string& users,
                      int connections = 1, const std::vector<std::string>& options = {}, uid_t runAs = 0,
                      gid_t runAsGroup = 0, const std::string& directory = "", const std::string& logFile = "") {
        // The child of a process with threads may only make system calls until it execs: another
        // thread may have held the allocator's lock at the fork. Everything it needs is made here.
        std::vector<std::string> arguments = {"kiv_test_server", "--operation=" + operation, "--area=" + area,
                                              "--users=" + users, "--connections=" + std::to_string(connections)};
        arguments.insert(arguments.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& a : arguments) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> variables;
        std::vector<char*> envp;
        int log = -1;
        if (!logFile.empty()) {
            for (char** variable = environ; *variable != nullptr; ++variable) {
                variables.emplace_back(*variable);
            }
            variables.emplace_back("KIV_TEST_SERVER_LOG=1");
            for (std::string& variable : variables) {
                envp.push_back(variable.data());
            }
            envp.push_back(nullptr);
            log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (log < 0) {
                throw std::runtime_error("open " + logFile);
            }
        }
        int out[2];
        if (::pipe(out) != 0) {
            if (log >= 0) {
                ::close(log);
            }
            throw std::runtime_error("pipe");
        }
        pid_ = ::fork();
        if (pid_ < 0) {
            throw std::runtime_error("fork");
        }
        if (pid_ == 0) {
            // The serving side creates under its umask; the client's runs use the same.
            ::umask(022);
            ::dup2(out[1], 1);
            ::close(out[0]);
            ::close(out[1]);
            if (log >= 0) {
                ::dup2(log, 2);
            }
            if (runAs != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(runAsGroup) != 0 || ::setuid(runAs) != 0 ||
                               (!directory.empty() && ::chdir(directory.c_str()) != 0))) {
                ::_exit(126);
            }
            if (log >= 0) {
                ::execve(KIV_TEST_SERVER, argv.data(), envp.data());
            } else {
                ::execv(KIV_TEST_SERVER, argv.data());
            }
            ::_exit(127);
        }
        if (log >= 0) {
            ::close(log);
        }
        ::close(out[1]);
        // One line per listener, then READY.
        FILE* reader = ::fdopen(out[0], "r");
        bool ready = false;
        char line[128];
        while (reader != nullptr && !ready && std::fgets(line, sizeof(line), reader) != nullptr) {
            unsigned first = 0;
            unsigned second = 0;
            if (std::sscanf(line, "PORT %u", &first) == 1) {
                port_ = toPort(first);
            } else if (std::sscanf(line, "WS %u", &first) == 1) {
                wsPort_ = toPort(first);
            } else if (std::sscanf(line, "WSS %u", &first) == 1) {
                wssPort_ = toPort(first);
            } else if (std::sscanf(line, "QWTP %u %u", &first, &second) == 2) {
                qwtpUdpPort_ = toPort(first);
                qwtpPort_ = toPort(second);
            } else {
                ready = std::strncmp(line, "READY", 5) == 0;
            }
        }
        if (reader != nullptr) {
            std::fclose(reader);
        } else {
            ::close(out[0]);
        }
        if (!ready) {
            stop();
            throw std::runtime_error("the serving process did not start listening");
        }
    }
    TestServerProcess(const TestServerProcess&) = delete;
    TestServerProcess& operator=(const TestServerProcess&) = delete;
    ~TestServerProcess() { stop(); }

    // The TCP port; the WebSocket, secure WebSocket and QwTP (logical) ports, 0 where the process
    // does not listen; a QwTP client reaches the UDP port, which is the logical port too.
    uint16_t port() const { return port_; }
    uint16_t wsPort() const { return wsPort_; }
    uint16_t wssPort() const { return wssPort_; }
    uint16_t qwtpPort() const { return qwtpPort_; }
    uint16_t qwtpUdpPort() const { return qwtpUdpPort_; }
    // The process, for a test that kills it in the middle of an operation.
    pid_t pid() const { return pid_; }

    // Waits for the process to end by itself; its exit status, -1 when it did not exit.
    int wait() {
        if (pid_ <= 0) {
            return status_;
        }
        int status = 0;
        if (::waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) {
            status_ = WEXITSTATUS(status);
        }
        pid_ = -1;
        return status_;
    }
    // Waits up to the given seconds for the process to end by itself, then ends it: a client that
    // never reached it fails its test instead of hanging it. The exit status, -1 when it was ended.
    int waitAtMost(int seconds) {
        for (int tenth = 0; pid_ > 0 && tenth < seconds * 10; ++tenth) {
            int status = 0;
            const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
            if (ended == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                pid_ = -1;
                return status_;
            }
            ::usleep(100000);
        }
        if (pid_ > 0) {
            stop();
            status_ = -1;
        }
        return status_;
    }
    // Ends the process at once, as a crash would.
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    // Ends the process if it still runs.
    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            wait();
        }
    }

private:
    static uint16_t toPort(unsigned value) { return value <= 65535 ? static_cast<uint16_t>(value) : 0; }

    pid_t pid_ = -1;
    uint16_t port_ = 0;
    uint16_t wsPort_ = 0;
    uint16_t wssPort_ = 0;
    uint16_t qwtpPort_ = 0;
    uint16_t qwtpUdpPort_ = 0;
    int status_ = -1;
};

}  // namespace kiv_testing
