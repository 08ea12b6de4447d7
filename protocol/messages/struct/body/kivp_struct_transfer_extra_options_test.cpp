/*
 * Checks the option set from both sides of the wire by way of an in-memory filter. Exact byte
 * sequences pin the layout, and a round trip with nearly all settings shows that receiving mirrors
 * sending. The remaining tests cover refused input, presence bits and their side effects, the
 * packed ahead-listing size, and the length limit on strings. The helpers do part of the checking
 * themselves: send also verifies the reported length and that a set goes out once, so a test can
 * call it a single time per object.
 */
#include "protocol/messages/struct/body/kivp_struct_transfer_extra_options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "testing/kivp_memory_filter.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using _kiv::proto::msg::_struct::KivpStructException;
using _kiv::proto::msg::_struct::body::KivpStructTransferExtraOptions;
using _kiv::transport::io::KivtIOException;
using luzo::_rt::LuzoIllegalArgumentException;
using luzo::_rt::LuzoUnsupportedOperationException;
using Options = KivpStructTransferExtraOptions;
using Bytes = std::vector<uint8_t>;

// Returns the bytes that reached the filter. The object is used up afterwards as far as sending
// goes, but its getters still work, which the round trip relies on.
Bytes send(Options& options) {
    kiv_testing::KivpMemoryFilter out;
    const size_t sent = options.s_send(out.filter.get());
    EXPECT_EQ(sent, out.stage->sent.size());
    // Measured after sending, so this also shows that the length is not a count of what remains to
    // be sent.
    EXPECT_EQ(options._mean_length(), out.stage->sent.size());
    EXPECT_EQ(options.s_send(out.filter.get()), 0u);  // written once
    return out.stage->sent;
}

// Announces the whole of wire as the size, so that any padding in it has to be consumed too.
void receive(Options& options, const Bytes& wire) {
    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    EXPECT_EQ(options.s_recv(in.filter.get(), wire.size()), wire.size());
}

// The sixteen words with the given ones set, then the field bytes.
Bytes words(std::initializer_list<std::pair<int, uint16_t>> set, Bytes fields = {}) {
    // Starts from 32 zero bytes, so a case names only the words that differ from a new set.
    Bytes wire(32, 0);
    for (auto [index, value] : set) {
        // High byte first: word 3 with 0x0200 puts 0x02 at index 6 and 0x00 at index 7.
        wire[2 * index] = static_cast<uint8_t>(value >> 8);
        wire[2 * index + 1] = static_cast<uint8_t>(value);
    }
    wire.insert(wire.end(), fields.begin(), fields.end());
    return wire;
}

// The getters return null for an empty string, and a std::string must not be built from a null
// pointer.
std::string str(const uint8_t* p, uint16_t n) {
    return p == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(p), n);
}

TEST(KivpStructTransferExtraOptionsTest, NewSetIsThirtyTwoZeroBytes) {
    Options options;
    EXPECT_EQ(send(options), Bytes(32, 0));
    // Asking for no bits is true for a plain flag word, since (word & 0) == 0.
    EXPECT_TRUE(options.hasFlags(0));
    // The same question is false for a secondary field, because its presence bit is down.
    EXPECT_FALSE(options.hasMiscOptionFlags(0));
    EXPECT_EQ(options.getBwLimit(), 0u);
    EXPECT_EQ(options.getBackupDirectoryPtr(), nullptr);
}

// Each case compares the complete output, so a stray presence bit or an extra field fails it as
// surely as a wrong value does.
TEST(KivpStructTransferExtraOptionsTest, FieldsFollowTheWordsInTableOrder) {
    struct Case {
        const char* name;
        std::function<void(Options&)> set;
        Bytes wire;
    };
    const std::vector<Case> cases = {
        {"minimum and maximum size",
         [](Options& o) {
             // Set in the reverse of the wire order on purpose: the minimum still comes first, so
             // the table decides and not the order of calls.
             o.setMaximumFileSize(2);
             o.setMinimumFileSize(1);
         },
         words({{1, 0x0003}}, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2})},
        {"maximum size alone", [](Options& o) { o.setMaximumFileSize(0x0102030405060708ULL); },
         words({{1, 0x0001}}, {1, 2, 3, 4, 5, 6, 7, 8})},
        {"bandwidth limit 0 switches on the compatibility mode", [](Options& o) { o.setBwLimit(0); },
         words({{0, 0x0002}, {3, 0x0004}}, {0x00, 0x00, 0x80, 0x00, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"pre-allocation byte between the events and its length",
         [](Options& o) {
             // Again set backwards. The output is 4 bytes of file I/O flags, 4 of events, the
             // single pre-allocation byte 7, and 8 of length, 17 in all with no alignment gap
             // after the single byte.
             o.setFileIOPreAllocationLength(9);
             o.setFileIOPreAllocation(7);
             o.setFileIOAsyncMaxEvents(5);
         },
         words({{7, 0x0008}}, {0x00, 0x00, 0x0B, 0x00, 0, 0, 0, 5, 7, 0, 0, 0, 0, 0, 0, 0, 9})},
        {"aligned malloc byte after the misc option flags",
         [](Options& o) {
             // The three fields are the file I/O flags 0x00002000, the misc flags 0x80000000 and
             // the byte 0x85. The last one is thus separated from the flag field that announces
             // it.
             o.setFileIOAlignedMalloc(0x85, true);
             o.setMiscOptionFlags(0x80000000u);
         },
         words({{0, 0x0010}, {7, 0x0008}}, {0x00, 0x00, 0x20, 0x00, 0x80, 0, 0, 0, 0x85})},
        {"filter: rule, zero, modifiers, pattern", [](Options& o) { o.setFilter(0x2B, 0x01020304, 2, "*~"); },
         words({{0, 0x0002}, {3, 0x0200}}, {0x00, 0x00, 0x80, 0x00, 0x2B, 0x00, 1, 2, 3, 4, 0x00, 0x02, '*', '~'})},
        {"given path info", [](Options& o) { o.setGivenPathInfo(true, false, true, 1, "d"); },
         words({{0, 0x0400}}, {0xA0, 0x00, 0x00, 0x01, 'd'})},
        {"user map", [](Options& o) { o.setUsermap(0x8000, 1, "a", 2, "bc"); },
         words({{0, 0x0002}, {4, 0x0040}},
               {0x00, 0x00, 0x80, 0x00, 0x80, 0x00, 0x00, 0x01, 'a', 0x00, 0x02, 'b', 'c'})},
        {"mode modifier operations as stored",
         [](Options& o) {
             // The 9 behind four zeros shows that all eight bytes are sent and that a zero does
             // not end the list.
             const uint8_t ops[8] = {1, 2, 4, 0, 0, 0, 0, 9};
             o.setModeModifier(0x8000, 0x01C0, 0x0049, ops);
         },
         words({{0, 0x0002}, {4, 0x0080}}, {0x00, 0x00, 0x80, 0x00, 0x80, 0x00, 0, 0, 0x01, 0xC0, 0, 0, 0x00, 0x49,
                                            1, 2, 4, 0, 0, 0, 0, 9})},
        {"empty backup directory still announced", [](Options& o) { o.setBackupDirectory(0, nullptr); },
         words({{7, 0x4000}}, {0x00, 0x00})},
        {"ahead-listing extension last", [](Options& o) {
             // Set first but sent last, after the number of sources. The eight bytes are type
             // 0x0080, unit 0 and value 5.
             o.setAheadListExt(0x0080, 5);
             o.setNumberOfSources(3);
         },
         words({{0, 0x0800}, {3, 0x0020}}, {0, 0, 0, 3, 0x00, 0x80, 0, 0, 0, 0, 0, 5})},
    };
    for (const Case& c : cases) {
        // A new object for each case, because presence bits pile up and a set is sent only once.
        Options options;
        c.set(options);
        EXPECT_EQ(send(options), c.wire) << c.name;
    }
}

// Numbers are mostly distinct, 11 to 20 among them, so that two fields swapped on either side
// would show up as a wrong value rather than pass unnoticed.
TEST(KivpStructTransferExtraOptionsTest, EveryFieldRoundTrips) {
    const uint8_t ops[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Options o;
    o.setFlags(Options::FLAGS_SYNC_EX_ | Options::FLAGS_SKIP_KIV_FILE_);
    o.setModifiedSizeChecksumFilterFlags(0x8080);
    o.setReservedFlags(0x0101);
    o.setStrategyFlags(0x8000);
    // The reserved words must come across unchanged as well; the loop over the words below checks
    // them.
    o.setReserved2Flags(0x0202);
    o.setReserved3Flags(0x0303);
    o.setFileReadWriteControlFlags(0x8000);
    o.setFileAttributeFlags(0xF000);
    o.setMinimumFileSize(11);
    o.setMaximumFileSize(12);
    o.setNumberOfMaximumDeletion(13);
    o.setBackupDirectory(3, "bak");
    o.setBackupSuffix(1, "~");
    o.setBufferSize(1 << 20);
    o.setPatternDirs(2, "pd");
    o.setModePlus(0644);
    o.setModeMinus(0022);
    o.setModeDirectoryPlus(0755);
    o.setModeDirectoryMinus(0002);
    o.setOwnerNumber(1000);
    o.setGroupNumber(100);
    o.setOwnerName(4, "root");
    o.setGroupName(5, "wheel");
    o.setNumberOfSources(2);
    o.setGivenPathInfo(false, true, false, 3, "src");
    // Only the second compatibility bit is set by hand. The first is raised by other setters in
    // this list, and the receiving side is later expected to have both.
    o.setExtraOptionFlags(Options::EXTRA_RSYNC_COMPATIBLE2_);
    o.setAlterExcludeFlags(0x8000);
    o.setModifyWindow(2);
    o.setAlterDeleteFlags(0x1000);
    o.setFilter(1, 2, 3, "*.o");
    o.setAlterFilterFlags(0x8000);
    o.setAlterOptionFlags(0x4000);
    o.setFilesFromSourceDirectory(4, "/src");
    o.setFilesFrom(5, "files");
    o.setBwLimit(8000000);
    o.setNumberOfMaximumDeletionHigh(14);
    o.setModeModifier(0x4000, 0x0007, 0x0005, ops);
    o.setUsermap(0x8000, 3, "bob", 5, "alice");
    o.setGroupmap(0x4000, 1, "*", 5, "staff");
    o.setFileWriteFlags(0x4000);
    o.setLinkWriteFlags(0x8000);
    o.setAlterPreserveFlags(0x0800);
    o.setAtomicLikeSavingThreshold(15);
    o.setAtomicLikeSavingPrefix(2, ".~");
    o.setAtomicLikeSavingSuffix(3, ".tm");
    o.setAtomicLikeSavingRandomPrefixLength(6);
    o.setAtomicLikeSavingRandomSuffixLength(7);
    o.setAtomicLikeSavingTemporaryDirectory(3, "tmp");
    o.setAtomicLikeSavingPartialDirectory(4, "part");
    o.setFileIOFlags(0x80000000u);
    o.setFileIOLocalAlignment(512);
    o.setFileIORemoteAlignment(4096);
    o.setFileIOAlignmentIOThreshold(16);
    o.setFileIOAsyncMaxEvents(17);
    o.setFileIOAsyncMaxGetEvents(18);
    o.setFileIOAsyncGetEventsTimeout(19);
    o.setFileIOPreAllocation(1);
    o.setFileIOPreAllocationLength(20);
    o.setFileIOAlignedMalloc(3, true);
    o.setMiscOptionFlags(0x40000000u);
    // 2^50 is too large for 46 bits, so this also takes a scaled size, unit 1 and value 2^40,
    // through the round trip.
    o.setAheadListExt(0x0020, 1ULL << 50);
    const Bytes wire = send(o);

    Options r;
    Bytes padded = wire;
    padded.insert(padded.end(), 5, 0);  // the body's padding is read along and ignored
    receive(r, padded);
    // Compares all sixteen words, so each presence bit raised by a setter has to arrive, not just
    // the values checked below.
    for (size_t i = 0; i < Options::WORDS_; ++i) {
        EXPECT_EQ(r._get_flag_word(i), o._get_flag_word(i)) << i;
    }
    EXPECT_EQ(r.getMinimumFileSize(), 11u);
    EXPECT_EQ(r.getMaximumFileSize(), 12u);
    EXPECT_EQ(r.getNumberOfMaximumDeletion(), 13u);
    EXPECT_EQ(str(r.getBackupDirectoryPtr(), r.getBackupDirectoryLength()), "bak");
    EXPECT_EQ(str(r.getBackupSuffixPtr(), r.getBackupSuffixLength()), "~");
    EXPECT_EQ(r.getBufferSize(), 1u << 20);
    EXPECT_EQ(str(r.getPatternDirsPtr(), r.getPatternDirsLength()), "pd");
    EXPECT_EQ(r.getModePlus(), 0644u);
    EXPECT_EQ(r.getModeMinus(), 0022u);
    EXPECT_EQ(r.getModeDirectoryPlus(), 0755u);
    EXPECT_EQ(r.getModeDirectoryMinus(), 0002u);
    EXPECT_EQ(r.getOwnerNumber(), 1000u);
    EXPECT_EQ(r.getGroupNumber(), 100u);
    EXPECT_EQ(str(r.getOwnerNamePtr(), r.getOwnerNameLength()), "root");
    EXPECT_EQ(str(r.getGroupNamePtr(), r.getGroupNameLength()), "wheel");
    EXPECT_EQ(r.getNumberOfSources(), 2u);
    // Each starts as the opposite of what is expected, so an argument left untouched by the getter
    // would fail.
    bool source = true, exists = false, directory = true;
    r.getGivenPathInfoFlags(source, exists, directory);
    EXPECT_FALSE(source);
    EXPECT_TRUE(exists);
    EXPECT_FALSE(directory);
    EXPECT_EQ(str(r.getGivenPathInfoPtr(), r.getGivenPathInfoLength()), "src");
    EXPECT_TRUE(r.hasExtraOptionFlags(Options::EXTRA_RSYNC_COMPATIBLE_ | Options::EXTRA_RSYNC_COMPATIBLE2_));
    EXPECT_TRUE(r.hasAlterExcludeFlags(0x8000));
    EXPECT_EQ(r.getModifyWindow(), 2u);
    EXPECT_TRUE(r.hasAlterDeleteFlags(0x1000));
    EXPECT_EQ(r.getFilterRule(), 1);
    EXPECT_EQ(r.getFilterModifiers(), 2u);
    EXPECT_EQ(str(r.getFilterPatternPtr(), r.getFilterPatternLength()), "*.o");
    EXPECT_TRUE(r.hasAlterFilterFlags(0x8000));
    EXPECT_TRUE(r.hasAlterOptionFlags(0x4000));
    EXPECT_EQ(str(r.getFilesFromSourceDirectoryPtr(), r.getFilesFromSourceDirectoryLength()), "/src");
    EXPECT_EQ(str(r.getFilesFromPtr(), r.getFilesFromLength()), "files");
    EXPECT_EQ(r.getBwLimit(), 8000000u);
    EXPECT_EQ(r.getNumberOfMaximumDeletionHigh(), 14u);
    EXPECT_EQ(r.getModeModifierFlags(), 0x4000);
    EXPECT_EQ(r.getModeModifierMask(), 7u);
    EXPECT_EQ(r.getModeModifierModifier(), 5u);
    uint8_t back[8] = {};
    r.getModeModifierOperations(back);
    EXPECT_EQ(std::memcmp(back, ops, 8), 0);
    EXPECT_EQ(r.getUsermapFlags(), 0x8000);
    EXPECT_EQ(str(r.getUsermapFromPtr(), r.getUsermapFromLength()), "bob");
    EXPECT_EQ(str(r.getUsermapToPtr(), r.getUsermapToLength()), "alice");
    EXPECT_EQ(r.getGroupmapFlags(), 0x4000);
    EXPECT_EQ(str(r.getGroupmapFromPtr(), r.getGroupmapFromLength()), "*");
    EXPECT_EQ(str(r.getGroupmapToPtr(), r.getGroupmapToLength()), "staff");
    EXPECT_TRUE(r.hasFileWriteFlags(0x4000));
    EXPECT_TRUE(r.hasLinkWriteFlags(0x8000));
    EXPECT_TRUE(r.hasAlterPreserveFlags(0x0800));
    EXPECT_EQ(r.getAtomicLikeSavingThreshold(), 15u);
    EXPECT_EQ(str(r.getAtomicLikeSavingPrefixPtr(), r.getAtomicLikeSavingPrefixLength()), ".~");
    EXPECT_EQ(str(r.getAtomicLikeSavingSuffixPtr(), r.getAtomicLikeSavingSuffixLength()), ".tm");
    EXPECT_EQ(r.getAtomicLikeSavingRandomPrefixLength(), 6);
    EXPECT_EQ(r.getAtomicLikeSavingRandomSuffixLength(), 7);
    EXPECT_EQ(str(r.getAtomicLikeSavingTemporaryDirectoryPtr(), r.getAtomicLikeSavingTemporaryDirectoryLength()),
              "tmp");
    EXPECT_EQ(str(r.getAtomicLikeSavingPartialDirectoryPtr(), r.getAtomicLikeSavingPartialDirectoryLength()), "part");
    // Besides the bit set by hand, this expects bits that the file I/O value setters above have
    // raised in the same field.
    EXPECT_TRUE(r.hasFileIOFlags(0x80000000u | 0xBF80u));
    EXPECT_EQ(r.getFileIOLocalAlignment(), 512u);
    EXPECT_EQ(r.getFileIORemoteAlignment(), 4096u);
    EXPECT_EQ(r.getFileIOAlignmentIOThreshold(), 16u);
    EXPECT_EQ(r.getFileIOAsyncMaxEvents(), 17u);
    EXPECT_EQ(r.getFileIOAsyncMaxGetEvents(), 18u);
    EXPECT_EQ(r.getFileIOAsyncGetEventsTimeout(), 19u);
    EXPECT_EQ(r.getFileIOPreAllocation(), 1);
    EXPECT_EQ(r.getFileIOPreAllocationLength(), 20u);
    EXPECT_EQ(r.getFileIOAlignedMalloc(), 3);
    EXPECT_TRUE(r.getFileIOReuseMemoryAligned());
    EXPECT_TRUE(r.hasMiscOptionFlags(0x40000000u));
    EXPECT_EQ(r.getAheadListExtSize(), 1ULL << 50);
    EXPECT_TRUE(r.hasAheadListExtFlags(0x0020));
}

// Two kinds of failure are kept apart: a block whose contents do not fit its announced size gives
// a KivpStructException, while a stream that ends before that size gives a KivtIOException.
TEST(KivpStructTransferExtraOptionsTest, ReceiveRefusals) {
    Options withString;
    withString.setBackupDirectory(4, "dir/");
    Bytes string = send(withString);
    // The block was 32 + 2 + 4 = 38 bytes and is now 37, while its length word still says 4.
    string.pop_back();  // announces 4 bytes, holds 3

    Options withAhead;
    withAhead.setAheadListExt(0x0040, 1000);
    Bytes ahead = send(withAhead);
    // Takes off exactly the extension's eight bytes, leaving 32 bytes of words in which the
    // presence bit is still up.
    ahead.resize(ahead.size() - 8);

    // In the last case the bit announces the 64-bit buffer size, but only four bytes follow.
    const std::vector<std::pair<const char*, Bytes>> cases = {
        {"fewer than 32 bytes", Bytes(31, 0)},
        {"nothing", Bytes()},
        {"string past the end", string},
        {"ahead-listing extension missing", ahead},
        {"presence bit without its field", words({{0, 0x8000}}, {0, 0, 0, 0})},
    };
    for (const auto& [name, wire] : cases) {
        kiv_testing::KivpMemoryFilter in;
        in.feed(wire);
        Options options;
        // The size passed equals the bytes available, so the stream itself never runs short and
        // the refusal has to come from the contents.
        EXPECT_THROW(options.s_recv(in.filter.get(), wire.size()), KivpStructException) << name;
    }

    kiv_testing::KivpMemoryFilter cut;
    cut.feed(Bytes(20, 0));
    Options shortStream;
    // Here the announced 32 bytes are more than the 20 in the stream.
    EXPECT_THROW(shortStream.s_recv(cut.filter.get(), 32), KivtIOException);
    // Still unread: a later read is attempted again.
    kiv_testing::KivpMemoryFilter again;
    again.feed(Bytes(32, 0));
    // The same object is used again, which works only because the failed read did not count as
    // done. Had it counted, this call would not return 32.
    EXPECT_EQ(shortStream.s_recv(again.filter.get(), 32), 32u);
}

// Setters can raise bits in fields other than their own. These are the cases where that depends on
// which bits are given, or on the value itself.
TEST(KivpStructTransferExtraOptionsTest, SecondaryFlagFieldsAndTheirSideEffects) {
    Options o;
    o.setFileWriteFlags(0x0020);  // sparse alone: no compatibility mode
    EXPECT_FALSE(o.hasFlags(Options::FLAGS_EXTRA_OPTION_FLAGS_));
    EXPECT_FALSE(o.hasExtraOptionFlags(Options::EXTRA_RSYNC_COMPATIBLE_));
    // The earlier 0x0020 stays set, so the mode is switched on by the newly given bit.
    o.setFileWriteFlags(0x2000);
    EXPECT_TRUE(o.hasExtraOptionFlags(Options::EXTRA_RSYNC_COMPATIBLE_));

    Options f;
    f.setAlterFilterFlags(0x8000);
    EXPECT_TRUE(f.hasExtraOptionFlags(Options::EXTRA_RSYNC_COMPATIBLE_));
    EXPECT_FALSE(f.hasExtraOptionFlags(Options::EXTRA_RSYNC_COMPATIBLE2_));
    Options g;
    // A separate object from the one above, since bits already raised there would hide which
    // setter call raised them.
    g.setAlterFilterFlags(0x0800);
    EXPECT_TRUE(g.hasExtraOptionFlags(Options::EXTRA_RSYNC_COMPATIBLE_ | Options::EXTRA_RSYNC_COMPATIBLE2_));

    Options m;
    EXPECT_FALSE(m.hasMiscOptionFlags(0));
    // Two bits are set so that clearing can be watched in steps: 0xC0000000 without 0x80000000
    // leaves 0x40000000 and the field stays announced; without that one too the field is 0 and its
    // presence bit drops.
    m.setMiscOptionFlags(0xC0000000u);
    EXPECT_TRUE(m.hasMiscOptionFlags(0));
    m.clearMiscOptionFlags(0x80000000u);
    EXPECT_TRUE(m.hasMiscOptionFlags(0x40000000u));
    EXPECT_TRUE(m.hasFlags(Options::FLAGS_MISC_OPTION_FLAGS_));
    m.clearMiscOptionFlags(0x40000000u);
    EXPECT_FALSE(m.hasFlags(Options::FLAGS_MISC_OPTION_FLAGS_));
    // All zero again, which also shows that the misc flags do not switch on the compatibility
    // mode; that would have left the extra option flags behind.
    EXPECT_EQ(send(m), Bytes(32, 0));

    Options a;
    // An alignment of 0 counts as no setting, so not even the file I/O flag field is announced.
    a.setFileIOLocalAlignment(0);
    EXPECT_FALSE(a.hasFileReadWriteControlFlags(0x0008));
    EXPECT_FALSE(a.hasFileIOFlags(0));
    // A pre-allocation of 0 is a setting of its own and is announced, unlike the alignment above.
    a.setFileIOPreAllocation(0);
    EXPECT_TRUE(a.hasFileReadWriteControlFlags(0x0008));
    EXPECT_TRUE(a.hasFileIOFlags(0x0200));
    EXPECT_FALSE(a.hasFileIOFlags(0x8000));
}

TEST(KivpStructTransferExtraOptionsTest, AheadListingExtension) {
    struct Case {
        uint16_t type;
        uint64_t size;
        // The expected exponent, that is how many times the size is divided by 1000 or 1024 before
        // it fits 46 bits.
        uint64_t unit;
        uint64_t value;
    };
    const Case cases[] = {
        {0x0020, 1ULL << 50, 1, 1ULL << 40},
        {0x0040, 1000000000000000ULL, 1, 1000000000000ULL},
        {0x0080, (1ULL << 46) - 1, 0, (1ULL << 46) - 1},
        {0x0040, UINT64_MAX, 2, UINT64_MAX / 1000000},
        {0x0020, UINT64_MAX, 2, UINT64_MAX >> 20},
    };
    for (const Case& c : cases) {
        Options o;
        o.setAheadListExt(c.type, c.size);
        const uint64_t packed = o._get_ahead_list_ext();
        EXPECT_EQ(packed >> 48, c.type);
        EXPECT_EQ((packed >> 46) & 3, c.unit);
        EXPECT_EQ(packed & ((1ULL << 46) - 1), c.value);
        EXPECT_TRUE(o.hasAheadListExtFlags(c.type));
        // Leaves out the largest decimal size: it ends in 615, so scaling loses digits and the
        // size read back differs. The binary type is compared with the value scaled up again,
        // which allows for the bits lost from the largest size.
        if (c.size < (1ULL << 46) || c.size % 1000 == 0 || c.type == 0x0020) {
            EXPECT_EQ(o.getAheadListExtSize(), c.type == 0x0020 ? (c.value << (10 * c.unit)) : c.size);
        }
    }
    Options refused;
    // One more than the limit above, with a type that offers no scale.
    EXPECT_THROW(refused.setAheadListExt(0x0080, 1ULL << 46), LuzoIllegalArgumentException);
    EXPECT_THROW(refused.setAheadListExt(0x0000, 1ULL << 46), LuzoIllegalArgumentException);
    // Two types at once are refused even though 5 would need no scale.
    EXPECT_THROW(refused.setAheadListExt(0x00C0, 5), LuzoIllegalArgumentException);
    // One object took all three refusals, so this shows that none of them raised the presence bit.
    EXPECT_FALSE(refused.hasStrategyFlags(0x0020));
    EXPECT_EQ(refused.getAheadListExtSize(), 0u);

    Options cleared;
    cleared.setAheadListExt(0x0080, 5);
    cleared.clearAheadListExt();
    EXPECT_FALSE(cleared.hasAheadListExtFlags(0));
    EXPECT_EQ(cleared.getAheadListExtSize(), 0u);

    // A received unit 3 whose size passes 64 bits is refused, not wrapped.
    for (uint16_t type : {uint16_t{0x0040}, uint16_t{0x0020}}) {
        // Unit 3 with the largest value would be about 2^76 for the binary type and 7 * 10^22 for
        // the decimal one, both far beyond 64 bits. The setter does not produce such a pair here,
        // so it is packed by hand.
        const uint64_t packed = (static_cast<uint64_t>(type) << 48) | (3ULL << 46) | ((1ULL << 46) - 1);
        Bytes fields;
        // From the top byte down, the order in which the wire carries a 64-bit field.
        for (int i = 7; i >= 0; --i) {
            fields.push_back(static_cast<uint8_t>(packed >> (8 * i)));
        }
        Options received;
        // Receiving must succeed; the refusal comes only when the size is asked for.
        receive(received, words({{3, 0x0020}}, fields));
        EXPECT_THROW(received.getAheadListExtSize(), LuzoIllegalArgumentException) << type;
    }
    // Unit 3 with a small value is understood.
    const uint64_t small = (0x0020ULL << 48) | (3ULL << 46) | 2;
    Bytes fields;
    for (int i = 7; i >= 0; --i) {
        fields.push_back(static_cast<uint8_t>(small >> (8 * i)));
    }
    Options received;
    receive(received, words({{3, 0x0020}}, fields));
    // Value 2 scaled three times by 1024 is 2 * 2^30 = 2147483648.
    EXPECT_EQ(received.getAheadListExtSize(), 2ULL << 30);
}

TEST(KivpStructTransferExtraOptionsTest, StringSetters) {
    using Setter = std::function<void(Options&, size_t, const void*)>;
    struct Case {
        const char* name;
        Setter set;
        const char* message;
    };
    // The expected texts are not derived from the setter names: files-from shares the filter text
    // and the owner name the path text. Callers see these texts, so they are compared word for
    // word.
    const std::vector<Case> cases = {
        {"given path", [](Options& o, size_t n, const void* p) { o.setGivenPathInfo(true, true, true, n, p); },
         "The given length of a path is over zero, but the given buffer for that is null."},
        {"filter", [](Options& o, size_t n, const void* p) { o.setFilter(1, 0, n, p); },
         "The given length of a filter is over zero, but the given buffer for that is null."},
        {"files-from", [](Options& o, size_t n, const void* p) { o.setFilesFrom(n, p); },
         "The given length of a filter is over zero, but the given buffer for that is null."},
        {"backup directory", [](Options& o, size_t n, const void* p) { o.setBackupDirectory(n, p); },
         "The given length of a directory is over zero, but the given buffer for that is null."},
        {"ALS prefix", [](Options& o, size_t n, const void* p) { o.setAtomicLikeSavingPrefix(n, p); },
         "The given length of a prefix is over zero, but the given buffer for that is null."},
        {"ALS temporary", [](Options& o, size_t n, const void* p) { o.setAtomicLikeSavingTemporaryDirectory(n, p); },
         "The given length of a ALS temporary directory is over zero, but the given buffer for that is null."},
        {"ALS partial", [](Options& o, size_t n, const void* p) { o.setAtomicLikeSavingPartialDirectory(n, p); },
         "The given length of a ALS partial directory is over zero, but the given buffer for that is null."},
        {"pattern dirs", [](Options& o, size_t n, const void* p) { o.setPatternDirs(n, p); },
         "The given length of a suffix is over zero, but the given buffer for that is null."},
        {"owner name", [](Options& o, size_t n, const void* p) { o.setOwnerName(n, p); },
         "The given length of a path is over zero, but the given buffer for that is null."},
        {"user map to", [](Options& o, size_t n, const void* p) { o.setUsermap(0x8000, 0, nullptr, n, p); },
         "The given length of a data is over zero, but the given buffer for that is null."},
    };
    for (const Case& c : cases) {
        Options o;
        try {
            // Length 2 with no buffer, the one combination of null and length that is refused.
            c.set(o, 2, nullptr);
            ADD_FAILURE() << c.name;
        } catch (const KivpStructException& e) {
            EXPECT_EQ(e.getMessage(), c.message) << c.name;
        }
        EXPECT_EQ(send(o), Bytes(32, 0)) << c.name;  // nothing changed
    }

    Options o;
    o.setOwnerName(3, "bob");
    o.setOwnerName(0, nullptr);  // replaces, stays announced
    // Bit 0x0004 of word 8 announces the owner name. It stays up, so an empty name is sent as a
    // zero length rather than left out.
    EXPECT_TRUE(o.hasFileAttributeFlags(0x0004));
    EXPECT_EQ(o.getOwnerNamePtr(), nullptr);
    EXPECT_THROW(o.setCopyAs(1, nullptr), LuzoUnsupportedOperationException);
    EXPECT_EQ(o.getCopyAsLength(), 0);
    EXPECT_EQ(o.getCopyAsPtr(), nullptr);
}

// A string that would take the entry's body past 65528 bytes is refused at the setter,
// whatever fields are set later; the set as it was still goes out whole.
TEST(KivpStructTransferExtraOptionsTest, OverlongStringsAreRefusedAtTheSetter) {
    // Longer than a 16-bit length can express; cut to 16 bits it would be 4464 and look
    // acceptable.
    std::string path(70000, 'p');
    Options o;
    // Its three bytes already count towards the limit in the calls that follow.
    o.setBackupDirectory(3, "bak");
    try {
        o.setAtomicLikeSavingTemporaryDirectory(path.size(), path.data());
        FAIL();
    } catch (const KivpStructException& e) {
        EXPECT_EQ(e.getMessage(), "The length of an option is over the limit each container.");
    }
    // The presence bit of the temporary directory must stay down after the refusal, or an empty
    // one would be announced.
    EXPECT_FALSE(o.hasFileReadWriteControlFlags(0x0020));
    std::string half(35000, 'h');
    // Half of the limit or a little more: one such string fits, and a second one brings the
    // strings to 3 + 35000 + 35000 = 70003 bytes, which does not.
    o.setAtomicLikeSavingTemporaryDirectory(half.size(), half.data());
    EXPECT_THROW(o.setAtomicLikeSavingPartialDirectory(half.size(), half.data()), KivpStructException);
    // Only the first half of the pair is long, and neither half may be stored.
    EXPECT_THROW(o.setUsermap(0x8000, half.size(), half.data(), 1, "x"), KivpStructException);
    EXPECT_EQ(o.getUsermapFromLength(), 0);

    // The largest string that fits leaves room for every other field.
    Options full;
    // 0xFFF8 is 65528, the largest multiple of 8 that 16 bits can hold. Taking off 8 bytes that do
    // not belong to the option block, and the fixed bytes of every field, leaves what strings may
    // use in total.
    const size_t room = 0xFFF8 - 8 - Options::_max_fixed_length();
    std::string fits(room, 'f');
    // One byte over the limit. Reading it would still be valid, as a std::string keeps a
    // terminating zero after its last character.
    EXPECT_THROW(full.setFilesFrom(room + 1, fits.data()), KivpStructException);
    full.setFilesFrom(fits.size(), fits.data());
    const uint8_t ops[8] = {};
    // These fields are set after the string has used up all its room, and still have to fit,
    // because their bytes were reserved beforehand.
    full.setMinimumFileSize(1);
    full.setFileIOAlignedMalloc(1, false);
    full.setModeModifier(1, 1, 1, ops);
    // Adds back the 8 bytes taken off above and compares with the same limit.
    EXPECT_LE(8u + full._mean_length(), 0xFFF8u);
}

}  // namespace
