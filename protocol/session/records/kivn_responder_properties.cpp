#include "protocol/session/records/kivn_responder_properties.h"

#include <new>
#include <utility>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace _kiv::node {

using ::luzo::_rt::LuzoStdException;

KivnResponderProperties::KivnResponderProperties() = default;

KivnResponderProperties::KivnResponderProperties(const KivnResponderProperties& other) : KivnProperties(other) {
    _copy(other, false);
}

KivnResponderProperties& KivnResponderProperties::operator=(const KivnResponderProperties& other) {
    if (this != &other) {
        _copy(other, true);
    }
    return *this;
}

KivnResponderProperties::~KivnResponderProperties() = default;

// Every value of this class is replaced, the logs' rolling settings each from the same log of
// the source; the new state is built before it replaces the old.
void KivnResponderProperties::_copy(const KivnResponderProperties& other, bool withCommonPart) {
    try {
        Values values(other.v_);
        std::vector<std::string> keyFiles(other.authorizedKeyFiles_);
        if (withCommonPart) {
            KivnProperties::operator=(other);
        }
        v_ = values;
        authorizedKeyFiles_.swap(keyFiles);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivnResponderProperties::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivnResponderProperties::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivnResponderProperties::exportViaIPCIOFilterEx(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

KivnResponderProperties* KivnResponderProperties::createClone() const {
    try {
        return new KivnResponderProperties(*this);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivnResponderProperties::addAuthorizedKeyFile(const std::string& path) { authorizedKeyFiles_.push_back(path); }

void KivnResponderProperties::setCallbackScript(bool use, const std::string& path, const std::string& dataStorePath,
                                                bool homeIsolation, bool homeIsolationLogical, bool noSymbolicLink) {
    v_.callbackScript = CallbackScript {use, path, dataStorePath, homeIsolation, homeIsolationLogical, noSymbolicLink};
}

void KivnResponderProperties::setLocalHashedAccessManager(const std::string& url, const std::string& username,
                                                          const std::string& password) {
    v_.localHashedAccessManagerURL = url;
    v_.localHashedAccessManagerUsername = username;
    v_.localHashedAccessManagerPassword.assign(password);
}

}  // namespace _kiv::node
