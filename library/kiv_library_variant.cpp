#include "library/kiv_library_variant.h"

#include <atomic>

namespace kiv {

namespace {

// The number of single-operation commands with a provider factory.
std::atomic<int>& installedFactories() {
    static std::atomic<int> count {0};
    return count;
}

}  // namespace

bool KivLibraryVariant::isSingleOperation() { return installedFactories().load() > 0; }

void KivLibraryVariant::_onProviderFactoryChanged(bool before, bool after) {
    if (!before && after) {
        installedFactories().fetch_add(1);
    } else if (before && !after) {
        installedFactories().fetch_sub(1);
    }
}

}  // namespace kiv
