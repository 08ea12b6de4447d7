/*
 * Builds, copies and prints the exceptions while keeping failures inside. A constructor records
 * the class and line, then clones the cause, then stores the message, and _updateMessages() joins
 * that message with the chain the cause already holds. Since causes are cloned, each exception
 * owns its chain and does not depend on the object it was built from. The printable line is
 * composed on the first what() call and kept. LuzoStdException adds the text of an error code or
 * signal through the same message methods.
 */
#include "foundation/rt/exceptions.h"

#include <cstring>
#include <utility>

#include "foundation/log/luzo_log.h"

namespace luzo::_rt {

namespace {

constexpr const char* CLAZZ = "luzo::_rt::LuzoException";

// strerror_r comes in the XSI form (int result) or the GNU form (text result).
[[maybe_unused]] const char* errorTextOf(int rc, const char* buffer) { return rc == 0 ? buffer : nullptr; }
// The GNU form may return a fixed string and leave the buffer untouched, so the returned pointer
// is what counts. Overload resolution picks the right helper from the result type of strerror_r.
[[maybe_unused]] const char* errorTextOf(const char* text, const char*) { return text; }

}  // namespace

// Must stay above the what() call below: static objects in one source file are initialized in the
// order they are defined. Its line reads "luzo::_rt::LuzoException @ :L0 : ".
const LuzoException LuzoException::NULL_CAUSE_;

namespace {
// Composed once at start-up, so threads that print the null cause only read it.
[[maybe_unused]] const char* const NULL_CAUSE_WHAT = LuzoException::NULL_CAUSE_.what();
}  // namespace

LuzoException::LuzoException() noexcept = default;

// The other root constructors with arguments delegate here. If the name cannot be stored, the line
// number is still kept.
LuzoException::LuzoException(const std::string& clazzName, int32_t lineNumber) noexcept : lineNumber_(lineNumber) {
    try {
        clazzName_ = clazzName;
    } catch (...) {
    }
}

LuzoException::LuzoException(const std::string& clazzName, int32_t lineNumber, const LuzoException* cause) noexcept
    : LuzoException(clazzName, lineNumber) {
    _storeCause(cause);
    // Without a cause there is no text to chain, as this form has no message of its own.
    if (cause_) {
        _updateMessages();
    }
}

LuzoException::LuzoException(const std::string& clazzName, int32_t lineNumber, const std::string& message) noexcept
    : LuzoException(clazzName, lineNumber) {
    _setMessage(message);
}

LuzoException::LuzoException(const std::string& clazzName, int32_t lineNumber, const std::string& message,
                             const LuzoException* cause) noexcept
    : LuzoException(clazzName, lineNumber) {
    // The cause goes first because _setMessage() composes the chained messages from it.
    _storeCause(cause);
    _setMessage(message);
}

LuzoException::LuzoException(const LuzoException& other) noexcept : std::exception(other) { _copyInDeep(other); }

LuzoException& LuzoException::operator=(const LuzoException& other) noexcept {
    // Without this test a self-assignment would release the cause in _destruct() before
    // _copyInDeep() could clone it.
    if (this != &other) {
        _destruct();
        _copyInDeep(other);
    }
    return *this;
}

LuzoException::~LuzoException() { _destruct(); }

const char* LuzoException::what() const noexcept { return _what("luzo::_rt::LuzoException"); }

// Virtual, so a cause held through a root pointer is cloned as its own class. _cloneOf() copies
// the type it is called with; a subclass without an override would be cut down to its base.
LuzoException* LuzoException::createClone() const noexcept {
    LuzoException* clone = _cloneOf(*this);
    if (clone == nullptr) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Cloning a cause of an exception was failed. ");
    }
    return clone;
}

const char* LuzoException::_what(const char* typeName) const noexcept {
    if (!what_.empty()) {
        return what_.c_str();
    }
    try {
        std::string text(typeName);
        text += " @ ";
        text += clazzName_;
        text += ":L";
        text += std::to_string(lineNumber_);
        text += " : ";
        text += message_;
        if (cause_) {
            text += " > ";
            // A virtual call, so each link prints its own type name; the recursion ends at the
            // exception that has no cause.
            text += cause_->what();
        }
        // The text is built aside and moved in when complete, so a failure halfway leaves what_
        // empty and a later call tries again.
        what_ = std::move(text);
    } catch (...) {
        // Without memory for the line the type name still says what happened.
        return typeName;
    }
    return what_.c_str();
}

void LuzoException::_setMessage(const std::string& text) noexcept {
    try {
        message_ = text;
    } catch (...) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Setting a message on an exception was failed. ");
        return;
    }
    _updateMessages();
}

// The chain is rebuilt from message_ instead of being appended to, so new text lands before the
// cause's: "a" with cause "c" reads "a c", and after adding "b" it reads "ab c".
void LuzoException::_addMessage(const std::string& text) noexcept {
    try {
        message_ += text;
    } catch (...) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Adding a message on an exception was failed. ");
        return;
    }
    _updateMessages();
}

void LuzoException::_updateMessages() noexcept {
    try {
        std::string text(message_);
        if (cause_) {
            // The space is a separator, so an exception without its own message starts directly
            // with the cause's text.
            if (!text.empty()) {
                text += ' ';
            }
            text += cause_->getMessages();
        }
        messages_ = std::move(text);
    } catch (...) {
        // The chained messages stay as they were.
    }
}

// The line number cannot fail and comes first. The texts share one try block, so the first failure
// skips the remaining ones, but the cause is still cloned.
void LuzoException::_copyInDeep(const LuzoException& other) noexcept {
    lineNumber_ = other.lineNumber_;
    try {
        clazzName_ = other.clazzName_;
        message_ = other.message_;
        messages_ = other.messages_;
        what_ = other.what_;
    } catch (...) {
        // A copy short of memory keeps what it could take.
    }
    _storeCause(other.cause_.get());
}

// Leaves the texts alone; in an assignment the copy that follows writes over them.
void LuzoException::_destruct() noexcept {
    cause_.reset();
    lineNumber_ = 0;
}

// The given cause stays with the caller. A null cause and a failed clone both end with no cause
// held.
void LuzoException::_storeCause(const LuzoException* cause) noexcept {
    cause_.reset(cause ? cause->createClone() : nullptr);
}

// LuzoStdException

LuzoStdException::LuzoStdException(const std::string& clazzName, int32_t lineNumber) noexcept
    : LuzoException(clazzName, lineNumber) {}

LuzoStdException::LuzoStdException(const std::string& clazzName, int32_t lineNumber,
                                   const LuzoException* cause) noexcept
    : LuzoException(clazzName, lineNumber, cause) {}

LuzoStdException::LuzoStdException(const std::string& clazzName, int32_t lineNumber, const std::exception&) noexcept
    : LuzoException(clazzName, lineNumber) {}

LuzoStdException::LuzoStdException(const std::string& clazzName, int32_t lineNumber, const std::bad_alloc&) noexcept
    : LuzoException(clazzName, lineNumber) {}

// The code must be in its members before the body runs, because _codeText() reads it from there.
// Code 2 on Linux gives "Error code (2, No such file or directory)".
LuzoStdException::LuzoStdException(const std::string& clazzName, int32_t lineNumber, int32_t errorCode) noexcept
    : LuzoException(clazzName, lineNumber), hasErrorCode_(true), errorCode_(errorCode) {
    _setMessage(_codeText());
}

LuzoStdException::LuzoStdException(const std::string& clazzName, int32_t lineNumber, int32_t signum,
                                   bool stopped) noexcept
    : LuzoException(clazzName, lineNumber) {
    // Stored before the text is made, since _codeText() chooses its wording by which signal field
    // is set.
    _storeSignal(signum, stopped);
    _setMessage(_codeText());
}

LuzoStdException::LuzoStdException(const std::string& clazzName, int32_t lineNumber,
                                   const std::string& message) noexcept
    : LuzoException(clazzName, lineNumber, message) {}

LuzoStdException::LuzoStdException(const std::string& clazzName, int32_t lineNumber, const std::string& message,
                                   int32_t errorCode) noexcept
    : LuzoException(clazzName, lineNumber, message), hasErrorCode_(true), errorCode_(errorCode) {
    // The result has the form "read failed Error code (5, ...)": the caller's message, a space,
    // then the code text.
    _addMessage(" ");
    _addMessage(_codeText());
}

LuzoStdException::LuzoStdException(const std::string& clazzName, int32_t lineNumber, const std::string& message,
                                   int32_t signum, bool stopped) noexcept
    : LuzoException(clazzName, lineNumber, message) {
    _storeSignal(signum, stopped);
    _addMessage(" ");
    _addMessage(_codeText());
}

// The root constructor runs the root's _copyInDeep(), which is not virtual, so the fields of this
// class are copied here.
LuzoStdException::LuzoStdException(const LuzoStdException& other) noexcept : LuzoException(other) {
    hasErrorCode_ = other.hasErrorCode_;
    errorCode_ = other.errorCode_;
    signaledSignum_ = other.signaledSignum_;
    stoppedSignum_ = other.stoppedSignum_;
}

LuzoStdException& LuzoStdException::operator=(const LuzoStdException& other) noexcept {
    if (this != &other) {
        _destruct();
        // The unqualified name finds this class's version, which copies the root part and then the
        // four fields that _destruct() does not touch.
        _copyInDeep(other);
    }
    return *this;
}

void LuzoStdException::_copyInDeep(const LuzoStdException& other) noexcept {
    LuzoException::_copyInDeep(other);
    hasErrorCode_ = other.hasErrorCode_;
    errorCode_ = other.errorCode_;
    signaledSignum_ = other.signaledSignum_;
    stoppedSignum_ = other.stoppedSignum_;
}

void LuzoStdException::_storeSignal(int32_t signum, bool stopped) noexcept {
    if (stopped) {
        stoppedSignum_ = signum;
    } else {
        signaledSignum_ = signum;
    }
}

// A signal takes precedence over an error code. During construction the virtual getters resolve to
// this class, even when a subclass object is being built.
std::string LuzoStdException::_codeText() const noexcept {
    try {
        if (hasSignaledSignum()) {
            return "Signal (" + std::to_string(getSignaledSignum()) + ")";
        }
        if (hasStoppedSignum()) {
            return "Signal (" + std::to_string(getStoppedSignum()) + ")";
        }
        std::string text = "Error code (" + std::to_string(getErrorCode());
        const std::string system = toErrorMessage(getErrorCode());
        // Without a system text the result is just the number, as in "Error code (5)".
        if (!system.empty()) {
            text += ", ";
            text += system;
        }
        text += ")";
        return text;
    } catch (...) {
        return std::string();
    }
}

std::string LuzoStdException::toErrorMessage(int32_t code) noexcept {
    char buffer[1000];
    // Makes the buffer a valid empty string even if strerror_r writes nothing to it.
    buffer[0] = '\0';
    try {
        const char* text = errorTextOf(strerror_r(code, buffer, sizeof buffer), buffer);
        return text ? std::string(text) : std::string();
    } catch (...) {
        return std::string();
    }
}

}  // namespace luzo::_rt
