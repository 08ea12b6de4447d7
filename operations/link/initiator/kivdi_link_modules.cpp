/*
 * Turns each target into a link entry and later makes the symbolic or hard link for it. The finder
 * works out the link name, what already lies there and a reason to refuse; the creator resolves
 * the destination again and repeats the checks, since the file system may have changed while the
 * client was asked. Checks return a reason code, where 0 means go on and the first other value
 * ends the work on that entry. An existing name is replaced by a rename, and only a finished link
 * is recorded on the entry and announced.
 */
#include "operations/link/initiator/kivdi_link_modules.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "operations/link/initiator/kivdi_link_manager.h"
#include "operations/link/kivd_link_utility.h"
#include "operations/link/session/kivd_link_session_adapters.h"
#include "protocol/messages/struct/header/kivp_struct_extension_header.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/log/kiv_log.h"
#include "transport/kivt_clock.h"

// These three definitions pair with the extern declarations in the header. The argument lists must
// stay identical in both places, or the members are declared for one instantiation and emitted for
// another.
template class ::_kiv::driver::KivdOperationFileFinder<
    ::_kiv::driver::link::initiator::KivdiLinkFileFinder, ::_kiv::driver::link::KivdLinkWorker,
    ::_kiv::driver::link::initiator::KivdiLinkFile, ::_kiv::driver::link::initiator::KivdiLinkSource,
    ::_kiv::driver::link::initiator::KivdiLinkManager, true>;
template class ::_kiv::driver::KivdOperationFileRequester<
    ::_kiv::driver::link::KivdLinkWorker, ::_kiv::driver::link::KivdLinkModuleState,
    ::_kiv::driver::link::initiator::KivdiLinkFile, ::_kiv::driver::link::initiator::KivdiLinkManager,
    ::_kiv::driver::link::session::KivdLinkInitiatorSessionAdapter>;
template class ::_kiv::driver::KivdOperationFilePerformer<
    ::_kiv::driver::link::initiator::KivdiLinkLinkCreator, ::_kiv::driver::link::KivdLinkWorker,
    ::_kiv::driver::link::initiator::KivdiLinkFile, ::_kiv::driver::link::initiator::KivdiLinkManager,
    ::_kiv::driver::link::session::KivdLinkInitiatorSessionAdapter>;

namespace _kiv::driver::link::initiator {

namespace lr = ::luzo::_rt;
using Reasons = ::_kiv::proto::msg::_struct::header::KivpStructResetExtensionHeader;
using ::_kiv::_rt::KivFile;
using ::_kiv::driver::KivdDocumentRoot;
using ::_kiv::driver::KivdException;
using ::_kiv::driver::KivdOperationFileMap;
using ::_kiv::driver::KivdOperationFileQueue;

namespace {

// These reasons come from another set than the Reasons class, yet both are returned through the
// same uint16_t results.
constexpr uint16_t REASON_NOT_A_DIRECTORY = ::_kiv::reason::NOT_DIRECTORY;
constexpr uint16_t REASON_CANNOT_DELETE = ::_kiv::reason::DELETE_ERROR;
constexpr uint16_t REASON_SAME_FILE = ::_kiv::reason::SAME_FILE;

// Paths go through this before they are written to the log.
std::string printable(const std::string& path) { return KivdiLinkOutputListenerImpl::printable(path); }

// What lies at a name (the link's directories, the link itself, a hard link's source), looked at
// through the areas, never by path.
using Look = ::_kiv::driver::KivdLook;

// With follow false a symbolic link is looked at as itself, with true as what it leads to. The
// areas may be null, as they are where no document roots are set.
Look lookAt(const ::_kiv::driver::KivdDocumentRoots* areas, const KivFile& file, bool follow) {
    return ::_kiv::driver::kivdLookBeneath(areas, file.getAbsolutePath(), follow);
}

// With -L a hard link goes to what a symbolic link leads to; a link that leads nowhere cannot be
// followed and fails, as ln fails it, rather than be linked as itself. 0 for anything else.
uint16_t refusalUnfollowed(const ::_kiv::driver::KivdDocumentRoots* areas, const KivFile& source) {
    // Example: "a" is a symbolic link to a missing "b". The first look finds "a", the second finds
    // nothing, so the result is file not found. A name that does not exist at all gives 0 here,
    // and _makeLink tests for that separately beforehand.
    return lookAt(areas, source, false).exists && !lookAt(areas, source, true).exists ? Reasons::REASON_FILE_NOT_FOUND
                                                                                      : 0;
}

bool removeName(const ::_kiv::driver::KivdDocumentRoots* areas, const KivFile& file) {
    return ::_kiv::driver::kivdRemoveNameBeneath(areas, file.getAbsolutePath());
}

}  // namespace


// ---- finder

KivdiLinkFileFinder::~KivdiLinkFileFinder() = default;

KivdiLinkFile* KivdiLinkFileFinder::_createNextFileToLink() { return _createNextEntry(); }

bool KivdiLinkFileFinder::_keepsRelative() const { return _manager()->isSymbolic(); }

KivFile* KivdiLinkFileFinder::_createReferent(KivFile& target, KivFile& link) {
    return _manager()->createTargetToAcquire(target, &link);
}

// Always returns an entry, also for a refused target, so each one gets a sequence number and can
// be answered. A non-zero refusal from the caller takes precedence over whatever is found here and
// keeps the target from being looked at.
KivdiLinkFile* KivdiLinkFileFinder::_createNextFile(const std::string& specifier, KivFile& target,
                                                    uint32_t sourceIndex, uint16_t refusal) {
    KivdiLinkManager* manager = _manager();
    KivFile& destination = manager->getDestination();
    std::unique_ptr<KivFile> dereferenced(KivdLinkUtility::createDestinationDereferenced(
        manager->getDocumentRoots(), destination, manager->isNoDereference()));
    // A null result means there is nothing to dereference, and the destination itself is the base.
    KivFile& base = dereferenced ? *dereferenced : destination;
    const bool asDirectory = manager->hasDestinationAsDirectory(dereferenced.get());
    std::unique_ptr<KivFile> link(KivdLinkUtility::createLinkTo(target, base, asDirectory));
    uint16_t reason = refusal != 0 ? refusal : _validateOutOfDocumentPoints(target, *link);
    bool exists = false;
    bool linkIsDirectory = false;
    // A refused target is not looked at further: nothing of it is shown to the client.
    if (refusal == 0) {
        // Inside a directory the link's own name counts, so a symbolic link lying there is judged
        // as itself even if it leads to a directory. A destination used as the link name is
        // followed, unless no-dereference is set.
        const bool itself = asDirectory || manager->isNoDereference();
        const Look look = lookAt(manager->getDocumentRoots(), *link, !itself);
        exists = look.exists;
        if (exists) {
            linkIsDirectory = look.isDirectory();
            // An earlier reason is kept; the directory flag is still recorded on the entry.
            if (reason == 0 && linkIsDirectory) {
                reason = Reasons::REASON_IS_DIR;
            }
        }
    }
    // A link that would replace what it leads to is refused before the client is asked about it; a
    // name that may not be replaced at all is refused as existing, as ln refuses it.
    const bool replaceable = !exists || manager->isForce() || manager->isInteractive();
    // Tested before the same-file check, so a hard link source that leads nowhere is reported as
    // not found. Without the logical option the link itself may be linked, and nothing is tested.
    if (reason == 0 && refusal == 0 && !manager->isSymbolic() && manager->isLogical()) {
        std::unique_ptr<KivFile> source(_createContentOrSource(target));
        reason = refusalUnfollowed(manager->getDocumentRoots(), *source);
    }
    if (reason == 0 && refusal == 0 && replaceable) {
        std::unique_ptr<KivFile> referent(_createContentOrSource(target));
        // A symbolic link is compared by the text it will hold, a hard link by its source's
        // absolute path. _acquire makes the same comparison again at creation.
        if (KivdLinkUtility::replacesItsReferent(manager->isSymbolic() ? referent->getPath()
                                                                       : referent->getAbsolutePath(),
                                                 link->getAbsolutePath(), manager->isSymbolic())) {
            reason = REASON_SAME_FILE;
        }
    }
    // Only an absolute target is looked at; for a relative or refused one the flag stays false.
    const bool linkAsDirectory =
        refusal == 0 && target.isAbsolute() && lookAt(manager->getDocumentRoots(), target, true).isDirectory();
    return new KivdiLinkFile(&target, manager->nextSequence(), sourceIndex, specifier, linkAsDirectory, asDirectory,
                             exists, exists, linkIsDirectory, reason);
}

// Uses the same utility calls and options as the creator, so what is checked before the client is
// asked is what will be made later. The caller owns the result.
KivFile* KivdiLinkFileFinder::_createContentOrSource(KivFile& target) {
    KivdiLinkManager* manager = _manager();
    if (manager->isSymbolic()) {
        return KivdLinkUtility::createSymlinkTarget(target, manager->getCurrentDirectory(),
                                                    manager->getSymlinkTargetExpandRelativeToAbsolute(), nullptr);
    }
    return KivdLinkUtility::createLinkTarget(target, manager->getCurrentDirectory(), manager->isLogical());
}

// ---- requester

KivdiLinkFileRequester::KivdiLinkFileRequester()
    : KivdOperationFileRequester(MODULE_, CLAZZ, "_kiv::driver::link::initiator::KivdiLinkFileRequester_thread") {}

KivdiLinkFileRequester::~KivdiLinkFileRequester() = default;

// ---- creator

KivdiLinkLinkCreator::~KivdiLinkLinkCreator() = default;

// Resolves the destination anew instead of relying on the finder's result. The lambda holds
// references to locals of this method, so _performCaught has to run it before returning; its
// result is the reason, 0 for a link that was made.
void KivdiLinkLinkCreator::_createLink(KivdiLinkFile* entry) {
    KivdiLinkManager* manager = _manager();
    manager->notifyFileCreating(entry);
    std::unique_ptr<KivFile> dereferenced(KivdLinkUtility::createDestinationDereferenced(
        manager->getDocumentRoots(), manager->getDestination(), manager->isNoDereference()));
    KivFile& base = dereferenced ? *dereferenced : manager->getDestination();
    _performCaught(entry, [&]() -> uint16_t {
        const bool asDirectory = manager->hasDestinationAsDirectory(dereferenced.get());
        if (manager->isSymbolic()) {
            // In the directory form base is the directory that receives the link, in the file form
            // base is the link name itself.
            return asDirectory ? _createSymlinkToDir(entry, base) : _createSymlinkToFile(entry, base);
        }
        return asDirectory ? _createLinkToDir(entry, base) : _createLinkToFile(entry, base);
    });
}

// With no-dereference a symbolic link to a directory is judged as itself, and so refused as not a
// directory.
uint16_t KivdiLinkLinkCreator::_checkDirectory(KivFile& dir) {
    const Look look = lookAt(_manager()->getDocumentRoots(), dir, !_manager()->isNoDereference());
    if (!look.exists) {
        return Reasons::REASON_FILE_NOT_FOUND;
    }
    if (!look.isDirectory()) {
        return REASON_NOT_A_DIRECTORY;
    }
    return 0;
}

// Used where the destination is the link name itself. The trailing separator is tested first
// because it decides whether the name can be a link at all. Interactive lets an existing name
// through at this point; _checkUncovered then still refuses one that appeared after the client was
// asked.
uint16_t KivdiLinkLinkCreator::_checkLinkName(KivdiLinkFile* entry, KivFile& link) {
    KivdiLinkManager* manager = _manager();
    if (uint16_t reason = _checkTrailingSeparator(link); reason != 0) {
        return reason;
    }
    // Not followed: a symbolic link to a directory is a replaceable name here, while a real
    // directory is refused.
    if (const Look look = lookAt(manager->getDocumentRoots(), link, false); look.exists) {
        if (look.isDirectory()) {
            return Reasons::REASON_IS_DIR;
        }
        if (!manager->isForce() && !manager->isInteractive()) {
            return Reasons::REASON_FILE_ALREADY_EXISTS;
        }
    }
    return _checkUncovered(entry, link);
}

// A link name written with a trailing '/' names a directory, which a link never is: the name is
// not made without it.
uint16_t KivdiLinkLinkCreator::_checkTrailingSeparator(KivFile& link) {
    const std::string& path = link.getPath();
    const ::_kiv::driver::KivdDocumentRoots* areas = _manager()->getDocumentRoots();
    // Example: "out/" gives not a directory if "out" is a plain file, and file not found if
    // nothing is there. If it is a directory the result is 0, and the caller goes on to judge it.
    // The length test leaves "/" alone.
    if (path.size() < 2 || path.back() != '/' || lookAt(areas, link, true).isDirectory()) {
        return 0;
    }
    return lookAt(areas, link, false).exists ? REASON_NOT_A_DIRECTORY : Reasons::REASON_FILE_NOT_FOUND;
}

// Something at the link path that was not there when the client confirmed is replaced only
// with force: the client's answer did not cover it.
uint16_t KivdiLinkLinkCreator::_checkUncovered(KivdiLinkFile* entry, KivFile& link) {
    KivdiLinkManager* manager = _manager();
    // linkToExists holds what the finder saw. A name it saw passes, and so does any name with
    // force; one that is new since then is refused, even in interactive mode.
    if (!entry->linkToExists() && !manager->isForce() && lookAt(manager->getDocumentRoots(), link, false).exists) {
        return Reasons::REASON_FILE_ALREADY_EXISTS;
    }
    return 0;
}

// Checks the directory before building the link name in it, so a missing or wrong destination gets
// its own reason rather than a failed creation.
uint16_t KivdiLinkLinkCreator::_createSymlinkToDir(KivdiLinkFile* entry, KivFile& dir) {
    KivdiLinkManager* manager = _manager();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_symlink_to_dir (%s => %s) ...", printable(entry->getPath()).c_str(),
                  printable(manager->getDestination().getPath()).c_str());
    if (uint16_t reason = _checkDirectory(dir); reason != 0) {
        return reason;
    }
    std::unique_ptr<KivFile> content(KivdLinkUtility::createSymlinkTarget(
        *entry, manager->getCurrentDirectory(), manager->getSymlinkTargetExpandRelativeToAbsolute(), nullptr));
    std::unique_ptr<KivFile> link(KivdLinkUtility::createLinkTo(*entry, dir, true));
    if (uint16_t reason = _checkUncovered(entry, *link); reason != 0) {
        return reason;
    }
    return _makeSymlink(entry, *content, *link);
}

// The destination is the link name here, so _checkLinkName does the work that _checkDirectory and
// _checkUncovered do in the directory form.
uint16_t KivdiLinkLinkCreator::_createSymlinkToFile(KivdiLinkFile* entry, KivFile& link) {
    KivdiLinkManager* manager = _manager();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_symlink_to_file (%s => %s) ...", printable(entry->getPath()).c_str(),
                  printable(manager->getDestination().getPath()).c_str());
    if (uint16_t reason = _checkLinkName(entry, link); reason != 0) {
        return reason;
    }
    std::unique_ptr<KivFile> content(KivdLinkUtility::createSymlinkTarget(
        *entry, manager->getCurrentDirectory(), manager->getSymlinkTargetExpandRelativeToAbsolute(), nullptr));
    return _makeSymlink(entry, *content, link);
}

// The order matters: access is acquired first, then an existing name is examined, then the link is
// made, and last it is renamed into place. Each failure before the rename leaves the existing name
// untouched.
uint16_t KivdiLinkLinkCreator::_makeSymlink(KivdiLinkFile* entry, KivFile& content, KivFile& link) {
    KivdiLinkManager* manager = _manager();
    if (uint16_t reason = _acquire(content, link); reason != 0) {
        return reason;
    }
    std::unique_ptr<KivFile> aside;
    if (uint16_t reason = _checkPrevious(entry, link, aside); reason != 0) {
        return reason;
    }
    // Where the name is taken the link is first made under the aside name, otherwise directly at
    // its final name.
    KivFile& at = aside ? *aside : link;
    // On a serving side the link is made in its parent opened beneath the document area.
    if (const ::_kiv::driver::KivdDocumentRoots* areas = manager->getDocumentRoots(); areas != nullptr) {
        // Without an access token no owner is set: the zeros passed as ids go together with a
        // false owners flag.
        const bool owners = manager->hasAccessRightsToken();
        if (!areas->symlinkBeneath(content.getPath(), at.getAbsolutePath(), owners,
                                   owners ? manager->getAccessRightsToken()->getUID() : 0,
                                   owners ? manager->getAccessRightsToken()->getGID() : 0)) {
            // Only the reason reaches the client: one that names the call's error gives it the cause.
            return ::_kiv::driver::kivdReasonOfErrno(errno, Reasons::REASON_CREATE_LINK_ERROR);
        }
    } else {
        // Without document roots the link is made by path, and the owners are written in a second
        // step once it exists.
        if (!at.mksymlink(content.getPath())) {
            return Reasons::REASON_CREATE_LINK_ERROR;
        }
        if (manager->hasAccessRightsToken()) {
            at.writeUnixOwners(manager->getAccessRightsToken()->getUID(), manager->getAccessRightsToken()->getGID());
        }
    }
    // If the rename fails, the reason is returned before the entry is marked, so it is not
    // announced as created.
    if (aside) {
        if (uint16_t reason = _replacePrevious(*aside, link); reason != 0) {
            return reason;
        }
    }
    // The final name is reported, not the aside name, which should no longer exist by now.
    _handleCreationPerformed(entry, content, link, true);
    return 0;
}

// Has no _checkUncovered of its own, because _makeLink does that for both hard link forms.
uint16_t KivdiLinkLinkCreator::_createLinkToDir(KivdiLinkFile* entry, KivFile& dir) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_link_to_dir (%s => %s) ...", printable(entry->getPath()).c_str(),
                  printable(_manager()->getDestination().getPath()).c_str());
    if (uint16_t reason = _checkDirectory(dir); reason != 0) {
        return reason;
    }
    std::unique_ptr<KivFile> link(KivdLinkUtility::createLinkTo(*entry, dir, true));
    return _makeLink(entry, *link);
}

uint16_t KivdiLinkLinkCreator::_createLinkToFile(KivdiLinkFile* entry, KivFile& link) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_link_to_file (%s => %s) ...", printable(entry->getPath()).c_str(),
                  printable(_manager()->getDestination().getPath()).c_str());
    if (uint16_t reason = _checkLinkName(entry, link); reason != 0) {
        return reason;
    }
    return _makeLink(entry, link);
}

// The source is checked in full before the link name is touched. It is worked out again from the
// entry with the same options the finder used.
uint16_t KivdiLinkLinkCreator::_makeLink(KivdiLinkFile* entry, KivFile& link) {
    KivdiLinkManager* manager = _manager();
    std::unique_ptr<KivFile> source(
        KivdLinkUtility::createLinkTarget(*entry, manager->getCurrentDirectory(), manager->isLogical()));
    // Comes before any look at the source, so a source outside the areas is refused without
    // telling whether it exists.
    if (uint16_t reason = ::_kiv::driver::kivdOperationRefusalOutsideAreas(*manager, *source); reason != 0) {
        return reason;
    }
    // Not followed, so a symbolic link that leads nowhere counts as existing. With the logical
    // option the next test refuses it as not found.
    if (!lookAt(manager->getDocumentRoots(), *source, false).exists) {
        return Reasons::REASON_FILE_NOT_FOUND;
    }
    if (manager->isLogical()) {
        if (uint16_t reason = refusalUnfollowed(manager->getDocumentRoots(), *source); reason != 0) {
            return reason;
        }
    }
    if (lookAt(manager->getDocumentRoots(), *source, true).isDirectory()) {
        return Reasons::REASON_IS_DIR;
    }
    if (uint16_t reason = _checkUncovered(entry, link); reason != 0) {
        return reason;
    }
    if (uint16_t reason = _acquire(*source, link); reason != 0) {
        return reason;
    }
    // A hard link this run made is not replaced by the next target of the same name.
    const std::string made = KivdLinkUtility::resolvedName(link.getAbsolutePath());
    // Example: two targets both give the link "d/f". The first creates it and its resolved name is
    // stored; the second finds that name in the set and is refused, even with force, so the first
    // link is not silently lost. The look lets the name be used again if it has been removed
    // meanwhile. Resolving makes different spellings of one name match.
    if (createdHardLinks_.count(made) != 0 && lookAt(manager->getDocumentRoots(), link, false).exists) {
        return Reasons::REASON_FILE_ALREADY_EXISTS;
    }
    std::unique_ptr<KivFile> aside;
    if (uint16_t reason = _checkPrevious(entry, link, aside); reason != 0) {
        return reason;
    }
    KivFile& at = aside ? *aside : link;
    const ::_kiv::driver::KivdDocumentRoots* areas = manager->getDocumentRoots();
    // With document roots the link is made beneath them and errno gives the reason, so it must be
    // read before any other call can change it. Without them this condition is false and the next
    // one links by path.
    if (areas != nullptr && !areas->linkBeneath(source->getAbsolutePath(), at.getAbsolutePath())) {
        return ::_kiv::driver::kivdReasonOfErrno(errno, Reasons::REASON_CREATE_LINK_ERROR);
    }
    if (areas == nullptr && !at.mklink(source->getPath())) {
        return Reasons::REASON_CREATE_LINK_ERROR;
    }
    if (aside) {
        if (uint16_t reason = _replacePrevious(*aside, link); reason != 0) {
            return reason;
        }
    }
    // Stored only after the link is in place, so a failed attempt does not block a later target.
    createdHardLinks_.insert(made);
    _handleCreationPerformed(entry, *source, link, false);
    return 0;
}

// Both access checks must pass: referring to what the link leads to, and creating the link name. A
// plain comparison of the paths comes first and catches the simple same-file case without asking
// for access.
uint16_t KivdiLinkLinkCreator::_acquire(KivFile& content, KivFile& link) {
    KivdiLinkManager* manager = _manager();
    std::unique_ptr<KivFile> referent(manager->createTargetToAcquire(content, &link));
    if (referent->getPath() == link.getPath()) {
        return REASON_SAME_FILE;
    }
    // The reason is filled in by the acquire calls, so it is set back to none before the second
    // one.
    KivdDocumentRoot::DOC_RJT_REASON reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
    if (!manager->acquireReferPath(*referent, reason)) {
        return ::_kiv::driver::kivdOperationRefusalOf(reason);
    }
    reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
    if (!manager->acquireCreate(link, reason)) {
        return ::_kiv::driver::kivdOperationRefusalOf(reason);
    }
    // The texts may differ where the names are the same file ("./f", "d/../f", a linked directory).
    const bool symbolic = manager->isSymbolic();
    // Resolves the names, so it catches what the text comparison above missed. Without it, the
    // rename could replace the very file the new link leads to.
    if (KivdLinkUtility::replacesItsReferent(symbolic ? content.getPath() : content.getAbsolutePath(),
                                             link.getAbsolutePath(), symbolic)) {
        return REASON_SAME_FILE;
    }
    return 0;
}

// An existing name is replaced only once the new link is there: the link is made beside it
// (aside, the caller owns it) and renamed over it, so a link that cannot be made leaves the name
// as it was.
uint16_t KivdiLinkLinkCreator::_checkPrevious(KivdiLinkFile* entry, KivFile& link, std::unique_ptr<KivFile>& aside) {
    const ::_kiv::driver::KivdDocumentRoots* areas = _manager()->getDocumentRoots();
    const Look look = lookAt(areas, link, false);
    if (!look.exists) {
        return 0;
    }
    if (look.isDirectory()) {
        return Reasons::REASON_IS_DIR;
    }
    KivdDocumentRoot::DOC_RJT_REASON reason = KivdDocumentRoot::DOC_RJT_REASON_NONE;
    // The rename will remove what is at the name now, so the right to delete it is needed as well
    // as the right to create.
    if (!_manager()->acquireDelete(link, reason)) {
        return ::_kiv::driver::kivdOperationRefusalOf(reason);
    }
    std::unique_ptr<KivFile> parent(link.createParent());
    if (parent == nullptr) {
        return REASON_CANNOT_DELETE;
    }
    // For sequence 7 the names tried are ".kivln-7", then ".kivln-7-1" up to ".kivln-7-15". If all
    // sixteen are taken, the existing name is left alone and the entry refused.
    for (int attempt = 0; attempt < 16; ++attempt) {
        // Not after the name: a name near the longest the system takes leaves no room for more.
        std::string name = ".kivln-" + std::to_string(entry->getSequence());
        if (attempt > 0) {
            name += "-" + std::to_string(attempt);
        }
        // Placed in the link's own directory, since a rename works only within one file system.
        auto candidate = std::make_unique<KivFile>(parent->getPath(), name);
        if (!lookAt(areas, *candidate, false).exists) {
            aside = std::move(candidate);
            return 0;
        }
    }
    return REASON_CANNOT_DELETE;
}

// Called once the link exists at aside. On success link names the new link; on failure the old one
// stays and the aside name is cleaned up.
uint16_t KivdiLinkLinkCreator::_replacePrevious(KivFile& aside, KivFile& link) {
    const ::_kiv::driver::KivdDocumentRoots* areas = _manager()->getDocumentRoots();
    const bool renamed = areas != nullptr ? areas->renameBeneath(aside.getAbsolutePath(), link.getAbsolutePath())
                                          : aside.renameTo(link);
    if (renamed) {
        // A rename between two names of one file changes nothing: the name made beside goes.
        if (lookAt(areas, aside, false).exists && !removeName(areas, aside)) {
            _LUZOLogWarn(CLAZZ, 0, __LINE__, "The link made beside the name could not be removed (%s).",
                         printable(aside.getPath()).c_str());
        }
        return 0;
    }
    // Saved first, because removing the aside name may overwrite errno and hide why the rename
    // failed.
    const int error = errno;
    // A failed cleanup is only logged; the client gets the reason of the rename.
    if (!removeName(areas, aside)) {
        _LUZOLogWarn(CLAZZ, 0, __LINE__, "The link made beside the name could not be removed (%s).",
                     printable(aside.getPath()).c_str());
    }
    return ::_kiv::driver::kivdReasonOfErrno(error, REASON_CANNOT_DELETE);
}

// The last step for both kinds of link. The queue is checked before the entry is marked, and the
// entry is filled in before it is offered, so the notice and the output hooks find the created
// flag, both paths and the kind of link already set.
void KivdiLinkLinkCreator::_handleCreationPerformed(KivdiLinkFile* entry, KivFile& content, KivFile& link,
                                                    bool symbolic) {
    _checkPerformedQueue();
    entry->setCreated(true, content.getPath(), link.getPath(), symbolic);
    _offerPerformed(entry, [&] { _manager()->notifyFileCreated(entry); });
}

}  // namespace _kiv::driver::link::initiator
