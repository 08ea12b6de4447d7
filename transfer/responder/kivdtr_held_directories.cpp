/*
 * Keeps directories back from deletion until nothing below them is open. A directory enters
 * through holdToExpand, is picked up by takeToExpand, gains its entries through adopt and ends its
 * listing with expanded; settled reports each final outcome. Both expanded and settled run _check,
 * which climbs the parent links and collects what may go, so callers act on the returned vector
 * after the lock is gone. One mutex guards the nodes, queues and counters.
 */
#include "transfer/responder/kivdtr_held_directories.h"

#include "transfer/responder/kivdtr_sync_file.h"

namespace _kiv::driver::transfer::responder {

void KivdtrHeldDirectories::holdToExpand(KivdtrSyncFile* directory) {
    std::lock_guard<std::mutex> lock(mutex_);
    Node& node = nodes_[directory->getSequence()];
    node.held = directory;
    // Makes the directory wait although outstanding is still 0: until its listing ends, no adopted
    // entry does not mean an empty directory.
    node.expanding = true;
    toExpand_.push_back(directory);
}

KivdtrSyncFile* KivdtrHeldDirectories::takeToExpand() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (toExpand_.empty()) {
        return nullptr;
    }
    KivdtrSyncFile* directory = toExpand_.front();
    toExpand_.pop_front();
    ++expanding_;
    return directory;
}

void KivdtrHeldDirectories::adopt(uint32_t entry, uint32_t directory) {
    std::lock_guard<std::mutex> lock(mutex_);
    Node& node = nodes_[entry];
    node.parent = directory;
    node.adopted = true;
    // Creates the parent's node if need be: deepest first, x may be adopted into sub/ before sub/
    // itself is adopted.
    ++nodes_[directory].outstanding;
}

bool KivdtrHeldDirectories::isAdopted(uint32_t entry) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = nodes_.find(entry);
    return found != nodes_.end() && found->second.adopted;
}

std::vector<KivdtrSyncFile*> KivdtrHeldDirectories::expanded(uint32_t directory) {
    std::vector<KivdtrSyncFile*> released;
    std::lock_guard<std::mutex> lock(mutex_);
    // The counter is unsigned, so an unmatched call must not take it below zero.
    if (expanding_ > 0) {
        --expanding_;
    }
    const auto found = nodes_.find(directory);
    if (found != nodes_.end()) {
        found->second.expanding = false;
        _check(directory, released);
    }
    return released;
}

bool KivdtrHeldDirectories::holdIfWaiting(KivdtrSyncFile* entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = nodes_.find(entry->getSequence());
    if (found == nodes_.end() || (found->second.outstanding == 0 && !found->second.expanding)) {
        return false;
    }
    found->second.held = entry;
    return true;
}

std::vector<KivdtrSyncFile*> KivdtrHeldDirectories::settled(uint32_t entry) {
    std::vector<KivdtrSyncFile*> released;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = nodes_.find(entry);
    if (found != nodes_.end()) {
        found->second.settled = true;
        _check(entry, released);
    }
    return released;
}

size_t KivdtrHeldDirectories::pendingExpansions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taking an item moves it from a queue to its counter under the lock, so the sum stays at 1
    // for one directory until its listing ends.
    return toExpand_.size() + expanding_ + keptToList_.size() + keptListing_;
}

void KivdtrHeldDirectories::keptByLimit(uint32_t entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto found = nodes_.find(entry); found != nodes_.end() && found->second.adopted;) {
        found = nodes_.find(found->second.parent);
        // A marked parent ends the climb, since the call that marked it went on upwards from
        // there.
        if (found == nodes_.end() || found->second.keptByLimit) {
            return;
        }
        found->second.keptByLimit = true;
    }
}

bool KivdtrHeldDirectories::isKeptByLimit(uint32_t directory) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = nodes_.find(directory);
    return found != nodes_.end() && found->second.keptByLimit;
}

void KivdtrHeldDirectories::listKept(std::string path, std::string specifier) {
    std::lock_guard<std::mutex> lock(mutex_);
    keptToList_.emplace_back(std::move(path), std::move(specifier));
}

bool KivdtrHeldDirectories::takeKeptToList(std::pair<std::string, std::string>& directory) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (keptToList_.empty()) {
        return false;
    }
    directory = std::move(keptToList_.front());
    keptToList_.pop_front();
    ++keptListing_;
    return true;
}

void KivdtrHeldDirectories::keptListed() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (keptListing_ > 0) {
        --keptListing_;
    }
}

void KivdtrHeldDirectories::_check(uint32_t sequence, std::vector<KivdtrSyncFile*>& released) {
    // With 3 inside 2 inside 1, all adopted and held, settled(3) erases 3, lowers 2's count to 0
    // and releases 2. It stops there, because 2 is not settled; settled(2) later does the same for
    // 1.
    for (;;) {
        const auto found = nodes_.find(sequence);
        if (found == nodes_.end()) {
            return;
        }
        Node& node = found->second;
        const bool waits = node.outstanding != 0 || node.expanding;
        if (node.held != nullptr && !waits) {
            released.push_back(node.held);
            node.held = nullptr;
        }
        // A released directory keeps its node until its own outcome is settled, so its parent goes
        // on counting it.
        if (!node.settled || waits || node.held != nullptr) {
            return;
        }
        const bool adopted = node.adopted;
        const uint32_t parent = node.parent;
        nodes_.erase(found);
        if (!adopted) {
            return;
        }
        const auto above = nodes_.find(parent);
        if (above == nodes_.end() || above->second.outstanding == 0) {
            return;
        }
        --above->second.outstanding;
        sequence = parent;
    }
}

}  // namespace _kiv::driver::transfer::responder
