#include "testing/auth_backend/kiv_file_auth_backend.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <list>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/luzo_system.h"
#include "protocol/session/records/kivd_home_beneath.h"
#include "security/auth/kivsa_auth_exception.h"
#include "security/auth/token/kivsa_auth_token.h"
#include "security/auth/token/kivsa_encrypted_token.h"
#include "security/auth/token/kivsa_hashed_token.h"
#include "security/auth/token/kivsa_password_token.h"
#include "security/auth/token/kivsa_pka_token.h"
#include "security/kivs_key_file.h"
#include "security/kivs_utility.h"

namespace kiv_testing {

namespace tk = ::_kiv::auth::token;
using ::_kiv::auth::KivsaAuthException;

namespace {

constexpr uint8_t MODULE_LOCAL_PASSWORD = 1;
constexpr uint8_t MODULE_PUBLIC_KEY = 3;

std::vector<uint8_t> sha256(const void* data, size_t length) {
    std::vector<uint8_t> out(32);
    ::_kiv::security::KivsUtility::calculateDigest("SHA-256", data, length, out.data(), out.size());
    return out;
}

bool fromHex(const std::string& text, std::vector<uint8_t>& out) {
    if (text.size() % 2 != 0) return false;
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned value = 0;
        if (std::sscanf(text.substr(i, 2).c_str(), "%2x", &value) != 1) return false;
        out.push_back(static_cast<uint8_t>(value));
    }
    return true;
}

// The login's authorized keys, read through its home opened once (homeFd, taken over), then ".kiv"
// and the file each opened in the one before without following a link: a link there, which the
// login may put, led to keys beside the area. Each step belongs to the user or root and no one
// else may write it, as the key file finder asks of the file and the directories up to the home.
// False, with a line naming the file, when one is refused; false alone when there is none.
bool readAuthorizedKeys(const char* clazz, const std::string& home, int homeFd, unsigned uid, std::string& text) {
    const std::string kiv = home + "/.kiv";
    const std::string path = kiv + "/authorized_keys";
    struct Step {
        const std::string* path;
        int fd;
    };
    std::vector<Step> steps;
    auto closeAll = [&steps] {
        for (const Step& step : steps) ::close(step.fd);
    };
    auto refuse = [&](const std::string& which, const char* why) {
        _LUZOLogInfo(clazz, 0, __LINE__, "The authorized keys are not read: '%s' %s.", which.c_str(), why);
        closeAll();
        return false;
    };
    const int opened = homeFd;
    if (opened < 0) return false;
    steps.push_back({&home, opened});
    for (const std::string* next : {&kiv, &path}) {
        const bool last = next == &path;
        const std::string name = last ? "authorized_keys" : ".kiv";
        const int fd = ::openat(steps.back().fd, name.c_str(),
                                (last ? O_RDONLY | O_NONBLOCK : O_RDONLY | O_DIRECTORY) | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            if (errno == ELOOP || (errno == ENOTDIR && !last)) {
                return refuse(*next, "is a symbolic link, which is not followed");
            }
            closeAll();
            return false;
        }
        steps.push_back({next, fd});
    }
    for (const Step& step : steps) {
        struct stat status {};
        if (::fstat(step.fd, &status) != 0) return refuse(*step.path, "cannot be examined");
        if (status.st_uid != uid && status.st_uid != 0) return refuse(*step.path, "is owned by another user");
        if ((status.st_mode & 022) != 0) return refuse(*step.path, "is writable by group or others");
        if (step.path == &path && !S_ISREG(status.st_mode)) return refuse(*step.path, "is not a regular file");
    }
    text.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(steps.back().fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return refuse(path, "cannot be read");
        if (got == 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    closeAll();
    return true;
}

bool sameBytes(const void* a, size_t aLength, const std::vector<uint8_t>& b) {
    return a != nullptr && aLength == b.size() && CRYPTO_memcmp(a, b.data(), aLength) == 0;
}

tk::KivsaAuthToken* challengeOf(uint8_t type) {
    tk::KivsaAuthToken* token = nullptr;
    switch (type) {
        case tk::KivsaAuthToken::TYPE_PASSWORD_:
            token = new tk::KivsaPasswordToken();
            break;
        case tk::KivsaAuthToken::TYPE_HASHED_:
            token = new tk::KivsaHashedToken(tk::KivsaHashedToken::ALG_SHA256_);
            break;
        case tk::KivsaAuthToken::TYPE_ENCRYPTED_:
            token = new tk::KivsaEncryptedToken(1, 1);
            break;
        case tk::KivsaAuthToken::TYPE_PKA_:
            token = new tk::KivsaPKAToken();
            break;
        default:
            return nullptr;
    }
    token->setModule(type == tk::KivsaAuthToken::TYPE_PKA_ ? MODULE_PUBLIC_KEY : MODULE_LOCAL_PASSWORD);
    return token;
}

}  // namespace

KivFileAuthBackend::KivFileAuthBackend(const std::string& usersFile, std::vector<uint8_t> types)
    : types_(std::move(types)) {
    _load(usersFile);
}

KivFileAuthBackend::~KivFileAuthBackend() {
    for (auto& entry : users_) {
        OPENSSL_cleanse(entry.second.passwordHash.data(), entry.second.passwordHash.size());
    }
}

void KivFileAuthBackend::_load(const std::string& usersFile) {
    std::ifstream in(usersFile);
    std::string line;
    while (std::getline(in, line)) {
        const size_t first = line.find(':');
        if (first == std::string::npos || first == 0) continue;
        const size_t second = line.find(':', first + 1);
        User user;
        const std::string hash = line.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                                     : second - first - 1);
        if (!fromHex(hash, user.passwordHash) || user.passwordHash.size() != 32) continue;
        const std::string name = line.substr(0, first);
        const size_t third = second == std::string::npos ? std::string::npos : line.find(':', second + 1);
        user.home = second == std::string::npos ? ::luzo::_rt::LuzoSystem::getHomeDirectory(name.c_str())
                                                : line.substr(second + 1, third == std::string::npos
                                                                              ? std::string::npos
                                                                              : third - second - 1);
        if (third != std::string::npos) {
            user.systemUser = line.substr(third + 1);
            // A system user field left empty names nobody: the line is refused, not taken as a
            // login with the serving process's rights.
            if (user.systemUser.empty()) continue;
        }
        users_[name] = std::move(user);
    }
}

bool KivFileAuthBackend::mapsSystemUsers() const {
    for (const auto& entry : users_) {
        if (!entry.second.systemUser.empty()) return true;
    }
    return false;
}

bool KivFileAuthBackend::open(const void*, size_t) { return true; }

bool KivFileAuthBackend::querySchemes(bool* authenticationRequired, bool* localHashedAccessAvailable) {
    if (authenticationRequired) *authenticationRequired = true;
    if (localHashedAccessAvailable) *localHashedAccessAvailable = false;
    return true;
}

bool KivFileAuthBackend::queryChallenge(const char* username, void* buffer, size_t* length, bool, int* code) {
    if (code) *code = 0;
    if (length == nullptr) return false;
    // Unknown users get the same challenge: the answer is refused later, alike.
    challengedUser_ = username != nullptr ? username : "";
    digestChallenge_.reset();
    size_t used = 0;
    for (uint8_t type : types_) {
        std::unique_ptr<tk::KivsaAuthToken> token;
        if (type == tk::KivsaAuthToken::TYPE_CHRESP_) {
            auto* digest = new tk::KivsaSimpleKindDigestToken(true);
            digest->setModule(MODULE_LOCAL_PASSWORD);
            token.reset(digest);
            digestChallenge_.reset(digest->createClone());
        } else {
            token.reset(challengeOf(type));
        }
        if (!token) return false;
        size_t n = *length - used;
        int error = 0;
        if (!token->queryChallenge(static_cast<uint8_t*>(buffer) + used, &n, &error)) return false;
        used += n;
    }
    *length = used;
    return true;
}

bool KivFileAuthBackend::_verifyPassword(const char* password, const User& user) const {
    if (password == nullptr) return false;
    std::string text(password);
    const std::vector<uint8_t> digest = sha256(text.data(), text.size());
    OPENSSL_cleanse(text.data(), text.size());
    return sameBytes(digest.data(), digest.size(), user.passwordHash);
}

bool KivFileAuthBackend::_verifyPublicKey(tk::KivsaAuthToken& token, const User& user) {
    auto& pka = dynamic_cast<tk::KivsaPKAToken&>(token);
    // The home is reached beneath the serving side's areas: one named in an area but leading out
    // of it (a link the login may put at its name) holds no keys for it, whatever lies there.
    bool ledOut = false;
    const int homeFd = ::_kiv::driver::kivdOpenHomeBeneath(areas_, user.home, ledOut);
    if (ledOut) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The authorized keys are not read: the home '%s' leads out of the area.",
                     user.home.c_str());
        return false;
    }
    // The keys speak for the system user the login takes on, else for whoever owns its home.
    struct stat home {};
    struct passwd mapped {};
    const unsigned uid = !user.systemUser.empty()
                             ? (::_kiv::driver::KivdAccessRightsToken::lookupPasswd(user.systemUser, &mapped)
                                    ? mapped.pw_uid
                                    : 65535)
                             : (homeFd >= 0 && ::fstat(homeFd, &home) == 0 ? home.st_uid : 65535);
    std::string text;
    if (!readAuthorizedKeys(CLAZZ, user.home, homeFd, uid, text)) {
        return false;
    }
    std::unique_ptr<::_kiv::security::KivsKeyFile> file(
        ::_kiv::security::KivsKeyFile::createByLoadRaw(text, user.home + "/.kiv/authorized_keys"));
    while (file->hasNextKey()) {
        std::unique_ptr<::luzo::security::key::LuzoKey> key;
        try {
            key.reset(file->createNextKey());
        } catch (const ::luzo::_rt::LuzoException&) {
            continue;
        }
        auto* publicKey = dynamic_cast<::luzo::security::key::LuzoPublicKey*>(key.get());
        if (publicKey == nullptr) continue;
        // Each check runs on a fresh copy: a token sets its verifier up once.
        std::unique_ptr<tk::KivsaPKAToken> attempt(pka.createClone());
        if (attempt->verifyResponse(publicKey)) {
            publicKey_.reset(publicKey->createClone());
            return true;
        }
    }
    return false;
}

bool KivFileAuthBackend::_verify(tk::KivsaAuthToken& token, const User& user,
                                 tk::KivsaTokenDecryptionKeyResolver* resolver) {
    switch (token.getType()) {
        case tk::KivsaAuthToken::TYPE_PASSWORD_:
            return _verifyPassword(dynamic_cast<tk::KivsaPasswordToken&>(token).getPassword(), user);
        case tk::KivsaAuthToken::TYPE_HASHED_: {
            auto& hashed = dynamic_cast<tk::KivsaHashedToken&>(token);
            return sameBytes(hashed.getHash(), hashed.getLength(), user.passwordHash);
        }
        case tk::KivsaAuthToken::TYPE_ENCRYPTED_: {
            auto& encrypted = dynamic_cast<tk::KivsaEncryptedToken&>(token);
            encrypted.setKeyResolverToDecrypt(resolver);
            return encrypted.verifyResponse(nullptr) && _verifyPassword(encrypted.getPassword(), user);
        }
        case tk::KivsaAuthToken::TYPE_CHRESP_: {
            auto* digest = dynamic_cast<tk::KivsaSimpleKindDigestToken*>(&token);
            if (digest == nullptr || !digestChallenge_) return false;
            digest->setNonce(*digestChallenge_);
            digest->setUsername(challengedUser_);
            digest->setPasswordDigest(user.passwordHash.data(), user.passwordHash.size());
            return digest->verifyResponse(nullptr);
        }
        case tk::KivsaAuthToken::TYPE_PKA_:
            return _verifyPublicKey(token, user);
        default:
            return false;
    }
}

void KivFileAuthBackend::respond(void* response, size_t length, tk::KivsaTokenDecryptionKeyResolver* resolver) {
    authenticatedUser_.clear();
    authenticatedHome_.clear();
    moduleName_.clear();
    publicKey_.reset();
    accessRights_.reset();
    const auto found = users_.find(challengedUser_);
    const uint8_t* at = static_cast<const uint8_t*>(response);
    size_t remaining = response != nullptr ? length : 0;
    while (found != users_.end() && remaining > 0) {
        size_t taken = 0;
        std::unique_ptr<tk::KivsaAuthToken> token(tk::KivsaAuthToken::createByLoad(at, remaining, &taken));
        if (taken == 0 || taken > remaining) break;
        at += taken;
        remaining -= taken;
        bool verified = false;
        try {
            verified = _verify(*token, found->second, resolver);
        } catch (const ::luzo::_rt::LuzoException&) {
            verified = false;
        }
        if (verified) {
            // A system user that is not there fails the login rather than leave it the serving
            // process's rights.
            if (!found->second.systemUser.empty()) {
                accessRights_.reset(_accessRightsOf(found->second.systemUser));
                if (!accessRights_) break;
            }
            authenticatedUser_ = challengedUser_;
            authenticatedHome_ = found->second.home;
            moduleName_ = token->getTypeName();
            return;
        }
    }
    throw KivsaAuthException(CLAZZ, __LINE__, "Authentication failed.");
}

::_kiv::driver::KivdAccessRightsToken* KivFileAuthBackend::_accessRightsOf(const std::string& systemUser) {
    struct passwd record {};
    if (!::_kiv::driver::KivdAccessRightsToken::lookupPasswd(systemUser, &record)) {
        return nullptr;
    }
    // Its supplementary groups are looked up by name when the session takes the user on.
    return ::_kiv::driver::KivdAccessRightsToken::createInstance(record.pw_uid, record.pw_gid, 0, nullptr, true,
                                                                systemUser);
}

unsigned short KivFileAuthBackend::queryQwtpCongestionModeFlags(unsigned short requested, unsigned short,
                                                                unsigned short) {
    return requested;
}

void KivFileAuthBackend::queryUmask(::_kiv::proto::security::KivpPrivilegeSeparationUmask& umask) { umask.load(0022); }

void KivFileAuthBackend::queryLocalHashedAccessAuthorizations(
    std::string&, std::string&, std::list<::_kiv::proto::security::KivpPrivilegeSeparationLocalHashedAccessAuthz>&) {}

}  // namespace kiv_testing
