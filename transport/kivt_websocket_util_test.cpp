#include "transport/kivt_websocket_util.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

namespace {

using _kiv::transport::KivtWebSocketUtil;

TEST(WebSocketOpenSSLOptions, TableHoldsOpenSSLBitsAndNamesCompareExactly) {
    EXPECT_EQ(KivtWebSocketUtil::_get_openssl_option("SSL_OP_ALL"), 0u);  // empty until filled
    KivtWebSocketUtil::_init_openssl_options();
    KivtWebSocketUtil::_init_openssl_options();
    struct Row {
        const char* name;
        uint64_t bits;
    };
    const Row rows[] = {
        {"SSL_OP_SAFARI_ECDHE_ECDSA_BUG", SSL_OP_SAFARI_ECDHE_ECDSA_BUG},
        {"SSL_OP_DONT_INSERT_EMPTY_FRAGMENTS", SSL_OP_DONT_INSERT_EMPTY_FRAGMENTS},
        {"SSL_OP_TLSEXT_PADDING", SSL_OP_TLSEXT_PADDING},
        {"SSL_OP_ALL", SSL_OP_ALL},
        {"SSL_OP_TLS_ROLLBACK_BUG", SSL_OP_TLS_ROLLBACK_BUG},
        {"SSL_OP_CIPHER_SERVER_PREFERENCE", SSL_OP_CIPHER_SERVER_PREFERENCE},
        {"SSL_OP_NO_SSLv3", SSL_OP_NO_SSLv3},
        {"SSL_OP_NO_TLSv1", SSL_OP_NO_TLSv1},
        {"SSL_OP_NO_TLSv1_1", SSL_OP_NO_TLSv1_1},
        {"SSL_OP_NO_TLSv1_2", SSL_OP_NO_TLSv1_2},
        {"SSL_OP_NO_TLSv1_3", SSL_OP_NO_TLSv1_3},
        {"SSL_OP_NO_DTLSv1", SSL_OP_NO_DTLSv1},
        {"SSL_OP_NO_DTLSv1_2", SSL_OP_NO_DTLSv1_2},
        {"SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION", SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION},
        {"SSL_OP_NO_COMPRESSION", SSL_OP_NO_COMPRESSION},
        {"SSL_OP_NO_QUERY_MTU", SSL_OP_NO_QUERY_MTU},
        {"SSL_OP_COOKIE_EXCHANGE", SSL_OP_COOKIE_EXCHANGE},
        {"SSL_OP_NO_TICKET", SSL_OP_NO_TICKET},
        {"SSL_OP_ALLOW_UNSAFE_LEGACY_RENEGOTIATION", SSL_OP_ALLOW_UNSAFE_LEGACY_RENEGOTIATION},
        {"SSL_OP_LEGACY_SERVER_CONNECT", SSL_OP_LEGACY_SERVER_CONNECT},
        {"SSL_OP_NO_ENCRYPT_THEN_MAC", SSL_OP_NO_ENCRYPT_THEN_MAC},
        {"SSL_OP_NO_RENEGOTIATION", SSL_OP_NO_RENEGOTIATION},
        {"SSL_OP_ALLOW_NO_DHE_KEX", SSL_OP_ALLOW_NO_DHE_KEX},
        {"SSL_OP_PRIORITIZE_CHACHA", SSL_OP_PRIORITIZE_CHACHA},
        {"SSL_OP_ENABLE_MIDDLEBOX_COMPAT", SSL_OP_ENABLE_MIDDLEBOX_COMPAT},
        {"SSL_OP_NO_ANTI_REPLAY", SSL_OP_NO_ANTI_REPLAY},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(KivtWebSocketUtil::_get_openssl_option(row.name), static_cast<uint32_t>(row.bits)) << row.name;
    }
    EXPECT_EQ(KivtWebSocketUtil::_get_openssl_option("SSL_OP_ALL"), 0x80000850u);
    EXPECT_EQ(KivtWebSocketUtil::_get_openssl_option("ssl_op_all"), 0u);
    EXPECT_EQ(KivtWebSocketUtil::_get_openssl_option("SSL_OP_UNKNOWN"), 0u);
}

TEST(WebSocketOpenSSLOptions, NameListsAreOredAndEmptyOrUnknownFieldsAddNothing) {
    KivtWebSocketUtil::_init_openssl_options();
    EXPECT_EQ(KivtWebSocketUtil::_get_openssl_options("SSL_OP_NO_SSLv3:SSL_OP_NO_TLSv1"), 0x6000000u);
    EXPECT_EQ(KivtWebSocketUtil::_get_openssl_options("::SSL_OP_NO_TICKET::bogus:"), 0x4000u);
    EXPECT_EQ(KivtWebSocketUtil::_get_openssl_options(""), 0u);
    EXPECT_EQ(KivtWebSocketUtil::_get_openssl_options("SSL_OP_NO_TLSv1:SSL_OP_NO_DTLSv1"), 0x4000000u);
}

}  // namespace
