/*
 * Tests the bounded environment lookup with a table of calls, then the random number function with
 * repeated draws. The lookup test sets and removes its own variables, so the surrounding
 * environment does not affect it.
 */
#include "foundation/cutil/luzo_env.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/cutil/luzo_rand.h"

namespace {

TEST(GetenvTest, BoundedCopyProtocol) {
    setenv("KIV_TEST_VALUE", "abc", 1);
    unsetenv("KIV_TEST_UNSET");
    struct Case {
        const char* name;
        bool buffer;
        size_t size;
        int result;
        size_t required;  // after the call, starting from 77
        const char* copied;
    } cases[] = {
        {"KIV_TEST_UNSET", false, 0, 0, 0, nullptr},
        {"KIV_TEST_UNSET", true, 8, 0, 0, nullptr},
        {"KIV_TEST_VALUE", false, 0, 0, 4, nullptr},
        {"KIV_TEST_VALUE", true, 4, 0, 77, "abc"},
        {"KIV_TEST_VALUE", true, 16, 0, 77, "abc"},
        {"KIV_TEST_VALUE", true, 3, ERANGE, 4, nullptr},
        {"KIV_TEST_VALUE", false, 5, EINVAL, 77, nullptr},
        {nullptr, true, 8, EINVAL, 77, nullptr},
    };
    for (const Case& c : cases) {
        char buffer[16];
        // Without a NUL in the filler, the string comparison below passes only if the call wrote
        // the terminator itself.
        memset(buffer, 'x', sizeof(buffer));
        // No row makes the function store 77, so finding it afterwards means that *required was
        // left untouched, as it is on a successful copy.
        size_t required = 77;
        EXPECT_EQ(_getenv_s(&required, c.buffer ? buffer : nullptr, c.size, c.name), c.result)
            << (c.name ? c.name : "null") << " " << c.size;
        EXPECT_EQ(required, c.required) << (c.name ? c.name : "null") << " " << c.size;
        if (c.copied != nullptr) {
            EXPECT_STREQ(buffer, c.copied);
        }
    }
    char buffer[8];
    EXPECT_EQ(_getenv_s(nullptr, buffer, sizeof(buffer), "KIV_TEST_VALUE"), EINVAL);
    unsetenv("KIV_TEST_VALUE");
}

TEST(RandTest, DrawsFromTheSecureSource) {
    EXPECT_EQ(_rand_s(nullptr), -1);
    unsigned int first = 0;
    ASSERT_EQ(_rand_s(&first), 0);
    bool differs = false;
    // One repeated value can be chance, so up to 16 more draws are allowed; the loop ends at the
    // first different one.
    for (int i = 0; i < 16 && !differs; ++i) {
        unsigned int next = 0;
        ASSERT_EQ(_rand_s(&next), 0);
        differs = next != first;
    }
    EXPECT_TRUE(differs);
}

}  // namespace
