/*
 * Holds the server, the source list and the destination of a command line with SOURCE... DEST
 * operands, and copies them into the library's command properties. The sources come in through a
 * list that setupSourceList must create first; after that one of the two apply methods spreads a
 * host and port over the list and the destination. _setupServerAndOperands and _setupLogin then
 * fill the command, while _printOperands and _printServer dump the same members. A call made out
 * of this order ends in an illegal-state or illegal-argument exception instead of a null
 * dereference.
 */
#include "cli/common/front/kiv_cli_single_operation_command_properties.h"

#include <cstdio>
#include <new>

#include "cli/common/front/kiv_cli_command_properties_utility.h"
#include "cli/common/prop/kiv_cli_number_text.h"
#include "foundation/rt/exceptions.h"
#include "library/command/kiv_command_properties.h"
#include "runtime/kiv_text.h"

namespace _kiv::_cli::_common {

using prop::KivCLIStringProperty;
using prop::KivCLIUShortProperty;

KivCLISingleOperationCommandProperties::KivCLISingleOperationCommandProperties(uint64_t features)
    : KivCLIClientCommandProperties(features) {}

KivCLISingleOperationCommandProperties::~KivCLISingleOperationCommandProperties() = default;

bool KivCLISingleOperationCommandProperties::_updateServer(const std::string& name, const char* value) {
    if (name == REMOTE_HOST_ || name == HOST_) {
        // Null stands for an option given without an argument, and a host cannot do without one.
        if (value == nullptr) throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
        // Both spellings share this member, so a repeated option replaces the value: --host a
        // --remotehost b leaves b.
        if (remoteHost_) {
            remoteHost_->update(value);
        } else {
            remoteHost_.reset(KivCLIStringProperty::createInstance(name, value, false));
        }
        return true;
    }
    if (name == REMOTE_PORT_ || name == PORT_) {
        if (value == nullptr) throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
        // The range 0 to 65535 handed to the parser is what makes the casts to uint16_t below
        // lossless.
        const long long port =
            ::_kiv::_cli::_common::prop::KivCLINumberText::option(name, value, 0, UINT16_MAX, "not a port number");
        if (remotePort_) {
            remotePort_->setValue(static_cast<uint16_t>(port));
        } else {
            remotePort_.reset(KivCLIUShortProperty::createInstance(name, static_cast<uint16_t>(port), false));
        }
        return true;
    }
    return false;
}

void KivCLISingleOperationCommandProperties::setupSourceList() {
    // A second call replaces the list, so sources added before it are dropped.
    sources_.reset(KivUnicastPathList::createInstance(true, true));
}

void KivCLISingleOperationCommandProperties::addSource(const std::string& operand, bool allowHost) {
    _checkSourcePathList();
    sources_->addTargetFilePath(operand, getDefaultPort(), allowHost);
    // The count is 1 just after the first source went in. With u@h:/a followed by :/b, the second
    // call returns here and leaves the user option alone.
    if (sources_->getNumberOfTargetFilePaths() != 1) return;
    const TargetFilePath* first = sources_->getFirstTargetFilePath();
    // The name takes the same way as a given user option, so _setupLogin finds it among the login
    // options later.
    if (!first->GetRemoteUsername().empty()) _update(USER_, first->GetRemoteUsername().c_str());
}

// The new path is built and checked in a local pointer and moved into destination_ as the last
// step, so a refused operand leaves the earlier destination, or none, in place.
void KivCLISingleOperationCommandProperties::setDestination(const std::string& operand, bool allowHost) {
    std::unique_ptr<TargetFilePath> destination;
    try {
        destination.reset(new TargetFilePath(operand, getDefaultPort(), allowHost, true));
    } catch (const std::bad_alloc& e) {
        // Callers such as takeOperands catch LuzoException; a bare std::bad_alloc would pass them
        // by.
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    destination->validateAsSecondWithoutUsername();
    destination_ = std::move(destination);
}

size_t KivCLISingleOperationCommandProperties::getNumberOfSources() const {
    // A missing list is an error in the order of calls and raises an exception; it is not reported
    // as a count of 0.
    _checkSourcePathList();
    return sources_->getNumberOfTargetFilePaths();
}

const TargetFilePath& KivCLISingleOperationCommandProperties::getFirstSource() const {
    _checkSourcePathList();
    const TargetFilePath* first = sources_->getFirstTargetFilePath();
    // The list exists but is still empty: setupSourceList has run and no source has been added.
    if (first == nullptr) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    return *first;
}

const TargetFilePath& KivCLISingleOperationCommandProperties::getDestination() const {
    _checkDestinationPath();
    return *destination_;
}

void KivCLISingleOperationCommandProperties::applySourceHostAndPort() {
    _checkSourcePathList();
    _checkDestinationPath();
    // The list is settled first, because the destination then copies the host and port of its
    // first entry. With h:/a, :/b and the destination :/c, the three paths end up on h. The list
    // must hold at least one source.
    sources_->applyHostAndPort();
    const TargetFilePath* first = sources_->getFirstTargetFilePath();
    destination_->applyHostAndPort(first->GetRemoteHost(), first->GetRemotePort(), true);
}

void KivCLISingleOperationCommandProperties::applyRemoteHostAndPort() {
    // An empty --host value counts as no host, which is why canApplyRemoteHost is asked and not
    // hasRemoteHost.
    if (!canApplyRemoteHost()) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    _checkSourcePathList();
    _checkDestinationPath();
    const std::string host = remoteHost_->getValue();
    // Without --port this is the default port, so --host h alone still gives the operands a
    // complete server.
    const uint16_t port = getRemotePort();
    sources_->applyHostAndPort(host, port, false);
    destination_->applyHostAndPort(host, port, false);
}

std::string KivCLISingleOperationCommandProperties::getRemoteHost() const {
    if (!remoteHost_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    return remoteHost_->getValue();
}

uint16_t KivCLISingleOperationCommandProperties::getRemotePort() const {
    return remotePort_ ? remotePort_->getValue() : getDefaultPort();
}

void KivCLISingleOperationCommandProperties::_setupServerAndOperands(
    ::kiv::command::KivCommandProperties& properties, const char* noSource, const char* notRemote,
    const std::function<void(const std::string&)>& addSource,
    const std::function<void(const std::string&)>& setDestination) const {
    // The three checks come before properties is touched, so a refused command line leaves it
    // unchanged and neither callback has run.
    if (!sources_ || !sources_->hasFirstTargetFilePath()) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, noSource);
    }
    if (!sources_->getFirstTargetFilePath()->isRemote()) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, notRemote);
    }
    if (!destination_ || !destination_->isRemote()) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The destination path is not remote.");
    }
    // The session takes its host and port from the destination; from here on the callbacks receive
    // target paths without a server.
    properties.setHost(destination_->GetRemoteHost(), destination_->GetRemotePort());
    // The position belongs to the list, and an earlier walk, such as the one in _printOperands,
    // leaves it at the end. Without the reset no source would be handed on.
    sources_->resetTargetFilePathIterator();
    while (sources_->hasNextTargetFilePath()) addSource(sources_->nextTargetFilePath()->GetTargetPath());
    setDestination(destination_->GetTargetPath());
}

void KivCLISingleOperationCommandProperties::_setupLogin(::kiv::command::KivCommandProperties& properties) const {
    using ::kiv::command::_cli::KivCLICommandPropertiesUtility;
    KivCLICommandPropertiesUtility::loadUsername(properties, *this);
    KivCLICommandPropertiesUtility::loadPassphrase(properties, *this);
    KivCLICommandPropertiesUtility::loadHashphrase(properties, *this);
    KivCLICommandPropertiesUtility::loadSshKeyAgent(properties, *this);
    KivCLICommandPropertiesUtility::loadPrivateKeyFileSelector(properties, *this);

    if (hasStatlogfile()) properties.setStatisticsLogPath(getStatlogfile());
    // The flag tells whether a record path was given; when it is false the path passed along is
    // empty.
    properties.setOutputLogging(!getKivOut().empty(), getKivOut());
    properties.setNoEarlierServerCompatibility(getNoEarlierServerCompatibility());
}

void KivCLISingleOperationCommandProperties::_printOperands(const char* sourcesHeader,
                                                            const char* destinationHeader) const {
    std::puts(sourcesHeader);
    // A missing list or destination is no error in a dump; its header then stands alone.
    if (sources_) {
        sources_->resetTargetFilePathIterator();
        while (sources_->hasNextTargetFilePath()) {
            const TargetFilePath* entry = sources_->nextTargetFilePath();
            std::fputc(' ', stdout);
            entry->printTargetPath();
        }
    }
    std::puts(destinationHeader);
    if (destination_) {
        std::fputc(' ', stdout);
        destination_->printTargetPath();
    }
}

void KivCLISingleOperationCommandProperties::_printServer() const {
    // Three forms are printed: "-" without a value, "- [h]" for a property that holds a default,
    // and "h" for a given value. The port below follows the same pattern.
    if (!remoteHost_) {
        std::puts(" host           : -");
    } else if (remoteHost_->hasDefault()) {
        std::printf(" host           : - [%s]\n", remoteHost_->getValue().c_str());
    } else {
        std::printf(" host           : %s\n", remoteHost_->getValue().c_str());
    }
    if (!remotePort_) {
        std::puts(" port           : -");
    } else if (remotePort_->hasDefault()) {
        std::printf(" port           : - [%u]\n", static_cast<unsigned>(remotePort_->getValue()));
    } else {
        std::printf(" port           : %u\n", static_cast<unsigned>(remotePort_->getValue()));
    }
}

void KivCLISingleOperationCommandProperties::_checkSourcePathList() const {
    if (!sources_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
}

void KivCLISingleOperationCommandProperties::_checkDestinationPath() const {
    if (!destination_) throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
}

}  // namespace _kiv::_cli::_common
