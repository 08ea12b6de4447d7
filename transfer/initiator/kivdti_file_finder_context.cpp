// Set-up of a finder context: find base, name pattern, relative path, implied directories, and
// the tests of a link's safety and of a find base walked as a directory.

#include "transfer/initiator/kivdti_file_finder_context.h"

#include <new>

#include "driver/kivd_utility.h"
#include "foundation/io/luzo_file.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "runtime/kiv_file.h"
#include "transfer/initiator/kivdti_file.h"
#include "transfer/initiator/kivdti_manager.h"
#include "transfer/initiator/kivdti_source.h"
#include "transfer/kivd_transfer_utility.h"

namespace _kiv::driver::transfer::initiator {

namespace lr = ::luzo::_rt;
using ::_kiv::_rt::KivFile;
using ::luzo::io::LuzoFile;

namespace {

// The set-up takes separators off through this helper before it compares directory texts or puts
// "/" and a name behind one, so both sides of such a comparison have the same form.
std::string withoutTrailingSeparator(const std::string& path) {
    return LuzoFile::normalizeTrailingDirectorySeparator(path, false, false);
}

// The path without its last component; empty for a single component.
std::string parentOf(const std::string& path) {
    // "a/b/c" gives "a/b" and "a" gives the empty string. "/a" gives the empty string too, not
    // "/", so a loop that climbs with this function ends before the root.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// An empty directory adds no leading "/", which would turn a relative name into an absolute one. A
// directory that already ends in "/" gets no second one: "./src/" and "sub" give "./src/sub".
std::string join(const std::string& directory, const std::string& name) {
    if (directory.empty()) {
        return name;
    }
    return directory.back() == '/' ? directory + name : directory + "/" + name;
}

// The size test has to come first: the subtraction is unsigned and would wrap around for a text
// shorter than the end looked for.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// Top-level context. The order matters: copyTreeRoot_ and manager_ must be set before
// _setupTopLevel, because deciding whether a linked source is walked may judge the link against
// that root. parent_ stays null, which is how _isDirectory tells an operand from a subdirectory.
KivdtiFileFinderContext::KivdtiFileFinderContext(KivdtiManager* manager,
                                                 ::_kiv::driver::transfer::KivdtFileQueue* waitingQueue,
                                                 const KivdtiSource* source, uint64_t numberOfSources) {
    if (manager == nullptr || source == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    sourceIndex_ = source->getIndex();
    copyTreeRoot_ = _copyTreeRootOf(*source);
    numberOfSources_ = numberOfSources;
    manager_ = manager;
    waitingQueue_ = waitingQueue;
    _setupTopLevel(*source);
}

// Child context. It shares the parent's pattern and one-file-system base and copies its flags, but
// not the implied names and paths, whose lists stay with the top-level context. The parent is held
// by plain pointer, so it must outlive the child.
KivdtiFileFinderContext::KivdtiFileFinderContext(KivdtiManager* manager,
                                                 ::_kiv::driver::transfer::KivdtFileQueue* waitingQueue,
                                                 KivdtiFileFinderContext* parent, uint64_t numberOfSources) {
    if (manager == nullptr || parent == nullptr || parent->findBase_ == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    manager_ = manager;
    waitingQueue_ = waitingQueue;
    parent_ = parent;
    numberOfSources_ = numberOfSources;
    sourceIndex_ = parent->sourceIndex_;
    copyTreeRoot_ = parent->copyTreeRoot_;
    oneFileSystemBase_ = parent->oneFileSystemBase_;
    regex_ = parent->regex_;
    directoryEntryWanted_ = parent->directoryEntryWanted_;
    withSourceDirectoryName_ = parent->withSourceDirectoryName_;
    includesSourceDirectoryName_ = parent->includesSourceDirectoryName_;
    impliedDirectories_ = parent->impliedDirectories_;
    skipOwnFiles_ = parent->skipOwnFiles_;
    lookAhead_ = parent->lookAhead_;
    // With a find base of "/data/src" and the current entry "sub" this is "/data/src/sub". The
    // parent's current entry must still be the one that led here.
    const std::string path = withoutTrailingSeparator(parent->findBase_->getPath()) + "/" + parent->currentEntryName_;
    // The parent's entry holds the status its listing read: the directory, its enter and exit
    // entries are judged by that status instead of looking at the directory again.
    if (parent->currentEntry_ && parent->currentEntry_->isSubstantial() && parent->currentEntry_->getPath() == path) {
        // The move leaves the parent without a current entry. Its currentEntryName_ is a separate
        // string and stays valid for the relative path built below.
        findBase_ = std::move(parent->currentEntry_);
    } else {
        findBase_.reset(KivFile::createInstance(path));
    }
    // "./src/" and "sub" give "./src/sub/". join is needed because a top-level path with implied
    // parents, such as "./a/b", can come without a trailing separator.
    relativePath_ = join(parent->relativePath_, parent->currentEntryName_) + "/";
    if (_isDirectory()) {
        // A child that is a link to a directory is still walked as one, since _isDirectory accepts
        // it once a parent is set. The flag tells the directory object that links are not being
        // followed in general.
        const bool notFollowed = !manager_->isFollowSymbolicLink() && findBase_->isSymlink();
        pendingDirectory_.reset(
            KivdtiDirectory::createInstance(findBase_->getPath(), withoutTrailingSeparator(relativePath_), notFollowed));
        pendingDirectory_->keepListedStatus(*findBase_);
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "construct find_at %s (%s)", findBase_->getPath().c_str(),
                  relativePath_.c_str());
}

// The members are destroyed after this body has run, so ending the look-ahead run here keeps the
// listing's entries and the open directory alive until the helper is done with them.
KivdtiFileFinderContext::~KivdtiFileFinderContext() {
    // The helper may be reading an entry of this listing, through its directory.
    if (lookAhead_ != nullptr) {
        lookAhead_->finish(lookAheadRun_);
    }
    // An entry refused by the map is still the context's; one refused by the queue is held by
    // the map already.
    if (pendingForMap_ != nullptr) {
        pendingForMap_->release();
        pendingForMap_ = nullptr;
    }
    pendingForQueue_ = nullptr;
}

// The directory that links of this source are measured against. "/data/src/" gives "/data/src",
// the directory itself, while "/data/src" gives "/data", the one that holds it. It works from the
// source because the find base is not made yet when the constructor calls it.
std::string KivdtiFileFinderContext::_copyTreeRootOf(const KivdtiSource& source) {
    std::string root;
    if (LuzoFile::endsWithSeparator(source.getPath())) {
        root = source.getNormalizedAbsolutePath();
    } else {
        std::unique_ptr<KivFile> parent(source.createParent());
        if (!parent) {
            throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The source has no parent directory.");
        }
        root = parent->getNormalizedAbsolutePath();
    }
    return withoutTrailingSeparator(root);
}

// The directory that holds the implied path ending the given one; the given one itself when it
// does not end with that path.
std::string KivdtiFileFinderContext::_aboveImpliedPath(const std::string& directory, const std::string& implied) {
    // The leading "/" makes the match end at a component: "/home/u/a/b" with "a/b" gives
    // "/home/u", but "/home/u/xa/b" does not match and comes back whole. For "/a/b" nothing is
    // left in front, and the root "/" stands in for the empty string.
    const std::string tail = "/" + withoutTrailingSeparator(implied);
    if (directory.size() < tail.size() || !endsWith(directory, tail)) {
        return directory;
    }
    const std::string above = directory.substr(0, directory.size() - tail.size());
    return above.empty() ? "/" : above;
}

// Makes the find base first, then the names built on it: the relative path, its implied part, and
// last the directory entry that carries the finished path.
void KivdtiFileFinderContext::_setupTopLevel(const KivdtiSource& source) {
    const std::string name = source.getName();
    try {
        // With a pattern the find base is the directory that holds the candidates, not the
        // operand. Both directory flags keep their false defaults, so no directory entry is
        // prepared for it and its name is not added to the relative path.
        if (manager_->isRegex() || KivdUtility::hasWildcards(name)) {
            std::unique_ptr<KivFile> parent(source.createParent());
            if (!parent) {
                throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The source pattern has no directory.");
            }
            const std::string pattern = manager_->isRegex() ? name : KivdUtility::makeRegexAsWildcard(name);
            regex_ = KivdUtility::compileRegex(pattern, CLAZZ, __LINE__, "The source pattern does not compile.");
            findBase_ = std::move(parent);
            patternName_ = name;
        } else {
            findBase_.reset(source.createClone());
            // Must follow the making of the find base, which it examines, and precede the test of
            // withSourceDirectoryName_, which it sets.
            _decideDirectoryFlags();
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "construct src_path %d, %d, %s", directoryEntryWanted_ ? 1 : 0,
                          withSourceDirectoryName_ ? 1 : 0, findBase_->getPath().c_str());
            if (withSourceDirectoryName_) {
                if (LuzoFile::endsWithSeparator(findBase_->getPath())) {
                    std::unique_ptr<KivFile> parent(findBase_->createParent());
                    if (!parent) {
                        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The source has no parent.");
                    }
                    additionalDirectoryName_ = parent->getName();
                } else {
                    additionalDirectoryName_ = findBase_->getName();
                }
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "construct additional_dir_path %s",
                              additionalDirectoryName_.c_str());
            }
        }
    } catch (const lr::LuzoStdException&) {
        // Passed on unchanged so that it is not wrapped a second time. Other LuzoExceptions raised
        // in the block, those of the directory decision included, are wrapped below.
        throw;
    } catch (const lr::LuzoException& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, &e);
    }

    skipOwnFiles_ = manager_->getProperties().getSkipKivFile();
    if (manager_->keepsTransferInOneFileSystem()) {
        try {
            // A clone of its own, since findBase_ has a single owner while this one is shared with
            // all child contexts. They go on comparing with the operand's base however deep the
            // walk goes.
            oneFileSystemBase_.reset(findBase_->createClone());
        } catch (const lr::LuzoStdException&) {
            throw;
        } catch (const lr::LuzoException& e) {
            throw lr::LuzoStdException(CLAZZ, __LINE__, &e);
        }
    }

    // The source "/data/src" sent with its directory name starts at "./src/", so its file f
    // travels below that. Without the name the entries start directly at "./".
    relativePath_ = "./";
    if (withSourceDirectoryName_ && !additionalDirectoryName_.empty()) {
        relativePath_ += additionalDirectoryName_ + "/";
        includesSourceDirectoryName_ = true;
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "construct relative_path modified %d, %s", 1, relativePath_.c_str());
    }
    // A denied source is left out because this step asks _isDirectory again. The refused look left
    // no stored decision, so the question would go back to the same path. Exceptions raised in
    // this step leave the constructor without the wrapping used above.
    if (!sourceDenied_ && manager_->isSyncExRsyncCompatible() && manager_->getProperties().isSyncExRelative()) {
        _setupImpliedPart(source);
    }
    // Comes last because the directory object is given relativePath_, which the implied part above
    // may still have replaced.
    if (directoryEntryWanted_) {
        const bool notFollowed = !manager_->isFollowSymbolicLink() && findBase_->isSymlink();
        pendingDirectory_.reset(KivdtiDirectory::createInstance(findBase_->getPath(), relativePath_, notFollowed));
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "construct find_at %s (%s)", findBase_->getPath().c_str(),
                  relativePath_.c_str());
}

// Decides whether the operand gets a directory entry and whether its own name becomes part of the
// names sent. Pattern operands do not come through here.
void KivdtiFileFinderContext::_decideDirectoryFlags() {
    directoryEntryWanted_ = false;
    withSourceDirectoryName_ = false;
    if (!manager_->isUseProperCopyAndSync()) {
        return;
    }
    bool directory = false;
    try {
        directory = _isDirectory();
    } catch (const lr::LuzoSecurityException& e) {
        // A source the user may not look at (under a directory without search permission): its
        // first step names it as denied, and the other sources go on.
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "construct src_path denied (%s). %s", findBase_->getPath().c_str(),
                      e.what());
        sourceDenied_ = true;
    } catch (const lr::LuzoException& e) {
        // One whose whole path is longer than the system takes is named with that cause.
        if (!KivdtFile::isNameTooLong(findBase_->getPath())) {
            throw;
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "construct src_path too long (%s). %s", findBase_->getPath().c_str(),
                      e.what());
        sourceTooLong_ = true;
    }
    // Also reached with false after a denied or too long source, whose flags therefore stay off;
    // the context is still built, so that its first step can report the cause.
    if (!directory) {
        return;
    }
    directoryEntryWanted_ = true;
    // The no-creation setting wins over the rest. For the sync modes the operand's spelling
    // decides: "src" sends the name, "src/" sends the contents alone. Outside these modes the name
    // is sent with either spelling.
    if (manager_->isNoDirectoryCreationBySourceDirectoryName()) {
        withSourceDirectoryName_ = false;
    } else if (manager_->isSyncForCopy() || manager_->isSyncEx()) {
        withSourceDirectoryName_ = !LuzoFile::endsWithSeparator(findBase_->getPath());
    } else {
        withSourceDirectoryName_ = true;
    }
}

// Relative mode keeps the operand's leading directories in the names sent. This picks the path
// those directories come from, splits it at a "/./" anchor and rebuilds relativePath_, and with it
// the copy tree root when directories remain.
void KivdtiFileFinderContext::_setupImpliedPart(const KivdtiSource& source) {
    std::string base;
    bool createParent = false;
    // For a pattern this judges the directory that holds the candidates, because that is its find
    // base.
    const bool asDirectory = _isDirectory();
    if (source.hasRelativePathFile() && source.getRelativePathFile().isRelative()) {
        const KivFile& relative = source.getRelativePathFile();
        // A directory sent by its contents contributes its whole path. In the other cases the last
        // component is a file, a pattern or the directory name added separately, so the parent's
        // path is taken: the file "a/b/f" implies "a/b".
        if (regex_ == nullptr && asDirectory && additionalDirectoryName_.empty()) {
            base = relative.getPath();
        } else {
            std::unique_ptr<KivFile> parent(relative.createParent());
            base = parent ? parent->getPath() : std::string();
            createParent = true;
        }
    } else {
        if (!findBase_->isAbsolute()) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The find base is not absolute in relative mode.");
        }
        if (!asDirectory || !additionalDirectoryName_.empty()) {
            std::unique_ptr<KivFile> parent(findBase_->createParent());
            base = parent ? parent->getPath() : std::string();
            createParent = true;
        } else {
            // A pattern's find base arrives here as well when it is a directory: its last
            // component was already dropped when the base was made, so it is taken whole.
            base = findBase_->getPath();
        }
        // Implied names must be relative, so the root is cut off. A base that is nothing but the
        // root leaves an empty rest and is refused.
        const std::string rest = LuzoFile::removeRootPath(base, rootPart_);
        if (rest.empty()) {
            throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "Nothing is left of the path after its root.");
        }
        base = rest;
    }
    std::string head;
    std::string implied;
    // An absolute operand leaves no implied directory only when "/./" anchors at its last name
    // ("/top/./f", "/top/./"): its names then start below the anchor, as a relative operand's do.
    _relativeImpliedPath(base, createParent, head, implied);
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "construct relative_implied_path implied_dir=%s implied_dir_head=%s additional_dir=%s "
                  "create_parent=%d",
                  implied.c_str(), head.c_str(), additionalDirectoryName_.c_str(), createParent ? 1 : 0);
    if (!implied.empty()) {
        // The names land below the implied directories, so a link's way out is measured from
        // where the implied path starts, not from the source's own directory.
        std::unique_ptr<KivFile> parent(createParent && regex_ == nullptr ? findBase_->createParent() : nullptr);
        const KivFile& holder = parent ? *parent : *findBase_;
        copyTreeRoot_ = _aboveImpliedPath(withoutTrailingSeparator(holder.getNormalizedAbsolutePath()), implied);
        // With "a/b" implied, a named source directory src gives "./a/b/src/", while the other
        // case gives "./a/b" without a trailing separator. Code that appends a name has to allow
        // for both forms.
        if (!additionalDirectoryName_.empty()) {
            relativePath_ = "./" + implied + "/" + additionalDirectoryName_ + "/";
        } else {
            relativePath_ = "./" + implied;
        }
        // Adds nothing to the lists when implied directories are switched off, yet the flag below
        // is set all the same, because the names still carry the implied path.
        _setupImpliedDirectories(implied, head);
        impliedDirectories_ = true;
    } else if (createParent && !additionalDirectoryName_.empty()) {
        // The anchor left no directories in front, so just the source directory's name remains.
        // When that is missing too, the path stays as _setupTopLevel built it and the flag stays
        // false.
        relativePath_ = "./" + additionalDirectoryName_ + "/";
        impliedDirectories_ = true;
    }
}

void KivdtiFileFinderContext::_relativeImpliedPath(const std::string& path, bool keepDot, std::string& head,
                                                   std::string& result) {
    // "a//b" names "a/b": a doubled separator would make every name below it one the peer refuses.
    const std::string given = LuzoFile::withoutRepeatedSeparators(path);
    // The doubled separators are gone by now, so "top//./a" shows the same "/./" marker as
    // "top/./a".
    const std::string r = LuzoFile::normalizeTrailingDirectorySeparator(given, keepDot, false);
    const size_t marker = r.find("/./");
    if (marker != std::string::npos) {
        // The first marker splits the path: in "top/./a/b" it stands at index 3, so the head is
        // "top" and the result, from index 6, is "a/b". The head serves to locate the directories
        // on disk and is not part of the names sent.
        head = r.substr(0, marker);
        result = r.substr(marker + 3);
    } else if ((keepDot || endsWith(given, "/./")) && endsWith(r, "/.")) {
        // "top/./" anchors at its end: the names start below top, top itself is the destination.
        head = r.substr(0, r.size() - 2);
        result.clear();
    } else {
        // Without an anchor the whole path is implied: "top/a" gives an empty head and the result
        // "top/a".
        head.clear();
        result = r;
    }
}

// Builds two parallel pairs of lists: the names the implied directories travel under and the paths
// they are found at. Each pair is filled from the deepest directory upwards, with the same content
// for entering and leaving.
void KivdtiFileFinderContext::_setupImpliedDirectories(const std::string& implied, const std::string& head) {
    if (manager_->getProperties().isSyncExNoImpliedDirs()) {
        return;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_dirs_implied impliedPath=%s, Header=%s", implied.c_str(), head.c_str());
    // "a/b" adds "a/b" and then "a"; the empty parent of "a" ends the loop.
    for (std::string d = implied; !d.empty(); d = parentOf(d)) {
        impliedEnterNames_.push_back(d);
        impliedExitNames_.push_back(d);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_dirs_implied dir_enter_exit_specifier %s", d.c_str());
    }
    std::string base;
    // With a files-from list the operands are relative to its source directory, so the paths start
    // there: "/base" with the head "top" gives the base "/base/top". Otherwise the head alone is
    // the base.
    const std::string& filesFrom = manager_->getProperties().getSyncExFilesFrom();
    if (!filesFrom.empty()) {
        base = withoutTrailingSeparator(manager_->getProperties().getSyncExFilesFromSourceDirectory());
        if (!head.empty()) {
            base = join(base, head);
        }
    } else {
        base = head;
    }
    const std::string path = base.empty() ? implied : join(base, implied);
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_dirs_implied base=%s, path=%s", base.c_str(), path.c_str());
    // With the base "top" and "a/b" implied it adds "top/a/b" and "top/a" and stops at "top",
    // matching the names one for one. The stop compares texts, so the base must be spelt exactly
    // as parentOf will return it; otherwise the directories above it would be added as well.
    for (std::string walk = path; !walk.empty() && walk != base; walk = parentOf(walk)) {
        impliedEnterPaths_.push_back(walk);
        impliedExitPaths_.push_back(walk);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_dirs_implied dir_enter_exit %s", walk.c_str());
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_dirs_implied done.");
}

// Decides once whether the find base is walked as a directory and keeps the answer. If a look at
// the file raises an exception, nothing is stored and the next call looks again.
bool KivdtiFileFinderContext::_isDirectory() {
    if (directoryDecision_ >= 0) {
        return directoryDecision_ == 1;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "is_directory ...");
    bool result = false;
    // isDirectory also answers true for a link that leads to a directory, so the link test is
    // needed to single those out. Plain directories and everything that is no directory are
    // settled here.
    if (!findBase_->isDirectory(false) || !findBase_->isSymlink()) {
        result = findBase_->isDirectory(false);
        // A link met as a child context is accepted without asking the options again. A trailing
        // separator on an operand, as in "link/", likewise means the directory behind the link.
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "is_directory done (%d, not_symlink_to_dir).", result ? 1 : 0);
    } else if (parent_ != nullptr || LuzoFile::endsWithSeparator(findBase_->getPath())) {
        result = true;
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "is_directory done (1, no_root_or_ending_with_sep).");
    } else {
        if (manager_->isSyncEx()) {
            // Relies on copyTreeRoot_ as it stands before the implied part moves it. An unsafe
            // link is walked even without following links when unsafe links are to be copied; a
            // safe one is then not walked.
            const bool unsafe = !_isSafeSymlink(findBase_.get());
            const bool copyUnsafe = manager_->getProperties().isSyncExCopyUnsafeLinks();
            result = manager_->isFollowSymbolicLink() || (unsafe && copyUnsafe);
            // Set for the one combination where an unsafe link is walked solely because of the
            // copy-unsafe setting, with neither link following nor recursion asked for.
            directoriesOnly_ =
                unsafe && copyUnsafe && !manager_->isFollowSymbolicLink() && !manager_->isCopyInRecursive();
        } else {
            // Outside sync-ex a link to a directory needs recursion, and without it the whole
            // source fails with an exception. With recursion it is walked if links are followed or
            // the source is dereferenced; otherwise the answer is false.
            if (!manager_->isCopyInRecursive()) {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "is_directory aborted (illegal_state_exception).");
                throw lr::LuzoIllegalStateException(CLAZZ, __LINE__,
                                                    "A link to a directory is given without recursion.");
            }
            result = manager_->isFollowSymbolicLink() || manager_->isDereferenceSource();
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "is_directory done (%d, follow_symlink_to_dir).", result ? 1 : 0);
    }
    directoryDecision_ = result ? 1 : 0;
    return result;
}

bool KivdtiFileFinderContext::_isSafeSymlink(const KivFile* file) const {
    if (file == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    if (!file->isSymlink()) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The file is no symbolic link.");
    }
    const std::string target = file->getSymlinkTargetName();
    // Absolute targets, and those the helper finds climbing after a descent, are refused by their
    // text alone, before any path is resolved.
    if ((!target.empty() && target[0] == '/') || KivdTransferUtility::linkTargetClimbsAfterDescending(target)) {
        return false;
    }
    std::unique_ptr<KivFile> parent(file->createParent());
    if (!parent) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The link has no parent directory.");
    }
    // The target is relative to the directory that holds the link, not to the working directory.
    // With the root "/data/src", the link "/data/src/a/l" to "../b" resolves to "/data/src/b",
    // inside the tree; a target of "../../x" gives "/data/x", which lies outside and makes the
    // link unsafe.
    const std::string folder = withoutTrailingSeparator(parent->getNormalizedAbsolutePath());
    const KivFile resolved(join(folder, target));
    const std::string absolute = withoutTrailingSeparator(resolved.getNormalizedPath());
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "is_safe_symlink target_abs=%s, copy_tree_root_abs=%s", absolute.c_str(),
                  copyTreeRoot_.c_str());
    // Both tests must agree: the first looks at the normalized result, the second is given the
    // target as written together with the folder it starts from.
    return KivdUtility::includesPathUnderDirectoryTree(absolute, copyTreeRoot_, false) &&
           KivdTransferUtility::linkTargetStaysInside(copyTreeRoot_, folder, target);
}

}  // namespace _kiv::driver::transfer::initiator
