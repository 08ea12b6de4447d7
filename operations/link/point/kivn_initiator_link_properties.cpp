#include "operations/link/point/kivn_initiator_link_properties.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::node {

using ::luzo::_rt::LuzoStdException;

KivnInitiatorLinkProperties::KivnInitiatorLinkProperties(const KivnInitiatorLinkProperties& other)
    : KivnInitiatorProperties(other) {
    _copyLink(other);
}

KivnInitiatorLinkProperties& KivnInitiatorLinkProperties::operator=(const KivnInitiatorLinkProperties& other) {
    if (this != &other) {
        _destruct();
        KivnInitiatorProperties::operator=(other);
        _copyLink(other);
    }
    return *this;
}

KivnInitiatorLinkProperties::~KivnInitiatorLinkProperties() { _destruct(); }

void KivnInitiatorLinkProperties::_copyLink(const KivnInitiatorLinkProperties& other) {
    try {
        force_ = other.force_;
        interactive_ = other.interactive_;
        noDereference_ = other.noDereference_;
        symbolic_ = other.symbolic_;
        logical_ = other.logical_;
        physical_ = other.physical_;
        destination_ = other.destination_;
        symlinkTargetExpandRelativeToAbsolute_ = other.symlinkTargetExpandRelativeToAbsolute_;
        symlinkTargetAcceptExpandRelativeToAbsolute_ = other.symlinkTargetAcceptExpandRelativeToAbsolute_;
        sources_ = other.sources_;
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivnInitiatorLinkProperties* KivnInitiatorLinkProperties::createClone() const {
    try {
        return new KivnInitiatorLinkProperties(*this);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivnInitiatorLinkProperties::addSource(const std::string& source) {
    try {
        sources_.add(source);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivnInitiatorLinkProperties::_destruct() {
    force_ = false;
    interactive_ = false;
    noDereference_ = false;
    symbolic_ = false;
    logical_ = false;
    physical_ = false;
    symlinkTargetExpandRelativeToAbsolute_ = false;
    symlinkTargetAcceptExpandRelativeToAbsolute_ = false;
    _destructSources();
}

}  // namespace _kiv::node
