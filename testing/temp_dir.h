#pragma once

#include <gtest/gtest.h>

#include <string>

namespace kiv_testing {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;
    // Writes `content` to path()/name (creating parent folders) and returns the full path.
    std::string write(const std::string& name, const std::string& content) const;
    // Reads a whole file; throws std::runtime_error when it cannot be opened.
    static std::string read(const std::string& path);

private:
    std::string path_;
};

// Fixture that gives each test its own temporary directory.
class TempDirTest : public ::testing::Test {
protected:
    TempDir tmp;
};

}  // namespace kiv_testing
