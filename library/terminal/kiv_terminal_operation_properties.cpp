/*
 * Builds, copies and guards the settings objects of operations run over a terminal. Each concrete
 * kind hands the address of its own record to the base, so common forwarders called through the
 * base reach the same record as the kind's own forwarders. Two macros write out the constructors,
 * factories and clones; the transfer and remote kinds add one clone step for the member they hold
 * beside the record. The setters written by hand keep flag pairs exclusive, drop the resuming path
 * when a parser is set and the reverse, and store nested settings as an owned copy.
 */
#include "library/terminal/kiv_terminal_operation_properties.h"

#include <new>

#include "foundation/rt/exceptions.h"

namespace kiv::terminal {

namespace lr = luzo::_rt;

// A null pointer is accepted here and shows up only when a common forwarder is first called.
KivTerminalOperationProperties::KivTerminalOperationProperties(::kiv::_prop::KivOperationProperties* ownRecord)
    : operationProps_(ownRecord) {}

// The subclass's record is already destroyed when this runs, so the link may be cleared but not
// followed.
KivTerminalOperationProperties::~KivTerminalOperationProperties() { operationProps_ = nullptr; }

// Both _operationProps() overloads call this before dereferencing, so a missing record ends in an
// exception carrying the base's CLAZZ.
void KivTerminalOperationProperties::_checkOperationProps() const {
    if (operationProps_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}

::kiv::_prop::KivOperationProperties& KivTerminalOperationProperties::_operationProps() {
    _checkOperationProps();
    return *operationProps_;
}

const ::kiv::_prop::KivOperationProperties& KivTerminalOperationProperties::_operationProps() const {
    _checkOperationProps();
    return *operationProps_;
}

void KivTerminalOperationProperties::setNoApplicationIO(bool on, uint32_t numberOfFiles, int64_t fileSize,
                                                        uint32_t timeToMeasureInSec) {
    // The two trailing false values are written on every call, so switches turned on earlier
    // directly on the record go off again.
    _operationProps().setNoApplicationIO(on, numberOfFiles, fileSize, timeToMeasureInSec, false, false);
}

// Inside these members CLAZZ is the kind's own constant, which hides the base's, so a failed
// allocation is reported under the concrete class.
#define KIV_TERMINAL_OPERATION_CONSTRUCTION(Clazz)           \
    Clazz::Clazz() : KivTerminalOperationProperties(&record_) {} \
    Clazz::~Clazz() = default;                               \
    Clazz* Clazz::createInstance() {                         \
        try {                                                \
            return new Clazz();                              \
        } catch (const std::bad_alloc& e) {                  \
            throw lr::LuzoStdException(CLAZZ, __LINE__, e);  \
        }                                                    \
    }

// The clone's link stays on the clone's own record; only the record's content is taken.
#define KIV_TERMINAL_OPERATION_CLONE(Clazz, extra)           \
    Clazz* Clazz::createClone() const {                      \
        std::unique_ptr<Clazz> clone(createInstance());      \
        try {                                                \
            clone->record_ = record_;                        \
        } catch (const std::bad_alloc& e) {                  \
            throw lr::LuzoStdException(CLAZZ, __LINE__, e);  \
        }                                                    \
        extra                                                \
        return clone.release();                              \
    }

#define KIV_TERMINAL_OPERATION_DEFINITIONS(Clazz) \
    KIV_TERMINAL_OPERATION_CONSTRUCTION(Clazz)    \
    KIV_TERMINAL_OPERATION_CLONE(Clazz, )

// These kinds hold nothing outside record_, so copying the record is the whole clone. A kind that
// gains another member needs the extra argument, or its clones lose that member.
KIV_TERMINAL_OPERATION_DEFINITIONS(KivTerminalLinkOperationProperties)
KIV_TERMINAL_OPERATION_DEFINITIONS(KivTerminalRenameOperationProperties)
KIV_TERMINAL_OPERATION_DEFINITIONS(KivTerminalRemoveOperationProperties)
KIV_TERMINAL_OPERATION_DEFINITIONS(KivTerminalMakeDirectoryOperationProperties)
KIV_TERMINAL_OPERATION_DEFINITIONS(KivTerminalListRawOperationProperties)
KIV_TERMINAL_OPERATION_DEFINITIONS(KivTerminalFindRawOperationProperties)
KIV_TERMINAL_OPERATION_DEFINITIONS(KivTerminalChangeWorkingDirectoryOperationProperties)
KIV_TERMINAL_OPERATION_DEFINITIONS(KivTerminalPrintWorkingDirectoryOperationProperties)
KIV_TERMINAL_OPERATION_DEFINITIONS(KivTerminalChangeAttributeOperationProperties)

// Transfer.

KIV_TERMINAL_OPERATION_CONSTRUCTION(KivTerminalTransferOperationProperties)
// The parser is shared, not copied: neither object owns it.
KIV_TERMINAL_OPERATION_CLONE(KivTerminalTransferOperationProperties,
                             clone->resumingOutputParser_ = resumingOutputParser_;)

void KivTerminalTransferOperationProperties::setResuming(bool resuming, const std::string& resumingInfoPath,
                                                         bool integrityCheckOnResume) {
    record_.setResuming(resuming, resumingInfoPath, integrityCheckOnResume);
    resumingOutputParser_ = nullptr;
}

void KivTerminalTransferOperationProperties::setResuming(bool resuming,
                                                         ::kiv::output::parser::KivTransferOutputParser* parser,
                                                         bool integrityCheckOnResume) {
    // The pairs (true, parser) and (false, nullptr) pass; the two mixed pairs throw before
    // anything is written.
    if (resuming != (parser != nullptr)) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    // The record goes first: if it throws, the parser pointer keeps its old value.
    record_.setResuming(resuming, std::string(), integrityCheckOnResume);
    resumingOutputParser_ = parser;
}

// Exclusive pairs: on writes the flag, then clears its partner; off writes the flag alone.

void KivTerminalLinkOperationProperties::setForce(bool on) {
    record_.setForce(on);
    if (on) {
        record_.setInteractive(false);
    }
}

void KivTerminalLinkOperationProperties::setInteractive(bool on) {
    record_.setInteractive(on);
    if (on) {
        record_.setForce(false);
    }
}

// A new link has physical on. setLogical(true) turns it off, and a later setLogical(false) does
// not bring it back, so both then read false.
void KivTerminalLinkOperationProperties::setLogical(bool on) {
    record_.setLogical(on);
    if (on) {
        record_.setPhysical(false);
    }
}

void KivTerminalLinkOperationProperties::setPhysical(bool on) {
    record_.setPhysical(on);
    if (on) {
        record_.setLogical(false);
    }
}

void KivTerminalRenameOperationProperties::setForce(bool on) {
    record_.setForce(on);
    if (on) {
        record_.setInteractive(false);
    }
}

void KivTerminalRenameOperationProperties::setInteractive(bool on) {
    record_.setInteractive(on);
    if (on) {
        record_.setForce(false);
    }
}

void KivTerminalPrintWorkingDirectoryOperationProperties::setLogical(bool on) {
    record_.setLogical(on);
    if (on) {
        record_.setPhysical(false);
    }
}

void KivTerminalPrintWorkingDirectoryOperationProperties::setPhysical(bool on) {
    record_.setPhysical(on);
    if (on) {
        record_.setLogical(false);
    }
}

// Remote operation.

KIV_TERMINAL_OPERATION_CONSTRUCTION(KivTerminalRemoteOperationOperationProperties)
KIV_TERMINAL_OPERATION_CLONE(KivTerminalRemoteOperationOperationProperties,
                             if (operationProperties_) {
                                 // The virtual createClone() keeps the concrete kind of the nested
                                 // settings.
                                 clone->operationProperties_.reset(operationProperties_->createClone());
                             })

void KivTerminalRemoteOperationOperationProperties::setOperationProperties(
    const KivTerminalOperationProperties& properties) {
    // If cloning throws, the held settings stay. Passing this object itself nests a copy of it,
    // including what it held, one level deeper.
    std::unique_ptr<KivTerminalOperationProperties> clone(properties.createClone());
    operationProperties_ = std::move(clone);
}

// The reference ends with the held object, so do not keep it across setOperationProperties().
const KivTerminalOperationProperties& KivTerminalRemoteOperationOperationProperties::getOperationProperties() const {
    if (!operationProperties_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *operationProperties_;
}

}  // namespace kiv::terminal
