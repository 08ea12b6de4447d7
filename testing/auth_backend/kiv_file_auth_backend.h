#pragma once
// A serving side's authentication back end for tests, over a users file of lines
// "user:<hex SHA-256 of the password>[:home[:system user]]"; a line whose system user field is
// there but empty is refused. A login with a system user gets that
// user's access rights token, as a back end over the system's accounts gives; one without acts
// with the serving process's own rights. It offers PLAIN, HASHED, ENCRYPTED, KIND_DIGEST
// and PKA (or the types a test chooses) and accepts the first answer that verifies; public
// keys come from "%h/.kiv/authorized_keys", reached from the home without following a link, and
// a home named in the session's document area is reached beneath it.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "protocol/session/kivd_access_rights_token.h"
#include "security/auth/token/kivsa_challenge_response_token.h"
#include "security/kivp_server_session_client_auth_handler.h"

namespace kiv_testing {

class KivFileAuthBackend : public ::_kiv::proto::security::KivpServerAuthHandler {
public:
    static constexpr const char* CLAZZ = "kiv_testing::KivFileAuthBackend";

    // The token types offered, in order; PKA goes with the public key module, the others
    // with the local password module.
    explicit KivFileAuthBackend(const std::string& usersFile,
                                std::vector<uint8_t> types = {1, 2, 3, 5, 4});
    ~KivFileAuthBackend() override;

    bool open(const void* data, size_t length) override;
    bool querySchemes(bool* authenticationRequired, bool* localHashedAccessAvailable) override;
    bool queryChallenge(const char* username, void* buffer, size_t* length, bool localHashedAccessAvailable,
                        int* code) override;
    void respond(void* response, size_t length,
                 ::_kiv::auth::token::KivsaTokenDecryptionKeyResolver* resolver) override;
    std::string getUsername() override { return authenticatedUser_; }
    std::string getUserHomeDirectory() override { return authenticatedHome_; }
    unsigned short queryQwtpCongestionModeFlags(unsigned short requested, unsigned short plus,
                                                unsigned short minus) override;
    ::_kiv::driver::KivdAccessRightsToken* getAccessRightsToken() override { return accessRights_.get(); }
    void queryUmask(::_kiv::proto::security::KivpPrivilegeSeparationUmask& umask) override;
    void queryLocalHashedAccessAuthorizations(
        std::string& hash, std::string& username,
        std::list<::_kiv::proto::security::KivpPrivilegeSeparationLocalHashedAccessAuthz>& authorizations) override;
    const ::luzo::security::key::LuzoPublicKey* getPublicKey() override { return publicKey_.get(); }
    std::string getAuthModuleName() override { return moduleName_; }
    bool close() override { return true; }
    void setDocumentAreas(const ::_kiv::driver::KivdDocumentRoots* areas) override { areas_ = areas; }

    // Whether a login of the file maps to a system user.
    bool mapsSystemUsers() const;

    // Forgets the verified key, as a back end may between sessions.
    void dropPublicKey() { publicKey_.reset(); }

private:
    struct User {
        std::vector<uint8_t> passwordHash;
        std::string home;
        // Empty for a login that maps to no system user.
        std::string systemUser;
    };

    void _load(const std::string& usersFile);
    bool _verify(::_kiv::auth::token::KivsaAuthToken& token, const User& user,
                 ::_kiv::auth::token::KivsaTokenDecryptionKeyResolver* resolver);
    bool _verifyPassword(const char* password, const User& user) const;
    bool _verifyPublicKey(::_kiv::auth::token::KivsaAuthToken& token, const User& user);
    // The token of the system user, null when the password database does not know it.
    static ::_kiv::driver::KivdAccessRightsToken* _accessRightsOf(const std::string& systemUser);

    std::vector<uint8_t> types_;
    std::map<std::string, User> users_;
    std::string challengedUser_;
    std::unique_ptr<::_kiv::auth::token::KivsaSimpleKindDigestToken> digestChallenge_;
    std::string authenticatedUser_;
    std::string authenticatedHome_;
    std::string moduleName_;
    std::unique_ptr<::luzo::security::key::LuzoPublicKey> publicKey_;
    std::unique_ptr<::_kiv::driver::KivdAccessRightsToken> accessRights_;
    // The session's areas while it asks, borrowed; null for none.
    const ::_kiv::driver::KivdDocumentRoots* areas_ = nullptr;
};

}  // namespace kiv_testing
