#include "protocol/session/kivp_application_attributes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "testing/kivp_log_capture.h"

namespace {

using _kiv::proto::KivpApplicationAttribute;
using _kiv::proto::KivpApplicationAttributes;

TEST(KivpApplicationAttributesTest, ReservedIdsAreRefused) {
    KivpApplicationAttributes set;
    const std::function<void(uint8_t)> adds[] = {
        [&](uint8_t id) { set.addAttributeAsString(id, "s"); },
        [&](uint8_t id) { set.addAttributeAsUint8(id, 1); },
        [&](uint8_t id) { set.addAttributeAsUint16(id, 1); },
        [&](uint8_t id) { set.addAttributeAsUint32(id, 1); },
        [&](uint8_t id) { set.addAttributeAsUint64(id, 1); },
    };
    for (const auto& add : adds) {
        for (const int id : {0, 2, 33, 63}) {
            EXPECT_THROW(add(static_cast<uint8_t>(id)), luzo::_rt::LuzoIllegalArgumentException) << id;
        }
    }
    // Id 1 is the application name, a string only.
    for (size_t i = 1; i < std::size(adds); ++i) {
        EXPECT_THROW(adds[i](1), luzo::_rt::LuzoIllegalArgumentException);
    }
    EXPECT_FALSE(set.hasAttributes());
    set.addAttributeAsUint64(64, 1);
    set.addAttributeAsString(255, "last");
    EXPECT_TRUE(set.hasAttributes());
}

TEST(KivpApplicationAttributesTest, ApplicationNameIsReplacedInItsPlace) {
    KivpApplicationAttributes set;
    EXPECT_FALSE(set.hasApplicationName());
    EXPECT_THROW(set.getApplicationName(), luzo::_rt::LuzoIllegalStateException);
    set.setApplicationName("kivsync");
    set.addAttributeAsUint8(64, 9);
    set.setApplicationName("kivmv");
    set.addAttributeAsString(1, "kivln");
    EXPECT_EQ(set.getApplicationName(), "kivln");

    set.resetIterator();
    uint8_t id = 0;
    std::string name;
    uint8_t small = 0;
    set.nextAsString(id, name);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(name, "kivln");
    set.nextAsUint8(id, small);
    EXPECT_EQ(id, 64);
    EXPECT_FALSE(set.hasNext());
}

TEST(KivpApplicationAttributesTest, AnIdFrom64IsAddedOnce) {
    kiv_testing::KivpLogCapture log;
    KivpApplicationAttributes set;
    set.addAttributeAsUint16(100, 7);
    EXPECT_THROW(set.addAttributeAsUint16(100, 8), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(set.addAttributeAsString(100, "other type"), luzo::_rt::LuzoIllegalStateException);
    set.resetIterator();
    uint8_t id = 0;
    uint16_t value = 0;
    set.nextAsUint16(id, value);
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(set.hasNext());
    EXPECT_TRUE(log.contains("add_attr_as_uint16 added : id=100, 7"));
}

TEST(KivpApplicationAttributesTest, IterationFollowsInsertionOrderAndChecksTypes) {
    KivpApplicationAttributes set;
    set.resetIterator();
    EXPECT_FALSE(set.hasNext());
    set.setApplicationName("kiv-ls");
    set.addAttributeAsUint8(64, 200);
    set.addAttributeAsUint64(200, 1ULL << 40);
    set.addAttributeAsUint32(65, 70000);

    set.resetIterator();
    uint8_t id = 0;
    uint8_t small = 0;
    std::string text;
    // On the string: every other type is refused and the cursor stays.
    EXPECT_TRUE(set.hasNextAsString());
    EXPECT_FALSE(set.hasNextAsUint8());
    EXPECT_THROW(set.nextAsUint8(id, small), luzo::_rt::LuzoIllegalStateException);
    EXPECT_TRUE(set.hasNextAsString());
    set.nextAsString(id, text);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(text, "kiv-ls");
    set.nextAsUint8(id, small);
    EXPECT_EQ(id, 64);
    EXPECT_EQ(small, 200);
    uint64_t big = 0;
    EXPECT_TRUE(set.hasNextAsUint64());
    set.nextAsUint64(id, big);
    EXPECT_EQ(id, 200);
    EXPECT_EQ(big, 1ULL << 40);
    uint32_t mid = 0;
    set.nextAsUint32(id, mid);
    EXPECT_EQ(mid, 70000U);
    EXPECT_FALSE(set.hasNext());
    EXPECT_THROW(set.nextAsUint32(id, mid), luzo::_rt::LuzoIllegalStateException);
}

TEST(KivpApplicationAttributeTest, AccessorsOfAnotherTypeAreRefused) {
    std::unique_ptr<KivpApplicationAttribute> name(KivpApplicationAttribute::createApplicationName("kivpwd"));
    EXPECT_EQ(name->getId(), 1);
    EXPECT_EQ(name->getType(), 1);
    EXPECT_THROW(name->getUint32(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(name->setUint8(3), luzo::_rt::LuzoIllegalStateException);
    std::unique_ptr<KivpApplicationAttribute> clone(name->createClone());
    name->setString("changed");
    EXPECT_EQ(clone->getString(), "kivpwd");

    std::unique_ptr<KivpApplicationAttribute> number(KivpApplicationAttribute::createAsUint16(70, 5));
    EXPECT_TRUE(number->hasUint16());
    EXPECT_THROW(number->getString(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_EQ(number->getUint16(), 5);
    EXPECT_EQ(KivpApplicationAttribute().getType(), 0);
}

TEST(KivpApplicationAttributesTest, NeverHandedToAnotherProcess) {
    kiv_testing::KivpLogCapture log;
    KivpApplicationAttributes set;
    KivpApplicationAttribute attribute(64, uint8_t{1});
    EXPECT_THROW(set.exportViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
    EXPECT_THROW(set.importViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
    EXPECT_THROW(attribute.exportViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
    EXPECT_THROW(attribute.importViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
    EXPECT_TRUE(log.contains("Internal error."));
}

}  // namespace
