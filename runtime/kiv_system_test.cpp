#include "runtime/kiv_system.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "foundation/cutil/luzo_user.h"
#include "foundation/ipc/luzo_shared_memory_object.h"
#include "foundation/rt/exceptions.h"
#include "pki/luzo_pki_utility.h"
#include "testing/kiv_fork.h"
#include "testing/kivp_log_capture.h"
#include "transport/kivt_bandwidth_manager.h"
#include "transport/kivt_websocket_util.h"
#include "transport/qwtp/src/qwtp_env_func.h"

namespace {

using _kiv::_rt::KivMemoryManager;
using _kiv::_rt::KivSystem;
using _kiv::_rt::KivSystemStatistics;
using _kiv::_rt::KivUtility;
using _kiv::transport::KivtBandwidthManager;
using luzo::_rt::LuzoIllegalStateException;
using PatternList = KivSystem::PatternList;

bool shmExists(const std::string& name) {
    const int fd = ::shm_open(name.c_str(), O_RDONLY, 0);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

class KivSystemTest : public ::testing::Test {
protected:
    void SetUp() override { KivSystem::init(); }
    void TearDown() override {
        KivSystem::teardown();
        KivSystem::init();
    }
};

TEST_F(KivSystemTest, ClientAnswersBeforeSetup) {
    EXPECT_FALSE(KivSystem::isDaemon());
    EXPECT_EQ(KivSystem::getMaxBufferSizeLimit(0), -1);
    EXPECT_FALSE(KivSystem::hasMaxBufferSizeLimitManagement());
    EXPECT_TRUE(KivSystem::reservePayloadBuffer(1ull << 40));
    KivSystem::releasePayloadBufferReservation(1ull << 40);
    EXPECT_FALSE(KivSystem::addMaxBufferSizeLimitEntry(1, 1));
    EXPECT_FALSE(KivSystem::canLogin("root", nullptr, 0));
    EXPECT_FALSE(KivSystem::usePrivilegeSeparation());
    EXPECT_FALSE(KivSystem::useProcessSeparation());
    EXPECT_EQ(KivSystem::getProcessCommand(), nullptr);
    EXPECT_EQ(KivSystem::s_getFileOperationLogHandler(), nullptr);
    EXPECT_FALSE(KivSystem::canPrivilegeSeparationByUID(1000));
    EXPECT_THROW(KivSystem::getMinimumUIDPrivilegeSeparation(), LuzoIllegalStateException);
    KivSystem::updateTx(10);  // counters are not kept in a client
    KivSystem::resetProcessShared();

    void* p = KivSystem::acquirePayloadBuffer(64);
    ASSERT_NE(p, nullptr);
    KivSystem::releasePayloadBuffer(p, 0, 64, false);
    bool done = false;
    p = KivSystem::tryToAcquirePayloadBuffer(64, &done, 1, 4096, true);
    EXPECT_TRUE(done);
    KivSystem::releasePayloadBuffer(p, 1, 64, true);
    EXPECT_THROW(KivSystem::tryToAcquirePayloadBuffer(8, nullptr, 0, 0, false), luzo::_rt::LuzoNullPointerException);
}

TEST_F(KivSystemTest, VersionAndAffinityNeedTheSingletonInEveryProcess) {
    for (auto call : {+[] { KivSystem::negotiate(0x20); }, +[] { KivSystem::validate(0x20); },
                      +[] { KivSystem::hasNextQwtpAffinityIndex(); }, +[] { KivSystem::getNextQwtpAffinityIndex(); }}) {
        try {
            call();
            ADD_FAILURE() << "no failure before set-up";
        } catch (const LuzoIllegalStateException& e) {
            EXPECT_EQ(e.getMessage(), "System is not initialized yet.");
            EXPECT_EQ(e.getClazzName(), "_kiv::_rt::KivSystem");
        }
    }
    KivSystem::setup(4, 0, false, 16384, 16384);
    EXPECT_EQ(KivSystem::negotiate(0x20), 0x2020);
    EXPECT_TRUE(KivSystem::validate(0x20));
    EXPECT_FALSE(KivSystem::hasNextQwtpAffinityIndex());
    EXPECT_THROW(KivSystem::getNextQwtpAffinityIndex(), LuzoIllegalStateException);
}

TEST_F(KivSystemTest, SecondSetupKeepsTheFirstAndTeardownAllowsANewOne) {
    KivSystem::setup(4, 0, false, 16384, 32768);
    KivSystem* first = KivSystem::SYSTEM_;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Luzo_uprof_get_getgrr_max_bufsize(), 16384u);
    KivSystem::setup(8, 0, false, 65536, 65536);
    EXPECT_EQ(KivSystem::SYSTEM_, first);
    EXPECT_EQ(Luzo_uprof_get_getgrr_max_bufsize(), 16384u);
    EXPECT_EQ(Luzo_uprof_get_getpwr_max_bufsize(), 32768u);
    // A client's budgets are private and unlimited.
    EXPECT_EQ(KivtBandwidthManager::getDefaultInstance(false).getTotalLimitation(), -1);
    EXPECT_EQ(KivtBandwidthManager::getDefaultInstance(true).acquire(1000), 1000);

    KivSystem::teardown();
    EXPECT_EQ(KivSystem::SYSTEM_, nullptr);
    EXPECT_EQ(KivtBandwidthManager::getDefaultInstance(true).acquire(1000), 0);
    EXPECT_THROW(KivSystem::negotiate(0x20), LuzoIllegalStateException);
    KivSystem::init();
    KivSystem::setup(4, 0, false, 65536, 65536);
    ASSERT_NE(KivSystem::SYSTEM_, nullptr);
    EXPECT_EQ(Luzo_uprof_get_getgrr_max_bufsize(), 65536u);
    EXPECT_EQ(KivSystem::negotiate(0x20), 0x2020);
    EXPECT_EQ(KivtBandwidthManager::getDefaultInstance(true).acquire(1000), 1000);
}

TEST_F(KivSystemTest, QwtpVerboseLogIsSwitchedOnBySetup) {
    kiv_testing::KivpLogCapture capture;
    KivSystem::setup(4, 0, true, 8192, 8192);
    EXPECT_EQ(qwtp_g_settings.verbose, 1);
    EXPECT_TRUE(capture.contains("Verbose log for QwTP is on."));
}

TEST_F(KivSystemTest, HostEncoding) {
    KivSystem::setHostEncoding("utf8");
    std::string name;
    KivSystem::queryHostEncoding(name);
    EXPECT_EQ(name, "UTF-8");
    KivSystem::setHostEncoding("ISO-8859-1");
    EXPECT_THROW(KivSystem::setHostEncoding("UTF-16"), luzo::_rt::LuzoIllegalArgumentException);
    KivSystem::queryHostEncoding(name);
    EXPECT_EQ(name, "ISO-8859-1");
    KivSystem::initHostEncoding();
    KivSystem::queryHostEncoding(name);
    EXPECT_EQ(name, "UTF-8");
}

TEST(KivUtilityTest, LibrariesStartAndStop) {
    const uint32_t before = luzo::security::_pki::LuzoPKIUtility::_startCount();
    EXPECT_TRUE(KivUtility::startupLibraries());
    EXPECT_EQ(_kiv::transport::KivtWebSocketUtil::_get_openssl_option("SSL_OP_NO_TICKET"), 0x4000u);
    EXPECT_EQ(luzo::security::_pki::LuzoPKIUtility::_startCount(), before + 1);
    KivUtility::cleanupLibraries();
    EXPECT_EQ(luzo::security::_pki::LuzoPKIUtility::_startCount(), before);
}

// ---- serving side ----

// Group ids by user: 0 is "root" in every group database; 3999999 has no name.
class FakeResolver : public _kiv::auth::KivsaUnixGroupsResolver {
public:
    FakeResolver(unsigned primary, std::vector<unsigned> groups, int reported = -1)
        : primary_(primary), groups_(std::move(groups)), reported_(reported) {}
    void resolve(const char*, unsigned int* primaryGroup, unsigned int* groups, int* count) override {
        *primaryGroup = primary_;
        const int capacity = *count;
        int i = 0;
        for (unsigned g : groups_) {
            if (i < capacity) {
                groups[i] = g;
            }
            i++;
        }
        *count = reported_ >= 0 ? reported_ : i;
    }

private:
    unsigned primary_;
    std::vector<unsigned> groups_;
    int reported_;
};

constexpr unsigned ROOT_GID = 0;
constexpr unsigned NAMELESS_GID = 3999999;

PatternList users(std::initializer_list<const char*> texts) {
    PatternList list;
    list.setForUser(true);
    for (const char* text : texts) {
        list.add(std::string(text));
    }
    return list;
}

PatternList groups(std::initializer_list<const char*> texts) {
    PatternList list;
    for (const char* text : texts) {
        list.add(std::string(text));
    }
    return list;
}

void serve(const PatternList& allowUsers, const PatternList& allowGroups, const PatternList& denyUsers,
           const PatternList& denyGroups, bool rules, _kiv::auth::KivsaUnixGroupsResolver* resolver) {
    KivSystem::teardown();
    KivSystem::__init(true);
    KivSystem::_setup(4, 0, false, 1, 1, false, false, true, false, "serve", "separate", 1000, false, 0, false,
                      allowUsers, allowGroups, denyUsers, denyGroups, rules, resolver, 8192, 8192);
}

class ServingSideTest : public KivSystemTest {};

TEST_F(ServingSideTest, LoginDecisions) {
    const uint8_t peer[4] = {10, 1, 2, 3};
    struct Case {
        const char* what;
        PatternList allowUsers, allowGroups, denyUsers, denyGroups;
        unsigned primary;
        std::vector<unsigned> supplementary;
        const char* user;
        bool allowed;
    };
    const Case cases[] = {
        {"no lists", {}, {}, {}, {}, ROOT_GID, {}, "alice", true},
        {"allowed group matches", {}, groups({"ro*"}), {}, {}, NAMELESS_GID, {ROOT_GID}, "alice", true},
        {"no group matches", {}, groups({"staff"}), {}, {}, ROOT_GID, {}, "alice", false},
        {"no resolvable group", {}, groups({"*"}), {}, {}, NAMELESS_GID, {}, "alice", false},
        {"denied user wins", users({"bob"}), {}, users({"bob"}), {}, ROOT_GID, {}, "bob", false},
        {"allowed user from network", users({"bob@10.0.0.0/8"}), {}, {}, {}, ROOT_GID, {}, "bob", true},
        {"allowed user elsewhere", users({"bob@192.168.0.0/16"}), {}, {}, {}, ROOT_GID, {}, "bob", false},
        {"denied group", {}, {}, {}, groups({"root"}), NAMELESS_GID + 1, {ROOT_GID}, "carol", false},
        {"nameless group with denied groups", {}, {}, {}, groups({"wheel"}), NAMELESS_GID, {}, "carol", false},
        {"nameless group without denied groups", {}, {}, users({"mallory"}), {}, NAMELESS_GID, {}, "carol", true},
    };
    for (const Case& c : cases) {
        serve(c.allowUsers, c.allowGroups, c.denyUsers, c.denyGroups, true, new FakeResolver(c.primary, c.supplementary));
        EXPECT_EQ(KivSystem::canLogin(c.user, peer, sizeof(peer)), c.allowed) << c.what;
    }
}

TEST_F(ServingSideTest, TooManyGroupsOrNoResolverDeny) {
    serve({}, {}, {}, {}, true, new FakeResolver(ROOT_GID, {}, 1001));
    kiv_testing::KivpLogCapture capture;
    EXPECT_FALSE(KivSystem::canLogin("alice", nullptr, 0));
    EXPECT_TRUE(capture.contains("A number of supplemental groups is got over the maximum to query unexpectedly."));

    serve({}, {}, {}, {}, true, nullptr);
    EXPECT_FALSE(KivSystem::canLogin("alice", nullptr, 0));
    EXPECT_FALSE(KivSystem::canLogin(nullptr, nullptr, 0));

    // Without login rules nothing is looked up.
    serve({}, {}, {}, {}, false, nullptr);
    EXPECT_TRUE(KivSystem::canLogin("alice", nullptr, 0));
}

TEST_F(ServingSideTest, SettingsAndMinimumIds) {
    serve({}, {}, {}, {}, true, new FakeResolver(ROOT_GID, {}));
    EXPECT_TRUE(KivSystem::isDaemon());
    EXPECT_TRUE(KivSystem::usePrivilegeSeparation());
    EXPECT_FALSE(KivSystem::useProcessSeparation());
    EXPECT_STREQ(KivSystem::getProcessCommand(), "serve");
    EXPECT_STREQ(KivSystem::getProcessSeparationCommand(), "separate");
    EXPECT_EQ(KivSystem::getMinimumUIDPrivilegeSeparation(), 1u);
    // Login rules do not lift the minimum ids.
    EXPECT_FALSE(KivSystem::canPrivilegeSeparationByUID(0));
    EXPECT_FALSE(KivSystem::canPrivilegeSeparationByGID(0));
    EXPECT_TRUE(KivSystem::canPrivilegeSeparationByUID(1));
    EXPECT_EQ(KivSystem::negotiate(0x20), 0x2020);

    // Counters and payload memory go through the singleton on a serving side.
    KivSystem::updateTx(100);
    KivSystem::updateRxAcquired(5);
    EXPECT_EQ(KivSystem::SYSTEM_->_statistics().tx(), 100u);
    EXPECT_EQ(KivSystem::SYSTEM_->_statistics().rxAcquired(), 5u);
    EXPECT_EQ(KivSystem::getMaxBufferSizeLimit(0), 1000);
    KivSystem::updateMaxBufferSizeLimit(4);
    EXPECT_EQ(KivSystem::getMaxBufferSizeLimit(0), 250);
    EXPECT_TRUE(KivSystem::addMaxBufferSizeLimitEntry(1, 1));  // simple mode
    void* p = KivSystem::acquirePayloadBuffer(32);
    ASSERT_NE(p, nullptr);
    KivSystem::releasePayloadBuffer(p, 0, 32, false);

    KivSystem::teardown();
    KivSystem::__init(true);
    try {
        KivSystem::updateTx(1);
        FAIL() << "counted without a runtime";
    } catch (const LuzoIllegalStateException& e) {
        EXPECT_EQ(e.getMessage(), "System is not initialized yet.");
    }
    EXPECT_FALSE(KivSystem::canLogin("alice", nullptr, 0));
    EXPECT_FALSE(KivSystem::canPrivilegeSeparationByUID(5));
    EXPECT_THROW(KivSystem::usePrivilegeSeparation(), LuzoIllegalStateException);
}

TEST_F(ServingSideTest, StrictPayloadLimitsInSharedMemory) {
    const int code = kiv_testing::runInChild([] {
        KivSystem::__init(true);
        KivSystem::_setup(4, 0, false, 1, 1, true, true, false, false, "", "", 900, true, 4, false, 8192, 8192);
        const bool strict = KivSystem::hasMaxBufferSizeLimitManagement();
        const bool added = KivSystem::addMaxBufferSizeLimitEntry(1, 1) && KivSystem::addMaxBufferSizeLimitEntry(2, 1) &&
                           KivSystem::addMaxBufferSizeLimitEntry(3, 3);
        KivSystem::updateMaxBufferSizeLimit(0);
        const bool divided = KivSystem::getMaxBufferSizeLimit(0) == 450;
        const bool removed = KivSystem::removeMaxBufferSizeLimitEntry(2) && !KivSystem::removeMaxBufferSizeLimitEntry(2);
        KivSystem::updateMaxBufferSizeLimit(0);
        const bool again = KivSystem::getMaxBufferSizeLimit(0) == 900;
        KivSystem::teardown();
        return strict && added && divided && removed && again ? 0 : 1;
    });
    EXPECT_EQ(code, 0);
}

// The process that sets up separation and a session process it hands a session to.
TEST(KivSystemShared, TwoProcessesShareCountersAndTheLastTeardownUnlinks) {
    const int code = kiv_testing::runInChild([] {
        KivSystem::__init(true);
        KivSystem::_setup(4, 0, false, 1, 1, true, true, false, false, "", "", -1, false, 0, false, 8192, 8192);
        const std::vector<std::string> names = {
            KivMemoryManager::MANAGER_SHM_NAME_, KivSystemStatistics::SYS_STAT_TX_SHM_NAME_,
            KivSystemStatistics::SYS_STAT_RX_SHM_NAME_, KivtBandwidthManager::DEFAULT_MANAGER_INBOUND_SHM_NAME_,
            KivtBandwidthManager::DEFAULT_MANAGER_OUTBOUND_SHM_NAME_};
        for (const std::string& name : names) {
            if (name.empty() || !shmExists(name)) {
                return 1;
            }
        }
        KivSystem::updateTx(100);
        KivSystem::updateRx(7);
        kiv_testing::SteppedChild session;
        session.start(
            [] {
                KivSystem::__init(true);  // a process of its own, attached by the inherited names
                KivSystem::_setup(4, 0, false, 1, 1, true, false, false, false, "", "", -1, false, 0, false, 8192,
                                  8192);
                KivSystem::updateTx(50);
                return KivSystem::SYSTEM_->_statistics()._references(true) == 2 ? 0 : 1;
            },
            [] {
                const bool sum = KivSystem::SYSTEM_->_statistics().tx() == 175;
                KivSystem::teardown();
                return sum ? 0 : 1;
            });
        if (session.firstResult() != 0) {
            return 2;
        }
        KivSystem::updateTx(25);
        if (KivSystem::SYSTEM_->_statistics().tx() != 175 || KivSystem::SYSTEM_->_statistics().rx() != 7) {
            return 3;
        }
        session.go();
        if (session.wait() != 0) {
            return 4;
        }
        for (const std::string& name : names) {
            if (!shmExists(name)) {
                return 5;
            }
        }
        if (KivSystem::SYSTEM_->_statistics()._references(true) != 1) {
            return 6;
        }
        KivSystem::teardown();
        for (const std::string& name : names) {
            if (shmExists(name)) {
                return 7;
            }
        }
        return 0;
    });
    EXPECT_EQ(code, 0);
}

std::string MEM_LEFTOVER;
std::string leftoverName(const std::string&, const std::string&, bool create) {
    return create ? MEM_LEFTOVER : std::string();
}

TEST(KivSystemShared, LeftoverMemoryManagerObjectIsReplaced) {
    const int code = kiv_testing::runInChild([] {
        MEM_LEFTOVER = "/kiv_mem_man_leftover_" + std::to_string(::getpid());
        KivMemoryManager::_nameGenerator = &leftoverName;
        luzo::io::param::LuzoSharedMemoryObjectCreationParameters parameters;
        parameters.setReadWrite(true);
        parameters.setCreateIfNotFound(true);
        parameters.setFailIfAlreadyExists(true);
        delete luzo::io::LuzoSharedMemoryObject::createInstance(MEM_LEFTOVER, parameters, 56);
        if (!shmExists(MEM_LEFTOVER)) {
            return 1;
        }
        kiv_testing::KivpLogCapture capture;
        KivSystem::__init(true);
        KivSystem::_setup(4, 0, false, 1, 1, true, true, false, false, "", "", 500, false, 0, false, 8192, 8192);
        const bool warned = capture.contains("A previous shared memory for memory manager was found and it was unlinked.");
        const bool fresh = KivSystem::getMaxBufferSizeLimit(0) == 500 &&
                           KivSystem::SYSTEM_->_memoryManager()->_block()->ref == 1;
        KivSystem::teardown();
        const bool gone = !shmExists(MEM_LEFTOVER);
        ::shm_unlink(MEM_LEFTOVER.c_str());
        return warned && fresh && gone ? 0 : 2;
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
