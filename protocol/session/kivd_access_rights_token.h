#pragma once

#include <pwd.h>

#include <cstdint>
#include <memory>
#include <string>

namespace luzo::_rt {
class LuzoUserSecurityContext;
}  // namespace luzo::_rt

namespace _kiv::driver {

// The user identity a serving operation acts for when the session applies a Unix user
// permission: ids, supplementary groups and the platform security context built from them.
// No token can be made while the user "nobody" cannot be looked up.
class KivdAccessRightsToken {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::KivdAccessRightsToken";

    static constexpr int32_t MAX_GROUPS_ = 1000;

    // The caller owns the token; LuzoStdException when it cannot be made.
    static KivdAccessRightsToken* createInstance(uint32_t uid, uint32_t gid);
    static KivdAccessRightsToken* createInstance(uint32_t uid, uint32_t gid, int32_t count, const uint32_t* groups,
                                                 bool lookupGroups, const std::string& username);

    // The ids of "nobody", no groups, no security context.
    KivdAccessRightsToken();
    // Groups are kept only for a count from 1 to 1000.
    KivdAccessRightsToken(uint32_t uid, uint32_t gid, int32_t count, const uint32_t* groups, bool lookupGroups,
                          const std::string& username);
    KivdAccessRightsToken(const KivdAccessRightsToken&) = delete;
    KivdAccessRightsToken& operator=(const KivdAccessRightsToken&) = delete;
    virtual ~KivdAccessRightsToken();

    uint32_t getUID() const { return uid_; }
    uint32_t getGID() const { return gid_; }
    int32_t getNumberOfGroups() const { return numberOfGroups_; }
    bool getLookupGroups() const { return lookupGroups_; }
    const std::string& getUsername() const { return username_; }
    // LuzoIllegalArgumentException outside 0 to 999.
    uint32_t getGroup(int32_t index) const;
    // LuzoIllegalStateException (and "Internal error.") when the token has none.
    ::luzo::_rt::LuzoUserSecurityContext* getUserSecurityContext() const;
    KivdAccessRightsToken* createClone() const;

    // Fills pw_uid and pw_gid from the password database; true when the user was found.
    static bool lookupPasswd(const std::string& username, struct passwd* record);
    // Fills the process-wide "nobody" record on first use; LuzoStdException (and another try on
    // the next call) when the user does not exist.
    static void ensureNobody();
    // The ids of "nobody"; ensureNobody first.
    static uint32_t getNobodyUID();
    static uint32_t getNobodyGID();

private:
    uint32_t uid_ = 0;
    uint32_t gid_ = 0;
    int32_t numberOfGroups_ = 0;
    uint32_t groups_[MAX_GROUPS_] = {};
    bool lookupGroups_ = false;
    std::string username_;
    std::unique_ptr<::luzo::_rt::LuzoUserSecurityContext> context_;
};

}  // namespace _kiv::driver
