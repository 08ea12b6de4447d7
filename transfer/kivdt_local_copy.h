#pragma once

#include <cstdint>
#include <map>
#include <mutex>

namespace _kiv::driver::transfer {

// What the two halves of one local copy share so that a large file's data move inside the kernel:
// the sending half lends the descriptor of each such source file (a duplicate of its reader's)
// under the file's sequence, and sends chunks that carry a length and no bytes; the receiving half
// copies those ranges from the lent descriptor and gives it back at the file's end. Descriptors
// still lent when the copy ends close with this object.
class KivdtLocalCopy {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdtLocalCopy";
    // Smaller files keep the reading path: a duplicate and its close cost more than their data.
    static constexpr uint64_t SMALLEST_FILE_ = 1024 * 1024;
    // The most one chunk without bytes stands for: few steps through the pipeline and few copies
    // in the kernel. Much longer chunks idle the sessions' threads into long sleeps that the run's
    // last answers wait out (a 1 GiB copy ended 37 ms late in 64 MiB chunks, 8 ms in these).
    static constexpr uint64_t CHUNK_LENGTH_ = 8 * 1024 * 1024;

    KivdtLocalCopy() = default;
    KivdtLocalCopy(const KivdtLocalCopy&) = delete;
    KivdtLocalCopy& operator=(const KivdtLocalCopy&) = delete;
    ~KivdtLocalCopy();

    // False for anything but an open regular file and when the descriptor cannot be duplicated:
    // the file then goes the reading path. One still lent under the same sequence is closed.
    bool lend(uint32_t sequence, int descriptor);
    // The lent descriptor, still owned here; -1 when none is lent under the sequence.
    int descriptor(uint32_t sequence);
    // Closes the descriptor lent under the sequence, if any.
    void giveBack(uint32_t sequence);
    size_t lent();

private:
    std::mutex mutex_;
    std::map<uint32_t, int> lent_;
};

}  // namespace _kiv::driver::transfer
