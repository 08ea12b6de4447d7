#include "transport/kivt_websocket_util.h"

#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "runtime/util/kivu_statistics_recorder.h"
#include "transport/io/kivt_exceptions.h"
#include "transport/kivt_transport_pairs_test.h"

namespace {

using _kiv::transport::KivtWebSocketUtil;
using _kiv::transport::io::KivtIOException;
using _kiv::transport::io::KivtTimeoutException;

using kiv_testing::ioMessageOf;

// The table is the process's, filled once by the runtime's start-up: whatever filled it before,
// filling it again changes nothing.
TEST(WebSocketOpenSSLOptions, TableHoldsOpenSSLBitsAndNamesCompareExactly) {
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
    EXPECT_EQ(KivtWebSocketUtil::_get_openssl_options("SSL_OP_NO_SSLv3:SSL_OP_NO_TLSv1"),
              static_cast<uint32_t>(SSL_OP_NO_SSLv3 | SSL_OP_NO_TLSv1));
    EXPECT_EQ(KivtWebSocketUtil::_get_openssl_options("ssl_op_no_sslv3"), 0u);
}

class WebSocketUtilPair : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ws_testing::captureLog();
        pair_ = std::make_unique<kiv_testing::KivtWebSocketPair>(GetParam());
        client_ = std::make_unique<KivtWebSocketUtil>(pair_->takeClient(), GetParam(), false);
        server_ = std::make_unique<KivtWebSocketUtil>(pair_->takeServer(), GetParam(), false);
        client_->setTimeout(10, 0);
        server_->setTimeout(10, 0);
    }
    std::unique_ptr<kiv_testing::KivtWebSocketPair> pair_;
    std::unique_ptr<KivtWebSocketUtil> client_;
    std::unique_ptr<KivtWebSocketUtil> server_;
};

TEST_P(WebSocketUtilPair, BytesCrossBothWaysAndTheConnectionDescribesItself) {
    std::vector<uint8_t> data(3 * 65536 + 17);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    // The layer is called with flags 0 whatever the caller gives.
    EXPECT_EQ(data, kiv_testing::echoedThrough(*client_, *server_, data, MSG_PEEK));
    EXPECT_EQ(static_cast<int64_t>(data.size()), client_->tx());
    EXPECT_EQ(static_cast<int64_t>(data.size()), server_->rx());

    std::string protocol;
    std::string local;
    std::string peer;
    client_->queryTransportEndPointDescription(protocol, local, peer);
    EXPECT_EQ(GetParam() ? "WSS" : "WS", protocol);
    EXPECT_EQ("127.0.0.1:" + std::to_string(pair_->port()), peer);
    EXPECT_EQ(local.rfind("127.0.0.1:", 0), 0u) << local;
    EXPECT_TRUE(server_->hasPorts(pair_->port()));
    EXPECT_FALSE(client_->hasPorts(pair_->port()));
    EXPECT_NE(std::string::npos, client_->getMasterStatistics().getIdentifier().find("Foreign " + peer));
    EXPECT_EQ(client_->getTcpSock(), client_->getMasterStatistics().getSocket());
    EXPECT_EQ(client_->getSock(), client_->getMasterStatistics().getWebSocket());

    EXPECT_EQ(GetParam(), !client_->getSSLCipherName().empty()) << "a cipher on wss only";
    EXPECT_EQ(GetParam(), !client_->getSSLCipherDescription().empty());
    EXPECT_EQ(client_->getSSLCipherName(), KivtWebSocketUtil::_get_ssl_cipher_name(client_->getSock()));
}

TEST_P(WebSocketUtilPair, ASilentPeerGivesTimeOutsAtAMessageBoundaryInShortReceiveMode) {
    client_->setTimeout(4, 0);
    client_->setNoBlockRecvMessagetBoundary();
    timeval t {};
    socklen_t length = sizeof(t);
    ASSERT_EQ(0, ws_getsockopt(client_->getSock(), WS_SO_RCVTIMEO, &t, &length));
    EXPECT_EQ(0, t.tv_sec);
    EXPECT_EQ(500000, t.tv_usec);
    ASSERT_EQ(0, ws_getsockopt(client_->getSock(), WS_SO_SNDTIMEO, &t, &length));
    EXPECT_EQ(1, t.tv_sec) << "the slice of a 4 s transport time-out";
    char byte = 0;
    EXPECT_THROW(client_->s_recv(&byte, 1, 0, true), KivtTimeoutException);
}

// A session's close meets its own receiver waiting in a half-second slice for the next message: the
// receiver sees the end of the stream at once instead of holding the close for its slice (and then
// meeting a socket no longer bound, which the session takes for a failed transport), and the peer
// sees a normal end.
TEST_P(WebSocketUtilPair, ACloseEndsItsReceiversSliceAtOnceAndThePeerSeesANormalEnd) {
    client_->setNoBlockRecvMessagetBoundary();
    server_->setNoBlockRecvMessagetBoundary();
    std::string seen;
    int64_t received = -1;
    std::atomic<bool> entered {false};
    std::thread receiver([&] {
        char byte = 0;
        entered = true;
        seen = ioMessageOf([&] { received = client_->s_recv(&byte, 1, 0, true); });
    });
    while (!entered) {
        std::this_thread::yield();
    }
    // Well inside the receive call's first slice.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto closing = std::chrono::steady_clock::now();
    client_->s_close(true, false);
    receiver.join();
    const auto took = std::chrono::steady_clock::now() - closing;
    EXPECT_TRUE(client_->s_is_closed());
    EXPECT_EQ(seen, "no exception");
    EXPECT_EQ(received, 0);
    EXPECT_LT(took, std::chrono::milliseconds(250)) << "the close waited for the receive slice";

    char byte = 0;
    int64_t peer = -1;
    EXPECT_EQ("no exception", ioMessageOf([&] { peer = server_->s_recv(&byte, 1, 0, true); }));
    EXPECT_EQ(peer, 0) << "the peer's end is a normal one";
}

INSTANTIATE_TEST_SUITE_P(PlainAndTls, WebSocketUtilPair, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Wss" : "Ws"; });

TEST(WebSocketUtil, LayerErrorsNameTheirDirectionAndAnUnboundUtilHasNoSocket) {
    // An id the layer cannot hand out: every call on it fails with EINVAL.
    KivtWebSocketUtil util(WS_SOCKET_MAX, false, true);
    EXPECT_EQ(-1, util.getTcpSock());
    char byte = 0;
    EXPECT_EQ("WebSocket error in receiving on a socket.", ioMessageOf([&] { util.s_recv(&byte, 1, 0, false); }));
    util.s_send("x", 1, 0);
    EXPECT_EQ("Socket error in sending on a socket.", ioMessageOf([&] { util.s_flush(); }));

    KivtWebSocketUtil unbound;
    EXPECT_EQ(-1, unbound.getSock());
    EXPECT_TRUE(unbound.getSSLCipherName().empty());
    EXPECT_TRUE(unbound.getSSLCipherDescription().empty());
    EXPECT_EQ("No socket is bound.", ioMessageOf([&] { unbound.s_recv(&byte, 1, 0, false); }));
    EXPECT_EQ("WSS", KivtWebSocketUtil::_get_protoname(true));
    EXPECT_EQ("WS", KivtWebSocketUtil::_get_protoname(false));
}

TEST(WebSocketUtil, StaticTimeOutsReachTheLayerOptions) {
    ws_testing::captureLog();
    kiv_testing::KivtWebSocketPair pair(false);
    int error = 0;
    ASSERT_EQ(0, KivtWebSocketUtil::_set_timeout(pair.client(), 30, 3, "for creating connection", &error));
    timeval t {};
    socklen_t length = sizeof(t);
    ASSERT_EQ(0, ws_getsockopt(pair.client(), WS_SO_SNDTIMEO, &t, &length));
    EXPECT_EQ(3, t.tv_sec);
    ASSERT_EQ(0, ws_getsockopt(pair.client(), WS_SO_RCVTIMEO, &t, &length));
    EXPECT_EQ(3, t.tv_sec);
    ASSERT_EQ(0, KivtWebSocketUtil::_set_short_recv_timeout(pair.client(), 0, 16, "for transfer"));
    ASSERT_EQ(0, ws_getsockopt(pair.client(), WS_SO_RCVTIMEO, &t, &length));
    EXPECT_EQ(500000, t.tv_usec);
    EXPECT_EQ(-1, KivtWebSocketUtil::_set_timeout(-1, 30, 3, "for creating connection", &error));
    EXPECT_NE(0, error);
    EXPECT_EQ(pair.port(), KivtWebSocketUtil::_get_peerport(pair.client()));
    EXPECT_EQ(pair.port(), KivtWebSocketUtil::_get_sockport(pair.serverSide()));
}

}  // namespace

// libwebsockets keeps its TLS state and error strings until the process ends.
extern "C" const char* __lsan_default_suppressions() { return "leak:libcrypto.so.3\nleak:libwebsockets.so.17\n"; }
