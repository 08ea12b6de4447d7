#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "crypto/security/security_exceptions.h"
#include "pki/cert/luzo_cert_path.h"

namespace luzo::security::cert {


// A certificate that cannot be decoded, encoded or checked, or one of a type other than X.509.
class LuzoCertificateException : public ::luzo::security::LuzoGeneralSecurityException {
public:
    LUZO_EXCEPTION_ROOT_FORMS(LuzoCertificateException, ::luzo::security::LuzoGeneralSecurityException)
    LUZO_EXCEPTION_COMMON(LuzoCertificateException, "luzo::security::cert::LuzoCertificateException")
};

class LuzoCertificateExpiredException : public LuzoCertificateException {
public:
    LUZO_EXCEPTION_ROOT_FORMS(LuzoCertificateExpiredException, LuzoCertificateException)
    LUZO_EXCEPTION_COMMON(LuzoCertificateExpiredException, "luzo::security::cert::LuzoCertificateExpiredException")
};

class LuzoCertificateNotYetValidException : public LuzoCertificateException {
public:
    LUZO_EXCEPTION_ROOT_FORMS(LuzoCertificateNotYetValidException, LuzoCertificateException)
    LUZO_EXCEPTION_COMMON(LuzoCertificateNotYetValidException,
                          "luzo::security::cert::LuzoCertificateNotYetValidException")
};

// A revocation list that cannot be decoded or checked.
class LuzoCRLException : public ::luzo::security::LuzoGeneralSecurityException {
public:
    LUZO_EXCEPTION_ROOT_FORMS(LuzoCRLException, ::luzo::security::LuzoGeneralSecurityException)
    LUZO_EXCEPTION_COMMON(LuzoCRLException, "luzo::security::cert::LuzoCRLException")
};

// A certification path that failed validation: why, at which position, and a copy of the path.
class LuzoCertPathValidatorException : public ::luzo::security::LuzoGeneralSecurityException {
public:
    enum Reason : int32_t {
        EXPIRED = 1,
        INVALID_SIGNATURE = 2,
        NOT_YET_VALID = 3,
        REVOKED = 4,
        UNDETERMINED_REVOCATION_STATUS = 6,
        NAME_CHAINING = 10,
        NO_TRUST_ANCHOR = 11,
    };

    LUZO_EXCEPTION_ROOT_FORMS(LuzoCertPathValidatorException, ::luzo::security::LuzoGeneralSecurityException)
    LuzoCertPathValidatorException(const std::string& clazzName, int32_t lineNumber, const std::string& message,
                                   const ::luzo::_rt::LuzoException* cause, Reason reason) noexcept;
    // The path is cloned; when the clone cannot be made the exception holds no path.
    LuzoCertPathValidatorException(const std::string& clazzName, int32_t lineNumber, const std::string& message,
                                   const ::luzo::_rt::LuzoException* cause, const LuzoCertPath& path,
                                   int32_t index) noexcept;
    LuzoCertPathValidatorException(const std::string& clazzName, int32_t lineNumber, const std::string& message,
                                   const ::luzo::_rt::LuzoException* cause, const LuzoCertPath& path,
                                   int32_t index, Reason reason) noexcept;
    LuzoCertPathValidatorException(const LuzoCertPathValidatorException& other) noexcept;
    LuzoCertPathValidatorException& operator=(const LuzoCertPathValidatorException& other) noexcept;
    ~LuzoCertPathValidatorException() override;

    const char* what() const noexcept override { return _what("luzo::security::cert::LuzoCertPathValidatorException"); }
    LuzoCertPathValidatorException* createClone() const noexcept override { return _cloneOf(*this); }

    bool hasCertPath() const noexcept { return path_ != nullptr; }
    // LuzoIllegalStateException when no path is held.
    const LuzoCertPath& getCertPath() const;
    int32_t getIndex() const noexcept { return index_; }
    Reason getReason() const noexcept { return reason_; }

private:
    static constexpr const char* CLAZZ = "luzo::security::cert::LuzoCertPathValidatorException";

    void _storePath(const LuzoCertPath& path) noexcept;

    std::unique_ptr<LuzoCertPath> path_;
    int32_t index_ = 0;
    Reason reason_ = UNDETERMINED_REVOCATION_STATUS;
};

// The outcome of a successful path validation.
class LuzoCertPathValidatorResult {
public:
    LuzoCertPathValidatorResult() = default;
    virtual ~LuzoCertPathValidatorResult() = default;
    // A new copy owned by the caller.
    virtual LuzoCertPathValidatorResult* createClone() const = 0;

protected:
    LuzoCertPathValidatorResult(const LuzoCertPathValidatorResult&) = default;
    LuzoCertPathValidatorResult& operator=(const LuzoCertPathValidatorResult&) = default;
};

}  // namespace luzo::security::cert
