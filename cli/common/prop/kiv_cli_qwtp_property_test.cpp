#include "cli/common/prop/kiv_cli_qwtp_property.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace {

using namespace _kiv::_cli::_common::prop;

TEST(KivCLIQwtpProperty, TextForm) {
    struct Case {
        const char* text;
        uint16_t port;
        const char* cong;
        int64_t sndbuf;
        int64_t rcvbuf;
        int32_t mss;
    };
    const Case cases[] = {
        {"65520:F:100MB:200MB:1400", 65520, "FAIR", 104857600, 209715200, 1400},
        {"D:D:D:D:D", 65520, "", 104857600, 209715200, -1},
        {"default:default:DEFAULT:d:default", 65520, "", 104857600, 209715200, -1},
        {"0:m:1k:2K:N", 0, "MODEST", 1024, 2048, -1},
        {"65535:s:0:000:NONE", 65535, "FAIR_FAST_START", 0, 0, -1},
        {"1:a:1:1:3000000000", 1, "AGGRESSIVE", 1, 1, 2147483647},
        {"1:fair:1:1:0", 1, "fair", 1, 1, 0},
        {"1:Fair_Fast_Start:8E:1:1", 1, "Fair_Fast_Start", INT64_MAX, 1, 1},
        {"::7::F:::1:2:3:ignored:more", 7, "FAIR", 1, 2, 3},
    };
    for (const Case& c : cases) {
        std::unique_ptr<KivCLIQwtpProperty> p(KivCLIQwtpProperty::createInstance("udp", c.text, false));
        EXPECT_TRUE(p->isBiPort()) << c.text;
        EXPECT_EQ(p->getPort(), c.port) << c.text;
        EXPECT_TRUE(p->hasCongControl()) << c.text;
        EXPECT_EQ(p->getCongControl(), c.cong) << c.text;
        EXPECT_EQ(p->getSendingBufferSize(), c.sndbuf) << c.text;
        EXPECT_EQ(p->getReceivingBufferSize(), c.rcvbuf) << c.text;
        EXPECT_EQ(p->getMss(), c.mss) << c.text;
        EXPECT_FALSE(p->hasDefault());
    }
}

TEST(KivCLIQwtpProperty, RefusedTextForms) {
    // Four fields, an unknown congestion word, and ports beyond 16 bits (never wrapped).
    for (const char* text : {"65520:F:100MB:200MB", "", ":::::", "65520:TARGET:D:D:D", "70000:F:D:D:D",
                             "65536:F:D:D:D", "-1:F:D:D:D", "4294967376:F:D:D:D",
                             // Ports, sizes and segment sizes that are no numbers, never read as 0.
                             "abc:F:D:D:D", "80x:F:D:D:D", "65535:s:0:xyz:NONE", "1:fair:1:1:xyz", "1:F:big:D:D"}) {
        EXPECT_THROW(KivCLIQwtpProperty::createInstance("udp", text, false), luzo::_rt::LuzoIllegalArgumentException)
            << text;
    }
}

TEST(KivCLIQwtpProperty, FailingWriterKeepsEarlierParts) {
    std::unique_ptr<KivCLIQwtpProperty> p(KivCLIQwtpProperty::createInstance("udp", "1000:F:1k:1k:100", true));
    EXPECT_THROW(p->update("2000:TARGET:D:D:D"), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(p->getPort(), 2000);
    EXPECT_EQ(p->getCongControl(), "FAIR");
    EXPECT_EQ(p->getSendingBufferSize(), 1024);
    EXPECT_TRUE(p->hasDefault());
    // Four fields are refused before anything is written.
    EXPECT_THROW(p->update("3000:M:2k:2k"), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(p->getPort(), 2000);
}

TEST(KivCLIQwtpProperty, PartForm) {
    std::unique_ptr<KivCLIQwtpProperty> p(KivCLIQwtpProperty::createInstance("qwtp", true));
    EXPECT_FALSE(p->isBiPort());
    EXPECT_THROW(p->getPort(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_EQ(p->getCongControl(), KivCLIQwtpProperty::DEFAULT_CONG_CTRL_);
    EXPECT_EQ(p->getSendingBufferSize(), 104857600);
    EXPECT_EQ(p->getReceivingBufferSize(), 209715200);
    EXPECT_EQ(p->getMss(), -1);
    EXPECT_TRUE(p->hasDefault());

    p->updateCongControl("s");
    EXPECT_FALSE(p->hasDefault());
    p->updateMss("1M");
    p->updateSendingBufferSize("4M");
    p->updateReceivingBufferSize("D");
    EXPECT_EQ(p->getCongControl(), "FAIR_FAST_START");
    EXPECT_EQ(p->getMss(), 1048576);
    EXPECT_EQ(p->getSendingBufferSize(), 4194304);
    EXPECT_EQ(p->getReceivingBufferSize(), 209715200);
    EXPECT_THROW(p->updateCongControl("X"), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(p->getCongControl(), "FAIR_FAST_START");

    std::unique_ptr<KivCLIQwtpProperty> clone(p->createClone());
    p->updateMss("D");
    EXPECT_EQ(clone->getMss(), 1048576);
    EXPECT_FALSE(clone->isBiPort());
    EXPECT_FALSE(clone->hasDefault());
}

TEST(KivCLIQwtpProperty, SupportedCongestionWords) {
    for (const char* word : {"M", "f", "S", "a", "modest", "FAIR", "fair_fast_start", "Aggressive"}) {
        EXPECT_TRUE(KivCLIQwtpProperty::_supportsCongControl(word)) << word;
    }
    for (const char* word : {"D", "DEFAULT", "", "FAIRX", "TARGET"}) {
        EXPECT_FALSE(KivCLIQwtpProperty::_supportsCongControl(word)) << word;
    }
}

}  // namespace
