#include "operations/chattr/point/kivn_initiator_change_attribute_properties.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::node {

using ::luzo::_rt::LuzoStdException;

KivnInitiatorChangeAttributeProperties::KivnInitiatorChangeAttributeProperties(
    const KivnInitiatorChangeAttributeProperties& other)
    : KivnInitiatorProperties(other) {
    _copy(other);
}

KivnInitiatorChangeAttributeProperties& KivnInitiatorChangeAttributeProperties::operator=(
    const KivnInitiatorChangeAttributeProperties& other) {
    if (this != &other) {
        KivnInitiatorProperties::operator=(other);
        _copy(other);
    }
    return *this;
}

void KivnInitiatorChangeAttributeProperties::_copy(const KivnInitiatorChangeAttributeProperties& other) {
    try {
        s_ = other.s_;
        paths_ = other.paths_;
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivnInitiatorChangeAttributeProperties* KivnInitiatorChangeAttributeProperties::createClone() const {
    try {
        return new KivnInitiatorChangeAttributeProperties(*this);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivnInitiatorChangeAttributeProperties::addPath(const std::string& path) {
    try {
        paths_.add(path);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

}  // namespace _kiv::node
