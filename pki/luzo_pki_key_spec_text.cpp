// The key specs made from key texts: the encoded key classes live with the keys below, the
// readers of the text forms (PEM, OpenSSH, PuTTY) here.

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "crypto/security/spec/luzo_key_spec.h"
#include "foundation/rt/exceptions.h"
#include "pki/luzo_pki_key_text.h"

namespace luzo::security::spec {

using ::luzo::_rt::LuzoStdException;
using ::luzo::security::_pki::LuzoPKIKeyText;

LuzoX509EncodedKeySpec* LuzoX509EncodedKeySpec::createInstanceFromPEM(const char* text, size_t length) {
    std::vector<uint8_t> der = LuzoPKIKeyText::publicKeyInfoOfText(text, length);
    return createInstanceFromX509PublicKeyInfo(der.data(), der.size());
}

LuzoPKCS8EncodedKeySpec* LuzoPKCS8EncodedKeySpec::createInstanceFromPEM(const char* text, size_t length,
                                                                        const char* passphrase) {
    ::luzo::security::_pki::LuzoWipedBytes der = LuzoPKIKeyText::privateKeyInfoOfText(text, length, passphrase);
    return createInstanceFromPKCS8PrivateKeyInfo(der.data(), der.size());
}

LuzoRFC4253EncodedKeySpec* LuzoRFC4253EncodedKeySpec::createInstanceFromPEM(const char* text, size_t length) {
    std::vector<uint8_t> blob = LuzoPKIKeyText::blobOfText(text, length);
    std::vector<uint8_t> der = LuzoPKIKeyText::publicKeyInfoOfText(text, length);
    // The algorithm is named as the DER form names it, like every other encoded key.
    std::string algorithm = _der::algorithmOfPublicKeyInfo(der.data(), der.size(), CLAZZ);
    try {
        return new LuzoRFC4253EncodedKeySpec(blob.data(), blob.size(), algorithm);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

}  // namespace luzo::security::spec
