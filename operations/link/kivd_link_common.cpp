/*
 * Implements the parts that the link operation shares: its options, the choice of paths for a link
 * and its target, and the test whether a link would replace what it refers to. The options are
 * copied from the session manager once, after which the sources are handed out in order. Path
 * decisions about the destination look beneath the document roots, while the name comparison asks
 * the system directly with realpath and lstat. The create functions return a new object that the
 * caller must delete; inside, a unique_ptr holds it until release, so an exception on the way
 * leaks nothing.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "driver/kivd_errno_reason.h"
#include "driver/kivd_operation_initiator_modules.h"
#include "driver/kivd_operation_loader.h"
#include "driver/kivd_utility.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "operations/link/kivd_link_file.h"
#include "operations/link/kivd_link_initiator.h"
#include "operations/link/kivd_link_loader.h"
#include "operations/link/kivd_link_properties.h"
#include "operations/link/kivd_link_responder.h"
#include "operations/link/kivd_link_utility.h"
#include "operations/link/session/kivd_link_session_manager.h"

namespace _kiv::driver::link {

namespace lr = ::luzo::_rt;
using ::_kiv::_rt::KivFile;

KivdLinkFile::~KivdLinkFile() = default;

KivdLinkProperties::~KivdLinkProperties() = default;

const std::string& KivdLinkProperties::nextSource() {
    // Covers the empty list too: the first call then throws. Callers have to know the number of
    // sources, since no end marker is returned.
    if (position_ >= sources_.size()) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // The reference points into sources_, so it is valid until the next _setup clears the list.
    return sources_[position_++];
}

void KivdLinkProperties::_setup(session::KivdLinkSessionManager* sessionManager,
                                const ::_kiv::node::KivnProperties& nodeProperties,
                                ::_kiv::driver::KivdStringConverter* converter) {
    KivdProperties::_setup(sessionManager, nodeProperties, converter);
    if (sessionManager == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    force_ = sessionManager->isForce();
    interactive_ = sessionManager->isInteractive();
    noDereference_ = sessionManager->isNoDereference();
    symbolic_ = sessionManager->isSymbolic();
    logical_ = sessionManager->isLogical();
    physical_ = sessionManager->isPhysical();
    expandRelativeToAbsolute_ = sessionManager->getSymlinkTargetExpandRelativeToAbsolute();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup symlink_target_expand_relative=%d", expandRelativeToAbsolute_ ? 1 : 0);
    destination_ = sessionManager->getDestination();
    const uint16_t count = sessionManager->getNumberOfSources();
    // Clearing first lets a repeated setup replace the old sources, not add to them.
    sources_.clear();
    sources_.reserve(count);
    for (uint16_t i = 0; i < count; i++) {
        sources_.push_back(sessionManager->getSource(i));
    }
    // The read position belongs to the list just filled; an old one would skip sources.
    position_ = 0;
}

// The two unnamed flags have no influence on the result. A dereferenced destination, when given,
// is examined in place of the destination itself.
bool KivdLinkUtility::isDestinationAsDirectory(const ::_kiv::driver::KivdDocumentRoots* areas, KivFile& destination,
                                               KivFile* dereferenced, bool, bool, size_t numberOfTargets) {
    // Several links cannot share one name, so the destination is taken as a directory without
    // looking at it.
    if (numberOfTargets > 1) {
        return true;
    }
    // Looked at beneath the areas, never by path: a directory of the destination swapped for a link
    // to outside would tell which directories exist there.
    if (dereferenced != nullptr) {
        return ::_kiv::driver::kivdLookBeneath(areas, dereferenced->getAbsolutePath(), false).isDirectory();
    }
    // A name no system takes is no directory: the system is not asked of it.
    if (::_kiv::driver::kivdReasonOfLength(destination.getAbsolutePath()) != 0) {
        return false;
    }
    return ::_kiv::driver::kivdLookBeneath(areas, destination.getAbsolutePath(), false).isDirectory();
}

KivFile* KivdLinkUtility::createDestinationDereferenced(const ::_kiv::driver::KivdDocumentRoots* areas,
                                                        KivFile& destination, bool noDereference) {
    // The tests run from cheap to costly: the option first, then the length of the name, and the
    // file system last. Null means that the destination is to be used as it stands, be it an
    // ordinary file, a directory or a link not to be followed.
    if (noDereference || ::_kiv::driver::kivdReasonOfLength(destination.getAbsolutePath()) != 0 ||
        !::_kiv::driver::kivdLookBeneath(areas, destination.getAbsolutePath(), false).isLink()) {
        return nullptr;
    }
    // The canonical path serves only where a look beneath the areas finds a directory there.
    std::unique_ptr<KivFile> canonical(KivFile::createInstance(destination.getCanonicalPath()));
    if (::_kiv::driver::kivdLookBeneath(areas, canonical->getAbsolutePath(), false).isDirectory()) {
        // Ownership passes to the caller here; on the path below, the unique_ptr deletes the
        // object.
        return canonical.release();
    }
    return nullptr;
}

// For base /srv/links and target docs/a.txt, the result is /srv/links/a.txt with asDirectory and
// /srv/links without it.
KivFile* KivdLinkUtility::createLinkTo(KivFile& target, KivFile& base, bool asDirectory) {
    if (asDirectory) {
        return KivFile::createInstance(base.getPath(), target.getName());
    }
    // A plain copy: an operation file is never cloned.
    return KivFile::createInstance(base.getPath());
}

// A relative target is first completed with the working directory. With logical, an existing
// symbolic link is then replaced by its canonical path, so the hard link goes to the file behind
// it; otherwise the symbolic link itself stays the target.
KivFile* KivdLinkUtility::createLinkTarget(KivFile& target, const std::string& workingDirectory, bool logical) {
    std::unique_ptr<KivFile> result(_createTargetNoDeref(target, false, workingDirectory, nullptr));
    if (logical && result->exists(false) && result->isSymlink()) {
        result.reset(KivFile::createInstance(result->getCanonicalPath()));
    }
    return result.release();
}

// There are three cases for a relative target. With expand it is completed from the working
// directory, even if a link is given. Without expand, a given link supplies its parent directory
// as the base, so a.txt for /srv/links/b becomes /srv/links/a.txt. Without either, the text stays
// relative.
KivFile* KivdLinkUtility::createSymlinkTarget(KivFile& target, const std::string& workingDirectory, bool expand,
                                              KivFile* link) {
    return _createTargetNoDeref(target, !expand && link == nullptr, workingDirectory, expand ? nullptr : link);
}

namespace {

// The resolved path, empty when the system cannot resolve it.
std::string systemResolved(const std::string& path) {
    // With a null buffer, realpath allocates the result by malloc, so it has to be released with
    // free and not delete.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

}  // namespace

// Resolves the directory part but leaves the last name alone, so a link is named by its own place
// and not by what it points to. If /srv/l leads to /data, then /srv/l/b gives /data/b even when b
// is itself a link.
std::string KivdLinkUtility::resolvedName(const std::string& path) {
    std::string text = path;
    // Trailing slashes would make the last name empty; the size check keeps the path "/" whole.
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    const size_t slash = text.rfind('/');
    const std::string name = slash == std::string::npos ? text : text.substr(slash + 1);
    // These are not names of an entry within a parent, so the whole path is resolved instead.
    if (name.empty() || name == "." || name == "..") {
        const std::string resolved = systemResolved(text);
        return resolved.empty() ? KivFile(text).getNormalizedAbsolutePath() : resolved;
    }
    // A bare name lies in the current directory and "/a" lies in the root, where cutting at the
    // slash would leave an empty parent.
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : text.substr(0, slash);
    const std::string resolved = systemResolved(parent);
    if (resolved.empty()) {
        return KivFile(text).getNormalizedAbsolutePath();
    }
    // A root parent is dropped before joining, so "/" and a give "/a" and not "//a".
    return (resolved == "/" ? std::string() : resolved) + "/" + name;
}

// Unlike resolvedName, this follows the last name as well. A dangling link cannot be resolved by
// the system and falls back to its own place.
std::string KivdLinkUtility::resolvedReferent(const std::string& path) {
    const std::string resolved = systemResolved(path);
    return resolved.empty() ? resolvedName(path) : resolved;
}

bool KivdLinkUtility::replacesItsReferent(const std::string& contentOrSource, const std::string& link, bool symbolic) {
    struct stat st {};
    // lstat does not follow the last link, so a dangling link still counts as present. Where
    // nothing is found, nothing can be replaced.
    if (::lstat(link.c_str(), &st) != 0) {
        return false;
    }
    const std::string at = resolvedName(link);
    if (symbolic) {
        std::string referent = contentOrSource;
        // An example: the link is /srv/links/b, a regular file, and the content is "b". The
        // content becomes /srv/links/b, equals the link's place, and the result is true, because
        // the new link would point to itself.
        if (referent.empty() || referent.front() != '/') {
            // The system reads a relative content from the directory the link is in.
            referent = at.substr(0, at.rfind('/')) + "/" + referent;
        }
        return resolvedReferent(referent) == at;
    }
    // A hard link is made to the source itself; one to a link that leads to the link name
    // would replace that file by a link to itself.
    return resolvedName(contentOrSource) == at || resolvedReferent(contentOrSource) == at;
}

std::string KivdLinkUtility::printable(const std::string& path) { return ::_kiv::driver::KivdUtility::printable(path); }

KivFile* KivdLinkUtility::_createTargetNoDeref(KivFile& target, bool keepRelative, const std::string& workingDirectory,
                                               KivFile* link) {
    const std::string targetPath = target.getPath();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_target_no_deref %s, keep_relative=%d, cur_dir=%s link_to_for_cur_dir=%p ...",
                  printable(targetPath).c_str(), keepRelative ? 1 : 0, printable(workingDirectory).c_str(),
                  static_cast<void*>(link));
    std::unique_ptr<KivFile> result;
    // An absolute target ignores both the working directory and the link, whatever keepRelative
    // says.
    if (target.isRelative() && !keepRelative) {
        std::string base = workingDirectory;
        if (link != nullptr) {
            std::unique_ptr<KivFile> parent(link->createParent());
            // Without a parent there is no directory to start from, and falling back to the
            // working directory would give a different target.
            if (parent == nullptr) {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_target_no_deref aborted [io_exception].");
                throw ::luzo::io::LuzoIOException(CLAZZ, __LINE__);
            }
            base = parent->getNormalizedAbsolutePath();
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_target_no_deref link_to_for_cur_dir=%s",
                          printable(link->getPath()).c_str());
        }
        result.reset(KivFile::createInstance(base, targetPath));
    } else {
        result.reset(KivFile::createInstance(target.getPath()));
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "create_target_no_deref done (path=%s).",
                  printable(result->getPath()).c_str());
    return result.release();
}

// Passes both result pointers on unchanged to the shared loader, together with this class's name.
// Nothing is caught here, so its exceptions reach the caller.
void KivdLinkLoader::load(session::KivdLinkSessionManager* sessionManager,
                          const ::_kiv::node::KivnProperties& nodeProperties,
                          ::_kiv::driver::KivdStringConverter* converter, KivdLinkInitiator** initiator,
                          KivdLinkResponder** responder) {
    ::_kiv::driver::kivdLoadOperationHalf(sessionManager, nodeProperties, converter, initiator, responder, CLAZZ);
}

}  // namespace _kiv::driver::link
