#pragma once

#include <utility>
#include <vector>

namespace _kiv::driver::transfer {

// A working map's entries in sequence order, each held (retained) until this goes. After an abort
// the peer's last answers may still complete entries, which frees them, while a report of the
// files remaining reads them. Take them under the map's lock.
template <typename File>
class KivdtHeldEntries {
public:
    KivdtHeldEntries() = default;
    KivdtHeldEntries(const KivdtHeldEntries&) = delete;
    KivdtHeldEntries& operator=(const KivdtHeldEntries&) = delete;
    ~KivdtHeldEntries() {
        for (const auto& [sequence, file] : entries_) {
            if (file != nullptr) {
                file->release();
            }
        }
    }

    template <typename Ordered>
    void take(const Ordered& ordered) {
        entries_.assign(ordered.begin(), ordered.end());
        for (const auto& [sequence, file] : entries_) {
            if (file != nullptr) {
                file->retain();
            }
        }
    }
    const std::vector<std::pair<unsigned int, File*>>& entries() const { return entries_; }

private:
    std::vector<std::pair<unsigned int, File*>> entries_;
};

}  // namespace _kiv::driver::transfer
