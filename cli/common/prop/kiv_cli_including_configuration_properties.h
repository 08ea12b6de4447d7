#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/common/prop/kiv_cli_client_configuration_properties.h"

namespace _kiv::_cli::_common::prop {

// A program's configuration whose "Include" reads the named file with all of the program's own
// keys, not only the common ones: the file is read at once through the program's update. A file
// already being read, or a chain deeper than MAX_INCLUDE_DEPTH, is refused with code 54 rather
// than read until the stack gives out.
class KivCLIIncludingConfigurationProperties : public KivCLIClientConfigurationProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::_common::prop::KivCLIIncludingConfigurationProperties";
    static constexpr size_t MAX_INCLUDE_DEPTH = 16;

    ~KivCLIIncludingConfigurationProperties() override;

    // The reader's parse of one top-level file; kept here so that an Include naming the file
    // being read, or resolved against it, knows which file that is.
    void parseConfiguration(const char* path, bool unused, bool includeConfFromCwd, bool mustExist);

protected:
    KivCLIIncludingConfigurationProperties() = default;

    // The Include line: exactly one value (else code 52), read as a file that must exist, with
    // no kiv-common.conf of its directory read before it.
    void _updateNestedInclude(const char** values);

private:
    std::string _resolveNestedIncludePath(const std::string& path) const;

    // The files being read, outermost first: as written (to resolve against) and canonical
    // (to recognise a file met again).
    std::vector<std::string> readingPaths_;
    std::vector<std::string> readingCanonicalPaths_;
    bool includeConfFromCwd_ = false;
};

}  // namespace _kiv::_cli::_common::prop
