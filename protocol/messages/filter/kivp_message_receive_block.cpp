/*
 * Collects a payload of declared length from a filter into one or more blocks and hands it over as
 * a single buffer. Either adopt takes the stage's own block, or receive fills pieces that _grow
 * adds one at a time; take then ends both paths. Throughout, received_ <= allocated_ <= declared_,
 * and only the last piece can have room left. The pieces belong to this object until take gives
 * them away, so an exception on the way releases them through the destructor.
 */
#include "protocol/messages/filter/kivp_message_receive_block.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_buffer_pool.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"

namespace _kiv::proto::msg::filter {

KivpMessageReceiveBlock::KivpMessageReceiveBlock(const char* clazz, uint64_t declared, Allocator allocator) noexcept
    : clazz_(clazz), declared_(declared), allocator_(allocator) {}

KivpMessageReceiveBlock::~KivpMessageReceiveBlock() { _release(); }

uint8_t* KivpMessageReceiveBlock::_allocate(size_t length, size_t* capacity) {
    if (allocator_ != nullptr) {
        *capacity = length;
        return static_cast<uint8_t*>(allocator_(length));
    }
    return static_cast<uint8_t*>(KivpMessageBufferPool::shared().acquire(length, capacity));
}

// The allocator is fixed at construction and adopt and kept blocks need it to be null, so this one
// test tells where every piece came from.
void KivpMessageReceiveBlock::_free(uint8_t* bytes, size_t capacity) noexcept {
    if (allocator_ != nullptr) {
        std::free(bytes);
    } else {
        KivpMessageBufferPool::shared().release(bytes, capacity);
    }
}

void KivpMessageReceiveBlock::_release() noexcept {
    for (const Piece& piece : pieces_) {
        _free(piece.bytes, piece.capacity);
    }
    pieces_.clear();
    allocated_ = 0;
    received_ = 0;
    offset_ = 0;
}

bool KivpMessageReceiveBlock::adopt(KivpMessageIOFilter* filter) {
    // Adopting replaces the whole receive, so it needs an untouched block: no bytes, no pieces,
    // and a nonzero length that fits size_t.
    if (allocator_ != nullptr || received_ != 0 || !pieces_.empty() || declared_ == 0 || declared_ > SIZE_MAX) {
        return false;
    }
    const auto length = static_cast<size_t>(declared_);
    try {
        // Room is made before the stage gives up its block; otherwise a failing push_back would
        // lose a block already taken.
        pieces_.reserve(1);
    } catch (const std::bad_alloc&) {
        // The bytes are then copied as usual, which refuses the message if memory is short.
        return false;
    }
    size_t capacity = 0;
    size_t offset = 0;
    auto* block = static_cast<uint8_t*>(filter->_take_block(length, &capacity, &offset));
    if (block == nullptr) {
        return false;
    }
    // The length counts the unused front as well: 100 bytes at offset 16 are stored as 116, so
    // that length minus offset gives 100 again in _take_copy.
    pieces_.push_back(Piece{block, offset + length, capacity});
    allocated_ = declared_;
    received_ = declared_;
    offset_ = offset;
    return true;
}

// Runs when all allocated bytes are filled and some declared ones are still to come, so rest is
// never 0. The line is the caller's, for the exception.
void KivpMessageReceiveBlock::_grow(KivpMessageIOFilter* filter, int32_t line) {
    // Bytes a message stage already holds have arrived: they are taken in one piece.
    const uint64_t rest = declared_ - allocated_;
    uint8_t* kept = nullptr;
    size_t capacity = 0;
    if (allocator_ == nullptr && pieces_.empty() && rest <= SIZE_MAX) {
        kept = static_cast<uint8_t*>(KivpMessageBufferPool::shared().acquireKept(static_cast<size_t>(rest), &capacity));
    }
    const uint64_t held = filter->getStage()->_get_deliverable();
    // Without a kept block or held bytes, 196613 declared bytes come as three pieces of 65536 and
    // one of 5. A held count of UINT64_MAX does not count as bytes in hand and leaves the step
    // limit in force.
    const uint64_t step =
        kept != nullptr || (held != UINT64_MAX && held >= rest) ? rest : std::min<uint64_t>(STEP_, rest);
    const auto length = static_cast<size_t>(step);
    try {
        // Room for the piece first, so that the push below cannot fail and lose it.
        if (pieces_.size() == pieces_.capacity()) {
            // Doubling by hand (8, 16, 32) keeps moves of the vector rare over a long message.
            pieces_.reserve(std::max<size_t>(8, 2 * pieces_.capacity()));
        }
    } catch (const std::bad_alloc& e) {
        // The kept block is not in pieces_ yet, so the destructor would not find it.
        if (kept != nullptr) {
            KivpMessageBufferPool::shared().release(kept, capacity);
        }
        throw ::luzo::_rt::LuzoStdException(clazz_, line, e);
    }
    uint8_t* bytes = kept != nullptr ? kept : _allocate(length, &capacity);
    if (bytes == nullptr) {
        throw ::luzo::_rt::LuzoStdException(clazz_, line, std::bad_alloc());
    }
    pieces_.push_back(Piece{bytes, length, capacity});
    allocated_ += length;
}

size_t KivpMessageReceiveBlock::receive(KivpMessageIOFilter* filter, size_t length) {
    // As received_ never exceeds declared_, the subtraction cannot wrap, whereas adding length to
    // received_ could.
    if (length > declared_ - received_) {
        // The owner's fault, not the peer's: it asked past what it declared.
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    size_t got = 0;
    while (got < length) {
        if (received_ == allocated_) {
            _grow(filter, __LINE__);
        }
        const Piece& last = pieces_.back();
        const auto room = static_cast<size_t>(allocated_ - received_);
        const size_t wanted = std::min(length - got, room);
        // The write position is counted from the end of the last piece: with 100 bytes allocated
        // and 16 in, room is 84 and writing goes on at 100 - 84 = 16.
        const size_t read = filter->s_recv(last.bytes + (last.length - room), wanted, 0, false);
        received_ += read;
        got += read;
        if (read < wanted) {
            break;
        }
    }
    return got;
}

void* KivpMessageReceiveBlock::take(size_t* capacity, size_t* offset) {
    if (offset != nullptr) {
        *offset = 0;
    }
    // A piece may have been allocated although nothing arrived; it is released here and the caller
    // gets null.
    if (received_ == 0) {
        _release();
        return nullptr;
    }
    if (pieces_.size() == 1) {
        void* whole = pieces_.front().bytes;
        if (capacity != nullptr) {
            *capacity = pieces_.front().capacity;
        }
        if (offset != nullptr) {
            *offset = offset_;
        } else if (offset_ != 0) {
            // A caller that cannot take an offset gets the bytes at the start of a block of its own.
            return _take_copy(capacity);
        }
        // The block now belongs to the caller, so it is forgotten without being freed. With
        // received_ at 0, a second take returns null.
        pieces_.clear();
        allocated_ = 0;
        received_ = 0;
        offset_ = 0;
        return whole;
    }
    return _take_copy(capacity);
}

void* KivpMessageReceiveBlock::_take_copy(size_t* capacity) {
    // Every byte is in by now, so the joined buffer is admitted by what arrived.
    size_t wholeCapacity = 0;
    uint8_t* whole = _allocate(static_cast<size_t>(received_), &wholeCapacity);
    // The pieces are still held at this point, so a refusal loses nothing that the destructor
    // would not release.
    if (whole == nullptr) {
        throw ::luzo::_rt::LuzoStdException(clazz_, __LINE__, std::bad_alloc());
    }
    uint64_t at = 0;
    size_t skip = offset_;
    for (const Piece& piece : pieces_) {
        // The last piece can be partly filled. If 70000 bytes came in two pieces of 65536, the
        // copies are 65536 and then 4464. The skip applies to the first piece only.
        const auto n = static_cast<size_t>(std::min<uint64_t>(piece.length - skip, received_ - at));
        std::memcpy(whole + at, piece.bytes + skip, n);
        at += n;
        skip = 0;
    }
    _release();
    if (capacity != nullptr) {
        *capacity = wholeCapacity;
    }
    return whole;
}

}  // namespace _kiv::proto::msg::filter
