/*
 * Keeps, for the whole process, the first failure detail, the reasons already shown and a bounded
 * queue of causes per file. Threads that meet a failure note it here, and the code that prints
 * takes it out later. One mutex guards the three stores, and clearFailureDetail() empties them
 * together between runs.
 */
#include "foundation/rt/failure_detail.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <new>
#include <set>
#include <utility>

namespace _kiv::reason {

namespace {

// Not recursive, so a function holding it must not call another that locks it. The store accessors
// below do not lock; their callers do.
std::mutex& detailMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<FailureDetail>& keptDetail() {
    static std::optional<FailureDetail> detail;
    return detail;
}

std::set<uint16_t>& shownReasons() {
    static std::set<uint16_t> reasons;
    return reasons;
}

// Oldest first; a cause nobody takes (a line cut off by the limit of named files) falls out.
constexpr size_t KEPT_CAUSES = 64;

// Keyed by the sequence, a deletion's above the files'.
std::deque<std::pair<uint64_t, std::string>>& keptCauses() {
    static std::deque<std::pair<uint64_t, std::string>> causes;
    return causes;
}

// The first bit above a 32-bit sequence: file 5 has key 5, deletion 5 has key 4294967301, so they
// never collide.
constexpr uint64_t SYNC_FILE_KEY = uint64_t{1} << 32;

void noteCause(uint64_t key, const std::string& cause) {
    if (cause.empty()) return;
    const std::lock_guard<std::mutex> lock(detailMutex());
    try {
        // Makes room first, so the queue never exceeds the limit.
        if (keptCauses().size() >= KEPT_CAUSES) keptCauses().pop_front();
        keptCauses().emplace_back(key, cause);
    } catch (const std::bad_alloc&) {
        // The line then names the file without its cause.
    }
}

std::string takeCause(uint64_t key) {
    const std::lock_guard<std::mutex> lock(detailMutex());
    auto& causes = keptCauses();
    // Takes the oldest match; a second cause noted under the same key stays for the next call.
    const auto found = std::find_if(causes.begin(), causes.end(), [key](const auto& kept) { return kept.first == key; });
    if (found == causes.end()) return std::string();
    std::string cause = std::move(found->second);
    causes.erase(found);
    return cause;
}

}  // namespace

void noteFailureDetail(const FailureDetail& detail) {
    const std::lock_guard<std::mutex> lock(detailMutex());
    if (!keptDetail().has_value()) keptDetail() = detail;
}

std::optional<FailureDetail> peekFailureDetail() {
    const std::lock_guard<std::mutex> lock(detailMutex());
    // Returns a copy made under the lock, which stays valid after a later clear.
    return keptDetail();
}

void clearFailureDetail() {
    const std::lock_guard<std::mutex> lock(detailMutex());
    keptDetail().reset();
    shownReasons().clear();
    keptCauses().clear();
}

void noteFailureShown(uint16_t reason) {
    const std::lock_guard<std::mutex> lock(detailMutex());
    try {
        shownReasons().insert(reason);
    } catch (const std::bad_alloc&) {
        // The last line then says the reason once more.
    }
}

bool wasFailureShown(uint16_t reason) {
    const std::lock_guard<std::mutex> lock(detailMutex());
    return shownReasons().count(reason) != 0;
}

void noteFileCause(uint32_t sequence, const std::string& cause) { noteCause(sequence, cause); }

std::string takeFileCause(uint32_t sequence) { return takeCause(sequence); }

void noteSyncFileCause(uint32_t sequence, const std::string& cause) { noteCause(SYNC_FILE_KEY | sequence, cause); }

std::string takeSyncFileCause(uint32_t sequence) { return takeCause(SYNC_FILE_KEY | sequence); }

}  // namespace _kiv::reason
