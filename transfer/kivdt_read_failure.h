#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "foundation/rt/exceptions.h"

namespace _kiv::driver::transfer {

// The reason a failure to open or read one source file gives that file: access denied, not
// permitted, not found, a read error, or for anything else the driver exception's own reason
// (read error when it has none) or an internal error.
uint16_t readFailureReasonOf(const ::luzo::_rt::LuzoException& failure);

// True when the failure belongs to the file alone (it could not be opened or read) and the
// transfer can go on without it; false for an abort or an internal fault.
bool isReadFailureOfTheFile(const ::luzo::_rt::LuzoException& failure);

// A directory that can be read but not searched lists its names, yet none of its entries can be
// looked at: a walk takes it as it takes one it may not read. LuzoSecurityException (raised for
// clazz at line) when the user may not search it. opened, when not -1, is the directory open:
// asked through it, the kernel walks no path again.
void requireSearchable(const std::string& directory, const char* clazz, int32_t line, int opened = -1);

// The directory open on listed is the one reached, whose status is given: a walk that followed
// no link out. LuzoSecurityException (raised for clazz at line) when another stands there, as
// when a directory on the way was swapped for a link since it was checked.
void requireListedIsReached(int listed, const struct stat& reached, const std::string& directory, const char* clazz,
                            int32_t line);

}  // namespace _kiv::driver::transfer
