#include "pki/cert/luzo_cert_exceptions.h"

#include "foundation/rt/exceptions.h"
#include "pki/cert/luzo_cert_path.h"

namespace luzo::security::cert {

using ::luzo::_rt::LuzoException;

LuzoCertPathValidatorException::LuzoCertPathValidatorException(const std::string& clazzName, int32_t lineNumber,
                                                               const std::string& message,
                                                               const LuzoException* cause, Reason reason) noexcept
    : LuzoGeneralSecurityException(clazzName, lineNumber, message, cause), reason_(reason) {}

LuzoCertPathValidatorException::LuzoCertPathValidatorException(const std::string& clazzName, int32_t lineNumber,
                                                               const std::string& message,
                                                               const LuzoException* cause,
                                                               const LuzoCertPath& path, int32_t index) noexcept
    : LuzoGeneralSecurityException(clazzName, lineNumber, message, cause), index_(index) {
    _storePath(path);
}

LuzoCertPathValidatorException::LuzoCertPathValidatorException(const std::string& clazzName, int32_t lineNumber,
                                                               const std::string& message,
                                                               const LuzoException* cause,
                                                               const LuzoCertPath& path, int32_t index,
                                                               Reason reason) noexcept
    : LuzoGeneralSecurityException(clazzName, lineNumber, message, cause), index_(index), reason_(reason) {
    _storePath(path);
}

LuzoCertPathValidatorException::LuzoCertPathValidatorException(const LuzoCertPathValidatorException& other) noexcept
    : LuzoGeneralSecurityException(other), index_(other.index_), reason_(other.reason_) {
    if (other.path_) {
        _storePath(*other.path_);
    }
}

LuzoCertPathValidatorException& LuzoCertPathValidatorException::operator=(
    const LuzoCertPathValidatorException& other) noexcept {
    if (this != &other) {
        LuzoGeneralSecurityException::operator=(other);
        path_.reset();
        if (other.path_) {
            _storePath(*other.path_);
        }
        index_ = other.index_;
        reason_ = other.reason_;
    }
    return *this;
}

LuzoCertPathValidatorException::~LuzoCertPathValidatorException() = default;

const LuzoCertPath& LuzoCertPathValidatorException::getCertPath() const {
    if (!path_) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *path_;
}

void LuzoCertPathValidatorException::_storePath(const LuzoCertPath& path) noexcept {
    // An exception is never lost because its path cannot be copied.
    try {
        path_.reset(path.createClone());
    } catch (...) {
        path_.reset();
    }
}

}  // namespace luzo::security::cert
