#include "pki/luzo_pki_key_text.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

#include "crypto/security/key/luzo_key_factory.h"
#include "crypto/security/luzo_signature.h"
#include "crypto/security/security_exceptions.h"
#include "crypto/security/spec/luzo_key_spec.h"
#include "foundation/rt/exceptions.h"
#include "pki/luzo_pki_text_encoded_credential.h"
#include "pki/ssh_keygen_keys_test.h"

namespace {

using namespace kiv_pki_testing;
using luzo::security::LuzoInvalidKeySpecException;
using luzo::security::LuzoPKITextEncodedCredential;
using luzo::security::LuzoSignature;
using luzo::security::key::LuzoKeyFactory;
using luzo::security::key::LuzoPrivateKey;
using luzo::security::key::LuzoPublicKey;
using luzo::security::spec::LuzoPKCS8EncodedKeySpec;
using luzo::security::spec::LuzoRFC4253EncodedKeySpec;
using luzo::security::spec::LuzoX509EncodedKeySpec;

const std::string DATA = "data signed with a key read from its text";

std::unique_ptr<LuzoPKCS8EncodedKeySpec> privateSpec(const std::string& text, const char* passphrase) {
    return std::unique_ptr<LuzoPKCS8EncodedKeySpec>(
        LuzoPKCS8EncodedKeySpec::createInstanceFromPEM(text.data(), text.size(), passphrase));
}

std::unique_ptr<LuzoX509EncodedKeySpec> publicSpec(const std::string& text) {
    return std::unique_ptr<LuzoX509EncodedKeySpec>(
        LuzoX509EncodedKeySpec::createInstanceFromPEM(text.data(), text.size()));
}

Bytes blobOf(const std::string& text) {
    std::unique_ptr<LuzoRFC4253EncodedKeySpec> spec(
        LuzoRFC4253EncodedKeySpec::createInstanceFromPEM(text.data(), text.size()));
    Bytes blob(1024);
    blob.resize(spec->getEncoded(blob.data(), blob.size()));
    return blob;
}

Bytes encodedOf(const luzo::security::spec::LuzoEncodedKeySpec& spec) {
    Bytes bytes(spec.getEncodedLength());
    spec.getEncoded(bytes.data(), bytes.size());
    return bytes;
}

// The private key of the text signs data that verifies under the ".pub" key.
void expectSignsForPub(const std::string& privateText, const char* passphrase, const std::string& pubText,
                       const std::string& signatureName) {
    auto spec = privateSpec(privateText, passphrase);
    std::unique_ptr<LuzoKeyFactory> factory(LuzoKeyFactory::createInstance(spec->getAlgorithm()));
    std::unique_ptr<LuzoPrivateKey> key(factory->createPrivate(*spec));
    auto pub = publicSpec(pubText);
    std::unique_ptr<LuzoKeyFactory> pubFactory(LuzoKeyFactory::createInstance(pub->getAlgorithm()));
    std::unique_ptr<LuzoPublicKey> publicKey(pubFactory->createPublic(*pub));

    std::unique_ptr<LuzoSignature> signer(LuzoSignature::createInstance(signatureName));
    signer->initSign(*key);
    signer->update(DATA.data(), DATA.size());
    Bytes signature(1024);
    signature.resize(signer->sign(signature.data(), signature.size()));
    std::unique_ptr<LuzoSignature> verifier(LuzoSignature::createInstance(signatureName));
    verifier->initVerify(*publicKey);
    verifier->update(DATA.data(), DATA.size());
    EXPECT_TRUE(verifier->verify(signature.data(), signature.size()));
}

TEST(LuzoPKITextEncodedCredential, FirstLinesYieldTheirKinds) {
    struct Case {
        std::string line;
        const std::string* kind;  // null: no entry
        bool completeAtOnce;
    };
    using C = LuzoPKITextEncodedCredential;
    const std::vector<Case> cases = {
        {"-----BEGIN PRIVATE KEY-----", &C::SIG_PRIVATE_KEY_, false},
        {"-----BEGIN RSA PRIVATE KEY-----", &C::SIG_RSA_PRIVATE_KEY_, false},
        {"-----BEGIN EC PRIVATE KEY-----  ", &C::SIG_EC_PRIVATE_KEY_, false},
        {"-----BEGIN OPENSSH PRIVATE KEY-----", &C::SIG_OPENSSH_PRIVATE_KEY_, false},
        {"PuTTY-User-Key-File-2: ssh-rsa", &C::SIG_PUTTY_PRIVATE_KEY_2_, false},
        {"PuTTY-User-Key-File-3: ssh-ed25519", &C::SIG_PUTTY_PRIVATE_KEY_3_, false},
        {"-----BEGIN PUBLIC KEY-----", &C::SIG_PUBLIC_KEY_, false},
        {"-----BEGIN RSA PUBLIC KEY-----", &C::SIG_RSA_PUBLIC_KEY_, false},
        {"ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIA== user@host", &C::SIG_OPENSSH_RFC4253_KEY_, true},
        {"ecdsa-sha2-nistp384 AAAA", &C::SIG_OPENSSH_RFC4253_KEY_, true},
        {"---- BEGIN SSH2 PUBLIC KEY ----", &C::SIG_SSH2_PUBLIC_KEY_, false},
        {"-----BEGIN CERTIFICATE-----", &C::SIG_CERT_, false},
        {"-----BEGIN TRUSTED CERTIFICATE-----", &C::SIG_TRUSTED_CERT_, false},
        {"-----BEGIN X509 CRL-----", &C::SIG_X509_CRL_, false},
        // No entries: an encrypted PKCS #8 block, options before a key type, a bare type,
        // an unsupported type, ordinary text.
        {"-----BEGIN ENCRYPTED PRIVATE KEY-----", nullptr, false},
        {"no-pty ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIA== user@host", nullptr, false},
        {"command=\"/bin/true\" ssh-rsa AAAAB3NzaC1yc2E= x", nullptr, false},
        {"ssh-rsa", nullptr, false},
        {"ssh-dss AAAAB3NzaC1kc3M=", nullptr, false},
        {"# comment", nullptr, false},
        {"", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        bool complete = true;
        std::unique_ptr<C> credential(C::createByLoadLine(c.line, complete));
        if (c.kind == nullptr) {
            EXPECT_EQ(credential, nullptr);
            EXPECT_FALSE(complete);
            continue;
        }
        ASSERT_NE(credential, nullptr);
        EXPECT_EQ(credential->getSignature(), *c.kind);
        EXPECT_TRUE(credential->hasSignature(*c.kind));
        EXPECT_EQ(complete, c.completeAtOnce);
        EXPECT_EQ(credential->getContent(), c.line + "\n");
    }
}

TEST(LuzoPKITextEncodedCredential, TextsCompleteAtTheirEndLinesOnly) {
    using C = LuzoPKITextEncodedCredential;
    struct Case {
        std::vector<std::string> lines;
        size_t completeAt;  // index of the completing line; lines.size() for never
    };
    const std::vector<Case> cases = {
        {{"-----BEGIN PUBLIC KEY-----", "AAAA", "-----END RSA PUBLIC KEY-----", "-----END PUBLIC KEY-----"}, 3},
        {{"-----BEGIN CERTIFICATE-----", "AAAA", "BBBB"}, 3},
        {{"---- BEGIN SSH2 PUBLIC KEY ----", "Comment: \"x \\", "continued\"", "AAAA",
          "---- END SSH2 PUBLIC KEY ----"},
         4},
        {{"PuTTY-User-Key-File-3: ssh-rsa", "Encryption: none", "Private-Lines: 1", "AAAA", "Private-MAC: 00"}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines[0]);
        bool complete = false;
        std::unique_ptr<C> credential(C::createByLoadLine(c.lines[0], complete));
        ASSERT_NE(credential, nullptr);
        std::string expected = c.lines[0] + "\n";
        for (size_t i = 1; i < c.lines.size(); ++i) {
            credential->loadLine(c.lines[i], complete);
            expected += c.lines[i] + "\n";
            EXPECT_EQ(complete, i == c.completeAt) << i;
            if (complete) {
                break;
            }
        }
        EXPECT_EQ(credential->isComplete(), c.completeAt < c.lines.size());
        if (credential->isComplete()) {
            EXPECT_EQ(credential->getContent(), expected);
            EXPECT_THROW(credential->loadLine("more", complete), luzo::_rt::LuzoIllegalStateException);
        }
    }
}

TEST(LuzoPKIKeyText, LinesOutsideEntriesAreSkippedAndAMissingEndLineLeavesTheTextIncomplete) {
    const std::string pub = SshKeygenKeys::get().text("ed25519.pub");
    const std::string text = "garbage line\n# comment\n\n" + pub + "trailing\n";
    auto credential = luzo::security::_pki::LuzoPKIKeyText::firstCredential(text.data(), text.size());
    ASSERT_NE(credential, nullptr);
    EXPECT_EQ(credential->getContent(), pub);
    EXPECT_EQ(blobOf(text), blobOfPubLine(pub));

    const std::string open = "intro\n-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEA\n";
    credential = luzo::security::_pki::LuzoPKIKeyText::firstCredential(open.data(), open.size());
    ASSERT_NE(credential, nullptr);
    EXPECT_FALSE(credential->isComplete());
    EXPECT_THROW(publicSpec(open), LuzoInvalidKeySpecException);
}

class SshKeygenKeyTest : public ::testing::TestWithParam<KeyKind> {};

TEST_P(SshKeygenKeyTest, EveryPrivateFormSignsForThePubKeyAndGivesItsBlob) {
    const KeyKind& kind = GetParam();
    SshKeygenKeys& keys = SshKeygenKeys::get();
    const std::string stem = kind.name;
    const std::string pub = keys.text(stem + ".pub");
    const Bytes pubBlob = blobOfPubLine(pub);

    struct Form {
        std::string file;
        const char* passphrase;
    };
    std::vector<Form> forms = {{stem, nullptr}, {stem + ".enc", PASSPHRASE}};
    if (kind.pem) {
        forms.push_back({stem + ".pem", nullptr});
        forms.push_back({stem + ".pem.enc", PASSPHRASE});
        forms.push_back({stem + ".p8", nullptr});
    }
    for (const Form& form : forms) {
        SCOPED_TRACE(form.file);
        const std::string text = keys.text(form.file);
        expectSignsForPub(text, form.passphrase, pub, kind.signature);
        if (form.file != stem + ".pem.enc") {
            EXPECT_EQ(blobOf(text), pubBlob);
        } else {
            // An encrypted PEM key shows no public half without its pass phrase.
            EXPECT_THROW(blobOf(text), LuzoInvalidKeySpecException);
        }
        if (form.passphrase != nullptr) {
            EXPECT_THROW(privateSpec(text, "wrong pass phrase"), LuzoInvalidKeySpecException);
            EXPECT_THROW(privateSpec(text, nullptr), LuzoInvalidKeySpecException);
            EXPECT_THROW(privateSpec(text, ""), LuzoInvalidKeySpecException);
        }
    }
    // Every private form gives one PKCS #8 key.
    const Bytes plain = encodedOf(*privateSpec(keys.text(stem), nullptr));
    EXPECT_EQ(encodedOf(*privateSpec(keys.text(stem + ".enc"), PASSPHRASE)), plain);
    if (kind.pem) {
        EXPECT_EQ(encodedOf(*privateSpec(keys.text(stem + ".p8"), nullptr)), plain);
    }
}

TEST_P(SshKeygenKeyTest, PubLineAndItsRFC4716FormGiveOneSubjectPublicKeyInfo) {
    const KeyKind& kind = GetParam();
    SshKeygenKeys& keys = SshKeygenKeys::get();
    const std::string pub = keys.text(std::string(kind.name) + ".pub");
    const std::string rfc4716 = keys.text(std::string(kind.name) + ".rfc4716");
    ASSERT_NE(rfc4716.find("Comment:"), std::string::npos);
    auto fromLine = publicSpec(pub);
    auto fromBlock = publicSpec(rfc4716);
    EXPECT_EQ(encodedOf(*fromLine), encodedOf(*fromBlock));
    EXPECT_EQ(blobOf(rfc4716), blobOfPubLine(pub));
    // The public half of the private text is the same key.
    EXPECT_EQ(encodedOf(*publicSpec(keys.text(kind.name))), encodedOf(*fromLine));
    EXPECT_EQ(fromLine->getAlgorithm(), std::string(kind.type) == "rsa"     ? "RSA"
                                        : std::string(kind.type) == "ecdsa" ? "EC"
                                                                            : "EdDSA");
}

TEST_P(SshKeygenKeyTest, PuTTYFilesOfEveryVersionAndDerivationGiveTheSameKey) {
    const KeyKind& kind = GetParam();
    SshKeygenKeys& keys = SshKeygenKeys::get();
    const std::string openssh = keys.text(kind.name);
    const Bytes pubBlob = blobOfPubLine(keys.text(std::string(kind.name) + ".pub"));
    const Bytes expected = encodedOf(*privateSpec(openssh, nullptr));

    std::vector<PuTTYOptions> variants;
    variants.push_back({2, false, "", PASSPHRASE});
    variants.push_back({2, true, "", PASSPHRASE});
    variants.push_back({3, false, "", PASSPHRASE});
    for (const char* kdf : {"Argon2d", "Argon2i", "Argon2id"}) {
        variants.push_back({3, true, kdf, PASSPHRASE});
    }
    for (const PuTTYOptions& o : variants) {
        SCOPED_TRACE("version " + std::to_string(o.version) + (o.encrypted ? " encrypted " + o.kdf : " plain"));
        const std::string file = puttyFile(openssh, pubBlob, o);
        const char* passphrase = o.encrypted ? PASSPHRASE : nullptr;
        EXPECT_EQ(encodedOf(*privateSpec(file, passphrase)), expected);
        EXPECT_EQ(blobOf(file), pubBlob);
        expectSignsForPub(file, passphrase, keys.text(std::string(kind.name) + ".pub"), kind.signature);

        // One changed hex digit of the MAC.
        std::string tampered = file;
        size_t digit = tampered.find("Private-MAC: ") + 13;
        tampered[digit] = tampered[digit] == '0' ? '1' : '0';
        EXPECT_THROW(privateSpec(tampered, passphrase), LuzoInvalidKeySpecException);
        if (o.encrypted) {
            EXPECT_THROW(privateSpec(file, "wrong pass phrase"), LuzoInvalidKeySpecException);
            EXPECT_THROW(privateSpec(file, nullptr), LuzoInvalidKeySpecException);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SshKeygenKeyTest, ::testing::ValuesIn(keyKinds()),
                         [](const ::testing::TestParamInfo<KeyKind>& info) { return std::string(info.param.name); });

TEST(LuzoPKIKeyText, OpenSSHCiphersDecryptWithTheBcryptKey) {
    SshKeygenKeys& keys = SshKeygenKeys::get();
    for (const char* cipher : {"aes128-ctr", "aes192-ctr", "aes256-ctr", "aes128-cbc", "aes256-cbc",
                               "aes256-gcm@openssh.com"}) {
        SCOPED_TRACE(cipher);
        const std::string name = std::string("cipher-") + cipher;
        keys.makeKey(name, std::string("-t ecdsa -b 256 -a 2 -N '") + PASSPHRASE + "' -Z " + cipher);
        const std::string text = keys.text(name);
        const std::string pub = keys.text(name + ".pub");
        expectSignsForPub(text, PASSPHRASE, pub, "SHA256withECDSA");
        EXPECT_THROW(privateSpec(text, "wrong pass phrase"), LuzoInvalidKeySpecException);
    }
}

TEST(LuzoPKIKeyText, EncryptedPKCS8BlockIsNoKey) {
    SshKeygenKeys& keys = SshKeygenKeys::get();
    keys.makeKey("encrypted-p8", std::string("-t ecdsa -b 256 -m PKCS8 -N '") + PASSPHRASE + "'");
    const std::string text = keys.text("encrypted-p8");
    ASSERT_EQ(text.find("-----BEGIN ENCRYPTED PRIVATE KEY-----"), 0u);
    EXPECT_THROW(privateSpec(text, PASSPHRASE), LuzoInvalidKeySpecException);
}

// Replaces the Base64 body of a one-block text.
std::string withBody(const std::string& first, const Bytes& body, const std::string& last) {
    return first + "\n" + base64Lines(body) + last + "\n";
}

TEST(LuzoPKIKeyText, HostileTextsAreRefusedWithoutOverreading) {
    SshKeygenKeys& keys = SshKeygenKeys::get();
    const std::string begin = "-----BEGIN OPENSSH PRIVATE KEY-----";
    const std::string end = "-----END OPENSSH PRIVATE KEY-----";
    std::string magic("openssh-key-v1\0", 15);
    Bytes huge(magic.begin(), magic.end());
    huge.insert(huge.end(), {0xff, 0xff, 0xff, 0x00, 'n', 'o', 'n', 'e'});  // cipher name past the end
    Bytes truncated(magic.begin(), magic.end());
    putString(truncated, std::string("none"));
    putString(truncated, std::string("none"));
    putString(truncated, Bytes());
    truncated.insert(truncated.end(), {0, 0, 0, 1});
    truncated.insert(truncated.end(), {0, 0, 0x10, 0, 1, 2, 3});  // public key past the end
    Bytes unknownCipher(magic.begin(), magic.end());
    putString(unknownCipher, std::string("chacha20-poly1305@openssh.com"));
    putString(unknownCipher, std::string("bcrypt"));
    putString(unknownCipher, Bytes());
    unknownCipher.insert(unknownCipher.end(), {0, 0, 0, 1});
    putString(unknownCipher, Bytes());
    putString(unknownCipher, Bytes(16));

    // A valid key whose private section says its key type is something else.
    OpenSSHPrivateFields plain = openSSHFields(keys.text("ed25519"));
    const Bytes pubBlob = blobOfPubLine(keys.text("ed25519.pub"));
    Bytes unknownType(magic.begin(), magic.end());
    putString(unknownType, std::string("none"));
    putString(unknownType, std::string("none"));
    putString(unknownType, Bytes());
    unknownType.insert(unknownType.end(), {0, 0, 0, 1});
    putString(unknownType, pubBlob);
    Bytes section = {1, 2, 3, 4, 1, 2, 3, 4};
    putString(section, std::string("ssh-dss"));
    putString(section, Bytes(20));
    while (section.size() % 8 != 0) section.push_back(static_cast<uint8_t>(section.size() % 8));
    putString(unknownType, section);
    Bytes checkInts = unknownType;
    checkInts[checkInts.size() - section.size()] ^= 1;  // the first check number differs

    std::string putty = puttyFile(keys.text("rsa"), blobOfPubLine(keys.text("rsa.pub")), PuTTYOptions{});
    std::string puttyHugeCount = putty;
    size_t at = puttyHugeCount.find("Private-Lines: ");
    puttyHugeCount.replace(at, puttyHugeCount.find('\n', at) - at, "Private-Lines: 1000000000");
    std::string puttyOverflow = putty;
    at = puttyOverflow.find("Public-Lines: ");
    puttyOverflow.replace(at, puttyOverflow.find('\n', at) - at, "Public-Lines: 99999999999");

    const std::vector<std::pair<std::string, std::string>> texts = {
        {"string length past the end", withBody(begin, huge, end)},
        {"public key past the end", withBody(begin, truncated, end)},
        {"unknown cipher", withBody(begin, unknownCipher, end)},
        {"unknown key type", withBody(begin, unknownType, end)},
        {"check numbers differ", withBody(begin, checkInts, end)},
        {"junk Base64", begin + "\nAAAA$$$$!!!!\n" + end + "\n"},
        {"Base64 of bad length", begin + "\nAAAAA\n" + end + "\n"},
        {"empty body", begin + "\n" + end + "\n"},
        {"PuTTY line count of 10^9", puttyHugeCount},
        {"PuTTY line count past 32 bits", puttyOverflow},
        {"junk one-line key", "ssh-rsa !!!notbase64 comment\n"},
        {"one-line type differs from blob", "ssh-rsa " + base64(pubBlob) + "\n"},
        {"PEM junk", "-----BEGIN PRIVATE KEY-----\nMIIBVAIBADANBgkqhkiG9w0BAQEFAASC\n-----END PRIVATE KEY-----\n"},
    };
    for (const auto& [what, text] : texts) {
        SCOPED_TRACE(what);
        EXPECT_THROW(privateSpec(text, PASSPHRASE), LuzoInvalidKeySpecException);
        // The public key in clear stays readable when only the private section is bad.
        if (what != "unknown key type" && what != "check numbers differ") {
            EXPECT_THROW(blobOf(text), LuzoInvalidKeySpecException);
        } else {
            EXPECT_EQ(blobOf(text), pubBlob);
        }
    }
}

// The body of a one-block text, and the text again around a changed body.
Bytes bodyOf(const std::string& text) {
    std::string body;
    size_t start = text.find('\n') + 1;
    for (char c : text.substr(start, text.find("-----END") - start)) {
        if (c != '\n') body += c;
    }
    return unbase64(body);
}

std::string withHeader(const std::string& text, const std::string& name, const std::string& value) {
    std::string out = text;
    size_t at = out.find(name + ": ");
    out.replace(at, out.find('\n', at) - at, name + ": " + value);
    return out;
}

// The same OpenSSH key text with its bcrypt rounds changed.
std::string withBcryptRounds(const std::string& openssh, uint32_t rounds) {
    Bytes raw = bodyOf(openssh);
    // magic, cipher name, "bcrypt", then the options: length, salt string, rounds.
    size_t cipherLength = (size_t{raw[15]} << 24) | (size_t{raw[16]} << 16) | (size_t{raw[17]} << 8) | raw[18];
    size_t saltAt = 15 + 4 + cipherLength + 4 + 6 + 4;
    size_t saltLength = (size_t{raw[saltAt]} << 24) | (size_t{raw[saltAt + 1]} << 16) |
                        (size_t{raw[saltAt + 2]} << 8) | raw[saltAt + 3];
    size_t roundsAt = saltAt + 4 + saltLength;
    for (int i = 0; i < 4; ++i) raw[roundsAt + i] = static_cast<uint8_t>(rounds >> (24 - 8 * i));
    return withBody("-----BEGIN OPENSSH PRIVATE KEY-----", raw, "-----END OPENSSH PRIVATE KEY-----");
}

bool refusedForCost(const std::string& text, const char* passphrase) {
    try {
        privateSpec(text, passphrase);
    } catch (const LuzoInvalidKeySpecException& e) {
        return std::string(e.what()).find("above what this program accepts") != std::string::npos;
    }
    return false;
}

// A planted key file names its own derivation costs; past the caps it is refused at once, so each
// case here would otherwise run for minutes or take gigabytes.
TEST(LuzoPKIKeyText, KeyDerivationCostsAboveTheCapsAreRefusedBeforeAnyWork) {
    SshKeygenKeys& keys = SshKeygenKeys::get();
    keys.makeKey("bcrypt-rounds", std::string("-t ed25519 -a 2 -N '") + PASSPHRASE + "'");
    keys.makeKey("bcrypt-aes128", std::string("-t ed25519 -a 2 -Z aes128-ctr -N '") + PASSPHRASE + "'");
    const std::string aes256 = keys.text("bcrypt-rounds");  // 48 bytes of key and IV: two bcrypt blocks
    const std::string aes128 = keys.text("bcrypt-aes128");  // 32 bytes: one block
    ASSERT_EQ(bodyOf(aes256), bodyOf(withBcryptRounds(aes256, 2)));

    PuTTYOptions encrypted;
    encrypted.encrypted = true;
    const std::string putty = puttyFile(keys.text("ed25519"), blobOfPubLine(keys.text("ed25519.pub")), encrypted);
    auto argon2 = [&](const char* memory, const char* passes, const char* lanes) {
        return withHeader(withHeader(withHeader(putty, "Argon2-Memory", memory), "Argon2-Passes", passes),
                          "Argon2-Parallelism", lanes);
    };
    const std::vector<std::pair<std::string, std::string>> hostile = {
        {"bcrypt 257 rounds of two blocks", withBcryptRounds(aes256, 257)},
        {"bcrypt 513 rounds of one block", withBcryptRounds(aes128, 513)},
        {"bcrypt rounds 2^31", withBcryptRounds(aes128, 0x80000000u)},
        {"bcrypt rounds 2^32-1", withBcryptRounds(aes256, 0xFFFFFFFFu)},
        {"Argon2 memory above 256 MiB", argon2("262145", "1", "1")},
        {"Argon2 memory 4 GiB", argon2("4194303", "1", "1")},
        {"Argon2 256 MiB times 9 passes", argon2("262144", "9", "1")},
        {"Argon2 8 MiB times 257 passes", argon2("8192", "257", "1")},
        {"Argon2 least memory times 262145 passes", argon2("8", "262145", "1")},
        {"Argon2 passes 2^32-1", argon2("8", "4294967295", "1")},
        {"Argon2 lanes 65", argon2("8192", "1", "65")},
        {"Argon2 64 lanes' least memory times 4097 passes", argon2("8", "4097", "64")},
    };
    for (const auto& [what, text] : hostile) {
        SCOPED_TRACE(what);
        for (const char* passphrase : {PASSPHRASE, static_cast<const char*>(nullptr)}) {
            EXPECT_TRUE(refusedForCost(text, passphrase));
        }
    }
    // Below the caps the files are tried: the wrong MAC or pass phrase, not the cost, refuses these.
    for (const std::string& text : {withBcryptRounds(aes256, 3), argon2("8", "2", "1"), argon2("512", "1", "64")}) {
        EXPECT_FALSE(refusedForCost(text, "wrong pass phrase"));
    }
}

// What puttygen and ssh-keygen write at the largest costs the caps allow is read, with the
// right pass phrase only.
TEST(LuzoPKIKeyText, PeersFilesAtTheCapsAreRead) {
    SshKeygenKeys& keys = SshKeygenKeys::get();
    keys.makeKey("bcrypt-cap", std::string("-t ed25519 -a 256 -N '") + PASSPHRASE + "'");
    const std::string pass = keys.path("argon2-cap.pass");
    const std::string ppk = keys.path("argon2-cap.ppk");
    const std::string command = "printf '%s' '" + std::string(PASSPHRASE) + "' > '" + pass + "' && puttygen -q -t " +
                                "ed25519 --new-passphrase '" + pass + "' --ppk-param memory=262144,passes=8 -o '" +
                                ppk + "' && puttygen '" + ppk + "' --old-passphrase '" + pass +
                                "' -O public-openssh -o '" + ppk + ".pub'";
    ASSERT_EQ(std::system((command + " </dev/null >/dev/null 2>&1").c_str()), 0);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"bcrypt-cap", keys.text("bcrypt-cap.pub")},
        {"argon2-cap.ppk", keys.text("argon2-cap.ppk.pub")},
    };
    for (const auto& [name, pub] : files) {
        SCOPED_TRACE(name);
        const std::string text = keys.text(name);
        expectSignsForPub(text, PASSPHRASE, pub, "EdDSA");
        EXPECT_THROW(privateSpec(text, "wrong pass phrase"), LuzoInvalidKeySpecException);
    }
}

TEST(LuzoRFC4253EncodedKeySpec, ParseAlgorithmNamesTheFamily) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ssh-rsa", "RSA"},
        {"ecdsa-sha2-nistp256", "EC"},
        {"ecdsa-sha2-nistp384", "EC"},
        {"ecdsa-sha2-nistp521", "EC"},
        {"ssh-ed25519", "Ed25519"},
        {"ssh-dss", ""},
        {"SSH-RSA", ""},
    };
    for (const auto& [type, family] : cases) {
        Bytes blob;
        putString(blob, type);
        putString(blob, Bytes(4));
        EXPECT_EQ(LuzoRFC4253EncodedKeySpec::parseAlgorithm(blob.data(), blob.size()), family) << type;
    }
    const Bytes shortBlob = {0, 0, 0, 9, 's', 's', 'h'};
    EXPECT_EQ(LuzoRFC4253EncodedKeySpec::parseAlgorithm(shortBlob.data(), shortBlob.size()), "");
    EXPECT_EQ(LuzoRFC4253EncodedKeySpec::parseAlgorithm(nullptr, 0), "");
}

std::string pemOf(const LuzoX509EncodedKeySpec& spec, int flags) {
    try {
        spec.getEncodedAsPEM(flags, nullptr, 0);
        ADD_FAILURE() << "a null output must ask for the size";
    } catch (const luzo::_rt::LuzoInsufficientBufferException& e) {
        std::string text(e.getRequired(), '\0');
        EXPECT_THROW(spec.getEncodedAsPEM(flags, text.data(), text.size() - 1),
                     luzo::_rt::LuzoInsufficientBufferException);
        EXPECT_EQ(spec.getEncodedAsPEM(flags, text.data(), text.size()), text.size());
        return text;
    }
    return "";
}

TEST(LuzoX509EncodedKeySpec, GetEncodedAsPEMWritesEachForm) {
    auto spec = publicSpec(SshKeygenKeys::get().text("rsa.pub"));
    const Bytes spki = encodedOf(*spec);

    const std::string bare = pemOf(*spec, 0x24);
    EXPECT_EQ(bare.find_first_of("\n-"), std::string::npos);
    Bytes pkcs1 = unbase64(bare);
    const unsigned char* p = pkcs1.data();
    EVP_PKEY* fromBare = d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(pkcs1.size()));
    ASSERT_NE(fromBare, nullptr);
    unsigned char* der = nullptr;
    int n = i2d_PUBKEY(fromBare, &der);
    EXPECT_EQ(Bytes(der, der + n), spki);
    OPENSSL_free(der);
    EVP_PKEY_free(fromBare);

    const std::string block = pemOf(*spec, 0x21);
    EXPECT_EQ(block.find("-----BEGIN RSA PUBLIC KEY-----\n"), 0u);
    EXPECT_NE(block.find("\n-----END RSA PUBLIC KEY-----\n"), std::string::npos);
    EXPECT_EQ(encodedOf(*publicSpec(block)), spki);

    const std::string info = pemOf(*spec, 0x11);
    BIO* bio = BIO_new_mem_buf(info.data(), static_cast<int>(info.size()));
    EVP_PKEY* fromInfo = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    ASSERT_NE(fromInfo, nullptr);
    der = nullptr;
    n = i2d_PUBKEY(fromInfo, &der);
    EXPECT_EQ(Bytes(der, der + n), spki);
    OPENSSL_free(der);
    EVP_PKEY_free(fromInfo);

    const std::string lines = pemOf(*spec, 0x12);
    EXPECT_EQ(lines.find('-'), std::string::npos);
    EXPECT_EQ(lines.substr(64, 1), "\n");

    auto ed = publicSpec(SshKeygenKeys::get().text("ed25519.pub"));
    EXPECT_THROW(ed->getEncodedAsPEM(0x21, nullptr, 0), LuzoInvalidKeySpecException);
    EXPECT_THROW(spec->getEncodedAsPEM(0x31, nullptr, 0), luzo::_rt::LuzoIllegalArgumentException);
}

}  // namespace
