/*
 * Declares a family of exceptions rooted at LuzoIOException, so one handler for the root also
 * catches the three specific failures derived from it. The derived types pass the class name, line
 * and message they are given up to the root, which also holds the errno. A handler for a derived
 * type has to stand before one for LuzoIOException, or it is never reached.
 */
#pragma once

#include "foundation/rt/exceptions.h"

namespace luzo::io {

// Input/output failures; an errno value, when given, adds the system's text to the message.
class LuzoIOException : public ::luzo::_rt::LuzoException {
public:
    // Has to supply the forms without an errno, since the subclasses below call the two- and
    // three-argument ones and default construction.
    LUZO_EXCEPTION_ROOT_FORMS(LuzoIOException, ::luzo::_rt::LuzoException)
    LuzoIOException(const std::string& clazzName, int32_t lineNumber, const std::string& message,
                    int32_t errnum) noexcept;
    LuzoIOException(const LuzoIOException& other) noexcept;
    LuzoIOException& operator=(const LuzoIOException& other) noexcept;
    ~LuzoIOException() override = default;

    const char* what() const noexcept override { return _what("luzo::io::LuzoIOException"); }
    // Here *this has the static type LuzoIOException, so a subclass needs its own override to be
    // cloned as itself.
    LuzoIOException* createClone() const noexcept override { return _cloneOf(*this); }
    LUZO_EXCEPTION_CLAZZ_OF(LuzoIOException)

    int32_t getErrno() const noexcept { return errno_; }

protected:
    void _copyInDeep(const LuzoIOException& other) noexcept;

private:
    // 0 means that no errno was given.
    int32_t errno_ = 0;
};

class LuzoFileNotFoundException : public LuzoIOException {
public:
    LuzoFileNotFoundException() noexcept = default;
    LuzoFileNotFoundException(const std::string& clazzName, int32_t lineNumber) noexcept
        : LuzoIOException(clazzName, lineNumber) {}
    LuzoFileNotFoundException(const std::string& clazzName, int32_t lineNumber, const std::string& message) noexcept
        : LuzoIOException(clazzName, lineNumber, message) {}
    // LuzoDirectoryHandle raises this form for ENOENT, so getErrno() still tells the cause after
    // the type has been caught as LuzoIOException.
    LuzoFileNotFoundException(const std::string& clazzName, int32_t lineNumber, const std::string& message,
                              int32_t errnum) noexcept
        : LuzoIOException(clazzName, lineNumber, message, errnum) {}
    LUZO_EXCEPTION_COMMON(LuzoFileNotFoundException, "luzo::io::LuzoFileNotFoundException")
    LUZO_EXCEPTION_CLAZZ_OF(LuzoFileNotFoundException)
};

// None of the constructors written out here takes an errno, so through them getErrno() stays 0.
class LuzoClosedChannelException : public LuzoIOException {
public:
    LuzoClosedChannelException() noexcept = default;
    LuzoClosedChannelException(const std::string& clazzName, int32_t lineNumber) noexcept
        : LuzoIOException(clazzName, lineNumber) {}
    LuzoClosedChannelException(const std::string& clazzName, int32_t lineNumber, const std::string& message) noexcept
        : LuzoIOException(clazzName, lineNumber, message) {}
    LUZO_EXCEPTION_COMMON(LuzoClosedChannelException, "luzo::io::LuzoClosedChannelException")
    LUZO_EXCEPTION_CLAZZ_OF(LuzoClosedChannelException)
};

class LuzoFileLockInterruptionException : public LuzoIOException {
public:
    LuzoFileLockInterruptionException() noexcept = default;
    LuzoFileLockInterruptionException(const std::string& clazzName, int32_t lineNumber) noexcept
        : LuzoIOException(clazzName, lineNumber) {}
    LuzoFileLockInterruptionException(const std::string& clazzName, int32_t lineNumber,
                                      const std::string& message) noexcept
        : LuzoIOException(clazzName, lineNumber, message) {}
    LUZO_EXCEPTION_COMMON(LuzoFileLockInterruptionException, "luzo::io::LuzoFileLockInterruptionException")
    LUZO_EXCEPTION_CLAZZ_OF(LuzoFileLockInterruptionException)
};

}  // namespace luzo::io
