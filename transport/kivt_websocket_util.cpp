#include "transport/kivt_websocket_util.h"

#include <openssl/ssl.h>

#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"

namespace _kiv::transport {

namespace {

// The layer keeps option bits as 32-bit values; a name whose bit OpenSSL moved past them
// stops the build here instead of silently turning into another option.
constexpr uint32_t _optionBits(uint64_t bits) {
    return bits > UINT32_MAX ? throw std::logic_error("OpenSSL option past 32 bits") : static_cast<uint32_t>(bits);
}

#define KIVT_SSL_OPTION(name) {#name, _optionBits(name)}

// In the order they are entered.
constexpr std::pair<const char*, uint32_t> OPENSSL_OPTIONS[] = {
    KIVT_SSL_OPTION(SSL_OP_SAFARI_ECDHE_ECDSA_BUG),
    KIVT_SSL_OPTION(SSL_OP_DONT_INSERT_EMPTY_FRAGMENTS),
    KIVT_SSL_OPTION(SSL_OP_TLSEXT_PADDING),
    KIVT_SSL_OPTION(SSL_OP_ALL),
    KIVT_SSL_OPTION(SSL_OP_TLS_ROLLBACK_BUG),
    KIVT_SSL_OPTION(SSL_OP_CIPHER_SERVER_PREFERENCE),
    KIVT_SSL_OPTION(SSL_OP_NO_SSLv3),
    KIVT_SSL_OPTION(SSL_OP_NO_TLSv1),
    KIVT_SSL_OPTION(SSL_OP_NO_TLSv1_1),
    KIVT_SSL_OPTION(SSL_OP_NO_TLSv1_2),
    KIVT_SSL_OPTION(SSL_OP_NO_TLSv1_3),
    KIVT_SSL_OPTION(SSL_OP_NO_DTLSv1),
    KIVT_SSL_OPTION(SSL_OP_NO_DTLSv1_2),
    KIVT_SSL_OPTION(SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION),
    KIVT_SSL_OPTION(SSL_OP_NO_COMPRESSION),
    KIVT_SSL_OPTION(SSL_OP_NO_QUERY_MTU),
    KIVT_SSL_OPTION(SSL_OP_COOKIE_EXCHANGE),
    KIVT_SSL_OPTION(SSL_OP_NO_TICKET),
    KIVT_SSL_OPTION(SSL_OP_ALLOW_UNSAFE_LEGACY_RENEGOTIATION),
    KIVT_SSL_OPTION(SSL_OP_LEGACY_SERVER_CONNECT),
    KIVT_SSL_OPTION(SSL_OP_NO_ENCRYPT_THEN_MAC),
    KIVT_SSL_OPTION(SSL_OP_NO_RENEGOTIATION),
    KIVT_SSL_OPTION(SSL_OP_ALLOW_NO_DHE_KEX),
    KIVT_SSL_OPTION(SSL_OP_PRIORITIZE_CHACHA),
    KIVT_SSL_OPTION(SSL_OP_ENABLE_MIDDLEBOX_COMPAT),
    KIVT_SSL_OPTION(SSL_OP_NO_ANTI_REPLAY),
};

#undef KIVT_SSL_OPTION

}  // namespace

std::mutex& KivtWebSocketUtil::_optionsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::unordered_map<std::string, uint32_t>& KivtWebSocketUtil::_definedSSLOptions() {
    static std::unordered_map<std::string, uint32_t> options;
    return options;
}

void KivtWebSocketUtil::_init_openssl_options() {
    std::lock_guard<std::mutex> lock(_optionsMutex());
    auto& options = _definedSSLOptions();
    for (const auto& [name, bits] : OPENSSL_OPTIONS) {
        options.emplace(name, bits);
    }
}

uint32_t KivtWebSocketUtil::_get_openssl_option(const std::string& name) {
    std::lock_guard<std::mutex> lock(_optionsMutex());
    const auto& options = _definedSSLOptions();
    const auto found = options.find(name);
    return found == options.end() ? 0 : found->second;
}

uint32_t KivtWebSocketUtil::_get_openssl_options(const std::string& names) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "get_openssl_opts %s", names.c_str());
    std::unique_ptr<char[]> copy;
    try {
        copy.reset(new char[names.size() + 1]());
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    names.copy(copy.get(), names.size());
    uint32_t result = 0;
    char* state = nullptr;
    for (char* token = ::luzo::_rt::tcstok_s(copy.get(), ":", &state); token != nullptr;
         token = ::luzo::_rt::tcstok_s(nullptr, ":", &state)) {
        result |= _get_openssl_option(token);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "get_openssl_opts %08X (as_long)", result);
    return result;
}

}  // namespace _kiv::transport
