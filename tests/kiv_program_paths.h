#pragma once

// The seven programs by name, for the tests that run each of them (their targets name all seven
// in their PROGRAMS, which defines the paths).

#include <map>
#include <string>

namespace kiv_testing {

inline const std::map<std::string, const char*>& programPaths() {
    static const std::map<std::string, const char*> paths = {
        {"kivsync", KIVSYNC_PROGRAM},   {"kivln", KIVLN_PROGRAM},       {"kivmv", KIVMV_PROGRAM},
        {"kivchown", KIVCHOWN_PROGRAM}, {"kivchmod", KIVCHMOD_PROGRAM}, {"kiv-ls", KIV_LS_PROGRAM},
        {"kivpwd", KIVPWD_PROGRAM}};
    return paths;
}

}  // namespace kiv_testing
