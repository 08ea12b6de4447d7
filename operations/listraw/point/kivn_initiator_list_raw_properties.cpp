#include "operations/listraw/point/kivn_initiator_list_raw_properties.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::node {

using ::luzo::_rt::LuzoStdException;

KivnInitiatorListRawProperties::KivnInitiatorListRawProperties(const KivnInitiatorListRawProperties& other)
    : KivnInitiatorProperties(other) {
    _copy(other);
}

KivnInitiatorListRawProperties& KivnInitiatorListRawProperties::operator=(const KivnInitiatorListRawProperties& other) {
    if (this != &other) {
        KivnInitiatorProperties::operator=(other);
        _destructPaths();
        _copy(other);
    }
    return *this;
}

void KivnInitiatorListRawProperties::_copy(const KivnInitiatorListRawProperties& other) {
    try {
        paths_ = other.paths_;
        queryType_ = other.queryType_;
        options_ = other.options_;
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivnInitiatorListRawProperties* KivnInitiatorListRawProperties::createClone() const {
    try {
        return new KivnInitiatorListRawProperties(*this);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivnInitiatorListRawProperties::addPath(const std::string& path) {
    try {
        paths_.add(path);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

}  // namespace _kiv::node
