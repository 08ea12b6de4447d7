#include "driver/_session/kivd_session_negotiation_intercepter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"

namespace {

using I = _kiv::driver::_session::KivdSessionNegotiationIntercepter;

void expectRefused(const std::function<void()>& call, const std::string& message) {
    try {
        call();
        ADD_FAILURE() << "accepted";
    } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
        EXPECT_EQ(e.getMessage(), message);
    }
}

TEST(KivdNameTables, EncodingsGoBothWaysAndOnlyByTheirExactName) {
    struct Case {
        const char* name;
        uint16_t codePage;
    };
    for (const Case& c : {Case {"UTF8", 65001}, Case {"UTF16", 1200}, Case {"UTF32", 12000}, Case {"US-ASCII", 1}}) {
        EXPECT_EQ(I::toCodePageOnTransport(c.name), c.codePage);
        EXPECT_EQ(I::toCodePageOnPresentation(c.codePage), c.name);
    }
    for (const char* name : {"UTF-8", "utf8", " UTF8", "UTF8 ", "UTF16BE", ""}) {
        SCOPED_TRACE(name);
        expectRefused([&] { I::toCodePageOnTransport(name); }, "The given encoding is not supported.");
    }
    for (uint16_t codePage : {1201, 12001, 0, 65000}) {
        SCOPED_TRACE(codePage);
        expectRefused([&] { I::toCodePageOnPresentation(codePage); }, "The given encoding is not supported.");
    }
}

TEST(KivdNameTables, DigestsAreNamedForTheirIdsOnly) {
    EXPECT_EQ(I::toMessageDigestAlgorithmOnTransport("NONE"), 1);
    EXPECT_EQ(I::toMessageDigestAlgorithmOnTransport("SHA256"), 7);
    EXPECT_EQ(I::toMessageDigestAlgorithmOnTransport("XXH32"), 21);
    EXPECT_EQ(I::toMessageDigestAlgorithmOnPresentation(16), "MM32");
    for (uint8_t id : {1, 4, 5, 6, 7, 8, 9, 16, 17, 18, 19, 20, 21}) {
        EXPECT_EQ(I::toMessageDigestAlgorithmOnTransport(I::toMessageDigestAlgorithmOnPresentation(id)), id);
    }
    for (uint8_t id : {0, 2, 3, 10, 15, 22, 255}) {
        SCOPED_TRACE(int(id));
        expectRefused([&] { I::toMessageDigestAlgorithmOnPresentation(id); },
                      "The given digest method on transport is not supported.");
    }
    expectRefused([] { I::toMessageDigestAlgorithmOnTransport("sha256"); },
                  "The given digest method is not supported.");
}

TEST(KivdNameTables, CipherNamesGiveTheirIds) {
    struct Case {
        const char* name;
        uint8_t id;
    };
    for (const Case& c : {Case {"PLAIN", 1}, Case {"AES128/CBC", 2}, Case {"AES128/CBC/HMAC", 2},
                          Case {"AES192/CBC", 4}, Case {"AES256/CBC/HMAC", 8}, Case {"AES128/CBC/VMAC", 25},
                          Case {"AES256/CBC/VMAC64", 31}, Case {"AES192/CTR/HMAC", 38}, Case {"AES128/CTR/VMAC", 41},
                          Case {"AES256/CTR/VMAC64", 47}, Case {"AES128/GCM", 49}, Case {"AES256/GCM", 51}}) {
        EXPECT_EQ(I::toCipherTransformationOnTransport(c.name), c.id) << c.name;
    }
    EXPECT_STREQ(I::CRPTM_AES192_CBC_HMAC_, "AES192/CBC/HMAC");
    for (const char* name : {"AES128-CBC", "aes128/cbc", "AES512/GCM", "AES128/CBC/"}) {
        SCOPED_TRACE(name);
        expectRefused([&] { I::toCipherTransformationOnTransport(name); }, "The given crypt method is not supported.");
    }
}

TEST(KivdNameTables, DeflateLevelsAreOneBitEach) {
    EXPECT_EQ(I::toDeflateAlgorithmOnTransport(), 0x80);
    EXPECT_TRUE(I::isDeflateAlgorithmOnPresentation(0x80));
    EXPECT_FALSE(I::isDeflateAlgorithmOnPresentation(0x81));
    EXPECT_EQ(I::toDeflateLevelOnTransport(-1), 0x0001);
    EXPECT_EQ(I::toDeflateLevelOnTransport(0), 0x0002);
    EXPECT_EQ(I::toDeflateLevelOnTransport(9), 0x0400);
    for (int8_t level = -1; level <= 9; level++) {
        EXPECT_EQ(I::toDeflateLevelOnPresentation(I::toDeflateLevelOnTransport(level)), level);
    }
    for (int8_t level : {10, -2, 127, -128}) {
        SCOPED_TRACE(int(level));
        expectRefused([&] { I::toDeflateLevelOnTransport(level); },
                      "The given deflate level on presentation is not supported.");
    }
    for (uint16_t flag : {0x0000, 0x0003, 0x0800, 0xFFFF}) {
        SCOPED_TRACE(flag);
        expectRefused([&] { I::toDeflateLevelOnPresentation(flag); },
                      "The given deflate level on transport is not supported.");
    }
}

}  // namespace
