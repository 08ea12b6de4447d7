#ifndef KIV_TRANSPORT_WEBSOCKET_WS_DIGEST_H
#define KIV_TRANSPORT_WEBSOCKET_WS_DIGEST_H
/*
 * HTTP Digest authentication towards a proxy (MD5, MD5-sess; qop "auth" or none). Functions return 0 on
 * success, 1 when an output is absent or too small (the needed length is reported) and -1 on failure.
 */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct QENPOSIX_auth_digest_text {
    char* text;
    uint64_t length;
} QENPOSIX_auth_digest_text;

typedef struct QENPOSIX_auth_digest_challenge {
    QENPOSIX_auth_digest_text realm;
    QENPOSIX_auth_digest_text qop;
    QENPOSIX_auth_digest_text nonce;
    QENPOSIX_auth_digest_text opaque;
    QENPOSIX_auth_digest_text algorithm;
    QENPOSIX_auth_digest_text stale;
} QENPOSIX_auth_digest_challenge;

int QENPOSIX_auth_digest_challenge_construct(QENPOSIX_auth_digest_challenge* record);
int QENPOSIX_auth_digest_challenge_malloc(QENPOSIX_auth_digest_challenge* record);
int QENPOSIX_auth_digest_challenge_destruct(QENPOSIX_auth_digest_challenge* record);
int QENPOSIX_auth_digest_parse_challenge(const char* text, size_t length, QENPOSIX_auth_digest_challenge* record,
                                         size_t* consumed);
int QENPOSIX_auth_digest_parse_challenge_parse_value(const char* text, size_t length, char* destination,
                                                     size_t* destination_length, size_t* consumed);
int QENPOSIX_auth_digest_make_response(const char* user, const char* password, const char* realm,
                                       const char* method, const char* uri, const char* qop, const char* nc,
                                       const char* cnonce, const char* nonce, const char* opaque,
                                       const char* algorithm, char* destination, size_t* length);
int QENPOSIX_auth_digest_make_response_HA1(const char* user, const char* password, const char* realm,
                                           const char* cnonce, const char* nonce, const char* algorithm,
                                           char* destination, size_t length);
int QENPOSIX_auth_digest_make_response_HA2(const char* method, const char* uri, const char* qop,
                                           char* destination, size_t length);
int QENPOSIX_auth_digest_make_response_Response(const char* ha1, const char* ha2, const char* qop, const char* nc,
                                                const char* cnonce, const char* nonce, char* destination,
                                                size_t length);
uint64_t QENPOSIX_auth_get_usec_time(void);

int VUKAImpl_System_hex_bin2hex(const uint8_t* bytes, size_t count, char* destination, size_t length);

/* MD5 through OpenSSL; the context holds the library's digest state. */
typedef struct VUKAImpl_Security_md5_context {
    void* state;
} VUKAImpl_Security_md5_context;

int VUKAImpl_Security_md5_init(VUKAImpl_Security_md5_context* context);
int VUKAImpl_Security_md5_update(VUKAImpl_Security_md5_context* context, const uint8_t* bytes, uint32_t count);
int VUKAImpl_Security_md5_final(VUKAImpl_Security_md5_context* context, uint8_t* output, size_t length);
int VUKAImpl_Security_md5_process_block(VUKAImpl_Security_md5_context* context, const uint8_t* block,
                                        size_t length);
int VUKAImpl_Security_md5_generate(const uint8_t* bytes, size_t count, uint8_t* output, size_t length);

#ifdef __cplusplus
}
#endif

#endif
