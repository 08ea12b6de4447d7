#include "operations/pwd/point/kivn_initiator_print_working_directory_properties.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::node {

KivnInitiatorPrintWorkingDirectoryProperties::KivnInitiatorPrintWorkingDirectoryProperties(
    const KivnInitiatorPrintWorkingDirectoryProperties& other)
    : KivnInitiatorProperties(other), logical_(other.logical_), physical_(other.physical_) {}

KivnInitiatorPrintWorkingDirectoryProperties& KivnInitiatorPrintWorkingDirectoryProperties::operator=(
    const KivnInitiatorPrintWorkingDirectoryProperties& other) {
    if (this != &other) {
        _destruct();
        KivnInitiatorProperties::operator=(other);
        logical_ = other.logical_;
        physical_ = other.physical_;
    }
    return *this;
}

KivnInitiatorPrintWorkingDirectoryProperties::~KivnInitiatorPrintWorkingDirectoryProperties() { _destruct(); }

KivnInitiatorPrintWorkingDirectoryProperties* KivnInitiatorPrintWorkingDirectoryProperties::createClone() const {
    try {
        return new KivnInitiatorPrintWorkingDirectoryProperties(*this);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivnInitiatorPrintWorkingDirectoryProperties::_destruct() {
    logical_ = false;
    physical_ = false;
}

}  // namespace _kiv::node
