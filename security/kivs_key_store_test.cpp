/*
 * Tests the key store, the key file reader and the X.509 file reader on real files, made with the
 * openssl tool or taken from the ssh-keygen fixture. The certificates are made once, on first use,
 * and shared by the tests; each test writes its own mixes of them into a temporary directory. The
 * key store is process-wide, so tests that use it call setup first and do not depend on what an
 * earlier test left there.
 */
#include "security/kivs_key_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "foundation/io/io_exceptions.h"
#include "pki/cert/luzo_x509_certificate.h"
#include "pki/ssh_keygen_keys_test.h"
#include "security/kivs_key_file.h"
#include "security/kivs_x509_file.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::security::KivsKeyFile;
using _kiv::security::KivsKeyStore;
using _kiv::security::KivsX509File;
using kiv_pki_testing::PASSPHRASE;
using kiv_pki_testing::SshKeygenKeys;
using luzo::security::key::LuzoKey;

// Output is discarded, so the command in the exception is the only clue to what failed. Paths in
// commands are put in single quotes to survive spaces.
void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        throw std::runtime_error("failed: " + command);
    }
}

// Two self-signed CAs and an intermediate signed by the first, made with the openssl tool.
class Certificates {
public:
    // If the constructor throws, the static stays uninitialized and the next call tries again.
    static Certificates& get() {
        static Certificates c;
        return c;
    }
    std::string path(const std::string& name) const { return dir_.file(name); }
    std::string text(const std::string& name) const { return kiv_testing::TempDir::read(path(name)); }

private:
    // The order follows the signatures: root1 signs inter, and inter signs server, so each
    // issuer's files must exist first. root2 signs nothing but itself. The -nodes option leaves
    // the keys unencrypted, so openssl does not stop to ask for a pass phrase.
    Certificates() {
        for (const char* name : {"root1", "root2"}) {
            run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30 -subj /CN=" +
                std::string(name) + " -addext basicConstraints=critical,CA:TRUE -keyout '" + path(name) +
                ".key' -out '" + path(name) + ".pem'");
        }
        // The request for inter carries no extensions, so the CA mark comes from this file.
        // Without it inter would be turned down for not being a CA, and the test could not show
        // that the self-signed check matters.
        dir_.write("ca.ext", "basicConstraints=critical,CA:TRUE\n");
        run("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=inter -keyout '" +
            path("inter.key") + "' -out '" + path("inter.csr") + "'");
        run("openssl x509 -req -days 30 -in '" + path("inter.csr") + "' -CA '" + path("root1.pem") + "' -CAkey '" +
            path("root1.key") + "' -CAcreateserial -extfile '" + path("ca.ext") + "' -out '" + path("inter.pem") +
            "'");
        // A server certificate for the RSA key of the ssh-keygen fixture.
        const std::string rsa = SshKeygenKeys::get().path("rsa.pem");
        run("openssl req -new -key '" + rsa + "' -subj /CN=server -out '" + path("server.csr") + "'");
        run("openssl x509 -req -days 30 -in '" + path("server.csr") + "' -CA '" + path("inter.pem") + "' -CAkey '" +
            path("inter.key") + "' -CAcreateserial -out '" + path("server.pem") + "'");
    }
    kiv_testing::TempDir dir_;
};

std::string subjectOfTrusted() {
    auto* store = KivsKeyStore::getSystemKeyStore().getKeyStore();
    // The iterator belongs to the store, so it is reset to start from the first alias. The cast
    // below throws if that entry is not an X.509 certificate, so this suits stores that hold only
    // the trusted one.
    store->resetAliasIterator();
    if (!store->hasNextAlias()) return "";
    const auto& certificate = dynamic_cast<const luzo::security::cert::LuzoX509Certificate&>(
        store->getCertificate(store->nextAlias()));
    return certificate.getSubjectX500Principal().getName();
}

TEST(KivsKeyStore, OnlyTheFirstSelfSignedCAIsTrusted) {
    Certificates& c = Certificates::get();
    kiv_testing::TempDir tmp;
    // The intermediate comes first: it is a CA but not self-signed.
    const std::string ca = tmp.write("ca.pem", "intro\n" + c.text("inter.pem") + c.text("root2.pem") + c.text("root1.pem"));
    // root2 stands before root1 in the file, so the expected name shows that file order decides.
    // The "intro" line shows that plain text before the first block is passed over.
    KivsKeyStore::setup(ca, "");
    ASSERT_NE(KivsKeyStore::getSystemKeyStore().getKeyStore(), nullptr);
    EXPECT_EQ(KivsKeyStore::getSystemKeyStore().getKeyStore()->size(), 1u);
    EXPECT_EQ(subjectOfTrusted(), "CN=root2");

    // A missing file is no error, and the store is replaced, not added to: its size goes from 1 to
    // 0.
    KivsKeyStore::setup(tmp.file("missing.pem"), "");
    EXPECT_EQ(KivsKeyStore::getSystemKeyStore().getKeyStore()->size(), 0u);
}

TEST(KivsKeyFile, MixedFileYieldsItsKeysInOrderAndAnIncompleteLastEntryFailsToLoad) {
    SshKeygenKeys& keys = SshKeygenKeys::get();
    Certificates& c = Certificates::get();
    kiv_testing::TempDir tmp;
    // Seven pieces, four keys: the encrypted EC private key, the Ed25519 public key, the EC key
    // inside root1's certificate and the RSA key in RFC 4716 form. The noise line and the line
    // with an option give nothing, and the last block has no END line.
    const std::string text = "# keys\n" + keys.text("ecdsa256.enc") + "noise\n" + keys.text("ed25519.pub") +
                             c.text("root1.pem") + keys.text("rsa.rfc4716") + "no-pty " + keys.text("rsa.pub") +
                             "-----BEGIN PUBLIC KEY-----\nMCowBQYDK2VwAyEA\n";
    const std::string path = tmp.write("keys", text);
    std::unique_ptr<KivsKeyFile> file(KivsKeyFile::createInstance(path, PASSPHRASE));
    const std::vector<std::pair<std::string, bool>> expected = {
        {"EC", true}, {"EdDSA", false}, {"EC", false}, {"RSA", false}};
    for (const auto& [algorithm, isPrivate] : expected) {
        // Checking before each create shows that the check leaves the entry pending. If it used
        // the entry up, the first create would return the EdDSA key and not the EC one.
        ASSERT_TRUE(file->verifyNextKeyLoadable());
        std::unique_ptr<LuzoKey> key(file->createNextKey());
        ASSERT_NE(key, nullptr);
        EXPECT_EQ(key->getAlgorithm(), algorithm);
        EXPECT_EQ(luzo::security::key::LuzoKeyStore::isPrivateKey(*key), isPrivate);
    }
    // The option line was skipped; the unfinished block is pending and fails to load.
    EXPECT_TRUE(file->hasNextKey());
    EXPECT_THROW(file->createNextKey(), luzo::io::LuzoIOException);
    // The entry was taken out before loading, so the failure does not leave it behind.
    EXPECT_FALSE(file->hasNextKey());
}

TEST(KivsKeyFile, AWrongPassPhraseFailsThatEntryAndTheNextCallReadsOn) {
    SshKeygenKeys& keys = SshKeygenKeys::get();
    // createByLoadRaw takes no pass phrase, so the encrypted RSA key is tried with an empty one
    // and fails.
    std::unique_ptr<KivsKeyFile> file(
        KivsKeyFile::createByLoadRaw(keys.text("rsa.pem.enc") + keys.text("ed25519.pub"), "inline"));
    EXPECT_THROW(file->verifyNextKeyLoadable(), luzo::io::LuzoIOException);
    // The failed check dropped the RSA entry, so this reads the public key after it; the call
    // after that finds the end of the text and returns null.
    std::unique_ptr<LuzoKey> key(file->createNextKey());
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->getAlgorithm(), "EdDSA");
    EXPECT_EQ(file->createNextKey(), nullptr);
}

TEST(KivsKeyStore, ServerKeysLoadFromPubAndKeyOrFromKeyCertificateAndChain) {
    SshKeygenKeys& keys = SshKeygenKeys::get();
    Certificates& c = Certificates::get();
    kiv_testing::TempDir tmp;
    const std::string key = tmp.write("server", keys.text("rsa"));
    tmp.write("server.pub", keys.text("rsa.pub"));
    // None of the "none.pem" files exist. That is fine here: the key pair route opens neither
    // certificate nor chain, and a missing CA file only means no trusted entry.
    KivsKeyStore::setup(key, tmp.file("none.pem"), tmp.file("none.pem"), tmp.file("none.pem"), "");
    auto* store = KivsKeyStore::getSystemKeyStore().getKeyStore();
    EXPECT_TRUE(store->hasKey(KivsKeyStore::KIV_SERVER_PUBKEY_ENTRY_NAME_, nullptr, 0));
    EXPECT_TRUE(store->hasKey(KivsKeyStore::KIV_SERVER_PRIVKEY_ENTRY_NAME_, nullptr, 0));
    EXPECT_TRUE(KivsKeyStore::isServerKeysLoaded());

    // The subdirectory matters: "server.pub" from the first half lies next to "server", and would
    // send this setup down the key pair route again.
    const std::string bare = tmp.write("bare/server", keys.text("rsa.pem"));
    const std::string cert = tmp.write("server.pem", c.text("server.pem"));
    const std::string chain = tmp.write("chain.pem", c.text("inter.pem") + c.text("root1.pem"));
    KivsKeyStore::setup(bare, cert, chain, tmp.file("none.pem"), "");
    // The second setup freed the store that the old pointer referred to.
    store = KivsKeyStore::getSystemKeyStore().getKeyStore();
    EXPECT_FALSE(store->containsAlias(KivsKeyStore::KIV_SERVER_PUBKEY_ENTRY_NAME_));
    // The server certificate plus inter and root1 from the chain file: 1 + 2 = 3.
    EXPECT_EQ(store->getNumberOfCertificatesInChain(KivsKeyStore::KIV_SERVER_PRIVKEY_ENTRY_NAME_), 3u);
    EXPECT_TRUE(KivsKeyStore::isServerKeysLoaded());

    // inter is accepted first, so the failure comes while the entry is already half built.
    const std::string badChain = tmp.write("bad.pem", c.text("inter.pem") + keys.text("rsa.pub"));
    try {
        KivsKeyStore::setup(bare, cert, badChain, tmp.file("none.pem"), "");
        ADD_FAILURE() << "a key in the chain file must be refused";
    } catch (const luzo::io::LuzoIOException& e) {
        // The message is compared because the chain loop throws the same type from two places;
        // this text belongs to the check for entries that are not certificates.
        EXPECT_EQ(e.getMessage(),
                  "An entry other than certificates is found in a file supposed to contain only X.509 entries.");
    }
}

TEST(KivsX509File, CertificatesAndOtherEntriesAreToldApart) {
    Certificates& c = Certificates::get();
    kiv_testing::TempDir tmp;
    const std::string path = tmp.write("mixed.pem", c.text("root1.pem") + SshKeygenKeys::get().text("rsa.pub"));
    std::unique_ptr<KivsX509File> file(KivsX509File::createInstance(path));
    EXPECT_TRUE(file->hasNextCertificate());
    std::unique_ptr<luzo::security::cert::LuzoCertificate> certificate(file->createNextCertificate());
    ASSERT_NE(certificate, nullptr);
    // hasNextX509 is true although a public key line comes next: it tells only that some entry is
    // left, and the narrower calls tell its kind.
    EXPECT_TRUE(file->hasNextX509());
    EXPECT_FALSE(file->hasNextCertificate());
    EXPECT_FALSE(file->hasNextCRL());
    // Null here does not use the entry up, as the next call still gets it. The CA search relies on
    // this when it skips entries that are not certificates.
    EXPECT_EQ(file->createNextCertificate(), nullptr);
    std::unique_ptr<luzo::security::LuzoPKITextEncodedCredential> entry(file->createNextAsPEM());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->getSignature(), "OPENSSH RFC4253 KEY");
    EXPECT_FALSE(file->hasNextX509());
    EXPECT_THROW(file->createClone(), luzo::_rt::LuzoRuntimeException);
}

}  // namespace
