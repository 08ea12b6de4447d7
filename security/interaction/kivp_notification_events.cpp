#include "security/interaction/kivp_notification_events.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::proto::interaction {

void KivpSessionEvent::reset() noexcept {
    serverKeyAlgorithm_.clear();
    serverKeyFingerPrint_.clear();
    encryptionCipher_.clear();
}

KivpAuthenticationEvent::~KivpAuthenticationEvent() { _erasePassphrase(); }

void KivpAuthenticationEvent::setPassphrase(const char* passphrase) {
    if (passphrase == nullptr) {
        return;
    }
    const size_t length = std::strlen(passphrase);
    auto* copy = static_cast<char*>(std::calloc(length + 1, 1));
    if (copy == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    std::memcpy(copy, passphrase, length);
    _erasePassphrase();
    passphrase_ = copy;
}

void KivpAuthenticationEvent::_erasePassphrase() noexcept {
    if (passphrase_ != nullptr) {
        OPENSSL_cleanse(passphrase_, std::strlen(passphrase_));
        std::free(passphrase_);
        passphrase_ = nullptr;
    }
}

}  // namespace _kiv::proto::interaction
