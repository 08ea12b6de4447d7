/*
 * Turns the names of an algorithm, a mode and a padding into a new cipher filter object. Control
 * runs down in steps: the general factory compares the algorithm name and calls that algorithm's
 * factory, which picks a concrete class by mode, for the block ciphers through the shared
 * makeBlock template. Construction itself goes through build, which turns a failed allocation into
 * a library exception carrying the class name and line of its caller. There is no shared state, so
 * calls do not depend on each other.
 */
#include "crypto/filter/luzo_filter_factories.h"

#include <new>

#include "crypto/crypto_exceptions.h"
#include "crypto/filter/impl/luzo_block_cipher_filters.h"
#include "crypto/filter/impl/luzo_gcm_aes_filter.h"
#include "crypto/filter/impl/luzo_rsa_filter.h"
#include "crypto/security/security_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"

namespace luzo::crypto::_filter {

using ::luzo::security::LuzoNoSuchAlgorithmException;

namespace {

constexpr const char* MODE_NOT_SUPPORTED = "The given mode is not supported.";

bool same(const std::string& a, const char* b) { return ::luzo::_rt::tcscasecmp(a.c_str(), b) == 0; }

// The class name and line come from the caller, so the exception points at the factory code that
// asked for the filter and not at this template. Only std::bad_alloc is translated; whatever else
// a filter's constructor throws passes through unchanged.
template <class Filter, class... Args>
LuzoStreamTransformationFilter* build(const char* clazz, int32_t line, const Args&... args) {
    try {
        return new Filter(args...);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(clazz, line, e);
    }
}

// Shared mode choice of the block ciphers: the caller supplies one class per mode, in the order
// ECB, CBC, CTR. Swapping two of them would still compile and silently give the wrong mode. The
// padding name is not examined here but goes to the constructor as it is.
template <class Ecb, class Cbc, class Ctr>
LuzoStreamTransformationFilter* makeBlock(const char* clazz, const std::string& mode, const std::string& padding) {
    if (same(mode, "ECB")) {
        return build<Ecb>(clazz, __LINE__, padding);
    }
    if (same(mode, "CBC")) {
        return build<Cbc>(clazz, __LINE__, padding);
    }
    if (same(mode, "CTR")) {
        return build<Ctr>(clazz, __LINE__, padding);
    }
    // Reached by an empty mode too, and by "GCM" for every cipher but AES.
    throw LuzoNoSuchAlgorithmException(clazz, __LINE__, MODE_NOT_SUPPORTED);
}

}  // namespace

LuzoStreamTransformationFilter* LuzoStreamTransformationFilterFactory::make(const std::string& algorithm,
                                                                            const std::string& mode,
                                                                            const std::string& padding) {
    // Whole names are compared, so "DES" does not catch "DESede" and the order of these tests does
    // not matter. For example "aes" with "gcm" goes to the AES factory, which builds the GCM
    // filter.
    if (same(algorithm, "AES")) {
        return LuzoAESFilterFactory::make(mode, padding);
    }
    if (same(algorithm, "RSA")) {
        return LuzoRSAFilterFactory::make(mode, padding);
    }
    if (same(algorithm, "DESede")) {
        return LuzoDES_EDE3FilterFactory::make(mode, padding);
    }
    if (same(algorithm, "DES")) {
        return LuzoDESFilterFactory::make(mode, padding);
    }
    if (same(algorithm, "Blowfish")) {
        return LuzoBlowfishFilterFactory::make(mode, padding);
    }
    throw LuzoNoSuchAlgorithmException(CLAZZ, __LINE__, "The given algorithm is not supported.");
}

LuzoStreamTransformationFilter* LuzoAESFilterFactory::make(const std::string& mode, const std::string& padding) {
    // GCM has to be tested first, because makeBlock knows only ECB, CBC and CTR and would refuse
    // it.
    if (same(mode, "GCM")) {
        return build<impl::LuzoGCM_AESFilter>(CLAZZ, __LINE__, padding);
    }
    return makeBlock<impl::LuzoECB_AESFilter, impl::LuzoCBC_AESFilter, impl::LuzoCTR_AESFilter>(CLAZZ, mode,
                                                                                                 padding);
}

LuzoStreamTransformationFilter* LuzoDESFilterFactory::make(const std::string& mode, const std::string& padding) {
    return makeBlock<impl::LuzoECB_DESFilter, impl::LuzoCBC_DESFilter, impl::LuzoCTR_DESFilter>(CLAZZ, mode,
                                                                                                 padding);
}

LuzoStreamTransformationFilter* LuzoDES_EDE3FilterFactory::make(const std::string& mode, const std::string& padding) {
    return makeBlock<impl::LuzoECB_DES_EDE3Filter, impl::LuzoCBC_DES_EDE3Filter, impl::LuzoCTR_DES_EDE3Filter>(
        CLAZZ, mode, padding);
}

LuzoStreamTransformationFilter* LuzoBlowfishFilterFactory::make(const std::string& mode, const std::string& padding) {
    return makeBlock<impl::LuzoECB_BlowfishFilter, impl::LuzoCBC_BlowfishFilter, impl::LuzoCTR_BlowfishFilter>(
        CLAZZ, mode, padding);
}

LuzoStreamTransformationFilter* LuzoRSAFilterFactory::make(const std::string& mode, const std::string& padding) {
    // Mode is checked before padding, so "CBC" with "NoPadding" is reported as an unsupported
    // mode.
    if (!same(mode, "ECB")) {
        throw LuzoNoSuchAlgorithmException(CLAZZ, __LINE__, MODE_NOT_SUPPORTED);
    }
    // The RSA filter is built without arguments, so the padding name must be checked here; later
    // nothing would notice a different one.
    if (!same(padding, "PKCS1Padding")) {
        throw LuzoNoSuchPaddingException(CLAZZ, __LINE__, "The given padding is not supported.");
    }
    return build<impl::LuzoECB_RSA_PKCS1Filter>(CLAZZ, __LINE__);
}

}  // namespace luzo::crypto::_filter
