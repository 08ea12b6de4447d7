/*
 * Keeps a list of network credentials and lends them out one at a time. add() copies the strings
 * into a heap-allocated request that the list owns, and the getters read whichever request next()
 * last made current. A walk starts with resetIterator(), then alternates hasNext() and next();
 * reading before the first successful next() raises LuzoIllegalStateException.
 */
#include "security/kivp_unc_authentication_requests.h"

#include <new>

#include "foundation/rt/exceptions.h"
#include "foundation/rt/text.h"

namespace _kiv::proto::security {

KivpUNCAuthenticationRequest::KivpUNCAuthenticationRequest(const std::string& path, const std::string& userName,
                                                           const std::string& password, unsigned int flags)
    : path_(path), userName_(userName), password_(password), flags_(flags) {}

// The wipe has to happen in the body, because the string members release their storage once it
// ends. The observer then sees the password at its old length, filled with zero bytes.
KivpUNCAuthenticationRequest::~KivpUNCAuthenticationRequest() {
    ::luzo::_rt::tsclear(password_);
    if (_wipe_observer_ != nullptr) {
        _wipe_observer_(password_);
    }
    flags_ = 0;
}

KivpUNCAuthenticationRequest* KivpUNCAuthenticationRequest::createInstance(const std::string& path,
                                                                           const std::string& userName,
                                                                           const std::string& password,
                                                                           unsigned int flags) {
    try {
        return new KivpUNCAuthenticationRequest(path, userName, password, flags);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivpUNCAuthenticationRequests::~KivpUNCAuthenticationRequests() {
    current_ = nullptr;
    requests_.clear();
}

void KivpUNCAuthenticationRequests::add(const std::string& path, const std::string& userName,
                                        const std::string& password, unsigned int flags) {
    // Ownership is taken at once, so if push_back() fails the request is still destroyed and its
    // password wiped.
    std::unique_ptr<KivpUNCAuthenticationRequest> request(
        KivpUNCAuthenticationRequest::createInstance(path, userName, password, flags));
    try {
        requests_.push_back(std::move(request));
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivpUNCAuthenticationRequests::next() noexcept {
    if (!hasNext()) {
        return;
    }
    // The pointer targets the heap object, not the vector slot, so a later add() that reallocates
    // leaves it valid. resetIterator() does not clear it: until the following next() the getters
    // still return the request read last.
    current_ = requests_[cursor_++].get();
}

const KivpUNCAuthenticationRequest& KivpUNCAuthenticationRequests::_checkCurrent() const {
    if (current_ == nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *current_;
}

const std::string& KivpUNCAuthenticationRequests::getPath() const { return _checkCurrent().getPath(); }
const std::string& KivpUNCAuthenticationRequests::getUsername() const { return _checkCurrent().getUsername(); }
const std::string& KivpUNCAuthenticationRequests::getPassword() const { return _checkCurrent().getPassword(); }
unsigned int KivpUNCAuthenticationRequests::getFlags() const { return _checkCurrent().getFlags(); }

}  // namespace _kiv::proto::security
