#include "cli/kivchown/kiv_cli_change_owner_command_properties.h"

#include <cstddef>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "library/command/kiv_operation_command_properties.h"

namespace _kiv::_cli::kivchown {

using ::_kiv::_cli::_common::prop::KivCLIBooleanProperty;
using ::_kiv::_cli::_common::prop::KivCLIStringProperty;
using ::_kiv::_cli::_common::prop::KivCLIUIntegerProperty;

namespace {

const struct option LONG_OPTIONS[] = {
    {"no-dereference", no_argument, nullptr, 'd'},
    {"recursive", no_argument, nullptr, 'R'},
    {"follow-cmd-link-dir", no_argument, nullptr, 's'},
    {"follow-all", no_argument, nullptr, 'S'},
    {"no-follow", no_argument, nullptr, 'D'},
    {"version", no_argument, nullptr, 'V'},
    {"help", no_argument, nullptr, 'h'},
    {"qwtp", no_argument, nullptr, 0},
    {"wss", no_argument, nullptr, 0},
    {"user", required_argument, nullptr, 0},
    {"password", required_argument, nullptr, 0},
    {"host", required_argument, nullptr, 0},
    {"port", required_argument, nullptr, 0},
    {"no-agent", no_argument, nullptr, 0},
    {"ident-bound-agent", no_argument, nullptr, 0},
    {"ident-select", required_argument, nullptr, 0},
    {"access-hash", required_argument, nullptr, 0},
    {"config-test", no_argument, nullptr, 0},
    {"system-info", no_argument, nullptr, 0},
    {"run-host-benchmark", no_argument, nullptr, 0},
    {"run-host-benchmark-categories", required_argument, nullptr, 0},
    {"config-file", required_argument, nullptr, 0},
    {"config-option", required_argument, nullptr, 0},
    {"show-config-options", no_argument, nullptr, 0},
    {"stat-log-file", required_argument, nullptr, 0},
    {"kiv-out", required_argument, nullptr, 0},
    {"kiv-diag", required_argument, nullptr, 0},
    {"investigation", no_argument, nullptr, 0},
    {"multi-run", required_argument, nullptr, 0},
    {"qwtp-cong", required_argument, nullptr, 0},
    {"qwtp-mss", required_argument, nullptr, 0},
    {"qwtp-sndbuf", required_argument, nullptr, 0},
    {"qwtp-rcvbuf", required_argument, nullptr, 0},
    {"udp", required_argument, nullptr, 0},
    {"ws", no_argument, nullptr, 0},
    {"wss-no-check-certificate", no_argument, nullptr, 0},
    {"ws-proxy-direct", no_argument, nullptr, 0},
    {"ws-proxy", required_argument, nullptr, 0},
    {"tcp", no_argument, nullptr, 0},
    {"configtest", no_argument, nullptr, 0},
    {"configfile", required_argument, nullptr, 0},
    {"logfile", required_argument, nullptr, 0},
    {"statlogfile", required_argument, nullptr, 0},
    {"include-conf-from-cwd", no_argument, nullptr, 0},
    {"no-earlier-serv-compat", no_argument, nullptr, 0},
    {"log-file", required_argument, nullptr, 0},
    {nullptr, 0, nullptr, 0},
};

static_assert(sizeof(LONG_OPTIONS) / sizeof(LONG_OPTIONS[0]) ==
              static_cast<size_t>(KivCLIChangeOwnerCommandProperties::NUMBER_OF_LONG_OPTIONS) + 1);

constexpr const char* OPTIONS_HEADER = "-- [Command Options] -------------------------------------------------------";

const char* enabled(bool value) { return value ? "enable" : "disable"; }

// A piece made only of digits, read without wrapping; false for any other text. A leading "+"
// marks a number, as chown reads it.
bool readNumber(const std::string& text, bool& tooLarge, uint32_t& value) {
    const std::string piece = !text.empty() && text[0] == '+' ? text.substr(1) : text;
    if (piece.empty()) return false;
    uint64_t number = 0;
    tooLarge = false;
    for (const char c : piece) {
        if (c < '0' || c > '9') return false;
        if (!tooLarge) {
            number = number * 10 + static_cast<uint64_t>(c - '0');
            if (number > 0xFFFFFFFFULL) tooLarge = true;
        }
    }
    value = static_cast<uint32_t>(number);
    return true;
}

}  // namespace

const struct option* KivCLIChangeOwnerCommandProperties::getLongOptions() { return LONG_OPTIONS; }

KivCLIChangeOwnerCommandProperties* KivCLIChangeOwnerCommandProperties::createInstance() {
    try {
        return new KivCLIChangeOwnerCommandProperties();
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivCLIChangeOwnerCommandProperties::KivCLIChangeOwnerCommandProperties() {
    try {
        noDereference_.reset(KivCLIBooleanProperty::createInstance(NO_DEREF_, false, true));
        recursive_.reset(KivCLIBooleanProperty::createInstance(RECURSIVE_, false, true));
        followCmdLinkDir_.reset(KivCLIBooleanProperty::createInstance(FOLLOW_CMD_LNK_DIR_, false, true));
        followAll_.reset(KivCLIBooleanProperty::createInstance(FOLLOW_ALL_, false, true));
        noFollow_.reset(KivCLIBooleanProperty::createInstance(NO_FOLLOW_, true, true));
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivCLIChangeOwnerCommandProperties::~KivCLIChangeOwnerCommandProperties() = default;

std::list<std::string> KivCLIChangeOwnerCommandProperties::getOptionNames() {
    std::list<std::string> names = KivCLIClientCommandProperties::getOptionNames();
    for (const std::string* name :
         {&NO_DEREF_, &RECURSIVE_, &FOLLOW_CMD_LNK_DIR_, &FOLLOW_ALL_, &NO_FOLLOW_, &HOST_, &PORT_}) {
        names.push_back(*name);
    }
    return names;
}

void KivCLIChangeOwnerCommandProperties::_follow(BooleanProperty& on) {
    for (BooleanProperty* flag : {followCmdLinkDir_.get(), followAll_.get(), noFollow_.get()}) {
        flag->setValue(flag == &on);
    }
}

void KivCLIChangeOwnerCommandProperties::update(const char* name, const char* value) {
    if (name == nullptr) throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    const std::string option = name;
    if (_updateCheckingCategories(option, value)) return;
    if (option == NO_DEREF_) {
        noDereference_->setValue(true);
    } else if (option == RECURSIVE_) {
        recursive_->setValue(true);
    } else if (option == FOLLOW_CMD_LNK_DIR_) {
        _follow(*followCmdLinkDir_);
    } else if (option == FOLLOW_ALL_) {
        _follow(*followAll_);
    } else if (option == NO_FOLLOW_) {
        _follow(*noFollow_);
    } else if (option == HOST_ || option == PORT_) {
        _updateServer(option, value);
    } else {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
}

void KivCLIChangeOwnerCommandProperties::_setPiece(const std::string& piece, const std::string& numberName,
                                                   const std::string& stringName,
                                                   std::unique_ptr<UIntegerProperty>& number,
                                                   std::unique_ptr<StringProperty>& name) {
    bool tooLarge = false;
    uint32_t value = 0;
    if (readNumber(piece, tooLarge, value)) {
        // 4294967295 is the id -1, which chown(2) takes as "leave it": chown refuses it.
        if (tooLarge || value == 0xFFFFFFFFU) {
            throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The ID is beyond 4294967294.");
        }
        number.reset(KivCLIUIntegerProperty::createInstance(numberName, value, false));
        name.reset();
    } else {
        name.reset(KivCLIStringProperty::createInstance(stringName, piece, false));
        number.reset();
    }
}

void KivCLIChangeOwnerCommandProperties::setUidGidDescription(const std::string& owner) {
    // As chown reads OWNER[:[GROUP]]: ":GROUP" changes the group only, and a group holding a colon
    // ("a::b", "a:b:c") is no group. "OWNER:" changes the owner alone: the request has no way to
    // ask for the owner's login group.
    const size_t colon = owner.find(':');
    const std::string user = owner.substr(0, colon);
    const std::string group = colon == std::string::npos ? std::string() : owner.substr(colon + 1);
    const bool trailingColon = colon != std::string::npos && group.empty();
    if ((user.empty() && group.empty()) || group.find(':') != std::string::npos) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "No owner and no group is given.");
    }
    bool tooLarge = false;
    uint32_t unused = 0;
    if (trailingColon && readNumber(user, tooLarge, unused)) {
        // chown refuses it: a numeric owner has no login group.
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "A numeric owner has no login group.");
    }
    // Both pieces are read before either is kept, so a refused text leaves nothing set.
    std::unique_ptr<UIntegerProperty> uidNumber, gidNumber;
    std::unique_ptr<StringProperty> uidString, gidString;
    try {
        if (!user.empty()) _setPiece(user, UID_NUMBER_, UID_STRING_, uidNumber, uidString);
        if (!group.empty()) _setPiece(group, GID_NUMBER_, GID_STRING_, gidNumber, gidString);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    uidNumber_ = std::move(uidNumber);
    uidString_ = std::move(uidString);
    gidNumber_ = std::move(gidNumber);
    gidString_ = std::move(gidString);
    described_ = true;
}

uint32_t KivCLIChangeOwnerCommandProperties::getUidNumber() const {
    if (!uidNumber_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    return uidNumber_->getValue();
}

uint32_t KivCLIChangeOwnerCommandProperties::getGidNumber() const {
    if (!gidNumber_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    return gidNumber_->getValue();
}

std::string KivCLIChangeOwnerCommandProperties::getUidString() const {
    if (!uidString_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    return uidString_->getValue();
}

std::string KivCLIChangeOwnerCommandProperties::getGidString() const {
    if (!gidString_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    return gidString_->getValue();
}

void KivCLIChangeOwnerCommandProperties::setupCommandProperties(
    ::kiv::command::KivChangeAttributeCommandProperties& properties) const {
    _setupTargets(properties);
    properties.setIgnoreLink(false);
    properties.setNoDereference(isNoDereference());
    properties.setRecursive(isRecursive());
    properties.setFollowCmdLinkDir(isFollowCmdLinkDir());
    properties.setFollowAll(isFollowAll());
    properties.setNoFollow(isNoFollow());
    if (uidNumber_) {
        properties.setUsingOwnerUidNumber(true);
        properties.setUidNumber(uidNumber_->getValue());
    }
    if (gidNumber_) {
        properties.setUsingOwnerGidNumber(true);
        properties.setGidNumber(gidNumber_->getValue());
    }
    if (uidString_) {
        properties.setUsingOwnerUidString(true);
        properties.setUidString(uidString_->getValue());
    }
    if (gidString_) {
        properties.setUsingOwnerGidString(true);
        properties.setGidString(gidString_->getValue());
    }
}

void KivCLIChangeOwnerCommandProperties::print(const std::string& applicationLogPath) const {
    _printTargets();
    std::puts(OPTIONS_HEADER);
    // The number or the name, the default forms while a value is still its property's default.
    const auto idLine = [](const char* label, const UIntegerProperty* number, const StringProperty* name) {
        if (number != nullptr) {
            const unsigned long value = static_cast<unsigned long>(number->getValue());
            if (number->hasDefault()) {
                std::printf(" %s : - [%lu]\n", label, value);
            } else {
                std::printf(" %s : %lu\n", label, value);
            }
        } else if (name != nullptr) {
            if (name->hasDefault()) {
                std::printf(" %s : - [%s]\n", label, name->getValue().c_str());
            } else {
                std::printf(" %s : %s\n", label, name->getValue().c_str());
            }
        } else {
            std::printf(" %s : -\n", label);
        }
    };
    idLine("owner         ", uidNumber_.get(), uidString_.get());
    idLine("group         ", gidNumber_.get(), gidString_.get());
    std::printf(" no-dereference : %s%s\n", enabled(isNoDereference()), "");
    std::printf(" recursive      : %s%s\n", enabled(isRecursive()), "");
    std::printf(" follow-cmd-link-dir : %s%s\n", enabled(isFollowCmdLinkDir()), "");
    std::printf(" follow-all     : %s%s\n", enabled(isFollowAll()), "");
    std::printf(" no-follow      : %s%s\n", enabled(isNoFollow()), "");
    _printServer();
    _print(applicationLogPath);
}

}  // namespace _kiv::_cli::kivchown
