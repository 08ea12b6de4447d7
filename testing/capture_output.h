#pragma once

#include <string>

namespace kiv_testing {

// Redirects one standard descriptor (1 or 2) into a temporary file for the lifetime of
// the object, so that output written by C code, iostreams or stdio is all seen.
class CaptureFd {
public:
    explicit CaptureFd(int fd);
    ~CaptureFd();
    CaptureFd(const CaptureFd&) = delete;
    CaptureFd& operator=(const CaptureFd&) = delete;

    // Stops capturing (idempotent) and returns everything written meanwhile.
    std::string finish();

private:
    int fd_;
    int saved_ = -1;
    int file_ = -1;
    bool done_ = false;
    std::string text_;
};

// Captures standard output and standard error together.
class CaptureStdio {
public:
    CaptureStdio() : out_(1), err_(2) {}
    void finish() {
        out = out_.finish();
        err = err_.finish();
    }
    std::string out;
    std::string err;

private:
    CaptureFd out_;
    CaptureFd err_;
};

}  // namespace kiv_testing
