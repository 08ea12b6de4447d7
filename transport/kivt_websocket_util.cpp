#include "transport/kivt_websocket_util.h"

#include <memory>
#include <new>
#include <utility>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"

namespace _kiv::transport {

namespace {

// OpenSSL 3's bits for these names, as 32-bit values, in the order they are entered.
const std::pair<const char*, uint32_t> OPENSSL_OPTIONS[] = {
    {"SSL_OP_SAFARI_ECDHE_ECDSA_BUG", 0x40},
    {"SSL_OP_DONT_INSERT_EMPTY_FRAGMENTS", 0x800},
    {"SSL_OP_TLSEXT_PADDING", 0x10},
    {"SSL_OP_ALL", 0x80000850},
    {"SSL_OP_TLS_ROLLBACK_BUG", 0x800000},
    {"SSL_OP_CIPHER_SERVER_PREFERENCE", 0x400000},
    {"SSL_OP_NO_SSLv3", 0x2000000},
    {"SSL_OP_NO_TLSv1", 0x4000000},
    {"SSL_OP_NO_TLSv1_1", 0x10000000},
    {"SSL_OP_NO_TLSv1_2", 0x8000000},
    {"SSL_OP_NO_TLSv1_3", 0x20000000},
    {"SSL_OP_NO_DTLSv1", 0x4000000},
    {"SSL_OP_NO_DTLSv1_2", 0x8000000},
    {"SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION", 0x10000},
    {"SSL_OP_NO_COMPRESSION", 0x20000},
    {"SSL_OP_NO_QUERY_MTU", 0x1000},
    {"SSL_OP_COOKIE_EXCHANGE", 0x2000},
    {"SSL_OP_NO_TICKET", 0x4000},
    {"SSL_OP_ALLOW_UNSAFE_LEGACY_RENEGOTIATION", 0x40000},
    {"SSL_OP_LEGACY_SERVER_CONNECT", 0x4},
    {"SSL_OP_NO_ENCRYPT_THEN_MAC", 0x80000},
    {"SSL_OP_NO_RENEGOTIATION", 0x40000000},
    {"SSL_OP_ALLOW_NO_DHE_KEX", 0x400},
    {"SSL_OP_PRIORITIZE_CHACHA", 0x200000},
    {"SSL_OP_ENABLE_MIDDLEBOX_COMPAT", 0x100000},
    {"SSL_OP_NO_ANTI_REPLAY", 0x1000000},
};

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
