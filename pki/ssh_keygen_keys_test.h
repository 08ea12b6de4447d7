#pragma once

// Keys made by ssh-keygen for the key text tests, once per test binary, and PuTTY key files
// written from them by the fixture (the PuTTY file format: headers, Base64 lines, MAC).

#include <argon2.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/cutil/luzo_base64.h"
#include "testing/temp_dir.h"

namespace kiv_pki_testing {

using Bytes = std::vector<uint8_t>;

const char* const PASSPHRASE = "correct horse";

struct KeyKind {
    const char* name;       // file stem
    const char* type;       // ssh-keygen -t
    int bits;               // ssh-keygen -b, 0 for the default
    const char* signature;  // LuzoSignature name for the key
    bool pem;               // ssh-keygen writes -m PEM and -m PKCS8 for it
};

inline const std::vector<KeyKind>& keyKinds() {
    static const std::vector<KeyKind> kinds = {
        {"rsa", "rsa", 2048, "SHA256WithRSA", true},
        {"ecdsa256", "ecdsa", 256, "SHA256withECDSA", true},
        {"ecdsa384", "ecdsa", 384, "SHA384withECDSA", true},
        {"ecdsa521", "ecdsa", 521, "SHA512withECDSA", true},
        {"ed25519", "ed25519", 0, "EdDSA", false},
    };
    return kinds;
}

inline std::string base64(const Bytes& bytes) {
    size_t n = 0;
    Luzo_base64_encode(bytes.data(), bytes.size(), nullptr, &n, 0);
    std::string out(n, '\0');
    Luzo_base64_encode(bytes.data(), bytes.size(), out.data(), &n, 0);
    return out;
}

inline Bytes unbase64(const std::string& text) {
    size_t n = 0;
    Luzo_base64_decode(text.data(), text.size(), nullptr, &n, 0);
    Bytes out(n);
    if (Luzo_base64_decode(text.data(), text.size(), out.data(), &n, 0) != 0) {
        throw std::runtime_error("bad base64 in fixture");
    }
    out.resize(n);
    return out;
}

inline void runKeygen(const std::string& arguments) {
    std::string command = "ssh-keygen -q " + arguments + " </dev/null >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("ssh-keygen failed: " + arguments);
    }
}

// The ssh-keygen files of every key kind, made on first use in one temporary directory:
// <name> (OpenSSH, no pass phrase), <name>.enc (OpenSSH with PASSPHRASE), <name>.pem and
// <name>.pem.enc (-m PEM), <name>.p8 (-m PKCS8), <name>.pub and <name>.rfc4716 (-e).
class SshKeygenKeys {
public:
    static SshKeygenKeys& get() {
        static SshKeygenKeys keys;
        return keys;
    }

    std::string path(const std::string& file) const { return dir_.file(file); }
    std::string text(const std::string& file) const { return kiv_testing::TempDir::read(path(file)); }
    const kiv_testing::TempDir& dir() const { return dir_; }

    // A fresh key pair written with the given extra ssh-keygen arguments (e.g. "-Z cipher").
    // A key made again under the same name (the test run once more in this process) replaces the
    // earlier one: ssh-keygen would ask before overwriting it.
    std::string makeKey(const std::string& name, const std::string& arguments) const {
        std::remove(path(name).c_str());
        std::remove(path(name + ".pub").c_str());
        runKeygen(arguments + " -C test -f '" + path(name) + "'");
        return path(name);
    }

private:
    SshKeygenKeys() {
        for (const KeyKind& kind : keyKinds()) {
            std::string base = std::string("-t ") + kind.type + (kind.bits ? " -b " + std::to_string(kind.bits) : "");
            std::string stem = path(kind.name);
            runKeygen(base + " -N '' -C test -f '" + stem + "'");
            // The other forms are the same key written again.
            copyAndConvert(stem, stem + ".enc", std::string("-p -N '") + PASSPHRASE + "' -P ''");
            if (kind.pem) {
                copyAndConvert(stem, stem + ".pem", "-p -N '' -P '' -m PEM");
                copyAndConvert(stem, stem + ".pem.enc", std::string("-p -N '") + PASSPHRASE + "' -P '' -m PEM");
                copyAndConvert(stem, stem + ".p8", "-p -N '' -P '' -m PKCS8");
            }
            std::string command = "ssh-keygen -e -f '" + stem + ".pub' > '" + stem + ".rfc4716' 2>/dev/null";
            if (std::system(command.c_str()) != 0) {
                throw std::runtime_error("ssh-keygen -e failed");
            }
        }
    }

    void copyAndConvert(const std::string& from, const std::string& to, const std::string& arguments) {
        std::string copy = "cp '" + from + "' '" + to + "' && chmod 600 '" + to + "'";
        if (std::system(copy.c_str()) != 0) {
            throw std::runtime_error("copy failed");
        }
        runKeygen(arguments + " -f '" + to + "'");
    }

    kiv_testing::TempDir dir_;
};

// The SSH blob of a ".pub" line.
inline Bytes blobOfPubLine(const std::string& line) {
    size_t start = line.find(' ') + 1;
    size_t end = line.find_first_of(" \n", start);
    return unbase64(line.substr(start, end - start));
}

// The private fields of an unencrypted openssh-key-v1 text, read independently of the code
// under test.
struct OpenSSHPrivateFields {
    std::string type;
    std::map<std::string, Bytes> fields;  // "n", "e", "d", "iqmp", "p", "q", "curve", "Q", "seed"
};

class WireIn {
public:
    explicit WireIn(const Bytes& b) : b_(b) {}
    uint32_t u32() {
        if (pos_ + 4 > b_.size()) throw std::runtime_error("short");
        uint32_t v = (uint32_t)b_[pos_] << 24 | (uint32_t)b_[pos_ + 1] << 16 | (uint32_t)b_[pos_ + 2] << 8 | b_[pos_ + 3];
        pos_ += 4;
        return v;
    }
    Bytes str() {
        uint32_t n = u32();
        if (pos_ + n > b_.size()) throw std::runtime_error("short");
        Bytes out(b_.begin() + pos_, b_.begin() + pos_ + n);
        pos_ += n;
        return out;
    }
    std::string text() {
        Bytes s = str();
        return std::string(s.begin(), s.end());
    }

private:
    const Bytes& b_;
    size_t pos_ = 0;
};

inline OpenSSHPrivateFields openSSHFields(const std::string& text) {
    std::string body;
    size_t start = text.find('\n') + 1;
    size_t end = text.find("-----END");
    for (char c : text.substr(start, end - start)) {
        if (c != '\n') body += c;
    }
    Bytes raw = unbase64(body);
    Bytes rest(raw.begin() + 15, raw.end());
    WireIn in(rest);
    in.text();
    in.text();
    in.str();
    in.u32();
    in.str();
    Bytes priv = in.str();
    WireIn p(priv);
    p.u32();
    p.u32();
    OpenSSHPrivateFields out;
    out.type = p.text();
    if (out.type == "ssh-rsa") {
        for (const char* name : {"n", "e", "d", "iqmp", "p", "q"}) out.fields[name] = p.str();
    } else if (out.type == "ssh-ed25519") {
        out.fields["Q"] = p.str();
        Bytes secret = p.str();
        out.fields["seed"] = Bytes(secret.begin(), secret.begin() + 32);
    } else {
        out.fields["curve"] = p.str();
        out.fields["Q"] = p.str();
        out.fields["d"] = p.str();
    }
    return out;
}

inline void putString(Bytes& out, const Bytes& s) {
    uint32_t n = static_cast<uint32_t>(s.size());
    out.push_back(n >> 24);
    out.push_back(n >> 16);
    out.push_back(n >> 8);
    out.push_back(n);
    out.insert(out.end(), s.begin(), s.end());
}
inline void putString(Bytes& out, const std::string& s) { putString(out, Bytes(s.begin(), s.end())); }

inline std::string hexOf(const uint8_t* data, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

inline std::string base64Lines(const Bytes& bytes) {
    std::string b = base64(bytes);
    std::string out;
    for (size_t i = 0; i < b.size(); i += 64) out += b.substr(i, 64) + "\n";
    return out;
}

inline size_t lineCount(const Bytes& bytes) { return (base64(bytes).size() + 63) / 64; }

struct PuTTYOptions {
    int version = 3;
    bool encrypted = false;
    std::string kdf = "Argon2id";
    std::string passphrase = PASSPHRASE;
};

// A PuTTY key file of the key in the unencrypted OpenSSH text, with the public blob of .pub.
inline std::string puttyFile(const std::string& openSSHText, const Bytes& publicBlob, const PuTTYOptions& o) {
    OpenSSHPrivateFields f = openSSHFields(openSSHText);
    Bytes priv;
    if (f.type == "ssh-rsa") {
        for (const char* name : {"d", "p", "q", "iqmp"}) putString(priv, f.fields[name]);
    } else if (f.type == "ssh-ed25519") {
        putString(priv, f.fields["seed"]);
    } else {
        putString(priv, f.fields["d"]);
    }
    const std::string encryption = o.encrypted ? "aes256-cbc" : "none";
    const std::string comment = "putty fixture";
    if (o.encrypted) {
        while (priv.size() % 16 != 0) priv.push_back(0x5a);
    }
    Bytes cipherKey(32), iv(16), macKey;
    std::string kdfLines;
    const std::string pass = o.encrypted ? o.passphrase : "";
    if (o.version == 2) {
        std::string tag = "putty-private-key-file-mac-key" + pass;
        macKey.resize(20);
        SHA1(reinterpret_cast<const unsigned char*>(tag.data()), tag.size(), macKey.data());
        Bytes h0(20), h1(20);
        std::string in0 = std::string("\0\0\0\0", 4) + pass, in1 = std::string("\0\0\0\1", 4) + pass;
        SHA1(reinterpret_cast<const unsigned char*>(in0.data()), in0.size(), h0.data());
        SHA1(reinterpret_cast<const unsigned char*>(in1.data()), in1.size(), h1.data());
        std::memcpy(cipherKey.data(), h0.data(), 20);
        std::memcpy(cipherKey.data() + 20, h1.data(), 12);
    } else if (o.encrypted) {
        Bytes salt(16);
        RAND_bytes(salt.data(), 16);
        const uint32_t memory = 256, passes = 2, parallelism = 1;
        argon2_type type = o.kdf == "Argon2d" ? Argon2_d : o.kdf == "Argon2i" ? Argon2_i : Argon2_id;
        Bytes derived(80);
        if (argon2_hash(passes, memory, parallelism, pass.data(), pass.size(), salt.data(), salt.size(),
                        derived.data(), derived.size(), nullptr, 0, type, ARGON2_VERSION_13) != ARGON2_OK) {
            throw std::runtime_error("argon2 failed in fixture");
        }
        std::memcpy(cipherKey.data(), derived.data(), 32);
        std::memcpy(iv.data(), derived.data() + 32, 16);
        macKey.assign(derived.begin() + 48, derived.end());
        kdfLines = "Key-Derivation: " + o.kdf + "\nArgon2-Memory: " + std::to_string(memory) +
                   "\nArgon2-Passes: " + std::to_string(passes) + "\nArgon2-Parallelism: " +
                   std::to_string(parallelism) + "\nArgon2-Salt: " + hexOf(salt.data(), salt.size()) + "\n";
    }
    Bytes macData;
    putString(macData, f.type);
    putString(macData, encryption);
    putString(macData, comment);
    putString(macData, publicBlob);
    putString(macData, priv);
    unsigned char mac[64];
    unsigned int macLength = 0;
    static const unsigned char none = 0;
    HMAC(o.version == 2 ? EVP_sha1() : EVP_sha256(), macKey.empty() ? &none : macKey.data(),
         static_cast<int>(macKey.size()), macData.data(), macData.size(), mac, &macLength);
    Bytes stored = priv;
    if (o.encrypted) {
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int n = 0;
        EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, cipherKey.data(), iv.data());
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_EncryptUpdate(ctx, stored.data(), &n, priv.data(), static_cast<int>(priv.size()));
        EVP_CIPHER_CTX_free(ctx);
    }
    return "PuTTY-User-Key-File-" + std::to_string(o.version) + ": " + f.type + "\nEncryption: " + encryption +
           "\nComment: " + comment + "\nPublic-Lines: " + std::to_string(lineCount(publicBlob)) + "\n" +
           base64Lines(publicBlob) + kdfLines + "Private-Lines: " + std::to_string(lineCount(stored)) + "\n" +
           base64Lines(stored) + "Private-MAC: " + hexOf(mac, macLength) + "\n";
}

}  // namespace kiv_pki_testing
