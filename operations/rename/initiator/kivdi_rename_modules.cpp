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

using Areas = ::_kiv::driver::KivdDocumentRoots;

// The status of the name itself (a trailing '/' would make the system follow a link there),
// looked at through the areas, never by path.
bool lstatName(const Areas* areas, const KivFile& file, struct stat& st) {
    const ::_kiv::driver::KivdLook look = ::_kiv::driver::kivdLookBeneath(areas, file.getAbsolutePath(), false);
    st = look.status;
    return look.exists;
}

bool endsWithSeparator(const std::string& path) { return path.size() > 1 && path.back() == '/'; }

// A real directory, not a link to one.
bool isOwnDirectory(const Areas* areas, const KivFile& file) {
    struct stat st {};
    return lstatName(areas, file, st) && S_ISDIR(st.st_mode);
}

// The same file by path text, by the names themselves (device and inode), or because the source
// is a link to the target: the rename would replace the target by a link to itself.
bool sameFile(const Areas* areas, const KivFile& from, const KivFile& to) {
    if (from.getPath() == to.getPath()) {
        return true;
    }
    struct stat a {};
    struct stat b {};
    if (!lstatName(areas, to, b)) {
        return false;
    }
    if (lstatName(areas, from, a) && a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
        return true;
    }
    if (!S_ISLNK(a.st_mode)) {
        return false;
    }
    const ::_kiv::driver::KivdLook followed = ::_kiv::driver::kivdLookBeneath(areas, from.getAbsolutePath(), true);
    return followed.exists && !followed.isLink() && followed.status.st_dev == b.st_dev &&
           followed.status.st_ino == b.st_ino;
}

// The directory a rename into a directory goes to: the destination, or what a link there that
// leads out of the areas and back into them stands for.
std::unique_ptr<KivFile> directoryOf(const Areas* areas, KivFile& destination) {
    std::unique_ptr<KivFile> dereferenced(KivdRenameUtility::createDestinationDereferenced(areas, destination));
    return dereferenced ? std::move(dereferenced) : std::make_unique<KivFile>(destination.getPath());
}

// A source that is not there, or a file written as a directory ("f/").
uint16_t missingSource(const Areas* areas, const KivFile& from) {
    struct stat st {};
    return endsWithSeparator(from.getPath()) && lstatName(areas, from, st) ? REASON_NOT_A_DIRECTORY
                                                                           : Reasons::REASON_FILE_NOT_FOUND;
}

// The refusal a rename gets before anything is touched for what the two names are, 0 when none:
// a source written as a directory ("d/") that is not one, a directory over a non-directory, and
// a non-directory to a name written as a directory.
uint16_t refusalOfKinds(const Areas* areas, const KivFile& from, const KivFile& to) {
    // "d/.." or "d/." names a directory by the way there: mv refuses to move it.
    if (KivdRenameUtility::endsInDots(from.getPath())) {
        return REASON_RENAME_FAILED;
    }
    const bool directory = isOwnDirectory(areas, from);
    if (endsWithSeparator(from.getPath()) && !directory) {
        return REASON_NOT_A_DIRECTORY;
    }
    struct stat st {};
    if (directory && lstatName(areas, to, st) && !S_ISDIR(st.st_mode)) {
        return REASON_NOT_A_DIRECTORY;
    }
    if (!directory && endsWithSeparator(to.getPath())) {
        return REASON_NOT_A_DIRECTORY;
    }
    return 0;
}

// What lies at a name, a link there followed or not, looked at through the areas.
::_kiv::driver::KivdLook lookAt(const Areas* areas, const KivFile& file, bool follow) {
    return ::_kiv::driver::kivdLookBeneath(areas, file.getAbsolutePath(), follow);
}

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
    const std::unique_ptr<KivFile> directory(
        asDirectory ? directoryOf(manager->getDocumentRoots(), manager->getDestination()) : nullptr);
    std::unique_ptr<KivFile> target(
        KivdRenameUtility::createRenameTo(file, asDirectory ? *directory : manager->getDestination(), asDirectory));
    uint16_t reason = refusal != 0 ? refusal : _validateOutOfDocumentPoints(file, *target);
    if (reason == 0 && KivdRenameUtility::endsInDots(file.getPath())) {
        reason = REASON_RENAME_FAILED;
    }
    bool exists = false;
    bool targetIsDirectory = false;
    bool renameAsDirectory = false;
    // A refused source is not looked at further: nothing of it is shown to the client.
    if (refusal == 0) {
        const Areas* areas = manager->getDocumentRoots();
        exists = lookAt(areas, *target, false).exists;
        targetIsDirectory = exists && lookAt(areas, *target, !asDirectory).isDirectory();
        if (reason == 0 && targetIsDirectory) {
            reason = Reasons::REASON_IS_DIR;
        }
        renameAsDirectory = lookAt(areas, file, true).isDirectory();
        // Refusals the invoker would make are sent at once, before the client is asked about the target.
        if (reason == 0) {
            std::unique_ptr<KivFile> from(KivdRenameUtility::createFrom(file, manager->getCurrentDirectory()));
            if (sameFile(areas, *from, *target)) {
                reason = REASON_SAME_FILE;
            } else if (lookAt(areas, *from, false).exists) {
                reason = refusalOfKinds(areas, *from, *target);
            } else if (missingSource(areas, *from) == REASON_NOT_A_DIRECTORY) {
                reason = REASON_NOT_A_DIRECTORY;
            }
        }
    }
    return new KivdiRenameFile(&file, manager->nextSequence(), specifier, renameAsDirectory, asDirectory, exists,
                               exists, targetIsDirectory, reason, sourceIndex);
}

// ---- requester

KivdiRenameFileRequester::KivdiRenameFileRequester()
    : KivdOperationFileRequester(MODULE_, CLAZZ, "_kiv::driver::rename::initiator::KivdiRenameFileRequester_thread") {}

KivdiRenameFileRequester::~KivdiRenameFileRequester() = default;

// ---- invoker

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
    const Areas* areas = manager->getDocumentRoots();
    const std::unique_ptr<KivFile> into(directoryOf(areas, destination));
    const ::_kiv::driver::KivdLook directory = lookAt(areas, *into, true);
    if (!directory.exists) {
        return Reasons::REASON_FILE_NOT_FOUND;
    }
    if (!directory.isDirectory()) {
        return REASON_NOT_A_DIRECTORY;
    }
    if (!lookAt(areas, *from, false).exists) {
        return missingSource(areas, *from);
    }
    std::unique_ptr<KivFile> to(KivdRenameUtility::createRenameTo(*entry, *into, true));
    if (uint16_t reason = _acquire(*from, *to); reason != 0) {
        return reason;
    }
    if (const ::_kiv::driver::KivdLook target = lookAt(areas, *to, false); target.exists) {
        if (manager->isNoOverwrite()) {
            return Reasons::REASON_FILE_ALREADY_EXISTS;
        }
        if (target.isDirectory()) {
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
    const Areas* areas = manager->getDocumentRoots();
    if (lookAt(areas, destination, false).exists) {
        if (lookAt(areas, destination, true).isDirectory()) {
            return Reasons::REASON_IS_DIR;
        }
        if (manager->isNoOverwrite()) {
            return Reasons::REASON_FILE_ALREADY_EXISTS;
        }
    }
    if (!lookAt(areas, *from, false).exists) {
        return missingSource(areas, *from);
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
    KivdiRenameManager* manager = _manager();
    if (sameFile(manager->getDocumentRoots(), from, to)) {
        return REASON_SAME_FILE;
    }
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
    const Areas* areas = _manager()->getDocumentRoots();
    if (uint16_t reason = refusalOfKinds(areas, from, to); reason != 0) {
        return reason;
    }
    struct stat st {};
    const bool exists = lstatName(areas, to, st);
    // What an earlier source of this run was moved to is not replaced by a later one of the same name.
    if (exists && renamedTo_.count({st.st_dev, st.st_ino}) != 0) {
        return Reasons::REASON_FILE_ALREADY_EXISTS;
    }
    if (exists) {
        if (uint16_t reason = _acquireOverwrite(to); reason != 0) {
            return reason;
        }
    }
    if (!_move(from, to)) {
        return ::_kiv::driver::kivdReasonOfErrno(errno, REASON_RENAME_FAILED);
    }
    if (lstatName(areas, to, st)) {
        renamedTo_.insert({st.st_dev, st.st_ino});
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

void KivdiRenameRenameInvoker::_handleRenamePerformed(KivdiRenameFile* entry, KivFile& from, KivFile& to) {
    _checkPerformedQueue();
    entry->setRenamed(true, from.getPath(), to.getPath());
    _offerPerformed(entry, [&] { _manager()->notifyFileRenamed(entry); });
}

}  // namespace _kiv::driver::rename::initiator
