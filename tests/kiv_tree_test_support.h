#pragma once

// File trees of the whole-program tests: a source tree with the kinds of entries a transfer
// carries, its snapshot by relative path, and the comparison of two trees. Header-only.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace kiv_testing::tree {

inline void setMtime(const std::string& path, time_t seconds) {
    const struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::lutimes(path.c_str(), times), 0) << path;
}

// What a tree holds, by relative path: kind, mode bits, content or link target, mtime, inode.
struct Entry {
    char kind = '?';
    mode_t mode = 0;
    std::string data;
    time_t mtime = 0;
    ino_t inode = 0;
};

// An entry's key under root, from the path the walk gives it: lexical, so a link keeps its own
// name and does not take its target's.
inline std::string relativeKey(const std::filesystem::path& path, const std::string& root) {
    return path.lexically_normal().lexically_relative(std::filesystem::path(root).lexically_normal()).string();
}

inline std::map<std::string, Entry> treeOf(const std::string& root) {
    namespace fs = std::filesystem;
    std::map<std::string, Entry> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string path = it->path().string();
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        Entry entry;
        entry.mode = st.st_mode & 07777;
        entry.mtime = st.st_mtim.tv_sec;
        entry.inode = st.st_ino;
        if (S_ISLNK(st.st_mode)) {
            entry.kind = 'l';
            entry.data = fs::read_symlink(it->path()).string();
        } else if (S_ISDIR(st.st_mode)) {
            entry.kind = 'd';
        } else if (S_ISREG(st.st_mode)) {
            entry.kind = 'f';
            entry.data = kiv_testing::TempDir::read(path);
        }
        tree[relativeKey(it->path(), root)] = entry;
    }
    return tree;
}

// Nested files, an empty file, an empty directory, a symbolic link, a 0750 file and an old
// modification time, under "src" of tmp.
inline void makeSource(const kiv_testing::TempDir& tmp) {
    namespace fs = std::filesystem;
    tmp.write("src/top.txt", "top\n");
    tmp.write("src/a/b/deep.txt", "deep content\n");
    tmp.write("src/empty.txt", "");
    fs::create_directories(tmp.file("src/emptydir"));
    fs::create_symlink("a/b/deep.txt", tmp.file("src/link"));
    tmp.write("src/tool.sh", "#!/bin/sh\n");
    ASSERT_EQ(::chmod(tmp.file("src/tool.sh").c_str(), 0750), 0);
    tmp.write("src/old.txt", "old\n");
    setMtime(tmp.file("src/old.txt"), 946684800);  // 2000-01-01
    setMtime(tmp.file("src/a/b"), 978307200);
}

// Bytes that do not compress and differ at every position, so a misplaced chunk shows.
inline std::string pseudoRandomBytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t state = seed != 0 ? seed : 1;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

inline void expectSameTree(const std::string& source, const std::string& destination) {
    const auto expected = treeOf(source);
    const auto actual = treeOf(destination);
    ASSERT_EQ(actual.size(), expected.size());
    for (const auto& [path, entry] : expected) {
        SCOPED_TRACE(path);
        const auto found = actual.find(path);
        ASSERT_NE(found, actual.end());
        EXPECT_EQ(found->second.kind, entry.kind);
        EXPECT_TRUE(found->second.data == entry.data) << "contents differ";
        if (entry.kind == 'l') continue;
        EXPECT_EQ(found->second.mode, entry.mode);
        EXPECT_EQ(found->second.mtime, entry.mtime);
    }
}

// The time the tables' entries are given unless a row sets another.
inline constexpr time_t MTIME = 1600000000;

// Where a case builds its trees: the case's directory (the run's working directory), the source
// "src" in it or, for a pull, in the serving side's area, the destination "dst" beside it or, for
// a push, in the area. Its helpers make entries with a mode and a time.
struct Place {
    std::string base;
    std::string src;
    std::string dst;
    std::string area;

    static void file(const std::string& path, const std::string& content, mode_t mode = 0644, time_t mtime = MTIME) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        FILE* out = std::fopen(path.c_str(), "w");
        ASSERT_NE(out, nullptr) << path;
        std::fwrite(content.data(), 1, content.size(), out);
        std::fclose(out);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
        times(path, mtime);
    }
    static void owner(const std::string& path, uid_t uid, gid_t gid) {
        ASSERT_EQ(::lchown(path.c_str(), uid, gid), 0) << path;
    }
    static void directory(const std::string& path, mode_t mode = 0755) {
        std::filesystem::create_directories(path);
        ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
    }
    static void link(const std::string& target, const std::string& path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::create_symlink(target, path);
    }
    static void times(const std::string& path, time_t mtime) {
        const struct timeval stamps[2] = {{mtime, 0}, {mtime, 0}};
        ASSERT_EQ(::lutimes(path.c_str(), stamps), 0) << path;
    }
};

// A run of a table's rows, [begin, end): a table too long for one test's time-out is run as
// several tests, one per group.
struct RowGroup {
    size_t begin = 0;
    size_t end = 0;
};

inline void PrintTo(const RowGroup& group, std::ostream* out) {
    *out << "rows " << group.begin << " to " << group.end - 1;
}

inline std::vector<RowGroup> rowGroups(size_t rows, size_t perGroup) {
    std::vector<RowGroup> groups;
    for (size_t begin = 0; begin < rows; begin += perGroup) {
        groups.push_back({begin, std::min(rows, begin + perGroup)});
    }
    return groups;
}

// "rows_020_039": the group's first and last row.
inline std::string rowGroupName(const ::testing::TestParamInfo<RowGroup>& info) {
    char name[32];
    std::snprintf(name, sizeof(name), "rows_%03zu_%03zu", info.param.begin, info.param.end - 1);
    return name;
}

}  // namespace kiv_testing::tree
