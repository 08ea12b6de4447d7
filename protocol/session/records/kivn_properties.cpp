#include "protocol/session/records/kivn_properties.h"

#include <new>
#include <utility>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivd_document_root.h"

namespace _kiv::node {

using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoStdException;

KivnProperties::KivnProperties() = default;

KivnProperties::KivnProperties(const KivnProperties& other) : KivInterProcessSharedData(other) { _copy(other); }

KivnProperties& KivnProperties::operator=(const KivnProperties& other) {
    // Every value and list of this object is replaced, so the reset to the defaults and the copy
    // happen as one step, and a failed copy leaves the lists as they were.
    if (this != &other) {
        _copy(other);
    }
    return *this;
}

KivnProperties::~KivnProperties() = default;

void KivnProperties::load(const KivnProperties& other) {
    if (this != &other) {
        _copy(other);
    }
}

void KivnProperties::_copy(const KivnProperties& other) {
    try {
        std::vector<std::string> encodings(other.characterTransferEncodings_);
        std::vector<std::string> digests(other.digestMethods_);
        std::vector<std::string> ciphers(other.cryptMethods_);
        std::vector<std::unique_ptr<KivnDocumentRootProperty>> roots;
        roots.reserve(other.documentRoots_.size());
        for (const auto& root : other.documentRoots_) {
            if (root) {
                roots.push_back(std::make_unique<KivnDocumentRootProperty>(*root));
            }
        }
        Values values(other.v_);
        // A serving side keeps this flag in its own part; a copy of the common part answers the same.
        values.statisticsLogSystem = other.isStatisticsLogSystem();
        v_ = std::move(values);
        characterTransferEncodings_.swap(encodings);
        digestMethods_.swap(digests);
        cryptMethods_.swap(ciphers);
        documentRoots_.swap(roots);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivnProperties::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivnProperties::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivnProperties::exportViaIPCIOFilterEx(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

KivnProperties* KivnProperties::createClone() const {
    try {
        return new KivnProperties(*this);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivnProperties::addCharacterTransferEncoding(const std::string& name) {
    characterTransferEncodings_.push_back(name);
}
size_t KivnProperties::getNumberOfCharacterTransferEncodings() const { return characterTransferEncodings_.size(); }
const std::string& KivnProperties::getCharacterTransferEncoding(size_t index) const {
    return characterTransferEncodings_.at(index);
}

void KivnProperties::addDigestMethod(const std::string& name) { digestMethods_.push_back(name); }
size_t KivnProperties::getNumberOfDigestMethod() const { return digestMethods_.size(); }
const std::string& KivnProperties::getDigestMethod(size_t index) const { return digestMethods_.at(index); }

void KivnProperties::addCryptMethod(const std::string& name) { cryptMethods_.push_back(name); }
size_t KivnProperties::getNumberOfCryptMethod() const { return cryptMethods_.size(); }
const std::string& KivnProperties::getCryptMethod(size_t index) const { return cryptMethods_.at(index); }

void KivnProperties::setAtomicLikeSaving(bool use, bool exchangeParameters, const std::string& prefix,
                                         const std::string& suffix, uint16_t randomPrefixLength,
                                         uint16_t randomSuffixLength, const std::string& temporaryDirectory,
                                         const std::string& partialDirectory, int64_t threshold, bool keepOnAbort,
                                         bool keepOnPartialDirectory, bool rejectOverwriteRequest) {
    v_.atomicLikeSaving = AtomicLikeSaving {use,
                                            exchangeParameters,
                                            prefix,
                                            suffix,
                                            randomPrefixLength,
                                            randomSuffixLength,
                                            temporaryDirectory,
                                            partialDirectory,
                                            threshold,
                                            keepOnAbort,
                                            keepOnPartialDirectory,
                                            rejectOverwriteRequest};
}

void KivnProperties::addDocumentRootProperty(const std::string& name, bool reject, const std::string& path,
                                             int pathResolve, bool homeIsolation, bool read, bool write,
                                             bool overwrite, bool deletion) {
    try {
        auto root = std::make_unique<KivnDocumentRootProperty>(name, reject, path, pathResolve, homeIsolation);
        root->setAccessPermission(read, write, overwrite, deletion);
        documentRoots_.push_back(std::move(root));
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "add_docroot_prop [%s, reject=%d, %s[%s], home_iso=%d, r=%d, w=%d, o=%d, d=%d]",
                  name.c_str(), reject ? 1 : 0, path.c_str(),
                  ::_kiv::driver::KivdDocumentRoot::pathResolveToString(pathResolve).c_str(), homeIsolation ? 1 : 0,
                  read ? 1 : 0, write ? 1 : 0, overwrite ? 1 : 0, deletion ? 1 : 0);
}

size_t KivnProperties::getNumberOfDocumentRootProperties() const { return documentRoots_.size(); }

const KivnDocumentRootProperty& KivnProperties::getDocumentRootProperty(size_t index) const {
    const std::unique_ptr<KivnDocumentRootProperty>& root = documentRoots_.at(index);
    if (!root) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *root;
}

void KivnProperties::setMtMemcpy(uint32_t numThreads, int32_t waitType, uint32_t expirationInNsec) {
    v_.mtMemcpyNumThreads = numThreads;
    v_.mtMemcpyWaitType = waitType;
    v_.mtMemcpyExpirationInNsec = expirationInNsec;
}

}  // namespace _kiv::node
