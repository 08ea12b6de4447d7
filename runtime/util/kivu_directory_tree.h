#pragma once

#include <string>

namespace _kiv::util {

// Whether a path lies in a directory's tree, as the document roots and the serving side's checks ask it.
class KivuDirectoryTree {
public:
    static constexpr const char* CLAZZ = "_kiv::util::KivuDirectoryTree";

    // Whether the path lies in the root's tree, compared as text: the root itself, anything
    // under "/", or the root followed by "/". With direct entries only, a deeper path or an
    // existing directory (a link to one does not count) is outside. An empty root holds nothing.
    static bool includesPathUnderDirectoryTree(const std::string& path, const std::string& root,
                                               bool directEntriesOnly);
};

}  // namespace _kiv::util
