#include "driver/kivd_operation_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "driver/kivd_sequence_generator.h"
#include "foundation/rt/exceptions.h"
#include "testing/kivp_synthetic_clock.h"

namespace {

using _kiv::driver::KivdFile;
using _kiv::driver::KivdInputFile;
using _kiv::driver::KivdOperationFile;
using _kiv::driver::KivdOperationFileMap;
using _kiv::driver::KivdOperationFileQueue;

// Files the tests own; maps and queues only borrow them.
std::vector<std::unique_ptr<KivdOperationFile>> makeFiles(size_t count) {
    std::vector<std::unique_ptr<KivdOperationFile>> files;
    for (size_t i = 0; i < count; ++i) {
        files.emplace_back(new KivdOperationFile());
    }
    return files;
}

TEST(KivdFileTest, ClonesKeepThePathInTheDriversClass) {
    KivdFile file(std::string("/a/b"));
    std::unique_ptr<KivdFile> clone(file.createClone());
    EXPECT_EQ(clone->getPath(), "/a/b");

    KivdInputFile input(std::string("/in"), std::string("x"));
    std::unique_ptr<_kiv::_rt::KivFile> inputClone(input.createClone());
    EXPECT_EQ(inputClone->getPath(), "/in/x");
    EXPECT_EQ(dynamic_cast<KivdInputFile*>(inputClone.get()), nullptr);
    EXPECT_NE(dynamic_cast<KivdFile*>(inputClone.get()), nullptr);

    std::unique_ptr<KivdFile> empty(KivdFile().createClone());
    EXPECT_FALSE(empty->isSubstantial());
}

TEST(KivdOperationFileTest, NeverClonedAndStateChangesReportThePrevious) {
    KivdFile path(std::string("/x"));
    KivdOperationFile file(&path);
    EXPECT_EQ(file.getPath(), "/x");
    EXPECT_THROW(std::unique_ptr<KivdOperationFile>(file.createClone()), luzo::_rt::LuzoRuntimeException);

    EXPECT_EQ(file.getState(), 0);
    uint8_t previous = 99;
    file._lock();
    EXPECT_EQ(file._updateState(3, &previous), 3);
    EXPECT_EQ(previous, 0);
    EXPECT_EQ(file._updateState(5, 0xA001, &previous), 5);
    EXPECT_EQ(previous, 3);
    EXPECT_EQ(file._updateState(6, nullptr), 6);
    file._unlock();
    EXPECT_EQ(file.getState(), 6);
    EXPECT_EQ(file.getReason(), 0xA001);
}

TEST(KivdOperationFileTest, NormalizePrefixedPathSeparator) {
    struct Case {
        const char* path;
        const char* expected;
    };
    for (const Case& c : std::vector<Case> {{"./a", "a"},
                                            {"././a", "./a"},
                                            {".", "."},
                                            {"", ""},
                                            {"a/./b", "a/./b"},
                                            {"../a", "../a"},
                                            {".//a", "/a"}}) {
        EXPECT_EQ(KivdOperationFile::normalizePrefixedPathSeparator(c.path), c.expected) << c.path;
    }
    EXPECT_THROW(KivdOperationFile::normalizePrefixedPathSeparator("./"), luzo::_rt::LuzoIllegalArgumentException);
}

TEST(KivdOperationFileMapTest, CapacityAndTheAbsoluteBound) {
    auto files = makeFiles(6);
    KivdOperationFileMap map;
    EXPECT_FALSE(map.put(1, files[0].get(), nullptr)) << "capacity 0 until set";
    map.setCapacity(5);
    for (unsigned int i = 0; i < 5; ++i) {
        ASSERT_TRUE(map.put(i + 1, files[i].get(), nullptr));
    }
    KivdOperationFile* previous = files[0].get();
    EXPECT_FALSE(map.put(6, files[5].get(), &previous));
    EXPECT_EQ(previous, files[0].get()) << "a refused put leaves the pointer alone";
    EXPECT_EQ(map.remove(2), files[1].get());
    EXPECT_EQ(map.remove(2), nullptr);
    EXPECT_EQ(map.get(2), nullptr);
    EXPECT_TRUE(map.put(6, files[5].get(), nullptr));
    EXPECT_EQ(map.get(6), files[5].get());
    EXPECT_EQ(map.size(), 5u);

    KivdOperationFileMap big;
    big.setCapacity(200000);
    KivdOperationFile one;
    for (unsigned int i = 0; i < KivdOperationFileMap::MAX_ENTRIES; ++i) {
        ASSERT_TRUE(big.put(i, &one, nullptr)) << i;
    }
    EXPECT_FALSE(big.put(KivdOperationFileMap::MAX_ENTRIES, &one, nullptr));
    EXPECT_EQ(big.size(), KivdOperationFileMap::MAX_ENTRIES);
}

TEST(KivdOperationFileMapTest, ReplacingPutHandsBackTheOldFile) {
    auto files = makeFiles(4);
    KivdOperationFileMap map;
    map.setCapacity(2);
    KivdOperationFile* previous = files[3].get();
    ASSERT_TRUE(map.put(7, files[0].get(), &previous));
    EXPECT_EQ(previous, nullptr);
    ASSERT_TRUE(map.put(7, files[1].get(), &previous));
    EXPECT_EQ(previous, files[0].get());
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(map.get(7), files[1].get());

    ASSERT_TRUE(map.put(8, files[2].get(), nullptr));
    EXPECT_FALSE(map.put(7, files[3].get(), &previous)) << "full, even though it would only replace";
    EXPECT_EQ(map.get(7), files[1].get());
}

TEST(KivdOperationFileMapTest, WaitForPutWaitsOnceOnTheTimeSource) {
    KivdOperationFile one;
    KivdOperationFileMap map;
    map.setCapacity(1);
    {
        kiv_testing::KivpSyntheticClock clock;
        map.waitForPut(0);
        EXPECT_TRUE(clock.waits().empty()) << "room: no wait";
        ASSERT_TRUE(map.put(1, &one, nullptr));
        map.waitForPut(0);
        map.waitForPut(static_cast<unsigned int>(-5));
        map.waitForPut(250);
        EXPECT_EQ(clock.waits(), (std::vector<long long> {16000, 16000, 250}));
    }
}

// Waits on the condition for real, and tells when the wait has begun and whether it was woken.
class SignalledSource : public ::_kiv::transport::KivtTimeSource {
public:
    SignalledSource() { install(this); }
    ~SignalledSource() override { install(nullptr); }
    int now(struct timeval* tv) override { return system().now(tv); }
    void sleep(long long) override {}
    bool waitFor(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                 long long microseconds) override {
        waiting.store(true);
        const bool result =
            condition.wait_for(lock, std::chrono::microseconds(microseconds)) == std::cv_status::no_timeout;
        woken.store(result);
        return result;
    }
    std::atomic<bool> waiting {false};
    std::atomic<bool> woken {false};
};

TEST(KivdOperationFileMapTest, WaitForPutReturnsWhenAnotherThreadRemoves) {
    KivdOperationFile one;
    KivdOperationFileMap map;
    map.setCapacity(1);
    ASSERT_TRUE(map.put(1, &one, nullptr));
    SignalledSource source;
    std::thread remover([&] {
        while (!source.waiting.load()) {
            std::this_thread::yield();
        }
        // Reaches the map's lock only once the waiter has let it go in its wait.
        map.remove(1);
    });
    // Over half an hour: the test ends in time only when the removal wakes the wait.
    map.waitForPut(2000000000u);
    remover.join();
    EXPECT_TRUE(source.woken.load());
    EXPECT_TRUE(map.put(2, &one, nullptr));
}

TEST(KivdOperationFileQueueTest, BoundedFirstInFirstOut) {
    auto files = makeFiles(3);
    KivdOperationFileQueue queue;
    EXPECT_FALSE(queue.offer(files[0].get())) << "capacity 0 refuses";
    queue.setCapacity(2);
    EXPECT_EQ(queue.poll(), nullptr);
    EXPECT_TRUE(queue.offer(files[0].get()));
    {
        std::lock_guard<std::mutex> lock(queue.getMutex());
        EXPECT_TRUE(queue.offerInLock(files[1].get()));
        EXPECT_FALSE(queue.offerInLock(files[2].get()));
    }
    EXPECT_EQ(queue.size(), 2u);
    EXPECT_EQ(queue.poll(), files[0].get());
    {
        std::lock_guard<std::mutex> lock(queue.getMutex());
        EXPECT_EQ(queue.pollInLock(), files[1].get());
        EXPECT_EQ(queue.pollInLock(), nullptr);
    }
    EXPECT_EQ(queue.size(), 0u);
}

TEST(KivdOperationFileQueueTest, TwoProducersThroughASmallQueueArriveOnceInOrder) {
    constexpr size_t PER_PRODUCER = 1000;
    std::vector<std::unique_ptr<KivdOperationFile>> files[2] = {makeFiles(PER_PRODUCER), makeFiles(PER_PRODUCER)};
    KivdOperationFileQueue queue;
    queue.setCapacity(3);
    auto produce = [&](int producer) {
        for (auto& file : files[producer]) {
            std::unique_lock<std::mutex> lock(queue.getMutex());
            queue.getCond().wait(lock, [&] { return queue.offerInLock(file.get()); });
        }
    };
    std::thread first(produce, 0);
    std::thread second(produce, 1);
    std::vector<KivdOperationFile*> arrived;
    while (arrived.size() < 2 * PER_PRODUCER) {
        std::unique_lock<std::mutex> lock(queue.getMutex());
        KivdOperationFile* file = nullptr;
        queue.getCond().wait(lock, [&] { return (file = queue.pollInLock()) != nullptr; });
        arrived.push_back(file);
    }
    first.join();
    second.join();
    EXPECT_EQ(queue.poll(), nullptr);

    size_t next[2] = {0, 0};
    for (KivdOperationFile* file : arrived) {
        int producer = -1;
        for (int p = 0; p < 2; ++p) {
            if (next[p] < PER_PRODUCER && files[p][next[p]].get() == file) {
                producer = p;
            }
        }
        ASSERT_NE(producer, -1) << "a file arrived twice or out of its producer's order";
        ++next[producer];
    }
    EXPECT_EQ(next[0], PER_PRODUCER);
    EXPECT_EQ(next[1], PER_PRODUCER);
}

TEST(KivdSequenceGeneratorTest, SidesNumberWithDisjointPrefixes) {
    _kiv::driver::KivdOperationFileSequenceGenerator receiving(0x7FFFFFFFu, 0x80000000u);
    _kiv::driver::KivdOperationFileSequenceGenerator sending(0x7FFFFFFFu, 0);
    EXPECT_EQ(receiving.next(), 0x80000001u);
    EXPECT_EQ(receiving.next(), 0x80000002u);
    EXPECT_EQ(sending.next(), 1u);

    _kiv::driver::KivdOperationFileSequenceGenerator wrapping(2, 0);
    EXPECT_EQ(wrapping.next(), 1u);
    std::unique_ptr<_kiv::driver::KivdOperationFileSequenceGenerator> clone(wrapping.createClone());
    EXPECT_EQ(wrapping.next(), 2u);
    EXPECT_EQ(wrapping.next(), 1u);
    EXPECT_EQ(clone->next(), 2u) << "a clone goes on from the same counter";
    _kiv::driver::KivdSequenceGenerator plain;
    EXPECT_EQ(plain.next(), 1u);
}

}  // namespace
