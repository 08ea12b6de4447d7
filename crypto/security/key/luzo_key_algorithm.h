#pragma once

#include <string>

namespace luzo::security::key {

// The key algorithm names a key reports (LuzoKey::getAlgorithm), compared without regard to case.
// The signature filters check their keys with these; the PKI helper's name tests answer through them.
class LuzoKeyAlgorithm {
public:
    static bool isRSA(const std::string& name);      // "RSA"
    static bool isEC(const std::string& name);       // "EC"
    static bool isEdDSA(const std::string& name);    // "EdDSA"
    static bool isEd25519(const std::string& name);  // "Ed25519"
};

}  // namespace luzo::security::key
