#pragma once

// What the whole-program tables of kivln and kivmv share: a document area written from a short
// list of entries, the area read back in the same form, and the record with the run's server
// address and area path replaced by fixed words, so a row states the area before, the command,
// and the area, status, first error line and record after.

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "testing/kiv_name_exchanger.h"
#include "testing/temp_dir.h"
#include "tests/kiv_change_attribute_program_test_support.h"

namespace kiv_testing::area_rows {

// Entries of an area, each one of: "d/" (a directory), "f=text" (a file holding text and a line
// break), "l->target" (a symbolic link), "g==f" (a hard link to the entry f written before).
using Tree = std::vector<std::string>;

inline void makeTree(const std::string& area, const Tree& tree) {
    for (const std::string& entry : tree) {
        if (const size_t arrow = entry.find("->"); arrow != std::string::npos) {
            ::symlink(entry.substr(arrow + 2).c_str(), (area + "/" + entry.substr(0, arrow)).c_str());
        } else if (const size_t same = entry.find("=="); same != std::string::npos) {
            ::link((area + "/" + entry.substr(same + 2)).c_str(), (area + "/" + entry.substr(0, same)).c_str());
        } else if (const size_t equals = entry.find('='); equals != std::string::npos) {
            std::ofstream(area + "/" + entry.substr(0, equals)) << entry.substr(equals + 1) << "\n";
        } else {
            ::mkdir((area + "/" + entry).c_str(), 0755);
        }
    }
}

inline void describeInto(const std::string& area, const std::string& relative, Tree& out) {
    DIR* directory = ::opendir((area + (relative.empty() ? "" : "/" + relative)).c_str());
    if (directory == nullptr) {
        return;
    }
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(directory)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    ::closedir(directory);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string path = relative.empty() ? name : relative + "/" + name;
        const std::string full = area + "/" + path;
        struct stat st {};
        if (::lstat(full.c_str(), &st) != 0) {
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = ::readlink(full.c_str(), target, sizeof(target));
            out.push_back(path + "->" + std::string(target, n > 0 ? static_cast<size_t>(n) : 0));
        } else if (S_ISDIR(st.st_mode)) {
            out.push_back(path + "/");
            describeInto(area, path, out);
        } else {
            std::string text = kiv_testing::TempDir::read(full);
            if (!text.empty() && text.back() == '\n') {
                text.pop_back();
            }
            out.push_back(path + "=" + text);
        }
    }
}

// The area as makeTree writes it (hard links as plain files), in name order.
inline Tree describeTree(const std::string& area) {
    Tree out;
    describeInto(area, "", out);
    return out;
}

inline std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The record's lines with "127.0.0.1:<port>:" as "H:" and the area's path as "AREA".
inline std::vector<std::string> recordLines(const std::string& record, uint16_t port, const std::string& area) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < record.size()) {
        size_t end = record.find('\n', start);
        if (end == std::string::npos) {
            end = record.size();
        }
        std::string line = record.substr(start, end - start);
        line = replaceAll(line, "127.0.0.1:" + std::to_string(port) + ":", "H:");
        out.push_back(replaceAll(line, area, "AREA"));
        start = end + 1;
    }
    return out;
}

// The lines with the file lines ("OK ...", "NG ...") in name order among themselves: a refusal
// may be written before an earlier file's completion.
inline std::vector<std::string> withFileLinesSorted(std::vector<std::string> lines) {
    std::vector<std::string> files;
    std::vector<size_t> places;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("OK ", 0) == 0 || lines[i].rfind("NG ", 0) == 0) {
            files.push_back(lines[i]);
            places.push_back(i);
        }
    }
    std::sort(files.begin(), files.end());
    for (size_t i = 0; i < places.size(); ++i) {
        lines[places[i]] = files[i];
    }
    return lines;
}

inline std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// One row: its name (with the coreutils result where it agrees), the area before, the options and
// operands as typed ("H:" for the server, "AREA" for the area's path), and what is expected after.
struct Row {
    std::string name;
    Tree before;
    std::vector<std::string> arguments;
    Tree after;
    int status;
    std::string error;                // the first line of standard error, empty for none
    std::vector<std::string> record;  // empty: no record is checked (the run ended before it)
};

// The operands with "H:" turned into the server's address and "AREA" into the area's path.
inline std::vector<std::string> typed(const std::vector<std::string>& arguments, uint16_t port,
                                      const std::string& area) {
    std::vector<std::string> out;
    for (const std::string& a : arguments) {
        std::string word = a.rfind("H:", 0) == 0 ? "alice@127.0.0.1:" + std::to_string(port) + ":" + a.substr(2) : a;
        out.push_back(replaceAll(word, "AREA", area));
    }
    return out;
}

// The user nobody and its group, as the change-attribute program tests name them.
using chattr_program::NOBODY;
using chattr_program::NOGROUP;

// A run whose serving side is the user nobody: nobody owns what is under base (and may reach
// it from reach), but the area's directories named in `locked`, which stay root's and only root's
// to search.
inline void ownedByNobody(const std::string& reach, const std::string& base, const std::string& area,
                          const std::vector<std::string>& locked) {
    ASSERT_EQ(::chmod(reach.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
    ASSERT_EQ(::lchown(base.c_str(), NOBODY, NOGROUP), 0);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(base)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), NOBODY, NOGROUP), 0) << entry.path();
    }
    for (const std::string& directory : locked) {
        const std::string path = area + "/" + directory;
        ASSERT_EQ(::lchown(path.c_str(), 0, 0), 0) << path;
        ASSERT_EQ(::chmod(path.c_str(), 0700), 0) << path;
    }
}

// The area's top/D/sub, a directory, and top/L beside it, a link to the folder outside whose sub
// holds n0 to n<runs - 1>. While the two names are exchanged over and over, run(i, "top/D/sub/n<i>")
// runs each i in turn until one tells what it learnt of outside (empty: nothing). Nothing outside
// changes. False, with nothing run, where the system cannot exchange two names. Each state lasts
// pauseUs; with none the names change between any two steps of a run.
inline bool raceForNamesOutside(const std::string& area, const std::string& outside, int runs,
                                const std::function<std::string(int, const std::string&)>& run, int pauseUs = 1500) {
    std::filesystem::create_directories(area + "/top/D/sub");
    std::filesystem::create_directories(outside + "/sub");
    for (int i = 0; i < runs; ++i) {
        std::ofstream(outside + "/sub/n" + std::to_string(i)) << "outside\n";
    }
    EXPECT_EQ(::symlink("../../outside", (area + "/top/L").c_str()), 0);
    const std::string directory = area + "/top/D";
    const std::string link = area + "/top/L";
    if (!exchangeNames(directory, link) || !exchangeNames(directory, link)) {
        return false;
    }
    NameExchanger racer(directory, link, pauseUs);
    for (int i = 0; i < runs; ++i) {
        const std::string learnt = run(i, "top/D/sub/n" + std::to_string(i));
        if (!learnt.empty()) {
            ADD_FAILURE() << "run " << i << " learnt of outside: " << learnt;
            break;
        }
    }
    racer.stop();
    EXPECT_GT(racer.swaps(), 0);
    Tree names;
    for (int i = 0; i < runs; ++i) {
        names.push_back("n" + std::to_string(i));
    }
    std::sort(names.begin(), names.end());
    Tree expected = {"sub/"};
    for (const std::string& name : names) {
        expected.push_back("sub/" + name + "=outside");
    }
    EXPECT_EQ(describeTree(outside), expected);
    return true;
}

// A path of 4,220 bytes (21 names of 200), past what the system takes, for rows of names too long.
inline std::string pathTooLong() {
    std::string path;
    for (int i = 0; i < 21; ++i) path += (i == 0 ? "" : "/") + std::string(200, 'a');
    return path;
}

// The error of a run that found its name already there, empty for any other.
inline std::string foundThere(const std::string& error) {
    return error.find("File already exists") != std::string::npos ? error : std::string();
}

}  // namespace kiv_testing::area_rows
