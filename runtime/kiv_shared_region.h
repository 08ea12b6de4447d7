#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "foundation/ipc/luzo_shared_memory_object.h"

namespace _kiv::ipc {

// Creates the named POSIX shared region of `size` bytes, or attaches to the one that is there already.
// A region just created is handed to `initialize`; one that was there is handed to `attach`, which counts its
// new user and returns false when the count is full. Both run under the region's lock. When `freshName` is set
// the name was just made up by this process, so a region found under it is a leftover of an earlier run: it is
// unlinked, `leftoverWarning` is logged, and the region is created anew. Logs and exceptions name `clazz`.
std::unique_ptr<::luzo::io::LuzoSharedMemoryObject> openSharedRegion(
    const char* clazz, const std::string& name, size_t size, bool freshName, const char* leftoverWarning,
    const std::function<void(void* region)>& initialize, const std::function<bool(void* region)>& attach);

}  // namespace _kiv::ipc
