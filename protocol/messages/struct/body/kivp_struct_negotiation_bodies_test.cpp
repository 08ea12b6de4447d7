#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/body/kivp_struct_block_cipher_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_block_cipher_response_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_compressor_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_compressor_response_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_message_digest_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_message_digest_response_extension_body.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "testing/kivp_body_wire.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_memory_filter.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using namespace _kiv::proto::msg::_struct::body;
using _kiv::proto::msg::_struct::KivpStructException;
using _kiv::transport::io::KivtIOException;
using Bytes = std::vector<uint8_t>;
using Cipher = KivpStructBlockCipherExtensionBody;
using Digest = KivpStructMessageDigestExtensionBody;

template <class Body>
Bytes sent(Body& body) {
    kiv_testing::KivpMemoryFilter memory;
    body._fix2send();
    body.s_send(memory.filter.get());
    body.s_send(memory.filter.get());  // written once
    return memory.stage->sent;
}

template <class Body>
size_t received(Body& body, Bytes bytes) {
    kiv_testing::KivpMemoryFilter memory;
    memory.feed(std::move(bytes));
    const size_t n = body.s_recv(memory.filter.get());
    EXPECT_EQ(memory.stage->position, n) << "consumed what it reports";
    EXPECT_EQ(body.s_recv(memory.filter.get()), 0u);  // read once
    return n;
}

// Every id 0..255 against the cipher table: transformation, key bits, MAC kind.
TEST(KivpStructBlockCipherTableTest, PredicatesMatchTheCipherTable) {
    enum Mode { NONE, CBC, CTR, GCM };
    enum Mac { NO_MAC, HMAC, VMAC, VMAC64 };
    struct Row {
        uint8_t id;
        Mode mode;
        uint16_t bits;
        Mac mac;
    };
    const Row rows[] = {
        {2, CBC, 128, HMAC},   {4, CBC, 192, HMAC},   {8, CBC, 256, HMAC},     {21, CBC, 128, HMAC},
        {22, CBC, 192, HMAC},  {23, CBC, 256, HMAC},  {25, CBC, 128, VMAC},    {26, CBC, 192, VMAC},
        {27, CBC, 256, VMAC},  {29, CBC, 128, VMAC64}, {30, CBC, 192, VMAC64}, {31, CBC, 256, VMAC64},
        {37, CTR, 128, HMAC},  {38, CTR, 192, HMAC},  {39, CTR, 256, HMAC},    {41, CTR, 128, VMAC},
        {42, CTR, 192, VMAC},  {43, CTR, 256, VMAC},  {45, CTR, 128, VMAC64},  {46, CTR, 192, VMAC64},
        {47, CTR, 256, VMAC64}, {49, GCM, 128, NO_MAC}, {50, GCM, 192, NO_MAC}, {51, GCM, 256, NO_MAC},
    };
    for (int value = 0; value < 256; ++value) {
        const uint8_t id = static_cast<uint8_t>(value);
        Row row{id, NONE, 0, NO_MAC};
        for (const Row& r : rows) {
            if (r.id == id) {
                row = r;
            }
        }
        SCOPED_TRACE(value);
        EXPECT_EQ(Cipher::isUndefined(id), id == 0);
        EXPECT_EQ(Cipher::isDefined(id), id != 0);
        EXPECT_EQ(Cipher::isCryptographicTransformation(id), row.mode != NONE);
        EXPECT_EQ(Cipher::isAES_CBC_PKCS5(id), row.mode == CBC);
        EXPECT_EQ(Cipher::isAES_CTR_NOPAD(id), row.mode == CTR);
        EXPECT_EQ(Cipher::isAES_GCM_NOPAD(id), row.mode == GCM);
        EXPECT_EQ(Cipher::isGCM_AEAD(id), row.mode == GCM);
        EXPECT_EQ(Cipher::isCryptographicTransformationRequiringCryptographicDigest(id), row.mac == HMAC);
        EXPECT_EQ(Cipher::isAES_VMAC(id), row.mac == VMAC);
        EXPECT_EQ(Cipher::isAES_VMAC64(id), row.mac == VMAC64);
        EXPECT_EQ(Cipher::getAES_KeyLength(id), row.bits);
        EXPECT_EQ(Cipher::supportedTransformation(id), id == 1 || row.mode != NONE);
    }
    EXPECT_EQ(Cipher::SUPPORTED_[0], 1);
    EXPECT_EQ(Cipher::SUPPORTED_[Cipher::NUMBER_OF_SUPPORTED_ - 1], 51);
}

TEST(KivpStructMessageDigestTableTest, PredicatesAndLengthsMatchTheDigestTable) {
    const uint16_t bits[22] = {0, 0, 128, 128, 128, 160, 224, 256, 384, 512, 192,
                               512, 128, 160, 256, 320, 32, 128, 64, 128, 64, 32};
    const bool safe[22] = {false, false, false, false, true, true, true, true, true, true, true,
                           true, false, true, true, true, false, false, false, false, false, false};
    for (int value = 0; value < 256; ++value) {
        const uint8_t id = static_cast<uint8_t>(value);
        SCOPED_TRACE(value);
        EXPECT_EQ(Digest::isUndefined(id), id == 0);
        EXPECT_EQ(Digest::isDefined(id), id != 0);
        EXPECT_EQ(Digest::isHashAlgorithm(id), id > 1);
        EXPECT_EQ(Digest::supportedAlgorithm(id), id >= 2 && id <= 21);
        EXPECT_EQ(Digest::isSafeCryptographic(id), id < 22 && safe[id]);
        if (id >= 1 && id <= 21) {
            EXPECT_EQ(Digest::lengthInBits(id), bits[id]);
        } else {
            EXPECT_THROW(Digest::lengthInBits(id), KivpStructException);
        }
    }
    for (int i = 0; i < Digest::NUMBER_OF_SUPPORTED_; ++i) {
        EXPECT_EQ(Digest::SUPPORTED_[i], i + 2);
    }
}

TEST(KivpStructBlockCipherExtensionBodyTest, OfferWireFormAndRoundTrip) {
    Cipher offer;
    offer.addFlags(0xC0);
    offer.addFlagsExtension(0x80);
    offer.addTransformation(49);
    offer.addTransformation(2);
    offer.addTransformation(38);
    EXPECT_EQ(offer._mean_length(), 11);
    EXPECT_EQ(offer._length(), 16);
    const Bytes wire = sent(offer);
    EXPECT_EQ(wire, (Bytes{0x00, 0x05, 0x00, 0x02, 0xC0, 0x80, 0x00, 0x03, 49, 2, 38, 0, 0, 0, 0, 0}));

    Cipher back;
    EXPECT_EQ(received(back, wire), 16u);
    EXPECT_TRUE(back.hasFlags(0xC0));
    EXPECT_TRUE(back.hasFlagsExtension(0x80));
    ASSERT_EQ(back.getNumberOfTransformations(), 3);
    EXPECT_EQ(back.getTransformation(0), 49);
    EXPECT_EQ(back.getTransformation(2), 38);
    EXPECT_TRUE(back.hasTransformation(2));
    EXPECT_FALSE(back.hasTransformation(8));

    Cipher empty;
    EXPECT_EQ(empty._mean_length(), 8);
    EXPECT_EQ(sent(empty).size(), 8u);
}

TEST(KivpStructBlockCipherExtensionBodyTest, IndexIsCheckedAgainstTheCount) {
    Cipher offer;
    offer.addTransformation(2);
    EXPECT_THROW(offer.getTransformation(1), KivpStructException);
    offer._add_transformation(4);  // the count stays 1, so 4 is neither reachable nor sent
    EXPECT_THROW(offer.getTransformation(1), KivpStructException);
    EXPECT_EQ(sent(offer), (Bytes{0x00, 0x07, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 2, 0, 0, 0, 0, 0, 0, 0}));
}

// Received list bodies: declared lengths and counts must fit what the body carries.
TEST(KivpStructListBodiesTest, ReceivedListsAreBoundedByTheirDeclaredLength) {
    {
        Cipher body;  // length 0 units
        EXPECT_THROW(received(body, {0x00, 0x00, 0x00, 0x00}), KivpStructException);
    }
    {
        Cipher body;  // 8 bytes declared, count says 5
        EXPECT_THROW(received(body, {0x00, 0x00, 0x00, 0x01, 0xC0, 0x00, 0x00, 0x05}), KivpStructException);
        EXPECT_EQ(body.getNumberOfTransformations(), 0);
    }
    {
        Cipher body;  // declared 16 bytes, stream ends after 10
        EXPECT_THROW(received(body, {0x00, 0x05, 0x00, 0x02, 0xC0, 0x00, 0x00, 0x03, 49, 2}), KivtIOException);
    }
    {
        Digest body;
        EXPECT_THROW(received(body, {0x00, 0x00, 0x00, 0x00}), KivpStructException);
    }
    {
        Digest body;  // 8 bytes declared: room for 2 ids, count says 3
        EXPECT_THROW(received(body, {0x00, 0x00, 0x00, 0x01, 0x00, 0x03, 7, 5}), KivpStructException);
    }
    {
        Cipher body;  // must-understand bit in the head
        EXPECT_THROW(received(body, {0x8A, 0x00, 0x00, 0x01, 0, 0, 0, 0}), KivpStructException);
    }
}

// A list declaring 65535 units inside a message of 16 bytes is refused by the body, from its
// head alone, before memory is sought for the half megabyte it claims.
TEST(KivpStructListBodiesTest, DeclaredLengthPastTheMessageIsRefusedBeforeAllocation) {
    for (const bool cipher : {true, false}) {
        SCOPED_TRACE(cipher ? "cipher" : "digest");
        kiv_testing::KivpLogCapture log;
        kiv_testing::KivpMemoryFilter memory;
        memory.feed({0x00, 0x00, 0xFF, 0xFF, 0xC0, 0x00, 0x00, 0x01, 2, 0, 0, 0, 0, 0, 0, 0});
        memory.filter->_open_message_payload(16, 0);
        Cipher cipherBack;
        Digest digestBack;
        KivpStructExtensionBody& back = cipher ? static_cast<KivpStructExtensionBody&>(cipherBack) : digestBack;
        EXPECT_THROW(back.s_recv(memory.filter.get()), KivpStructException);
        EXPECT_EQ(memory.stage->position, 4u);
        EXPECT_TRUE(log.contains("Unexpected size to read (12 < 524276)."));
        EXPECT_FALSE(log.contains("runs past its declared length"));
    }
}

// Each list body refuses in its own words.
TEST(KivpStructListBodiesTest, RefusalsKeepTheirTexts) {
    using kiv_testing::kivpStructFailure;
    Cipher cipher;
    cipher.addTransformation(2);
    EXPECT_EQ(kivpStructFailure([&] { cipher.getTransformation(1); }),
              "The given index for finding a transformation for cipher is over the number of them saved.");
    Digest digest;
    EXPECT_EQ(kivpStructFailure([&] { digest.getAlgorithm(0); }),
              "The given index for finding an algorithm of digest is over the number of them saved.");
    const struct {
        const char* name;
        bool cipher;
        Bytes bytes;
        const char* text;
    } cases[] = {
        {"cipher, no content", true, {0x00, 0x00, 0x00, 0x00}, "Insufficient buffer length to read."},
        {"cipher, count past the content", true, {0x00, 0x00, 0x00, 0x01, 0xC0, 0x00, 0x00, 0x05},
         "Insufficient buffer length to read cipher blocks."},
        {"digest, no content", false, {0x00, 0x00, 0x00, 0x00}, "Insufficient buffer length to read."},
        {"digest, count past the content", false, {0x00, 0x00, 0x00, 0x01, 0x00, 0x03, 7, 5},
         "Insufficient buffer length to read algorithms."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Cipher cipherBack;
        Digest digestBack;
        KivpStructExtensionBody& back = c.cipher ? static_cast<KivpStructExtensionBody&>(cipherBack) : digestBack;
        EXPECT_EQ(kivpStructFailure([&] { received(back, c.bytes); }), c.text);
    }
}

TEST(KivpStructMessageDigestExtensionBodyTest, OfferWireFormAndRoundTrip) {
    Digest two;
    two.addAlgorithm(7);
    two.addAlgorithm(5);
    EXPECT_EQ(two._mean_length(), 8);
    EXPECT_EQ(sent(two), (Bytes{0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 7, 5}));

    Digest three;
    three.addAlgorithm(7);
    three.addAlgorithm(5);
    three.addAlgorithm(4);
    EXPECT_EQ(three._mean_length(), 9);
    EXPECT_EQ(three._length(), 16);
    const Bytes wire = sent(three);
    EXPECT_EQ(wire, (Bytes{0x00, 0x07, 0x00, 0x02, 0x00, 0x03, 7, 5, 4, 0, 0, 0, 0, 0, 0, 0}));

    Digest back;
    EXPECT_EQ(received(back, wire), 16u);
    ASSERT_EQ(back.getNumberOfAlgorithms(), 3);
    EXPECT_EQ(back.getAlgorithm(0), 7);
    EXPECT_EQ(back.getAlgorithm(2), 4);
    EXPECT_THROW(back.getAlgorithm(3), KivpStructException);
}

TEST(KivpStructFixedNegotiationBodiesTest, WireFormsAndRoundTrips) {
    KivpStructBlockCipherResponseExtensionBody cipher;
    cipher.addFlags(0xC0);
    cipher.setTransformation(49);
    const Bytes cipherWire = sent(cipher);
    EXPECT_EQ(cipherWire, (Bytes{0x00, 0x00, 0x00, 0x01, 0xC0, 0x00, 0x00, 0x31}));
    KivpStructBlockCipherResponseExtensionBody cipherBack;
    EXPECT_EQ(received(cipherBack, cipherWire), 8u);
    EXPECT_EQ(cipherBack.getTransformation(), 49);
    EXPECT_EQ(cipherBack.getFlags(), 0xC0);

    KivpStructMessageDigestResponseExtensionBody digest;
    digest.setDigest(7, 256 / 8 - 1);
    EXPECT_EQ(digest.getDigestLengthInBits(), 256u);
    const Bytes digestWire = sent(digest);
    EXPECT_EQ(digestWire, (Bytes{0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x07, 0x1F}));
    KivpStructMessageDigestResponseExtensionBody digestBack;
    received(digestBack, {0x00, 0x00, 0x00, 0x01, 0xAB, 0xCD, 0x07, 0x1F});  // reserved ignored
    EXPECT_EQ(digestBack.getDigestAlgorithm(), 7);
    EXPECT_EQ(digestBack.getDigestLengthInBytes(), 32);

    KivpStructCompressorExtensionBody compressor;
    compressor.addFlags(0xC0);
    compressor.setFlags(0x80, 0x07FF);
    const Bytes compressorWire = sent(compressor);
    EXPECT_EQ(compressorWire, (Bytes{0x00, 0x00, 0x00, 0x01, 0xC0, 0x80, 0x07, 0xFF}));
    KivpStructCompressorExtensionBody compressorBack;
    received(compressorBack, compressorWire);
    EXPECT_EQ(compressorBack.getFlagsAlgorithm(), 0x80);
    EXPECT_EQ(compressorBack.getFlagsLevel(), 0x07FF);
    EXPECT_TRUE(compressorBack.hasFlags(0xC0));

    KivpStructCompressorResponseExtensionBody response;
    response.setScheme(0x80, KivpStructCompressorExtensionBody::FLAG_LEVEL_6_);
    EXPECT_EQ(sent(response), (Bytes{0x00, 0x00, 0x00, 0x01, 0x00, 0x80, 0x00, 0x80}));
    KivpStructCompressorResponseExtensionBody responseBack;  // any values when received
    received(responseBack, {0x00, 0x00, 0x00, 0x01, 0x40, 0x7F, 0xF8, 0x00});
    EXPECT_EQ(responseBack.getSchemeAlgorithm(), 0x7F);
    EXPECT_EQ(responseBack.getSchemeLevel(), 0xF800);
}

TEST(KivpStructCompressorExtensionBodyTest, FlagsAreChecked) {
    KivpStructCompressorExtensionBody compressor;
    compressor.setFlags(0x80, 0x0001);
    EXPECT_THROW(compressor.setFlags(0x80, 0x0800), KivpStructException);
    EXPECT_THROW(compressor.setFlags(0x40, 0x0001), KivpStructException);
    EXPECT_EQ(compressor.getFlagsLevel(), 0x0001);  // nothing stored on refusal
    EXPECT_EQ(compressor.getFlagsAlgorithm(), 0x80);

    KivpStructCompressorExtensionBody received8;  // a received offer is checked like a local one
    EXPECT_THROW(received(received8, {0x00, 0x00, 0x00, 0x01, 0x00, 0x80, 0x08, 0x00}), KivpStructException);

    KivpStructCompressorResponseExtensionBody response;
    EXPECT_THROW(response.setScheme(0x81, 0x0001), KivpStructException);
    EXPECT_THROW(response.setScheme(0x80, 0x1000), KivpStructException);
    response._set_scheme(0x81, 0x1000);
    EXPECT_EQ(response.getSchemeAlgorithm(), 0x81);
}

TEST(KivpStructFixedNegotiationBodiesTest, ShortAndMisdeclaredBodiesAreRefused) {
    KivpStructBlockCipherResponseExtensionBody shortBody;
    EXPECT_THROW(received(shortBody, {0x00, 0x00, 0x00, 0x01, 0xC0}), KivtIOException);
    KivpStructMessageDigestResponseExtensionBody longer;  // declares 16 bytes
    EXPECT_THROW(received(longer, {0x00, 0x00, 0x00, 0x02, 0, 0, 7, 31, 0, 0, 0, 0, 0, 0, 0, 0}),
                 KivpStructException);
}

}  // namespace
