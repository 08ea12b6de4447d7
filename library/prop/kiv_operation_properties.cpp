/*
 * Gives the operation records their copying, cloning and hand-written setters, around the
 * accessors that the property tables declare. Copying a concrete record takes two steps: the
 * shared base part first, then the `_copyInDeep` of the record's own class, which is not virtual.
 * `createClone` runs through the copy constructor, so a member that `_copyInDeep` misses is lost
 * in copies, assignments and clones alike. Objects held by pointer are duplicated rather than
 * shared, and the duplicate is finished before the old object is released.
 */
#include "library/prop/kiv_operation_properties.h"

#include <new>

#include "foundation/rt/exceptions.h"
#include "runtime/util/kivu_unix_mode_modifier.h"

namespace kiv::_prop {

namespace lr = luzo::_rt;

// Operation record.

KivOperationProperties::KivOperationProperties() = default;

// Members start from their defaults and are then overwritten. A defaulted copy constructor would
// be deleted here, because `runUntil_` is a `unique_ptr`.
KivOperationProperties::KivOperationProperties(const KivOperationProperties& other) { _copyInDeep(other); }

// Each concrete record's assignment calls this one explicitly before it copies its own members;
// without that call the shared settings would keep their old values.
KivOperationProperties& KivOperationProperties::operator=(const KivOperationProperties& other) {
    if (this != &other) {
        _copyInDeep(other);
    }
    return *this;
}

KivOperationProperties::~KivOperationProperties() = default;

void KivOperationProperties::_copyInDeep(const KivOperationProperties& other) {
    // Built in a local first, so a failed allocation throws before any member has changed. If the
    // source has no time, the local stays null and the final move clears a time this record held
    // before.
    std::unique_ptr<std::tm> runUntil;
    if (other.runUntil_) {
        try {
            runUntil = std::make_unique<std::tm>(*other.runUntil_);
        } catch (const std::bad_alloc& e) {
            throw lr::LuzoStdException(CLAZZ, __LINE__, e);
        }
    }
    // Covers just the members that have a table row. `runUntil_` appears there only through its
    // two METHOD rows, so it has to be moved over by hand afterwards.
    KIV_PROP_COPY_MEMBERS(KIV_OPERATION_PROPERTIES_TABLE)
    runUntil_ = std::move(runUntil);
}

// Stores its eleven arguments as one group and checks none of them; with `use` false the other ten
// are still overwritten. `atomicLikeSavingOverwriteTemporaryFile_` is not part of the group and
// keeps its value, since it has a setter of its own.
void KivOperationProperties::setAtomicLikeSaving(bool use, bool exchangeParameters, const std::string& prefix,
                                                 const std::string& suffix, uint16_t randomPrefixLength,
                                                 uint16_t randomSuffixLength, const std::string& temporaryDirectory,
                                                 const std::string& partialDirectory, int64_t threshold,
                                                 bool keepOnAbort, bool keepOnPartialDirectory) {
    useAtomicLikeSaving_ = use;
    exchangeAtomicLikeSavingParameters_ = exchangeParameters;
    atomicLikeSavingPrefix_ = prefix;
    atomicLikeSavingSuffix_ = suffix;
    atomicLikeSavingRandomPrefixLength_ = randomPrefixLength;
    atomicLikeSavingRandomSuffixLength_ = randomSuffixLength;
    atomicLikeSavingTemporaryDirectory_ = temporaryDirectory;
    atomicLikeSavingPartialDirectory_ = partialDirectory;
    atomicLikeSavingThreshold_ = threshold;
    atomicLikeSavingKeepOnAbort_ = keepOnAbort;
    atomicLikeSavingKeepOnPartialDirectory_ = keepOnPartialDirectory;
}

// Replaces the six values together. Passing false for `on` does not reset the rest: they take
// whatever the same call hands over.
void KivOperationProperties::setNoApplicationIO(bool on, uint32_t numberOfFiles, int64_t fileSize,
                                                uint32_t timeToMeasureInSec, bool readingDevZero,
                                                bool readingDevZeroViaMmap) {
    noApplicationIO_ = on;
    noApplicationIONumberOfFiles_ = numberOfFiles;
    noApplicationIOFileSize_ = fileSize;
    noApplicationIOTimeToMeasureInSec_ = timeToMeasureInSec;
    noApplicationIOReadingDevZero_ = readingDevZero;
    noApplicationIOReadingDevZeroViaMmap_ = readingDevZeroViaMmap;
}

bool KivOperationProperties::queryRunUntil(std::tm* out) const {
    // False stands for two cases, no stored time and a null `out`. In both, nothing is written
    // through `out`.
    if (!runUntil_ || out == nullptr) {
        return false;
    }
    *out = *runUntil_;
    return true;
}

void KivOperationProperties::setRunUntil(const std::tm* when) {
    if (when == nullptr) {
        runUntil_.reset();
        return;
    }
    try {
        // The new copy exists before the old one is released, so a failed allocation leaves the
        // previous time in place.
        runUntil_ = std::make_unique<std::tm>(*when);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// Concrete records: construction, copies and the clone, around the record's own table.
#define KIV_PROP_DEFINE_OPERATION_RECORD(Clazz)                                               \
    Clazz::Clazz() = default;                                                                 \
    Clazz::Clazz(const Clazz& other) : KivOperationProperties(other) { _copyInDeep(other); }  \
    Clazz& Clazz::operator=(const Clazz& other) {                                             \
        if (this != &other) {                                                                 \
            KivOperationProperties::operator=(other);                                         \
            _copyInDeep(other);                                                               \
        }                                                                                     \
        return *this;                                                                         \
    }                                                                                         \
    Clazz::~Clazz() = default;                                                                \
    Clazz* Clazz::createClone() const {                                                       \
        try {                                                                                 \
            return new Clazz(*this);                                                          \
        } catch (const std::bad_alloc& e) {                                                   \
            throw lr::LuzoStdException(CLAZZ, __LINE__, e);                                   \
        }                                                                                     \
    }

// The records whose copy is exactly their table.
#define KIV_PROP_DEFINE_TABLED_OPERATION_RECORD(Clazz, TABLE) \
    KIV_PROP_DEFINE_OPERATION_RECORD(Clazz)                   \
    void Clazz::_copyInDeep([[maybe_unused]] const Clazz& other) { KIV_PROP_COPY_MEMBERS(TABLE) }

// Nine records need no copy code beyond their table. A member declared outside the table would not
// be copied by these definitions; such a record needs its own `_copyInDeep`, as the remote one
// below has.
KIV_PROP_DEFINE_TABLED_OPERATION_RECORD(KivRemoveProperties, KIV_REMOVE_PROPERTIES_TABLE)
KIV_PROP_DEFINE_TABLED_OPERATION_RECORD(KivChangeWorkingDirectoryProperties,
                                        KIV_CHANGE_WORKING_DIRECTORY_PROPERTIES_TABLE)
KIV_PROP_DEFINE_TABLED_OPERATION_RECORD(KivRenameProperties, KIV_RENAME_PROPERTIES_TABLE)
KIV_PROP_DEFINE_TABLED_OPERATION_RECORD(KivListRawProperties, KIV_LIST_RAW_PROPERTIES_TABLE)
KIV_PROP_DEFINE_TABLED_OPERATION_RECORD(KivMakeDirectoryProperties, KIV_MAKE_DIRECTORY_PROPERTIES_TABLE)
KIV_PROP_DEFINE_TABLED_OPERATION_RECORD(KivFindRawProperties, KIV_FIND_RAW_PROPERTIES_TABLE)
KIV_PROP_DEFINE_TABLED_OPERATION_RECORD(KivLinkProperties, KIV_LINK_PROPERTIES_TABLE)
KIV_PROP_DEFINE_TABLED_OPERATION_RECORD(KivChangeAttributeProperties, KIV_CHANGE_ATTRIBUTE_PROPERTIES_TABLE)
KIV_PROP_DEFINE_TABLED_OPERATION_RECORD(KivPrintWorkingDirectoryProperties,
                                        KIV_PRINT_WORKING_DIRECTORY_PROPERTIES_TABLE)
KIV_PROP_DEFINE_OPERATION_RECORD(KivRemoteOperationProperties)

void KivChangeAttributeProperties::setModeModifiers(const std::string& value) {
    // Validation comes before the assignment, so text that is rejected with an exception leaves
    // the earlier modifiers unchanged.
    _kiv::util::KivuUnixModeModifierList::validate(value, false);
    modeModifiers_ = value;
}

// Remote-operation record.

void KivRemoteOperationProperties::_copyInDeep(const KivRemoteOperationProperties& other) {
    // `createClone` is virtual, so the copy keeps the concrete class of the held record, and a
    // held remote record repeats this step for what it holds. An empty source leaves `held` null,
    // which empties this record too.
    std::unique_ptr<KivOperationProperties> held;
    if (other.operationProperties_) {
        held.reset(other.operationProperties_->createClone());
    }
    operationProperties_ = std::move(held);
}

void KivRemoteOperationProperties::setOperationProperties(const KivOperationProperties& properties) {
    // Cloning before the move also allows the currently held record itself as the argument: it is
    // still alive while it is being copied.
    std::unique_ptr<KivOperationProperties> held(properties.createClone());
    operationProperties_ = std::move(held);
}

// The reference points into this record. It dangles once `setOperationProperties` or an assignment
// from another record replaces the held object.
const KivOperationProperties& KivRemoteOperationProperties::getOperationProperties() const {
    _checkOperationProps();
    return *operationProperties_;
}

// Turns a read before the first `setOperationProperties` into an exception instead of a null
// dereference.
void KivRemoteOperationProperties::_checkOperationProps() const {
    if (!operationProperties_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}

}  // namespace kiv::_prop
