// The rebuilding step of the session's receiving stages, through their own class table: with
// KIV_FUZZ_DECRYPTION the decryption stage's (the first byte picks the cipher, bit 0: CBC with
// HMAC or GCM, and what the rest is, bit 1: a secure message as it arrives, or the clear message
// the target seals with the fixed key so that mutations reach behind the MAC; a compressed
// message inside is inflated and rebuilt in turn), otherwise the decompression stage's (the deflate stream a compressed message
// carries, as received or deflated by the target: kiv_fuzz::deflateSelected).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_messages.h"
#include "protocol/messages/filter/kivp_message_decompression_filter.h"
#include "protocol/messages/filter/kivp_message_decryption_filter.h"
#include "protocol/messages/kivp_compressed_message.h"
#include "protocol/messages/kivp_secure_message.h"
#include "protocol/session/filter/kivp_session_filter_util.h"
#include "testing/kivp_memory_filter.h"

using namespace _kiv::proto::msg;
using _kiv::proto::filter::KivpSessionFilterUtil;

namespace {

constexpr const char* CLAZZ = "kiv_fuzz::session_stage_rebuild";

void inflateAndRebuild(KivpCompressedMessage* compressed) {
    std::unique_ptr<filter::KivpMessageIOFilter> stage(filter::KivpMessageIOFilter::createDecompressionIOFilter());
    stage->getDecompressionFilter()->setCompressed(compressed);
    std::unique_ptr<KivpMessage> inner(KivpSessionFilterUtil::rebuild(
        stage.get(), false, CLAZZ, "Unexpected end of stream in decompressing message.",
        "Unknown type of message is found in decompression."));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
#if defined(KIV_FUZZ_DECRYPTION)
    kiv_testing::KivpMemoryFilter memory;
    const uint8_t cipher = kiv_fuzz::feedSelected(memory, data, size);
    if (cipher == 0) {
        return 0;
    }
    try {
        std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
        bool endOfStream = false;
        header->s_recv(memory.filter.get(), &endOfStream);
        if (endOfStream || !header->isSecure()) {
            return 0;
        }
        std::unique_ptr<KivpSecureMessage> secure(KivpSecureMessage::createInstance(header.release(), nullptr));
        secure->s_recv(memory.filter.get());
        std::unique_ptr<filter::KivpMessageIOFilter> stage = kiv_fuzz::createFixedDecryptor(cipher);
        stage->getDecryptionFilter()->setEncrypted(secure.get());
        std::unique_ptr<KivpMessage> inner(KivpSessionFilterUtil::rebuild(
            stage.get(), true, CLAZZ, "Unexpected end of stream in decrypting message.",
            "Unknown type of message is found in decryption."));
        if (inner->isCompressed()) {
            inflateAndRebuild(static_cast<KivpCompressedMessage*>(inner.get()));
        }
    } catch (const luzo::_rt::LuzoException&) {
    }
#else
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
    try {
        inflateAndRebuild(compressed.get());
    } catch (const luzo::_rt::LuzoException&) {
    }
#endif
    return 0;
}
