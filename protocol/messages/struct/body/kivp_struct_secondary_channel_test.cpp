#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/body/kivp_struct_secondary_channel_option.h"
#include "protocol/messages/struct/body/kivp_struct_secondary_channel_option_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_secondary_channel_option_extension_bundle.h"
#include "protocol/messages/struct/body/kivp_struct_secondary_channel_request_extension_body.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "testing/kivp_memory_filter.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using namespace _kiv::proto::msg::_struct::body;
using _kiv::proto::msg::_struct::KivpStructException;
using _kiv::transport::io::KivtIOException;
using luzo::_rt::LuzoIllegalArgumentException;
using Bytes = std::vector<uint8_t>;
using Option = KivpStructSecondaryChannelOption;
using OptionBody = KivpStructSecondaryChannelOptionExtensionBody;
using OptionBundle = KivpStructSecondaryChannelOptionExtensionBundle;
using Request = KivpStructSecondaryChannelRequestExtensionBody;

template <class T>
Bytes sent(T& item) {
    kiv_testing::KivpMemoryFilter out;
    item.s_send(out.filter.get());
    item.s_send(out.filter.get());  // written once
    return out.stage->sent;
}

template <class T>
size_t received(T& item, const Bytes& wire) {
    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    const size_t n = item.s_recv(in.filter.get());
    EXPECT_EQ(in.stage->position, n) << "consumed what it reports";
    EXPECT_EQ(item.s_recv(in.filter.get()), 0u);  // read once
    return n;
}

TEST(KivpStructSecondaryChannelOptionTest, RecordsAndBodiesOnTheWire) {
    Option tcp;
    tcp.setFlags(Option::FLAGS_TCP_);
    tcp.setPortNumber(874);
    tcp.setQwtpPortNumber(9);  // kept, but travels only with the QwTP flag
    EXPECT_EQ(tcp._length(), 4u);
    EXPECT_EQ(sent(tcp), (Bytes{0x01, 0x00, 0x03, 0x6A}));
    OptionBody tcpBody;
    tcpBody.setFlags(Option::FLAGS_TCP_);
    tcpBody.setPortNumber(874);
    tcpBody._fix2send();
    EXPECT_EQ(tcpBody._mean_length(), 8);
    EXPECT_EQ(tcpBody._get_pad_length(), 0);
    EXPECT_EQ(tcpBody.getLength(), 1);

    OptionBody full;
    full.setFlags(Option::FLAGS_TCP_ | Option::FLAGS_QWTP_);
    full.setPortNumber(874);
    full.setQwtpPortNumber(65520);
    full.setHostname(9, "kiv.local");
    EXPECT_TRUE(full.hasFlags(0x89));
    full._fix2send();
    EXPECT_EQ(full._mean_length(), 23);
    EXPECT_EQ(full._get_pad_length(), 1);
    EXPECT_EQ(full.getLength(), 3);
    const Bytes wire = sent(full);
    const std::string name = "kiv.local";
    Bytes expected = {0x00, 0x01, 0x00, 0x03, 0x89, 0x00, 0x03, 0x6A, 0xFF, 0xF0, 0x00, 0x00, 0x00, 0x09};
    expected.insert(expected.end(), name.begin(), name.end());
    expected.push_back(0);
    EXPECT_EQ(wire, expected);

    OptionBody back;
    EXPECT_EQ(received(back, wire), 24u);
    EXPECT_EQ(back.getPortNumber(), 874);
    EXPECT_EQ(back.getQwtpPortNumber(), 65520);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.getHostnamePtr()), back.getHostnameLength()), name);

    // An empty host name still travels, with length 0.
    Option empty;
    empty.setHostname(0, nullptr);
    EXPECT_TRUE(empty.hasFlags(Option::FLAGS_HOSTNAME_));
    EXPECT_EQ(sent(empty), (Bytes{0x80, 0x00, 0x00, 0x00, 0x00, 0x00}));
    try {
        empty.setHostname(2, nullptr);
        FAIL();
    } catch (const KivpStructException& e) {
        EXPECT_EQ(e.getMessage(), "The given length of a path is over zero, but the given buffer for that is null.");
    }
}

TEST(KivpStructSecondaryChannelOptionTest, ReceiveRefusals) {
    const Bytes good = {0x00, 0x04, 0x00, 0x02, 0x80, 0x00, 0x03, 0x6A, 0x00, 0x02, 'h', 'i', 0x00, 0x00, 0x00, 0x00};
    Bytes longName = good;
    longName[9] = 0x40;  // a 64-byte name in a 16-byte body
    Bytes extraUnit = good;
    extraUnit[3] = 3;
    extraUnit.resize(24, 0);
    struct Case {
        const char* what;
        Bytes wire;
        size_t cut;
        bool io;
    } const cases[] = {
        {"short record", good, 6, true},
        {"short name", good, 11, true},
        {"short padding", good, 13, true},
        {"name longer than the body", longName, SIZE_MAX, false},
        {"eight bytes left over", extraUnit, SIZE_MAX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        OptionBody body;
        kiv_testing::KivpMemoryFilter in;
        in.feed(c.wire, c.cut);
        if (c.io) {
            EXPECT_THROW(body.s_recv(in.filter.get()), KivtIOException);
        } else {
            EXPECT_THROW(body.s_recv(in.filter.get()), KivpStructException);
        }
    }
}

// A record read with room from its container, but in a message that holds 2 more bytes: a
// 65535-byte name is refused before a buffer is made, and the record keeps no name.
TEST(KivpStructSecondaryChannelOptionTest, NamePastTheMessageIsRefusedBeforeAllocation) {
    kiv_testing::KivpMemoryFilter in;
    in.feed({0x80, 0x00, 0x03, 0x6A, 0xFF, 0xFF, 'h', 'i'});
    in.filter->_open_message_payload(8, 0);
    Option back;
    EXPECT_THROW(back.s_recv(in.filter.get(), SIZE_MAX), KivpStructException);
    EXPECT_EQ(in.stage->position, 6u);
    EXPECT_EQ(back.getHostnameLength(), 0);
    EXPECT_EQ(back.getHostnamePtr(), nullptr);
}

TEST(KivpStructSecondaryChannelOptionTest, BundleRunComesBack) {
    OptionBundle bundle;
    EXPECT_EQ(bundle.getPortNumber(), 0);
    EXPECT_FALSE(bundle.hasNext());
    EXPECT_THROW(bundle._fix2send(), KivpStructException);
    for (uint16_t port : {874, 875}) {
        bundle.setFlags(Option::FLAGS_TCP_);
        bundle.setPortNumber(port);
        bundle.fix();
    }
    bundle._fix2send();
    bundle.setNextMessageBody(0);
    const Bytes wire = sent(bundle);
    ASSERT_EQ(wire.size(), 16u);
    EXPECT_EQ(wire[0], OptionBody::ID_);
    EXPECT_EQ(wire[8], 0);

    OptionBundle back;
    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    EXPECT_EQ(back.s_recv(in.filter.get()), 16u);
    EXPECT_EQ(back.size(), 2u);
    EXPECT_EQ(back.getNextMessageBody(), 0);
    back.resetIterator();
    back.next();
    EXPECT_EQ(back.getPortNumber(), 874);
    back.next();
    EXPECT_EQ(back.getPortNumber(), 875);
    EXPECT_THROW(back.next(), KivpStructException);
}

class KivpStructSecondaryChannelRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < 32; ++i) {
            id.push_back(static_cast<uint8_t>(i));
            mac.push_back(static_cast<uint8_t>(0xC0 + i));
        }
        token.assign(48, 0x5A);
    }
    Bytes id, token, mac;
};

TEST_F(KivpStructSecondaryChannelRequestTest, FullRequestLengthsAndRoundTrip) {
    Request request;
    request.setIdEncoded(32, id.data());
    request.setChannelIndex(3);
    request.setEncrypted(48, token.data());
    request.setMac(32, mac.data());
    request._fix2send();
    EXPECT_EQ(request._mean_length(), 124);
    EXPECT_EQ(request._get_pad_length(), 4);
    EXPECT_EQ(request.getLength(), 16);
    const Bytes wire = sent(request);
    ASSERT_EQ(wire.size(), 128u);
    EXPECT_EQ(wire[4], 0xC0);
    EXPECT_EQ(wire[5], 2);  // 32 bytes = 8 << 2
    EXPECT_EQ(wire[6], 0x00);
    EXPECT_EQ(wire[7], 0x03);
    EXPECT_EQ(wire[9], 48);
    EXPECT_EQ(wire[11], 32);

    Request back;
    EXPECT_EQ(received(back, wire), 128u);
    EXPECT_EQ(back.getChannelIndex(), 3);
    EXPECT_EQ(Bytes(back.getIdEncodedPtr(), back.getIdEncodedPtr() + back.getIdEncodedLength()), id);
    EXPECT_EQ(Bytes(back.getEncryptedPtr(), back.getEncryptedPtr() + back.getEncryptedLength()), token);
    EXPECT_EQ(Bytes(back.getMacPtr(), back.getMacPtr() + back.getMacLength()), mac);

    // Only the low bytes count on receipt.
    Bytes high = wire;
    high[6] = 0x01;
    high[8] = 0x02;
    high[10] = 0x7F;
    Request lenient;
    EXPECT_EQ(received(lenient, high), 128u);
    EXPECT_EQ(lenient.getChannelIndex(), 3);
    EXPECT_EQ(lenient.getEncryptedLength(), 48);
    EXPECT_EQ(lenient.getMacLength(), 32);
}

TEST_F(KivpStructSecondaryChannelRequestTest, SetterAndSendingRefusals) {
    Request request;
    EXPECT_EQ(request.getIdEncodedLength(), 8);
    EXPECT_EQ(request.getIdEncodedPtr(), nullptr);
    // Without its identifier a request is refused before anything is built.
    EXPECT_THROW(request._fix2send(), KivpStructException);
    EXPECT_THROW(request.setIdEncoded(24, id.data()), LuzoIllegalArgumentException);
    EXPECT_THROW(request.setIdEncoded(12, id.data()), LuzoIllegalArgumentException);  // not 8 << k
    EXPECT_THROW(request.setIdEncoded(4, nullptr), KivpStructException);

    // The receiver keeps only the low byte of these three.
    EXPECT_THROW(request.setChannelIndex(256), KivpStructException);
    EXPECT_THROW(request.setEncrypted(256, Bytes(256).data()), KivpStructException);
    EXPECT_THROW(request.setMac(300, Bytes(300).data()), KivpStructException);
    EXPECT_FALSE(request.hasFlags(Request::FLAGS_ENCRYPTED_));
    EXPECT_FALSE(request.hasFlags(Request::FLAGS_MAC_));
    request.setChannelIndex(255);
    EXPECT_EQ(request.getChannelIndex(), 255);

    // A token without a MAC writes nothing.
    request.setIdEncoded(8, id.data());
    request.setEncrypted(0, nullptr);
    EXPECT_TRUE(request.hasFlags(Request::FLAGS_ENCRYPTED_));
    request._fix2send();
    kiv_testing::KivpMemoryFilter out;
    EXPECT_THROW(request.s_send(out.filter.get()), KivpStructException);
    EXPECT_TRUE(out.stage->sent.empty());
    request.setMac(0, nullptr);
    request._fix2send();
    EXPECT_EQ(sent(request).size(), 24u);  // 12 + 8 + 0 + 0, padded
}

TEST_F(KivpStructSecondaryChannelRequestTest, ReceiveRefusals) {
    Request request;
    request.setIdEncoded(32, id.data());
    request.setEncrypted(48, token.data());
    request.setMac(32, mac.data());
    request._fix2send();
    const Bytes wire = sent(request);
    Bytes bigShift = wire;
    bigShift[5] = 8;
    Bytes overDeclared = wire;
    overDeclared[3] = 10;  // 80 bytes declared for 124
    Bytes wrongPad = wire;
    wrongPad[1] = 5;
    struct Case {
        const char* what;
        Bytes wire;
        size_t cut;
        int kind;  // 0 I/O, 1 struct, 2 argument
    } const cases[] = {
        {"short fixed part", wire, 11, 0},       {"short token", wire, 60, 0},
        {"short padding", wire, 126, 0},         {"shift above 7", bigShift, SIZE_MAX, 2},
        {"more than declared", overDeclared, SIZE_MAX, 1}, {"pad byte disagrees", wrongPad, SIZE_MAX, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Request back;
        kiv_testing::KivpMemoryFilter in;
        in.feed(c.wire, c.cut);
        switch (c.kind) {
            case 0:
                EXPECT_THROW(back.s_recv(in.filter.get()), KivtIOException);
                break;
            case 1:
                EXPECT_THROW(back.s_recv(in.filter.get()), KivpStructException);
                break;
            default:
                EXPECT_THROW(back.s_recv(in.filter.get()), LuzoIllegalArgumentException);
                EXPECT_EQ(in.stage->position, 12u) << "nothing read past the fixed part";
        }
    }
}

}  // namespace
