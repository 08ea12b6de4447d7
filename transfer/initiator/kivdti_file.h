#pragma once

#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/io/luzo_file_attributes.h"
#include "transfer/kivdt_file.h"

namespace _kiv::util {
class KivuHashWrapper;
}

namespace _kiv::driver {
class KivdDocumentRoots;
}

namespace _kiv::driver::transfer {
class KivdtFileReader;
}

namespace _kiv::driver::transfer::initiator {

// The directory of a listing context whose attributes travel with the first file sent from it.
class KivdtiDirectory : public ::_kiv::driver::transfer::KivdtDirectory {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtiDirectory";

    // With symlinkNotFollowed false the attributes are read through a symbolic link.
    static KivdtiDirectory* createInstance(const std::string& path, const std::string& relative,
                                           bool symlinkNotFollowed);
    KivdtiDirectory(const std::string& path, const std::string& relative, bool symlinkNotFollowed);
    ~KivdtiDirectory() override;

    // A deep copy, attributes included.
    KivdtiDirectory* createClone() const override;

    // The status a walk holds for the directory (see KivFile::holdStatus), read by
    // readFileAttributes instead of the file system; nothing when the walk holds none.
    void keepListedStatus(const ::_kiv::_rt::KivFile& directory);
    // A failure of the file system comes back as KivdException (reason 0) with it as cause.
    void readFileAttributes();
    uint8_t getFileAttributesType() const { return attributes_.getType(); }
    uint64_t getFileAttributesLength() const { return attributes_.getLength(); }
    const uint8_t* getFileAttributesPtr() const { return attributes_.getBufferPtr(); }
    const std::string& getRelative() const { return relative_; }
    bool isDereference() const { return dereference_; }

private:
    std::string relative_;
    bool dereference_ = false;
    bool listed_ = false;
    struct stat listedStatus_ {};
    ::luzo::io::LuzoFileAttributes attributes_;
};

// The sending side's entry of one thing to send. Several module threads and the session's
// receiving thread see one entry; it is destroyed only when the last of them lets it go: the
// creator holds it once, each module that keeps the pointer beyond one call takes a hold
// (retain) and gives it back (release), and the release that drops the last hold deletes it.
class KivdtiFile : public ::_kiv::driver::transfer::KivdtFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::initiator::KivdtiFile";

    static constexpr uint8_t STATE_WAITING_ = 0;
    static constexpr uint8_t STATE_PRE_CONFIRMING_ = 1;
    static constexpr uint8_t STATE_PRE_CONFIRMED_ = 2;
    static constexpr uint8_t STATE_CONFIRMING_ = 17;
    static constexpr uint8_t STATE_ACCEPTED_ = 18;
    static constexpr uint8_t STATE_READING_ = 33;
    static constexpr uint8_t STATE_READ_FINISHED_ = 124;
    static constexpr uint8_t STATE_SUPPLY_FINISHED_ = 125;
    static constexpr uint8_t STATE_WFIN_RECEIVED_ = 126;
    static constexpr uint8_t STATE_COMPLETED_ = 127;
    static constexpr uint8_t STATE_REJECTED_ = 254;
    static constexpr uint8_t STATE_ERROR_ = 255;
    static constexpr uint16_t DIGEST_CAPACITY_ = 256;
    // Made on the walk's thread and freed on another module's: the memory goes back to the
    // thread that made it, for its next entry.
    static void* operator new(size_t size);
    static void operator delete(void* block) noexcept;

    // The new entry carries one hold, its creator's. With takeFile the entry takes the file
    // object's path over (see KivdtFile) after it kept the status held with it.
    static KivdtiFile* createInstance(::_kiv::_rt::KivFile* file, unsigned int sequence, const std::string& specifier,
                                      const std::string& linkTargetName, bool pathSpecifier, bool relativeSpecifier,
                                      bool asDirectory, bool asLink, bool asDevice, bool asSpecial,
                                      unsigned int sourceIndex, bool directoryEnter, bool directoryExit,
                                      bool includesSourceDirectoryNameInSpecifier, bool takeFile = false);
    KivdtiFile(::_kiv::_rt::KivFile* file, unsigned int sequence, const std::string& specifier,
               const std::string& linkTargetName, bool pathSpecifier, bool relativeSpecifier, bool asDirectory,
               bool asLink, bool asDevice, bool asSpecial, unsigned int sourceIndex, bool directoryEnter,
               bool directoryExit, bool includesSourceDirectoryNameInSpecifier, bool takeFile = false);
    ~KivdtiFile() override;

    // Holds, under the entry's lock. release() gives back true when it deleted the entry; the
    // caller's pointer is then gone.
    void retain();
    bool release();
    int32_t getNumberOfHolders();

    uint8_t updateState(uint8_t state, uint8_t* previous) override;
    uint8_t updateState(uint8_t state, uint16_t reason, uint8_t* previous) override;

    bool isPathSpecifier() const { return pathSpecifier_; }
    bool isRelativeSpecifier() const { return relativeSpecifier_; }
    bool isToPerformAsDirectory() const { return asDirectory_; }
    bool isToPerformAsLink() const { return asLink_; }
    bool isToPerformAsDevice() const { return asDevice_; }
    bool isToPerformAsSpecial() const { return asSpecial_; }
    bool isToPerformAsRegularFile() const { return !asDirectory_ && !asLink_ && !asDevice_ && !asSpecial_; }
    bool isToPerformAsDirectoryNonReferent() const { return asDirectory_ && !asLink_; }
    const std::string& getLinkTargetName() const { return linkTargetName_; }

    bool isNeededToDiffStrict() const { return neededToDiffStrict_; }
    void setNeededToDiffStrict(bool needed) { neededToDiffStrict_ = needed; }

    // A digest over DIGEST_CAPACITY_ bytes raises LuzoIllegalArgumentException, nothing stored.
    void setDigest(const void* digest, unsigned short length, unsigned char algorithm);
    bool hasDigest() const { return digestLength_ != 0; }
    const unsigned char* getDigestPtr() const { return digest_; }
    unsigned short getDigestLength() const { return digestLength_; }
    unsigned char getDigestAlgorithm() const { return digestAlgorithm_; }

    bool isResumeRequest() const { return resumeRequest_; }
    void setResumeRequest(bool request) { resumeRequest_ = request; }
    // A position beyond the file size raises LuzoIllegalArgumentException and changes nothing.
    void setResume(unsigned long long position, bool skipHead);
    bool hasResumePosition() const { return resumePosition_ != 0; }
    unsigned long long getResumePosition() const { return resumePosition_; }
    bool isSkipHead() const { return skipHead_; }
    unsigned long long getActualAmountToSend() const;
    unsigned long long getAmountSentRemaining() const;
    unsigned long long getAmountSent() const { return amountSent_; }
    // What of n still counts against the amount to send.
    unsigned long long addAmountSentInFileSize(unsigned long long n);

    // The entry takes the directory over.
    void addDirectory(KivdtiDirectory* directory);
    unsigned long getNumberOfDirectories() const { return static_cast<unsigned long>(directories_.size()); }
    // std::out_of_range past the end.
    KivdtiDirectory* getDirectory(unsigned long index) const { return directories_.at(index).get(); }

    // The entry's reader, created on the first call (created is set then, and only then).
    // Opening failures come back as KivdException (reason 0) with the failure as cause. With areas
    // (a serving side's) the file is opened beneath them.
    // The attributes as readFileAttributes(flags) reads them by path, built from the status the
    // finder held while it judged the entry, so the requests about it ask the file system nothing;
    // read by path when the finder held none. A later change of the file is the reader's to meet.
    void loadListedFileAttributes(uint32_t flags);
    bool hasListedStatus() const { return listed_; }
    // Whether the entry was a symbolic link when the finder listed it (what it sent is what it
    // saw); asked of the file system for an entry listed without a status.
    bool isListedSymlink() const;

    ::_kiv::driver::transfer::KivdtFileReader* getReaderPtr(
        bool fileLock, unsigned int lockRetries, unsigned int lockRetryInterval, int mallocType, bool asyncLinux,
        int asyncMaxEvents, int asyncMaxGetEvents, long long asyncGetEventsTimeout, bool sparse, long long bandwidth,
        bool noApplicationIO, bool announce, bool specialDevices, bool readDevice, bool viaMmap,
        unsigned char* buffer, unsigned long dataLength, unsigned long dataOffset, ::_kiv::util::KivuHashWrapper* hash,
        bool seekToResume, bool* created, const ::_kiv::driver::KivdDocumentRoots* areas = nullptr);
    bool hasReader() const { return reader_ != nullptr; }
    void closeReader();
    // Sets abort when the entry has a reader and was rejected or failed; never clears it.
    void checkAbortReading(bool& abort);
    // KivdException (reason 0), count unchanged, on a rejected or failed entry.
    void readingStarted();
    void readingEnded();
    int32_t getReadingCount();
    void waitForNoReadingReference();

private:
    void _destruct();
    void _keepListedStatus(const ::_kiv::_rt::KivFile& file);

    // The fields of the listing's status that an attribute record takes.
    struct ListedStatus {
        mode_t mode = 0;
        uid_t uid = 0;
        gid_t gid = 0;
        off_t size = 0;
        dev_t device = 0;
        struct timespec accessed {};
        struct timespec modified {};
        struct timespec changed {};
    };

    bool pathSpecifier_ = false;
    bool relativeSpecifier_ = false;
    bool asDirectory_ = false;
    bool asLink_ = false;
    bool asDevice_ = false;
    bool asSpecial_ = false;
    std::string linkTargetName_;
    bool neededToDiffStrict_ = false;
    unsigned char digest_[DIGEST_CAPACITY_];
    unsigned short digestLength_ = 0;
    unsigned char digestAlgorithm_ = 0;
    bool resumeRequest_ = false;
    unsigned long long resumePosition_ = 0;
    bool skipHead_ = false;
    std::unique_ptr<::_kiv::driver::transfer::KivdtFileReader> reader_;
    unsigned long long amountSent_ = 0;
    int32_t readingCount_ = 0;
    // Counted apart from the entry's lock: every hand-off between modules takes and drops one.
    std::atomic<int32_t> holders_ {1};
    std::vector<std::unique_ptr<KivdtiDirectory>> directories_;
    bool listed_ = false;
    ListedStatus listedStatus_;
    // -1: not listed with the entry's own status.
    int8_t listedLink_ = -1;
};

// A hold taken by KivdtiManager::holdFile, given back when it goes.
struct KivdtiFileRelease {
    void operator()(KivdtiFile* file) const { file->release(); }
};
using KivdtiHeldFile = std::unique_ptr<KivdtiFile, KivdtiFileRelease>;

}  // namespace _kiv::driver::transfer::initiator
