#pragma once

#include <ctime>
#include <string>

#include "driver/kivd_manager.h"

namespace _kiv::driver::transfer {

class KivdtFileReader;
class KivdtProperties;

// The base of both transfer managers: digests, file-I/O alignment and the interaction questions.
// Only what the halves build on is declared here; the transfer core defines it.
class KivdtManager : public ::_kiv::driver::KivdManager {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdtManager";

    KivdtManager();
    ~KivdtManager() override;

protected:
    void _setupHashManager(const std::string& digestMethod);
    void _setupFileIOExtension(KivdtProperties& properties);
    void _setupMaxBufferSizeLimit(KivdtFileReader* reader, bool digestCalculatorPresent);
    // A file-filter handler is set.
    bool _isConfirmFFEnabled() const;
    bool _requestConfirmUI(bool initiator, const std::string& path, const std::string& sourcePath, long long sourceSize,
                           const struct tm* sourceTime, const std::string& destinationPath, long long destinationSize,
                           const struct tm* destinationTime);
    bool _requestConfirmFF(bool initiator, bool sourceExists, bool sourceIsFile, bool sourceIsDirectory,
                           bool sourceIsLink, unsigned int sourceIndex, const std::string& sourcePath,
                           long long sourceSize, const struct tm* sourceTime, bool destinationExists,
                           bool destinationIsFile, bool destinationIsDirectory, bool destinationIsLink,
                           const std::string& destinationPath, long long destinationSize,
                           const struct tm* destinationTime);
};

}  // namespace _kiv::driver::transfer
