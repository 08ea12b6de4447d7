#pragma once

#include <string>

namespace _kiv::util {
class KivuHashWrapper;
}

namespace _kiv::security {

// The two digest algorithms a transfer negotiated, handing out hash objects by purpose:
// the first for data integrity, the second for file digests and data error detection.
// Immutable once created.
class KivsHashManager {
public:
    static constexpr const char* CLAZZ = "_kiv::security::KivsHashManager";

    enum PURPOSE { FILE_DIGEST = 0, DATA_ERROR_DETECTION = 1, DATA_INTEGRITY = 2 };

    // A non-empty first name must be one of the cryptographic digests, spelled exactly.
    static KivsHashManager* createInstance(std::string dataIntegrityAlgorithm, std::string secondAlgorithm);

    virtual ~KivsHashManager();
    KivsHashManager(const KivsHashManager&) = delete;
    KivsHashManager& operator=(const KivsHashManager&) = delete;

    const std::string& getAlgorithm(PURPOSE purpose) const noexcept;
    // A new hash of the purpose's algorithm, owned by the caller; null when that name is empty.
    ::_kiv::util::KivuHashWrapper* createHash(PURPOSE purpose) const;

private:
    KivsHashManager(std::string dataIntegrityAlgorithm, std::string secondAlgorithm) noexcept;

    std::string dataIntegrityAlgorithm_;
    std::string secondAlgorithm_;
};

}  // namespace _kiv::security
