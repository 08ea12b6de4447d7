#include "foundation/cutil/luzo_sshwire.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

const size_t kUntouched = 0xdeadbeef;

struct FixedReaderCase {
    Bytes input;
    bool ok;
    uint32_t value;
    size_t consumed;
};

TEST(LuzoSshWire, Uint8AndUint32Readers)
{
    const std::vector<FixedReaderCase> u32 = {
        {{0x00, 0x00, 0x00, 0x00}, true, 0, 4},
        {{0x12, 0x34, 0x56, 0x78, 0x9a}, true, 0x12345678u, 4},
        {{0xff, 0xff, 0xff, 0xfe}, true, 0xfffffffeu, 4},
        {{0x01, 0x02, 0x03}, false, 0, 0},
        {{}, false, 0, 0},
    };
    for (const auto& c : u32) {
        size_t remaining = c.input.size();
        uint32_t value = kUntouched;
        errno = 0;
        const unsigned char* next = Luzo_openssh_marshal_get_uint32(c.input.data() ? c.input.data() : u32[0].input.data(),
                                                                    &remaining, &value);
        if (c.ok) {
            ASSERT_NE(nullptr, next);
            EXPECT_EQ(c.value, value);
            EXPECT_EQ(c.input.size() - c.consumed, remaining);
            EXPECT_EQ(c.input.data() + c.consumed, next);
        } else {
            EXPECT_EQ(nullptr, next);
            EXPECT_EQ(EMSGSIZE, errno);
            EXPECT_EQ(c.input.size(), remaining);
            EXPECT_EQ(kUntouched, value);
        }
    }

    Bytes one = {0xab, 0xcd};
    size_t remaining = 2;
    uint8_t b = 0;
    const unsigned char* p = Luzo_openssh_marshal_get_uint8(one.data(), &remaining, &b);
    EXPECT_EQ(0xab, b);
    p = Luzo_openssh_marshal_get_uint8(p, &remaining, &b);
    EXPECT_EQ(0xcd, b);
    EXPECT_EQ(0u, remaining);
    EXPECT_EQ(nullptr, Luzo_openssh_marshal_get_uint8(p, &remaining, &b));
    EXPECT_EQ(0xcd, b);
}

TEST(LuzoSshWire, NullArgumentsAreRefused)
{
    Bytes in = {0, 0, 0, 1, 'x', 0};
    size_t remaining = in.size();
    uint8_t u8;
    unsigned char* buffer = nullptr;
    char* text = nullptr;
    size_t length = 0;
    int negative = 0;
    errno = 0;
    EXPECT_EQ(nullptr, Luzo_openssh_marshal_get_uint8(nullptr, &remaining, &u8));
    EXPECT_EQ(EINVAL, errno);
    EXPECT_EQ(nullptr, Luzo_openssh_marshal_get_uint8(in.data(), nullptr, &u8));
    EXPECT_EQ(nullptr, Luzo_openssh_marshal_get_uint32(in.data(), &remaining, nullptr));
    EXPECT_EQ(nullptr, Luzo_openssh_marshal_get_string(in.data(), &remaining, nullptr, &length));
    EXPECT_EQ(nullptr, Luzo_openssh_marshal_get_string(in.data(), &remaining, &buffer, nullptr));
    EXPECT_EQ(nullptr, Luzo_openssh_marshal_get_ntstring(in.data(), &remaining, nullptr, &length));
    EXPECT_EQ(nullptr, Luzo_openssh_marshal_get_ntstring(nullptr, &remaining, &text, &length));
    EXPECT_EQ(nullptr, Luzo_openssh_marshal_get_mpint(in.data(), &remaining, nullptr, &length, &negative));
    EXPECT_EQ(nullptr, Luzo_openssh_marshal_get_mpint(in.data(), nullptr, &buffer, &length, &negative));
    EXPECT_EQ(in.size(), remaining);
    EXPECT_EQ(nullptr, buffer);
    EXPECT_EQ(nullptr, text);
}

struct StringCase {
    const char* name;
    Bytes input;
    bool ok;
    std::string value;
    size_t consumed;
};

TEST(LuzoSshWire, StringReaderCopiesExactlyTheDeclaredBytes)
{
    const std::vector<StringCase> cases = {
        {"empty", {0, 0, 0, 0}, true, "", 4},
        {"ssh-rsa", {0, 0, 0, 7, 's', 's', 'h', '-', 'r', 's', 'a', 0x99}, true, "ssh-rsa", 11},
        {"embedded zero", {0, 0, 0, 3, 'a', 0, 'b'}, true, std::string("a\0b", 3), 7},
        {"length 10, 9 left", {0, 0, 0, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9}, false, "", 0},
        {"length field cut", {0, 0, 1}, false, "", 0},
        {"huge length", {0xff, 0xff, 0xff, 0xff, 1, 2}, false, "", 0},
        {"top bit length", {0x80, 0, 0, 0, 1}, false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t remaining = c.input.size();
        unsigned char* buffer = nullptr;
        size_t length = kUntouched;
        const unsigned char* next =
            Luzo_openssh_marshal_get_string(c.input.data(), &remaining, &buffer, &length);
        if (!c.ok) {
            EXPECT_EQ(nullptr, next);
            EXPECT_EQ(c.input.size(), remaining);
            EXPECT_EQ(nullptr, buffer);
            EXPECT_EQ(kUntouched, length);
            continue;
        }
        ASSERT_NE(nullptr, next);
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(c.value, std::string(reinterpret_cast<char*>(buffer), length));
        EXPECT_EQ(0, buffer[length]);
        EXPECT_EQ(c.input.data() + c.consumed, next);
        EXPECT_EQ(c.input.size() - c.consumed, remaining);
        std::free(buffer);
    }
}

TEST(LuzoSshWire, NtStringReaderNeedsATerminatorWithinTheRemainingBytes)
{
    const std::vector<StringCase> cases = {
        {"text", {'a', 'b', 'c', 0, 'd'}, true, "abc", 4},
        {"empty text", {0, 'x'}, true, "", 1},
        {"no terminator", {'a', 'b', 'c'}, false, "", 0},
        {"nothing left", {}, false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes storage = c.input;
        storage.push_back(0);  // a terminator past the counted bytes must not be found
        size_t remaining = c.input.size();
        char* text = nullptr;
        size_t length = kUntouched;
        const unsigned char* next = Luzo_openssh_marshal_get_ntstring(storage.data(), &remaining, &text, &length);
        if (!c.ok) {
            EXPECT_EQ(nullptr, next);
            EXPECT_EQ(c.input.size(), remaining);
            EXPECT_EQ(nullptr, text);
            EXPECT_EQ(kUntouched, length);
            continue;
        }
        ASSERT_NE(nullptr, next);
        EXPECT_EQ(c.value, std::string(text));
        EXPECT_EQ(c.value.size(), length);
        EXPECT_EQ(storage.data() + c.consumed, next);
        EXPECT_EQ(c.input.size() - c.consumed, remaining);
        std::free(text);
    }
}

struct MpintCase {
    const char* name;
    Bytes input;
    bool withFlag;
    bool ok;
    Bytes value;
    size_t consumed;
    int error;
};

TEST(LuzoSshWire, MpintReaderGivesTheMagnitudeAndRefusesNegatives)
{
    const std::vector<MpintCase> cases = {
        {"leading zero dropped", {0, 0, 0, 2, 0x00, 0x80}, true, true, {0x80}, 6, 0},
        {"leading zero kept without flag", {0, 0, 0, 2, 0x00, 0x80}, false, true, {0x00, 0x80}, 6, 0},
        {"zero before small byte kept", {0, 0, 0, 2, 0x00, 0x7f}, true, true, {0x00, 0x7f}, 6, 0},
        {"plain positive", {0, 0, 0, 3, 0x01, 0x02, 0x03, 0xee}, true, true, {0x01, 0x02, 0x03}, 7, 0},
        {"zero", {0, 0, 0, 0}, true, true, {}, 4, 0},
        {"single zero byte", {0, 0, 0, 1, 0x00}, true, true, {0x00}, 5, 0},
        {"negative with flag", {0, 0, 0, 1, 0x80}, true, false, {}, 0, ERANGE},
        {"negative without flag", {0, 0, 0, 2, 0xff, 0x01}, false, false, {}, 0, ERANGE},
        {"cut body", {0, 0, 0, 5, 0x01, 0x02}, true, false, {}, 0, EMSGSIZE},
        {"cut length", {0, 0}, true, false, {}, 0, EMSGSIZE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes original = c.input;
        Bytes input = c.input;
        size_t remaining = input.size();
        unsigned char* buffer = nullptr;
        size_t length = kUntouched;
        int negative = 7;
        errno = 0;
        const unsigned char* next = Luzo_openssh_marshal_get_mpint(input.data(), &remaining, &buffer, &length,
                                                                   c.withFlag ? &negative : nullptr);
        EXPECT_EQ(original, input) << "input was written";
        if (!c.ok) {
            EXPECT_EQ(nullptr, next);
            EXPECT_EQ(c.error, errno);
            EXPECT_EQ(input.size(), remaining);
            EXPECT_EQ(nullptr, buffer);
            EXPECT_EQ(kUntouched, length);
            EXPECT_EQ(7, negative);
            continue;
        }
        ASSERT_NE(nullptr, next);
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(c.value, Bytes(buffer, buffer + length));
        EXPECT_EQ(input.data() + c.consumed, next);
        EXPECT_EQ(input.size() - c.consumed, remaining);
        EXPECT_EQ(c.withFlag ? 0 : 7, negative);
        std::free(buffer);
    }
}

TEST(LuzoSshWire, ReadersChainOverOneMessage)
{
    // An agent-style reply: byte type, string key blob, string comment, uint32 flags.
    const Bytes msg = {12, 0, 0, 0, 3, 'k', 'e', 'y', 0, 0, 0, 2, 'h', 'i', 0, 0, 1, 0};
    size_t remaining = msg.size();
    uint8_t type = 0;
    unsigned char* blob = nullptr;
    unsigned char* comment = nullptr;
    size_t blobLength = 0, commentLength = 0;
    uint32_t flags = 0;
    const unsigned char* p = Luzo_openssh_marshal_get_uint8(msg.data(), &remaining, &type);
    p = Luzo_openssh_marshal_get_string(p, &remaining, &blob, &blobLength);
    p = Luzo_openssh_marshal_get_string(p, &remaining, &comment, &commentLength);
    p = Luzo_openssh_marshal_get_uint32(p, &remaining, &flags);
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(12, type);
    EXPECT_STREQ("key", reinterpret_cast<char*>(blob));
    EXPECT_STREQ("hi", reinterpret_cast<char*>(comment));
    EXPECT_EQ(0x100u, flags);
    EXPECT_EQ(0u, remaining);
    EXPECT_EQ(msg.data() + msg.size(), p);
    std::free(blob);
    std::free(comment);
}

}  // namespace
