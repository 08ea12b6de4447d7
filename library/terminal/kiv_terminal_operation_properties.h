#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "library/command/kiv_command_property_face.h"
#include "library/output/kiv_transfer_output_parser.h"
#include "library/prop/kiv_operation_properties.h"
#include "library/prop/kiv_transfer_properties.h"

namespace kiv::terminal {

// The settings of one operation run over a terminal: the operation record of the subclass behind
// the common forwarders. Only subclasses are made; each points the base at its own record.
class KivTerminalOperationProperties {
public:
    static constexpr const char* CLAZZ = "kiv::terminal::KivTerminalOperationProperties";

    virtual ~KivTerminalOperationProperties();
    // A new, independent object of the same class and content; the caller owns it.
    virtual KivTerminalOperationProperties* createClone() const = 0;

// The command settings' no-throw marks stay theirs: these forwarders check the link first.
#pragma push_macro("KIV_COMMAND_NOTHROW_isValidateDocumentPointInCanonical")
#pragma push_macro("KIV_COMMAND_NOTHROW_getRunTimeLimitation")
#pragma push_macro("KIV_COMMAND_NOTHROW_queryRunUntil")
#pragma push_macro("KIV_COMMAND_SLOT_setNoApplicationIO")
#undef KIV_COMMAND_NOTHROW_isValidateDocumentPointInCanonical
#undef KIV_COMMAND_NOTHROW_getRunTimeLimitation
#undef KIV_COMMAND_NOTHROW_queryRunUntil
#undef KIV_COMMAND_SLOT_setNoApplicationIO
// Offered below with the record's two further switches left off.
#define KIV_COMMAND_SLOT_setNoApplicationIO ~, SKIP
#define KIV_COMMAND_RECORD _operationProps()
    KIV_COMMAND_FACE(VIRTUAL, KIV_OPERATION_PROPERTIES_TABLE)
    KIV_COMMAND_FACE(PLAIN, KIV_OPERATION_PROPERTIES_TABLE)
#undef KIV_COMMAND_RECORD
#pragma pop_macro("KIV_COMMAND_NOTHROW_isValidateDocumentPointInCanonical")
#pragma pop_macro("KIV_COMMAND_NOTHROW_getRunTimeLimitation")
#pragma pop_macro("KIV_COMMAND_NOTHROW_queryRunUntil")
#pragma pop_macro("KIV_COMMAND_SLOT_setNoApplicationIO")

    void setNoApplicationIO(bool on, uint32_t numberOfFiles, int64_t fileSize, uint32_t timeToMeasureInSec);

protected:
    // `ownRecord` is the subclass's own record, not yet constructed; only its address is kept.
    explicit KivTerminalOperationProperties(::kiv::_prop::KivOperationProperties* ownRecord);

    ::kiv::_prop::KivOperationProperties& _operationProps();
    const ::kiv::_prop::KivOperationProperties& _operationProps() const;

private:
    KivTerminalOperationProperties(const KivTerminalOperationProperties&) = delete;
    KivTerminalOperationProperties& operator=(const KivTerminalOperationProperties&) = delete;

    void _checkOperationProps() const;

    // The subclass's own record, not owned; never taken from another object.
    ::kiv::_prop::KivOperationProperties* operationProps_ = nullptr;
};

}  // namespace kiv::terminal

// What every kind of operation settings declares: the factory, the clone and the forwarders of its
// record's table. Members written after it are public.
#define KIV_TERMINAL_OPERATION_PROPERTIES(Clazz, Name, Record, TABLE) \
public:                                                               \
    static constexpr const char* CLAZZ = Name;                        \
    /* A new object with a default record; the caller owns it. */     \
    static Clazz* createInstance();                                   \
    ~Clazz() override;                                                \
    Clazz* createClone() const override;                              \
    KIV_COMMAND_FACE(PLAIN, TABLE)                                    \
                                                                      \
protected:                                                            \
    Clazz();                                                          \
                                                                      \
    Record record_;                                                   \
                                                                      \
public:

#define KIV_COMMAND_RECORD record_

namespace kiv::terminal {

class KivTerminalTransferOperationProperties : public KivTerminalOperationProperties {
// Left to the engine: a terminal's transfers always report attribute failures and copy properly.
#define KIV_COMMAND_SLOT_isIgnoreErrorsOfModificationOnFileAttributes ~, SKIP
#define KIV_COMMAND_SLOT_isUseProperCopyAndSync ~, SKIP
// Offered below: setting a path drops the resuming parser.
#define KIV_COMMAND_SLOT_setResuming ~, SKIP
    KIV_TERMINAL_OPERATION_PROPERTIES(KivTerminalTransferOperationProperties,
                                      "kiv::terminal::KivTerminalTransferOperationProperties",
                                      ::kiv::_prop::KivTransferProperties, KIV_TRANSFER_PROPERTIES_TABLE)
#undef KIV_COMMAND_SLOT_isIgnoreErrorsOfModificationOnFileAttributes
#undef KIV_COMMAND_SLOT_isUseProperCopyAndSync
#undef KIV_COMMAND_SLOT_setResuming
    // Resumes from the output record file at the path; any parser set before is dropped.
    void setResuming(bool resuming, const std::string& resumingInfoPath, bool integrityCheckOnResume);
    // Resumes from what the parser reads, with an empty path. A parser is required exactly when
    // resuming; otherwise nothing changes and LuzoIllegalArgumentException is raised. The parser
    // is not owned.
    void setResuming(bool resuming, ::kiv::output::parser::KivTransferOutputParser* parser,
                     bool integrityCheckOnResume);
    ::kiv::output::parser::KivTransferOutputParser* getResumingOutputParser() const { return resumingOutputParser_; }

private:
    ::kiv::output::parser::KivTransferOutputParser* resumingOutputParser_ = nullptr;
};

class KivTerminalLinkOperationProperties : public KivTerminalOperationProperties {
// Offered below: the exclusive pairs, and the operands under the link operation's names.
#define KIV_COMMAND_SLOT_isForce ~, SKIP
#define KIV_COMMAND_SLOT_isInteractive ~, SKIP
#define KIV_COMMAND_SLOT_isLogical ~, SKIP
#define KIV_COMMAND_SLOT_isPhysical ~, SKIP
#define KIV_COMMAND_SLOT_getSource ~, SKIP
#define KIV_COMMAND_SLOT_getDestination ~, SKIP
    KIV_TERMINAL_OPERATION_PROPERTIES(KivTerminalLinkOperationProperties,
                                      "kiv::terminal::KivTerminalLinkOperationProperties",
                                      ::kiv::_prop::KivLinkProperties, KIV_LINK_PROPERTIES_TABLE)
#undef KIV_COMMAND_SLOT_isForce
#undef KIV_COMMAND_SLOT_isInteractive
#undef KIV_COMMAND_SLOT_isLogical
#undef KIV_COMMAND_SLOT_isPhysical
#undef KIV_COMMAND_SLOT_getSource
#undef KIV_COMMAND_SLOT_getDestination
    // Switching one flag of a pair on switches the other off.
    bool isForce() const { return record_.isForce(); }
    void setForce(bool on);
    bool isInteractive() const { return record_.isInteractive(); }
    void setInteractive(bool on);
    bool isLogical() const { return record_.isLogical(); }
    void setLogical(bool on);
    bool isPhysical() const { return record_.isPhysical(); }
    void setPhysical(bool on);
    void addTarget(const std::string& path) { record_.addSource(path); }
    uint64_t getNumberOfTargets() const { return record_.getNumberOfSources(); }
    const std::string& getTarget(uint64_t index) const { return record_.getSource(index); }
    void setLinkNameOrDirectory(const std::string& path) { record_.setDestination(path); }
    const std::string& getLinkNameOrDirectory() const { return record_.getDestination(); }
};

class KivTerminalRenameOperationProperties : public KivTerminalOperationProperties {
// Offered below as an exclusive pair.
#define KIV_COMMAND_SLOT_isForce ~, SKIP
#define KIV_COMMAND_SLOT_isInteractive ~, SKIP
    KIV_TERMINAL_OPERATION_PROPERTIES(KivTerminalRenameOperationProperties,
                                      "kiv::terminal::KivTerminalRenameOperationProperties",
                                      ::kiv::_prop::KivRenameProperties, KIV_RENAME_PROPERTIES_TABLE)
#undef KIV_COMMAND_SLOT_isForce
#undef KIV_COMMAND_SLOT_isInteractive
    // Switching one flag of the pair on switches the other off.
    bool isForce() const { return record_.isForce(); }
    void setForce(bool on);
    bool isInteractive() const { return record_.isInteractive(); }
    void setInteractive(bool on);
};

class KivTerminalRemoveOperationProperties : public KivTerminalOperationProperties {
    KIV_TERMINAL_OPERATION_PROPERTIES(KivTerminalRemoveOperationProperties,
                                      "kiv::terminal::KivTerminalRemoveOperationProperties",
                                      ::kiv::_prop::KivRemoveProperties, KIV_REMOVE_PROPERTIES_TABLE)
};

class KivTerminalMakeDirectoryOperationProperties : public KivTerminalOperationProperties {
    KIV_TERMINAL_OPERATION_PROPERTIES(KivTerminalMakeDirectoryOperationProperties,
                                      "kiv::terminal::KivTerminalMakeDirectoryOperationProperties",
                                      ::kiv::_prop::KivMakeDirectoryProperties, KIV_MAKE_DIRECTORY_PROPERTIES_TABLE)
};

class KivTerminalListRawOperationProperties : public KivTerminalOperationProperties {
// Offered below under the names of the listing operation's options.
#define KIV_COMMAND_SLOT_isQueryType ~, SKIP
#define KIV_COMMAND_SLOT_getOptions ~, SKIP
    KIV_TERMINAL_OPERATION_PROPERTIES(KivTerminalListRawOperationProperties,
                                      "kiv::terminal::KivTerminalListRawOperationProperties",
                                      ::kiv::_prop::KivListRawProperties, KIV_LIST_RAW_PROPERTIES_TABLE)
#undef KIV_COMMAND_SLOT_isQueryType
#undef KIV_COMMAND_SLOT_getOptions
    bool isQueryCommandName() const { return record_.isQueryType(); }
    void setQueryCommandName(bool on) { record_.setQueryType(on); }
    const std::string& getCommandOptions() const { return record_.getOptions(); }
    void setCommandOptions(const std::string& options) { record_.setOptions(options); }
};

class KivTerminalFindRawOperationProperties : public KivTerminalOperationProperties {
    KIV_TERMINAL_OPERATION_PROPERTIES(KivTerminalFindRawOperationProperties,
                                      "kiv::terminal::KivTerminalFindRawOperationProperties",
                                      ::kiv::_prop::KivFindRawProperties, KIV_FIND_RAW_PROPERTIES_TABLE)
};

class KivTerminalChangeWorkingDirectoryOperationProperties : public KivTerminalOperationProperties {
    KIV_TERMINAL_OPERATION_PROPERTIES(KivTerminalChangeWorkingDirectoryOperationProperties,
                                      "kiv::terminal::KivTerminalChangeWorkingDirectoryOperationProperties",
                                      ::kiv::_prop::KivChangeWorkingDirectoryProperties,
                                      KIV_CHANGE_WORKING_DIRECTORY_PROPERTIES_TABLE)
};

class KivTerminalPrintWorkingDirectoryOperationProperties : public KivTerminalOperationProperties {
// Offered below as an exclusive pair.
#define KIV_COMMAND_SLOT_isLogical ~, SKIP
#define KIV_COMMAND_SLOT_isPhysical ~, SKIP
    KIV_TERMINAL_OPERATION_PROPERTIES(KivTerminalPrintWorkingDirectoryOperationProperties,
                                      "kiv::terminal::KivTerminalPrintWorkingDirectoryOperationProperties",
                                      ::kiv::_prop::KivPrintWorkingDirectoryProperties,
                                      KIV_PRINT_WORKING_DIRECTORY_PROPERTIES_TABLE)
#undef KIV_COMMAND_SLOT_isLogical
#undef KIV_COMMAND_SLOT_isPhysical
    // Switching one flag of the pair on switches the other off.
    bool isLogical() const { return record_.isLogical(); }
    void setLogical(bool on);
    bool isPhysical() const { return record_.isPhysical(); }
    void setPhysical(bool on);
};

class KivTerminalChangeAttributeOperationProperties : public KivTerminalOperationProperties {
    KIV_TERMINAL_OPERATION_PROPERTIES(KivTerminalChangeAttributeOperationProperties,
                                      "kiv::terminal::KivTerminalChangeAttributeOperationProperties",
                                      ::kiv::_prop::KivChangeAttributeProperties,
                                      KIV_CHANGE_ATTRIBUTE_PROPERTIES_TABLE)
};

// Besides its record, an owned copy of the settings of the operation to run remotely. The record's
// own nested operation record is not on this face.
class KivTerminalRemoteOperationOperationProperties : public KivTerminalOperationProperties {
    KIV_TERMINAL_OPERATION_PROPERTIES(KivTerminalRemoteOperationOperationProperties,
                                      "kiv::terminal::KivTerminalRemoteOperationOperationProperties",
                                      ::kiv::_prop::KivRemoteOperationProperties, KIV_PROP_IGNORE)
    // Keeps a clone of `properties`, made before the one held is released, so the held object or
    // this object itself may be passed.
    void setOperationProperties(const KivTerminalOperationProperties& properties);
    // The held settings; LuzoIllegalStateException while none are held.
    const KivTerminalOperationProperties& getOperationProperties() const;

private:
    std::unique_ptr<KivTerminalOperationProperties> operationProperties_;
};

}  // namespace kiv::terminal

#undef KIV_COMMAND_RECORD
