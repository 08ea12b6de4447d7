#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pki/luzo_ssh_key_codec.h"

namespace luzo::security::_pki {

// OpenSSH key texts: "openssh-key-v1" private keys (PEM label OPENSSH PRIVATE KEY), one-line
// public keys and RFC 4716 public key blocks. Refusals raise LuzoInvalidKeySpecException.
class LuzoOpenSSHKeyReader {
public:
    static constexpr const char* CLAZZ = "luzo::security::_pki::LuzoOpenSSHKeyReader";

    // The private key of an "openssh-key-v1" text, decrypted with the pass phrase (null or
    // empty for none) when the text is encrypted.
    static LuzoEvpKey privateKey(const std::string& text, const char* passphrase);
    // The public key blob an "openssh-key-v1" text carries in clear.
    static std::vector<uint8_t> publicBlobOfPrivateKeyText(const std::string& text);
    // The blob of a one-line public key "type base64 [comment]"; the type must be the blob's.
    static std::vector<uint8_t> publicBlobOfOneLine(const std::string& text);
    // The blob of an RFC 4716 block; its headers and their continuation lines are skipped.
    static std::vector<uint8_t> publicBlobOfRFC4716(const std::string& text);
};

}  // namespace luzo::security::_pki
