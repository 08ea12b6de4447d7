#pragma once

#include <sys/stat.h>

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "driver/kivd_event.h"
#include "driver/kivd_operation_file.h"
#include "foundation/io/luzo_file_attributes.h"
#include "protocol/session/records/kivd_file.h"

namespace _kiv::driver::transfer {

namespace session {
class KivdTransferFileAnalysisInfo;
}

// The entry of one file, directory, link or device of a transfer; each side derives its own and
// keys it by its sequence in its maps, messages and output records.
class KivdtFile : public ::_kiv::driver::KivdOperationFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdtFile";
    static constexpr int64_t MAX_WRITTEN_POSITION_ = 0x7FFFFFFFFFFFFFFFLL;

    // Without a file object: the size is the one given (the receiving side, from the peer's request).
    KivdtFile(const std::string& specifier, uint64_t fileSize, uint32_t sequence, uint32_t sourceIndex,
              bool directoryEnter, bool directoryExit, bool includesSourceDirectoryNameInSpecifier);
    // Over a local file (the sending side, while listing); a null file raises LuzoNullPointerException.
    // The size is the file's length for a regular file, 0 for anything else and for a link kept as a link.
    // With takeFile the entry takes the file object's foundation file over instead of copying it,
    // and the caller's object is left without one (a listing's entry that is done with); a status
    // it held comes along until the entry forgets it (forgetHeldStatus).
    KivdtFile(const std::string& specifier, ::_kiv::_rt::KivFile* file, uint32_t sequence, uint32_t sourceIndex,
              bool keepLinks, bool directoryEnter, bool directoryExit, bool includesSourceDirectoryNameInSpecifier,
              bool takeFile = false);
    ~KivdtFile() override;

    // Whether the whole path is longer than the system takes in one name: such an entry is named
    // with that cause and carries its name alone.
    static bool isNameTooLong(const std::string& path);

    uint64_t length() const override;

    // Both under the entry's own lock; each gives back the state now in force.
    virtual uint8_t updateState(uint8_t state, uint8_t* previous) = 0;
    virtual uint8_t updateState(uint8_t state, uint16_t reason, uint8_t* previous) = 0;

    const std::string& getSpecifier() const { return specifier_; }
    uint32_t getSequence() const { return sequence_; }
    uint32_t getSourceIndex() const { return sourceIndex_; }
    bool isDirectoryEnter() const { return directoryEnter_; }
    bool isDirectoryExit() const { return directoryExit_; }
    bool includesSourceDirectoryNameInSpecifier() const { return includesSourceDirectoryName_; }
    uint64_t getFileSize() const { return fileSize_; }
    uint16_t getAbortReason() const { return abortReason_; }
    void setAbortReason(uint16_t reason) { abortReason_ = reason; }
    uint64_t getAcknowledgeSequence() const { return acknowledgedPosition_; }
    void setAcknowledgeSequence(uint64_t position) { acknowledgedPosition_ = position; }
    bool isDereferenceSymlink() const { return dereference_; }

    // Reads the local attributes; a dangling link read with dereference is read as the link itself.
    void readFileAttributes(uint32_t flags) { _readFileAttributes(attributes_, flags); }
    void _readFileAttributes(::luzo::io::LuzoFileAttributes& attributes, uint32_t flags);
    // The same from the entry's own status (a link's when not dereferencing), already read.
    void loadFileAttributes(const struct stat& status, uint32_t flags) { attributes_.loadFromStatus(status, flags); }
    bool hasFileAttributes() const { return !attributes_.empty(); }
    uint8_t getFileAttributesType() const { return attributes_.getType(); }
    uint64_t getFileAttributesLength() const { return attributes_.getLength(); }
    const uint8_t* getFileAttributesPtr() const { return attributes_.getBufferPtr(); }
    const ::luzo::io::LuzoFileAttributes& getFileAttributes() const { return attributes_; }
    // A record that cannot answer raises KivdException (reason 0) with the record's failure as cause.
    uint16_t getMode() const;
    uint32_t getUID() const;
    uint32_t getGID() const;
    int64_t getATime(struct timespec* time) const;
    int64_t getMTime(struct timespec* time) const;
    int64_t getCTime(struct timespec* time) const;

    void setCounterFileStat(int64_t size, int64_t lastModified);
    bool hasCounterFileStat() const { return counterStat_; }
    int64_t getCounterSize() const { return counterSize_; }
    int64_t getCounterLastModified() const { return counterLastModified_; }
    // Replaces the peer's attribute record; the getters raise LuzoIllegalStateException without one.
    void setCounterFileAttributes(uint8_t type, uint16_t length, const void* bytes);
    // The same from a record already read; an empty record raises LuzoIllegalStateException.
    void setCounterFileAttributes(const ::luzo::io::LuzoFileAttributes& record);
    bool hasCounterFileAttributes() const { return counterAttributes_.has_value(); }
    uint16_t getCounterFileMode() const;
    uint32_t getCounterFileUID() const;
    uint32_t getCounterFileGID() const;
    int64_t getCounterFileMTime(struct timespec* time) const;
    // Replaces the peer's analysis block (LuzoIOException when it is malformed, and no block is
    // kept); the getters raise LuzoIllegalStateException without one.
    void setCounterFileAnalysisInformation(uint8_t type, uint16_t length, const void* bytes);
    bool hasCounterFileAnalysisInformation() const { return counterAnalysis_ != nullptr; }
    unsigned short getCounterFileAnalysisInformationChecksumLength() const;
    const unsigned char* getCounterFileAnalysisInformationChecksumPtr() const;
    // Twelve values, one per byte.
    void queryCounterFileAnalysisInformationItemChanges(unsigned char* out) const;

    // Saturates at 2^63 - 1, logged once per entry; a negative increment raises
    // LuzoIllegalArgumentException.
    void addWrittenPosition(int64_t bytes);
    int64_t getWrittenPosition() const { return writtenPosition_; }

    void _updateDerefSymlink(bool dereference);

protected:
    void _destruct();

private:
    void _checkCounterFattrs(int32_t line) const;
    void _checkCounterFainfo(int32_t line) const;

    std::string specifier_;
    uint32_t sequence_ = 0;
    uint32_t sourceIndex_ = 0;
    uint64_t acknowledgedPosition_ = 0;
    bool dereference_ = false;
    bool sizeGiven_ = false;
    uint64_t fileSize_ = 0;
    ::luzo::io::LuzoFileAttributes attributes_;
    uint16_t abortReason_ = 0;
    bool directoryEnter_ = false;
    bool directoryExit_ = false;
    bool includesSourceDirectoryName_ = false;
    bool counterStat_ = false;
    int64_t counterSize_ = 0;
    int64_t counterLastModified_ = 0;
    // Only the four values read back are kept of the peer's record, not the record.
    struct CounterAttributes {
        uint16_t mode = 0;
        uint32_t uid = 0;
        uint32_t gid = 0;
        int64_t modified = 0;
    };
    std::optional<CounterAttributes> counterAttributes_;
    std::unique_ptr<session::KivdTransferFileAnalysisInfo> counterAnalysis_;
    int64_t writtenPosition_ = 0;
    bool writtenPositionLimitReported_ = false;
};

// The entry of a destination path considered for deletion.
class KivdtSyncFile : public ::_kiv::driver::KivdOperationFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdtSyncFile";

    explicit KivdtSyncFile(uint32_t sequence) : sequence_(sequence) {}
    KivdtSyncFile(::_kiv::_rt::KivFile* file, uint32_t sequence) : KivdOperationFile(file), sequence_(sequence) {}
    ~KivdtSyncFile() override;

    virtual uint8_t updateState(uint8_t state, uint8_t* previous) = 0;
    virtual uint8_t updateState(uint8_t state, uint16_t reason, uint8_t* previous) = 0;

    uint32_t getSequence() const { return sequence_; }

private:
    uint32_t sequence_;
};

// A directory whose attributes are to be applied.
class KivdtDirectory : public ::_kiv::driver::KivdFile {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::transfer::KivdtDirectory";

    KivdtDirectory() = default;
    explicit KivdtDirectory(const boost::filesystem::path& path) : KivdFile(path) {}
    explicit KivdtDirectory(const std::string& path) : KivdFile(path) {}
    ~KivdtDirectory() override;

    // A deep copy.
    KivdtDirectory* createClone() const override;
};

// Root of each side's events: the reason of a failure, 0 otherwise.
class KivdtEvent : public ::_kiv::driver::KivdEvent {
public:
    KivdtEvent() = default;
    ~KivdtEvent() override = default;

    void setValues(uint16_t reason) { reason_ = reason; }
    uint16_t getReason() const { return reason_; }

private:
    uint16_t reason_ = 0;
};

// Root of each side's listeners; they add their per-file callbacks behind these.
class KivdtEventListener : public ::_kiv::driver::KivdEventListener {
public:
    ~KivdtEventListener() override = default;

    virtual void onBegin(KivdtEvent& event) = 0;
    virtual void onListed(KivdtEvent& event) = 0;
    virtual void onCompleted(KivdtEvent& event) = 0;
    virtual void onFailed(KivdtEvent& event) = 0;
};

}  // namespace _kiv::driver::transfer
