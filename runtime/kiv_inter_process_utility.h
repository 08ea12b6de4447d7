#pragma once

#include <string>

namespace _kiv::ipc {

// Names of the POSIX shared memory objects that the processes of a serving side share.
class KivInterProcessUtility {
public:
    static constexpr const char* CLAZZ = "_kiv::ipc::KivInterProcessUtility";

    virtual ~KivInterProcessUtility() = default;

    // create: base + "_" + 32 upper-case hexadecimal digits from the secure random source;
    // currentName must be empty. Otherwise checks that currentName begins with base (case
    // ignored) and returns "": the caller keeps its name.
    static std::string generateSharedName(const std::string& currentName, const std::string& base, bool create);
};

}  // namespace _kiv::ipc
