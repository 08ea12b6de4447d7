#pragma once

#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "transfer/kivdt_data_chunk.h"
#include "transfer/responder/kivdtr_destination_tree.h"
#include "transfer/responder/kivdtr_temporary_leftovers.h"

namespace _kiv::_rt {
class KivFile;
}

namespace _kiv::util {
class KivuHashWrapper;
}

namespace _kiv::driver::transfer::responder {

class KivdtrDestination;

// The time the receiving side reads and the waits it makes: lock retries, write pacing and the
// names given to files put aside. Tests hand in their own.
struct KivdtrTimeServices {
    // Seconds and nanoseconds of the wall clock.
    std::function<struct timespec()> now;
    std::function<void(uint64_t microseconds)> sleep;

    static const KivdtrTimeServices& system();
};

// Whether unnamed temporary files can be named where they are made. Found out on the first one,
// which is named at once as its temporary file; later ones stay unnamed until placed. A process
// finds out once; tests hand in their own to see either form.
class KivdtrUnnamedFiles {
public:
    enum class Namable { UNKNOWN, YES, NO };

    explicit KivdtrUnnamedFiles(Namable known = Namable::UNKNOWN) : namable_(known) {}
    KivdtrUnnamedFiles(const KivdtrUnnamedFiles&) = delete;
    KivdtrUnnamedFiles& operator=(const KivdtrUnnamedFiles&) = delete;

    // The process's own, used where none is handed in.
    static KivdtrUnnamedFiles& process();

    Namable namable() const { return namable_.load(std::memory_order_relaxed); }
    void learn(Namable namable) { namable_.store(namable, std::memory_order_relaxed); }

private:
    std::atomic<Namable> namable_;
};

// What the entry hands the writer, from the manager's settings.
struct KivdtrFileWriterSettings {
    bool useFileLock = false;
    uint32_t lockRetries = 0;
    uint32_t lockRetryIntervalSeconds = 0;
    int64_t rateLimitWrite = -1;
    // The configured wish; the writer is told per file whether it is in force.
    bool atomicLikeSaving = false;
    int64_t atomicLikeSavingThreshold = 0;
    std::string prefix = "NONE";
    std::string suffix = "NONE";
    uint16_t randomPrefixLength = 0;
    uint16_t randomSuffixLength = 0;
    std::string temporaryDirectory;
    bool rsyncCompatible = false;
    std::string partialDirectory;
    bool keepOnAbort = false;
    bool keepOnPartialDirectory = false;
    bool rejectOverwriteRequest = false;
    bool overwriteTemporaryFile = false;
    bool effectiveAccessValidation = false;
    bool skipWritabilityCheck = false;
    bool noIO = false;
    bool sparse = false;
    // Not owned; the tree every destination entry goes through.
    KivdtrDestinationTree* tree = nullptr;
    // Not owned, may be null: resolves a relative temporary directory.
    const KivdtrDestination* destination = nullptr;
    const KivdtrTimeServices* time = nullptr;
    // Not owned, may be null (then nothing is cleaned up): the temporary files killed runs left.
    KivdtrTemporaryLeftovers* leftovers = nullptr;
    // Not owned, may be null (then the process's own): what is known of naming unnamed files.
    KivdtrUnnamedFiles* unnamedFiles = nullptr;
    // Whether a regular file (not a link) stands at the destination, when the entry has just
    // looked; unset: the writer looks itself.
    std::optional<bool> destinationIsFile;
};

// Writes the received data of one destination file: in place, through a temporary file that one
// rename puts over the destination when complete, to nothing (no application I/O) or to
// "/dev/null". Used by one thread at a time; the entry owns it.
class KivdtrFileWriter {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::responder::KivdtrFileWriter";
    static const char* const TEMPORARY_NAME_ALPHABET_;

    // path: the destination file's composed path; atomicLikeSaving: in force for this file;
    // append: the entry resumes at a non-zero position, resumePosition. Partial data kept without
    // a partial directory stands under the destination's name: its first resumePosition bytes
    // start the new temporary file. Failures raise KivdException: 0xA014 for
    // a temporary file that exists and may not be replaced (or a partial file that is missing when
    // appending), 0xA003 for a destination that is not writable, reason 0 with the cause for file
    // system failures, thrown-by-another-reason for a lock not obtained.
    KivdtrFileWriter(const std::string& path, ::_kiv::util::KivuHashWrapper* digest,
                     const KivdtrFileWriterSettings& settings, bool atomicLikeSaving, bool append,
                     int64_t resumePosition = 0);
    KivdtrFileWriter(const KivdtrFileWriter&) = delete;
    KivdtrFileWriter& operator=(const KivdtrFileWriter&) = delete;
    // Never raises: a temporary file still there is removed, or kept as the keep flags say.
    virtual ~KivdtrFileWriter();

    int64_t _offset();
    void _seek(long long position);
    int _write(const void* data, size_t length, size_t alignedLength, bool cached);
    // Writes length bytes of source from sourceOffset as _write would: inside the kernel where the
    // file systems allow and nothing here needs the bytes (a digest, a budget, holes), through a
    // buffer for the rest. A source shorter than that raises KivdException. fileLength is the whole
    // file's: a temporary file gets room for all of it at the first piece.
    void _copyFrom(int source, uint64_t sourceOffset, size_t length, uint64_t fileLength);
    // For tests: false makes every copy go through the buffer.
    static void setKernelCopy(bool enabled);
    void _writeHole(long long length);
    void _finalize(long long fileSize);
    void _close();
    void onSavingCompleted();
    // Puts the completed temporary file in its place by one rename; a failed rename leaves the
    // old destination whole and raises KivdException 0xA015.
    void fixAtomicLikeSaving();
    // *out becomes a file object on the temporary file's path, or null without one.
    void dupTempFile(::_kiv::_rt::KivFile** out) const;
    bool keepOnPartialDirectory() const { return keepOnPartialDirectory_; }
    bool hasHash() const { return digest_ != nullptr; }
    void hash();
    bool hashEquals(const void* data, size_t length) const;
    const unsigned char* getHashDataPtr() const { return digestValue_; }
    size_t getHashLength() const { return digestLength_; }
    void onPrePrivilegeSeparationReverting();
    void setupMaxBufferSizeLimit(bool bonding, bool encryption, bool compression, bool integrityCheck);
    bool hasAsyncLinux() const { return false; }
    int idlingAsyncLinux() { return 0; }

    bool isAtomicLikeSaving() const { return atomic_; }
    bool isNoIO() const { return noIO_; }
    bool isNullDevice() const { return nullDevice_.valid(); }
    // The temporary file's composed path, empty without one.
    const std::string& getTemporaryPath() const { return temporaryPath_; }
    const std::string& getDestinationPath() const { return destinationPath_; }
    // The descriptor written to (for attribute changes on the temporary file), -1 when none.
    int getDescriptor() const { return target_.get(); }
    // A temporary file made without a name takes its temporary name, for those who reach it by
    // name; raises KivdException when the name cannot be had.
    void nameTemporary();
    int32_t getMemoryLimitationFactor() const { return memoryFactor_; }

    // The most one write call takes. Writes of a megabyte or more into the page cache took up to
    // twice the system time of the same data in quarter-megabyte pieces on Linux, run after run.
    static constexpr size_t WRITE_STEP_ = 256 * 1024;

    // Moves the regular file at path of from to target of to, on another file system: copied with
    // its mode, owner and times into target's folder under a hidden name, renamed over target
    // there, then removed at path (kept with keepSource). Nothing is removed before the copy is
    // whole; a failed copy is removed.
    static void moveAcrossDevices(KivdtrDestinationTree& from, const std::string& path, KivdtrDestinationTree& to,
                                  const std::string& target, bool keepSource = false);

    // Exposed for the naming rules' tests.
    static std::string _genRandomString(int length);
    static std::string _genFileName(const std::string& name, const std::string& prefixPart,
                                    const std::string& suffixPart);

private:
    std::string _setupAwaringAtomicLikeSaving(const std::string& path, bool append, int64_t resumePosition);
    std::string _setupTemporaryDirectory(const std::string& path, const std::string& text, bool useDestination);
    void _setupPartialDirectory(const std::string& path, const std::string& text);
    // LuzoFileNotFoundException unless the temporary directory is a directory.
    void _requireTemporaryDirectory() const;
    // The new temporary file at temporaryPath_, invalid when the name is taken; with
    // directoryUnchecked a failure caused by a missing directory is raised as the check raises it.
    // unnamed: the file may be made without a name (placed by giving it its final one).
    KivdtrDescriptor _createTemporary(KivdtrDestinationTree& tree, bool directoryUnchecked, bool unnamed);
    // The unnamed file in temporaryPath_'s directory, invalid when none is made there (the named
    // creation follows then).
    KivdtrDescriptor _createUnnamed(KivdtrDestinationTree& tree);
    // The temporary file's descriptor: the written one, or the live mark once closed for writing.
    int _heldDescriptor() const { return target_.valid() ? target_.get() : liveMark_.get(); }
    // Gives the unnamed file the name path; 0, or -1 with errno set (EEXIST: taken).
    int _nameUnnamed(KivdtrDestinationTree& tree, const std::string& path) const;
    // An unnamed temporary file gets its final name; false when that name is taken (the file is
    // named as a temporary file then, for the usual rename over it).
    bool _placeUnnamed(KivdtrDestinationTree& targetTree, const std::string& target);
    std::string _fetchTemporaryFileName(const std::string& name, const std::string& prefix,
                                        uint16_t randomPrefixLength);
    // The tree a temporary or partial directory is reached through: the destination's when it lies
    // inside, else one of its own.
    KivdtrDestinationTree& _treeOf(const std::string& directory);
    void _lockFile();
    // Closes target_, except that of a temporary file this writer made: that becomes liveMark_.
    void _keepLiveMark();
    [[noreturn]] void _raiseCloseFailure() const;
    uint32_t _acquire(size_t n);
    bool _removeTempFile(bool move, bool destroying);
    void _markIncomplete(KivdtrDestinationTree& tree, const std::string& path);
    static void _copyContentAndAttributes(int source, int copy, const struct stat& status,
                                          const std::string& sourcePath, const std::string& copyPath);
    // Copies up to limit bytes (all when negative) from source to copy; the number copied.
    static int64_t _copyBytes(int source, int copy, int64_t limit, const std::string& sourcePath,
                              const std::string& copyPath);
    void _makePartDir();
    void _cleanTempDir();
    bool _cleanTempFile();
    void _abandonTemporary();
    void _writeAll(const unsigned char* data, size_t length);
    KivdtrDestinationTree& _tree() const;
    KivdtrTemporaryLeftovers::Pattern _pattern(const std::string& prefix, uint16_t randomPrefixLength) const;
    KivdtrUnnamedFiles& _unnamedFiles() const;

    KivdtrFileWriterSettings settings_;
    const KivdtrTimeServices* time_ = nullptr;
    ::_kiv::driver::transfer::KivdTransferIOManagedContext pacing_;
    KivdtrDescriptor target_;
    // The temporary file's descriptor once writing is over: its flock tells a later run that this
    // writer is alive until the file is placed or gone (while writing, target_ holds it).
    KivdtrDescriptor liveMark_;
    KivdtrDescriptor nullDevice_;
    bool sparse_ = false;
    bool locked_ = false;
    unsigned char digestValue_[256] = {};
    size_t digestLength_ = 0;
    std::unique_ptr<::_kiv::util::KivuHashWrapper> digest_;
    bool noIO_ = false;
    bool atomicLikeSavingRequested_ = false;
    bool atomic_ = false;
    std::map<std::string, std::unique_ptr<KivdtrDestinationTree>> auxiliaryTrees_;
    std::mutex offsetMutex_;
    int64_t trackedOffset_ = 0;
    bool appending_ = false;
    std::string destinationPath_;
    std::string temporaryPath_;
    std::string temporaryDirectory_;
    std::string partialDirectory_;
    bool savingCompleted_ = false;
    bool keepOnAbort_ = false;
    bool keepOnPartialDirectory_ = false;
    bool temporaryDirectoryPerFile_ = false;
    bool createdTemporary_ = false;
    // The temporary file has no name yet: temporaryPath_ is the name it takes if it needs one.
    bool unnamed_ = false;
    int32_t memoryFactor_ = 0;
};

}  // namespace _kiv::driver::transfer::responder
