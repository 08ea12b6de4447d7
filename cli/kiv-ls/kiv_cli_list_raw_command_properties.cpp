#include "cli/kiv-ls/kiv_cli_list_raw_command_properties.h"

#include <new>

#include "cli/common/kiv_cli_utility.h"
#include "foundation/rt/exceptions.h"
#include "library/command/kiv_cli_command_properties_utility.h"
#include "library/command/kiv_operation_command_properties.h"
#include "runtime/kiv_text.h"

namespace _kiv::_cli::kiv_ls {

using ::_kiv::_cli::_common::KivCLIUtility;
using ::_kiv::_cli::_common::KivUnicastPathList;
using ::_kiv::_cli::_common::TargetFilePath;
using ::_kiv::_cli::_common::prop::KivCLIBooleanProperty;
using ::_kiv::_cli::_common::prop::KivCLIStringProperty;
using ::_kiv::_cli::_common::prop::KivCLIUShortProperty;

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

KivCLIListRawCommandProperties::KivCLIListRawCommandProperties() : KivCLIClientCommandProperties(FEATURES) {
    try {
        queryCommandName_.reset(KivCLIBooleanProperty::createInstance(QUERY_CMDNAME_, false, true));
        paths_.reset(KivUnicastPathList::createInstance(true, true));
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
    if (_update(option, value)) {
        // The categories are read only when the benchmark runs; refuse a wrong text where it is given.
        if (option == RUN_HOST_BENCHMARK_CATG_) {
            bool secure = false, integrity = false, disk = false, memory = false;
            KivCLIUtility::getRunHostBenchmarkCategories(getRunHostBenchmarkCategories(), secure, integrity, disk,
                                                         memory);
        }
        return;
    }
    if (option == QUERY_CMDNAME_ || option == QUERYCMDNAME_) {
        queryCommandName_->setValue(true);
    } else if (option == CMD_OPT_ || option == CMDOPT_) {
        _updateCommandOptions(option, value);
    } else if (option == REMOTE_HOST_ || option == HOST_) {
        _updateRemoteHost(option, value);
    } else if (option == REMOTE_PORT_ || option == PORT_) {
        _updateRemotePort(option, value);
    } else {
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

void KivCLIListRawCommandProperties::_updateRemoteHost(const std::string& name, const char* value) {
    if (value == nullptr) throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    if (remoteHost_) {
        remoteHost_->update(value);
        return;
    }
    remoteHost_.reset(KivCLIStringProperty::createInstance(name, value, false));
}

void KivCLIListRawCommandProperties::_updateRemotePort(const std::string& name, const char* value) {
    if (value == nullptr) throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    // Read wide: a 32-bit read wraps "4294967376" into port 80.
    const long long port = ::_kiv::_rt::ttoll(value);
    if (port < 0 || port >= 65536) throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    if (remotePort_) {
        remotePort_->setValue(static_cast<uint16_t>(port));
        return;
    }
    remotePort_.reset(KivCLIUShortProperty::createInstance(name, static_cast<uint16_t>(port), false));
}

void KivCLIListRawCommandProperties::addPath(const std::string& operand, bool allowHost) {
    paths_->addTargetFilePath(operand, getDefaultPort(), allowHost);
    if (paths_->getNumberOfTargetFilePaths() != 1) return;
    const TargetFilePath* first = paths_->getFirstTargetFilePath();
    if (!first->GetRemoteUsername().empty()) _update(USER_, first->GetRemoteUsername().c_str());
}

const TargetFilePath& KivCLIListRawCommandProperties::getFirstPath() const {
    if (!paths_->hasFirstTargetFilePath()) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    return *paths_->getFirstTargetFilePath();
}

void KivCLIListRawCommandProperties::applyPathHostAndPort() { paths_->applyHostAndPort(); }

void KivCLIListRawCommandProperties::applyRemoteHostAndPort() {
    if (!canApplyRemoteHost()) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    paths_->applyHostAndPort(remoteHost_->getValue(), getRemotePort(), false);
}

std::string KivCLIListRawCommandProperties::getRemoteHost() const {
    if (!remoteHost_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    return remoteHost_->getValue();
}

uint16_t KivCLIListRawCommandProperties::getRemotePort() const {
    return remotePort_ ? remotePort_->getValue() : getDefaultPort();
}

void KivCLIListRawCommandProperties::setupCommandProperties(
    ::kiv::command::KivListRawCommandProperties& properties) const {
    using ::kiv::command::_cli::KivCLICommandPropertiesUtility;
    if (paths_->hasFirstTargetFilePath()) {
        const TargetFilePath* first = paths_->getFirstTargetFilePath();
        if (!first->isRemote()) {
            throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The target path is not remote.");
        }
        properties.setHost(first->GetRemoteHost(), first->GetRemotePort());
        // A FILE that names only the server adds no path: the server lists its working directory.
        paths_->resetTargetFilePathIterator();
        while (paths_->hasNextTargetFilePath()) {
            const std::string& path = paths_->nextTargetFilePath()->GetTargetPath();
            if (!path.empty()) properties.addPath(path);
        }
    } else if (!remoteHost_) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "Neither path nor remote host was found.");
    } else {
        properties.setHost(remoteHost_->getValue(), getRemotePort());
    }

    KivCLICommandPropertiesUtility::loadTransport(properties, *this, false);
    properties.setQueryCommandName(isQueryCommandName());
    if (commandOptions_) properties.setCommandOptions(commandOptions_->getValue());
    KivCLICommandPropertiesUtility::loadUsername(properties, *this);
    KivCLICommandPropertiesUtility::loadPassphrase(properties, *this);
    KivCLICommandPropertiesUtility::loadHashphrase(properties, *this);
    KivCLICommandPropertiesUtility::loadSshKeyAgent(properties, *this);
    KivCLICommandPropertiesUtility::loadPrivateKeyFileSelector(properties, *this);

    if (hasStatlogfile()) properties.setStatisticsLogPath(getStatlogfile());
    properties.setOutputLogging(!getKivOut().empty(), getKivOut());
    properties.setNoEarlierServerCompatibility(getNoEarlierServerCompatibility());
}

}  // namespace _kiv::_cli::kiv_ls
