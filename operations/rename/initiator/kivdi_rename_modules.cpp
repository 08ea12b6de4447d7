#include "operations/rename/initiator/kivdi_rename_modules.h"

#include <sys/stat.h>

#include <cerrno>
#include <limits>
#include <memory>
#include <mutex>

#include "driver/kivd_errno_reason.h"
#include "driver/kivd_utility.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "operations/rename/initiator/kivdi_rename_manager.h"
#include "operations/rename/kivd_rename_utility.h"
#include "operations/rename/session/kivd_rename_session_adapters.h"
#include "protocol/messages/struct/header/kivp_struct_extension_header.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/log/kiv_log.h"
#include "transport/kivt_clock.h"

template class ::_kiv::driver::KivdOperationFileFinder<
    ::_kiv::driver::rename::initiator::KivdiRenameFileFinder, ::_kiv::driver::KivdStateWorker<>,
    ::_kiv::driver::rename::initiator::KivdiRenameFile, ::_kiv::driver::rename::initiator::KivdiRenameSource,
    ::_kiv::driver::rename::initiator::KivdiRenameManager, false>;
template class ::_kiv::driver::KivdOperationFileRequester<
    ::_kiv::driver::KivdStateWorker<>, ::_kiv::driver::KivdWorkerModuleState,
    ::_kiv::driver::rename::initiator::KivdiRenameFile, ::_kiv::driver::rename::initiator::KivdiRenameManager,
    ::_kiv::driver::rename::session::KivdRenameInitiatorSessionAdapter>;
template class ::_kiv::driver::KivdOperationFilePerformer<
    ::_kiv::driver::rename::initiator::KivdiRenameRenameInvoker, ::_kiv::driver::KivdStateWorker<>,
    ::_kiv::driver::rename::initiator::KivdiRenameFile, ::_kiv::driver::rename::initiator::KivdiRenameManager,
    ::_kiv::driver::rename::session::KivdRenameInitiatorSessionAdapter>;

namespace _kiv::driver::rename::initiator {

namespace lr = ::luzo::_rt;
using Reasons = ::_kiv::proto::msg::_struct::header::KivpStructResetExtensionHeader;
using ::_kiv::_rt::KivFile;
using ::_kiv::driver::KivdDocumentRoot;
using ::_kiv::driver::KivdException;
using ::_kiv::driver::KivdOperationFileMap;
using ::_kiv::driver::KivdOperationFileQueue;

namespace {

constexpr uint16_t REASON_NOT_A_DIRECTORY = ::_kiv::reason::NOT_DIRECTORY;
constexpr uint16_t REASON_RENAME_FAILED = ::_kiv::reason::RENAME_ERROR;
constexpr uint16_t REASON_CANNOT_DELETE = ::_kiv::reason::DELETE_ERROR;
constexpr uint16_t REASON_SAME_FILE = ::_kiv::reason::SAME_FILE;

std::string printable(const std::string& path) { return KivdiRenameOutputListenerImpl::printable(path); }

}  // namespace

// ---- finder

KivdiRenameFileFinder::~KivdiRenameFileFinder() = default;

KivdiRenameFile* KivdiRenameFileFinder::_createNextFileToRename() { return _createNextEntry(); }

KivFile* KivdiRenameFileFinder::_createReferent(KivFile& file, KivFile&) {
    return KivdRenameUtility::createFrom(file, _manager()->getCurrentDirectory());
}

KivdiRenameFile* KivdiRenameFileFinder::_createNextFile(const std::string& specifier, KivFile& file,
                                                        uint32_t sourceIndex, uint16_t refusal) {
    KivdiRenameManager* manager = _manager();
    const bool asDirectory = manager->hasDestinationAsDirectory();
    std::unique_ptr<KivFile> target(KivdRenameUtility::createRenameTo(file, manager->getDestination(), asDirectory));
    uint16_t reason = refusal != 0 ? refusal : _validateOutOfDocumentPoints(file, *target);
    bool exists = false;
    bool targetIsDirectory = false;
    bool renameAsDirectory = false;
    // A refused source is not looked at further: nothing of it is shown to the client.
    if (refusal == 0) {
        exists = target->exists(true);
        targetIsDirectory = exists && target->isDirectory(asDirectory);
        if (reason == 0 && targetIsDirectory) {
            reason = Reasons::REASON_IS_DIR;
        }
        renameAsDirectory = file.isDirectory(false);
    }
    return new KivdiRenameFile(&file, manager->nextSequence(), specifier, renameAsDirectory, asDirectory, exists,
                               exists, targetIsDirectory, reason, sourceIndex);
}

// ---- requester

KivdiRenameFileRequester::KivdiRenameFileRequester()
    : KivdOperationFileRequester(MODULE_, CLAZZ, "_kiv::driver::rename::initiator::KivdiRenameFileRequester_thread") {}

KivdiRenameFileRequester::~KivdiRenameFileRequester() = default;

// ---- invoker

namespace {

// Same file by path text, or, when both exist, by device and inode of the names themselves.
bool sameFile(const KivFile& from, const KivFile& to) {
    if (from.getPath() == to.getPath()) {
        return true;
    }
    struct stat a {};
    struct stat b {};
    return ::lstat(from.getPath().c_str(), &a) == 0 && ::lstat(to.getPath().c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

}  // namespace

KivdiRenameRenameInvoker::~KivdiRenameRenameInvoker() = default;

void KivdiRenameRenameInvoker::_renameFile(KivdiRenameFile* entry) {
    if (entry == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    KivdiRenameManager* manager = _manager();
    manager->notifyFileRenaming(entry);
    _performCaught(entry, [&]() -> uint16_t {
        return manager->hasDestinationAsDirectory() ? _renameFileToDirectory(entry) : _renameFileToFile(entry);
    });
}

uint16_t KivdiRenameRenameInvoker::_renameFileToDirectory(KivdiRenameFile* entry) {
    KivdiRenameManager* manager = _manager();
    KivFile& destination = manager->getDestination();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "rename_file_to_dir %s => %s ...", printable(entry->getPath()).c_str(),
                  printable(destination.getPath()).c_str());
    std::unique_ptr<KivFile> from(KivdRenameUtility::createFrom(*entry, manager->getCurrentDirectory()));
    if (uint16_t reason = ::_kiv::driver::kivdOperationRefusalOutsideAreas(*manager, *from); reason != 0) {
        return reason;
    }
    if (!destination.exists(false)) {
        return Reasons::REASON_FILE_NOT_FOUND;
    }
    if (!destination.isDirectory(false)) {
        return REASON_NOT_A_DIRECTORY;
    }
    if (!from->exists(true)) {
        return Reasons::REASON_FILE_NOT_FOUND;
    }
    std::unique_ptr<KivFile> to(KivdRenameUtility::createRenameTo(*entry, destination, true));
    if (uint16_t reason = _acquire(*from, *to); reason != 0) {
        return reason;
    }
    if (to->exists(true)) {
        if (manager->isNoOverwrite()) {
            return Reasons::REASON_FILE_ALREADY_EXISTS;
        }
        if (to->isDirectory(true)) {
            return Reasons::REASON_IS_DIR;
        }
    }
    return _rename(entry, *from, *to);
}

uint16_t KivdiRenameRenameInvoker::_renameFileToFile(KivdiRenameFile* entry) {
    KivdiRenameManager* manager = _manager();
    KivFile& destination = manager->getDestination();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "rename_file_to_file %s => %s ...", printable(entry->getPath()).c_str(),
                  printable(destination.getPath()).c_str());
    std::unique_ptr<KivFile> from(KivdRenameUtility::createFrom(*entry, manager->getCurrentDirectory()));
    if (uint16_t reason = ::_kiv::driver::kivdOperationRefusalOutsideAreas(*manager, *from); reason != 0) {
        return reason;
    }
    if (destination.exists(true)) {
        if (destination.isDirectory(false)) {
            return Reasons::REASON_IS_DIR;
        }
        if (manager->isNoOverwrite()) {
            return Reasons::REASON_FILE_ALREADY_EXISTS;
        }
    }
    if (!from->exists(true)) {
        return Reasons::REASON_FILE_NOT_FOUND;
    }
    std::unique_ptr<KivFile> to(KivdRenameUtility::createRenameTo(*entry, destination, false));
    if (uint16_t reason = _acquire(*from, *to); reason != 0) {
        return reason;
    }
    return _rename(entry, *from, *to);
}

// Moving a file out of its directory removes it there: the delete right on its parent is asked
// besides reading it and creating the target.
uint16_t KivdiRenameRenameInvoker::_acquire(KivFile& from, KivFile& to) {
    if (sameFile(from, to)) {
        return REASON_SAME_FILE;
    }
    KivdiRenameManager* manager = _manager();
    KivdDocumentRoot::DOC_RJT_REASON reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
    if (!manager->acquireReferPath(from, reason)) {
        return ::_kiv::driver::kivdOperationRefusalOf(reason);
    }
    reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
    if (!manager->acquireDelete(from, reason)) {
        return ::_kiv::driver::kivdOperationRefusalOf(reason);
    }
    reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
    if (!manager->acquireCreate(to, reason)) {
        return ::_kiv::driver::kivdOperationRefusalOf(reason);
    }
    return 0;
}

uint16_t KivdiRenameRenameInvoker::_acquireOverwrite(KivFile& to) {
    KivdDocumentRoot::DOC_RJT_REASON reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
    if (!_manager()->acquireOverwrite(to, false, reason)) {
        return ::_kiv::driver::kivdOperationRefusalOf(reason);
    }
    return 0;
}

// An existing non-directory target is replaced by the rename itself, so a rename that fails
// leaves it as it was.
uint16_t KivdiRenameRenameInvoker::_rename(KivdiRenameFile* entry, KivFile& from, KivFile& to) {
    if (to.exists(true)) {
        if (uint16_t reason = _acquireOverwrite(to); reason != 0) {
            return reason;
        }
        if (from.isDirectory(true)) {
            return _renameOverNonDirectory(entry, from, to);
        }
    }
    if (!_move(from, to)) {
        return ::_kiv::driver::kivdReasonOfErrno(errno, REASON_RENAME_FAILED);
    }
    _handleRenamePerformed(entry, from, to);
    return 0;
}

// On a serving side both names are reached through their parents opened beneath the document area.
bool KivdiRenameRenameInvoker::_move(KivFile& from, KivFile& to) {
    if (const ::_kiv::driver::KivdDocumentRoots* areas = _manager()->getDocumentRoots(); areas != nullptr) {
        return areas->renameBeneath(from.getAbsolutePath(), to.getAbsolutePath());
    }
    return from.renameTo(to);
}

// The file system renames no directory over a non-directory: the target is set aside in its own
// directory, removed once the rename is done and put back when it fails.
uint16_t KivdiRenameRenameInvoker::_renameOverNonDirectory(KivdiRenameFile* entry, KivFile& from, KivFile& to) {
    std::unique_ptr<KivFile> parent(to.createParent());
    if (parent == nullptr) {
        return REASON_CANNOT_DELETE;
    }
    KivFile aside(parent->getPath(), "." + to.getName() + ".kivmv-" + std::to_string(entry->getSequence()));
    if (aside.exists(true) || !_move(to, aside)) {
        return REASON_CANNOT_DELETE;
    }
    bool renamed = false;
    try {
        renamed = _move(from, to);
    } catch (const lr::LuzoException&) {
        (void)_move(aside, to);
        throw;
    }
    if (!renamed) {
        if (!_move(aside, to)) {
            _LUZOLogWarn(CLAZZ, 0, __LINE__, "The target set aside could not be put back (%s).",
                         printable(aside.getPath()).c_str());
        }
        return REASON_RENAME_FAILED;
    }
    try {
        if (!aside._delete()) {
            _LUZOLogWarn(CLAZZ, 0, __LINE__, "The replaced target could not be removed (%s).",
                         printable(aside.getPath()).c_str());
        }
    } catch (const lr::LuzoException& e) {
        ::_kiv::driver::kivdOperationLogCaught(CLAZZ, __LINE__, e);
    }
    _handleRenamePerformed(entry, from, to);
    return 0;
}

void KivdiRenameRenameInvoker::_handleRenamePerformed(KivdiRenameFile* entry, KivFile& from, KivFile& to) {
    _checkPerformedQueue();
    entry->setRenamed(true, from.getPath(), to.getPath());
    _offerPerformed(entry, [&] { _manager()->notifyFileRenamed(entry); });
}

}  // namespace _kiv::driver::rename::initiator
