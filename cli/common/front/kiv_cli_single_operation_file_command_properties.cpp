/*
 * Keeps the FILE operands in a path list of its own, built in the constructor, so no setup call is
 * needed before addPath. The first FILE decides the user name and, through applyPathHostAndPort,
 * the server of the later ones; applyRemoteHostAndPort puts the --host server on the list instead.
 */
#include "cli/common/front/kiv_cli_single_operation_file_command_properties.h"

#include <cstdio>

#include "foundation/rt/exceptions.h"

namespace _kiv::_cli::_common {

namespace {

constexpr const char* TARGETS_HEADER = "-- [Targets] ---------------------------------------------------------------";

}  // namespace

KivCLISingleOperationFileCommandProperties::KivCLISingleOperationFileCommandProperties(uint64_t features)
    : KivCLISingleOperationCommandProperties(features) {
    paths_.reset(KivUnicastPathList::createInstance(true, true));
}

KivCLISingleOperationFileCommandProperties::~KivCLISingleOperationFileCommandProperties() = default;

void KivCLISingleOperationFileCommandProperties::addPath(const std::string& operand, bool withHost) {
    paths_->addTargetFilePath(operand, getDefaultPort(), withHost);
    // Past the first FILE the count is above 1, so later ones leave the user option alone.
    if (paths_->getNumberOfTargetFilePaths() != 1) return;
    const TargetFilePath* first = paths_->getFirstTargetFilePath();
    if (!first->GetRemoteUsername().empty()) _update(USER_, first->GetRemoteUsername().c_str());
}

size_t KivCLISingleOperationFileCommandProperties::getNumberOfPaths() const {
    return paths_->getNumberOfTargetFilePaths();
}

const TargetFilePath& KivCLISingleOperationFileCommandProperties::getFirstPath() const {
    const TargetFilePath* first = paths_->getFirstTargetFilePath();
    if (first == nullptr) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    return *first;
}

void KivCLISingleOperationFileCommandProperties::applyPathHostAndPort() { paths_->applyHostAndPort(); }

// Hides the base method of the same name, which is not virtual: a call through a base reference
// would reach the one that demands a source list and a destination.
void KivCLISingleOperationFileCommandProperties::applyRemoteHostAndPort() {
    if (!canApplyRemoteHost()) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    paths_->applyHostAndPort(getRemoteHost(), getRemotePort(), false);
}

void KivCLISingleOperationFileCommandProperties::_printTargets() const {
    std::puts(TARGETS_HEADER);
    // An earlier walk may have left the iterator at the end.
    paths_->resetTargetFilePathIterator();
    while (paths_->hasNextTargetFilePath()) {
        const TargetFilePath* entry = paths_->nextTargetFilePath();
        std::fputc(' ', stdout);
        entry->printTargetPath();
    }
}

}  // namespace _kiv::_cli::_common
