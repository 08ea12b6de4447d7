/*
 * Keeps certificates and keys in memory as a list of entries searched by alias. A certificate
 * entry goes in at once, but a key entry is built aside in open_: newKeyEntry starts it,
 * addKeyEntryCertificate extends its chain, and fixKeyEntry moves it into the list or
 * revertKeyEntry drops it. Lookups don't see the open entry. The getters return references into
 * the entries, valid until that entry is replaced or deleted or the store is destroyed.
 */
#include "crypto/security/key/luzo_key_store.h"

#include <crypto++/misc.h>
#include <crypto++/sha.h>

#include <array>
#include <new>

#include "crypto/security/cert/luzo_certificate.h"
#include "crypto/security/security_exceptions.h"
#include "foundation/cutil/luzo_rand.h"
#include "foundation/rt/exceptions.h"

namespace luzo::security::key {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoNoSuchElementException;
using ::luzo::_rt::LuzoStdException;
using ::luzo::security::cert::LuzoCertificate;

namespace {

// newKeyEntry fills the salt four bytes at a time, so this must stay a multiple of 4; with 18 its
// last round would write past the array.
constexpr size_t SALT_LENGTH = 16;
using Digest = std::array<uint8_t, CryptoPP::SHA256::DIGESTSIZE>;

// SHA-256 over the salt followed by the pass phrase. newKeyEntry stores the result and
// Entry::matches computes it again, so both depend on the same order.
Digest passphraseDigest(const std::array<uint8_t, SALT_LENGTH>& salt, const char* passphrase, size_t length) {
    Digest digest{};
    CryptoPP::SHA256 hash;
    hash.Update(salt.data(), salt.size());
    if (passphrase != nullptr && length != 0) {
        hash.Update(reinterpret_cast<const CryptoPP::byte*>(passphrase), length);
    }
    hash.Final(digest.data());
    return digest;
}

}  // namespace

// A certificate entry has isKey false, no key and one certificate. A key entry has a key and a
// chain that may be empty, in the order added. The salt and digest have meaning only when
// hasPassphrase is true.
struct LuzoKeyStore::Entry {
    std::string alias;
    bool isKey = false;
    std::unique_ptr<LuzoKey> key;
    bool hasPassphrase = false;
    std::array<uint8_t, SALT_LENGTH> salt{};
    Digest passphrase{};
    std::vector<std::unique_ptr<LuzoCertificate>> certificates;

    bool matches(const char* given, size_t length) const {
        // A null pointer and a zero length both count as no pass phrase. Giving one to an entry
        // made without it fails, just as leaving it out does for an entry that has one.
        bool givenAny = given != nullptr && length != 0;
        if (givenAny != hasPassphrase) {
            return false;
        }
        if (!hasPassphrase) {
            return true;
        }
        Digest digest = passphraseDigest(salt, given, length);
        // VerifyBufsEqual takes the same time wherever the first difference lies, unlike memcmp.
        return CryptoPP::VerifyBufsEqual(digest.data(), passphrase.data(), digest.size());
    }
};

// The constructor and destructor are defined here because Entry is incomplete in the header, and
// unique_ptr needs the full type to delete it.
LuzoKeyStore::LuzoKeyStore() = default;

LuzoKeyStore::~LuzoKeyStore() = default;

LuzoKeyStore* LuzoKeyStore::createInstance() {
    try {
        return new LuzoKeyStore();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Goes by the key's dynamic type; an object that is a plain LuzoKey is neither public nor private.
bool LuzoKeyStore::isPublicKey(const LuzoKey& key) { return dynamic_cast<const LuzoPublicKey*>(&key) != nullptr; }

bool LuzoKeyStore::isPrivateKey(const LuzoKey& key) { return dynamic_cast<const LuzoPrivateKey*>(&key) != nullptr; }

LuzoKeyStore::Entry* LuzoKeyStore::_find(const std::string& alias) const {
    // Aliases are compared exactly, so "Key" and "key" are two entries.
    for (const auto& entry : entries_) {
        if (entry->alias == alias) {
            return entry.get();
        }
    }
    return nullptr;
}

void LuzoKeyStore::_put(std::unique_ptr<Entry> entry) {
    for (auto& held : entries_) {
        if (held->alias == entry->alias) {
            // Replacing in the same slot keeps the alias's place in the order and leaves a running
            // iteration undisturbed. The former entry is destroyed, which ends references to its
            // key and certificates.
            held = std::move(entry);
            return;
        }
    }
    entries_.push_back(std::move(entry));
}

namespace {

// A null clone is treated as a failed allocation and reported with the caller's class and line.
std::unique_ptr<LuzoCertificate> cloneOf(const LuzoCertificate& certificate, const char* clazz, int32_t line) {
    std::unique_ptr<LuzoCertificate> clone(certificate.createClone());
    if (!clone) {
        throw LuzoStdException(clazz, line, std::bad_alloc());
    }
    return clone;
}

}  // namespace

void LuzoKeyStore::setCertificateEntry(const std::string& alias, const LuzoCertificate& certificate) {
    try {
        // The entry is completed before _put, so a failed copy leaves any entry already under the
        // alias untouched.
        auto entry = std::make_unique<Entry>();
        entry->alias = alias;
        entry->certificates.push_back(cloneOf(certificate, CLAZZ, __LINE__));
        _put(std::move(entry));
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void LuzoKeyStore::newKeyEntry(const std::string& alias, const LuzoKey& key, const char* passphrase, size_t length) {
    // Only one key entry can be open at a time, whatever its alias; it must be fixed or reverted
    // first.
    if (open_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "A key entry is already open.");
    }
    try {
        auto entry = std::make_unique<Entry>();
        entry->alias = alias;
        entry->isKey = true;
        entry->key.reset(key.createClone());
        if (!entry->key) {
            throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        if (passphrase != nullptr && length != 0) {
            for (size_t i = 0; i < SALT_LENGTH; i += 4) {
                unsigned int value = 0;
                if (_rand_s(&value) != 0) {
                    throw LuzoStdException(CLAZZ, __LINE__, "No random bytes could be drawn.");
                }
                // Splits each random value into four bytes, lowest first: with i = 4, 0x04030201
                // sets salt[4] to 0x01 and salt[7] to 0x04.
                for (size_t j = 0; j < 4; ++j) {
                    entry->salt[i + j] = static_cast<uint8_t>(value >> (8 * j));
                }
            }
            entry->hasPassphrase = true;
            entry->passphrase = passphraseDigest(entry->salt, passphrase, length);
        }
        // Set last, so a failure in any step above leaves no half-built entry open.
        open_ = std::move(entry);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void LuzoKeyStore::addKeyEntryCertificate(const LuzoCertificate& certificate) {
    if (!open_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "No key entry is open.");
    }
    try {
        open_->certificates.push_back(cloneOf(certificate, CLAZZ, __LINE__));
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void LuzoKeyStore::fixKeyEntry() {
    if (!open_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "No key entry is open.");
    }
    try {
        // The move empties open_, so another key entry can be opened after this returns.
        _put(std::move(open_));
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Does nothing when no entry is open; otherwise the key copy is destroyed too, and its destructor
// wipes the bytes.
void LuzoKeyStore::revertKeyEntry() noexcept { open_.reset(); }

bool LuzoKeyStore::containsAlias(const std::string& alias) const { return _find(alias) != nullptr; }

bool LuzoKeyStore::isCertificateEntry(const std::string& alias) const {
    const Entry* entry = _find(alias);
    return entry != nullptr && !entry->isKey;
}

bool LuzoKeyStore::isKeyEntry(const std::string& alias) const {
    const Entry* entry = _find(alias);
    return entry != nullptr && entry->isKey;
}

void LuzoKeyStore::deleteEntry(const std::string& alias) {
    // An alias that isn't found is ignored.
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i]->alias == alias) {
            entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(i));
            // An iteration under way goes on with the entry that followed.
            if (nextAlias_ > i) {
                --nextAlias_;
            }
            return;
        }
    }
}

const LuzoKeyStore::Entry& LuzoKeyStore::_keyEntry(const std::string& alias) const {
    const Entry* entry = _find(alias);
    // A certificate entry raises the same exception as a missing alias.
    if (entry == nullptr || !entry->isKey) {
        throw LuzoNoSuchElementException(CLAZZ, __LINE__, "No key entry is found for the given alias.");
    }
    return *entry;
}

bool LuzoKeyStore::hasKey(const std::string& alias, const char* passphrase, size_t length) const {
    const Entry* entry = _find(alias);
    // Answers false in the cases where getKey would raise, so it can be used to test a pass phrase
    // first.
    return entry != nullptr && entry->isKey && entry->key && entry->matches(passphrase, length);
}

const LuzoKey& LuzoKeyStore::getKey(const std::string& alias, const char* passphrase, size_t length) const {
    const Entry& entry = _keyEntry(alias);
    if (!entry.matches(passphrase, length)) {
        throw LuzoInvalidKeyException(CLAZZ, __LINE__, "The given pass phrase does not open the key entry.");
    }
    // The key is never null here, because newKeyEntry refuses a null clone.
    return *entry.key;
}

bool LuzoKeyStore::hasCertificate(const std::string& alias) const {
    const Entry* entry = _find(alias);
    return entry != nullptr && !entry->certificates.empty();
}

const LuzoCertificate& LuzoKeyStore::getCertificate(const std::string& alias) const {
    const Entry* entry = _find(alias);
    if (entry == nullptr || entry->certificates.empty()) {
        throw LuzoNoSuchElementException(CLAZZ, __LINE__, "No certificate is found for the given alias.");
    }
    return *entry->certificates.front();
}

size_t LuzoKeyStore::getNumberOfCertificatesInChain(const std::string& alias) const {
    const Entry* entry = _find(alias);
    if (entry == nullptr) {
        throw LuzoNoSuchElementException(CLAZZ, __LINE__, "No entry is found for the given alias.");
    }
    // A certificate entry reports 0 although it holds one certificate; getCertificate reaches that
    // one, while getCertificateInChain raises for it.
    return entry->isKey ? entry->certificates.size() : 0;
}

const LuzoCertificate& LuzoKeyStore::getCertificateInChain(const std::string& alias, size_t index) const {
    const Entry& entry = _keyEntry(alias);
    // A chain of two accepts 0 and 1; an empty chain refuses every index.
    if (index >= entry.certificates.size()) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The given index is out of the certificate chain.");
    }
    return *entry.certificates[index];
}

std::string LuzoKeyStore::nextAlias() {
    if (nextAlias_ >= entries_.size()) {
        throw LuzoNoSuchElementException(CLAZZ, __LINE__, "No more alias is found.");
    }
    // The position belongs to the store, so two iterations can't run side by side. An entry
    // appended meanwhile is still reached.
    return entries_[nextAlias_++]->alias;
}

}  // namespace luzo::security::key
