// Plaintext blocks on the receiving side: a decryption stage's verified plaintext is taken over by
// the message read from it, nothing of a message that fails its check is handed over and its block
// is wiped, and blocks that held plaintext go back to the pool wiped and serve again.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_buffer_pool.h"
#include "protocol/messages/filter/kivp_message_compression_filter.h"
#include "protocol/messages/filter/kivp_message_decompression_filter.h"
#include "protocol/messages/filter/kivp_message_decryption_filter.h"
#include "protocol/messages/filter/kivp_message_encryption_filter.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_compressed_message.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/kivp_secure_message.h"
#include "protocol/messages/struct/body/kivp_struct_block_cipher_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_compressor_extension_body.h"
#include "protocol/session/filter/kivp_session_filter_util.h"
#include "testing/kivp_memory_filter.h"

namespace {

using namespace _kiv::proto::msg;
using namespace _kiv::proto::msg::filter;
using _kiv::proto::filter::KivpSessionFilterUtil;
using Bytes = std::vector<uint8_t>;
namespace lr = luzo::_rt;

constexpr uint8_t AES256_CBC_HMAC = 8;
constexpr uint8_t AES256_CTR_HMAC = 39;
constexpr uint8_t AES128_GCM = 49;
constexpr uint8_t AES256_GCM = 51;
constexpr uint8_t SHA256 = 7;

// Repeats every 256 bytes, so it compresses well, and equal arguments give equal bytes. With seed
// 3 the first two values are 3 and 35 (31 + 3 = 34, then the low bit is set). Length 0 gives an
// empty vector, which chunkOf takes as no digest.
Bytes pattern(size_t length, uint8_t seed) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>((i * 31 + seed) | 1);  // never 0, so a wiped byte shows
    }
    return bytes;
}

bool allZero(const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

// A xorshift generator with a fixed start, so every run sees the same bytes. Seven bits of each
// byte still vary, so compression gains little and a compressed message stays large. The start
// must not be 0, since the shifts would then yield 0 for ever.
Bytes noise(size_t length) {
    Bytes bytes(length);
    uint32_t x = 0x12345678U;
    for (uint8_t& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x | 1);
    }
    return bytes;
}

// Finds the block among those the shared pool keeps, tells whether it came back wiped, and leaves
// it the only block kept (the others go back to the heap).
bool keptAndWiped(const uint8_t* block, size_t capacity) {
    auto& pool = KivpMessageBufferPool::shared();
    bool found = false;
    bool wiped = false;
    size_t kept = 0;
    // A block acquired here has left the pool, so the loop moves on to the next one and ends when
    // the pool has none left to give for this capacity.
    while (void* each = pool.acquireKept(capacity, &kept)) {
        if (each == block) {
            found = true;
            // The caller's pointer is read only now that the pool has handed out the same address,
            // so the memory is held here while it is checked. The whole kept capacity is checked,
            // not just the part that held a message.
            wiped = allZero(block, kept);
            // The pool is emptied before the block goes back; the other way round the clearing
            // would take this block too.
            pool._clear();
            pool.release(each, kept, false);
            break;
        }
        std::free(each);
    }
    // False covers two cases: the block never came back to the pool, or it came back with a byte
    // that is not 0.
    return found && wiped;
}

// The copy is made with malloc because it is handed to a chunk, and the code here keeps no pointer
// with which to free it.
void* heapCopy(const Bytes& bytes) {
    void* copy = std::malloc(bytes.size());
    std::memcpy(copy, bytes.data(), bytes.size());
    return copy;
}

// Both ends of one secured connection: the two filters are built from the same cipher, key and
// additional data, so what one encrypts the other can check and decrypt. They outlive a single
// message, which lets a test send a second one through the state the first left behind.
struct Channel {
    explicit Channel(uint8_t cipher) {
        const Bytes key = pattern(64, 9);
        const Bytes aad = pattern(8, 4);
        encryptor.reset(KivpMessageIOFilter::createEncryptionIOFilter(cipher, key.data(), key.size(), SHA256, false,
                                                                      aad.data(), aad.size()));
        decryptor.reset(KivpMessageIOFilter::createDecryptionIOFilter(cipher, key.data(), key.size(), SHA256, false,
                                                                      aad.data(), aad.size()));
    }
    KivpMessageDecryptionFilter* decryption() const { return decryptor->getDecryptionFilter(); }

    // The written message as the secure message a peer receives.
    std::unique_ptr<KivpSecureMessage> across(KivpMessage* message, size_t flipAt = SIZE_MAX) {
        KivpSessionFilterUtil::writeInto(message, encryptor.get());
        std::unique_ptr<KivpSecureMessage> secure(encryptor->getEncryptionFilter()->takeEncrypted());
        EXPECT_NE(secure, nullptr);
        // The message written in still belongs to the caller, so the source is taken out of the
        // secure message and not deleted here.
        secure->takeSource();
        secure->_fix2send();
        kiv_testing::KivpMemoryFilter out;
        secure->s_send(out.filter.get());
        Bytes wire = out.stage->sent;
        // flipAt counts back from the end of the wire bytes: 1 changes the last byte, 1000 the
        // byte at size - 1000. It must lie between 1 and the wire size; the default SIZE_MAX
        // changes nothing.
        if (flipAt != SIZE_MAX) {
            wire[wire.size() - flipAt] ^= 0x04;
        }
        kiv_testing::KivpMemoryFilter in;
        in.feed(wire);
        bool end = false;
        // The header is read first and then passed on with release(), so the received message owns
        // it before it reads its own payload from the same filter.
        std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
        header->s_recv(in.filter.get(), &end);
        std::unique_ptr<KivpSecureMessage> received(KivpSecureMessage::createInstance(header.release(), nullptr));
        received->s_recv(in.filter.get());
        return received;
    }

    std::unique_ptr<KivpMessageIOFilter> encryptor;
    std::unique_ptr<KivpMessageIOFilter> decryptor;
};

// The caller owns the chunk returned. An empty digest leaves the digest unset, and _fix2send comes
// last, when data and digest are both in place.
KivpSingleDataChunkMessage* chunkOf(const Bytes& data, const Bytes& digest) {
    KivpSingleDataChunkMessage* chunk = KivpSingleDataChunkMessage::createInstance(5);
    chunk->setData(4096, data.size(), heapCopy(data), 0, false, 0);
    if (!digest.empty()) {
        chunk->setDigest(KivpDataChunkMessage::DIGEST_ALG_MD5_, static_cast<uint16_t>(digest.size()),
                         heapCopy(digest));
    }
    chunk->_fix2send();
    return chunk;
}

// Reads the chunk back from the decrypted message into inner; it must hold data.
void readChunk(Channel& channel, const Bytes& data, std::unique_ptr<KivpMessage>& inner) {
    // The message goes into the caller's pointer before anything is asserted, so it outlives this
    // function and the caller can go on to inspect its block. A failed ASSERT leaves only this
    // function, so a caller that uses inner afterwards has to check for the failure itself.
    inner.reset(KivpSessionFilterUtil::rebuild(channel.decryptor.get(), false, "test", "end", "unknown"));
    auto* chunk = dynamic_cast<KivpSingleDataChunkMessage*>(inner.get());
    ASSERT_NE(chunk, nullptr);
    ASSERT_EQ(chunk->getDataLength(), data.size());
    EXPECT_EQ(std::memcmp(chunk->getDataPtr(), data.data(), data.size()), 0);
}

// Decrypts a received message, whose plaintext must land in the block its section arrived in.
void readWhereItArrived(Channel& channel, KivpSecureMessage* secure, const Bytes& data) {
    // The address has to be noted before setEncrypted, which clears the message's pointer to its
    // section.
    const void* section = secure->getEncryptedPtr();
    channel.decryption()->setEncrypted(secure);
    EXPECT_EQ(channel.decryption()->_get_plain_block(), section);
    std::unique_ptr<KivpMessage> inner;
    readChunk(channel, data, inner);
}

// A large section is decrypted where it arrived, so the chunk read from the stage holds its
// digest and data in the very block the section was received into; the stage lets go of it and
// the chunk hands it back to the pool wiped.
TEST(KivpPlaintextBlockTest, ADataChunkTakesOverTheVerifiedPlaintextBlock) {
    // One run of the test: the cipher, the size of the chunk's data, and the size of its digest,
    // where 0 means none. The 200 * 1000 + 3 case gives 200003 data bytes, 3 more than a multiple
    // of 16, so lengths that are not whole cipher blocks are covered too.
    struct Case {
        const char* name;
        uint8_t cipher;
        size_t length;
        size_t digestLength;
    };
    const Case cases[] = {
        {"gcm, 256 KiB, no digest", AES256_GCM, 256 * 1024, 0},
        {"gcm, 200 KiB and a digest", AES256_GCM, 200 * 1000 + 3, 16},
        {"gcm-128, 1 MiB", AES128_GCM, 1024 * 1024, 0},
        {"cbc with hmac, 100 KiB", AES256_CBC_HMAC, 100 * 1024, 16},
        {"ctr with hmac, 64 KiB and a digest", AES256_CTR_HMAC, 64 * 1024, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Blocks kept from an earlier case are dropped, so they can neither serve this one nor
        // turn up in its search of the pool.
        KivpMessageBufferPool::shared()._clear();
        Channel channel(c.cipher);
        const Bytes data = pattern(c.length, 3);
        const Bytes digest = pattern(c.digestLength, 7);
        std::unique_ptr<KivpSingleDataChunkMessage> sent(chunkOf(data, digest));
        std::unique_ptr<KivpSecureMessage> secure(channel.across(sent.get()));
        // Pointer and length are noted while the message still has both; after setEncrypted only
        // the length remains.
        const auto* section = static_cast<const uint8_t*>(secure->getEncryptedPtr());
        const uint64_t sectionLength = secure->getEncryptedLength();

        channel.decryption()->setEncrypted(secure.get());
        // Block and capacity have to be read before the chunk is, because reading the chunk makes
        // the stage give the block up and its pointer turns null.
        const uint8_t* block = channel.decryption()->_get_plain_block();
        const size_t capacity = channel.decryption()->_get_plain_capacity();
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block, section) << "no second block of the message's size";
        EXPECT_EQ(secure->getEncryptedPtr(), nullptr) << "the message no longer points into the block";
        EXPECT_EQ(secure->getEncryptedLength(), sectionLength);
        std::unique_ptr<KivpMessage> inner;
        readChunk(channel, data, inner);
        // The assertions inside readChunk end only that function. Without this check a failed read
        // would go on to the cast below with a null or wrong message.
        ASSERT_FALSE(testing::Test::HasFatalFailure());
        auto* chunk = static_cast<KivpSingleDataChunkMessage*>(inner.get());
        ASSERT_EQ(chunk->getDigestLength(), digest.size());
        if (!digest.empty()) {
            EXPECT_EQ(std::memcmp(chunk->getDigestPtr(), digest.data(), digest.size()), 0);
            // Digest and data lie next to each other in the block: with a 16-byte digest, the data
            // starts 16 bytes after the digest does.
            EXPECT_EQ(chunk->getDigestPtr() + digest.size(), chunk->getDataPtr());
        }
        EXPECT_GT(chunk->getDataPtr(), block) << "the bytes sit in the stage's block, past the headers";
        EXPECT_LE(chunk->getDataPtr() + data.size(), block + capacity);
        // The chunk must know the capacity of the whole block, not the length of its data, since
        // that is what the pool is given on release.
        EXPECT_EQ(chunk->getBufferCapacity(), capacity);
        EXPECT_EQ(channel.decryption()->_get_plain_block(), nullptr) << "the stage no longer holds it";
        EXPECT_EQ(channel.decryption()->_get_remaining(), 0u);

        // Destroying the chunk is what returns the block, so the pool can be searched only after
        // this. From here on block serves as an address to look for.
        inner.reset();
        EXPECT_TRUE(keptAndWiped(block, capacity)) << "the chunk hands its block back to the pool, wiped";
        // The wiped block is now the only one the pool keeps, and the channel has one message
        // behind it. A second message must still decrypt in its own section and give back the same
        // data.
        std::unique_ptr<KivpSingleDataChunkMessage> next(chunkOf(data, digest));
        std::unique_ptr<KivpSecureMessage> nextSecure(channel.across(next.get()));
        readWhereItArrived(channel, nextSecure.get(), data);
    }
    KivpMessageBufferPool::shared()._clear();
}

// Every cipher a session may agree on decrypts a large section where it arrived and gives back
// exactly what was sent, at the first message and the next.
TEST(KivpPlaintextBlockTest, EveryCipherDecryptsALargeSectionWhereItArrived) {
    using Body = _struct::body::KivpStructBlockCipherExtensionBody;
    // 102403 bytes, 3 past a multiple of 16, so a cipher that works in whole blocks has a partial
    // one to deal with.
    const Bytes data = noise(100 * 1024 + 3);
    for (const uint8_t cipher : Body::SUPPORTED_) {
        if (!Body::isCryptographicTransformation(cipher)) {
            continue;  // no cipher at all
        }
        SCOPED_TRACE(static_cast<int>(cipher));
        Channel channel(cipher);
        // The channel is made outside this loop, so the second round runs on the filter state left
        // by the first.
        for (int round = 0; round < 2; ++round) {
            std::unique_ptr<KivpSingleDataChunkMessage> sent(chunkOf(data, pattern(16, 2)));
            std::unique_ptr<KivpSecureMessage> secure(channel.across(sent.get()));
            readWhereItArrived(channel, secure.get(), data);
        }
    }
    KivpMessageBufferPool::shared()._clear();
}

// A compressed message inside a secure one takes over the plaintext block the same way.
TEST(KivpPlaintextBlockTest, ACompressedMessageTakesOverTheVerifiedPlaintextBlock) {
    KivpMessageBufferPool::shared()._clear();
    Channel channel(AES256_GCM);
    std::unique_ptr<KivpMessageIOFilter> compressor(KivpMessageIOFilter::createCompressionIOFilter(
        _struct::body::KivpStructCompressorExtensionBody::FLAG_LEVEL_1_));
    // Noise rather than pattern, because the compressed message must stay large for its section to
    // be decrypted in place; 300 KiB of a repeating pattern would shrink to very little.
    const Bytes data = noise(300 * 1024);
    std::unique_ptr<KivpSingleDataChunkMessage> sent(chunkOf(data, {}));
    // The chunk is wrapped twice: compressed here, then encrypted by across. The receiving half
    // undoes this in reverse, first the decryption stage, then the decompressor.
    KivpSessionFilterUtil::writeInto(sent.get(), compressor.get());
    std::unique_ptr<KivpCompressedMessage> compressed(compressor->getCompressionFilter()->takeCompressed());
    ASSERT_NE(compressed, nullptr);
    compressed->takeSource();
    // The compressed message is sent as a message of its own through the channel, so it is fixed
    // for sending just as a chunk is.
    compressed->_fix2send();
    std::unique_ptr<KivpSecureMessage> secure(channel.across(compressed.get()));

    channel.decryption()->setEncrypted(secure.get());
    // As with a plain chunk, these must be read before rebuild, which leaves the stage without a
    // block.
    const uint8_t* block = channel.decryption()->_get_plain_block();
    const size_t capacity = channel.decryption()->_get_plain_capacity();
    std::unique_ptr<KivpMessage> inner(
        KivpSessionFilterUtil::rebuild(channel.decryptor.get(), true, "test", "end", "unknown"));
    auto* received = dynamic_cast<KivpCompressedMessage*>(inner.get());
    ASSERT_NE(received, nullptr);
    const auto* at = static_cast<const uint8_t*>(received->getCompressedPtr());
    EXPECT_GT(at, block);
    EXPECT_LE(at + received->getCompressedLength(), block + capacity);
    EXPECT_EQ(channel.decryption()->_get_plain_block(), nullptr);

    std::unique_ptr<KivpMessageIOFilter> decompressor(KivpMessageIOFilter::createDecompressionIOFilter());
    // The decompressor reads from a message that inner still owns, and whose bytes lie in the
    // plaintext block. That is why inner is reset only after the chunk has been rebuilt and
    // compared.
    decompressor->getDecompressionFilter()->setCompressed(received);
    std::unique_ptr<KivpMessage> chunk(KivpSessionFilterUtil::rebuild(decompressor.get(), false, "test", "end", "u"));
    auto* back = dynamic_cast<KivpSingleDataChunkMessage*>(chunk.get());
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->getDataLength(), data.size());
    EXPECT_EQ(std::memcmp(back->getDataPtr(), data.data(), data.size()), 0);
    inner.reset();
    EXPECT_TRUE(keptAndWiped(block, capacity));
    // Chunk and decompressor are destroyed before the last clearing, so that blocks they give back
    // do not stay in the pool for the next test.
    chunk.reset();
    decompressor.reset();
    KivpMessageBufferPool::shared()._clear();
}

// A message whose tag or MAC fails hands nothing over, and every byte the cipher wrote into the
// stage's block is wiped; the stage then takes the genuine message as before.
TEST(KivpPlaintextBlockTest, AFailedCheckHandsNothingOverAndWipesTheBlock) {
    // One cipher that checks a tag of its own and one that relies on a separate HMAC, since both
    // ways of failing must leave the same state behind.
    for (const uint8_t cipher : {AES256_GCM, AES256_CBC_HMAC}) {
        SCOPED_TRACE(static_cast<int>(cipher));
        Channel channel(cipher);
        const Bytes data = pattern(128 * 1024, 5);
        std::unique_ptr<KivpSingleDataChunkMessage> sent(chunkOf(data, {}));
        // A bit well inside the ciphertext: the first 64 KiB decrypt before anything is checked.
        std::unique_ptr<KivpSecureMessage> forged(channel.across(sent.get(), 1000));
        // The changed byte is 1000 from the end of the wire, so it lies beyond the first 65536 of
        // the 131072 data bytes. By the time the check fails, plaintext has already been written
        // to the block, and there is something to wipe.
        EXPECT_THROW(channel.decryption()->setEncrypted(forged.get()), lr::LuzoException);

        // The stage keeps its block after the failure, so the memory can still be examined here.
        const uint8_t* block = channel.decryption()->_get_plain_block();
        ASSERT_NE(block, nullptr);
        // The section's last 16 bytes are left out of the comparison: for a section of 131200
        // bytes, the first 131184 must be 0. The chunk's data has no zero byte, so a stretch left
        // unwiped would show.
        const size_t written = static_cast<size_t>(forged->getEncryptedLength()) - 16;
        ASSERT_LE(written, channel.decryption()->_get_plain_capacity());
        EXPECT_TRUE(allZero(block, written)) << "nothing of the unverified plaintext stays";
        EXPECT_EQ(channel.decryption()->_get_remaining(), 0u);
        size_t capacity = 0;
        size_t offset = 0;
        // Both ways to the plaintext are tried: taking the block gives null, and an ordinary read
        // throws. The read must not return 0, which a reader could mistake for the end of the
        // stream.
        EXPECT_EQ(channel.decryptor->_take_block(data.size(), &capacity, &offset), nullptr);
        uint8_t head[4];
        EXPECT_THROW(channel.decryptor->s_recv(head, sizeof(head), 0, true), lr::LuzoIllegalStateException);
        // The forged message does not use up a sequence number, so the stage still expects the
        // first one.
        EXPECT_EQ(channel.decryption()->_get_expected_sequence(), 0u);
    }
}

// The decompression stage's output pieces have held uncompressed bytes: those a smaller limit no
// longer admits, and all of them when the stage ends, go back to the pool wiped.
TEST(KivpPlaintextBlockTest, DecompressionPiecesGoBackWiped) {
    KivpMessageBufferPool::shared()._clear();
    std::unique_ptr<KivpMessageIOFilter> compressor(KivpMessageIOFilter::createCompressionIOFilter(
        _struct::body::KivpStructCompressorExtensionBody::FLAG_LEVEL_1_));
    std::unique_ptr<KivpMessageIOFilter> decompressor(KivpMessageIOFilter::createDecompressionIOFilter());
    // Passes the compressed message straight to the decompressor, without a wire between them.
    // Both filters are shared by all calls, so pieces the decompressor holds after one message are
    // still there for the next. The compressed message lives until the end of the call, as the
    // decompressor reads from it during rebuild.
    auto roundTrip = [&](size_t length) {
        const Bytes data = pattern(length, 13);
        std::unique_ptr<KivpSingleDataChunkMessage> sent(chunkOf(data, {}));
        KivpSessionFilterUtil::writeInto(sent.get(), compressor.get());
        std::unique_ptr<KivpCompressedMessage> compressed(compressor->getCompressionFilter()->takeCompressed());
        compressed->takeSource();
        decompressor->getDecompressionFilter()->setCompressed(compressed.get());
        std::unique_ptr<KivpMessage> back(KivpSessionFilterUtil::rebuild(decompressor.get(), false, "t", "e", "u"));
        auto* chunk = dynamic_cast<KivpSingleDataChunkMessage*>(back.get());
        ASSERT_NE(chunk, nullptr);
        ASSERT_EQ(chunk->getDataLength(), data.size());
        EXPECT_EQ(std::memcmp(chunk->getDataPtr(), data.data(), data.size()), 0);
    };
    // Counts and checks the pieces the pool keeps, then empties it, so the next count starts from
    // nothing.
    auto keptPiecesAreWiped = [](size_t expected) {
        auto& pool = KivpMessageBufferPool::shared();
        std::vector<std::pair<void*, size_t>> taken;
        size_t capacity = 0;
        // The pieces are all taken out before one is put back; releasing inside the loop would let
        // the same piece be acquired and counted again.
        while (void* piece = pool.acquireKept(KivpMessageDecompressionFilter::OUTPUT_PIECE_SIZE_, &capacity)) {
            EXPECT_TRUE(allZero(static_cast<uint8_t*>(piece), capacity));
            taken.emplace_back(piece, capacity);
        }
        EXPECT_EQ(taken.size(), expected);
        for (const auto& [piece, length] : taken) {
            pool.release(piece, length);
        }
        pool._clear();
    };

    roundTrip(300 * 1024);  // five pieces of output
    // The pieces stay with the stage after the chunk has been read and destroyed, ready for the
    // next message.
    ASSERT_EQ(decompressor->getDecompressionFilter()->_get_held(),
              5 * KivpMessageDecompressionFilter::OUTPUT_PIECE_SIZE_);
    // Emptied before the limit changes, so that blocks left over from the first round trip are not
    // counted as pieces the stage gave back.
    KivpMessageBufferPool::shared()._clear();
    // The stage holds five pieces and may now keep two, so three must go back. The count waits
    // until another small message has passed, so it does not matter whether they leave now or when
    // that message is set.
    decompressor->setReceiveLimit(2 * KivpMessageDecompressionFilter::OUTPUT_PIECE_SIZE_);
    roundTrip(1000);
    keptPiecesAreWiped(3);
    // Ending the stage returns the two pieces it still held. The count before this one emptied the
    // pool, so the expected number is 2 and not 5.
    decompressor.reset();
    keptPiecesAreWiped(2);
}

}  // namespace
