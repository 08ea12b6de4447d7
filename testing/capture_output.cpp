/*
 * Swaps the descriptor for an unlinked temporary file and back with dup2, flushing before each
 * swap so that buffered text lands on the side where it was written.
 */
#include "testing/capture_output.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace kiv_testing {

namespace {
void flushAll() {
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
}
}  // namespace

CaptureFd::CaptureFd(int fd) : fd_(fd) {
    char name[] = "/tmp/kiv-capture-XXXXXX";
    file_ = ::mkstemp(name);
    if (file_ < 0) throw std::runtime_error("mkstemp failed");
    ::unlink(name);
    flushAll();
    saved_ = ::dup(fd_);
    ::dup2(file_, fd_);
}

CaptureFd::~CaptureFd() { finish(); }

std::string CaptureFd::finish() {
    if (done_) return text_;
    // Set first, so the destructor after an explicit finish returns early and does not close the
    // descriptors twice.
    done_ = true;
    flushAll();
    ::dup2(saved_, fd_);
    ::close(saved_);
    ::lseek(file_, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = ::read(file_, buf, sizeof buf)) > 0) text_.append(buf, static_cast<size_t>(n));
    ::close(file_);
    return text_;
}

}  // namespace kiv_testing
