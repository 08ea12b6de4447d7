/*
 * Holds the out-of-line parts of the serving half's coordinator: locked state changes of a file
 * entry, the setup of the properties from the session, the log lines and the decision whether the
 * destination is a directory. The rest of the manager comes from the shared template, which is
 * instantiated here. A renamed file and a completed entry are reported separately, and both
 * reports can end in a dated line of the file operation log.
 */
#include "operations/rename/initiator/kivdi_rename_manager.h"

#include <sys/time.h>

#include <ctime>
#include <memory>

#include "driver/kivd_runner.h"
#include "driver/kivd_utility.h"
#include "driver/kivd_worker.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "operations/rename/kivd_rename_utility.h"
#include "operations/rename/session/kivd_rename_session_adapters.h"
#include "operations/rename/session/kivd_rename_session_manager.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_system.h"

// Counterpart of the extern declaration in the header: without it, the sources that use the
// manager would not link.
template class ::_kiv::driver::KivdOperationInitiatorManager<
    ::_kiv::driver::rename::initiator::KivdiRenameManager, ::_kiv::driver::rename::initiator::KivdiRenameManagerTypes>;

namespace _kiv::driver::rename::initiator {

namespace lr = ::luzo::_rt;
using ::_kiv::_rt::KivFile;

KivdiRenameSource::~KivdiRenameSource() = default;
KivdiRenameDestination::~KivdiRenameDestination() = default;
KivdiRenameFile::~KivdiRenameFile() = default;

// The lock covers the whole change, so the old state given out through previous is the one that
// was really replaced. The mutex is not recursive: do not call this while holding it.
uint8_t KivdiRenameFile::updateState(uint8_t state, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, previous);
}

// Sets the reason under the same lock, so state and reason change in one step.
uint8_t KivdiRenameFile::updateState(uint8_t state, uint16_t reason, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, reason, previous);
}

void KivdiRenameProperties::setup(session::KivdRenameSessionManager* sessionManager,
                                const ::_kiv::node::KivnProperties& nodeProperties,
                                ::_kiv::driver::KivdStringConverter* converter) {
    _setup(sessionManager, nodeProperties, converter);
    // Taken from the session and not from the node, so sessionManager must not be null.
    sourceSupplyFinished_ = sessionManager->isSourceSupplyFinished();
}

void KivdiRenameOutputListenerImpl::onParametersDetermined(const KivdiRenameProperties& p) {
    _options({{"force", p.isForce()},
              {"interactive", p.isInteractive()},
              {"no_overwrite", p.isNoOverwrite()},
              {"dest_dir", p.isDestinationDirectory()},
              {"no_dest_dir", p.isNoDestinationDirectory()}});
}

// Writes one line to the file operation log, in one of two forms: FileRenamed[FM] for the rename
// itself and plain FM for the completed entry. When the time cannot be had, no line is written.
void KivdiRenameOutputListenerImpl::_dated(bool renamedLine, const std::string& fromPath,
                                           const std::string& toPath) {
    timeval now {};
    tm local {};
    if (!_now(now, local)) {
        return;
    }
    const std::string from = printable(fromPath);
    const std::string to = printable(toPath);
    if (renamedLine) {
        // tm_year counts from 1900 and tm_mon from 0, so a tm_mon of 0 prints as 01. The
        // microseconds are filled up to six digits, 70 becoming .000070, and cast because the
        // width of tv_usec depends on the platform.
        _LUZOOLog(fileOperationLog_, CLAZZ, 0, __LINE__, "%04d/%02d/%02d %02d:%02d:%02d.%06llu %s %s %s[FM] %s %s",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<unsigned long long>(now.tv_usec), printable(foreignEndPoint_).c_str(),
                  printable(loginUser_).c_str(), "FileRenamed", from.c_str(), to.c_str());
    } else {
        _LUZOOLog(fileOperationLog_, CLAZZ, 0, __LINE__, "%04d/%02d/%02d %02d:%02d:%02d.%06llu %s %s FM %s %s",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<unsigned long long>(now.tv_usec), printable(foreignEndPoint_).c_str(),
                  printable(loginUser_).c_str(), from.c_str(), to.c_str());
    }
}

void KivdiRenameOutputListenerImpl::onFileRenamed(uint32_t, uint32_t, const std::string&, bool renamed,
                                                  const std::string& fromPath, const std::string& toPath) {
    // Silent without a log, and silent for an entry that was not renamed.
    if (fileOperationLog_ != nullptr && renamed) {
        _dated(true, fromPath, toPath);
    }
}

void KivdiRenameOutputListenerImpl::onFileCompleted(uint32_t, uint32_t sequence, const char* result, uint16_t reason,
                                                    const std::string& path, bool renamed,
                                                    const std::string& fromPath, const std::string& toPath) {
    // The lambda holds references to the parameters, so it may only be run before _completed
    // returns.
    _completed(sequence, result, reason, path, renamed, [&] { _dated(false, fromPath, toPath); });
}

KivdiRenameManager::KivdiRenameManager() = default;

KivdiRenameManager::~KivdiRenameManager() = default;

// Nothing is kept: each call decides anew from the destination, the two directory options and the
// number of targets. The finder and the invoker both ask, and the target path is built from the
// answer, so both have to get the same one.
bool KivdiRenameManager::hasDestinationAsDirectory() {
    return KivdRenameUtility::isDestinationAsDirectory(getDocumentRoots(), getDestination(),
                                                       properties_.isDestinationDirectory(),
                                                       properties_.isNoDestinationDirectory(), getNumberOfTargets());
}

}  // namespace _kiv::driver::rename::initiator
