/*
 * Holds a message's two fixed 32-bit words and six optional extension headers, and moves them
 * through a filter. Setters create an extension when it is first needed; getters answer 0 or false
 * for an absent one. Sending follows the next ids and not the pointers, so _prepare_ext_chain must
 * have linked the present extensions first; _fix_length2send does that itself only when it adds a
 * jumbo header. Receiving works the other way round and creates each extension as its id turns up.
 * netio_ is shared by both directions, so one object makes one transfer.
 */
#include "protocol/messages/struct/header/kivp_struct_message_header.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::header {

KivpStructMessageHeader::KivpStructMessageHeader() = default;

KivpStructMessageHeader::~KivpStructMessageHeader() = default;

// Returns the extension in the slot, creating it if absent. The slot keeps ownership, so the
// pointer is good only until the slot is reset. A failed allocation surfaces as LuzoStdException,
// because the nothrow form returns null instead of throwing.
template <class T>
T* KivpStructMessageHeader::_ensure(std::unique_ptr<T>& slot) {
    if (!slot) {
        slot.reset(new (std::nothrow) T());
        if (!slot) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
    }
    return slot.get();
}

// The top byte of cmd_ holds either a command type or flags, and its highest bit tells which. Type
// 0x05 is stored as 0x85, replacing whatever flags were there.
void KivpStructMessageHeader::setCommandType(uint8_t type) noexcept {
    cmd_ = (cmd_ & ~CMD_MASK_) | (static_cast<uint32_t>(0x80 | type) << 24);
}

// Answers 0 while the byte holds flags; getCommandFlags() does the reverse. At most one of the two
// is therefore nonzero.
uint8_t KivpStructMessageHeader::getCommandType() const noexcept {
    return (cmd_ & CMD_MSB_MASK_) != 0 ? static_cast<uint8_t>((cmd_ & CMD_TYPE_MASK_) >> 24) : 0;
}

uint8_t KivpStructMessageHeader::getCommandFlags() const noexcept {
    return (cmd_ & CMD_MSB_MASK_) == 0 ? static_cast<uint8_t>((cmd_ & CMD_FLAGS_MASK_) >> 24) : 0;
}

// The highest bit must be tested as well, since in a command type the reset bit is merely part of
// the number.
bool KivpStructMessageHeader::hasReset() const noexcept {
    return (cmd_ & CMD_MSB_MASK_) == 0 && (cmd_ & CMD_FLAGS_RST_32_) != 0;
}

// Replaces a command type or other flags, but leaves reset_ alone: no reason header is made, and
// one set earlier stays.
void KivpStructMessageHeader::setReset() noexcept { cmd_ = (cmd_ & ~CMD_MASK_) | CMD_FLAGS_RST_32_; }

void KivpStructMessageHeader::setReset(uint16_t reason) {
    setReset();
    _ensure(reset_)->setReason(reason);
}

void KivpStructMessageHeader::clearReset() noexcept {
    cmd_ &= ~CMD_FLAGS_RST_32_;
    reset_.reset();
}

// Also 0 for a reset without a reason header, so hasReset() has to be asked to learn whether there
// is a reset.
uint16_t KivpStructMessageHeader::getResetReason() const noexcept { return reset_ ? reset_->getReason() : 0; }

// An absent header has no flags at all, so the answer is false even for flags = 0, where a present
// header would say true.
bool KivpStructMessageHeader::hasBodyEncodingFlags(uint8_t flags) const noexcept {
    return bodyEncoding_ && bodyEncoding_->hasFlags(flags);
}

void KivpStructMessageHeader::addBodyEncodingFlags(uint8_t flags) { _ensure(bodyEncoding_)->addFlags(flags); }

// Creates the header when absent, like the setters around it, so clearing flags can add eight
// bytes to _length().
void KivpStructMessageHeader::clearBodyEncodingFlags(uint8_t flags) { _ensure(bodyEncoding_)->clearFlags(flags); }

void KivpStructMessageHeader::setBodyEncodingCommandType(uint8_t type) {
    _ensure(bodyEncoding_)->setCommandType(type);
}

void KivpStructMessageHeader::setBodyEncodingSequence(uint32_t sequence) {
    _ensure(bodyEncoding_)->setSequence(sequence);
}

uint8_t KivpStructMessageHeader::getBodyEncodingCommandType() const noexcept {
    return bodyEncoding_ ? bodyEncoding_->getCommandType() : 0;
}

uint32_t KivpStructMessageHeader::getBodyEncodingSequence() const noexcept {
    return bodyEncoding_ ? bodyEncoding_->getSequence() : 0;
}

void KivpStructMessageHeader::setOperationIndicatorSequence(uint16_t sequence) {
    if (sequence == 0) {
        // Refused before the header is made, so a failed call leaves no indicator behind.
        throw ::luzo::_rt::LuzoIllegalArgumentException(KivpStructOperationIndicatorExtensionHeader::CLAZZ, __LINE__);
    }
    _ensure(operationIndicator_)->setSequence(sequence);
}

// 0 means no indicator, which is why the setter refuses it as a value.
uint16_t KivpStructMessageHeader::getOperationIndicatorSequence() const noexcept {
    return operationIndicator_ ? operationIndicator_->getSequence() : 0;
}

// Sequence and acknowledgment share one extension. The first of the two setters creates it, and
// the other value stays 0 until it is set.
void KivpStructMessageHeader::setMessageSequenceExtensionSequence(uint32_t sequence) {
    _ensure(messageSequence_)->setSequence(sequence);
}

void KivpStructMessageHeader::setMessageSequenceExtensionAcknowledgment(uint32_t ack) {
    _ensure(messageSequence_)->setAck(ack);
}

uint32_t KivpStructMessageHeader::getMessageSequenceExtensionSequence() const noexcept {
    return messageSequence_ ? messageSequence_->getSequence() : 0;
}

uint32_t KivpStructMessageHeader::getMessageSequenceExtensionAcknowledgment() const noexcept {
    return messageSequence_ ? messageSequence_->getAck() : 0;
}

// Joins the halves of a long message: high part 1 with low part 0x1174 gives 0x11174. The cast
// comes before the shift because a 16-bit value is promoted to signed int, which a high part of
// 0x8000 would overflow.
uint32_t KivpStructMessageHeader::getLength() const noexcept {
    uint32_t length = cmd_ & LEN_MASK_;
    if (jumbo_) {
        length |= static_cast<uint32_t>(jumbo_->getLengthHigh()) << 16;
    }
    return length;
}

// Makes the next ids agree with the extensions present. With only session and message sequence
// set, the message header gets 2, the session header 8 and the last one 0. Call it again after
// adding or removing an extension.
void KivpStructMessageHeader::_prepare_ext_chain() {
    // The fixed order of the chain, whatever order the headers were added in.
    KivpStructExtensionHeader* const chain[] = {jumbo_.get(),        session_.get(),
                                                reset_.get(),        bodyEncoding_.get(),
                                                operationIndicator_.get(), messageSequence_.get()};
    // Runs parallel to chain: both arrays must keep the same order and count. The elements are
    // single bytes, so sizeof(ids) is also the number of entries.
    const uint8_t ids[] = {KivpStructJumboFrameExtensionHeader::ID_,     KivpStructSessionExtensionHeader::ID_,
                           KivpStructResetExtensionHeader::ID_,          KivpStructBodyEncodingExtensionHeader::ID_,
                           KivpStructOperationIndicatorExtensionHeader::ID_,
                           KivpStructMessageSequenceExtensionHeader::ID_};
    KivpStructExtensionHeader* previous = nullptr;
    // Clears the start first, so that a message without extensions does not keep an id from an
    // earlier linking.
    setNextMessageHeader(0);
    for (size_t i = 0; i < sizeof(ids); ++i) {
        if (chain[i] == nullptr) {
            continue;
        }
        if (previous == nullptr) {
            setNextMessageHeader(ids[i]);
        } else {
            previous->setNextMessageHeader(ids[i]);
        }
        previous = chain[i];
    }
    // The last header may still name a successor from an earlier linking, so its id is ended
    // explicitly.
    if (previous != nullptr) {
        previous->setNextMessageHeader(0);
    }
}

// total must not yet include a jumbo header, because its four bytes are added here. Callers have
// to go on with the returned value: 60000 comes back unchanged, while 70000 becomes 70004.
uint32_t KivpStructMessageHeader::_fix_length2send(uint32_t total) {
    if (total >= LENGTH_OVER_MAX_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The given length of message is over the maximum being available (%u).",
                     total);
        throw KivpStructException(CLAZZ, __LINE__);
    }
    // Below 0x10000 the 16-bit field is enough. The chain is not relinked on this path.
    if (total < 0x10000U) {
        _set_length(static_cast<uint16_t>(total));
        return total;
    }
    // Any earlier jumbo header is replaced by a new one, which has not been transferred yet and so
    // can be sent.
    jumbo_.reset();
    _ensure(jumbo_);
    // The header's own size must be added before the split, since it is part of the length it
    // describes: 70004 = 0x11174 gives high 1 and low 0x1174.
    total += jumbo_->_length();
    jumbo_->setLengthHigh(static_cast<uint16_t>(total >> 16));
    _set_length(static_cast<uint16_t>(total & LEN_MASK_));
    // The jumbo header exists only now, so the chain has to be linked again for s_send to reach
    // it.
    _prepare_ext_chain();
    return total;
}

// Counts the extensions that exist, whether or not the next ids link them. With session and reset
// present the result is LENGTH_ + 8 + 4.
uint32_t KivpStructMessageHeader::_length() const noexcept {
    uint32_t length = LENGTH_;
    const KivpStructExtensionHeader* const all[] = {jumbo_.get(),        session_.get(),
                                                    reset_.get(),        bodyEncoding_.get(),
                                                    operationIndicator_.get(), messageSequence_.get()};
    for (const KivpStructExtensionHeader* h : all) {
        if (h != nullptr) {
            length += h->_length();
        }
    }
    return length;
}

// Finds the extension that a next id names, for s_send. Id 0 sets *end and returns null; otherwise
// the header is returned and also stored in the out-pointer of its type. Nothing is created here:
// an id whose extension is absent throws, as it means that chain and extensions disagree.
KivpStructExtensionHeader* KivpStructMessageHeader::_get_ext(
    uint8_t id, bool* end, KivpStructJumboFrameExtensionHeader** jumbo, KivpStructSessionExtensionHeader** session,
    KivpStructResetExtensionHeader** reset, KivpStructBodyEncodingExtensionHeader** bodyEncoding,
    KivpStructOperationIndicatorExtensionHeader** operationIndicator,
    KivpStructMessageSequenceExtensionHeader** messageSequence) const {
    if (end == nullptr) {
        throw KivpStructException(CLAZZ, __LINE__);
    }
    if (id == 0) {
        *end = true;
        return nullptr;
    }
    *end = false;
    // Stores the present header in its out-pointer, refusing an absent one.
    auto take = [](auto* present, auto** out, int32_t line) -> KivpStructExtensionHeader* {
        // The line is passed in from the switch, so the exception tells which extension was
        // missing.
        if (present == nullptr || out == nullptr) {
            throw KivpStructException(CLAZZ, line);
        }
        *out = present;
        return present;
    };
    switch (id) {
        case KivpStructJumboFrameExtensionHeader::ID_:
            return take(jumbo_.get(), jumbo, __LINE__);
        case KivpStructSessionExtensionHeader::ID_:
            return take(session_.get(), session, __LINE__);
        case KivpStructResetExtensionHeader::ID_:
            return take(reset_.get(), reset, __LINE__);
        case KivpStructBodyEncodingExtensionHeader::ID_:
            return take(bodyEncoding_.get(), bodyEncoding, __LINE__);
        case KivpStructOperationIndicatorExtensionHeader::ID_:
            return take(operationIndicator_.get(), operationIndicator, __LINE__);
        case KivpStructMessageSequenceExtensionHeader::ID_:
            return take(messageSequence_.get(), messageSequence, __LINE__);
        default:
            throw KivpStructException(CLAZZ, __LINE__);
    }
}

// Copies the two words, the jumbo header and the body encoding header. The other extensions are
// not copied and netio_ is left alone, so the target's own transfer state stays.
void KivpStructMessageHeader::_query(KivpStructMessageHeader* other) const {
    if (other == nullptr) {
        return;
    }
    other->cmd_ = cmd_;
    other->nmh_ = nmh_;
    // The target's header is replaced by a new one before copying. If this side has none, the
    // target keeps what it had.
    if (jumbo_) {
        other->jumbo_.reset();
        jumbo_->_query(other->_ensure(other->jumbo_));
    }
    if (bodyEncoding_) {
        other->bodyEncoding_.reset();
        bodyEncoding_->_query(other->_ensure(other->bodyEncoding_));
    }
}

void KivpStructMessageHeader::s_send(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return;
    }
    filter->s_send32(cmd_);
    filter->s_send32(nmh_);
    // Marked as soon as the fixed words are out, so a later call writes nothing even if an
    // extension throws in between.
    netio_ = LENGTH_;
    KivpStructJumboFrameExtensionHeader* jumbo = nullptr;
    KivpStructSessionExtensionHeader* session = nullptr;
    KivpStructResetExtensionHeader* reset = nullptr;
    KivpStructBodyEncodingExtensionHeader* bodyEncoding = nullptr;
    KivpStructOperationIndicatorExtensionHeader* operationIndicator = nullptr;
    KivpStructMessageSequenceExtensionHeader* messageSequence = nullptr;
    bool end = false;
    uint8_t id = getNextMessageHeader();
    // Each header at most once, so a chain that names one twice cannot loop.
    unsigned sent = 0;
    for (;;) {
        KivpStructExtensionHeader* ext =
            _get_ext(id, &end, &jumbo, &session, &reset, &bodyEncoding, &operationIndicator, &messageSequence);
        if (end) {
            break;
        }
        // Ids 1 to 8 use the bit of the same number. Reset has id 127, too large a shift for an
        // unsigned, and takes bit 0, which is free because id 0 has already ended the loop.
        const unsigned bit = 1U << (id == KivpStructResetExtensionHeader::ID_ ? 0 : id);
        // A repeated id is refused only when it is reached, after the headers before it have been
        // written.
        if ((sent & bit) != 0) {
            throw KivpStructException(CLAZZ, __LINE__);
        }
        sent |= bit;
        ext->s_send(filter);
        netio_ += ext->_length();
        // Read from the header just written, so the order on the wire is that of the linked ids
        // and not of the members.
        id = ext->getNextMessageHeader();
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "%u[%08x][%08x][%p][%p][%p][%p][%p][%p]", netio_, cmd_, nmh_,
                   static_cast<void*>(jumbo_.get()), static_cast<void*>(session_.get()),
                   static_cast<void*>(reset_.get()), static_cast<void*>(bodyEncoding_.get()),
                   static_cast<void*>(operationIndicator_.get()), static_cast<void*>(messageSequence_.get()));
}

// Returns the size of the fixed words plus all extensions read, or 0 if the object was already
// used. A short read or an unknown id throws, and extensions read up to then remain in their
// slots.
size_t KivpStructMessageHeader::s_recv(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return 0;
    }
    uint8_t bytes[LENGTH_];
    const size_t got = filter->s_recv(bytes, sizeof(bytes), 0, false);
    if (got < sizeof(bytes)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got, LENGTH_);
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    netio_ = LENGTH_;
    KivpWireCursor cursor(bytes, sizeof(bytes));
    cmd_ = cursor.get32();
    nmh_ = cursor.get32();
    size_t total = LENGTH_;
    // The first id is the whole byte: a must-understand bit there makes it unknown.
    uint8_t id = getNextMessageHeader();
    // Each round reads one complete extension or throws. If an id occurs twice, the later header
    // replaces the earlier one, while total still counts the bytes of both.
    while (id != 0) {
        KivpStructExtensionHeader* ext = nullptr;
        switch (id) {
            case KivpStructJumboFrameExtensionHeader::ID_:
                // The slot is emptied first because a header that has been transferred returns 0
                // from s_recv and reads nothing. The same goes for the cases below.
                jumbo_.reset();
                ext = _ensure(jumbo_);
                break;
            case KivpStructSessionExtensionHeader::ID_:
                session_.reset();
                ext = _ensure(session_);
                break;
            case KivpStructBodyEncodingExtensionHeader::ID_:
                bodyEncoding_.reset();
                ext = _ensure(bodyEncoding_);
                break;
            case KivpStructOperationIndicatorExtensionHeader::ID_:
                operationIndicator_.reset();
                ext = _ensure(operationIndicator_);
                break;
            case KivpStructMessageSequenceExtensionHeader::ID_:
                messageSequence_.reset();
                ext = _ensure(messageSequence_);
                break;
            case KivpStructResetExtensionHeader::ID_:
                reset_.reset();
                ext = _ensure(reset_);
                break;
            // An unknown extension is refused and not skipped, whether or not a must-understand
            // bit is set.
            default:
                _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected extension header : %u", static_cast<unsigned>(id));
                throw KivpStructException(CLAZZ, __LINE__);
        }
        const size_t n = ext->s_recv(filter);
        total += n;
        netio_ += static_cast<uint32_t>(n);
        // Here the id comes without the must-understand bit, which the extension masks out, so a
        // header marked that way does not disturb the lookup of the next one.
        id = ext->getNextMessageHeader();
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "%zu[%08x][%08x][%p][%p][%p][%p][%p][%p]", total, cmd_, nmh_,
                   static_cast<void*>(jumbo_.get()), static_cast<void*>(session_.get()),
                   static_cast<void*>(reset_.get()), static_cast<void*>(bodyEncoding_.get()),
                   static_cast<void*>(operationIndicator_.get()), static_cast<void*>(messageSequence_.get()));
    return total;
}

}  // namespace _kiv::proto::msg::_struct::header
