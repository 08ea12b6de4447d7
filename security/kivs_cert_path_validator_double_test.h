#pragma once

// A test double of the certificate path validator for the tests of this binary: it records how
// it was built and set up and answers validate() as told.

#include <cstdint>
#include <string>
#include <vector>

namespace kiv_security_testing {

struct CertPathValidatorDouble {
    static bool answer;
    static int created;
    static std::vector<uint8_t> certificate;  // DER of the certificate it was made for
    static std::string expectedHostName;
    static std::vector<bool> switches;  // the five switches of setup, in order
    static void reset();
};

}  // namespace kiv_security_testing
