#pragma once

#include <algorithm>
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
    // The same from a map kept in no order whose entries are of a base type: sorted here, once
    // per report, so that the map's hot path keeps a single index.
    template <typename Unordered>
    void takeInOrder(const Unordered& entries) {
        entries_ = inOrder(entries);
        for (const auto& [sequence, file] : entries_) {
            if (file != nullptr) {
                file->retain();
            }
        }
    }
    const std::vector<std::pair<unsigned int, File*>>& entries() const { return entries_; }

    // A map's entries in sequence order, not held.
    template <typename Unordered>
    static std::vector<std::pair<unsigned int, File*>> inOrder(const Unordered& entries) {
        std::vector<std::pair<unsigned int, File*>> sorted;
        sorted.reserve(entries.size());
        for (const auto& [sequence, file] : entries) {
            sorted.emplace_back(sequence, static_cast<File*>(file));
        }
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto& left, const auto& right) { return left.first < right.first; });
        return sorted;
    }

private:
    std::vector<std::pair<unsigned int, File*>> entries_;
};

}  // namespace _kiv::driver::transfer
