/*
 * Turns OpenSSH key texts into private keys or public key blobs. For a private key the text passes
 * through bodyOf (base64 to bytes), containerOf (bytes to fields) and decrypt (private section to
 * plain bytes), and privateKey then reads the key fields in their fixed order. The public key
 * methods do not decrypt anything: they build a key from the blob and encode it again, so callers
 * get the codec's own form of it. The CIPHERS table drives field parsing, key derivation,
 * decryption and the padding limit alike.
 */
#include "pki/luzo_openssh_key_reader.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <new>

#include "crypto/security/security_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "pki/agent/luzo_bcrypt_pbkdf.h"

namespace luzo::security::_pki {

using ::luzo::_rt::LuzoStdException;
using ::luzo::security::LuzoInvalidKeySpecException;

namespace {

constexpr const char* CLAZZ = LuzoOpenSSHKeyReader::CLAZZ;
const char MAGIC[] = "openssh-key-v1";  // followed by its zero byte in the key
// The bcrypt rounds are the file's, so they are capped before any is run: at most 512 rounds for
// each 32 bytes of key and IV derived, about 2 s of one processor here (ssh-keygen's default
// aes256-ctr takes 48 bytes, so up to 256 rounds: "-a 256"). ssh-keygen makes 16 by default.
constexpr uint64_t BCRYPT_WORK_CAP = 512;
constexpr size_t BCRYPT_BLOCK = 32;

// Callers pass their own __LINE__, so the exception points at the check that failed and not at
// this helper. The thread's OpenSSL error queue is emptied first, so that errors left by a failed
// call are not taken for those of a later one.
[[noreturn]] void refuse(int32_t line, const char* message) {
    ERR_clear_error();
    throw LuzoInvalidKeySpecException(CLAZZ, line, message);
}

struct CipherInfo {
    // Compared exactly, letter case included, with the cipher name in the key text.
    const char* name;
    const char* evpName;  // null for "none"
    size_t keyLength;
    size_t ivLength;
    // Used twice: the encrypted section must be a multiple of it, and the padding after the key
    // must be shorter than it. It applies to \"none\" and to the counter modes as well.
    size_t blockSize;
    // Zero for ciphers without authentication; otherwise the number of raw bytes containerOf reads
    // after the encrypted section.
    size_t tagLength;
};

const CipherInfo CIPHERS[] = {
    {"none", nullptr, 0, 0, 8, 0},
    {"aes128-ctr", "AES-128-CTR", 16, 16, 16, 0},
    {"aes192-ctr", "AES-192-CTR", 24, 16, 16, 0},
    {"aes256-ctr", "AES-256-CTR", 32, 16, 16, 0},
    {"aes128-cbc", "AES-128-CBC", 16, 16, 16, 0},
    {"aes192-cbc", "AES-192-CBC", 24, 16, 16, 0},
    {"aes256-cbc", "AES-256-CBC", 32, 16, 16, 0},
    {"aes256-gcm@openssh.com", "AES-256-GCM", 32, 12, 16, 16},
};

// The decoded body of the PEM block (its first and last lines are the block's frame).
LuzoWipedBytes bodyOf(const std::string& text) {
    std::vector<std::string> lines = LuzoSSHKeyCodec::linesOf(text);
    if (lines.size() < 2) {
        refuse(__LINE__, "The key text is incomplete.");
    }
    std::string body;
    try {
        for (size_t i = 1; i + 1 < lines.size(); ++i) {
            body.append(lines[i]);
        }
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    for (std::string& line : lines) {
        // The lines and the joined body hold the private key in base64, and for cipher \"none\"
        // that is the key in clear, so both are overwritten once used.
        OPENSSL_cleanse(line.data(), line.size());
    }
    LuzoWipedBytes bytes = LuzoSSHKeyCodec::decodeBase64(body, CLAZZ);
    OPENSSL_cleanse(body.data(), body.size());
    return bytes;
}

struct Container {
    std::string cipher;
    std::string kdf;
    LuzoWipedBytes kdfOptions;
    LuzoWipedBytes publicBlob;
    // Still the private section in clear when the cipher is \"none\".
    LuzoWipedBytes encrypted;
    // Empty unless the cipher's table row has a tagLength.
    LuzoWipedBytes tag;
};

Container containerOf(const LuzoWipedBytes& body) {
    // sizeof MAGIC counts the closing zero byte, so 15 bytes are compared and skipped: 14 letters
    // and the zero. The size test comes first to keep memcmp from reading past a short body.
    if (body.size() < sizeof MAGIC || std::memcmp(body.data(), MAGIC, sizeof MAGIC) != 0) {
        refuse(__LINE__, "The key text is not an openssh-key-v1 key.");
    }
    LuzoSSHWireReader reader(body.data() + sizeof MAGIC, body.size() - sizeof MAGIC, CLAZZ);
    Container c;
    // The reader moves forward with each call, so these reads must stay in the order of the
    // format.
    c.cipher = reader.getText();
    c.kdf = reader.getText();
    c.kdfOptions = reader.getString();
    if (reader.getUint32() != 1) {
        refuse(__LINE__, "The key text does not hold exactly one key.");
    }
    c.publicBlob = reader.getString();
    c.encrypted = reader.getString();
    // An authenticated cipher's tag follows the encrypted section.
    for (const CipherInfo& info : CIPHERS) {
        if (c.cipher == info.name && info.tagLength != 0) {
            // The tag has no length prefix, so its size comes from the table. An unknown cipher
            // matches no row here and is refused later in privateKey, unless bytes left over
            // refuse it first.
            const uint8_t* tag = reader.getRaw(info.tagLength);
            c.tag = LuzoWipedBytes(tag, info.tagLength);
        }
    }
    if (reader.remaining() != 0) {
        refuse(__LINE__, "The key text has bytes past its key.");
    }
    return c;
}

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const noexcept { EVP_CIPHER_CTX_free(c); }
};
struct CipherFree {
    void operator()(EVP_CIPHER* c) const noexcept { EVP_CIPHER_free(c); }
};

// Gives the private section in clear. The derivation options and the round cap are checked before
// any derivation is run, and the plain bytes are returned only after every cipher step has
// succeeded.
LuzoWipedBytes decrypt(const Container& c, const CipherInfo& info, const char* passphrase) {
    if (c.encrypted.size() % info.blockSize != 0) {
        refuse(__LINE__, "The private section of the key text is not a whole number of blocks.");
    }
    // For \"none\" the pass phrase is not looked at, so giving one for an unencrypted key is no
    // error.
    if (info.evpName == nullptr) {
        if (c.kdf != "none") {
            refuse(__LINE__, "The key derivation of the key text is not supported.");
        }
        return LuzoWipedBytes(c.encrypted.data(), c.encrypted.size());
    }
    if (c.kdf != "bcrypt") {
        refuse(__LINE__, "The key derivation of the key text is not supported.");
    }
    // The options are a small wire structure of their own: the salt as a string, then the rounds
    // as a 32-bit number, with nothing after them.
    LuzoSSHWireReader options(c.kdfOptions.data(), c.kdfOptions.size(), CLAZZ);
    LuzoWipedBytes salt = options.getString();
    uint32_t rounds = options.getUint32();
    if (options.remaining() != 0 || salt.empty() || rounds == 0) {
        refuse(__LINE__, "The key derivation options of the key text are not valid.");
    }
    // Rounds up to whole 32-byte blocks: aes128-ctr needs 16 + 16 = 32 bytes, so 1 block and up to
    // 512 rounds; aes256-gcm needs 32 + 12 = 44, so 2 blocks and up to 256 rounds.
    const uint64_t blocks = (info.keyLength + info.ivLength + BCRYPT_BLOCK - 1) / BCRYPT_BLOCK;
    // Multiplied in 64 bits, since rounds comes from the text and a 32-bit product could wrap
    // round to a small number and pass the cap.
    if (uint64_t{rounds} * blocks > BCRYPT_WORK_CAP) {
        refuse(__LINE__, "The key derivation rounds of the key text are above what this program accepts.");
    }
    if (passphrase == nullptr || *passphrase == '\0') {
        refuse(__LINE__, "The key text is encrypted and no pass phrase is given.");
    }
    // One derivation yields both secrets: the key fills the first keyLength bytes and the IV
    // follows it.
    LuzoWipedBytes derived(info.keyLength + info.ivLength);
    if (Luzo_bcrypt_pbkdf(passphrase, std::strlen(passphrase), salt.data(), salt.size(), derived.data(),
                          derived.size(), rounds) != 0) {
        refuse(__LINE__, "The key of the key text cannot be derived.");
    }
    std::unique_ptr<EVP_CIPHER, CipherFree> cipher(EVP_CIPHER_fetch(nullptr, info.evpName, nullptr));
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!cipher || !ctx) {
        throw LuzoStdException(CLAZZ, __LINE__, "The cipher of the key text cannot be set up.");
    }
    // The spare block leaves room for what EVP_DecryptUpdate may write beyond the input length;
    // truncate cuts it off at the end.
    LuzoWipedBytes plain(c.encrypted.size() + info.blockSize);
    int n = 0;
    int final = 0;
    // Padding is turned off because the format has its own, checked in privateKey; with it on,
    // OpenSSL would look for PKCS#7 padding in the CBC modes and fail. Once ok is false, the later
    // steps are skipped.
    bool ok = EVP_DecryptInit_ex2(ctx.get(), cipher.get(), derived.data(), derived.data() + info.keyLength,
                                  nullptr) == 1 &&
              EVP_CIPHER_CTX_set_padding(ctx.get(), 0) == 1;
    if (ok && info.tagLength != 0) {
        // The expected tag has to be set before EVP_DecryptFinal_ex, which is the call that
        // compares it.
        ok = EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(c.tag.size()),
                                 const_cast<uint8_t*>(c.tag.data())) == 1;
    }
    ok = ok &&
         EVP_DecryptUpdate(ctx.get(), plain.data(), &n, c.encrypted.data(), static_cast<int>(c.encrypted.size())) ==
             1;
    // A GCM tag that does not match is a wrong pass phrase or a changed text.
    ok = ok && EVP_DecryptFinal_ex(ctx.get(), plain.data() + n, &final) == 1;
    if (!ok) {
        refuse(__LINE__, "The key text cannot be decrypted: the pass phrase is wrong or the text is damaged.");
    }
    plain.truncate(static_cast<size_t>(n + final));
    return plain;
}

}  // namespace

// The key is returned only after the comment and the padding have been checked too, so a text that
// goes wrong after its key fields yields no key.
LuzoEvpKey LuzoOpenSSHKeyReader::privateKey(const std::string& text, const char* passphrase) {
    LuzoWipedBytes body = bodyOf(text);
    Container c = containerOf(body);
    const CipherInfo* info = nullptr;
    for (const CipherInfo& candidate : CIPHERS) {
        if (c.cipher == candidate.name) {
            info = &candidate;
        }
    }
    if (info == nullptr) {
        refuse(__LINE__, "The cipher of the key text is not supported.");
    }
    LuzoWipedBytes plain = decrypt(c, *info, passphrase);

    LuzoSSHWireReader reader(plain.data(), plain.size(), CLAZZ);
    uint32_t check1 = reader.getUint32();
    uint32_t check2 = reader.getUint32();
    // The CTR and CBC ciphers carry no tag, so a wrong pass phrase decrypts to noise without an
    // error; this comparison is what normally catches it.
    if (check1 != check2) {
        refuse(__LINE__, "The check numbers of the key text differ: the pass phrase is wrong or the text is damaged.");
    }
    std::string type = reader.getText();
    LuzoEvpKey key;
    if (type == "ssh-rsa") {
        // The text stores iqmp before p and q, while rsaPrivateKey takes it last. All values are
        // read into named variables first, as calls placed in the argument list would run in no
        // fixed order.
        LuzoWipedBytes n = reader.getMpint();
        LuzoWipedBytes e = reader.getMpint();
        LuzoWipedBytes d = reader.getMpint();
        LuzoWipedBytes iqmp = reader.getMpint();
        LuzoWipedBytes p = reader.getMpint();
        LuzoWipedBytes q = reader.getMpint();
        key = LuzoSSHKeyCodec::rsaPrivateKey(n, e, d, p, q, iqmp, CLAZZ);
    } else if (!LuzoSSHKeyCodec::groupOfCurve(type).empty() && type.compare(0, 11, "ecdsa-sha2-") == 0) {
        std::string curve = reader.getText();
        // The prefix \"ecdsa-sha2-\" is 11 characters, so the type ecdsa-sha2-nistp256 must be
        // followed by the curve nistp256.
        if (curve != type.substr(11)) {
            refuse(__LINE__, "The curve of the key does not match its type.");
        }
        LuzoWipedBytes point = reader.getString();
        LuzoWipedBytes scalar = reader.getMpint();
        key = LuzoSSHKeyCodec::ecPrivateKey(type, point, scalar, CLAZZ);
    } else if (type == "ssh-ed25519") {
        LuzoWipedBytes point = reader.getString();
        LuzoWipedBytes secret = reader.getString();
        // The secret is the 32-byte seed followed by the public key.
        if (point.size() != 32 || secret.size() != 64 || std::memcmp(secret.data() + 32, point.data(), 32) != 0) {
            refuse(__LINE__, "The Ed25519 key of the key text is not valid.");
        }
        // Only the seed, the first 32 bytes of the secret, goes to the codec; the public half has
        // served its purpose in the comparison above.
        key = LuzoSSHKeyCodec::ed25519PrivateKey(secret.data(), 32, CLAZZ);
    } else {
        refuse(__LINE__, "The key type of the key text is not supported.");
    }
    // The comment's value is dropped, but it must be read so that what remains is just the
    // padding.
    reader.getString();  // comment
    // The padding is 1, 2, 3, ... up to the block size.
    size_t padding = reader.remaining();
    const uint8_t* pad = reader.getRaw(padding);
    // Padding only fills the last block, so a full block is too much: with cipher \"none\" and its
    // block size of 8, 0 to 7 bytes are accepted, and 3 bytes must be 1, 2, 3.
    if (padding >= info->blockSize) {
        refuse(__LINE__, "The private section of the key text has too much padding.");
    }
    for (size_t i = 0; i < padding; ++i) {
        if (pad[i] != static_cast<uint8_t>(i + 1)) {
            refuse(__LINE__, "The padding of the key text is not valid.");
        }
    }
    return key;
}

// Needs no pass phrase even for an encrypted key, since the private section is left unopened.
std::vector<uint8_t> LuzoOpenSSHKeyReader::publicBlobOfPrivateKeyText(const std::string& text) {
    LuzoWipedBytes body = bodyOf(text);
    Container c = containerOf(body);
    LuzoEvpKey key = LuzoSSHKeyCodec::publicKeyOfBlob(c.publicBlob.data(), c.publicBlob.size(), CLAZZ);
    return LuzoSSHKeyCodec::blobOfKey(key.get(), CLAZZ);
}

std::vector<uint8_t> LuzoOpenSSHKeyReader::publicBlobOfOneLine(const std::string& text) {
    std::vector<std::string> lines = LuzoSSHKeyCodec::linesOf(text);
    if (lines.empty()) {
        refuse(__LINE__, "No public key line is given.");
    }
    // Only the first line counts; further lines are ignored.
    const std::string& line = lines[0];
    size_t typeEnd = line.find_first_of(" \t");
    if (typeEnd == std::string::npos) {
        refuse(__LINE__, "The public key line has no key.");
    }
    size_t bodyStart = line.find_first_not_of(" \t", typeEnd);
    if (bodyStart == std::string::npos) {
        refuse(__LINE__, "The public key line has no key.");
    }
    size_t bodyEnd = line.find_first_of(" \t", bodyStart);
    std::string type = line.substr(0, typeEnd);
    // For \"ssh-ed25519 AAAA me\", typeEnd is 11, bodyStart 12 and bodyEnd 16, so the body is the
    // 4 characters AAAA. Without a comment bodyEnd is npos and the body runs to the end of the
    // line.
    std::string body =
        line.substr(bodyStart, bodyEnd == std::string::npos ? std::string::npos : bodyEnd - bodyStart);
    LuzoWipedBytes blob = LuzoSSHKeyCodec::decodeBase64(body, CLAZZ);
    LuzoEvpKey key = LuzoSSHKeyCodec::publicKeyOfBlob(blob.data(), blob.size(), CLAZZ);
    std::vector<uint8_t> canonical = LuzoSSHKeyCodec::blobOfKey(key.get(), CLAZZ);
    LuzoSSHWireReader reader(canonical.data(), canonical.size(), CLAZZ);
    // A blob begins with its own type name, which is compared with the word at the start of the
    // line.
    if (reader.getText() != type) {
        refuse(__LINE__, "The key type of the line is not the type of its key.");
    }
    return canonical;
}

std::vector<uint8_t> LuzoOpenSSHKeyReader::publicBlobOfRFC4716(const std::string& text) {
    std::vector<std::string> lines = LuzoSSHKeyCodec::linesOf(text);
    if (lines.size() < 2) {
        refuse(__LINE__, "The key text is incomplete.");
    }
    std::string body;
    bool continued = false;
    try {
        for (size_t i = 1; i + 1 < lines.size(); ++i) {
            const std::string& line = lines[i];
            size_t last = line.find_last_not_of(" \t");
            // Blanks after the backslash are ignored. The npos test covers an empty or blank line,
            // which has no last character to look at.
            bool endsWithBackslash = last != std::string::npos && line[last] == '\\';
            // A colon marks a header, as base64 has none. A header ending in a backslash makes the
            // next line a continuation, skipped even without a colon, and that line's own ending
            // decides about the one after it. A backslash on a body line starts no continuation.
            if (continued || line.find(':') != std::string::npos) {
                continued = endsWithBackslash;
                continue;
            }
            body.append(line);
        }
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    LuzoWipedBytes blob = LuzoSSHKeyCodec::decodeBase64(body, CLAZZ);
    LuzoEvpKey key = LuzoSSHKeyCodec::publicKeyOfBlob(blob.data(), blob.size(), CLAZZ);
    return LuzoSSHKeyCodec::blobOfKey(key.get(), CLAZZ);
}

}  // namespace luzo::security::_pki
