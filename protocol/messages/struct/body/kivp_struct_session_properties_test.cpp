#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/body/kivp_struct_encoding.h"
#include "protocol/messages/struct/body/kivp_struct_secondary_channel_option.h"
#include "protocol/messages/struct/body/kivp_struct_session_properties.h"
#include "protocol/messages/struct/body/kivp_struct_session_properties_response_extension_body.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_memory_filter.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using namespace _kiv::proto::msg::_struct::body;
using _kiv::proto::msg::_struct::KivpStructException;
using _kiv::transport::io::KivtIOException;
using luzo::_rt::LuzoIllegalArgumentException;
using luzo::_rt::LuzoIllegalStateException;
using Bytes = std::vector<uint8_t>;
using Properties = KivpStructSessionProperties;
using Response = KivpStructSessionPropertiesResponseExtensionBody;
using Option = KivpStructSecondaryChannelOption;

template <class T>
Bytes sent(T& item) {
    kiv_testing::KivpMemoryFilter out;
    item.s_send(out.filter.get());
    item.s_send(out.filter.get());  // written once
    return out.stage->sent;
}

TEST(KivpStructSessionPropertiesTest, FixedRecordCarriesTheBufferSizeInTwoHalves) {
    Properties properties;
    properties.setQwtpCongModeRequest(0x0102);
    properties.setFlags(Properties::FLAGS_NO_MULTIPLE_CONNECTION_ | Properties::FLAGS_UNC_AUTHENTICATION_);
    properties.setBufferSize((uint64_t{1} << 32) + 5);
    properties._fix2send();
    EXPECT_EQ(properties._length(), 12u);
    const Bytes wire = sent(properties);
    EXPECT_EQ(wire, (Bytes{0x01, 0x02, 0x00, 0x42, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05}));

    Bytes reserved = wire;
    reserved[2] = 0xEE;  // ignored
    Properties back;
    kiv_testing::KivpMemoryFilter in;
    in.feed(reserved);
    EXPECT_EQ(back.s_recv(in.filter.get()), 12u);
    EXPECT_EQ(back.s_recv(in.filter.get()), 0u);
    EXPECT_EQ(back.getQwtpCongModeRequest(), 0x0102);
    EXPECT_EQ(back.getBufferSize(), (uint64_t{1} << 32) + 5);
    EXPECT_TRUE(back.hasFlags(0x42));
    EXPECT_FALSE(back.hasEnvironmentModifier());

    Properties cut;
    kiv_testing::KivpMemoryFilter shortIn;
    shortIn.feed(wire, 11);
    EXPECT_THROW(cut.s_recv(shortIn.filter.get()), KivtIOException);
}

TEST(KivpStructSessionPropertiesTest, ModifiersFollowAtOffsetTwelve) {
    Properties properties;
    EXPECT_EQ(properties.getEnvironmentModifierCommand(), 0);
    EXPECT_FALSE(properties.hasNextEnvironmentModifier());
    EXPECT_EQ(properties.nextEnvironmentModifier(), nullptr);
    properties.setBufferSize(4096);
    properties.setEnvironmentModifierCommand(KivpStructEnvironmentVariableModifier::CMD_SET_);
    properties.setEnvironmentModifierFlags(KivpStructEnvironmentVariableModifier::FLAGS_OVERWRITE_);
    properties.setEnvironmentModifierName(4, "PATH");
    properties.setEnvironmentModifierValue(4, "/bin");
    properties.fixEnvironmentModifier();
    properties._fix2send();
    EXPECT_TRUE(properties.hasFlags(Properties::FLAGS_ENVIRONMENT_MODIFIER_));
    EXPECT_EQ(properties._length(), 28u);
    const Bytes wire = sent(properties);
    ASSERT_EQ(wire.size(), 28u);
    EXPECT_EQ(wire[3], 0x80);
    const std::string path = "PATH/bin";
    Bytes record = {0x41, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x04};
    record.insert(record.end(), path.begin(), path.end());
    EXPECT_EQ(Bytes(wire.begin() + 12, wire.end()), record);

    Properties back;
    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    EXPECT_EQ(back.s_recv(in.filter.get()), 12u);  // the fixed part
    EXPECT_EQ(in.stage->position, 28u);
    ASSERT_TRUE(back.hasEnvironmentModifier());
    back.resetEnvironmentModifierIterator();
    ASSERT_TRUE(back.hasNextEnvironmentModifier());
    back.nextEnvironmentModifier();
    EXPECT_EQ(back.getEnvironmentModifierCommand(), 1);
    EXPECT_TRUE(back.hasEnvironmentModifierFlags(0x01));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.getEnvironmentModifierValuePtr()),
                          back.getEnvironmentModifierValueLength()),
              "/bin");
    EXPECT_FALSE(back.hasNextEnvironmentModifier());

    // Modifiers arriving for a record that holds some already are refused.
    Properties holding;
    holding.setEnvironmentModifierCommand(2);
    kiv_testing::KivpMemoryFilter again;
    again.feed(wire);
    EXPECT_THROW(holding.s_recv(again.filter.get()), LuzoIllegalStateException);
}

TEST(KivpStructSessionPropertiesTest, ModifierFlagWithoutModifiersFailsToSend) {
    Properties flagOnly;
    flagOnly.setFlags(Properties::FLAGS_ENVIRONMENT_MODIFIER_);
    flagOnly._fix2send();
    kiv_testing::KivpMemoryFilter out;
    EXPECT_THROW(flagOnly.s_send(out.filter.get()), LuzoIllegalStateException);
    EXPECT_TRUE(out.stage->sent.empty());

    // A modifier built but never fixed is not sent, and sets no flag.
    Properties unfixed;
    unfixed.setEnvironmentModifierCommand(3);
    unfixed._fix2send();
    EXPECT_FALSE(unfixed.hasFlags(Properties::FLAGS_ENVIRONMENT_MODIFIER_));
    EXPECT_EQ(sent(unfixed).size(), 12u);
}

TEST(KivpStructEncodingTest, ListLengthsAndRoundTrip) {
    struct Case {
        std::vector<uint16_t> pages;
        size_t written;
        uint32_t length;
    } const cases[] = {
        {{}, 2, 4},
        {{65001}, 4, 8},
        {{65001, 1}, 6, 8},
        {{65001, 1200, 1}, 8, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pages.size());
        KivpStructEncoding list;
        for (uint16_t page : c.pages) {
            list.addEncoding(page);
        }
        EXPECT_EQ(list._length(), c.length);
        const Bytes wire = sent(list);
        EXPECT_EQ(wire.size(), c.written);
        EXPECT_EQ(wire[1], c.pages.size());

        KivpStructEncoding back;
        kiv_testing::KivpMemoryFilter in;
        in.feed(wire);
        EXPECT_EQ(back.s_recv(in.filter.get()), c.written);
        EXPECT_EQ(back.s_recv(in.filter.get()), 0u);
        ASSERT_EQ(back.getNumberOfEncodings(), c.pages.size());
        for (uint16_t i = 0; i < c.pages.size(); ++i) {
            EXPECT_EQ(back.getEncoding(i), c.pages[i]);
        }
    }
    KivpStructEncoding two;
    two.addEncoding(KivpStructEncoding::UTF_8_);
    two.addEncoding(KivpStructEncoding::UTF_16LE_);
    EXPECT_EQ(sent(two), (Bytes{0x00, 0x02, 0xFD, 0xE9, 0x04, 0xB0}));
}

TEST(KivpStructEncodingTest, SupportAndRefusals) {
    for (uint16_t page : {1, 1200, 1201, 12000, 12001, 65001}) {
        EXPECT_TRUE(KivpStructEncoding::supportedEncoding(page)) << page;
    }
    for (uint16_t page : {0, 20127, 932, 65000}) {
        EXPECT_FALSE(KivpStructEncoding::supportedEncoding(page)) << page;
    }
    KivpStructEncoding list;
    list.addEncoding(932);  // the list itself does not judge
    EXPECT_EQ(list.getEncoding(0), 932);
    try {
        list.getEncoding(1);
        FAIL();
    } catch (const KivpStructException& e) {
        EXPECT_EQ(e.getMessage(), "The given index for finding an encoding is over the number of encodings saved.");
    }
    for (size_t cut : {1u, 3u, 5u}) {
        KivpStructEncoding back;
        kiv_testing::KivpMemoryFilter in;
        in.feed({0x00, 0x02, 0xFD, 0xE9, 0x04, 0xB0}, cut);
        EXPECT_THROW(back.s_recv(in.filter.get()), KivtIOException) << cut;
    }
}

// A count of 65535 encodings in a message that holds 8 bytes is refused from the count alone,
// before a buffer is made for the 131070 bytes it claims.
TEST(KivpStructEncodingTest, CountPastTheMessageIsRefusedBeforeAllocation) {
    kiv_testing::KivpLogCapture log;
    kiv_testing::KivpMemoryFilter in;
    in.feed({0xFF, 0xFF, 0xFD, 0xE9, 0x04, 0xB0, 0x00, 0x00});
    in.filter->_open_message_payload(8, 0);
    KivpStructEncoding back;
    EXPECT_THROW(back.s_recv(in.filter.get()), KivpStructException);
    EXPECT_EQ(in.stage->position, 2u);
    EXPECT_EQ(back.getNumberOfEncodings(), 0);
    EXPECT_TRUE(log.contains("Unexpected size to read (6 < 131070)."));
    EXPECT_FALSE(log.contains("runs past its declared length"));
}

TEST(KivpStructSessionPropertiesResponseTest, PlainAndBondedLengths) {
    Response plain;
    plain.setQwtpCongModeResponse(3);
    plain.setFlags(Response::FLAGS_UNC_AUTHENTICATION_);
    plain.setBufferSize(0x0000000200000010ULL);
    plain._fix2send();
    EXPECT_EQ(plain._mean_length(), 16);
    EXPECT_EQ(plain.getLength(), 2);
    EXPECT_EQ(plain._get_pad_length(), 0);
    const Bytes wire = sent(plain);
    EXPECT_EQ(wire, (Bytes{0x00, 0x00, 0x00, 0x02, 0x00, 0x03, 0x00, 0x40, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00,
                           0x00, 0x10}));

    const Bytes id = {1, 2, 3, 4, 5, 6, 7, 8};
    Response bonded;
    EXPECT_EQ(bonded.setIdEncoded(8, id.data()), 0);
    bonded.addSecondaryChannelOption(874, true, false, 0, false, false, 0, nullptr);
    bonded._fix2send();
    EXPECT_EQ(bonded._mean_length(), 29);
    EXPECT_EQ(bonded._length(), 32);
    EXPECT_EQ(bonded.getLength(), 4);
    EXPECT_EQ(bonded._get_pad_length(), 3);
    EXPECT_EQ(sent(bonded).size(), 32u);

    EXPECT_THROW(bonded.setIdEncoded(12, id.data()), LuzoIllegalArgumentException);
    const Bytes sixteen(16, 0x11);
    EXPECT_EQ(bonded.setIdEncoded(16, sixteen.data()), 1);
    EXPECT_EQ(bonded.getIdEncodedLength(), 16);
}

TEST(KivpStructSessionPropertiesResponseTest, ThreeOptionsChainAndTheReceiverStopsAfterThem) {
    const Bytes id(32, 0x7A);
    Response response;
    response.setBufferSize(1 << 20);
    response.setIdEncoded(32, id.data());
    response.addSecondaryChannelOption(874, true, true, 65520, false, false, 9, "kiv.local");
    response.addSecondaryChannelOption(443, false, false, 0, true, false, 0, nullptr);
    response.addSecondaryChannelOption(80, false, false, 0, false, true, 0, nullptr);
    response._fix2send();
    EXPECT_EQ(response._mean_length(), 16 + 1 + 32 + 19 + 4 + 4);
    const Bytes wire = sent(response);
    ASSERT_EQ(wire.size(), 80u);
    const size_t first = 17 + 32;
    EXPECT_EQ(wire[first], 0x10 | 0x89);
    EXPECT_EQ(wire[first + 19], 0x10 | Option::FLAGS_WSS_);
    EXPECT_EQ(wire[first + 23], Option::FLAGS_WS_);

    Response back;
    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    EXPECT_EQ(back.s_recv(in.filter.get()), 80u);
    EXPECT_EQ(back.s_recv(in.filter.get()), 0u);
    EXPECT_EQ(back.getBufferSize(), 1u << 20);
    ASSERT_EQ(back.getNumberOfSecondaryChannelOptions(), 3);
    EXPECT_EQ(back.getIdEncodedLength(), 32);
    EXPECT_EQ(Bytes(back.getIdEncodedPtr(), back.getIdEncodedPtr() + 32), id);
    EXPECT_TRUE(back.hasSecondaryChannelOptionFlags(0, Option::FLAGS_QWTP_ | Option::FLAGS_TCP_));
    EXPECT_EQ(back.getSecondaryChannelOptionQwtpPortNumber(0), 65520);
    EXPECT_EQ(back.getSecondaryChannelOptionHostnameLength(0), 9);
    EXPECT_EQ(back.getSecondaryChannelOptionPortNumber(1), 443);
    EXPECT_TRUE(back.hasSecondaryChannelOptionFlags(2, Option::FLAGS_WS_));
    EXPECT_FALSE(back.hasSecondaryChannelOptionFlags(2, Option::FLAGS_MORE_));
    EXPECT_THROW(back.getSecondaryChannelOptionPortNumber(3), KivpStructException);
}

// The count of secondary channel options is 16 bits: a received body with room for more takes
// 65535 and refuses the next one rather than reporting a count of 0.
TEST(KivpStructSessionPropertiesResponseTest, ReceivedOptionsStayWithinTheirCount) {
    auto forged = [](size_t options) {
        const size_t content = 4 + 12 + 1 + 8 + 4 * options;
        const size_t pad = (8 - content % 8) % 8;
        const size_t units = (content + pad) / 8;
        Bytes wire{0x00, static_cast<uint8_t>(pad), static_cast<uint8_t>(units >> 8), static_cast<uint8_t>(units),
                   0x00, 0x03, 0x00, Response::FLAGS_ID_ENCODED_, 0, 0, 0, 0, 0, 0, 0x10, 0x00, 0};
        wire.insert(wire.end(), 8, 0x7A);
        for (size_t i = 0; i < options; ++i) {
            wire.insert(wire.end(), {static_cast<uint8_t>(i + 1 < options ? Option::FLAGS_MORE_ : 0), 0, 0x03, 0x6A});
        }
        wire.insert(wire.end(), pad, 0);
        return wire;
    };
    {
        const Bytes wire = forged(0xFFFF);
        kiv_testing::KivpMemoryFilter in;
        in.feed(wire);
        Response back;
        EXPECT_EQ(back.s_recv(in.filter.get()), wire.size());
        EXPECT_EQ(back.getNumberOfSecondaryChannelOptions(), 0xFFFF);
        EXPECT_EQ(back.getSecondaryChannelOptionPortNumber(0xFFFE), 874);
    }
    {
        kiv_testing::KivpMemoryFilter in;
        in.feed(forged(0x10000));
        Response back;
        EXPECT_THROW(back.s_recv(in.filter.get()), KivpStructException);
        EXPECT_EQ(in.stage->position, 25 + 4 * 0xFFFFu);
    }
}

TEST(KivpStructSessionPropertiesResponseTest, Refusals) {
    // Flag 0x08 promises an identifier and at least one option.
    Response noId;
    noId.addSecondaryChannelOption(874, true, false, 0, false, false, 0, nullptr);
    EXPECT_THROW(noId._fix2send(), KivpStructException);
    Response noOption;
    const Bytes id(8, 1);
    noOption.setIdEncoded(8, id.data());
    EXPECT_THROW(noOption._fix2send(), KivpStructException);
    EXPECT_THROW(noOption.setIdEncoded(8, nullptr), KivpStructException);

    Response full;
    const std::string name(65000, 'h');
    full.setIdEncoded(8, id.data());
    full.addSecondaryChannelOption(1, true, false, 0, false, false, static_cast<uint16_t>(name.size()), name.data());
    try {
        full.addSecondaryChannelOption(2, true, false, 0, false, false, 600, name.data());
        FAIL();
    } catch (const KivpStructException& e) {
        EXPECT_EQ(e.getMessage(), "The length of secondary channel options is over the limit each container.");
    }
    EXPECT_EQ(full.getNumberOfSecondaryChannelOptions(), 1);

    Response good;
    good.setIdEncoded(8, id.data());
    good.addSecondaryChannelOption(874, true, false, 0, false, false, 0, nullptr);
    good._fix2send();
    const Bytes wire = sent(good);
    Bytes bigShift = wire;
    bigShift[16] = 8;
    Bytes extraUnit = wire;
    extraUnit[3] = 5;
    extraUnit.resize(40, 0);
    Bytes endless = wire;
    endless[16 + 1 + 8] |= Option::FLAGS_MORE_;  // says another option follows inside the padding
    struct Case {
        const char* what;
        Bytes wire;
        size_t cut;
        int kind;  // 0 I/O, 1 struct, 2 argument
    } const cases[] = {
        {"short fixed part", wire, 10, 0},    {"short id", wire, 20, 0},
        {"short padding", wire, 30, 0},       {"shift above 7", bigShift, SIZE_MAX, 2},
        {"eight bytes left over", extraUnit, SIZE_MAX, 1}, {"option past the body", endless, SIZE_MAX, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Response back;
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
                EXPECT_EQ(in.stage->position, 17u) << "no id read";
        }
    }
}

}  // namespace
