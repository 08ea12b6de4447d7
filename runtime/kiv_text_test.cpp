/*
 * Checks the text helpers on small literal inputs and the file calls on a temporary directory.
 * Bounded copies run from a table against a prefilled buffer, the tokenizers share one cursor over
 * one text, and the last test changes the process's umask and puts it back.
 */
#include "runtime/kiv_text.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "foundation/cutil/luzo_umask.h"
#include "testing/temp_dir.h"

namespace {

using namespace _kiv::_rt;

TEST(KivTextTest, BoundedCopiesAreAllOrNothingAndAlwaysTerminated) {
    struct Case {
        const char* src;
        size_t dstSize;
        bool counted;
        size_t n;
        bool ok;
        const char* expected;
    } cases[] = {
        {"abc", 4, false, 0, true, "abc"},
        {"abc", 3, false, 0, false, ""},
        {"abcdef", 8, true, 3, true, "abc"},
        {"abcdef", 8, true, 10, true, "abcdef"},
        // Exactly dstSize characters: no room for the terminator.
        {"abcd", 4, true, 4, false, ""},
        {"abcde", 4, true, 4, false, ""},
        {"abcdef", 4, true, 10, false, ""},
    };
    for (const Case& c : cases) {
        char dst[16];
        // The fill is a marker: a terminator that was not written, or a byte written too far,
        // shows up in the checks below.
        memset(dst, 'X', sizeof(dst));
        const int rc = c.counted ? tcsncpy_s(dst, c.dstSize, c.src, c.n) : tcscpy_s(dst, c.dstSize, c.src);
        EXPECT_EQ(rc == 0, c.ok) << c.src << " into " << c.dstSize;
        EXPECT_STREQ(dst, c.expected) << c.src << " into " << c.dstSize;
        // The largest dstSize is 8, so this index stays within the 16 bytes of dst.
        EXPECT_EQ(dst[c.dstSize], 'X') << "wrote past the destination for " << c.src;
    }
    EXPECT_EQ(tcscpy_s(nullptr, 4, "a"), 22);
    // Starts with text in it, so the empty string below shows that the failed copy cleared it.
    char one[4] = "zz";
    EXPECT_NE(_strncpy_s(one, sizeof(one), "abcdef", 6), 0);
    EXPECT_STREQ(one, "");
}

TEST(KivTextTest, TokenizerWithEmptyTokens) {
    // An array and not a pointer to a literal, because the tokenizer takes writable text.
    char text[] = "a,,b";
    char* cursor = nullptr;
    bool empty = false;
    char* t = tcstok_ex(text, ",", &cursor, &empty);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "a");
    EXPECT_FALSE(empty);
    t = tcstok_ex(nullptr, ",", &cursor, &empty);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "");
    EXPECT_TRUE(empty);
    // Changes over to the other function in mid-scan to show that the cursor suits both.
    t = tcstok_e(nullptr, ",", &cursor);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "b");
    EXPECT_EQ(tcstok_e(nullptr, ",", &cursor), nullptr);
}

TEST(KivTextTest, PathAndReplaceHelpers) {
    EXPECT_EQ(tcut_curdir_description("./a"), "a");
    EXPECT_EQ(tcut_curdir_description("./"), "./");
    EXPECT_EQ(tcut_curdir_description("a/b"), "a/b");

    std::string head = "abcabc", tail = "abcabc", all = "abcabc";
    EXPECT_TRUE(tstring_replace_head(head, "abc", "x"));
    EXPECT_TRUE(tstring_replace_tail(tail, "abc", "x"));
    EXPECT_EQ(tstring_replace_all(all, "abc", "x"), 2u);
    EXPECT_EQ(head, "xabc");
    EXPECT_EQ(tail, "abcx");
    EXPECT_EQ(all, "xx");

    std::string secret = "pass";
    tsclear(secret);
    // The length is given because a std::string built from "\0" alone would be empty.
    EXPECT_EQ(secret, std::string(4, '\0'));
    EXPECT_EQ(tcscasecmp("X.509", "x.509"), 0);
    EXPECT_EQ(txtoi("0000001F"), 0x1Fu);
}

TEST(KivTextTest, TfopenAppliesTheSavedUmaskToCreatedFiles) {
    kiv_testing::TempDir dir;
    // Mask 027 takes write from the group and everything from others, so a file made with 0666
    // ends up as 0640.
    const mode_t old = umask(027);
    // Saved after umask(), so that the saved value is 027 when tfopen applies it.
    Luzo_umask_save();
    const std::string path = dir.file("created");
    FILE* f = _kiv::_std::tfopen(path.c_str(), "w");
    // Both the mask and its saved copy are put back before the first assertion, which would leave
    // the test early on failure.
    umask(old);
    Luzo_umask_save();
    ASSERT_NE(f, nullptr);
    fclose(f);
    struct stat st;
    ASSERT_EQ(_kiv::_std::tstat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(_kiv::_std::tremove(path.c_str()), 0);
}

}  // namespace
