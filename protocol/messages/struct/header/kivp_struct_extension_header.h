/*
 * Declares the extension headers that are chained behind a message header, each naming the type of
 * the one after it. The base class holds the two common bytes and the transfer mark; each derived
 * class adds its fields, its id and its fixed size in 4-byte words. That size goes to the base
 * constructor, where it becomes both the length byte to send and the value a received header must
 * match. The id is not stored in the header itself: the preceding element carries it, so the owner
 * of the chain has to link the ids before sending.
 */
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/rt/reasons.h"

namespace _kiv::proto::msg::filter {
// The filter is used only through pointers here, so a forward declaration is enough.
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg::_struct::header {

// Two common bytes of every extension header: must-understand bit with the next id, and
// the header's length in 4-byte words.
class KivpStructExtensionHeader {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::header::KivpStructExtensionHeader";
    // This mask and NEXT_ID_MASK_ split the first byte between them: 0x86 means must-understand
    // with next id 6.
    static constexpr uint8_t MUST_UNDERSTAND_ = 0x80;
    static constexpr uint8_t NEXT_ID_MASK_ = 0x7F;

    explicit KivpStructExtensionHeader(uint8_t lengthInWords) noexcept : length_(lengthInWords) {}
    virtual ~KivpStructExtensionHeader();

    // Throws KivpStructException for an id above 0x7F and otherwise keeps the must-understand bit.
    virtual void setNextMessageHeader(uint8_t id);
    virtual uint8_t getNextMessageHeader() const noexcept;
    virtual bool isMustUnderstand() const noexcept;
    virtual void setMustUnderstand() noexcept;
    virtual void clearMustUnderstand() noexcept;
    // The size in bytes that the header takes on the wire. The classes below return a constant, so
    // setLength() does not affect it.
    virtual uint32_t _length() const noexcept = 0;
    // Writes the header the first time and does nothing once the object has been sent or received.
    virtual void s_send(filter::KivpMessageIOFilter* filter) = 0;
    // Returns the bytes consumed, or 0 if the object has already been used for a transfer. Throws
    // on a short read or a wrong length byte.
    virtual size_t s_recv(filter::KivpMessageIOFilter* filter) = 0;

    // Changes the byte that is sent and also the value s_recv() will demand, so altering it before
    // a receive alters what is accepted.
    void setLength(uint8_t lengthInWords) noexcept { length_ = lengthInWords; }
    uint8_t getLength() const noexcept { return length_; }
    // Works from the length byte, in contrast to _length(). The largest value, 255 words, gives
    // 1020 bytes.
    uint32_t getLengthInBytes() const noexcept { return static_cast<uint32_t>(length_) * 4; }
    // Not virtual: derived classes hide it with their own version, so the static type of the
    // pointer decides how much is copied.
    void _query(KivpStructExtensionHeader* other) const noexcept;

protected:
    void _send_common(filter::KivpMessageIOFilter* filter);
    // Reads the whole fixed-size header in one read and checks its length byte; size is
    // the fixed size in bytes, tag names the header in the log line.
    void _recv_fixed(filter::KivpMessageIOFilter* filter, uint8_t* bytes, size_t size, const char* clazz,
                     const char* tag);
    uint8_t _first_byte() const noexcept { return first_; }

    // Must-understand bit and next id in one byte. The initial 0 ends the chain.
    uint8_t first_ = 0;
    uint8_t length_;
    // Bytes transferred, shared by both directions. Zero means the object is still unused.
    uint32_t netio_ = 0;
};

// Carries the upper 16 bits of a message length that does not fit the 16-bit field of the message
// header. A length of 0x12345 is split into 1 here and 0x2345 there.
class KivpStructJumboFrameExtensionHeader : public KivpStructExtensionHeader {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::header::KivpStructJumboFrameExtensionHeader";
    // The message header also uses ids as bit positions in an unsigned mask while sending, so a
    // new id must be below 32 or get its own mapping there, as the reset header has.
    static constexpr uint8_t ID_ = 1;
    static constexpr uint8_t WORDS_ = 1;

    KivpStructJumboFrameExtensionHeader() noexcept : KivpStructExtensionHeader(WORDS_) {}
    ~KivpStructJumboFrameExtensionHeader() override;

    void setLengthHigh(uint16_t high) noexcept { high_ = high; }
    uint16_t getLengthHigh() const noexcept { return high_; }
    void _query(KivpStructJumboFrameExtensionHeader* other) const noexcept;

    uint32_t _length() const noexcept override { return WORDS_ * 4; }
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;

private:
    uint16_t high_ = 0;
};

// Wire order: common bytes, 16-bit sequence, 32-bit descriptor, two words in all.
class KivpStructSessionExtensionHeader : public KivpStructExtensionHeader {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::header::KivpStructSessionExtensionHeader";
    static constexpr uint8_t ID_ = 2;
    static constexpr uint8_t WORDS_ = 2;

    KivpStructSessionExtensionHeader() noexcept : KivpStructExtensionHeader(WORDS_) {}
    ~KivpStructSessionExtensionHeader() override;

    void setSequence(uint16_t sequence) noexcept { sequence_ = sequence; }
    uint16_t getSequence() const noexcept { return sequence_; }
    void setDescriptor(uint32_t descriptor) noexcept { descriptor_ = descriptor; }
    uint32_t getDescriptor() const noexcept { return descriptor_; }

    uint32_t _length() const noexcept override { return WORDS_ * 4; }
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;

private:
    uint16_t sequence_ = 0;
    uint32_t descriptor_ = 0;
};

// Wire order: common bytes, flags, command type, 32-bit sequence. The flags are independent bits,
// so a body can be marked compressed and encrypted at once (0xC0).
class KivpStructBodyEncodingExtensionHeader : public KivpStructExtensionHeader {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::header::KivpStructBodyEncodingExtensionHeader";
    static constexpr uint8_t ID_ = 6;
    static constexpr uint8_t WORDS_ = 2;
    static constexpr uint8_t FLAGS_COMPRESSED_ = 0x80;
    static constexpr uint8_t FLAGS_ENCRYPTED_ = 0x40;

    KivpStructBodyEncodingExtensionHeader() noexcept : KivpStructExtensionHeader(WORDS_) {}
    ~KivpStructBodyEncodingExtensionHeader() override;

    // True only if all the requested bits are set: with flags_ = 0x80, asking for 0xC0 gives
    // false. Asking for 0 gives true.
    bool hasFlags(uint8_t flags) const noexcept { return (flags_ & flags) == flags; }
    void addFlags(uint8_t flags) noexcept { flags_ |= flags; }
    // ~ works on a promoted int, so the cast brings the mask back to 8 bits; ~0x80 becomes 0x7F.
    void clearFlags(uint8_t flags) noexcept { flags_ &= static_cast<uint8_t>(~flags); }
    uint8_t getFlags() const noexcept { return flags_; }
    void setCommandType(uint8_t type) noexcept { commandType_ = type; }
    uint8_t getCommandType() const noexcept { return commandType_; }
    void setSequence(uint32_t sequence) noexcept { sequence_ = sequence; }
    uint32_t getSequence() const noexcept { return sequence_; }
    // Leaves out the common bytes, so a copy has to be linked into its chain separately.
    void _query(KivpStructBodyEncodingExtensionHeader* other) const noexcept;

    uint32_t _length() const noexcept override { return WORDS_ * 4; }
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;

private:
    uint8_t flags_ = 0;
    uint8_t commandType_ = 0;
    uint32_t sequence_ = 0;
};

class KivpStructOperationIndicatorExtensionHeader : public KivpStructExtensionHeader {
public:
    static constexpr const char* CLAZZ =
        "_kiv::proto::msg::_struct::header::KivpStructOperationIndicatorExtensionHeader";
    static constexpr uint8_t ID_ = 7;
    static constexpr uint8_t WORDS_ = 1;

    KivpStructOperationIndicatorExtensionHeader() noexcept : KivpStructExtensionHeader(WORDS_) {}
    ~KivpStructOperationIndicatorExtensionHeader() override;

    // 0 is refused: an operation indicator always names an operation.
    void setSequence(uint16_t sequence);
    // Stores the value without the zero check and so cannot throw.
    void _set_seq(uint16_t sequence) noexcept { sequence_ = sequence; }
    uint16_t getSequence() const noexcept { return sequence_; }

    uint32_t _length() const noexcept override { return WORDS_ * 4; }
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;

private:
    uint16_t sequence_ = 0;
};

// Three words: common bytes, two filler bytes, then sequence and acknowledgment with 32 bits each.
// Both numbers always travel, so one that was never set goes out as 0.
class KivpStructMessageSequenceExtensionHeader : public KivpStructExtensionHeader {
public:
    static constexpr const char* CLAZZ =
        "_kiv::proto::msg::_struct::header::KivpStructMessageSequenceExtensionHeader";
    static constexpr uint8_t ID_ = 8;
    static constexpr uint8_t WORDS_ = 3;

    KivpStructMessageSequenceExtensionHeader() noexcept : KivpStructExtensionHeader(WORDS_) {}
    ~KivpStructMessageSequenceExtensionHeader() override;

    void setSequence(uint32_t sequence) noexcept { sequence_ = sequence; }
    void _set_seq(uint32_t sequence) noexcept { sequence_ = sequence; }
    uint32_t getSequence() const noexcept { return sequence_; }
    void setAck(uint32_t ack) noexcept { ack_ = ack; }
    void _set_ack(uint32_t ack) noexcept { ack_ = ack; }
    uint32_t getAck() const noexcept { return ack_; }

    uint32_t _length() const noexcept override { return WORDS_ * 4; }
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;

private:
    uint32_t sequence_ = 0;
    uint32_t ack_ = 0;
};

// Carries a 16-bit reason for a reset. The constants below are aliases of the shared reason codes,
// so a value is changed there and not here.
class KivpStructResetExtensionHeader : public KivpStructExtensionHeader {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::_struct::header::KivpStructResetExtensionHeader";
    // The highest id that fits the seven id bits. It is too large to serve as a shift count, so
    // the message header gives it bit 0 in its mask of sent headers.
    static constexpr uint8_t ID_ = 0x7F;
    static constexpr uint8_t WORDS_ = 1;

    // Reason codes; the same values travel in the error and abort bodies.
    static constexpr uint16_t REASON_NO_ERROR = ::_kiv::reason::NO_ERROR;
    static constexpr uint16_t REASON_ALREADY_DONE = ::_kiv::reason::ALREADY_DONE;
    static constexpr uint16_t REASON_NOT_MODIFIED = ::_kiv::reason::NOT_MODIFIED;
    static constexpr uint16_t REASON_NOT_DIFFERENT = ::_kiv::reason::NOT_DIFFERENT;
    static constexpr uint16_t REASON_NOT_PERMITTED = ::_kiv::reason::NOT_PERMITTED;
    static constexpr uint16_t REASON_NOT_CONFIRMED_OVERWRITE = ::_kiv::reason::NOT_CONFIRMED_OVERWRITE;
    static constexpr uint16_t REASON_RESUME = ::_kiv::reason::RESUME;
    static constexpr uint16_t REASON_CONFIRM_DIFFERENCE = ::_kiv::reason::CONFIRM_DIFFERENCE;
    static constexpr uint16_t REASON_CONFIRM_OVERWRITE = ::_kiv::reason::CONFIRM_OVERWRITE;
    static constexpr uint16_t REASON_CONFIRM_RESUME = ::_kiv::reason::CONFIRM_RESUME;
    static constexpr uint16_t REASON_FILE_NOT_FOUND = ::_kiv::reason::FILE_NOT_FOUND;
    static constexpr uint16_t REASON_FILE_ALREADY_EXISTS = ::_kiv::reason::FILE_ALREADY_EXISTS;
    static constexpr uint16_t REASON_FILE_ACCESS_DENIED = ::_kiv::reason::FILE_ACCESS_DENIED;
    static constexpr uint16_t REASON_DIGEST_ERROR = ::_kiv::reason::DIGEST_ERROR;
    static constexpr uint16_t REASON_WRITE_ERROR = ::_kiv::reason::WRITE_ERROR;
    static constexpr uint16_t REASON_CREATE_DIR_ERROR = ::_kiv::reason::CREATE_DIR_ERROR;
    static constexpr uint16_t REASON_CREATE_LINK_ERROR = ::_kiv::reason::CREATE_LINK_ERROR;
    static constexpr uint16_t REASON_READ_ERROR = ::_kiv::reason::READ_ERROR;
    static constexpr uint16_t REASON_IS_DIR = ::_kiv::reason::IS_DIR;
    static constexpr uint16_t REASON_MISS_LAST_MODIFIED = ::_kiv::reason::MISS_LAST_MODIFIED;
    static constexpr uint16_t REASON_FILE_OUT_OF_DOC_ROOT = ::_kiv::reason::FILE_OUT_OF_DOC_ROOT;
    static constexpr uint16_t REASON_FILE_SIZE_OVER_LIMIT = ::_kiv::reason::FILE_SIZE_OVER_LIMIT;
    static constexpr uint16_t REASON_UNKNOWN_ENCODING = ::_kiv::reason::UNKNOWN_ENCODING;
    static constexpr uint16_t REASON_UNKNOWN_BCIPH = ::_kiv::reason::UNKNOWN_BCIPH;
    static constexpr uint16_t REASON_UNKNOWN_COMPR = ::_kiv::reason::UNKNOWN_COMPR;
    static constexpr uint16_t REASON_AUTH_REQUIRED = ::_kiv::reason::AUTH_REQUIRED;
    static constexpr uint16_t REASON_FILE_ENTRY_NOT_FOUND = ::_kiv::reason::FILE_ENTRY_NOT_FOUND;
    static constexpr uint16_t REASON_FILE_ENTRY_ERROR = ::_kiv::reason::FILE_ENTRY_ERROR;
    static constexpr uint16_t REASON_FIND_FILE_ERROR = ::_kiv::reason::FIND_FILE_ERROR;
    static constexpr uint16_t REASON_KEY_EXHG_REQUIRED = ::_kiv::reason::KEY_EXHG_REQUIRED;
    static constexpr uint16_t REASON_FILE_REQQ_FULL = ::_kiv::reason::FILE_REQQ_FULL;
    static constexpr uint16_t REASON_BUSY = ::_kiv::reason::BUSY;
    static constexpr uint16_t REASON_SETUP_FAILURE = ::_kiv::reason::SETUP_FAILURE;
    static constexpr uint16_t REASON_NET_UNAVAIL = ::_kiv::reason::NET_UNAVAIL;
    static constexpr uint16_t REASON_DISK_FULL = ::_kiv::reason::DISK_FULL;
    static constexpr uint16_t REASON_SESS_NOT_FOUND = ::_kiv::reason::SESS_NOT_FOUND;
    static constexpr uint16_t REASON_PROTO_ERROR = ::_kiv::reason::PROTO_ERROR;
    static constexpr uint16_t REASON_INTERNAL_ERROR = ::_kiv::reason::INTERNAL_ERROR;
    static constexpr uint16_t REASON_GENERAL_ERROR = ::_kiv::reason::GENERAL_ERROR;

    KivpStructResetExtensionHeader() noexcept : KivpStructExtensionHeader(WORDS_) {}
    ~KivpStructResetExtensionHeader() override;

    // Accepts any 16-bit value; it is not compared with the constants above.
    void setReason(uint16_t reason) noexcept { reason_ = reason; }
    uint16_t getReason() const noexcept { return reason_; }

    uint32_t _length() const noexcept override { return WORDS_ * 4; }
    void s_send(filter::KivpMessageIOFilter* filter) override;
    size_t s_recv(filter::KivpMessageIOFilter* filter) override;

private:
    // A header that is created but never given a reason reports no error.
    uint16_t reason_ = REASON_NO_ERROR;
};

}  // namespace _kiv::proto::msg::_struct::header
