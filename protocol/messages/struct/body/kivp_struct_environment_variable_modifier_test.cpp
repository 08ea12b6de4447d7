#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/body/kivp_struct_environment_variable_modifier.h"
#include "protocol/messages/struct/body/kivp_struct_environment_variable_modifier_bundle.h"
#include "protocol/messages/struct/body/kivp_struct_environment_variable_modifier_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_environment_variable_modifier_extension_bundle.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_memory_filter.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using namespace _kiv::proto::msg::_struct::body;
using _kiv::proto::msg::_struct::KivpStructException;
using _kiv::transport::io::KivtIOException;
using Bytes = std::vector<uint8_t>;
using Record = KivpStructEnvironmentVariableModifier;
using Body = KivpStructEnvironmentVariableModifierExtensionBody;
using Bundle = KivpStructEnvironmentVariableModifierExtensionBundle;
using RecordBundle = KivpStructEnvironmentVariableModifierBundle;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string textOf(const uint8_t* bytes, uint16_t length) {
    return bytes == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(bytes), length);
}

Bytes append(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const Bytes PATH_BIN_RECORD = append({0x01, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x04}, bytesOf("PATH/bin"));

template <class Setter>
void fillPathBin(Setter& s) {
    s.setFlags(Record::FLAGS_OVERWRITE_);
    s.setCommand(Record::CMD_SET_);
    s.setName(4, "PATH");
    s.setValue(4, "/bin");
}

TEST(KivpStructEnvironmentVariableModifierTest, SetRecordAndItsBodyOnTheWire) {
    Record record;
    fillPathBin(record);
    EXPECT_EQ(record._length(), 16u);
    kiv_testing::KivpMemoryFilter out;
    record.s_send(out.filter.get());
    record.s_send(out.filter.get());  // written once
    EXPECT_EQ(out.stage->sent, PATH_BIN_RECORD);

    Body body;
    fillPathBin(body);
    body._fix2send();
    EXPECT_EQ(body._mean_length(), 20);
    EXPECT_EQ(body._length(), 24);
    EXPECT_EQ(body.getLength(), 3);
    EXPECT_EQ(body._get_pad_length(), 4);
    kiv_testing::KivpMemoryFilter bodyOut;
    body.s_send(bodyOut.filter.get());
    const Bytes expected = append(append({0x00, 0x04, 0x00, 0x03}, PATH_BIN_RECORD), Bytes(4, 0));
    EXPECT_EQ(bodyOut.stage->sent, expected);

    Body back;
    kiv_testing::KivpMemoryFilter in;
    in.feed(expected);
    EXPECT_EQ(back.s_recv(in.filter.get()), 24u);
    EXPECT_EQ(back.s_recv(in.filter.get()), 0u);  // read once
    EXPECT_TRUE(back.hasFlags(Record::FLAGS_OVERWRITE_));
    EXPECT_EQ(back.getCommand(), Record::CMD_SET_);
    EXPECT_EQ(textOf(back.getNamePtr(), back.getNameLength()), "PATH");
    EXPECT_EQ(textOf(back.getValuePtr(), back.getValueLength()), "/bin");
}

TEST(KivpStructEnvironmentVariableModifierTest, CommandsAndNullBuffers) {
    Record record;
    for (uint8_t bad : {0, 4, 0xFF}) {
        EXPECT_THROW(record.setCommand(bad), luzo::_rt::LuzoIllegalArgumentException) << int(bad);
    }
    EXPECT_EQ(record.getCommand(), 0);
    for (uint8_t good : {1, 2, 3}) {
        record.setCommand(good);
        EXPECT_EQ(record.getCommand(), good);
    }
    try {
        record.setName(3, nullptr);
        FAIL();
    } catch (const KivpStructException& e) {
        EXPECT_EQ(e.getMessage(), "The given length of a name is over zero, but the given buffer for that is null.");
    }
    try {
        record.setValue(1, nullptr);
        FAIL();
    } catch (const KivpStructException& e) {
        EXPECT_EQ(e.getMessage(), "The given length of a value is over zero, but the given buffer for that is null.");
    }
    record.setName(0, nullptr);
    EXPECT_EQ(record.getNamePtr(), nullptr);

    // A received command is kept as it came.
    Record received;
    kiv_testing::KivpMemoryFilter in;
    in.feed({0x00, 0x04, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(received.s_recv(in.filter.get()), 8u);
    EXPECT_EQ(received.getCommand(), 4);
    EXPECT_EQ(received.getErrorCode(), 5);
}

TEST(KivpStructEnvironmentVariableModifierTest, ReceivedNameAndValueShareOneBuffer) {
    Record valueOnly;
    kiv_testing::KivpMemoryFilter in;
    in.feed({0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 'a', 'b', 'c'});
    EXPECT_EQ(valueOnly.s_recv(in.filter.get()), 11u);
    EXPECT_EQ(valueOnly.getNamePtr(), nullptr);
    EXPECT_EQ(textOf(valueOnly.getValuePtr(), 3), "abc");

    // Both lengths together exceed 16 bits.
    Bytes wire = {0x00, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x02};
    wire.resize(8 + 65537, 'n');
    wire[8 + 65535] = 'v';
    wire[8 + 65536] = 'w';
    Record big;
    kiv_testing::KivpMemoryFilter bigIn;
    bigIn.feed(wire);
    EXPECT_EQ(big.s_recv(bigIn.filter.get()), 8u + 65537u);
    EXPECT_EQ(big.getNameLength(), 65535);
    EXPECT_EQ(big.getValueLength(), 2);
    EXPECT_EQ(textOf(big.getValuePtr(), 2), "vw");
    EXPECT_EQ(big._get_netio_performed(), 8u + 65537u);
}

TEST(KivpStructEnvironmentVariableModifierTest, ReceiveRefusals) {
    struct Case {
        const char* what;
        Bytes wire;
        size_t cut;
        bool io;
    };
    const Bytes body = append(append({0x00, 0x04, 0x00, 0x03}, PATH_BIN_RECORD), Bytes(4, 0));
    Bytes longerThanBody = body;
    longerThanBody[4 + 5] = 0x20;  // name of 32 bytes in a 24-byte body
    Bytes wrongPad = body;
    wrongPad[1] = 3;
    Bytes extraUnit = body;
    extraUnit[3] = 4;
    extraUnit.resize(32, 0);
    const Case cases[] = {
        {"short head", body, 3, true},
        {"short record", body, 10, true},
        {"short padding", body, 22, true},
        {"record longer than the body", longerThanBody, SIZE_MAX, false},
        {"pad byte disagrees", wrongPad, SIZE_MAX, false},
        {"eight bytes left over", extraUnit, SIZE_MAX, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Body b;
        kiv_testing::KivpMemoryFilter in;
        in.feed(c.wire, c.cut);
        if (c.io) {
            EXPECT_THROW(b.s_recv(in.filter.get()), KivtIOException);
        } else {
            EXPECT_THROW(b.s_recv(in.filter.get()), KivpStructException);
        }
    }
}

// In the session properties a record has no body around it: name and value lengths of 65535
// each in a message of 16 bytes are refused from the head, before the shared buffer is made.
TEST(KivpStructEnvironmentVariableModifierTest, LengthsPastTheMessageAreRefusedBeforeAllocation) {
    kiv_testing::KivpLogCapture log;
    kiv_testing::KivpMemoryFilter in;
    in.feed(append({0x01, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}, bytesOf("PATH/bin")));
    in.filter->_open_message_payload(16, 0);
    Record back;
    EXPECT_THROW(back.s_recv(in.filter.get(), SIZE_MAX), KivpStructException);
    EXPECT_EQ(in.stage->position, 8u);
    EXPECT_EQ(back.getNameLength(), 0);
    EXPECT_TRUE(log.contains("Unexpected size to read (8 < 131070)."));
    EXPECT_FALSE(log.contains("runs past its declared length"));
}

TEST(KivpStructEnvironmentVariableModifierTest, BodyTooLongForItsLengthIsRefusedAtFix) {
    const std::string name(40000, 'n');
    const std::string value(25517, 'v');  // 12 + 65,517 bytes: one past the longest body
    Body body;
    body.setName(static_cast<uint16_t>(name.size()), name.data());
    body.setValue(static_cast<uint16_t>(value.size()), value.data());
    EXPECT_THROW(body._fix2send(), KivpStructException);
    body.setValue(25516, value.data());  // exactly the longest body
    body._fix2send();
    EXPECT_EQ(body.getLength(), 65528 / 8);
}

class KivpStructEnvironmentVariableModifierBundleTest : public ::testing::Test {
protected:
    // Three fixed entries named A, B, C; the body after the run has id next.
    static void fillThree(Bundle& bundle) {
        for (const char* name : {"A", "B", "C"}) {
            bundle.setCommand(Record::CMD_GET_);
            bundle.setName(1, name);
            bundle.fix();
        }
    }
};

TEST_F(KivpStructEnvironmentVariableModifierBundleTest, RunOfThreeChainsAndComesBack) {
    for (bool nextBeforeFix : {false, true}) {
        SCOPED_TRACE(nextBeforeFix);
        Bundle bundle;
        fillThree(bundle);
        EXPECT_EQ(bundle.size(), 3u);
        if (nextBeforeFix) {
            bundle.setNextMessageBody(0x10);
            bundle._fix2send();
        } else {
            bundle._fix2send();
            bundle.setNextMessageBody(0x10);
        }
        EXPECT_EQ(bundle._length(), 3u * 16u);
        kiv_testing::KivpMemoryFilter out;
        bundle.s_send(out.filter.get());
        const Bytes& wire = out.stage->sent;
        ASSERT_EQ(wire.size(), 48u);
        EXPECT_EQ(wire[0], 26);
        EXPECT_EQ(wire[16], 26);
        EXPECT_EQ(wire[32], 0x10);

        Bundle back;
        kiv_testing::KivpMemoryFilter in;
        in.feed(wire);
        EXPECT_EQ(back.s_recv(in.filter.get()), 48u);
        EXPECT_EQ(back.size(), 3u);
        EXPECT_EQ(back.getNextMessageBody(), 0x10);
        EXPECT_FALSE(back.hasNext());  // the cursor waits for resetIterator()
        back.resetIterator();
        std::string names;
        while (back.hasNext()) {
            back.next();
            names += textOf(back.getNamePtr(), back.getNameLength());
            EXPECT_EQ(back.getCommand(), Record::CMD_GET_);
        }
        EXPECT_EQ(names, "ABC");
        EXPECT_THROW(back.next(), KivpStructException);
    }
}

TEST_F(KivpStructEnvironmentVariableModifierBundleTest, EntriesCursorAndRefusals) {
    Bundle bundle;
    EXPECT_EQ(bundle.getCommand(), 0);
    EXPECT_EQ(bundle.getNamePtr(), nullptr);
    EXPECT_FALSE(bundle.hasFlags(0));
    bundle.resetIterator();
    EXPECT_FALSE(bundle.hasNext());
    EXPECT_THROW(bundle.next(), KivpStructException);
    // Nothing fixed: the message would name id 26 with nothing behind it.
    bundle.setErrorCode(2);
    EXPECT_THROW(bundle._fix2send(), KivpStructException);
    bundle.fix();
    bundle._fix2send();

    // An entry reached by the cursor is changed in place and not listed twice.
    bundle.resetIterator();
    bundle.next();
    bundle.setErrorCode(7);
    bundle.fix();
    EXPECT_EQ(bundle.size(), 1u);
    bundle.resetIterator();
    bundle.next();
    EXPECT_EQ(bundle.getErrorCode(), 7);

    Bundle mustUnderstand;
    fillThree(mustUnderstand);
    mustUnderstand.setMustUnderstand();
    try {
        mustUnderstand._fix2send();
        FAIL();
    } catch (const KivpStructException& e) {
        EXPECT_EQ(e.getMessage(), "Invalid next message body type.");
    }
    EXPECT_THROW(bundle.setNextMessageBody(0x81), KivpStructException);
}

TEST(KivpStructEnvironmentVariableModifierRecordBundleTest, LastRecordIsMarkedAndEndsTheRun) {
    RecordBundle bundle;
    fillPathBin(bundle);
    bundle.fix();
    bundle.setCommand(Record::CMD_UNSET_);
    bundle.setName(4, "HOME");
    bundle.setFlags(Record::FLAGS_LAST_);  // wrongly marked: not the last one
    bundle.fix();
    bundle.setCommand(Record::CMD_GET_);
    bundle.setName(4, "LANG");
    bundle.fix();
    bundle.setCommand(Record::CMD_GET_);  // built but never fixed: not sent
    bundle._fix2send();
    EXPECT_EQ(bundle._length(), 16u + 12u + 12u);
    kiv_testing::KivpMemoryFilter out;
    EXPECT_EQ(bundle.s_send(out.filter.get()), 40u);
    const Bytes& wire = out.stage->sent;
    ASSERT_EQ(wire.size(), 40u);
    EXPECT_EQ(wire[0], 0x01);
    EXPECT_EQ(wire[16], 0x00);
    EXPECT_EQ(wire[28], 0x40);

    // Followed by other bytes, which the run leaves alone.
    RecordBundle back;
    kiv_testing::KivpMemoryFilter in;
    in.feed(append(wire, {0xAA, 0xBB}));
    EXPECT_EQ(back.s_recv(in.filter.get()), 40u);
    EXPECT_EQ(back.size(), 3u);
    back.resetIterator();
    back.next();
    EXPECT_EQ(textOf(back.getValuePtr(), back.getValueLength()), "/bin");
    back.next();
    EXPECT_EQ(back.getCommand(), Record::CMD_UNSET_);
    back.next();
    EXPECT_TRUE(back.hasFlags(Record::FLAGS_LAST_));

    RecordBundle cut;
    kiv_testing::KivpMemoryFilter shortIn;
    shortIn.feed(wire, 30);
    EXPECT_THROW(cut.s_recv(shortIn.filter.get()), KivtIOException);
    EXPECT_EQ(cut.size(), 3u);  // what was read stays
}

}  // namespace
