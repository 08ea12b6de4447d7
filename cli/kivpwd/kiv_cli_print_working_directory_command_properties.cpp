#include "cli/kivpwd/kiv_cli_print_working_directory_command_properties.h"

#include <new>

#include "cli/common/front/kiv_cli_command_properties_utility.h"
#include "foundation/rt/exceptions.h"
#include "library/command/kiv_operation_command_properties.h"

namespace _kiv::_cli::kivpwd {

using ::_kiv::_cli::_common::KivUnicastPathList;
using ::_kiv::_cli::_common::TargetFilePath;
using ::_kiv::_cli::_common::prop::KivCLIBooleanProperty;

namespace {

// No host, port, access-hash or kiv-out here: the server is the operand and kivpwd keeps no
// record file of its own.
const struct option LONG_OPTIONS[] = {
    {"logical", no_argument, nullptr, 'L'},
    {"physical", no_argument, nullptr, 'P'},
    {"version", no_argument, nullptr, 'V'},
    {"help", no_argument, nullptr, 'h'},
    {"qwtp", no_argument, nullptr, 0},
    {"wss", no_argument, nullptr, 0},
    {"user", required_argument, nullptr, 0},
    {"password", required_argument, nullptr, 0},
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
              static_cast<size_t>(KivCLIPrintWorkingDirectoryCommandProperties::NUMBER_OF_LONG_OPTIONS) + 1);

// kivpwd takes no options of a transfer.
constexpr uint64_t FEATURES = 0;

}  // namespace

const struct option* KivCLIPrintWorkingDirectoryCommandProperties::getLongOptions() { return LONG_OPTIONS; }

KivCLIPrintWorkingDirectoryCommandProperties* KivCLIPrintWorkingDirectoryCommandProperties::createInstance() {
    try {
        return new KivCLIPrintWorkingDirectoryCommandProperties();
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivCLIPrintWorkingDirectoryCommandProperties::KivCLIPrintWorkingDirectoryCommandProperties()
    : KivCLIClientCommandProperties(FEATURES) {
    try {
        logical_.reset(KivCLIBooleanProperty::createInstance(LOGICAL_, false, true));
        physical_.reset(KivCLIBooleanProperty::createInstance(PHYSICAL_, true, true));
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    server_.reset(KivUnicastPathList::createInstance(true, true));
}

KivCLIPrintWorkingDirectoryCommandProperties::~KivCLIPrintWorkingDirectoryCommandProperties() = default;

std::list<std::string> KivCLIPrintWorkingDirectoryCommandProperties::getOptionNames() {
    std::list<std::string> names = KivCLIClientCommandProperties::getOptionNames();
    names.push_back(LOGICAL_);
    names.push_back(PHYSICAL_);
    return names;
}

void KivCLIPrintWorkingDirectoryCommandProperties::update(const char* name, const char* value) {
    if (name == nullptr) throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    const std::string option = name;
    if (_updateCheckingCategories(option, value)) return;
    if (option == LOGICAL_) {
        physical_->setValue(false);
        logical_->setValue(true);
    } else if (option == PHYSICAL_) {
        logical_->setValue(false);
        physical_->setValue(true);
    } else {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
}

void KivCLIPrintWorkingDirectoryCommandProperties::setHostAndPort(const std::string& operand) {
    server_->addTargetFilePath(operand, getDefaultPort(), true);
    if (server_->getNumberOfTargetFilePaths() != 1) return;
    const TargetFilePath* first = server_->getFirstTargetFilePath();
    // The operand is [USER@]HOST[:PORT]: what follows the host and is no port (":abc") would be
    // dropped, and the run would go to the default port instead of the one meant; one written
    // ":PATH" names no server at all.
    if (first->isRemoteIndicated() || (first->isRemote() && !first->GetTargetPath().empty())) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "not [USER@]HOST[:PORT]");
    }
    // The operand's user wins over --user.
    if (!first->GetRemoteUsername().empty()) _update(USER_, first->GetRemoteUsername().c_str());
}

const TargetFilePath& KivCLIPrintWorkingDirectoryCommandProperties::getHostAndPort() const {
    if (!hasHostAndPort()) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    return *server_->getFirstTargetFilePath();
}

void KivCLIPrintWorkingDirectoryCommandProperties::setupCommandProperties(
    ::kiv::command::KivPrintWorkingDirectoryCommandProperties& properties) const {
    using ::kiv::command::_cli::KivCLICommandPropertiesUtility;
    if (!hasHostAndPort()) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "No path specified is found.");
    }
    const TargetFilePath& server = *server_->getFirstTargetFilePath();
    if (!server.isRemote()) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The target path is not remote.");
    }
    properties.setHost(server.GetRemoteHost(), server.GetRemotePort());
    properties.setLogical(isLogical());
    properties.setPhysical(isPhysical());

    KivCLICommandPropertiesUtility::loadTransport(properties, *this, false);
    KivCLICommandPropertiesUtility::loadUsername(properties, *this);
    KivCLICommandPropertiesUtility::loadPassphrase(properties, *this);
    KivCLICommandPropertiesUtility::loadHashphrase(properties, *this);
    KivCLICommandPropertiesUtility::loadSshKeyAgent(properties, *this);
    KivCLICommandPropertiesUtility::loadPrivateKeyFileSelector(properties, *this);

    if (hasStatlogfile()) properties.setStatisticsLogPath(getStatlogfile());
    properties.setNoEarlierServerCompatibility(getNoEarlierServerCompatibility());
}

}  // namespace _kiv::_cli::kivpwd
