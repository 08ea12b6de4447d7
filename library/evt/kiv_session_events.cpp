#include "library/evt/kiv_session_events.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>

namespace kiv::evt::session {

KivAuthenticationEvent::~KivAuthenticationEvent() { _erasePassphrase(); }

void KivAuthenticationEvent::_erasePassphrase() noexcept {
    if (passphrase_ != nullptr) {
        OPENSSL_cleanse(passphrase_, std::strlen(passphrase_));
        std::free(passphrase_);
        passphrase_ = nullptr;
    }
}

}  // namespace kiv::evt::session
