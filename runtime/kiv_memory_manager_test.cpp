/*
 * Checks KivMemoryManager through its public calls and through the raw block that _block()
 * exposes. Private managers cover limits, reservations and tear-down; strict ones cover the
 * session table in shared memory; the last tests open one shared block from two processes. The
 * shared name and its generator are static, so the strict fixture sets them before a test and
 * restores them afterwards. Code run in a child reports through its return value, which the parent
 * compares with 0.
 */
#include "runtime/kiv_memory_manager.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "foundation/ipc/luzo_shared_memory_object.h"
#include "foundation/rt/exceptions.h"
#include "runtime/kiv_inter_process_utility.h"
#include "testing/kiv_fork.h"
#include "testing/kivp_log_capture.h"

namespace {

using _kiv::_rt::KivMemoryManager;
using luzo::_rt::LuzoIllegalArgumentException;
using luzo::_rt::LuzoIllegalStateException;

// Passing false for both shared and initialized keeps the block in this process, so these tests
// need no shared name and no clean-up. The raw pointer from createWithSetup is owned by the
// caller, hence the unique_ptr.
std::unique_ptr<KivMemoryManager> privateManager(long long limit, bool strict = false, unsigned short slots = 0) {
    return std::unique_ptr<KivMemoryManager>(KivMemoryManager::createWithSetup(limit, strict, slots, false, false));
}

// Opens without O_CREAT, so asking does not bring the object into being. A failed open for
// whatever reason counts as absent.
bool shmExists(const std::string& name) {
    const int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

TEST(MemoryManagerSimple, ClientManagerIsUnlimited) {
    auto manager = privateManager(-1);
    EXPECT_EQ(manager->getMCMSessionLimit(0), -1);
    EXPECT_FALSE(manager->getMCMStrictMode());
    EXPECT_TRUE(manager->_reserve(1ull << 40));
    EXPECT_TRUE(manager->_reserve(1ull << 40));
    manager->_releaseReservation(1ull << 50);  // no limit: nothing to check
    manager->updateMCM(4);
    EXPECT_EQ(manager->getMCMSessionLimit(0), -1);
}

TEST(MemoryManagerSimple, PerSessionLimitDividesTheTotal) {
    auto manager = privateManager(1000);
    EXPECT_EQ(manager->getMCMSessionLimit(0), 1000);
    manager->updateMCM(3);
    // Integer division: 1000 / 3 gives 333. The shift then halves that result, so 333 >> 1 gives
    // 166.
    EXPECT_EQ(manager->getMCMSessionLimit(0), 333);
    EXPECT_EQ(manager->getMCMSessionLimit(1), 166);
    // Zero sessions does not divide by zero; the whole total applies again.
    manager->updateMCM(0);
    EXPECT_EQ(manager->getMCMSessionLimit(0), 1000);
    EXPECT_THROW(manager->getMCMSessionLimit(63), LuzoIllegalArgumentException);
    EXPECT_THROW(manager->getMCMSessionLimit(-1), LuzoIllegalArgumentException);
}

TEST(MemoryManagerSimple, ReservationsStayBelowTheTotal) {
    auto manager = privateManager(1000);
    EXPECT_TRUE(manager->_reserve(600));
    EXPECT_FALSE(manager->_reserve(400));  // 600 + 400 is not below 1000
    // 600 + 399 = 999 is the largest sum under the limit. It also shows that the refused 400 left
    // nothing behind, as 1000 would otherwise have been passed already.
    EXPECT_TRUE(manager->_reserve(399));
    EXPECT_EQ(manager->getReserved(), 999);
    try {
        manager->_releaseReservation(1000);
        FAIL() << "over-release accepted";
    } catch (const LuzoIllegalArgumentException& e) {
        // The text is compared literally, spacing included, so a change to the message has to be
        // made here too.
        EXPECT_EQ(e.getMessage(),
                  "Size to release in memory manager is over the reserved one already (size=1000, reserved =999).");
    }
    // A refused release must not change the amount, otherwise the release of exactly 999 that
    // follows would fail.
    EXPECT_EQ(manager->getReserved(), 999);
    manager->_releaseReservation(999);
    EXPECT_EQ(manager->getReserved(), 0);
}

TEST(MemoryManagerSimple, TableOperationsNeedStrictMode) {
    // This manager has a limit but no table, and each table call must raise instead of ignoring
    // the request.
    auto manager = privateManager(1000);
    EXPECT_THROW(manager->addMCMEntry(1, 1), LuzoIllegalStateException);
    EXPECT_THROW(manager->removeMCMEntry(1), LuzoIllegalStateException);
    EXPECT_THROW(manager->getMCMUpdated(), LuzoIllegalStateException);
    EXPECT_THROW(manager->setMCMEntryManaged(1, 1, true), LuzoIllegalStateException);
}

TEST(MemoryManagerSimple, AfterTeardownNothingIsHandedOut) {
    auto manager = privateManager(-1);
    void* p = manager->_malloc(16);
    ASSERT_NE(p, nullptr);
    manager->_free(p, 0, 16, false);
    bool done = false;
    p = manager->_tryMalloc(16, 1, 4096, true, &done);
    EXPECT_TRUE(done);
    manager->_free(p, 1, 16, true);
    // The done pointer is required; a null one raises before a buffer is handed out.
    EXPECT_THROW(manager->_tryMalloc(16, 1, 0, false, nullptr), luzo::_rt::LuzoNullPointerException);

    manager->teardown();
    // Tear-down drops the block, so calls that read the limit raise, while an allocation yields
    // null and a reservation is simply granted.
    EXPECT_EQ(manager->_malloc(16), nullptr);
    EXPECT_THROW(manager->getMCMSessionLimit(0), LuzoIllegalStateException);
    EXPECT_TRUE(manager->_reserve(10));
}

TEST(MemoryManagerSimple, StrictModeNeedsASlot) {
    EXPECT_THROW(privateManager(1000, true, 0), LuzoIllegalArgumentException);
}

// The table is maintained by the process that set up separation, in shared memory.
class MemoryManagerStrict : public ::testing::Test {
protected:
    // The generator is a plain function pointer and cannot carry a fixture object, so this
    // function and the NAME it reads are both static.
    static std::string fixedName(const std::string&, const std::string&, bool create) {
        return create ? NAME : std::string();
    }
    void SetUp() override {
        // The process id keeps test programs running side by side apart. Unlinking first removes
        // what an aborted run with the same id may have left.
        NAME = "/kiv_mem_man_test_" + std::to_string(::getpid());
        ::shm_unlink(NAME.c_str());
        KivMemoryManager::_nameGenerator = &fixedName;
        KivMemoryManager::MANAGER_SHM_NAME_.clear();
    }
    void TearDown() override {
        // The manager goes first, while its name and generator are still in place; only then are
        // the object and the static state cleared for later tests.
        manager_.reset();
        ::shm_unlink(NAME.c_str());
        KivMemoryManager::_nameGenerator = &_kiv::ipc::KivInterProcessUtility::generateSharedName;
        KivMemoryManager::MANAGER_SHM_NAME_.clear();
    }
    void make(unsigned short slots) {
        manager_.reset(KivMemoryManager::createWithSetup(1000, true, slots, true, true));
    }
    // The block records places as byte offsets, because each process may map the region at another
    // address. Turning a slot pointer into an offset lets it be compared with head, tail and
    // sentinel.
    size_t offsetOf(const void* slot) const {
        return static_cast<size_t>(static_cast<const unsigned char*>(slot) -
                                   reinterpret_cast<const unsigned char*>(manager_->_block()));
    }
    static std::string NAME;
    std::unique_ptr<KivMemoryManager> manager_;
};
std::string MemoryManagerStrict::NAME;

TEST_F(MemoryManagerStrict, SlotsFillReuseAndTheSentinelMovesBack) {
    make(2);
    const auto* block = manager_->_block();
    // The table starts right after the 56-byte header, and two slots of 16 bytes end it at 56 + 32
    // = 88. An empty table has its sentinel at head.
    EXPECT_EQ(block->head, 56u);
    EXPECT_EQ(block->tail, 88u);
    EXPECT_EQ(block->sentinel, 56u);
    EXPECT_EQ(block->ref, 1u);

    auto* first = manager_->addMCMEntry(10, 1);
    auto* second = manager_->addMCMEntry(20, 3);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(offsetOf(first), 56u);
    EXPECT_EQ(offsetOf(second), 72u);
    EXPECT_EQ(first->flags, 0xC0);  // a transfer is managed from the start
    // 0x80 marks the slot as in use; 0xC0 adds the managed bit 0x40. Type 3 starts without that
    // bit.
    EXPECT_EQ(second->flags, 0x80);
    // With both slots taken the sentinel has reached tail, which is why a third entry gets null.
    EXPECT_EQ(block->sentinel, block->tail);
    EXPECT_EQ(manager_->addMCMEntry(30, 1), nullptr);

    EXPECT_EQ(manager_->removeMCMEntry(10), first);
    // Freeing the slot at 56 leaves a hole but not a shorter table, since the slot at 72 is still
    // in use.
    EXPECT_EQ(block->sentinel, 88u);
    EXPECT_EQ(manager_->addMCMEntry(40, 1), first);  // the freed first slot again
    EXPECT_EQ(manager_->removeMCMEntry(99), nullptr);

    EXPECT_NE(manager_->removeMCMEntry(20), nullptr);  // the last slot in use
    EXPECT_EQ(block->sentinel, 72u);
    EXPECT_NE(manager_->removeMCMEntry(40), nullptr);
    EXPECT_EQ(block->sentinel, 56u);
    EXPECT_TRUE(manager_->getMCMUpdated());
}

TEST_F(MemoryManagerStrict, PerSessionLimitCountsManagedEntriesOnly) {
    make(4);
    manager_->addMCMEntry(1, 1);
    manager_->addMCMEntry(2, 1);
    manager_->addMCMEntry(3, 3);
    manager_->updateMCM(0);
    // Entries 1 and 2 are managed and entry 3 is not, so 1000 / 2 = 500. In strict mode the count
    // comes from the table, and a session count other than 0 is refused.
    EXPECT_EQ(manager_->getMCMSessionLimit(0), 500);
    EXPECT_THROW(manager_->updateMCM(2), LuzoIllegalArgumentException);

    // Only a session process switches its own entry.
    EXPECT_THROW(manager_->setMCMEntryManaged(3, 3, true), LuzoIllegalStateException);
    const int child = kiv_testing::runInChild([] {
        // The forked child inherits the static name and attaches with initialized set to false,
        // which raises the reference count from 1 to 2.
        std::unique_ptr<KivMemoryManager> session(KivMemoryManager::createWithSetup(1000, true, 4, true, false));
        session->setMCMEntryManaged(3, 3, true);
        session->setMCMEntryManaged(1, 1, false);  // a transfer stays managed
        if (session->_block()->ref != 2) {
            return 1;
        }
        session->teardown();
        return 0;
    });
    EXPECT_EQ(child, 0);
    EXPECT_EQ(manager_->_block()->ref, 1u);
    manager_->updateMCM(0);
    // Three managed entries now share the total: 1000 / 3 = 333. Had the child been able to switch
    // entry 1 off, two would remain and the limit would still be 500.
    EXPECT_EQ(manager_->getMCMSessionLimit(0), 333);
    manager_->setMCMUpdated(false);
    EXPECT_FALSE(manager_->getMCMUpdated());
}

TEST_F(MemoryManagerStrict, LeftoverIsUnlinkedAndReplacedAndLastTeardownUnlinks) {
    {
        // An earlier run that ended without tear-down.
        std::unique_ptr<KivMemoryManager> earlier(KivMemoryManager::createWithSetup(5, true, 1, true, true));
        // A total of 5 and one entry make the leftover easy to tell from its replacement, which
        // must show total 1000 and an empty table.
        earlier->addMCMEntry(7, 1);
        KivMemoryManager::MANAGER_SHM_NAME_.clear();
    }
    ASSERT_TRUE(shmExists(NAME));
    kiv_testing::KivpLogCapture capture;
    make(2);
    EXPECT_TRUE(capture.contains("A previous shared memory for memory manager was found and it was unlinked."));
    EXPECT_EQ(manager_->_block()->ref, 1u);
    EXPECT_EQ(manager_->_block()->total, 1000);
    EXPECT_EQ(manager_->_block()->sentinel, 56u);
    EXPECT_EQ(KivMemoryManager::MANAGER_SHM_NAME_, NAME);

    manager_->teardown();
    EXPECT_FALSE(shmExists(NAME));
    EXPECT_EQ(manager_->_block(), nullptr);
}

TEST(MemoryManagerShared, ChildNeedsTheInheritedName) {
    // Clearing the static name in a child leaves the parent's copy alone. Code 1 means that
    // nothing was raised, code 2 that the exception carried no cause.
    const int code = kiv_testing::runInChild([] {
        KivMemoryManager::MANAGER_SHM_NAME_.clear();
        try {
            KivMemoryManager::createWithSetup(-1, false, 0, true, false);
            return 1;
        } catch (const LuzoIllegalStateException& e) {
            return e.hasCause() ? 0 : 2;
        }
    });
    EXPECT_EQ(code, 0);
}

TEST(MemoryManagerShared, GeneratedNameAndReservationsAcrossProcesses) {
    const int code = kiv_testing::runInChild([] {
        std::unique_ptr<KivMemoryManager> first(KivMemoryManager::createWithSetup(1000, false, 0, true, true));
        const std::string name = KivMemoryManager::MANAGER_SHM_NAME_;
        // The prefix has 13 characters, which leaves 32 for the generated part.
        if (name.size() != 45 || name.rfind("/kiv_mem_man_", 0) != 0) {
            return 1;
        }
        const int child = kiv_testing::runInChild([] {
            std::unique_ptr<KivMemoryManager> second(KivMemoryManager::createWithSetup(1000, false, 0, true, false));
            const bool ok = second->_block()->ref == 2 && second->getMCMSessionLimit(0) == 1000;
            second->teardown();
            return ok ? 0 : 1;
        });
        // The second user's tear-down only lowers the count; the name must last until the first,
        // now the sole user, tears down as well.
        if (child != 0 || first->_block()->ref != 1 || !shmExists(name)) {
            return 2;
        }
        first->teardown();
        return shmExists(name) ? 3 : 0;
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
