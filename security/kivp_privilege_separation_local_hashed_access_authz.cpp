/*
 * Copies, clears and reads one access grant, so that a reused object keeps no rights, path or
 * files from the grant it held before.
 */
#include "security/kivp_privilege_separation_local_hashed_access_authz.h"

#include "foundation/rt/exceptions.h"

namespace _kiv::proto::security {

KivpPrivilegeSeparationLocalHashedAccessAuthz::~KivpPrivilegeSeparationLocalHashedAccessAuthz() {
    readable_ = false;
    writable_ = false;
    noChildDirectory_ = false;
}

KivpPrivilegeSeparationLocalHashedAccessAuthz& KivpPrivilegeSeparationLocalHashedAccessAuthz::operator=(
    const KivpPrivilegeSeparationLocalHashedAccessAuthz& other) {
    if (this != &other) {
        // The rights go off before the path is copied, because that copy can throw: the record is
        // then left granting neither read nor write.
        readable_ = false;
        writable_ = false;
        noChildDirectory_ = false;
        path_ = other.path_;
        readable_ = other.readable_;
        writable_ = other.writable_;
        noChildDirectory_ = other.noChildDirectory_;
        specificFiles_ = other.specificFiles_;
        info_ = other.info_;
    }
    return *this;
}

const std::string& KivpPrivilegeSeparationLocalHashedAccessAuthz::getSpecificFile(size_t index) const {
    // With two files, 0 and 1 pass and 2 throws; an empty list refuses every index. The returned
    // reference lasts only while the list is unchanged.
    if (index >= specificFiles_.size()) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    return specificFiles_[index];
}

void KivpPrivilegeSeparationLocalHashedAccessAuthz::clear() noexcept {
    path_.clear();
    readable_ = false;
    writable_ = false;
    noChildDirectory_ = false;
    specificFiles_.clear();
    info_.clear();
}

}  // namespace _kiv::proto::security
