// The entries without data that the data chunk writer performs: directories and the marks of a
// directory walk, symbolic links, devices and special files. Every one of them is made through
// the destination tree, so no peer name reaches outside the destination or through a link.

#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "driver/kivd_manager.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/io/luzo_file_attributes.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_file.h"
#include "runtime/log/kiv_log.h"
#include "transfer/responder/kivdtr_data_chunk_writer.h"
#include "transfer/responder/kivdtr_destination_tree.h"
#include "transfer/responder/kivdtr_directory.h"
#include "transfer/responder/kivdtr_file.h"
#include "transfer/responder/kivdtr_manager.h"
#include "transfer/responder/kivdtr_properties.h"
#include "transfer/session/kivd_transfer_file_analysis_info.h"

namespace _kiv::driver::transfer::responder {

namespace lr = ::luzo::_rt;
namespace lio = ::luzo::io;
using ::_kiv::driver::transfer::session::KivdTransferFileAnalysisInfo;

namespace {

// The write-finished form that acknowledges the whole entry.
constexpr uint64_t ACKNOWLEDGE_ALL = std::numeric_limits<uint64_t>::max();

}  // namespace

// Ends an entry successfully, or with an informational reason such as REASON_ALREADY_EXISTS_. The
// manager is notified first and may fill the two local records; the peer is answered afterwards,
// and a record that stayed empty is sent as null. With withAttributes false neither record is
// offered at all. skipAttributes is handed on to the manager, for an exit whose directory is not
// to receive the entry's attributes.
void KivdtrDataChunkWriter::_finishOperation(KivdtrFile* file, uint16_t reason, bool withAttributes,
                                             bool skipAttributes) {
    KivdtrManager& manager = _manager(__LINE__);
    // Read before the notice so that nothing below it has to touch the entry again.
    const uint32_t sequence = file->getSequence();
    lio::LuzoFileAttributes attributes;
    KivdTransferFileAnalysisInfo analysis;
    manager.notifyFileWriteFinished(file, reason, withAttributes ? &attributes : nullptr,
                                    withAttributes ? &analysis : nullptr, skipAttributes);
    // ACKNOWLEDGE_ALL stands in for a byte position, since an entry without data has none. The
    // result is ignored: false means that the operation was aborted, and there is nothing left to
    // do here in that case.
    _respondUntilTaken(sequence, reason, ACKNOWLEDGE_ALL, withAttributes && !attributes.empty() ? &attributes : nullptr,
                       withAttributes && !analysis.empty() ? &analysis : nullptr);
}

// The counterpart of _finishOperation for an entry that could not be made: the manager learns of
// the error, then the peer gets the reason with no attributes. Callers return right after it, so
// that an entry is not answered twice.
void KivdtrDataChunkWriter::_failOperation(KivdtrFile* file, uint16_t reason) {
    _manager(__LINE__).notifyFileError(file, reason, false);
    _respondUntilTaken(file->getSequence(), reason, ACKNOWLEDGE_ALL, nullptr, nullptr);
}

// Picks the one operation for an entry without data. The order of the tests matters: the modes
// that make nothing come first, then the directory enter, then devices, specials and links, and
// what is left is treated as a directory or a directory exit. Each branch ends in a helper that
// answers the peer or throws, except for the ensure-only mode, which returns without an answer
// from here.
void KivdtrDataChunkWriter::_performOperation(KivdtrFile* file) {
    KivdtrManager& manager = _manager(__LINE__);
    const bool rsync = manager.isSyncExRsyncCompatible();
    file->onBeforePerformingOperation(rsync);
    if (manager.getProperties().isSyncExDestinationEnsureOnly()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_op skipped [sync_ex_dest_ensure_only].");
        return;
    }
    // The entry is reported as finished with reason 0, although nothing was made in the
    // destination tree.
    if (manager.isNoApplicationIO()) {
        _finishOperation(file, 0, false);
        return;
    }
    if (file->isDirectoryEnter()) {
        _performOperationDirectoryEnter(file);
        return;
    }
    // A device is made only when the manager has devices switched on. Otherwise the entry falls
    // through the tests below, and if none of them claims it, it is finished with reason 0 and
    // nothing is made. The same holds for specials.
    if (file->isToPerformAsDevice() && manager.isSyncExDevices()) {
        _performOperationCreateDevice(file);
        return;
    }
    if (file->isToPerformAsSpecial() && manager.isSyncExSpecials()) {
        _performOperationCreateSpecial(file);
        return;
    }
    // A link entry without a target name is not made as a link; it goes on to the directory
    // handling below.
    if (file->isToPerformAsLink() && !file->getLinkTargetNameRequested().empty()) {
        _performOperationCreateSymlink(file);
        return;
    }
    const std::string path = file->getPath();
    // In rsync mode a directory is made at its enter, so its exit must not make it again:
    // withTarget is false and the exit goes to the pruning step. Outside that mode the enter makes
    // nothing, so an exit that counts as a directory has withTarget true and the directory is made
    // now.
    const bool withTarget = !(file->isDirectoryExit() && rsync) && file->isToPerformAsDirectoryNonReferent();
    if (withTarget) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_op create_dir_as_perform_it %s", path.c_str());
    }
    // With a file filter handler this test comes ahead of withTarget, so the exit goes through
    // directory creation even in rsync mode. A directory that already stands is accepted there.
    if (file->isDirectoryExit() && manager.isUseFileFilterHandler()) {
        // Made from the entry when no target was made before: the directory is the entry's own.
        if (!file->destinationExists()) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_op create_dir_by_dir_exit %s", path.c_str());
        } else {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_op dir_already_exists [on_dir_exit] %s", path.c_str());
        }
        _performOperationCreateDirectory(file, file->getSequence(), path);
    } else if (!withTarget) {
        // A directory pruned or never made gives its attributes to nothing, not to an entry that
        // has its name.
        const bool gone = _deleteEmptyDirOnDirectoryExit(file);
        // The value of gone becomes skipAttributes.
        _finishOperation(file, 0, false, gone);
    } else {
        _performOperationCreateDirectory(file, file->getSequence(), path);
    }
}

// In rsync mode the directory is made now, before the entries inside it arrive, and may be noted
// for pruning. In other modes the enter is just acknowledged, and the making is left to the exit.
void KivdtrDataChunkWriter::_performOperationDirectoryEnter(KivdtrFile* file) {
    KivdtrManager& manager = _manager(__LINE__);
    if (!manager.isSyncExRsyncCompatible()) {
        _finishOperation(file, 0, false);
        return;
    }
    const std::string path = file->getPath();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_op_dir_enter create_dir_for_rsync_compat %s", path.c_str());
    _performOperationCreateDirectory(file, file->getSequence(), path);
}

// Returns true when the entry has already been answered, so the caller must return at once. The
// peer is told of the existing entry by REASON_ALREADY_EXISTS_ in rsync mode and gets a plain 0
// otherwise.
bool KivdtrDataChunkWriter::_keptAsIdentSpecial(KivdtrFile* file) {
    // The comparison below has to judge what stands at the destination now, not an earlier look at
    // it.
    file->refreshDestinationAttributesIfChanged();
    if (!file->isAlreadyCreatedAsIdentSpecial()) {
        return false;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_op skipped [ident_device_or_special_exists] (%s).",
                  file->getPath().c_str());
    _finishOperation(file, _manager(__LINE__).isSyncExRsyncCompatible() ? REASON_ALREADY_EXISTS_ : 0, false);
    return true;
}

// Makes the directories above path when they are missing. It answers nothing itself: a refusal or
// failure leaves as a KivdException, so callers that get past it can go on to make their entry.
void KivdtrDataChunkWriter::_makeMissingParent(KivdtrFile* file, const std::string& path) {
    KivdtrManager& manager = _manager(__LINE__);
    KivdtrDestinationTree& tree = file->getTree();
    try {
        std::string parent = KivdtrDestinationTree::parentOf(path);
        // A listed "./name" leaves "destination/." as its parent: the destination itself, which a
        // first such entry must make as any other does.
        while (parent.size() > 2 && parent.compare(parent.size() - 2, 2, "/.") == 0) {
            // For example, "/data/dst/./." becomes "/data/dst/." and then "/data/dst". The size
            // test stops at "/.", which has just two characters, so the name is not cut down to an
            // empty string.
            parent.resize(parent.size() - 2);
        }
        // A parent outside the tree is not made here, and one that exists needs no work or
        // permission check.
        if (!tree.isInside(parent) || tree.exists(parent)) {
            return;
        }
        ::_kiv::_rt::KivFile parentFile(parent);
        ::_kiv::driver::KivdManager::DOC_RJT_REASON reason {};
        // Permission is asked before anything is made, just as for a directory entry.
        if (!manager.acquireMkdirs(parentFile, reason)) {
            throw KivdException(CLAZZ, __LINE__, "Creating the parent directory was refused.",
                                static_cast<uint16_t>(0));
        }
        std::vector<std::string> made;
        tree.locateCreating(path, &made);
        // The list holds what this call made. It can be empty, and back() must not be called on an
        // empty vector.
        if (!made.empty()) {
            manager.getDirectoryModifier().onMkdirs(made.back());
        }
    } catch (const KivdException&) {
        // The refusal thrown above leaves as it is, while other Luzo failures become the cause of
        // a new KivdException.
        throw;
    } catch (const lr::LuzoException& e) {
        throw KivdException(CLAZZ, __LINE__, &e, static_cast<uint16_t>(0));
    }
}

// Makes a character or block device from the mode and device number the source sent. An ordinary
// I/O failure is answered to the peer as a failure of this entry; a security failure or another
// Luzo failure is thrown on to the caller instead.
void KivdtrDataChunkWriter::_performOperationCreateDevice(KivdtrFile* file) {
    // Without both the mode and the device number there is nothing to build the node from, so the
    // call is rejected before the destination is touched.
    if (!file->hasSourceDeviceOrFileMode() || !file->hasDeviceMajorMinorNumbers()) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    const std::string path = file->getPath();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_op_as_create_dev ... %s", file->getSpecifier().c_str());
    // Tested before the parent is made, because an identical node that is kept needs no change in
    // the tree.
    if (_keptAsIdentSpecial(file)) {
        return;
    }
    const mode_t mode = file->getSourceDeviceOrFileMode();
    _makeMissingParent(file, path);
    bool created = false;
    try {
        // A mode of any other type leaves created false, and the entry is answered with
        // REASON_CANNOT_CREATE_DEVICE_.
        if (S_ISCHR(mode) || S_ISBLK(mode)) {
            file->getTree().mknod(
                path, mode,
                lio::LuzoFileAttributes::fromDeviceNumber32(static_cast<uint32_t>(file->getDeviceMajorMinorNumbers())));
            created = true;
        }
    } catch (const lr::LuzoSecurityException& e) {
        // This handler stands ahead of the I/O one so that a security failure is not turned into a
        // mere error answer for the entry.
        throw KivdException(CLAZZ, __LINE__, &e, static_cast<uint16_t>(0));
    } catch (const lio::LuzoIOException&) {
        created = false;
    } catch (const lr::LuzoException& e) {
        throw KivdException(CLAZZ, __LINE__, &e, static_cast<uint16_t>(0));
    }
    if (created) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_op_as_create_dev created (%s).", path.c_str());
        _finishOperation(file, 0, true);
    } else {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Creating a device file was failed (%s).", path.c_str());
        _failOperation(file, REASON_CANNOT_CREATE_DEVICE_);
    }
}

// Follows the same path as a device, but accepts FIFOs and sockets. These have no device number,
// so none is required and 0 is passed to mknod. A mode of another type ends in
// REASON_CANNOT_CREATE_SPECIAL_.
void KivdtrDataChunkWriter::_performOperationCreateSpecial(KivdtrFile* file) {
    if (!file->hasSourceDeviceOrFileMode()) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    const std::string path = file->getPath();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_op_as_create_special ... %s", file->getSpecifier().c_str());
    if (_keptAsIdentSpecial(file)) {
        return;
    }
    const mode_t mode = file->getSourceDeviceOrFileMode();
    _makeMissingParent(file, path);
    bool created = false;
    try {
        if (S_ISFIFO(mode) || S_ISSOCK(mode)) {
            file->getTree().mknod(path, mode, 0);
            created = true;
        }
    } catch (const lr::LuzoSecurityException& e) {
        throw KivdException(CLAZZ, __LINE__, &e, static_cast<uint16_t>(0));
    } catch (const lio::LuzoIOException&) {
        created = false;
    } catch (const lr::LuzoException& e) {
        throw KivdException(CLAZZ, __LINE__, &e, static_cast<uint16_t>(0));
    }
    if (created) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_op_as_create_special created (%s).", path.c_str());
        _finishOperation(file, 0, true);
    } else {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Creating a special file was failed (%s).", path.c_str());
        _failOperation(file, REASON_CANNOT_CREATE_SPECIAL_);
    }
}

// Makes a symbolic link, replacing a link at the same name that differs. An identical link is left
// alone and answered as existing. Something at the name that is not a link is not removed here;
// whether the new link can be made then decides the answer.
void KivdtrDataChunkWriter::_performOperationCreateSymlink(KivdtrFile* file) {
    KivdtrManager& manager = _manager(__LINE__);
    const bool rsync = manager.isSyncExRsyncCompatible();
    const std::string path = file->getPath();
    const std::string& target = file->getLinkTargetNameRequested();
    if (file->isAlreadyCreatedAsIdentLink()) {
        file->skipIdentLink();
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_op_as_create_symlink skipped [already_exists] (%s => %s).",
                      path.c_str(), target.c_str());
        _finishOperation(file, rsync ? REASON_ALREADY_EXISTS_ : 0, false);
        return;
    }
    KivdtrDestinationTree& tree = file->getTree();
    bool created = false;
    try {
        // The backup has to come before the removal below, while the old link still stands.
        if (rsync && manager.isSyncExBackup() && file->destinationIsSymlink()) {
            file->onBeforeOverwrite(manager.getDestination(), manager);
        }
        if (file->destinationIsSymlink()) {
            try {
                // The link itself goes, never what it points at.
                tree.remove(path, false);
            } catch (const lio::LuzoIOException&) {
                // A failed removal does not end the operation: the attempt to make the new link
                // below settles what the peer is told.
                _LUZOLogInfo(CLAZZ, 0, __LINE__,
                             "Removing a symbolic link which is not ident to the source one was failed (%s).",
                             path.c_str());
            }
        }
        _makeMissingParent(file, path);
        try {
            // The target is stored as given and never followed.
            tree.symlink(path, target);
            created = true;
        } catch (const lio::LuzoIOException&) {
            // An I/O failure of the link itself is answered to the peer. Failures of other kinds,
            // and those from making the parent, go to the outer handlers and are thrown.
            created = false;
        }
    } catch (const KivdException&) {
        throw;
    } catch (const lr::LuzoException& e) {
        throw KivdException(CLAZZ, __LINE__, &e, static_cast<uint16_t>(0));
    }
    if (created) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_op_as_create_symlink created (%s => %s).", path.c_str(),
                      target.c_str());
        _finishOperation(file, 0, true);
    } else {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Creating a symbolic link by a command to do it was failed (%s => %s).",
                     path.c_str(), target.c_str());
        _failOperation(file, REASON_CANNOT_CREATE_LINK_);
    }
}

// Makes the directory target or accepts one that is already there, notes it for pruning when its
// enter calls for that, and answers the peer. On a refusal or a failed mkdir, an entry put aside
// for the directory is offered its name back before the error is answered.
void KivdtrDataChunkWriter::_performOperationCreateDirectory(KivdtrFile* file, uint32_t sequence,
                                                             const std::string& target) {
    if (file == nullptr || target.empty()) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    KivdtrManager& manager = _manager(__LINE__);
    const bool rsync = manager.isSyncExRsyncCompatible();
    KivdtrDestinationTree& tree = file->getTree();
    try {
        struct stat status {};
        // The entry's own look serves unless something changed it since.
        const bool present = target == file->getPath() ? file->currentDestinationStatus(status) : tree.lstat(target, status);
        // Something that is present but is not a directory counts as not existing, so it goes
        // through the permission check and mkdirs like a missing name.
        const bool existed = present && S_ISDIR(status.st_mode);
        if (!existed) {
            ::_kiv::_rt::KivFile targetFile(target);
            ::_kiv::driver::KivdManager::DOC_RJT_REASON rejected {};
            // Permission is needed only to make a directory; one that exists is taken without
            // asking.
            if (!manager.acquireMkdirs(targetFile, rejected)) {
                _LUZOLogInfo(CLAZZ, 0, __LINE__,
                             "Creating a directory by a command to do it was failed due to the server access "
                             "control list (%s).",
                             target.c_str());
                _giveBackAside(file->getConflictAsidePath(), target);
                // A path that the access list does not include is told apart from one that it
                // rejects for another reason.
                _failOperation(file, rejected == ::_kiv::driver::KivdManager::DOC_RJT_REASON::DOC_RJT_REASON_NOT_INCLUDED
                                         ? REASON_OUTSIDE_DOCUMENT_AREA_
                                         : REASON_PERMISSION_DENIED_);
                return;
            }
        }
        bool made = existed;
        if (!existed) {
            try {
                tree.mkdirs(target);
                made = true;
            } catch (const lr::LuzoSecurityException&) {
                // Rethrown to the outer handler, which wraps it, so that it is not answered as an
                // ordinary failed mkdir.
                throw;
            } catch (const lio::LuzoIOException&) {
                made = false;
            }
        }
        if (!made) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Creating a directory by a command to do it was failed (%s).",
                         target.c_str());
            _giveBackAside(file->getConflictAsidePath(), target);
            _failOperation(file, REASON_CANNOT_CREATE_DIRECTORY_);
            return;
        }
        if (existed) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_op_as_create_dir skipped [already_exists] (%s).", target.c_str());
        } else {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_op_as_create_dir created (%s).", target.c_str());
        }
        // The reason also records who made the directory, and pruning relies on it. In rsync mode,
        // an existing directory gives REASON_ALREADY_EXISTS_ and a new one gives 0; outside that
        // mode both give 0.
        const uint16_t reason = existed && rsync ? REASON_ALREADY_EXISTS_ : 0;
        // Pushed on success only, so a directory that was refused or failed is missing from the
        // stack, and its exit recognises it as not entered. The aside path and the target are
        // stored as well, because a run that ends early has to restore without the entry at hand.
        if (rsync && manager.getProperties().isNoCopyEmptyDirectory() && file->isDirectoryEnter()) {
            directoryEnterStack_.push_back(EnteredDirectory {KivdrTransferFileResult(file->getSpecifier(), reason),
                                                             file->getConflictAsidePath(), target});
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "perform_op_as_create_dir dir_enter_reulst pushed %s",
                          file->getSpecifier().c_str());
        }
        // Called for a directory that already existed too, not just for a new one.
        manager.getDirectoryModifier().onMkdirs(target);
        (void)sequence;
        _finishOperation(file, reason, true);
    } catch (const KivdException&) {
        throw;
    } catch (const lr::LuzoException& e) {
        throw KivdException(CLAZZ, __LINE__, &e, static_cast<uint16_t>(0));
    }
}

// Handles the exit of a directory in rsync mode when empty directories are not to be copied; in
// other cases it returns false and changes nothing. Enters and exits must nest, so the last
// directory pushed has to be the one left. The result tells the caller whether to withhold the
// entry's attributes.
bool KivdtrDataChunkWriter::_deleteEmptyDirOnDirectoryExit(KivdtrFile* file) {
    if (file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    KivdtrManager& manager = _manager(__LINE__);
    if (!file->isDirectoryExit() || !manager.isSyncExRsyncCompatible() ||
        !manager.getProperties().isNoCopyEmptyDirectory()) {
        return false;
    }
    struct stat before {};
    // Taken before the stack is looked at, so it happens on the early return for a directory that
    // was not entered as well.
    const bool prunedExisting = manager.takeLookOfPrunedExistingDirectory(file->getPath(), before);
    if (directoryEnterStack_.empty() || !directoryEnterStack_.back().result.matches(file->getSpecifier())) {
        // A directory whose enter was turned down (--existing, a failure) was never made here:
        // there is nothing to prune.
        const bool entered = std::any_of(directoryEnterStack_.begin(), directoryEnterStack_.end(),
                                         [&](const EnteredDirectory& d) { return d.result.matches(file->getSpecifier()); });
        // Two cases are told apart here. If the directory is nowhere on the stack, its enter made
        // nothing and the exit is harmless. If it lies deeper, the nesting is broken: after
        // entering "a" and then "a/b", an exit of "a" finds "a/b" on top and throws.
        if (!entered) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "delete_empty_dir_on_dir_exit skipped [not_entered] %s",
                          file->getSpecifier().c_str());
            return true;
        }
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A directory was left that was not entered last.");
    }
    // Copied, not referenced, because pop_back destroys the element that back() refers to.
    const EnteredDirectory entered = directoryEnterStack_.back();
    directoryEnterStack_.pop_back();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "delete_empty_dir_on_dir_exit dir_enter_result pop_out %s",
                  entered.result.getSpecifier().c_str());
    const std::string path = file->getPath();
    KivdtrDestinationTree& tree = file->getTree();
    try {
        // True is returned although the directory still stands: it gets its earlier state back,
        // and the exit's attributes must not be laid over that.
        if (prunedExisting && entered.result.getReason() == REASON_ALREADY_EXISTS_ && !tree.isRoot(path)) {
            _leaveAsItWas(tree, path, before);
            return true;
        }
        const bool pruned = _pruneIfEmpty(tree, path, entered);
        if (entered.aside.empty()) {
            return pruned;
        }
        // The entry that stood in the directory's way: back in its place when the directory is
        // gone again, removed for good when the directory stays or when the run deletes what the
        // source does not have.
        if (pruned && !manager.getProperties().isSyncExDeleteExtraneousFromDestination()) {
            // Three outcomes: pruned without deletion of extraneous entries renames the aside
            // back; pruned with that deletion removes it; a directory that stays also removes it,
            // since its name remains taken.
            tree.rename(entered.aside, path);
        } else if (tree.exists(entered.aside)) {
            tree.remove(entered.aside, false);
        }
        return pruned;
    } catch (const lr::LuzoException& e) {
        throw KivdException(CLAZZ, __LINE__, &e, static_cast<uint16_t>(0));
    }
}

// Sets back owner, mode and times from the earlier look, touching owner and mode only where they
// differ.
void KivdtrDataChunkWriter::_leaveAsItWas(KivdtrDestinationTree& tree, const std::string& path,
                                          const struct stat& before) {
    // A directory that existed and that -m prunes is no entry of the run: what its enter gave it
    // goes back, and its exit gives it nothing.
    struct stat now {};
    // Looked at afresh, so that the old state is not applied to a name that has vanished or now
    // holds something else.
    if (!tree.lstat(path, now) || !S_ISDIR(now.st_mode)) {
        return;
    }
    if (now.st_uid != before.st_uid || now.st_gid != before.st_gid) {
        tree.chown(path, before.st_uid, before.st_gid);
    }
    // The mask keeps the permission, set-id and sticky bits and drops the file type. For example,
    // 040755 now and 040700 before compare as 0755 and 0700, and chmod gets 0700.
    if ((now.st_mode & 07777) != (before.st_mode & 07777)) {
        tree.chmod(path, before.st_mode & 07777);
    }
    // The access time comes first and the modification time second, the order that the utimens
    // calls expect.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    tree.utimensDirectory(path, times);
}

bool KivdtrDataChunkWriter::_pruneIfEmpty(KivdtrDestinationTree& tree, const std::string& path,
                                          const EnteredDirectory& entered) {
    // Only a directory this run made (reason 0) is removed, and only when nothing landed in it.
    // The destination itself stays: it is what the user asked for, not a chain of the source's.
    return entered.result.getReason() == 0 && !tree.isRoot(path) &&
           tree.list(path).empty() && tree.remove(path, true);
}

// An empty aside means that nothing was put aside. Failures are logged and not thrown, because
// callers on an error path still have to answer the peer, and the loop over open directories has
// to continue.
void KivdtrDataChunkWriter::_giveBackAside(const std::string& aside, const std::string& path) noexcept {
    if (aside.empty()) {
        return;
    }
    try {
        KivdtrDestinationTree& tree = *_manager(__LINE__).getTree();
        if (!tree.exists(path)) {
            tree.rename(aside, path);
        }
    } catch (const lr::LuzoException& e) {
        // It stays under its hidden name, which the log gives.
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "An entry put aside for a directory was not put back (%s). %s", aside.c_str(),
                     e.getMessages().c_str());
    }
}

// Unwinds the stack from the innermost directory outwards and leaves it empty. A directory with no
// aside is dropped from the stack without being pruned, as there is nothing to restore for it.
void KivdtrDataChunkWriter::_restoreAsidesOfDirectoriesLeftOpen() noexcept {
    for (; !directoryEnterStack_.empty(); directoryEnterStack_.pop_back()) {
        const EnteredDirectory& entered = directoryEnterStack_.back();
        if (entered.aside.empty()) {
            // The loop's own step still pops this element, so skipping it cannot repeat it.
            continue;
        }
        bool pruned = false;
        try {
            pruned = _pruneIfEmpty(*_manager(__LINE__).getTree(), entered.path, entered);
        } catch (const lr::LuzoException& e) {
            // The failure of one directory leaves pruned false and does not keep the remaining
            // ones from being tried.
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "An entry put aside for a directory was not put back (%s). %s",
                         entered.aside.c_str(), e.getMessages().c_str());
        }
        // The name is free only if the directory was removed; otherwise the aside stays where it
        // is.
        if (pruned) {
            _giveBackAside(entered.aside, entered.path);
        }
    }
}

}  // namespace _kiv::driver::transfer::responder
