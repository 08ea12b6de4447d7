#pragma once

// One environment variable set for a scope and put back as it was when the scope ends, also when
// a failed assertion leaves the test early. Header-only.

#include <cstdlib>
#include <string>
#include <utility>

namespace kiv_testing {

class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name)) {
        const char* before = std::getenv(name_.c_str());
        hadValue_ = before != nullptr;
        if (hadValue_) before_ = before;
        ::setenv(name_.c_str(), value.c_str(), 1);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        if (hadValue_) {
            ::setenv(name_.c_str(), before_.c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }

private:
    std::string name_;
    std::string before_;
    bool hadValue_ = false;
};

}  // namespace kiv_testing
