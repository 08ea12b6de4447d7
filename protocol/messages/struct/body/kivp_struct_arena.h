#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>

#include "foundation/rt/exceptions.h"

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg::_struct::body {

// Blocks the arenas gave back, kept for the next arena. A message is mostly built on one thread
// and freed on another; the allocator's way of moving memory between threads cost more than the
// per-entry allocations the arenas replaced. At most KEPT_ blocks are kept.
class KivpStructArenaPool {
public:
    static constexpr size_t BLOCK_ = 8192;
    static constexpr size_t KEPT_ = 64;

    // A block of BLOCK_ bytes, null when there is none to spare.
    static void* take() noexcept {
        Pool& pool = _pool();
        std::lock_guard<std::mutex> guard(pool.mutex);
        Free* block = pool.free;
        if (block != nullptr) {
            pool.free = block->next;
            --pool.count;
        }
        return block;
    }

    // Keeps a block of BLOCK_ bytes, or frees it when enough are kept.
    static void give(void* block) noexcept {
        Pool& pool = _pool();
        {
            std::lock_guard<std::mutex> guard(pool.mutex);
            if (pool.count < KEPT_) {
                pool.free = new (block) Free{pool.free};
                ++pool.count;
                return;
            }
        }
        ::operator delete(block);
    }

    static size_t getNumberOfKeptBlocks() noexcept {
        Pool& pool = _pool();
        std::lock_guard<std::mutex> guard(pool.mutex);
        return pool.count;
    }

private:
    struct Free {
        Free* next;
    };
    struct Pool {
        std::mutex mutex;
        Free* free = nullptr;
        size_t count = 0;
    };
    // Never destroyed: an arena freed by a static's destructor at exit still gives back.
    static Pool& _pool() noexcept {
        static Pool* pool = new Pool();
        return *pool;
    }
};

// Storage a multiple message's entries take their bodies and byte copies from: a few blocks,
// handed out front to back and freed together with the message. Building an entry then costs
// no allocation of its own, and the thread that frees the message (often not the one that built
// it) gives back a few blocks instead of every body. Nothing is given back before the end: a
// body dropped and made again leaves its old place unused.
class KivpStructArena {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructArena";
    static constexpr size_t BLOCK_ = KivpStructArenaPool::BLOCK_;

    KivpStructArena() noexcept = default;
    ~KivpStructArena() { _release(); }
    KivpStructArena(const KivpStructArena&) = delete;
    KivpStructArena& operator=(const KivpStructArena&) = delete;

    // size bytes aligned for any object; LuzoStdException naming clazz when there is no memory.
    void* allocate(const char* clazz, int32_t line, size_t size) {
        size = _rounded(size == 0 ? 1 : size);
        if (static_cast<size_t>(end_ - next_) < size) {
            return _grow(clazz, line, size);
        }
        void* place = next_;
        next_ += size;
        return place;
    }

    // A copy of length bytes, null for none.
    const uint8_t* copy(const char* clazz, int32_t line, const void* bytes, size_t length) {
        if (length == 0 || bytes == nullptr) {
            return nullptr;
        }
        void* place = allocate(clazz, line, length);
        std::memcpy(place, bytes, length);
        return static_cast<const uint8_t*>(place);
    }

    // A T made from args; whoever holds it runs its destructor (KivpStructArenaDelete).
    template <class T, class... Args>
    T* make(const char* clazz, int32_t line, Args&&... args) {
        static_assert(alignof(T) <= ALIGNMENT_);
        return new (allocate(clazz, line, sizeof(T))) T(std::forward<Args>(args)...);
    }

    size_t getNumberOfBlocks() const noexcept { return blocks_; }
    size_t getBytesInBlocks() const noexcept { return bytes_; }

private:
    static constexpr size_t ALIGNMENT_ = alignof(std::max_align_t);

    // Each block starts with the link to the block before it.
    struct Block {
        Block* previous;
        size_t size;
    };
    static constexpr size_t HEAD_ = (sizeof(Block) + ALIGNMENT_ - 1) / ALIGNMENT_ * ALIGNMENT_;

    static size_t _rounded(size_t size) noexcept { return (size + ALIGNMENT_ - 1) / ALIGNMENT_ * ALIGNMENT_; }

    void* _grow(const char* clazz, int32_t line, size_t size) {
        // A request larger than a block gets a block of its own, and the block being handed out
        // stays in use.
        const bool alone = size > BLOCK_ - HEAD_;
        const size_t capacity = alone ? size + HEAD_ : BLOCK_;
        void* memory = alone ? nullptr : KivpStructArenaPool::take();
        if (memory == nullptr) {
            memory = ::operator new(capacity, std::nothrow);
            if (memory == nullptr) {
                throw ::luzo::_rt::LuzoStdException(clazz, line, std::bad_alloc());
            }
        }
        auto* block = new (memory) Block{last_, capacity};
        last_ = block;
        ++blocks_;
        bytes_ += capacity;
        uint8_t* start = reinterpret_cast<uint8_t*>(block) + HEAD_;
        if (alone) {
            return start;
        }
        next_ = start + size;
        end_ = reinterpret_cast<uint8_t*>(block) + capacity;
        return start;
    }

    void _release() noexcept {
        while (last_ != nullptr) {
            Block* previous = last_->previous;
            if (last_->size == BLOCK_) {
                KivpStructArenaPool::give(last_);
            } else {
                ::operator delete(last_);
            }
            last_ = previous;
        }
    }

    Block* last_ = nullptr;
    uint8_t* next_ = nullptr;
    uint8_t* end_ = nullptr;
    size_t blocks_ = 0;
    size_t bytes_ = 0;
};

// The deleter of a body that may stand in an arena: there it only ends the body's life, the
// arena gives the memory back; a body of its own (made without an arena) is deleted. Taken over
// from a std::unique_ptr, the body is one of its own.
struct KivpStructArenaDelete {
    bool inArena = false;

    KivpStructArenaDelete() noexcept = default;
    explicit KivpStructArenaDelete(bool arena) noexcept : inArena(arena) {}
    template <class U>
    KivpStructArenaDelete(const std::default_delete<U>&) noexcept {}  // NOLINT(google-explicit-constructor)

    template <class T>
    void operator()(T* body) const noexcept {
        if (inArena) {
            body->~T();
        } else {
            delete body;
        }
    }
};

template <class T>
using KivpStructArenaPtr = std::unique_ptr<T, KivpStructArenaDelete>;

// A new T in arena, or on the heap without one; LuzoStdException naming clazz when there is no
// memory.
template <class T, class... Args>
KivpStructArenaPtr<T> _kivp_arena_new(KivpStructArena* arena, const char* clazz, int32_t line, Args&&... args) {
    if (arena != nullptr) {
        return KivpStructArenaPtr<T>(arena->make<T>(clazz, line, std::forward<Args>(args)...),
                                     KivpStructArenaDelete(true));
    }
    T* body = new (std::nothrow) T(std::forward<Args>(args)...);
    if (body == nullptr) {
        throw ::luzo::_rt::LuzoStdException(clazz, line, std::bad_alloc());
    }
    return KivpStructArenaPtr<T>(body);
}

// Reads one optional body of an entry, made in arena (or on the heap without one), in place of
// any earlier one of its kind; gives the id of the body that follows it.
template <class Body>
uint8_t _kivp_recv_into(KivpStructArenaPtr<Body>& slot, KivpStructArena* arena, filter::KivpMessageIOFilter* filter,
                        size_t& read, const char* clazz, int32_t line) {
    KivpStructArenaPtr<Body> body = _kivp_arena_new<Body>(arena, clazz, line);
    read += body->s_recv(filter);
    const uint8_t next = body->getNextMessageBody();
    slot = std::move(body);
    return next;
}

}  // namespace _kiv::proto::msg::_struct::body
