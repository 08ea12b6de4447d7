/*
 * Inflates a received compressed message completely before a single byte of it can be read.
 * setCompressed drives the work: _room picks where the next output goes, _produced counts it, and
 * _check_bound reads the inner message's own headers as soon as enough bytes exist, so that output
 * past the declared length stops the process. The plain bytes lie in a row of equally sized pool
 * pieces, with size_ counting what was written and position_ and left_ tracking what s_recv has
 * served. A failed setCompressed leaves left_ at zero, and reads are then refused.
 */
#include "protocol/messages/filter/kivp_message_decompression_filter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/cutil/luzo_wipe.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/util/zip/luzo_inflater.h"
#include "protocol/messages/filter/kivp_message_buffer_pool.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_compressed_message.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_message_exception.h"
#include "protocol/messages/kivp_message_header.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::filter {

namespace lr = ::luzo::_rt;

namespace {

// Shared by every refusal that concerns length, including headers that cannot be read, so callers
// see the same text for all of them.
constexpr const char* TOO_LONG = "The decompressed message is longer than it may be.";

// Serves the bytes inflated so far, so that the inner message's headers can be read with
// the same code that reads them afterwards.
class HeaderProbeStage : public KivpMessageIOStage {
public:
    // Keeps the pointer without copying, so the piece must outlive the probe; _check_bound uses
    // both within one call.
    HeaderProbeStage(const uint8_t* bytes, size_t length) noexcept : bytes_(bytes), length_(length) {}
    Kind getStageKind() const override { return Kind::TRANSPORT; }
    size_t s_recv(void* buffer, size_t length, int, bool) override {
        // A read past the available bytes returns fewer, down to zero, instead of running beyond
        // the piece.
        const size_t n = std::min(length, length_ - position_);
        std::memcpy(buffer, bytes_ + position_, n);
        position_ += n;
        return n;
    }

private:
    const uint8_t* bytes_;
    size_t length_;
    size_t position_ = 0;
};

}  // namespace

KivpMessageDecompressionFilter::KivpMessageDecompressionFilter()
    : inflater_(::luzo::util::zip::LuzoInflater::createInstance(INPUT_PIECE_SIZE_)) {}

KivpMessageDecompressionFilter::~KivpMessageDecompressionFilter() {
    _release_pieces(0);
    if (chunk_) {
        luzo_wipe(chunk_.get(), OUTPUT_CHUNK_SIZE_);
    }
}

void KivpMessageDecompressionFilter::_release_pieces(size_t count) noexcept {
    // Every piece has held uncompressed bytes.
    while (pieces_.size() > count) {
        // Pieces go from the back, so those that remain keep their index and still match the
        // positions computed from size_.
        KivpMessageBufferPool::shared().release(pieces_.back().bytes, pieces_.back().capacity);
        pieces_.pop_back();
    }
}

// Clears the pointers alone. Pieces and counters stay until the next setCompressed, which resets
// the counters and can fill the same pieces again.
void KivpMessageDecompressionFilter::_forget() noexcept {
    compressed_ = nullptr;
    header_ = nullptr;
    message_ = nullptr;
}

// Called after each output but does its work once, when enough bytes are there to hold the
// headers. A stream ending before that is held to maximum_ alone, and its reader notices a
// mismatch through s_recv or msg_payload_end.
void KivpMessageDecompressionFilter::_check_bound() {
    if (boundKnown_ || size_ < HEADER_PROBE_LENGTH_) {
        return;
    }
    // The headers sit whole in the first piece.
    std::unique_ptr<KivpMessageIOFilter> probe(KivpMessageIOFilter::createStageIOFilter(
        new HeaderProbeStage(pieces_.front().bytes, std::min(size_, OUTPUT_PIECE_SIZE_))));
    // Makes the header reader apply the receiver's own limit, so a declared length above it fails
    // here and does not become the bound.
    probe->setReceiveLimit(maximum_);
    std::unique_ptr<KivpMessageHeader> inner(KivpMessageHeader::createInstance(false));
    try {
        bool end = false;
        inner->s_recv(probe.get(), &end);
    } catch (const KivpMessageException& e) {
        // Headers the reader would refuse, or a length past the largest message.
        throw ::_kiv::proto::KivpException(CLAZZ, __LINE__, TOO_LONG, &e, 0);
    } catch (const ::_kiv::transport::io::KivtIOException& e) {
        // No sender writes headers this long.
        throw ::_kiv::proto::KivpException(CLAZZ, __LINE__, TOO_LONG, &e, 0);
    }
    bound_ = inner->getLength();
    boundKnown_ = true;
    // Output made before the headers could be read was measured against maximum_, so it may
    // already be too long. A header declaring 16 bytes with 1000 inflated is refused at this
    // point.
    if (size_ > bound_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected length of decompressed data (%zu > %llu).", size_,
                     static_cast<unsigned long long>(bound_));
        throw ::_kiv::proto::KivpException(CLAZZ, __LINE__, TOO_LONG, 0);
    }
}

void KivpMessageDecompressionFilter::_add_piece() {
    try {
        // Reserving first means that push_back cannot fail for lack of memory after the pool has
        // handed out a block, which would then belong to nobody.
        pieces_.reserve(pieces_.size() + 1);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    size_t got = 0;
    auto* bytes = static_cast<uint8_t*>(KivpMessageBufferPool::shared().acquire(OUTPUT_PIECE_SIZE_, &got));
    if (bytes == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    pieces_.push_back(Piece{bytes, got});
}

// Chooses the target for one inflate call and offers OUTPUT_CHUNK_SIZE_ bytes either way: directly
// in a piece where that much fits, otherwise in chunk_, from which _produced copies.
uint8_t* KivpMessageDecompressionFilter::_room(size_t* capacity) {
    *capacity = OUTPUT_CHUNK_SIZE_;
    const uint64_t bound = boundKnown_ ? bound_ : maximum_;
    const size_t index = size_ / OUTPUT_PIECE_SIZE_;
    const size_t offset = size_ % OUTPUT_PIECE_SIZE_;
    // Past the bound any output refuses the message; a chunk that would straddle two pieces
    // is split between them.
    if (size_ >= bound || OUTPUT_PIECE_SIZE_ - offset < OUTPUT_CHUNK_SIZE_) {
        // Having reached the bound is no error yet, as the inflater may still have to read the end
        // of the stream without producing anything. The side buffer gives it room without taking
        // another piece.
        return chunk_.get();
    }
    // Pieces kept from an earlier message are reused. size_ advances without gaps, so at most the
    // very next piece is missing.
    if (index == pieces_.size()) {
        _add_piece();
    }
    return pieces_[index].bytes + offset;
}

void KivpMessageDecompressionFilter::_produced(const uint8_t* at, size_t length) {
    const uint64_t bound = boundKnown_ ? bound_ : maximum_;
    // Checked before size_ changes, so refused bytes are never counted. With a bound of 100 and 90
    // bytes held, 10 more pass and 11 are refused.
    if (size_ + length > bound) {
        // Refused before the output counts past the bound.
        if (at == chunk_.get()) {
            luzo_wipe(chunk_.get(), length);
        }
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected length of decompressed data (%zu > %llu).", size_ + length,
                     static_cast<unsigned long long>(bound));
        throw ::_kiv::proto::KivpException(CLAZZ, __LINE__, TOO_LONG, 0);
    }
    // Output written straight into a piece is already where it belongs and just has to be counted.
    // Comparing the pointer with chunk_ tells the two cases apart.
    if (at != chunk_.get()) {
        size_ += length;
        _check_bound();
        return;
    }
    const uint8_t* bytes = at;
    while (length > 0) {
        const size_t index = size_ / OUTPUT_PIECE_SIZE_;
        const size_t offset = size_ % OUTPUT_PIECE_SIZE_;
        if (index == pieces_.size()) {
            _add_piece();
        }
        // Fills the current piece to its edge, and the next round carries on at offset zero of the
        // following one.
        const size_t n = std::min(length, OUTPUT_PIECE_SIZE_ - offset);
        std::memcpy(pieces_[index].bytes + offset, bytes, n);
        bytes += n;
        length -= n;
        size_ += n;
    }
    _check_bound();
}

void KivpMessageDecompressionFilter::setCompressed(KivpCompressedMessage* compressed) {
    if (compressed == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // All state of the previous message is cleared before anything can fail below, so an error
    // cannot leave old bytes readable.
    _forget();
    position_ = 0;
    left_ = 0;
    size_ = 0;
    bound_ = 0;
    boundKnown_ = false;
    // Pieces kept from earlier messages stay only as far as the limit allows output.
    const size_t kept = (static_cast<size_t>(maximum_) + OUTPUT_PIECE_SIZE_ - 1) / OUTPUT_PIECE_SIZE_;
    // The count is rounded up: a limit one byte above a single piece keeps two pieces, while a
    // limit of exactly one piece keeps one.
    _release_pieces(kept);
    const auto* data = static_cast<const uint8_t*>(compressed->getCompressedPtr());
    size_t remaining = compressed->getCompressedLength();
    try {
        if (!chunk_) {
            chunk_.reset(new uint8_t[OUTPUT_CHUNK_SIZE_]);
        }
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
    if (!inflater_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    inflater_->reset();
    // Until the stream has been inflated whole nothing of it is served.
    while (remaining > 0 && !inflater_->finished()) {
        // The input goes in by portions no larger than the size the inflater was created with.
        const size_t piece = std::min(remaining, INPUT_PIECE_SIZE_);
        inflater_->setInput(data, piece);
        data += piece;
        remaining -= piece;
        while (!inflater_->finished() && !inflater_->needsInput()) {
            size_t room = 0;
            // Asked for anew before each call, because _produced moves size_ and may have just
            // learned a lower bound.
            uint8_t* at = _room(&room);
            const size_t n = inflater_->inflate(at, room);
            if (n > 0) {
                _produced(at, n);
            } else if (inflater_->needsDictionary()) {
                // The stream wants a preset dictionary and there is none to give. Without this
                // exit the inner loop could go round with neither output nor a need for input.
                _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
                throw lr::LuzoStdException(CLAZZ, __LINE__);
            }
        }
    }
    // The input ran out before the stream's end. This also covers an empty input, for which the
    // loop above is never entered.
    if (!inflater_->finished()) {
        throw ::_kiv::proto::KivpException(CLAZZ, __LINE__, "Unexpected ending of inflater in decompression.", 0);
    }
    // Bytes after the end of the stream are ignored.
    compressed_ = compressed;
    // Set last, because s_recv goes by left_: this assignment is what makes the bytes readable.
    left_ = size_;
}

void KivpMessageDecompressionFilter::msg_header_start(KivpMessageHeader* header) {
    if (header == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    header_ = header;
}

// At the end of the stream no payload follows, so the pointers are dropped here; otherwise they
// stay for the payload.
void KivpMessageDecompressionFilter::msg_header_end(bool endOfStream) {
    if (endOfStream) {
        _forget();
    }
}

void KivpMessageDecompressionFilter::msg_header_end(const ::_kiv::_rt::KivException&) { _forget(); }

void KivpMessageDecompressionFilter::msg_payload_start(KivpMessage* message) {
    if (message == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    message_ = message;
}

// Serves all of length or throws before copying anything, so the return value equals the request
// and a refused read leaves the position unchanged.
size_t KivpMessageDecompressionFilter::s_recv(void* buffer, size_t length, int, bool) {
    if (length > left_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    auto* out = static_cast<uint8_t*>(buffer);
    for (size_t done = 0; done < length;) {
        const size_t offset = position_ % OUTPUT_PIECE_SIZE_;
        // Stops at the edge of the piece, so a read that crosses it is put together from two or
        // more copies.
        const size_t n = std::min(length - done, OUTPUT_PIECE_SIZE_ - offset);
        std::memcpy(out + done, pieces_[position_ / OUTPUT_PIECE_SIZE_].bytes + offset, n);
        done += n;
        position_ += n;
    }
    left_ -= length;
    return length;
}

void KivpMessageDecompressionFilter::msg_payload_end() {
    // Bytes left over mean that the inner message's reader took less than was inflated, so the two
    // disagree about its length.
    if (left_ != 0) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}

void KivpMessageDecompressionFilter::msg_payload_end(const ::_kiv::_rt::KivException&) { _forget(); }

// The stage works in the reading direction only, so any write is reported as an internal error.
void KivpMessageDecompressionFilter::s_send(const void*, size_t, int) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw lr::LuzoRuntimeException(CLAZZ, __LINE__);
}

}  // namespace _kiv::proto::msg::filter
