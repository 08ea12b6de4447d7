#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "library/command/kiv_command_properties.h"
#include "library/prop/kiv_operation_properties.h"

// What every operation's command properties declare: the factory, the clone and the forwarders of
// the record's table. Members written after it are public.
#define KIV_COMMAND_OPERATION_PROPERTIES(Clazz, Name, Record, TABLE) \
public:                                                             \
    static constexpr const char* CLAZZ = Name;                      \
    /* A new object with default records; the caller owns it. */    \
    static Clazz* createInstance();                                 \
    ~Clazz() override;                                              \
    Clazz* createClone() const override;                            \
    KIV_COMMAND_FACE(PLAIN, TABLE)                                  \
                                                                    \
protected:                                                          \
    Clazz();                                                        \
                                                                    \
    Record record_;                                                 \
                                                                    \
public:

#define KIV_COMMAND_RECORD record_

namespace kiv::command {

class KivLinkCommandProperties : public KivCommandProperties {
// Offered below under the names of the link command's operands.
#define KIV_COMMAND_SLOT_getSource ~, SKIP
#define KIV_COMMAND_SLOT_getDestination ~, SKIP
    KIV_COMMAND_OPERATION_PROPERTIES(KivLinkCommandProperties, "kiv::command::KivLinkCommandProperties",
                                     ::kiv::_prop::KivLinkProperties, KIV_LINK_PROPERTIES_TABLE)
#undef KIV_COMMAND_SLOT_getSource
#undef KIV_COMMAND_SLOT_getDestination
    void addTarget(const std::string& path) { record_.addSource(path); }
    uint64_t getNumberOfTargets() const { return record_.getNumberOfSources(); }
    const std::string& getTarget(uint64_t index) const { return record_.getSource(index); }
    void setLinkNameOrDirectory(const std::string& path) { record_.setDestination(path); }
    const std::string& getLinkNameOrDirectory() const { return record_.getDestination(); }
};

class KivRenameCommandProperties : public KivCommandProperties {
    KIV_COMMAND_OPERATION_PROPERTIES(KivRenameCommandProperties, "kiv::command::KivRenameCommandProperties",
                                     ::kiv::_prop::KivRenameProperties, KIV_RENAME_PROPERTIES_TABLE)
};

class KivRemoveCommandProperties : public KivCommandProperties {
    KIV_COMMAND_OPERATION_PROPERTIES(KivRemoveCommandProperties, "kiv::command::KivRemoveCommandProperties",
                                     ::kiv::_prop::KivRemoveProperties, KIV_REMOVE_PROPERTIES_TABLE)
};

class KivMakeDirectoryCommandProperties : public KivCommandProperties {
    KIV_COMMAND_OPERATION_PROPERTIES(KivMakeDirectoryCommandProperties,
                                     "kiv::command::KivMakeDirectoryCommandProperties",
                                     ::kiv::_prop::KivMakeDirectoryProperties, KIV_MAKE_DIRECTORY_PROPERTIES_TABLE)
};

class KivListRawCommandProperties : public KivCommandProperties {
// Offered below under the names of the listing command's options.
#define KIV_COMMAND_SLOT_isQueryType ~, SKIP
#define KIV_COMMAND_SLOT_getOptions ~, SKIP
    KIV_COMMAND_OPERATION_PROPERTIES(KivListRawCommandProperties, "kiv::command::KivListRawCommandProperties",
                                     ::kiv::_prop::KivListRawProperties, KIV_LIST_RAW_PROPERTIES_TABLE)
#undef KIV_COMMAND_SLOT_isQueryType
#undef KIV_COMMAND_SLOT_getOptions
    bool isQueryCommandName() const { return record_.isQueryType(); }
    void setQueryCommandName(bool on) { record_.setQueryType(on); }
    const std::string& getCommandOptions() const { return record_.getOptions(); }
    void setCommandOptions(const std::string& options) { record_.setOptions(options); }
};

class KivFindRawCommandProperties : public KivCommandProperties {
    KIV_COMMAND_OPERATION_PROPERTIES(KivFindRawCommandProperties, "kiv::command::KivFindRawCommandProperties",
                                     ::kiv::_prop::KivFindRawProperties, KIV_FIND_RAW_PROPERTIES_TABLE)
};

class KivChangeAttributeCommandProperties : public KivCommandProperties {
    KIV_COMMAND_OPERATION_PROPERTIES(KivChangeAttributeCommandProperties,
                                     "kiv::command::KivChangeAttributeCommandProperties",
                                     ::kiv::_prop::KivChangeAttributeProperties,
                                     KIV_CHANGE_ATTRIBUTE_PROPERTIES_TABLE)
};

class KivPrintWorkingDirectoryCommandProperties : public KivCommandProperties {
    KIV_COMMAND_OPERATION_PROPERTIES(KivPrintWorkingDirectoryCommandProperties,
                                     "kiv::command::KivPrintWorkingDirectoryCommandProperties",
                                     ::kiv::_prop::KivPrintWorkingDirectoryProperties,
                                     KIV_PRINT_WORKING_DIRECTORY_PROPERTIES_TABLE)
};

// Besides its record, an owned copy of the properties of the operation to run remotely. The
// record's own nested operation record is not on this face.
class KivRemoteOperationCommandProperties : public KivCommandProperties {
    KIV_COMMAND_OPERATION_PROPERTIES(KivRemoteOperationCommandProperties,
                                     "kiv::command::KivRemoteOperationCommandProperties",
                                     ::kiv::_prop::KivRemoteOperationProperties, KIV_PROP_IGNORE)
    // Keeps a clone of `properties`, made before the one held is released, so the held object or
    // this object itself may be passed.
    void setCommandProperties(const KivCommandProperties& properties);
    const KivCommandProperties& getCommandProperties() const;

private:
    void _destruct();

    std::unique_ptr<KivCommandProperties> commandProperties_;
};

}  // namespace kiv::command

#undef KIV_COMMAND_RECORD
