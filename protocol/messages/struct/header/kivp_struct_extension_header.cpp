/*
 * Writes and parses the fixed-size extension headers that can follow a message header. Each s_send
 * puts out the two common bytes through _send_common and then its own fields in wire order; each
 * s_recv lets _recv_fixed read the complete header and check its length byte, then picks the
 * fields out with a cursor. The inherited netio_ is zero until a transfer is done and nonzero
 * after it, which makes later sends and receives on that object do nothing. A header object thus
 * serves for one transfer.
 */
#include "protocol/messages/struct/header/kivp_struct_extension_header.h"

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::header {

KivpStructExtensionHeader::~KivpStructExtensionHeader() = default;

// Replaces only the low seven bits, so the must-understand bit survives relinking: first byte 0x82
// with id 6 becomes 0x86. An id with the top bit set would change that bit unnoticed, hence the
// refusal.
void KivpStructExtensionHeader::setNextMessageHeader(uint8_t id) {
    if ((id & MUST_UNDERSTAND_) != 0) {
        throw KivpStructException(CLAZZ, __LINE__, "Invalid next message header type.");
    }
    first_ = static_cast<uint8_t>((first_ & MUST_UNDERSTAND_) | id);
}

uint8_t KivpStructExtensionHeader::getNextMessageHeader() const noexcept { return first_ & NEXT_ID_MASK_; }

bool KivpStructExtensionHeader::isMustUnderstand() const noexcept { return (first_ & MUST_UNDERSTAND_) != 0; }

void KivpStructExtensionHeader::setMustUnderstand() noexcept { first_ |= MUST_UNDERSTAND_; }

void KivpStructExtensionHeader::clearMustUnderstand() noexcept { first_ &= NEXT_ID_MASK_; }

// Copies the two wire bytes but not netio_, so the target can still be sent even if this header
// has already been. A null target is ignored.
void KivpStructExtensionHeader::_query(KivpStructExtensionHeader* other) const noexcept {
    if (other != nullptr) {
        other->first_ = first_;
        other->length_ = length_;
    }
}

// Has to run before a header writes its own fields, as the receiving side expects these two bytes
// first. The length byte is whatever the constructor or setLength() stored.
void KivpStructExtensionHeader::_send_common(filter::KivpMessageIOFilter* filter) {
    filter->s_send8(first_);
    filter->s_send8(length_);
}

// size must be at least 2, since the common bytes are taken from the buffer here. The caller keeps
// the buffer and decodes the remaining fields from it.
void KivpStructExtensionHeader::_recv_fixed(filter::KivpMessageIOFilter* filter, uint8_t* bytes, size_t size,
                                            const char* clazz, const char* tag) {
    const size_t got = filter->s_recv(bytes, size, 0, false);
    // A short read is an I/O failure, kept apart from the KivpStructException for a wrong length;
    // nothing has been stored in the header at this point.
    if (got < size) {
        _LUZOLogInfo(clazz, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got, static_cast<unsigned>(size));
        throw ::_kiv::transport::io::KivtIOException(clazz, __LINE__);
    }
    // Until now length_ holds the size this header type expects, so it must be saved before the
    // received byte replaces it. A session header expects 2, for example, and refuses 3.
    const uint8_t expected = length_;
    first_ = bytes[0];
    length_ = bytes[1];
    if (length_ != expected) {
        _LUZOLogInfo(clazz, 0, __LINE__, "Unexpected length of %s (%u).", tag, static_cast<unsigned>(length_));
        throw KivpStructException(clazz, __LINE__);
    }
    // Set only after the length check. A received header also counts as transferred for s_send,
    // which will not write it again.
    netio_ = static_cast<uint32_t>(size);
}

// Jumbo frame

KivpStructJumboFrameExtensionHeader::~KivpStructJumboFrameExtensionHeader() = default;

// Hides the base version and calls it first, so next id and length byte travel along with the high
// length bits.
void KivpStructJumboFrameExtensionHeader::_query(KivpStructJumboFrameExtensionHeader* other) const noexcept {
    if (other != nullptr) {
        KivpStructExtensionHeader::_query(other);
        other->high_ = high_;
    }
}

void KivpStructJumboFrameExtensionHeader::s_send(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return;
    }
    _send_common(filter);
    filter->s_send16(high_);
    // Uses the fixed size of the type, not the length byte, so it is nonzero whatever setLength()
    // was given.
    netio_ = _length();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "JMB_FRM:send:[%02x][%02x][%04x]", first_, length_, high_);
}

size_t KivpStructJumboFrameExtensionHeader::s_recv(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return 0;
    }
    uint8_t bytes[WORDS_ * 4];
    _recv_fixed(filter, bytes, sizeof(bytes), CLAZZ, "JMB_FRM");
    KivpWireCursor cursor(bytes, sizeof(bytes));
    // _recv_fixed has already stored the first two bytes; decoding starts behind them.
    cursor.skip(2);
    high_ = cursor.get16();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "JMB_FRM:recv:[%02x][%02x][%04x]", first_, length_, high_);
    return sizeof(bytes);
}

// Session

KivpStructSessionExtensionHeader::~KivpStructSessionExtensionHeader() = default;

// Eight bytes in all: 2 common, 2 for the sequence, 4 for the descriptor. s_recv reads the fields
// back in this same order, so the two must change together.
void KivpStructSessionExtensionHeader::s_send(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return;
    }
    _send_common(filter);
    filter->s_send16(sequence_);
    filter->s_send32(descriptor_);
    netio_ = _length();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%02x][%04x][%08x]", first_, length_, sequence_, descriptor_);
}

size_t KivpStructSessionExtensionHeader::s_recv(filter::KivpMessageIOFilter* filter) {
    // A repeated call reports 0 bytes and leaves the input untouched, so it cannot eat into what
    // follows the header.
    if (netio_ != 0) {
        return 0;
    }
    uint8_t bytes[WORDS_ * 4];
    _recv_fixed(filter, bytes, sizeof(bytes), CLAZZ, "SESS");
    KivpWireCursor cursor(bytes, sizeof(bytes));
    cursor.skip(2);
    sequence_ = cursor.get16();
    descriptor_ = cursor.get32();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%02x][%04x][%08x]", first_, length_, sequence_, descriptor_);
    return sizeof(bytes);
}

// Body encoding

KivpStructBodyEncodingExtensionHeader::~KivpStructBodyEncodingExtensionHeader() = default;

// Copies the three own fields only. Unlike the jumbo version it leaves the common bytes alone, so
// the target keeps its own next id.
void KivpStructBodyEncodingExtensionHeader::_query(KivpStructBodyEncodingExtensionHeader* other) const noexcept {
    if (other != nullptr) {
        other->flags_ = flags_;
        other->commandType_ = commandType_;
        other->sequence_ = sequence_;
    }
}

// 2 common bytes + flags + command type + a 32-bit sequence = 8, matching WORDS_ = 2.
void KivpStructBodyEncodingExtensionHeader::s_send(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return;
    }
    _send_common(filter);
    filter->s_send8(flags_);
    filter->s_send8(commandType_);
    filter->s_send32(sequence_);
    netio_ = _length();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%02x][%02x][%02x][%08x]", first_, length_, flags_, commandType_,
                   sequence_);
}

size_t KivpStructBodyEncodingExtensionHeader::s_recv(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return 0;
    }
    uint8_t bytes[WORDS_ * 4];
    _recv_fixed(filter, bytes, sizeof(bytes), CLAZZ, "body encoding");
    KivpWireCursor cursor(bytes, sizeof(bytes));
    cursor.skip(2);
    flags_ = cursor.get8();
    commandType_ = cursor.get8();
    sequence_ = cursor.get32();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%02x][%02x][%02x][%08x]", first_, length_, flags_, commandType_,
                   sequence_);
    return sizeof(bytes);
}

// Operation indicator

KivpStructOperationIndicatorExtensionHeader::~KivpStructOperationIndicatorExtensionHeader() = default;

// 0 is refused because the message header's getter answers 0 when there is no indicator. The check
// guards this setter alone: _set_seq() and s_recv() store what they get.
void KivpStructOperationIndicatorExtensionHeader::setSequence(uint16_t sequence) {
    if (sequence == 0) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    sequence_ = sequence;
}

void KivpStructOperationIndicatorExtensionHeader::s_send(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return;
    }
    _send_common(filter);
    filter->s_send16(sequence_);
    netio_ = _length();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%02x][%04x]", first_, length_, sequence_);
}

size_t KivpStructOperationIndicatorExtensionHeader::s_recv(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return 0;
    }
    uint8_t bytes[WORDS_ * 4];
    _recv_fixed(filter, bytes, sizeof(bytes), CLAZZ, "OP_IND");
    KivpWireCursor cursor(bytes, sizeof(bytes));
    cursor.skip(2);
    sequence_ = cursor.get16();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%02x][%04x]", first_, length_, sequence_);
    return sizeof(bytes);
}

// Message sequence

KivpStructMessageSequenceExtensionHeader::~KivpStructMessageSequenceExtensionHeader() = default;

void KivpStructMessageSequenceExtensionHeader::s_send(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return;
    }
    _send_common(filter);
    // Two filler bytes, so that 2 + 2 + 4 + 4 = 12 fills three whole words and both 32-bit values
    // start on a word boundary.
    filter->s_send16(0);
    filter->s_send32(sequence_);
    filter->s_send32(ack_);
    netio_ = _length();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%02x][%08x][%08x]", first_, length_, sequence_, ack_);
}

size_t KivpStructMessageSequenceExtensionHeader::s_recv(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return 0;
    }
    uint8_t bytes[WORDS_ * 4];
    _recv_fixed(filter, bytes, sizeof(bytes), CLAZZ, "MSG_SEQ_EXT");
    KivpWireCursor cursor(bytes, sizeof(bytes));
    // Passes the two common bytes and the two filler bytes; the filler's content is not checked.
    cursor.skip(4);
    sequence_ = cursor.get32();
    ack_ = cursor.get32();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "MSG_SEQ_EXT:recv:[%02x][%02x][%08x][%08x]", first_, length_, sequence_, ack_);
    return sizeof(bytes);
}

// Reset

KivpStructResetExtensionHeader::~KivpStructResetExtensionHeader() = default;

void KivpStructResetExtensionHeader::s_send(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return;
    }
    _send_common(filter);
    filter->s_send16(reason_);
    netio_ = _length();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%02x][%04x]", first_, length_, reason_);
}

// The reason is stored as received, without comparing it with the known codes, so users of it must
// cope with values outside the list.
size_t KivpStructResetExtensionHeader::s_recv(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return 0;
    }
    uint8_t bytes[WORDS_ * 4];
    _recv_fixed(filter, bytes, sizeof(bytes), CLAZZ, "RST_EXT");
    KivpWireCursor cursor(bytes, sizeof(bytes));
    cursor.skip(2);
    reason_ = cursor.get16();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%02x][%04x]", first_, length_, reason_);
    return sizeof(bytes);
}

}  // namespace _kiv::proto::msg::_struct::header
