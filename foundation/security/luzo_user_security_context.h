#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace luzo::_rt {

// The identity a serving side takes on after a client has authenticated.
class LuzoUserSecurityContext {
public:
    virtual ~LuzoUserSecurityContext() = default;

    virtual LuzoUserSecurityContext* createClone() const = 0;
    // Changes the effective group, the supplementary groups and the effective user of the whole
    // process. There is no revert: returning to the former identity is the caller's business.
    virtual void applyToProcess() const = 0;
    virtual std::string getHomeDirectory() const = 0;

    // The caller deletes what these return.
    static LuzoUserSecurityContext* createInstance(unsigned uid, unsigned gid);
    static LuzoUserSecurityContext* createInstance(unsigned uid, unsigned gid, int numberOfGroups, unsigned* groups,
                                                   bool lookUpGroups, const std::string& userName);
    // No context stands for the current process: null.
    static LuzoUserSecurityContext* createInstance();

    // Logs the effective group and the supplementary groups of the process.
    static void dumpInformation();
};

namespace _security::posix {

class LuzoPosixUserSecurityContext : public LuzoUserSecurityContext {
public:
    static constexpr int MAX_GROUPS = 1000;

    static LuzoPosixUserSecurityContext* createInstance(unsigned uid, unsigned gid);
    static LuzoPosixUserSecurityContext* createInstance(unsigned uid, unsigned gid, int numberOfGroups,
                                                        unsigned* groups, bool lookUpGroups,
                                                        const std::string& userName);

    LuzoPosixUserSecurityContext(unsigned uid, unsigned gid);
    LuzoPosixUserSecurityContext(unsigned uid, unsigned gid, int numberOfGroups, const unsigned* groups,
                                 bool lookUpGroups, const std::string& userName);
    LuzoPosixUserSecurityContext(const LuzoPosixUserSecurityContext& other) = default;
    LuzoPosixUserSecurityContext& operator=(const LuzoPosixUserSecurityContext& other) = default;
    ~LuzoPosixUserSecurityContext() override = default;

    LuzoUserSecurityContext* createClone() const override;
    // Only the effective ids change; the real and saved ids stay, so a caller with the right to
    // do so can return to its former identity. A permanent drop of privileges (setresuid and
    // setresgid with all three ids) is the caller's job after this call.
    void applyToProcess() const override;
    std::string getHomeDirectory() const override { return homeDirectory_; }

    unsigned getUID() const { return uid_; }
    unsigned getGID() const { return gid_; }
    int getNumberOfGroups() const { return numberOfGroups_; }
    bool isLookUpGroups() const { return lookUpGroups_; }
    const std::string& getUserName() const { return userName_; }

    static void dumpInformation();

private:
    static constexpr const char* CLAZZ = "luzo::_rt::_security::posix::LuzoPosixUserSecurityContext";

    void _detectHomeDirectory();
    void _applySupplementaryGroupsLookedUp() const;
    void _applySupplementaryGroupsSpecified() const;

    uint32_t uid_ = 0;
    uint32_t gid_ = 0;
    int32_t numberOfGroups_ = 0;
    gid_t groups_[MAX_GROUPS] = {};
    bool lookUpGroups_ = false;
    std::string userName_;
    std::string homeDirectory_;
};

}  // namespace _security::posix
}  // namespace luzo::_rt
