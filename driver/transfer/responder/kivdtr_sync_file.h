#pragma once

#include <string>

#include "driver/transfer/kivdt_file.h"

namespace _kiv::driver::transfer::responder {

// A destination entry considered for deletion.
class KivdtrSyncFile : public ::_kiv::driver::transfer::KivdtSyncFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrSyncFile";

    using KivdtSyncFile::KivdtSyncFile;

    // Host encoding.
    const std::string& getSpecifier() const;
};

}  // namespace _kiv::driver::transfer::responder
