#include "fuzz/kiv_fuzz_messages.h"

#include <zlib.h>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_compression_filter.h"
#include "protocol/messages/filter/kivp_message_decompression_filter.h"
#include "protocol/messages/filter/kivp_message_decryption_filter.h"
#include "protocol/messages/filter/kivp_message_encryption_filter.h"
#include "protocol/messages/kivp_compressed_message.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_file_sync_messages.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_multiple_file_request_message.h"
#include "protocol/messages/kivp_multiple_file_response_message.h"
#include "protocol/messages/kivp_multiple_file_sync_request_message.h"
#include "protocol/messages/kivp_nop_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_secure_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/messages/kivp_single_file_request_message.h"
#include "protocol/messages/kivp_single_file_sync_response_message.h"
#include "protocol/messages/kivp_text_block_messages.h"
#include "protocol/messages/kivp_welcome_message.h"
#include "testing/kivp_memory_filter.h"

namespace kiv_fuzz {

using namespace ::_kiv::proto::msg;
using ::_kiv::proto::msg::filter::KivpMessageDecompressionFilter;
using ::_kiv::proto::msg::filter::KivpMessageDecryptionFilter;
using ::_kiv::proto::msg::filter::KivpMessageIOFilter;

namespace {

// A compressed message inside a secure one is the deepest nesting a sender makes.
constexpr int MAX_DEPTH = 2;

// A header the message refuses stays the caller's; one it takes is the message's.
template <class Message>
std::unique_ptr<KivpMessage> receiveAs(KivpMessageIOFilter* filter, std::unique_ptr<KivpMessageHeader>& header) {
    std::unique_ptr<Message> message(Message::createInstance(header.get()));
    header.release();
    message->s_recv(filter);
    return message;
}

}  // namespace

Bytes fixedDataKey() {
    Bytes key(256);
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>(i * 13 + 5);
    }
    return key;
}

Bytes fixedAAData() { return {0x13, 0x20, 0, 1, 2, 3, 4, 5}; }

std::unique_ptr<KivpMessageIOFilter> createFixedDecryptor(uint8_t cipherId) {
    const Bytes key = fixedDataKey();
    const Bytes aa = fixedAAData();
    return std::unique_ptr<KivpMessageIOFilter>(KivpMessageIOFilter::createDecryptionIOFilter(
        cipherId, key.data(), key.size(), DIGEST_SHA256, false, aa.data(), aa.size()));
}

namespace {

// The header of a piece, its length fixed to the piece's size; null when there is none.
std::unique_ptr<KivpMessageHeader> pieceHeader(const uint8_t* clear, size_t size) {
    if (size > 0xFFFF) {
        return nullptr;
    }
    kiv_testing::KivpMemoryFilter memory;
    memory.feed(Bytes(clear, clear + size));
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    bool endOfStream = false;
    try {
        header->s_recv(memory.filter.get(), &endOfStream);
    } catch (const ::luzo::_rt::LuzoException&) {
        return nullptr;
    }
    if (endOfStream || header->isSecure() || header->isCompressed()) {
        return nullptr;
    }
    header->getMessageHeader()->_set_length(static_cast<uint16_t>(size));
    // A jumbo frame's high part would make the stage size its room by it, not by the piece.
    if (header->getLength() != size) {
        return nullptr;
    }
    return header;
}

// Writes the piece to a stage as one message would be written, with a stand-in as its message.
void writePiece(filter::KivpMessageIOStage* stage, KivpMessageHeader* header, const uint8_t* clear, size_t size) {
    std::unique_ptr<KivpNopMessage> standIn(KivpNopMessage::createInstance(false));
    stage->msg_header_start(header);
    stage->msg_payload_start(standIn.get());
    stage->s_send(clear, size, 0);
    stage->msg_payload_end();
}

}  // namespace

Sealer::Sealer(uint8_t cipherId, const Bytes& aaData) {
    const Bytes key = fixedDataKey();
    encryptor_.reset(KivpMessageIOFilter::createEncryptionIOFilter(cipherId, key.data(), key.size(), DIGEST_SHA256,
                                                                   false, aaData.data(), aaData.size()));
}

Sealer::~Sealer() = default;

Bytes Sealer::seal(const uint8_t* clear, size_t size) {
    std::unique_ptr<KivpMessageHeader> header = pieceHeader(clear, size);
    if (!header) {
        // A compressed piece is sealed as it is: its header names it.
        kiv_testing::KivpMemoryFilter memory;
        memory.feed(Bytes(clear, clear + size));
        std::unique_ptr<KivpMessageHeader> any(KivpMessageHeader::createInstance(false));
        bool endOfStream = false;
        try {
            any->s_recv(memory.filter.get(), &endOfStream);
        } catch (const ::luzo::_rt::LuzoException&) {
            return {};
        }
        if (endOfStream || !any->isCompressed() || size > 0xFFFF) {
            return {};
        }
        any->getMessageHeader()->_set_length(static_cast<uint16_t>(size));
        if (any->getLength() != size) {
            return {};
        }
        header = std::move(any);
    }
    auto* stage = encryptor_->getEncryptionFilter();
    try {
        writePiece(stage, header.get(), clear, size);
    } catch (const ::luzo::_rt::LuzoException&) {
        return {};
    }
    std::unique_ptr<KivpSecureMessage> secure(stage->takeEncrypted());
    if (!secure) {
        return {};
    }
    Bytes wire = wireOf(*secure);
    secure->takeSource();
    return wire;
}

Bytes Sealer::compress(const uint8_t* clear, size_t size) {
    std::unique_ptr<KivpMessageHeader> header = pieceHeader(clear, size);
    if (!header) {
        return {};
    }
    std::unique_ptr<KivpMessageIOFilter> compressor(KivpMessageIOFilter::createCompressionIOFilter(0x0001));
    auto* stage = compressor->getCompressionFilter();
    try {
        writePiece(stage, header.get(), clear, size);
    } catch (const ::luzo::_rt::LuzoException&) {
        return {};
    }
    std::unique_ptr<KivpCompressedMessage> compressed(stage->takeCompressed());
    if (!compressed) {
        return {};
    }
    Bytes wire = wireOf(*compressed);
    compressed->takeSource();
    return wire;
}

Bytes sealed(uint8_t cipherId, const uint8_t* clear, size_t size) { return Sealer(cipherId).seal(clear, size); }

uint8_t feedSelected(kiv_testing::KivpMemoryFilter& memory, const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const uint8_t cipher = (data[0] & 1) != 0 ? CIPHER_AES256_GCM : CIPHER_AES256_CBC_HMAC;
    if ((data[0] & 2) == 0) {
        memory.feed(Bytes(data + 1, data + size));
        return cipher;
    }
    const Bytes secure = sealed(cipher, data + 1, size - 1);
    if (secure.empty()) {
        return 0;
    }
    memory.feed(secure);
    return cipher;
}

std::unique_ptr<KivpMessage> Receiver::receiveMessage(KivpMessageIOFilter* filter, KivpMessageHeader* taken,
                                                      int depth) {
    std::unique_ptr<KivpMessageHeader> header(taken);
    KivpMessageHeader* h = header.get();
    if (h->isCompressed() || h->isSecure()) {
        if (depth >= MAX_DEPTH) {
            return nullptr;
        }
        const bool compressed = h->isCompressed();
        std::unique_ptr<KivpMessage> outer;
        KivpMessageIOFilter* stage = nullptr;
        if (compressed) {
            std::unique_ptr<KivpCompressedMessage> message(
                KivpCompressedMessage::createInstance(header.get(), nullptr));
            header.release();
            message->s_recv(filter);
            if (!openStages_) {
                return message;
            }
            if (!decompressor_) {
                decompressor_.reset(KivpMessageIOFilter::createDecompressionIOFilter());
            }
            decompressor_->getDecompressionFilter()->setCompressed(message.get());
            stage = decompressor_.get();
            outer = std::move(message);
        } else {
            std::unique_ptr<KivpSecureMessage> message(KivpSecureMessage::createInstance(header.get(), nullptr));
            header.release();
            message->s_recv(filter);
            if (!openStages_) {
                return message;
            }
            if (!decryptor_) {
                decryptor_ = createFixedDecryptor(CIPHER_AES256_CBC_HMAC);
            }
            decryptor_->getDecryptionFilter()->setEncrypted(message.get());
            stage = decryptor_.get();
            outer = std::move(message);
        }
        std::unique_ptr<KivpMessageHeader> inner(KivpMessageHeader::createInstance(false));
        bool endOfStream = false;
        inner->s_recv(stage, &endOfStream);
        if (endOfStream) {
            return outer;
        }
        receiveMessage(stage, inner.release(), depth + 1);
        return outer;
    }
    if (h->isNop()) return receiveAs<KivpNopMessage>(filter, header);
    if (h->isSignal()) return receiveAs<KivpSignalMessage>(filter, header);
    if (h->isWelcome()) return receiveAs<KivpWelcomeMessage>(filter, header);
    if (h->isHello()) return receiveAs<KivpHelloMessage>(filter, header);
    if (h->isRequest()) return receiveAs<KivpRequestMessage>(filter, header);
    if (h->isResponse()) return receiveAs<KivpResponseMessage>(filter, header);
    if (h->isSingleFileRequest()) return receiveAs<KivpSingleFileRequestMessage>(filter, header);
    if (h->isMultipleFileRequest()) return receiveAs<KivpMultipleFileRequestMessage>(filter, header);
    if (h->isSingleFileSyncRequest()) return receiveAs<KivpSingleFileSyncRequestMessage>(filter, header);
    if (h->isMultipleFileSyncRequest()) return receiveAs<KivpMultipleFileSyncRequestMessage>(filter, header);
    if (h->isSingleDataChunk()) return receiveAs<KivpSingleDataChunkMessage>(filter, header);
    if (h->isMultipleDataChunk()) return receiveAs<KivpMultipleDataChunkMessage>(filter, header);
    if (h->isSingleFileResponse()) return receiveAs<KivpSingleFileResponseMessage>(filter, header);
    if (h->isMultipleFileResponse()) return receiveAs<KivpMultipleFileResponseMessage>(filter, header);
    if (h->isSingleFileSyncResponse()) return receiveAs<KivpSingleFileSyncResponseMessage>(filter, header);
    if (h->isMultipleFileSyncResponse()) return receiveAs<KivpMultipleFileSyncResponseMessage>(filter, header);
    if (h->isSingleTextBlock()) return receiveAs<KivpSingleTextBlockMessage>(filter, header);
    if (h->isMultipleTextBlock()) return receiveAs<KivpMultipleTextBlockMessage>(filter, header);
    // A kind no class reads: a session refuses it by its header alone.
    return nullptr;
}

bool Receiver::receiveOne() {
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    bool endOfStream = false;
    header->s_recv(transport_, &endOfStream);
    if (endOfStream) {
        return false;
    }
    receiveMessage(transport_, header.release(), 0);
    return true;
}

size_t receiveStream(const uint8_t* data, size_t size, size_t limit) {
    kiv_testing::KivpMemoryFilter memory;
    memory.feed(Bytes(data, data + size));
    Receiver receiver(memory.filter.get());
    size_t count = 0;
    while (count < limit && receiver.receiveOne()) {
        ++count;
    }
    return count;
}

Bytes deflateSelected(const uint8_t* data, size_t size) {
    if (size == 0) {
        return {};
    }
    const uint8_t selector = data[0];
    if ((selector & 1) == 0) {
        return Bytes(data + 1, data + size);
    }
    static constexpr int LEVELS[] = {0, 1, 6, 9};
    uLongf length = compressBound(static_cast<uLong>(size - 1));
    Bytes stream(length);
    if (compress2(stream.data(), &length, data + 1, static_cast<uLong>(size - 1), LEVELS[(selector >> 1) & 3]) !=
        Z_OK) {
        __builtin_trap();
    }
    stream.resize(length);
    if ((selector & 8) != 0) {
        stream.resize(stream.size() > 4 ? stream.size() - 4 : 0);
    }
    return stream;
}

}  // namespace kiv_fuzz
