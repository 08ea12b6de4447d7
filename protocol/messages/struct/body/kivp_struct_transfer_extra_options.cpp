/*
 * Holds a set of optional transfer settings and converts them to and from bytes. The words_ array
 * records by bit which fields are present, and _walk lists the fields once in wire order; visitors
 * run over that list to measure, send or receive, so these uses agree. Setters store a value and
 * mark it present, some also raising the compatibility flag through _compat. String setters first
 * check that the body would still fit with every field present. s_send writes the words and then
 * the present fields; s_recv reads a block of given size and leaves the strings pointing into it.
 */
#include "protocol/messages/struct/body/kivp_struct_transfer_extra_options.h"

#include <cstring>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

namespace {

using Options = KivpStructTransferExtraOptions;

// The holding body's head and type word.
constexpr size_t BODY_FIXED = 8;
// The ahead-list value is one 64-bit number: the low 46 bits hold the size, bits 46 and 47 how
// often it was divided, and the upper 16 the type flags.
constexpr uint64_t VALUE_LIMIT = 1ULL << 46;
constexpr uint64_t VALUE_MASK = VALUE_LIMIT - 1;

constexpr const char* OVER_LIMIT = "The length of an option is over the limit each container.";
constexpr const char* NULL_PATH = "The given length of a path is over zero, but the given buffer for that is null.";
constexpr const char* NULL_FILTER = "The given length of a filter is over zero, but the given buffer for that is null.";
constexpr const char* NULL_DIRECTORY =
    "The given length of a directory is over zero, but the given buffer for that is null.";
constexpr const char* NULL_SUFFIX = "The given length of a suffix is over zero, but the given buffer for that is null.";
constexpr const char* NULL_PREFIX = "The given length of a prefix is over zero, but the given buffer for that is null.";
constexpr const char* NULL_ALS_TEMPORARY =
    "The given length of a ALS temporary directory is over zero, but the given buffer for that is null.";
constexpr const char* NULL_ALS_PARTIAL =
    "The given length of a ALS partial directory is over zero, but the given buffer for that is null.";
constexpr const char* NULL_DATA = "The given length of a data is over zero, but the given buffer for that is null.";

// Bytes the present fields take.
struct Sizer {
    // The total follows the current presence bits: a present 5-byte string counts 2 + 5 = 7, an
    // absent one 0.
    size_t total = 0;
    void u8(bool p, uint8_t&) { total += p ? 1 : 0; }
    void u16(bool p, uint16_t&) { total += p ? 2 : 0; }
    void u32(bool p, uint32_t&) { total += p ? 4 : 0; }
    void u64(bool p, uint64_t&) { total += p ? 8 : 0; }
    void zero8(bool p) { total += p ? 1 : 0; }
    void str(bool p, KivpStructOwnedBytes& s) { total += p ? 2 + static_cast<size_t>(s.length()) : 0; }
    void raw(bool p, uint8_t*, size_t n) { total += p ? n : 0; }
};

// The fixed bytes of every field, present or not.
struct FixedSizer {
    // A string counts 2 here, for its length word; StringSizer supplies the contents.
    size_t total = 0;
    void u8(bool, uint8_t&) { total += 1; }
    void u16(bool, uint16_t&) { total += 2; }
    void u32(bool, uint32_t&) { total += 4; }
    void u64(bool, uint64_t&) { total += 8; }
    void zero8(bool) { total += 1; }
    void str(bool, KivpStructOwnedBytes&) { total += 2; }
    void raw(bool, uint8_t*, size_t n) { total += n; }
};

// The bytes of every string, present or not.
struct StringSizer {
    // Added to the FixedSizer total, this gives the size with every field present.
    size_t total = 0;
    void u8(bool, uint8_t&) {}
    void u16(bool, uint16_t&) {}
    void u32(bool, uint32_t&) {}
    void u64(bool, uint64_t&) {}
    void zero8(bool) {}
    void str(bool, KivpStructOwnedBytes& s) { total += s.length(); }
    void raw(bool, uint8_t*, size_t) {}
};

// Writes the present fields and counts in sent what it passed to the filter, string length words
// included. The methods take references because _walk hands the same fields to every visitor;
// nothing is modified here.
struct Sender {
    filter::KivpMessageIOFilter* filter;
    size_t sent = 0;
    void u8(bool p, uint8_t& v) {
        if (p) {
            filter->s_send8(v);
            sent += 1;
        }
    }
    void u16(bool p, uint16_t& v) {
        if (p) {
            filter->s_send16(v);
            sent += 2;
        }
    }
    void u32(bool p, uint32_t& v) {
        if (p) {
            filter->s_send32(v);
            sent += 4;
        }
    }
    void u64(bool p, uint64_t& v) {
        if (p) {
            filter->s_send64(v);
            sent += 8;
        }
    }
    void zero8(bool p) {
        uint8_t zero = 0;
        u8(p, zero);
    }
    void str(bool p, KivpStructOwnedBytes& s) {
        if (p) {
            filter->s_send16(s.length());
            sent += 2;
            // An empty string is sent as the length word 0 alone, which keeps it distinct from an
            // absent one.
            if (s.length() > 0) {
                filter->s_send(s.ptr(), s.length(), 0);
                sent += s.length();
            }
        }
    }
    void raw(bool p, uint8_t* bytes, size_t n) {
        if (p) {
            filter->s_send(bytes, n, 0);
            sent += n;
        }
    }
};

// Takes the present fields from the received bytes; a field that does not fit is refused
// and the fields before it keep their values.
struct Receiver {
    const uint8_t* bytes;
    size_t size;
    size_t position = 0;

    const uint8_t* take(size_t n) {
        // position does not exceed size, so the subtraction cannot wrap, whereas position + n
        // might. With size 20 and position 18, a request for 4 is refused because 2 bytes are
        // left.
        if (n > size - position) {
            _LUZOLogInfo(Options::CLAZZ, 0, __LINE__, "Unexpected size to read (%zu < %zu).", size - position, n);
            throw KivpStructException(Options::CLAZZ, __LINE__);
        }
        const uint8_t* p = bytes + position;
        position += n;
        return p;
    }
    // Builds a big-endian number, highest byte first: 01 02 gives 0x0102, which is 258.
    uint64_t number(size_t n) {
        const uint8_t* p = take(n);
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) {
            v = (v << 8) | p[i];
        }
        return v;
    }
    void u8(bool p, uint8_t& v) {
        if (p) {
            v = static_cast<uint8_t>(number(1));
        }
    }
    void u16(bool p, uint16_t& v) {
        if (p) {
            v = static_cast<uint16_t>(number(2));
        }
    }
    void u32(bool p, uint32_t& v) {
        if (p) {
            v = static_cast<uint32_t>(number(4));
        }
    }
    void u64(bool p, uint64_t& v) {
        if (p) {
            v = number(8);
        }
    }
    void zero8(bool p) {
        if (p) {
            // The reserved byte is consumed but its value is ignored.
            take(1);
        }
    }
    void str(bool p, KivpStructOwnedBytes& s) {
        if (p) {
            const uint16_t length = static_cast<uint16_t>(number(2));
            const uint8_t* at = take(length);
            // No copy is made: the field points into the received bytes, so that buffer must live
            // as long as the field is used. An empty string gets null rather than a pointer to the
            // next field.
            s.point(length, length > 0 ? at : nullptr);
        }
    }
    void raw(bool p, uint8_t* out, size_t n) {
        if (p) {
            // take checks the room and throws before memcpy touches the output.
            std::memcpy(out, take(n), n);
        }
    }
};

}  // namespace

// The sequence of calls is the wire order, which is not the order of the words or bits, so moving,
// adding or removing a line changes the format in both directions. A field's presence test is
// evaluated just before its visit, which lets a receiver act on flags it has read a few lines
// earlier.
template <class Visitor>
void KivpStructTransferExtraOptions::_walk(Visitor& v) {
    auto w = [this](size_t word, uint16_t bit) { return (words_[word] & bit) != 0; };
    // A file I/O field needs two bits: 0x0008 in word 7 and its own in fileIOFlags_. The flags are
    // looked up at each call, not when the lambda is made.
    auto io = [this, &w](uint32_t bit) { return w(7, 0x0008) && (fileIOFlags_ & bit) != 0; };
    v.u64(w(1, 0x0002), minimumFileSize_);
    v.u64(w(1, 0x0001), maximumFileSize_);
    v.u32(w(3, 0x0002), numberOfMaximumDeletion_);
    v.str(w(7, 0x4000), backupDirectory_);
    v.str(w(7, 0x2000), backupSuffix_);
    v.u64(w(0, 0x8000), bufferSize_);
    v.str(w(0, 0x4000), patternDirs_);
    v.u32(w(8, 0x0080), modePlus_);
    v.u32(w(8, 0x0040), modeMinus_);
    v.u32(w(8, 0x0020), modeDirectoryPlus_);
    v.u32(w(8, 0x0010), modeDirectoryMinus_);
    v.u32(w(8, 0x0008), ownerNumber_);
    v.u32(w(8, 0x0002), groupNumber_);
    v.str(w(8, 0x0004), ownerName_);
    v.str(w(8, 0x0001), groupName_);
    v.u32(w(0, 0x0800), numberOfSources_);
    // One bit covers both the flags and the path, so they appear or vanish together. The filter,
    // mode modifier, usermap and groupmap are grouped the same way.
    v.u16(w(0, 0x0400), givenPathFlags_);
    v.str(w(0, 0x0400), givenPath_);
    v.u32(w(0, 0x0002), extraOptionFlags_);
    v.u16(w(1, 0x0008), alterExcludeFlags_);
    v.u32(w(1, 0x0004), modifyWindow_);
    v.u16(w(3, 0x1000), alterDeleteFlags_);
    // A filter takes 1 + 1 + 4 + 2 bytes plus its pattern, so a 3-byte pattern makes 11.
    v.u8(w(3, 0x0200), filterRule_);
    v.zero8(w(3, 0x0200));
    v.u32(w(3, 0x0200), filterModifiers_);
    v.str(w(3, 0x0200), filterPattern_);
    v.u16(w(3, 0x0100), alterFilterFlags_);
    v.u16(w(3, 0x0080), alterOptionFlags_);
    v.str(w(3, 0x0010), filesFromSourceDirectory_);
    v.str(w(3, 0x0008), filesFrom_);
    v.u64(w(3, 0x0004), bwLimit_);
    v.u32(w(3, 0x0001), numberOfMaximumDeletionHigh_);
    v.u16(w(4, 0x0080), modeModifierFlags_);
    v.u32(w(4, 0x0080), modeModifierMask_);
    v.u32(w(4, 0x0080), modeModifierModifier_);
    v.raw(w(4, 0x0080), modeModifierOperations_, OPERATIONS_);
    v.u16(w(4, 0x0040), usermapFlags_);
    v.str(w(4, 0x0040), usermapFrom_);
    v.str(w(4, 0x0040), usermapTo_);
    v.u16(w(4, 0x0020), groupmapFlags_);
    v.str(w(4, 0x0020), groupmapFrom_);
    v.str(w(4, 0x0020), groupmapTo_);
    v.u16(w(7, 0x0800), fileWriteFlags_);
    v.u16(w(7, 0x0400), linkWriteFlags_);
    v.u16(w(8, 0x0100), alterPreserveFlags_);
    v.u64(w(7, 0x1000), alsThreshold_);
    v.str(w(7, 0x0200), alsPrefix_);
    v.str(w(7, 0x0100), alsSuffix_);
    v.u16(w(7, 0x0080), alsRandomPrefixLength_);
    v.u16(w(7, 0x0040), alsRandomSuffixLength_);
    v.str(w(7, 0x0020), alsTemporaryDirectory_);
    v.str(w(7, 0x0010), alsPartialDirectory_);
    // Must come before the io() lines: while receiving, they test the flags that this line has
    // just stored.
    v.u32(w(7, 0x0008), fileIOFlags_);
    v.u32(io(0x8000), fileIOLocalAlignment_);
    v.u32(io(0x4000), fileIORemoteAlignment_);
    v.u64(io(0x1000), fileIOAlignmentIOThreshold_);
    v.u32(io(0x0800), fileIOAsyncMaxEvents_);
    v.u8(io(0x0200), fileIOPreAllocation_);
    v.u64(io(0x0100), fileIOPreAllocationLength_);
    v.u32(io(0x0400), fileIOAsyncMaxGetEvents_);
    v.u64(io(0x0080), fileIOAsyncGetEventsTimeout_);
    v.u32(w(0, 0x0010), miscOptionFlags_);
    v.u8(io(0x2000), fileIOAlignedMalloc_);
    v.u64(w(3, 0x0020), aheadListExt_);
}

KivpStructTransferExtraOptions::~KivpStructTransferExtraOptions() = default;

size_t KivpStructTransferExtraOptions::_max_fixed_length() {
    // Computed once and shared by later calls; C++ runs the initialization of a local static once
    // even with several threads. FixedSizer ignores presence, so an empty probe gives the full
    // sum.
    static const size_t fixed = [] {
        KivpStructTransferExtraOptions probe;
        FixedSizer sizer;
        probe._walk(sizer);
        return WORDS_LENGTH_ + sizer.total;
    }();
    return fixed;
}

void KivpStructTransferExtraOptions::_compat() noexcept {
    // Without the presence bit in word 0, the flag would stay in this object and not be sent.
    extraOptionFlags_ |= EXTRA_RSYNC_COMPATIBLE_;
    words_[0] = static_cast<uint16_t>(words_[0] | FLAGS_EXTRA_OPTION_FLAGS_);
}

size_t KivpStructTransferExtraOptions::_string_bytes() const noexcept {
    StringSizer sizer;
    // _walk is not const because receiving writes through it; StringSizer just reads, so the cast
    // modifies nothing.
    const_cast<KivpStructTransferExtraOptions*>(this)->_walk(sizer);
    return sizer.total;
}

// Room is kept for every fixed field, so that only a string can overfill an entry and no
// later number setter has to fail.
void KivpStructTransferExtraOptions::_checkRoom(size_t replaced, size_t length) const {
    // The stored strings include the one about to be replaced, so its length is taken out and the
    // new one put in: replacing 10 bytes with 30 raises the sum by 20. Strings count whether or
    // not their bit is set.
    const size_t body = BODY_FIXED + _max_fixed_length() + _string_bytes() - replaced + length;
    if (body > KIVP_MAX_BODY_MEAN_LENGTH_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected length of an option (%zu > %u).", body,
                     KIVP_MAX_BODY_MEAN_LENGTH_);
        throw KivpStructException(CLAZZ, __LINE__, OVER_LIMIT);
    }
}

void KivpStructTransferExtraOptions::_setString(KivpStructOwnedBytes& field, size_t length, const void* bytes,
                                                const char* nullMessage) {
    // This check and the room check run before the field changes, so a string they refuse leaves
    // the former one in place.
    if (length > 0 && bytes == nullptr) {
        throw KivpStructException(CLAZZ, __LINE__, nullMessage);
    }
    _checkRoom(field.length(), length);
    field.set(CLAZZ, __LINE__, length, bytes, nullMessage);
}

// ---- 2. secondary flag fields

#define KIVP_TXO_SECONDARY_SET(Name, T, member, word, bit, extra)                \
    void KivpStructTransferExtraOptions::set##Name(T bits) noexcept {           \
        member = static_cast<T>(member | bits);                                 \
        words_[word] = static_cast<uint16_t>(words_[word] | (bit));             \
        extra;                                                                  \
    }

// These setters OR the bits in, so repeated calls accumulate, and a call with 0 still marks the
// field present. The last argument is extra work after the store; (void)0 stands for none.
KIVP_TXO_SECONDARY_SET(MiscOptionFlags, uint32_t, miscOptionFlags_, 0, 0x0010, (void)0)
KIVP_TXO_SECONDARY_SET(ExtraOptionFlags, uint32_t, extraOptionFlags_, 0, 0x0002, (void)0)
KIVP_TXO_SECONDARY_SET(AlterExcludeFlags, uint16_t, alterExcludeFlags_, 1, 0x0008, (void)0)
KIVP_TXO_SECONDARY_SET(AlterDeleteFlags, uint16_t, alterDeleteFlags_, 3, 0x1000, _compat())
KIVP_TXO_SECONDARY_SET(AlterFilterFlags, uint16_t, alterFilterFlags_, 3, 0x0100, {
    _compat();
    if ((bits & 0x0C00) != 0) {
        // _compat has already raised the presence bit for extraOptionFlags_, so this second flag
        // needs just the OR.
        extraOptionFlags_ |= EXTRA_RSYNC_COMPATIBLE2_;
    }
})
KIVP_TXO_SECONDARY_SET(AlterOptionFlags, uint16_t, alterOptionFlags_, 3, 0x0080, _compat())
KIVP_TXO_SECONDARY_SET(FileWriteFlags, uint16_t, fileWriteFlags_, 7, 0x0800, {
    if (bits >= 0x2000) {
        // The test looks at the bits of this call, not at the accumulated member: 0x1FFF leaves
        // compatibility alone, while one of the three highest bits, from 0x2000 up, raises it.
        _compat();
    }
})
KIVP_TXO_SECONDARY_SET(LinkWriteFlags, uint16_t, linkWriteFlags_, 7, 0x0400, _compat())
KIVP_TXO_SECONDARY_SET(FileIOFlags, uint32_t, fileIOFlags_, 7, 0x0008, (void)0)
KIVP_TXO_SECONDARY_SET(AlterPreserveFlags, uint16_t, alterPreserveFlags_, 8, 0x0100, _compat())

#undef KIVP_TXO_SECONDARY_SET

// ---- 3. plain values

#define KIVP_TXO_VALUE_SET(Name, T, member, word, bit, extra)                    \
    void KivpStructTransferExtraOptions::set##Name(T value) noexcept {          \
        member = value;                                                         \
        words_[word] = static_cast<uint16_t>(words_[word] | (bit));             \
        extra;                                                                  \
    }

KIVP_TXO_VALUE_SET(NumberOfSources, uint32_t, numberOfSources_, 0, 0x0800, (void)0)
KIVP_TXO_VALUE_SET(ModifyWindow, uint32_t, modifyWindow_, 1, 0x0004, (void)0)
KIVP_TXO_VALUE_SET(MinimumFileSize, uint64_t, minimumFileSize_, 1, 0x0002, (void)0)
KIVP_TXO_VALUE_SET(MaximumFileSize, uint64_t, maximumFileSize_, 1, 0x0001, (void)0)
KIVP_TXO_VALUE_SET(BwLimit, uint64_t, bwLimit_, 3, 0x0004, _compat())
KIVP_TXO_VALUE_SET(NumberOfMaximumDeletion, uint32_t, numberOfMaximumDeletion_, 3, 0x0002, (void)0)
KIVP_TXO_VALUE_SET(NumberOfMaximumDeletionHigh, uint32_t, numberOfMaximumDeletionHigh_, 3, 0x0001, _compat())
KIVP_TXO_VALUE_SET(AtomicLikeSavingThreshold, uint64_t, alsThreshold_, 7, 0x1000, (void)0)
KIVP_TXO_VALUE_SET(AtomicLikeSavingRandomPrefixLength, uint16_t, alsRandomPrefixLength_, 7, 0x0080, (void)0)
KIVP_TXO_VALUE_SET(AtomicLikeSavingRandomSuffixLength, uint16_t, alsRandomSuffixLength_, 7, 0x0040, (void)0)
KIVP_TXO_VALUE_SET(BufferSize, uint64_t, bufferSize_, 0, 0x8000, (void)0)
KIVP_TXO_VALUE_SET(ModePlus, uint32_t, modePlus_, 8, 0x0080, (void)0)
KIVP_TXO_VALUE_SET(ModeMinus, uint32_t, modeMinus_, 8, 0x0040, (void)0)
KIVP_TXO_VALUE_SET(ModeDirectoryPlus, uint32_t, modeDirectoryPlus_, 8, 0x0020, (void)0)
KIVP_TXO_VALUE_SET(ModeDirectoryMinus, uint32_t, modeDirectoryMinus_, 8, 0x0010, (void)0)
KIVP_TXO_VALUE_SET(OwnerNumber, uint32_t, ownerNumber_, 8, 0x0008, (void)0)
KIVP_TXO_VALUE_SET(GroupNumber, uint32_t, groupNumber_, 8, 0x0002, (void)0)

#undef KIVP_TXO_VALUE_SET

// A file I/O value behind its bit in the file I/O flags and word 7's 0x0008; some only
// announce themselves when they are not 0.
#define KIVP_TXO_FILE_IO_SET(Name, T, member, bit, nonZeroOnly)                  \
    void KivpStructTransferExtraOptions::set##Name(T value) noexcept {          \
        member = value;                                                         \
        if (!(nonZeroOnly) || value != 0) {                                     \
            fileIOFlags_ |= (bit);                                              \
            words_[7] = static_cast<uint16_t>(words_[7] | 0x0008);              \
        }                                                                       \
    }

KIVP_TXO_FILE_IO_SET(FileIOLocalAlignment, uint32_t, fileIOLocalAlignment_, 0x8000, true)
KIVP_TXO_FILE_IO_SET(FileIORemoteAlignment, uint32_t, fileIORemoteAlignment_, 0x4000, true)
KIVP_TXO_FILE_IO_SET(FileIOAlignmentIOThreshold, uint64_t, fileIOAlignmentIOThreshold_, 0x1000, true)
KIVP_TXO_FILE_IO_SET(FileIOAsyncMaxEvents, uint32_t, fileIOAsyncMaxEvents_, 0x0800, true)
KIVP_TXO_FILE_IO_SET(FileIOAsyncMaxGetEvents, uint32_t, fileIOAsyncMaxGetEvents_, 0x0400, true)
KIVP_TXO_FILE_IO_SET(FileIOAsyncGetEventsTimeout, uint64_t, fileIOAsyncGetEventsTimeout_, 0x0080, false)
KIVP_TXO_FILE_IO_SET(FileIOPreAllocation, uint8_t, fileIOPreAllocation_, 0x0200, false)
KIVP_TXO_FILE_IO_SET(FileIOPreAllocationLength, uint64_t, fileIOPreAllocationLength_, 0x0100, false)

#undef KIVP_TXO_FILE_IO_SET

void KivpStructTransferExtraOptions::setFileIOAlignedMalloc(uint8_t manner, bool reuse) noexcept {
    // The low 7 bits hold the manner and the top bit the reuse choice: manner 2 with reuse gives
    // 0x82. A manner above 127 loses its top bit.
    fileIOAlignedMalloc_ = static_cast<uint8_t>((manner & 0x7F) | (reuse ? 0x80 : 0));
    // Both levels of presence are raised whatever the value, so a manner of 0 is sent too.
    fileIOFlags_ |= 0x2000;
    words_[7] = static_cast<uint16_t>(words_[7] | 0x0008);
}

// ---- 4. strings

#define KIVP_TXO_STRING_SET(Name, member, word, bit, compat, message)                        \
    void KivpStructTransferExtraOptions::set##Name(size_t length, const void* bytes) {      \
        _setString(member, length, bytes, message);                                         \
        words_[word] = static_cast<uint16_t>(words_[word] | (bit));                         \
        if (compat) {                                                                       \
            _compat();                                                                      \
        }                                                                                   \
    }

// These setters store the string first; if that throws, neither the presence bit nor the
// compatibility flag is raised. A length of 0 is accepted and marks the option present with an
// empty string. The true or false argument decides whether _compat runs.
KIVP_TXO_STRING_SET(FilesFrom, filesFrom_, 3, 0x0008, true, NULL_FILTER)
KIVP_TXO_STRING_SET(FilesFromSourceDirectory, filesFromSourceDirectory_, 3, 0x0010, true, NULL_FILTER)
KIVP_TXO_STRING_SET(BackupDirectory, backupDirectory_, 7, 0x4000, false, NULL_DIRECTORY)
KIVP_TXO_STRING_SET(BackupSuffix, backupSuffix_, 7, 0x2000, false, NULL_SUFFIX)
KIVP_TXO_STRING_SET(AtomicLikeSavingPrefix, alsPrefix_, 7, 0x0200, false, NULL_PREFIX)
KIVP_TXO_STRING_SET(AtomicLikeSavingSuffix, alsSuffix_, 7, 0x0100, false, NULL_SUFFIX)
KIVP_TXO_STRING_SET(AtomicLikeSavingTemporaryDirectory, alsTemporaryDirectory_, 7, 0x0020, false, NULL_ALS_TEMPORARY)
KIVP_TXO_STRING_SET(AtomicLikeSavingPartialDirectory, alsPartialDirectory_, 7, 0x0010, false, NULL_ALS_PARTIAL)
KIVP_TXO_STRING_SET(PatternDirs, patternDirs_, 0, 0x4000, false, NULL_SUFFIX)
KIVP_TXO_STRING_SET(OwnerName, ownerName_, 8, 0x0004, false, NULL_PATH)
KIVP_TXO_STRING_SET(GroupName, groupName_, 8, 0x0001, false, NULL_PATH)

#undef KIVP_TXO_STRING_SET

void KivpStructTransferExtraOptions::setGivenPathInfo(bool source, bool exists, bool directory, size_t length,
                                                      const void* bytes) {
    // Comes first because it may throw; the flags and the presence bit then still describe the
    // former path.
    _setString(givenPath_, length, bytes, NULL_PATH);
    // Assigned, not OR-ed, so the flags of an earlier path do not linger.
    givenPathFlags_ = static_cast<uint16_t>((source ? GIVEN_PATH_SOURCE_ : 0) | (exists ? GIVEN_PATH_EXISTS_ : 0) |
                                            (directory ? GIVEN_PATH_DIRECTORY_ : 0));
    words_[0] = static_cast<uint16_t>(words_[0] | FLAGS_GIVEN_PATH_INFO_);
}

void KivpStructTransferExtraOptions::getGivenPathInfoFlags(bool& source, bool& exists, bool& directory) const noexcept {
    source = (givenPathFlags_ & GIVEN_PATH_SOURCE_) != 0;
    exists = (givenPathFlags_ & GIVEN_PATH_EXISTS_) != 0;
    directory = (givenPathFlags_ & GIVEN_PATH_DIRECTORY_) != 0;
}

void KivpStructTransferExtraOptions::setFilter(uint8_t rule, uint32_t modifiers, size_t length, const void* bytes) {
    // The pattern is the part that can fail, so rule, modifiers and bits follow it. There is room
    // for one filter, and a second call replaces the first.
    _setString(filterPattern_, length, bytes, NULL_FILTER);
    filterRule_ = rule;
    filterModifiers_ = modifiers;
    words_[3] = static_cast<uint16_t>(words_[3] | 0x0200);
    _compat();
}

// ---- 5. composite values

void KivpStructTransferExtraOptions::setModeModifier(uint16_t flags, uint32_t mask, uint32_t modifier,
                                                     const uint8_t* operations) noexcept {
    modeModifierFlags_ = flags;
    modeModifierMask_ = mask;
    modeModifierModifier_ = modifier;
    // A null pointer clears the array instead of leaving former bytes in it, since the whole array
    // is sent with this option.
    if (operations != nullptr) {
        std::memcpy(modeModifierOperations_, operations, OPERATIONS_);
    } else {
        std::memset(modeModifierOperations_, 0, OPERATIONS_);
    }
    words_[4] = static_cast<uint16_t>(words_[4] | 0x0080);
    _compat();
}

void KivpStructTransferExtraOptions::getModeModifierOperations(uint8_t* out) const {
    if (out == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // The caller provides room for OPERATIONS_ bytes; the method is given no size to check.
    std::memcpy(out, modeModifierOperations_, OPERATIONS_);
}

// Replaces a pair of strings as a unit: a refusal of either one leaves both former strings in
// place.
void KivpStructTransferExtraOptions::_setMap(KivpStructOwnedBytes& fromField, KivpStructOwnedBytes& toField,
                                             size_t fromLength, const void* from, size_t toLength, const void* to) {
    if (fromLength > 0 && from == nullptr) {
        throw KivpStructException(CLAZZ, __LINE__, NULL_DATA);
    }
    if (toLength > 0 && to == nullptr) {
        throw KivpStructException(CLAZZ, __LINE__, NULL_DATA);
    }
    // The pair is measured as one, both former lengths out and both new ones in. Checked one by
    // one, a pair that fits could be refused, for example when a shorter second string makes room
    // for a longer first one.
    _checkRoom(static_cast<size_t>(fromField.length()) + toField.length(), fromLength + toLength);
    // The copies are made in locals, so a throw in the second set leaves the fields untouched.
    // After the swaps the locals hold the former bytes and take them along on return.
    KivpStructOwnedBytes newFrom;
    KivpStructOwnedBytes newTo;
    newFrom.set(CLAZZ, __LINE__, fromLength, from, NULL_DATA);
    newTo.set(CLAZZ, __LINE__, toLength, to, NULL_DATA);
    fromField.swap(newFrom);
    toField.swap(newTo);
}

void KivpStructTransferExtraOptions::setUsermap(uint16_t flags, size_t fromLength, const void* from, size_t toLength,
                                                const void* to) {
    // The strings may be refused, so flags, presence bit and compatibility follow them.
    _setMap(usermapFrom_, usermapTo_, fromLength, from, toLength, to);
    usermapFlags_ = flags;
    words_[4] = static_cast<uint16_t>(words_[4] | 0x0040);
    _compat();
}

void KivpStructTransferExtraOptions::setGroupmap(uint16_t flags, size_t fromLength, const void* from, size_t toLength,
                                                 const void* to) {
    // Same order as in setUsermap, so a refused map leaves the former flags valid for the former
    // strings.
    _setMap(groupmapFrom_, groupmapTo_, fromLength, from, toLength, to);
    groupmapFlags_ = flags;
    words_[4] = static_cast<uint16_t>(words_[4] | 0x0020);
    _compat();
}

// Packs a size and its type flags into 64 bits. A size below 2^46 is stored as it is; a larger one
// is divided by 1000 or 1024 until it fits, and the number of divisions is stored beside it. The
// checks that throw come before the member is assigned.
void KivpStructTransferExtraOptions::setAheadListExt(uint16_t typeFlags, uint64_t size) {
    const uint16_t types = typeFlags & (AHEAD_LIST_EXT_PLAIN_ | AHEAD_LIST_EXT_1000_ | AHEAD_LIST_EXT_1024_);
    // Masking with the number minus 1 clears the lowest set bit, so a remainder means more than
    // one bit: 6 & 5 = 4 is refused, 4 & 3 = 0 passes. Having no type at all passes here as well.
    if ((types & (types - 1)) != 0) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    uint64_t unit = 0;
    uint64_t value = size;
    if (value >= VALUE_LIMIT) {
        uint64_t divisor = 0;
        if ((types & AHEAD_LIST_EXT_1000_) != 0) {
            divisor = 1000;
        } else if ((types & AHEAD_LIST_EXT_1024_) != 0) {
            divisor = 1024;
        } else {
            // Without a divisor, a size of 2^46 or more has no way to fit.
            throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
        }
        // 100000000000000 with divisor 1000 is above 2^46 (70368744177664), so it becomes
        // 100000000000 with unit 1; remainders are dropped. The largest 64-bit size needs two
        // divisions with either divisor, so unit fits its 2 bits.
        while (value >= VALUE_LIMIT) {
            value /= divisor;
            ++unit;
        }
    }
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "set_ahead_list_ext : koff=%llu, size=%llu",
                  static_cast<unsigned long long>(unit), static_cast<unsigned long long>(value));
    // The whole of typeFlags goes in, not just the masked types. value is below 2^46 and unit is
    // at most 2, so the three parts do not overlap.
    aheadListExt_ = (static_cast<uint64_t>(typeFlags) << 48) | (unit << 46) | value;
    words_[3] = static_cast<uint16_t>(words_[3] | 0x0020);
}

// Reverses the divisions, so the result can be smaller than the size that was set: 100000000000999
// with the 1000 type returns 100000000000000. An absent option, or one with none of the three
// types, gives 0.
uint64_t KivpStructTransferExtraOptions::getAheadListExtSize() const {
    if ((words_[3] & 0x0020) == 0) {
        return 0;
    }
    const uint16_t types = static_cast<uint16_t>(aheadListExt_ >> 48);
    const uint64_t unit = (aheadListExt_ >> 46) & 0x3;
    const uint64_t value = aheadListExt_ & VALUE_MASK;
    // Plain sizes ignore unit, which setAheadListExt leaves at 0 for them.
    if ((types & AHEAD_LIST_EXT_PLAIN_) != 0) {
        return value;
    }
    if ((types & AHEAD_LIST_EXT_1000_) != 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "get_ahead_list_ext_size_in_bw : koff=%llu, size=%llu",
                      static_cast<unsigned long long>(unit), static_cast<unsigned long long>(value));
        uint64_t size = value;
        for (uint64_t i = 0; i < unit; ++i) {
            // The setter yields at most unit 2, but a received value may carry 3, and a 46-bit
            // number multiplied by 1000 three times can exceed 64 bits.
            if (__builtin_mul_overflow(size, 1000ULL, &size)) {
                throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
            }
        }
        return size;
    }
    if ((types & AHEAD_LIST_EXT_1024_) != 0) {
        _LUZOLogDebug(CLAZZ, 0, __LINE__, "get_ahead_list_ext_size_in_bytes : koff=%llu, size=%llu",
                      static_cast<unsigned long long>(unit), static_cast<unsigned long long>(value));
        const unsigned shift = static_cast<unsigned>(10 * unit);
        // The highest bits would be lost by the shift, so they must be 0: with unit 3, shift is 30
        // and a value of 2^34 or more is refused. The test for shift > 0 avoids shifting by 64,
        // which C++ leaves undefined.
        if (shift > 0 && (value >> (64 - shift)) != 0) {
            throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
        }
        return value << shift;
    }
    return 0;
}

bool KivpStructTransferExtraOptions::hasAheadListExtFlags(uint16_t typeFlags) const noexcept {
    if ((words_[3] & 0x0020) == 0) {
        return false;
    }
    const uint16_t types = static_cast<uint16_t>(aheadListExt_ >> 48);
    // Every bit asked for must be stored, so an argument of 0 yields true once the option is
    // present.
    return (types & typeFlags) == typeFlags;
}

void KivpStructTransferExtraOptions::clearAheadListExt() noexcept {
    // With the bit down, _walk passes the field over, the size getter returns 0 and the flag test
    // returns false.
    aheadListExt_ = 0;
    words_[3] = static_cast<uint16_t>(words_[3] & ~0x0020);
}

void KivpStructTransferExtraOptions::setCopyAs(uint16_t, void*) {
    // This option is not supported: the arguments are ignored and the call throws.
    throw ::luzo::_rt::LuzoUnsupportedOperationException(CLAZZ, __LINE__);
}

// ---- wire form

uint16_t KivpStructTransferExtraOptions::_mean_length() const {
    // Counts what s_send would write now, the words plus the present fields, unlike _checkRoom,
    // which counts absent fields too.
    Sizer sizer;
    const_cast<KivpStructTransferExtraOptions*>(this)->_walk(sizer);
    const size_t total = WORDS_LENGTH_ + sizer.total;
    // Tested before the cast, which would otherwise cut the total to 16 bits.
    if (total > 0xFFFFU) {
        throw KivpStructException(CLAZZ, __LINE__, OVER_LIMIT);
    }
    return static_cast<uint16_t>(total);
}

size_t KivpStructTransferExtraOptions::s_send(filter::KivpMessageIOFilter* filter) {
    // s_recv sets the same member, so an object that was filled by receiving is not sent either.
    if (netio_ != 0) {
        return 0;
    }
    // The words go out first because the receiver needs them to know which fields follow.
    for (uint16_t word : words_) {
        filter->s_send16(word);
    }
    Sender sender{filter};
    sender.sent = WORDS_LENGTH_;
    _walk(sender);
    netio_ = sender.sent;
    return sender.sent;
}

size_t KivpStructTransferExtraOptions::s_recv(filter::KivpMessageIOFilter* filter, size_t size) {
    if (netio_ != 0) {
        return 0;
    }
    // The size is put to the filter before memory is allocated for it.
    _kivp_admit(CLAZZ, __LINE__, filter, size);
    // received_ owns the bytes that the string fields point into after the walk.
    uint8_t* buffer = received_.allocate(CLAZZ, __LINE__, size);
    const size_t got = size > 0 ? filter->s_recv(buffer, size, 0, false) : 0;
    if (got < size) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %zu).", got, size);
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    // Set before parsing, so a block refused below still counts as read and a second call returns
    // 0.
    netio_ = size;
    Receiver receiver{buffer, size};
    // The words are filled before the walk, whose presence tests depend on them. A size too small
    // to hold them throws in take.
    for (uint16_t& word : words_) {
        word = static_cast<uint16_t>(receiver.number(2));
    }
    _walk(receiver);
    // Bytes after the last present field are not examined; the full size is reported as read.
    return size;
}

}  // namespace _kiv::proto::msg::_struct::body
