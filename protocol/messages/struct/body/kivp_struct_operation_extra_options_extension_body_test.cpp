#include "protocol/messages/struct/body/kivp_struct_operation_extra_options_extension_body.h"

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
using _kiv::proto::msg::_struct::body::KivpStructChangeAttributesExtraOptions;
using _kiv::proto::msg::_struct::body::KivpStructOperationExtraOptionsExtensionBody;
using _kiv::proto::msg::_struct::body::KivpStructOperationExtraOptionsExtensionBundle;
using _kiv::proto::msg::_struct::body::KivpStructRemoteOperationExtraOptions;
using _kiv::proto::msg::_struct::body::KivpStructTransferExtraOptions;
using _kiv::transport::io::KivtIOException;
using luzo::_rt::LuzoIllegalArgumentException;
using luzo::_rt::LuzoIllegalStateException;
using Body = KivpStructOperationExtraOptionsExtensionBody;
using Bundle = KivpStructOperationExtraOptionsExtensionBundle;
using ChangeAttributes = KivpStructChangeAttributesExtraOptions;
using Bytes = std::vector<uint8_t>;

Bytes sendFixed(Body& body) {
    body._fix2send();
    kiv_testing::KivpMemoryFilter out;
    body.s_send(out.filter.get());
    return out.stage->sent;
}

Bytes sendBundle(Bundle& bundle, uint8_t after) {
    bundle._fix2send();
    bundle.setNextMessageBody(after);
    kiv_testing::KivpMemoryFilter out;
    bundle.s_send(out.filter.get());
    return out.stage->sent;
}

std::string str(const uint8_t* p, uint16_t n) {
    return p == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(p), n);
}

TEST(KivpStructChangeAttributesExtraOptionsTest, WireForms) {
    Body subst;
    subst.setOperationType(Body::TYPE_CHANGE_ATTRIBUTES_);
    subst.getChangeAttributesExtraOptions()->setModesNumberSubst(0644);
    const Bytes wire = sendFixed(subst);
    EXPECT_EQ(subst._mean_length(), 36);
    ASSERT_EQ(wire.size(), 40u);
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 8), (Bytes{0x00, 0x04, 0x00, 0x05, 10, 0, 0, 0}));
    EXPECT_EQ(Bytes(wire.begin() + 8, wire.begin() + 36),
              (Bytes{0x80, 0x00, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x01, 0xA4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                     0}));

    Body empty;
    empty.setOperationType(Body::TYPE_CHANGE_ATTRIBUTES_);
    EXPECT_EQ(sendFixed(empty).size(), 40u);
    EXPECT_EQ(empty._get_pad_length(), 4);

    Body modifier;
    modifier.setOperationType(Body::TYPE_CHANGE_ATTRIBUTES_);
    ChangeAttributes* set = modifier.getChangeAttributesExtraOptions();
    const uint8_t ops[8] = {2, 0, 0, 0, 0, 0, 0, 0};
    set->setModeModifier(0x0040, 0x01C0, 0x0040, ops);
    set->setGidString(5, "staff");
    const Bytes withModifier = sendFixed(modifier);
    EXPECT_EQ(set->_mean_length(), 51);
    EXPECT_EQ(withModifier.size(), 64u);
    EXPECT_EQ(modifier._get_pad_length(), 5);
    EXPECT_TRUE(set->hasModeFlags(ChangeAttributes::MODE_FLAGS_MODIFIER_ | ChangeAttributes::MODE_FLAGS_MODIFIER_SET_));

    kiv_testing::KivpMemoryFilter in;
    in.feed(withModifier);
    Body back;
    EXPECT_EQ(back.s_recv(in.filter.get()), 64u);
    ChangeAttributes* read = back.getChangeAttributesExtraOptions();
    EXPECT_EQ(str(read->getGidStringPtr(), read->getGidStringLength()), "staff");
    EXPECT_EQ(read->getUidStringPtr(), nullptr);
    EXPECT_EQ(read->getModeModifierFlags(), 0x0040);
    EXPECT_EQ(read->getModeModifierMask(), 0x01C0u);
    EXPECT_EQ(read->getModeModifierModifier(), 0x0040u);
    uint8_t readOps[8] = {};
    read->getModeModifierOperations(readOps);
    EXPECT_EQ(std::memcmp(readOps, ops, 8), 0);
    EXPECT_TRUE(read->hasOwnerFlags(ChangeAttributes::OWNER_FLAGS_GID_STRING_));
}

TEST(KivpStructChangeAttributesExtraOptionsTest, AccessorsAndShortVariablePart) {
    ChangeAttributes set;
    set.setUidNumber(1000);
    set.setGidNumber(100);
    set.setModesNumberPlus(0100);
    set.setModesNumberMinus(0002);
    EXPECT_TRUE(set.hasOwnerFlags(0x80 | 0x20));
    EXPECT_TRUE(set.hasModeFlags(0x40 | 0x20));
    set.setUidString(3, "bob");
    EXPECT_TRUE(set.hasOwnerFlags(0x40));
    set.setUidString(0, nullptr);
    EXPECT_FALSE(set.hasOwnerFlags(0x40));
    try {
        set.setGidString(2, nullptr);
        FAIL();
    } catch (const KivpStructException& e) {
        EXPECT_EQ(e.getMessage(), "The given length of a path is over zero, but the given buffer for that is null.");
    }
    std::string big(70000, 'g');
    EXPECT_THROW(set.setGidString(big.size(), big.data()), KivpStructException);
    EXPECT_FALSE(set.hasOwnerFlags(0x10));

    // Lengths announcing more than the stream holds.
    kiv_testing::KivpMemoryFilter in;
    Bytes wire{0x00, 0x40, 0, 0, 0x00, 0x05, 0x00, 0x00};
    wire.resize(28, 0);
    wire.insert(wire.end(), {'a', 'b'});
    in.feed(wire);
    ChangeAttributes received;
    EXPECT_THROW(received.s_recv(in.filter.get()), KivtIOException);
    EXPECT_EQ(received.getUidStringPtr(), nullptr);
}

TEST(KivpStructRemoteOperationExtraOptionsTest, FourBytes) {
    Body body;
    body.setOperationType(Body::TYPE_REMOTE_OPERATION_);
    body.getRemoteOperationExtraOptions()->setApplicationType(3);
    const Bytes wire = sendFixed(body);
    EXPECT_EQ(wire, (Bytes{0x00, 0x04, 0x00, 0x02, 79, 0, 0, 0, 0x03, 0, 0, 0, 0, 0, 0, 0}));

    Bytes noisy = wire;
    noisy[5] = 0xAA;  // bytes 5..7 are ignored
    noisy[7] = 0xBB;
    kiv_testing::KivpMemoryFilter in;
    in.feed(noisy);
    Body back;
    EXPECT_EQ(back.s_recv(in.filter.get()), 16u);
    EXPECT_EQ(back.getOperationType(), Body::TYPE_REMOTE_OPERATION_);
    EXPECT_EQ(back.getRemoteOperationExtraOptions()->getApplicationType(), 3);
}

TEST(KivpStructOperationExtraOptionsTest, OperationTypeRules) {
    Body body;
    EXPECT_EQ(body.getOperationType(), 0);
    EXPECT_THROW(body.setOperationType(2), LuzoIllegalArgumentException);
    EXPECT_EQ(body.getOperationType(), 0);
    EXPECT_THROW(body.getTransferExtraOptions(), LuzoIllegalStateException);
    body.setOperationType(Body::TYPE_TRANSFER_);
    EXPECT_TRUE(body.hasTransferExtraOptions());
    EXPECT_THROW(body.setOperationType(Body::TYPE_TRANSFER_), LuzoIllegalStateException);
    EXPECT_THROW(body.setOperationType(Body::TYPE_CHANGE_ATTRIBUTES_), LuzoIllegalStateException);
    EXPECT_EQ(body.getOperationType(), Body::TYPE_TRANSFER_);
    EXPECT_THROW(body.getChangeAttributesExtraOptions(), LuzoIllegalStateException);

    // A new transfer set in a body is 40 bytes, no padding.
    const Bytes wire = sendFixed(body);
    EXPECT_EQ(wire.size(), 40u);
    EXPECT_EQ(body._get_pad_length(), 0);
}

TEST(KivpStructOperationExtraOptionsTest, ReceiveRefusals) {
    struct Case {
        const char* name;
        Bytes wire;
        const char* message;  // null: no message
    };
    Bytes transferTooShort{0x00, 0x00, 0x00, 0x04, 1, 0, 0, 0};
    transferTooShort.resize(32, 0);
    Bytes changeTooShort{0x00, 0x00, 0x00, 0x04, 10, 0, 0, 0};
    changeTooShort.resize(32, 0);
    Bytes overlong{0x00, 0x00, 0x00, 0x03, 79, 0, 0, 0, 3, 0, 0, 0};
    overlong.resize(24, 0);
    Bytes announcesTooMuch{0x00, 0x00, 0x00, 0x05, 1, 0, 0, 0, 0x80, 0x00};  // buffer size announced
    announcesTooMuch.resize(40, 0);
    const std::vector<Case> cases = {
        {"declared length 0", {0x00, 0x00, 0x00, 0x00, 1, 0, 0, 0}, "Insufficient buffer length to read."},
        {"transfer set under 32 bytes", transferTooShort, "Insufficient buffer length to read."},
        {"change-attributes set under 28 bytes", changeTooShort, "Insufficient buffer length to read."},
        {"8 bytes or more after a remote-operation set", overlong, nullptr},
        {"presence bits announce more than remains", announcesTooMuch, nullptr},
    };
    for (const Case& c : cases) {
        kiv_testing::KivpMemoryFilter in;
        in.feed(c.wire);
        Body body;
        try {
            body.s_recv(in.filter.get());
            ADD_FAILURE() << c.name;
        } catch (const KivpStructException& e) {
            if (c.message != nullptr) {
                EXPECT_EQ(e.getMessage(), c.message) << c.name;
            }
        }
    }
    kiv_testing::KivpMemoryFilter unknown;
    unknown.feed({0x00, 0x00, 0x00, 0x02, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Body body;
    EXPECT_THROW(body.s_recv(unknown.filter.get()), LuzoIllegalArgumentException);
    EXPECT_EQ(body.getOperationType(), 2);
    EXPECT_FALSE(body.hasTransferExtraOptions());

    // A change-attributes set whose strings reach past the body is refused before they are read.
    Bytes strings{0x00, 0x00, 0x00, 0x05, 10, 0, 0, 0, 0x00, 0x40, 0, 0, 0x10, 0x00, 0x00, 0x00};
    strings.resize(40, 0);
    kiv_testing::KivpMemoryFilter past;
    past.feed(strings);
    Body change;
    EXPECT_THROW(change.s_recv(past.filter.get()), KivpStructException);
    EXPECT_LE(past.stage->position, 40u);
}

TEST(KivpStructOperationExtraOptionsTest, BundleOfTwoEntries) {
    Bundle bundle;
    EXPECT_EQ(bundle.getOperationType(), 0);
    EXPECT_FALSE(bundle.hasTransferExtraOptions());
    EXPECT_THROW(bundle.getTransferExtraOptions(), LuzoIllegalStateException);
    bundle.setOperationType(Body::TYPE_REMOTE_OPERATION_);
    bundle.getRemoteOperationExtraOptions()->setApplicationType(7);
    bundle.fixExtraOptions();
    bundle.setOperationType(Body::TYPE_CHANGE_ATTRIBUTES_);
    bundle.getChangeAttributesExtraOptions()->setUidNumber(42);
    bundle.fixExtraOptions();
    bundle.setOperationType(Body::TYPE_TRANSFER_);  // never fixed: never sent
    EXPECT_EQ(bundle.size(), 2u);

    const Bytes wire = sendBundle(bundle, 0);
    ASSERT_EQ(wire.size(), 56u);
    EXPECT_EQ(wire[0], 23);  // chains to the next entry
    EXPECT_EQ(wire[16], 0);  // the last names the body after the run
    EXPECT_EQ(bundle._length(), 56u);

    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    Bundle back;
    EXPECT_EQ(back.s_recv(in.filter.get()), 56u);
    EXPECT_EQ(back.getNextMessageBody(), 0);
    EXPECT_FALSE(back.hasNextExtraOptions());
    back.resetExtraOptionsIterator();
    ASSERT_TRUE(back.hasNextExtraOptions());
    back.nextExtraOptions();
    EXPECT_EQ(back.getRemoteOperationExtraOptions()->getApplicationType(), 7);
    EXPECT_THROW(back.getChangeAttributesExtraOptions(), LuzoIllegalStateException);
    back.nextExtraOptions();
    EXPECT_EQ(back.getChangeAttributesExtraOptions()->getUidNumber(), 42u);
    EXPECT_FALSE(back.hasNextExtraOptions());
    EXPECT_THROW(back.nextExtraOptions(), KivpStructException);

    Bundle mustUnderstand;
    mustUnderstand.setOperationType(Body::TYPE_REMOTE_OPERATION_);
    mustUnderstand.fixExtraOptions();
    mustUnderstand.setMustUnderstand();
    EXPECT_THROW(mustUnderstand._fix2send(), KivpStructException);
    EXPECT_THROW(mustUnderstand.setNextMessageBody(0x85), KivpStructException);
}

// How the transfer session layer continues in a fresh entry when a string option does not
// fit the current one: the message stays well-formed and the receiver gets every option.
TEST(KivpStructOperationExtraOptionsTest, OverlongStringOptionStartsAFreshEntry) {
    const std::string backup(40000, 'b');
    const std::string temporary(30000, 't');  // 70,000 bytes of paths together
    auto setPath = [](Bundle& bundle, auto setter, const std::string& path) {
        try {
            (bundle.getTransferExtraOptions()->*setter)(path.size(), path.data());
        } catch (const KivpStructException&) {
            bundle.fixExtraOptions();
            bundle.setOperationType(Body::TYPE_TRANSFER_);
            (bundle.getTransferExtraOptions()->*setter)(path.size(), path.data());
        }
    };
    Bundle bundle;
    bundle.setOperationType(Body::TYPE_TRANSFER_);
    bundle.getTransferExtraOptions()->setBwLimit(1000);
    setPath(bundle, &KivpStructTransferExtraOptions::setBackupDirectory, backup);
    setPath(bundle, &KivpStructTransferExtraOptions::setAtomicLikeSavingTemporaryDirectory, temporary);
    bundle.fixExtraOptions();
    ASSERT_EQ(bundle.size(), 2u);

    const Bytes wire = sendBundle(bundle, 0);
    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    Bundle back;
    EXPECT_EQ(back.s_recv(in.filter.get()), wire.size());
    EXPECT_EQ(in.stage->position, wire.size());
    back.resetExtraOptionsIterator();
    back.nextExtraOptions();
    KivpStructTransferExtraOptions* first = back.getTransferExtraOptions();
    EXPECT_EQ(first->getBwLimit(), 1000u);
    EXPECT_EQ(str(first->getBackupDirectoryPtr(), first->getBackupDirectoryLength()), backup);
    EXPECT_FALSE(first->hasFileReadWriteControlFlags(0x0020));
    back.nextExtraOptions();
    KivpStructTransferExtraOptions* second = back.getTransferExtraOptions();
    EXPECT_EQ(str(second->getAtomicLikeSavingTemporaryDirectoryPtr(),
                  second->getAtomicLikeSavingTemporaryDirectoryLength()),
              temporary);
    EXPECT_FALSE(back.hasNextExtraOptions());

    // One string of 70,000 bytes fits no entry: it is refused in the fresh one as well,
    // and nothing cut to 16 bits ever reaches the wire.
    const std::string huge(70000, 'h');
    Bundle single;
    single.setOperationType(Body::TYPE_TRANSFER_);
    EXPECT_THROW(setPath(single, &KivpStructTransferExtraOptions::setFilesFrom, huge), KivpStructException);
    EXPECT_EQ(single.size(), 1u);  // the entry fixed before the retry
    EXPECT_EQ(sendBundle(single, 0).size(), 40u);
}

// Inside a received message an entry may not declare more than the message still holds:
// it is refused before its buffer is made or any byte past the message is taken.
TEST(KivpStructOperationExtraOptionsTest, AnEntryLongerThanItsMessageIsRefusedFirst) {
    Bytes wire{0x00, 0x00, 0xFF, 0xFF, 1, 0, 0, 0};  // 524,280 bytes declared
    wire.resize(64, 0);
    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    in.filter->_open_message_payload(64, 0);
    Body body;
    EXPECT_THROW(body.s_recv(in.filter.get()), KivpStructException);
    EXPECT_EQ(in.stage->position, 8u);
}

}  // namespace
