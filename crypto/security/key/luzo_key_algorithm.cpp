/*
 * Each test passes the whole name to one case-insensitive comparison, so "rsa" satisfies isRSA.
 * isEdDSA and isEd25519 reject each other's name, so a caller that takes either must ask both.
 */
#include "crypto/security/key/luzo_key_algorithm.h"

#include "foundation/rt/text.h"

namespace luzo::security::key {

namespace {

bool same(const std::string& name, const char* algorithm) {
    return ::luzo::_rt::tcscasecmp(name.c_str(), algorithm) == 0;
}

}  // namespace

bool LuzoKeyAlgorithm::isRSA(const std::string& name) { return same(name, "RSA"); }

bool LuzoKeyAlgorithm::isEC(const std::string& name) { return same(name, "EC"); }

bool LuzoKeyAlgorithm::isEdDSA(const std::string& name) { return same(name, "EdDSA"); }

bool LuzoKeyAlgorithm::isEd25519(const std::string& name) { return same(name, "Ed25519"); }

}  // namespace luzo::security::key
