#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace luzo::io {

class LuzoDirectoryHandle;

// A file's attributes as typed fields and as the packed file attribute record, the big-endian
// form in which they travel between the two halves of an operation.
class LuzoFileAttributes {
public:
    static constexpr const char* CLAZZ = "luzo::io::LuzoFileAttributes";

    static constexpr uint8_t TYPE_NONE = 0;
    static constexpr uint8_t TYPE_STAT = 1;
    static constexpr uint8_t TYPE_LSTAT = 2;
    static constexpr uint8_t TYPE_WIN = 5;
    static constexpr uint8_t TYPE_OTHER = 255;

    static constexpr uint32_t FLAG_MODE = 0x80000000u;
    static constexpr uint32_t FLAG_UID = 0x40000000u;
    static constexpr uint32_t FLAG_GID = 0x20000000u;
    static constexpr uint32_t FLAG_MTIME = 0x10000000u;
    static constexpr uint32_t FLAG_ATIME = 0x08000000u;
    static constexpr uint32_t FLAG_CTIME = 0x04000000u;
    static constexpr uint32_t FLAG_WIN_ATTRIBUTES = 0x01000000u;
    static constexpr uint32_t FLAG_SIZE = 0x00800000u;
    static constexpr uint32_t FLAG_DEVICE = 0x00400000u;
    static constexpr uint32_t FLAG_OWNER_NAME = 0x00080000u;
    static constexpr uint32_t FLAG_GROUP_NAME = 0x00040000u;
    static constexpr uint32_t FLAG_MODE_READ = 0x00008000u;
    static constexpr uint32_t FLAG_MODE_WRITE = 0x00004000u;
    static constexpr uint32_t FLAG_MODE_EXEC = 0x00002000u;
    static constexpr uint32_t FLAG_MODE_EXECNISE = 0x00001000u;
    static constexpr uint32_t FLAGS_OF_STAT = 0xFC000000u;

    static constexpr uint8_t RECORD_REVISION = 1;
    static constexpr size_t RECORD_FIXED_LENGTH = 56;
    static constexpr size_t RECORD_MAX_LENGTH = 65535;

    LuzoFileAttributes() = default;
    LuzoFileAttributes(uint8_t type, const void* record, size_t length);
    LuzoFileAttributes(const LuzoFileAttributes&) = delete;
    LuzoFileAttributes& operator=(const LuzoFileAttributes&) = delete;
    // Moved, the record keeps its bytes and what was read from them; the other one is left empty.
    LuzoFileAttributes(LuzoFileAttributes&& other) noexcept;
    LuzoFileAttributes& operator=(LuzoFileAttributes&& other) noexcept;
    virtual ~LuzoFileAttributes();

    // What reading a record gives, with each name as its place in the record: enough to take the
    // same bytes again elsewhere without reading them anew.
    struct Fields {
        uint8_t type = TYPE_NONE;
        uint32_t flags = 0;
        uint16_t mode = 0;
        uint32_t uid = 0;
        uint32_t gid = 0;
        int64_t mtime = 0;
        int64_t atime = 0;
        int64_t ctime = 0;
        uint64_t reservedTime = 0;
        uint32_t winAttributes = 0;
        uint64_t size = 0;
        uint32_t device = 0;
        uint16_t ownerNameOffset = 0;
        uint16_t ownerNameLength = 0;
        uint16_t groupNameOffset = 0;
        uint16_t groupNameLength = 0;
        uint64_t recordLength = 0;
    };

    static LuzoFileAttributes* createInstance(uint8_t type, const void* record, size_t length);
    static LuzoFileAttributes* createByLoadAttributes(uint32_t flags, uint16_t mode, uint32_t uid, uint32_t gid,
                                                      const struct timespec* atime, const struct timespec* mtime,
                                                      const struct timespec* ctime, uint64_t reservedTime,
                                                      uint32_t winAttributes, bool isLink, const char* ownerName,
                                                      uint16_t ownerNameLength, const char* groupName,
                                                      uint16_t groupNameLength);
    static LuzoFileAttributes* createByLoadStat(const std::string& path, uint32_t request);
    static LuzoFileAttributes* createByLoadLstat(const std::string& path, uint32_t request);

    void load(uint8_t type, const void* record, size_t length);
    // As load, for bytes whose fields getFields gave: they are copied, not read again. Bytes of
    // another length than the fields' are read as load reads them.
    void load(const void* record, size_t length, const Fields& fields);
    // The fields as reading the record gives them; false without a record, or when the fields
    // were changed since the record was read or packed (fields are then of no use).
    bool getFields(Fields& fields) const;
    void loadAttributes(uint32_t flags, uint16_t mode, uint32_t uid, uint32_t gid, const struct timespec* atime,
                        const struct timespec* mtime, const struct timespec* ctime, uint64_t reservedTime,
                        uint32_t winAttributes, bool isLink, const char* ownerName, uint16_t ownerNameLength,
                        const char* groupName, uint16_t groupNameLength);
    void loadMode(uint16_t mode, bool isLink);
    void loadAsStat(const std::string& path, uint32_t request);
    void loadAsLstat(const std::string& path, uint32_t request);
    // As loadAsStat (loadAsLstat for a link) from a status already read.
    void loadFromStatus(const struct stat& status, uint32_t request);

    // Applying to a file. What the file already has is not written again; owner and group go
    // before the mode, whose set-id bits a new owner would clear.
    void save(const std::string& path);
    void save(const std::string& path, bool& changed);
    // The same with the file's status as the caller has just read it (by lstat for a link, else
    // either look): the changes still go through the path, but the status is not read again.
    void save(const std::string& path, bool& changed, const struct stat& status);
    // The same on the file open on descriptor (nothing is looked up by name); path names it in
    // log lines.
    void save(int descriptor, const std::string& path, bool& changed);
    // The same with the descriptor's status as the caller has just read it: it is not read again.
    void save(int descriptor, const std::string& path, bool& changed, const struct stat& status);
    // The same on the entry name of directory, a link there never followed: its own owner and
    // times for a record of the link kind, and a record of the followed kind refused for a link
    // (ELOOP) as a failed call is. status, when given, is the entry's as just read by lstat.
    void saveAt(const LuzoDirectoryHandle& directory, const std::string& name, const std::string& path, bool& changed,
                const struct stat* status = nullptr);
    void setModificationMode(uint8_t mode) { modificationMode_ = mode; }
    uint8_t getModificationMode() const { return modificationMode_; }
    // The errno of the refusal the last save raised (modification modes 1 and 2), 0 when it raised
    // none: the exception of its kind does not carry it.
    int getRaisedErrno() const { return raisedErrno_; }
    // For a run without the privilege to give owners: an owner or group the process may not give
    // is left as the file has it, and its refusal is noted instead of failing the save, as the
    // owner is then not the run's to keep.
    void setOwnersWithinReach(bool withinReach) { ownersWithinReach_ = withinReach; }
    // Whether the last save so left an owner or group it was given.
    bool wasOwnerLeft() const { return ownerLeft_; }
    // The owner and group within reach of such a save on a file of this status, given the wanted
    // ones: an owner other than the file's stays the file's, and so does a group the process is
    // not in or may not give (the file is another user's). True when one was so left.
    static bool keepOutOfReachOwners(const struct stat& status, bool withUid, bool withGid, uint32_t& uid,
                                     uint32_t& gid);
    bool canSave() const { return true; }
    bool shouldConvert() const { return false; }
    void convert() {}

    uint8_t getType() const { return type_; }
    uint64_t getLength() const { return recordLength_; }
    const uint8_t* getBufferPtr() const { return record_.get(); }
    bool hasAttribute(uint32_t mask) const { return (flags_ & mask) == mask; }
    uint32_t getFlags() const { return flags_; }

    uint16_t getMode() const;
    uint32_t getUID() const;
    uint32_t getGID() const;
    int64_t getATime(struct timespec* time) const;
    int64_t getMTime(struct timespec* time) const;
    int64_t getCTime(struct timespec* time) const;
    uint32_t getWinAttributes() const { return winAttributes_; }
    uint64_t getSize() const { return size_; }
    uint64_t getReservedTime() const { return reservedTime_; }
    const char* getOwnerNamePtr() const { return ownerName_; }
    uint16_t getOwnerNameLength() const { return ownerNameLength_; }
    const char* getGroupNamePtr() const { return groupName_; }
    uint16_t getGroupNameLength() const { return groupNameLength_; }
    uint32_t getDeviceMajorMinorNumbers() const { return device_; }
    bool isReadOnly() const;
    bool empty() const { return type_ == TYPE_NONE || recordLength_ == 0 || !record_; }

    std::string getDescription() const;
    static std::string toModeString(uint16_t mode, bool withSpecial);

    void replaceByUID(uint32_t uid);
    void replaceByGID(uint32_t gid);
    void replaceByOwnerName(const char* name, uint16_t length);
    void replaceByGroupName(const char* name, uint16_t length);
    void replaceMode(uint16_t mode);
    void setExecniseBaseMode(uint16_t mode);
    void setWinAttributes(uint32_t bits);

    // The 32-bit device number of the record keeps the major number in its top 8 bits and the minor
    // number in its low 24 bits, the layout of the peers' own st_rdev. Only majors below 256 and
    // minors below 2^24 survive; larger parts are cut to those widths.
    static uint32_t toDeviceNumber32(dev_t device);
    static dev_t fromDeviceNumber32(uint32_t device);

private:
    void _pack();
    void _unpack(const uint8_t* record, size_t length);
    void _load(uint8_t type, const void* record, size_t length);
    // The record becomes a copy of length bytes at record, every field cleared.
    void _keepCopy(const void* record, size_t length);
    void _loadStat(const std::string& path, uint32_t request, bool followLinks);
    void _loadStat(const struct stat& status, uint8_t type, uint32_t request);
    void _loadAttributes(uint32_t flags, uint16_t mode, uint32_t uid, uint32_t gid, const struct timespec* atime,
                         const struct timespec* mtime, const struct timespec* ctime, uint64_t reservedTime,
                         uint32_t winAttributes, bool isLink, const char* ownerName, uint16_t ownerNameLength,
                         const char* groupName, uint16_t groupNameLength);
    void _loadXStatUsername(uid_t uid);
    void _loadXStatGroupname(gid_t gid);
    void _setOwnerName(const char* name, uint16_t length);
    void _setGroupName(const char* name, uint16_t length);
    void _clearOwnerName();
    void _clearGroupName();
    void _clearFlags(uint32_t mask) { flags_ &= ~mask; }
    void _reset();
    void _destruct();
    void _takeFrom(LuzoFileAttributes& other) noexcept;
    void _requireRecord() const;

    // Applying (the POSIX and the link paths).
    struct SaveState;
    void _save(const std::string& path, bool& changed, int descriptor, const struct stat* known = nullptr);
    void _save(const std::string& path, bool& changed, SaveState& state, const struct stat* known);
    // The status the calls start from: known, or read; false when it cannot be read.
    static bool _statForSave(const std::string& path, SaveState& state, const struct stat* known, bool link);
    void _saveAsStatPosix(const std::string& path, bool& changed, SaveState& state);
    void _saveAsStatPosixChmod(const std::string& path, bool& changed, SaveState& state);
    void _saveAsStatPosixChown(const std::string& path, SaveState& state, bool link);
    void _saveAsStatPosixUtime(const std::string& path, SaveState& state, bool link);
    uint32_t _saveAsStatPosixResolveUidByName(uint32_t uid) const;
    uint32_t _saveAsStatPosixResolveGidByName(uint32_t gid) const;
    void _saveAsLstat(const std::string& path, SaveState& state);
    void _handleErrorOnSave(int error, const char* call, const std::string& path, SaveState& state) const;
    void _raiseOnSave(int error, const std::string& call, int32_t line) const;

    uint8_t type_ = TYPE_NONE;
    uint32_t flags_ = 0;
    uint16_t mode_ = 0;
    uint32_t uid_ = 0;
    uint32_t gid_ = 0;
    int64_t mtime_ = 0;
    int64_t atime_ = 0;
    int64_t ctime_ = 0;
    uint64_t reservedTime_ = 0;
    uint32_t winAttributes_ = 0;
    uint64_t size_ = 0;
    const char* ownerName_ = nullptr;
    uint16_t ownerNameLength_ = 0;
    const char* groupName_ = nullptr;
    uint16_t groupNameLength_ = 0;
    uint32_t device_ = 0;
    bool hasBaseMode_ = false;
    uint16_t baseMode_ = 0;
    uint8_t modificationMode_ = 0;
    mutable int raisedErrno_ = 0;
    bool ownersWithinReach_ = false;
    bool ownerLeft_ = false;
    uint64_t recordLength_ = 0;
    // The fields are what the record reads: set where it is read or packed, cleared by an edit.
    bool asRecord_ = false;
    std::unique_ptr<uint8_t[]> record_;
    std::unique_ptr<char[]> ownerNameCopy_;
    std::unique_ptr<char[]> groupNameCopy_;
};

}  // namespace luzo::io
