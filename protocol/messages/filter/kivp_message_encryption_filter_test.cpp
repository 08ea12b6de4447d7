/*
 * Runs messages through a real encryption stage and a matching decryption stage and checks sizes,
 * bytes, sequences, logged lines and refusals. Channel builds the two ends with one key,
 * SizedMessage supplies an inner message with known bytes, and the helpers form a pipeline:
 * encrypt, wireOf, arrive, setEncrypted, then readInner or failure. Both stages count sequences
 * from 0, so messages must be decrypted in the order they were encrypted; each test builds
 * channels of its own to start from 0 again. Tampering is done on the wire bytes between wireOf
 * and arrive, at offsets counted from the outer header's length.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_compression_filter.h"
#include "protocol/messages/filter/kivp_message_decompression_filter.h"
#include "protocol/messages/filter/kivp_message_decryption_filter.h"
#include "protocol/messages/filter/kivp_message_encryption_filter.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_compressed_message.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/kivp_nop_message.h"
#include "protocol/messages/kivp_secure_message.h"
#include "protocol/messages/struct/header/kivp_struct_extension_header.h"
#include "runtime/kiv_inter_process.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_memory_filter.h"

namespace {

using namespace _kiv::proto::msg;
using namespace _kiv::proto::msg::filter;
using _kiv::proto::KivpException;
using Bytes = std::vector<uint8_t>;
namespace lr = luzo::_rt;
using BodyEncoding = _struct::header::KivpStructBodyEncodingExtensionHeader;

// The cipher id settles the mode, the key size and, for the VMAC ids, the MAC as well. The digest
// id matters only to the HMAC ids.
constexpr uint8_t AES256_CBC_HMAC = 8;
constexpr uint8_t AES128_CBC_HMAC = 2;
constexpr uint8_t AES256_CBC_VMAC = 27;
constexpr uint8_t AES128_CBC_VMAC64 = 29;
constexpr uint8_t AES256_CTR_HMAC = 39;
constexpr uint8_t AES256_GCM = 51;
constexpr uint8_t SHA256 = 7;

// Gives 256 bytes, more than the 16 or 32 the AES keys here need, so one key serves every cipher
// in these tests. Byte i is i * 13 + 5 modulo 256: byte 20 is 265, stored as 9. As 13 is odd, no
// value occurs twice.
Bytes dataKey() {
    Bytes key(256);
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>(i * 13 + 5);
    }
    return key;
}

const Bytes AA_DATA = {0x13, 0x20, 0, 1, 2, 3, 4, 5};

// The two ends of one direction of a session.
struct Channel {
    // Both stages must get identical arguments, or the decryption end could not verify what the
    // encryption end made. The raw stage pointers are kept for calls the IO filter is not used
    // for, such as takeEncrypted and setEncrypted; only the IO filters are deleted here.
    Channel(uint8_t cipher, uint8_t digest = SHA256, bool noIntegrity = false) {
        const Bytes key = dataKey();
        encryption = new KivpMessageEncryptionFilter(cipher, key.data(), key.size(), digest, noIntegrity,
                                                     AA_DATA.data(), AA_DATA.size());
        encryptor.reset(KivpMessageIOFilter::createStageIOFilter(encryption));
        decryption = new KivpMessageDecryptionFilter(cipher, key.data(), key.size(), digest, noIntegrity,
                                                     AA_DATA.data(), AA_DATA.size());
        decryptor.reset(KivpMessageIOFilter::createStageIOFilter(decryption));
    }
    KivpMessageEncryptionFilter* encryption;
    std::unique_ptr<KivpMessageIOFilter> encryptor;
    KivpMessageDecryptionFilter* decryption;
    std::unique_ptr<KivpMessageIOFilter> decryptor;
};

// A message of exactly total bytes: a NOP header, then filler. It can declare more than it
// writes.
struct SizedMessage {
    // A declared length of 0 means "declare total". The seed varies the filler, so two messages of
    // equal size can differ: with seed 1 the byte at index 100 is 103, with seed 2 it is 203.
    explicit SizedMessage(uint32_t total, uint32_t declared = 0, uint8_t seed = 1)
        : nop(KivpNopMessage::createInstance(true)) {
        // The twin gets the same fixed length as nop, so its header yields the bytes that nop's
        // header will send later. That leaves nop's own header unsent until write.
        std::unique_ptr<KivpNopMessage> twin(KivpNopMessage::createInstance(true));
        for (KivpMessageHeader* header : {nop->getHeader(), twin->getHeader()}) {
            header->_fix2send();
            header->_fix_length2send(declared != 0 ? declared : total);
        }
        kiv_testing::KivpMemoryFilter copy;
        twin->getHeader()->s_send(copy.filter.get());  // a header goes out once
        bytes = copy.stage->sent;
        headerLength = bytes.size();
        while (bytes.size() < total) {
            bytes.push_back(static_cast<uint8_t>(bytes.size() * seed + 3));
        }
    }
    // Follows the order the stage expects: header, payload start, body bytes, payload end. The
    // header's s_send has already put out the first headerLength bytes, so the loop starts behind
    // them. Call it once per message.
    void write(KivpMessageIOFilter* filter) {
        nop->getHeader()->s_send(filter);
        filter->msg_payload_start(nop.get());
        // In uneven pieces, as bodies write.
        for (size_t at = headerLength; at < bytes.size();) {
            // The piece is never empty, so the loop always advances: at offset 40 it is 1 + 3 = 4
            // bytes, at offset 36 it is 37. The minimum cuts the last piece to what is left.
            const size_t n = std::min<size_t>(bytes.size() - at, 1 + at % 37);
            filter->s_send(bytes.data() + at, n, 0);
            at += n;
        }
        filter->msg_payload_end();
    }
    std::unique_ptr<KivpNopMessage> nop;
    Bytes bytes;
    size_t headerLength = 0;
};

// Writes the message and collects the result, which the caller then owns. The source must be the
// very NOP that was written; it still belongs to the SizedMessage, so it is taken back out of the
// secure message here.
std::unique_ptr<KivpSecureMessage> encrypt(Channel& channel, SizedMessage& message) {
    message.write(channel.encryptor.get());
    std::unique_ptr<KivpSecureMessage> secure(channel.encryption->takeEncrypted());
    EXPECT_NE(secure, nullptr);
    if (secure) {
        EXPECT_EQ(secure->takeSource(), message.nop.get());
    }
    return secure;
}

// Lengths have to be fixed before sending. A header goes out once, so call this once per secure
// message and keep the returned copy for further use.
Bytes wireOf(KivpSecureMessage& secure) {
    secure._fix2send();
    kiv_testing::KivpMemoryFilter memory;
    secure.s_send(memory.filter.get());
    return memory.stage->sent;
}

// Rebuilds a secure message as a receiver would: the header is read first, then handed over by
// release, and the new message reads its body from the same memory filter.
std::unique_ptr<KivpSecureMessage> arrive(const Bytes& wire) {
    kiv_testing::KivpMemoryFilter memory;
    memory.feed(wire);
    bool end = false;
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    header->s_recv(memory.filter.get(), &end);
    EXPECT_TRUE(header->isSecure());
    std::unique_ptr<KivpSecureMessage> secure(KivpSecureMessage::createInstance(header.release(), nullptr));
    secure->s_recv(memory.filter.get());
    return secure;
}

// The plaintext the decryption filter serves, read whole: the inner message's bytes.
Bytes readInner(Channel& channel) {
    // The buffer is sized before reading, because s_recv lowers the remaining count.
    Bytes bytes(channel.decryption->_get_remaining());
    channel.decryptor->s_recv(bytes.data(), bytes.size(), 0, true);
    // Ending the payload is itself a check: it throws while plaintext is left unread.
    channel.decryptor->msg_payload_end();
    return bytes;
}

// Turns the outcome of setEncrypted into text that can be compared. A protocol exception gives its
// bare message, another runtime exception is marked with "other: ", so a test expecting a protocol
// message cannot pass on the wrong kind of exception.
std::string failure(Channel& channel, KivpSecureMessage& secure) {
    try {
        channel.decryption->setEncrypted(&secure);
    } catch (const KivpException& e) {
        return e.getMessage();
    } catch (const lr::LuzoException& e) {
        return std::string("other: ") + e.what();
    }
    return "accepted";
}

// Two messages go through one channel to show that both stages start over properly after a
// finished message and that the sequence moves from 0 to 1.
TEST(KivpMessageEncryptionTest, CbcWithHmacSha256) {
    Channel channel(AES256_CBC_HMAC, SHA256);
    EXPECT_EQ(channel.encryptor->getCipherAlgorithm(), channel.encryption->getCipherAlgorithm());
    EXPECT_TRUE(channel.encryptor->hasMac());
    EXPECT_EQ(channel.encryptor->getMacAlgorithm(), "HmacSHA256");
    for (uint32_t sequence = 0; sequence < 2; ++sequence) {
        SCOPED_TRACE(sequence);
        SizedMessage inner(100, 0, static_cast<uint8_t>(sequence + 1));
        std::unique_ptr<KivpSecureMessage> secure(encrypt(channel, inner));
        KivpMessageHeader* outer = secure->getHeader();
        EXPECT_TRUE(outer->isSessionLayerMessage());
        EXPECT_TRUE(outer->hasMessageBodyEncodingFlags(BodyEncoding::FLAGS_ENCRYPTED_));
        EXPECT_FALSE(outer->hasMessageBodyEncodingFlags(BodyEncoding::FLAGS_COMPRESSED_));
        EXPECT_EQ(secure->getMessageBodyEncodingSequence(), sequence);
        EXPECT_EQ(secure->getMessageBodyEncodingCommandType(), KivpNopMessage::CMD_);
        EXPECT_EQ(outer->getNonEncodedCommandType(), KivpNopMessage::CMD_);
        // A 16-byte IV and then the ciphertext: 100 bytes are padded by 12 to the next multiple of
        // 16, which is 112.
        EXPECT_EQ(secure->getEncryptedLength(), 16u + 112u);
        EXPECT_EQ(secure->getMacLength(), 32u);

        const Bytes wire = wireOf(*secure);
        const size_t head = outer->_length();
        // The payload is an 8-byte head, 128 bytes of IV and ciphertext, and the 32-byte MAC at
        // the very end. Later tests rely on this layout for their offsets.
        ASSERT_EQ(wire.size(), head + 8 + 128 + 32);
        // The last two bytes of the head are the MAC length, high byte first: 0x0020 is 32.
        EXPECT_EQ(Bytes(wire.begin() + head, wire.begin() + head + 8), (Bytes{0, 0, 0, 0, 0, 0, 0x00, 0x20}));

        std::unique_ptr<KivpSecureMessage> received(arrive(wire));
        channel.decryption->setEncrypted(received.get());
        EXPECT_EQ(channel.decryption->_get_expected_sequence(), sequence + 1);
        EXPECT_EQ(readInner(channel), inner.bytes);
    }
}

TEST(KivpMessageEncryptionTest, IvIsFreshForEveryMessage) {
    Channel channel(AES256_CBC_HMAC);
    SizedMessage first(64);
    SizedMessage second(64);
    std::unique_ptr<KivpSecureMessage> a(encrypt(channel, first));
    std::unique_ptr<KivpSecureMessage> b(encrypt(channel, second));
    // The encrypted part starts with the IV. 64 bytes are already a multiple of 16, so padding
    // adds a whole block: 16 + 80 = 96 bytes, split at 16 for the two comparisons.
    const auto* ivA = static_cast<const uint8_t*>(a->getEncryptedPtr());
    const auto* ivB = static_cast<const uint8_t*>(b->getEncryptedPtr());
    EXPECT_NE(Bytes(ivA, ivA + 16), Bytes(ivB, ivB + 16));
    // Same plaintext, different IV: different ciphertext.
    EXPECT_NE(Bytes(ivA + 16, ivA + a->getEncryptedLength()), Bytes(ivB + 16, ivB + b->getEncryptedLength()));
}

TEST(KivpMessageEncryptionTest, GcmAuthenticatesByItself) {
    Channel channel(AES256_GCM);
    EXPECT_TRUE(channel.encryptor->hasMac());
    EXPECT_EQ(channel.encryptor->getMacAlgorithm(), "AEAD");
    EXPECT_EQ(channel.decryptor->getMacAlgorithm(), "AEAD");
    // GCM adds no padding, only the IV in front and a 16-byte tag behind: 100 becomes 132, 16
    // becomes 48 and 5000 becomes 5032.
    for (uint32_t total : {100u, 16u, 5000u}) {
        SCOPED_TRACE(total);
        SizedMessage inner(total);
        std::unique_ptr<KivpSecureMessage> secure(encrypt(channel, inner));
        EXPECT_EQ(secure->getMacLength(), 0u);
        EXPECT_EQ(secure->getEncryptedLength(), 16u + total + 16u);
        const Bytes wire = wireOf(*secure);
        const size_t head = secure->getHeader()->_length();
        // The MAC length on the wire is zero, since the tag travels inside the encrypted part.
        EXPECT_EQ(wire[head + 6], 0u);
        EXPECT_EQ(wire[head + 7], 0u);
        std::unique_ptr<KivpSecureMessage> received(arrive(wire));
        channel.decryption->setEncrypted(received.get());
        EXPECT_EQ(readInner(channel), inner.bytes);
    }
}

TEST(KivpMessageEncryptionTest, CtrWithoutIntegrityCheckingWarnsOncePerStage) {
    // The capture is set up before the channel, so lines logged while the stages are constructed
    // are counted too.
    kiv_testing::KivpLogCapture log;
    Channel channel(AES256_CTR_HMAC, SHA256, true);
    EXPECT_FALSE(channel.encryptor->hasMac());
    // With integrity checking off there is no algorithm to name, so asking throws; callers have to
    // check hasMac first.
    EXPECT_THROW(channel.encryptor->getMacAlgorithm(), lr::LuzoIllegalStateException);
    for (int i = 0; i < 3; ++i) {
        SizedMessage inner(100);
        std::unique_ptr<KivpSecureMessage> secure(encrypt(channel, inner));
        // CTR keeps the length of the plaintext, so only the IV is added: 116 bytes.
        EXPECT_EQ(secure->getEncryptedLength(), 16u + 100u);
        EXPECT_EQ(secure->getMacLength(), 0u);
        std::unique_ptr<KivpSecureMessage> received(arrive(wireOf(*secure)));
        channel.decryption->setEncrypted(received.get());
        EXPECT_EQ(readInner(channel), inner.bytes);
    }
    int encryption = 0;
    int decryption = 0;
    // Three messages pass through each stage, yet each warning may appear once. Every matching
    // line adds 1, so a warning per message would give 3.
    for (const std::string& line : log.taken()) {
        encryption += line == "Disabling MAC for data integrity checking on this security channel for encryption.";
        decryption += line == "Disabling MAC for data integrity checking on this security channel for decryption.";
    }
    EXPECT_EQ(encryption, 1);
    EXPECT_EQ(decryption, 1);
}

// Each row names the MAC and its length in bytes expected for a pair of cipher and digest ids. In
// the two VMAC rows the cipher id decides and digest 7 has no influence on the name.
TEST(KivpMessageEncryptionTest, MacKindsRoundTripAndCatchTampering) {
    struct Case {
        uint8_t cipher;
        uint8_t digest;
        const char* mac;
        uint16_t macLength;
    };
    const Case cases[] = {
        {AES128_CBC_HMAC, 9, "HmacSHA512", 64}, {AES256_CBC_HMAC, 4, "HmacMD5", 16},
        {AES256_CTR_HMAC, 5, "HmacSHA1", 20},   {AES256_CBC_VMAC, 7, "VmacAES", 16},
        {AES128_CBC_VMAC64, 7, "VmacAES64", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mac);
        Channel channel(c.cipher, c.digest);
        EXPECT_EQ(channel.decryptor->getMacAlgorithm(), c.mac);
        // Two messages are sent so that the MAC is also computed correctly when it is used again
        // with the next sequence.
        for (int i = 0; i < 2; ++i) {
            SizedMessage inner(300, 0, static_cast<uint8_t>(i + 2));
            std::unique_ptr<KivpSecureMessage> secure(encrypt(channel, inner));
            EXPECT_EQ(secure->getMacLength(), c.macLength);
            const Bytes wire = wireOf(*secure);
            std::unique_ptr<KivpSecureMessage> received(arrive(wire));
            channel.decryption->setEncrypted(received.get());
            EXPECT_EQ(readInner(channel), inner.bytes);
        }
        // The MAC's last byte changed.
        SizedMessage inner(300);
        std::unique_ptr<KivpSecureMessage> secure(encrypt(channel, inner));
        Bytes wire = wireOf(*secure);
        wire.back() ^= 0x01;
        std::unique_ptr<KivpSecureMessage> forged(arrive(wire));
        EXPECT_EQ(failure(channel, *forged), "MAC in secure message is invalid.");
        // The two good messages used sequences 0 and 1. The forged one carried 2 and was refused,
        // so 2 is still expected.
        EXPECT_EQ(channel.decryption->_get_expected_sequence(), 2u);
    }
}

TEST(KivpMessageDecryptionTest, ReplayIsRefusedAndTheSequenceStays) {
    kiv_testing::KivpLogCapture log;
    Channel channel(AES256_CBC_HMAC);
    SizedMessage first(100);
    SizedMessage second(100);
    // The temporary secure message lives until the end of this statement, and wireOf returns a
    // copy of its bytes, so nothing dangles.
    const Bytes wire0 = wireOf(*encrypt(channel, first));
    const Bytes wire1 = wireOf(*encrypt(channel, second));

    std::unique_ptr<KivpSecureMessage> m0(arrive(wire0));
    channel.decryption->setEncrypted(m0.get());
    EXPECT_EQ(readInner(channel), first.bytes);
    EXPECT_FALSE(log.contains("SEQ_DUPLICATION")) << "the first message is neither duplicate nor jump";
    EXPECT_FALSE(log.contains("SEQ_JUMP"));

    std::unique_ptr<KivpSecureMessage> replay(arrive(wire0));
    EXPECT_EQ(failure(channel, *replay), "The received sequence in secure message is invalid.");
    // The previous and the incoming sequence are both 0, which is a duplicate and, as 0 - 0 is not
    // 1, a jump as well. Both lines are logged before the refusal, which reports expected 1
    // against received 0.
    EXPECT_TRUE(log.contains("SEQ_DUPLICATION : prev(0) == in(0)"));
    EXPECT_TRUE(log.contains("SEQ_JUMP : prev(0) - in(0) != 1"));
    EXPECT_TRUE(log.contains("INVALID SEQ OF SECURE MESSAGE : 1 != 0"));
    EXPECT_EQ(channel.decryption->_get_expected_sequence(), 1u);
    uint8_t byte;
    EXPECT_THROW(channel.decryptor->s_recv(&byte, 1, 0, true), lr::LuzoIllegalStateException) << "nothing readable";

    // Message 1 is accepted only because the refused replay did not move the expected sequence
    // away from 1.
    std::unique_ptr<KivpSecureMessage> m1(arrive(wire1));
    channel.decryption->setEncrypted(m1.get());
    EXPECT_EQ(readInner(channel), second.bytes);
    EXPECT_FALSE(log.contains("SEQ_MEMBER_UNEXP_CHANGED"));
    EXPECT_FALSE(log.contains("SEQ_LOCAL_UNEXP_CHANGED"));
}

// In contrast to the HMAC case, no particular message text is required here, only that the replay
// throws and that the expected sequence stays at 1.
TEST(KivpMessageDecryptionTest, GcmReplayFailsTheTag) {
    Channel channel(AES256_GCM);
    SizedMessage first(100);
    const Bytes wire0 = wireOf(*encrypt(channel, first));
    std::unique_ptr<KivpSecureMessage> m0(arrive(wire0));
    channel.decryption->setEncrypted(m0.get());
    readInner(channel);
    std::unique_ptr<KivpSecureMessage> replay(arrive(wire0));
    EXPECT_THROW(channel.decryption->setEncrypted(replay.get()), lr::LuzoException);
    EXPECT_EQ(channel.decryption->_get_expected_sequence(), 1u);
}

TEST(KivpMessageDecryptionTest, FlippedCiphertextBitReleasesNothing) {
    for (uint8_t cipher : {AES256_CBC_HMAC, AES256_GCM}) {
        SCOPED_TRACE(cipher);
        Channel channel(cipher);
        SizedMessage inner(100);
        std::unique_ptr<KivpSecureMessage> secure(encrypt(channel, inner));
        // The bytes are taken once and copied, so that the untouched wire can still be delivered
        // after the forged one.
        const Bytes genuineWire = wireOf(*secure);
        Bytes wire = genuineWire;
        // The first ciphertext block follows the payload head and the IV.
        wire[secure->getHeader()->_length() + 8 + 16 + 3] ^= 0x10;
        std::unique_ptr<KivpSecureMessage> forged(arrive(wire));
        // With a separate MAC the exact message is known; for GCM any failure will do, as long as
        // the message is not accepted.
        if (cipher == AES256_CBC_HMAC) {
            EXPECT_EQ(failure(channel, *forged), "MAC in secure message is invalid.");
        } else {
            EXPECT_NE(failure(channel, *forged), "accepted");
        }
        EXPECT_EQ(channel.decryption->_get_expected_sequence(), 0u);
        // Nothing decrypted may be reachable after a failed check: the remaining count is zero and
        // even a small read throws.
        EXPECT_EQ(channel.decryption->_get_remaining(), 0u);
        uint8_t head[4];
        EXPECT_THROW(channel.decryptor->s_recv(head, sizeof(head), 0, true), lr::LuzoIllegalStateException);
        // The genuine message is still taken afterwards.
        std::unique_ptr<KivpSecureMessage> genuine(arrive(genuineWire));
        channel.decryption->setEncrypted(genuine.get());
        EXPECT_EQ(readInner(channel), inner.bytes);
    }
}

TEST(KivpMessageDecryptionTest, BadPaddingUnderAMacFailsLikeABadMac) {
    Channel channel(AES256_CBC_HMAC);
    SizedMessage inner(100);
    std::unique_ptr<KivpSecureMessage> secure(encrypt(channel, inner));
    Bytes wire = wireOf(*secure);
    // 100 inner bytes pad to 112 with twelve bytes of 0x0C; flipping the last byte of the
    // next-to-last ciphertext block turns the final padding byte into 0x1C, never valid.
    wire[secure->getHeader()->_length() + 8 + 16 + 95] ^= 0x10;
    std::unique_ptr<KivpSecureMessage> forged(arrive(wire));
    // Bad padding has to give the same text as a bad MAC, so that the error does not tell which of
    // the two checks failed.
    EXPECT_EQ(failure(channel, *forged), "MAC in secure message is invalid.");
    EXPECT_EQ(channel.decryption->_get_expected_sequence(), 0u);
    EXPECT_EQ(channel.decryption->_get_remaining(), 0u);
}

TEST(KivpMessageDecryptionTest, AFailedMessageLeavesNothingOfTheOneBefore) {
    Channel channel(AES256_CBC_HMAC);
    SizedMessage first(100);
    SizedMessage second(100);
    const Bytes wire0 = wireOf(*encrypt(channel, first));
    Bytes wire1 = wireOf(*encrypt(channel, second));
    std::unique_ptr<KivpSecureMessage> m0(arrive(wire0));
    channel.decryption->setEncrypted(m0.get());  // verified, but not read
    // Counted from the end: 32 bytes of MAC and 128 bytes of IV and ciphertext lead back to the
    // start of the IV, and 20 bytes on is the fifth byte of the first ciphertext block.
    wire1[wire1.size() - 32 - 128 + 20] ^= 1;  // inside the first ciphertext block
    std::unique_ptr<KivpSecureMessage> forged(arrive(wire1));
    EXPECT_EQ(failure(channel, *forged), "MAC in secure message is invalid.");
    uint8_t byte;
    // The first message was verified but not read. Its plaintext must be gone as well, or a reader
    // could take it for the content of the message that failed.
    EXPECT_THROW(channel.decryptor->s_recv(&byte, 1, 0, true), lr::LuzoIllegalStateException);
    EXPECT_EQ(channel.decryption->_get_expected_sequence(), 1u);
}

// These messages are handed straight to setEncrypted, so that shapes can be tried which the
// encryption stage does not produce.
TEST(KivpMessageDecryptionTest, MalformedSecureMessagesAreRefused) {
    Channel channel(AES256_CBC_HMAC);
    Channel gcm(AES256_GCM);
    std::unique_ptr<KivpSecureMessage> empty(
        KivpSecureMessage::createInstance(KivpMessageHeader::createInstance(true), nullptr));
    EXPECT_EQ(failure(channel, *empty), "Unexpected encryption data received in decryption filter.");
    EXPECT_EQ(failure(gcm, *empty), "Unexpected encryption data received in decryption filter.");
    // One byte less than the IV alone, so there cannot be any ciphertext.
    const Bytes fifteen(15, 1);
    empty->_set_encrypted(fifteen.size(), fifteen.data());
    EXPECT_EQ(failure(channel, *empty), "Unexpected encryption data received in decryption filter.");

    SizedMessage inner(100);
    std::unique_ptr<KivpSecureMessage> secure(encrypt(channel, inner));
    // The MAC bytes stay as they were and only the stated length changes. The length must be
    // exactly the algorithm's 32; neither 31 nor a missing MAC passes for this channel.
    secure->_set_mac(31, secure->getMacPtr());
    EXPECT_EQ(failure(channel, *secure), "Unexpected MAC data received in decryption filter.");
    secure->_set_mac(0, nullptr);
    EXPECT_EQ(failure(channel, *secure), "Unexpected MAC data received in decryption filter.");
    // Refusals for shape leave the sequence alone, just like failed checks.
    EXPECT_EQ(channel.decryption->_get_expected_sequence(), 0u);
    EXPECT_THROW(channel.decryption->setEncrypted(nullptr), lr::LuzoNullPointerException);
}

TEST(KivpMessageDecryptionTest, ReadingPastOrShortOfThePlaintextIsRefused) {
    Channel channel(AES256_CBC_HMAC);
    SizedMessage inner(100);
    std::unique_ptr<KivpSecureMessage> secure(encrypt(channel, inner));
    channel.decryption->setEncrypted(secure.get());
    Bytes buffer(101);
    // A read beyond the 100 available bytes is refused as a whole and consumes nothing, since the
    // reads of 99 and 1 below still succeed.
    EXPECT_THROW(channel.decryptor->s_recv(buffer.data(), 101, 0, true), lr::LuzoIllegalStateException);
    channel.decryptor->s_recv(buffer.data(), 99, 0, true);
    // One byte is left, so ending throws. The stage keeps its state, and after the last byte has
    // been read the same call succeeds.
    EXPECT_THROW(channel.decryptor->msg_payload_end(), lr::LuzoIllegalArgumentException);
    channel.decryptor->s_recv(buffer.data(), 1, 0, false);
    channel.decryptor->msg_payload_end();
    // Each stage works in one direction only: the decryption end cannot send and the encryption
    // end cannot receive.
    EXPECT_THROW(channel.decryptor->s_send(buffer.data(), 1, 0), lr::LuzoStdException);
    EXPECT_THROW(channel.encryptor->s_recv(buffer.data(), 1, 0, true), lr::LuzoStdException);
}

TEST(KivpMessageEncryptionTest, MessageLongerInDeclarationThanInBytesFailsWithoutUsingASequence) {
    kiv_testing::KivpLogCapture log;
    Channel channel(AES256_CBC_HMAC);
    // Declares 140 bytes, which would pad to 144, but writes 100, which pad to 112. The gap of 32
    // bytes is more than one block.
    SizedMessage liar(100, 100 + 40);
    EXPECT_THROW(liar.write(channel.encryptor.get()), lr::LuzoStdException);
    EXPECT_TRUE(log.contains("Unexpected remaining length of encrypted data (seq=0, remaining="));
    EXPECT_EQ(channel.encryption->takeEncrypted(), nullptr);
    EXPECT_EQ(channel.encryption->_get_message_counter(), 0u);
    // Up to one block of difference is the padding's business.
    SizedMessage close(100, 100 + 8);
    // 108 and 100 bytes both pad to 112, so this one is finished. It carries sequence 0, which
    // shows that the failed message did not use it up.
    std::unique_ptr<KivpSecureMessage> secure(encrypt(channel, close));
    EXPECT_EQ(secure->getMessageBodyEncodingSequence(), 0u);
    channel.decryption->setEncrypted(secure.get());
    // The plaintext length comes from what was written, not from the declared 108.
    EXPECT_EQ(channel.decryption->_get_remaining(), 100u);
}

TEST(KivpMessageEncryptionTest, SecureMessagesAreRefusedAndCompressedOnesKeepTheirType) {
    Channel channel(AES256_CBC_HMAC);
    // Only a header is sent, so the refusal of type 0x7F has to come before any payload is
    // started.
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(true));
    header->setCommandType(0x7F);
    header->_fix2send();
    EXPECT_THROW(header->s_send(channel.encryptor.get()), lr::LuzoIllegalArgumentException);
    EXPECT_EQ(channel.encryption->_get_message_counter(), 0u);

    // NOP -> compression -> encryption, and back.
    auto* nop = KivpNopMessage::createInstance(true);
    nop->setFlags(KivpNopMessage::FLAGS_UNPAUSE_);
    nop->_fix2send();
    KivpMessageCompressionFilter* compression = new KivpMessageCompressionFilter(0x0001);
    std::unique_ptr<KivpMessageIOFilter> compressor(KivpMessageIOFilter::createStageIOFilter(compression));
    nop->s_send(compressor.get());
    std::unique_ptr<KivpCompressedMessage> compressed(compression->takeCompressed());
    compressed->_fix2send();
    compressed->s_send(channel.encryptor.get());
    std::unique_ptr<KivpSecureMessage> secure(channel.encryption->takeEncrypted());
    ASSERT_NE(secure, nullptr);
    // The source skips the compressed message in between and is the original NOP. The compressed
    // message must have let go of it, otherwise it would have two owners.
    EXPECT_EQ(secure->getSource(), nop);
    EXPECT_EQ(compressed->getSource(), nullptr);
    // Two types are kept. The encoding names the compressed message, because that is what
    // decryption yields, while the non-encoded type remains the NOP's.
    EXPECT_EQ(secure->getMessageBodyEncodingCommandType(), KivpCompressedMessage::CMD_);
    EXPECT_EQ(secure->getHeader()->getNonEncodedCommandType(), KivpNopMessage::CMD_);
    EXPECT_TRUE(secure->getHeader()->hasMessageBodyEncodingFlags(BodyEncoding::FLAGS_ENCRYPTED_));
    EXPECT_EQ(compressed->getHeader()->getMessageBodyEncodingSequence(), 0u);

    std::unique_ptr<KivpSecureMessage> received(arrive(wireOf(*secure)));
    secure.reset();  // releases the NOP with it
    channel.decryption->setEncrypted(received.get());
    bool end = false;
    // Unwrapping goes in reverse order: the compressed message is read through the decryptor,
    // header first, and then handed to the decompression stage, from which the NOP is read.
    std::unique_ptr<KivpMessageHeader> outer(KivpMessageHeader::createInstance(false));
    outer->s_recv(channel.decryptor.get(), &end);
    ASSERT_TRUE(outer->isCompressed());
    EXPECT_TRUE(outer->hasMessageBodyEncodingFlags(BodyEncoding::FLAGS_COMPRESSED_));
    std::unique_ptr<KivpCompressedMessage> inner(KivpCompressedMessage::createInstance(outer.release(), nullptr));
    inner->s_recv(channel.decryptor.get());
    auto* decompression = new KivpMessageDecompressionFilter();
    std::unique_ptr<KivpMessageIOFilter> decompressor(KivpMessageIOFilter::createStageIOFilter(decompression));
    decompression->setCompressed(inner.get());
    std::unique_ptr<KivpMessageHeader> nopHeader(KivpMessageHeader::createInstance(false));
    nopHeader->s_recv(decompressor.get(), &end);
    ASSERT_TRUE(nopHeader->isNop());
    std::unique_ptr<KivpNopMessage> back(KivpNopMessage::createInstance(nopHeader.release()));
    back->s_recv(decompressor.get());
    EXPECT_TRUE(back->hasFlags(KivpNopMessage::FLAGS_UNPAUSE_));
}

TEST(KivpMessageEncryptionTest, ASecureMessageIsNotCompressed) {
    Channel channel(AES256_GCM);
    SizedMessage inner(64);
    std::unique_ptr<KivpSecureMessage> secure(encrypt(channel, inner));
    // The message is made ready to send, so that the exception comes from the compression stage
    // refusing it and not from unfixed lengths.
    secure->_fix2send();
    auto* compression = new KivpMessageCompressionFilter(0x0001);
    std::unique_ptr<KivpMessageIOFilter> compressor(KivpMessageIOFilter::createStageIOFilter(compression));
    EXPECT_THROW(secure->s_send(compressor.get()), lr::LuzoIllegalArgumentException);
    EXPECT_EQ(compression->takeCompressed(), nullptr);
}

TEST(KivpMessageEncryptionTest, AFailedWriteLeavesTheMessageToItsCaller) {
    // Held by a raw pointer because ownership is what is being tested: if the stage deleted the
    // NOP, the calls after the inner block would touch freed memory.
    auto* nop = KivpNopMessage::createInstance(true);
    {
        Channel channel(AES256_CBC_HMAC);
        channel.encryptor->msg_header_start(nop->getHeader());
        channel.encryptor->msg_payload_start(nop);
        // This overload ends the message as failed. No result may be left to take, and the stage
        // must accept the same message again afterwards.
        channel.encryptor->msg_payload_end(KivpException("test", 1, 0));
        EXPECT_EQ(channel.encryption->takeEncrypted(), nullptr);
        channel.encryptor->msg_header_start(nop->getHeader());
        channel.encryptor->msg_payload_start(nop);  // left unfinished when the stage goes
    }
    EXPECT_TRUE(nop->release());
    delete nop;
}

TEST(KivpMessageEncryptionTest, ConstructionRefusals) {
    const Bytes key = dataKey();
    // AES-256 needs 32 bytes, so 31 are refused, while exactly 16 are enough for AES-128 below. A
    // longer key is accepted, as the 256 bytes used elsewhere show.
    EXPECT_THROW(KivpMessageEncryptionFilter(AES256_CBC_HMAC, key.data(), 31, SHA256, false, nullptr, 0),
                 lr::LuzoIllegalArgumentException);
    EXPECT_NO_THROW(KivpMessageDecryptionFilter(AES128_CBC_HMAC, key.data(), 16, SHA256, false, nullptr, 0));
    EXPECT_THROW(KivpMessageDecryptionFilter(0, key.data(), key.size(), SHA256, false, nullptr, 0),
                 lr::LuzoIllegalArgumentException);
    // A null key is refused although its length would fit.
    EXPECT_THROW(KivpMessageDecryptionFilter(AES256_GCM, nullptr, 32, SHA256, false, nullptr, 0),
                 lr::LuzoNullPointerException);
    KivpMessageEncryptionFilter stage(AES256_GCM, key.data(), key.size(), SHA256, false, nullptr, 0);
    EXPECT_THROW(stage.exportViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
    EXPECT_THROW(stage.importViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
}

}  // namespace
