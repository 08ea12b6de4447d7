#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pki/luzo_pki_text_encoded_credential.h"
#include "pki/luzo_ssh_key_codec.h"

namespace luzo::security::_pki {

// Key texts of every kind the credential reader recognises, turned into the DER forms and
// SSH blobs of their keys. Refusals raise LuzoInvalidKeySpecException naming the cause.
class LuzoPKIKeyText {
public:
    static constexpr const char* CLAZZ = "luzo::security::_pki::LuzoPKIKeyText";

    // The first credential text in the given text (lines outside one are skipped), complete
    // or not; null when the text holds none.
    static std::unique_ptr<LuzoPKITextEncodedCredential> firstCredential(const char* text, size_t length);

    // The key of a private key text, decrypted with the pass phrase (null or empty for none).
    static LuzoEvpKey privateKeyOf(const LuzoPKITextEncodedCredential& credential, const char* passphrase);
    // The public key of a public key text or the public half of a private key text (an
    // encrypted PEM private key has none without its pass phrase).
    static LuzoEvpKey publicKeyOf(const LuzoPKITextEncodedCredential& credential);

    // The same over a whole text whose first credential is the key.
    static LuzoWipedBytes privateKeyInfoOfText(const char* text, size_t length, const char* passphrase);
    static std::vector<uint8_t> publicKeyInfoOfText(const char* text, size_t length);
    static std::vector<uint8_t> blobOfText(const char* text, size_t length);

private:
    static std::unique_ptr<LuzoPKITextEncodedCredential> _completeCredential(const char* text, size_t length);
};

}  // namespace luzo::security::_pki
