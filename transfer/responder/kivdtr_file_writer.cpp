/*
 * Writes one destination file, either in place or through a temporary file that takes the
 * destination's name only when it is whole. The constructor picks and opens the target, so the
 * temporary file is there before the first byte; _write, _copyFrom and _writeHole then fill it
 * through target_. For a temporary file the closing order matters: _finalize, then _close, which
 * moves the descriptor from target_ to liveMark_, then onSavingCompleted and last
 * fixAtomicLikeSaving, which renames or links the file. A non-empty temporaryPath_ means something
 * is still to be placed or removed, and the destructor settles what is left. The pacing, the
 * digest and trackedOffset_ also work when nothing reaches a disk.
 */
#include "transfer/responder/kivdtr_file_writer.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "foundation/cutil/luzo_rand.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "platform/kiv_platform.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_file.h"
#include "runtime/util/kivu_hash_wrapper.h"
#include "security/kivs_utility.h"
#include "transfer/responder/kivdtr_destination.h"
#include "transfer/responder/kivdtr_directory.h"

namespace _kiv::driver::transfer::responder {

namespace lio = ::luzo::io;
namespace lr = ::luzo::_rt;

// The 62 characters match the "% 62" in _genRandomString; a change of the length here needs the
// same change there, or some characters are never drawn or the index runs past the end.
const char* const KivdtrFileWriter::TEMPORARY_NAME_ALPHABET_ =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

namespace {

using Tree = KivdtrDestinationTree;

constexpr uint16_t REASON_TEMPORARY_FILE_ = ::_kiv::reason::TEMPORARY_FILE_ERROR;
constexpr uint16_t REASON_PLACING_FAILED_ = ::_kiv::reason::FINALIZE_ERROR;
constexpr uint16_t REASON_NOT_WRITABLE_ = ::_kiv::reason::FILE_ACCESS_DENIED;
// Bounds both loops that look for a free name, the one for temporary files and the one in
// moveAcrossDevices, so that a directory where each creation fails as "taken" ends in an error and
// not in an endless loop.
constexpr int MAX_CREATION_DRAWS_ = 1000;

// Case does not count, so "rand" and "RAND" both ask for a random part and "none" for an empty
// one. These words can therefore not be had as a literal prefix or suffix.
bool isWord(const std::string& text, const char* word) { return ::strcasecmp(text.c_str(), word) == 0; }

using Namable = KivdtrUnnamedFiles::Namable;

}  // namespace

// One object for the whole process, made on first use: what one writer learns about naming unnamed
// files spares the later writers the same attempt. A writer whose settings carry their own
// unnamedFiles does not touch it.
KivdtrUnnamedFiles& KivdtrUnnamedFiles::process() {
    static KivdtrUnnamedFiles files;
    return files;
}

// The real clock and the real sleep, used when the settings bring no time services. Waiting for a
// lock and waiting for bandwidth both go through this object, so a replacement can run them
// without real delays.
const KivdtrTimeServices& KivdtrTimeServices::system() {
    static const KivdtrTimeServices services {
        [] {
            struct timespec now {};
            ::clock_gettime(CLOCK_REALTIME, &now);
            return now;
        },
        [](uint64_t microseconds) { std::this_thread::sleep_for(std::chrono::microseconds(microseconds)); }};
    return services;
}

// There are three kinds of writer: noIO opens nothing, /dev/null opens only nullDevice_, and the
// rest need a destination tree. The first two return early and leave target_ and temporaryPath_
// empty, which is what the other methods test for. The time services are held by pointer, so an
// object given in the settings has to outlive the writer.
KivdtrFileWriter::KivdtrFileWriter(const std::string& path, ::_kiv::util::KivuHashWrapper* digest,
                                   const KivdtrFileWriterSettings& settings, bool atomicLikeSaving, bool append,
                                   int64_t resumePosition)
    : settings_(settings), time_(settings.time != nullptr ? settings.time : &KivdtrTimeServices::system()) {
    pacing_.setBandwidthManagement(settings.rateLimitWrite);
    noIO_ = settings.noIO;
    destinationPath_ = path;
    atomicLikeSavingRequested_ = atomicLikeSaving;
    if (noIO_) {
        if (digest != nullptr) {
            // The writer hashes with its own clone, reset to the start, so the caller's digest
            // keeps its state and can serve for other files.
            digest_.reset(digest->createClone());
            digest_->reset();
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "construct create_writer done [noio] (%s).", path.c_str());
        return;
    }
    if (path == "/dev/null") {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Writing to /dev/null.");
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            throw KivdException(CLAZZ, __LINE__, true);
        }
        nullDevice_ = KivdtrDescriptor(fd);
        if (digest != nullptr) {
            digest_.reset(digest->createClone());
            digest_->reset();
        }
        return;
    }
    // From here on _tree() dereferences this pointer without a further check.
    if (settings.tree == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__, "No destination tree.");
    }
    try {
        const std::string target = _setupAwaringAtomicLikeSaving(path, append, resumePosition);
        sparse_ = settings.sparse;
        // In the atomic case _setupAwaringAtomicLikeSaving has already opened target_, on the
        // temporary or partial file; opening again here would replace that descriptor.
        if (!atomic_) {
            if (append && _tree().exists(target)) {
                target_ = _tree().openAppend(target);
            } else {
                target_ = _tree().openInPlace(target, !append, 0666);
            }
        }
        if (append) {
            // A file just opened for appending still reports position 0, so the position is moved
            // to the end once. With 500 bytes present, trackedOffset_ becomes 500 and _offset()
            // answers 500 before the first write.
            const off_t end = ::lseek(target_.get(), 0, SEEK_END);
            if (end < 0) {
                throw lio::LuzoIOException(CLAZZ, __LINE__, "Seeking to the end was failed (" + target + ").", errno);
            }
            trackedOffset_ = end;
            appending_ = true;
        }
    } catch (const KivdException&) {
        _abandonTemporary();
        throw;
    } catch (const lr::LuzoException& e) {
        _abandonTemporary();
        throw KivdException(CLAZZ, __LINE__, &e, 0);
    }
    // A block of its own, because by now the temporary file exists: a lock that cannot be had or a
    // digest that cannot be cloned must remove it as well, whatever type is thrown.
    try {
        if (settings.useFileLock) {
            _lockFile();
        }
        if (digest != nullptr) {
            digest_.reset(digest->createClone());
            digest_->reset();
        }
    } catch (...) {
        _abandonTemporary();
        throw;
    }
    digestLength_ = 0;
}

// The order counts: the mark is held while the file is removed, then let go, and the path is
// cleared last because _cleanTempFile still reads it.
void KivdtrFileWriter::_abandonTemporary() {
    // No destructor runs for a writer that was not made: a temporary file it created goes now; a
    // partial file of an earlier run stays for the next.
    _keepLiveMark();
    if (createdTemporary_) {
        _cleanTempFile();
    }
    liveMark_.reset();
    temporaryPath_.clear();
}

// Handles whatever fixAtomicLikeSaving did not place. With a keep flag set the file is moved to
// where partial data belongs, otherwise it is removed, even if saving was complete. After a
// successful placing temporaryPath_ is empty and nothing happens. Exceptions end here in the log,
// since one that left a destructor would end the process.
KivdtrFileWriter::~KivdtrFileWriter() {
    _keepLiveMark();
    nullDevice_.reset();
    digest_.reset();
    try {
        _removeTempFile(keepOnAbort_ || keepOnPartialDirectory_, true);
    } catch (const lr::LuzoException& e) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", e.what());
    } catch (...) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Internal error.");
    }
    liveMark_.reset();
}

// Valid only for writers that passed the null check in the constructor; a noIO or /dev/null writer
// may have no tree.
KivdtrDestinationTree& KivdtrFileWriter::_tree() const { return *settings_.tree; }

// Leaves target_ empty in both cases, so nothing can be written afterwards. A second call changes
// nothing: target_ is no longer valid then, and the descriptor already in liveMark_ stays. That
// lets both _close and the destructor call it.
void KivdtrFileWriter::_keepLiveMark() {
    // The written descriptor of a temporary file this writer made carries the mark: it is kept
    // open, not closed, until the file is placed or gone.
    if (createdTemporary_ && !temporaryPath_.empty() && target_.valid()) {
        liveMark_ = std::move(target_);
    }
    target_.reset();
}

// Describes the names this writer makes, for signing them and for finding leftovers. The prefix
// and its random length come as arguments because the rsync-compatible case replaces the
// configured ones.
KivdtrTemporaryLeftovers::Pattern KivdtrFileWriter::_pattern(const std::string& prefix,
                                                             uint16_t randomPrefixLength) const {
    return {prefix, settings_.suffix, randomPrefixLength, settings_.randomSuffixLength};
}

// Gives the tree through which a directory may be reached: the destination's own when it lies
// inside, otherwise one opened beside it. Sibling trees are kept under the normalized path, so
// repeated calls for one temporary directory open it once.
KivdtrDestinationTree& KivdtrFileWriter::_treeOf(const std::string& directory) {
    // The directory itself is asked: a probe name below it is the destination itself when the
    // destination is a file of that name, and the tree of that file reaches nothing beside it.
    if (_tree().isInside(directory)) {
        return _tree();
    }
    // A temporary or partial directory the user placed outside the destination.
    auto& slot = auxiliaryTrees_[KivdtrDirectory::normalizeDirectoryPath(directory)];
    if (!slot) {
        slot = _tree().sibling(KivdtrDirectory::normalizeDirectoryPath(directory));
    }
    return *slot;
}

// Turns the configured text into a directory. Empty means beside the file and an absolute path
// stands as it is. A relative one is joined to the destination when useDestination is set and a
// destination is known, otherwise to the file's parent. For the file /d/a/f and the text "tmp" the
// last case gives /d/a/tmp.
std::string KivdtrFileWriter::_setupTemporaryDirectory(const std::string& path, const std::string& text,
                                                       bool useDestination) {
    if (text.empty()) {
        const std::string parent = Tree::parentOf(path);
        if (parent.empty()) {
            throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The file has no parent (" + path + ").");
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_temp_dir done (empty_given, %s).", parent.c_str());
        return parent;
    }
    if (text[0] == '/') {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_temp_dir done (absolute, %s).", text.c_str());
        return KivdtrDirectory::normalizeDirectoryPath(text);
    }
    if (useDestination && settings_.destination != nullptr) {
        const std::string destination = settings_.destination->getPath();
        if (destination.empty() || destination[0] != '/') {
            throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__,
                                                   "The destination is not absolute (" + destination + ").");
        }
        std::string base;
        const bool exists = settings_.destination->exists(false);
        // Decides whether the destination is itself the directory to join to. An existing
        // directory, or a missing path that ends in a slash, is taken as one: /d/out/ with "tmp"
        // gives /d/out/tmp. An existing file, or a missing path without the slash, counts by its
        // parent: /d/out gives /d/tmp.
        if ((exists && settings_.destination->isDirectory(false)) || (!exists && destination.back() == '/')) {
            base = KivdtrDirectory::normalizeDirectoryPath(destination);
        } else {
            base = Tree::parentOf(KivdtrDirectory::normalizeDirectoryPath(destination));
            if (base.empty()) {
                throw lio::LuzoFileNotFoundException(CLAZZ, __LINE__, "The destination has no parent.");
            }
        }
        const std::string directory = KivdtrDirectory::normalizeDirectoryPath(Tree::join(base, text));
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_temp_dir done (relative_on_dest, %s).", directory.c_str());
        return directory;
    }
    const std::string parent = Tree::parentOf(path);
    if (parent.empty()) {
        throw lio::LuzoFileNotFoundException(CLAZZ, __LINE__, "The file has no parent (" + path + ").");
    }
    if (parent[0] != '/') {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The parent is not absolute (" + parent + ").");
    }
    // Set only for a directory that belongs to the file's own parent. It allows _cleanTempDir to
    // remove the directory once it is empty; shared or absolute ones are left standing.
    temporaryDirectoryPerFile_ = true;
    const std::string directory = KivdtrDirectory::normalizeDirectoryPath(Tree::join(parent, text));
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_temp_dir done (relative_on_file, %s).", directory.c_str());
    return directory;
}

// Settles partialDirectory_, which is empty when there is none. It reads and may clear the keep
// flags, so the caller has to copy them from the settings first.
void KivdtrFileWriter::_setupPartialDirectory(const std::string& path, const std::string& text) {
    if (text.empty()) {
        partialDirectory_.clear();
        return;
    }
    if (text[0] == '/') {
        struct stat status {};
        const std::string directory = KivdtrDirectory::normalizeDirectoryPath(text);
        // The directory itself may still be missing as long as its parent is there, because
        // _makePartDir creates it when the first partial file is kept.
        if (::stat(directory.c_str(), &status) == 0 || ::stat(Tree::parentOf(directory).c_str(), &status) == 0) {
            partialDirectory_ = directory;
            return;
        }
        // With keepOnPartialDirectory_ every placing goes through this directory, so its absence
        // is an error. With keepOnAbort_ alone it matters only after an abort: the transfer goes
        // on, and an unfinished file is then removed instead of kept.
        if (keepOnPartialDirectory_) {
            throw lio::LuzoFileNotFoundException(CLAZZ, __LINE__, "No partial directory (" + directory + ").");
        }
        partialDirectory_.clear();
        keepOnAbort_ = false;
        return;
    }
    const std::string parent = Tree::parentOf(path);
    if (parent.empty()) {
        throw lio::LuzoFileNotFoundException(CLAZZ, __LINE__, "The file has no parent (" + path + ").");
    }
    if (parent[0] != '/') {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "The parent is not absolute (" + parent + ").");
    }
    partialDirectory_ = KivdtrDirectory::normalizeDirectoryPath(Tree::join(parent, text));
}

// Returns the path that will be written: the destination itself without atomic saving, otherwise
// the temporary or partial file, already open in target_. atomic_ turns true only at the very end,
// so it stays false if a step throws. The exceptions rely on the constructor to call
// _abandonTemporary.
std::string KivdtrFileWriter::_setupAwaringAtomicLikeSaving(const std::string& path, bool append,
                                                           int64_t resumePosition) {
    atomic_ = false;
    if (!atomicLikeSavingRequested_) {
        return path;
    }
    const bool keep = settings_.keepOnAbort || settings_.keepOnPartialDirectory;
    // Kept without a partial directory, the partial data stands under the destination's name.
    const bool basisAtDestination = append && settings_.keepOnAbort && settings_.partialDirectory.empty();
    // Appending needs earlier data to go on from. It is found either under the destination's name
    // (keepOnAbort without a partial directory) or in the partial directory (one of the keep flags
    // with a directory set); other combinations are refused before anything is touched.
    if (append && !basisAtDestination && (!keep || settings_.partialDirectory.empty())) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__,
                                               "Resuming needs a kept partial file (" + path + ").");
    }
    keepOnAbort_ = settings_.keepOnAbort;
    keepOnPartialDirectory_ = settings_.keepOnPartialDirectory;
    std::string prefix = settings_.prefix;
    uint16_t randomPrefixLength = settings_.randomPrefixLength;
    // The partial file is continued under its own name in the partial directory. The check above
    // guarantees that this directory text is not empty here.
    const bool sameName = append && keep && !basisAtDestination;
    std::string directoryText;
    if (sameName) {
        directoryText = settings_.partialDirectory;
    } else {
        directoryText = settings_.temporaryDirectory;
        // With a separate temporary directory the prefix is dropped, so the name begins with the
        // file's own name. Only the local copies change; settings_.prefix stays as configured,
        // which is why both values are handed on as arguments.
        if (settings_.rsyncCompatible && !settings_.temporaryDirectory.empty()) {
            prefix = "NONE";
            randomPrefixLength = 0;
        }
    }
    // A partial directory is resolved against the file's parent, as _setupPartialDirectory does,
    // so both give the same path for the same text. Joined to the destination instead, a file in a
    // subdirectory would look for its partial data in the wrong place.
    temporaryDirectory_ = sameName ? _setupTemporaryDirectory(path, directoryText, false)
                                   : _setupTemporaryDirectory(path, directoryText, true);
    // The file's own directory, the usual place, was made sure of by the entry just before; a
    // directory gone since is answered by the creation in it.
    const bool besideTheFile = directoryText.empty();
    if (!besideTheFile) {
        // The peer's line for the file then says why, not only that it could not be written.
        try {
            _requireTemporaryDirectory();
        } catch (const lio::LuzoFileNotFoundException& missing) {
            throw KivdException(CLAZZ, __LINE__, &missing, REASON_TEMPORARY_FILE_);
        }
    }
    _setupPartialDirectory(path, settings_.partialDirectory);
    // A rename asks for rights on the directory, not on the file it replaces. Without this check a
    // write-protected destination file would simply be exchanged.
    if (!settings_.skipWritabilityCheck) {
        struct stat status {};
        // When the caller already knows what stands at the destination, its answer spares an lstat
        // for each file.
        const bool regular = settings_.destinationIsFile.has_value()
                                 ? *settings_.destinationIsFile
                                 : _tree().lstat(path, status) && S_ISREG(status.st_mode);
        if (regular) {
            const KivdtrDestinationTree::Place place = _tree().locate(path);
            // The entry itself: a link swapped in since the look is no file of the destination's.
            const int flags = AT_SYMLINK_NOFOLLOW | (settings_.effectiveAccessValidation ? AT_EACCESS : 0);
            if (::faccessat(place.directory->descriptor(), place.name.c_str(), W_OK, flags) != 0) {
                throw KivdException(CLAZZ, __LINE__,
                                    "File as destination on atomic like saving is not writable (" + path + ").",
                                    REASON_NOT_WRITABLE_);
            }
        }
    }
    KivdtrDestinationTree& temporaryTree = _treeOf(temporaryDirectory_);
    const std::string name = Tree::nameOf(path);
    // Tests the local prefix, which may have become "NONE" above. A random name may be drawn again
    // when it is taken; a fixed one gets a single try.
    const bool random = isWord(prefix, "RAND") || isWord(settings_.suffix, "RAND");
    if (sameName) {
        temporaryPath_ = Tree::join(temporaryDirectory_, name);
        if (!temporaryTree.exists(temporaryPath_)) {
            // temporaryPath_ is cleared before the throw so that no later clean-up takes a path
            // that was never opened for its own; the copy is only for the message.
            const std::string shown = temporaryPath_;
            temporaryPath_.clear();
            throw KivdException(CLAZZ, __LINE__,
                                "Temporary file not found on atomic like saving with appending mode (" + shown + ").",
                                REASON_TEMPORARY_FILE_);
        }
        target_ = temporaryTree.openAppend(temporaryPath_);
    } else {
        // Only names with a signed random part can be told from ordinary files, so leftovers are
        // looked for only in that case, and before a new name of the same pattern is made.
        if (random && settings_.leftovers != nullptr) {
            const size_t removed = settings_.leftovers->removeFor(temporaryTree, temporaryDirectory_, name,
                                                                  _pattern(prefix, randomPrefixLength));
            if (removed != 0) {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_aware_als leftovers removed=%zu (%s).", removed, path.c_str());
            }
        }
        // A new file placed by one link instead of a create and a rename: nothing of it shows
        // before it is whole, and no other run's clean-up can take it. Partial files a run keeps
        // and resumed files need the name.
        const bool unnamedAllowed = !basisAtDestination && !keep && partialDirectory_.empty() &&
                                    settings_.destinationIsFile.has_value() && !*settings_.destinationIsFile;
        // Each turn chooses a name, creates the file and marks it as live. The loop ends when all
        // three worked. Otherwise a random name gets a new turn, until draw reaches 1000, and a
        // fixed name is refused at once.
        for (int draw = 0;; ++draw) {
            temporaryPath_ = Tree::join(temporaryDirectory_, _fetchTemporaryFileName(name, prefix, randomPrefixLength));
            // A random name is not looked up beforehand, as the exclusive creation finds out
            // anyway. A fixed name may well be there from an earlier run, and only the settings
            // can allow it to be removed.
            if (!random && temporaryTree.exists(temporaryPath_)) {
                if (!settings_.overwriteTemporaryFile || settings_.rejectOverwriteRequest) {
                    const std::string shown = temporaryPath_;
                    temporaryPath_.clear();
                    throw KivdException(CLAZZ, __LINE__,
                                        "Temporary file already exists on atomic like saving (" + shown + ").",
                                        REASON_TEMPORARY_FILE_);
                }
                // A link there is removed, never followed.
                temporaryTree.remove(temporaryPath_, false);
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_aware_als exist_temp removed (%s).", temporaryPath_.c_str());
            }
            // Lives to the end of this turn, so it covers the creation and the marking as well; it
            // must stay declared before both.
            const KivdtrTemporaryLeftovers::Naming naming(settings_.leftovers, temporaryPath_);
            target_ = _createTemporary(temporaryTree, besideTheFile, unnamedAllowed);
            // An unnamed file needs no mark yet, since there is no name by which a clean-up could
            // find it. nameTemporary sets the mark when the file gets one.
            if (target_.valid() && !unnamed_ && !kivdtrMarkTemporaryLive(target_.get())) {
                // A clean-up of another run took the name between creation and lock: not ours now.
                target_.reset();
            } else if (target_.valid()) {
                // From here on the file is this writer's to remove. A resumed partial file never
                // sets this flag, so _abandonTemporary leaves it alone and _close closes it at
                // once.
                createdTemporary_ = true;
                if (random) {
                    _LUZOLogDebug(CLAZZ, 0, __LINE__, "fetch_temp_fname with_random_strings trials=%d, %s", draw + 1,
                                  temporaryPath_.c_str());
                }
                break;
            }
            // Taken since the name was chosen: a random name is drawn again, a fixed one is refused.
            if (!random || draw >= MAX_CREATION_DRAWS_) {
                const std::string shown = temporaryPath_;
                temporaryPath_.clear();
                throw KivdException(CLAZZ, __LINE__,
                                    "Temporary file already exists on atomic like saving (" + shown + ").",
                                    REASON_TEMPORARY_FILE_);
            }
        }
    }
    // The data kept under the destination's name is copied into the new temporary file, and the
    // destination stays as it was until the rename. Exactly resumePosition bytes are wanted: at a
    // position of 4096, a file with only 3000 left gives 3000 and ends in an error, not in a file
    // with a gap.
    if (basisAtDestination) {
        const KivdtrDescriptor basis = _tree().openRead(path);
        if (_copyBytes(basis.get(), target_.get(), resumePosition, path, temporaryPath_) != resumePosition) {
            throw lio::LuzoIOException(CLAZZ, __LINE__, "The partial file became shorter (" + path + ").", EIO);
        }
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_aware_als basis_copied %lld (%s).",
                      static_cast<long long>(resumePosition), path.c_str());
        // The copy moved the file's position; the tracked one follows it.
        std::lock_guard<std::mutex> lock(offsetMutex_);
        trackedOffset_ = resumePosition;
    }
    atomic_ = true;
    _LUZOLogDebug(CLAZZ, 0, __LINE__,
                  "setup_aware_als temp_file_writer %s, temp=%s, tempDir=%s, partDir=%s, keepOnAbort=%d, keepOnPartDir=%d.",
                  path.c_str(), temporaryPath_.c_str(), temporaryDirectory_.c_str(), partialDirectory_.c_str(),
                  keepOnAbort_ ? 1 : 0, keepOnPartialDirectory_ ? 1 : 0);
    return temporaryPath_;
}

// Tries to make a file without a name in the temporary file's directory. An invalid descriptor
// means only that this way is not open, and _createTemporary then makes a named file. unnamed_ is
// set only if the process already knows that such a file can be named later.
KivdtrDescriptor KivdtrFileWriter::_createUnnamed(KivdtrDestinationTree& tree) {
    KivdtrDestinationTree::Place place;
    try {
        place = tree.locate(temporaryPath_);
    } catch (const lr::LuzoException&) {
        // The named creation answers for a directory gone since, as it always did.
        return KivdtrDescriptor();
    }
    KivdtrUnnamedFiles& files = _unnamedFiles();
    KivdtrDescriptor made(kiv_platform_open_unnamed_file(place.directory->descriptor(), 0666));
    if (!made.valid()) {
        // Only this error says that unnamed files do not work here at all, so only it is
        // remembered. Others, such as too many open files, may be gone for the next file.
        if (errno == ENOTSUP) {
            files.learn(Namable::NO);
        }
        return made;
    }
    if (files.namable() == Namable::YES) {
        unnamed_ = true;
        return made;
    }
    // The first one: named at once under its temporary name, it goes on as a named file.
    if (kiv_platform_name_unnamed_file(made.get(), place.directory->descriptor(), place.name.c_str()) == 0) {
        files.learn(Namable::YES);
        return made;
    }
    // A taken name says nothing about whether naming works, so nothing is learned from it. The
    // descriptor closes on return and the unnamed file goes with it; the exclusive creation then
    // meets the same taken name and a new one is drawn.
    if (errno != EEXIST) {
        files.learn(Namable::NO);
    }
    return KivdtrDescriptor();
}

KivdtrUnnamedFiles& KivdtrFileWriter::_unnamedFiles() const {
    return settings_.unnamedFiles != nullptr ? *settings_.unnamedFiles : KivdtrUnnamedFiles::process();
}

// Returns the platform call's result, with errno for the callers: both tell a taken name from
// other failures or report it. It asks _heldDescriptor rather than target_, because _close may
// already have moved the descriptor to liveMark_.
int KivdtrFileWriter::_nameUnnamed(KivdtrDestinationTree& tree, const std::string& path) const {
    const KivdtrDestinationTree::Place place = tree.locate(path);
    return kiv_platform_name_unnamed_file(_heldDescriptor(), place.directory->descriptor(), place.name.c_str());
}

// Uses stat, which follows links, so a link that leads to a directory is accepted.
void KivdtrFileWriter::_requireTemporaryDirectory() const {
    struct stat status {};
    if (::stat(temporaryDirectory_.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        throw lio::LuzoFileNotFoundException(CLAZZ, __LINE__, "No temporary directory (" + temporaryDirectory_ + ").");
    }
}

// An invalid result means that the name is taken and the caller may choose another; other failures
// are thrown. directoryUnchecked is true for the file's own directory, which was not tested
// beforehand, and unnamed files are tried only there.
KivdtrDescriptor KivdtrFileWriter::_createTemporary(KivdtrDestinationTree& tree, bool directoryUnchecked,
                                                    bool unnamed) {
    if (unnamed && directoryUnchecked && _unnamedFiles().namable() != Namable::NO) {
        KivdtrDescriptor made = _createUnnamed(tree);
        if (made.valid()) {
            return made;
        }
    }
    try {
        return tree.createExclusive(temporaryPath_, 0666);
    } catch (const lio::LuzoIOException&) {
        // The failure the directory check would have given, when that is what went wrong.
        if (directoryUnchecked) {
            _requireTemporaryDirectory();
        }
        throw;
    }
}

// Returns length characters with no two equal ones side by side. The value 0 gives 'a'; a 62 after
// it gives 'a' again and is dropped, and a 63 then gives 'b'. The loop may therefore use more
// values than it returns characters.
std::string KivdtrFileWriter::_genRandomString(int length) {
    if (length <= 0) {
        throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "The length of a random string must be positive.");
    }
    // The values come from the system's secure source in blocks of many names: a copy of many
    // small files draws a name for each, and one call of the source per name was a call per file.
    // Each thread keeps its own block, so no value is handed out twice.
    struct Pool {
        unsigned int values[1024];
        // Starts at the end, which marks the block as used up, so a thread's first call fills it.
        // The 1024 values are enough for at most 170 names with six random characters.
        size_t next = sizeof(values) / sizeof(values[0]);
    };
    static thread_local Pool pool;
    constexpr size_t POOL_SIZE = sizeof(pool.values) / sizeof(pool.values[0]);
    std::string text;
    while (static_cast<int>(text.size()) < length) {
        if (pool.next == POOL_SIZE) {
            if (_rand_bytes_s(pool.values, sizeof(pool.values)) != 0) {
                throw lr::LuzoStdException(CLAZZ, __LINE__, std::runtime_error("The random source failed."));
            }
            pool.next = 0;
        }
        const unsigned int value = pool.values[pool.next++];
        const char c = TEMPORARY_NAME_ALPHABET_[value % 62];
        if (!text.empty() && text.back() == c) {
            continue;
        }
        text += c;
    }
    return text;
}

// Only the file's own name is shortened to make room; prefix and suffix stay whole, so the random
// part that keeps names apart is not cut.
std::string KivdtrFileWriter::_genFileName(const std::string& name, const std::string& prefixPart,
                                           const std::string& suffixPart) {
    const std::string middle = KivdtrTemporaryLeftovers::cutToFit(name, prefixPart.size() + suffixPart.size());
    const std::string result = prefixPart + middle + suffixPart;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "fetch_temp_fname : %s", result.c_str());
    return result;
}

// Builds the name from prefix, name and suffix. "RAND" puts in a signed random run set off by a
// dot, "NONE" leaves the part out, and other text stands as it is. For the file f, the prefix "."
// and the suffix "RAND" give ".f." followed by the run.
std::string KivdtrFileWriter::_fetchTemporaryFileName(const std::string& name, const std::string& prefix,
                                                      uint16_t randomPrefixLength) {
    const std::string& suffix = settings_.suffix;
    if (!isWord(prefix, "RAND") && !isWord(suffix, "RAND")) {
        return _genFileName(name, isWord(prefix, "NONE") ? std::string() : prefix,
                            isWord(suffix, "NONE") ? std::string() : suffix);
    }
    // Each random run is signed for the name part it goes with (the leftover matcher's own cut):
    // only such a name is ever taken for a leftover of a killed run.
    const std::string middle = KivdtrTemporaryLeftovers::middleOf(name, _pattern(prefix, randomPrefixLength));
    std::string prefixPart;
    if (isWord(prefix, "RAND")) {
        prefixPart = KivdtrTemporaryLeftovers::sign(middle, _genRandomString(randomPrefixLength)) + ".";
    } else if (!isWord(prefix, "NONE")) {
        prefixPart = prefix;
    }
    std::string suffixPart;
    if (isWord(suffix, "RAND")) {
        suffixPart = "." + KivdtrTemporaryLeftovers::sign(middle, _genRandomString(settings_.randomSuffixLength));
    } else if (!isWord(suffix, "NONE")) {
        suffixPart = suffix;
    }
    // Not looked up first: the exclusive creation answers whether the name is free, and a taken
    // one is drawn again there.
    return _genFileName(name, prefixPart, suffixPart);
}

void KivdtrFileWriter::_lockFile() {
    const uint32_t retries = settings_.lockRetries;
    bool locked = false;
    uint32_t failed = 0;
    if (retries == 0) {
        while (::flock(target_.get(), LOCK_EX) != 0) {
            if (errno != EINTR) {
                break;
            }
        }
        locked = true;
    } else {
        // Here the setting counts attempts, not repeats after a first one: a value of 3 asks for
        // the lock at most three times, without blocking. Any failure of flock counts as a failed
        // attempt.
        for (uint32_t attempt = 0; attempt < retries; ++attempt) {
            if (::flock(target_.get(), LOCK_EX | LOCK_NB) == 0) {
                locked = true;
                break;
            }
            ++failed;
            // Widened before the multiplication: an interval of 5000 seconds is 5,000,000,000
            // microseconds, more than 32 bits hold.
            time_->sleep(static_cast<uint64_t>(settings_.lockRetryIntervalSeconds) * 1000000ULL);
        }
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "construct lock_fchannel done : flock=%p, num_retries=%u.",
                  locked ? static_cast<void*>(this) : nullptr, failed);
    if (!locked) {
        throw KivdException(CLAZZ, __LINE__, true);
    }
    locked_ = true;
}

// Returns how many of the n bytes may be written now, at least one when n is not zero. The result
// can be less than n, so callers loop. Requests are capped at INT32_MAX because the pacing takes a
// signed 32-bit count.
uint32_t KivdtrFileWriter::_acquire(size_t n) {
    const int32_t wanted = static_cast<int32_t>(std::min<size_t>(n, INT32_MAX));
    if (!pacing_.isBandwidthManaged()) {
        return static_cast<uint32_t>(wanted);
    }
    uint64_t pause = 0;
    for (;;) {
        const uint32_t granted = pacing_.acquire(wanted);
        if (granted > 0) {
            return granted;
        }
        time_->sleep(pause);
        // The waits between refusals are 0, 1000, 2000, 4000, 8000 and then 16000 microseconds
        // each time: short ones catch a grant that comes soon, and the cap keeps a long wait from
        // overshooting by much.
        pause = pause == 0 ? 1000 : std::min<uint64_t>(pause * 2, 16000);
    }
}

// The writer alone moves its file's position, so it is tracked here rather than asked of the
// kernel for every chunk; a file opened for appending writes at its end wherever the position was
// set, so there the kernel is asked.
int64_t KivdtrFileWriter::_offset() {
    if (appending_) {
        const off_t position = ::lseek(target_.get(), 0, SEEK_CUR);
        if (position < 0) {
            lio::LuzoIOException cause(CLAZZ, __LINE__, "Reading the position was failed.", errno);
            throw KivdException(CLAZZ, __LINE__, &cause, 0);
        }
        return position;
    }
    std::lock_guard<std::mutex> lock(offsetMutex_);
    return trackedOffset_;
}

// With noIO or /dev/null only the tracked position moves, so offsets reported later agree with
// those of a real file. The kernel is moved first; if that fails, trackedOffset_ keeps its old
// value.
void KivdtrFileWriter::_seek(long long position) {
    if (!noIO_ && !nullDevice_.valid() && ::lseek(target_.get(), static_cast<off_t>(position), SEEK_SET) < 0) {
        lio::LuzoIOException cause(CLAZZ, __LINE__, "Seeking was failed.", errno);
        throw KivdException(CLAZZ, __LINE__, &cause, 0);
    }
    std::lock_guard<std::mutex> lock(offsetMutex_);
    trackedOffset_ = position;
}

// One write call may take less than it was given, so the rest is offered again until all is out.
// It does not touch trackedOffset_; its caller counts the bytes.
void KivdtrFileWriter::_writeAll(const unsigned char* data, size_t length) {
    const int fd = nullDevice_.valid() ? nullDevice_.get() : target_.get();
    while (length > 0) {
        const ssize_t written = ::write(fd, data, std::min(length, WRITE_STEP_));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            lio::LuzoIOException cause(CLAZZ, __LINE__, "Writing was failed (" + destinationPath_ + ").", errno);
            throw KivdException(CLAZZ, __LINE__, &cause, 0);
        }
        data += written;
        length -= static_cast<size_t>(written);
    }
}

// Pacing cuts the data into pieces: 100000 bytes may go out as 64000 and then 36000.
// trackedOffset_ advances after each written piece, so after an error it still counts only
// complete pieces. A noIO writer also runs through pacing, counting and digest and leaves out only
// the write itself.
int KivdtrFileWriter::_write(const void* data, size_t length, size_t, bool) {
    if (!noIO_ && !nullDevice_.valid() && !target_.valid()) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "Nothing to write to.");
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (sparse_ && !noIO_ && !nullDevice_.valid()) {
        const long long start = _offset();
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "_write sparse.data[%lld, %lld]", start,
                      start + static_cast<long long>(length));
    }
    size_t done = 0;
    while (done < length) {
        const uint32_t piece = _acquire(length - done);
        if (!noIO_) {
            _writeAll(bytes + done, piece);
        }
        done += piece;
        std::lock_guard<std::mutex> lock(offsetMutex_);
        trackedOffset_ += static_cast<int64_t>(piece);
    }
    // Fed once with the whole block after the last piece is out, so data whose writing failed is
    // not in the digest.
    if (length != 0 && digest_) {
        digest_->update(data, length);
    }
    return 0;
}

namespace {

// A switch for the whole process, atomic because writers on several threads read it while
// setKernelCopy may change it.
std::atomic<bool> kernelCopyEnabled {true};

// The errors that say only that this pair of files cannot be copied inside the kernel.
bool kernelCopyUnsupported(int error) {
    return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL;
}

}  // namespace

void KivdtrFileWriter::setKernelCopy(bool enabled) { kernelCopyEnabled.store(enabled); }

// Copies length bytes from sourceOffset, first inside the kernel where possible, then through a
// buffer for whatever is left. Both ways pass the offset explicitly, so the position of the source
// descriptor does not move. fileLength serves only for setting room aside.
void KivdtrFileWriter::_copyFrom(int source, uint64_t sourceOffset, size_t length, uint64_t fileLength) {
    if (!noIO_ && !nullDevice_.valid() && !target_.valid()) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "Nothing to write to.");
    }
    size_t done = 0;
    // The kernel's copy never brings the bytes into this process. A digest could not see them,
    // pacing could not slow them, and sparse files need their holes written apart, so each of
    // these goes through the buffer.
    if (kernelCopyEnabled.load() && !noIO_ && !nullDevice_.valid() && !sparse_ && digest_ == nullptr &&
        !pacing_.isBandwidthManaged()) {
        if (sourceOffset == 0 && _offset() == 0 && fileLength != 0 && createdTemporary_ && !keepOnAbort_ &&
            !keepOnPartialDirectory_) {
            // Written into room set aside at once, the kernel's copy takes a sixth less time. Only
            // where a cut-off file is removed: a kept one would hold the room beyond its end. A
            // volume that cannot set room aside copies as it would have.
            (void)kiv_platform_preallocate(target_.get(), static_cast<off_t>(fileLength));
        }
        loff_t from = static_cast<loff_t>(sourceOffset);
        while (done < length) {
            // No target offset is given, so the kernel writes at the target's own position and
            // moves it along. The buffer loop below can then go on right behind the bytes already
            // copied.
            const ssize_t copied = ::copy_file_range(source, &from, target_.get(), nullptr, length - done, 0);
            if (copied > 0) {
                done += static_cast<size_t>(copied);
                std::lock_guard<std::mutex> lock(offsetMutex_);
                trackedOffset_ += static_cast<int64_t>(copied);
                continue;
            }
            if (copied < 0 && errno == EINTR) {
                continue;
            }
            if (copied < 0 && !kernelCopyUnsupported(errno)) {
                lio::LuzoIOException cause(CLAZZ, __LINE__, "Writing was failed (" + destinationPath_ + ").", errno);
                throw KivdException(CLAZZ, __LINE__, &cause, 0);
            }
            // Not supported here, or nothing copied before the end: the buffer tells which.
            break;
        }
    }
    if (done == length) {
        return;
    }
    // Sized for what is left, so a small file does not cost a full step of memory. If the kernel
    // copied 60 of 100 bytes, the buffer has 40 and reading starts at sourceOffset + 60.
    const size_t step = std::min(length - done, WRITE_STEP_);
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[step]);
    if (!buffer) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    while (done < length) {
        const ssize_t got = ::pread(source, buffer.get(), std::min(length - done, step),
                                    static_cast<off_t>(sourceOffset + done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            lio::LuzoIOException cause(CLAZZ, __LINE__, "Reading the source was failed.", errno);
            throw KivdException(CLAZZ, __LINE__, &cause, ::_kiv::reason::READ_ERROR);
        }
        // An end of file before length was reached means the source shrank. It is reported as a
        // read error, because going on would leave a file shorter than announced.
        if (got == 0) {
            throw KivdException(CLAZZ, __LINE__, "The file became shorter while it was read.",
                                ::_kiv::reason::READ_ERROR);
        }
        // Goes through _write, which does the pacing, the digest and trackedOffset_, so nothing is
        // counted here but done.
        _write(buffer.get(), static_cast<size_t>(got), 0, false);
        done += static_cast<size_t>(got);
    }
}

// Makes a hole by moving the position without writing. The file does not grow by this alone: after
// 4096 bytes of data and a hole of 8192 the position is 12288 and the size still 4096. The next
// write, or _finalize for a hole at the end, gives the file its length.
void KivdtrFileWriter::_writeHole(long long length) {
    if (!sparse_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "Holes are written only to sparse files.");
    }
    const long long start = _offset();
    const off_t end = ::lseek(target_.get(), static_cast<off_t>(length), SEEK_CUR);
    if (end < 0) {
        lio::LuzoIOException cause(CLAZZ, __LINE__, "Seeking over a hole was failed.", errno);
        throw KivdException(CLAZZ, __LINE__, &cause, 0);
    }
    {
        std::lock_guard<std::mutex> lock(offsetMutex_);
        trackedOffset_ = end;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "_write sparse.hole[%lld, %lld]", start, start + length);
}

// Runs after the last data and before _close, since it still needs target_.
void KivdtrFileWriter::_finalize(long long fileSize) {
    if (noIO_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "_finalize done (noio).");
        return;
    }
    if (nullDevice_.valid()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "_finalize done (fd_dev_null).");
        return;
    }
    if (locked_) {
        // On a temporary file the lock is also the live mark, which stays until the file is placed.
        if (!createdTemporary_) {
            ::flock(target_.get(), LOCK_UN);
        }
        locked_ = false;
    }
    // Sets the exact length, which a file ending in a hole does not have yet, as the seek over the
    // hole did not extend it.
    if (sparse_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "_close direct_truncating size=%lld ...", fileSize);
        if (::ftruncate(target_.get(), static_cast<off_t>(fileSize)) != 0) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "_finalize aborted [io_exception].");
            lio::LuzoIOException cause(CLAZZ, __LINE__, "Truncating was failed (" + destinationPath_ + ").", errno);
            throw KivdException(CLAZZ, __LINE__, &cause, 0);
        }
    }
}

// Keeps the descriptor of a temporary file this writer made, as it carries the live mark and, for
// an unnamed file, is the only hold on the data. Other files close here, and a failure is reported
// because some file systems tell of a failed write only on closing.
void KivdtrFileWriter::_close() {
    if (noIO_) {
        return;
    }
    if (nullDevice_.valid()) {
        nullDevice_.reset();
        return;
    }
    if (createdTemporary_ && !temporaryPath_.empty()) {
        // Closed once the file is placed (fixAtomicLikeSaving) or gone.
        _keepLiveMark();
        return;
    }
    if (target_.valid() && target_.reset() != 0) {
        _raiseCloseFailure();
    }
}

// Reads errno, so it has to be called straight after the failed close, with no other call between.
void KivdtrFileWriter::_raiseCloseFailure() const {
    lio::LuzoIOException cause(CLAZZ, __LINE__, "Closing was failed (" + destinationPath_ + ").", errno);
    throw KivdException(CLAZZ, __LINE__, &cause, 0);
}

// Decides what _removeTempFile does later: with this flag the file goes to the destination's name
// and keeps its time; without it the file is treated as partial. It has to be called before
// fixAtomicLikeSaving.
void KivdtrFileWriter::onSavingCompleted() {
    savingCompleted_ = true;
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "on_save_completed at_file (%s).",
                  temporaryPath_.empty() ? destinationPath_.c_str() : temporaryPath_.c_str());
}

// Creates the partial directory if it is missing and throws LuzoFileNotFoundException for every
// library failure, so the caller has one case to handle.
void KivdtrFileWriter::_makePartDir() {
    KivdtrDestinationTree& tree = _treeOf(Tree::parentOf(partialDirectory_));
    try {
        struct stat status {};
        if (!tree.lstat(partialDirectory_, status)) {
            tree.mkdirs(partialDirectory_);
        }
        // Looked at again after the creation, because something other than a directory may already
        // have had that name, and then mkdirs was not called at all.
        if (!tree.lstat(partialDirectory_, status) || !S_ISDIR(status.st_mode)) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "The specified path to save partial files is not a directory (%s).",
                         partialDirectory_.c_str());
            throw lio::LuzoFileNotFoundException(CLAZZ, __LINE__, "Not a directory (" + partialDirectory_ + ").");
        }
    } catch (const lio::LuzoFileNotFoundException&) {
        throw;
    } catch (const lr::LuzoException& e) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Creating a directory to save partial files was failed (%s).",
                     partialDirectory_.c_str());
        throw lio::LuzoFileNotFoundException(CLAZZ, __LINE__, "No partial directory (" + partialDirectory_ + ").");
    }
}

// Removes the temporary directory only if it was made for the file's own parent and is empty.
// Several files can share it, so whichever leaves last takes it away. Failures are only logged:
// the file itself is already dealt with.
void KivdtrFileWriter::_cleanTempDir() {
    if (!temporaryDirectoryPerFile_ || temporaryDirectory_.empty()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "clean_temp_dir skipped [not_to_clean_it_or_temp_dir_null].");
        return;
    }
    try {
        KivdtrDestinationTree& tree = _treeOf(Tree::parentOf(temporaryDirectory_));
        if (!tree.list(temporaryDirectory_).empty()) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "clean_temp_dir skipped [not_empty_dir].");
            return;
        }
        const bool deleted = tree.remove(temporaryDirectory_, true);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "clean_temp_dir done (deleted=%d).", deleted ? 1 : 0);
    } catch (const lr::LuzoException&) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "clean_temp_dir skipped [unknown_for_empty_dir].");
    }
}

// Returns true if the file is gone. It leaves temporaryPath_ as it is, so callers clear it
// themselves. For an unnamed file only the flag falls, and the data goes when its descriptor
// closes.
bool KivdtrFileWriter::_cleanTempFile() {
    if (unnamed_) {
        unnamed_ = false;
        return true;
    }
    if (temporaryPath_.empty()) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "clean_temp_file skipped [temp_file_null_or_not_exists].");
        return false;
    }
    try {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "clean_temp_file ... (%s).", temporaryPath_.c_str());
        const bool deleted = _treeOf(temporaryDirectory_).remove(temporaryPath_, false);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "clean_temp_file done (deleted=%d).", deleted ? 1 : 0);
        return deleted;
    } catch (const lr::LuzoException& e) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", e.what());
        return false;
    }
}

// Returns true once the temporary file is removed or moved, false if there was nothing to do or it
// stays where it is. With move false it is deleted. With move true the flags choose the place.
// destroying matters only when the partial directory cannot be made: the file is then removed, as
// nobody will come back for it.
bool KivdtrFileWriter::_removeTempFile(bool move, bool destroying) {
    if (noIO_ || temporaryPath_.empty()) {
        return false;
    }
    KivdtrDestinationTree& temporaryTree = _treeOf(temporaryDirectory_);
    if (!move) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "remove_temp_file removing ... (%s).", temporaryPath_.c_str());
        if (unnamed_) {
            // Nothing of it on disk: it goes with its descriptor.
            unnamed_ = false;
            temporaryPath_.clear();
            _cleanTempDir();
            return true;
        }
        try {
            temporaryTree.remove(temporaryPath_, false);
        } catch (const lr::LuzoException& e) {
            throw KivdException(CLAZZ, __LINE__,
                                "Removing the temporary file on atomic like saving was failed (" + temporaryPath_ +
                                    ").",
                                &e, 0);
        }
        temporaryPath_.clear();
        _cleanTempDir();
        return true;
    }
    std::string target;
    if (keepOnPartialDirectory_) {
        if (partialDirectory_.empty()) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "No partial directory.");
        }
    } else if (!savingCompleted_ && !keepOnAbort_) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "remove_temp_file rename_skipped [no_keep_on_abort] (%s).",
                      temporaryPath_.c_str());
        return false;
    }
    // keepOnPartialDirectory_ sends even a finished file to the partial directory. With
    // keepOnAbort_ alone an unfinished one goes there if a directory is set, otherwise to the
    // destination's name, and a finished one goes to the destination.
    const bool intoPartial = keepOnPartialDirectory_ || (!savingCompleted_ && !partialDirectory_.empty());
    if (intoPartial) {
        try {
            _makePartDir();
        } catch (const lr::LuzoException&) {
            if (destroying && !_cleanTempFile()) {
                _LUZOLogInfo(CLAZZ, 0, __LINE__,
                             "Removing a temporary file was failed in an error when creating a partial direcotry (%s).",
                             temporaryPath_.c_str());
            }
            throw;
        }
        target = Tree::join(partialDirectory_, Tree::nameOf(destinationPath_));
    } else {
        target = destinationPath_;
    }
    // A resumed partial file that was cut off again is already where it should be kept; there is
    // nothing to rename.
    if (target == temporaryPath_) {
        return false;
    }
    KivdtrDestinationTree& targetTree = intoPartial ? _treeOf(partialDirectory_) : _tree();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "remove_temp_file renaming ... (%s -> %s).", temporaryPath_.c_str(),
                  target.c_str());
    try {
        // One rename puts the file over the target: the name is never missing, and a failure leaves
        // the old file whole.
        try {
            try {
                // A link puts an unnamed file in place if the target name is free. If it is taken,
                // _placeUnnamed has given the file its temporary name, and the rename replaces the
                // target like that of any named file.
                if (!unnamed_ || !_placeUnnamed(targetTree, target)) {
                    temporaryTree.renameFileTo(temporaryPath_, targetTree, target);
                }
            } catch (const lio::LuzoFileNotFoundException&) {
                // Looked for only once the rename found nothing, not before every rename.
                if (!temporaryTree.exists(temporaryPath_)) {
                    throw KivdException(CLAZZ, __LINE__,
                                        "The expected temporary file on atomic like saving was not found (" +
                                            temporaryPath_ + ").",
                                        REASON_PLACING_FAILED_);
                }
                throw;
            } catch (const lio::LuzoIOException& e) {
                // Only "another file system" has a second way. Other errors would hit a copy as
                // well and are passed on.
                if (e.getErrno() != EXDEV) {
                    throw;
                }
                // The temporary directory lies on another file system: the target is still
                // replaced by one rename.
                moveAcrossDevices(temporaryTree, temporaryPath_, targetTree, target);
            }
        } catch (const KivdException&) {
            throw;
        } catch (const lr::LuzoException& e) {
            throw KivdException(CLAZZ, __LINE__,
                                "Renaming the temporary file to a file to save on atomic like saving was failed (" +
                                    temporaryPath_ + ").",
                                &e, REASON_PLACING_FAILED_);
        }
    } catch (const lr::LuzoException&) {
        // Without a keep flag the temporary file is of no more use. Clearing the path also keeps
        // the destructor from trying the same placing or removal again. With a flag the path
        // stays, so the destructor gets another try at keeping the data.
        if (!(keepOnAbort_ || keepOnPartialDirectory_)) {
            _cleanTempFile();
            temporaryPath_.clear();
        }
        throw;
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "remove_temp_file renamed (%s -> %s).", temporaryPath_.c_str(), target.c_str());
    // Done after the rename and on the new path, as only then does the partial file have the name
    // the next run will look at.
    if (!savingCompleted_) {
        _markIncomplete(targetTree, target);
    }
    temporaryPath_.clear();
    _cleanTempDir();
    return true;
}

// A file kept before its end never passes for the whole one: modified at time 0, it is older
// than its source under any window, so the next run's update and quick checks send the rest (as
// its size does under --size-only). Resuming reads only its length.
void KivdtrFileWriter::_markIncomplete(KivdtrDestinationTree& tree, const std::string& path) {
    // The first entry, the access time, is left as it is; the second sets the modification time to
    // 0. A failure is only logged, because the data is already kept.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
    try {
        tree.utimens(path, times);
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "remove_temp_file kept_incomplete time_0 (%s).", path.c_str());
    } catch (const lr::LuzoException& e) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The time of a partial file could not be cleared (%s). %s", path.c_str(),
                     e.what());
    }
}

// Copies the file beside the target under a hidden random name, such as /d/.a.txt.Xy3kQ9 for
// /d/a.txt, and renames that copy over the target. The rename stays within one directory, so
// readers see the old file or the whole new one. If a step before or at the rename fails, the copy
// is removed and source and target stay as they were.
void KivdtrFileWriter::moveAcrossDevices(KivdtrDestinationTree& from, const std::string& path,
                                         KivdtrDestinationTree& to, const std::string& target, bool keepSource) {
    const KivdtrDescriptor source = from.openRead(path);
    struct stat status {};
    if (::fstat(source.get(), &status) != 0) {
        throw lio::LuzoIOException(CLAZZ, __LINE__, "Reading the file to move was failed (" + path + ").", errno);
    }
    if (!S_ISREG(status.st_mode)) {
        throw lio::LuzoIOException(CLAZZ, __LINE__, "Only a regular file is copied across devices (" + path + ").",
                                   EXDEV);
    }
    std::string copyPath;
    KivdtrDescriptor copy;
    for (int draw = 0; !copy.valid(); ++draw) {
        if (draw >= MAX_CREATION_DRAWS_) {
            throw lio::LuzoIOException(CLAZZ, __LINE__, "No name for a copy beside (" + target + ").", EEXIST);
        }
        copyPath = Tree::join(Tree::parentOf(target), "." + Tree::nameOf(target) + "." + _genRandomString(6));
        // Open to the owner alone until the content is complete; _copyContentAndAttributes gives
        // it the source's mode afterwards.
        copy = to.createExclusive(copyPath, 0600);
        if (copy.valid() && !kivdtrMarkTemporaryLive(copy.get())) {
            copy.reset();
        }
    }
    // The copy has the temporary-name pattern too: it stays marked as live until it is renamed.
    const KivdtrDescriptor copyMark(::fcntl(copy.get(), F_DUPFD_CLOEXEC, 0));
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "remove_temp_file copying across devices (%s -> %s).", path.c_str(),
                  copyPath.c_str());
    try {
        _copyContentAndAttributes(source.get(), copy.get(), status, path, copyPath);
        if (copy.reset() != 0) {
            throw lio::LuzoIOException(CLAZZ, __LINE__, "Closing was failed (" + copyPath + ").", errno);
        }
        to.rename(copyPath, target);
    } catch (const lr::LuzoException&) {
        copy.reset();
        try {
            to.remove(copyPath, false);
        } catch (const lr::LuzoException&) {
            _LUZOLogDebug(CLAZZ, 0, __LINE__, "remove_temp_file copy_not_removed (%s).", copyPath.c_str());
        }
        throw;
    }
    if (!keepSource) {
        // Comes last: if the process ends between the rename and this line, there are two copies
        // and not none.
        from.remove(path, false);
    }
}

// Copies from the current position of source to that of copy and moves both. A negative limit
// means up to the end. With a limit of 100000 it reads 65536 and then 34464 bytes. The result may
// be below the limit if the source ends early, and callers who need all of it must compare.
int64_t KivdtrFileWriter::_copyBytes(int source, int copy, int64_t limit, const std::string& sourcePath,
                                     const std::string& copyPath) {
    std::vector<unsigned char> buffer(1 << 16);
    int64_t copied = 0;
    while (limit < 0 || copied < limit) {
        const size_t wanted =
            limit < 0 ? buffer.size() : static_cast<size_t>(std::min<int64_t>(limit - copied, buffer.size()));
        const ssize_t got = ::read(source, buffer.data(), wanted);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw lio::LuzoIOException(CLAZZ, __LINE__, "Reading was failed (" + sourcePath + ").", errno);
        }
        if (got == 0) {
            break;
        }
        for (ssize_t put = 0; put < got;) {
            const ssize_t wrote = ::write(copy, buffer.data() + put, static_cast<size_t>(got - put));
            if (wrote < 0 && errno == EINTR) {
                continue;
            }
            if (wrote < 0) {
                throw lio::LuzoIOException(CLAZZ, __LINE__, "Writing was failed (" + copyPath + ").", errno);
            }
            put += wrote;
        }
        copied += got;
    }
    return copied;
}

void KivdtrFileWriter::_copyContentAndAttributes(int source, int copy, const struct stat& status,
                                                 const std::string& sourcePath, const std::string& copyPath) {
    _copyBytes(source, copy, -1, sourcePath, copyPath);
    // Owner before mode: a new owner clears the set-id bits. An owner this process may not give
    // stays its own, as on the temporary file.
    if (::fchown(copy, status.st_uid, status.st_gid) != 0 && errno != EPERM) {
        throw lio::LuzoIOException(CLAZZ, __LINE__, "Calling fchown was failed (" + copyPath + ").", errno);
    }
    // The times are set after the content, since writing would change the modification time again.
    // The mask keeps the permission, set-id and sticky bits and drops the file type: 0100644
    // becomes 0644.
    const struct timespec times[2] = {status.st_atim, status.st_mtim};
    if (::fchmod(copy, status.st_mode & 07777) != 0 || ::futimens(copy, times) != 0) {
        throw lio::LuzoIOException(CLAZZ, __LINE__, "Copying attributes was failed (" + copyPath + ").", errno);
    }
}

// Gives an unnamed temporary file its name in the temporary directory, so that it can be reached
// by path. For a file that already has a name it does nothing, so it can be called at any time.
void KivdtrFileWriter::nameTemporary() {
    if (!unnamed_) {
        return;
    }
    const KivdtrTemporaryLeftovers::Naming naming(settings_.leftovers, temporaryPath_);
    if (_nameUnnamed(_treeOf(temporaryDirectory_), temporaryPath_) != 0) {
        const lio::LuzoIOException cause(CLAZZ, __LINE__, "linkat", errno);
        throw KivdException(CLAZZ, __LINE__,
                            "The temporary file could not be named on atomic like saving (" + temporaryPath_ + ").",
                            &cause, REASON_TEMPORARY_FILE_);
    }
    unnamed_ = false;
    // As a temporary file made with its name: another run's clean-up leaves it alone.
    kivdtrMarkTemporaryLive(_heldDescriptor());
}

// Returns true if the file now stands under the target's name. A link cannot replace an existing
// name; in that case the file is named in the temporary directory and false tells the caller to
// rename it over the target.
bool KivdtrFileWriter::_placeUnnamed(KivdtrDestinationTree& targetTree, const std::string& target) {
    if (_nameUnnamed(targetTree, target) == 0) {
        unnamed_ = false;
        return true;
    }
    if (errno != EEXIST) {
        throw lio::LuzoIOException(CLAZZ, __LINE__, "Naming the file was failed (" + target + ").", errno);
    }
    nameTemporary();
    return false;
}

// The last step for a file saved atomically. Nothing is closed if _removeTempFile returns false,
// for instance because the writer had no temporary file.
void KivdtrFileWriter::fixAtomicLikeSaving() {
    if (_removeTempFile(true, false)) {
        temporaryPath_.clear();
        // The data descriptor, closed only now: a failure to close still fails the file.
        if (liveMark_.reset() != 0) {
            _raiseCloseFailure();
        }
    }
}

// Hands out a new object that the caller must delete, or null when there is no temporary file. For
// an unnamed file the path does not lead to anything until nameTemporary has run.
void KivdtrFileWriter::dupTempFile(::_kiv::_rt::KivFile** out) const {
    if (out == nullptr) {
        return;
    }
    // The old object is deleted, so *out must be null or come from an earlier call like this one;
    // an uninitialized pointer would be freed.
    delete *out;
    *out = temporaryPath_.empty() ? nullptr : ::_kiv::_rt::KivFile::createInstance(temporaryPath_);
}

// Ends the digest and stores its value for hashEquals, so it has to run after the last write and
// before any comparison.
void KivdtrFileWriter::hash() {
    if (!digest_) {
        return;
    }
    try {
        digestLength_ = digest_->hash(digestValue_, sizeof(digestValue_));
    } catch (const lr::LuzoException& e) {
        throw KivdException(CLAZZ, __LINE__, &e, 0);
    }
}

// Without a digest the answer is false, not true: a file that was not hashed never counts as
// equal.
bool KivdtrFileWriter::hashEquals(const void* data, size_t length) const {
    if (!digest_) {
        return false;
    }
    return ::_kiv::security::KivsUtility::isEqual(data, length, digestValue_, digestLength_);
}

// Settles an unfinished temporary file now instead of leaving it to the destructor: it is kept or
// removed by the same flags. A completed one is left for fixAtomicLikeSaving. Failures are only
// logged; if temporaryPath_ is still set, the destructor tries again.
void KivdtrFileWriter::onPrePrivilegeSeparationReverting() {
    if (savingCompleted_) {
        return;
    }
    try {
        const bool keep = keepOnAbort_ || keepOnPartialDirectory_;
        if (_removeTempFile(keep, false)) {
            temporaryPath_.clear();
            liveMark_.reset();
        }
    } catch (const lr::LuzoException& e) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", e.what());
    }
}

void KivdtrFileWriter::setupMaxBufferSizeLimit(bool, bool, bool, bool) { memoryFactor_ = -1; }

}  // namespace _kiv::driver::transfer::responder
