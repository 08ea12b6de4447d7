#include "transport/kivt_utility.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>

#include "foundation/rt/exceptions.h"

namespace {

using _kiv::transport::KivtUtility;

TEST(KivtUtilityTimeout, SliceOfTheTransportTimeout) {
    EXPECT_EQ(KivtUtility::getTransportIOTimeout(0, 0), 1u);
    EXPECT_EQ(KivtUtility::getTransportIOTimeout(8, 0), 1u);
    EXPECT_EQ(KivtUtility::getTransportIOTimeout(15, 0), 1u);
    EXPECT_EQ(KivtUtility::getTransportIOTimeout(16, 0), 2u);
    EXPECT_EQ(KivtUtility::getTransportIOTimeout(64, 0), 8u);
    EXPECT_EQ(KivtUtility::getTransportIOTimeout(180, 0), 22u);
    EXPECT_EQ(KivtUtility::getTransportIOTimeout(180, 30), 30u);
    EXPECT_EQ(KivtUtility::getTransportIOTimeout(20, 60), 20u);
    EXPECT_EQ(KivtUtility::_getTransportIOInteractTimeout(7, 3), 3u);
}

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

TEST(KivtUtilityTexts, AddressAndPortTexts) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr = v4("10.1.2.3");
    a.sin_port = htons(874);
    EXPECT_EQ(KivtUtility::getInetAddressAndPortAsString(&a), "10.1.2.3:874");
    sockaddr_in6 b{};
    b.sin6_family = AF_INET6;
    b.sin6_addr = v6("fe80::1");
    b.sin6_port = htons(65520);
    EXPECT_EQ(KivtUtility::getInet6AddressAndPortAsString(&b), "fe80::1:65520");
    EXPECT_THROW(KivtUtility::getInetAddressAndPortAsString(nullptr), luzo::_rt::LuzoNullPointerException);
    EXPECT_THROW(KivtUtility::getInet6AddressAndPortAsString(nullptr), luzo::_rt::LuzoNullPointerException);
}

}  // namespace
