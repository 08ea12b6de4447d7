#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pki/luzo_ssh_key_codec.h"

namespace luzo::security::_pki {

// PuTTY key files of versions 2 and 3. The file's MAC is checked, in constant time, before
// any private part is used. Refusals raise LuzoInvalidKeySpecException.
class LuzoPuTTYKeyReader {
public:
    static constexpr const char* CLAZZ = "luzo::security::_pki::LuzoPuTTYKeyReader";

    // The private key of the file, decrypted with the pass phrase (null or empty for none).
    static LuzoEvpKey privateKey(const std::string& text, const char* passphrase);
    // The public key blob the file carries in clear.
    static std::vector<uint8_t> publicBlob(const std::string& text);
};

}  // namespace luzo::security::_pki
