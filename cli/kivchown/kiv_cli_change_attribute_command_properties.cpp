/*
 * Checks the FILE operands and copies them into a change-attribute command. The first FILE settles
 * the server, each non-empty path is added in list order, and the transport and login settings
 * follow. Both walks over the operands use the iterator kept inside the path list, so they share
 * its position.
 */
#include "cli/kivchown/kiv_cli_change_attribute_command_properties.h"

#include "cli/common/front/kiv_cli_command_properties_utility.h"
#include "foundation/rt/exceptions.h"
#include "library/command/kiv_operation_command_properties.h"

namespace _kiv::_cli::kivchown {

using ::_kiv::_cli::_common::KivUnicastPathList;
using ::_kiv::_cli::_common::TargetFilePath;

namespace {

// The programs take no options of a transfer.
constexpr uint64_t FEATURES = 0;

}  // namespace

KivCLIChangeAttributeCommandProperties::KivCLIChangeAttributeCommandProperties()
    : KivCLISingleOperationFileCommandProperties(FEATURES) {}

KivCLIChangeAttributeCommandProperties::~KivCLIChangeAttributeCommandProperties() = default;

bool KivCLIChangeAttributeCommandProperties::hasTargetPath() const {
    KivUnicastPathList& paths = _paths();
    // An earlier walk may have stopped midway, as this one does at its first non-empty path, so
    // each walk starts with a reset. Although const, this method moves the list's iterator and
    // must not be called during another walk.
    paths.resetTargetFilePathIterator();
    while (paths.hasNextTargetFilePath()) {
        if (!paths.nextTargetFilePath()->GetTargetPath().empty()) return true;
    }
    return false;
}

void KivCLIChangeAttributeCommandProperties::_setupTargets(
    ::kiv::command::KivChangeAttributeCommandProperties& properties) const {
    using ::kiv::command::_cli::KivCLICommandPropertiesUtility;
    KivUnicastPathList& paths = _paths();
    if (!paths.hasFirstTargetFilePath()) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "No path specified is found.");
    }
    const TargetFilePath* first = paths.getFirstTargetFilePath();
    // The command gets its host and port from the first FILE alone, so that one has to be remote.
    if (!first->isRemote()) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The target path is not remote.");
    }
    properties.setHost(first->GetRemoteHost(), first->GetRemotePort());
    paths.resetTargetFilePathIterator();
    while (paths.hasNextTargetFilePath()) {
        // A FILE naming only its server ("HOST:") has no path to change.
        const std::string& path = paths.nextTargetFilePath()->GetTargetPath();
        if (!path.empty()) properties.addPath(path);
    }
    // A list holding just "srv:" passes the checks above but adds no path, so it is refused here,
    // before the transport and login settings are loaded.
    if (properties.getNumberOfPaths() == 0) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "No valid target path is found.");
    }
    KivCLICommandPropertiesUtility::loadTransport(properties, *this, false);
    _setupLogin(properties);
}

}  // namespace _kiv::_cli::kivchown
