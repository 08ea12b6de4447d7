#include "foundation/io/luzo_file_attributes.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <unistd.h>
#include <utime.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "foundation/cutil/luzo_user.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_date_time.h"
#include "foundation/rt/text.h"

namespace luzo::io {

namespace {

using ::luzo::_rt::LuzoIllegalArgumentException;
using ::luzo::_rt::LuzoIllegalStateException;
using ::luzo::_rt::LuzoNullPointerException;
using ::luzo::_rt::LuzoStdException;

void putU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void putU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
    }
}

void putU64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        p[i] = static_cast<uint8_t>(v >> (56 - 8 * i));
    }
}

uint16_t getU16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

uint32_t getU32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v = (v << 8) | p[i];
    }
    return v;
}

uint64_t getU64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) {
        v = (v << 8) | p[i];
    }
    return v;
}

std::string nameText(const char* name, uint16_t length) {
    return name == nullptr ? std::string() : std::string(name, length);
}

}  // namespace

LuzoFileAttributes::LuzoFileAttributes(uint8_t type, const void* record, size_t length) { load(type, record, length); }

LuzoFileAttributes::LuzoFileAttributes(LuzoFileAttributes&& other) noexcept { _takeFrom(other); }

LuzoFileAttributes& LuzoFileAttributes::operator=(LuzoFileAttributes&& other) noexcept {
    if (this != &other) {
        _destruct();
        _takeFrom(other);
    }
    return *this;
}

LuzoFileAttributes::~LuzoFileAttributes() { _destruct(); }

void LuzoFileAttributes::_takeFrom(LuzoFileAttributes& other) noexcept {
    // The names point into the record or into their own copies: both move with their blocks.
    type_ = other.type_;
    flags_ = other.flags_;
    mode_ = other.mode_;
    uid_ = other.uid_;
    gid_ = other.gid_;
    mtime_ = other.mtime_;
    atime_ = other.atime_;
    ctime_ = other.ctime_;
    reservedTime_ = other.reservedTime_;
    winAttributes_ = other.winAttributes_;
    size_ = other.size_;
    ownerName_ = other.ownerName_;
    ownerNameLength_ = other.ownerNameLength_;
    groupName_ = other.groupName_;
    groupNameLength_ = other.groupNameLength_;
    device_ = other.device_;
    hasBaseMode_ = other.hasBaseMode_;
    baseMode_ = other.baseMode_;
    modificationMode_ = other.modificationMode_;
    ownersWithinReach_ = other.ownersWithinReach_;
    ownerLeft_ = other.ownerLeft_;
    recordLength_ = other.recordLength_;
    asRecord_ = other.asRecord_;
    record_ = std::move(other.record_);
    ownerNameCopy_ = std::move(other.ownerNameCopy_);
    groupNameCopy_ = std::move(other.groupNameCopy_);
    // Left empty: no record, no flags, no names (the blocks went along).
    other.type_ = TYPE_NONE;
    other.flags_ = 0;
    other.ownerName_ = nullptr;
    other.ownerNameLength_ = 0;
    other.groupName_ = nullptr;
    other.groupNameLength_ = 0;
    other.recordLength_ = 0;
    other.asRecord_ = false;
    other.hasBaseMode_ = false;
    other.modificationMode_ = 0;
    other.ownersWithinReach_ = false;
    other.ownerLeft_ = false;
}

LuzoFileAttributes* LuzoFileAttributes::createInstance(uint8_t type, const void* record, size_t length) {
    std::unique_ptr<LuzoFileAttributes> object(new (std::nothrow) LuzoFileAttributes());
    if (!object) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    object->load(type, record, length);
    return object.release();
}

LuzoFileAttributes* LuzoFileAttributes::createByLoadAttributes(
    uint32_t flags, uint16_t mode, uint32_t uid, uint32_t gid, const struct timespec* atime,
    const struct timespec* mtime, const struct timespec* ctime, uint64_t reservedTime, uint32_t winAttributes,
    bool isLink, const char* ownerName, uint16_t ownerNameLength, const char* groupName, uint16_t groupNameLength) {
    std::unique_ptr<LuzoFileAttributes> object(new (std::nothrow) LuzoFileAttributes());
    if (!object) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    object->loadAttributes(flags, mode, uid, gid, atime, mtime, ctime, reservedTime, winAttributes, isLink,
                           ownerName, ownerNameLength, groupName, groupNameLength);
    return object.release();
}

LuzoFileAttributes* LuzoFileAttributes::createByLoadStat(const std::string& path, uint32_t request) {
    std::unique_ptr<LuzoFileAttributes> object(new (std::nothrow) LuzoFileAttributes());
    if (!object) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    object->loadAsStat(path, request);
    return object.release();
}

LuzoFileAttributes* LuzoFileAttributes::createByLoadLstat(const std::string& path, uint32_t request) {
    std::unique_ptr<LuzoFileAttributes> object(new (std::nothrow) LuzoFileAttributes());
    if (!object) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    object->loadAsLstat(path, request);
    return object.release();
}

void LuzoFileAttributes::load(uint8_t type, const void* record, size_t length) {
    _load(type, record, length);
    modificationMode_ = 0;
    hasBaseMode_ = false;
    baseMode_ = 0;
}

void LuzoFileAttributes::load(const void* record, size_t length, const Fields& fields) {
    const auto fits = [length](uint16_t offset, uint16_t nameLength) {
        return nameLength == 0 || (offset >= RECORD_FIXED_LENGTH + 2 && offset + size_t {nameLength} <= length);
    };
    if (record == nullptr || length != fields.recordLength || length < RECORD_FIXED_LENGTH ||
        !fits(fields.ownerNameOffset, fields.ownerNameLength) || !fits(fields.groupNameOffset, fields.groupNameLength)) {
        load(fields.type, record, length);
        return;
    }
    _keepCopy(record, length);
    type_ = fields.type;
    flags_ = fields.flags;
    mode_ = fields.mode;
    uid_ = fields.uid;
    gid_ = fields.gid;
    mtime_ = fields.mtime;
    atime_ = fields.atime;
    ctime_ = fields.ctime;
    reservedTime_ = fields.reservedTime;
    winAttributes_ = fields.winAttributes;
    size_ = fields.size;
    device_ = fields.device;
    const char* const text = reinterpret_cast<const char*>(record_.get());
    if (fields.ownerNameLength != 0) {
        ownerName_ = text + fields.ownerNameOffset;
        ownerNameLength_ = fields.ownerNameLength;
    }
    if (fields.groupNameLength != 0) {
        groupName_ = text + fields.groupNameOffset;
        groupNameLength_ = fields.groupNameLength;
    }
    asRecord_ = true;
    modificationMode_ = 0;
    hasBaseMode_ = false;
    baseMode_ = 0;
}

bool LuzoFileAttributes::getFields(Fields& fields) const {
    if (!record_ || !asRecord_ || (type_ != TYPE_STAT && type_ != TYPE_LSTAT && type_ != TYPE_OTHER)) {
        return false;
    }
    // A name read from the record points into it; a packed one lies where packing put it.
    const uint8_t* const begin = record_.get();
    size_t packedAt = RECORD_FIXED_LENGTH + (hasAttribute(FLAG_SIZE) ? 8 : 0);
    const auto placeOf = [&](const char* name, uint16_t length, uint16_t& offset) -> bool {
        const auto* at = reinterpret_cast<const uint8_t*>(name);
        size_t place = packedAt + 2;
        if (at >= begin && at < begin + recordLength_) {
            place = static_cast<size_t>(at - begin);
        }
        if (place + length > recordLength_) {
            return false;
        }
        offset = static_cast<uint16_t>(place);
        packedAt = place + length;
        return true;
    };
    fields.type = type_;
    fields.flags = flags_;
    fields.mode = mode_;
    fields.uid = uid_;
    fields.gid = gid_;
    fields.mtime = mtime_;
    fields.atime = atime_;
    fields.ctime = ctime_;
    fields.reservedTime = reservedTime_;
    fields.winAttributes = winAttributes_;
    fields.size = hasAttribute(FLAG_SIZE) ? size_ : 0;
    fields.device = hasAttribute(FLAG_DEVICE) ? device_ : 0;
    if (hasAttribute(FLAG_OWNER_NAME)) {
        if (ownerName_ == nullptr || ownerNameLength_ == 0 ||
            !placeOf(ownerName_, ownerNameLength_, fields.ownerNameOffset)) {
            return false;
        }
        fields.ownerNameLength = ownerNameLength_;
    }
    if (hasAttribute(FLAG_GROUP_NAME)) {
        if (groupName_ == nullptr || groupNameLength_ == 0 ||
            !placeOf(groupName_, groupNameLength_, fields.groupNameOffset)) {
            return false;
        }
        fields.groupNameLength = groupNameLength_;
    }
    fields.recordLength = recordLength_;
    return true;
}

void LuzoFileAttributes::_keepCopy(const void* record, size_t length) {
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[length]);
    if (!copy) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    std::memcpy(copy.get(), record, length);
    _destruct();
    _reset();
    record_ = std::move(copy);
    recordLength_ = length;
}

void LuzoFileAttributes::_load(uint8_t type, const void* record, size_t length) {
    (void)type;  // the record's own type byte decides
    if (record == nullptr) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "File attribute buffer is null.");
    }
    if (length < RECORD_FIXED_LENGTH) {
        throw LuzoIOException(CLAZZ, __LINE__, "Unexpected length of attribute.");
    }
    _keepCopy(record, length);
    _unpack(record_.get(), length);
}

void LuzoFileAttributes::_unpack(const uint8_t* p, size_t length) {
    if (p[0] != RECORD_REVISION) {
        throw LuzoIOException(CLAZZ, __LINE__, "Unexpected revision of attribute.");
    }
    if (p[1] != TYPE_STAT && p[1] != TYPE_LSTAT && p[1] != TYPE_OTHER) {
        throw LuzoIOException(CLAZZ, __LINE__, "Unexpected type of attribute.");
    }
    type_ = p[1];
    if (getU16(p + 2) < RECORD_FIXED_LENGTH) {
        throw LuzoIOException(CLAZZ, __LINE__, "Unexpected length of attribute.");
    }
    flags_ = getU32(p + 4);
    mode_ = static_cast<uint16_t>(getU32(p + 8) & 0xFFFFu);
    uid_ = getU32(p + 12);
    gid_ = getU32(p + 16);
    mtime_ = static_cast<int64_t>(getU64(p + 20));
    atime_ = static_cast<int64_t>(getU64(p + 28));
    ctime_ = static_cast<int64_t>(getU64(p + 36));
    reservedTime_ = getU64(p + 44);
    winAttributes_ = getU32(p + 52);

    size_t offset = RECORD_FIXED_LENGTH;
    auto remaining = [&]() { return length - offset; };
    // A name flag without a name (record ends early, or a zero length) is dropped, so the record
    // stays consistent and can be packed again.
    auto readName = [&](uint32_t flag, const char*& name, uint16_t& nameLength) -> bool {
        if (remaining() == 0) {
            _clearFlags(flag);
            return false;
        }
        if (remaining() < 2) {
            throw LuzoIOException(CLAZZ, __LINE__, "Unexpected length of attribute for size field.");
        }
        const uint16_t n = getU16(p + offset);
        if (remaining() - 2 < n) {
            throw LuzoIOException(CLAZZ, __LINE__, "Unexpected length of attribute for size field.");
        }
        offset += 2;
        if (n == 0) {
            _clearFlags(flag);
        } else {
            name = reinterpret_cast<const char*>(p + offset);
            nameLength = n;
            offset += n;
        }
        return true;
    };

    bool more = true;
    if (hasAttribute(FLAG_SIZE)) {
        if (remaining() < 8) {
            throw LuzoIOException(CLAZZ, __LINE__, "Unexpected length of attribute for size field.");
        }
        size_ = getU64(p + offset);
        offset += 8;
        more = remaining() > 0;
    }
    if (hasAttribute(FLAG_OWNER_NAME)) {
        if (!more) {
            _clearFlags(FLAG_OWNER_NAME);
        } else {
            readName(FLAG_OWNER_NAME, ownerName_, ownerNameLength_);
            more = remaining() > 0;
        }
    }
    if (hasAttribute(FLAG_GROUP_NAME)) {
        if (!more) {
            _clearFlags(FLAG_GROUP_NAME);
        } else {
            readName(FLAG_GROUP_NAME, groupName_, groupNameLength_);
            more = remaining() > 0;
        }
    }
    if (more && hasAttribute(FLAG_DEVICE)) {
        if (remaining() < 8) {
            throw LuzoIOException(CLAZZ, __LINE__, "Unexpected length of attribute for dev field.");
        }
        device_ = getU32(p + offset + 4);
        offset += 8;
    }
    asRecord_ = true;
}

void LuzoFileAttributes::loadAttributes(uint32_t flags, uint16_t mode, uint32_t uid, uint32_t gid,
                                        const struct timespec* atime, const struct timespec* mtime,
                                        const struct timespec* ctime, uint64_t reservedTime, uint32_t winAttributes,
                                        bool isLink, const char* ownerName, uint16_t ownerNameLength,
                                        const char* groupName, uint16_t groupNameLength) {
    _loadAttributes(flags, mode, uid, gid, atime, mtime, ctime, reservedTime, winAttributes, isLink, ownerName,
                    ownerNameLength, groupName, groupNameLength);
}

void LuzoFileAttributes::_loadAttributes(uint32_t flags, uint16_t mode, uint32_t uid, uint32_t gid,
                                         const struct timespec* atime, const struct timespec* mtime,
                                         const struct timespec* ctime, uint64_t reservedTime,
                                         uint32_t winAttributes, bool isLink, const char* ownerName,
                                         uint16_t ownerNameLength, const char* groupName, uint16_t groupNameLength) {
    if (((flags & FLAG_ATIME) && atime == nullptr) || ((flags & FLAG_MTIME) && mtime == nullptr) ||
        ((flags & FLAG_CTIME) && ctime == nullptr) ||
        ((flags & FLAG_OWNER_NAME) && (ownerName == nullptr || ownerNameLength == 0)) ||
        ((flags & FLAG_GROUP_NAME) && (groupName == nullptr || groupNameLength == 0))) {
        throw LuzoNullPointerException(CLAZZ, __LINE__);
    }
    _destruct();
    _reset();
    type_ = isLink ? TYPE_LSTAT : TYPE_STAT;
    flags_ = flags;
    mode_ = mode;
    uid_ = uid;
    gid_ = gid;
    atime_ = atime ? static_cast<int64_t>(atime->tv_sec) : 0;
    mtime_ = mtime ? static_cast<int64_t>(mtime->tv_sec) : 0;
    ctime_ = ctime ? static_cast<int64_t>(ctime->tv_sec) : 0;
    reservedTime_ = reservedTime;
    winAttributes_ = winAttributes;
    if (ownerName != nullptr && ownerNameLength != 0) {
        _setOwnerName(ownerName, ownerNameLength);
    }
    if (groupName != nullptr && groupNameLength != 0) {
        _setGroupName(groupName, groupNameLength);
    }
    _pack();
}

void LuzoFileAttributes::loadMode(uint16_t mode, bool isLink) {
    _destruct();
    _reset();
    type_ = isLink ? TYPE_LSTAT : TYPE_STAT;
    flags_ = FLAG_MODE;
    mode_ = mode;
    _pack();
}

void LuzoFileAttributes::loadAsStat(const std::string& path, uint32_t request) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "load_stat %s ...", path.c_str());
    _loadStat(path, request, true);
}

void LuzoFileAttributes::loadAsLstat(const std::string& path, uint32_t request) { _loadStat(path, request, false); }

void LuzoFileAttributes::loadFromStatus(const struct stat& status, uint32_t request) {
    _loadStat(status, S_ISLNK(status.st_mode) ? TYPE_LSTAT : TYPE_STAT, request);
}

void LuzoFileAttributes::_loadStat(const std::string& path, uint32_t request, bool followLinks) {
    struct stat status {};
    if (followLinks) {
        if (::luzo::_std::tstat(path.c_str(), &status) != 0) {
            if (errno == EACCES) {
                throw ::luzo::_rt::LuzoSecurityException(CLAZZ, __LINE__,
                                                         "Taking information of a file by stat was failed.");
            }
            throw LuzoFileNotFoundException(CLAZZ, __LINE__, "Taking information of a file by stat was failed.");
        }
    } else if (::luzo::_std::tlstat(path.c_str(), &status) != 0) {
        throw LuzoFileNotFoundException(CLAZZ, __LINE__, "Taking information of a file by lstat was failed.");
    }
    _loadStat(status, followLinks ? TYPE_STAT : TYPE_LSTAT, request);
}

void LuzoFileAttributes::_loadStat(const struct stat& status, uint8_t type, uint32_t request) {
    _destruct();
    _reset();
    type_ = type;
    mode_ = static_cast<uint16_t>(status.st_mode);
    uid_ = status.st_uid;
    gid_ = status.st_gid;
    mtime_ = status.st_mtim.tv_sec;
    atime_ = status.st_atim.tv_sec;
    ctime_ = status.st_ctim.tv_sec;
    flags_ = FLAGS_OF_STAT;
    if (request & FLAG_SIZE) {
        size_ = static_cast<uint64_t>(status.st_size);
        flags_ |= FLAG_SIZE;
    }
    if ((request & FLAG_OWNER_NAME) && hasAttribute(FLAG_UID) && uid_ != 0) {
        _loadXStatUsername(uid_);
    }
    if ((request & FLAG_GROUP_NAME) && hasAttribute(FLAG_GID) && gid_ != 0) {
        _loadXStatGroupname(gid_);
    }
    if (request & FLAG_DEVICE) {
        device_ = toDeviceNumber32(status.st_rdev);
        flags_ |= FLAG_DEVICE;
    }
    _pack();
}

void LuzoFileAttributes::_loadXStatUsername(uid_t uid) {
    size_t size = 0;
    if (Luzo_uprof_get_username(uid, nullptr, &size) != 1 || size == 0) {
        return;
    }
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]());
    if (!buffer) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    size_t capacity = size;
    if (Luzo_uprof_get_username(uid, buffer.get(), &capacity) != 0) {
        return;
    }
    const size_t length = ::strnlen(buffer.get(), size);
    if (length == 0 || length > RECORD_MAX_LENGTH) {
        return;
    }
    ownerNameCopy_ = std::move(buffer);
    ownerName_ = ownerNameCopy_.get();
    ownerNameLength_ = static_cast<uint16_t>(length);
    flags_ |= FLAG_OWNER_NAME;
}

void LuzoFileAttributes::_loadXStatGroupname(gid_t gid) {
    size_t size = 0;
    if (Luzo_uprof_get_groupname(gid, nullptr, &size) != 1 || size == 0) {
        return;
    }
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]());
    if (!buffer) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    size_t capacity = size;
    if (Luzo_uprof_get_groupname(gid, buffer.get(), &capacity) != 0) {
        return;
    }
    const size_t length = ::strnlen(buffer.get(), size);
    if (length == 0 || length > RECORD_MAX_LENGTH) {
        return;
    }
    groupNameCopy_ = std::move(buffer);
    groupName_ = groupNameCopy_.get();
    groupNameLength_ = static_cast<uint16_t>(length);
    flags_ |= FLAG_GROUP_NAME;
}

void LuzoFileAttributes::_pack() {
    const bool withOwner = hasAttribute(FLAG_OWNER_NAME);
    const bool withGroup = hasAttribute(FLAG_GROUP_NAME);
    if ((withOwner && (ownerName_ == nullptr || ownerNameLength_ == 0)) ||
        (withGroup && (groupName_ == nullptr || groupNameLength_ == 0))) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    size_t length = RECORD_FIXED_LENGTH;
    if (hasAttribute(FLAG_SIZE)) {
        length += 8;
    }
    if (withOwner) {
        length += 2 + ownerNameLength_;
    }
    if (withGroup) {
        length += 2 + groupNameLength_;
    }
    if (hasAttribute(FLAG_DEVICE)) {
        length += 8;
    }
    // The record's 16-bit length field cannot describe anything longer.
    if (length > RECORD_MAX_LENGTH) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "The owner and group names are too long for a record.");
    }
    std::unique_ptr<uint8_t[]> record(new (std::nothrow) uint8_t[length]());
    if (!record) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    uint8_t* p = record.get();
    p[0] = RECORD_REVISION;
    p[1] = type_;
    putU16(p + 2, static_cast<uint16_t>(length));
    putU32(p + 4, flags_);
    putU32(p + 8, mode_);
    putU32(p + 12, uid_);
    putU32(p + 16, gid_);
    putU64(p + 20, static_cast<uint64_t>(mtime_));
    putU64(p + 28, static_cast<uint64_t>(atime_));
    putU64(p + 36, static_cast<uint64_t>(ctime_));
    putU64(p + 44, reservedTime_);
    putU32(p + 52, winAttributes_);
    size_t offset = RECORD_FIXED_LENGTH;
    if (hasAttribute(FLAG_SIZE)) {
        putU64(p + offset, size_);
        offset += 8;
    }
    if (withOwner) {
        putU16(p + offset, ownerNameLength_);
        std::memcpy(p + offset + 2, ownerName_, ownerNameLength_);
        offset += 2 + ownerNameLength_;
    }
    if (withGroup) {
        putU16(p + offset, groupNameLength_);
        std::memcpy(p + offset + 2, groupName_, groupNameLength_);
        offset += 2 + groupNameLength_;
    }
    if (hasAttribute(FLAG_DEVICE)) {
        putU32(p + offset + 4, device_);
    }
    record_ = std::move(record);
    recordLength_ = length;
    asRecord_ = true;
}

uint32_t LuzoFileAttributes::toDeviceNumber32(dev_t device) {
    const uint32_t majorPart = static_cast<uint32_t>(major(device)) & 0xFFu;
    const uint32_t minorPart = static_cast<uint32_t>(minor(device)) & 0xFFFFFFu;
    return (majorPart << 24) | minorPart;
}

dev_t LuzoFileAttributes::fromDeviceNumber32(uint32_t device) { return makedev(device >> 24, device & 0xFFFFFFu); }

void LuzoFileAttributes::_requireRecord() const {
    if (!record_) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__, "A buffer where the information should be saved is null.");
    }
}

uint16_t LuzoFileAttributes::getMode() const {
    _requireRecord();
    return mode_;
}

uint32_t LuzoFileAttributes::getUID() const {
    _requireRecord();
    return uid_;
}

uint32_t LuzoFileAttributes::getGID() const {
    _requireRecord();
    return gid_;
}

int64_t LuzoFileAttributes::getATime(struct timespec* time) const {
    if (time == nullptr) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The input of a timespec is null.");
    }
    _requireRecord();
    time->tv_sec = static_cast<time_t>(atime_);
    time->tv_nsec = 0;
    return atime_;
}

int64_t LuzoFileAttributes::getMTime(struct timespec* time) const {
    if (time == nullptr) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The input of a timespec is null.");
    }
    _requireRecord();
    time->tv_sec = static_cast<time_t>(mtime_);
    time->tv_nsec = 0;
    return mtime_;
}

int64_t LuzoFileAttributes::getCTime(struct timespec* time) const {
    if (time == nullptr) {
        throw LuzoIllegalArgumentException(CLAZZ, __LINE__, "The input of a timespec is null.");
    }
    _requireRecord();
    time->tv_sec = static_cast<time_t>(ctime_);
    time->tv_nsec = 0;
    return ctime_;
}

bool LuzoFileAttributes::isReadOnly() const {
    if (hasAttribute(FLAG_WIN_ATTRIBUTES)) {
        return (winAttributes_ & 1u) != 0;
    }
    if (hasAttribute(FLAG_MODE)) {
        return (mode_ & 0600) == 0400;
    }
    return false;
}

std::string LuzoFileAttributes::toModeString(uint16_t mode, bool withSpecial) {
    std::string text;
    if (withSpecial) {
        text += (mode & 04000) ? 's' : '-';
        text += (mode & 02000) ? 'S' : '-';
        text += (mode & 01000) ? 't' : '-';
    }
    for (int shift = 6; shift >= 0; shift -= 3) {
        text += (mode & (04 << shift)) ? 'r' : '-';
        text += (mode & (02 << shift)) ? 'w' : '-';
        text += (mode & (01 << shift)) ? 'x' : '-';
    }
    return text;
}

std::string LuzoFileAttributes::getDescription() const {
    std::string text = "type(" + std::to_string(type_) + ")";
    auto timeItem = [&](const char* label, int64_t seconds) {
        text += ", ";
        text += label;
        text += "(";
        try {
            text += ::luzo::_rt::LuzoDateTime::toDateTimeString(static_cast<long>(seconds), ' ', true);
            text += ")";
        } catch (const ::luzo::_rt::LuzoException& e) {
            const uint8_t level = LUZOLogGetLevel();
            if (level <= LUZO_LOG_LEVEL_DEBUG) {
                _LUZOLogDebug(CLAZZ, 0, __LINE__, "%s", e.what());
            } else {
                _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", e.getMessage().c_str());
            }
        }
    };
    if (hasAttribute(FLAG_MODE)) {
        text += ", mode(" + toModeString(mode_, true) + ")";
    }
    if (hasAttribute(FLAG_MODE_EXECNISE)) {
        text += ", mode_execnise(specified_base[" + std::string(hasBaseMode_ ? "1" : "0") + " " +
                toModeString(baseMode_, true) + "] " + toModeString(mode_, true) + ")";
    }
    if (hasAttribute(FLAG_UID)) {
        text += ", owner(" + std::to_string(uid_) + ")";
    }
    if (hasAttribute(FLAG_OWNER_NAME)) {
        text += ", owner_name(" + nameText(ownerName_, ownerNameLength_) + ")";
    }
    if (hasAttribute(FLAG_GID)) {
        text += ", group(" + std::to_string(gid_) + ")";
    }
    if (hasAttribute(FLAG_GROUP_NAME)) {
        text += ", group_name(" + nameText(groupName_, groupNameLength_) + ")";
    }
    if (hasAttribute(FLAG_MTIME)) {
        timeItem("mtime", mtime_);
    }
    if (hasAttribute(FLAG_CTIME)) {
        timeItem("ux_ctime", ctime_);
    }
    if (hasAttribute(FLAG_ATIME)) {
        timeItem("atime", atime_);
    }
    if (hasAttribute(FLAG_SIZE)) {
        text += ", fsize(" + std::to_string(size_) + ")";
    }
    return text;
}

void LuzoFileAttributes::replaceByUID(uint32_t uid) {
    asRecord_ = false;
    if (!hasAttribute(FLAG_UID)) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    _clearOwnerName();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "replace_by_uid replaced=%d, by=%d.", static_cast<int>(uid_),
                  static_cast<int>(uid));
    uid_ = uid;
}

void LuzoFileAttributes::replaceByGID(uint32_t gid) {
    asRecord_ = false;
    if (!hasAttribute(FLAG_GID)) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    _clearGroupName();
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "replace_by_gid replaced=%d, by=%d.", static_cast<int>(gid_),
                  static_cast<int>(gid));
    gid_ = gid;
}

void LuzoFileAttributes::replaceByOwnerName(const char* name, uint16_t length) {
    asRecord_ = false;
    if (!hasAttribute(FLAG_UID)) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    const std::string by = nameText(name, length);
    if (hasAttribute(FLAG_OWNER_NAME) && ownerName_ != nullptr) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "replace_by_owner_name replaced=%s, by=%s.",
                      nameText(ownerName_, ownerNameLength_).c_str(), by.c_str());
    } else {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "replace_by_owner_name replaced=null, by=%s.", by.c_str());
    }
    _clearOwnerName();
    if (name != nullptr && length != 0) {
        _setOwnerName(name, length);
    }
}

void LuzoFileAttributes::replaceByGroupName(const char* name, uint16_t length) {
    asRecord_ = false;
    if (!hasAttribute(FLAG_GID)) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    const std::string by = nameText(name, length);
    if (hasAttribute(FLAG_GROUP_NAME) && groupName_ != nullptr) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "replace_by_group_name replaced=%s, by=%s.",
                      nameText(groupName_, groupNameLength_).c_str(), by.c_str());
    } else {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "replace_by_group_name replaced=(null), by=%s.", by.c_str());
    }
    _clearGroupName();
    if (name != nullptr && length != 0) {
        _setGroupName(name, length);
    }
}

void LuzoFileAttributes::replaceMode(uint16_t mode) {
    asRecord_ = false;
    if (!hasAttribute(FLAG_MODE)) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    mode_ = mode;
    flags_ = FLAG_MODE;
}

void LuzoFileAttributes::setExecniseBaseMode(uint16_t mode) {
    if (!hasAttribute(FLAG_MODE_EXECNISE)) {
        throw LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    baseMode_ = mode;
    hasBaseMode_ = true;
}

void LuzoFileAttributes::setWinAttributes(uint32_t bits) {
    asRecord_ = false;
    winAttributes_ = bits;
    flags_ |= FLAG_WIN_ATTRIBUTES;
}

void LuzoFileAttributes::_setOwnerName(const char* name, uint16_t length) {
    std::unique_ptr<char[]> copy(new (std::nothrow) char[length + 1u]());
    if (!copy) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    std::memcpy(copy.get(), name, length);
    ownerNameCopy_ = std::move(copy);
    ownerName_ = ownerNameCopy_.get();
    ownerNameLength_ = length;
    flags_ |= FLAG_OWNER_NAME;
}

void LuzoFileAttributes::_setGroupName(const char* name, uint16_t length) {
    std::unique_ptr<char[]> copy(new (std::nothrow) char[length + 1u]());
    if (!copy) {
        throw LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    std::memcpy(copy.get(), name, length);
    groupNameCopy_ = std::move(copy);
    groupName_ = groupNameCopy_.get();
    groupNameLength_ = length;
    flags_ |= FLAG_GROUP_NAME;
}

void LuzoFileAttributes::_clearOwnerName() {
    ownerNameCopy_.reset();
    ownerName_ = nullptr;
    ownerNameLength_ = 0;
    _clearFlags(FLAG_OWNER_NAME);
}

void LuzoFileAttributes::_clearGroupName() {
    groupNameCopy_.reset();
    groupName_ = nullptr;
    groupNameLength_ = 0;
    _clearFlags(FLAG_GROUP_NAME);
}

void LuzoFileAttributes::_reset() {
    asRecord_ = false;
    type_ = TYPE_NONE;
    flags_ = 0;
    mode_ = 0;
    uid_ = 0;
    gid_ = 0;
    mtime_ = 0;
    atime_ = 0;
    ctime_ = 0;
    reservedTime_ = 0;
    winAttributes_ = 0;
    size_ = 0;
    ownerName_ = nullptr;
    ownerNameLength_ = 0;
    groupName_ = nullptr;
    groupNameLength_ = 0;
    device_ = 0;
}

void LuzoFileAttributes::_destruct() {
    record_.reset();
    recordLength_ = 0;
    ownerNameCopy_.reset();
    groupNameCopy_.reset();
    ownerName_ = nullptr;
    groupName_ = nullptr;
}

}  // namespace luzo::io
