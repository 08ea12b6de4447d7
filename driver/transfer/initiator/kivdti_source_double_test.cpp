// Test double of the sending side's source entry for the driver's tests: the entry is the file
// object of the path, a relative one placed in the working directory.

#include <string>

#include "driver/transfer/initiator/kivdti_source.h"
#include "runtime/kiv_file.h"

namespace _kiv::driver::transfer::initiator {

::_kiv::_rt::KivFile* KivdtiSource::createEntry(const std::string& path, uint32_t, bool, uint32_t, uint64_t, bool,
                                                uint32_t, bool, const std::string&, const std::string&,
                                                const std::string& workingDirectory) {
    if (!path.empty() && path[0] != '/' && !workingDirectory.empty()) {
        return ::_kiv::_rt::KivFile::createInstance(workingDirectory, path);
    }
    return ::_kiv::_rt::KivFile::createInstance(path);
}

bool KivdtiSource::asDirectory(const ::_kiv::_rt::KivFile& file, bool syncEx, bool followSymbolicLinks) {
    if (!file.isDirectory(false)) {
        return false;
    }
    return !file.isSymlink() || !syncEx || followSymbolicLinks;
}

}  // namespace _kiv::driver::transfer::initiator
