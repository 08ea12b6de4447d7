#include "protocol/messages/struct/body/kivp_struct_arena.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

using _kiv::proto::msg::_struct::body::_kivp_arena_new;
using _kiv::proto::msg::_struct::body::KivpStructArena;
using _kiv::proto::msg::_struct::body::KivpStructArenaPtr;

constexpr const char* CLAZZ = "KivpStructArenaTest";

// Counts the lives it begins and ends, so a body freed twice or never shows.
struct Counted {
    static inline int alive = 0;
    static inline int ended = 0;
    explicit Counted(int given = 7) : value(given) { ++alive; }
    ~Counted() {
        --alive;
        ++ended;
    }
    int value;
    std::max_align_t aligned;
};

TEST(KivpStructArenaTest, PlacesAreAlignedApartAndKeepTheirBytesUntilTheEnd) {
    // Sizes of the bodies and names an entry takes, then ones larger than a block.
    const std::vector<size_t> sizes = {1, 7, 16, 17, 40, 255, 1000, 4095, 4096, 5000, 70000, 3, 65535, 1};
    KivpStructArena arena;
    struct Kept {
        const uint8_t* bytes;
        std::vector<uint8_t> expected;
    };
    std::vector<Kept> kept;
    for (int round = 0; round < 40; ++round) {
        for (size_t size : sizes) {
            std::vector<uint8_t> bytes(size);
            for (size_t i = 0; i < size; ++i) {
                bytes[i] = static_cast<uint8_t>(round * 31 + i);
            }
            const uint8_t* copy = arena.copy(CLAZZ, __LINE__, bytes.data(), size);
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(copy) % alignof(std::max_align_t), 0u) << size;
            kept.push_back({copy, std::move(bytes)});
        }
    }
    // No place overlaps another, and every copy still holds its bytes once all are made.
    std::set<std::pair<uintptr_t, uintptr_t>> spans;
    for (const Kept& one : kept) {
        const auto start = reinterpret_cast<uintptr_t>(one.bytes);
        const auto [at, fresh] = spans.insert({start, start + one.expected.size()});
        ASSERT_TRUE(fresh);
        if (at != spans.begin()) {
            EXPECT_LE(std::prev(at)->second, start);
        }
        if (std::next(at) != spans.end()) {
            EXPECT_LE(at->second, std::next(at)->first);
        }
        EXPECT_EQ(std::memcmp(one.bytes, one.expected.data(), one.expected.size()), 0);
    }
    // A request larger than a block takes one of its own (80 of them), the small ones share
    // blocks: far fewer blocks than the 560 places.
    EXPECT_LT(arena.getNumberOfBlocks(), 240u);
    EXPECT_GE(arena.getBytesInBlocks(), 40u * (70000 + 65535));
    EXPECT_EQ(arena.copy(CLAZZ, __LINE__, "x", 0), nullptr);
    EXPECT_EQ(arena.copy(CLAZZ, __LINE__, nullptr, 5), nullptr);
}

TEST(KivpStructArenaTest, ManySmallPlacesShareAFewBlocks) {
    KivpStructArena arena;
    EXPECT_EQ(arena.getNumberOfBlocks(), 0u);
    for (int i = 0; i < 2000; ++i) {
        arena.allocate(CLAZZ, __LINE__, 120);
    }
    // 2000 x 128 bytes in blocks of 8 KiB.
    EXPECT_LE(arena.getNumberOfBlocks(), 2000u * 128 / KivpStructArena::BLOCK_ + 1);
}

TEST(KivpStructArenaTest, AFreedArenasBlocksServeTheNextArena) {
    using _kiv::proto::msg::_struct::body::KivpStructArenaPool;
    // Blocks kept by arenas before this test are taken first, and given back at its end.
    KivpStructArena earlier;
    while (KivpStructArenaPool::getNumberOfKeptBlocks() > 0) {
        earlier.allocate(CLAZZ, __LINE__, KivpStructArena::BLOCK_ / 2 + 1);
    }
    const size_t keptAtFirst = 0;
    {
        KivpStructArena arena;
        for (int i = 0; i < 100; ++i) {
            arena.allocate(CLAZZ, __LINE__, 200);
        }
        arena.allocate(CLAZZ, __LINE__, 100000);  // a block of its own, not kept
        const uint8_t* first = arena.copy(CLAZZ, __LINE__, "abc", 3);
        EXPECT_EQ(std::memcmp(first, "abc", 3), 0);
        // 100 places of 208 bytes fill three blocks of 8 KiB, the large one a fourth.
        EXPECT_EQ(arena.getNumberOfBlocks(), 4u);
    }
    EXPECT_EQ(KivpStructArenaPool::getNumberOfKeptBlocks(), keptAtFirst + 3);
    {
        // Another thread's arena takes them as well: they are shared.
        std::thread([keptAtFirst] {
            KivpStructArena arena;
            arena.allocate(CLAZZ, __LINE__, 10);
            EXPECT_EQ(KivpStructArenaPool::getNumberOfKeptBlocks(), keptAtFirst + 2);
        }).join();
        EXPECT_EQ(KivpStructArenaPool::getNumberOfKeptBlocks(), keptAtFirst + 3);
        KivpStructArena arena;
        for (int i = 0; i < 120; ++i) {
            arena.allocate(CLAZZ, __LINE__, 200);
        }
        // Four blocks: the three kept ones and a new one.
        EXPECT_EQ(arena.getNumberOfBlocks(), 4u);
        EXPECT_EQ(KivpStructArenaPool::getNumberOfKeptBlocks(), keptAtFirst);
    }
    EXPECT_EQ(KivpStructArenaPool::getNumberOfKeptBlocks(), keptAtFirst + 4);
    // The pool keeps a bounded number: many arenas freed at once give back the rest.
    {
        std::vector<std::unique_ptr<KivpStructArena>> arenas;
        for (size_t i = 0; i < KivpStructArenaPool::KEPT_ + 20; ++i) {
            arenas.push_back(std::make_unique<KivpStructArena>());
            arenas.back()->allocate(CLAZZ, __LINE__, 64);
        }
    }
    EXPECT_EQ(KivpStructArenaPool::getNumberOfKeptBlocks(), KivpStructArenaPool::KEPT_);
}

TEST(KivpStructArenaTest, EveryBodyEndsOnceWhereverItStands) {
    Counted::alive = 0;
    Counted::ended = 0;
    {
        KivpStructArena arena;
        KivpStructArenaPtr<Counted> inArena = _kivp_arena_new<Counted>(&arena, CLAZZ, __LINE__, 3);
        KivpStructArenaPtr<Counted> onHeap = _kivp_arena_new<Counted>(nullptr, CLAZZ, __LINE__);
        KivpStructArenaPtr<Counted> takenOver(std::make_unique<Counted>(5));
        EXPECT_EQ(inArena->value, 3);
        EXPECT_EQ(onHeap->value, 7);
        EXPECT_EQ(takenOver->value, 5);
        EXPECT_EQ(Counted::alive, 3);
        // A body dropped and made again in the arena ends the first one's life at once.
        inArena = _kivp_arena_new<Counted>(&arena, CLAZZ, __LINE__, 4);
        EXPECT_EQ(Counted::alive, 3);
        EXPECT_EQ(Counted::ended, 1);
        std::vector<KivpStructArenaPtr<Counted>> many;
        for (int i = 0; i < 100; ++i) {
            many.push_back(_kivp_arena_new<Counted>(&arena, CLAZZ, __LINE__, i));
        }
        EXPECT_EQ(Counted::alive, 103);
        many.erase(many.begin(), many.begin() + 50);
        EXPECT_EQ(Counted::alive, 53);
        // The holders go before the arena, as in a message.
    }
    EXPECT_EQ(Counted::alive, 0);
    EXPECT_EQ(Counted::ended, 104);
}

}  // namespace
