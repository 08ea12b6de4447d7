#pragma once

#include <getopt.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "cli/common/prop/kiv_cli_boolean_property.h"
#include "cli/common/prop/kiv_cli_scalar_properties.h"
#include "cli/kivchown/kiv_cli_change_attribute_command_properties.h"

namespace _kiv::_cli::kivchown {

// kivchown's options and operands: the link switches (follow-cmd-link-dir, follow-all and
// no-follow: the last one given wins), the server, OWNER[:[GROUP]] as numbers or names and the
// FILE operands, and how they fill a change-attribute command.
class KivCLIChangeOwnerCommandProperties : public KivCLIChangeAttributeCommandProperties {
public:
    static constexpr const char* CLAZZ = "_kiv::_cli::kivchown::KivCLIChangeOwnerCommandProperties";

    static inline const std::string NO_DEREF_ = "no-dereference";
    static inline const std::string RECURSIVE_ = "recursive";
    static inline const std::string FOLLOW_CMD_LNK_DIR_ = "follow-cmd-link-dir";
    static inline const std::string FOLLOW_ALL_ = "follow-all";
    static inline const std::string NO_FOLLOW_ = "no-follow";
    static inline const std::string UID_NUMBER_ = "UidNumber";
    static inline const std::string GID_NUMBER_ = "GidNumber";
    static inline const std::string UID_STRING_ = "UidString";
    static inline const std::string GID_STRING_ = "GidString";

    static constexpr const char* SHORT_OPTIONS_ = "dRsSDVh";
    static constexpr int NUMBER_OF_LONG_OPTIONS = 46;
    // The long-option table, ended by a zero entry.
    static const struct option* getLongOptions();
    // The help text, the detailed one for -hh; ends with a line break.
    static const std::string& getHelpText(bool detailed);

    static KivCLIChangeOwnerCommandProperties* createInstance();
    KivCLIChangeOwnerCommandProperties();
    ~KivCLIChangeOwnerCommandProperties() override;

    static std::list<std::string> getOptionNames();

    void update(const char* name, const char* value) override;

    // OWNER[:[GROUP]]: a piece of digits only, up to 4294967295, is a number, any other piece a
    // name; an empty owner leaves the owner as it is, so ":staff" changes the group only. Text
    // after a second colon is ignored. LuzoIllegalArgumentException for a text without owner and
    // group (":", "::") and for a number beyond 32 bits.
    void setUidGidDescription(const std::string& owner);
    // Whether an OWNER operand was taken.
    bool hasUidGidDescription() const { return described_; }

    bool hasUidNumber() const { return uidNumber_ != nullptr; }
    uint32_t getUidNumber() const;
    bool hasGidNumber() const { return gidNumber_ != nullptr; }
    uint32_t getGidNumber() const;
    bool hasUidString() const { return uidString_ != nullptr; }
    std::string getUidString() const;
    bool hasGidString() const { return gidString_ != nullptr; }
    std::string getGidString() const;
    bool isNoDereference() const { return noDereference_->getValue(); }
    bool isRecursive() const { return recursive_->getValue(); }
    bool isFollowCmdLinkDir() const { return followCmdLinkDir_->getValue(); }
    bool isFollowAll() const { return followAll_->getValue(); }
    bool isNoFollow() const { return noFollow_->getValue(); }

    void setupCommandProperties(::kiv::command::KivChangeAttributeCommandProperties& properties) const;

    void print(const std::string& applicationLogPath) const override;

private:
    using BooleanProperty = ::_kiv::_cli::_common::prop::KivCLIBooleanProperty;
    using UIntegerProperty = ::_kiv::_cli::_common::prop::KivCLIUIntegerProperty;
    using StringProperty = ::_kiv::_cli::_common::prop::KivCLIStringProperty;

    // One piece of OWNER into the number or the name property.
    static void _setPiece(const std::string& piece, const std::string& numberName, const std::string& stringName,
                          std::unique_ptr<UIntegerProperty>& number, std::unique_ptr<StringProperty>& name);
    // Turns one link rule on and the other two off.
    void _follow(BooleanProperty& on);

    std::unique_ptr<BooleanProperty> noDereference_;
    std::unique_ptr<BooleanProperty> recursive_;
    std::unique_ptr<BooleanProperty> followCmdLinkDir_;
    std::unique_ptr<BooleanProperty> followAll_;
    std::unique_ptr<BooleanProperty> noFollow_;
    std::unique_ptr<UIntegerProperty> uidNumber_;
    std::unique_ptr<UIntegerProperty> gidNumber_;
    std::unique_ptr<StringProperty> uidString_;
    std::unique_ptr<StringProperty> gidString_;
    bool described_ = false;
};

}  // namespace _kiv::_cli::kivchown
