/*
 * Tests home directory replacement in path texts and the directory tree check, both with fixed
 * strings. Only a leading "~/" is replaced; "~bob/x" and a tilde further on stay as they are.
 */
#include "runtime/util/kivu_directory_tree.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/util/luzo_path_text.h"

namespace {

TEST(KivuDirectoryTreeTest, TildeAndDirectoryTree) {
    EXPECT_EQ(luzo::util::LuzoPathText::replaceTildeAsHomeDirectory("~/cb", "/home/alice"), "/home/alice/cb");
    EXPECT_EQ(luzo::util::LuzoPathText::replaceTildeAsHomeDirectory("~bob/x", "/home/alice"), "~bob/x");
    EXPECT_EQ(luzo::util::LuzoPathText::replaceTildeAsHomeDirectory("/a/~", "/home/alice"), "/a/~");
    EXPECT_EQ(luzo::util::LuzoPathText::replaceTildeAsHomeDirectory("", "/home/alice"), "");
    struct Case {
        const char* path;
        const char* root;
        bool direct;
        bool included;
    };
    // No case depends on the disk: the two direct ones are settled by the "/" root and by the
    // second slash in "/x/y". "/database" and "/data/" guard the separator rule, and "/da" is
    // shorter than its root.
    for (const Case& c : std::vector<Case> {{"/data", "/data", false, true},
                                            {"/data/x/y", "/data", false, true},
                                            {"/database", "/data", false, false},
                                            {"/x/y", "/", true, true},
                                            {"/data/x/y", "/data", true, false},
                                            {"/data/x", "/data/", false, false},
                                            {"/da", "/data", false, false}}) {
        EXPECT_EQ(_kiv::util::KivuDirectoryTree::includesPathUnderDirectoryTree(c.path, c.root, c.direct), c.included)
            << c.path << " in " << c.root;
    }
}

}  // namespace
