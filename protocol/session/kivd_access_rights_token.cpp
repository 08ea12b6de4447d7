#include "protocol/session/kivd_access_rights_token.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "foundation/cutil/luzo_user.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/security/luzo_user_security_context.h"

namespace _kiv::driver {

namespace lr = ::luzo::_rt;

namespace {

struct NobodyRecord {
    std::mutex mutex;
    bool set = false;
    uint32_t uid = 0;
    uint32_t gid = 0;
};

NobodyRecord& nobody() {
    static NobodyRecord record;
    return record;
}

}  // namespace

void KivdAccessRightsToken::ensureNobody() {
    NobodyRecord& record = nobody();
    std::lock_guard<std::mutex> lock(record.mutex);
    if (record.set) {
        return;
    }
    struct passwd found {};
    if (!lookupPasswd("nobody", &found)) {
        throw lr::LuzoStdException(CLAZZ, __LINE__);
    }
    record.uid = found.pw_uid;
    record.gid = found.pw_gid;
    record.set = true;
}

uint32_t KivdAccessRightsToken::getNobodyUID() {
    ensureNobody();
    return nobody().uid;
}

uint32_t KivdAccessRightsToken::getNobodyGID() {
    ensureNobody();
    return nobody().gid;
}

bool KivdAccessRightsToken::lookupPasswd(const std::string& username, struct passwd* record) {
    if (record == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    uid_t uid = 0;
    gid_t gid = 0;
    if (Luzo_uprof_get_uid(username.c_str(), &uid, &gid) != 0) {
        return false;
    }
    record->pw_uid = uid;
    record->pw_gid = gid;
    return true;
}

KivdAccessRightsToken* KivdAccessRightsToken::createInstance(uint32_t uid, uint32_t gid) {
    return createInstance(uid, gid, 0, nullptr, false, std::string());
}

KivdAccessRightsToken* KivdAccessRightsToken::createInstance(uint32_t uid, uint32_t gid, int32_t count,
                                                             const uint32_t* groups, bool lookupGroups,
                                                             const std::string& username) {
    try {
        return new KivdAccessRightsToken(uid, gid, count, groups, lookupGroups, username);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivdAccessRightsToken::KivdAccessRightsToken() {
    ensureNobody();
    uid_ = nobody().uid;
    gid_ = nobody().gid;
}

KivdAccessRightsToken::KivdAccessRightsToken(uint32_t uid, uint32_t gid, int32_t count, const uint32_t* groups,
                                             bool lookupGroups, const std::string& username)
    : uid_(uid), gid_(gid), lookupGroups_(lookupGroups), username_(username) {
    ensureNobody();
    if (count >= 1 && count <= MAX_GROUPS_ && groups != nullptr) {
        std::copy(groups, groups + count, groups_);
        numberOfGroups_ = count;
    } else if (count > MAX_GROUPS_ && groups != nullptr) {
        // Keep the count so a login can be refused, but no groups: a cut list would grant some of them.
        numberOfGroups_ = count;
    }
    context_.reset(lr::LuzoUserSecurityContext::createInstance(
        uid_, gid_, numberOfGroups_ <= MAX_GROUPS_ ? numberOfGroups_ : 0, groups_, lookupGroups_, username_));
}

KivdAccessRightsToken::~KivdAccessRightsToken() = default;

uint32_t KivdAccessRightsToken::getGroup(int32_t index) const {
    if (index < 0 || index >= MAX_GROUPS_) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    return groups_[index];
}

lr::LuzoUserSecurityContext* KivdAccessRightsToken::getUserSecurityContext() const {
    if (context_ == nullptr) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return context_.get();
}

KivdAccessRightsToken* KivdAccessRightsToken::createClone() const {
    ensureNobody();
    try {
        std::unique_ptr<KivdAccessRightsToken> clone(new KivdAccessRightsToken());
        clone->uid_ = uid_;
        clone->gid_ = gid_;
        clone->numberOfGroups_ = numberOfGroups_;
        std::copy(groups_, groups_ + MAX_GROUPS_, clone->groups_);
        clone->lookupGroups_ = lookupGroups_;
        clone->username_ = username_;
        if (context_ != nullptr) {
            clone->context_.reset(context_->createClone());
        }
        return clone.release();
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

}  // namespace _kiv::driver
