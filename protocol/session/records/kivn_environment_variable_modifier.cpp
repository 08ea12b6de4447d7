#include "protocol/session/records/kivn_environment_variable_modifier.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::node {

KivnEnvironmentVariableModifier::KivnEnvironmentVariableModifier(uint8_t command, bool overwrite,
                                                                 const std::string& name, const std::string& value)
    : command_(command), overwrite_(overwrite), name_(name), value_(value) {}

KivnEnvironmentVariableModifier::~KivnEnvironmentVariableModifier() = default;

KivnEnvironmentVariableModifier* KivnEnvironmentVariableModifier::createInstance(uint8_t command, bool overwrite,
                                                                                 const std::string& name,
                                                                                 const std::string& value) {
    try {
        return new KivnEnvironmentVariableModifier(command, overwrite, name, value);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivnEnvironmentVariableModifier* KivnEnvironmentVariableModifier::createClone() const {
    try {
        return new KivnEnvironmentVariableModifier(*this);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

}  // namespace _kiv::node
