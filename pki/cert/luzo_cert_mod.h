#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crypto/security/cert/luzo_certificate.h"
#include "pki/cert/luzo_crl.h"

// Value holders kept in the lists of the selectors and the collection store parameters.
namespace luzo::security::cert::_mod {

// A general name (of a type the caller gives meaning to) in text or in DER bytes.
template <class Self>
class LuzoGeneralNameHolder {
public:
    // Text form; the bytes stay empty.
    static Self* createInstance(int32_t type, const std::string& name);
    // Byte form: null bytes raise LuzoNullPointerException, length 0 LuzoIllegalArgumentException.
    static Self* createInstance(int32_t type, const unsigned char* bytes, size_t length);

    virtual ~LuzoGeneralNameHolder() = default;

    virtual Self* createClone() const;
    virtual int32_t getType() const { return type_; }
    virtual const std::string& getNameAsString() const { return name_; }
    // The byte-output rule; the required size of a text-form name is 0.
    virtual size_t getNameAsBytes(unsigned char* buffer, size_t capacity) const;

protected:
    LuzoGeneralNameHolder() = default;
    LuzoGeneralNameHolder(const LuzoGeneralNameHolder&) = default;
    LuzoGeneralNameHolder& operator=(const LuzoGeneralNameHolder&) = default;

private:
    int32_t type_ = 0;
    std::string name_;
    std::vector<unsigned char> bytes_;
};

class LuzoPathToName : public LuzoGeneralNameHolder<LuzoPathToName> {
public:
    static constexpr const char* CLAZZ = "luzo::security::cert::_mod::LuzoPathToName";
};

class LuzoSubjectAlternativeName : public LuzoGeneralNameHolder<LuzoSubjectAlternativeName> {
public:
    static constexpr const char* CLAZZ = "luzo::security::cert::_mod::LuzoSubjectAlternativeName";
};

// The DER bytes of an issuer name.
class LuzoIssuerName {
public:
    static constexpr const char* CLAZZ = "luzo::security::cert::_mod::LuzoIssuerName";

    // Null bytes raise LuzoNullPointerException, length 0 LuzoIllegalArgumentException.
    static LuzoIssuerName* createInstance(const unsigned char* bytes, size_t length);

    LuzoIssuerName(const LuzoIssuerName&) = default;
    LuzoIssuerName& operator=(const LuzoIssuerName&) = default;
    virtual ~LuzoIssuerName() = default;

    virtual LuzoIssuerName* createClone() const;
    virtual size_t getName(unsigned char* buffer, size_t capacity) const;

private:
    LuzoIssuerName() = default;

    std::vector<unsigned char> bytes_;
};

// Exactly one certificate or one revocation list, owned.
class LuzoCertCRLContainer {
public:
    static constexpr const char* CLAZZ = "luzo::security::cert::_mod::LuzoCertCRLContainer";

    static LuzoCertCRLContainer* createInstance(const LuzoCertificate& certificate);
    static LuzoCertCRLContainer* createInstance(const LuzoCRL& crl);

    LuzoCertCRLContainer(const LuzoCertCRLContainer&) = delete;
    LuzoCertCRLContainer& operator=(const LuzoCertCRLContainer&) = delete;
    virtual ~LuzoCertCRLContainer();

    virtual LuzoCertCRLContainer* createClone() const;
    virtual bool isCertificate() const { return certificate_ != nullptr; }
    virtual bool isCRL() const { return crl_ != nullptr; }
    // LuzoIllegalStateException when the container holds the other kind.
    virtual const LuzoCertificate& getCertificate() const;
    virtual const LuzoCRL& getCRL() const;

private:
    LuzoCertCRLContainer() = default;

    std::unique_ptr<LuzoCertificate> certificate_;
    std::unique_ptr<LuzoCRL> crl_;
};

}  // namespace luzo::security::cert::_mod
