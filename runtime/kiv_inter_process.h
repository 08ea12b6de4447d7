#pragma once

#include <cstdint>
#include <string>

#include "runtime/kiv_exception.h"

namespace _kiv::ipc {

// Opaque: objects are never really handed to another process.
class KivInterProcessIOFilter;

class KivInterProcessException : public ::_kiv::_rt::KivException {
public:
    KivInterProcessException() noexcept = default;
    KivInterProcessException(const std::string& component, int32_t line) noexcept : KivException(component, line) {}
    KivInterProcessException(const std::string& component, int32_t line,
                             const ::luzo::_rt::LuzoException* cause) noexcept
        : KivException(component, line, cause) {}
    KivInterProcessException(const std::string& component, int32_t line, const std::string& message) noexcept
        : KivException(component, line, message) {}
    KivInterProcessException(const KivInterProcessException& other) noexcept = default;
    KivInterProcessException& operator=(const KivInterProcessException& other) noexcept = default;
    ~KivInterProcessException() override;

    const char* what() const noexcept override;
    KivInterProcessException* createClone() const noexcept override;
};

// Objects that could be handed to another process through an inter-process I/O filter.
class KivInterProcessSharedData {
public:
    virtual ~KivInterProcessSharedData();
    virtual void exportViaIPCIOFilter(KivInterProcessIOFilter* filter) = 0;
    virtual void importViaIPCIOFilter(KivInterProcessIOFilter* filter) = 0;
};

}  // namespace _kiv::ipc
