// Key texts as identity files and key options hold them: PEM private and public keys (encrypted
// or not), openssh-key-v1, PuTTY versions 2 and 3, one-line OpenSSH and RFC 4716 public keys,
// the SSH key blob inside them, and the key file reader that walks a text entry by entry.
// The key derivations take their costs from the text; the seeds carry small ones and the pass
// phrase the target tries.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "crypto/security/key/luzo_key.h"
#include "crypto/security/spec/luzo_key_spec.h"
#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_fixed_keys.h"
#include "pki/luzo_pki_key_text.h"
#include "pki/luzo_ssh_key_codec.h"
#include "security/kivs_key_file.h"

namespace ls = luzo::security;
namespace lr = luzo::_rt;
using ls::_pki::LuzoPKIKeyText;

namespace {

constexpr const char* CLAZZ = "kiv_fuzz::key_texts";

template <class Spec>
void encodedLength(Spec* taken) {
    std::unique_ptr<Spec> spec(taken);
    if (spec->getEncodedLength() == 0) __builtin_trap();  // a key is never empty
    spec->getAlgorithm();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    try {
        std::unique_ptr<ls::LuzoPKITextEncodedCredential> credential = LuzoPKIKeyText::firstCredential(text, size);
        if (credential) {
            credential->isComplete();
            credential->getSignature();
        }
    } catch (const lr::LuzoException&) {
    }
    for (const char* passphrase : {kiv_fuzz::KEY_TEXT_PASSPHRASE, static_cast<const char*>(nullptr)}) {
        try {
            encodedLength(ls::spec::LuzoPKCS8EncodedKeySpec::createInstanceFromPEM(text, size, passphrase));
        } catch (const lr::LuzoException&) {
        }
    }
    try {
        encodedLength(ls::spec::LuzoX509EncodedKeySpec::createInstanceFromPEM(text, size));
    } catch (const lr::LuzoException&) {
    }
    try {
        std::unique_ptr<ls::spec::LuzoRFC4253EncodedKeySpec> blob(
            ls::spec::LuzoRFC4253EncodedKeySpec::createInstanceFromPEM(text, size));
        std::string bytes(blob->getEncodedLength(), '\0');
        blob->getEncoded(bytes.data(), bytes.size());
        ls::spec::LuzoRFC4253EncodedKeySpec::parseAlgorithm(bytes.data(), bytes.size());
        ls::_pki::LuzoSSHKeyCodec::publicKeyOfBlob(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                                   CLAZZ);
    } catch (const lr::LuzoException&) {
    }
    // The input itself as a key blob.
    ls::spec::LuzoRFC4253EncodedKeySpec::parseAlgorithm(data, size);
    try {
        ls::_pki::LuzoSSHKeyCodec::publicKeyOfBlob(data, size, CLAZZ);
    } catch (const lr::LuzoException&) {
    }
    try {
        std::unique_ptr<_kiv::security::KivsKeyFile> file(
            _kiv::security::KivsKeyFile::createByLoadRaw(std::string(text, size)));
        for (int i = 0; i < 16 && file->hasNextKey(); ++i) {
            try {
                if (i % 2 == 0) {
                    file->verifyNextKeyLoadable();
                }
                std::unique_ptr<ls::key::LuzoKey> key(file->createNextKey());
            } catch (const lr::LuzoException&) {
            }
        }
    } catch (const lr::LuzoException&) {
    }
    return 0;
}
