#include "cli/kivchmod/kiv_cli_change_mode_command_properties.h"

#include <cstddef>
#include <cstdio>
#include <new>

#include "foundation/rt/exceptions.h"
#include "library/command/kiv_operation_command_properties.h"
#include "runtime/util/kivu_unix_mode_modifier.h"

namespace _kiv::_cli::kivchmod {

using ::_kiv::_cli::_common::prop::KivCLIBooleanProperty;
using ::_kiv::_cli::_common::prop::KivCLIStringProperty;

namespace {

const struct option LONG_OPTIONS[] = {
    {"recursive", no_argument, nullptr, 'R'},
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
    {"ws-proxy-direct", no_argument, nullptr, 0},
    {"ws-proxy", required_argument, nullptr, 0},
    {"wss-no-check-certificate", no_argument, nullptr, 0},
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
              static_cast<size_t>(KivCLIChangeModeCommandProperties::NUMBER_OF_LONG_OPTIONS) + 1);

constexpr const char* OPTIONS_HEADER = "-- [Command Options] -------------------------------------------------------";

// The texts chmod refuses that the grammar shared with kivsync's --chmod reads: a number above
// 07777 (a typo for 1777 would make a file set-user-ID and writable by all), a class without an
// operator ("u"), an empty clause ("u+r,"), and a copied class joined with another or with letters
// ("g=uo", "g=ur").
void refuseWhatChmodRefuses(const std::string& mode) {
    using ::_kiv::util::KivuUnixModeModifier;
    if (mode.empty() || mode.back() == ',') {
        throw ::luzo::_rt::LuzoIllegalArgumentException(KivCLIChangeModeCommandProperties::CLAZZ, __LINE__);
    }
    ::_kiv::util::KivuUnixModeModifierList list;
    list.load(mode, false);
    list.resetIterator();
    while (list.hasNext()) {
        const KivuUnixModeModifier* modifier = list.getNext();
        const uint16_t copies = modifier->getFlags() & (KivuUnixModeModifier::FLAG_COPY_USER |
                                                        KivuUnixModeModifier::FLAG_COPY_GROUP |
                                                        KivuUnixModeModifier::FLAG_COPY_OTHER);
        const bool oneCopyAlone = copies == 0 || ((copies & (copies - 1)) == 0 && modifier->getModifier() == 0 &&
                                                  !modifier->hasFlags(KivuUnixModeModifier::FLAG_CONDITIONAL_EXECUTE));
        if (!modifier->hasOperations() || modifier->getModifier() > 07777 || !oneCopyAlone) {
            throw ::luzo::_rt::LuzoIllegalArgumentException(KivCLIChangeModeCommandProperties::CLAZZ, __LINE__);
        }
    }
}

}  // namespace

const struct option* KivCLIChangeModeCommandProperties::getLongOptions() { return LONG_OPTIONS; }

KivCLIChangeModeCommandProperties* KivCLIChangeModeCommandProperties::createInstance() {
    try {
        return new KivCLIChangeModeCommandProperties();
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivCLIChangeModeCommandProperties::KivCLIChangeModeCommandProperties() {
    try {
        recursive_.reset(KivCLIBooleanProperty::createInstance(RECURSIVE_, false, true));
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivCLIChangeModeCommandProperties::~KivCLIChangeModeCommandProperties() = default;

std::list<std::string> KivCLIChangeModeCommandProperties::getOptionNames() {
    std::list<std::string> names = KivCLIClientCommandProperties::getOptionNames();
    for (const std::string* name : {&RECURSIVE_, &HOST_, &PORT_}) {
        names.push_back(*name);
    }
    return names;
}

void KivCLIChangeModeCommandProperties::update(const char* name, const char* value) {
    if (name == nullptr) throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    const std::string option = name;
    if (_updateCheckingCategories(option, value)) return;
    if (option == RECURSIVE_) {
        recursive_->setValue(true);
    } else if (option == HOST_ || option == PORT_) {
        _updateServer(option, value);
    } else {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
}

void KivCLIChangeModeCommandProperties::setModeModifiers(const std::string& mode) {
    // The same check the command properties apply.
    ::_kiv::util::KivuUnixModeModifierList::validate(mode, false);
    refuseWhatChmodRefuses(mode);
    if (modeModifiers_) {
        modeModifiers_->update(mode);
    } else {
        modeModifiers_.reset(KivCLIStringProperty::createInstance(MODE_MODIFIERS_, mode, false));
    }
}

std::string KivCLIChangeModeCommandProperties::getModeModifiers() const {
    if (!modeModifiers_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    return modeModifiers_->getValue();
}

void KivCLIChangeModeCommandProperties::setupCommandProperties(
    ::kiv::command::KivChangeAttributeCommandProperties& properties) const {
    _setupTargets(properties);
    // A link named as a target stands for the file it points to, as a link has no mode of its
    // own; the other link rules keep the record's defaults.
    properties.setIgnoreLink(true);
    properties.setRecursive(isRecursive());
    properties.setModeModifiers(getModeModifiers());
}

void KivCLIChangeModeCommandProperties::print(const std::string& applicationLogPath) const {
    _printTargets();
    std::puts(OPTIONS_HEADER);
    if (!modeModifiers_) {
        std::puts(" modes          : -");
    } else if (modeModifiers_->hasDefault()) {
        std::printf(" modes          : - [%s]\n", modeModifiers_->getValue().c_str());
    } else {
        std::printf(" modes          : %s\n", modeModifiers_->getValue().c_str());
    }
    std::printf(" recursive      : %s%s\n", isRecursive() ? "enable" : "disable", "");
    _printServer();
    _print(applicationLogPath);
}

}  // namespace _kiv::_cli::kivchmod
