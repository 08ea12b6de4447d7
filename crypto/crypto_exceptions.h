#pragma once

#include "crypto/security/security_exceptions.h"

namespace luzo::crypto {

// A padding name that is unknown or not offered by a mode. The type name in what() is
// the one peers' logs have always shown.
class LuzoNoSuchPaddingException : public ::luzo::security::LuzoGeneralSecurityException {
public:
    LUZO_EXCEPTION_ROOT_FORMS(LuzoNoSuchPaddingException, ::luzo::security::LuzoGeneralSecurityException)
    LUZO_EXCEPTION_COMMON(LuzoNoSuchPaddingException, "luzo::io::LuzoNoSuchPaddingException")
};

// A caller's output buffer shorter than required.
class LuzoShortBufferException : public ::luzo::security::LuzoGeneralSecurityException {
public:
    LUZO_EXCEPTION_ROOT_FORMS(LuzoShortBufferException, ::luzo::security::LuzoGeneralSecurityException)
    LUZO_EXCEPTION_COMMON(LuzoShortBufferException, "luzo::io::LuzoShortBufferException")
};

}  // namespace luzo::crypto
