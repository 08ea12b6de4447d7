/*
 * Copies, clones and clears the rename settings on top of the common client settings. Copy
 * construction and assignment share _copyRename, and running out of memory there surfaces as
 * LuzoStdException.
 */
#include "operations/rename/point/kivn_initiator_rename_properties.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace _kiv::node {

using ::luzo::_rt::LuzoStdException;

KivnInitiatorRenameProperties::KivnInitiatorRenameProperties(const KivnInitiatorRenameProperties& other)
    : KivnInitiatorProperties(other) {
    _copyRename(other);
}

KivnInitiatorRenameProperties& KivnInitiatorRenameProperties::operator=(const KivnInitiatorRenameProperties& other) {
    // Assigning an object to itself must skip the body, since _destruct would empty the very
    // sources that are then copied.
    if (this != &other) {
        _destruct();
        KivnInitiatorProperties::operator=(other);
        _copyRename(other);
    }
    return *this;
}

KivnInitiatorRenameProperties::~KivnInitiatorRenameProperties() { _destruct(); }

void KivnInitiatorRenameProperties::_copyRename(const KivnInitiatorRenameProperties& other) {
    // A failure part way leaves the flags already copied, with the destination or the sources
    // possibly not.
    try {
        force_ = other.force_;
        interactive_ = other.interactive_;
        noOverwrite_ = other.noOverwrite_;
        destination_ = other.destination_;
        sources_ = other.sources_;
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivnInitiatorRenameProperties* KivnInitiatorRenameProperties::createClone() const {
    try {
        return new KivnInitiatorRenameProperties(*this);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivnInitiatorRenameProperties::addSource(const std::string& source) {
    try {
        sources_.add(source);
    } catch (const std::bad_alloc& e) {
        throw LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Shared by the destructor and assignment, where _copyRename then sets the flags and sources anew.
void KivnInitiatorRenameProperties::_destruct() {
    force_ = false;
    interactive_ = false;
    noOverwrite_ = false;
    _destructSources();
}

}  // namespace _kiv::node
