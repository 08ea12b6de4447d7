#include "security/auth/kivsa_auth_exception.h"

namespace _kiv::auth {

KivsaAuthException::~KivsaAuthException() = default;

const char* KivsaAuthException::what() const noexcept { return _what("_kiv::auth::KivsaAuthException"); }

KivsaAuthException* KivsaAuthException::createClone() const noexcept { return _cloneOf(*this); }

KivsaUnsupportedAuthKeyException::~KivsaUnsupportedAuthKeyException() = default;

const char* KivsaUnsupportedAuthKeyException::what() const noexcept {
    return _what("_kiv::auth::KivsaUnsupportedAuthKeyException");
}

KivsaUnsupportedAuthKeyException* KivsaUnsupportedAuthKeyException::createClone() const noexcept {
    return _cloneOf(*this);
}

}  // namespace _kiv::auth
