#pragma once

#include "driver/transfer/kivdt_file.h"

namespace _kiv::driver::transfer::responder {

// A directory whose attributes arrive with a file request, to be applied when it comes into being.
class KivdtrDirectory : public ::_kiv::driver::transfer::KivdtDirectory {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrDirectory";

    using KivdtDirectory::KivdtDirectory;
};

}  // namespace _kiv::driver::transfer::responder
