#pragma once

// What the option targets share: the input's split into option lines and configuration text,
// standard output kept quiet while the properties print, and the test for an Include that would
// leave the input's directory.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace kiv_fuzz {

// Standard output (the dumps) goes to /dev/null while it lives.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (saved_ < 0 || null < 0) std::abort();
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_ = -1;
};

// An Include outside the input's directory (a device, a pipe) could block the run.
inline bool includesOutside(const std::string& text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.find("include") != std::string::npos && text.find_first_of("/~") != std::string::npos;
}

// Lines beginning with "--" are options, every other line goes to the configuration text.
inline void splitOptionLines(const std::string& text, std::vector<std::string>& optionLines,
                             std::string& configuration) {
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.compare(0, 2, "--") == 0) {
            optionLines.push_back(line);
        } else {
            configuration += line + "\n";
        }
        start = end + 1;
    }
}

}  // namespace kiv_fuzz
