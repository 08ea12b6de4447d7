/*
 * Hands a path and its parameters to a LuzoCertPathValidatorImpl made for that one call, once the
 * parameters are known to be of a type it can read. The algorithm name plays no part in that
 * choice, and no state is kept from one validation to the next.
 */
#include "pki/luzo_cert_path_validator_spi_impl.h"

#include <new>
#include <typeinfo>

#include "foundation/rt/exceptions.h"
#include "pki/cert/luzo_cert_exceptions.h"
#include "pki/luzo_cert_path_validator_impl.h"

namespace luzo::security::_pki {

using ::luzo::_rt::LuzoStdException;
using ::luzo::security::cert::LuzoCertPath;
using ::luzo::security::cert::LuzoCertPathParameters;
using ::luzo::security::cert::LuzoCertPathValidatorException;
using ::luzo::security::cert::LuzoCertPathValidatorResult;
using ::luzo::security::cert::LuzoPKIXBuilderParameters;
using ::luzo::security::cert::LuzoPKIXParameters;

LuzoCertPathValidatorSpiImpl* LuzoCertPathValidatorSpiImpl::createInstance(const std::string& algorithm) {
    try {
        return new LuzoCertPathValidatorSpiImpl(algorithm);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoCertPathValidatorResult* LuzoCertPathValidatorSpiImpl::createValidate(const LuzoCertPath& path,
                                                                          const LuzoCertPathParameters& parameters) {
    // typeid compares the exact dynamic type, so a further subclass of either class is refused as
    // well. The static_cast below checks nothing at run time and relies on this test.
    if (typeid(parameters) != typeid(LuzoPKIXParameters) && typeid(parameters) != typeid(LuzoPKIXBuilderParameters)) {
        throw LuzoCertPathValidatorException(CLAZZ, __LINE__, "Unknown type of parameters for certificate path validation.");
    }
    LuzoCertPathValidatorImpl validation(path, static_cast<const LuzoPKIXParameters&>(parameters));
    return validation.createValidate();
}

}  // namespace luzo::security::_pki
