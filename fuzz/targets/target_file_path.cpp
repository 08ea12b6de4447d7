// Path operands of a command line ("LOCAL:...", ":...", "[USER@]HOST[:PORT]:FILE" or a local
// path), read under every combination of bare hosts and user names allowed, and the host name
// rule on its own.

#include <cstddef>
#include <cstdint>
#include <string>

#include "cli/common/kiv_cli_target_file_path.h"
#include "foundation/rt/exceptions.h"

using _kiv::_cli::_common::TargetFilePath;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int flags = 0; flags < 4; ++flags) {
        try {
            TargetFilePath path(text, 874, (flags & 1) != 0, (flags & 2) != 0);
            path.getDescription();
            path.isIncludeWildcardInTargetPath();
            if (path.isRemote() && path.GetRemoteHost().empty()) __builtin_trap();  // a server operand names its host
            if (!path.GetRemoteUsername().empty() && (flags & 2) == 0) __builtin_trap();  // no user where none is allowed
            try {
                path.applyHostAndPort("h", 1, false);
                path.getDescription();
            } catch (const luzo::_rt::LuzoException&) {
            }
        } catch (const luzo::_rt::LuzoException&) {
        }
    }
    TargetFilePath::_isFQDN(text);
    return 0;
}
