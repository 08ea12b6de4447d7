// The decompression stage: the input selects the deflate stream a compressed message carries
// (as received, or the clear message stream deflated by the target, kiv_fuzz::deflateSelected);
// the message inside it is read from the stage.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_messages.h"
#include "protocol/messages/filter/kivp_message_decompression_filter.h"
#include "protocol/messages/kivp_compressed_message.h"

using namespace _kiv::proto::msg;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<KivpCompressedMessage> compressed(
        KivpCompressedMessage::createInstance(KivpMessageHeader::createInstance(true), nullptr));
    const kiv_fuzz::Bytes stream = kiv_fuzz::deflateSelected(data, size);
    void* copy = std::malloc(stream.size() + 1);
    if (copy == nullptr) {
        return 0;
    }
    if (!stream.empty()) {
        std::memcpy(copy, stream.data(), stream.size());
    }
    compressed->setCompressedBufferPtr(stream.size(), copy);
    std::unique_ptr<filter::KivpMessageIOFilter> stage(filter::KivpMessageIOFilter::createDecompressionIOFilter());
    try {
        stage->getDecompressionFilter()->setCompressed(compressed.get());
        std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
        bool endOfStream = false;
        header->s_recv(stage.get(), &endOfStream);
        if (!endOfStream) {
            kiv_fuzz::Receiver receiver(stage.get(), false);
            receiver.receiveMessage(stage.get(), header.release(), 1);
        }
    } catch (const luzo::_rt::LuzoException&) {
    }
    return 0;
}
