#pragma once

#include <string>

namespace _kiv::driver::transfer {

// Names compare as the volume at hand compares them: without regard to case where it ignores
// case (a macOS volume by default), exactly where it tells case apart. A volume that cannot be
// examined counts as telling case apart, since matching "dir/B" to a record of "dir/b" there
// would skip a file.
bool kivdtVolumeIgnoresCase(const std::string& path);
bool kivdtSameName(const std::string& a, const std::string& b, bool ignoreCase);
// The form under which names that the volume takes for one are kept once.
std::string kivdtNameKey(const std::string& name, bool ignoreCase);

}  // namespace _kiv::driver::transfer
