#pragma once

#include <memory>
#include <string>

#include "crypto/security/key/luzo_key_store.h"

namespace _kiv::security {

// The process-wide key store: the trusted CA certificate (the trust anchor of certificate
// paths) and, on a serving side, the server's key entries. Set up once at start-up.
class KivsKeyStore {
public:
    static constexpr const char* CLAZZ = "_kiv::security::KivsKeyStore";
    static const std::string KIV_SERVER_PRIVKEY_ENTRY_NAME_;  // "kiv.server"
    static const std::string KIV_SERVER_PUBKEY_ENTRY_NAME_;   // "kiv.server.pub"

    // The first self-signed CA certificate of the CA file becomes the trusted entry. The
    // path is not read.
    static void setup(const std::string& caCertificateFile, const std::string& caCertificatePath);
    // Serving side: the trusted entry, then the server key entries.
    static void setup(const std::string& serverKeyFile, const std::string& serverCertificateFile,
                      const std::string& serverCertificateChainFile, const std::string& caCertificateFile,
                      const std::string& unused);
    // The authorities of Kivp servers (CACertificateFile) and of WebSocket TLS servers
    // (WSSCACertificateFile).
    enum class TrustFile { KIVP, WSS };
    // The line that says why a CA file the user named could not be read ("cannot read
    // CACertificateFile "PATH": CAUSE"), empty while it could: the certificate check's failure
    // gives it as its cause, since a trust anchor that was never read explains the refusal.
    // Process-wide, set with the command's settings.
    static void setTrustFileProblem(TrustFile file, const std::string& line);
    static std::string getTrustFileProblem(TrustFile file);
    static KivsKeyStore& getSystemKeyStore();
    static bool isServerKeysLoaded();

    KivsKeyStore(const KivsKeyStore&) = delete;
    KivsKeyStore& operator=(const KivsKeyStore&) = delete;
    virtual ~KivsKeyStore();
    // Null before set-up.
    virtual ::luzo::security::key::LuzoKeyStore* getKeyStore() const { return keyStore_.get(); }

private:
    KivsKeyStore() = default;
    static KivsKeyStore& _getSystemKeyStore();
    static void _collectTrusted(::luzo::security::key::LuzoKeyStore& store, const std::string& caCertificateFile);
    static void _loadServerKeys(::luzo::security::key::LuzoKeyStore& store, const std::string& serverKeyFile,
                                const std::string& serverCertificateFile, const std::string& chainFile);

    std::unique_ptr<::luzo::security::key::LuzoKeyStore> keyStore_;
};

}  // namespace _kiv::security
