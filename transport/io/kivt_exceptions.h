#pragma once

#include <cstdint>
#include <string>

#include "foundation/io/io_exceptions.h"

namespace _kiv::transport::io {

// Every I/O failure of a transport connection: time-out, socket error, a stream that ends
// in the middle of a message.
class KivtIOException : public ::luzo::io::LuzoIOException {
public:
    KivtIOException() noexcept = default;
    KivtIOException(const std::string& clazzName, int32_t lineNumber) noexcept : LuzoIOException(clazzName, lineNumber) {}
    KivtIOException(const std::string& clazzName, int32_t lineNumber, const ::luzo::_rt::LuzoException* cause) noexcept
        : LuzoIOException(clazzName, lineNumber, cause) {}
    KivtIOException(const std::string& clazzName, int32_t lineNumber, const std::string& message) noexcept
        : LuzoIOException(clazzName, lineNumber, message) {}
    KivtIOException(const KivtIOException& other) noexcept = default;
    KivtIOException& operator=(const KivtIOException& other) noexcept = default;
    ~KivtIOException() override;

    const char* what() const noexcept override;
    KivtIOException* createClone() const noexcept override;
};

// A receive at a message boundary found nothing within the short receive time-out; the
// receiver simply receives again.
class KivtTimeoutException : public KivtIOException {
public:
    KivtTimeoutException() noexcept = default;
    KivtTimeoutException(const std::string& clazzName, int32_t lineNumber) noexcept
        : KivtIOException(clazzName, lineNumber) {}
    KivtTimeoutException(const std::string& clazzName, int32_t lineNumber,
                         const ::luzo::_rt::LuzoException* cause) noexcept
        : KivtIOException(clazzName, lineNumber, cause) {}
    KivtTimeoutException(const std::string& clazzName, int32_t lineNumber, const std::string& message) noexcept
        : KivtIOException(clazzName, lineNumber, message) {}
    KivtTimeoutException(const KivtTimeoutException& other) noexcept = default;
    KivtTimeoutException& operator=(const KivtTimeoutException& other) noexcept = default;
    ~KivtTimeoutException() override;

    const char* what() const noexcept override;
    KivtTimeoutException* createClone() const noexcept override;
};

}  // namespace _kiv::transport::io
