#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "crypto/security/key/luzo_key.h"
#include "runtime/kiv_file.h"

namespace _kiv::security {

// One line of a known_hosts file, or a candidate made from a host name and its RSA key.
class KivsKnownHost {
public:
    static constexpr const char* CLAZZ = "_kiv::security::KivsKnownHost";
    static const std::string TYPE_PUBKEY_RSA_;  // "kiv-rsa"

    // A candidate for the host; an empty name or a key other than RSA raises
    // LuzoIllegalArgumentException.
    static KivsKnownHost* createInstance(const std::string& hostname, const ::luzo::security::key::LuzoPublicKey& key);
    // The entry of a line, or null when it is blank; a malformed line raises LuzoIOException.
    static KivsKnownHost* createByLoad(const char* line);

    KivsKnownHost(const KivsKnownHost&) = delete;
    KivsKnownHost& operator=(const KivsKnownHost&) = delete;
    virtual ~KivsKnownHost() = default;

    // Same comment flag, host names and key types equal in any letter case, key texts exactly.
    virtual bool equals(const KivsKnownHost& other) const;
    virtual const std::string& getDescription() const { return description_; }
    virtual bool isComment() const { return comment_; }
    virtual const std::string& getHostname() const { return hostname_; }
    virtual const std::string& getPublicKeyType() const { return publicKeyType_; }
    virtual const std::string& getPublicKeyAsBase64() const { return publicKeyAsBase64_; }

private:
    KivsKnownHost() = default;

    std::string description_;
    bool comment_ = false;
    std::string hostname_;
    std::string publicKeyType_;
    std::string publicKeyAsBase64_;
};

// Reads the entries of a known_hosts file in order; save replaces a host's entries.
class KivsKnownHostsFile : public ::_kiv::_rt::KivFile {
public:
    static constexpr const char* CLAZZ = "_kiv::security::KivsKnownHostsFile";

    // Opens the file; one that is not there raises LuzoFileNotFoundException, one that cannot be
    // opened otherwise LuzoIOException with the cause.
    static KivsKnownHostsFile* createInstance(const std::string& path);
    // Rewrites the file with every line but the entries of the given entry's host, then the
    // entry last. The new content goes to a unique temporary file beside it that replaces the
    // file in one rename, so a failure (a malformed line included) leaves the old file whole.
    static void save(const std::string& path, const KivsKnownHost& entry);

    ~KivsKnownHostsFile() override;
    // Refused: a reader is made for one pass.
    ::_kiv::_rt::KivFile* createClone() const override;

    // Reads ahead one entry; a malformed line or a read error raises LuzoIOException.
    virtual bool hasNextHost();
    // The pending entry (the caller owns it), or null at the end.
    virtual KivsKnownHost* createNextHost();

private:
    static constexpr int LINE_BUFFER_SIZE = 8192;

    KivsKnownHostsFile(const std::string& path, FILE* file);

    struct FileClose {
        void operator()(FILE* f) const noexcept { std::fclose(f); }
    };
    std::unique_ptr<FILE, FileClose> file_;
    std::unique_ptr<KivsKnownHost> next_;
};

}  // namespace _kiv::security
