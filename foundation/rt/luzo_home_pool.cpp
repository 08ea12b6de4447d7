/*
 * Keeps freed blocks in per-thread lists, with a header before each block naming the home it
 * returns to. allocate pops from the owner's plain list and, once that is empty, detaches the
 * whole atomic list that other threads push onto. release reads the header to choose between the
 * plain list, the atomic list and operator delete. A sentinel in the atomic list marks a home
 * without a thread, which a later thread can claim.
 */
#include "foundation/rt/luzo_home_pool.h"

#include <new>

namespace luzo::_rt {

namespace {

// The alignment makes the header's size a multiple of it, so block + 1 is aligned for the object.
struct alignas(std::max_align_t) Header {
    LuzoHomePool::Home* home;
    Header* next;
};

// The returned blocks of a pool whose thread is gone: a release then frees at once.
Header* const ORPHANED = reinterpret_cast<Header*>(alignof(Header));

}  // namespace

struct LuzoHomePool::Home {
    // Blocks released by other threads, taken all at once by the owner.
    std::atomic<Header*> returned{nullptr};
    // The owner's own: blocks to make objects in.
    Header* free = nullptr;
    const LuzoHomePool* pool = nullptr;
    Home* next = nullptr;
};

namespace {

void freeAll(Header* block) {
    while (block != nullptr) {
        Header* next = block->next;
        ::operator delete(block);
        block = next;
    }
}

// The pools of this thread, handed back when it ends.
class ThreadHomes {
public:
    static constexpr size_t KINDS = 8;
    ~ThreadHomes() {
        for (size_t i = 0; i < count_; ++i) {
            LuzoHomePool::Home* home = homes_[i].home;
            freeAll(home->free);
            home->free = nullptr;
            // The exchange comes last: once ORPHANED is visible another thread may claim this
            // home, and it must find free already null.
            freeAll(home->returned.exchange(ORPHANED, std::memory_order_acq_rel));
        }
    }
    LuzoHomePool::Home* find(const LuzoHomePool* pool) const {
        for (size_t i = 0; i < count_; ++i) {
            if (homes_[i].pool == pool) {
                return homes_[i].home;
            }
        }
        return nullptr;
    }
    bool add(const LuzoHomePool* pool, LuzoHomePool::Home* home) {
        if (count_ == KINDS) {
            return false;
        }
        homes_[count_++] = {pool, home};
        return true;
    }

private:
    struct Entry {
        const LuzoHomePool* pool;
        LuzoHomePool::Home* home;
    };
    Entry homes_[KINDS]{};
    size_t count_ = 0;
};

thread_local ThreadHomes threadHomes;

}  // namespace

LuzoHomePool::Home* LuzoHomePool::_homeOfThisThread() {
    if (Home* home = threadHomes.find(this)) {
        return home;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Home* home = homes_;
    for (; home != nullptr; home = home->next) {
        Header* orphaned = ORPHANED;
        // An ending thread sets ORPHANED without the mutex, so the claim must be atomic; its
        // acquire side also shows the cleared free list.
        if (home->returned.compare_exchange_strong(orphaned, nullptr, std::memory_order_acq_rel)) {
            break;
        }
    }
    if (home == nullptr) {
        home = new Home();
        home->pool = this;
        home->next = homes_;
        homes_ = home;
    }
    if (!threadHomes.add(this, home)) {
        // More kinds than a thread keeps: this one goes without a pool on this thread.
        home->returned.store(ORPHANED, std::memory_order_release);
        return nullptr;
    }
    return home;
}

void* LuzoHomePool::allocate(size_t size) {
    Home* home = size == size_ ? _homeOfThisThread() : nullptr;
    if (home != nullptr) {
        if (home->free == nullptr) {
            // With C, B and A returned, C is handed out now while B and A wait in free, needing no
            // further exchange.
            home->free = home->returned.exchange(nullptr, std::memory_order_acquire);
        }
        if (Header* block = home->free) {
            home->free = block->next;
            return block + 1;
        }
    }
    auto* block = static_cast<Header*>(::operator new(sizeof(Header) + size));
    // Null, for another size or a thread without a home, makes release delete the block directly.
    block->home = home;
    return block + 1;
}

void LuzoHomePool::release(void* pointer) noexcept {
    if (pointer == nullptr) {
        return;
    }
    Header* block = static_cast<Header*>(pointer) - 1;
    Home* home = block->home;
    if (home == nullptr) {
        ::operator delete(block);
        return;
    }
    // Only the owner may touch free, and this thread may own a different home of the same pool, so
    // the homes are compared.
    if (threadHomes.find(home->pool) == home) {
        // Freed where it was made.
        block->next = home->free;
        home->free = block;
        return;
    }
    Header* head = home->returned.load(std::memory_order_acquire);
    do {
        // Checked again on each retry, since the owner can end between the load and the exchange.
        if (head == ORPHANED) {
            ::operator delete(block);
            return;
        }
        block->next = head;
    } while (!home->returned.compare_exchange_weak(head, block, std::memory_order_release, std::memory_order_acquire));
}

size_t LuzoHomePool::heldByThisThread() {
    Home* home = threadHomes.find(this);
    if (home == nullptr) {
        return 0;
    }
    size_t held = 0;
    for (Header* block = home->free; block != nullptr; block = block->next) {
        ++held;
    }
    // Other threads only push in front and only the owner detaches, so the owner can walk the list
    // in place.
    for (Header* block = home->returned.load(std::memory_order_acquire); block != nullptr && block != ORPHANED;
         block = block->next) {
        ++held;
    }
    return held;
}

}  // namespace luzo::_rt
