#include "transport/websocket/ws_digest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "transport/websocket/ws_proxy.h"
#include "testing/transport/websocket/ws_test_support.h"

namespace {

std::string response(const char* qop, const char* nc, const char* cnonce, const char* algorithm = nullptr,
                     const char* opaque = nullptr) {
    size_t length = 0;
    if (QENPOSIX_auth_digest_make_response("Mufasa", "Circle Of Life", "testrealm@host.com", "GET",
                                           "/dir/index.html", qop, nc, cnonce, "dcd98b7102dd2f0e8b11d0f600bfb0c093",
                                           opaque, algorithm, nullptr, &length) != 1) {
        return "<measure failed>";
    }
    std::string out(length + 1, 'x');
    size_t size = out.size();
    if (QENPOSIX_auth_digest_make_response("Mufasa", "Circle Of Life", "testrealm@host.com", "GET",
                                           "/dir/index.html", qop, nc, cnonce, "dcd98b7102dd2f0e8b11d0f600bfb0c093",
                                           opaque, algorithm, out.data(), &size) != 0 ||
        size != length || out[length] != '\0') {
        return "<build failed>";
    }
    out.resize(length);
    return out;
}

TEST(Digest, WorkedExampleOfRfc2617AndTheFormWithoutQop) {
    const std::string withQop = response("auth", "00000001", "0a4f113b", nullptr, "5ccc069c403ebaf9f0171e9517f40e41");
    EXPECT_EQ(withQop,
              "username=\"Mufasa\", realm=\"testrealm@host.com\", nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", "
              "uri=\"/dir/index.html\", response=\"6629fae49393a05397450978507c4ef1\", qop=auth, nc=00000001, "
              "cnonce=\"0a4f113b\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");

    const std::string ha1 = ws_testing::md5Hex("Mufasa:testrealm@host.com:Circle Of Life");
    const std::string ha2 = ws_testing::md5Hex("GET:/dir/index.html");
    const std::string plain = ws_testing::md5Hex(ha1 + ":dcd98b7102dd2f0e8b11d0f600bfb0c093:" + ha2);
    const std::string noQop = response(nullptr, nullptr, nullptr);
    EXPECT_NE(noQop.find("response=\"" + plain + "\""), std::string::npos) << noQop;
    EXPECT_EQ(noQop.find("qop="), std::string::npos);
    EXPECT_EQ(noQop.find("nc="), std::string::npos);
    EXPECT_EQ(noQop.find("cnonce="), std::string::npos);

    const std::string sessHa1 =
        ws_testing::md5Hex(ha1 + ":dcd98b7102dd2f0e8b11d0f600bfb0c093:0a4f113b");
    const std::string sess = response("auth", "00000001", "0a4f113b", "MD5-sess");
    EXPECT_NE(sess.find(ws_testing::md5Hex(sessHa1 + ":dcd98b7102dd2f0e8b11d0f600bfb0c093:00000001:0a4f113b:auth:" +
                                           ha2)),
              std::string::npos);
    EXPECT_EQ(response("auth", "00000001", "0a4f113b", "SHA-256"), "<measure failed>");
    EXPECT_EQ(response("auth-int", "00000001", "0a4f113b"), "<measure failed>");
}

TEST(Digest, HexOfSixteenBytesNeedsAnEvenAndLargeEnoughDestination) {
    const uint8_t bytes[16] = {0x00, 0x01, 0xab, 0xff, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0xf0};
    char out[32];
    EXPECT_EQ(VUKAImpl_System_hex_bin2hex(bytes, 16, out, 32), 0);
    EXPECT_EQ(std::string(out, 32), "0001abff0405060708090a0b0c0d0ef0");
    EXPECT_EQ(VUKAImpl_System_hex_bin2hex(bytes, 16, out, 31), -1);
    EXPECT_EQ(VUKAImpl_System_hex_bin2hex(bytes, 16, out, 30), 1);
    EXPECT_EQ(VUKAImpl_System_hex_bin2hex(nullptr, 16, out, 32), -1);
}

TEST(Digest, ChallengesParseInTwoPasses) {
    struct Row {
        const char* text;
        const char* realm;
        const char* qop;
        const char* nonce;
        const char* opaque;
        const char* algorithm;
    };
    const Row rows[] = {
        {"realm=\"r\", qop=\"auth,auth-int\", nonce=\"n\", opaque=\"o\"", "r", "auth,auth-int", "n", "o", ""},
        {"  realm=r,qop=auth,   nonce=\"n 1\", algorithm=MD5-sess", "r", "auth", "n 1", "", "MD5-sess"},
        {"domain=\"/a /b\", realm=\"x\", nonce=\"y\" Basic realm=\"other\"", "x", "", "y", "", ""},
        {"REALM=\"R\", Nonce=\"N\", stale=false", "R", "", "N", "", ""},
    };
    for (const Row& row : rows) {
        QENPOSIX_auth_digest_challenge c;
        ASSERT_EQ(QENPOSIX_auth_digest_challenge_construct(&c), 0);
        const size_t n = std::strlen(row.text);
        EXPECT_EQ(QENPOSIX_auth_digest_parse_challenge(row.text, n, &c, nullptr), 1) << row.text;
        EXPECT_EQ(c.realm.length, std::strlen(row.realm)) << row.text;
        ASSERT_EQ(QENPOSIX_auth_digest_challenge_malloc(&c), 0);
        EXPECT_EQ(QENPOSIX_auth_digest_parse_challenge(row.text, n, &c, nullptr), 0) << row.text;
        auto text = [](const QENPOSIX_auth_digest_text& t) { return t.text != nullptr ? std::string(t.text) : ""; };
        EXPECT_EQ(text(c.realm), row.realm) << row.text;
        EXPECT_EQ(text(c.qop), row.qop) << row.text;
        EXPECT_EQ(text(c.nonce), row.nonce) << row.text;
        EXPECT_EQ(text(c.opaque), row.opaque) << row.text;
        EXPECT_EQ(text(c.algorithm), row.algorithm) << row.text;
        EXPECT_EQ(QENPOSIX_auth_digest_challenge_destruct(&c), 0);
    }
    QENPOSIX_auth_digest_challenge c;
    QENPOSIX_auth_digest_challenge_construct(&c);
    const char* open = "realm=\"never closed";
    EXPECT_EQ(QENPOSIX_auth_digest_parse_challenge(open, std::strlen(open), &c, nullptr), -1);
    QENPOSIX_auth_digest_challenge_destruct(&c);
}

TEST(Digest, AKeyRepeatedWithValuesOfOtherLengthsNeverWritesPastItsBuffer) {
    // The sizing pass ends on the last value ("1"); the second pass meets a longer one first.
    const char* text = "nonce=\"123456789\", nonce=, nonce=\"12345\", nonce=, nonce=\"1\"";
    QENPOSIX_auth_digest_challenge c;
    QENPOSIX_auth_digest_challenge_construct(&c);
    EXPECT_EQ(QENPOSIX_auth_digest_parse_challenge(text, std::strlen(text), &c, nullptr), 1);
    ASSERT_EQ(QENPOSIX_auth_digest_challenge_malloc(&c), 0);
    EXPECT_EQ(QENPOSIX_auth_digest_parse_challenge(text, std::strlen(text), &c, nullptr), 1);
    EXPECT_EQ(c.nonce.length, 9u);  // the room it needs is reported
    ASSERT_EQ(QENPOSIX_auth_digest_challenge_malloc(&c), 0);
    EXPECT_EQ(QENPOSIX_auth_digest_parse_challenge(text, std::strlen(text), &c, nullptr), 0);
    EXPECT_STREQ(c.nonce.text, "1");
    QENPOSIX_auth_digest_challenge_destruct(&c);

    ws_testing::captureLog();
    const std::string head = std::string("HTTP/1.1 407 x\r\nProxy-Authenticate: Digest realm=\"d\", ") + text + "\r\n\r\n";
    ws_proxy_answer a {};
    QENPOSIX_auth_digest_challenge_construct(&a.challenge);
    EXPECT_EQ(ws_proxy_read_answer(head.data(), head.size(), &a), -1);
    ws_proxy_answer_release(&a);
}

TEST(Digest, ProxyAnswersAreReadToTheirLineEnds) {
    ws_testing::captureLog();
    struct Row {
        const char* head;
        int result;
        unsigned status;
        int scheme;
        const char* realm;
    };
    const Row rows[] = {
        {"HTTP/1.1 200 Connection established\r\n\r\n", 0, 200, WS_PROXY_SCHEME_NONE, ""},
        {"HTTP/1.0 407 x\r\nProxy-Authenticate: Basic realm=\"kiv\"\r\n\r\n", 0, 407, WS_PROXY_SCHEME_BASIC, "kiv"},
        {"HTTP/1.1 407 x\r\nProxy-Authenticate: Basic\r\nX: realm=\"next line\"\r\n\r\n", 0, 407,
         WS_PROXY_SCHEME_BASIC, ""},
        {"HTTP/1.1 407 x\r\nProxy-Authenticate: Digest realm=\"d\", nonce=\"n\"\r\n\r\n", 0, 407,
         WS_PROXY_SCHEME_DIGEST, "d"},
        {"HTTP/1.1 407 x\r\nProxy-Authenticate: Digest realm=\"d\", nonce=\"n\", qop=\"auth-int\"\r\n\r\n", -1, 407,
         WS_PROXY_SCHEME_NONE, ""},
        {"HTTP/1.1 407 x\r\nProxy-Authenticate: Digest realm=\"open\r\n\r\n", -1, 407, WS_PROXY_SCHEME_NONE, ""},
        {"HTTP/1.1 407 x\r\nProxy-Authenticate: NTLM\r\n\r\n", -1, 407, WS_PROXY_SCHEME_NONE, ""},
        {"HTTP/1.1 407 x\r\n\r\n", 0, 407, WS_PROXY_SCHEME_NONE, ""},
        {"HTTP/2 200\r\n\r\n", -1, 0, WS_PROXY_SCHEME_NONE, ""},
        {"HTTP/1.1 20", -1, 0, WS_PROXY_SCHEME_NONE, ""},
    };
    for (const Row& row : rows) {
        ws_proxy_answer a {};
        QENPOSIX_auth_digest_challenge_construct(&a.challenge);
        EXPECT_EQ(ws_proxy_read_answer(row.head, std::strlen(row.head), &a), row.result) << row.head;
        if (row.result == 0) {
            EXPECT_EQ(a.status, row.status) << row.head;
            EXPECT_EQ(a.scheme, row.scheme) << row.head;
            EXPECT_STREQ(a.realm, row.realm) << row.head;
        }
        ws_proxy_answer_release(&a);
    }
    EXPECT_TRUE(ws_testing::logged("Unsupported qop type\n"));
}

}  // namespace
