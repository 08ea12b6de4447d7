#include "foundation/rt/luzo_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"

namespace {

using luzo::_rt::LuzoSystem;

// The cache and the property map live as long as the process, so names are fresh on every run.
std::string fresh(const std::string& base) {
    static int counter = 0;
    return base + "_" + std::to_string(counter++);
}

TEST(LuzoSystemEnvTest, UnsetVariableLeavesOutputAndEmptyValueCountsAsSet) {
    const std::string unset = fresh("KIV_TEST_ENV_UNSET");
    const std::string empty = fresh("KIV_TEST_ENV_EMPTY");
    ::unsetenv(unset.c_str());
    std::string value = "untouched";
    EXPECT_FALSE(LuzoSystem::getEnv(unset, value));
    EXPECT_EQ(value, "untouched");

    // An unset variable is looked up again on every call.
    ::setenv(unset.c_str(), "now", 1);
    EXPECT_TRUE(LuzoSystem::getEnv(unset, value));
    EXPECT_EQ(value, "now");

    ::setenv(empty.c_str(), "", 1);
    value = "x";
    EXPECT_TRUE(LuzoSystem::getEnv(empty, value));
    EXPECT_EQ(value, "");
}

TEST(LuzoSystemEnvTest, FirstValueIsKeptButSecretsAreReadAfresh) {
    const std::string cached = fresh("KIV_TEST_ENV_CACHED");
    ::setenv(cached.c_str(), "first", 1);
    std::string value;
    ASSERT_TRUE(LuzoSystem::getEnv(cached, value));
    ::setenv(cached.c_str(), "second", 1);
    ASSERT_TRUE(LuzoSystem::getEnv(cached, value));
    EXPECT_EQ(value, "first");

    for (const char* name : {"KIV_PASSWORD", "KIV_ACCESS_HASH", "KIV_WS_PROXY", "KIV_TEST_SECRET"}) {
        SCOPED_TRACE(name);
        ::setenv(name, "one", 1);
        ASSERT_TRUE(LuzoSystem::getEnv(name, value));
        EXPECT_EQ(value, "one");
        ::setenv(name, "two", 1);
        ASSERT_TRUE(LuzoSystem::getEnv(name, value));
        EXPECT_EQ(value, "two");
        ::unsetenv(name);
        value = "kept";
        EXPECT_FALSE(LuzoSystem::getEnv(name, value));
        EXPECT_EQ(value, "kept");
    }
    EXPECT_FALSE(LuzoSystem::isSecretVariable("HOME"));
    EXPECT_TRUE(LuzoSystem::isSecretVariable("http_proxy"));
}

TEST(LuzoSystemEnvTest, ConcurrentFirstReadsAgree) {
    ::setenv("KIV_TEST_ENV_RACE", "same", 1);
    std::vector<std::thread> threads;
    std::vector<std::string> seen(8);
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&seen, i] { LuzoSystem::getEnv("KIV_TEST_ENV_RACE", seen[i]); });
    }
    for (auto& t : threads) {
        t.join();
    }
    for (const auto& s : seen) {
        EXPECT_EQ(s, "same");
    }
}

TEST(LuzoSystemPropertyTest, FirstValueStaysUntilRemoved) {
    const std::string key = fresh("kiv.test.key");
    std::string value;
    EXPECT_FALSE(LuzoSystem::getProperty(key, value));
    LuzoSystem::setProperty(key, "a");
    LuzoSystem::setProperty(key, "b");
    ASSERT_TRUE(LuzoSystem::getProperty(key, value));
    EXPECT_EQ(value, "a");
    ASSERT_TRUE(LuzoSystem::removeProperty(key, value));
    EXPECT_EQ(value, "a");
    value = "kept";
    EXPECT_FALSE(LuzoSystem::removeProperty(key, value));
    EXPECT_EQ(value, "kept");
    LuzoSystem::setProperty(key, "b");
    ASSERT_TRUE(LuzoSystem::getProperty(key, value));
    EXPECT_EQ(value, "b");
}

TEST(LuzoSystemUserTest, HomeDirectoryOfKnownUserComesFromPasswordDatabase) {
    struct passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(LuzoSystem::getHomeDirectory(entry->pw_name), std::string(entry->pw_dir));
    EXPECT_EQ(LuzoSystem::getHomeDirectory(nullptr), std::string(entry->pw_dir));
    EXPECT_EQ(LuzoSystem::getHomeDirectory(""), std::string(entry->pw_dir));
    EXPECT_EQ(LuzoSystem::getCurrentUsername(), std::string(entry->pw_name));
}

// USER and HOME are cached at their first read, so each case runs in a fresh process.
class LuzoSystemHomeFallbackTest : public ::testing::TestWithParam<std::pair<const char*, const char*>> {};

TEST_P(LuzoSystemHomeFallbackTest, UnknownUserBorrowsHomeOnlyWhenNamedExactlyInUser) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char* asked = GetParam().first;
    const char* expected = GetParam().second;
    EXPECT_EXIT(
        {
            ::setenv("USER", "kivghostuser", 1);
            ::setenv("HOME", "/tmp/kivghosthome", 1);
            std::_Exit(LuzoSystem::getHomeDirectory(asked) == expected ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

std::string caseName(const ::testing::TestParamInfo<std::pair<const char*, const char*>>& info) {
    static const char* const NAMES[] = {"ExactName", "OtherCase", "OtherName"};
    return NAMES[info.index];
}

INSTANTIATE_TEST_SUITE_P(Cases, LuzoSystemHomeFallbackTest,
                         ::testing::Values(std::make_pair("kivghostuser", "/tmp/kivghosthome"),
                                           std::make_pair("KIVGHOSTUSER", ""),
                                           std::make_pair("kivotherghost", "")),
                         caseName);

TEST(LuzoSystemDirectoryTest, CurrentDirectoryIsTheProcessOne) {
    char buffer[8192];
    ASSERT_NE(::getcwd(buffer, sizeof(buffer)), nullptr);
    EXPECT_EQ(LuzoSystem::getCurrentDirectory(), std::string(buffer));
}

TEST(LuzoSystemStdoutTest, LockIsReentrantForItsOwner) {
    // A second lock by the owner must not hang; another thread gets the lock only after both unlocks.
    LuzoSystem::lockStdout();
    LuzoSystem::lockStdout();
    auto other = std::async(std::launch::async, [] {
        LuzoSystem::lockStdout();
        LuzoSystem::unlockStdout();
    });
    LuzoSystem::unlockStdout();
    EXPECT_EQ(other.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    LuzoSystem::unlockStdout();
    EXPECT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
