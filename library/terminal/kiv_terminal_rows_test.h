#pragma once

// Probes and compile-time checks shared by the tests of the terminal's settings. The rows
// themselves are the command faces' (kiv_command_face_rows_test.h).

#include "library/command/kiv_command_face_rows_test.h"
#include "library/terminal/kiv_terminal_operation_properties.h"
#include "library/terminal/kiv_terminal_properties.h"

namespace kiv_terminal_testing {

// A terminal settings class with its record in reach.
template <class C>
class RecordProbe : public C {
public:
    auto& record() {
        if constexpr (requires { this->hostProps_; }) {
            return this->hostProps_;
        } else if constexpr (requires { this->sessionProps_; }) {
            return this->sessionProps_;
        } else {
            return this->record_;
        }
    }
    ::kiv::_prop::KivOperationProperties& operation()
        requires std::is_base_of_v<::kiv::terminal::KivTerminalOperationProperties, C>
    {
        return this->_operationProps();
    }
};

}  // namespace kiv_terminal_testing

// True when `Clazz` has no member of that name (none at all, not merely another overload).
#define KIV_TERMINAL_LACKS(Clazz, name) \
    (![]<class T>(T*) { return requires { &T::name; } || requires(T& t) { t.name; }; }(static_cast<Clazz*>(nullptr)))
