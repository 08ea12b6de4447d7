/*
 * Adapts a borrowed authentication back end to the handler a serving session uses. Forwarding
 * methods reach the back end through one checked accessor, which raises LuzoIllegalStateException
 * when there is none. Two steps differ from plain forwarding: respond also clones the key the
 * client authenticated with, and getPublicKey answers from that clone without asking the back end.
 * Closing the back end is a call of its own and is not part of destruction.
 */
#include "security/kivp_server_session_client_auth_handler.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::proto::security {

// A null back end is accepted here, because the constructor only stores the pointer; the first
// forwarded call is what raises. Only an allocation failure is turned into LuzoStdException.
KivpServerSessionClientAuthHandler* KivpServerSessionClientAuthHandler::createInstance(KivpServerAuthHandler* backEnd) {
    try {
        return new KivpServerSessionClientAuthHandler(backEnd);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// The back end is neither closed nor deleted, as its owner may still serve other sessions with it.
// Only the cloned key is freed.
KivpServerSessionClientAuthHandler::~KivpServerSessionClientAuthHandler() {
    backEnd_ = nullptr;
    publicKey_.reset();
}

// The line comes from the caller's __LINE__, so the exception points at the method that was called
// and not at this helper.
KivpServerAuthHandler& KivpServerSessionClientAuthHandler::_checkServerAuthHandler(int32_t line) const {
    if (backEnd_ == nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, line);
    }
    return *backEnd_;
}

bool KivpServerSessionClientAuthHandler::open(const void* data, size_t length) {
    return _checkServerAuthHandler(__LINE__).open(data, length);
}

bool KivpServerSessionClientAuthHandler::querySchemes(bool* authenticationRequired, bool* localHashedAccessAvailable) {
    return _checkServerAuthHandler(__LINE__).querySchemes(authenticationRequired, localHashedAccessAvailable);
}

bool KivpServerSessionClientAuthHandler::queryChallenge(const char* username, void* buffer, size_t* length,
                                                        bool localHashedAccessAvailable, int* code) {
    return _checkServerAuthHandler(__LINE__).queryChallenge(username, buffer, length, localHashedAccessAvailable,
                                                            code);
}

// The key is read only after the back end's respond has returned. A rejected login leaves by
// exception before that point, so it cannot put a key into publicKey_.
void KivpServerSessionClientAuthHandler::respond(void* response, size_t length,
                                                 ::_kiv::auth::token::KivsaTokenDecryptionKeyResolver* resolver) {
    KivpServerAuthHandler& backEnd = _checkServerAuthHandler(__LINE__);
    backEnd.respond(response, length, resolver);
    if (const ::luzo::security::key::LuzoPublicKey* key = backEnd.getPublicKey()) {
        publicKey_.reset(key->createClone());
    }
}

void KivpServerSessionClientAuthHandler::setDocumentAreas(const ::_kiv::driver::KivdDocumentRoots* areas) {
    _checkServerAuthHandler(__LINE__).setDocumentAreas(areas);
}

std::string KivpServerSessionClientAuthHandler::getUsername() { return _checkServerAuthHandler(__LINE__).getUsername(); }

std::string KivpServerSessionClientAuthHandler::getUserHomeDirectory() {
    return _checkServerAuthHandler(__LINE__).getUserHomeDirectory();
}

unsigned short KivpServerSessionClientAuthHandler::queryQwtpCongestionModeFlags(unsigned short requested,
                                                                                unsigned short plus,
                                                                                unsigned short minus) {
    return _checkServerAuthHandler(__LINE__).queryQwtpCongestionModeFlags(requested, plus, minus);
}

::_kiv::driver::KivdAccessRightsToken* KivpServerSessionClientAuthHandler::getAccessRightsToken() {
    return _checkServerAuthHandler(__LINE__).getAccessRightsToken();
}

void KivpServerSessionClientAuthHandler::queryUmask(KivpPrivilegeSeparationUmask& umask) {
    _checkServerAuthHandler(__LINE__).queryUmask(umask);
}

void KivpServerSessionClientAuthHandler::queryLocalHashedAccessAuthorizations(
    std::string& hash, std::string& username,
    std::list<KivpPrivilegeSeparationLocalHashedAccessAuthz>& authorizations) {
    _checkServerAuthHandler(__LINE__).queryLocalHashedAccessAuthorizations(hash, username, authorizations);
}

// The pointer stays owned by this adaptor. A later respond that yields a key replaces the clone
// and ends the life of the earlier pointer, so a caller that needs it longer must clone it.
const ::luzo::security::key::LuzoPublicKey* KivpServerSessionClientAuthHandler::getPublicKey() {
    return publicKey_.get();
}

std::string KivpServerSessionClientAuthHandler::getAuthModuleName() {
    return _checkServerAuthHandler(__LINE__).getAuthModuleName();
}

bool KivpServerSessionClientAuthHandler::close() { return _checkServerAuthHandler(__LINE__).close(); }

}  // namespace _kiv::proto::security
