#include "cli/kivchown/kiv_cli_change_attribute_command_properties.h"

#include <cstdio>
#include <new>

#include "foundation/rt/exceptions.h"
#include "library/command/kiv_cli_command_properties_utility.h"
#include "library/command/kiv_operation_command_properties.h"

namespace _kiv::_cli::kivchown {

using ::_kiv::_cli::_common::KivUnicastPathList;
using ::_kiv::_cli::_common::TargetFilePath;

namespace {

constexpr const char* TARGETS_HEADER = "-- [Targets] ---------------------------------------------------------------";
// The programs take no options of a transfer.
constexpr uint64_t FEATURES = 0;

}  // namespace

KivCLIChangeAttributeCommandProperties::KivCLIChangeAttributeCommandProperties()
    : KivCLISingleOperationCommandProperties(FEATURES) {
    paths_.reset(KivUnicastPathList::createInstance(true, true));
}

KivCLIChangeAttributeCommandProperties::~KivCLIChangeAttributeCommandProperties() = default;

void KivCLIChangeAttributeCommandProperties::addPath(const std::string& operand, bool withHost) {
    paths_->addTargetFilePath(operand, getDefaultPort(), withHost);
    if (paths_->getNumberOfTargetFilePaths() != 1) return;
    const TargetFilePath* first = paths_->getFirstTargetFilePath();
    if (!first->GetRemoteUsername().empty()) _update(USER_, first->GetRemoteUsername().c_str());
}

size_t KivCLIChangeAttributeCommandProperties::getNumberOfPaths() const {
    return paths_->getNumberOfTargetFilePaths();
}

const TargetFilePath& KivCLIChangeAttributeCommandProperties::getFirstPath() const {
    const TargetFilePath* first = paths_->getFirstTargetFilePath();
    if (first == nullptr) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    return *first;
}

void KivCLIChangeAttributeCommandProperties::applyPathHostAndPort() { paths_->applyHostAndPort(); }

void KivCLIChangeAttributeCommandProperties::applyRemoteHostAndPort() {
    if (!canApplyRemoteHost()) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    paths_->applyHostAndPort(getRemoteHost(), getRemotePort(), false);
}

void KivCLIChangeAttributeCommandProperties::_setupTargets(
    ::kiv::command::KivChangeAttributeCommandProperties& properties) const {
    using ::kiv::command::_cli::KivCLICommandPropertiesUtility;
    if (!paths_->hasFirstTargetFilePath()) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "No path specified is found.");
    }
    const TargetFilePath* first = paths_->getFirstTargetFilePath();
    if (!first->isRemote()) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The target path is not remote.");
    }
    properties.setHost(first->GetRemoteHost(), first->GetRemotePort());
    paths_->resetTargetFilePathIterator();
    while (paths_->hasNextTargetFilePath()) {
        // A FILE naming only its server ("HOST:") has no path to change.
        const std::string& path = paths_->nextTargetFilePath()->GetTargetPath();
        if (!path.empty()) properties.addPath(path);
    }
    if (properties.getNumberOfPaths() == 0) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "No valid target path is found.");
    }
    KivCLICommandPropertiesUtility::loadTransport(properties, *this, false);
    _setupLogin(properties);
}

void KivCLIChangeAttributeCommandProperties::_printTargets() const {
    std::puts(TARGETS_HEADER);
    paths_->resetTargetFilePathIterator();
    while (paths_->hasNextTargetFilePath()) {
        const TargetFilePath* entry = paths_->nextTargetFilePath();
        std::fputc(' ', stdout);
        entry->printTargetPath();
    }
}

}  // namespace _kiv::_cli::kivchown
