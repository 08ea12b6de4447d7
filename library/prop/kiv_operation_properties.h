/*
 * Declares one settings record per file operation, all derived from a common base that carries the
 * shared settings. Accessors and members are generated from the property tables, so a plain
 * setting is added as a table row and not here. Code that knows only the base can read and change
 * the shared settings and duplicate a record through `createClone`; a record's own settings need
 * its concrete type. The remote record builds on this and keeps a clone of any other record behind
 * a base pointer.
 */
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "library/prop/kiv_operation_properties_table.h"
#include "library/prop/kiv_property_table.h"

namespace kiv::_prop {

// The settings every operation shares: buffer and block sizes, file locks, atomic-like saving, the
// measuring mode without application I/O and the run-time limits. Only the concrete records exist.
class KivOperationProperties {
public:
    // Passed to the exceptions thrown here. Each concrete record hides it with its own name, so an
    // error names the class whose method threw.
    static constexpr const char* CLAZZ = "kiv::_prop::KivOperationProperties";

    // Has to be virtual, because clones are held and deleted through
    // `std::unique_ptr<KivOperationProperties>`.
    virtual ~KivOperationProperties();
    // A new record of the same class, equal to this one; the caller owns it.
    virtual KivOperationProperties* createClone() const = 0;

    KIV_PROP_DECLARE_ACCESSORS(KIV_OPERATION_PROPERTIES_TABLE)

protected:
    // Construction, copy and assignment are protected, so outside code cannot assign through base
    // references and copy only the shared half of a record. `createClone` is the way to copy
    // through the base.
    KivOperationProperties();
    KivOperationProperties(const KivOperationProperties& other);
    KivOperationProperties& operator=(const KivOperationProperties& other);

private:
    // Not virtual, and private in each class: a record's version handles that class's members
    // alone and relies on the base copy having run.
    void _copyInDeep(const KivOperationProperties& other);

    // `runUntil_` stands outside the table because it is optional: null means no time is set, and
    // copying it takes an allocation.
    KIV_PROP_DECLARE_MEMBERS(KIV_OPERATION_PROPERTIES_TABLE)
    std::unique_ptr<std::tm> runUntil_;
};

// What every concrete operation record declares beside its table.
#define KIV_PROP_OPERATION_RECORD(Clazz, Name, TABLE)      \
public:                                                   \
    static constexpr const char* CLAZZ = Name;            \
    Clazz();                                              \
    Clazz(const Clazz& other);                            \
    Clazz& operator=(const Clazz& other);                 \
    ~Clazz() override;                                    \
    Clazz* createClone() const override;                  \
    KIV_PROP_DECLARE_ACCESSORS(TABLE)                     \
                                                          \
private:                                                  \
    void _copyInDeep(const Clazz& other);                 \
    KIV_PROP_DECLARE_MEMBERS(TABLE)

// The record macro ends in a private section, so anything added after it is private unless a new
// access label is written.
class KivRemoveProperties : public KivOperationProperties {
    KIV_PROP_OPERATION_RECORD(KivRemoveProperties, "kiv::_prop::KivRemoveProperties", KIV_REMOVE_PROPERTIES_TABLE)
};

class KivChangeWorkingDirectoryProperties : public KivOperationProperties {
    KIV_PROP_OPERATION_RECORD(KivChangeWorkingDirectoryProperties, "kiv::_prop::KivChangeWorkingDirectoryProperties",
                              KIV_CHANGE_WORKING_DIRECTORY_PROPERTIES_TABLE)
};

class KivRenameProperties : public KivOperationProperties {
    KIV_PROP_OPERATION_RECORD(KivRenameProperties, "kiv::_prop::KivRenameProperties", KIV_RENAME_PROPERTIES_TABLE)
};

class KivListRawProperties : public KivOperationProperties {
    KIV_PROP_OPERATION_RECORD(KivListRawProperties, "kiv::_prop::KivListRawProperties", KIV_LIST_RAW_PROPERTIES_TABLE)
};

class KivMakeDirectoryProperties : public KivOperationProperties {
    KIV_PROP_OPERATION_RECORD(KivMakeDirectoryProperties, "kiv::_prop::KivMakeDirectoryProperties",
                              KIV_MAKE_DIRECTORY_PROPERTIES_TABLE)
};

class KivFindRawProperties : public KivOperationProperties {
    KIV_PROP_OPERATION_RECORD(KivFindRawProperties, "kiv::_prop::KivFindRawProperties", KIV_FIND_RAW_PROPERTIES_TABLE)
};

class KivLinkProperties : public KivOperationProperties {
    KIV_PROP_OPERATION_RECORD(KivLinkProperties, "kiv::_prop::KivLinkProperties", KIV_LINK_PROPERTIES_TABLE)
};

class KivChangeAttributeProperties : public KivOperationProperties {
    KIV_PROP_OPERATION_RECORD(KivChangeAttributeProperties, "kiv::_prop::KivChangeAttributeProperties",
                              KIV_CHANGE_ATTRIBUTE_PROPERTIES_TABLE)
};

class KivPrintWorkingDirectoryProperties : public KivOperationProperties {
    KIV_PROP_OPERATION_RECORD(KivPrintWorkingDirectoryProperties, "kiv::_prop::KivPrintWorkingDirectoryProperties",
                              KIV_PRINT_WORKING_DIRECTORY_PROPERTIES_TABLE)
};

// Holds its own copy of another operation's settings.
class KivRemoteOperationProperties : public KivOperationProperties {
    // Its table has only METHOD rows and so creates no member, which is why the pointer below is
    // declared by hand.
    KIV_PROP_OPERATION_RECORD(KivRemoteOperationProperties, "kiv::_prop::KivRemoteOperationProperties",
                              KIV_REMOTE_OPERATION_PROPERTIES_TABLE)
    void _checkOperationProps() const;

    // Null until `setOperationProperties` is called. Owned by this record alone and replaced as a
    // whole.
    std::unique_ptr<KivOperationProperties> operationProperties_;
};

}  // namespace kiv::_prop
