/*
 * Runs the address finders over a table of good and malformed texts, and the network tests over a
 * few addresses on both sides of a mask. The table loop picks the IPv4 or IPv6 finder by a flag in
 * the row and checks the result and both output strings. The network tests build their binary
 * addresses from text through `v4` and `v6`.
 */
#include "foundation/net/luzo_inet_address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"

namespace {

using luzo::net::LuzoInetAddress;

// One call with its expected outcome. `bracketed` matters to the IPv6 finder alone, and `rest` is
// compared in failing rows too, where it must be the whole input.
struct FinderCase {
    bool six;
    const char* input;
    char separator;
    bool bracketed;
    bool result;
    const char* address;  // null: left unchanged
    const char* rest;
};

// The last row has 40 characters, one more than the 39 that the finder accepts, and its last group
// also has five digits.
TEST(LuzoInetAddressFinders, AddressTable) {
    const std::vector<FinderCase> cases = {
        {false, "192.168.1.10", '\0', false, true, "192.168.1.10", ""},
        {false, "10.0.0.1:22", ':', false, true, "10.0.0.1", "22"},
        {false, "0.0.0.0", '\0', false, true, "0.0.0.0", ""},
        {false, "256.1.1.1", '\0', false, false, nullptr, "256.1.1.1"},
        {false, "1.2.3", '\0', false, false, nullptr, "1.2.3"},
        {false, "1.2.3:22", ':', false, false, nullptr, "1.2.3:22"},
        {false, "1234.1.1.1", '\0', false, false, nullptr, "1234.1.1.1"},
        {false, "1.2.3.4x", '\0', false, false, nullptr, "1.2.3.4x"},
        {false, "", '\0', false, false, nullptr, ""},
        // Malformed texts are no addresses.
        {false, "1.2.3.4.5", '\0', false, false, nullptr, "1.2.3.4.5"},
        {false, "1..2.3", '\0', false, false, nullptr, "1..2.3"},
        {false, "1.2.3.4.", '\0', false, false, nullptr, "1.2.3.4."},
        {false, "1.2.3.", '\0', false, false, nullptr, "1.2.3."},
        {true, "[fe80::1]:22", ':', true, true, "fe80::1", "22"},
        {true, "[::1]", ':', true, true, "::1", ""},
        {true, "fe80::1", '\0', false, true, "fe80::1", ""},
        {true, "::", '\0', false, true, "::", ""},
        {true, "FE80::ABCD", '\0', false, true, "FE80::ABCD", ""},
        {true, "[fe80::1", ':', true, false, nullptr, "[fe80::1"},
        {true, "fe80::1]", ':', true, false, nullptr, "fe80::1]"},
        {true, "::ffff:1.2.3.4", '\0', false, false, nullptr, "::ffff:1.2.3.4"},
        {true, "12345::1", '\0', false, false, nullptr, "12345::1"},
        {true, ":", '\0', false, false, nullptr, ":"},
        {true, "", '\0', false, false, nullptr, ""},
        {true, "[]", ':', true, false, nullptr, "[]"},
        {true, "1111:2222:3333:4444:5555:6666:7777:8888a", '\0', false, false, nullptr,
         "1111:2222:3333:4444:5555:6666:7777:8888a"},
    };
    for (const auto& c : cases) {
        // Starting values that no row expects as a result: they show that a failed search leaves
        // `address` alone and that `rest` is overwritten in every case.
        std::string address = "unchanged";
        std::string rest = "garbage";
        bool result = c.six ? LuzoInetAddress::findInet6AddressString(c.input, c.separator, address, rest, c.bracketed)
                            : LuzoInetAddress::findInetAddressString(c.input, c.separator, address, rest);
        EXPECT_EQ(result, c.result) << c.input;
        EXPECT_EQ(address, c.address ? c.address : "unchanged") << c.input;
        EXPECT_EQ(rest, c.rest) << c.input;
    }
}

// Turns text into a binary address in network byte order. `EXPECT_EQ` is used because a fatal
// gtest assertion cannot stand in a function that returns a value.
in_addr v4(const char* text) {
    in_addr a{};
    EXPECT_EQ(inet_pton(AF_INET, text, &a), 1) << text;
    return a;
}

in6_addr v6(const char* text) {
    in6_addr a{};
    EXPECT_EQ(inet_pton(AF_INET6, text, &a), 1) << text;
    return a;
}

TEST(LuzoInetAddressNetworks, InetMembershipUnderTheMask) {
    in_addr network = v4("192.168.0.0"), mask = v4("255.255.0.0");
    in_addr inside = v4("192.168.7.9"), outside = v4("192.169.0.1");
    EXPECT_TRUE(LuzoInetAddress::includesInetAddress(&network, &mask, &inside));
    EXPECT_FALSE(LuzoInetAddress::includesInetAddress(&network, &mask, &outside));
    // A zero mask clears every differing bit, so even an address outside the network counts as
    // included.
    in_addr zero = v4("0.0.0.0");
    EXPECT_TRUE(LuzoInetAddress::includesInetAddress(&network, &zero, &outside));
    EXPECT_THROW(LuzoInetAddress::includesInetAddress(nullptr, &mask, &inside), luzo::_rt::LuzoNullPointerException);
}

TEST(LuzoInetAddressNetworks, Inet6MembershipChecksEveryWord) {
    // The mask covers the first two of the four words. `inside` differs in the fourth word, which
    // does not count, `lastWord` in the second, and `outside` already in the first, so a test that
    // looked at the first word alone would fail here.
    in6_addr network = v6("2001:db8::"), mask = v6("ffff:ffff:ffff:ffff::");
    in6_addr inside = v6("2001:db8::42"), lastWord = v6("2001:db8:0:1::"), outside = v6("2001:db9::1");
    EXPECT_TRUE(LuzoInetAddress::includesInet6Address(&network, &mask, &inside));
    EXPECT_FALSE(LuzoInetAddress::includesInet6Address(&network, &mask, &lastWord));
    EXPECT_FALSE(LuzoInetAddress::includesInet6Address(&network, &mask, &outside));
    EXPECT_THROW(LuzoInetAddress::includesInet6Address(&network, &mask, nullptr), luzo::_rt::LuzoNullPointerException);
}

}  // namespace
