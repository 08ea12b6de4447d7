/*
 * Turns an exception caught while reading a source file into a reason code, and tells whether the
 * failure concerns access to that file. Both functions tell driver exceptions, whose cause is
 * examined, from other exceptions, which are judged by their own type.
 */
#include "driver/transfer/kivdt_read_failure.h"

#include "driver/kivd_exception.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/rt/reasons.h"

namespace _kiv::driver::transfer {

namespace lr = ::luzo::_rt;

namespace {

bool isAccessFailure(const lr::LuzoException& failure) {
    return dynamic_cast<const lr::LuzoSecurityException*>(&failure) != nullptr ||
           dynamic_cast<const lr::LuzoUnpermittedOperationException*>(&failure) != nullptr ||
           dynamic_cast<const ::luzo::io::LuzoIOException*>(&failure) != nullptr;
}

}  // namespace

uint16_t readFailureReasonOf(const lr::LuzoException& failure) {
    if (const auto* driver = dynamic_cast<const KivdException*>(&failure)) {
        // The order decides the result: a security or permission cause wins over the driver's own
        // reason, and that reason, when not 0, wins over a file-not-found cause. A driver
        // exception with a nonzero reason wrapping a file-not-found therefore reports its own
        // reason.
        const lr::LuzoException& cause = failure.getCause();
        if (dynamic_cast<const lr::LuzoSecurityException*>(&cause) != nullptr) {
            return ::_kiv::reason::FILE_ACCESS_DENIED;
        }
        if (dynamic_cast<const lr::LuzoUnpermittedOperationException*>(&cause) != nullptr) {
            return ::_kiv::reason::OPERATION_NOT_PERMITTED;
        }
        if (driver->getReason() != 0) {
            return driver->getReason();
        }
        // An open that found no file comes back wrapped by the entry.
        if (dynamic_cast<const ::luzo::io::LuzoFileNotFoundException*>(&cause) != nullptr) {
            return ::_kiv::reason::FILE_NOT_FOUND;
        }
        return ::_kiv::reason::READ_ERROR;
    }
    if (dynamic_cast<const ::luzo::io::LuzoFileNotFoundException*>(&failure) != nullptr) {
        return ::_kiv::reason::FILE_NOT_FOUND;
    }
    if (dynamic_cast<const lr::LuzoSecurityException*>(&failure) != nullptr) {
        return ::_kiv::reason::FILE_ACCESS_DENIED;
    }
    if (dynamic_cast<const lr::LuzoUnpermittedOperationException*>(&failure) != nullptr) {
        return ::_kiv::reason::OPERATION_NOT_PERMITTED;
    }
    // Without a driver wrapper, an I/O exception that is not a file-not-found also ends here,
    // although isReadFailureOfTheFile accepts it.
    return ::_kiv::reason::INTERNAL_ERROR;
}

bool isReadFailureOfTheFile(const lr::LuzoException& failure) {
    if (const auto* driver = dynamic_cast<const KivdException*>(&failure)) {
        // hasCause is tested before getCause, so a driver exception without a cause gives false.
        // One thrown by another reason gives false whatever its cause.
        return !driver->isThrownByAnotherReason() && failure.hasCause() && isAccessFailure(failure.getCause());
    }
    return isAccessFailure(failure);
}

}  // namespace _kiv::driver::transfer
