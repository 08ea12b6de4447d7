#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crypto/security/key/luzo_key.h"

namespace luzo::security::cert {
class LuzoCertificate;
}

namespace luzo::security::key {

// An in-memory store of trusted-certificate entries and key entries (a key, an optional
// pass phrase and a certificate chain) under aliases, in the order they were first
// entered. The store owns copies of everything entered. A pass phrase is kept only as a
// salted digest. One thread at a time.
class LuzoKeyStore {
public:
    static constexpr const char* CLAZZ = "luzo::security::key::LuzoKeyStore";

    // A new empty store owned by the caller.
    static LuzoKeyStore* createInstance();

    static bool isPublicKey(const LuzoKey& key);
    static bool isPrivateKey(const LuzoKey& key);

    LuzoKeyStore(const LuzoKeyStore&) = delete;
    LuzoKeyStore& operator=(const LuzoKeyStore&) = delete;
    virtual ~LuzoKeyStore();

    // Enters a copy of the certificate, replacing any entry under the alias.
    void setCertificateEntry(const std::string& alias, const ::luzo::security::cert::LuzoCertificate& certificate);

    // Opens a key entry with a copy of the key; it enters the store at fixKeyEntry. A key
    // entry already open raises LuzoIllegalStateException.
    void newKeyEntry(const std::string& alias, const LuzoKey& key, const char* passphrase, size_t length);
    // Adds a copy of the certificate to the open entry's chain; no open entry raises
    // LuzoIllegalStateException.
    void addKeyEntryCertificate(const ::luzo::security::cert::LuzoCertificate& certificate);
    // Enters the open entry, replacing any entry under its alias.
    void fixKeyEntry();
    // Drops the open entry, if any.
    void revertKeyEntry() noexcept;
    bool hasOpenKeyEntry() const { return open_ != nullptr; }

    bool containsAlias(const std::string& alias) const;
    bool isCertificateEntry(const std::string& alias) const;
    bool isKeyEntry(const std::string& alias) const;
    void deleteEntry(const std::string& alias);
    size_t size() const { return entries_.size(); }

    // True for a key entry under the alias whose pass phrase is the one given (null and 0
    // for an entry made without one).
    bool hasKey(const std::string& alias, const char* passphrase, size_t length) const;
    // The key, still owned by the store; no key entry raises LuzoNoSuchElementException, a
    // wrong pass phrase LuzoInvalidKeyException.
    const LuzoKey& getKey(const std::string& alias, const char* passphrase, size_t length) const;

    // True for a certificate entry and for a key entry with a chain.
    bool hasCertificate(const std::string& alias) const;
    // A certificate entry's certificate or the first of a key entry's chain, still owned by
    // the store; none raises LuzoNoSuchElementException.
    const ::luzo::security::cert::LuzoCertificate& getCertificate(const std::string& alias) const;
    // The length of a key entry's chain; 0 for a certificate entry, LuzoNoSuchElementException
    // for a missing alias.
    size_t getNumberOfCertificatesInChain(const std::string& alias) const;
    // Index 0 is the entry's own certificate; an index past the chain raises
    // LuzoIllegalArgumentException.
    const ::luzo::security::cert::LuzoCertificate& getCertificateInChain(const std::string& alias,
                                                                        size_t index) const;

    void resetAliasIterator() { nextAlias_ = 0; }
    bool hasNextAlias() const { return nextAlias_ < entries_.size(); }
    // The next alias in entry order; past the last raises LuzoNoSuchElementException.
    std::string nextAlias();

private:
    struct Entry;

    LuzoKeyStore();
    Entry* _find(const std::string& alias) const;
    const Entry& _keyEntry(const std::string& alias) const;
    void _put(std::unique_ptr<Entry> entry);

    std::vector<std::unique_ptr<Entry>> entries_;
    std::unique_ptr<Entry> open_;
    size_t nextAlias_ = 0;
};

}  // namespace luzo::security::key
