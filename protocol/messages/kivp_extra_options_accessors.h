#pragma once

// The forwarding family through which the request and the response reach the option set of
// their operation extra options bundle's current entry. Each member is verb + group word +
// field and calls the option set's verb + field; the lists below name every field once.
//
// A class that expands these macros provides
//   const KivpStructOperationExtraOptionsExtensionBundle* _xo_bundle() const noexcept;
//   KivpStructOperationExtraOptionsExtensionBundle* _xo_bundle_present() noexcept;
//   KivpStructOperationExtraOptionsExtensionBundle* _xo_bundle_make();
// (the bundle or null, twice; the bundle created on first use).

#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_change_attributes_extra_options.h"
#include "protocol/messages/struct/body/kivp_struct_operation_extra_options_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_transfer_extra_options.h"

// Field lists: X(field of the message's member, field of the option set[, type]).
#define KIVP_XO_TRANSFER_FLAGS16(X)                                     \
    X(ModifiedSizeChecksumFilterFlags, ModifiedSizeChecksumFilterFlags) \
    X(ReservedFlags, ReservedFlags)                                     \
    X(StrategyFlags, StrategyFlags)                                     \
    X(FileAttributeExFlags, FileAttributeExFlags)                       \
    X(Reserved2Flags, Reserved2Flags)                                   \
    X(Reserved3Flags, Reserved3Flags)                                   \
    X(FileReadWriteControlFlags, FileReadWriteControlFlags)             \
    X(ExtraFlags, Flags)                                                \
    X(FileAttributeFlags, FileAttributeFlags)                           \
    X(AlterExcludeFlags, AlterExcludeFlags)                             \
    X(AlterDeleteFlags, AlterDeleteFlags)                               \
    X(AlterFilterFlags, AlterFilterFlags)                               \
    X(AlterOptionFlags, AlterOptionFlags)                               \
    X(FileWriteFlags, FileWriteFlags)                                   \
    X(LinkWriteFlags, LinkWriteFlags)                                   \
    X(AlterPreserveFlags, AlterPreserveFlags)

#define KIVP_XO_TRANSFER_FLAGS32(X)       \
    X(MiscOptionFlags, MiscOptionFlags)   \
    X(ExtraOptionFlags, ExtraOptionFlags) \
    X(FileIOFlags, FileIOFlags)

#define KIVP_XO_TRANSFER_VALUES(X)                  \
    X(ModifyWindow, uint32_t)                       \
    X(MinimumFileSize, uint64_t)                    \
    X(MaximumFileSize, uint64_t)                    \
    X(BwLimit, uint64_t)                            \
    X(NumberOfMaximumDeletion, uint32_t)            \
    X(NumberOfMaximumDeletionHigh, uint32_t)        \
    X(AtomicLikeSavingThreshold, uint64_t)          \
    X(AtomicLikeSavingRandomPrefixLength, uint16_t) \
    X(AtomicLikeSavingRandomSuffixLength, uint16_t) \
    X(FileIOLocalAlignment, uint32_t)               \
    X(FileIORemoteAlignment, uint32_t)              \
    X(FileIOAlignmentIOThreshold, uint64_t)         \
    X(FileIOAsyncMaxEvents, uint32_t)               \
    X(FileIOAsyncMaxGetEvents, uint32_t)            \
    X(FileIOAsyncGetEventsTimeout, uint64_t)        \
    X(FileIOPreAllocation, uint8_t)                 \
    X(FileIOPreAllocationLength, uint64_t)          \
    X(BufferSize, uint64_t)                         \
    X(ModePlus, uint32_t)                           \
    X(ModeMinus, uint32_t)                          \
    X(ModeDirectoryPlus, uint32_t)                  \
    X(ModeDirectoryMinus, uint32_t)                 \
    X(OwnerNumber, uint32_t)                        \
    X(GroupNumber, uint32_t)                        \
    X(NumberOfSources, uint32_t)

// CopyAs is a byte string too, with a setter of its own form (below).
#define KIVP_XO_TRANSFER_BYTES(X)         \
    X(FilesFrom)                          \
    X(FilesFromSourceDirectory)           \
    X(BackupDirectory)                    \
    X(BackupSuffix)                       \
    X(AtomicLikeSavingPrefix)             \
    X(AtomicLikeSavingSuffix)             \
    X(AtomicLikeSavingTemporaryDirectory) \
    X(AtomicLikeSavingPartialDirectory)   \
    X(PatternDirs)                        \
    X(OwnerName)                          \
    X(GroupName)

#define KIVP_XO_CHANGE_ATTRIBUTES_FLAGS8(X) \
    X(ModeFlags, ModeFlags)                 \
    X(OwnerFlags, OwnerFlags)

#define KIVP_XO_CHANGE_ATTRIBUTES_VALUES(X) \
    X(ModesNumberSubst, uint32_t)           \
    X(ModesNumberPlus, uint32_t)            \
    X(ModesNumberMinus, uint32_t)           \
    X(UidNumber, uint32_t)                  \
    X(GidNumber, uint32_t)

#define KIVP_XO_CHANGE_ATTRIBUTES_BYTES(X) \
    X(UidString)                           \
    X(GidString)

// One group: its option set pointer (null unless the current entry holds that kind) and the
// option set made on demand. Expanded in a private section.
#define KIVP_XO_GROUP_ACCESS(W, Set, hasKind, getKind, type)                         \
    Set* _xo_##W() const {                                                           \
        const auto* bundle = _xo_bundle();                                           \
        return bundle != nullptr && bundle->hasKind() ? bundle->getKind() : nullptr; \
    }                                                                                \
    Set* _xo_##W##_make() {                                                          \
        auto* bundle = _xo_bundle_make();                                            \
        if (!bundle->hasKind()) {                                                    \
            /* Creates the entry, or refuses an entry that holds another kind. */    \
            bundle->setOperationType(type);                                          \
        }                                                                            \
        return bundle->getKind();                                                    \
    }

// Kind test and fix of one group.
#define KIVP_XO_GROUP(W, hasKind)                      \
    bool has##W() const noexcept {                     \
        const auto* bundle = _xo_bundle();             \
        return bundle != nullptr && bundle->hasKind(); \
    }                                                  \
    void fix##W() {                                    \
        auto* bundle = _xo_bundle_present();           \
        if (bundle != nullptr && bundle->hasKind()) {  \
            bundle->fixExtraOptions();                 \
        }                                              \
    }

#define KIVP_XO_FLAG(W, Field, Target, T)                               \
    bool has##W##Field(T bits) const {                                  \
        const auto* set = _xo_##W();                                    \
        return set != nullptr && set->has##Target(bits);                \
    }                                                                   \
    void set##W##Field(T bits) { _xo_##W##_make()->set##Target(bits); } \
    void clear##W##Field(T bits) { _xo_##W##_make()->clear##Target(bits); }

#define KIVP_XO_VALUE(W, Field, T)                                       \
    void set##W##Field(T value) { _xo_##W##_make()->set##Field(value); } \
    T get##W##Field() const {                                            \
        const auto* set = _xo_##W();                                     \
        return set != nullptr ? set->get##Field() : static_cast<T>(0);   \
    }

#define KIVP_XO_BYTES(W, Field)                                                                             \
    void set##W##Field(uint16_t length, const void* bytes) { _xo_##W##_make()->set##Field(length, bytes); } \
    uint16_t get##W##Field##Length() const {                                                                \
        const auto* set = _xo_##W();                                                                        \
        return set != nullptr ? set->get##Field##Length() : 0;                                              \
    }                                                                                                       \
    const uint8_t* get##W##Field##Ptr() const {                                                             \
        const auto* set = _xo_##W();                                                                        \
        return set != nullptr ? set->get##Field##Ptr() : nullptr;                                           \
    }

#define KIVP_XO_MODE_MODIFIER(W)                                                                             \
    void set##W##ModeModifier(uint16_t flags, uint32_t mask, uint32_t modifier, const uint8_t* operations) { \
        _xo_##W##_make()->setModeModifier(flags, mask, modifier, operations);                                \
    }                                                                                                        \
    uint16_t get##W##ModeModifierFlags() const {                                                             \
        const auto* set = _xo_##W();                                                                         \
        return set != nullptr ? set->getModeModifierFlags() : 0;                                             \
    }                                                                                                        \
    uint32_t get##W##ModeModifierMask() const {                                                              \
        const auto* set = _xo_##W();                                                                         \
        return set != nullptr ? set->getModeModifierMask() : 0;                                              \
    }                                                                                                        \
    uint32_t get##W##ModeModifierModifier() const {                                                          \
        const auto* set = _xo_##W();                                                                         \
        return set != nullptr ? set->getModeModifierModifier() : 0;                                          \
    }                                                                                                        \
    /* Fills out with the operation bytes; out is left as it was without the option set. */                  \
    void get##W##ModeModifierOperations(uint8_t* out) const {                                                \
        const auto* set = _xo_##W();                                                                         \
        if (set != nullptr) {                                                                                \
            set->getModeModifierOperations(out);                                                             \
        }                                                                                                    \
    }

#define KIVP_XO_MAP(W, Field)                                                                                      \
    void set##W##Field(uint16_t flags, uint16_t fromLength, const void* from, uint16_t toLength, const void* to) { \
        _xo_##W##_make()->set##Field(flags, fromLength, from, toLength, to);                                       \
    }                                                                                                              \
    uint16_t get##W##Field##Flags() const {                                                                        \
        const auto* set = _xo_##W();                                                                               \
        return set != nullptr ? set->get##Field##Flags() : 0;                                                      \
    }                                                                                                              \
    uint16_t get##W##Field##FromLength() const {                                                                   \
        const auto* set = _xo_##W();                                                                               \
        return set != nullptr ? set->get##Field##FromLength() : 0;                                                 \
    }                                                                                                              \
    const uint8_t* get##W##Field##FromPtr() const {                                                                \
        const auto* set = _xo_##W();                                                                               \
        return set != nullptr ? set->get##Field##FromPtr() : nullptr;                                              \
    }                                                                                                              \
    uint16_t get##W##Field##ToLength() const {                                                                     \
        const auto* set = _xo_##W();                                                                               \
        return set != nullptr ? set->get##Field##ToLength() : 0;                                                   \
    }                                                                                                              \
    const uint8_t* get##W##Field##ToPtr() const {                                                                  \
        const auto* set = _xo_##W();                                                                               \
        return set != nullptr ? set->get##Field##ToPtr() : nullptr;                                                \
    }

#define KIVP_XO_TRANSFER_FLAG16_(Field, Target) KIVP_XO_FLAG(TransferSyncExOptions, Field, Target, uint16_t)
#define KIVP_XO_TRANSFER_FLAG32_(Field, Target) KIVP_XO_FLAG(TransferSyncExOptions, Field, Target, uint32_t)
#define KIVP_XO_TRANSFER_VALUE_(Field, T) KIVP_XO_VALUE(TransferSyncExOptions, Field, T)
#define KIVP_XO_TRANSFER_BYTES_(Field) KIVP_XO_BYTES(TransferSyncExOptions, Field)
#define KIVP_XO_CHANGE_ATTRIBUTES_FLAG8_(Field, Target) \
    KIVP_XO_FLAG(ChangeAttributesOperationOptions, Field, Target, uint8_t)
#define KIVP_XO_CHANGE_ATTRIBUTES_VALUE_(Field, T) KIVP_XO_VALUE(ChangeAttributesOperationOptions, Field, T)
#define KIVP_XO_CHANGE_ATTRIBUTES_BYTES_(Field) KIVP_XO_BYTES(ChangeAttributesOperationOptions, Field)

// The private part: the option set of each group, as the public members reach it.
#define KIVP_XO_PRIVATE_ACCESS                                                                                       \
    KIVP_XO_GROUP_ACCESS(                                                                                            \
        TransferSyncExOptions, ::_kiv::proto::msg::_struct::body::KivpStructTransferExtraOptions,                    \
        hasTransferExtraOptions, getTransferExtraOptions,                                                            \
        ::_kiv::proto::msg::_struct::body::KivpStructOperationExtraOptionsExtensionBody::TYPE_TRANSFER_)             \
    KIVP_XO_GROUP_ACCESS(                                                                                            \
        ChangeAttributesOperationOptions, ::_kiv::proto::msg::_struct::body::KivpStructChangeAttributesExtraOptions, \
        hasChangeAttributesExtraOptions, getChangeAttributesExtraOptions,                                            \
        ::_kiv::proto::msg::_struct::body::KivpStructOperationExtraOptionsExtensionBody::TYPE_CHANGE_ATTRIBUTES_)    \
    KIVP_XO_GROUP_ACCESS(                                                                                            \
        RemoteOperationOperationOptions, ::_kiv::proto::msg::_struct::body::KivpStructRemoteOperationExtraOptions,   \
        hasRemoteOperationExtraOptions, getRemoteOperationExtraOptions,                                              \
        ::_kiv::proto::msg::_struct::body::KivpStructOperationExtraOptionsExtensionBody::TYPE_REMOTE_OPERATION_)

// The transfer group, as both messages have it.
#define KIVP_XO_TRANSFER_ACCESSORS                                                                           \
    KIVP_XO_GROUP(TransferSyncExOptions, hasTransferExtraOptions)                                            \
    void resetTransferSyncExOptionsIterator() noexcept {                                                     \
        auto* bundle = _xo_bundle_present();                                                                 \
        if (bundle != nullptr) {                                                                             \
            bundle->resetExtraOptionsIterator();                                                             \
        }                                                                                                    \
    }                                                                                                        \
    bool hasNextTransferSyncExOptions() const noexcept {                                                     \
        const auto* bundle = _xo_bundle();                                                                   \
        return bundle != nullptr && bundle->hasNextExtraOptions();                                           \
    }                                                                                                        \
    /* Makes the next listed entry current, whatever its kind. */                                            \
    void nextTransferSyncExOptions() {                                                                       \
        auto* bundle = _xo_bundle_present();                                                                 \
        if (bundle != nullptr) {                                                                             \
            bundle->nextExtraOptions();                                                                      \
        }                                                                                                    \
    }                                                                                                        \
    KIVP_XO_TRANSFER_FLAGS16(KIVP_XO_TRANSFER_FLAG16_)                                                       \
    KIVP_XO_TRANSFER_FLAGS32(KIVP_XO_TRANSFER_FLAG32_)                                                       \
    KIVP_XO_TRANSFER_VALUES(KIVP_XO_TRANSFER_VALUE_)                                                         \
    KIVP_XO_TRANSFER_BYTES(KIVP_XO_TRANSFER_BYTES_)                                                          \
    void setTransferSyncExOptionsCopyAs(uint16_t length, void* bytes) {                                      \
        _xo_TransferSyncExOptions_make()->setCopyAs(length, bytes);                                          \
    }                                                                                                        \
    uint16_t getTransferSyncExOptionsCopyAsLength() const {                                                  \
        const auto* set = _xo_TransferSyncExOptions();                                                       \
        return set != nullptr ? set->getCopyAsLength() : 0;                                                  \
    }                                                                                                        \
    const uint8_t* getTransferSyncExOptionsCopyAsPtr() const {                                               \
        const auto* set = _xo_TransferSyncExOptions();                                                       \
        return set != nullptr ? set->getCopyAsPtr() : nullptr;                                               \
    }                                                                                                        \
    void setTransferSyncExOptionsFilter(uint8_t rule, uint32_t modifiers, uint16_t patternLength,            \
                                        const void* pattern) {                                               \
        _xo_TransferSyncExOptions_make()->setFilter(rule, modifiers, patternLength, pattern);                \
    }                                                                                                        \
    uint8_t getTransferSyncExOptionsFilterRule() const {                                                     \
        const auto* set = _xo_TransferSyncExOptions();                                                       \
        return set != nullptr ? set->getFilterRule() : 0;                                                    \
    }                                                                                                        \
    uint32_t getTransferSyncExOptionsFilterModifiers() const {                                               \
        const auto* set = _xo_TransferSyncExOptions();                                                       \
        return set != nullptr ? set->getFilterModifiers() : 0;                                               \
    }                                                                                                        \
    const uint8_t* getTransferSyncExOptionsFilterPatternPtr() const {                                        \
        const auto* set = _xo_TransferSyncExOptions();                                                       \
        return set != nullptr ? set->getFilterPatternPtr() : nullptr;                                        \
    }                                                                                                        \
    bool hasTransferSyncExOptionsAheadListExtFlags(uint16_t typeFlags) const {                               \
        const auto* set = _xo_TransferSyncExOptions();                                                       \
        return set != nullptr && set->hasAheadListExtFlags(typeFlags);                                       \
    }                                                                                                        \
    uint64_t getTransferSyncExOptionsAheadListExtSize() const {                                              \
        const auto* set = _xo_TransferSyncExOptions();                                                       \
        return set != nullptr ? set->getAheadListExtSize() : 0;                                              \
    }                                                                                                        \
    void setTransferSyncExOptionsAheadListExt(uint16_t typeFlags, uint64_t size) {                           \
        _xo_TransferSyncExOptions_make()->setAheadListExt(typeFlags, size);                                  \
    }                                                                                                        \
    void clearTransferSyncExOptionsAheadListExt() { _xo_TransferSyncExOptions_make()->clearAheadListExt(); } \
    KIVP_XO_MODE_MODIFIER(TransferSyncExOptions)                                                             \
    KIVP_XO_MAP(TransferSyncExOptions, Usermap)                                                              \
    KIVP_XO_MAP(TransferSyncExOptions, Groupmap)                                                             \
    void setTransferSyncExOptionsFileIOAlignedMalloc(uint8_t manner, bool reuse) {                           \
        _xo_TransferSyncExOptions_make()->setFileIOAlignedMalloc(manner, reuse);                             \
    }                                                                                                        \
    uint8_t getTransferSyncExOptionsFileIOAlignedMalloc() const {                                            \
        const auto* set = _xo_TransferSyncExOptions();                                                       \
        return set != nullptr ? set->getFileIOAlignedMalloc() : 0;                                           \
    }                                                                                                        \
    bool getTransferSyncExOptionsFileIOReuseMemoryAligned() const {                                          \
        const auto* set = _xo_TransferSyncExOptions();                                                       \
        return set != nullptr && set->getFileIOReuseMemoryAligned();                                         \
    }                                                                                                        \
    void setTransferSyncExOptionsGivenPathInfo(bool source, bool exists, bool directory, uint16_t length,    \
                                               const void* bytes) {                                          \
        _xo_TransferSyncExOptions_make()->setGivenPathInfo(source, exists, directory, length, bytes);        \
    }                                                                                                        \
    /* The three flags are left as they were without a transfer option set. */                               \
    void getTransferSyncExOptionsGivenPathInfoFlags(bool& source, bool& exists, bool& directory) const {     \
        const auto* set = _xo_TransferSyncExOptions();                                                       \
        if (set != nullptr) {                                                                                \
            set->getGivenPathInfoFlags(source, exists, directory);                                           \
        }                                                                                                    \
    }                                                                                                        \
    uint16_t getTransferSyncExOptionsGivenPathInfoLength() const {                                           \
        const auto* set = _xo_TransferSyncExOptions();                                                       \
        return set != nullptr ? set->getGivenPathInfoLength() : 0;                                           \
    }                                                                                                        \
    const uint8_t* getTransferSyncExOptionsGivenPathInfoPtr() const {                                        \
        const auto* set = _xo_TransferSyncExOptions();                                                       \
        return set != nullptr ? set->getGivenPathInfoPtr() : nullptr;                                        \
    }

// The length of the filter pattern, which only the request offers.
#define KIVP_XO_TRANSFER_FILTER_PATTERN_LENGTH                     \
    uint16_t getTransferSyncExOptionsFilterPatternLength() const { \
        const auto* set = _xo_TransferSyncExOptions();             \
        return set != nullptr ? set->getFilterPatternLength() : 0; \
    }

#define KIVP_XO_CHANGE_ATTRIBUTES_ACCESSORS                                          \
    KIVP_XO_GROUP(ChangeAttributesOperationOptions, hasChangeAttributesExtraOptions) \
    KIVP_XO_CHANGE_ATTRIBUTES_FLAGS8(KIVP_XO_CHANGE_ATTRIBUTES_FLAG8_)               \
    KIVP_XO_CHANGE_ATTRIBUTES_VALUES(KIVP_XO_CHANGE_ATTRIBUTES_VALUE_)               \
    KIVP_XO_CHANGE_ATTRIBUTES_BYTES(KIVP_XO_CHANGE_ATTRIBUTES_BYTES_)                \
    KIVP_XO_MODE_MODIFIER(ChangeAttributesOperationOptions)

#define KIVP_XO_REMOTE_OPERATION_ACCESSORS                                         \
    KIVP_XO_GROUP(RemoteOperationOperationOptions, hasRemoteOperationExtraOptions) \
    KIVP_XO_VALUE(RemoteOperationOperationOptions, ApplicationType, uint8_t)
