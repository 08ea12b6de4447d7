/*
 * Compares names through a key that lowers only ASCII A to Z, so bytes of any other letter must
 * match exactly even where case is ignored.
 */
#include "transfer/kivdt_name_case.h"

#include <algorithm>

#include "platform/kiv_platform.h"

namespace _kiv::driver::transfer {

bool kivdtVolumeIgnoresCase(const std::string& path) { return kiv_platform_path_case_sensitive(path.c_str()) == 0; }

bool kivdtSameName(const std::string& a, const std::string& b, bool ignoreCase) {
    // Keys keep the length of their names, so differing sizes settle the answer before two strings
    // are built.
    return a.size() == b.size() && kivdtNameKey(a, ignoreCase) == kivdtNameKey(b, ignoreCase);
}

std::string kivdtNameKey(const std::string& name, bool ignoreCase) {
    if (!ignoreCase) {
        return name;
    }
    std::string key(name);
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return key;
}

}  // namespace _kiv::driver::transfer
