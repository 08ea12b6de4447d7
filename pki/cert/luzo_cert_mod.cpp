#include "pki/cert/luzo_cert_mod.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace luzo::security::cert::_mod {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoInsufficientBufferException;
using ::luzo::_rt::LuzoNullPointerException;
using ::luzo::_rt::LuzoStdException;

namespace {

size_t copyOut(const char* clazz, int32_t line, const std::vector<unsigned char>& bytes, unsigned char* buffer,
               size_t capacity) {
    if (buffer == nullptr || capacity < bytes.size()) {
        throw LuzoInsufficientBufferException(clazz, line, bytes.size());
    }
    std::copy(bytes.begin(), bytes.end(), buffer);
    return bytes.size();
}

void checkBytes(const char* clazz, int32_t line, const unsigned char* bytes, size_t length) {
    if (bytes == nullptr) {
        throw LuzoNullPointerException(clazz, line);
    }
    if (length == 0) {
        throw LuzoIllegalArgumentException(clazz, line);
    }
}

}  // namespace

template <class Self>
Self* LuzoGeneralNameHolder<Self>::createInstance(int32_t type, const std::string& name) {
    try {
        std::unique_ptr<Self> made(new Self());
        made->type_ = type;
        made->name_ = name;
        return made.release();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(Self::CLAZZ, __LINE__, e);
    }
}

template <class Self>
Self* LuzoGeneralNameHolder<Self>::createInstance(int32_t type, const unsigned char* bytes, size_t length) {
    checkBytes(Self::CLAZZ, __LINE__, bytes, length);
    try {
        std::unique_ptr<Self> made(new Self());
        made->type_ = type;
        made->bytes_.assign(bytes, bytes + length);
        return made.release();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(Self::CLAZZ, __LINE__, e);
    }
}

template <class Self>
Self* LuzoGeneralNameHolder<Self>::createClone() const {
    try {
        return new Self(static_cast<const Self&>(*this));
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(Self::CLAZZ, __LINE__, e);
    }
}

template <class Self>
size_t LuzoGeneralNameHolder<Self>::getNameAsBytes(unsigned char* buffer, size_t capacity) const {
    return copyOut(Self::CLAZZ, __LINE__, bytes_, buffer, capacity);
}

template class LuzoGeneralNameHolder<LuzoPathToName>;
template class LuzoGeneralNameHolder<LuzoSubjectAlternativeName>;

LuzoIssuerName* LuzoIssuerName::createInstance(const unsigned char* bytes, size_t length) {
    checkBytes(CLAZZ, __LINE__, bytes, length);
    try {
        std::unique_ptr<LuzoIssuerName> made(new LuzoIssuerName());
        made->bytes_.assign(bytes, bytes + length);
        return made.release();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoIssuerName* LuzoIssuerName::createClone() const {
    try {
        return new LuzoIssuerName(*this);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

size_t LuzoIssuerName::getName(unsigned char* buffer, size_t capacity) const {
    return copyOut(CLAZZ, __LINE__, bytes_, buffer, capacity);
}

LuzoCertCRLContainer* LuzoCertCRLContainer::createInstance(const LuzoCertificate& certificate) {
    try {
        std::unique_ptr<LuzoCertCRLContainer> made(new LuzoCertCRLContainer());
        made->certificate_.reset(certificate.createClone());
        return made.release();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoCertCRLContainer* LuzoCertCRLContainer::createInstance(const LuzoCRL& crl) {
    try {
        std::unique_ptr<LuzoCertCRLContainer> made(new LuzoCertCRLContainer());
        made->crl_.reset(crl.createClone());
        return made.release();
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

LuzoCertCRLContainer::~LuzoCertCRLContainer() = default;

LuzoCertCRLContainer* LuzoCertCRLContainer::createClone() const {
    return certificate_ ? createInstance(*certificate_) : createInstance(*crl_);
}

const LuzoCertificate& LuzoCertCRLContainer::getCertificate() const {
    if (!certificate_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *certificate_;
}

const LuzoCRL& LuzoCertCRLContainer::getCRL() const {
    if (!crl_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *crl_;
}

}  // namespace luzo::security::cert::_mod
