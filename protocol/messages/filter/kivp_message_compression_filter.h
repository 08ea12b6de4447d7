#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "protocol/messages/filter/kivp_message_io_stage.h"

namespace luzo::util::zip {
class LuzoDeflater;
}

namespace _kiv::proto::msg {
class KivpCompressedMessage;
}

namespace _kiv::proto::msg::filter {

// The compression stage: a message written to a filter holding it becomes one compressed
// message (type 0x7E) whose payload is a complete zlib stream of the whole message, headers
// included. Input is deflated in 16 KiB blocks while it is written; each message is a
// stream of its own. One thread at a time.
class KivpMessageCompressionFilter : public KivpMessageIOStage {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::msg::filter::KivpMessageCompressionFilter";
    static constexpr size_t INPUT_BLOCK_SIZE_ = 16384;
    // The least room the deflater is given in the output block at a time.
    static constexpr size_t OUTPUT_CHUNK_SIZE_ = 8192;

    // An unknown level flag raises LuzoIllegalArgumentException.
    explicit KivpMessageCompressionFilter(uint16_t levelFlag);
    ~KivpMessageCompressionFilter() override;
    KivpMessageCompressionFilter(const KivpMessageCompressionFilter&) = delete;
    KivpMessageCompressionFilter& operator=(const KivpMessageCompressionFilter&) = delete;

    Kind getStageKind() const override { return Kind::COMPRESSION; }

    void msg_header_start(KivpMessageHeader* header) override;
    void msg_header_end(bool endOfStream) override;
    void msg_header_end(const ::_kiv::_rt::KivException& e) override;
    void msg_payload_start(KivpMessage* message) override;
    void s_send(const void* data, size_t length, int flags) override;
    void msg_payload_end() override;
    void msg_payload_end(const ::_kiv::_rt::KivException& e) override;

    // The finished compressed message, owned by the caller from here on, which holds the
    // message it stands for as its source; null when no message was finished. Until then
    // the written message stays the caller's: a message whose writing fails is never
    // released by this stage.
    KivpCompressedMessage* takeCompressed() noexcept;

    // Bytes written to the current message and not yet given to the deflater.
    size_t _get_waiting_input() const noexcept { return blockPosition_; }

private:
    void _drop() noexcept;
    void _deflate_input(const uint8_t* input, size_t length);
    void _flush_block();
    void _pull();

    // Deflates straight into the output block, which grows as needed.
    void _grow();
    void _release_output() noexcept;

    std::unique_ptr<::luzo::util::zip::LuzoDeflater> deflater_;
    // The compressed message's block in the making (pool memory); kept between messages when
    // the last one failed, handed over with each finished one.
    uint8_t* output_ = nullptr;
    size_t outputCapacity_ = 0;
    size_t outputLength_ = 0;
    // The size the last finished message needed, for the next message's first block.
    size_t lastLength_ = 0;
    std::unique_ptr<uint8_t[]> block_;
    size_t blockPosition_ = 0;
    KivpMessageHeader* header_ = nullptr;
    KivpMessage* message_ = nullptr;
    std::unique_ptr<KivpMessageHeader> outerHeader_;
    std::unique_ptr<KivpCompressedMessage> compressed_;
    bool finished_ = false;
};

}  // namespace _kiv::proto::msg::filter
