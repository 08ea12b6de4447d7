#include "cli/common/prop/kiv_cli_including_configuration_properties.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "cli/common/prop/kiv_cli_property_exception.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_system.h"
#include "runtime/kiv_file.h"

namespace _kiv::_cli::_common::prop {

using Reader = KivCLIClientConfigurationProperties;

namespace {

// Keeps one file on the stack of files being read while it is read.
class ReadingScope {
public:
    ReadingScope(std::vector<std::string>& paths, std::vector<std::string>& canonicalPaths, const std::string& path,
                 const std::string& canonicalPath)
        : paths_(paths), canonicalPaths_(canonicalPaths) {
        paths_.push_back(path);
        try {
            canonicalPaths_.push_back(canonicalPath);
        } catch (...) {
            paths_.pop_back();
            throw;
        }
    }
    ~ReadingScope() {
        paths_.pop_back();
        canonicalPaths_.pop_back();
    }
    ReadingScope(const ReadingScope&) = delete;
    ReadingScope& operator=(const ReadingScope&) = delete;

private:
    std::vector<std::string>& paths_;
    std::vector<std::string>& canonicalPaths_;
};

// The same file reached by another spelling is the same file; a missing one keeps its text.
std::string canonicalOf(const std::string& path) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, error);
    return error ? path : canonical.string();
}

}  // namespace

KivCLIIncludingConfigurationProperties::~KivCLIIncludingConfigurationProperties() = default;

void KivCLIIncludingConfigurationProperties::parseConfiguration(const char* path, bool unused,
                                                                bool includeConfFromCwd, bool mustExist) {
    if (path == nullptr) throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    includeConfFromCwd_ = includeConfFromCwd;
    ReadingScope scope(readingPaths_, readingCanonicalPaths_, path, canonicalOf(path));
    Reader::parseConfiguration(path, unused, includeConfFromCwd, mustExist);
}

void KivCLIIncludingConfigurationProperties::_updateNestedInclude(const char** values) {
    if (_countValues(values) != 1) {
        throw KivCLIPropertyException(CLAZZ, __LINE__, KivCLIPropertyException::UNKNOWN_KEY);
    }
    const std::string path = _resolveNestedIncludePath(values[0]);
    const std::string canonical = canonicalOf(path);
    for (const std::string& reading : readingCanonicalPaths_) {
        if (reading == canonical) {
            throw KivCLIPropertyException(CLAZZ, __LINE__, "Include: " + path + " is already being read.",
                                          KivCLIPropertyException::INVALID_VALUE);
        }
    }
    if (readingPaths_.size() > MAX_INCLUDE_DEPTH) {
        throw KivCLIPropertyException(CLAZZ, __LINE__, "Include: nested too deeply.",
                                      KivCLIPropertyException::INVALID_VALUE);
    }
    ReadingScope scope(readingPaths_, readingCanonicalPaths_, path, canonical);
    // The included file is read alone: no kiv-common.conf of its directory comes before it.
    const bool preloading = _isPreloadingCommon();
    _setPreloadingCommon(false);
    try {
        Reader::parseConfiguration(path.c_str(), false, includeConfFromCwd_, true);
    } catch (...) {
        _setPreloadingCommon(preloading);
        throw;
    }
    _setPreloadingCommon(preloading);
}

// As the reader resolves its Include, against the file being read now, so that a configuration
// never picks up a file from wherever the program happens to run.
std::string KivCLIIncludingConfigurationProperties::_resolveNestedIncludePath(const std::string& path) const {
    if (path.empty()) return path;
    return _resolveIncludePathOf(path.c_str(), readingPaths_.empty() ? std::string() : readingPaths_.back(),
                                 includeConfFromCwd_);
}

}  // namespace _kiv::_cli::_common::prop
