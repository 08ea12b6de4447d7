/*
 * Turns the responder address in a certificate into a revocation status, believing an answer only
 * once its nonce, signature and validity have passed. check builds the request and passes it to
 * exchange, which sends it over a socket opened by connectTo; both wait through waitFor, so a stop
 * or the deadline ends either wait. Failures leave as exceptions, with a status returned only at
 * the end of check. The time-out is the one piece of shared state, an atomic that check reads once
 * for each exchange.
 */
#include "pki/openssl/luzo_openssl_ocsp_validator.h"

#include <netdb.h>
#include <openssl/err.h>
#include <openssl/http.h>
#include <openssl/ocsp.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <new>
#include <string>

#include "crypto/security/security_exceptions.h"
#include "foundation/cutil/luzo_stop.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "pki/openssl/luzo_openssl_support.h"

namespace luzo::security::_pki::openssl {

using ::luzo::_rt::LuzoStdException;
using ::luzo::security::LuzoGeneralSecurityException;
namespace support = _support;

std::atomic<int> LuzoOpenSSLOCSPValidator::timeoutSeconds_{DEFAULT_TIMEOUT_SECONDS};

namespace {

// X509_get1_ocsp hands over the stack and the strings in it, and X509_email_free releases both.
struct StringStackFree {
    void operator()(STACK_OF(OPENSSL_STRING) * p) const noexcept { X509_email_free(p); }
};
// Frees the stack but not the certificates in it. sk_X509_dup copies pointers without taking
// references, so freeing the elements here would release certificates the caller still uses.
struct CertificateStackFree {
    void operator()(STACK_OF(X509) * stack) const { sk_X509_free(stack); }
};
struct RequestFree {
    void operator()(OCSP_REQUEST* p) const noexcept { OCSP_REQUEST_free(p); }
};
struct ResponseFree {
    void operator()(OCSP_RESPONSE* p) const noexcept { OCSP_RESPONSE_free(p); }
};
struct BasicFree {
    void operator()(OCSP_BASICRESP* p) const noexcept { OCSP_BASICRESP_free(p); }
};
struct CertIdFree {
    void operator()(OCSP_CERTID* p) const noexcept { OCSP_CERTID_free(p); }
};
struct TextFree {
    void operator()(char* p) const noexcept { OPENSSL_free(p); }
};
using Text = std::unique_ptr<char, TextFree>;

// Never returns, which is why connectTo can end in a call to it without a return value.
[[noreturn]] void fail(int32_t line, const std::string& message) {
    throw support::drainErrors(LuzoOpenSSLOCSPValidator::CLAZZ, line, message.c_str());
}

struct AddressesFree {
    void operator()(addrinfo* p) const noexcept { freeaddrinfo(p); }
};

// The context does not own the BIO it was created over, so freeing it leaves the connection to its
// own holder.
struct ExchangeFree {
    void operator()(OSSL_HTTP_REQ_CTX* p) const noexcept { OSSL_HTTP_REQ_CTX_free(p); }
};

// How long one wait of an exchange lasts before the stop is looked at again.
constexpr int STOP_LOOK_MS = 20;
// poll returns -1, 0 or a positive count, so -2 cannot be mistaken for one of its results.
constexpr int STOPPED = -2;

[[noreturn]] void failStopped(int32_t line, const std::string& url) {
    fail(line, "The exchange with the OCSP responder " + url + " was stopped.");
}

// Polls fd for events until end, in slices that hear a stop: poll's result, or STOPPED.
int waitFor(int fd, short events, std::chrono::steady_clock::time_point end) {
    for (;;) {
        if (luzo_stop_requested()) {
            return STOPPED;
        }
        // The cast drops fractions, so less than one millisecond left counts as timed out. With 45
        // ms left and no event, the polls last about 20, 20 and 5 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return 0;
        }
        pollfd waited{fd, events, 0};
        const int ready = poll(&waited, 1, static_cast<int>(std::min<long long>(left.count(), STOP_LOOK_MS)));
        // An empty slice or an interrupted poll goes round again. Any other negative result is
        // returned at once, so errno still holds its cause for the caller.
        if (ready != 0 && !(ready < 0 && errno == EINTR)) {
            return ready;
        }
    }
}

// A socket connected to the responder within the time-out. OpenSSL's own connect takes a refusal
// for a reason to try again until the time-out, so a responder that refuses at once is said so at
// once, with the cause of the last address tried.
int connectTo(const std::string& url, const char* host, const char* port, int timeout) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int resolved = getaddrinfo(host, port, &hints, &found);
    if (resolved != 0) {
        fail(__LINE__, "The OCSP responder " + url + " cannot be found: " + gai_strerror(resolved));
    }
    std::unique_ptr<addrinfo, AddressesFree> addresses(found);
    // One deadline covers all the addresses together, not each of them.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    int cause = ETIMEDOUT;
    for (const addrinfo* a = addresses.get(); a != nullptr; a = a->ai_next) {
        // Being non-blocking, connect normally reports EINPROGRESS instead of waiting in the
        // kernel, where a stop would go unheard. The same mode serves the exchange later.
        const int fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) {
            cause = errno;
            continue;
        }
        int error = connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        // A pending connect becomes writable when it ends, whether it succeeded or failed.
        // SO_ERROR tells which: getsockopt overwrites error with 0 on success or with the cause.
        if (error == EINPROGRESS) {
            const int ready = waitFor(fd, POLLOUT, end);
            socklen_t length = sizeof(error);
            if (ready == STOPPED) {
                close(fd);
                failStopped(__LINE__, url);
            }
            if (ready <= 0) {
                error = ready == 0 ? ETIMEDOUT : errno;
            } else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
                error = errno;
            }
        }
        // The caller owns the descriptor from here; on the other paths it is closed in this
        // function.
        if (error == 0) {
            return fd;
        }
        close(fd);
        cause = error;
        // When waitFor ran out of time the shared deadline is spent, so another address would get
        // no time either.
        if (error == ETIMEDOUT) {
            break;
        }
    }
    fail(__LINE__, "The OCSP responder " + url + " cannot be reached: " + LuzoStdException::toErrorMessage(cause));
}

std::unique_ptr<OCSP_RESPONSE, ResponseFree> exchange(const std::string& url, OCSP_REQUEST* request, int timeout) {
    int ssl = 0;
    char* host = nullptr;
    char* port = nullptr;
    char* path = nullptr;
    if (OSSL_HTTP_parse_url(url.c_str(), &ssl, nullptr, &host, &port, nullptr, &path, nullptr, nullptr) != 1) {
        fail(__LINE__, "The OCSP responder address " + url + " cannot be read.");
    }
    // OpenSSL allocated the three texts. These holders free them on every way out, while host,
    // port and path stay usable as plain pointers until the end of the function.
    Text hostText(host);
    Text portText(port);
    Text pathText(path);
    if (ssl != 0) {
        fail(__LINE__, "The OCSP responder " + url + " is not a plain HTTP address.");
    }
    // Taken before connecting, so time spent there shortens the wait for the answer: with a
    // time-out of 30 seconds and 12 spent connecting, 18 remain.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    // The connection is ours, so no proxy of the environment redirects the exchange. Its socket
    // does not block: each wait for the responder is a poll that hears a stop.
    const int fd = connectTo(url, host, port, timeout);
    // With BIO_CLOSE the BIO closes the socket when it is freed. If no BIO could be made, nobody
    // else owns fd, hence the explicit close below.
    support::BioPtr connection(BIO_new_socket(fd, BIO_CLOSE));
    if (!connection) {
        close(fd);
        throw LuzoStdException(LuzoOpenSSLOCSPValidator::CLAZZ, __LINE__, std::bad_alloc());
    }
    // The port is left out of the Host header when it is HTTP's default: port 80 gives just the
    // host, port 8080 gives host:8080.
    const std::string hostField = std::string(host) + (std::string(port) == "80" ? "" : ":" + std::string(port));
    // Declared after connection, so it is destroyed first, while the BIO it refers to still
    // exists.
    std::unique_ptr<OSSL_HTTP_REQ_CTX, ExchangeFree> exchange(
        OSSL_HTTP_REQ_CTX_new(connection.get(), connection.get(), 0));
    // The request line comes first, then the headers; set1_req comes last because it encodes the
    // body and completes the request. The 1 in the request line selects POST.
    if (!exchange || OSSL_HTTP_REQ_CTX_set_request_line(exchange.get(), 1, nullptr, nullptr, path) != 1 ||
        OSSL_HTTP_REQ_CTX_add1_header(exchange.get(), "Host", hostField.c_str()) != 1 ||
        OSSL_HTTP_REQ_CTX_set_expected(exchange.get(), "application/ocsp-response", 1, timeout, 0) != 1 ||
        OSSL_HTTP_REQ_CTX_set1_req(exchange.get(), "application/ocsp-request", ASN1_ITEM_rptr(OCSP_REQUEST),
                                   reinterpret_cast<const ASN1_VALUE*>(request)) != 1) {
        throw LuzoStdException(LuzoOpenSSLOCSPValidator::CLAZZ, __LINE__, std::bad_alloc());
    }
    // An answer longer than 102400 bytes makes the exchange fail instead of filling memory.
    OSSL_HTTP_REQ_CTX_set_max_response_length(exchange.get(), LuzoOpenSSLOCSPValidator::MAX_RESPONSE_LENGTH);
    for (;;) {
        // Does as much sending and receiving as the socket allows: 1 means the whole answer is
        // here, 0 means failure, and a negative value means it must be called again once the
        // socket is ready.
        const int done = OSSL_HTTP_REQ_CTX_nbio(exchange.get());
        if (done == 1) {
            break;
        }
        if (done == 0) {
            fail(__LINE__, "The OCSP responder " + url + " gave no answer.");
        }
        // The direction depends on where the exchange stopped: a full send buffer needs POLLOUT, a
        // missing answer POLLIN. Waiting for the wrong one could last until the deadline.
        const short events = BIO_should_write(connection.get()) ? POLLOUT : POLLIN;
        const int ready = waitFor(fd, events, end);
        if (ready == STOPPED) {
            failStopped(__LINE__, url);
        }
        if (ready <= 0) {
            fail(__LINE__, "The OCSP responder " + url + " gave no answer.");
        }
    }
    // The memory BIO belongs to the exchange context, but decoding builds a separate object, so
    // the response may outlive it.
    std::unique_ptr<OCSP_RESPONSE, ResponseFree> response(
        d2i_OCSP_RESPONSE_bio(OSSL_HTTP_REQ_CTX_get0_mem_bio(exchange.get()), nullptr));
    if (!response) {
        fail(__LINE__, "The answer of the OCSP responder " + url + " is malformed.");
    }
    return response;
}

}  // namespace

void LuzoOpenSSLOCSPValidator::setTimeoutSeconds(int seconds) {
    // So 5 stores 5, while 0 and -5 both store 30.
    timeoutSeconds_.store(seconds > 0 ? seconds : DEFAULT_TIMEOUT_SECONDS);
}

int LuzoOpenSSLOCSPValidator::getTimeoutSeconds() { return timeoutSeconds_.load(); }

LuzoOpenSSLOCSPValidator::Status LuzoOpenSSLOCSPValidator::check(X509* certificate, X509* issuer,
                                                                 X509_STORE* trusted, STACK_OF(X509) * untrusted) {
    std::unique_ptr<STACK_OF(OPENSSL_STRING), StringStackFree> urls(X509_get1_ocsp(certificate));
    if (!urls || sk_OPENSSL_STRING_num(urls.get()) == 0) {
        return Status::NOT_ASKED;
    }
    const std::string url = sk_OPENSSL_STRING_value(urls.get(), 0);
    // The certificate ID in a request is built from hashes of the issuer's name and key, so no
    // question can be put without the issuer.
    if (issuer == nullptr) {
        fail(__LINE__, "The issuer of a certificate to ask " + url + " about is unknown.");
    }
    std::unique_ptr<OCSP_REQUEST, RequestFree> request(OCSP_REQUEST_new());
    std::unique_ptr<OCSP_CERTID, CertIdFree> id(OCSP_cert_to_id(nullptr, certificate, issuer));
    if (!request || !id) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    // The request takes ownership of the ID it is given, so it gets a duplicate; id itself is
    // needed again to find the matching entry in the answer. When adding fails, the duplicate is
    // still ours to free.
    OCSP_CERTID* requestId = OCSP_CERTID_dup(id.get());
    if (requestId == nullptr || OCSP_request_add0_id(request.get(), requestId) == nullptr) {
        OCSP_CERTID_free(requestId);
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    // A null value with length -1 makes OpenSSL generate a random nonce.
    if (OCSP_request_add1_nonce(request.get(), nullptr, -1) != 1) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }

    std::unique_ptr<OCSP_RESPONSE, ResponseFree> response = exchange(url, request.get(), getTimeoutSeconds());
    int responseStatus = OCSP_response_status(response.get());
    // This outer status only says whether the responder handled the request. The certificate's own
    // status is inside the basic response.
    if (responseStatus != OCSP_RESPONSE_STATUS_SUCCESSFUL) {
        fail(__LINE__, std::string("The OCSP responder " + url + " refused: ") +
                           OCSP_response_status_str(responseStatus));
    }
    std::unique_ptr<OCSP_BASICRESP, BasicFree> basic(OCSP_response_get1_basic(response.get()));
    if (!basic) {
        fail(__LINE__, "The answer of the OCSP responder " + url + " holds no basic response.");
    }
    // 1: the nonce came back; -1: the responder sent none back, which is allowed.
    int nonce = OCSP_check_nonce(request.get(), basic.get());
    if (nonce != 1 && nonce != -1) {
        fail(__LINE__, "The OCSP responder " + url + " answered with another nonce.");
    }
    // A responder that signs as the issuing CA may attach no certificate: the issuer is a candidate
    // signer too (the chain and the signer's right to answer are still checked).
    std::unique_ptr<STACK_OF(X509), CertificateStackFree> signers(
        untrusted != nullptr ? sk_X509_dup(untrusted) : sk_X509_new_null());
    // The issuer is pushed onto a copy, so the caller's untrusted stack stays as it was.
    if (!signers || sk_X509_push(signers.get(), issuer) <= 0) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    // Both 0 and negative results are failures; testing for 0 alone would accept an answer whose
    // check ended in an error.
    if (OCSP_basic_verify(basic.get(), signers.get(), trusted, 0) <= 0) {
        fail(__LINE__, "The answer of the OCSP responder " + url + " is not signed by a trusted signer.");
    }
    int status = V_OCSP_CERTSTATUS_UNKNOWN;
    int reason = -1;
    ASN1_GENERALIZEDTIME* revokedAt = nullptr;
    ASN1_GENERALIZEDTIME* thisUpdate = nullptr;
    ASN1_GENERALIZEDTIME* nextUpdate = nullptr;
    // The three times point into basic, so they are not freed here and are valid only while it
    // lives.
    if (OCSP_resp_find_status(basic.get(), id.get(), &status, &reason, &revokedAt, &thisUpdate, &nextUpdate) != 1) {
        fail(__LINE__, "The answer of the OCSP responder " + url + " does not name the certificate.");
    }
    // Five minutes of clock difference are allowed.
    if (OCSP_check_validity(thisUpdate, nextUpdate, 300, -1) != 1) {
        // An answer whose nextUpdate passed four minutes ago is still taken, one that passed six
        // minutes ago is not. The -1 sets no limit on the age of thisUpdate.
        fail(__LINE__, "The answer of the OCSP responder " + url + " is outside its validity.");
    }
    // Drops errors that steps along the way may have left in the thread's queue, so that a later
    // failure does not report them as its cause.
    ERR_clear_error();
    switch (status) {
        case V_OCSP_CERTSTATUS_GOOD:
            return Status::GOOD;
        case V_OCSP_CERTSTATUS_REVOKED:
            return Status::REVOKED;
        default:
            return Status::UNKNOWN;
    }
}

}  // namespace luzo::security::_pki::openssl
