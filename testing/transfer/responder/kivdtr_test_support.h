/*
 * Turns the callbacks of a receiving manager into short text lines that a test can compare or
 * count. A callback formats the arguments it keeps, drops the others, and hands the finished line
 * to one private append, so the order of the lines is the order in which those appends took the
 * lock. The two source callbacks leave no line. Tests read the log back as a copy or as a count by
 * prefix, and may empty it between steps; one mutex guards all of this, so callbacks and reads may
 * come from different threads.
 */
#pragma once

// Test support of the receiving manager's tests: an output listener that records every call as
// one line of text.

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "transfer/responder/kivdr_transfer_output_listener.h"

namespace kivdtr_test {

// A line starts with a fixed keyword, and its fields are separated by single spaces without
// quoting. A path comes after the other fields, so one with spaces stays readable; only the
// completed forms may add a suffix behind it.
class RecordingOutputListener : public ::_kiv::driver::transfer::responder::KivdrTransferOutputListener {
public:
    // The copy is made under the lock, so a test can walk it while callbacks go on appending.
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    // Matches the start of the line as plain text, not whole fields: "written 1" also counts
    // "written 10 512 512", while "written 1 " counts sequence 1 alone. An empty prefix counts
    // every line.
    size_t count(const std::string& prefix) const {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t n = 0;
        for (const auto& line : lines_) {
            n += line.rfind(prefix, 0) == 0 ? 1 : 0;
        }
        return n;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

    void onNumberOfSourcesDetermined(uint32_t) override {}
    void onSourceDetermined(uint32_t, const std::string&, uint16_t, const std::string&) override {}
    void onDestinationDetermined(const std::string&, uint16_t, const std::string& path) override {
        add("destination " + path);
    }
    void onParametersDetermined(::_kiv::driver::transfer::responder::KivdtrProperties&) override {
        add("parameters");
    }
    void onFilesListed() override { add("listed"); }
    void onFinished(bool succeeded, uint16_t reason) override {
        add(std::string("finished ") + (succeeded ? "ok " : "failed ") + hex(reason));
    }
    // Here the sequence comes before the reason; the completed, rejected and error lines put the
    // reason first.
    void onFileDeleting(uint32_t, uint32_t sequence, const std::string&, const std::string&, const std::string&,
                        uint16_t reason) override {
        add("deleting " + hex(sequence) + " " + hex(reason));
    }
    void onFileAccepted(uint32_t, uint32_t sequence, const std::string&, const std::string&, const std::string&, bool,
                        bool, bool, bool, bool, bool, int64_t size, int64_t resume) override {
        add("accepted " + hex(sequence) + " " + std::to_string(size) + " " + std::to_string(resume));
    }
    void onFileWriteStarted(uint32_t, uint32_t sequence, const std::string&, const std::string&, const std::string&,
                            int64_t, int64_t, uint16_t mode, uint32_t, uint32_t, int64_t) override {
        // The mode is written in octal, as permissions are usually read: 420 gives "644". The
        // largest 16-bit value needs six digits, so the buffer suffices.
        char text[16];
        std::snprintf(text, sizeof(text), "%o", mode);
        add("write-started " + hex(sequence) + " " + text);
    }
    void onFileWritePerformed(uint32_t, uint32_t sequence, const std::string&, const std::string&,
                              const std::string&, int64_t, int64_t, int64_t written, int64_t position) override {
        add("written " + hex(sequence) + " " + std::to_string(written) + " " + std::to_string(position));
    }
    void onFileWriteFinished(uint32_t, uint32_t sequence, const std::string&, const std::string&, const std::string&,
                             bool, bool, int64_t, int64_t, int64_t) override {
        add("write-finished " + hex(sequence));
    }
    void onFileCompleted(uint32_t, uint32_t sequence, const std::string& result, uint16_t reason,
                         const std::string& path, const std::string&, const std::string&, const std::string&, bool,
                         bool, int64_t, int64_t, int64_t, bool, bool, bool, bool, uint16_t, uint32_t, uint32_t,
                         int64_t, const unsigned char*, unsigned short, unsigned char* itemChanges) override {
        std::string changes;
        // A null pointer leaves the bracket out altogether; any other pointer must have 12
        // readable bytes. They appear in lowercase hex, so 0, 1, 31 begin "[0,1,1f", unlike the
        // uppercase sequence and reason.
        if (itemChanges != nullptr) {
            for (int i = 0; i < 12; ++i) {
                char text[8];
                std::snprintf(text, sizeof(text), i == 0 ? "%x" : ",%x", itemChanges[i]);
                changes += text;
            }
        }
        add("completed " + result + " " + hex(reason) + " " + hex(sequence) + " " + path +
            (changes.empty() ? "" : " [" + changes + "]"));
    }
    void onFileRejected(uint32_t, uint32_t sequence, const std::string& result, uint16_t reason,
                        const std::string& path, const std::string&, const std::string&, const std::string&, bool,
                        bool) override {
        add("rejected " + result + " " + hex(reason) + " " + hex(sequence) + " " + path);
    }
    void onFileError(uint32_t, uint32_t sequence, const std::string& result, uint16_t reason, const std::string& path,
                     const std::string&, const std::string&, const std::string&, bool, bool) override {
        add("error " + result + " " + hex(reason) + " " + hex(sequence) + " " + path);
    }
    void onFileWaiting(uint32_t, uint32_t sequence, const std::string& result, const std::string& path,
                       const std::string&, const std::string&, bool, bool) override {
        add("waiting " + result + " " + hex(sequence) + " " + path);
    }
    void onFileTransfer(uint32_t, uint32_t sequence, const std::string& result, const std::string& path,
                        const std::string&, const std::string&, bool, bool) override {
        add("transfer " + result + " " + hex(sequence) + " " + path);
    }
    void onConflictedFileDeletedOnSync(uint32_t, uint32_t sequence, const std::string& path) override {
        add("conflicted " + hex(sequence) + " " + path);
    }
    // The count stays decimal because it has 64 bits and hex() takes only 32.
    void onFileOmitted(uint64_t numberOfFiles) override { add("omitted " + std::to_string(numberOfFiles)); }
    void onSyncFileCompleted(uint32_t sequence, const std::string& result, uint16_t reason, const std::string& path,
                             const std::string&, const std::string&, bool deleted) override {
        // The deleted mark stands at the end, so a count by prefix can't tell the two forms apart
        // unless the prefix spans the whole line.
        add("sync-completed " + result + " " + hex(reason) + " " + hex(sequence) + " " + path +
            (deleted ? " deleted" : ""));
    }
    void onSyncFileRejected(uint32_t sequence, const std::string& result, uint16_t reason, const std::string& path,
                            const std::string&, const std::string&) override {
        add("sync-rejected " + result + " " + hex(reason) + " " + hex(sequence) + " " + path);
    }
    void onSyncFileError(uint32_t sequence, const std::string& result, uint16_t reason, const std::string& path,
                         const std::string&, const std::string&) override {
        add("sync-error " + result + " " + hex(reason) + " " + hex(sequence) + " " + path);
    }

private:
    // Uppercase without prefix or padding: 26 gives "1A", 0 gives "0".
    static std::string hex(uint32_t value) {
        char text[16];
        std::snprintf(text, sizeof(text), "%X", value);
        return text;
    }
    // Takes the lock itself, and the mutex isn't recursive, so it must not be called with the lock
    // held.
    void add(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
    }

    // Mutable because the const readers lock it too.
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

}  // namespace kivdtr_test
