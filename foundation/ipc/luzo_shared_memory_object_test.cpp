#include "foundation/ipc/luzo_shared_memory_object.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "foundation/io/io_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "testing/kiv_fork.h"

namespace {

using luzo::io::LuzoSharedMemoryObject;
using luzo::io::param::LuzoSharedMemoryObjectCreationParameters;

LuzoSharedMemoryObjectCreationParameters exclusiveReadWrite() {
    LuzoSharedMemoryObjectCreationParameters p;
    p.setReadWrite(true);
    p.setCreateIfNotFound(true);
    p.setFailIfAlreadyExists(true);
    return p;
}

LuzoSharedMemoryObjectCreationParameters joinReadWrite() {
    LuzoSharedMemoryObjectCreationParameters p;
    p.setReadWrite(true);
    p.setCreateIfNotFound(true);
    return p;
}

class LuzoSharedMemoryObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int counter = 0;
        name_ = "/kiv_test_shm_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        ::shm_unlink(name_.c_str());
    }
    void TearDown() override { ::shm_unlink(name_.c_str()); }

    off_t regionLength() const {
        int fd = ::shm_open(name_.c_str(), O_RDONLY, 0);
        if (fd < 0) return -1;
        struct stat st;
        ::fstat(fd, &st);
        ::close(fd);
        return st.st_size;
    }

    std::string name_;
};

TEST_F(LuzoSharedMemoryObjectTest, ExclusiveCreationLaysOutHeaderAndUserArea) {
    std::unique_ptr<LuzoSharedMemoryObject> first(LuzoSharedMemoryObject::createInstance(name_, exclusiveReadWrite(), 72));
    EXPECT_EQ(first->getName(), name_);
    EXPECT_EQ(first->mappedLength(), 72u);
    EXPECT_EQ(regionLength(), 184);

    try {
        LuzoSharedMemoryObject::createInstance(name_, exclusiveReadWrite(), 72);
        FAIL() << "second exclusive creation succeeded";
    } catch (const luzo::_rt::LuzoStdException& e) {
        EXPECT_TRUE(e.hasErrorCode());
        EXPECT_EQ(e.getErrorCode(), EEXIST);
    }

    std::unique_ptr<LuzoSharedMemoryObject> second(LuzoSharedMemoryObject::createInstance(name_, joinReadWrite(), 0));
    EXPECT_EQ(second->mappedLength(), 72u);
    std::memcpy(first->mapped(), "shared", 7);
    EXPECT_STREQ(static_cast<const char*>(second->mapped()), "shared");
    {
        // The user area starts 112 bytes into the region.
        int fd = ::shm_open(name_.c_str(), O_RDONLY, 0);
        ASSERT_GE(fd, 0);
        void* raw = ::mmap(nullptr, 184, PROT_READ, MAP_SHARED, fd, 0);
        ::close(fd);
        ASSERT_NE(raw, MAP_FAILED);
        EXPECT_EQ(std::memcmp(static_cast<const char*>(raw) + 112, "shared", 7), 0);
        ::munmap(raw, 184);
    }

    // The second mapping uses the first one's mutex: while the first holds it, the second waits.
    first->lock();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        second->lock();
        entered = true;
        second->unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(entered.load());
    first->unlock();
    other.join();
    EXPECT_TRUE(entered.load());

    second->resize(200);
    EXPECT_EQ(second->mappedLength(), 200u);
    EXPECT_EQ(regionLength(), 312);
    EXPECT_STREQ(static_cast<const char*>(second->mapped()), "shared");

    second->close();
    second->close();
    EXPECT_EQ(second->mapped(), nullptr);
    EXPECT_EQ(second->mappedLength(), 0u);
    EXPECT_THROW(second->lock(), luzo::_rt::LuzoIllegalStateException);

    first->unlink();
    EXPECT_EQ(first->getName(), "");
    EXPECT_EQ(regionLength(), -1);
}

TEST_F(LuzoSharedMemoryObjectTest, TwoProcessesShareOneRegionAndItsCondition) {
    std::unique_ptr<LuzoSharedMemoryObject> owner(LuzoSharedMemoryObject::createInstance(name_, exclusiveReadWrite(), 16));
    auto* flag = static_cast<volatile int*>(owner->mapped());
    *flag = 0;

    pid_t child = kiv_testing::forkQuietly();
    if (child == 0) {
        int code = 0;
        try {
            std::unique_ptr<LuzoSharedMemoryObject> peer(LuzoSharedMemoryObject::createInstance(name_, joinReadWrite(), 0));
            auto* peerFlag = static_cast<volatile int*>(peer->mapped());
            peer->lock();
            *peerFlag = 42;
            peer->notifyAll();
            peer->unlock();
            peer->close();
        } catch (...) {
            code = 1;
        }
        ::_exit(code);
    }

    owner->lock();
    int rounds = 0;
    while (*flag != 42 && rounds++ < 100) {
        try {
            owner->wait(100);
        } catch (const luzo::_rt::LuzoStdException& e) {
            ASSERT_EQ(e.getErrorCode(), ETIMEDOUT);
        }
    }
    owner->unlock();
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(*flag, 42);
    owner->unlink();
}

TEST_F(LuzoSharedMemoryObjectTest, TimedWaitWithoutNotifyTimesOutHoldingTheLock) {
    std::unique_ptr<LuzoSharedMemoryObject> shm(LuzoSharedMemoryObject::createInstance(name_, exclusiveReadWrite(), 8));
    shm->lock();
    try {
        shm->wait(150);
        FAIL() << "wait returned without a notification";
    } catch (const luzo::_rt::LuzoStdException& e) {
        EXPECT_EQ(e.getErrorCode(), ETIMEDOUT);
    }
    // The mutex is held again: unlocking it must succeed.
    EXPECT_EQ(shm->unlock(), 0);
    EXPECT_EQ(shm->notify(), 0);
    EXPECT_EQ(shm->notifyAll(), 0);
    shm->unlink();
}

TEST_F(LuzoSharedMemoryObjectTest, OpeningRefusals) {
    LuzoSharedMemoryObjectCreationParameters neither;
    neither.setCreateIfNotFound(true);
    EXPECT_THROW(LuzoSharedMemoryObject::createInstance(name_, neither, 8), luzo::_rt::LuzoIllegalArgumentException);
    LuzoSharedMemoryObjectCreationParameters both = joinReadWrite();
    both.setReadOnly(true);
    EXPECT_THROW(LuzoSharedMemoryObject::createInstance(name_, both, 8), luzo::_rt::LuzoIllegalArgumentException);

    LuzoSharedMemoryObjectCreationParameters openOnly;
    openOnly.setReadWrite(true);
    try {
        LuzoSharedMemoryObject::createInstance(name_, openOnly, 0);
        FAIL() << "a missing region was opened";
    } catch (const luzo::_rt::LuzoStdException& e) {
        EXPECT_FALSE(e.hasErrorCode());
    }
}

TEST_F(LuzoSharedMemoryObjectTest, EmptyOrForeignRegionsHaveNoHeaderToLock) {
    std::unique_ptr<LuzoSharedMemoryObject> empty(LuzoSharedMemoryObject::createInstance(name_, joinReadWrite(), 0));
    EXPECT_EQ(empty->mapped(), nullptr);
    EXPECT_THROW(empty->lock(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(empty->wait(1), luzo::_rt::LuzoIllegalStateException);
    empty->close();

    // A region shorter than the header was not made by us.
    int fd = ::shm_open(name_.c_str(), O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 50), 0);
    ::close(fd);
    EXPECT_THROW(LuzoSharedMemoryObject::createInstance(name_, joinReadWrite(), 0), luzo::io::LuzoIOException);
}

TEST_F(LuzoSharedMemoryObjectTest, ReadOnlyMappingReadsButCannotLock) {
    std::unique_ptr<LuzoSharedMemoryObject> owner(LuzoSharedMemoryObject::createInstance(name_, exclusiveReadWrite(), 32));
    std::memcpy(owner->mapped(), "visible", 8);
    LuzoSharedMemoryObjectCreationParameters readOnly;
    readOnly.setReadOnly(true);
    std::unique_ptr<LuzoSharedMemoryObject> reader(LuzoSharedMemoryObject::createInstance(name_, readOnly, 0));
    EXPECT_EQ(reader->mappedLength(), 32u);
    EXPECT_STREQ(static_cast<const char*>(reader->mapped()), "visible");
    EXPECT_THROW(reader->lock(), luzo::_rt::LuzoIllegalStateException);
    reader->close();
    owner->unlink();
}

TEST(LuzoSharedMemoryObjectCreationParametersTest, EachSetterOwnsOneSwitch) {
    LuzoSharedMemoryObjectCreationParameters p;
    EXPECT_FALSE(p.isReadOnly() || p.isReadWrite() || p.isCreateIfNotFound() || p.isFailIfAlreadyExists() ||
                 p.isTruncateInCreation());
    p.setTruncateInCreation(true);
    p.setReadOnly(true);
    LuzoSharedMemoryObjectCreationParameters copy(p);
    EXPECT_TRUE(copy.isReadOnly());
    EXPECT_TRUE(copy.isTruncateInCreation());
    EXPECT_FALSE(copy.isReadWrite() || copy.isCreateIfNotFound() || copy.isFailIfAlreadyExists());
}

}  // namespace
