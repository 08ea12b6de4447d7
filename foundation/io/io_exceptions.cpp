#include "foundation/io/io_exceptions.h"

namespace luzo::io {

LuzoIOException::LuzoIOException(const std::string& clazzName, int32_t lineNumber, const std::string& message,
                                 int32_t errnum) noexcept
    : LuzoException(clazzName, lineNumber, message) {
    if (errnum <= 0) {
        return;
    }
    const std::string text = ::luzo::_rt::LuzoStdException::toErrorMessage(errnum);
    if (!text.empty()) {
        if (!getMessage().empty()) {
            _addMessage(" ");
        }
        _addMessage(text);
    }
    errno_ = errnum;
}

LuzoIOException::LuzoIOException(const LuzoIOException& other) noexcept
    : LuzoException(other), errno_(other.errno_) {}

LuzoIOException& LuzoIOException::operator=(const LuzoIOException& other) noexcept {
    if (this != &other) {
        _destruct();
        _copyInDeep(other);
    }
    return *this;
}

void LuzoIOException::_copyInDeep(const LuzoIOException& other) noexcept {
    LuzoException::_copyInDeep(other);
    errno_ = other.errno_;
}

}  // namespace luzo::io
