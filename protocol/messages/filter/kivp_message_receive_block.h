#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace _kiv::proto::msg::filter {

class KivpMessageIOFilter;

// One receive buffer sized by a length a peer declared, grown by the bytes that really
// arrive: memory is taken in steps of at most STEP_ bytes, each only once the bytes before it
// are in, so a declared length alone never holds more than one step. A block no larger than
// one step, or one whose bytes a message stage already holds, is one allocation of exactly
// its length, as a single buffer would be; a longer one is joined into one buffer once all of
// it has arrived. A failed allocation refuses the
// message at once with LuzoStdException naming the owner's class. One thread at a time.
// Without an allocator of its own the block draws on the message buffer pool: a kept block
// that holds the whole declared length is taken at once (it is memory already held, not
// memory a declared length won), and every piece goes back to the pool when released.
class KivpMessageReceiveBlock {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::filter::KivpMessageReceiveBlock";
    static constexpr size_t STEP_ = 64 * 1024;
    using Allocator = void* (*)(size_t);

    // Blocks come from the allocator and are released with free(); with none, from the pool.
    KivpMessageReceiveBlock(const char* clazz, uint64_t declared, Allocator allocator = nullptr) noexcept;
    ~KivpMessageReceiveBlock();
    KivpMessageReceiveBlock(const KivpMessageReceiveBlock&) = delete;
    KivpMessageReceiveBlock& operator=(const KivpMessageReceiveBlock&) = delete;

    // Reads the next length bytes of the declared ones from the filter; returns how many came,
    // fewer only when the stream ended.
    size_t receive(KivpMessageIOFilter* filter, size_t length);
    uint64_t getReceived() const noexcept { return received_; }

    // Before anything is received: takes all the declared bytes at once as the block the
    // filter's stage already holds them in (a decryption stage's verified plaintext), instead
    // of copying them. False, with nothing taken, where the stage cannot or the block has an
    // allocator of its own.
    bool adopt(KivpMessageIOFilter* filter);

    // The received bytes as one buffer the caller owns (null when none came); free() may release
    // it, or KivpMessageBufferPool::release with the capacity given here. The bytes begin at
    // the offset given, which is 0 unless the block was adopted.
    void* take(size_t* capacity = nullptr, size_t* offset = nullptr);

private:
    struct Piece {
        uint8_t* bytes;
        size_t length;
        size_t capacity;
    };
    uint8_t* _allocate(size_t length, size_t* capacity);
    void _free(uint8_t* bytes, size_t capacity) noexcept;
    void _grow(KivpMessageIOFilter* filter, int32_t line);
    void _release() noexcept;
    // The received bytes joined into a new block, from its start.
    void* _take_copy(size_t* capacity);

    const char* clazz_;
    uint64_t declared_;
    Allocator allocator_;
    std::vector<Piece> pieces_;
    uint64_t allocated_ = 0;
    uint64_t received_ = 0;
    // Where the bytes begin in an adopted block.
    size_t offset_ = 0;
};

}  // namespace _kiv::proto::msg::filter
