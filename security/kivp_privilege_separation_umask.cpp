/*
 * Holds a creation mask as three parts, each a value paired with a flag that says whether it is
 * set. Loading one mask sets the common part alone, while loading two splits them into shared bits
 * and the bits peculiar to files or directories. The getters throw for an unset part, so callers
 * test the flags first. The object stays within its process: both transfer methods log and throw.
 */
#include "security/kivp_privilege_separation_umask.h"

#include <cstdio>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"

namespace _kiv::proto::security {

KivpPrivilegeSeparationUmask::~KivpPrivilegeSeparationUmask() = default;

KivpPrivilegeSeparationUmask& KivpPrivilegeSeparationUmask::operator=(
    const KivpPrivilegeSeparationUmask& other) noexcept {
    if (this != &other) {
        _copyInDeep(other);
    }
    return *this;
}

void KivpPrivilegeSeparationUmask::_copyInDeep(const KivpPrivilegeSeparationUmask& other) noexcept {
    hasUmask_ = other.hasUmask_;
    umask_ = other.umask_;
    hasFileUmask_ = other.hasFileUmask_;
    fileUmask_ = other.fileUmask_;
    hasDirectoryUmask_ = other.hasDirectoryUmask_;
    directoryUmask_ = other.directoryUmask_;
}

void KivpPrivilegeSeparationUmask::clear() noexcept { *this = KivpPrivilegeSeparationUmask(); }

void KivpPrivilegeSeparationUmask::load(uint16_t umask) noexcept {
    // Clearing first drops file and directory parts left by an earlier two-mask load, which would
    // otherwise still count as set.
    clear();
    hasUmask_ = true;
    umask_ = umask;
}

void KivpPrivilegeSeparationUmask::load(uint16_t fileMask, uint16_t directoryMask) noexcept {
    hasUmask_ = true;
    // For files 0027 and directories 0072 the common part is 0022, the file part 0005 and the
    // directory part 0050. All six fields are written, so no clear is needed. OR-ing the common
    // part with a specific one gives back the mask passed in.
    umask_ = static_cast<uint16_t>(fileMask & directoryMask);
    hasFileUmask_ = true;
    fileUmask_ = static_cast<uint16_t>(fileMask & ~directoryMask);
    hasDirectoryUmask_ = true;
    directoryUmask_ = static_cast<uint16_t>(directoryMask & ~fileMask);
}

uint16_t KivpPrivilegeSeparationUmask::getUmask() const {
    if (!hasUmask_) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return umask_;
}

uint16_t KivpPrivilegeSeparationUmask::getFileUmask() const {
    if (!hasFileUmask_) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return fileUmask_;
}

uint16_t KivpPrivilegeSeparationUmask::getDirectoryUmask() const {
    if (!hasDirectoryUmask_) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return directoryUmask_;
}

std::string KivpPrivilegeSeparationUmask::toString() const {
    char text[64];
    // Masks print in octal, and an unset part shows as 0:0000. Even three six-digit values need 32
    // characters, so the buffer holds any result.
    std::snprintf(text, sizeof(text), "%d:%04o, f=%d:%04o, d=%d:%04o", hasUmask_ ? 1 : 0, unsigned {umask_},
                  hasFileUmask_ ? 1 : 0, unsigned {fileUmask_}, hasDirectoryUmask_ ? 1 : 0,
                  unsigned {directoryUmask_});
    return std::string("ps_umask[") + text + "]";
}

void KivpPrivilegeSeparationUmask::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivpPrivilegeSeparationUmask::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

}  // namespace _kiv::proto::security
