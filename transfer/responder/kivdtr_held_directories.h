#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace _kiv::driver::transfer::responder {

class KivdtrSyncFile;

// Without recursion (-d) the walk judges an extraneous directory as one entry. Before it goes,
// the sync requester asks about every entry it holds, deepest first, so that each is judged
// (filters, the deletion limit) and named as it is deleted; the directory itself is held back
// until all of them are settled, and each of its subdirectories until theirs are.
//
// The bookkeeping of those holds, shared by the session's receiving thread (answers), the sync
// requester (which asks) and the sync deleter (which deletes). Entries are known by their
// sequence numbers; the entries themselves stay in the manager's map, and nothing here frees one.
class KivdtrHeldDirectories {
public:
    // A directory answered missing whose entries are to be asked about: held until they are
    // settled, and listed for the requester.
    void holdToExpand(KivdtrSyncFile* directory);
    // The next directory the requester is to list, or null; counted as being expanded until
    // expanded() is told.
    KivdtrSyncFile* takeToExpand();
    // An entry found in a held directory (or in one of its subdirectories), before it is asked about.
    void adopt(uint32_t entry, uint32_t directory);
    bool isAdopted(uint32_t entry) const;
    // Every entry of the directory is adopted; gives what may go now.
    std::vector<KivdtrSyncFile*> expanded(uint32_t directory);
    // An entry answered missing: true when it is held, for what it holds is not settled yet; false
    // when it may go now.
    bool holdIfWaiting(KivdtrSyncFile* entry);
    // The entry's outcome is final (kept, refused, deleted or written to the delayed list); gives
    // the held directories that may go now.
    std::vector<KivdtrSyncFile*> settled(uint32_t entry);
    // Directories taken or still to take whose listing is not done.
    size_t pendingExpansions() const;

    // The deletion limit kept the entry: every held directory above it stays, as kept by the limit.
    void keptByLimit(uint32_t entry);
    bool isKeptByLimit(uint32_t directory) const;
    // A directory the limit kept before anything in it was asked about, by its path and the
    // walk's name for it: the requester lists it, one level, so that each entry is asked about
    // and counted as kept too.
    void listKept(std::string path, std::string specifier);
    // The next such directory, false for none; counted as pending until keptListed() is told.
    bool takeKeptToList(std::pair<std::string, std::string>& directory);
    void keptListed();

private:
    struct Node {
        uint32_t parent = 0;
        bool adopted = false;
        size_t outstanding = 0;
        bool expanding = false;
        bool settled = false;
        bool keptByLimit = false;
        KivdtrSyncFile* held = nullptr;
    };
    // Under the lock: releases what may go and forgets the nodes that are done, upwards.
    void _check(uint32_t sequence, std::vector<KivdtrSyncFile*>& released);

    mutable std::mutex mutex_;
    std::unordered_map<uint32_t, Node> nodes_;
    std::deque<KivdtrSyncFile*> toExpand_;
    size_t expanding_ = 0;
    std::deque<std::pair<std::string, std::string>> keptToList_;
    size_t keptListing_ = 0;
};

}  // namespace _kiv::driver::transfer::responder
