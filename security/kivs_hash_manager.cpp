/*
 * Turns negotiated algorithm names into hash objects. The first name is checked against a fixed
 * list when the manager is made. After that createHash picks a name by purpose, asks three
 * families of the crypto library in turn whether they support it, and has wrap put the object
 * behind the one wrapper type callers see. The manager keeps no hold on the hashes it gives out.
 */
#include "security/kivs_hash_manager.h"

#include <memory>
#include <new>
#include <utility>

#include "crypto/security/luzo_message_digest.h"
#include "crypto/security/security_exceptions.h"
#include "crypto/util/hash/luzo_non_cryptographic_hash.h"
#include "foundation/rt/exceptions.h"
#include "runtime/util/kivu_hash_wrapper.h"

namespace _kiv::security {

namespace lr = ::luzo::_rt;
using ::_kiv::util::KivuHashWrapper;
using ::luzo::security::LuzoMessageDigest;
using ::luzo::util::hash::LuzoChecksum;
using ::luzo::util::hash::LuzoNonCryptographicHash;

namespace {

// Compared character by character: "SHA-256" passes, while "sha-256" or "SHA256" is refused.
constexpr const char* INTEGRITY_ALGORITHMS[] = {"SHA-1",      "SHA-224",    "SHA-256", "SHA-384",   "SHA-512",
                                                "RIPEMD-256", "RIPEMD-320", "Tiger",   "Whirlpool", "MD5"};

template <class T>
KivuHashWrapper* wrap(const std::string& name) {
    std::unique_ptr<T> object;
    try {
        object.reset(T::createInstance(name));
    } catch (const ::luzo::security::LuzoNoSuchAlgorithmException& e) {
        // createHash gets here only after isSupported said yes, so a missing algorithm is a
        // runtime failure, unlike the illegal argument thrown for an unknown name.
        throw lr::LuzoRuntimeException(KivsHashManager::CLAZZ, __LINE__, &e);
    }
    // The unique_ptr still owns the hash during this call, so a throw frees it; it lets go only
    // once the wrapper exists.
    KivuHashWrapper* wrapper = KivuHashWrapper::createInstance(object.get());
    object.release();
    return wrapper;
}

}  // namespace

KivsHashManager::KivsHashManager(std::string dataIntegrityAlgorithm, std::string secondAlgorithm) noexcept
    : dataIntegrityAlgorithm_(std::move(dataIntegrityAlgorithm)), secondAlgorithm_(std::move(secondAlgorithm)) {}

KivsHashManager::~KivsHashManager() = default;

KivsHashManager* KivsHashManager::createInstance(std::string dataIntegrityAlgorithm, std::string secondAlgorithm) {
    if (!dataIntegrityAlgorithm.empty()) {
        bool known = false;
        for (const char* name : INTEGRITY_ALGORITHMS) {
            known = known || dataIntegrityAlgorithm == name;
        }
        if (!known) {
            throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
        }
    }
    // The second name is not checked here: an unsupported one is found only when createHash throws
    // for it.
    auto* manager =
        new (std::nothrow) KivsHashManager(std::move(dataIntegrityAlgorithm), std::move(secondAlgorithm));
    if (manager == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return manager;
}

const std::string& KivsHashManager::getAlgorithm(PURPOSE purpose) const noexcept {
    return purpose == DATA_INTEGRITY ? dataIntegrityAlgorithm_ : secondAlgorithm_;
}

KivuHashWrapper* KivsHashManager::createHash(PURPOSE purpose) const {
    const std::string& name = getAlgorithm(purpose);
    if (name.empty()) {
        return nullptr;
    }
    if (LuzoMessageDigest::isSupported(name)) {
        return wrap<LuzoMessageDigest>(name);
    }
    if (LuzoNonCryptographicHash::isSupported(name)) {
        return wrap<LuzoNonCryptographicHash>(name);
    }
    if (LuzoChecksum::isSupported(name)) {
        return wrap<LuzoChecksum>(name);
    }
    throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
}

}  // namespace _kiv::security
