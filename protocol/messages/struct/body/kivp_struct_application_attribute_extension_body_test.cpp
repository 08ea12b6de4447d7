/*
 * Checks the attribute body and its bundle against in-memory filters. A sending filter collects
 * the wire bytes, which a test can compare or feed to a second filter and receive into a fresh
 * body. The tests cover number encoding, the rules for replacing and reading values, refused or
 * cut input, and runs of several entries. Each builds its own bodies and filters.
 */
#include "protocol/messages/struct/body/kivp_struct_application_attribute_extension_body.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "testing/kivp_memory_filter.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using _kiv::proto::msg::_struct::KivpStructException;
using _kiv::proto::msg::_struct::body::KivpStructApplicationAttributeExtensionBody;
using _kiv::proto::msg::_struct::body::KivpStructApplicationAttributeExtensionBundle;
using _kiv::transport::io::KivtIOException;
using luzo::_rt::LuzoIllegalStateException;
using luzo::_rt::LuzoUnsupportedOperationException;
using Body = KivpStructApplicationAttributeExtensionBody;
using Bytes = std::vector<uint8_t>;

// _fix2send comes first, as it settles the length that the head carries.
Bytes sendFixed(Body& body) {
    body._fix2send();
    kiv_testing::KivpMemoryFilter out;
    body.s_send(out.filter.get());
    return out.stage->sent;
}

TEST(KivpStructApplicationAttributeTest, NumbersOnTheWire) {
    Body u16;
    u16.setId(7);
    u16.setUint16(0x1234);
    // Eight fixed bytes and two value bytes make 10, padded with 6 zeros to 16. The second byte is
    // that pad count, and the length field is 2 for 16 bytes.
    EXPECT_EQ(sendFixed(u16), (Bytes{0x00, 0x06, 0x00, 0x02, 0x03, 0x07, 0x00, 0x02, 0x12, 0x34, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(u16._mean_length(), 10);
    EXPECT_EQ(u16._length(), 16);

    Body u64;
    u64.setUint64(1);
    const Bytes wire = sendFixed(u64);
    EXPECT_EQ(wire, (Bytes{0x00, 0x00, 0x00, 0x02, 0x05, 0x00, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0, 1}));

    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    Body back;
    EXPECT_EQ(back.s_recv(in.filter.get()), 16u);
    EXPECT_TRUE(back.isType(Body::TYPE_UINT64_));
    EXPECT_EQ(back.getUint64(), 1u);
    EXPECT_THROW(back.getUint32(), LuzoIllegalStateException);
}

TEST(KivpStructApplicationAttributeTest, ValueRules) {
    Body body;
    body.setUint8(1);
    EXPECT_THROW(body.setUint8(2), LuzoIllegalStateException);
    EXPECT_EQ(body.getUint8(), 1);
    body.setStringBytes(3, "abc");  // a string replaces any value
    EXPECT_TRUE(body.isType(Body::TYPE_STRING_));
    EXPECT_EQ(body.getStringBytesLength(), 3);
    EXPECT_THROW(body.getUint8(), LuzoIllegalStateException);
    EXPECT_THROW(body.setStringBytes(2, nullptr), KivpStructException);
    EXPECT_EQ(body.getStringBytesLength(), 3);  // unchanged

    Body empty;
    // A null pointer is accepted for length 0. The type is set but no bytes are kept, so the
    // length getter throws instead of giving 0.
    empty.setStringBytes(0, nullptr);
    EXPECT_TRUE(empty.isType(Body::TYPE_STRING_));
    EXPECT_THROW(empty.getStringBytesLength(), LuzoIllegalStateException);

    Body u16;
    u16.setUint16(5);
    EXPECT_THROW(u16.getUint32(), LuzoIllegalStateException);
    EXPECT_THROW(Body().getUint8(), LuzoIllegalStateException);
    EXPECT_THROW(u16.setDouble(1.5), LuzoUnsupportedOperationException);
    EXPECT_THROW(u16.getFloat(), LuzoUnsupportedOperationException);

    // A string the body's 16-bit length cannot hold is refused, not cut.
    std::string big(65521, 's');
    EXPECT_THROW(body.setStringBytes(big.size(), big.data()), KivpStructException);
    // 8 + 65520 is 65528, the largest size accepted and a multiple of 8, so no padding is added.
    body.setStringBytes(65520, big.data());
    body._fix2send();
    EXPECT_EQ(body._length(), 65528);
}

TEST(KivpStructApplicationAttributeTest, ReceiveRefusals) {
    struct Case {
        const char* name;
        Bytes wire;
        const char* message;
    };
    // In the first case 16 bytes leave room for a value of 8, but the field says 9. In the second
    // the declared length of 0 does not even cover the head.
    const Case cases[] = {
        {"value past the body",
         {0x00, 0x00, 0x00, 0x02, 0x01, 0x01, 0x00, 0x09, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'},
         "Insufficient buffer length to read an attribute."},
        {"declared length 0", {0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00}, "Insufficient buffer length to read."},
    };
    for (const Case& c : cases) {
        kiv_testing::KivpMemoryFilter in;
        in.feed(c.wire);
        Body body;
        try {
            body.s_recv(in.filter.get());
            ADD_FAILURE() << c.name;
        } catch (const KivpStructException& e) {
            EXPECT_EQ(e.getMessage(), c.message) << c.name;
        }
        // The wire carries type 1 in both cases, yet the body must not take it on after a refusal.
        EXPECT_FALSE(body.isType(Body::TYPE_STRING_)) << c.name;
    }
    kiv_testing::KivpMemoryFilter cut;
    // The head promises 16 bytes but 9 are fed, so the read itself fails with an I/O exception
    // rather than a struct one.
    cut.feed({0x00, 0x00, 0x00, 0x02, 0x01, 0x01, 0x00, 0x02, 'a'});
    Body body;
    EXPECT_THROW(body.s_recv(cut.filter.get()), KivtIOException);
}

TEST(KivpStructApplicationAttributeTest, ReceivedNumberShorterThanItsTypeStaysInItsBytes) {
    // Type uint64 with a one-byte value: the getter reads that byte only.
    kiv_testing::KivpMemoryFilter in;
    in.feed({0x00, 0x07, 0x00, 0x02, 0x05, 0x01, 0x00, 0x01, 0x2A, 0, 0, 0, 0, 0, 0, 0});
    Body body;
    body.s_recv(in.filter.get());
    // Reading all eight bytes would give 0x2A00000000000000 instead, as the padding would be
    // shifted in.
    EXPECT_EQ(body.getUint64(), 0x2Au);
}

TEST(KivpStructApplicationAttributeTest, BundleRun) {
    KivpStructApplicationAttributeExtensionBundle bundle;
    EXPECT_EQ(bundle.getUint32(), 0u);
    EXPECT_FALSE(bundle.isType(Body::TYPE_UINT32_));
    EXPECT_EQ(bundle.getStringBytesPtr(), nullptr);
    bundle.setId(1);
    bundle.setUint32(0xCAFE);
    bundle.fix();
    bundle.setId(2);
    bundle.setStringBytes(2, "hi");
    bundle.fix();
    bundle.setId(3);  // never fixed: never sent
    EXPECT_EQ(bundle.size(), 2u);
    bundle._fix2send();
    bundle.setNextMessageBody(22);
    // Each fixed entry takes 16 bytes: 8 + 4 padded by 4, and 8 + 2 padded by 6.
    EXPECT_EQ(bundle._length(), 32u);
    kiv_testing::KivpMemoryFilter out;
    bundle.s_send(out.filter.get());
    ASSERT_EQ(out.stage->sent.size(), 32u);
    // The first byte of a body names the one after it: the first entry names id 25, the second the
    // 22 set above.
    EXPECT_EQ(out.stage->sent[0], Body::ID_);
    EXPECT_EQ(out.stage->sent[16], 22);

    kiv_testing::KivpMemoryFilter in;
    in.feed(out.stage->sent);
    KivpStructApplicationAttributeExtensionBundle back;
    EXPECT_EQ(back.s_recv(in.filter.get()), 32u);
    EXPECT_EQ(back.getNextMessageBody(), 22);
    EXPECT_FALSE(back.hasNext());  // the cursor starts at the end
    back.resetIterator();
    back.next();
    EXPECT_EQ(back.getId(), 1);
    EXPECT_EQ(back.getUint32(), 0xCAFEu);
    back.next();
    EXPECT_EQ(back.getId(), 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.getStringBytesPtr()), back.getStringBytesLength()), "hi");
    EXPECT_FALSE(back.hasNext());
    EXPECT_THROW(back.next(), KivpStructException);
}

TEST(KivpStructApplicationAttributeTest, BundleUnsupportedSetterLeavesAnEmptyEntry) {
    KivpStructApplicationAttributeExtensionBundle bundle;
    // The bundle fetches the current entry before the body throws, so an entry without a value
    // stays behind and fix counts it.
    EXPECT_THROW(bundle.setDouble(1.5), LuzoUnsupportedOperationException);
    bundle.fix();
    EXPECT_EQ(bundle.size(), 1u);
    EXPECT_THROW(bundle.setNextMessageBody(0x80 | 5), KivpStructException);
    bundle.setMustUnderstand();
    try {
        // In BundleRun the same call passes before a next type is given. Here the bundle is marked
        // must-understand and its next type was refused, so it throws.
        bundle._fix2send();
        FAIL();
    } catch (const KivpStructException& e) {
        EXPECT_EQ(e.getMessage(), "Invalid next message body type.");
    }
}

}  // namespace
