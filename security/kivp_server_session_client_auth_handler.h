#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "crypto/security/key/luzo_key.h"
#include "security/kivp_privilege_separation_local_hashed_access_authz.h"
#include "security/kivp_privilege_separation_umask.h"
#include "security/kivp_session_client_auth_handler.h"

namespace _kiv::auth::token {
class KivsaTokenDecryptionKeyResolver;
}
namespace _kiv::driver {
class KivdAccessRightsToken;
class KivdDocumentRoots;
}

namespace _kiv::proto::security {

// The serving application's authentication back end: how a user is authenticated is the
// application's, the engine only asks. A back end serving several sessions at once guards its
// own state.
class KivpServerAuthHandler {
public:
    virtual ~KivpServerAuthHandler() = default;

    virtual bool open(const void* data, size_t length) = 0;
    virtual bool querySchemes(bool* authenticationRequired, bool* localHashedAccessAvailable) = 0;
    // buffer holds *length bytes; true with *length set to the challenge's bytes.
    virtual bool queryChallenge(const char* username, void* buffer, size_t* length, bool localHashedAccessAvailable,
                                int* code) = 0;
    // Returns when the user is authenticated; raises KivsaAuthException otherwise.
    virtual void respond(void* response, size_t length,
                         ::_kiv::auth::token::KivsaTokenDecryptionKeyResolver* resolver) = 0;
    virtual std::string getUsername() = 0;
    virtual std::string getUserHomeDirectory() = 0;
    virtual unsigned short queryQwtpCongestionModeFlags(unsigned short requested, unsigned short plus,
                                                        unsigned short minus) = 0;
    // Borrowed; null when there is none.
    virtual ::_kiv::driver::KivdAccessRightsToken* getAccessRightsToken() = 0;
    virtual void queryUmask(KivpPrivilegeSeparationUmask& umask) = 0;
    virtual void queryLocalHashedAccessAuthorizations(
        std::string& hash, std::string& username,
        std::list<KivpPrivilegeSeparationLocalHashedAccessAuthz>& authorizations) = 0;
    // The key the client authenticated with, owned by the back end; null when none.
    virtual const ::luzo::security::key::LuzoPublicKey* getPublicKey() = 0;
    virtual std::string getAuthModuleName() = 0;
    virtual bool close() = 0;
    // The serving session's document areas, told before each respond, borrowed for it: a back
    // end reading from a login's home reaches it beneath them. Null when the session has none.
    virtual void setDocumentAreas(const ::_kiv::driver::KivdDocumentRoots* areas) { (void)areas; }
};

// The serving session's view of the back end: every call goes through unchanged, and the key
// the client authenticated with is kept as a copy of its own after each respond.
class KivpServerSessionClientAuthHandler : public KivpClientAuthHandler, public KivpServerAuthHandler {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::security::KivpServerSessionClientAuthHandler";

    // The back end is borrowed and must outlive the adaptor.
    static KivpServerSessionClientAuthHandler* createInstance(KivpServerAuthHandler* backEnd);
    KivpServerSessionClientAuthHandler(const KivpServerSessionClientAuthHandler&) = delete;
    KivpServerSessionClientAuthHandler& operator=(const KivpServerSessionClientAuthHandler&) = delete;
    ~KivpServerSessionClientAuthHandler() override;

    bool open(const void* data, size_t length) override;
    bool querySchemes(bool* authenticationRequired, bool* localHashedAccessAvailable) override;
    bool queryChallenge(const char* username, void* buffer, size_t* length, bool localHashedAccessAvailable,
                        int* code) override;
    void respond(void* response, size_t length,
                 ::_kiv::auth::token::KivsaTokenDecryptionKeyResolver* resolver) override;
    std::string getUsername() override;
    std::string getUserHomeDirectory() override;
    unsigned short queryQwtpCongestionModeFlags(unsigned short requested, unsigned short plus,
                                                unsigned short minus) override;
    ::_kiv::driver::KivdAccessRightsToken* getAccessRightsToken() override;
    void queryUmask(KivpPrivilegeSeparationUmask& umask) override;
    void queryLocalHashedAccessAuthorizations(
        std::string& hash, std::string& username,
        std::list<KivpPrivilegeSeparationLocalHashedAccessAuthz>& authorizations) override;
    // The adaptor's own copy, null before a respond that produced a key.
    const ::luzo::security::key::LuzoPublicKey* getPublicKey() override;
    std::string getAuthModuleName() override;
    bool close() override;
    void setDocumentAreas(const ::_kiv::driver::KivdDocumentRoots* areas) override;

protected:
    explicit KivpServerSessionClientAuthHandler(KivpServerAuthHandler* backEnd) noexcept : backEnd_(backEnd) {}

private:
    KivpServerAuthHandler& _checkServerAuthHandler(int32_t line) const;

    KivpServerAuthHandler* backEnd_;
    std::unique_ptr<::luzo::security::key::LuzoPublicKey> publicKey_;
};

}  // namespace _kiv::proto::security
