/*
 * Maps each sequence to a duplicated descriptor under one mutex, so threads can lend, look up and
 * give back at the same time. A number got from descriptor is good only until giveBack, another
 * lend of that sequence or the destructor closes it. The destructor takes no lock, so all other
 * use must have ended by then.
 */
#include "transfer/kivdt_local_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace _kiv::driver::transfer {

KivdtLocalCopy::~KivdtLocalCopy() {
    for (const auto& entry : lent_) {
        ::close(entry.second);
    }
}

bool KivdtLocalCopy::lend(uint32_t sequence, int descriptor) {
    struct stat status {};
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        return false;
    }
    const int copy = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) {
        return false;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // An existing entry is left alone by emplace, so the old descriptor can still be closed before
    // the new one replaces it.
    auto [it, added] = lent_.emplace(sequence, copy);
    if (!added) {
        ::close(it->second);
        it->second = copy;
    }
    return true;
}

int KivdtLocalCopy::descriptor(uint32_t sequence) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = lent_.find(sequence);
    return it == lent_.end() ? -1 : it->second;
}

void KivdtLocalCopy::giveBack(uint32_t sequence) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = lent_.find(sequence);
    if (it != lent_.end()) {
        ::close(it->second);
        lent_.erase(it);
    }
}

size_t KivdtLocalCopy::lent() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lent_.size();
}

}  // namespace _kiv::driver::transfer
