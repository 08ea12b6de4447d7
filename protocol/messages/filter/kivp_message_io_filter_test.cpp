/*
 * Tests the filter in three layers: its own rules over an in-memory stage, the payload bound that
 * reading a header sets up, and real encryption and compression stages made by its factories. The
 * memory stage records what is sent and replays what is fed, so one object can serve as both ends
 * of a wire. The factory tests send a pausing NOP through an encryptor, carry the resulting secure
 * message over such a wire and read the NOP back from a decryptor. The helpers between the tests
 * hold the steps of that path, and they transfer message ownership along the way.
 */
#include "protocol/messages/filter/kivp_message_io_filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_compression_filter.h"
#include "protocol/messages/filter/kivp_message_decompression_filter.h"
#include "protocol/messages/filter/kivp_message_decryption_filter.h"
#include "protocol/messages/filter/kivp_message_encryption_filter.h"
#include "protocol/messages/filter/kivp_message_reader.h"
#include "protocol/messages/kivp_compressed_message.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/kivp_nop_message.h"
#include "protocol/messages/kivp_secure_message.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "runtime/kiv_inter_process.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_memory_filter.h"

namespace {

using _kiv::proto::msg::KivpMessageHeader;
using _kiv::proto::msg::_struct::KivpStructException;
using _kiv::proto::msg::filter::KivpMessageIOFilter;
using _kiv::proto::msg::filter::KivpMessageIOFilterCallback;
using _kiv::proto::msg::filter::KivpMessageIOStage;
using _kiv::proto::msg::filter::KivpMessageReader;
using Kind = kiv_testing::KivpMemoryStage::Kind;
using Bytes = std::vector<uint8_t>;

TEST(KivpMessageIOFilterTest, DirectionIsCheckedAgainstTheStage) {
    struct Case {
        Kind kind;
        bool sends;
        bool reads;
    };
    const Case cases[] = {{Kind::TRANSPORT, true, true},
                          {Kind::ENCRYPTION, true, false},
                          {Kind::COMPRESSION, true, false},
                          {Kind::DECRYPTION, false, true},
                          {Kind::DECOMPRESSION, false, true}};
    for (const Case& c : cases) {
        kiv_testing::KivpLogCapture log;
        kiv_testing::KivpMemoryFilter memory(c.kind);
        // Four bytes are there for each kind, so a refused read is due to the direction and not to
        // missing data.
        memory.feed({1, 2, 3, 4});
        uint8_t buffer[4];
        if (c.sends) {
            memory.filter->s_send16(0x1234);
            EXPECT_EQ(memory.stage->sent, (Bytes{0x12, 0x34}));
        } else {
            EXPECT_THROW(memory.filter->s_send(buffer, 1, 0), luzo::_rt::LuzoStdException);
        }
        if (c.reads) {
            EXPECT_EQ(memory.filter->s_recv(buffer, 4, 0, false), 4U);
        } else {
            EXPECT_THROW(memory.filter->s_recv(buffer, 4, 0, false), luzo::_rt::LuzoStdException);
        }
        // Only the transport both sends and reads; the other kinds have one refused call, which
        // must also be logged. A capture made per case keeps one kind's refusal out of the next
        // one's check.
        EXPECT_EQ(log.contains("Internal error."), !(c.sends && c.reads));
    }
}

TEST(KivpMessageIOFilterTest, BigEndianFieldWrites) {
    kiv_testing::KivpMemoryFilter memory;
    memory.filter->s_send8(0xAB);
    memory.filter->s_send32(0x01020304);
    memory.filter->s_send64(0x1122334455667788ULL);
    EXPECT_EQ(memory.stage->sent,
              (Bytes{0xAB, 0x01, 0x02, 0x03, 0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}));
    // Three fields, three writes: the eight bytes of s_send64 reach the stage together, not one by
    // one.
    EXPECT_EQ(memory.stage->writes, 3U);
}

TEST(KivpMessageIOFilterTest, NotificationsReachMessageStagesOnly) {
    for (Kind kind : {Kind::TRANSPORT, Kind::COMPRESSION}) {
        // The two kinds stand for the two outcomes: a transport never sees the notifications,
        // while a message stage sees them in the order they were given.
        kiv_testing::KivpMemoryFilter memory(kind);
        memory.filter->msg_header_start(nullptr);
        memory.filter->msg_header_end(false);
        memory.filter->msg_payload_start(nullptr);
        memory.filter->msg_payload_end();
        if (kind == Kind::TRANSPORT) {
            EXPECT_TRUE(memory.stage->notes.empty());
        } else {
            EXPECT_EQ(memory.stage->notes,
                      (std::vector<std::string>{"header_start", "header_end", "payload_start", "payload_end"}));
        }
    }
}

TEST(KivpMessageIOFilterTest, SecurityQuestionsOutsideASecurityStage) {
    kiv_testing::KivpMemoryFilter memory(Kind::COMPRESSION);
    // Asking whether there is a cipher or MAC is allowed on any stage; asking for its name without
    // one is an error.
    EXPECT_FALSE(memory.filter->hasCipher());
    EXPECT_FALSE(memory.filter->hasMac());
    EXPECT_THROW(memory.filter->getCipherAlgorithm(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(memory.filter->getMacAlgorithm(), luzo::_rt::LuzoIllegalStateException);
}

TEST(KivpMessageIOFilterTest, CannotMoveToAnotherProcess) {
    kiv_testing::KivpMemoryFilter memory;
    EXPECT_THROW(memory.filter->exportViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
    EXPECT_THROW(memory.filter->importViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
}

TEST(KivpMessageIOFilterTest, ApplicationStateComesFromTheCallback) {
    // Declared before the filter, so the callback is still alive when the filter, which keeps a
    // plain pointer to it, is destroyed.
    struct Finished : KivpMessageIOFilterCallback {
        bool isApplicationFinished() override { return true; }
    } finished;
    kiv_testing::KivpMemoryFilter memory(Kind::DECRYPTION);
    EXPECT_FALSE(memory.filter->isApplicationFinished());
    memory.filter->setCallback(&finished);
    EXPECT_TRUE(memory.filter->isApplicationFinished());
}

TEST(KivpMessageIOFilterTest, AlignedSizes) {
    kiv_testing::KivpMemoryFilter memory;
    memory.filter->setupFileIOExtension();
    EXPECT_FALSE(memory.filter->canPerformAlignmentFileIO());
    // Alignment 0 asks for the filter's own unit, which is still 0, so there is nothing to align
    // to.
    EXPECT_THROW(memory.filter->calculateAlignedSize(100, 0), luzo::_rt::LuzoIllegalStateException);
    // The calls build on each other, because the filter remembers its last result. 5000 rounds up
    // to 8192, and 8000 lies within one unit below that, so 8192 is kept.
    EXPECT_EQ(memory.filter->calculateAlignedSize(5000, 4096), 8192U);
    EXPECT_EQ(memory.filter->calculateAlignedSize(8000, 4096), 8192U);
    // 4000 is 4192 below the remembered 8192, more than one unit, so it is rounded afresh to 4096.
    // 9000 then exceeds the remembered size and gives three units.
    EXPECT_EQ(memory.filter->calculateAlignedSize(4000, 4096), 4096U);
    EXPECT_EQ(memory.filter->calculateAlignedSize(9000, 4096), 12288U);
    EXPECT_EQ(memory.filter->calculateAlignedSize(4096, 4096), 4096U);
    // Adding 4095 to this size wraps around to 4084, which rounds down to 0; a result below the
    // request must be refused.
    EXPECT_THROW(memory.filter->calculateAlignedSize(SIZE_MAX - 10, 4096), luzo::_rt::LuzoIllegalArgumentException);
}

// Reads a header declaring the given total, followed by the payload bytes.
std::unique_ptr<KivpMessageHeader> headerDeclaring(kiv_testing::KivpMemoryFilter& memory, uint16_t total,
                                                   Bytes payload) {
    // Twelve header bytes, with the declared total in bytes 6 and 7, high byte first. The total is
    // independent of the payload's real size, so a test can declare less than it feeds.
    Bytes wire = {0x13, 0x20, 0x00, 0x00, 0xF1, 0x00, static_cast<uint8_t>(total >> 8), static_cast<uint8_t>(total),
                  0x00, 0x00, 0x00, 0x00};
    wire.insert(wire.end(), payload.begin(), payload.end());
    memory.feed(wire);
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    bool eos = false;
    // Reading the header also opens the payload bound on the filter, so the caller finds the
    // reader ready when this returns.
    header->s_recv(memory.filter.get(), &eos);
    return header;
}

TEST(KivpMessageReaderTest, PayloadIsBoundByTheDeclaredLength) {
    kiv_testing::KivpLogCapture log;
    kiv_testing::KivpMemoryFilter memory;
    EXPECT_FALSE(memory.filter->getMessageReader().isOpen());
    // The total of 20 covers 12 header bytes and 8 payload bytes; the last four bytes fed stand
    // for the start of a next message.
    auto header = headerDeclaring(memory, 20, {1, 2, 3, 4, 5, 6, 7, 8, 0x13, 0x20, 0x00, 0x00});
    const KivpMessageReader& reader = memory.filter->getMessageReader();
    EXPECT_TRUE(reader.isOpen());
    EXPECT_EQ(reader.remaining(), 8U);
    uint8_t buffer[8];
    EXPECT_EQ(memory.filter->s_recv(buffer, 6, 0, false), 6U);
    EXPECT_EQ(reader.remaining(), 2U);
    // Past the message: refused before a byte of the next one is taken.
    EXPECT_THROW(memory.filter->s_recv(buffer, 4, 0, false), KivpStructException);
    // 12 header bytes and 6 payload bytes were taken; the refused read did not move the position.
    EXPECT_EQ(memory.stage->position, 18U);
    EXPECT_TRUE(log.contains("The message runs past its declared length (4 > 2)."));
    // The next message's first read closes the bound; the 2 bytes left are not skipped.
    EXPECT_EQ(memory.filter->s_recv(buffer, 4, 0, true), 4U);
    EXPECT_FALSE(reader.isOpen());
    // The read began at the seventh payload byte, directly after the six already taken.
    EXPECT_EQ(buffer[0], 7);
}

TEST(KivpMessageReaderTest, TotalShorterThanTheHeadersLeavesNoPayload) {
    kiv_testing::KivpMemoryFilter memory;
    auto header = headerDeclaring(memory, 8, {1, 2, 3, 4});
    // An open bound with nothing left differs from a closed one: here even a single byte is
    // refused, while a closed bound would let it through.
    EXPECT_TRUE(memory.filter->getMessageReader().isOpen());
    EXPECT_EQ(memory.filter->getMessageReader().remaining(), 0U);
    uint8_t buffer[4];
    EXPECT_THROW(memory.filter->s_recv(buffer, 1, 0, false), KivpStructException);
}

TEST(KivpMessageReaderTest, ExtensionHeadersCountAsTheyWereRead) {
    // Two operation indicators: 8 header bytes beyond the 12, and 4 payload bytes.
    kiv_testing::KivpMemoryFilter memory;
    // The total is 0x18 = 24. With 12 fixed and 8 extension bytes read, 24 - 20 = 4 bytes remain
    // for the payload; the final byte lies past the message.
    memory.feed({0x13, 0x20, 0x00, 0x00, 0xF1, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x07, 0x07, 0x01, 0x00,
                 0x01, 0x00, 0x01, 0x00, 0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0x13});
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    bool eos = false;
    header->s_recv(memory.filter.get(), &eos);
    EXPECT_EQ(header->_length(), 16U);
    EXPECT_EQ(memory.filter->getMessageReader().remaining(), 4U);
}

// Message stages made by the filter's own factories, as the session makes them.

using _kiv::proto::KivpException;
using _kiv::proto::msg::KivpCompressedMessage;
using _kiv::proto::msg::KivpNopMessage;
using _kiv::proto::msg::KivpSecureMessage;
using Filter = std::unique_ptr<KivpMessageIOFilter>;

// These cipher ids all take a 32-byte key; they differ in mode and in how integrity is protected.
constexpr uint8_t AES256_CBC_HMAC = 8;
constexpr uint8_t AES256_CBC_VMAC = 27;
constexpr uint8_t AES256_CTR_HMAC = 39;
constexpr uint8_t AES256_GCM = 51;
// Digest ids: with an HMAC cipher, 7 selects HmacSHA256 and 9 HmacSHA512.
constexpr uint8_t SHA256 = 7;
constexpr uint8_t SHA512 = 9;

// The settings both ends of a session negotiate; each case may change one on one side.
struct Security {
    uint8_t cipher = AES256_CBC_HMAC;
    uint8_t digest = SHA256;
    bool noIntegrity = false;
    // Longer than the 32 bytes the ciphers need, so one default serves every case.
    Bytes key = Bytes(64, 0x5A);
    Bytes aaData = {0x13, 0x20, 0, 1, 2, 3, 4, 5};

    Filter encryptor() const {
        return Filter(KivpMessageIOFilter::createEncryptionIOFilter(cipher, key.data(), key.size(), digest,
                                                                    noIntegrity, aaData.data(), aaData.size()));
    }
    Filter decryptor() const {
        return Filter(KivpMessageIOFilter::createDecryptionIOFilter(cipher, key.data(), key.size(), digest,
                                                                    noIntegrity, aaData.data(), aaData.size()));
    }
};

// Builds a NOP whose flag and abort reason expectPausingNop looks for at the far end. It is fixed
// for sending before it is returned, so callers can write it at once. The plain pointer is not
// deleted by the callers, since the stage it is written to takes the message over.
KivpNopMessage* pausingNop() {
    KivpNopMessage* nop = KivpNopMessage::createInstance(true);
    nop->setFlags(KivpNopMessage::FLAGS_PAUSE_);
    nop->setAbort(0x9FFD);
    nop->_fix2send();
    return nop;
}

// Puts the secure message that the last message written to the encryption filter became
// through a transport; the written message goes with the secure message that held it.
std::unique_ptr<KivpSecureMessage> secureOverTheWire(KivpMessageIOFilter* encryptor) {
    // The encryption stage gives the finished secure message away, and the caller has to delete
    // it.
    std::unique_ptr<KivpSecureMessage> secure(encryptor->getEncryptionFilter()->takeEncrypted());
    EXPECT_NE(secure, nullptr);
    // The ASSERT macros return without a value and cannot be used in a function that returns one,
    // so the check is an EXPECT followed by an explicit return.
    if (!secure) {
        return nullptr;
    }
    secure->_fix2send();
    kiv_testing::KivpMemoryFilter wire;
    secure->s_send(wire.filter.get());
    // The sender's message, and the NOP it holds, are gone before anything is read back, so the
    // arriving message can depend on nothing but the bytes on the wire.
    secure.reset();
    // What the memory stage recorded as sent becomes its input, which makes one filter play both
    // ends.
    wire.feed(wire.stage->sent);
    bool end = false;
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    header->s_recv(wire.filter.get(), &end);
    EXPECT_TRUE(header->isSecure());
    // The header is released because the message made from it takes it over.
    std::unique_ptr<KivpSecureMessage> arrived(KivpSecureMessage::createInstance(header.release(), nullptr));
    arrived->s_recv(wire.filter.get());
    return arrived;
}

// Reads the header of the message a filter holds next and requires that the stream has not ended
// there.
std::unique_ptr<KivpMessageHeader> nextHeader(KivpMessageIOFilter* filter) {
    bool end = false;
    std::unique_ptr<KivpMessageHeader> header(KivpMessageHeader::createInstance(false));
    header->s_recv(filter, &end);
    EXPECT_FALSE(end);
    return header;
}

void expectPausingNop(KivpMessageIOFilter* filter) {
    std::unique_ptr<KivpMessageHeader> header = nextHeader(filter);
    // A failed ASSERT leaves this helper only; the calling test continues with its next line.
    ASSERT_TRUE(header->isNop());
    std::unique_ptr<KivpNopMessage> back(KivpNopMessage::createInstance(header.release()));
    back->s_recv(filter);
    EXPECT_TRUE(back->hasFlags(KivpNopMessage::FLAGS_PAUSE_));
    EXPECT_EQ(back->getAbortReason(), 0x9FFD);
}

// Converts a pointer to a concrete stage class to the base class, so that each getter's result can
// be compared with getStage(); null stays null.
KivpMessageIOStage* asStage(KivpMessageIOStage* stage) { return stage; }

TEST(KivpMessageIOFilterFactoryTest, EachFactoryHoldsItsStageAndOnlyThatGetterAnswers) {
    const Security security;
    struct Case {
        const char* name;
        Filter filter;
        Kind kind;
    };
    // In the last two rows TRANSPORT means that none of the four getters may answer, although the
    // memory stage reports ENCRYPTION or DECOMPRESSION.
    Case cases[] = {{"encryption", security.encryptor(), Kind::ENCRYPTION},
                    {"decryption", security.decryptor(), Kind::DECRYPTION},
                    {"compression", Filter(KivpMessageIOFilter::createCompressionIOFilter(0x0001)), Kind::COMPRESSION},
                    {"decompression", Filter(KivpMessageIOFilter::createDecompressionIOFilter()), Kind::DECOMPRESSION},
                    // A stage that only reports a kind is not a stage of that class.
                    {"memory encryption", Filter(KivpMessageIOFilter::createStageIOFilter(
                                              new kiv_testing::KivpMemoryStage(Kind::ENCRYPTION))),
                     Kind::TRANSPORT},
                    {"memory decompression", Filter(KivpMessageIOFilter::createStageIOFilter(
                                                 new kiv_testing::KivpMemoryStage(Kind::DECOMPRESSION))),
                     Kind::TRANSPORT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KivpMessageIOFilter* f = c.filter.get();
        KivpMessageIOStage* stage = f->getStage();
        // The stage itself for the one getter that matches the case, null for the other three.
        const auto expected = [&](Kind kind) { return c.kind == kind ? stage : nullptr; };
        EXPECT_EQ(asStage(f->getEncryptionFilter()), expected(Kind::ENCRYPTION));
        EXPECT_EQ(asStage(f->getDecryptionFilter()), expected(Kind::DECRYPTION));
        EXPECT_EQ(asStage(f->getCompressionFilter()), expected(Kind::COMPRESSION));
        EXPECT_EQ(asStage(f->getDecompressionFilter()), expected(Kind::DECOMPRESSION));
        // Skipped for the memory stages: their reported kind differs from the expected value in
        // the table by design.
        if (c.kind != Kind::TRANSPORT) {
            EXPECT_EQ(f->getStageKind(), c.kind);
            EXPECT_EQ(f->hasCipher(), c.kind == Kind::ENCRYPTION || c.kind == Kind::DECRYPTION);
        }
    }
}

TEST(KivpMessageIOFilterFactoryTest, RefusedSettingsRaiseWhatTheStageRaises) {
    const Bytes key(64, 1);
    // The buffer holds 64 bytes, but 31 are declared, one short of what this cipher needs; the
    // declared length decides.
    EXPECT_THROW(KivpMessageIOFilter::createEncryptionIOFilter(AES256_CBC_HMAC, key.data(), 31, SHA256, false,
                                                               nullptr, 0),
                 luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(KivpMessageIOFilter::createDecryptionIOFilter(0, key.data(), key.size(), SHA256, false, nullptr, 0),
                 luzo::_rt::LuzoIllegalArgumentException);
    // Two level bits at once are ambiguous and refused, while 0x0400 below is the single bit of
    // level 9, the highest.
    EXPECT_THROW(KivpMessageIOFilter::createCompressionIOFilter(0x0003), luzo::_rt::LuzoIllegalArgumentException);
    Filter level9(KivpMessageIOFilter::createCompressionIOFilter(0x0400));
    EXPECT_NE(level9->getCompressionFilter(), nullptr);
}

TEST(KivpMessageIOFilterFactoryTest, SecureMessagesRoundTripBetweenFactoryFilters) {
    struct Case {
        uint8_t cipher;
        uint8_t digest;
        bool noIntegrity;
        const char* mac;  // null: no MAC in force
    };
    // The CTR row names a digest but switches integrity off, so no MAC is in force. The GCM row
    // reports "AEAD" because the cipher itself authenticates the data.
    const Case cases[] = {{AES256_CBC_HMAC, SHA256, false, "HmacSHA256"},
                          {AES256_CBC_HMAC, SHA512, false, "HmacSHA512"},
                          {AES256_CBC_VMAC, SHA256, false, "VmacAES"},
                          {AES256_CTR_HMAC, SHA256, true, nullptr},
                          {AES256_GCM, SHA256, false, "AEAD"}};
    for (const Case& c : cases) {
        // Cipher and digest are packed into one number for the failure text: cipher 8 with digest
        // 7 shows as 807.
        SCOPED_TRACE(static_cast<int>(c.cipher) * 100 + c.digest);
        // Created before the filters, so that anything they log while being built is captured.
        kiv_testing::KivpLogCapture log;
        Security security;
        security.cipher = c.cipher;
        security.digest = c.digest;
        security.noIntegrity = c.noIntegrity;
        Filter encryptor = security.encryptor();
        Filter decryptor = security.decryptor();
        EXPECT_EQ(encryptor->getCipherAlgorithm(), decryptor->getCipherAlgorithm());
        // GCM counts as having a MAC here, although its messages carry no separate MAC bytes, as
        // the length check further down shows.
        EXPECT_EQ(encryptor->hasMac(), !c.noIntegrity);
        if (c.mac != nullptr) {
            EXPECT_EQ(encryptor->getMacAlgorithm(), c.mac);
            EXPECT_EQ(decryptor->getMacAlgorithm(), c.mac);
        } else {
            EXPECT_THROW(encryptor->getMacAlgorithm(), luzo::_rt::LuzoIllegalStateException);
        }
        // Two messages go through the same pair of filters, because the sequence starts at 0 and
        // both ends must advance it in step.
        for (uint32_t sequence = 0; sequence < 2; ++sequence) {
            pausingNop()->s_send(encryptor.get());
            std::unique_ptr<KivpSecureMessage> arrived = secureOverTheWire(encryptor.get());
            ASSERT_NE(arrived, nullptr);
            EXPECT_EQ(arrived->getMessageBodyEncodingSequence(), sequence);
            EXPECT_EQ(arrived->getMacLength() != 0, !c.noIntegrity && c.cipher != AES256_GCM);
            // The decryptor gets a plain pointer while arrived keeps owning the message, so
            // arrived has to live through the reads that follow.
            decryptor->getDecryptionFilter()->setEncrypted(arrived.get());
            expectPausingNop(decryptor.get());
            // Header and body together must use up the decrypted bytes; a remainder would mean the
            // two ends disagree on the message's length.
            EXPECT_EQ(decryptor->getDecryptionFilter()->_get_remaining(), 0U);
            EXPECT_EQ(decryptor->getDecryptionFilter()->_get_expected_sequence(), sequence + 1);
        }
        EXPECT_EQ(log.contains("Disabling MAC for data integrity checking"), c.noIntegrity);
    }
}

TEST(KivpMessageIOFilterFactoryTest, EndsThatDisagreeOnASettingRefuseTheMessage) {
    struct Case {
        const char* name;
        Security sender;
        Security receiver;
        const char* refusal;  // null: the cipher's own failure
    };
    // All cases start from identical defaults, and each then changes one setting on one side, so a
    // refusal can be traced to that setting.
    std::vector<Case> cases(4);
    cases[0].name = "key";
    // One flipped bit in the receiver's key must surface as an invalid MAC, not as a cipher error.
    cases[0].receiver.key[3] ^= 1;
    cases[0].refusal = "MAC in secure message is invalid.";
    cases[1].name = "digest";
    cases[1].receiver.digest = SHA512;
    cases[1].refusal = "Unexpected MAC data received in decryption filter.";
    cases[2].name = "integrity";
    // The sender adds no MAC while the receiver expects one. Its absence must be refused,
    // otherwise a message could drop its protection by leaving the MAC out.
    cases[2].sender.noIntegrity = true;
    cases[2].refusal = "Unexpected MAC data received in decryption filter.";
    cases[3].name = "additional data";
    // Both sides move to GCM, which has no separate MAC, so that the differing additional data is
    // caught by the cipher's own authentication.
    cases[3].sender.cipher = cases[3].receiver.cipher = AES256_GCM;
    cases[3].receiver.aaData[7] ^= 1;
    cases[3].refusal = nullptr;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kiv_testing::KivpLogCapture log;
        Filter encryptor = c.sender.encryptor();
        Filter decryptor = c.receiver.decryptor();
        pausingNop()->s_send(encryptor.get());
        std::unique_ptr<KivpSecureMessage> arrived = secureOverTheWire(encryptor.get());
        ASSERT_NE(arrived, nullptr);
        // Stays in place if setEncrypted throws nothing, so a wrongly accepted message fails the
        // comparison below by name.
        std::string outcome = "accepted";
        try {
            decryptor->getDecryptionFilter()->setEncrypted(arrived.get());
        } catch (const KivpException& e) {
            outcome = e.getMessage();
        } catch (const luzo::_rt::LuzoException&) {
            outcome = "cipher";
        }
        // A null refusal stands for a failure raised by the cipher, whose text is not compared.
        EXPECT_EQ(outcome, c.refusal != nullptr ? c.refusal : "cipher");
        // A refused message must not advance the sequence, or the next genuine one would be out of
        // step.
        EXPECT_EQ(decryptor->getDecryptionFilter()->_get_expected_sequence(), 0U);
    }
}

TEST(KivpMessageIOFilterFactoryTest, CompressedThenSecureAndBackThroughFactoryFilters) {
    const Security security;
    Filter compressor(KivpMessageIOFilter::createCompressionIOFilter(0x0001));
    Filter encryptor = security.encryptor();
    Filter decryptor = security.decryptor();
    Filter decompressor(KivpMessageIOFilter::createDecompressionIOFilter());

    KivpNopMessage* nop = pausingNop();
    // The compression stage takes the NOP over, so nop must not be deleted here.
    nop->s_send(compressor.get());
    std::unique_ptr<KivpCompressedMessage> compressed(compressor->getCompressionFilter()->takeCompressed());
    ASSERT_NE(compressed, nullptr);
    // The finished message is handed out once; a second call finds nothing.
    EXPECT_EQ(compressor->getCompressionFilter()->takeCompressed(), nullptr);
    compressed->_fix2send();
    // The secure message takes the NOP over from the compressed message.
    compressed->s_send(encryptor.get());
    std::unique_ptr<KivpSecureMessage> arrived = secureOverTheWire(encryptor.get());
    ASSERT_NE(arrived, nullptr);
    // The compressed message has given its source away, so destroying it cannot delete the NOP a
    // second time.
    EXPECT_EQ(compressed->getSource(), nullptr);
    // The secure message names the type of what it wraps, here the compressed message and not the
    // NOP inside it.
    EXPECT_EQ(arrived->getMessageBodyEncodingCommandType(), KivpCompressedMessage::CMD_);

    decryptor->getDecryptionFilter()->setEncrypted(arrived.get());
    // Layers come off in reverse order: the decryptor yields the compressed message, which is read
    // completely before the decompressor is given it.
    std::unique_ptr<KivpMessageHeader> outer = nextHeader(decryptor.get());
    ASSERT_TRUE(outer->isCompressed());
    std::unique_ptr<KivpCompressedMessage> inner(KivpCompressedMessage::createInstance(outer.release(), nullptr));
    inner->s_recv(decryptor.get());
    EXPECT_EQ(decryptor->getDecryptionFilter()->_get_remaining(), 0U);

    // Again a plain pointer: inner stays the owner and outlives the reads from the decompressor.
    decompressor->getDecompressionFilter()->setCompressed(inner.get());
    expectPausingNop(decompressor.get());
    EXPECT_EQ(decompressor->getDecompressionFilter()->_get_remaining(), 0U);
}

}  // namespace
