/*
 * Defines a tree of exceptions that can be thrown, copied, chained and printed without raising
 * another exception. The root holds the data and composes the texts; each subclass contributes its
 * type name for what() and a createClone() that copies its own class. Cloning is what lets a cause
 * outlive the handler it was caught in. Macros supply the repeated members for classes without
 * data, while the two classes with extra fields write them out so that the fields are copied as
 * well.
 */
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>

namespace luzo::_rt {

// Root of every exception raised by the class code. An exception records the raising
// class and line, its own message, the chained messages of itself and its causes, and a
// deep copy of its cause. No operation throws: a text that cannot be stored is dropped.
class LuzoException : public std::exception {
public:
    // Returned by getCause() when no cause is held.
    static const LuzoException NULL_CAUSE_;

    LuzoException() noexcept;
    // clazzName names the class that raised the exception, not the type of the exception; what()
    // prints both.
    LuzoException(const std::string& clazzName, int32_t lineNumber) noexcept;
    // The cause is cloned, so the caller keeps its object and may destroy it afterwards. Null
    // means no cause.
    LuzoException(const std::string& clazzName, int32_t lineNumber, const LuzoException* cause) noexcept;
    LuzoException(const std::string& clazzName, int32_t lineNumber, const std::string& message) noexcept;
    LuzoException(const std::string& clazzName, int32_t lineNumber, const std::string& message,
                  const LuzoException* cause) noexcept;
    // Must not throw: a copy made for a handler that catches by value would otherwise end the
    // program.
    LuzoException(const LuzoException& other) noexcept;
    // Releases the cause held so far and clones the other's; assigning an object to itself changes
    // nothing.
    LuzoException& operator=(const LuzoException& other) noexcept;

    // Frees the cause, which frees its own cause in turn, down to the end of the chain.
    ~LuzoException() override;
    // The pointer belongs to the exception: do not use it after the exception has been assigned to
    // or destroyed. The first call fills a member, so threads sharing one exception need that call
    // made before they share it.
    const char* what() const noexcept override;
    // A heap copy of the same class with its own copy of the cause; null when it cannot be made.
    virtual LuzoException* createClone() const noexcept;

    const std::string& getClazzName() const noexcept { return clazzName_; }
    int32_t getLineNumber() const noexcept { return lineNumber_; }
    // The exception's own text alone. With message "load failed" and a cause whose chain is "disk
    // full", getMessages() returns "load failed disk full" instead.
    const std::string& getMessage() const noexcept { return message_; }
    const std::string& getMessages() const noexcept { return messages_; }
    bool hasCause() const noexcept { return cause_ != nullptr; }
    // Gives a reference in either case, so a loop along the causes should stop on hasCause();
    // NULL_CAUSE_ has no cause and would return itself forever.
    const LuzoException& getCause() const noexcept { return cause_ ? *cause_ : NULL_CAUSE_; }

protected:
    // typeName is returned itself when memory runs out, so it must outlive the exception; the
    // classes here pass string literals.
    const char* _what(const char* typeName) const noexcept;
    // Replaces the message and rebuilds the chained messages, so a cause has to be stored
    // beforehand to appear in them.
    void _setMessage(const std::string& text) noexcept;
    void _addMessage(const std::string& text) noexcept;
    void _updateMessages() noexcept;
    // Not virtual: a subclass with its own fields declares its own version and calls this one from
    // it.
    void _copyInDeep(const LuzoException& other) noexcept;
    void _destruct() noexcept;

    // Clone helper for subclasses: a copy of the dynamic class, null when allocation fails.
    template <class T>
    static T* _cloneOf(const T& self) noexcept {
        // The nothrow form turns a failed allocation into null. T is the static type at the call,
        // so each class has to make the call from its own createClone().
        return new (std::nothrow) T(self);
    }

private:
    void _storeCause(const LuzoException* cause) noexcept;

    std::string clazzName_;
    int32_t lineNumber_ = 0;
    // Kept apart from messages_ so that the chain can be rebuilt when text is added.
    std::string message_;
    std::string messages_;
    // Sole owner of the clone. A unique_ptr cannot be copied, which is why the root writes its
    // copy operations by hand.
    std::unique_ptr<LuzoException> cause_;
    // Filled by the const what(); empty means the line has not been composed yet.
    mutable std::string what_;
};

// Declares the constructors every exception mirrors from the root, forwarding to Base.
#define LUZO_EXCEPTION_ROOT_FORMS(Clazz, Base)                                                    \
    Clazz() noexcept = default;                                                                  \
    Clazz(const std::string& clazzName, int32_t lineNumber) noexcept : Base(clazzName, lineNumber) {} \
    Clazz(const std::string& clazzName, int32_t lineNumber, const ::luzo::_rt::LuzoException* cause) noexcept \
        : Base(clazzName, lineNumber, cause) {}                                                  \
    Clazz(const std::string& clazzName, int32_t lineNumber, const std::string& message) noexcept \
        : Base(clazzName, lineNumber, message) {}                                                \
    Clazz(const std::string& clazzName, int32_t lineNumber, const std::string& message,         \
          const ::luzo::_rt::LuzoException* cause) noexcept                                      \
        : Base(clazzName, lineNumber, message, cause) {}

// what() with the class's type name, createClone() of the class itself, and copying.
#define LUZO_EXCEPTION_COMMON(Clazz, TypeName)                                 \
    Clazz(const Clazz&) noexcept = default;                                    \
    Clazz& operator=(const Clazz&) noexcept = default;                         \
    ~Clazz() override = default;                                               \
    const char* what() const noexcept override { return _what(TypeName); }    \
    Clazz* createClone() const noexcept override { return _cloneOf(*this); }

// True exactly when the dynamic class of the exception is Clazz itself.
#define LUZO_EXCEPTION_CLAZZ_OF(Clazz)                                          \
    static bool clazzOf(const ::luzo::_rt::LuzoException& e) noexcept {         \
        return typeid(e) == typeid(Clazz);                                      \
    }

// Common base of the argument, state and permission classes below. A handler for it does not catch
// LuzoStdException, which derives directly from the root.
class LuzoRuntimeException : public LuzoException {
public:
    LUZO_EXCEPTION_ROOT_FORMS(LuzoRuntimeException, LuzoException)
    LUZO_EXCEPTION_COMMON(LuzoRuntimeException, "luzo::_rt::LuzoRuntimeException")
};

// The code-set converter raises this for a locale that names no code set.
class LuzoIllegalArgumentException : public LuzoRuntimeException {
public:
    LUZO_EXCEPTION_ROOT_FORMS(LuzoIllegalArgumentException, LuzoRuntimeException)
    LUZO_EXCEPTION_COMMON(LuzoIllegalArgumentException, "luzo::_rt::LuzoIllegalArgumentException")
};

class LuzoIllegalStateException : public LuzoRuntimeException {
public:
    LUZO_EXCEPTION_ROOT_FORMS(LuzoIllegalStateException, LuzoRuntimeException)
    LUZO_EXCEPTION_COMMON(LuzoIllegalStateException, "luzo::_rt::LuzoIllegalStateException")
};

class LuzoNullPointerException : public LuzoRuntimeException {
public:
    LUZO_EXCEPTION_ROOT_FORMS(LuzoNullPointerException, LuzoRuntimeException)
    LUZO_EXCEPTION_COMMON(LuzoNullPointerException, "luzo::_rt::LuzoNullPointerException")
};

class LuzoNoSuchElementException : public LuzoRuntimeException {
public:
    LUZO_EXCEPTION_ROOT_FORMS(LuzoNoSuchElementException, LuzoRuntimeException)
    LUZO_EXCEPTION_COMMON(LuzoNoSuchElementException, "luzo::_rt::LuzoNoSuchElementException")
};

// Carries the size that would have been needed. The macros are not used because the constructors
// take that size right after the line number and copying must include it.
class LuzoInsufficientBufferException : public LuzoRuntimeException {
public:
    LuzoInsufficientBufferException() noexcept = default;
    LuzoInsufficientBufferException(const std::string& clazzName, int32_t lineNumber) noexcept
        : LuzoRuntimeException(clazzName, lineNumber) {}
    // No form takes a cause or message without a size, so a third argument is read as the size.
    LuzoInsufficientBufferException(const std::string& clazzName, int32_t lineNumber, uint64_t required) noexcept
        : LuzoRuntimeException(clazzName, lineNumber), required_(required) {}
    LuzoInsufficientBufferException(const std::string& clazzName, int32_t lineNumber, uint64_t required,
                                    const LuzoException* cause) noexcept
        : LuzoRuntimeException(clazzName, lineNumber, cause), required_(required) {}
    LuzoInsufficientBufferException(const std::string& clazzName, int32_t lineNumber, uint64_t required,
                                    const std::string& message) noexcept
        : LuzoRuntimeException(clazzName, lineNumber, message), required_(required) {}
    LuzoInsufficientBufferException(const std::string& clazzName, int32_t lineNumber, uint64_t required,
                                    const std::string& message, const LuzoException* cause) noexcept
        : LuzoRuntimeException(clazzName, lineNumber, message, cause), required_(required) {}
    // The base copies the texts and clones the cause; the size is added here.
    LuzoInsufficientBufferException(const LuzoInsufficientBufferException& other) noexcept
        : LuzoRuntimeException(other), required_(other.required_) {}
    LuzoInsufficientBufferException& operator=(const LuzoInsufficientBufferException& other) noexcept {
        if (this != &other) {
            // Replaces the texts and the cause through the root's assignment, leaving just the
            // size to copy.
            LuzoRuntimeException::operator=(other);
            required_ = other.required_;
        }
        return *this;
    }
    ~LuzoInsufficientBufferException() override = default;

    const char* what() const noexcept override { return _what("luzo::_rt::LuzoInsufficientBufferException"); }
    LuzoInsufficientBufferException* createClone() const noexcept override { return _cloneOf(*this); }
    virtual uint64_t getRequired() const noexcept { return required_; }

private:
    // Stays 0 when the exception was made without a size.
    uint64_t required_ = 0;
};

// clazzOf() compares exact types, so it is false for a subclass that a catch clause for this class
// would accept.
class LuzoUnsupportedOperationException : public LuzoRuntimeException {
public:
    LUZO_EXCEPTION_ROOT_FORMS(LuzoUnsupportedOperationException, LuzoRuntimeException)
    LUZO_EXCEPTION_COMMON(LuzoUnsupportedOperationException, "luzo::_rt::LuzoUnsupportedOperationException")
    LUZO_EXCEPTION_CLAZZ_OF(LuzoUnsupportedOperationException)
};

class LuzoSecurityException : public LuzoRuntimeException {
public:
    LUZO_EXCEPTION_ROOT_FORMS(LuzoSecurityException, LuzoRuntimeException)
    LUZO_EXCEPTION_COMMON(LuzoSecurityException, "luzo::_rt::LuzoSecurityException")
    LUZO_EXCEPTION_CLAZZ_OF(LuzoSecurityException)
};

// A sibling of LuzoSecurityException, not a kind of it: a handler for one does not catch the
// other.
class LuzoUnpermittedOperationException : public LuzoRuntimeException {
public:
    LUZO_EXCEPTION_ROOT_FORMS(LuzoUnpermittedOperationException, LuzoRuntimeException)
    LUZO_EXCEPTION_COMMON(LuzoUnpermittedOperationException, "luzo::_rt::LuzoUnpermittedOperationException")
    LUZO_EXCEPTION_CLAZZ_OF(LuzoUnpermittedOperationException)
};

// A failed allocation, an errno value or a signal number as an exception of the tree.
class LuzoStdException : public LuzoException {
public:
    LuzoStdException() noexcept = default;
    LuzoStdException(const std::string& clazzName, int32_t lineNumber) noexcept;
    // The cause is passed by address. An exception passed by reference selects the std::exception
    // form instead, and no cause is stored.
    LuzoStdException(const std::string& clazzName, int32_t lineNumber, const LuzoException* cause) noexcept;
    // The caught object is not recorded: its text may not be safe to keep.
    LuzoStdException(const std::string& clazzName, int32_t lineNumber, const std::exception& caught) noexcept;
    // A caught std::bad_alloc matches this form more closely than the std::exception one. Neither
    // stores a message, so both avoid composing text.
    LuzoStdException(const std::string& clazzName, int32_t lineNumber, const std::bad_alloc& caught) noexcept;
    // The message becomes the code with the system's text for it.
    LuzoStdException(const std::string& clazzName, int32_t lineNumber, int32_t errorCode) noexcept;
    // The bool selects the signal form: (name, line, 9, false) records signal 9, while (name,
    // line, 9) records error code 9.
    LuzoStdException(const std::string& clazzName, int32_t lineNumber, int32_t signum, bool stopped) noexcept;
    LuzoStdException(const std::string& clazzName, int32_t lineNumber, const std::string& message) noexcept;
    // The code text is appended to the message after a space.
    LuzoStdException(const std::string& clazzName, int32_t lineNumber, const std::string& message,
                     int32_t errorCode) noexcept;
    LuzoStdException(const std::string& clazzName, int32_t lineNumber, const std::string& message, int32_t signum,
                     bool stopped) noexcept;
    LuzoStdException(const LuzoStdException& other) noexcept;
    LuzoStdException& operator=(const LuzoStdException& other) noexcept;
    ~LuzoStdException() override = default;

    const char* what() const noexcept override { return _what("luzo::_rt::LuzoStdException"); }
    LuzoStdException* createClone() const noexcept override { return _cloneOf(*this); }

    // Tells a recorded code of 0 from no code at all, as getErrorCode() returns 0 for both.
    virtual bool hasErrorCode() const noexcept { return hasErrorCode_; }
    virtual int32_t getErrorCode() const noexcept { return errorCode_; }
    // Signal numbers start at 1, so the initial -1 reads as no signal.
    virtual bool hasSignaledSignum() const noexcept { return signaledSignum_ > 0; }
    virtual int32_t getSignaledSignum() const noexcept { return signaledSignum_; }
    virtual bool hasStoppedSignum() const noexcept { return stoppedSignum_ > 0; }
    virtual int32_t getStoppedSignum() const noexcept { return stoppedSignum_; }

    // The system's text for an errno value; empty when it cannot be read.
    static std::string toErrorMessage(int32_t code) noexcept;

protected:
    // Hides the root's method of the same name and calls it first, so an assignment in this class
    // copies both parts.
    void _copyInDeep(const LuzoStdException& other) noexcept;

private:
    // Words the signal or the error code for the message; empty when memory runs out.
    std::string _codeText() const noexcept;
    // Sets one of the two signal fields and leaves the other as it was, so a newly built exception
    // reports either a signaled or a stopped number, not both.
    void _storeSignal(int32_t signum, bool stopped) noexcept;

    // A separate flag is needed because 0, the initial errorCode_, can also be recorded on
    // purpose.
    bool hasErrorCode_ = false;
    int32_t errorCode_ = 0;
    int32_t signaledSignum_ = -1;
    int32_t stoppedSignum_ = -1;
};

}  // namespace luzo::_rt
