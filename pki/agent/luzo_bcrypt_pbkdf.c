/* The block function is OpenSSL's Blowfish (BF_encrypt, deprecated in OpenSSL 3 but still
 * the only way to run Blowfish on a key schedule of our own). */
#define OPENSSL_SUPPRESS_DEPRECATED

#include "pki/agent/luzo_bcrypt_pbkdf.h"

#include <errno.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include <openssl/blowfish.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#define BCRYPT_WORDS 8
#define BCRYPT_HASHSIZE (BCRYPT_WORDS * 4)
#define BF_STATE_WORDS (BF_ROUNDS + 2 + 4 * 256)

/* Blowfish starts from the fraction of pi in hexadecimal: P-array first, then the four
 * S-boxes. OpenSSL keeps its copy private, so it is computed once here with Machin's
 * formula in fixed point (pi = 16 atan(1/5) - 4 atan(1/239)). */
static BF_LONG initial_state[BF_STATE_WORDS];
static int initial_state_ok;
static pthread_once_t initial_state_once = PTHREAD_ONCE_INIT;

#define PI_FRACTION_BITS (BF_STATE_WORDS * 32)
#define PI_GUARD_BITS 64
#define PI_SCALE_BITS (PI_FRACTION_BITS + PI_GUARD_BITS)

/* sum += sign * factor * atan(1/x) * 2^PI_SCALE_BITS */
static int add_arctan(BIGNUM* sum, BN_ULONG x, BN_ULONG factor, int negative)
{
    BIGNUM* power = BN_new();
    BIGNUM* term = BN_new();
    int ok = 0;
    if (power == NULL || term == NULL || !BN_set_word(power, 1) || !BN_lshift(power, power, PI_SCALE_BITS) ||
        !BN_mul_word(power, factor) || BN_div_word(power, x) == (BN_ULONG)-1) {
        goto done;
    }
    for (BN_ULONG k = 0; !BN_is_zero(power); ++k) {
        if (!BN_copy(term, power) || BN_div_word(term, 2 * k + 1) == (BN_ULONG)-1) {
            goto done;
        }
        int subtract = (int)(k & 1) ^ negative;
        if (!(subtract ? BN_sub(sum, sum, term) : BN_add(sum, sum, term))) {
            goto done;
        }
        if (BN_div_word(power, x * x) == (BN_ULONG)-1) {
            goto done;
        }
    }
    ok = 1;
done:
    BN_free(power);
    BN_free(term);
    return ok;
}

static void compute_initial_state(void)
{
    unsigned char bytes[PI_FRACTION_BITS / 8];
    BIGNUM* pi = BN_new();
    if (pi == NULL) {
        return;
    }
    if (add_arctan(pi, 5, 16, 0) && add_arctan(pi, 239, 4, 1) && BN_rshift(pi, pi, PI_GUARD_BITS) &&
        BN_mask_bits(pi, PI_FRACTION_BITS) && BN_bn2binpad(pi, bytes, sizeof bytes) == (int)sizeof bytes) {
        for (size_t i = 0; i < BF_STATE_WORDS; ++i) {
            const unsigned char* p = bytes + 4 * i;
            initial_state[i] = ((BF_LONG)p[0] << 24) | ((BF_LONG)p[1] << 16) | ((BF_LONG)p[2] << 8) | p[3];
        }
        /* The first words are known: a wrong computation must never key anything. */
        initial_state_ok = initial_state[0] == 0x243F6A88u && initial_state[1] == 0x85A308D3u &&
                           initial_state[BF_ROUNDS + 2] == 0xD1310BA6u;
    }
    BN_free(pi);
}

static void load_initial_state(BF_KEY* state)
{
    memcpy(state->P, initial_state, sizeof state->P);
    memcpy(state->S, initial_state + BF_ROUNDS + 2, sizeof state->S);
}

/* The next 32-bit word of data read cyclically, most significant byte first. */
static BF_LONG stream_to_word(const uint8_t* data, size_t length, size_t* position)
{
    BF_LONG word = 0;
    for (int i = 0; i < 4; ++i) {
        if (*position >= length) {
            *position = 0;
        }
        word = (word << 8) | data[*position];
        ++*position;
    }
    return word;
}

/* The eksblowfish key schedule: the key goes into the P-array, then every P and S entry is
 * replaced by the chained encryption, mixing in the data words when data is given. */
static void expand_state(BF_KEY* state, const uint8_t* data, size_t dataLength, const uint8_t* key, size_t keyLength)
{
    size_t position = 0;
    for (int i = 0; i < BF_ROUNDS + 2; ++i) {
        state->P[i] ^= stream_to_word(key, keyLength, &position);
    }
    position = 0;
    BF_LONG block[2] = {0, 0};
    for (int i = 0; i < BF_ROUNDS + 2; i += 2) {
        if (data != NULL) {
            block[0] ^= stream_to_word(data, dataLength, &position);
            block[1] ^= stream_to_word(data, dataLength, &position);
        }
        BF_encrypt(block, state);
        state->P[i] = block[0];
        state->P[i + 1] = block[1];
    }
    for (int i = 0; i < 4 * 256; i += 2) {
        if (data != NULL) {
            block[0] ^= stream_to_word(data, dataLength, &position);
            block[1] ^= stream_to_word(data, dataLength, &position);
        }
        BF_encrypt(block, state);
        state->S[i] = block[0];
        state->S[i + 1] = block[1];
    }
    OPENSSL_cleanse(block, sizeof block);
}

static void bcrypt_hash(BF_KEY* state, const uint8_t sha2pass[SHA512_DIGEST_LENGTH],
                        const uint8_t sha2salt[SHA512_DIGEST_LENGTH], uint8_t out[BCRYPT_HASHSIZE])
{
    static const char ciphertext[BCRYPT_HASHSIZE + 1] = "OxychromaticBlowfishSwatDynamite";
    BF_LONG cdata[BCRYPT_WORDS];

    load_initial_state(state);
    expand_state(state, sha2salt, SHA512_DIGEST_LENGTH, sha2pass, SHA512_DIGEST_LENGTH);
    for (int i = 0; i < 64; ++i) {
        expand_state(state, NULL, 0, sha2salt, SHA512_DIGEST_LENGTH);
        expand_state(state, NULL, 0, sha2pass, SHA512_DIGEST_LENGTH);
    }
    size_t position = 0;
    for (int i = 0; i < BCRYPT_WORDS; ++i) {
        cdata[i] = stream_to_word((const uint8_t*)ciphertext, BCRYPT_HASHSIZE, &position);
    }
    for (int i = 0; i < 64; ++i) {
        for (int j = 0; j < BCRYPT_WORDS; j += 2) {
            BF_encrypt(&cdata[j], state);
        }
    }
    /* The words leave least significant byte first. */
    for (int i = 0; i < BCRYPT_WORDS; ++i) {
        out[4 * i + 3] = (uint8_t)((cdata[i] >> 24) & 0xff);
        out[4 * i + 2] = (uint8_t)((cdata[i] >> 16) & 0xff);
        out[4 * i + 1] = (uint8_t)((cdata[i] >> 8) & 0xff);
        out[4 * i + 0] = (uint8_t)(cdata[i] & 0xff);
    }
    OPENSSL_cleanse(cdata, sizeof cdata);
}

static int sha512(const void* data1, size_t length1, const void* data2, size_t length2,
                  uint8_t out[SHA512_DIGEST_LENGTH])
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned int n = 0;
    int ok = ctx != NULL && EVP_DigestInit_ex(ctx, EVP_sha512(), NULL) == 1 &&
             EVP_DigestUpdate(ctx, data1, length1) == 1 &&
             (length2 == 0 || EVP_DigestUpdate(ctx, data2, length2) == 1) && EVP_DigestFinal_ex(ctx, out, &n) == 1 &&
             n == SHA512_DIGEST_LENGTH;
    EVP_MD_CTX_free(ctx);
    return ok;
}

int Luzo_bcrypt_pbkdf(const char* passphrase, size_t passphraseLength, const uint8_t* salt, size_t saltLength,
                      uint8_t* key, size_t keyLength, unsigned int rounds)
{
    if ((passphrase == NULL && passphraseLength != 0) || salt == NULL || saltLength == 0 ||
        saltLength > ((size_t)1 << 20) || key == NULL || keyLength == 0 || keyLength > 1024 || rounds < 1) {
        errno = EINVAL;
        return -1;
    }
    if (pthread_once(&initial_state_once, compute_initial_state) != 0 || !initial_state_ok) {
        errno = ENOMEM;
        return -1;
    }

    const size_t stride = (keyLength + BCRYPT_HASHSIZE - 1) / BCRYPT_HASHSIZE;
    size_t amount = (keyLength + stride - 1) / stride;
    const size_t total = keyLength;
    uint8_t sha2pass[SHA512_DIGEST_LENGTH];
    uint8_t sha2salt[SHA512_DIGEST_LENGTH];
    uint8_t tmpout[BCRYPT_HASHSIZE];
    uint8_t out[BCRYPT_HASHSIZE];
    uint8_t count_bytes[4];
    int result = -1;

    BF_KEY* state = (BF_KEY*)OPENSSL_malloc(sizeof *state);
    if (state == NULL) {
        errno = ENOMEM;
        return -1;
    }
    if (!sha512(passphrase != NULL ? passphrase : "", passphraseLength, NULL, 0, sha2pass)) {
        errno = ENOMEM;
        goto done;
    }
    for (uint32_t count = 1; keyLength > 0; ++count) {
        count_bytes[0] = (uint8_t)(count >> 24);
        count_bytes[1] = (uint8_t)(count >> 16);
        count_bytes[2] = (uint8_t)(count >> 8);
        count_bytes[3] = (uint8_t)count;
        if (!sha512(salt, saltLength, count_bytes, sizeof count_bytes, sha2salt)) {
            errno = ENOMEM;
            goto done;
        }
        bcrypt_hash(state, sha2pass, sha2salt, tmpout);
        memcpy(out, tmpout, sizeof out);
        for (unsigned int r = 1; r < rounds; ++r) {
            if (!sha512(tmpout, sizeof tmpout, NULL, 0, sha2salt)) {
                errno = ENOMEM;
                goto done;
            }
            bcrypt_hash(state, sha2pass, sha2salt, tmpout);
            for (size_t j = 0; j < sizeof out; ++j) {
                out[j] ^= tmpout[j];
            }
        }
        /* The output bytes are spread over the key with the stride, so every block of the
         * key depends on every round. */
        if (amount > keyLength) {
            amount = keyLength;
        }
        size_t i = 0;
        for (; i < amount; ++i) {
            size_t dest = i * stride + (count - 1);
            if (dest >= total) {
                break;
            }
            key[dest] = out[i];
        }
        keyLength -= i;
    }
    result = 0;
done:
    OPENSSL_cleanse(state, sizeof *state);
    OPENSSL_free(state);
    OPENSSL_cleanse(sha2pass, sizeof sha2pass);
    OPENSSL_cleanse(sha2salt, sizeof sha2salt);
    OPENSSL_cleanse(tmpout, sizeof tmpout);
    OPENSSL_cleanse(out, sizeof out);
    return result;
}
