/*
 * Decides by prefix comparison whether a path belongs to a root, logging the reason for each
 * outcome. The file system is consulted only for a direct entry, to rule out directories.
 */
#include "runtime/util/kivu_directory_tree.h"

#include "foundation/log/luzo_log.h"
#include "runtime/kiv_file.h"

namespace _kiv::util {

bool KivuDirectoryTree::includesPathUnderDirectoryTree(const std::string& path, const std::string& root,
                                                 bool directEntriesOnly) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "include_path_under_dir_tree root=%s path_checked=%s ...", root.c_str(),
                  path.c_str());
    if (root.empty() || path.size() < root.size() || path.compare(0, root.size(), root) != 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "include_path_under_dir_tree not_included [not_match_at_head].");
        return false;
    }
    if (path.size() == root.size()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "include_path_under_dir_tree included [ident_path].");
        return true;
    }
    // Must precede the separator check: "/x/y" under "/" leaves "x/y", without a leading slash. It
    // also accepts any depth, even with directEntriesOnly.
    if (root == "/") {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "include_path_under_dir_tree included [in_abs_root].");
        return true;
    }
    const std::string rest = path.substr(root.size());
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "include_path_under_dir_tree unmatched_part %s", rest.c_str());
    // For root "/data", "/database" leaves "base" and is refused. A root written "/data/" refuses
    // "/data/x" too, as only "x" is left.
    if (rest[0] != '/') {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "include_path_under_dir_tree not_included [not_start_with_path_sep].");
        return false;
    }
    if (directEntriesOnly && rest.size() > 1) {
        // The search starts after the leading slash, so "/x/y" and also "/x/" count as deeper.
        if (rest.find('/', 1) != std::string::npos) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "include_path_under_dir_tree not_included [sub_dir_found].");
            return false;
        }
        if (::_kiv::_rt::KivFile(path).isDirectory(true)) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "include_path_under_dir_tree not_included [direct_sub_dir_found].");
            return false;
        }
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "include_path_under_dir_tree included [child_path].");
    return true;
}

}  // namespace _kiv::util
