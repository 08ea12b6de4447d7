/*
 * Checks how LuzoFileAttributes builds, reads, edits and describes its binary file-status record.
 * Input comes from real files in a temporary directory, from stat structures filled by hand, and
 * from byte vectors put together by makeRecord and nameField. The record has a 56-byte fixed part
 * with big-endian numbers, after which size, owner name, group name and device follow in that
 * order where the flags announce them. Several tests write a record with one object and read it
 * back through a second, so both directions must agree on the offsets. The last tests cover the
 * hand-over of already read Fields along with the bytes, comparing whole objects through
 * everything().
 */
#include "foundation/io/luzo_file_attributes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "foundation/io/io_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "testing/capture_output.h"
#include "testing/foundation/io/io_test_support.h"
#include "testing/temp_dir.h"

using luzo::io::LuzoFileAttributes;
using kiv_io_testing::bigEndian;

namespace {

using A = LuzoFileAttributes;

// A record built field by field, the way a peer would send it.
std::vector<uint8_t> makeRecord(uint8_t type, uint32_t flags, const std::vector<uint8_t>& optional) {
    // The fixed part starts as zeros, so the fields not set below read as 0. The length field
    // counts the optional bytes passed in here. A test that appends more bytes afterwards has to
    // patch r[3] itself, and patching that one byte is enough while the whole record stays below
    // 256 bytes.
    std::vector<uint8_t> r(56, 0);
    r[0] = 1;
    r[1] = type;
    const size_t length = 56 + optional.size();
    r[2] = static_cast<uint8_t>(length >> 8);
    r[3] = static_cast<uint8_t>(length);
    // The highest byte goes first: flags 0xFC800000 become FC 80 00 00 at offsets 4 to 7.
    for (int i = 0; i < 4; ++i) r[4 + i] = static_cast<uint8_t>(flags >> (24 - 8 * i));
    r[10] = 0x81;  // mode 0100644
    r[11] = 0xA4;
    r[15] = 7;     // uid 7
    r[19] = 9;     // gid 9
    r[27] = 100;   // mtime 100
    r.insert(r.end(), optional.begin(), optional.end());
    return r;
}

// A name is stored as a two-byte big-endian length and then its bytes without a terminator, so
// "bob" becomes 0, 3, 'b', 'o', 'b'.
std::vector<uint8_t> nameField(const std::string& name) {
    std::vector<uint8_t> f{static_cast<uint8_t>(name.size() >> 8), static_cast<uint8_t>(name.size())};
    f.insert(f.end(), name.begin(), name.end());
    return f;
}

}  // namespace

// Supplies tmp to the tests that need real files. Tests working purely on values or byte vectors
// use plain TEST and need no directory.
class FileAttributesTest : public kiv_testing::TempDirTest {};

TEST_F(FileAttributesTest, StatOfRegularFileWithSizePacksTo64Bytes) {
    const std::string path = tmp.write("f", "hello world");
    // Sets the permissions explicitly so that the 0100640 expected further down does not depend on
    // the umask.
    ASSERT_EQ(0, ::chmod(path.c_str(), 0640));
    struct stat st {};
    // The expected values come from the system itself, and nothing touches the file between this
    // call and loadAsStat, so owner and times can be compared exactly.
    ASSERT_EQ(0, ::stat(path.c_str(), &st));

    A a;
    a.loadAsStat(path, A::FLAG_SIZE);
    // 56 fixed bytes plus 8 for the size. ASSERT stops the test here, because the reads below go
    // up to offset 63.
    ASSERT_EQ(64u, a.getLength());
    const uint8_t* r = a.getBufferPtr();
    EXPECT_EQ(1, r[0]);
    EXPECT_EQ(1, r[1]);
    EXPECT_EQ(64u, bigEndian(r + 2, 2));
    // Only FLAG_SIZE was requested, yet the flags for the plain stat fields are set too:
    // loadAsStat adds them on its own.
    EXPECT_EQ(0xFC800000u, bigEndian(r + 4, 4));
    EXPECT_EQ(static_cast<uint64_t>(st.st_mode & 0xFFFF), bigEndian(r + 8, 4));
    EXPECT_EQ(st.st_uid, bigEndian(r + 12, 4));
    EXPECT_EQ(st.st_gid, bigEndian(r + 16, 4));
    EXPECT_EQ(static_cast<uint64_t>(st.st_mtim.tv_sec), bigEndian(r + 20, 8));
    EXPECT_EQ(static_cast<uint64_t>(st.st_atim.tv_sec), bigEndian(r + 28, 8));
    EXPECT_EQ(static_cast<uint64_t>(st.st_ctim.tv_sec), bigEndian(r + 36, 8));
    EXPECT_EQ(0u, bigEndian(r + 44, 8));
    // The size is the first optional field, directly behind the fixed part. "hello world" has 11
    // bytes.
    EXPECT_EQ(11u, bigEndian(r + 56, 8));
    EXPECT_EQ(0100640, a.getMode());
    EXPECT_FALSE(a.empty());

    // The same record read back gives the same fields.
    A b(0, a.getBufferPtr(), a.getLength());
    // The constructor was given 0 as its first argument, but the type reported is the 1 stored in
    // the record's second byte.
    EXPECT_EQ(1, b.getType());
    EXPECT_EQ(11u, b.getSize());
    EXPECT_EQ(a.getUID(), b.getUID());
    struct timespec t {};
    EXPECT_EQ(st.st_mtim.tv_sec, b.getMTime(&t));
    // The record has room for whole seconds only, so a time read back from bytes has zero
    // nanoseconds even where the file's own time had a fraction.
    EXPECT_EQ(0, t.tv_nsec);
}

// A status read once (through a directory descriptor, say) gives the record a read by path gives:
// the followed kind for anything but a link, the link's own for a link.
TEST_F(FileAttributesTest, ARecordFromAStatusReadIsTheOneReadByPath) {
    const std::string file = tmp.write("f", "content");
    const std::string directory = tmp.file("d");
    ASSERT_EQ(0, ::mkdir(directory.c_str(), 0750));
    const std::string link = tmp.file("l");
    ASSERT_EQ(0, ::symlink(file.c_str(), link.c_str()));
    const std::string dangling = tmp.file("dangling");
    // The target does not exist, so stat would fail on this path. It shows that a link's record
    // depends on the link alone.
    ASSERT_EQ(0, ::symlink("missing", dangling.c_str()));
    const uint32_t request = A::FLAGS_OF_STAT | A::FLAG_SIZE | A::FLAG_OWNER_NAME | A::FLAG_GROUP_NAME;
    for (const std::string& path : {file, directory, link, dangling}) {
        SCOPED_TRACE(path);
        struct stat status {};
        // lstat does not follow links, which is what lets the branch below tell a link from its
        // target. For the file and the directory it gives what stat would give.
        ASSERT_EQ(0, ::lstat(path.c_str(), &status));
        A byPath;
        if (S_ISLNK(status.st_mode)) {
            byPath.loadAsLstat(path, request);
        } else {
            byPath.loadAsStat(path, request);
        }
        A fromStatus;
        fromStatus.loadFromStatus(status, request);
        EXPECT_EQ(byPath.getType(), fromStatus.getType());
        // The lengths have to match before memcmp runs, since it reads byPath's length from both
        // buffers.
        ASSERT_EQ(byPath.getLength(), fromStatus.getLength());
        EXPECT_EQ(0, std::memcmp(byPath.getBufferPtr(), fromStatus.getBufferPtr(), byPath.getLength()));
    }
}

TEST_F(FileAttributesTest, RecordWithoutOptionalFieldsIs56Bytes) {
    const std::string path = tmp.write("f", "x");
    A a;
    a.loadAsLstat(path, 0);
    EXPECT_EQ(56u, a.getLength());
    EXPECT_EQ(56u, bigEndian(a.getBufferPtr() + 2, 2));
    // The type tells which call made the record, not what the path is: loadAsLstat gives 2 even
    // for this regular file, while loadAsStat gives 1.
    EXPECT_EQ(2, a.getType());

    // Loading again replaces the earlier record: the flags of the lstat are gone and the single
    // mode flag is left. The fixed part keeps its 56 bytes although most of it is now unannounced.
    a.loadMode(0755, false);
    EXPECT_EQ(56u, a.getLength());
    EXPECT_EQ(0x80000000u, a.getFlags());
}

// Relies on "/" belonging to user 0 and group 0. For those the requested name flags are cleared
// and no name bytes are written, so a caller has to test hasAttribute rather than assume it got
// what it asked for.
TEST_F(FileAttributesTest, FileOwnedByRootCarriesNoNames) {
    A a;
    a.loadAsStat("/", A::FLAG_OWNER_NAME | A::FLAG_GROUP_NAME);
    EXPECT_FALSE(a.hasAttribute(A::FLAG_OWNER_NAME));
    EXPECT_FALSE(a.hasAttribute(A::FLAG_GROUP_NAME));
    EXPECT_EQ(56u, a.getLength());
}

TEST_F(FileAttributesTest, DeviceRecordWithBothNamesRoundTrips) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "making a device node and giving it away needs root";
    }
    const std::string path = tmp.file("dev");
    // Major 1 and minor 3 are small, distinct numbers, so swapped halves would show up in the
    // packed value below.
    ASSERT_EQ(0, ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)));
    // The node is given to an owner and group other than root, because a record for root would
    // carry no names.
    ASSERT_EQ(0, ::chown(path.c_str(), kiv_io_testing::NOBODY_UID, kiv_io_testing::NOBODY_GID));

    A a;
    a.loadAsStat(path, A::FLAG_SIZE | A::FLAG_DEVICE | A::FLAG_OWNER_NAME | A::FLAG_GROUP_NAME);
    ASSERT_TRUE(a.hasAttribute(A::FLAG_OWNER_NAME | A::FLAG_GROUP_NAME | A::FLAG_DEVICE));
    const std::string owner(a.getOwnerNamePtr(), a.getOwnerNameLength());
    const std::string group(a.getGroupNamePtr(), a.getGroupNameLength());
    EXPECT_EQ("nobody", owner);
    EXPECT_EQ("nogroup", group);
    // With "nobody" and "nogroup" this is 56 + 8 + 2 + 6 + 2 + 7 + 8 = 89 bytes, which puts the
    // device field at offset 81.
    ASSERT_EQ(56u + 8 + 2 + owner.size() + 2 + group.size() + 8, a.getLength());

    // The device comes last, after the group name, behind four zero bytes.
    const uint8_t* r = a.getBufferPtr();
    const size_t deviceAt = a.getLength() - 8;
    EXPECT_EQ(0u, bigEndian(r + deviceAt, 4));
    // The packed number keeps the major in the top 8 bits and the minor in the lower 24, so
    // makedev(1, 3) becomes 0x01000003.
    EXPECT_EQ(0x01000003u, bigEndian(r + deviceAt + 4, 4));
    EXPECT_EQ(group, std::string(reinterpret_cast<const char*>(r + deviceAt - group.size()), group.size()));

    A b(0, r, a.getLength());
    EXPECT_EQ(0x01000003u, b.getDeviceMajorMinorNumbers());
    EXPECT_EQ(owner, std::string(b.getOwnerNamePtr(), b.getOwnerNameLength()));
    EXPECT_EQ(group, std::string(b.getGroupNamePtr(), b.getGroupNameLength()));
    // dev_t has its own bit layout on the platform, so the packed number must go through
    // fromDeviceNumber32 before major() and minor() can take it apart.
    const dev_t back = A::fromDeviceNumber32(b.getDeviceMajorMinorNumbers());
    EXPECT_EQ(1u, major(back));
    EXPECT_EQ(3u, minor(back));
}

TEST(FileAttributesDeviceNumber, MajorAndMinorSurviveForValuesThatFit) {
    const struct {
        unsigned majorPart, minorPart;
    } cases[] = {{0, 0}, {1, 3}, {8, 17}, {255, 0xFFFFFF}, {259, 65536 + 5}};
    // The pair 255 and 0xFFFFFF is the largest that fits 8 and 24 bits. Major 259 does not fit and
    // comes back as 259 & 0xFF = 3, so such a device cannot be recovered from its record.
    for (const auto& c : cases) {
        const dev_t d = A::fromDeviceNumber32(A::toDeviceNumber32(makedev(c.majorPart, c.minorPart)));
        if (c.majorPart < 256) {
            EXPECT_EQ(c.majorPart, major(d)) << c.majorPart;
            EXPECT_EQ(c.minorPart, minor(d)) << c.minorPart;
        } else {
            EXPECT_EQ(c.majorPart & 0xFF, major(d));
        }
    }
}

TEST(FileAttributesRecord, HandBuiltRecordWithEveryOptionalFieldLoads) {
    // Optional fields must be appended in the order size, owner name, group name, device. They
    // carry no tags, so a reader finds each one from the flags and the lengths before it.
    std::vector<uint8_t> optional{0, 0, 0, 0, 0, 0, 0x10, 0x00};  // size 4096
    const auto owner = nameField("alice");
    const auto group = nameField("staff");
    optional.insert(optional.end(), owner.begin(), owner.end());
    optional.insert(optional.end(), group.begin(), group.end());
    optional.insert(optional.end(), {0, 0, 0, 0, 0x08, 0, 0, 0x11});
    const auto record =
        makeRecord(255, A::FLAGS_OF_STAT | A::FLAG_SIZE | A::FLAG_OWNER_NAME | A::FLAG_GROUP_NAME | A::FLAG_DEVICE,
                   optional);
    // The caller owns what createInstance returns. The type passed is 1 while the record says 255,
    // and the record's value wins.
    std::unique_ptr<A> a(A::createInstance(1, record.data(), record.size()));
    EXPECT_EQ(255, a->getType());
    EXPECT_EQ(4096u, a->getSize());
    EXPECT_EQ("alice", std::string(a->getOwnerNamePtr(), a->getOwnerNameLength()));
    EXPECT_EQ("staff", std::string(a->getGroupNamePtr(), a->getGroupNameLength()));
    // 0x08000011 stands for major 8 and minor 17.
    EXPECT_EQ(0x08000011u, a->getDeviceMajorMinorNumbers());
    EXPECT_EQ(7u, a->getUID());
    EXPECT_EQ(9u, a->getGID());
    EXPECT_EQ(0100644, a->getMode());
    EXPECT_EQ(0, a->getModificationMode());
}

TEST(FileAttributesRecord, MalformedRecordsAreRefusedWithTheirMessages) {
    auto withByte = [](std::vector<uint8_t> r, size_t at, uint8_t value) {
        r[at] = value;
        return r;
    };
    // Each case differs from an acceptable record in one respect, so the message can be traced to
    // a single check.
    const auto plain = makeRecord(1, A::FLAGS_OF_STAT, {});
    // Announces a name of 10 bytes with 2 present. Accepting it would make the name run past the
    // end of the buffer.
    auto longOwner = makeRecord(1, A::FLAGS_OF_STAT | A::FLAG_OWNER_NAME, {0, 10, 'a', 'b'});
    const struct {
        const char* label;
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {"revision 2", withByte(plain, 0, 2), "Unexpected revision of attribute."},
        {"55 bytes", std::vector<uint8_t>(plain.begin(), plain.end() - 1), "Unexpected length of attribute."},
        {"type 3", withByte(plain, 1, 3), "Unexpected type of attribute."},
        {"length field 55", withByte(plain, 3, 55), "Unexpected length of attribute."},
        {"owner name longer than the record", longOwner, "Unexpected length of attribute for size field."},
        {"short size", makeRecord(1, A::FLAGS_OF_STAT | A::FLAG_SIZE, {0, 0, 0, 1}),
         "Unexpected length of attribute for size field."},
        {"short group name length", makeRecord(1, A::FLAGS_OF_STAT | A::FLAG_GROUP_NAME, {0}),
         "Unexpected length of attribute for size field."},
        {"short device", makeRecord(1, A::FLAGS_OF_STAT | A::FLAG_DEVICE, {0, 0, 0, 0, 1}),
         "Unexpected length of attribute for dev field."},
    };
    // A fresh object is used for each case so that an earlier load cannot influence the next one.
    // ADD_FAILURE lets the loop go on, which reports all wrong cases in one run.
    for (const auto& c : cases) {
        A a;
        try {
            a.load(1, c.bytes.data(), c.bytes.size());
            ADD_FAILURE() << c.label << ": no exception";
        } catch (const luzo::io::LuzoIOException& e) {
            EXPECT_EQ(c.message, e.getMessage()) << c.label;
        }
    }
    A a;
    // A null buffer is treated as a misuse by the caller and raises the illegal-state exception,
    // whereas bad bytes raise the I/O exception caught above.
    EXPECT_THROW(a.load(1, nullptr, 56), luzo::_rt::LuzoIllegalStateException);
}

TEST(FileAttributesRecord, NameFlagsWithoutNamesAreDropped) {
    // Ends right after the size although names are announced.
    const auto afterSize =
        makeRecord(1, A::FLAGS_OF_STAT | A::FLAG_SIZE | A::FLAG_OWNER_NAME | A::FLAG_GROUP_NAME, {0, 0, 0, 0, 0, 0, 0, 5});
    // Announces both names with an empty owner name.
    auto emptyOwner = makeRecord(1, A::FLAGS_OF_STAT | A::FLAG_OWNER_NAME | A::FLAG_GROUP_NAME, {0, 0});
    const auto group = nameField("wheel");
    emptyOwner.insert(emptyOwner.end(), group.begin(), group.end());
    // makeRecord counted 58 bytes; the 7 bytes of "wheel" with its length make it 65. Without this
    // update the length field would disagree with the size passed to the constructor.
    emptyOwner[3] = static_cast<uint8_t>(emptyOwner.size());

    // This record stops at byte 64, exactly where the owner name's length would start. Nothing at
    // all in place of the names is tolerated and clears both flags, unlike a field that is cut off
    // in the middle, which is refused.
    A a(1, afterSize.data(), afterSize.size());
    EXPECT_EQ(5u, a.getSize());
    EXPECT_EQ(nullptr, a.getOwnerNamePtr());
    EXPECT_FALSE(a.hasAttribute(A::FLAG_OWNER_NAME));
    EXPECT_FALSE(a.hasAttribute(A::FLAG_GROUP_NAME));

    // An empty owner name loses its flag, but its two length bytes still have to be skipped. The
    // group name is then found at offset 58.
    A b(1, emptyOwner.data(), emptyOwner.size());
    EXPECT_FALSE(b.hasAttribute(A::FLAG_OWNER_NAME));
    EXPECT_TRUE(b.hasAttribute(A::FLAG_GROUP_NAME));
    EXPECT_EQ("wheel", std::string(b.getGroupNamePtr(), b.getGroupNameLength()));
}

TEST(FileAttributesRecord, NameLengthIsTheBoundNeverTheTerminator) {
    // The name in the record is followed by other bytes, not a zero.
    auto record = makeRecord(1, A::FLAGS_OF_STAT | A::FLAG_OWNER_NAME | A::FLAG_DEVICE, nameField("bob"));
    record.insert(record.end(), {0, 0, 0, 0, 'X', 'Y', 'Z', 'W'});
    // The device field brings the record from 61 to 69 bytes, so the low length byte is updated.
    record[3] = static_cast<uint8_t>(record.size());
    A a(1, record.data(), record.size());
    EXPECT_EQ(3, a.getOwnerNameLength());
    EXPECT_NE(std::string::npos, a.getDescription().find("owner_name(bob)"));
}

TEST(FileAttributesValues, LoadAttributesChecksPointersAndPacksNames) {
    struct timespec t {};
    t.tv_sec = 1000;
    t.tv_nsec = 999;
    A a;
    // The three time pointers are access, modification and change time in that order. The middle
    // one is null while FLAG_MTIME asks for it, and the two valid ones beside it do not help.
    EXPECT_THROW(a.loadAttributes(A::FLAG_MTIME, 0, 0, 0, &t, nullptr, &t, 0, 0, false, nullptr, 0, nullptr, 0),
                 luzo::_rt::LuzoNullPointerException);
    // A name pointer with length 0 counts as no name, so the announced owner name is refused just
    // as a null pointer would be.
    EXPECT_THROW(a.loadAttributes(A::FLAG_OWNER_NAME, 0, 0, 0, nullptr, nullptr, nullptr, 0, 0, false, "x", 0,
                                  nullptr, 0),
                 luzo::_rt::LuzoNullPointerException);
    // The arguments are checked before anything is stored, so the refused calls leave the object
    // without a record.
    EXPECT_TRUE(a.empty());

    // Access and change time may be null here because their flags are not set.
    a.loadAttributes(A::FLAG_UID | A::FLAG_OWNER_NAME | A::FLAG_GROUP_NAME | A::FLAG_MTIME, 0644, 5, 6, nullptr, &t,
                     nullptr, 77, 3, true, "carol", 5, "ops", 3);
    // The true argument marks the values as those of a link, giving the same type 2 as
    // loadAsLstat.
    EXPECT_EQ(2, a.getType());
    EXPECT_EQ(56u + 2 + 5 + 2 + 3, a.getLength());
    A b(0, a.getBufferPtr(), a.getLength());
    EXPECT_EQ(1000, b.getMTime(&t));
    EXPECT_EQ(77u, b.getReservedTime());
    EXPECT_EQ(3u, b.getWinAttributes());
    EXPECT_EQ("carol", std::string(b.getOwnerNamePtr(), b.getOwnerNameLength()));
    EXPECT_EQ("ops", std::string(b.getGroupNamePtr(), b.getGroupNameLength()));
}

TEST(FileAttributesValues, NamesTooLongForTheRecordAreRefused) {
    // Either name alone would fit, but together the record would need 56 + 40002 + 40002 = 80060
    // bytes, more than the 65535 its two-byte length field can hold.
    const std::string owner(40000, 'o');
    const std::string group(40000, 'g');
    A a;
    EXPECT_THROW(a.loadAttributes(A::FLAG_OWNER_NAME | A::FLAG_GROUP_NAME, 0, 0, 0, nullptr, nullptr, nullptr, 0, 0,
                                  false, owner.c_str(), 40000, group.c_str(), 40000),
                 luzo::_rt::LuzoIllegalStateException);
}

TEST(FileAttributesValues, ReadersWithoutRecordOrTimeRaise) {
    A a;
    try {
        a.getMode();
        ADD_FAILURE();
    } catch (const luzo::_rt::LuzoIllegalStateException& e) {
        EXPECT_EQ("A buffer where the information should be saved is null.", e.getMessage());
    }
    EXPECT_THROW(a.getUID(), luzo::_rt::LuzoIllegalStateException);
    try {
        // The object is still empty here, yet the argument exception is raised: the null timespec
        // is noticed before the missing record.
        a.getATime(nullptr);
        ADD_FAILURE();
    } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
        EXPECT_EQ("The input of a timespec is null.", e.getMessage());
    }
}

TEST_F(FileAttributesTest, FailedStatKeepsWhatWasHeld) {
    const std::string path = tmp.write("f", "abc");
    A a;
    // The first load provides the state that both failing loads below must leave untouched.
    a.loadAsStat(path, A::FLAG_SIZE);
    try {
        a.loadAsStat(tmp.file("missing"), 0);
        ADD_FAILURE();
    } catch (const luzo::io::LuzoFileNotFoundException& e) {
        EXPECT_EQ("Taking information of a file by stat was failed.", e.getMessage());
    }
    try {
        a.loadAsLstat(tmp.file("missing"), 0);
        ADD_FAILURE();
    } catch (const luzo::io::LuzoFileNotFoundException& e) {
        EXPECT_EQ("Taking information of a file by lstat was failed.", e.getMessage());
    }
    // Still the 56 + 8 bytes and the size of "abc". A load that cleared the object before calling
    // stat would break this.
    EXPECT_EQ(64u, a.getLength());
    EXPECT_EQ(3u, a.getSize());
}

TEST(FileAttributesEditing, ReplacementsChangeFieldsAndFlagsOnly) {
    const struct timespec t {};
    A a;
    a.loadAttributes(A::FLAGS_OF_STAT | A::FLAG_OWNER_NAME | A::FLAG_GROUP_NAME, 0644, 5, 6, &t, &t, &t, 0, 0, false,
                     "old", 3, "grp", 3);
    // Kept to show later that edits change the values held beside the record, not the record's own
    // bytes.
    const uint64_t length = a.getLength();

    // A new owner number makes the old name wrong, so the name and its flag go with it.
    a.replaceByUID(42);
    EXPECT_EQ(42u, a.getUID());
    EXPECT_FALSE(a.hasAttribute(A::FLAG_OWNER_NAME));
    EXPECT_EQ(nullptr, a.getOwnerNamePtr());
    // The other direction is not symmetrical: a new group name leaves the group number at 6.
    a.replaceByGroupName("newgrp", 6);
    EXPECT_EQ("newgrp", std::string(a.getGroupNamePtr(), a.getGroupNameLength()));
    EXPECT_EQ(6u, a.getGID());
    EXPECT_EQ(length, a.getLength());  // the record is not rebuilt

    // Replacing the mode narrows the flags to the mode alone. The owner and group edits below then
    // fail because their fields are no longer announced.
    a.replaceMode(0700);
    EXPECT_EQ(A::FLAG_MODE, a.getFlags());
    EXPECT_FALSE(a.hasAttribute(A::FLAG_UID));
    EXPECT_THROW(a.replaceByUID(1), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(a.replaceByGroupName("x", 1), luzo::_rt::LuzoIllegalStateException);
    // A base mode can be set only on attributes loaded with FLAG_MODE_EXECNISE; an ordinary mode
    // is not enough.
    EXPECT_THROW(a.setExecniseBaseMode(0644), luzo::_rt::LuzoIllegalStateException);

    A empty;
    EXPECT_THROW(empty.replaceMode(0644), luzo::_rt::LuzoIllegalStateException);
}

// With withSpecial, three characters come first: s for set-user, S for set-group, t for sticky.
// Mode 03000 has the last two and gives "-St". The execute positions are not altered by these
// bits, and file type bits such as 0100000 are ignored.
TEST(FileAttributesText, ModeStrings) {
    const struct {
        uint16_t mode;
        bool withSpecial;
        const char* text;
    } cases[] = {
        {04755, true, "s--rwxr-xr-x"}, {0644, false, "rw-r--r--"}, {0100644, true, "---rw-r--r--"},
        {03000, true, "-St---------"}, {0, false, "---------"},    {0777, false, "rwxrwxrwx"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.text, A::toModeString(c.mode, c.withSpecial)) << std::oct << c.mode;
    }
}

TEST(FileAttributesText, ReadOnlyFollowsWindowsBitsThenMode) {
    A a;
    a.loadMode(0444, false);
    EXPECT_TRUE(a.isReadOnly());
    a.loadMode(0644, false);
    EXPECT_FALSE(a.isReadOnly());
    // The mode is still the writable 0644, so the true result below comes from the Windows bit
    // taking precedence.
    a.setWinAttributes(1);
    EXPECT_TRUE(a.isReadOnly());
}

TEST(FileAttributesText, DescriptionListsItemsInOrder) {
    struct timespec t {};
    // One year after the epoch. The pattern checks the digits' shape and not the date, so the
    // local time zone cannot make the test fail.
    t.tv_sec = 86400 * 365;
    A a;
    a.loadAttributes(A::FLAGS_OF_STAT | A::FLAG_SIZE | A::FLAG_OWNER_NAME | A::FLAG_GROUP_NAME, 0100640, 1000, 100,
                     &t, &t, &t, 0, 0, false, "alice", 5, "staff", 5);
    // regex_match has to cover the whole text, so an extra, missing or reordered item fails. The
    // size shows as 0 because loadAttributes has no parameter for it.
    const std::string d = a.getDescription();
    const std::regex pattern(
        "type\\(1\\), mode\\(---rw-r-----\\), owner\\(1000\\), owner_name\\(alice\\), group\\(100\\), "
        "group_name\\(staff\\), mtime\\(\\d{4}/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d\\), "
        "ux_ctime\\([^)]+\\), atime\\([^)]+\\), fsize\\(0\\)");
    EXPECT_TRUE(std::regex_match(d, pattern)) << d;
}

TEST(FileAttributesText, DescriptionOfExecutability) {
    A a;
    a.loadAttributes(A::FLAG_MODE_EXECNISE, 0755, 0, 0, nullptr, nullptr, nullptr, 0, 0, false, nullptr, 0, nullptr,
                     0);
    // Until a base mode is set, the leading digit is 0 and the base is shown as twelve dashes.
    // Setting one turns the digit to 1 and leaves the executable mode after the bracket unchanged.
    EXPECT_EQ("type(1), mode_execnise(specified_base[0 ------------] ---rwxr-xr-x)", a.getDescription());
    a.setExecniseBaseMode(0644);
    EXPECT_EQ("type(1), mode_execnise(specified_base[1 ---rw-r--r--] ---rwxr-xr-x)", a.getDescription());
}

namespace {

// Every value a reader of the record can ask for, as one text.
std::string everything(const A& a) {
    // Needs a loaded object, since the readers raise without a record. Comparing one text covers
    // values, flags, raw bytes and description together, and a mismatch prints both sides in full.
    struct timespec m {}, at {}, c {};
    std::string text = std::to_string(a.getType()) + "/" + std::to_string(a.getFlags()) + "/" +
                       std::to_string(a.getMode()) + "/" + std::to_string(a.getUID()) + "/" +
                       std::to_string(a.getGID()) + "/" + std::to_string(a.getMTime(&m)) + "." +
                       std::to_string(m.tv_nsec) + "/" + std::to_string(a.getATime(&at)) + "." +
                       std::to_string(at.tv_nsec) + "/" + std::to_string(a.getCTime(&c)) + "." +
                       std::to_string(c.tv_nsec) + "/" + std::to_string(a.getReservedTime()) + "/" +
                       std::to_string(a.getWinAttributes()) + "/" + std::to_string(a.getSize()) + "/" +
                       std::to_string(a.getDeviceMajorMinorNumbers()) + "/" + std::to_string(a.getModificationMode());
    // A missing name is written as <null>, so it cannot be mistaken for a name of length 0.
    text += "/owner=" + (a.getOwnerNamePtr() ? std::string(a.getOwnerNamePtr(), a.getOwnerNameLength()) : "<null>");
    text += "/group=" + (a.getGroupNamePtr() ? std::string(a.getGroupNamePtr(), a.getGroupNameLength()) : "<null>");
    // The explicit length keeps the zero bytes of the record in the text; without it the string
    // would end at the first one.
    text += "/record=" + std::string(reinterpret_cast<const char*>(a.getBufferPtr()), a.getLength());
    text += "/" + a.getDescription();
    return text;
}

}  // namespace

TEST(FileAttributesFields, BytesTakenWithTheirFieldsAreWhatReadingThemGives) {
    struct stat device {};
    device.st_mode = S_IFCHR | 04755;
    device.st_uid = 0;
    device.st_gid = 0;
    device.st_rdev = makedev(8, 0x12345);
    // The nanoseconds are set on purpose. Bytes alone cannot carry them, so the object that takes
    // the fields must not report them either.
    device.st_mtim = {1700000000, 999999999};
    device.st_atim = {1700000001, 1};
    // A time before 1970 checks that the sign survives the eight-byte field.
    device.st_ctim = {-5, 500};
    struct stat large {};
    large.st_mode = S_IFREG | 06755;
    // The value is 5368709127, which a 32-bit size would cut off. The time on the next line is
    // likewise beyond a signed 32-bit number of seconds.
    large.st_size = (int64_t {5} << 30) + 7;  // above 4 GiB
    large.st_mtim = {4102444800, 123456789};
    const struct timespec modified {1600000000, 42};
    const struct timespec accessed {1600000001, 0};
    const struct timespec changed {1600000002, 7};
    auto emptyOwner = makeRecord(1, A::FLAGS_OF_STAT | A::FLAG_OWNER_NAME | A::FLAG_GROUP_NAME, {0, 0});
    const auto wheel = nameField("wheel");
    emptyOwner.insert(emptyOwner.end(), wheel.begin(), wheel.end());
    emptyOwner[3] = static_cast<uint8_t>(emptyOwner.size());
    auto everyField =
        makeRecord(255, A::FLAGS_OF_STAT | A::FLAG_SIZE | A::FLAG_OWNER_NAME | A::FLAG_GROUP_NAME | A::FLAG_DEVICE,
                   {0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01});
    // The owner name holds a two-byte UTF-8 character, so its length is 3 bytes for 2 characters.
    // With all parts added the record has 56 + 8 + 5 + 18 + 8 = 95 bytes.
    for (const auto& part : {nameField("o\xC3\xA9"), nameField("staff-long-group"),
                             std::vector<uint8_t> {0, 0, 0, 0, 0x01, 0x00, 0x00, 0x02}}) {
        everyField.insert(everyField.end(), part.begin(), part.end());
    }
    everyField[3] = static_cast<uint8_t>(everyField.size());

    struct Case {
        const char* name;
        std::function<void(A&)> make;
    };
    const std::vector<Case> cases = {
        {"a device's status with set-id bits and its numbers",
         [&](A& a) { a.loadFromStatus(device, A::FLAG_SIZE | A::FLAG_DEVICE); }},
        {"a file above 4 GiB with set-user and set-group bits", [&](A& a) { a.loadFromStatus(large, A::FLAG_SIZE); }},
        {"a status with every optional field, names from the user database where it has them",
         [&](A& a) {
             struct stat named = large;
             // User and group 1 are used because root's names are left out. If the user database
             // has no entry for them the case still holds, as both sides start from the same
             // record.
             named.st_uid = 1;
             named.st_gid = 1;
             named.st_rdev = makedev(1, 3);
             a.loadFromStatus(named, A::FLAG_SIZE | A::FLAG_OWNER_NAME | A::FLAG_GROUP_NAME | A::FLAG_DEVICE);
         }},
        {"a link's values with owner and group names",
         [&](A& a) {
             a.loadAttributes(A::FLAGS_OF_STAT | A::FLAG_OWNER_NAME | A::FLAG_GROUP_NAME, S_IFLNK | 0777, 1001, 1002,
                              &accessed, &modified, &changed, 77, 0x20, true, "kiv-owner", 9, "kiv-group", 9);
         }},
        {"a sticky directory's mode alone", [](A& a) { a.loadMode(S_IFDIR | 01777, false); }},
        {"a peer's record with an empty owner name",
         [&](A& a) { a.load(1, emptyOwner.data(), emptyOwner.size()); }},
        {"a peer's record with every field", [&](A& a) { a.load(255, everyField.data(), everyField.size()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        A source;
        c.make(source);
        A::Fields fields;
        ASSERT_TRUE(source.getFields(fields));
        // The reference object gets the bytes without fields and therefore has to parse them.
        A parsed(source.getType(), source.getBufferPtr(), source.getLength());
        A taken;
        // Leaves a value from earlier use in the object. It shows up in everything(), so the load
        // has to bring it back to what a fresh object holds.
        taken.setModificationMode(3);
        taken.load(source.getBufferPtr(), source.getLength(), fields);
        EXPECT_EQ(everything(taken), everything(parsed));
        // What was taken gives the same fields again, for another hand-over.
        A::Fields again;
        ASSERT_TRUE(taken.getFields(again));
        A retaken;
        retaken.load(taken.getBufferPtr(), taken.getLength(), again);
        EXPECT_EQ(everything(retaken), everything(parsed));
        // Moved, the record and what was read from it go along; the other one is left empty.
        A moved(std::move(taken));
        EXPECT_EQ(everything(moved), everything(parsed));
        // A moved-from object must stop offering fields, as the record they describe now belongs
        // to the other object.
        EXPECT_TRUE(taken.empty());
        EXPECT_FALSE(taken.getFields(again));
    }
}

TEST(FileAttributesFields, EditedOrOtherBytesAreReadAgain) {
    A source;
    source.loadAttributes(A::FLAG_MODE | A::FLAG_UID | A::FLAG_GID | A::FLAG_OWNER_NAME, 0100640, 5, 6, nullptr, nullptr,
                          nullptr, 0, 0, false,
                          "alice", 5, nullptr, 0);
    // These fields describe a 63-byte record: 56 fixed bytes, a two-byte length and "alice". They
    // are reused below with bytes they do not match.
    A::Fields fields;
    ASSERT_TRUE(source.getFields(fields));

    // An edit leaves the fields apart from the record: they are not given.
    struct Edit {
        const char* name;
        std::function<void(A&)> apply;
    };
    const std::vector<Edit> edits = {
        {"owner number", [](A& a) { a.replaceByUID(9); }},
        {"group number", [](A& a) { a.replaceByGID(9); }},
        {"owner name", [](A& a) { a.replaceByOwnerName("bob", 3); }},
        {"group name", [](A& a) { a.replaceByGroupName("staff", 5); }},
        {"mode", [](A& a) { a.replaceMode(0600); }},
        {"Windows bits", [](A& a) { a.setWinAttributes(1); }},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        // Each edit starts from a newly parsed object, because some edits remove flags that the
        // others need.
        A edited(source.getType(), source.getBufferPtr(), source.getLength());
        e.apply(edited);
        A::Fields none;
        // After an edit the values no longer match the bytes. Handing over both would give the
        // receiver an object that differs from what parsing the same bytes gives.
        EXPECT_FALSE(edited.getFields(none));
    }
    A empty;
    EXPECT_FALSE(empty.getFields(fields));

    // Fields of other bytes than those given: the bytes are read as they are.
    A other;
    other.loadMode(0100600, false);
    A taken;
    // The bytes hold a mode-only record of 56 bytes while the fields announce an owner name. The
    // load has to notice the mismatch and fall back to parsing.
    taken.load(other.getBufferPtr(), other.getLength(), fields);
    EXPECT_EQ(everything(taken), everything(other));
    // Fields naming a place outside the bytes are not trusted either.
    A::Fields outside = fields;
    // Offset 63 is the first position past the record, so a name of 5 bytes there would lie wholly
    // outside the buffer.
    outside.ownerNameOffset = static_cast<uint16_t>(source.getLength());
    A checked;
    checked.load(source.getBufferPtr(), source.getLength(), outside);
    EXPECT_EQ(everything(checked), everything(A(source.getType(), source.getBufferPtr(), source.getLength())));
    // Having fields does not replace the bytes: a null buffer raises here as it does in the load
    // without fields.
    EXPECT_THROW(checked.load(nullptr, 0, fields), ::luzo::_rt::LuzoIllegalStateException);
}
