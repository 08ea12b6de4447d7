/*
 * Reads the parameters of a Digest challenge into a record of text fields and computes the
 * matching response parameters with MD5. The record is filled in two passes: after construct, a
 * first parse finds no buffers and only measures, malloc gives each measured field its buffer, a
 * second parse copies the values, and destruct releases them. The response is built from three
 * chained hashes, HA1, HA2 and the response itself, which are then joined with the request's
 * values into one text. The parsing and text-building functions return 0 when done, 1 when a
 * buffer is too small and -1 on failure, while the MD5 functions return 1 for success and 0 for
 * failure.
 */
#include "transport/websocket/ws_digest.h"

#include <libwebsockets.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <strings.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace {

// Only blank and tab count; a line break is not skipped before a value.
bool isSpace(char c) { return c == ' ' || c == '\t'; }

// Null and empty both count as absent, so callers may pass either for an optional value.
bool hasText(const char* s) { return s != nullptr && s[0] != '\0'; }

// Each entry names a field of the challenge record in the order in which the parser tries them.
struct Key {
    const char* name;
    QENPOSIX_auth_digest_text QENPOSIX_auth_digest_challenge::*field;
};

// The names include the equals sign, so a match ends exactly where the value begins, and a key
// followed by a blank is not recognised.
const Key KEYS[] = {
    {"realm=", &QENPOSIX_auth_digest_challenge::realm},   {"qop=", &QENPOSIX_auth_digest_challenge::qop},
    {"nonce=", &QENPOSIX_auth_digest_challenge::nonce},   {"opaque=", &QENPOSIX_auth_digest_challenge::opaque},
    {"algorithm=", &QENPOSIX_auth_digest_challenge::algorithm},
    {"stale=", &QENPOSIX_auth_digest_challenge::stale},
};

// One of these words, in this exact case, marks the start of another challenge in the same text
// and ends the parse.
const char* const SCHEMES[] = {"Basic", "Digest", "NTLM", "Negotiate"};

// Lets the record be walked as an array. This relies on realm being the first of six text fields
// that lie next to each other; reordering or adding members means changing this and FIELD_COUNT
// together.
QENPOSIX_auth_digest_text* fieldsOf(QENPOSIX_auth_digest_challenge* record) { return &record->realm; }

constexpr size_t FIELD_COUNT = 6;

// hex(MD5(text)) into 33 characters, terminated.
int md5Hex(const std::string& text, char* destination, size_t length) {
    uint8_t digest[16];
    if (destination == nullptr || length < 33) {
        return -1;
    }
    if (VUKAImpl_Security_md5_generate(reinterpret_cast<const uint8_t*>(text.data()), text.size(), digest,
                                       sizeof(digest)) != 1) {
        return -1;
    }
    // The conversion below writes just the 32 digits, so the terminator is set here.
    destination[32] = '\0';
    return VUKAImpl_System_hex_bin2hex(digest, sizeof(digest), destination, 32) == 0 ? 0 : -1;
}

// Clears a string that held key material before it goes.
void wipe(std::string& s) {
    if (!s.empty()) {
        // Unlike a plain memset, this call is not dropped by the optimiser when the string is
        // about to go.
        OPENSSL_cleanse(s.data(), s.size());
    }
    s.clear();
}

}  // namespace

extern "C" {

// Must run before any other use of a record: malloc and destruct free whatever the text pointers
// hold.
int QENPOSIX_auth_digest_challenge_construct(QENPOSIX_auth_digest_challenge* record) {
    if (record == nullptr) {
        return -1;
    }
    QENPOSIX_auth_digest_text* fields = fieldsOf(record);
    for (size_t i = 0; i < FIELD_COUNT; ++i) {
        fields[i].text = nullptr;
        fields[i].length = 0;
    }
    return 0;
}

// Turns measured lengths into zeroed buffers. Fields of length 0 are skipped, so an absent or
// empty parameter keeps the pointer it had, null after construct.
int QENPOSIX_auth_digest_challenge_malloc(QENPOSIX_auth_digest_challenge* record) {
    if (record == nullptr) {
        return -1;
    }
    QENPOSIX_auth_digest_text* fields = fieldsOf(record);
    for (size_t i = 0; i < FIELD_COUNT; ++i) {
        if (fields[i].length == 0) {
            continue;
        }
        std::free(fields[i].text);
        // One character more than the length, because the value parser writes a terminator behind
        // a value that fills the whole length.
        fields[i].text = static_cast<char*>(std::calloc(fields[i].length + 1, 1));
        if (fields[i].text == nullptr) {
            // Buffers made so far stay in the record, so destruct is still needed after a failure.
            return -1;
        }
    }
    return 0;
}

// Leaves the record as construct does, so it can be destructed twice or used again.
int QENPOSIX_auth_digest_challenge_destruct(QENPOSIX_auth_digest_challenge* record) {
    if (record == nullptr) {
        return -1;
    }
    QENPOSIX_auth_digest_text* fields = fieldsOf(record);
    for (size_t i = 0; i < FIELD_COUNT; ++i) {
        std::free(fields[i].text);
        fields[i].text = nullptr;
        fields[i].length = 0;
    }
    return 0;
}

// Reads one value, quoted or bare, and the comma after it. On entry *destination_length is the
// room without the terminator, on return the value's length. For "abc", with its quotes and comma
// the length is 3 and *consumed is 6; for a bare auth, they are 4 and 5.
int QENPOSIX_auth_digest_parse_challenge_parse_value(const char* text, size_t length, char* destination,
                                                     size_t* destination_length, size_t* consumed) {
    if (text == nullptr || destination_length == nullptr || consumed == nullptr) {
        return -1;
    }
    size_t i = 0;
    while (i < length && isSpace(text[i])) {
        ++i;
    }
    if (i >= length || text[i] == '\0') {
        *destination_length = 0;
        *consumed = i;
        return 0;
    }
    size_t begin = 0;
    size_t end = 0;
    if (text[i] == '"') {
        begin = i + 1;
        end = begin;
        while (end < length && text[end] != '"' && text[end] != '\0') {
            ++end;
        }
        // A quoted value must be closed within the text; otherwise the call fails and leaves
        // *consumed unset.
        if (end >= length || text[end] != '"') {
            lwsl_notice("VUKA[F000]:Unexpected null-termination in parsing an input was found.\n");
            return -1;
        }
        i = end + 1;
        // Whatever stands between the closing quote and the next comma is passed over.
        while (i < length && text[i] != '\0' && text[i] != ',') {
            ++i;
        }
        if (i < length && text[i] == ',') {
            ++i;
        }
    } else {
        begin = i;
        end = i;
        while (end < length && text[end] != ',' && text[end] != '\0') {
            ++end;
        }
        i = end;
        if (i < length && text[i] == ',') {
            ++i;
        }
    }
    *consumed = i;
    const size_t valueLength = end - begin;
    if (valueLength == 0) {
        *destination_length = 0;
        return 0;
    }
    // Too little room is no failure: *consumed is already set, so the caller can note the length
    // and go on behind the value.
    if (destination == nullptr || *destination_length < valueLength) {
        *destination_length = valueLength;
        return 1;
    }
    std::memcpy(destination, text + begin, valueLength);
    destination[valueLength] = '\0';
    *destination_length = valueLength;
    return 0;
}

// Scans for known keys in any order and without regard to case. The text must start behind the
// scheme word: a leading Digest would itself be taken for the next challenge and end the parse at
// once. *consumed then points at the word that stopped it, from where a caller can go on.
int QENPOSIX_auth_digest_parse_challenge(const char* text, size_t length, QENPOSIX_auth_digest_challenge* record,
                                         size_t* consumed) {
    if (text == nullptr || record == nullptr) {
        return -1;
    }
    // What each field's buffer holds, fixed for the pass: a value too long for it raises the
    // length reported, never the room a later value of the same key may be copied into.
    size_t capacity[std::size(KEYS)];
    for (size_t k = 0; k < std::size(KEYS); ++k) {
        const QENPOSIX_auth_digest_text& field = record->*KEYS[k].field;
        // A length without a buffer is only a measurement, so it gives no room.
        capacity[k] = field.text != nullptr ? static_cast<size_t>(field.length) : 0;
    }
    int result = 0;
    size_t pos = 0;
    while (pos < length && isSpace(text[pos])) {
        ++pos;
    }
    while (pos < length) {
        const size_t remaining = length - pos;
        bool matched = false;
        for (size_t k = 0; k < std::size(KEYS); ++k) {
            const Key& key = KEYS[k];
            const size_t keyLength = std::strlen(key.name);
            if (remaining < keyLength || strncasecmp(text + pos, key.name, keyLength) != 0) {
                continue;
            }
            QENPOSIX_auth_digest_text& field = record->*key.field;
            // A copy, since the call replaces the room with the value's length.
            size_t destinationLength = capacity[k];
            size_t used = 0;
            const int r = QENPOSIX_auth_digest_parse_challenge_parse_value(
                text + pos + keyLength, remaining - keyLength, field.text, &destinationLength, &used);
            if (r < 0) {
                return -1;
            }
            if (r == 1) {
                result = 1;
                // Keeps the longest length seen: two realms of 5 and 9 characters leave 9, so one
                // buffer fits either.
                if (destinationLength > field.length) {
                    field.length = destinationLength;
                }
            } else if (field.text == nullptr) {
                // Without a buffer, a result of 0 can only mean an empty value. Length 0 then
                // makes malloc pass the field over.
                field.length = destinationLength;
            }
            used += keyLength;
            if (remaining < used) {
                lwsl_notice("VUKA[F001]:Unexpected length of shifting bytes in result was found (expected=%zu, "
                            "actual=%zu).\n",
                            remaining, used);
                return -1;
            }
            pos += used;
            matched = true;
            break;
        }
        if (matched) {
            continue;
        }
        if (text[pos] == '\0') {
            break;
        }
        bool nextChallenge = false;
        for (const char* scheme : SCHEMES) {
            const size_t n = std::strlen(scheme);
            if (remaining >= n && std::strncmp(text + pos, scheme, n) == 0) {
                nextChallenge = true;
                break;
            }
        }
        if (nextChallenge) {
            break;
        }
        // Separators and parameters without an entry in KEYS are stepped over one character at a
        // time.
        ++pos;
    }
    if (consumed != nullptr) {
        *consumed = pos;
    }
    return result;
}

// Hashes user:realm:password. For MD5-sess, the 32 hex digits of that hash are joined with nonce
// and cnonce and hashed again. A null or empty algorithm means MD5; any other name, such as
// SHA-256, is refused.
int QENPOSIX_auth_digest_make_response_HA1(const char* user, const char* password, const char* realm,
                                           const char* cnonce, const char* nonce, const char* algorithm,
                                           char* destination, size_t length) {
    if (user == nullptr || password == nullptr) {
        return -1;
    }
    const bool sess = algorithm != nullptr && strcasecmp(algorithm, "MD5-sess") == 0;
    if (hasText(algorithm) && !sess && strcasecmp(algorithm, "MD5") != 0) {
        return -1;
    }
    std::string a1 = std::string(user) + ":" + (realm != nullptr ? realm : "") + ":" + password;
    int r = md5Hex(a1, destination, length);
    wipe(a1);
    if (r != 0 || !sess) {
        return r;
    }
    // Copies the first hash out of destination before the second one overwrites it.
    std::string session = std::string(destination, 32) + ":" + (nonce != nullptr ? nonce : "") + ":" +
                          (cnonce != nullptr ? cnonce : "");
    r = md5Hex(session, destination, length);
    wipe(session);
    return r;
}

int QENPOSIX_auth_digest_make_response_HA2(const char* method, const char* uri, const char* qop,
                                           char* destination, size_t length) {
    // The whole string must be auth or be absent. A list offered by a server, such as
    // auth,auth-int, is refused, so the caller has to choose first.
    if (hasText(qop) && strcasecmp(qop, "auth") != 0) {
        return -1;
    }
    const std::string a2 = std::string(method != nullptr ? method : "") + ":" + (uri != nullptr ? uri : "");
    return md5Hex(a2, destination, length);
}

int QENPOSIX_auth_digest_make_response_Response(const char* ha1, const char* ha2, const char* qop, const char* nc,
                                                const char* cnonce, const char* nonce, char* destination,
                                                size_t length) {
    if (ha1 == nullptr || ha2 == nullptr) {
        return -1;
    }
    std::string text = std::string(ha1) + ":" + (nonce != nullptr ? nonce : "") + ":";
    // With a qop the hashed text is ha1:nonce:nc:cnonce:qop:ha2, without one just ha1:nonce:ha2.
    // The nc, cnonce and qop used here must be the ones sent, or the server computes a different
    // hash.
    if (hasText(qop)) {
        text += std::string(nc != nullptr ? nc : "") + ":" + (cnonce != nullptr ? cnonce : "") + ":" + qop + ":";
    }
    text += ha2;
    const int r = md5Hex(text, destination, length);
    wipe(text);
    return r;
}

int QENPOSIX_auth_digest_make_response(const char* user, const char* password, const char* realm,
                                       const char* method, const char* uri, const char* qop, const char* nc,
                                       const char* cnonce, const char* nonce, const char* opaque,
                                       const char* algorithm, char* destination, size_t* length) {
    if (user == nullptr || password == nullptr || length == nullptr) {
        return -1;
    }
    char ha1[33];
    char ha2[33];
    char response[33];
    int r = QENPOSIX_auth_digest_make_response_HA1(user, password, realm, cnonce, nonce, algorithm, ha1,
                                                   sizeof(ha1));
    if (r == 0) {
        r = QENPOSIX_auth_digest_make_response_HA2(method, uri, qop, ha2, sizeof(ha2));
    }
    if (r == 0) {
        r = QENPOSIX_auth_digest_make_response_Response(ha1, ha2, qop, nc, cnonce, nonce, response,
                                                        sizeof(response));
    }
    // HA1 stands in for the password within its realm, so it is cleared before the result is
    // checked, on failure too.
    OPENSSL_cleanse(ha1, sizeof(ha1));
    if (r != 0) {
        return -1;
    }
    std::string text;
    auto part = [&text](const char* name, const char* value, bool quoted) {
        // A null value drops the parameter, while an empty one is written as a pair of quotes. For
        // qop, nc and cnonce, empty is turned into null below, so they are dropped as well.
        if (value == nullptr) {
            return;
        }
        if (!text.empty()) {
            text += ", ";
        }
        text += name;
        text += quoted ? "\"" : "";
        text += value;
        text += quoted ? "\"" : "";
    };
    part("username=", user, true);
    part("realm=", realm, true);
    part("nonce=", nonce, true);
    part("uri=", uri, true);
    part("response=", response, true);
    part("qop=", hasText(qop) ? qop : nullptr, false);
    part("nc=", hasText(nc) ? nc : nullptr, false);
    part("cnonce=", hasText(cnonce) ? cnonce : nullptr, true);
    part("opaque=", opaque, true);
    // The text is terminated, so the buffer needs one character more than the text.
    if (destination == nullptr || *length < text.size() + 1) {
        *length = text.size();
        // The reported length leaves out the terminator: after 200, a retry must offer 201, since
        // offering 200 ends here again.
        return 1;
    }
    // Clearing the whole buffer also terminates the text.
    std::memset(destination, 0, *length);
    std::memcpy(destination, text.data(), text.size());
    *length = text.size();
    return 0;
}

// Monotonic time, fit for measuring intervals but not a date. 2 s and 3500 ns give 2000003.
uint64_t QENPOSIX_auth_get_usec_time(void) {
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint64_t>(t.tv_sec) * 1000000ULL + static_cast<uint64_t>(t.tv_nsec) / 1000ULL;
}

// Writes two lower-case digits per byte, high half first, so 0xA5 becomes a5. An odd length is
// refused; one that is too short gives 1 and a zeroed destination. A terminator is left only if
// length exceeds twice the count.
int VUKAImpl_System_hex_bin2hex(const uint8_t* bytes, size_t count, char* destination, size_t length) {
    if (bytes == nullptr || destination == nullptr || (length % 2) != 0) {
        return -1;
    }
    std::memset(destination, 0, length);
    if (length < 2 * count) {
        return 1;
    }
    static const char DIGITS[] = "0123456789abcdef";
    for (size_t i = 0; i < count; ++i) {
        destination[2 * i] = DIGITS[bytes[i] >> 4];
        destination[2 * i + 1] = DIGITS[bytes[i] & 0x0F];
    }
    return 0;
}

// On success the context owns an OpenSSL state that md5_final releases, so each successful init
// needs its final.
int VUKAImpl_Security_md5_init(VUKAImpl_Security_md5_context* context) {
    if (context == nullptr) {
        return 0;
    }
    EVP_MD_CTX* state = EVP_MD_CTX_new();
    if (state == nullptr || EVP_DigestInit_ex(state, EVP_md5(), nullptr) != 1) {
        EVP_MD_CTX_free(state);
        // A null state makes later update and final calls return 0.
        context->state = nullptr;
        return 0;
    }
    context->state = state;
    return 1;
}

int VUKAImpl_Security_md5_update(VUKAImpl_Security_md5_context* context, const uint8_t* bytes, uint32_t count) {
    if (context == nullptr || context->state == nullptr || (bytes == nullptr && count != 0)) {
        return 0;
    }
    return EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context->state), bytes, count) == 1 ? 1 : 0;
}

// Takes exactly one 64-byte MD5 block and feeds it through update, so it may be mixed with updates
// of other sizes.
int VUKAImpl_Security_md5_process_block(VUKAImpl_Security_md5_context* context, const uint8_t* block,
                                        size_t length) {
    if (length != 64) {
        return 0;
    }
    return VUKAImpl_Security_md5_update(context, block, 64);
}

int VUKAImpl_Security_md5_final(VUKAImpl_Security_md5_context* context, uint8_t* output, size_t length) {
    // A refusal here, for instance for a length other than 16, does not release the state; final
    // has to be called again.
    if (context == nullptr || context->state == nullptr || output == nullptr || length != 16) {
        return 0;
    }
    EVP_MD_CTX* state = static_cast<EVP_MD_CTX*>(context->state);
    unsigned int n = 0;
    const int r = EVP_DigestFinal_ex(state, output, &n);
    // Released even if the digest failed, and the pointer is cleared so that a second final is
    // refused instead of freeing twice.
    EVP_MD_CTX_free(state);
    context->state = nullptr;
    return r == 1 && n == 16 ? 1 : 0;
}

// Hashes in one call without a context, so nothing has to be released. Null bytes are accepted
// only with a count of 0.
int VUKAImpl_Security_md5_generate(const uint8_t* bytes, size_t count, uint8_t* output, size_t length) {
    if ((bytes == nullptr && count != 0) || output == nullptr || length != 16) {
        return 0;
    }
    unsigned int n = 0;
    return EVP_Digest(bytes, count, output, &n, EVP_md5(), nullptr) == 1 && n == 16 ? 1 : 0;
}

}  // extern "C"
