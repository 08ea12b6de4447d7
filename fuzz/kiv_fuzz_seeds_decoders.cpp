// Seeds of the key, certificate, token, known_hosts, QwTP, proxy answer, option text and operand
// targets, written by the project's own encoders and the test fixtures: certificates and lists
// made with OpenSSL (testing/pki_fixture.h), key texts from ssh-keygen, tokens from their own
// writers, agent answers from a real ssh-agent. Key derivations in the seeds have small costs
// so that a replay stays quick.

#include <openssl/x509.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "crypto/security/key/luzo_key.h"
#include "crypto/security/key/luzo_key_factory.h"
#include "crypto/security/spec/luzo_key_spec.h"
#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_fixed_keys.h"
#include "fuzz/kiv_fuzz_qwtp.h"
#include "fuzz/kiv_fuzz_seeds.h"
#include "pki/agent/luzo_agent_client.h"
#include "pki/cert/luzo_certificate_factory.h"
#include "pki/ssh_keygen_keys_test.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_session_secondary_channel_authentication_handler.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "runtime/kiv_text.h"
#include "security/auth/token/kivsa_auth_token.h"
#include "security/auth/token/kivsa_challenge_response_token.h"
#include "security/auth/token/kivsa_encrypted_token.h"
#include "security/auth/token/kivsa_pka_token.h"
#include "security/kivp_session_client_auth_handler.h"
#include "security/kivs_key_file.h"
#include "security/kivs_known_hosts.h"
#include "testing/kiv_ssh_agent.h"
#include "testing/pki_fixture.h"
#include "testing/temp_dir.h"
#include "transport/qwtp/src/qwtp_packet.h"

namespace kiv_fuzz::seeds {

namespace {

namespace ls = luzo::security;
namespace lr = luzo::_rt;
namespace fx = kiv_testing::pki;
using Bytes = std::vector<uint8_t>;
using _kiv::auth::token::KivsaAuthToken;
using _kiv::auth::token::KivsaPKAToken;

// Copies by iterator range, so zero bytes inside DER text are kept and the size is that of the
// whole string.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Each seed goes once through the reader it is meant for.
template <class Read>
void accepted(const std::string& what, Read read) {
    // A reader can turn a seed down in two ways, by returning false or by throwing a
    // LuzoException, and both end in fail with the seed's name. Other exception types are not
    // caught here and reach the caller. The callable runs before this function returns, so lambdas
    // may capture loop variables by reference.
    try {
        if (!read()) fail(what + ": not read");
    } catch (const lr::LuzoException& e) {
        fail(what + ": refused: " + e.what());
    }
}

// The parsed spec names its own algorithm, and the factory is made for that name, so one function
// serves RSA, ECDSA and Ed25519 texts. The callers pass public key lines as ssh-keygen writes
// them. The caller owns the returned key.
std::unique_ptr<ls::key::LuzoPublicKey> publicKeyOf(const std::string& text) {
    std::unique_ptr<ls::spec::LuzoX509EncodedKeySpec> spec(
        ls::spec::LuzoX509EncodedKeySpec::createInstanceFromPEM(text.data(), text.size()));
    std::unique_ptr<ls::key::LuzoKeyFactory> factory(ls::key::LuzoKeyFactory::createInstance(spec->getAlgorithm()));
    return std::unique_ptr<ls::key::LuzoPublicKey>(factory->createPublic(*spec));
}

// Builds a small hierarchy in memory: a CA made without an issuer, then a leaf, a version 1
// certificate and a revocation list that all take the CA as issuer. The same objects are then
// written as DER, PEM, a PEM chain and a PKCS7 path, so the CA has to be made first.
void certificateSeeds() {
    const std::string target = "pki_certificates";
    const fx::Identity ca = fx::makeCertificate(
        fx::CertSpec({{"CN", "Kiv Fuzz CA"}, {"O", "Kiv Test"}, {"C", "XX"}}, 1,
                     {fx::caConstraints(1), {"keyUsage", "critical,keyCertSign,cRLSign"}}),
        nullptr);
    const fx::Identity leaf = fx::makeCertificate(
        fx::CertSpec({{"CN", "leaf.example.com"}, {"OU", "ops"}, {"O", "Kiv Test"}, {"L", "Kiv Town"}, {"ST", "Kiv State"}},
                     2,
                     {{"basicConstraints", "critical,CA:FALSE"},
                      {"keyUsage", "critical,digitalSignature,keyEncipherment"},
                      {"extendedKeyUsage", "serverAuth,clientAuth"},
                      {"subjectAltName", "DNS:leaf.example.com,DNS:*.example.com,IP:127.0.0.1"}}),
        &ca);
    // Version 1 certificates have no extensions field, so the spec is given a name and a number
    // but no extension list. The key kind is given here as RSA, while the two certificates above
    // take the default.
    const fx::Identity old =
        fx::makeCertificate(fx::CertSpec(fx::Name{{"CN", "version one"}}, 3).asVersion(1), &ca, fx::KeyKind::RSA_2048);
    fx::CrlSpec crlSpec;
    // The first entry uses 2, the number given to the leaf above. The middle one carries a name of
    // its own, CN=Other CA, which differs from the CA that makes the list.
    crlSpec.revoked = {fx::Revocation(2, 1), fx::Revocation(7, -1, {{"CN", "Other CA"}}), fx::Revocation(9, 4)};
    crlSpec.crlNumber = 5;
    const fx::CrlPtr crl = fx::makeCrl(crlSpec, ca);

    std::unique_ptr<ls::cert::LuzoCertificateFactory> factory(ls::cert::LuzoCertificateFactory::createInstance("X.509"));
    // Leaf first, then its issuer, as two PEM blocks directly after each other. The certificate
    // path below is filled in the same order.
    const std::string chain = leaf.pem() + ca.pem();
    const std::vector<std::pair<std::string, std::string>> certificates = {
        {"leaf.der", leaf.der()}, {"leaf.pem", leaf.pem()}, {"ca.der", ca.der()}, {"version1_rsa.der", old.der()}};
    for (const auto& [name, text] : certificates) {
        write(target, name, bytesOf(text));
        accepted(name, [&] { return std::unique_ptr<ls::cert::LuzoCertificate>(factory->createCertificate(text.data(), text.size())) != nullptr; });
    }
    write(target, "chain.pem", bytesOf(chain));
    accepted("chain.pem", [&] {
        std::unique_ptr<ls::cert::ctx::LuzoCertificateFactoryCertificatesCreationContext> context(
            factory->createCreateCertificatesContext(chain.data(), chain.size()));
        size_t n = 0;
        // Certificates are created one at a time and freed at once, since only their count
        // matters. A reader that stopped after the first block would give 1 instead of 2 and the
        // seed would be reported.
        while (context->hasNext()) {
            std::unique_ptr<ls::cert::LuzoCertificate>(context->createNextCertificate());
            ++n;
        }
        return n == 2;
    });
    // The path as the factory writes it (PKCS7).
    std::unique_ptr<ls::cert::param::LuzoCertificateFactoryCertPathCreationParameter> parameter(
        ls::cert::param::LuzoCertificateFactoryCertPathCreationParameter::createInstance());
    for (const std::string& der : {leaf.der(), ca.der()}) {
        std::unique_ptr<ls::cert::LuzoCertificate> certificate(factory->createCertificate(der.data(), der.size()));
        parameter->addCertificate(*certificate);
    }
    std::unique_ptr<ls::cert::LuzoCertPath> path(factory->createCertPath(*parameter));
    // The length is asked for with a null buffer. The encoder may return it or throw
    // LuzoInsufficientBufferException carrying the required size; both ways leave it in length,
    // and the second call then fills a buffer of exactly that size.
    size_t length = 0;
    try {
        length = path->getEncoded(nullptr, 0);
    } catch (const lr::LuzoInsufficientBufferException& e) {
        length = e.getRequired();
    }
    Bytes pkcs7(length);
    path->getEncoded(pkcs7.data(), pkcs7.size());
    write(target, "path.p7", pkcs7);
    // Reading the path back has to give both certificates, so an encoding that kept only the leaf
    // is reported as well as one that cannot be parsed.
    accepted("path.p7", [&] {
        return std::unique_ptr<ls::cert::LuzoCertPath>(factory->createCertPath(pkcs7.data(), pkcs7.size()))
                   ->getNumberOfCertificates() == 2;
    });
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"crl.der", fx::der(crl.get())}, {"crl.pem", fx::pem(crl.get())}}) {
        write(target, name, bytesOf(text));
        accepted(name, [&] { return std::unique_ptr<ls::cert::LuzoCRL>(factory->createCRL(text.data(), text.size())) != nullptr; });
    }
    // With a null output pointer i2d_X509_NAME allocates the buffer itself, so name must start as
    // nullptr and be released with OPENSSL_free after the bytes are copied. The X509_NAME belongs
    // to the certificate and is not freed here.
    unsigned char* name = nullptr;
    const int nameLength = i2d_X509_NAME(X509_get_subject_name(leaf.cert.get()), &name);
    write(target, "subject_name.der", Bytes(name, name + nameLength));
    OPENSSL_free(name);
}

// Key texts of every form, from ssh-keygen and from the project's own writers. Encrypted texts
// use the pass phrase the target tries, and small derivation costs.
void keyTextSeeds(const kiv_pki_testing::SshKeygenKeys& keys) {
    const std::string target = "key_texts";
    // The option -a 1 asks ssh-keygen for a single round of key derivation, which keeps each
    // decryption during a replay cheap. makeKey gives back a path, so the text is read from that
    // file further down.
    const std::string encrypted = keys.makeKey("ed25519.x", std::string("-t ed25519 -a 1 -N ") + kiv_fuzz::KEY_TEXT_PASSPHRASE);
    // The option -m PEM selects the older PEM container instead of the OpenSSH one, so the two
    // encrypted keys take different decryption paths in the reader.
    const std::string encryptedPem = keys.makeKey("ecdsa256.pem.x", std::string("-t ecdsa -b 256 -m PEM -N ") + kiv_fuzz::KEY_TEXT_PASSPHRASE);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"openssh_ed25519", keys.text("ed25519")},
        {"openssh_ed25519_encrypted", kiv_testing::TempDir::read(encrypted)},
        {"pem_ec_private", keys.text("ecdsa256.pem")},
        {"pem_ec_private_encrypted", kiv_testing::TempDir::read(encryptedPem)},
        {"pkcs8_rsa", keys.text("rsa.p8")},
        {"openssh_public_rsa", keys.text("rsa.pub")},
        {"openssh_public_ecdsa384", keys.text("ecdsa384.pub")},
        {"rfc4716_ed25519", keys.text("ed25519.rfc4716")},
    };
    for (const auto& [name, text] : files) writeText(target, name, text);

    // Turns an OpenSSH public key line into a PEM public key: the line is parsed into a spec, and
    // the spec is written out again with the header, footer and public key info flags.
    const std::string ecPub = keys.text("ecdsa256.pub");
    std::unique_ptr<ls::spec::LuzoX509EncodedKeySpec> spec(
        ls::spec::LuzoX509EncodedKeySpec::createInstanceFromPEM(ecPub.data(), ecPub.size()));
    const int whole = ls::spec::LuzoX509EncodedKeySpec::PEM_WITH_HEADER_AND_FOOTER;
    for (const auto& [name, flags] : std::vector<std::pair<std::string, int>>{
             {"pem_public_key_ec", whole | ls::spec::LuzoX509EncodedKeySpec::PEM_AS_PUBLIC_KEY_INFO}}) {
        size_t length = 0;
        try {
            // This call is expected to throw, because the exception is the one place where length
            // is set. The returned value is not used, unlike in the certificate path code above.
            spec->getEncodedAsPEM(flags, nullptr, 0);
        } catch (const lr::LuzoInsufficientBufferException& e) {
            length = e.getRequired();
        }
        std::string text(length, '\0');
        spec->getEncodedAsPEM(flags, text.data(), text.size());
        writeText(target, name, text + "\n");
    }

    using kiv_pki_testing::PuTTYOptions;
    // v3 leaves the version at its default and asks for encryption with the pass phrase the target
    // tries, while v2 changes nothing but the version. That is why only the putty3 file is
    // decrypted in the check at the end of this function.
    PuTTYOptions v3;
    v3.encrypted = true;
    v3.passphrase = kiv_fuzz::KEY_TEXT_PASSPHRASE;
    PuTTYOptions v2;
    v2.version = 2;
    writeText(target, "putty3_ed25519_argon2",
              kiv_pki_testing::puttyFile(keys.text("ed25519"),
                                         kiv_pki_testing::blobOfPubLine(keys.text("ed25519.pub")), v3));
    writeText(target, "putty2_ecdsa256",
              kiv_pki_testing::puttyFile(keys.text("ecdsa256"),
                                         kiv_pki_testing::blobOfPubLine(keys.text("ecdsa256.pub")), v2));

    // A key file of several entries with lines between them.
    const fx::Identity self = fx::makeCertificate(fx::CertSpec(fx::Name{{"CN", "key file"}}), nullptr);
    // Three entries of different kinds, a public key line, a PKCS8 private key and a PEM
    // certificate, stand between a comment and a line that is no key. The reader has to pass over
    // the other lines and still find all three.
    const std::string several = "# identities\n" + keys.text("ed25519.pub") + "\n" + keys.text("ecdsa256.p8") +
                                "some other line\n" + self.pem();
    writeText(target, "key_file_three_entries", several);
    accepted("key_file_three_entries", [&] {
        std::unique_ptr<_kiv::security::KivsKeyFile> file(_kiv::security::KivsKeyFile::createByLoadRaw(several));
        size_t n = 0;
        // Counts only entries that yield a key object. A null from createNextKey does not add to
        // n, so an entry that is found but not decoded makes the count fall short of 3.
        while (file->hasNextKey()) {
            if (std::unique_ptr<ls::key::LuzoKey>(file->createNextKey())) ++n;
        }
        return n == 3;
    });
    // A key resolver's output, as a program on another platform may write it.
    auto crlf = [](std::string text) {
        // Puts a carriage return before each line feed, so "a\nb" becomes "a\r\nb". The input must
        // have plain line feeds, as an existing "\r\n" would become "\r\r\n".
        std::string out;
        for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return out;
    };
    // Two of the texts pass through crlf and one keeps its line feeds. The entry named
    // three_entries_cr holds CRLF pairs, not lone carriage returns.
    const std::vector<std::pair<std::string, std::string>> resolved = {
        {"private_key_crlf", crlf(keys.text("ed25519"))},
        {"pkcs8_lf", keys.text("ecdsa256.p8")},
        {"three_entries_cr", crlf(several)},
    };
    for (const auto& [name, text] : resolved) {
        writeText("key_resolver_output", name, text);
        // Line ends are turned back to plain line feeds before the key file is loaded, so the
        // check covers the text after that step and not the raw bytes. For pkcs8_lf it is enough
        // that an entry is found; for the other two the first key must also be created.
        accepted(name, [&, lf = name == "pkcs8_lf"] {
            std::string read = text;
            _kiv::_rt::string_replace_all(read, "\r\n", "\n");
            std::unique_ptr<_kiv::security::KivsKeyFile> file(_kiv::security::KivsKeyFile::createByLoadRaw(read));
            return lf ? file->hasNextKey() : std::unique_ptr<ls::key::LuzoKey>(file->createNextKey()) != nullptr;
        });
    }
    // Reads the files back from under root, so this loop has to come after the writes above and
    // its names must match theirs exactly. Each one must open with the shared pass phrase, which
    // shows that the pass phrase and the encryption of the seed agree.
    for (const char* name : {"openssh_ed25519_encrypted", "pem_ec_private_encrypted", "putty3_ed25519_argon2"}) {
        const std::string text = kiv_testing::TempDir::read(root / target / name);
        accepted(name, [&] {
            return std::unique_ptr<ls::spec::LuzoPKCS8EncodedKeySpec>(
                       ls::spec::LuzoPKCS8EncodedKeySpec::createInstanceFromPEM(text.data(), text.size(), kiv_fuzz::KEY_TEXT_PASSPHRASE)) !=
                   nullptr;
        });
    }
}

// Asks for the length with a null buffer, then writes into a buffer of that size. The result of
// the first call is ignored on purpose, since it is made only for the length; the second must
// succeed or the run is reported as failed.
Bytes response(const KivsaAuthToken& token) {
    size_t length = 0;
    int error = 0;
    token.queryResponse(nullptr, &length, &error);
    Bytes out(length);
    if (!token.queryResponse(out.data(), &length, &error)) fail("a token response could not be written");
    return out;
}

// The same two-step query as in response, for the server's side of a token. It is used where a
// challenge comes from the token's own writer instead of being spelled out as bytes.
Bytes challenge(const KivsaAuthToken& token) {
    size_t length = 0;
    int error = 0;
    token.queryChallenge(nullptr, &length, &error);
    Bytes out(length);
    if (!token.queryChallenge(out.data(), &length, &error)) fail("a token challenge could not be written");
    return out;
}

// The bytes decide which concrete token class comes back, so callers use dynamic_cast to reach the
// settings of one kind. The caller owns the token.
std::unique_ptr<KivsaAuthToken> loaded(const Bytes& bytes) {
    size_t consumed = 0;
    return std::unique_ptr<KivsaAuthToken>(KivsaAuthToken::createByLoad(bytes.data(), bytes.size(), &consumed));
}

// The client's response to a challenge, made as the client makes it.
Bytes answered(const Bytes& challengeBytes, const std::string& secret) {
    std::unique_ptr<KivsaAuthToken> token = loaded(challengeBytes);
    // The loaded token holds the server's challenge and is switched to making a response before
    // anything else is set. The settings of its kind follow, and makeResponse comes last because
    // it needs them.
    token->resetToMakeResponse();
    // Only some kinds need more than the secret: an encrypted token gets a fixed 32-byte key and a
    // digest token a user name. Other kinds fall through both casts and go straight to
    // makeResponse.
    if (auto* encrypted = dynamic_cast<_kiv::auth::token::KivsaEncryptedToken*>(token.get())) {
        const Bytes key(32, 0x5A);
        encrypted->setKeyToEncrypt(key.data(), key.size());
    }
    if (auto* digest = dynamic_cast<_kiv::auth::token::KivsaSimpleKindDigestToken*>(token.get())) {
        digest->setUsername("user");
    }
    token->makeResponse(secret);
    return response(*token);
}

// Token and agent answer seeds; the code-8 responses and the agent answers come from a real
// ssh-agent holding the fixed keys.
void tokenAndAgentSeeds() {
    const std::string target = "auth_token";
    _kiv::auth::token::KivsaEncryptedToken encryptedServer(1, 1);
    _kiv::auth::token::KivsaSimpleKindDigestToken digestServer(true);
    digestServer.setModule(1);
    // Three challenges are spelled out byte by byte, and the other two are written by the server
    // tokens above. The order matters, as the loop below joins them in this order into one block.
    const std::vector<std::pair<std::string, Bytes>> challenges = {
        {"password", {1, 1, 0, 0x80}},
        {"hashed", {2, 1, 0, 0x80, 1, 9, 0, 0}},
        {"encrypted", challenge(encryptedServer)},
        {"pka", {4, 3, 0, 0x80}},
        {"simple_kind_digest", challenge(digestServer)},
    };
    Bytes block;
    for (const auto& [name, bytes] : challenges) {
        block.insert(block.end(), bytes.begin(), bytes.end());
        // The pka challenge goes into the block but gets no response here, because answering it
        // takes a key and not a secret. Its responses are made further down, from identity files
        // and through the agent.
        if (name != "pka") write(target, name + "_response", answered(bytes, "secret"));
    }
    write(target, "challenge_block", block);
    // The same tokens as a client loads a challenge: alone and all in a row.
    {
        _kiv::node::KivnInitiatorProperties node;
        std::unique_ptr<_kiv::proto::KivpSessionProperties> properties(
            _kiv::proto::KivpSessionProperties::createInstance(1, nullptr, nullptr, node));
        // A copy of the single challenges with the joined block added, so the client handler is
        // tried with one token at a time and with five in a row.
        std::vector<std::pair<std::string, Bytes>> loads = challenges;
        loads.emplace_back("all_in_a_row", block);
        for (const auto& [name, bytes] : loads) {
            write("client_auth_challenge", name, bytes);
            accepted("client_auth_challenge " + name, [&] {
                // A new handler for each load, so no token from an earlier challenge is still held
                // when the next one is read.
                std::unique_ptr<_kiv::proto::security::KivpSessionClientAuthHandler> handler(
                    _kiv::proto::security::KivpSessionClientAuthHandler::createInstance(nullptr, properties.get()));
                // The length is passed as an unsigned short, so a challenge has to stay below
                // 65536 bytes. Refusal shows as an exception, which is why the lambda simply
                // returns true after the call.
                handler->loadChallenge(bytes.data(), static_cast<unsigned short>(bytes.size()), "", {}, "", "alice");
                return true;
            });
        }
    }

    kiv_testing::TempDir dir;
    const std::string edPath = dir.write("ed25519", kiv_fuzz::FIXED_ED25519_PRIVATE);
    const std::string ecPath = dir.write("ecdsa256", kiv_fuzz::FIXED_ECDSA256_PRIVATE);
    // ssh-add refuses private key files that others can read, so the mode has to be narrowed
    // before the files are given to the agent below.
    for (const std::string& path : {edPath, ecPath}) {
        if (std::system(("chmod 600 '" + path + "'").c_str()) != 0) fail("chmod failed");
    }
    for (const auto& [name, text] : std::vector<std::pair<std::string, const char*>>{
             {"pka_ed25519_identity_file", kiv_fuzz::FIXED_ED25519_PRIVATE},
             {"pka_ecdsa256_identity_file", kiv_fuzz::FIXED_ECDSA256_PRIVATE}}) {
        // Starts from the same four bytes as the pka challenge above. The private key text is
        // handed to the token directly, so these two responses need no agent, and the secret
        // passed to makeResponse stays empty.
        std::unique_ptr<KivsaAuthToken> token = loaded({4, 3, 0, 0x80});
        auto& pka = dynamic_cast<KivsaPKAToken&>(*token);
        pka.resetToMakeResponse();
        pka.setECurveKeySignable(true);
        pka.setPrivateKeyToSign(text, std::strlen(text));
        pka.makeResponse("");
        write(target, name, response(pka));
    }

    kiv_testing::SshAgentProcess agent;
    // Everything after this point needs both keys in the agent, so the function stops here if
    // either cannot be added. The seeds above are already written by then.
    if (!agent.add(edPath) || !agent.add(ecPath)) {
        fail("ssh-add failed");
        return;
    }
    // The agent calls below are given no socket path, so they depend on this object having set it.
    // It must be created before the first of them and stay in scope until the last.
    kiv_testing::ScopedAuthSock sock(agent.socketPath().c_str());
    const std::vector<std::pair<std::string, const char*>> publics = {{"ed25519", kiv_fuzz::FIXED_ED25519_PUBLIC},
                                                                      {"ecdsa256", kiv_fuzz::FIXED_ECDSA256_PUBLIC}};
    // Runs parallel to publics: keys[i] is the parsed form of publics[i], and the loop below uses
    // one index for both. A key added to one list must be added to the other at the same place.
    const std::unique_ptr<ls::key::LuzoPublicKey> keys[] = {publicKeyOf(publics[0].second),
                                                            publicKeyOf(publics[1].second)};
    for (size_t i = 0; i < publics.size(); ++i) {
        const std::string pub = publics[i].second;
        const Bytes blob = kiv_pki_testing::blobOfPubLine(pub);
        std::unique_ptr<KivsaAuthToken> token = loaded({4, 3, 0, 0x80});
        auto& pka = dynamic_cast<KivsaPKAToken&>(*token);
        pka.resetToMakeResponse();
        pka.setECurveKeySignable(true);
        // Only the public key blob is given here. The private half is held by the agent, so
        // makeResponse has to get the signature from there, unlike in the identity file case
        // above.
        pka.setRFC4253PublicKeyToSign(blob.data(), blob.size());
        pka.makeResponse("");
        const Bytes bytes = response(pka);
        write(target, "pka_agent_" + publics[i].first, bytes);
        // Loads the written bytes as a new token and verifies the signature with the matching
        // public key. A well-formed response signed with the other key would therefore be reported
        // too.
        accepted("pka_agent_" + publics[i].first, [&] { return loaded(bytes)->verifyResponse(keys[i].get()); });
    }

    // The agent's raw answers, as the token's parsers receive them.
    auto ask = [](ptty_strbuf* request) {
        // Takes over the request and frees it after the query, so callers must not touch their
        // buffer again. The reply is copied into a vector and then released with free, which
        // leaves no agent memory behind.
        void* reply = nullptr;
        size_t length = 0;
        agent_query(request, &reply, &length, nullptr, nullptr);
        strbuf_free(request);
        Bytes bytes(static_cast<uint8_t*>(reply), static_cast<uint8_t*>(reply) + length);
        std::free(reply);
        return bytes;
    };
    ptty_strbuf* list = strbuf_new_for_agent_query();
    // This request is a single type byte with no fields after it. Its answer goes to the
    // identities parser below, which must count 2, one for each key added to the agent.
    BinarySink_put_byte(list, 11);
    const Bytes identities = ask(list);
    write("agent_answers", "identities_two_keys", identities);
    accepted("identities_two_keys", [&] {
        const unsigned char* entries = nullptr;
        size_t length = 0;
        return KivsaPKAToken::_parseIdentitiesAnswer(identities.data(), identities.size(), &entries, &length) == 2;
    });
    for (const auto& [name, pub] : publics) {
        const Bytes blob = kiv_pki_testing::blobOfPubLine(pub);
        ptty_strbuf* sign = strbuf_new_for_agent_query();
        // The fields go in this order: type byte, key blob, data, then a 32-bit value of 0.
        // put_string writes a length ahead of the bytes, and 12 is the length of "data to sign"
        // without its terminating zero.
        BinarySink_put_byte(sign, 13);
        BinarySink_put_string(sign, blob.data(), blob.size());
        BinarySink_put_string(sign, "data to sign", 12);
        BinarySink_put_uint32(sign, 0);
        const Bytes answer = ask(sign);
        write("agent_answers", "sign_response_" + name, answer);
        accepted("sign_response_" + name, [&] {
            unsigned char signature[KivsaPKAToken::SIGNATURE_BUFFER_LENGTH_];
            // length goes in as the room in the buffer and comes out as the signature's size.
            // Exactly five bytes of the answer may be left over, so a signature cut short or bytes
            // trailing after it make the check fail.
            size_t length = sizeof(signature);
            KivsaPKAToken::_parseSignResponse(answer.data(), answer.size(), signature, &length);
            return length + 5 == answer.size();
        });
    }
    // Written by hand without asking the agent: a four-byte length of 1, most significant byte
    // first, then a body of one byte.
    write("agent_answers", "failure", {0, 0, 0, 1, 5});
}

void knownHostsSeeds(const kiv_pki_testing::SshKeygenKeys& keys) {
    kiv_testing::TempDir dir;
    // The file starts with a comment and an empty line, and the entries are then saved into it.
    // This gives the reader lines that hold no host ahead of those that do.
    const std::string path = dir.write("known_hosts", "# hosts seen before\n\n");
    const std::unique_ptr<ls::key::LuzoPublicKey> rsa = publicKeyOf(keys.text("rsa.pub"));
    // A name, an IPv4 address and a bracketed IPv6 address with a port, all with the same RSA key,
    // so the entries differ only in how the host is written.
    for (const char* host : {"server.example.com", "127.0.0.1", "[::1]:2222"}) {
        std::unique_ptr<_kiv::security::KivsKnownHost> entry(_kiv::security::KivsKnownHost::createInstance(host, *rsa));
        _kiv::security::KivsKnownHostsFile::save(path, *entry);
    }
    const std::string text = kiv_testing::TempDir::read(path);
    writeText("known_hosts", "three_hosts_and_comments", text);
    // Cuts out the last line. The search starts at size - 2 to step over the final line feed: for
    // "a\nb\n" it starts at index 2, finds the line feed at index 1 and yields "b\n".
    writeText("known_hosts", "one_line", text.substr(text.rfind('\n', text.size() - 2) + 1));
    accepted("known_hosts", [&] {
        std::unique_ptr<_kiv::security::KivsKnownHostsFile> file(_kiv::security::KivsKnownHostsFile::createInstance(path));
        size_t n = 0;
        while (file->hasNextHost()) {
            std::unique_ptr<_kiv::security::KivsKnownHost> entry(file->createNextHost());
            // The reader also hands out lines that are no host entry, and these count as 0. The
            // total has to be 3, one for each host saved above.
            n += entry->isComment() ? 0 : 1;
        }
        return n == 3;
    });
}

void qwtpSeeds() {
    const uint8_t payload[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    // In the last range the first number lies close to the top of 64 bits and the second is 5, so
    // its numbers fall where those of the other two rise.
    const qwtp_range gaps[3] = {{100, 200}, {300, 450}, {0xFFFFFFFFFFFFFF00ULL, 5}};
    struct Seed {
        const char* name;
        uint8_t type;
        bool withPayload;
        bool withGaps;
    };
    const Seed seeds[] = {
        {"syn", QWTP_SYN, false, false},          {"synackack", QWTP_SYNACKACK, false, false},
        {"fin", QWTP_FIN, false, false},          {"data", QWTP_DATA, true, false},
        {"control_main", QWTP_CONTROL_MAIN, false, true}, {"control_single", QWTP_CONTROL_SINGLE, false, false},
        {"control_loss", QWTP_CONTROL_LOSS, false, false}, {"ping", QWTP_PING, false, false},
        {"mss_discovery", QWTP_MSS_DISCOVERY_REQUEST, true, false}, {"reset", QWTP_RESET, false, false},
        {"probe_reply", QWTP_PROBE_REPLY, true, false},
    };
    for (const Seed& seed : seeds) {
        // Value-initialised, so payload and gaps stay null with zero counts unless the flags below
        // set them. The header fields get the same values for each type, and the bytes within f8,
        // f16 and f24 all differ, so a mistake in byte order shows in the datagram.
        qwtp_packet packet {};
        packet.type = seed.type;
        packet.port = 0x1234;
        packet.id = 0xBEEF;
        packet.f8 = 0x0102030405060708ULL;
        packet.f16 = 0x1112131415161718ULL;
        packet.f24 = 0x21222324;
        packet.f32 = 1000;
        packet.f36 = 77;
        packet.mss = 1236;
        if (seed.withPayload) {
            packet.payload = payload;
            packet.payload_len = sizeof(payload);
        }
        if (seed.withGaps) {
            packet.gaps = gaps;
            packet.gap_count = 3;
        }
        // The buffer starts at the largest datagram size and is cut to what the encoder wrote, so
        // the seed has no padding.
        Bytes datagram(QWTP_DATAGRAM_MAX);
        const size_t length = qwtp_packet_encode(&packet, datagram.data(), datagram.size());
        datagram.resize(length);
        qwtp_packet back {};
        // The encoder reports failure as length 0 and the decoder success as 0. The length is
        // tested first, so an empty datagram is never handed to the decoder.
        if (length == 0 || qwtp_packet_decode(datagram.data(), length, &back) != 0) {
            fail(std::string("qwtp ") + seed.name + ": not read");
        }
        write("qwtp_packet", seed.name, datagram);
    }
}

// Quotes of refused datagrams as an ICMP message carries them, for the session of kiv_fuzz_qwtp.h:
// its own SYNACK, data and ping, a header alone, and a datagram of another connection.
void qwtpRefusalSeeds() {
    struct Seed {
        const char* name;
        qwtp_packet packet;
        size_t keep;  // 0: the whole datagram
    };
    // The first four packets are built by the signal helper for the fuzzed session. The last uses
    // the same port but ID + 1, so it differs from the session in its connection id.
    const Seed seeds[] = {
        {"synack", kiv_fuzz::qwtp::signal(QWTP_SYNACK, kiv_fuzz::qwtp::OWN_ISS, kiv_fuzz::qwtp::PEER_ISS, 0), 0},
        {"data", kiv_fuzz::qwtp::signal(QWTP_DATA, kiv_fuzz::qwtp::OWN_ISS + 1236, 0, 0), 0},
        {"ping", kiv_fuzz::qwtp::signal(QWTP_PING, kiv_fuzz::qwtp::RTT, kiv_fuzz::qwtp::START, 0), 0},
        {"header_only", kiv_fuzz::qwtp::signal(QWTP_DATA, kiv_fuzz::qwtp::OWN_ISS, 0, 0), QWTP_HEADER_LEN},
        {"other_connection", qwtp_test::make(QWTP_DATA, kiv_fuzz::qwtp::PORT, kiv_fuzz::qwtp::ID + 1,
                                             kiv_fuzz::qwtp::OWN_ISS), 0},
    };
    for (const Seed& seed : seeds) {
        Bytes datagram(QWTP_DATAGRAM_MAX);
        // The encoder's result becomes the size directly, so a packet that could not be encoded
        // leaves the vector empty, which is what the next test looks for.
        datagram.resize(qwtp_packet_encode(&seed.packet, datagram.data(), datagram.size()));
        if (datagram.empty()) {
            fail(std::string("qwtp refusal ") + seed.name + ": not written");
        }
        // Cutting happens after encoding, so header_only is the start of a real datagram with
        // everything behind the header missing. With keep at 0 the datagram is left whole.
        if (seed.keep != 0) {
            datagram.resize(seed.keep);
        }
        write("qwtp_refusal", seed.name, datagram);
    }
}

// The s suffix is needed because many texts begin with a zero byte: a std::string made from a
// plain char pointer would end there and be empty. With the suffix the length comes from the
// literal.
void textSeeds() {
    using namespace std::string_literals;
    // Selector byte first: 0 the head reader, 1 the Digest challenge.
    const std::vector<std::string> answers = {
        "\x00HTTP/1.1 200 Connection established\r\n\r\n"s,
        "\x00HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"kiv\"\r\n\r\n"s,
        "\x00HTTP/1.1 407 x\r\nProxy-Authenticate: Digest realm=\"d\", nonce=\"n\", qop=\"auth\", opaque=\"o\", "
        "algorithm=MD5-sess\r\nContent-Length: 0\r\n\r\n"s,
        "\x01realm=\"r\", qop=\"auth,auth-int\", nonce=\"n\", opaque=\"o\""s,
        "\x01  realm=r,qop=auth,   nonce=\"n 1\", algorithm=MD5-sess, stale=false"s,
    };
    // Names come from the position in the list, so an entry put in the middle renames all seeds
    // after it, while one added at the end leaves the others as they are.
    for (size_t i = 0; i < answers.size(); ++i) writeText("ws_proxy_answer", "seed_" + std::to_string(i), answers[i]);

    // The selector stands in a literal of its own because a hex escape takes in every hex digit
    // that follows: "\x0011" would be one escape, while "\x00" "11" is a zero byte and two digits.
    // Several numbers are type limits, such as 18446744073709551615 (2^64 - 1),
    // -9223372036854775808 (-2^63) and 4294967295 (2^32 - 1).
    const std::vector<std::string> properties = {
        "\x00" "2024-06-16T10:30"s, "\x00" "11:30"s, "\x00" "12/25"s,
        "\x01" "65520:F:100MB:200MB:1400"s, "\x01" "::7::F:::1:2:3:ignored:more"s,
        "\x02" "dir:ATL"s, "\x03" "host:8080"s, "\x03" "[::1]:22"s,
        "\x04" "100:1048576"s, "\x05" "FileSize 10MB 5"s, "\x05" "DatePattern yyyy-MM-dd"s,
        "\x06" "yes FileSize 2k 3"s, "\x07" "yes DatePattern yyyy"s,
        "\x08" "1.5MB"s, "\x09" "ask"s, "\x0a" "10M"s, "\x0b" "18446744073709551615"s,
        "\x0c" "-9223372036854775808"s, "\x0d" "65535"s, "\x0e" "-2147483648"s, "\x0f" "4294967295"s,
    };
    for (size_t i = 0; i < properties.size(); ++i) {
        writeText("cli_property_texts", "seed_" + std::to_string(i), properties[i]);
    }

    // These texts have no selector byte. They mix local and remote forms, with and without user,
    // port and path, and one has the number 99999, which is larger than a 16-bit port can hold.
    const std::vector<std::string> operands = {
        "LOCAL:/tmp/a b",        ":/srv/data/*.log",  "user@host.example.com:2222:/data/[ab]?.txt",
        "[::1]:22:/x",           "127.0.0.1:/y",      "backup@nas",
        "host.example.com",      "h:99999:/z",        "relative/path/file",
    };
    for (size_t i = 0; i < operands.size(); ++i) writeText("target_file_path", "seed_" + std::to_string(i), operands[i]);
}

}  // namespace

// Joining proofs as a secondary channel's Hello carries them: the channel index (two bytes, least
// significant first), the MAC's length and bytes, then the vector and the ciphertext.
void joinProofSeeds() {
    // One handler with the fixed session key both makes and checks the proofs, so setup has to
    // come before the loop.
    _kiv::proto::KivpSessionSecondaryChannelAuthenticationHandler handler;
    handler.setup(kiv_fuzz::FIXED_SESSION_KEY, sizeof(kiv_fuzz::FIXED_SESSION_KEY), 128);
    // 0x0102 has two different bytes, so it shows the byte order: the seed begins with 02 01, and
    // its name is index_258. With 1 and 2 the high byte is 0.
    for (uint16_t index : {1, 2, 0x0102}) {
        Bytes proof(256);
        Bytes mac(128);
        // Both lengths go in as buffer sizes and come out as the bytes used; only that many are
        // copied into the seed. The MAC's length is stored in one byte, which the 128-byte buffer
        // keeps within range.
        size_t proofLength = proof.size();
        size_t macLength = mac.size();
        handler.queryMessageAuthenticationCode(index, proof.data(), &proofLength, mac.data(), &macLength);
        Bytes seed = {static_cast<uint8_t>(index & 0xFF), static_cast<uint8_t>(index >> 8),
                      static_cast<uint8_t>(macLength)};
        seed.insert(seed.end(), mac.begin(), mac.begin() + static_cast<long>(macLength));
        seed.insert(seed.end(), proof.begin(), proof.begin() + static_cast<long>(proofLength));
        const std::string name = "index_" + std::to_string(index);
        write("join_proof", name, seed);
        accepted("join_proof " + name, [&] {
            // A proof that does not match shows as an exception, so getting past this call is the
            // success. The check uses the separate pieces, not the joined seed.
            handler.validateMessageAuthenticationCode(index, proof.data(), proofLength, mac.data(), macLength);
            return true;
        });
    }
}

// Runs each group in turn. The ssh-keygen keys are fetched once and shared by the two groups that
// need them. root must be set before this is called, since keyTextSeeds reads some of its own
// files back from there.
void decoderSeeds() {
    kiv_pki_testing::SshKeygenKeys& keys = kiv_pki_testing::SshKeygenKeys::get();
    certificateSeeds();
    keyTextSeeds(keys);
    tokenAndAgentSeeds();
    knownHostsSeeds(keys);
    qwtpSeeds();
    qwtpRefusalSeeds();
    textSeeds();
    joinProofSeeds();
}

}  // namespace kiv_fuzz::seeds
