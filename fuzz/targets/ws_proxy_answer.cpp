// A proxy's answer to CONNECT: the head reader with its challenge, and the Digest challenge
// parse in its two passes (lengths, then the copies), the first input byte choosing which.

#include <libwebsockets.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "transport/websocket/ws_digest.h"
#include "transport/websocket/ws_proxy.h"

namespace {

void quiet(int, const char*) {}

void checkText(const QENPOSIX_auth_digest_text& text) {
    if (text.text != nullptr && std::strlen(text.text) > text.length) __builtin_trap();
}

void challenge(const char* text, size_t length) {
    QENPOSIX_auth_digest_challenge record;
    if (QENPOSIX_auth_digest_challenge_construct(&record) != 0) __builtin_trap();
    if (QENPOSIX_auth_digest_parse_challenge(text, length, &record, nullptr) >= 0 &&
        QENPOSIX_auth_digest_challenge_malloc(&record) == 0) {
        size_t consumed = 0;
        if (QENPOSIX_auth_digest_parse_challenge(text, length, &record, &consumed) == 0) {
            if (consumed > length) __builtin_trap();
            for (const auto* field : {&record.realm, &record.qop, &record.nonce, &record.opaque, &record.algorithm,
                                      &record.stale}) {
                checkText(*field);
            }
        }
    }
    QENPOSIX_auth_digest_challenge_destruct(&record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool silenced = (lws_set_log_level(LLL_ERR | LLL_WARN | LLL_NOTICE | LLL_USER, quiet), true);
    (void)silenced;
    if (size == 0) {
        return 0;
    }
    // Copies of exactly their length, so that a read past the end is seen.
    const size_t length = size - 1;
    const std::unique_ptr<char[]> text(new char[length]);
    std::memcpy(text.get(), data + 1, length);
    if (data[0] % 2 == 0) {
        ws_proxy_answer answer {};
        QENPOSIX_auth_digest_challenge_construct(&answer.challenge);
        if (ws_proxy_read_answer(text.get(), length, &answer) == 0) {
            if (strnlen(answer.realm, sizeof(answer.realm)) == sizeof(answer.realm)) __builtin_trap();
        }
        ws_proxy_answer_release(&answer);
    } else {
        challenge(text.get(), length);
    }
    return 0;
}
