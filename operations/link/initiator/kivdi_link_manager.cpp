#include "operations/link/initiator/kivdi_link_manager.h"

#include <sys/time.h>

#include <ctime>
#include <memory>

#include "driver/kivd_runner.h"
#include "driver/kivd_utility.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "operations/link/kivd_link_utility.h"
#include "operations/link/kivd_link_worker.h"
#include "operations/link/session/kivd_link_session_adapters.h"
#include "operations/link/session/kivd_link_session_manager.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_system.h"

template class ::_kiv::driver::KivdOperationInitiatorManager<
    ::_kiv::driver::link::initiator::KivdiLinkManager, ::_kiv::driver::link::initiator::KivdiLinkManagerTypes>;

namespace _kiv::driver::link::initiator {

namespace lr = ::luzo::_rt;
using ::_kiv::_rt::KivFile;

KivdiLinkSource::~KivdiLinkSource() = default;
KivdiLinkDestination::~KivdiLinkDestination() = default;
KivdiLinkFile::~KivdiLinkFile() = default;

uint8_t KivdiLinkFile::updateState(uint8_t state, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, previous);
}

uint8_t KivdiLinkFile::updateState(uint8_t state, uint16_t reason, uint8_t* previous) {
    std::lock_guard<std::mutex> lock(_getMutex());
    return _updateState(state, reason, previous);
}

void KivdiLinkProperties::setup(session::KivdLinkSessionManager* sessionManager,
                                const ::_kiv::node::KivnProperties& nodeProperties,
                                ::_kiv::driver::KivdStringConverter* converter) {
    _setup(sessionManager, nodeProperties, converter);
    sourceSupplyFinished_ = sessionManager->isSourceSupplyFinished();
}

void KivdiLinkEventListenerImpl::fileOnCreating(KivdiLinkFileEvent& e) { _line("file_on_creating %u, %s ...", e); }
void KivdiLinkEventListenerImpl::fileOnCreated(KivdiLinkFileEvent& e) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "file_on_created %u, created=%d, %s ...", e.getSequence(), e.isCreated() ? 1 : 0,
                  KivdiLinkOutputListenerImpl::printable(e.getPath()).c_str());
}

void KivdiLinkOutputListenerImpl::onParametersDetermined(const KivdiLinkProperties& p) {
    _options({{"force", p.isForce()},
              {"interactive", p.isInteractive()},
              {"no_dereference", p.isNoDereference()},
              {"symbolic", p.isSymbolic()},
              {"logical", p.isLogical()},
              {"physical", p.isPhysical()},
              {"dest_dir", p.isDestinationDirectory()},
              {"no_dest_dir", p.isNoDestinationDirectory()}});
}

void KivdiLinkOutputListenerImpl::_dated(bool creation, const std::string& kind, const std::string& targetPath,
                                         const std::string& linkPath) {
    timeval now {};
    tm local {};
    if (!_now(now, local)) {
        return;
    }
    const std::string target = printable(targetPath);
    const std::string link = printable(linkPath);
    // The login user and the peer's address come from outside: a control character must not start a new line.
    const std::string peer = printable(foreignEndPoint_);
    const std::string user = printable(loginUser_);
    if (creation) {
        _LUZOOLog(fileOperationLog_, CLAZZ, 0, __LINE__, "%04d/%02d/%02d %02d:%02d:%02d.%06llu %s %s %s[FL] %s %s",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<unsigned long long>(now.tv_usec), peer.c_str(), user.c_str(),
                  kind.c_str(), target.c_str(), link.c_str());
    } else {
        _LUZOOLog(fileOperationLog_, CLAZZ, 0, __LINE__, "%04d/%02d/%02d %02d:%02d:%02d.%06llu %s %s FL %s %s %s",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<unsigned long long>(now.tv_usec), peer.c_str(), user.c_str(),
                  kind.c_str(), target.c_str(), link.c_str());
    }
}

void KivdiLinkOutputListenerImpl::onFileCreated(uint32_t, uint32_t, const std::string&, bool created,
                                                const std::string& targetPath, const std::string& linkPath,
                                                bool symbolic) {
    if (fileOperationLog_ != nullptr && created) {
        _dated(true, symbolic ? "SymbolicLinkCreated" : "LinkCreated", targetPath, linkPath);
    }
}

void KivdiLinkOutputListenerImpl::onFileCompleted(uint32_t, uint32_t sequence, const char* result, uint16_t reason,
                                                  const std::string& path, bool created,
                                                  const std::string& targetPath, const std::string& linkPath,
                                                  bool symbolic) {
    _completed(sequence, result, reason, path, created,
               [&] { _dated(false, symbolic ? "S" : "H", targetPath, linkPath); });
}

KivdiLinkManager::KivdiLinkManager() = default;

KivdiLinkManager::~KivdiLinkManager() = default;

bool KivdiLinkManager::hasDestinationAsDirectory(KivFile* dereferenced) {
    return KivdLinkUtility::isDestinationAsDirectory(getDocumentRoots(), getDestination(), dereferenced,
                                                     properties_.isDestinationDirectory(),
                                                     properties_.isNoDestinationDirectory(), getNumberOfTargets());
}

KivFile* KivdiLinkManager::createTargetToAcquire(KivFile& target, KivFile* link) {
    if (properties_.isSymbolic()) {
        return KivdLinkUtility::createSymlinkTarget(target, getCurrentDirectory(),
                                                    properties_.getSymlinkTargetExpandRelativeToAbsolute(), link);
    }
    return KivdLinkUtility::createLinkTarget(target, getCurrentDirectory(), properties_.isLogical());
}

}  // namespace _kiv::driver::link::initiator
