#pragma once

// Receiving Kivp messages from peer bytes, as the receiving side of a session does, for the
// message and stage fuzz targets and for the seed generator that makes their corpora.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_message.h"
#include "protocol/messages/kivp_message_header.h"
#include "testing/kivp_memory_filter.h"

namespace kiv_fuzz {

using Bytes = std::vector<uint8_t>;

// The fixed data key and cipher settings of the decryption target and its seeds.
inline constexpr uint8_t CIPHER_AES256_CBC_HMAC = 8;
inline constexpr uint8_t CIPHER_AES256_GCM = 51;
inline constexpr uint8_t DIGEST_SHA256 = 7;
Bytes fixedDataKey();
Bytes fixedAAData();

// The decryption stage of one received direction, with the fixed key.
std::unique_ptr<::_kiv::proto::msg::filter::KivpMessageIOFilter> createFixedDecryptor(uint8_t cipherId);

// Seals clear bytes as a sender's stages would: each piece taken as one message written to the
// stage (its header names the type and, fixed to the piece's size, the length), compressed first
// when told, then encrypted and authenticated with the fixed key under the next sequence. The
// bytes go in as they are, so that a target fed the result reaches its reading of whatever lies
// behind the MAC. Empty when the piece does not begin with a message header.
class Sealer {
public:
    explicit Sealer(uint8_t cipherId, const Bytes& aaData = fixedAAData());
    ~Sealer();
    Sealer(const Sealer&) = delete;
    Sealer& operator=(const Sealer&) = delete;

    // The secure message as sent.
    Bytes seal(const uint8_t* clear, size_t size);
    // The compressed message as sent (the same level as the fuzzed stages' seeds).
    static Bytes compress(const uint8_t* clear, size_t size);

private:
    std::unique_ptr<::_kiv::proto::msg::filter::KivpMessageIOFilter> encryptor_;
};

// One piece sealed with a fresh stage, sequence 0.
Bytes sealed(uint8_t cipherId, const uint8_t* clear, size_t size);

// The decryption targets' input: its first byte picks the cipher (bit 0: AES256/GCM, else
// AES256/CBC/HMAC) and whether the rest is a clear message sealed here with the fixed key (bit 1)
// or the stream as sent, which memory is fed. The cipher picked; 0 when there is nothing to feed.
uint8_t feedSelected(kiv_testing::KivpMemoryFilter& memory, const uint8_t* data, size_t size);

// What a receiver does with the stream of one direction: the message stages it needs are made
// on first use and kept, as a session keeps them.
class Receiver {
public:
    // Without openStages a compressed or secure message is received but not opened (the
    // stage targets open them).
    explicit Receiver(::_kiv::proto::msg::filter::KivpMessageIOFilter* transport, bool openStages = true)
        : transport_(transport), openStages_(openStages) {}

    // Reads one header, then the message of its kind around it (through the stages for a
    // compressed or secure one). False at the end of the stream; the project's refusals pass
    // through as their exceptions.
    bool receiveOne();

    // Reads the message of the header's kind (the header taken over) from the filter;
    // compressed and secure ones are opened and their inner message read too.
    std::unique_ptr<::_kiv::proto::msg::KivpMessage> receiveMessage(
        ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter, ::_kiv::proto::msg::KivpMessageHeader* header,
        int depth);

private:
    ::_kiv::proto::msg::filter::KivpMessageIOFilter* transport_;
    bool openStages_;
    std::unique_ptr<::_kiv::proto::msg::filter::KivpMessageIOFilter> decompressor_;
    std::unique_ptr<::_kiv::proto::msg::filter::KivpMessageIOFilter> decryptor_;
};

// The deflate stream a decompression target feeds its stage. The first byte selects: even, the
// rest is the stream as received; odd, the rest is the clear message stream, deflated here (bits
// 1-2 the level: 0, 1, 6 or 9) so that mutations reach the message readers behind the stage,
// with bit 3 its last four bytes (the checksum) cut off. Empty without a first byte.
Bytes deflateSelected(const uint8_t* data, size_t size);

// A message's bytes as its sender writes them (its lengths fixed first).
template <class Message>
Bytes wireOf(Message& message) {
    message._fix2send();
    kiv_testing::KivpMemoryFilter out;
    message.s_send(out.filter.get());
    return out.stage->sent;
}

// The message of the kind as received from the bytes; null when they hold another kind. The
// project's refusals pass through as their exceptions.
template <class Message>
std::unique_ptr<Message> received(const uint8_t* data, size_t size,
                                  bool (::_kiv::proto::msg::KivpMessageHeader::*is)() const) {
    kiv_testing::KivpMemoryFilter memory;
    memory.feed(Bytes(data, data + size));
    std::unique_ptr<::_kiv::proto::msg::KivpMessageHeader> header(
        ::_kiv::proto::msg::KivpMessageHeader::createInstance(false));
    bool endOfStream = false;
    header->s_recv(memory.filter.get(), &endOfStream);
    if (endOfStream || !((*header).*is)()) {
        return nullptr;
    }
    std::unique_ptr<Message> message(Message::createInstance(header.get()));
    header.release();
    message->s_recv(memory.filter.get());
    return message;
}

// Serves the bytes as a transport would and receives messages until the stream ends, a
// message is refused, or `limit` messages were read. The number of messages read.
size_t receiveStream(const uint8_t* data, size_t size, size_t limit);

}  // namespace kiv_fuzz
