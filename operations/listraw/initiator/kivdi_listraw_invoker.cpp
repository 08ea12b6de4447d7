#include "operations/listraw/initiator/kivdi_listraw_invoker.h"

#include <cerrno>
#include <cstring>
#include <list>
#include <memory>

#include "driver/kivd_operation_initiator_modules.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "operations/listraw/initiator/kivdi_listraw_manager.h"
#include "operations/listraw/session/kivd_listraw_session_adapters.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/records/kivd_document_root.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_file.h"

namespace _kiv::driver::listraw::initiator {

namespace lr = ::luzo::_rt;
using ::_kiv::_rt::KivFile;
using ::_kiv::driver::link::kivdLinkSetOnce;

namespace {
// A link to a directory is listed as the directory it names.
constexpr bool FOLLOW_LINKS = true;
}  // namespace

KivdiListRawCommandInvoker::~KivdiListRawCommandInvoker() = default;

void KivdiListRawCommandInvoker::setSessionInitiator(session::KivdListRawInitiatorSessionAdapter* adapter) {
    kivdLinkSetOnce(adapter_, adapter, CLAZZ, __LINE__);
}

void KivdiListRawCommandInvoker::setManager(KivdiListRawManager* manager) {
    kivdLinkSetOnce(manager_, manager, CLAZZ, __LINE__);
    _setManager(manager);
}

void KivdiListRawCommandInvoker::_logSecurityFailure(const lr::LuzoSecurityException& exception) {
    _LUZOLogInfo(CLAZZ, 0, __LINE__,
                 "You have a security error during invoking a command to list files or directories. %s",
                 exception.what());
}

void KivdiListRawCommandInvoker::setup() {
    if (manager_ == nullptr || adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    adapter_->setMaximumNumberOfTextBlocks(manager_->getMaximumNumberOfFileRequestsOnce());
    adapter_->requestContentBlockSizeSetup(static_cast<uint32_t>(manager_->getInitialContentBlockSize()),
                                           static_cast<uint32_t>(manager_->getMaximumContentBlockSize()));
    manager_->resetPathIterator();
    while (manager_->hasNextPath()) {
        _addPath(manager_->nextPath());
    }
    if (!manager_->getProperties().isPathSupplyFinished()) {
        return;
    }
    bool noneAdmitted = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        noneAdmitted = admitted_.empty();
    }
    if (noneAdmitted && manager_->hasMultipleSpecificFilesToAcquire()) {
        std::list<std::string> paths;
        manager_->queryPathsToAcquireAsSpecificFiles(paths);
        if (paths.size() < 2) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        for (const std::string& path : paths) {
            _addPath(path);
        }
    }
    pathSupplyFinished_.store(true);
}

void KivdiListRawCommandInvoker::_addPath(const std::string& path) {
    uint32_t index = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        index = static_cast<uint32_t>(admitted_.size());
        pathGiven_ = true;
    }
    manager_->onFileDetermined(index, path);
    std::unique_ptr<KivFile> probe(KivFile::createInstance(path));
    std::unique_ptr<KivFile> file(probe->isRelative() ? KivFile::createInstance(manager_->getCurrentDirectory(), path)
                                                      : probe.release());
    ::_kiv::driver::KivdManager::DOC_RJT_REASON reason {};
    bool admitted = false;
    bool failed = false;
    try {
        admitted = manager_->acquireList(*file, FOLLOW_LINKS, reason);
    } catch (const lr::LuzoException& e) {
        // The system would not look at the path (a directory of it that may not be searched, a
        // name too long): named with the system's cause where it lies in the area, and refused
        // as outside otherwise.
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", e.getMessages().c_str());
        ::_kiv::driver::KivdManager::DOC_RJT_REASON area {};
        failed = manager_->acquire(*file, ::_kiv::driver::KivdDocumentRoot::DOC_ACC_READ, area) ||
                 area != ::_kiv::driver::KivdDocumentRoot::DOC_RJT_REASON_NOT_INCLUDED;
        if (!failed) {
            std::lock_guard<std::mutex> lock(mutex_);
            refused_.push_back(path);
            return;
        }
    }
    if (!admitted && !failed) {
        // Named as the client wrote it: the area's own place on the server is not told.
        std::lock_guard<std::mutex> lock(mutex_);
        refused_.push_back(path);
        return;
    }
    // Looked at through the parent opened beneath the area, never by the path again: a directory
    // swapped for a link to outside shows nothing of what lies there, and a link whose end lies
    // outside is refused as a link to a directory outside is, whether that end exists or not.
    const ::_kiv::driver::KivdLook look =
        ::_kiv::driver::kivdLookBeneath(manager_->getDocumentRoots(), file->getAbsolutePath(), FOLLOW_LINKS);
    const bool there = look.exists && !look.isLink();
    if (!there && look.error == EXDEV) {
        std::lock_guard<std::mutex> lock(mutex_);
        refused_.push_back(path);
        return;
    }
    // "NAME/" names a directory, or a link to one: on anything else ls refuses it, as the look
    // (which takes the name itself) does not.
    const bool notDirectory = there && path.size() > 1 && path.back() == '/' && !look.isDirectory();
    if (failed || !there || notDirectory) {
        // A path that is not there is no listing: it is named with the system's reason and fails
        // the run, as ls does, instead of passing as an empty success.
        const int error = notDirectory ? ENOTDIR : there ? EIO : look.error != 0 ? look.error : ENOENT;
        std::lock_guard<std::mutex> lock(mutex_);
        missing_.push_back(KIVD_LISTRAW_REFUSAL + path + "' : " + std::strerror(error) + ".");
        return;
    }
    // A directory the login may not read is no listing either, whatever it holds.
    if (look.isDirectory() &&
        ::_kiv::driver::kivdListingErrorBeneath(manager_->getDocumentRoots(), file->getAbsolutePath()) == EACCES) {
        std::lock_guard<std::mutex> lock(mutex_);
        missing_.push_back(KIVD_LISTRAW_REFUSAL + path + "' : " + std::strerror(EACCES) + ".");
        return;
    }
    manager_->onFilePerforming(index, path);
    std::lock_guard<std::mutex> lock(mutex_);
    admitted_.push_back(path);
}

void KivdiListRawCommandInvoker::notifyPath(const std::string& path) {
    if (pathSupplyFinished_.load()) {
        throw ::_kiv::driver::KivdException(CLAZZ, __LINE__, true);
    }
    _addPath(path);
}

// Published after the paths it closes: the invoker reads the lists only once it sees the flag.
void KivdiListRawCommandInvoker::notifyPathFinished() { pathSupplyFinished_.store(true); }

std::vector<std::string> KivdiListRawCommandInvoker::getAdmittedPaths() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return admitted_;
}

std::vector<std::string> KivdiListRawCommandInvoker::getRefusedPaths() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return refused_;
}

uint8_t KivdiListRawCommandInvoker::_onAborted() {
    if (manager_ == nullptr || adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (manager_->supportsOperationModuleControl()) {
        adapter_->shutdownTextBlocks(false);
    }
    if (!manager_->finishModule(MODULE_, STATUS_ABORTED_, getState())) {
        adapter_->noFurtherRequests();
    }
    return STATUS_ABORTED_;
}

uint8_t KivdiListRawCommandInvoker::_step() {
    if (manager_ == nullptr || adapter_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (manager_->isQueryCommand()) {
        _supplyText("", false);
        return _finish();
    }
    if (!pathSupplyFinished_.load()) {
        // The client's remaining paths are still on their way.
        return STATUS_IDLE_;
    }
    if (!setUp_) {
        _setupInvocation();
        std::vector<std::string> refused;
        std::vector<std::string> missing;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            refused = refused_;
            missing = missing_;
        }
        if ((!refused.empty() || !missing.empty()) && !refusalsWritten_) {
            for (const std::string& path : refused) {
                _supplyText(KIVD_LISTRAW_REFUSAL + path + "' : Permission denied out of server document area.", true);
            }
            for (const std::string& line : missing) {
                _supplyText(line, true);
            }
            refusalsWritten_ = true;
        }
        // A path refused fails the run as a missing one does, though others were admitted: ls
        // exits 2 when one operand fails.
        if (!refused.empty() || !missing.empty()) {
            _sendExitCode(EXIT_REFUSED_);
            return _finish();
        }
    }
    if (started_) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    started_ = true;
    const uint8_t version = manager_->getProtocolVersion();
    const unsigned number = version >> 3;
    const unsigned revision = version & 0x07;
    if (number == 0) {
        _LUZOLogWarn(CLAZZ, 0, __LINE__, "Unexpected protocol version was detected for listing files in raw format.");
    } else if (number > 1 || revision != 0) {
        _sendExitCode(0);
    }
    return _finish();
}

void KivdiListRawCommandInvoker::_setupInvocation() {
    if (setUp_) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    const std::string directory = manager_->getCurrentDirectory();
    bool pathGiven = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pathGiven = pathGiven_;
    }
    if (!pathGiven) {
        std::unique_ptr<KivFile> file(KivFile::createInstance(directory));
        if (directory.empty() || file->isRelative()) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        ::_kiv::driver::KivdManager::DOC_RJT_REASON reason {};
        if (manager_->acquireList(*file, FOLLOW_LINKS, reason)) {
            manager_->onFilePerforming(0, file->getPath());
        } else {
            std::lock_guard<std::mutex> lock(mutex_);
            refused_.push_back(file->getPath());
        }
    }
    setUp_ = true;
}

void KivdiListRawCommandInvoker::_supplyText(const std::string& text, bool lineBreak) {
    const uint32_t sequence = manager_->nextSequence();
    if (sequence > 0xFFFF) {
        throw ::_kiv::proto::KivpException(CLAZZ, __LINE__, "Unexpected sequence for a text block.", 0);
    }
    std::unique_ptr<::_kiv::driver::listraw::KivdListRawText> record(
        ::_kiv::driver::listraw::KivdListRawText::createInstance(static_cast<uint16_t>(sequence), text, lineBreak));
    ::_kiv::driver::text::kivdOfferUntilTaken(
        manager_, [&] { return adapter_->requestText(record.get()); }, [&] { adapter_->waitForRequestText(0); }, CLAZZ,
        __LINE__);
}

void KivdiListRawCommandInvoker::_sendExitCode(uint16_t exitCode) {
    ::_kiv::driver::text::kivdOfferUntilTaken(
        manager_, [&] { return adapter_->requestExitCode(exitCode); }, [&] { adapter_->waitForRequestExitCode(0); },
        CLAZZ, __LINE__);
}

uint8_t KivdiListRawCommandInvoker::_finish() {
    if (manager_->supportsOperationModuleControl()) {
        adapter_->shutdownTextBlocks(true);
    }
    if (!manager_->finishModule(MODULE_, STATUS_FINISHED_, getState())) {
        adapter_->noFurtherRequests();
    }
    return STATUS_FINISHED_;
}

}  // namespace _kiv::driver::listraw::initiator
