#pragma once

#include <memory>
#include <string>

namespace luzo::security::cert {
class LuzoCertificate;
class LuzoCertPath;
}  // namespace luzo::security::cert

namespace _kiv::security {

// Judges a certification path for a host: PKIX against the process-wide trusted certificate,
// the end entity's dates and its name, each check relaxable by its switch.
class KivsCertPathValidator {
public:
    static constexpr const char* CLAZZ = "_kiv::security::KivsCertPathValidator";

    // A validator over a copy of the path; the caller deletes it.
    static KivsCertPathValidator* createInstance(const ::luzo::security::cert::LuzoCertPath& path);
    // A validator over a path built from the certificate upward through the process-wide
    // certificate store; the caller deletes it.
    static KivsCertPathValidator* createInstance(const ::luzo::security::cert::LuzoCertificate& certificate);

    KivsCertPathValidator(const KivsCertPathValidator&) = delete;
    KivsCertPathValidator& operator=(const KivsCertPathValidator&) = delete;
    virtual ~KivsCertPathValidator();

    virtual void setup(std::string expectedHostName, bool ignoreCertCNInvalid, bool ignoreCertDateAndTimeInvalid,
                       bool ignoreUnknownCA, bool ignoreRevocation, bool ocspRevocationEnabled);
    // Whether the end entity must be fit to serve TLS (true, the default, for a server's
    // certificate); a certificate that speaks for a client is judged without it.
    void setServerPurposeRequired(bool required) { serverPurposeRequired_ = required; }
    // True when the path is acceptable; never raises for a rejection.
    virtual bool validate() const;
    // Why the last validate() refused the path, in the certificate check's words; empty after an
    // acceptance.
    const std::string& getFailure() const { return failure_; }

protected:
    // Takes ownership of the path.
    explicit KivsCertPathValidator(::luzo::security::cert::LuzoCertPath* path);

private:
    bool _validateDateAndTime() const;
    bool _validateName() const;

    std::unique_ptr<::luzo::security::cert::LuzoCertPath> path_;
    std::unique_ptr<::luzo::security::cert::LuzoCertificate> endEntity_;
    std::string expectedHostName_;
    bool ignoreCertCNInvalid_ = false;
    bool ignoreCertDateAndTimeInvalid_ = false;
    bool ignoreUnknownCA_ = false;
    bool ignoreRevocation_ = false;
    bool ocspRevocationEnabled_ = false;
    bool serverPurposeRequired_ = true;
    mutable std::string failure_;
};

}  // namespace _kiv::security
