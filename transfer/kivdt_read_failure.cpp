/*
 * Sorts the exceptions raised while a source is opened or read, by dynamic type and, for I/O
 * failures, by error number. A KivdException is a wrapper, so both classifiers look at its cause
 * and not just at the wrapper. Two further checks throw LuzoSecurityException for a directory that
 * may not be searched or is not the expected one.
 */
#include "transfer/kivdt_read_failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/io/io_exceptions.h"
#include "foundation/rt/reasons.h"
#include "protocol/session/records/kivd_exception.h"

namespace _kiv::driver::transfer {

namespace lr = ::luzo::_rt;

namespace {

// Wider than permissionReasonOf: here an I/O exception counts whatever its error number. EIO is an
// access failure by this test although it has no permission reason.
bool isAccessFailure(const lr::LuzoException& failure) {
    return dynamic_cast<const lr::LuzoSecurityException*>(&failure) != nullptr ||
           dynamic_cast<const lr::LuzoUnpermittedOperationException*>(&failure) != nullptr ||
           dynamic_cast<const ::luzo::io::LuzoIOException*>(&failure) != nullptr;
}

// Access denied or not permitted, else 0.
uint16_t permissionReasonOf(const lr::LuzoException& failure) {
    if (dynamic_cast<const lr::LuzoSecurityException*>(&failure) != nullptr) {
        return ::_kiv::reason::FILE_ACCESS_DENIED;
    }
    if (dynamic_cast<const lr::LuzoUnpermittedOperationException*>(&failure) != nullptr) {
        return ::_kiv::reason::OPERATION_NOT_PERMITTED;
    }
    // An open beneath the document area fails with the call's own error number: only the reason
    // travels to the peer, so the reason has to say it.
    if (const auto* io = dynamic_cast<const ::luzo::io::LuzoIOException*>(&failure)) {
        if (io->getErrno() == EACCES) {
            return ::_kiv::reason::FILE_ACCESS_DENIED;
        }
        if (io->getErrno() == EPERM) {
            return ::_kiv::reason::OPERATION_NOT_PERMITTED;
        }
    }
    // Callers treat 0 as "no permission problem" and go on to their own fallback.
    return 0;
}

bool isNotFound(const lr::LuzoException& failure) {
    return dynamic_cast<const ::luzo::io::LuzoFileNotFoundException*>(&failure) != nullptr;
}

}  // namespace

// For a wrapper, a permission problem in the cause wins over the wrapper's own reason, which wins
// over the fallback. A wrapper with reason 0 around EACCES gives FILE_ACCESS_DENIED and around EIO
// gives READ_ERROR, while a bare EIO failure ends as INTERNAL_ERROR.
uint16_t readFailureReasonOf(const lr::LuzoException& failure) {
    if (const auto* driver = dynamic_cast<const KivdException*>(&failure)) {
        const lr::LuzoException& cause = failure.getCause();
        if (const uint16_t reason = permissionReasonOf(cause)) {
            return reason;
        }
        if (driver->getReason() != 0) {
            return driver->getReason();
        }
        // An open that found no file comes back wrapped by the entry.
        return isNotFound(cause) ? ::_kiv::reason::FILE_NOT_FOUND : ::_kiv::reason::READ_ERROR;
    }
    if (isNotFound(failure)) {
        return ::_kiv::reason::FILE_NOT_FOUND;
    }
    const uint16_t reason = permissionReasonOf(failure);
    return reason != 0 ? reason : ::_kiv::reason::INTERNAL_ERROR;
}

bool isReadFailureOfTheFile(const lr::LuzoException& failure) {
    if (const auto* driver = dynamic_cast<const KivdException*>(&failure)) {
        // hasCause is tested before getCause is used. A wrapper without a cause is not put down to
        // the file, so it does not let the transfer go on.
        return !driver->isThrownByAnotherReason() && failure.hasCause() && isAccessFailure(failure.getCause());
    }
    return isAccessFailure(failure);
}

void requireSearchable(const std::string& directory, const char* clazz, int32_t line, int opened) {
    // AT_EACCESS judges by the effective user, the one that later opens are made as, where the
    // default would take the real user.
    const int searched = opened >= 0 ? ::faccessat(opened, ".", X_OK, AT_EACCESS)
                                     : ::faccessat(AT_FDCWD, directory.c_str(), X_OK, AT_EACCESS);
    // Only a denial is reported. Another error, such as ENOENT for a directory that has gone,
    // returns normally.
    if (searched != 0 && errno == EACCES) {
        throw lr::LuzoSecurityException(clazz, line, "Searching the directory was denied (" + directory + ").");
    }
}

void requireListedIsReached(int listed, const struct stat& reached, const std::string& directory, const char* clazz,
                            int32_t line) {
    struct stat status {};
    // Device and inode together identify the directory. The status is taken from the open
    // descriptor, so a rename cannot change the answer, and a failing fstat counts as a mismatch.
    if (::fstat(listed, &status) != 0 || status.st_dev != reached.st_dev || status.st_ino != reached.st_ino) {
        throw lr::LuzoSecurityException(clazz, line,
                                        "The directory listed is not the one reached in the area (" + directory + ").");
    }
}

}  // namespace _kiv::driver::transfer
