#pragma once

// What the targets that read files share: a directory of the process's own for the input's files,
// the input's split into option lines and configuration text, standard output kept quiet while
// the properties print, and the test for an Include that would leave the input's directory.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/rt/exceptions.h"

namespace kiv_fuzz {

// Files in a fresh directory under /tmp, named by the target; removed with it at exit.
class InputFiles {
public:
    InputFiles(const std::string& prefix, std::vector<std::string> names) : names_(std::move(names)) {
        std::string pattern = "/tmp/" + prefix + ".XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        dir_ = pattern;
    }
    ~InputFiles() {
        for (const std::string& name : names_) unlink(path(name).c_str());
        rmdir(dir_.c_str());
    }
    InputFiles(const InputFiles&) = delete;
    InputFiles& operator=(const InputFiles&) = delete;

    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    static void write(const std::string& file, const void* bytes, size_t length) {
        FILE* out = std::fopen(file.c_str(), "wb");
        if (out == nullptr) std::abort();
        if (length > 0 && std::fwrite(bytes, 1, length, out) != length) std::abort();
        std::fclose(out);
    }
    static void write(const std::string& file, const std::string& text) { write(file, text.data(), text.size()); }

private:
    std::string dir_;
    std::vector<std::string> names_;
};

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

// Each configuration line as a --config-option text (but Includes leaving the directory), then
// the configuration checked and printed; refusals are the runtime's exceptions.
template <class Configuration>
void applyConfigurationOptions(const std::string& configuration) {
    std::unique_ptr<Configuration> fromOptions(Configuration::createInstance());
    size_t start = 0;
    while (start < configuration.size()) {
        const size_t end = configuration.find('\n', start);
        const std::string line = configuration.substr(start, end - start);
        if (!includesOutside(line)) fromOptions->updateOption(line.c_str());
        start = end + 1;
    }
    try {
        fromOptions->validate();
    } catch (const ::luzo::_rt::LuzoException&) {
    }
    try {
        fromOptions->print(3);
    } catch (const ::luzo::_rt::LuzoException&) {
    }
}

}  // namespace kiv_fuzz
