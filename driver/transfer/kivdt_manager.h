#pragma once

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
};

}  // namespace _kiv::driver::transfer
