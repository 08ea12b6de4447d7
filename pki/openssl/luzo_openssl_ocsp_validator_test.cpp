/*
 * Drives the OCSP check through whole PKIX path validations, against a real openssl responder
 * process and against loopback ports that stay silent or refuse. Each leaf carries its responder's
 * port in its extension, so the port must be known before the leaf is made and the responder
 * started. reasonFor turns a validation into a number and a message, which the tests compare. The
 * time-out is global to the process, so the fixture resets it after each test.
 */
#include "pki/openssl/luzo_openssl_ocsp_validator.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pki/cert/luzo_cert_path_validator.h"
#include "testing/foundation/cutil/luzo_stop_test_support.h"
#include "testing/kiv_loopback_port.h"
#include "testing/pki/cert_test_support_test.h"
#include "testing/temp_dir.h"

// Passed to posix_spawnp so that the responder runs with the test's own environment.
extern char** environ;

namespace {

using luzo::security::_pki::openssl::LuzoOpenSSLOCSPValidator;
using luzo::security::cert::LuzoCertPath;
using luzo::security::cert::LuzoCertPathValidator;
using luzo::security::cert::LuzoCertPathValidatorException;
using luzo::security::cert::LuzoCertPathValidatorResult;
using luzo::security::cert::LuzoPKIXParameters;
using luzo::security::cert::LuzoTrustAnchor;
using luzo::security::cert::param::LuzoCertificateFactoryCertPathCreationParameter;
namespace fx = kiv_testing::pki;
using namespace kiv_pki_testing;

// A socket listening on 127.0.0.1 that never answers; its port, or a port free a moment ago.
class Listener {
public:
    // The zeroed sin_port lets the kernel choose a free port, which getsockname then reads back.
    // The kernel completes connections into the backlog without an accept, so a client connects
    // here and then hears nothing.
    Listener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(fd_, 8) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no listener";
        }
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { close(); }
    // Marks the descriptor as gone, so closing early to free the port and then running the
    // destructor closes it only once.
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    int port() const { return port_; }
    // Whether a client has connected.
    bool connected() const {
        // The socket does not block, so accept returns at once when no client is queued. A client
        // found is taken off the queue, so the same connection is reported only once.
        int client = accept(fd_, nullptr, nullptr);
        if (client >= 0) {
            ::close(client);
            return true;
        }
        return false;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// `openssl ocsp` answering from an index file, started and ended by the test.
class Responder {
public:
    // The answers are signed by signer, with its certificate attached unless withoutCertificates.
    Responder(const kiv_testing::TempDir& tmp, int port, const fx::Identity& signer, const std::string& index,
              bool withoutCertificates = false) {
        const std::string indexFile = tmp.write("index.txt", index);
        const std::string certFile = tmp.write("ca.pem", signer.pem());
        const std::string keyFile = tmp.write("ca.key", signer.privateKeyPem());
        const std::string portText = std::to_string(port);
        // The signer's certificate is passed as the CA as well. With -nmin 5, each answer names a
        // nextUpdate five minutes on, which leaves it valid for the length of a test.
        std::vector<std::string> args = {"openssl", "ocsp", "-index", indexFile, "-port", portText,
                                         "-rsigner", certFile, "-rkey", keyFile, "-CA", certFile, "-nmin", "5"};
        if (withoutCertificates) {
            args.emplace_back("-resp_no_certs");
        }
        // These pointers refer to the strings in args, which must therefore not change or go away
        // before the spawn. The null pointer ends the list.
        std::vector<char*> argv;
        for (std::string& arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        int pipeFds[2];
        if (pipe(pipeFds) != 0) {
            ADD_FAILURE() << "no pipe";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard output and standard error share the pipe, so the ready message and any
        // complaint are both read here.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        int rc = posix_spawnp(&pid_, "openssl", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipeFds[1]);
        // Only the read end stays open in this process. Were the write end still open, the end of
        // the child would not show as end of file, and the loop below would sit out its full poll.
        output_ = pipeFds[0];
        // posix_spawnp returns the error instead of setting errno. Resetting pid_ keeps the
        // destructor from signalling a process that never started.
        if (rc != 0) {
            pid_ = -1;
            ADD_FAILURE() << "openssl could not be started";
            return;
        }
        // Ready once it says it waits for clients; bounded by poll, not by sleeping.
        std::string said;
        while (said.find("waiting for OCSP client connections") == std::string::npos) {
            pollfd p{output_, POLLIN, 0};
            // The limit of 10 seconds applies to each wait for output, not to the whole start.
            if (poll(&p, 1, 10000) <= 0) {
                ADD_FAILURE() << "the responder did not start: " << said;
                return;
            }
            char buffer[256];
            ssize_t n = read(output_, buffer, sizeof(buffer));
            if (n <= 0) {
                ADD_FAILURE() << "the responder ended: " << said;
                return;
            }
            // The message may arrive split over several reads, so the search runs over everything
            // gathered so far.
            said.append(buffer, static_cast<size_t>(n));
        }
    }
    ~Responder() {
        // The check matters: kill with -1 would signal every process the test may reach. Waiting
        // afterwards reaps the child, so none is left behind as a zombie.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) {
            ::close(output_);
        }
    }

private:
    pid_t pid_ = -1;
    int output_ = -1;
};

// Writes UTC with two digits each for year, month, day, hour, minute and second, then Z: 13
// characters, well within the buffer.
std::string indexTime(time_t t) {
    char text[32];
    tm utc{};
    gmtime_r(&t, &utc);
    strftime(text, sizeof(text), "%y%m%d%H%M%SZ", &utc);
    return text;
}

// One line of the index: state, expiry, revocation time, serial in hexadecimal, file name and
// subject, separated by tabs. The expiry is a day ahead. The revocation time is ten minutes ago
// for state R and empty otherwise, but its tab stays so that the later fields keep their places.
std::string indexLine(char state, long serial, const std::string& subject) {
    char hex[32];
    snprintf(hex, sizeof(hex), "%02lX", serial);
    std::string revoked = state == 'R' ? indexTime(time(nullptr) - 600) : "";
    return std::string(1, state) + "\t" + indexTime(time(nullptr) + 86400) + "\t" + revoked + "\t" + hex +
           "\tunknown\t" + subject + "\n";
}

class LuzoOpenSSLOCSPValidatorTest : public ::testing::Test {
protected:
    // The root signs both the leaves and, in most cases, the OCSP answers, so its key usage lists
    // digitalSignature beside certificate signing.
    void SetUp() override {
        root_ = fx::makeCertificate({name("ocsp root"), 1,
                                     {fx::caConstraints(), {"keyUsage", "critical,keyCertSign,cRLSign,digitalSignature"}}},
                                    nullptr);
    }
    // 0 restores the default, so a time-out shortened by one test does not reach the next.
    void TearDown() override { LuzoOpenSSLOCSPValidator::setTimeoutSeconds(0); }

    // The serial appears in decimal in the name but in hexadecimal in the index: 0x10 makes the
    // subject "leaf 16" and the index entry 10.
    fx::Identity leafAsking(int port, long serial) {
        std::string url = "OCSP;URI:http://127.0.0.1:" + std::to_string(port) + "/";
        return fx::makeCertificate({{{"CN", "leaf " + std::to_string(serial)}}, serial, {{"authorityInfoAccess", url}}},
                                   &root_);
    }

    // Trusts only root_. Revocation checking is on in either case; the flag decides only whether
    // OCSP takes part.
    std::unique_ptr<LuzoPKIXParameters> parameters(bool ocsp) {
        std::unique_ptr<LuzoPKIXParameters> made(LuzoPKIXParameters::createInstance());
        made->addTrustAnchor(LuzoTrustAnchor(*certOf(root_.der()), nullptr, 0));
        made->setRevocationEnabled(true);
        made->setOCSPRevocationEnabled(ocsp);
        return made;
    }

    // The reason of the failure, or 0 when the leaf validates.
    int reasonFor(const fx::Identity& leaf, const LuzoPKIXParameters& parameters, std::string* message = nullptr) {
        std::unique_ptr<LuzoCertificateFactoryCertPathCreationParameter> parameter(
            LuzoCertificateFactoryCertPathCreationParameter::createInstance());
        // The path holds the leaf alone, as its issuer is supplied as the trust anchor.
        parameter->addCertificate(*certOf(leaf.der()));
        std::unique_ptr<LuzoCertPath> path(factory()->createCertPath(*parameter));
        std::unique_ptr<LuzoCertPathValidator> validator(LuzoCertPathValidator::createInstance("PKIX"));
        try {
            std::unique_ptr<LuzoCertPathValidatorResult> result(validator->createValidate(*path, parameters));
            return 0;
        } catch (const LuzoCertPathValidatorException& e) {
            // Written only on failure; after a success the string still holds the text of an
            // earlier call.
            if (message != nullptr) {
                *message = e.getMessage();
            }
            return e.getReason();
        }
    }

    fx::Identity root_;
};

TEST_F(LuzoOpenSSLOCSPValidatorTest, ResponderAnswersGoodRevokedAndUnknown) {
    kiv_testing::TempDir tmp;
    // Borrows a free port and gives it back at once, because the leaves need the number before the
    // responder can listen on it.
    Listener spare;
    const int port = spare.port();
    spare.close();
    fx::Identity good = leafAsking(port, 0x10);
    fx::Identity revoked = leafAsking(port, 0x11);
    fx::Identity unknown = leafAsking(port, 0x12);
    // Serial 0x12 is left out of the index on purpose, which makes the responder answer unknown
    // for it.
    Responder responder(tmp, port, root_,
                        indexLine('V', 0x10, "/CN=leaf 16") + indexLine('R', 0x11, "/CN=leaf 17"));
    auto checked = parameters(true);
    std::string message;
    EXPECT_EQ(reasonFor(good, *checked), 0);
    // Reason 4 stands for a revoked certificate. Reason 6 also covers other OCSP failures in these
    // tests, so the message is needed to tell those apart.
    EXPECT_EQ(reasonFor(revoked, *checked, &message), 4);
    EXPECT_EQ(message, "A certificate is in revoked status on OCSP.");
    EXPECT_EQ(reasonFor(unknown, *checked, &message), 6);
    EXPECT_EQ(message, "A certificate is in unknown status on OCSP.");
    // Revocation off asks nobody.
    auto unchecked = parameters(true);
    unchecked->setRevocationEnabled(false);
    // The same leaf that failed as revoked above now validates, so the result comes from the
    // switch and not from the leaf.
    EXPECT_EQ(reasonFor(revoked, *unchecked), 0);
}

// An answer signed by the issuing CA itself needs no certificate attached: the issuer is the signer
// OpenSSL's own client tries too. A signer that is neither the issuer nor attached is still refused.
TEST_F(LuzoOpenSSLOCSPValidatorTest, AnAnswerSignedByTheIssuerItselfIsTakenWithoutItsCertificate) {
    fx::Identity stranger = fx::makeCertificate(
        {name("ocsp stranger"), 2, {fx::caConstraints(), {"keyUsage", "critical,keyCertSign,digitalSignature"}}},
        nullptr);
    // good and revoked are the reasons expected for the two leaves of a row, 0 meaning that the
    // leaf validates.
    struct Row {
        const char* what;
        bool byStranger;
        bool withoutCertificates;
        int good;
        int revoked;
    };
    // In the stranger rows both leaves give 6: an answer that is not trusted counts neither as
    // good nor as revoked, so the revoked leaf must not give 4 either.
    const Row rows[] = {
        {"issuer, certificate attached", false, false, 0, 4},
        {"issuer, no certificate attached", false, true, 0, 4},
        {"stranger, certificate attached", true, false, 6, 6},
        {"stranger, no certificate attached", true, true, 6, 6},
    };
    // Each row uses up two serials, 0x30 and 0x31 for the first, 0x36 and 0x37 for the last, so no
    // two leaves share one.
    long serial = 0x30;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        kiv_testing::TempDir tmp;
        Listener spare;
        const int port = spare.port();
        spare.close();
        const long goodSerial = serial++;
        const long revokedSerial = serial++;
        fx::Identity good = leafAsking(port, goodSerial);
        fx::Identity revoked = leafAsking(port, revokedSerial);
        Responder responder(tmp, port, row.byStranger ? stranger : root_,
                            indexLine('V', goodSerial, "/CN=leaf " + std::to_string(goodSerial)) +
                                indexLine('R', revokedSerial, "/CN=leaf " + std::to_string(revokedSerial)),
                            row.withoutCertificates);
        auto checked = parameters(true);
        std::string message;
        EXPECT_EQ(reasonFor(good, *checked, &message), row.good) << message;
        EXPECT_EQ(reasonFor(revoked, *checked, &message), row.revoked) << message;
        // Reason 6 alone could also mean an unknown status; the text shows that the signature was
        // what failed.
        if (row.byStranger) {
            EXPECT_NE(message.find("is not signed by a trusted signer"), std::string::npos) << message;
        }
    }
}

TEST_F(LuzoOpenSSLOCSPValidatorTest, OffMeansNoConnectionAndASilentResponderTimesOut) {
    Listener silent;
    fx::Identity leaf = leafAsking(silent.port(), 0x20);

    // This must come before the checks with OCSP on, since those do connect and would make the
    // next expectation fail.
    EXPECT_EQ(reasonFor(leaf, *parameters(false)), 0);
    EXPECT_FALSE(silent.connected()) << "OCSP off must not reach the responder";

    // One second keeps the test short, and the limit of two seconds below shows that the shortened
    // value is what ended the wait.
    LuzoOpenSSLOCSPValidator::setTimeoutSeconds(1);
    const auto start = std::chrono::steady_clock::now();
    std::string message;
    EXPECT_EQ(reasonFor(leaf, *parameters(true), &message), 6);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_NE(message.find("gave no answer"), std::string::npos) << message;

    // A responder that refuses at once is said to refuse at once, well within the time-out.
    const kiv_testing::RefusingLoopbackPort refusing;
    ASSERT_NE(refusing.port(), 0);
    fx::Identity refused = leafAsking(refusing.port(), 0x21);
    // The time-out is raised to 10 seconds so that an answer within 3 can only come from the
    // refusal itself, not from the deadline.
    LuzoOpenSSLOCSPValidator::setTimeoutSeconds(10);
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(reasonFor(refused, *parameters(true), &message), 6);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(3));
    EXPECT_EQ(message, "The OCSP responder http://127.0.0.1:" + std::to_string(refusing.port()) +
                           "/ cannot be reached: Connection refused")
        << message;
}

// A stop ends the wait for a responder that accepts and never answers, long before its time-out,
// and is said as such.
TEST_F(LuzoOpenSSLOCSPValidatorTest, AStopEndsTheWaitForASilentResponder) {
    Listener silent;
    fx::Identity leaf = leafAsking(silent.port(), 0x22);
    // The time-out lies far beyond the limit of 10 seconds checked below, so only the stop can end
    // the wait early enough.
    LuzoOpenSSLOCSPValidator::setTimeoutSeconds(20);
    kiv_testing::ScopedStopQuery stop;
    // The 300 ms give the validation time to reach its wait, so the stop should arrive in the
    // middle of the exchange. The thread refers to stop, which is declared first and so outlives
    // it.
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.request();
    });
    const auto asked = std::chrono::steady_clock::now();
    std::string message;
    const int reason = reasonFor(leaf, *parameters(true), &message);
    const auto took = std::chrono::steady_clock::now() - asked;
    // Joined before the expectations, since destroying a thread that is still joinable would end
    // the whole process.
    stopper.join();
    // A stop gives the same reason as a silent responder, so the message below is what proves that
    // the stop was heard.
    EXPECT_EQ(reason, 6);
    EXPECT_LT(took, std::chrono::seconds(10)) << "the stop was not heard";
    EXPECT_EQ(message, "The exchange with the OCSP responder http://127.0.0.1:" + std::to_string(silent.port()) +
                           "/ was stopped.")
        << message;
}

}  // namespace
