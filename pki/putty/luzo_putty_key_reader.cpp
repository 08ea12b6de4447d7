/*
 * Turns the text of a PuTTY key file, version 2 or 3, into an OpenSSL key or into its public key
 * blob. privateKey runs parse, deriveKeys, decrypt and checkMac in that order and reads the
 * private fields only once the MAC has matched; publicBlob needs parse alone and no pass phrase.
 * PuTTYFile carries the parsed fields from step to step, with the private part still as the file
 * has it. What is wrong with the file is raised through refuse as LuzoInvalidKeySpecException,
 * while lack of memory or of a digest is raised as LuzoStdException.
 */
#include "pki/putty/luzo_putty_key_reader.h"

#include <argon2.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "crypto/security/security_exceptions.h"
#include "foundation/rt/exceptions.h"

namespace luzo::security::_pki {

using ::luzo::_rt::LuzoStdException;
using ::luzo::security::LuzoInvalidKeySpecException;

namespace {

constexpr const char* CLAZZ = LuzoPuTTYKeyReader::CLAZZ;
// For an encrypted version 3 file these three lengths also lay out the derived bytes: 32 + 16 + 32
// = 80, cut in that order by deriveKeys.
constexpr size_t AES_KEY_LENGTH = 32;
constexpr size_t AES_BLOCK = 16;
constexpr size_t V3_MAC_KEY_LENGTH = 32;
// The Argon2 costs are the file's, so they are capped before any memory is taken or any pass run.
// puttygen makes 8 MiB, 1 lane and as many passes as fit a tenth of a second (a few dozen). The caps
// bound one attempt to about 2 s of one processor and 256 MiB: memory times passes at most 2 GiB
// (256 MiB by 8 passes takes 2.1 s here, 8 MiB by 256 passes 1.3 s), so that a planted file costs
// no more than that on every run that finds it. The lanes are run one after another in this
// thread, so the lane count adds no threads and no work.
constexpr uint32_t ARGON2_MEMORY_CAP_KIB = 256 * 1024;
constexpr uint32_t ARGON2_PARALLELISM_CAP = 64;
constexpr uint64_t ARGON2_WORK_CAP_KIB = 2ull * 1024 * 1024;

// Empties OpenSSL's error queue first, so that a failed decryption leaves nothing behind for later
// calls to find. The line is the caller's. Being noreturn, it can end a branch or a function that
// must otherwise return a value.
[[noreturn]] void refuse(int32_t line, const char* message) {
    ERR_clear_error();
    throw LuzoInvalidKeySpecException(CLAZZ, line, message);
}

// The kdf and argon2 fields keep their empty and zero defaults unless the file is both version 3
// and encrypted. privateBlob is ciphertext when encryption is not "none".
struct PuTTYFile {
    int version = 0;
    std::string algorithm;
    std::string encryption;
    std::string comment;
    LuzoWipedBytes publicBlob;
    std::string kdf;
    uint32_t argon2Memory = 0;
    uint32_t argon2Passes = 0;
    uint32_t argon2Parallelism = 0;
    LuzoWipedBytes argon2Salt;
    LuzoWipedBytes privateBlob;
    LuzoWipedBytes mac;
};

// Reads "Name: value" lines in their fixed order.
class LineCursor {
public:
    explicit LineCursor(const std::string& text) : lines_(LuzoSSHKeyCodec::linesOf(text)) {}
    // The lines are overwritten because the private lines of an unencrypted file hold the key
    // itself, merely written in Base64.
    ~LineCursor() {
        for (std::string& line : lines_) {
            OPENSSL_cleanse(line.data(), line.size());
        }
    }

    bool peekHeader(const char* name) const {
        // The name must be followed by ": ", so a longer name with the same beginning does not
        // match. The order of the tests matters: the second compare starts at the end of the name
        // and would throw on a shorter line, which the first compare has ruled out by then.
        return next_ < lines_.size() && lines_[next_].compare(0, std::strlen(name), name) == 0 &&
               lines_[next_].compare(std::strlen(name), 2, ": ") == 0;
    }
    std::string header(const char* name) {
        if (!peekHeader(name)) {
            refuse(__LINE__, "A line of the PuTTY key file is missing or out of order.");
        }
        // Moves on by one line and returns what follows the name and the two characters ": ".
        // next_ grows only past lines that exist, so it never exceeds the number of lines.
        return lines_[next_++].substr(std::strlen(name) + 2);
    }
    uint32_t number(const char* name, uint32_t max) {
        std::string value = header(name);
        // Ten digits are enough for 4294967295, the largest 32-bit value, and even 9999999999 fits
        // n easily. The sum therefore cannot overflow before it is compared with max. Leading
        // zeros count as digits.
        if (value.empty() || value.size() > 10) {
            refuse(__LINE__, "A number of the PuTTY key file is not valid.");
        }
        uint64_t n = 0;
        for (char c : value) {
            if (c < '0' || c > '9') {
                refuse(__LINE__, "A number of the PuTTY key file is not valid.");
            }
            n = n * 10 + static_cast<uint64_t>(c - '0');
        }
        if (n > max) {
            refuse(__LINE__, "A number of the PuTTY key file is out of range.");
        }
        return static_cast<uint32_t>(n);
    }
    // The Base64 lines counted by the header, which must all be there.
    LuzoWipedBytes base64Lines(const char* name) {
        uint32_t count = number(name, UINT32_MAX);
        // Tested before any line is taken, so an announced count of billions costs nothing. The
        // subtraction cannot wrap, as next_ is at most the number of lines.
        if (count > lines_.size() - next_) {
            refuse(__LINE__, "The PuTTY key file has fewer lines than it announces.");
        }
        std::string body;
        try {
            for (uint32_t i = 0; i < count; ++i) {
                body.append(lines_[next_++]);
            }
        } catch (const std::bad_alloc& e) {
            throw LuzoStdException(CLAZZ, __LINE__, e);
        }
        LuzoWipedBytes bytes = LuzoSSHKeyCodec::decodeBase64(body, CLAZZ);
        OPENSSL_cleanse(body.data(), body.size());
        return bytes;
    }

private:
    std::vector<std::string> lines_;
    size_t next_ = 0;
};

// Two digits make one byte, high digit first, in either case: "1f" gives 1 * 16 + 15 = 31. An
// empty text gives no bytes and is not refused here.
LuzoWipedBytes hexBytes(const std::string& text) {
    if (text.size() % 2 != 0) {
        refuse(__LINE__, "A hexadecimal value of the PuTTY key file is not valid.");
    }
    LuzoWipedBytes bytes(text.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        int value = 0;
        for (size_t j = 0; j < 2; ++j) {
            char c = text[2 * i + j];
            int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
            if (digit < 0) {
                refuse(__LINE__, "A hexadecimal value of the PuTTY key file is not valid.");
            }
            value = value * 16 + digit;
        }
        bytes.data()[i] = static_cast<uint8_t>(value);
    }
    return bytes;
}

// The order of the calls is the order of the lines in the file, since the cursor never looks ahead
// for a name. Nothing is decrypted or authenticated yet; the values are only checked for form and
// range.
PuTTYFile parse(const std::string& text) {
    LineCursor cursor(text);
    PuTTYFile file;
    // The version is part of the first line's name, and the value behind it is the key type, as in
    // "PuTTY-User-Key-File-2: ssh-rsa".
    if (cursor.peekHeader("PuTTY-User-Key-File-2")) {
        file.version = 2;
        file.algorithm = cursor.header("PuTTY-User-Key-File-2");
    } else if (cursor.peekHeader("PuTTY-User-Key-File-3")) {
        file.version = 3;
        file.algorithm = cursor.header("PuTTY-User-Key-File-3");
    } else {
        refuse(__LINE__, "The text is not a PuTTY key file of version 2 or 3.");
    }
    file.encryption = cursor.header("Encryption");
    if (file.encryption != "none" && file.encryption != "aes256-cbc") {
        refuse(__LINE__, "The cipher of the PuTTY key file is not supported.");
    }
    file.comment = cursor.header("Comment");
    file.publicBlob = cursor.base64Lines("Public-Lines");
    // The derivation lines stand only in encrypted version 3 files. In the others Private-Lines
    // follows the public part directly, and asking for Key-Derivation would refuse them.
    if (file.version == 3 && file.encryption != "none") {
        file.kdf = cursor.header("Key-Derivation");
        if (file.kdf != "Argon2d" && file.kdf != "Argon2i" && file.kdf != "Argon2id") {
            refuse(__LINE__, "The key derivation of the PuTTY key file is not supported.");
        }
        file.argon2Memory = cursor.number("Argon2-Memory", UINT32_MAX);
        file.argon2Passes = cursor.number("Argon2-Passes", UINT32_MAX);
        file.argon2Parallelism = cursor.number("Argon2-Parallelism", UINT32_MAX);
        // Argon2 takes at least 8 KiB a lane whatever the file says.
        const uint64_t memory = std::max<uint64_t>(file.argon2Memory, uint64_t{8} * file.argon2Parallelism);
        // The memory test has to come first: once it passes, memory is at most 2^18 KiB and its
        // product with a 32-bit pass count fits 64 bits, which it need not otherwise. With 8192
        // KiB, 256 passes give 2097152, just the cap, and are accepted; 257 are refused.
        if (memory > ARGON2_MEMORY_CAP_KIB || file.argon2Parallelism > ARGON2_PARALLELISM_CAP ||
            memory * file.argon2Passes > ARGON2_WORK_CAP_KIB) {
            refuse(__LINE__, "The key derivation costs of the PuTTY key file are above what this program accepts.");
        }
        file.argon2Salt = hexBytes(cursor.header("Argon2-Salt"));
    }
    file.privateBlob = cursor.base64Lines("Private-Lines");
    file.mac = hexBytes(cursor.header("Private-MAC"));
    return file;
}

// Writes the length as four bytes, highest first, and then the data: "ssh-rsa" becomes 00 00 00 07
// and its seven letters. The lengths keep neighbouring fields apart in the MAC input.
void putString(std::vector<uint8_t>& out, const void* data, size_t length) {
    out.push_back(static_cast<uint8_t>(length >> 24));
    out.push_back(static_cast<uint8_t>(length >> 16));
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length));
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + length);
}

// cipherKey and iv stay empty for an unencrypted file. macKey has 20 bytes for version 2, 32 for
// an encrypted version 3 file and none for an unencrypted one.
struct Keys {
    LuzoWipedBytes cipherKey;
    LuzoWipedBytes iv;
    LuzoWipedBytes macKey;
};

// Hashes a and then b as one run of bytes, with nothing between them. A failure here is not the
// file's fault, so it is not raised through refuse.
LuzoWipedBytes sha1(const void* a, size_t aLength, const void* b, size_t bLength) {
    LuzoWipedBytes out(20);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned int n = 0;
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha1(), nullptr) != 1 ||
        EVP_DigestUpdate(ctx.get(), a, aLength) != 1 || EVP_DigestUpdate(ctx.get(), b, bLength) != 1 ||
        EVP_DigestFinal_ex(ctx.get(), out.data(), &n) != 1) {
        throw LuzoStdException(CLAZZ, __LINE__, "SHA-1 is not available.");
    }
    return out;
}

Keys deriveKeys(const PuTTYFile& file, const char* passphrase) {
    Keys keys;
    const bool encrypted = file.encryption != "none";
    // An unencrypted file uses the empty pass phrase whatever the caller gave, so a null pointer
    // is never measured. For an encrypted file privateKey has already ruled out null.
    const char* pass = encrypted ? passphrase : "";
    const size_t passLength = std::strlen(pass);
    if (file.version == 2) {
        static const char MAC_TAG[] = "putty-private-key-file-mac-key";
        // Version 2 has a MAC key even without encryption: the hash of the tag and the empty pass
        // phrase. The -1 leaves out the string's closing zero byte, which would change the hash.
        keys.macKey = sha1(MAC_TAG, sizeof MAC_TAG - 1, pass, passLength);
        if (encrypted) {
            // One SHA-1 gives 20 bytes and the key needs 32, so two hashes are joined that differ
            // in a leading four-byte counter. The key takes all 20 bytes of the first and 12 of
            // the second, whose last 8 are dropped.
            const uint8_t zero[4] = {0, 0, 0, 0};
            const uint8_t one[4] = {0, 0, 0, 1};
            LuzoWipedBytes first = sha1(zero, 4, pass, passLength);
            LuzoWipedBytes second = sha1(one, 4, pass, passLength);
            keys.cipherKey = LuzoWipedBytes(AES_KEY_LENGTH);
            std::memcpy(keys.cipherKey.data(), first.data(), 20);
            std::memcpy(keys.cipherKey.data() + 20, second.data(), AES_KEY_LENGTH - 20);
            keys.iv = LuzoWipedBytes(AES_BLOCK);  // zero
        }
        return keys;
    }
    if (!encrypted) {
        return keys;  // an empty MAC key
    }
    // The last choice can stand for Argon2id without a test because parse has refused any other
    // name.
    argon2_type type = file.kdf == "Argon2d" ? Argon2_d : file.kdf == "Argon2i" ? Argon2_i : Argon2_id;
    LuzoWipedBytes derived(AES_KEY_LENGTH + AES_BLOCK + V3_MAC_KEY_LENGTH);
    // The braces zero the members not set below: no secret, no associated data, the library's own
    // allocation and no flag to clear the pass phrase. Argon2 therefore only reads through the
    // pointers whose const is cast away.
    argon2_context context{};
    context.out = derived.data();
    context.outlen = static_cast<uint32_t>(derived.size());
    context.pwd = reinterpret_cast<uint8_t*>(const_cast<char*>(pass));
    context.pwdlen = static_cast<uint32_t>(passLength);
    context.salt = const_cast<uint8_t*>(file.argon2Salt.data());
    context.saltlen = static_cast<uint32_t>(file.argon2Salt.size());
    context.t_cost = file.argon2Passes;
    context.m_cost = file.argon2Memory;
    context.lanes = file.argon2Parallelism;
    // The result depends on lanes but not on threads, so this number may change without making
    // other keys; lanes must stay the file's.
    context.threads = 1;  // a thread per lane and pass slice costs more than the hash at many passes
    context.version = ARGON2_VERSION_13;
    int rc = argon2_ctx(&context, type);
    if (rc != ARGON2_OK) {
        // Lack of memory says nothing about the file and is reported apart. The other codes cover
        // values that parse lets through, such as zero passes, a salt under 8 bytes or less than 8
        // KiB a lane.
        if (rc == ARGON2_MEMORY_ALLOCATION_ERROR) {
            throw LuzoStdException(CLAZZ, __LINE__, "The key derivation of the PuTTY key file lacks memory.");
        }
        refuse(__LINE__, "The key derivation parameters of the PuTTY key file are not valid.");
    }
    // The order of the three pieces is part of the format: bytes 0 to 31 are the cipher key, 32 to
    // 47 the iv and 48 to 79 the MAC key.
    keys.cipherKey = LuzoWipedBytes(derived.data(), AES_KEY_LENGTH);
    keys.iv = LuzoWipedBytes(derived.data() + AES_KEY_LENGTH, AES_BLOCK);
    keys.macKey = LuzoWipedBytes(derived.data() + AES_KEY_LENGTH + AES_BLOCK, V3_MAC_KEY_LENGTH);
    return keys;
}

// A wrong pass phrase is not noticed here: it yields noise of the right length, which checkMac
// then refuses. OpenSSL's padding is switched off because the file's filling is not in its form;
// with padding on, the final step would reject good files. The filling stays in the result, since
// the MAC covers it too.
LuzoWipedBytes decrypt(const LuzoWipedBytes& blob, const Keys& keys) {
    if (blob.size() % AES_BLOCK != 0) {
        refuse(__LINE__, "The private lines of the PuTTY key file are not a whole number of blocks.");
    }
    LuzoWipedBytes plain(blob.size() + AES_BLOCK);
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    int n = 0;
    int final = 0;
    if (!ctx ||
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, keys.cipherKey.data(), keys.iv.data()) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1 ||
        EVP_DecryptUpdate(ctx.get(), plain.data(), &n, blob.data(), static_cast<int>(blob.size())) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), plain.data() + n, &final) != 1) {
        refuse(__LINE__, "The private lines of the PuTTY key file cannot be decrypted.");
    }
    plain.truncate(static_cast<size_t>(n + final));
    return plain;
}

// Computes the MAC over type, cipher name, comment, public blob and decrypted private blob, each
// with its length in front. Another order, or a private blob without its filling, gives another
// MAC. Changing just the comment in a file is enough to fail here.
void checkMac(const PuTTYFile& file, const LuzoWipedBytes& privateBlob, const Keys& keys) {
    std::vector<uint8_t> data;
    try {
        putString(data, file.algorithm.data(), file.algorithm.size());
        putString(data, file.encryption.data(), file.encryption.size());
        putString(data, file.comment.data(), file.comment.size());
        putString(data, file.publicBlob.data(), file.publicBlob.size());
        putString(data, privateBlob.data(), privateBlob.size());
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    const EVP_MD* md = file.version == 2 ? EVP_sha1() : EVP_sha256();
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int macLength = 0;
    static const unsigned char NO_KEY = 0;
    // An unencrypted version 3 file has a MAC key of length zero. In OpenSSL's HMAC interface a
    // null key can mean keeping an earlier one, so the empty key is passed as a valid pointer with
    // length 0.
    const void* key = keys.macKey.empty() ? &NO_KEY : keys.macKey.data();
    bool computed = HMAC(md, key, static_cast<int>(keys.macKey.size()), data.data(), data.size(), mac,
                         &macLength) != nullptr;
    OPENSSL_cleanse(data.data(), data.size());
    if (!computed) {
        throw LuzoStdException(CLAZZ, __LINE__, "The MAC of the PuTTY key file cannot be computed.");
    }
    // The lengths are compared first because CRYPTO_memcmp reads macLength bytes from both sides:
    // 20 for version 2, 32 for version 3. Its running time does not depend on where the bytes
    // differ.
    bool equal = file.mac.size() == macLength && CRYPTO_memcmp(file.mac.data(), mac, macLength) == 0;
    OPENSSL_cleanse(mac, sizeof mac);
    if (!equal) {
        refuse(__LINE__, "The MAC of the PuTTY key file does not match: the pass phrase is wrong or the file is damaged.");
    }
}

}  // namespace

LuzoEvpKey LuzoPuTTYKeyReader::privateKey(const std::string& text, const char* passphrase) {
    PuTTYFile file = parse(text);
    const bool encrypted = file.encryption != "none";
    // An empty pass phrase counts as none, and the check comes before the costly derivation. For
    // an unencrypted file the argument is ignored and may be null.
    if (encrypted && (passphrase == nullptr || *passphrase == '\0')) {
        refuse(__LINE__, "The PuTTY key file is encrypted and no pass phrase is given.");
    }
    Keys keys = deriveKeys(file, passphrase);
    LuzoWipedBytes privateBlob =
        encrypted ? decrypt(file.privateBlob, keys) : LuzoWipedBytes(file.privateBlob.data(), file.privateBlob.size());
    checkMac(file, privateBlob, keys);

    LuzoSSHWireReader pub(file.publicBlob.data(), file.publicBlob.size(), CLAZZ);
    // The public blob begins with its own type name. Reading it also moves pub on to the first key
    // field, which the branches below rely on.
    if (pub.getText() != file.algorithm) {
        refuse(__LINE__, "The key type of the PuTTY key file is not the type of its public key.");
    }
    // Padding may follow the private fields, so bytes left over are not an error.
    LuzoSSHWireReader priv(privateBlob.data(), privateBlob.size(), CLAZZ);
    if (file.algorithm == "ssh-rsa") {
        // The reads follow the order on the wire, where e stands before n, while rsaPrivateKey
        // takes n first. Each call consumes one field, so swapping two lines would swap two
        // numbers without an error at that point.
        LuzoWipedBytes e = pub.getMpint();
        LuzoWipedBytes n = pub.getMpint();
        LuzoWipedBytes d = priv.getMpint();
        LuzoWipedBytes p = priv.getMpint();
        LuzoWipedBytes q = priv.getMpint();
        LuzoWipedBytes iqmp = priv.getMpint();
        return LuzoSSHKeyCodec::rsaPrivateKey(n, e, d, p, q, iqmp, CLAZZ);
    }
    // 11 is the length of "ecdsa-sha2-", so "ecdsa-sha2-nistp256" leaves "nistp256", which the
    // blob repeats as its second field. A curve without a known group falls through to the refusal
    // at the end.
    if (file.algorithm.compare(0, 11, "ecdsa-sha2-") == 0 && !LuzoSSHKeyCodec::groupOfCurve(file.algorithm).empty()) {
        if (pub.getText() != file.algorithm.substr(11)) {
            refuse(__LINE__, "The curve of the key does not match its type.");
        }
        LuzoWipedBytes point = pub.getString();
        LuzoWipedBytes scalar = priv.getMpint();
        return LuzoSSHKeyCodec::ecPrivateKey(file.algorithm, point, scalar, CLAZZ);
    }
    if (file.algorithm == "ssh-ed25519") {
        LuzoWipedBytes point = pub.getString();
        LuzoWipedBytes seed = priv.getString();
        // The key is built from the private seed alone. Its public half is then computed and
        // compared with the stored point, so a file whose two halves do not belong together is
        // refused. The size test guards the 32 bytes that memcmp reads.
        LuzoEvpKey key = LuzoSSHKeyCodec::ed25519PrivateKey(seed.data(), seed.size(), CLAZZ);
        unsigned char derived[32];
        size_t derivedLength = sizeof derived;
        if (EVP_PKEY_get_raw_public_key(key.get(), derived, &derivedLength) != 1 || point.size() != 32 ||
            std::memcmp(derived, point.data(), 32) != 0) {
            refuse(__LINE__, "The Ed25519 key of the PuTTY key file is not valid.");
        }
        return key;
    }
    refuse(__LINE__, "The key type of the PuTTY key file is not supported.");
}

// Parses the whole file, so the private lines and the MAC line must be present and well formed
// even though only the public part is used. The blob returned is encoded anew from the decoded
// key, not copied from the file, and its type name is compared with the one in the first line.
std::vector<uint8_t> LuzoPuTTYKeyReader::publicBlob(const std::string& text) {
    PuTTYFile file = parse(text);
    LuzoEvpKey key = LuzoSSHKeyCodec::publicKeyOfBlob(file.publicBlob.data(), file.publicBlob.size(), CLAZZ);
    std::vector<uint8_t> blob = LuzoSSHKeyCodec::blobOfKey(key.get(), CLAZZ);
    LuzoSSHWireReader reader(blob.data(), blob.size(), CLAZZ);
    if (reader.getText() != file.algorithm) {
        refuse(__LINE__, "The key type of the PuTTY key file is not the type of its public key.");
    }
    return blob;
}

}  // namespace luzo::security::_pki
