#include "pki/luzo_pki_key_text.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <climits>
#include <cstring>
#include <new>

#include "crypto/security/security_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "pki/luzo_openssh_key_reader.h"
#include "pki/putty/luzo_putty_key_reader.h"

namespace luzo::security::_pki {

using ::luzo::_rt::LuzoStdException;
using ::luzo::security::LuzoInvalidKeySpecException;
using Credential = ::luzo::security::LuzoPKITextEncodedCredential;

namespace {

[[noreturn]] void refuse(int32_t line, const char* message) {
    ERR_clear_error();
    throw LuzoInvalidKeySpecException(LuzoPKIKeyText::CLAZZ, line, message);
}

struct BioFree {
    void operator()(BIO* b) const noexcept { BIO_free(b); }
};

std::unique_ptr<BIO, BioFree> memoryBio(const std::string& text) {
    if (text.size() > static_cast<size_t>(INT_MAX)) {
        refuse(__LINE__, "The key text is too long.");
    }
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
    if (!bio) {
        throw LuzoStdException(LuzoPKIKeyText::CLAZZ, __LINE__, "A memory stream cannot be made.");
    }
    return bio;
}

struct PassphraseRequest {
    const char* passphrase;
    bool asked;
};

// OpenSSL asks here instead of prompting on the terminal; with no pass phrase it gets none.
int passphraseCallback(char* buffer, int size, int, void* data) {
    auto* request = static_cast<PassphraseRequest*>(data);
    request->asked = true;
    if (request->passphrase == nullptr) {
        return 0;
    }
    size_t length = std::strlen(request->passphrase);
    if (size < 0 || length > static_cast<size_t>(size)) {
        return -1;
    }
    std::memcpy(buffer, request->passphrase, length);
    return static_cast<int>(length);
}

void checkKeyType(EVP_PKEY* key) {
    int id = EVP_PKEY_get_base_id(key);
    if (id != EVP_PKEY_RSA && id != EVP_PKEY_EC && id != EVP_PKEY_ED25519) {
        refuse(__LINE__, "The key type of the key text is not supported.");
    }
}

LuzoEvpKey pemPrivateKey(const std::string& text, const char* passphrase) {
    auto bio = memoryBio(text);
    const char* given = passphrase != nullptr && *passphrase != '\0' ? passphrase : nullptr;
    PassphraseRequest request{given, false};
    LuzoEvpKey key(PEM_read_bio_PrivateKey(bio.get(), nullptr, passphraseCallback, &request));
    if (!key) {
        if (request.asked && given == nullptr) {
            refuse(__LINE__, "The key text is encrypted and no pass phrase is given.");
        }
        if (request.asked) {
            refuse(__LINE__, "The key text cannot be decrypted: the pass phrase is wrong or the text is damaged.");
        }
        refuse(__LINE__, "The key text is not a readable private key.");
    }
    checkKeyType(key.get());
    return key;
}

// The label, headers and DER body of one PEM block.
struct PemBlock {
    LuzoWipedBytes der;
};

PemBlock pemBlock(const std::string& text) {
    auto bio = memoryBio(text);
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    if (PEM_read_bio(bio.get(), &name, &header, &data, &length) != 1) {
        refuse(__LINE__, "The PEM text cannot be read.");
    }
    OPENSSL_free(name);
    OPENSSL_free(header);
    PemBlock block;
    try {
        block.der = LuzoWipedBytes(data, static_cast<size_t>(length));
    } catch (...) {
        OPENSSL_clear_free(data, static_cast<size_t>(length));
        throw;
    }
    OPENSSL_clear_free(data, static_cast<size_t>(length));
    return block;
}

bool isPEMPrivate(const Credential& c) {
    return c.hasSignature(Credential::SIG_PRIVATE_KEY_) || c.hasSignature(Credential::SIG_RSA_PRIVATE_KEY_) ||
           c.hasSignature(Credential::SIG_EC_PRIVATE_KEY_);
}

bool isPuTTY(const Credential& c) {
    return c.hasSignature(Credential::SIG_PUTTY_PRIVATE_KEY_2_) || c.hasSignature(Credential::SIG_PUTTY_PRIVATE_KEY_3_);
}

}  // namespace

std::unique_ptr<Credential> LuzoPKIKeyText::firstCredential(const char* text, size_t length) {
    if (text == nullptr || length == 0) {
        return nullptr;
    }
    std::string whole;
    std::vector<std::string> lines;
    try {
        whole.assign(text, length);
        lines = LuzoSSHKeyCodec::linesOf(whole);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    OPENSSL_cleanse(whole.data(), whole.size());
    std::unique_ptr<Credential> credential;
    for (std::string& line : lines) {
        bool complete = false;
        if (!credential) {
            credential.reset(Credential::createByLoadLine(line, complete));
        } else if (!credential->isComplete()) {
            credential->loadLine(line, complete);
        }
        OPENSSL_cleanse(line.data(), line.size());
    }
    return credential;
}

std::unique_ptr<Credential> LuzoPKIKeyText::_completeCredential(const char* text, size_t length) {
    std::unique_ptr<Credential> credential = firstCredential(text, length);
    if (!credential) {
        refuse(__LINE__, "The text holds no key.");
    }
    if (!credential->isComplete()) {
        refuse(__LINE__, "The key text is incomplete.");
    }
    return credential;
}

LuzoEvpKey LuzoPKIKeyText::privateKeyOf(const Credential& credential, const char* passphrase) {
    if (!credential.isComplete()) {
        refuse(__LINE__, "The key text is incomplete.");
    }
    const std::string& text = credential.getContent();
    if (isPEMPrivate(credential)) {
        return pemPrivateKey(text, passphrase);
    }
    if (credential.hasSignature(Credential::SIG_OPENSSH_PRIVATE_KEY_)) {
        return LuzoOpenSSHKeyReader::privateKey(text, passphrase);
    }
    if (isPuTTY(credential)) {
        return LuzoPuTTYKeyReader::privateKey(text, passphrase);
    }
    refuse(__LINE__, "The text holds no private key.");
}

LuzoEvpKey LuzoPKIKeyText::publicKeyOf(const Credential& credential) {
    if (!credential.isComplete()) {
        refuse(__LINE__, "The key text is incomplete.");
    }
    const std::string& text = credential.getContent();
    std::vector<uint8_t> blob;
    if (credential.hasSignature(Credential::SIG_PUBLIC_KEY_)) {
        PemBlock block = pemBlock(text);
        LuzoEvpKey key = LuzoSSHKeyCodec::publicKeyOfInfo(block.der.data(), block.der.size(), CLAZZ);
        checkKeyType(key.get());
        return key;
    }
    if (credential.hasSignature(Credential::SIG_RSA_PUBLIC_KEY_)) {
        PemBlock block = pemBlock(text);
        const unsigned char* p = block.der.data();
        LuzoEvpKey key(d2i_PublicKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(block.der.size())));
        if (!key || p != block.der.data() + block.der.size()) {
            refuse(__LINE__, "The PEM text is not a PKCS #1 RSA public key.");
        }
        return key;
    }
    if (isPEMPrivate(credential)) {
        return pemPrivateKey(text, nullptr);
    }
    if (credential.hasSignature(Credential::SIG_OPENSSH_RFC4253_KEY_)) {
        blob = LuzoOpenSSHKeyReader::publicBlobOfOneLine(text);
    } else if (credential.hasSignature(Credential::SIG_SSH2_PUBLIC_KEY_)) {
        blob = LuzoOpenSSHKeyReader::publicBlobOfRFC4716(text);
    } else if (credential.hasSignature(Credential::SIG_OPENSSH_PRIVATE_KEY_)) {
        blob = LuzoOpenSSHKeyReader::publicBlobOfPrivateKeyText(text);
    } else if (isPuTTY(credential)) {
        blob = LuzoPuTTYKeyReader::publicBlob(text);
    } else {
        refuse(__LINE__, "The text holds no public key.");
    }
    return LuzoSSHKeyCodec::publicKeyOfBlob(blob.data(), blob.size(), CLAZZ);
}

LuzoWipedBytes LuzoPKIKeyText::privateKeyInfoOfText(const char* text, size_t length, const char* passphrase) {
    std::unique_ptr<Credential> credential = _completeCredential(text, length);
    LuzoEvpKey key = privateKeyOf(*credential, passphrase);
    return LuzoSSHKeyCodec::privateKeyInfoOf(key.get(), CLAZZ);
}

std::vector<uint8_t> LuzoPKIKeyText::publicKeyInfoOfText(const char* text, size_t length) {
    std::unique_ptr<Credential> credential = _completeCredential(text, length);
    LuzoEvpKey key = publicKeyOf(*credential);
    return LuzoSSHKeyCodec::publicKeyInfoOf(key.get(), CLAZZ);
}

std::vector<uint8_t> LuzoPKIKeyText::blobOfText(const char* text, size_t length) {
    std::unique_ptr<Credential> credential = _completeCredential(text, length);
    LuzoEvpKey key = publicKeyOf(*credential);
    return LuzoSSHKeyCodec::blobOfKey(key.get(), CLAZZ);
}

}  // namespace luzo::security::_pki
