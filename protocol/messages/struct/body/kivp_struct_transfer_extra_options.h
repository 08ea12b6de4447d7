/*
 * Keeps the settings of one transfer in memory and turns them into, or rebuilds them from, a block
 * of sixteen 16-bit words followed by optional fields. A setter stores its value and raises the
 * presence bit that announces it; getters return the stored member without looking at that bit.
 * Sending, receiving and measuring all go through the same walk over the fields, so these three
 * agree on what is present and in which order. Some settings are announced indirectly: a word bit
 * announces a secondary flag field, whose own bits announce further values. String setters check
 * the room first, because the holding body has a 16-bit length. One object is meant for one pass,
 * as it counts the bytes it has moved.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/messages/struct/body/kivp_struct_byte_string.h"

namespace _kiv::proto::msg::_struct::body {

// Accessors of one flag word: the test is true when every given bit is set.
#define KIVP_TXO_FLAG_WORD(Name, index)                                                                        \
    bool has##Name(uint16_t bits) const noexcept { return (words_[index] & bits) == bits; }                   \
    void set##Name(uint16_t bits) noexcept { words_[index] = static_cast<uint16_t>(words_[index] | bits); }   \
    void clear##Name(uint16_t bits) noexcept { words_[index] = static_cast<uint16_t>(words_[index] & ~bits); }

// Accessors of a secondary flag field behind a presence bit; the setter is written out
// because several of them switch on the compatibility mode.
#define KIVP_TXO_SECONDARY(Name, T, member, word, bit)                                                         \
    bool has##Name(T bits) const noexcept { return (words_[word] & (bit)) != 0 && (member & bits) == bits; } \
    void set##Name(T bits) noexcept;                                                                          \
    void clear##Name(T bits) noexcept {                                                                       \
        member = static_cast<T>(member & ~bits);                                                              \
        if (member == 0) {                                                                                    \
            words_[word] = static_cast<uint16_t>(words_[word] & ~(bit));                                     \
        }                                                                                                     \
    }

// The getter cannot tell a value that was set to 0 from one that was never set, since both read as
// 0. Where that matters, test the presence bit: setBwLimit(0) is announced and sent as eight zero
// bytes, while a new set sends nothing for it.
#define KIVP_TXO_VALUE(Name, T, member)   \
    void set##Name(T value) noexcept;     \
    T get##Name() const noexcept { return member; }

// The setter takes a size_t although the length is reported in 16 bits, so that an oversized
// length reaches the room check intact. Narrowed first, 70000 would turn into 4464 and pass. The
// pointer is null for an empty string, so read the length along with it and do not build a string
// from the pointer alone.
#define KIVP_TXO_STRING(Name, member)                                                    \
    void set##Name(size_t length, const void* bytes);                                   \
    uint16_t get##Name##Length() const noexcept { return member.length(); }             \
    const uint8_t* get##Name##Ptr() const noexcept { return member.ptr(); }

// Every setting of an extended synchronisation that the two halves of a transfer
// exchange: sixteen flag words, then the fields their presence bits announce, in one
// fixed order. No head and no padding of its own; the holding body supplies both.
class KivpStructTransferExtraOptions {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::body::KivpStructTransferExtraOptions";

    // Count of the words that open the block. It bounds the index in _get_flag_word, which answers
    // 0 for an index of 16 or more.
    static constexpr size_t WORDS_ = 16;
    // Must stay twice WORDS_, as each word takes two bytes. A block shorter than this is refused
    // on receiving, even when it holds no fields.
    static constexpr size_t WORDS_LENGTH_ = 32;
    // The operations of a mode modifier travel as exactly this many bytes, unused ones included,
    // so the number is part of the wire format.
    static constexpr size_t OPERATIONS_ = 8;

    // Word 0.
    static constexpr uint16_t FLAGS_BUFFER_SIZE_ = 0x8000;
    // Like several others in this word, this bit announces a field. Raising such a bit through
    // setFlags alone would announce a field holding whatever its member has, so use the setter of
    // the field instead.
    static constexpr uint16_t FLAGS_PATTERN_DIRS_ = 0x4000;
    static constexpr uint16_t FLAGS_FILE_FILTER_HANDLER_ = 0x2000;
    static constexpr uint16_t FLAGS_SKIP_KIV_FILE_ = 0x1000;
    static constexpr uint16_t FLAGS_NUMBER_OF_SOURCES_ = 0x0800;
    static constexpr uint16_t FLAGS_GIVEN_PATH_INFO_ = 0x0400;
    static constexpr uint16_t FLAGS_NO_DIRECTORY_CREATION_ = 0x0200;
    static constexpr uint16_t FLAGS_INTEGRITY_CHECK_ON_RESUME_ = 0x0080;
    static constexpr uint16_t FLAGS_FIX_CURRENT_AMOUNT_ON_RESUME_ = 0x0040;
    // Equal to the literal bit given to the MiscOptionFlags accessors; the two must change
    // together, or the presence test and the named constant would look at different bits.
    static constexpr uint16_t FLAGS_MISC_OPTION_FLAGS_ = 0x0010;
    // Equal to the literal bit of the ExtraOptionFlags accessors. It can appear without a call to
    // setExtraOptionFlags, because setters such as setBwLimit, setFilter and setUsermap raise it
    // together with EXTRA_RSYNC_COMPATIBLE_.
    static constexpr uint16_t FLAGS_EXTRA_OPTION_FLAGS_ = 0x0002;
    static constexpr uint16_t FLAGS_SYNC_EX_ = 0x0001;
    // Extra option flags.
    static constexpr uint32_t EXTRA_RSYNC_COMPATIBLE_ = 0x8000;
    // Added on top of the first compatibility bit by certain settings only:
    // setAlterFilterFlags(0x8000) leaves it off, while setAlterFilterFlags(0x0800) raises both.
    static constexpr uint32_t EXTRA_RSYNC_COMPATIBLE2_ = 0x4000;
    // Ahead-listing extension type flags.
    static constexpr uint16_t AHEAD_LIST_EXT_PLAIN_ = 0x0080;
    // Each step of the unit exponent multiplies by 1000. The size 1000000000000000 does not fit 46
    // bits, so it is kept as unit 1 and value 1000000000000.
    static constexpr uint16_t AHEAD_LIST_EXT_1000_ = 0x0040;
    // Each step of the unit exponent multiplies by 1024, so 2^50 is kept as unit 1 and value 2^40.
    // Scaling drops the remainder, so a size that is not a multiple of the unit reads back
    // smaller.
    static constexpr uint16_t AHEAD_LIST_EXT_1024_ = 0x0020;
    // Given path info flags.
    static constexpr uint16_t GIVEN_PATH_SOURCE_ = 0x8000;
    // The three path bits combine freely. A source that is a directory but not marked as existing
    // gives 0x8000 | 0x2000 = 0xA000, sent ahead of the path's length and bytes.
    static constexpr uint16_t GIVEN_PATH_EXISTS_ = 0x4000;
    static constexpr uint16_t GIVEN_PATH_DIRECTORY_ = 0x2000;

    // All words and members start at zero, so a new set is sent as 32 zero bytes and no field.
    KivpStructTransferExtraOptions() = default;
    virtual ~KivpStructTransferExtraOptions();
    // Not copyable, so holders share one object by reference or pointer; the strings and the count
    // of bytes already moved stay with that object.
    KivpStructTransferExtraOptions(const KivpStructTransferExtraOptions&) = delete;
    KivpStructTransferExtraOptions& operator=(const KivpStructTransferExtraOptions&) = delete;

    // 1. Flag words.
    KIVP_TXO_FLAG_WORD(Flags, 0)
    KIVP_TXO_FLAG_WORD(ModifiedSizeChecksumFilterFlags, 1)
    KIVP_TXO_FLAG_WORD(ReservedFlags, 2)
    KIVP_TXO_FLAG_WORD(StrategyFlags, 3)
    KIVP_TXO_FLAG_WORD(FileAttributeExFlags, 4)
    KIVP_TXO_FLAG_WORD(Reserved2Flags, 5)
    KIVP_TXO_FLAG_WORD(Reserved3Flags, 6)
    KIVP_TXO_FLAG_WORD(FileReadWriteControlFlags, 7)
    KIVP_TXO_FLAG_WORD(FileAttributeFlags, 8)
    uint16_t _get_flag_word(size_t index) const noexcept { return index < WORDS_ ? words_[index] : 0; }

    // 2. Secondary flag fields.
    KIVP_TXO_SECONDARY(MiscOptionFlags, uint32_t, miscOptionFlags_, 0, 0x0010)
    KIVP_TXO_SECONDARY(ExtraOptionFlags, uint32_t, extraOptionFlags_, 0, 0x0002)
    KIVP_TXO_SECONDARY(AlterExcludeFlags, uint16_t, alterExcludeFlags_, 1, 0x0008)
    KIVP_TXO_SECONDARY(AlterDeleteFlags, uint16_t, alterDeleteFlags_, 3, 0x1000)
    KIVP_TXO_SECONDARY(AlterFilterFlags, uint16_t, alterFilterFlags_, 3, 0x0100)
    KIVP_TXO_SECONDARY(AlterOptionFlags, uint16_t, alterOptionFlags_, 3, 0x0080)
    KIVP_TXO_SECONDARY(FileWriteFlags, uint16_t, fileWriteFlags_, 7, 0x0800)
    KIVP_TXO_SECONDARY(LinkWriteFlags, uint16_t, linkWriteFlags_, 7, 0x0400)
    KIVP_TXO_SECONDARY(FileIOFlags, uint32_t, fileIOFlags_, 7, 0x0008)
    KIVP_TXO_SECONDARY(AlterPreserveFlags, uint16_t, alterPreserveFlags_, 8, 0x0100)

    // 3. Plain values.
    KIVP_TXO_VALUE(NumberOfSources, uint32_t, numberOfSources_)
    KIVP_TXO_VALUE(ModifyWindow, uint32_t, modifyWindow_)
    KIVP_TXO_VALUE(MinimumFileSize, uint64_t, minimumFileSize_)
    KIVP_TXO_VALUE(MaximumFileSize, uint64_t, maximumFileSize_)
    KIVP_TXO_VALUE(BwLimit, uint64_t, bwLimit_)
    KIVP_TXO_VALUE(NumberOfMaximumDeletion, uint32_t, numberOfMaximumDeletion_)
    KIVP_TXO_VALUE(NumberOfMaximumDeletionHigh, uint32_t, numberOfMaximumDeletionHigh_)
    KIVP_TXO_VALUE(AtomicLikeSavingThreshold, uint64_t, alsThreshold_)
    KIVP_TXO_VALUE(AtomicLikeSavingRandomPrefixLength, uint16_t, alsRandomPrefixLength_)
    KIVP_TXO_VALUE(AtomicLikeSavingRandomSuffixLength, uint16_t, alsRandomSuffixLength_)
    KIVP_TXO_VALUE(BufferSize, uint64_t, bufferSize_)
    KIVP_TXO_VALUE(ModePlus, uint32_t, modePlus_)
    KIVP_TXO_VALUE(ModeMinus, uint32_t, modeMinus_)
    KIVP_TXO_VALUE(ModeDirectoryPlus, uint32_t, modeDirectoryPlus_)
    KIVP_TXO_VALUE(ModeDirectoryMinus, uint32_t, modeDirectoryMinus_)
    KIVP_TXO_VALUE(OwnerNumber, uint32_t, ownerNumber_)
    KIVP_TXO_VALUE(GroupNumber, uint32_t, groupNumber_)
    KIVP_TXO_VALUE(FileIOLocalAlignment, uint32_t, fileIOLocalAlignment_)
    KIVP_TXO_VALUE(FileIORemoteAlignment, uint32_t, fileIORemoteAlignment_)
    KIVP_TXO_VALUE(FileIOAlignmentIOThreshold, uint64_t, fileIOAlignmentIOThreshold_)
    KIVP_TXO_VALUE(FileIOAsyncMaxEvents, uint32_t, fileIOAsyncMaxEvents_)
    KIVP_TXO_VALUE(FileIOAsyncMaxGetEvents, uint32_t, fileIOAsyncMaxGetEvents_)
    KIVP_TXO_VALUE(FileIOAsyncGetEventsTimeout, uint64_t, fileIOAsyncGetEventsTimeout_)
    KIVP_TXO_VALUE(FileIOPreAllocation, uint8_t, fileIOPreAllocation_)
    KIVP_TXO_VALUE(FileIOPreAllocationLength, uint64_t, fileIOPreAllocationLength_)
    void setFileIOAlignedMalloc(uint8_t manner, bool reuse) noexcept;
    // One byte holds two things: the manner in the low seven bits and the reuse mark in the top
    // bit. Manner 3 with reuse is 0x83, and masking with 0x7F gives 3 back.
    uint8_t getFileIOAlignedMalloc() const noexcept { return fileIOAlignedMalloc_ & 0x7F; }
    bool getFileIOReuseMemoryAligned() const noexcept { return (fileIOAlignedMalloc_ & 0x80) != 0; }

    // 4. Strings. Each refuses a string that would take the holding body past its 16-bit
    // length: the caller continues in a fresh entry.
    void setGivenPathInfo(bool source, bool exists, bool directory, size_t length, const void* bytes);
    // Overwrites all three arguments, whatever they held before.
    void getGivenPathInfoFlags(bool& source, bool& exists, bool& directory) const noexcept;
    uint16_t getGivenPathInfoLength() const noexcept { return givenPath_.length(); }
    const uint8_t* getGivenPathInfoPtr() const noexcept { return givenPath_.ptr(); }
    void setFilter(uint8_t rule, uint32_t modifiers, size_t length, const void* bytes);
    // On the wire the rule is one byte followed by a zero byte, then the four bytes of modifiers,
    // the pattern's length and the pattern. Rule 0x2B with the pattern "*~" therefore takes 1 + 1
    // + 4 + 2 + 2 = 10 bytes.
    uint8_t getFilterRule() const noexcept { return filterRule_; }
    uint32_t getFilterModifiers() const noexcept { return filterModifiers_; }
    uint16_t getFilterPatternLength() const noexcept { return filterPattern_.length(); }
    const uint8_t* getFilterPatternPtr() const noexcept { return filterPattern_.ptr(); }
    KIVP_TXO_STRING(FilesFrom, filesFrom_)
    KIVP_TXO_STRING(FilesFromSourceDirectory, filesFromSourceDirectory_)
    KIVP_TXO_STRING(BackupDirectory, backupDirectory_)
    KIVP_TXO_STRING(BackupSuffix, backupSuffix_)
    KIVP_TXO_STRING(AtomicLikeSavingPrefix, alsPrefix_)
    KIVP_TXO_STRING(AtomicLikeSavingSuffix, alsSuffix_)
    KIVP_TXO_STRING(AtomicLikeSavingTemporaryDirectory, alsTemporaryDirectory_)
    KIVP_TXO_STRING(AtomicLikeSavingPartialDirectory, alsPartialDirectory_)
    KIVP_TXO_STRING(PatternDirs, patternDirs_)
    KIVP_TXO_STRING(OwnerName, ownerName_)
    KIVP_TXO_STRING(GroupName, groupName_)

    // 5. Composite values.
    void setModeModifier(uint16_t flags, uint32_t mask, uint32_t modifier, const uint8_t* operations) noexcept;
    // Flags, mask, modifier and operations share one presence bit and travel as one group of 2 + 4
    // + 4 + 8 = 18 bytes.
    uint16_t getModeModifierFlags() const noexcept { return modeModifierFlags_; }
    uint32_t getModeModifierMask() const noexcept { return modeModifierMask_; }
    uint32_t getModeModifierModifier() const noexcept { return modeModifierModifier_; }
    // Writes OPERATIONS_ bytes, so out must have room for eight.
    void getModeModifierOperations(uint8_t* out) const;
    // Both strings are accepted or neither is: when the pair does not fit, the old pair stays.
    // They share one presence bit, and either may be empty; the wire has the flags, then each
    // string behind its own length.
    void setUsermap(uint16_t flags, size_t fromLength, const void* from, size_t toLength, const void* to);
    uint16_t getUsermapFlags() const noexcept { return usermapFlags_; }
    uint16_t getUsermapFromLength() const noexcept { return usermapFrom_.length(); }
    const uint8_t* getUsermapFromPtr() const noexcept { return usermapFrom_.ptr(); }
    uint16_t getUsermapToLength() const noexcept { return usermapTo_.length(); }
    const uint8_t* getUsermapToPtr() const noexcept { return usermapTo_.ptr(); }
    void setGroupmap(uint16_t flags, size_t fromLength, const void* from, size_t toLength, const void* to);
    uint16_t getGroupmapFlags() const noexcept { return groupmapFlags_; }
    uint16_t getGroupmapFromLength() const noexcept { return groupmapFrom_.length(); }
    const uint8_t* getGroupmapFromPtr() const noexcept { return groupmapFrom_.ptr(); }
    uint16_t getGroupmapToLength() const noexcept { return groupmapTo_.length(); }
    const uint8_t* getGroupmapToPtr() const noexcept { return groupmapTo_.ptr(); }
    // The size is kept as a type, a unit exponent and a 46-bit value; a size that needs a
    // scale the type does not give, or two types at once, is refused.
    void setAheadListExt(uint16_t typeFlags, uint64_t size);
    // A received unit and value whose size does not fit 64 bits are refused.
    uint64_t getAheadListExtSize() const;
    // Also needs the presence bit, so asking for no bits at all is false on a set without the
    // extension.
    bool hasAheadListExtFlags(uint16_t typeFlags) const noexcept;
    // Withdraws the announcement as well as the value, after which the size reads as 0.
    void clearAheadListExt() noexcept;
    // The packed form as it travels: type flags in bits 63 to 48, the unit exponent in bits 47 and
    // 46, the value in the low 46 bits. Type 0x0080 with size 5 is 0x0080000000000005.
    uint64_t _get_ahead_list_ext() const noexcept { return aheadListExt_; }

    // 6. Copy-as: never on the wire.
    [[noreturn]] void setCopyAs(uint16_t length, void* bytes);
    // Constant, as setCopyAs never returns normally and so there is never a value to report.
    uint16_t getCopyAsLength() const noexcept { return 0; }
    const uint8_t* getCopyAsPtr() const noexcept { return nullptr; }

    // The 32 bytes of words plus the fields now announced, which is the count s_send writes.
    // Sending does not change it. The result fits 16 bits because the string setters keep room for
    // the fixed bytes of all fields.
    uint16_t _mean_length() const;
    uint16_t _length() const { return _mean_length(); }
    void _fix2send() noexcept {}
    // Nothing is checked here: missing or cut fields are refused while s_recv reads them, and an
    // ahead-listing size that is too large only when it is asked for.
    void _validate4recv() noexcept {}
    // Writes the block once and returns the bytes written; a further call writes nothing and
    // returns 0.
    size_t s_send(filter::KivpMessageIOFilter* filter);
    // Reads exactly size bytes (the rest of the holding body, padding included).
    size_t s_recv(filter::KivpMessageIOFilter* filter, size_t size);

    // The fixed bytes of every field at once (each string counted by its length word).
    static size_t _max_fixed_length();

private:
    // Visits every field in wire order with whether it is present; the one table behind
    // the length, the sending and the receiving.
    template <class Visitor>
    void _walk(Visitor& visitor);

    void _compat() noexcept;
    // Null bytes are accepted with length 0 only; otherwise the refusal carries nullMessage, which
    // is why each setter passes its own text. A refused call leaves both the string and its
    // presence bit as they were.
    void _setString(KivpStructOwnedBytes& field, size_t length, const void* bytes, const char* nullMessage);
    // Refuses by throwing, as it has no result, and must run before anything is stored. The limit
    // counts the fixed bytes of every field whether present or not, so setting numbers after a
    // long string cannot push the body past its length.
    void _checkRoom(size_t replaced, size_t length) const;
    size_t _string_bytes() const noexcept;
    void _setMap(KivpStructOwnedBytes& fromField, KivpStructOwnedBytes& toField, size_t fromLength, const void* from,
                 size_t toLength, const void* to);

    // These words decide what is sent, not the members below: a member whose bit is down is left
    // out, whatever it holds.
    uint16_t words_[WORDS_] = {};
    // The order of these members is not the wire order. The aligned malloc byte, declared far
    // below, follows the misc option flags on the wire, and the ahead-listing extension comes
    // last. Take the order from _walk.
    uint32_t numberOfSources_ = 0;
    uint16_t givenPathFlags_ = 0;
    KivpStructOwnedBytes givenPath_;
    uint32_t miscOptionFlags_ = 0;
    uint32_t extraOptionFlags_ = 0;
    uint16_t alterExcludeFlags_ = 0;
    uint32_t modifyWindow_ = 0;
    uint64_t minimumFileSize_ = 0;
    uint64_t maximumFileSize_ = 0;
    uint16_t alterDeleteFlags_ = 0;
    uint8_t filterRule_ = 0;
    uint32_t filterModifiers_ = 0;
    KivpStructOwnedBytes filterPattern_;
    uint16_t alterFilterFlags_ = 0;
    uint16_t alterOptionFlags_ = 0;
    uint64_t aheadListExt_ = 0;
    KivpStructOwnedBytes filesFrom_;
    KivpStructOwnedBytes filesFromSourceDirectory_;
    uint64_t bwLimit_ = 0;
    uint32_t numberOfMaximumDeletion_ = 0;
    uint32_t numberOfMaximumDeletionHigh_ = 0;
    uint16_t modeModifierFlags_ = 0;
    uint32_t modeModifierMask_ = 0;
    uint32_t modeModifierModifier_ = 0;
    uint8_t modeModifierOperations_[OPERATIONS_] = {};
    uint16_t usermapFlags_ = 0;
    KivpStructOwnedBytes usermapFrom_;
    KivpStructOwnedBytes usermapTo_;
    uint16_t groupmapFlags_ = 0;
    KivpStructOwnedBytes groupmapFrom_;
    KivpStructOwnedBytes groupmapTo_;
    KivpStructOwnedBytes backupDirectory_;
    KivpStructOwnedBytes backupSuffix_;
    uint16_t fileWriteFlags_ = 0;
    uint16_t linkWriteFlags_ = 0;
    uint64_t alsThreshold_ = 0;
    KivpStructOwnedBytes alsPrefix_;
    KivpStructOwnedBytes alsSuffix_;
    uint16_t alsRandomPrefixLength_ = 0;
    uint16_t alsRandomSuffixLength_ = 0;
    KivpStructOwnedBytes alsTemporaryDirectory_;
    KivpStructOwnedBytes alsPartialDirectory_;
    // Second level of announcement: bit 0x0008 of word 7 announces this field, and its own bits
    // announce file I/O values below, such as 0x0200 for the pre-allocation byte. Clearing a bit
    // here therefore stops its value from being sent, though the getter still returns it.
    uint32_t fileIOFlags_ = 0;
    uint32_t fileIOLocalAlignment_ = 0;
    uint32_t fileIORemoteAlignment_ = 0;
    uint64_t fileIOAlignmentIOThreshold_ = 0;
    uint32_t fileIOAsyncMaxEvents_ = 0;
    uint32_t fileIOAsyncMaxGetEvents_ = 0;
    uint64_t fileIOAsyncGetEventsTimeout_ = 0;
    uint8_t fileIOPreAllocation_ = 0;
    uint64_t fileIOPreAllocationLength_ = 0;
    uint8_t fileIOAlignedMalloc_ = 0;
    uint64_t bufferSize_ = 0;
    KivpStructOwnedBytes patternDirs_;
    uint16_t alterPreserveFlags_ = 0;
    uint32_t modePlus_ = 0;
    uint32_t modeMinus_ = 0;
    uint32_t modeDirectoryPlus_ = 0;
    uint32_t modeDirectoryMinus_ = 0;
    uint32_t ownerNumber_ = 0;
    uint32_t groupNumber_ = 0;
    KivpStructOwnedBytes ownerName_;
    KivpStructOwnedBytes groupName_;
    KivpStructReceiveBuffer received_;
    // Bytes written or read; wider than the wire's lengths so that it never wraps to 0.
    size_t netio_ = 0;
};

#undef KIVP_TXO_FLAG_WORD
#undef KIVP_TXO_SECONDARY
#undef KIVP_TXO_VALUE
#undef KIVP_TXO_STRING

}  // namespace _kiv::proto::msg::_struct::body
