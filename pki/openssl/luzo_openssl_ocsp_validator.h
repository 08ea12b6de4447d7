#pragma once

#include <openssl/x509.h>

#include <atomic>
#include <cstddef>
#include <string>

namespace luzo::security::_pki::openssl {

// Asks the OCSP responders that certificates name about their status. An exchange is bounded
// in time and the answer in size; a nonce is sent and checked when the responder echoes it.
class LuzoOpenSSLOCSPValidator {
public:
    static constexpr const char* CLAZZ = "luzo::security::_pki::openssl::LuzoOpenSSLOCSPValidator";
    static constexpr int DEFAULT_TIMEOUT_SECONDS = 30;
    static constexpr size_t MAX_RESPONSE_LENGTH = 100 * 1024;

    enum class Status { NOT_ASKED, GOOD, REVOKED, UNKNOWN };

    // Seconds each exchange may take (tests shorten it); 0 or less restores the default.
    static void setTimeoutSeconds(int seconds);
    static int getTimeoutSeconds();

    // The status of the certificate from the first responder it names; NOT_ASKED when it
    // names none. trusted holds the anchor end the responder's signature must chain to,
    // untrusted the other certificates. A responder that cannot be reached, an answer that is
    // unsigned, malformed, too long, of another nonce or outside its validity raises
    // LuzoGeneralSecurityException naming the cause.
    static Status check(X509* certificate, X509* issuer, X509_STORE* trusted, STACK_OF(X509) * untrusted);

private:
    static std::atomic<int> timeoutSeconds_;
};

}  // namespace luzo::security::_pki::openssl
