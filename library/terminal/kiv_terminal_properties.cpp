#include "library/terminal/kiv_terminal_properties.h"

#include <memory>
#include <new>

#include "foundation/rt/exceptions.h"

namespace kiv::terminal {

namespace lr = luzo::_rt;

// A new object with default records, then the source's records assigned into it.
#define KIV_TERMINAL_SETTINGS_DEFINITIONS(Clazz, record)    \
    Clazz::~Clazz() = default;                              \
    Clazz* Clazz::createInstance() {                        \
        try {                                               \
            return new Clazz();                             \
        } catch (const std::bad_alloc& e) {                 \
            throw lr::LuzoStdException(CLAZZ, __LINE__, e); \
        }                                                   \
    }                                                       \
    Clazz* Clazz::createClone() const {                     \
        std::unique_ptr<Clazz> clone(createInstance());     \
        try {                                               \
            clone->record = record;                         \
        } catch (const std::bad_alloc& e) {                 \
            throw lr::LuzoStdException(CLAZZ, __LINE__, e); \
        }                                                   \
        return clone.release();                             \
    }

KIV_TERMINAL_SETTINGS_DEFINITIONS(KivTerminalProperties, hostProps_)
KIV_TERMINAL_SETTINGS_DEFINITIONS(KivTerminalConnectProperties, sessionProps_)

}  // namespace kiv::terminal
