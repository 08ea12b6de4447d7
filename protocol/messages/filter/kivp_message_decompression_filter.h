#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "protocol/messages/filter/kivp_message_io_stage.h"

namespace luzo::util::zip {
class LuzoInflater;
}

namespace _kiv::proto::msg {
class KivpCompressedMessage;
}

namespace _kiv::proto::msg::filter {

// The decompression stage: loaded with one received compressed message, it inflates it at
// once and then serves the uncompressed bytes, from which the message they hold is read as
// from a transport. Inflating goes piece by piece and the message is refused as soon as the
// output passes the length the inner message's header declares, or the largest acceptable
// message (the filter's receive limit) when that is smaller: the output is kept in pieces of
// OUTPUT_PIECE_SIZE_ bytes, so the stage never holds more than that bound of output (and at
// most one piece beyond it in memory), whatever a small stream would inflate to. One thread
// at a time.
class KivpMessageDecompressionFilter : public KivpMessageIOStage {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::filter::KivpMessageDecompressionFilter";
    static constexpr size_t INPUT_PIECE_SIZE_ = 16384;
    static constexpr size_t OUTPUT_CHUNK_SIZE_ = 8192;
    static constexpr size_t OUTPUT_PIECE_SIZE_ = 64 * 1024;
    // By this much output the inner message's headers (52 bytes at most) are complete.
    static constexpr size_t HEADER_PROBE_LENGTH_ = 4096;

    KivpMessageDecompressionFilter();
    ~KivpMessageDecompressionFilter() override;
    KivpMessageDecompressionFilter(const KivpMessageDecompressionFilter&) = delete;
    KivpMessageDecompressionFilter& operator=(const KivpMessageDecompressionFilter&) = delete;

    Kind getStageKind() const override { return Kind::DECOMPRESSION; }

    // The largest uncompressed message accepted (the receiver's own limit); the filter holding
    // the stage sets it from its receive limit.
    void setMaximumMessageLength(uint32_t length) noexcept { maximum_ = length; }
    uint32_t getMaximumMessageLength() const noexcept { return maximum_; }
    void _set_receive_limit(uint32_t limit) noexcept override { maximum_ = limit; }
    uint64_t _get_deliverable() const noexcept override { return left_; }

    // Inflates the message's data; the message stays the caller's.
    void setCompressed(KivpCompressedMessage* compressed);
    void _resetCompressed(KivpCompressedMessage*) noexcept {}

    void msg_header_start(KivpMessageHeader* header) override;
    void msg_header_end(bool endOfStream) override;
    void msg_header_end(const ::_kiv::_rt::KivException& e) override;
    void msg_payload_start(KivpMessage* message) override;
    size_t s_recv(void* buffer, size_t length, int flags, bool messageStart) override;
    void msg_payload_end() override;
    void msg_payload_end(const ::_kiv::_rt::KivException& e) override;
    // Sending into a decompression stage is refused.
    void s_send(const void* data, size_t length, int flags) override;

    size_t _get_remaining() const noexcept { return left_; }
    // Output memory the stage holds now.
    size_t _get_held() const noexcept { return pieces_.size() * OUTPUT_PIECE_SIZE_; }

private:
    void _forget() noexcept;
    struct Piece {
        uint8_t* bytes;
        size_t capacity;
    };
    // Where the next inflated chunk goes: straight into the output piece it belongs in, else
    // (past the bound, or across two pieces) into the chunk buffer.
    uint8_t* _room(size_t* capacity);
    void _add_piece();
    // Counts a chunk the inflater wrote at the room given, refusing the message when it takes
    // the output past the bound.
    void _produced(const uint8_t* at, size_t length);
    // Learns the bound from the inner header once enough of it is out.
    void _check_bound();
    // Pieces past the first count go back to the pool (which wipes them).
    void _release_pieces(size_t count) noexcept;

    std::unique_ptr<::luzo::util::zip::LuzoInflater> inflater_;
    std::unique_ptr<uint8_t[]> chunk_;
    // The output, in pool blocks kept from message to message while the limit allows them.
    std::vector<Piece> pieces_;
    size_t size_ = 0;
    size_t position_ = 0;
    size_t left_ = 0;
    uint32_t maximum_ = 0xFFFFFFFEU;
    uint64_t bound_ = 0;
    bool boundKnown_ = false;
    KivpCompressedMessage* compressed_ = nullptr;
    KivpMessageHeader* header_ = nullptr;
    KivpMessage* message_ = nullptr;
};

}  // namespace _kiv::proto::msg::filter
