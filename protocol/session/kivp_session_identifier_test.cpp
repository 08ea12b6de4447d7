#include "protocol/session/kivp_session_identifier.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "foundation/rt/exceptions.h"

namespace {

using _kiv::proto::KivpSessionIdentifier;

std::unique_ptr<KivpSessionIdentifier> of(std::vector<unsigned char> bytes) {
    return std::unique_ptr<KivpSessionIdentifier>(
        KivpSessionIdentifier::createInstance(static_cast<uint16_t>(bytes.size()), bytes.data()));
}

TEST(KivpSessionIdentifierTest, GeneratedIdentifiersDifferAndStayRegisteredUntilGivenBack) {
    KivpSessionIdentifier* first = KivpSessionIdentifier::generateUniqueIdentifier();
    KivpSessionIdentifier* second = KivpSessionIdentifier::generateUniqueIdentifier();
    ASSERT_EQ(first->getEncodedLength(), 128);
    ASSERT_EQ(second->getEncodedLength(), 128);
    EXPECT_NE(std::memcmp(first->getEncodedPtr(), second->getEncodedPtr(), 128), 0);
    EXPECT_TRUE(first->lessThan(second) != second->lessThan(first));
    EXPECT_TRUE(KivpSessionIdentifier::isRegistered(first));
    EXPECT_TRUE(KivpSessionIdentifier::isRegistered(second));
    KivpSessionIdentifier::unregisterUniqueIdentifier(first);
    EXPECT_FALSE(KivpSessionIdentifier::isRegistered(first));
    EXPECT_TRUE(KivpSessionIdentifier::isRegistered(second));
    KivpSessionIdentifier::unregisterUniqueIdentifier(second);
    KivpSessionIdentifier::unregisterUniqueIdentifier(nullptr);
    // An identifier never generated is only deleted.
    KivpSessionIdentifier::unregisterUniqueIdentifier(KivpSessionIdentifier::createInstance(1, "x"));
}

TEST(KivpSessionIdentifierTest, QueryEncodedNeedsTheWholeLength) {
    std::unique_ptr<KivpSessionIdentifier> id(KivpSessionIdentifier::generateUniqueIdentifier());
    std::vector<char> buffer(128);
    uint16_t length = 127;
    try {
        id->queryEncoded(buffer.data(), length);
        FAIL() << "a 127-byte buffer was taken";
    } catch (const luzo::_rt::LuzoInsufficientBufferException& e) {
        EXPECT_EQ(e.getRequired(), 128u);
    }
    length = 128;
    id->queryEncoded(buffer.data(), length);
    EXPECT_EQ(length, 128);
    EXPECT_EQ(std::memcmp(buffer.data(), id->getEncodedPtr(), 128), 0);
    KivpSessionIdentifier::unregisterUniqueIdentifier(id.release());
}

TEST(KivpSessionIdentifierTest, OrderingComparesContentAsBigEndianNumbers) {
    struct Case {
        std::vector<unsigned char> a;
        std::vector<unsigned char> b;
        bool less;
    };
    const Case cases[] = {
        {{0x00, 0x01}, {0x02}, true},   // 00 01 against 00 02
        {{0x02}, {0x00, 0x01}, false},
        {{0x01, 0x00}, {0xFF}, false},  // 01 00 against 00 FF
        {{0xFF}, {0x01, 0x00}, true},
        {{0x05, 0x06}, {0x05, 0x06}, false},
        {{0x05, 0x06}, {0x05, 0x07}, true},
        {{0x80}, {0x7F}, false},        // unsigned bytes
        {{}, {0x00}, false},
        {{}, {0x01}, true},
    };
    for (const Case& c : cases) {
        auto a = of(c.a);
        auto b = of(c.b);
        EXPECT_EQ(*a < *b, c.less) << c.a.size() << "/" << c.b.size();
        EXPECT_EQ(a->lessThan(b.get()), c.less);
    }
    EXPECT_FALSE(of({0x01})->lessThan(nullptr));
}

}  // namespace
