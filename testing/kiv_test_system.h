#pragma once

// The process runtime as a test case sets it up and leaves it. The system's setup switches the
// process to en_US.UTF-8, which groups thousands ("1,200"): the later cases of the same test
// program must find the locale the case found. Header-only; the binary links the runtime.

#include <clocale>
#include <string>

#include "runtime/kiv_system.h"

namespace kiv_testing {

class KivTestSystem {
public:
    static void setUp() {
        const char* found = std::setlocale(LC_ALL, nullptr);
        locale() = found != nullptr ? found : "C";
        ::_kiv::_rt::KivSystem::init();
        ::_kiv::_rt::KivSystem::setup(4, 0, false, 16384, 16384);
    }
    static void tearDown() {
        ::_kiv::_rt::KivSystem::teardown();
        ::_kiv::_rt::KivSystem::init();
        std::setlocale(LC_ALL, locale().c_str());
    }

private:
    static std::string& locale() {
        static std::string name = "C";
        return name;
    }
};

}  // namespace kiv_testing
