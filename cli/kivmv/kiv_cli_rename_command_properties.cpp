/*
 * Holds kivmv's command-line options and carries them into the library's rename command
 * properties. Options arrive by name through update, which offers each to the common handling
 * first, then to kivmv's three overwrite flags, then to the server options. Those flags exclude
 * one another, and the last one given wins. When parsing is done, setupCommandProperties copies
 * operands, transport settings, flags and login into the properties of the command.
 */
#include "cli/kivmv/kiv_cli_rename_command_properties.h"

#include <cstddef>
#include <new>

#include "cli/common/front/kiv_cli_command_properties_utility.h"
#include "foundation/rt/exceptions.h"
#include "library/command/kiv_operation_command_properties.h"

namespace _kiv::_cli::kivmv {

using ::_kiv::_cli::_common::prop::KivCLIBooleanProperty;

namespace {

// As getopt_long reads this table, a row ending in a letter returns that letter, so "--force" and
// "-f" take the same path. Rows ending in 0 all return 0 and can be told apart only by their
// index. The row of nulls ends the table and must stay last.
const struct option LONG_OPTIONS[] = {
    {"force", no_argument, nullptr, 'f'},
    {"interactive", no_argument, nullptr, 'i'},
    {"no-overwrite", no_argument, nullptr, 'N'},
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
    {"log-file", required_argument, nullptr, 0},
    {nullptr, 0, nullptr, 0},
};

// Ties the table to the constant in the header: 45 options and the closing row make 46 entries.
// Adding or removing a row without changing NUMBER_OF_LONG_OPTIONS stops the build.
static_assert(sizeof(LONG_OPTIONS) / sizeof(LONG_OPTIONS[0]) ==
              static_cast<size_t>(KivCLIRenameCommandProperties::NUMBER_OF_LONG_OPTIONS) + 1);

// kivmv takes no options of a transfer: no multiple connections, ahead listing or progress speed.
constexpr uint64_t FEATURES = 0;

}  // namespace

const struct option* KivCLIRenameCommandProperties::getLongOptions() { return LONG_OPTIONS; }

KivCLIRenameCommandProperties* KivCLIRenameCommandProperties::createInstance() {
    try {
        return new KivCLIRenameCommandProperties();
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// If an allocation fails part-way, the flags already made are released by their smart pointers as
// the exception leaves, so nothing leaks.
KivCLIRenameCommandProperties::KivCLIRenameCommandProperties() : KivCLISingleOperationCommandProperties(FEATURES) {
    try {
        force_.reset(KivCLIBooleanProperty::createInstance(FORCE_, false, true));
        interactive_.reset(KivCLIBooleanProperty::createInstance(INTERACTIVE_, false, true));
        noOverwrite_.reset(KivCLIBooleanProperty::createInstance(NO_OVERWRITE_, false, true));
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivCLIRenameCommandProperties::~KivCLIRenameCommandProperties() = default;

std::list<std::string> KivCLIRenameCommandProperties::getOptionNames() {
    std::list<std::string> names = KivCLIClientCommandProperties::getOptionNames();
    // Appended to the names of the common client options; nothing here removes duplicates, so a
    // name added to both lists would appear twice.
    for (const std::string* name : {&FORCE_, &INTERACTIVE_, &NO_OVERWRITE_, &HOST_, &PORT_}) {
        names.push_back(*name);
    }
    return names;
}

void KivCLIRenameCommandProperties::_choose(BooleanProperty& on) {
    // Compares addresses, not values, so the argument must be one of these three objects; any
    // other would switch all three off. After "-f -N", force is false and noOverwrite true.
    for (BooleanProperty* flag : {force_.get(), interactive_.get(), noOverwrite_.get()}) {
        flag->setValue(flag == &on);
    }
}

void KivCLIRenameCommandProperties::update(const char* name, const char* value) {
    // Must come before the std::string is built, since constructing one from a null pointer is
    // undefined. A null value is not refused here, because flags such as force have none.
    if (name == nullptr) throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    const std::string option = name;
    // A name taken by the common handling ends here, so a flag of kivmv that reused such a name
    // would never reach its branch below.
    if (_updateCheckingCategories(option, value)) return;
    if (option == FORCE_) {
        _choose(*force_);
    } else if (option == INTERACTIVE_) {
        _choose(*interactive_);
    } else if (option == NO_OVERWRITE_) {
        _choose(*noOverwrite_);
    } else if (!_updateServer(option, value)) {
        // Reached only when neither the common handling, the three flags nor the server options
        // know the name.
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
}

void KivCLIRenameCommandProperties::setupCommandProperties(
    ::kiv::command::KivRenameCommandProperties& properties) const {
    using ::kiv::command::_cli::KivCLICommandPropertiesUtility;
    // The shared code works out server and paths and hands them back through the two callbacks,
    // because the calls that store them belong to the rename properties. The two messages are
    // kivmv's wording for operands that cannot be used.
    _setupServerAndOperands(
        properties, "No source specified is found.", "The source path is not remote.",
        [&](const std::string& path) { properties.addSource(path); },
        [&](const std::string& path) { properties.setDestination(path); });
    KivCLICommandPropertiesUtility::loadTransport(properties, *this, false);
    // Once one of these flags has been given, at most one of the three is true, as _choose sets
    // them together.
    properties.setForce(isForce());
    properties.setInteractive(isInteractive());
    properties.setNoOverwrite(isNoOverwrite());
    _setupLogin(properties);
}

}  // namespace _kiv::_cli::kivmv
