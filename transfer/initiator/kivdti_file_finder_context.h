#pragma once

#include <limits.h>

#include <boost/regex.hpp>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "foundation/io/luzo_file.h"
#include "foundation/log/luzo_file_appender.h"
#include "foundation/rt/luzo_look_ahead.h"
#include "foundation/rt/reasons.h"
#include "transfer/initiator/kivdti_statistics.h"

namespace luzo::_rt {
class LuzoException;
}  // namespace luzo::_rt

namespace _kiv::_rt {
class KivFile;
}  // namespace _kiv::_rt

namespace _kiv::driver::transfer {
class KivdtFileQueue;
}  // namespace _kiv::driver::transfer

namespace _kiv::driver::transfer::initiator {

class KivdtiDirectory;
class KivdtiFile;
class KivdtiManager;
class KivdtiSource;

// One directory level of one source being listed: a top-level context per source and a child
// context per subdirectory entered. Each perform() step does one piece of work (one directory
// entry taken, one enter or exit entry, or one retry of an entry waiting for room) and says what
// the finder does next. The directory is read through one open iterator, so a listing keeps no
// list of its entries. The set-up decides the names entries travel under: the relative path
// ("./" with the source directory's name and, in relative mode, the implied parents).
class KivdtiFileFinderContext {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtiFileFinderContext";

    static constexpr uint8_t PERF_NEXT_ = 0;
    static constexpr uint8_t PERF_NEW_CTX_ = 1;
    static constexpr uint8_t PERF_PENDING_ = 2;
    static constexpr uint8_t PERF_DO_NOT_ANYTHING_ = 3;
    static constexpr uint8_t PERF_PATH_TOO_DEEP_ = 63;
    static constexpr uint8_t PERF_END_ = 127;
    static constexpr char DOT_ = '.';
    // A directory is walked down to the platform's path limit, as far as the 16-bit name lengths
    // of the wire carry it.
    static constexpr uint16_t MAX_PATH_LENGTH_ = PATH_MAX < 0xFFFF ? PATH_MAX : 0xFFFF;

    static constexpr uint16_t REASON_FILE_NOT_FOUND_ = ::_kiv::reason::FILE_NOT_FOUND;
    static constexpr uint16_t REASON_FILE_ACCESS_DENIED_ = ::_kiv::reason::FILE_ACCESS_DENIED;
    static constexpr uint16_t REASON_DIRECTORY_OMITTED_ = ::_kiv::reason::DIRECTORIES_OMITTED;
    static constexpr uint16_t REASON_DEVICE_EXCLUDED_ = ::_kiv::reason::DEVICE_EXCLUDED;
    // A name the session's character encoding cannot carry unchanged.
    static constexpr uint16_t REASON_UNKNOWN_CHARACTER_ENCODING_ = ::_kiv::reason::UNKNOWN_ENCODING;
    // A directory not entered because its path is too long.
    static constexpr uint16_t REASON_FIND_FILE_ERROR_ = ::_kiv::reason::FIND_FILE_ERROR;

    // Top-level: null manager or source raises LuzoNullPointerException; failures while the find
    // base and the name pattern are made come as LuzoStdException wrapping the cause.
    KivdtiFileFinderContext(KivdtiManager* manager, ::_kiv::driver::transfer::KivdtFileQueue* waitingQueue,
                            const KivdtiSource* source, uint64_t numberOfSources);
    // Child of the parent's current entry: null manager or parent, or a parent without find base,
    // raises LuzoNullPointerException.
    KivdtiFileFinderContext(KivdtiManager* manager, ::_kiv::driver::transfer::KivdtFileQueue* waitingQueue,
                            KivdtiFileFinderContext* parent, uint64_t numberOfSources);
    KivdtiFileFinderContext(const KivdtiFileFinderContext&) = delete;
    KivdtiFileFinderContext& operator=(const KivdtiFileFinderContext&) = delete;
    virtual ~KivdtiFileFinderContext();

    uint8_t perform();
    // The helper that reads listed entries' statuses ahead of the walk; children take the parent's.
    void setLookAhead(::luzo::_rt::LuzoLookAhead* lookAhead) { lookAhead_ = lookAhead; }
    std::string getIdentifier() const { return relativePath_; }
    // Whether the walk found its source operand not there.
    bool isSourceMissing() const { return sourceMissing_; }
    void queryInMerge(KivdtiFileFinderStatistics& statistics) const { statistics_.queryInMerge(statistics); }

    // Whether the context's find base is listed as a directory.
    bool _isDirectory();
    // A link is safe when its target is relative and resolves inside the copy tree root. Null
    // raises LuzoNullPointerException, a file that is no link LuzoIllegalArgumentException.
    bool _isSafeSymlink(const ::_kiv::_rt::KivFile* file) const;
    // Under --safe-links: true when the unsafe link is skipped here, and then said so. A serving
    // side passes it on: the receiving client judges it again and tells its user.
    bool _skipsUnsafeLink(const ::_kiv::_rt::KivFile& link, const std::string& specifier) const;

    const std::string& getCopyTreeRoot() const { return copyTreeRoot_; }
    const std::string& getRootPart() const { return rootPart_; }
    bool includesSourceDirectoryName() const { return includesSourceDirectoryName_; }
    bool hasImpliedDirectories() const { return impliedDirectories_; }
    bool isDirectoryEntryWanted() const { return directoryEntryWanted_; }
    bool hasRegex() const { return regex_ != nullptr; }
    const ::_kiv::_rt::KivFile* getFindBase() const { return findBase_.get(); }
    // The implied directories' names, deepest first.
    const std::deque<std::string>& getImpliedEnterNames() const { return impliedEnterNames_; }

private:
    // Set-up.
    static std::string _copyTreeRootOf(const KivdtiSource& source);
    static std::string _aboveImpliedPath(const std::string& directory, const std::string& implied);
    void _setupTopLevel(const KivdtiSource& source);
    void _decideDirectoryFlags();
    void _setupImpliedPart(const KivdtiSource& source);
    static void _relativeImpliedPath(const std::string& path, bool keepDot, std::string& head, std::string& result);
    void _setupImpliedDirectories(const std::string& implied, const std::string& head);

    // Walk.
    uint8_t _performInner();
    uint8_t _performAsFile();
    uint8_t _performAsDirectory();
    uint8_t _enteringCheck();
    bool _noApplicationIOExcluded();
    bool _isRegexTopLevel() const { return parent_ == nullptr && regex_ != nullptr; }
    bool _isEnterDue();
    bool _isExitDue();
    uint8_t _offerEnter();
    // The own exit when due, then the implied directories' exits; PERF_END_ after the last.
    uint8_t _offerExitOrEnd();
    uint8_t _offerOwnMarker(bool enter);
    bool _isImpliedEnterDue();
    bool _isImpliedExitDue();
    uint8_t _offerImplied(bool enter);
    uint8_t _handle(::_kiv::_rt::KivFile& entry, const std::string& specifier, bool pathSpecifier,
                    bool relativeSpecifier, bool includesSourceDirectoryName, bool ownEntry);
    uint8_t _performFile(::_kiv::_rt::KivFile& entry, const std::string& specifier, bool pathSpecifier,
                         bool relativeSpecifier, bool includes, bool ownEntry);
    uint8_t _performChildDirectory(::_kiv::_rt::KivFile& entry, const std::string& specifier, bool pathSpecifier,
                                   bool relativeSpecifier, bool includes, bool ownEntry);
    uint8_t _performEmptyDirectory(::_kiv::_rt::KivFile& entry, const std::string& specifier, bool pathSpecifier,
                                   bool relativeSpecifier, bool includes);
    // A link's target, read relative to the open directory when it is the entry being judged.
    std::string _linkTargetOf(const ::_kiv::_rt::KivFile& entry) const;
    bool _requiresToPerformAsSymlink(const ::_kiv::_rt::KivFile& entry, bool directory, bool ownEntry) const;
    static bool _hasKivSpecificFileName(const ::_kiv::_rt::KivFile& entry);
    // The entry is a file this process is writing now (its output record, diagnostic or
    // statistics log), known by device and inode whatever its name; read once per directory.
    bool _isWrittenByThisRun(::_kiv::_rt::KivFile& entry);
    bool _isOwnNameHidden() const;
    bool _isRejectedByFilter(const std::string& specifier, bool directory) const;
    // True when the receiving side's rules (exclude, include) leave the entry out.
    bool _isExcludedOnReceipt(const std::string& specifier, bool directory) const;
    bool _regexMatches() const;
    bool _liesOnBaseDevice(const ::_kiv::_rt::KivFile& entry) const;
    // What an entry is and how its name was given: the switches its file is made with.
    struct EntryKind {
        bool pathSpecifier = false;
        bool relativeSpecifier = false;
        bool directory = false;
        bool link = false;
        bool device = false;
        bool special = false;
        bool directoryEnter = false;
        bool directoryExit = false;
        bool includes = false;
    };
    uint8_t _offer(::_kiv::_rt::KivFile& entry, const std::string& specifier, const std::string& linkTarget,
                   const EntryKind& kind);
    KivdtiFile* _createFile(::_kiv::_rt::KivFile& file, const std::string& specifier, const std::string& linkTarget,
                            const EntryKind& kind);
    // Whether this source may send the entry of that name (see KivdtiManager::claimDestinationName).
    bool _claim(const std::string& specifier, bool directory);
    uint8_t _skipNonRegular(::_kiv::_rt::KivFile& entry, const std::string& specifier, bool directory);
    std::string _nameForPeer(const std::string& spelt) const;
    // cause: the system's text, for the line that names the entry.
    uint8_t _placeAborted(::_kiv::_rt::KivFile& file, const std::string& specifier, uint16_t reason,
                          const std::string& cause = std::string());
    bool _followingLoops(const ::_kiv::_rt::KivFile& entry) const;
    uint8_t _refuseName(::_kiv::_rt::KivFile& entry, const std::string& specifier, bool directory);
    uint8_t _place(KivdtiFile* file);
    // first: the entry's first offer, which tells it waiting; a retry after a full queue does not.
    uint8_t _offerToQueue(KivdtiFile* file, bool first);
    // False while an entry still waits for room.
    bool _retryPending();
    uint8_t _onSecurityError(const ::luzo::_rt::LuzoException& e);
    uint8_t _onVanished(const ::luzo::_rt::LuzoException& e);
    // The entry being walked (the context's own before its listing) placed as aborted for reason.
    uint8_t _placeCurrentAborted(uint16_t reason);

    KivdtiManager* manager_ = nullptr;
    ::_kiv::driver::transfer::KivdtFileQueue* waitingQueue_ = nullptr;
    KivdtiFileFinderContext* parent_ = nullptr;
    uint32_t sourceIndex_ = 0;
    uint64_t numberOfSources_ = 0;
    // The top-level context's find base for the one-file-system test, shared with its children.
    std::shared_ptr<const ::_kiv::_rt::KivFile> oneFileSystemBase_;
    std::unique_ptr<KivdtiDirectory> pendingDirectory_;
    std::string copyTreeRoot_;
    bool directoryEntryWanted_ = false;
    bool withSourceDirectoryName_ = false;
    bool includesSourceDirectoryName_ = false;
    bool impliedDirectories_ = false;
    bool directoriesOnly_ = false;
    bool skipOwnFiles_ = false;
    bool runFilesRead_ = false;
    std::vector<LUZOFileIdentity> runFiles_;
    uint64_t entriesTaken_ = 0;
    uint64_t entriesOffered_ = 0;
    bool enteringChecked_ = false;
    bool enteringFailed_ = false;
    bool sourceMissing_ = false;
    bool securityReported_ = false;
    // The directory went before it was listed: its first step names it.
    bool vanishReported_ = false;
    // The source could not be looked at: its first step reports it as denied.
    bool sourceDenied_ = false;
    // The source's whole path is longer than the system takes: its first step names it.
    bool sourceTooLong_ = false;
    std::string relativePath_;
    std::string additionalDirectoryName_;
    std::unique_ptr<::_kiv::_rt::KivFile> findBase_;
    std::unique_ptr<::_kiv::_rt::KivFile> currentEntry_;
    bool iterationStarted_ = false;
    // The directory's entries, read at once and sorted by name, so that a run (and its listing)
    // goes in the same order whatever order the file system keeps. The name is read once, not at
    // every comparison of the sort; both leave the list as the walk takes the entry.
    struct Entry {
        std::string name;
        std::unique_ptr<::_kiv::_rt::KivFile> file;
        // The status the helper read and whether it did: written only by the helper, read by the
        // walk once a claim answered true or the helper's run is over. The helper reads the name
        // and writes these only, so the walk may take the file over while a look of it is under way.
        std::unique_ptr<::luzo::io::LuzoFile::HeldStatus> ahead;
        bool looked = false;
    };
    std::vector<Entry> entries_;
    size_t nextEntry_ = 0;
    // The directory open while its entries are judged, so each entry's status and link target
    // are read relative to it; -1 when not open (then by path). It is the one the names were
    // listed from, kept by the find base, or else opened here (owned). Only the shallow contexts
    // keep one, so a deep tree never holds many descriptors at once.
    struct Directory {
        Directory() = default;
        Directory(const Directory&) = delete;
        Directory& operator=(const Directory&) = delete;
        ~Directory() { close(); }
        void open(const std::string& path);
        void close();
        int fd = -1;
        bool owned = false;
    };
    static constexpr size_t DIRECTORIES_OPEN_DEPTH_ = 32;
    Directory directory_;
    // A listing this long has its statuses read ahead while the entries are judged.
    static constexpr size_t LOOK_AHEAD_ENTRIES_ = 4;
    ::luzo::_rt::LuzoLookAhead* lookAhead_ = nullptr;
    uint64_t lookAheadRun_ = 0;
    // The listing's index of the run's first item: a run ended by a subdirectory's walk starts
    // again at the entry the walk comes back to.
    size_t lookAheadFrom_ = 0;
    void _startLookAhead();
    void _sortEntries();
    // The directory just opened for listing is the one reached beneath the serving side's area;
    // LuzoSecurityException when it is not.
    void _requireListedInArea() const;
    std::string currentEntryName_;
    // The name the current entry travels under, rebuilt in place for each entry of the listing;
    // an entry's file keeps a copy of its own.
    std::string specifier_;
    KivdtiFile* pendingForMap_ = nullptr;
    KivdtiFile* pendingForQueue_ = nullptr;
    std::shared_ptr<const boost::regex> regex_;
    // A top-level pattern's own name, whether any name of its directory matched it, and whether
    // its matching nothing was placed.
    std::string patternName_;
    bool patternMatched_ = false;
    bool patternReported_ = false;
    bool enterDone_ = false;
    bool exitDone_ = false;
    bool directoryItselfOffered_ = false;
    // Walked-as-directory, decided once: the find base does not change.
    int directoryDecision_ = -1;
    std::deque<std::string> impliedEnterPaths_;
    std::deque<std::string> impliedExitPaths_;
    std::deque<std::string> impliedEnterNames_;
    std::deque<std::string> impliedExitNames_;
    std::string rootPart_;
    KivdtiFileFinderStatistics statistics_;
};

}  // namespace _kiv::driver::transfer::initiator
