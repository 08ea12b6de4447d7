#include "cli/kiv-ls/kiv_cli_list_raw_command_properties.h"

#include <new>

#include "cli/common/front/kiv_cli_command_properties_utility.h"
#include "foundation/rt/exceptions.h"
#include "library/command/kiv_operation_command_properties.h"

namespace _kiv::_cli::kiv_ls {

using ::_kiv::_cli::_common::KivUnicastPathList;
using ::_kiv::_cli::_common::TargetFilePath;
using ::_kiv::_cli::_common::prop::KivCLIBooleanProperty;
using ::_kiv::_cli::_common::prop::KivCLIStringProperty;

namespace {

// No access-hash entry: the hash comes from the environment only.
const struct option LONG_OPTIONS[] = {
    {"query-cmdname", no_argument, nullptr, 'q'},
    {"cmd-options", required_argument, nullptr, 'o'},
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
    {"querycmdname", no_argument, nullptr, 0},
    {"cmdoptions", required_argument, nullptr, 0},
    {"include-conf-from-cwd", no_argument, nullptr, 0},
    {"no-earlier-serv-compat", no_argument, nullptr, 0},
    {"log-file", required_argument, nullptr, 0},
    {nullptr, 0, nullptr, 0},
};

static_assert(sizeof(LONG_OPTIONS) / sizeof(LONG_OPTIONS[0]) ==
              static_cast<size_t>(KivCLIListRawCommandProperties::NUMBER_OF_LONG_OPTIONS) + 1);

// kiv-ls takes no options of a transfer.
constexpr uint64_t FEATURES = 0;

}  // namespace

const struct option* KivCLIListRawCommandProperties::getLongOptions() { return LONG_OPTIONS; }

KivCLIListRawCommandProperties* KivCLIListRawCommandProperties::createInstance() {
    try {
        return new KivCLIListRawCommandProperties();
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivCLIListRawCommandProperties::KivCLIListRawCommandProperties() : KivCLISingleOperationFileCommandProperties(FEATURES) {
    try {
        queryCommandName_.reset(KivCLIBooleanProperty::createInstance(QUERY_CMDNAME_, false, true));
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivCLIListRawCommandProperties::~KivCLIListRawCommandProperties() = default;

std::list<std::string> KivCLIListRawCommandProperties::getOptionNames() {
    std::list<std::string> names = KivCLIClientCommandProperties::getOptionNames();
    for (const std::string* name : {&QUERY_CMDNAME_, &CMD_OPT_, &HOST_, &PORT_}) {
        names.push_back(*name);
    }
    return names;
}

void KivCLIListRawCommandProperties::update(const char* name, const char* value) {
    if (name == nullptr) throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    const std::string option = name;
    if (_updateCheckingCategories(option, value)) return;
    if (option == QUERY_CMDNAME_ || option == QUERYCMDNAME_) {
        queryCommandName_->setValue(true);
    } else if (option == CMD_OPT_ || option == CMDOPT_) {
        _updateCommandOptions(option, value);
    } else if (!_updateServer(option, value)) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
}

void KivCLIListRawCommandProperties::_updateCommandOptions(const std::string& name, const char* value) {
    if (value == nullptr) throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    // Passed on as given: the server's listing command reads it, blanks included.
    if (commandOptions_) {
        commandOptions_->update(value);
        return;
    }
    commandOptions_.reset(KivCLIStringProperty::createInstance(name, value, false));
}

void KivCLIListRawCommandProperties::setupCommandProperties(
    ::kiv::command::KivListRawCommandProperties& properties) const {
    using ::kiv::command::_cli::KivCLICommandPropertiesUtility;
    KivUnicastPathList& paths = _paths();
    if (paths.hasFirstTargetFilePath()) {
        const TargetFilePath* first = paths.getFirstTargetFilePath();
        if (!first->isRemote()) {
            throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The target path is not remote.");
        }
        properties.setHost(first->GetRemoteHost(), first->GetRemotePort());
        // A FILE that names only the server adds no path: the server lists its working directory.
        paths.resetTargetFilePathIterator();
        while (paths.hasNextTargetFilePath()) {
            const std::string& path = paths.nextTargetFilePath()->GetTargetPath();
            if (!path.empty()) properties.addPath(path);
        }
    } else if (!hasRemoteHost()) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "Neither path nor remote host was found.");
    } else {
        properties.setHost(getRemoteHost(), getRemotePort());
    }

    KivCLICommandPropertiesUtility::loadTransport(properties, *this, false);
    properties.setQueryCommandName(isQueryCommandName());
    if (commandOptions_) properties.setCommandOptions(commandOptions_->getValue());
    _setupLogin(properties);
}

}  // namespace _kiv::_cli::kiv_ls
