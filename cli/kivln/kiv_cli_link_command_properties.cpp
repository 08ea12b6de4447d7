#include "cli/kivln/kiv_cli_link_command_properties.h"

#include <new>

#include "cli/common/front/kiv_cli_command_properties_utility.h"
#include "foundation/rt/exceptions.h"
#include "library/command/kiv_operation_command_properties.h"
#include "runtime/kiv_text.h"

namespace _kiv::_cli::kivln {

using ::_kiv::_cli::_common::KivUnicastPathList;
using ::_kiv::_cli::_common::TargetFilePath;
using ::_kiv::_cli::_common::prop::KivCLIBooleanProperty;
using ::_kiv::_cli::_common::prop::KivCLIStringProperty;
using ::_kiv::_cli::_common::prop::KivCLIUShortProperty;

namespace {

const struct option LONG_OPTIONS[] = {
    {"force", no_argument, nullptr, 'f'},
    {"interactive", no_argument, nullptr, 'i'},
    {"no-dereference", no_argument, nullptr, 'N'},
    {"symbolic", no_argument, nullptr, 's'},
    {"logical", no_argument, nullptr, 'L'},
    {"physical", no_argument, nullptr, 'P'},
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
    {"remotehost", required_argument, nullptr, 0},
    {"remoteport", required_argument, nullptr, 0},
    {"configtest", no_argument, nullptr, 0},
    {"configfile", required_argument, nullptr, 0},
    {"logfile", required_argument, nullptr, 0},
    {"statlogfile", required_argument, nullptr, 0},
    {"include-conf-from-cwd", no_argument, nullptr, 0},
    {"no-earlier-serv-compat", no_argument, nullptr, 0},
    {"symlink-target-expand-relative", no_argument, nullptr, 0},
    {"symlink-target-accept-expand-relative", no_argument, nullptr, 0},
    {"log-file", required_argument, nullptr, 0},
    {nullptr, 0, nullptr, 0},
};

static_assert(sizeof(LONG_OPTIONS) / sizeof(LONG_OPTIONS[0]) ==
              static_cast<size_t>(KivCLILinkCommandProperties::NUMBER_OF_LONG_OPTIONS) + 1);

// kivln takes no options of a transfer: no multiple connections, ahead listing or progress speed.
constexpr uint64_t FEATURES = 0;

void setFlag(std::unique_ptr<KivCLIBooleanProperty>& on, std::unique_ptr<KivCLIBooleanProperty>* off) {
    if (off != nullptr) (*off)->setValue(false);
    on->setValue(true);
}

}  // namespace

const struct option* KivCLILinkCommandProperties::getLongOptions() { return LONG_OPTIONS; }

KivCLILinkCommandProperties* KivCLILinkCommandProperties::createInstance() {
    try {
        return new KivCLILinkCommandProperties();
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivCLILinkCommandProperties::KivCLILinkCommandProperties() : KivCLISingleOperationCommandProperties(FEATURES) {
    try {
        force_.reset(KivCLIBooleanProperty::createInstance(FORCE_, false, true));
        interactive_.reset(KivCLIBooleanProperty::createInstance(INTERACTIVE_, false, true));
        noDereference_.reset(KivCLIBooleanProperty::createInstance(NO_DEREF_, false, true));
        symbolic_.reset(KivCLIBooleanProperty::createInstance(SYMBOLIC_, false, true));
        logical_.reset(KivCLIBooleanProperty::createInstance(LOGICAL_, false, true));
        physical_.reset(KivCLIBooleanProperty::createInstance(PHYSICAL_, true, true));
        expandRelative_.reset(KivCLIBooleanProperty::createInstance(SYMLINK_TARGET_EXPAND_RELATIVE_, false, true));
        acceptExpandRelative_.reset(
            KivCLIBooleanProperty::createInstance(SYMLINK_TARGET_ACCEPT_EXPAND_RELATIVE_, false, true));
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivCLILinkCommandProperties::~KivCLILinkCommandProperties() = default;

std::list<std::string> KivCLILinkCommandProperties::getOptionNames() {
    std::list<std::string> names = KivCLIClientCommandProperties::getOptionNames();
    for (const std::string* name : {&FORCE_, &INTERACTIVE_, &NO_DEREF_, &SYMBOLIC_, &LOGICAL_, &PHYSICAL_, &HOST_, &PORT_}) {
        names.push_back(*name);
    }
    return names;
}

void KivCLILinkCommandProperties::update(const char* name, const char* value) {
    if (name == nullptr) throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    const std::string option = name;
    if (_updateCheckingCategories(option, value)) return;
    if (option == FORCE_) {
        setFlag(force_, &interactive_);
    } else if (option == INTERACTIVE_) {
        setFlag(interactive_, &force_);
    } else if (option == NO_DEREF_) {
        setFlag(noDereference_, nullptr);
    } else if (option == SYMBOLIC_) {
        setFlag(symbolic_, nullptr);
    } else if (option == LOGICAL_) {
        setFlag(logical_, &physical_);
    } else if (option == PHYSICAL_) {
        setFlag(physical_, &logical_);
    } else if (_updateServer(option, value)) {
        return;
    } else if (option == SYMLINK_TARGET_EXPAND_RELATIVE_) {
        setFlag(expandRelative_, nullptr);
    } else if (option == SYMLINK_TARGET_ACCEPT_EXPAND_RELATIVE_) {
        setFlag(acceptExpandRelative_, nullptr);
    } else {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
}

void KivCLILinkCommandProperties::setupCommandProperties(::kiv::command::KivLinkCommandProperties& properties) const {
    using ::kiv::command::_cli::KivCLICommandPropertiesUtility;
    _setupServerAndOperands(
        properties, "No path specified is found.", "The target path is not remote.",
        [&](const std::string& path) { properties.addTarget(path); },
        [&](const std::string& path) { properties.setLinkNameOrDirectory(path); });

    KivCLICommandPropertiesUtility::loadTransport(properties, *this, false);
    properties.setForce(isForce());
    properties.setInteractive(isInteractive());
    properties.setNoDereference(isNoDereference());
    properties.setSymbolic(isSymbolic());
    properties.setLogical(isLogical());
    properties.setPhysical(isPhysical());

    _setupLogin(properties);
    properties.setSymlinkTargetExpandRelativeToAbsolute(getSymlinkTargetExpandRelative());
    properties.setSymlinkTargetAcceptExpandRelativeToAbsolute(getSymlinkTargetAcceptExpandRelative());
}

}  // namespace _kiv::_cli::kivln
