#include "protocol/session/records/kivn_unc_authentication_request.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::node {

KivnUNCAuthenticationRequest::KivnUNCAuthenticationRequest(const std::string& path, const std::string& username,
                                                           const std::string& password, uint32_t flags)
    : path_(path), username_(username), flags_(flags) {
    password_.assign(password);
}

KivnUNCAuthenticationRequest::KivnUNCAuthenticationRequest(const KivnUNCAuthenticationRequest& other) = default;

KivnUNCAuthenticationRequest& KivnUNCAuthenticationRequest::operator=(const KivnUNCAuthenticationRequest& other) {
    if (this != &other) {
        flags_ = 0;
        password_ = other.password_;
        path_ = other.path_;
        username_ = other.username_;
        flags_ = other.flags_;
    }
    return *this;
}

KivnUNCAuthenticationRequest::~KivnUNCAuthenticationRequest() {
    password_.clear();
    flags_ = 0;
}

KivnUNCAuthenticationRequest* KivnUNCAuthenticationRequest::createInstance(const std::string& path,
                                                                           const std::string& username,
                                                                           const std::string& password,
                                                                           uint32_t flags) {
    try {
        return new KivnUNCAuthenticationRequest(path, username, password, flags);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivnUNCAuthenticationRequest* KivnUNCAuthenticationRequest::createClone() const {
    try {
        return new KivnUNCAuthenticationRequest(*this);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

}  // namespace _kiv::node
