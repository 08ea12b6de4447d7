#pragma once

#include "foundation/rt/exceptions.h"

namespace luzo::security {

// Root of the failures of keys, digests, ciphers and signatures.
class LuzoGeneralSecurityException : public ::luzo::_rt::LuzoException {
public:
    LUZO_EXCEPTION_ROOT_FORMS(LuzoGeneralSecurityException, ::luzo::_rt::LuzoException)
    LUZO_EXCEPTION_COMMON(LuzoGeneralSecurityException, "luzo::security::LuzoGeneralSecurityException")
};

// A key that is missing, of the wrong class, of an unsuitable length or undecodable.
class LuzoInvalidKeyException : public LuzoGeneralSecurityException {
public:
    LUZO_EXCEPTION_ROOT_FORMS(LuzoInvalidKeyException, LuzoGeneralSecurityException)
    LUZO_EXCEPTION_COMMON(LuzoInvalidKeyException, "luzo::security::LuzoInvalidKeyException")
};

// An encoded key that does not suit the key factory it is given to.
class LuzoInvalidKeySpecException : public LuzoGeneralSecurityException {
public:
    LUZO_EXCEPTION_ROOT_FORMS(LuzoInvalidKeySpecException, LuzoGeneralSecurityException)
    LUZO_EXCEPTION_COMMON(LuzoInvalidKeySpecException, "luzo::security::LuzoInvalidKeySpecException")
};

// An algorithm or mode name that is not offered.
class LuzoNoSuchAlgorithmException : public LuzoGeneralSecurityException {
public:
    LUZO_EXCEPTION_ROOT_FORMS(LuzoNoSuchAlgorithmException, LuzoGeneralSecurityException)
    LUZO_EXCEPTION_COMMON(LuzoNoSuchAlgorithmException, "luzo::security::LuzoNoSuchAlgorithmException")
};

// A digest or MAC value that cannot be delivered.
class LuzoDigestException : public LuzoGeneralSecurityException {
public:
    LUZO_EXCEPTION_ROOT_FORMS(LuzoDigestException, LuzoGeneralSecurityException)
    LUZO_EXCEPTION_COMMON(LuzoDigestException, "luzo::security::LuzoDigestException")
};

// A signature that cannot be made or checked.
class LuzoSignatureException : public LuzoGeneralSecurityException {
public:
    LUZO_EXCEPTION_ROOT_FORMS(LuzoSignatureException, LuzoGeneralSecurityException)
    LUZO_EXCEPTION_COMMON(LuzoSignatureException, "luzo::security::LuzoSignatureException")
};

}  // namespace luzo::security
