#pragma once

// Counts the status reads (stat, lstat, fstatat and statx, by path or relative to an open
// directory) that this process makes of the files below one directory, on every thread, while a
// counter lives: a test can tell how often each file was looked at.

#include <functional>
#include <map>
#include <string>

namespace kiv_io_testing {

class StatusReadCount {
public:
    struct Reads {
        // Reads that did not follow a link at the end of the path.
        int own = 0;
        // Reads that did.
        int followed = 0;
    };

    // Counts the reads of below and of everything under it (an absolute path). One counter at a time.
    explicit StatusReadCount(const std::string& below);
    ~StatusReadCount();
    StatusReadCount(const StatusReadCount&) = delete;
    StatusReadCount& operator=(const StatusReadCount&) = delete;

    // Each path read so far, as an absolute path with its separators made single.
    std::map<std::string, Reads> reads() const;

    // Runs act once, on the reading thread, just before the nth read (from 1) of path from now on:
    // a test puts a change between two looks of the code under test. act reads through here
    // uncounted.
    void beforeRead(const std::string& path, int nth, std::function<void()> act);
};

}  // namespace kiv_io_testing
