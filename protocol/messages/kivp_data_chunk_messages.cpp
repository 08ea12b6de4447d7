/*
 * Builds, sizes, sends and receives the two messages that carry file contents: one with a single
 * chunk and up to four optional bodies, one with a list of slices. On the way out the setters fill
 * the message, _fix2send() links the bodies and settles the length, and s_send() writes what those
 * links say, so _fix2send() has to follow the last change. On the way in the message is built
 * around a header that has already been read, and s_recv() takes the payload from the filter. The
 * single message does this work here, while the multiple one hands its slices to the chain
 * helpers. Struct-level errors caught here are passed on as KivpMessageException.
 */
#include "protocol/messages/kivp_data_chunk_messages.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_message_body_chain.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg {

using _struct::KivpStructException;
using _struct::body::KivpStructDataChunk;
using _struct::body::KivpStructExtensionBody;

namespace {

// The negotiation numbers MD2 to RIPEMD-320 one above the data chunk table.
constexpr uint8_t MESSAGE_DIGEST_MD2_ = 2;
constexpr uint8_t MESSAGE_DIGEST_RIPEMD_320_ = 15;

// Runs before a digest buffer is handed to a chunk or slice, so when it throws the buffer has not
// been taken over and still belongs to the caller. A length of 0 passes with or without a pointer,
// which is how a chunk without a digest is expressed. The refusal is wrapped as the cause of a
// KivpMessageException, the form struct errors take in the other setters.
void checkDigest(const char* clazz, uint16_t length, const void* digest) {
    if (length > KivpStructDataChunk::DIGEST_MAX_) {
        const KivpStructException cause(clazz, __LINE__, "The digest of a data chunk is too long.");
        throw KivpMessageException(clazz, __LINE__, &cause);
    }
    if (length != 0 && digest == nullptr) {
        const KivpStructException cause(clazz, __LINE__, "The digest of a data chunk is missing.");
        throw KivpMessageException(clazz, __LINE__, &cause);
    }
}

}  // namespace

// Shifts down by one: 2 becomes 1 and 15 becomes 14. Ids 0, 1 and 16 upwards have no counterpart
// and give 0, which is no algorithm in the data chunk table, so callers have to test for it before
// using the result.
uint8_t KivpDataChunkMessage::toDataChunkDigestAlgorithm(uint8_t messageDigestId) noexcept {
    if (messageDigestId < MESSAGE_DIGEST_MD2_ || messageDigestId > MESSAGE_DIGEST_RIPEMD_320_) {
        return 0;
    }
    return static_cast<uint8_t>(messageDigestId - 1);
}

// The range test comes before the addition, so 0 gives 0 and not 1, and 14 gives 15 while 15 gives
// 0. Within the table it undoes toDataChunkDigestAlgorithm() exactly.
uint8_t KivpDataChunkMessage::toMessageDigestId(uint8_t dataChunkDigestAlgorithm) noexcept {
    if (dataChunkDigestAlgorithm < DIGEST_ALG_MD2_ || dataChunkDigestAlgorithm > DIGEST_ALG_RIPEMD_320_) {
        return 0;
    }
    return static_cast<uint8_t>(dataChunkDigestAlgorithm + 1);
}

KivpDataChunkMessage::~KivpDataChunkMessage() = default;

KivpSingleDataChunkMessage::KivpSingleDataChunkMessage(KivpMessageHeader* header, uint32_t fileSequence)
    : KivpDataChunkMessage(header) {
    // The command type is written on the header in both creation paths, so a header passed in
    // leaves here with this class's type whatever it held before.
    header_->setCommandType(CMD_);
    chunk_.setFileSequence(fileSequence);
}

KivpSingleDataChunkMessage::~KivpSingleDataChunkMessage() = default;

KivpSingleDataChunkMessage* KivpSingleDataChunkMessage::createInstance(KivpMessageHeader* header) {
    if (header == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    auto* message = new (std::nothrow) KivpSingleDataChunkMessage(header, 0);
    // The nothrow new yields null without running the constructor, so on this path the header has
    // not been taken over and the caller must still free it.
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return message;
}

KivpSingleDataChunkMessage* KivpSingleDataChunkMessage::createInstance(uint32_t fileSequence) {
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    auto* message = new (std::nothrow) KivpSingleDataChunkMessage(header.get(), fileSequence);
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    // The unique_ptr guards the header until the message exists, so a failed allocation frees it.
    // From here the message owns it, and without the release it would be deleted twice.
    header.release();
    return message;
}

// Creates the body on first use and returns the same one afterwards, so repeated setter calls
// update one body and never add a second. A body's presence in its slot is what the has...()
// queries report and what puts it into the chain.
template <class Body>
Body* KivpSingleDataChunkMessage::_slot(std::unique_ptr<Body>& member) {
    if (!member) {
        member.reset(new (std::nothrow) Body());
        if (!member) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
    }
    return member.get();
}

void KivpSingleDataChunkMessage::setDigest(uint8_t algorithm, uint16_t length, void* digest) {
    checkDigest(CLAZZ, length, digest);
    chunk_.setDigest(algorithm, length, digest);
}

void KivpSingleDataChunkMessage::setData(uint64_t offset, size_t length, void* data, int mallocType,
                                         bool mallocCache, size_t alignedLength) {
    try {
        chunk_.setData(offset, length, data, mallocType, mallocCache, alignedLength);
    } catch (const KivpStructException& e) {
        // Translated so that a caller sees the message-level exception, with the struct error as
        // its cause, whichever layer refused the value.
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpSingleDataChunkMessage::setSourceInfo(size_t size) {
    try {
        _slot(sourceInfo_)->setSize(size);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpSingleDataChunkMessage::setExtraInfo(uint8_t flags, uint32_t specificAlignmentLength,
                                              uint32_t sparseHoleLength) {
    try {
        ExtraInfo* body = _slot(extraInfo_);
        body->setFlags(flags);
        body->setSpecificAlignmentLength(specificAlignmentLength);
        body->setSparseHoleLength(sparseHoleLength);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpSingleDataChunkMessage::setFin(uint64_t fileSize, uint8_t digestAlgorithm, uint16_t digestLength,
                                        const void* digest) {
    try {
        Fin* body = _slot(fin_);
        body->setFileInfo(fileSize);
        if (digestLength != 0 && digest != nullptr) {
            body->setDigest(digestAlgorithm, digestLength, digest);
        }
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

// This body is set without values: its presence alone is the information. Calling it again keeps
// the existing body.
void KivpSingleDataChunkMessage::setFileOperation() { _slot(fileOperation_); }

// Null means either an unknown id or a body that is not set. The sizing and fixing loops skip such
// an id, while s_send() treats it as a broken chain.
KivpStructExtensionBody* KivpSingleDataChunkMessage::_body(uint8_t id) const noexcept {
    switch (id) {
        case SourceInfo::ID_:
            return sourceInfo_.get();
        case ExtraInfo::ID_:
            return extraInfo_.get();
        case Fin::ID_:
            return fin_.get();
        case FileOperation::ID_:
            return fileOperation_.get();
        default:
            return nullptr;
    }
}

// Links the bodies that are set, in the order of the list below, which thereby becomes the order
// on the wire. With only ExtraInfo and FileOperation set, firstBodyId_ becomes ExtraInfo's id,
// ExtraInfo points to FileOperation, and FileOperation gets 0. With no bodies firstBodyId_ stays
// 0.
void KivpSingleDataChunkMessage::_prepare_ext_chain() {
    KivpStructExtensionBody* previous = nullptr;
    firstBodyId_ = 0;
    for (uint8_t id : {SourceInfo::ID_, ExtraInfo::ID_, Fin::ID_, FileOperation::ID_}) {
        KivpStructExtensionBody* body = _body(id);
        if (body == nullptr) {
            continue;
        }
        if (previous == nullptr) {
            firstBodyId_ = id;
        } else {
            previous->setNextMessageBody(id);
        }
        previous = body;
    }
    if (previous != nullptr) {
        // The end mark is written each time because the last body may still hold a link from an
        // earlier run, for example to a body that has since been cleared.
        previous->setNextMessageBody(0);
    }
}

uint32_t KivpSingleDataChunkMessage::_length() {
    // 0 stands for "not computed yet". The setters leave the cache alone, so a length asked for
    // before a change stays in force until _fix2send() or _reset_length_cache() drops it.
    if (lengthCache_ == 0) {
        // Summed in 64 bits, as the chunk's data may be larger than 32 bits can count; the
        // narrowing is left to clampedTotal(). The 1 is the first-body id byte.
        uint64_t total = static_cast<uint64_t>(header_->_length()) + 1 + chunk_._length();
        try {
            for (uint8_t id : {SourceInfo::ID_, ExtraInfo::ID_, Fin::ID_, FileOperation::ID_}) {
                if (KivpStructExtensionBody* body = _body(id)) {
                    total += body->_length();
                }
            }
        } catch (const KivpStructException& e) {
            throw KivpMessageException(CLAZZ, __LINE__, &e);
        }
        lengthCache_ = chain::clampedTotal(total);
    }
    return lengthCache_;
}

uint32_t KivpSingleDataChunkMessage::_fix2send() {
    try {
        for (uint8_t id : {SourceInfo::ID_, ExtraInfo::ID_, Fin::ID_, FileOperation::ID_}) {
            if (KivpStructExtensionBody* body = _body(id)) {
                body->_fix2send();
            }
        }
        _prepare_ext_chain();
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    // The header is fixed before the length is taken, because _length() adds the header's own
    // length to the total.
    header_->_fix2send();
    // Drops any length cached before the bodies were fixed, so that _length() sums afresh. The
    // value the header returns is then kept as the message length.
    lengthCache_ = 0;
    lengthCache_ = header_->_fix_length2send(_length());
    return lengthCache_;
}

void KivpSingleDataChunkMessage::s_send(filter::KivpMessageIOFilter* filter) {
    header_->s_send(filter);
    // A non-zero count means the payload has already gone out, so a repeated call does not write
    // it twice.
    if (netio_ != 0) {
        return;
    }
    filter->msg_payload_start(this);
    filter->s_send8(firstBodyId_);
    try {
        chunk_.s_send_header(filter);
        // Follows the links stored in the bodies, not the slots, so it sends exactly what
        // _prepare_ext_chain() set up. A body added after _fix2send() would be left out.
        uint8_t id = firstBodyId_;
        while (id != 0) {
            KivpStructExtensionBody* body = _body(id);
            // Reached when a body was cleared after the chain was linked. Its id has already been
            // announced, so the message cannot be completed and sending stops.
            if (body == nullptr) {
                throw KivpMessageException(CLAZZ, __LINE__);
            }
            body->s_send(filter);
            id = body->getNextMessageBody();
        }
        chunk_.s_send_body(filter);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    // Counted only once everything is written, so a send that throws leaves it at 0. The 1 makes
    // it non-zero even for a chunk of length 0, which the test at the top relies on.
    netio_ += 1 + chunk_._length();
    filter->msg_payload_end();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x]", firstBodyId_);
}

namespace {
// Reads one body and replaces id with the id of the body that follows, which drives the loop in
// s_recv(). The slot is filled only after the body has been read, so a failed read leaves its
// earlier content in place.
template <class Body>
size_t receiveInto(const char* clazz, filter::KivpMessageIOFilter* filter, std::unique_ptr<Body>& slot,
                   uint8_t& id) {
    std::unique_ptr<Body> body(new (std::nothrow) Body());
    if (!body) {
        throw ::luzo::_rt::LuzoStdException(clazz, __LINE__, std::bad_alloc());
    }
    const size_t read = body->s_recv(filter);
    // Has to come before the move, which leaves body null.
    id = body->getNextMessageBody();
    slot = std::move(body);
    return read;
}
}  // namespace

void KivpSingleDataChunkMessage::s_recv(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return;
    }
    filter->msg_payload_start(this);
    try {
        uint8_t first = 0;
        const size_t got = filter->s_recv(&first, 1, 0, false);
        // A stream that ends here is reported as an I/O error, unlike malformed content, which
        // raises KivpMessageException.
        if (got < 1) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream at receiving DataChunk (p1).");
            throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
        }
        firstBodyId_ = first;
        uint64_t counted = chunk_.s_recv_header(filter);
        uint8_t id = firstBodyId_;
        // Bodies are accepted in whatever order the sender linked them. If an id occurs twice the
        // later body replaces the earlier one, but the bytes of both are counted, as both were
        // part of the declared length.
        while (id != 0) {
            switch (id) {
                case Fin::ID_:
                    counted += receiveInto(CLAZZ, filter, fin_, id);
                    break;
                case SourceInfo::ID_:
                    counted += receiveInto(CLAZZ, filter, sourceInfo_, id);
                    break;
                case FileOperation::ID_:
                    counted += receiveInto(CLAZZ, filter, fileOperation_, id);
                    break;
                case ExtraInfo::ID_:
                    counted += receiveInto(CLAZZ, filter, extraInfo_, id);
                    break;
                default:
                    _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unknown next message body on SingleDataChunkMessage (%u).",
                                 static_cast<unsigned>(id));
                    throw KivpMessageException(CLAZZ, __LINE__);
            }
        }
        const uint16_t digestLength = chunk_.getDigestLength();
        // Checked before the digest length enters the sum below and before the chunk's body is
        // received.
        if (digestLength > KivpStructDataChunk::DIGEST_MAX_) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected digest length of data chunk (%u).",
                         static_cast<unsigned>(digestLength));
            throw KivpMessageException(CLAZZ, __LINE__);
        }
        // The data length is not on the wire: it is what the declared total leaves.
        const uint64_t total = header_->getLength();
        // Everything but the data: header, id byte, chunk head with bodies, and digest. With a
        // 15-byte chunk head, no bodies and a 16-byte digest this is the header plus 32, so a
        // declared length of header plus 4128 leaves 4096 bytes of data.
        const uint64_t used = static_cast<uint64_t>(header_->_length()) + 1 + counted + digestLength;
        // Without this test the unsigned subtraction below would wrap to a huge data length. Equal
        // values are fine and mean a chunk without data.
        if (total < used) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__,
                         "The declared length of data chunk is too small for its contents (%llu < %llu).",
                         static_cast<unsigned long long>(total), static_cast<unsigned long long>(used));
            throw KivpMessageException(CLAZZ, __LINE__, "The declared length of data chunk is too small.");
        }
        const uint64_t dataLength = total - used;
        chunk_.s_recv_body(filter, dataLength);
        netio_ += 1 + digestLength + dataLength;
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
    filter->msg_payload_end();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x]", firstBodyId_);
}

KivpMultipleDataChunkMessage::KivpMultipleDataChunkMessage(KivpMessageHeader* header) : KivpDataChunkMessage(header) {
    header_->setCommandType(CMD_);
}

KivpMultipleDataChunkMessage::~KivpMultipleDataChunkMessage() = default;

KivpMultipleDataChunkMessage* KivpMultipleDataChunkMessage::createInstance() {
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    auto* message = new (std::nothrow) KivpMultipleDataChunkMessage(header.get());
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    // Released only once the message holds the header; until then the unique_ptr frees it if the
    // allocation fails.
    header.release();
    return message;
}

KivpMultipleDataChunkMessage* KivpMultipleDataChunkMessage::createInstance(KivpMessageHeader* header) {
    if (header == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    auto* message = new (std::nothrow) KivpMultipleDataChunkMessage(header);
    if (message == nullptr) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return message;
}

// Gives the setters a slice to write to, starting a new one when none is current. If the
// allocation fails current_ stays null, so the next call tries again. The pointer does not own the
// slice.
KivpMultipleDataChunkMessage::Slice* KivpMultipleDataChunkMessage::_current() {
    if (current_ == nullptr) {
        building_.reset(new (std::nothrow) Slice());
        if (!building_) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        current_ = building_.get();
    }
    return current_;
}

void KivpMultipleDataChunkMessage::setDigest(uint8_t algorithm, uint16_t length, void* digest) {
    // Checked first, so a refused digest does not start a new slice either.
    checkDigest(CLAZZ, length, digest);
    _current()->setDigest(algorithm, length, digest);
}

void KivpMultipleDataChunkMessage::setData(uint64_t offset, size_t length, void* data, int mallocType,
                                           bool mallocCache, size_t alignedLength) {
    try {
        _current()->setData(offset, length, data, mallocType, mallocCache, alignedLength);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpMultipleDataChunkMessage::setSourceInfo(size_t size) {
    try {
        _current()->setSourceInfo(size);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpMultipleDataChunkMessage::setExtraInfo(uint8_t flags, uint32_t specificAlignmentLength,
                                                uint32_t sparseHoleLength) {
    try {
        _current()->setExtraInfo(flags, specificAlignmentLength, sparseHoleLength);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

void KivpMultipleDataChunkMessage::setFin(uint64_t fileSize, uint8_t digestAlgorithm, uint16_t digestLength,
                                          const void* digest) {
    try {
        _current()->setFin(fileSize, digestAlgorithm, digestLength, digest);
    } catch (const KivpStructException& e) {
        throw KivpMessageException(CLAZZ, __LINE__, &e);
    }
}

// Needed for every slice that is to be sent: sizing, fixing and sending look at slices_ alone and
// pass over one still being built. The cached length goes along because it covers only the slices
// already appended.
void KivpMultipleDataChunkMessage::fixDataChunkSlice() {
    chain::fixCurrentKeepingLength(CLAZZ, header_.get(), slices_, building_, current_, lengthCache_);
}

// Covers the appended slices and the one still being built. The slices themselves stay in place,
// so their number and the iteration are unaffected.
void KivpMultipleDataChunkMessage::releaseData() noexcept {
    for (const std::unique_ptr<Slice>& slice : slices_) {
        slice->releaseData();
    }
    if (building_) {
        building_->releaseData();
    }
}

// The getters read through current_, which s_recv() does not set, so on a received message they
// return 0, false or null until this has been called.
void KivpMultipleDataChunkMessage::next() {
    chain::next(CLAZZ, slices_, cursor_, building_, current_);
}

uint32_t KivpMultipleDataChunkMessage::_length() {
    if (lengthCache_ == 0) {
        lengthCache_ = chain::length(CLAZZ, header_.get(), slices_);
    }
    return lengthCache_;
}

uint32_t KivpMultipleDataChunkMessage::_fix2send() {
    // A message without slices announces 0, so no body is expected after the payload head.
    firstBodyId_ = slices_.empty() ? 0 : SLICE_ID_;
    chain::fix2send(CLAZZ, SLICE_ID_, slices_);
    header_->_fix2send();
    // Cleared after the slices and header are fixed, so the total is computed from their final
    // state and not taken from an earlier call.
    lengthCache_ = 0;
    lengthCache_ = header_->_fix_length2send(_length());
    return lengthCache_;
}

// Sends the first-body id stored by _fix2send(), which therefore has to run first; before that the
// id is still 0 even if slices were appended.
void KivpMultipleDataChunkMessage::s_send(filter::KivpMessageIOFilter* filter) {
    chain::send(CLAZZ, filter, this, header_.get(), netio_, firstBodyId_, slices_);
}

void KivpMultipleDataChunkMessage::s_recv(filter::KivpMessageIOFilter* filter) {
    chain::recv(CLAZZ, filter, this, netio_, firstBodyId_, SLICE_ID_, slices_,
                "Unknown next message body on MultipleDataChunkMessage (%u).",
                "Unknown next message body on MultipleDataChunkMessage.");
}

}  // namespace _kiv::proto::msg
