#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "protocol/messages/kivp_protocol_version.h"
#include "protocol/session/version/kivp_incompatible_protocol_version_exception.h"
#include "protocol/session/version/kivp_protocol_version_manager.h"
#include "protocol/session/version/kivp_protocol_version_utility.h"

namespace {

using namespace _kiv::proto::version;
using U = KivpProtocolVersionUtility;

constexpr uint8_t v(int number, int revision) {
    return static_cast<uint8_t>((number << 3) | revision);
}

TEST(KivpProtocolVersionTest, BitFieldsAndRanges) {
    EXPECT_EQ(KivpProtocolVersion::getVersionNumber(0x13), 2);
    EXPECT_EQ(KivpProtocolVersion::getVersionRevised(0x13), 3);
    EXPECT_EQ(KivpProtocolVersion::toVersionWithNumber(3, 0x13), 0x1B);
    EXPECT_EQ(KivpProtocolVersion::toVersionWithNumber(0x21, 0x02), 0x0A);  // bits above 4 lost
    EXPECT_EQ(KivpProtocolVersion::toVersionAsNumber(4), 0x20);
    EXPECT_EQ(KivpProtocolVersion::toVersionWithRevised(0x0F, 0x13), 0x17);
    EXPECT_EQ(KivpProtocolVersion::toVersionAsRevised(0x0D), 0x05);
    EXPECT_EQ(KivpProtocolVersion::getVersionMinimum(0x1918), 0x18);
    EXPECT_EQ(KivpProtocolVersion::getVersionMaximum(0x1918), 0x19);
    EXPECT_TRUE(KivpProtocolVersion::isVersionRangeIdent(0x2020));
    EXPECT_FALSE(KivpProtocolVersion::isVersionRangeIdent(0x1918));
    EXPECT_EQ(KivpProtocolVersion::makeIdentRange(0), 0);
    EXPECT_EQ(KivpProtocolVersion::makeIdentRange(0x19), 0x1919);
}

const uint8_t ACCEPTED[] = {v(0, 0), v(0, 1), v(1, 0), v(1, 1), v(1, 2), v(1, 3), v(1, 4), v(1, 5), v(1, 6),
                            v(2, 0), v(2, 1), v(2, 2), v(2, 3), v(3, 0), v(3, 1), v(4, 0)};
const uint8_t REJECTED[] = {v(0, 2), v(0, 7), v(1, 7), v(2, 4), v(3, 2), v(4, 1), v(5, 0), v(31, 7)};

TEST(KivpProtocolVersionManagerTest, ServerAcceptsExactlyTheOfferedSupportedVersion) {
    std::unique_ptr<KivpProtocolVersionManager> server(KivpProtocolVersionServerManager::createInstance());
    for (uint8_t version : ACCEPTED) {
        SCOPED_TRACE(static_cast<int>(version));
        EXPECT_EQ(server->negotiate(version), KivpProtocolVersion::makeIdentRange(version));
        EXPECT_TRUE(server->validate(version));
    }
    for (uint8_t version : REJECTED) {
        SCOPED_TRACE(static_cast<int>(version));
        EXPECT_THROW(server->negotiate(version), KivpIncompatibleProtocolVersionException);
        EXPECT_THROW(server->validate(version), KivpIncompatibleProtocolVersionException);
    }
}

TEST(KivpProtocolVersionManagerTest, ClientValidatesTheSameVersions) {
    std::unique_ptr<KivpProtocolVersionManager> client(KivpProtocolVersionClientManager::createInstance());
    for (uint8_t version : ACCEPTED) {
        SCOPED_TRACE(static_cast<int>(version));
        EXPECT_TRUE(client->validate(version));
        EXPECT_EQ(client->negotiate(version), KivpProtocolVersion::makeIdentRange(version));
    }
    EXPECT_EQ(client->negotiate(0x19), 0x1919);
    for (uint8_t version : REJECTED) {
        SCOPED_TRACE(static_cast<int>(version));
        EXPECT_THROW(client->validate(version), KivpIncompatibleProtocolVersionException);
        EXPECT_THROW(client->negotiate(version), KivpIncompatibleProtocolVersionException);
    }
}

TEST(KivpProtocolVersionManagerTest, IncompatibleExceptionNamesTheManagerAndCarriesNoReason) {
    std::unique_ptr<KivpProtocolVersionManager> server(KivpProtocolVersionServerManager::createInstance());
    try {
        server->negotiate(v(4, 1));
        FAIL() << "no exception";
    } catch (const KivpIncompatibleProtocolVersionException& e) {
        EXPECT_EQ(e.getReason(), 0);
        EXPECT_EQ(e.getClazzName(), KivpProtocolVersionServerManager::CLAZZ);
        EXPECT_NE(std::string(e.what()).find("_kiv::proto::version::KivpIncompatibleProtocolVersionException"),
                  std::string::npos);
        std::unique_ptr<luzo::_rt::LuzoException> clone(e.createClone());
        ASSERT_NE(clone, nullptr);
        EXPECT_NE(dynamic_cast<KivpIncompatibleProtocolVersionException*>(clone.get()), nullptr);
    }
}

TEST(KivpProtocolVersionManagerTest, RangeHelpersRefuseMisuse) {
    EXPECT_THROW(KivpProtocolVersionServerManager::_negotiateOnVersionNumber(0x10, 0x1310, nullptr),
                 luzo::_rt::LuzoNullPointerException);
    uint16_t out = 0xABCD;
    EXPECT_THROW(KivpProtocolVersionServerManager::_negotiateOnVersionNumber(0x10, 0x0E08, &out),
                 luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_FALSE(KivpProtocolVersionServerManager::_negotiateOnVersionNumber(0x14, 0x1310, &out));
    EXPECT_EQ(out, 0xABCD);  // untouched when refused
    EXPECT_THROW(KivpProtocolVersionClientManager::_validateOnVersionNumber(0x20, 0x1918),
                 luzo::_rt::LuzoIllegalArgumentException);
}

// First supporting revision per version number 0..4 (8: none), straight from the feature table.
struct FeatureRow {
    int id;
    int first[5];
};
constexpr int N = 8;
const FeatureRow FEATURE_TABLE[] = {
    {1, {N, 2, 0, 0, 0}},  {2, {N, 2, 0, 0, 0}},  {3, {N, 2, 0, 0, 0}},  {4, {N, 2, 0, 0, 0}},
    {5, {N, 3, 0, 0, 0}},  {6, {N, 4, 0, 0, 0}},  {7, {N, 4, 0, 0, 0}},  {8, {N, 4, 0, 0, 0}},
    {9, {N, 4, 0, 0, 0}},  {10, {N, 4, 0, 0, 0}}, {11, {N, 4, 0, 0, 0}}, {12, {N, 4, 0, 0, 0}},
    {13, {1, 4, 0, 0, 0}}, {14, {N, 4, 0, 0, 0}}, {15, {1, 4, 0, 0, 0}}, {16, {N, N, 0, 0, 0}},
    {17, {N, N, 0, 0, 0}}, {18, {N, 5, 1, 0, 0}}, {19, {N, 5, 1, 0, 0}}, {20, {N, 5, 1, 0, 0}},
    {21, {N, 5, 1, 0, 0}}, {22, {N, 6, 2, 0, 0}}, {23, {N, 6, 2, 0, 0}}, {24, {N, 6, 2, 0, 0}},
    {25, {N, 6, 2, 0, 0}}, {26, {N, N, N, 0, 0}}, {27, {N, N, N, 0, 0}}, {28, {N, N, 3, 1, 0}},
    {29, {N, N, N, 1, 0}}, {30, {N, N, N, 1, 0}}, {33, {N, N, N, N, 0}},
};

TEST(KivpProtocolVersionUtilityTest, IsSupportedFollowsTheFeatureTableAtEveryVersionByte) {
    for (const FeatureRow& row : FEATURE_TABLE) {
        for (int byte = 0; byte < 256; ++byte) {
            const int number = byte >> 3;
            const int revision = byte & 7;
            const bool expected = number >= 5 || revision >= row.first[number];
            ASSERT_EQ(U::isSupported(row.id, static_cast<uint8_t>(byte)), expected)
                << "feature " << row.id << " at " << number << "." << revision;
        }
    }
    for (int unknown : {0, 31, 32, 34, 100, -1}) {
        for (int byte = 0; byte < 256; ++byte) {
            ASSERT_FALSE(U::isSupported(unknown, static_cast<uint8_t>(byte))) << unknown;
        }
    }
}

TEST(KivpProtocolVersionUtilityTest, MaintenanceBranchFeaturesAreNotInheritedByTheNextNumber) {
    EXPECT_FALSE(U::isSupported(U::FEATURE_MULTI_CONN_, v(1, 6)));
    EXPECT_TRUE(U::isSupported(U::FEATURE_MULTI_CONN_, v(2, 0)));
    EXPECT_TRUE(U::isSupported(U::FEATURE_LARGE_FINPUT_REMOVE_, v(1, 5)));
    EXPECT_FALSE(U::isSupported(U::FEATURE_LARGE_FINPUT_REMOVE_, v(2, 0)));
    EXPECT_TRUE(U::isSupported(U::FEATURE_LARGE_FINPUT_REMOVE_, v(2, 1)));
    EXPECT_TRUE(U::isSupported(U::FEATURE_OP_MOD_CTRL_, v(0, 1)));
    EXPECT_FALSE(U::isSupported(U::FEATURE_OP_MOD_CTRL_, v(1, 0)));
    EXPECT_FALSE(U::isSupported(31, v(4, 0)));
}

TEST(KivpProtocolVersionUtilityTest, FeatureSetsHoldWhatIsSupportedAtTheirVersion) {
    std::set<int> all;
    U::queryAllFeatures(all);
    EXPECT_EQ(all.size(), 31u);
    EXPECT_EQ(all, U::FEATURES_ALL_);
    U::queryAllFeatures(U::FEATURES_ALL_);  // the very set: left alone
    EXPECT_EQ(U::FEATURES_ALL_.size(), 31u);

    const struct {
        const std::set<int>* features;
        uint8_t version;
    } sets[] = {
        {&U::FEATURES_0_0_, v(0, 0)}, {&U::FEATURES_0_1_, v(0, 1)}, {&U::FEATURES_1_0_, v(1, 0)},
        {&U::FEATURES_1_1_, v(1, 1)}, {&U::FEATURES_1_2_, v(1, 2)}, {&U::FEATURES_1_3_, v(1, 3)},
        {&U::FEATURES_1_4_, v(1, 4)}, {&U::FEATURES_1_5_, v(1, 5)}, {&U::FEATURES_1_6_, v(1, 6)},
        {&U::FEATURES_2_0_, v(2, 0)}, {&U::FEATURES_2_1_, v(2, 1)}, {&U::FEATURES_2_2_, v(2, 2)},
        {&U::FEATURES_2_3_, v(2, 3)}, {&U::FEATURES_3_0_, v(3, 0)}, {&U::FEATURES_3_1_, v(3, 1)},
        {&U::FEATURES_4_0_, v(4, 0)},
    };
    for (const auto& entry : sets) {
        std::set<int> expected;
        for (int id : all) {
            if (U::isSupported(id, entry.version)) {
                expected.insert(id);
            }
        }
        EXPECT_EQ(*entry.features, expected) << static_cast<int>(entry.version);
    }
}

TEST(KivpProtocolVersionUtilityTest, MinimumProtocolVersionCoversTheRequiredFeatures) {
    std::set<int> all;
    U::queryAllFeatures(all);
    const struct {
        std::set<int> required;
        uint8_t expected;
    } cases[] = {
        {{}, v(0, 1)},       {{16}, v(2, 0)},    {{18}, v(1, 5)}, {{28}, v(2, 3)},
        {{26, 28}, v(3, 1)}, {{33}, v(4, 0)},    {{31}, 0x77},    {{1, 99}, 0x77},
        {{13, 15}, v(0, 1)}, {{5}, v(1, 3)},     {{22}, v(1, 6)}, {{16, 22}, v(2, 2)},
    };
    for (auto entry : cases) {
        EXPECT_EQ(U::getMinimumProtocolVersion(entry.required, 0x77), entry.expected);
    }
}

TEST(KivpProtocolVersionUtilityTest, SetHelpers) {
    std::set<int> features{1, 2};
    EXPECT_FALSE(U::addFeature(features, 2));
    EXPECT_EQ(features, (std::set<int>{1, 2}));
    EXPECT_TRUE(U::addFeature(features, 7));
    EXPECT_FALSE(U::removeFeature(features, 9));
    EXPECT_TRUE(U::removeFeature(features, 1));
    EXPECT_EQ(features, (std::set<int>{2, 7}));
    U::addFeatures(features, {3, 7});
    EXPECT_EQ(features, (std::set<int>{2, 3, 7}));
    U::addFeatures(features, features);
    EXPECT_EQ(features.size(), 3u);
    EXPECT_TRUE(U::includeFeature(features, 3));
    EXPECT_FALSE(U::includeFeature(features, 4));
    EXPECT_TRUE(U::_includeFeatures(features, {}));
    EXPECT_TRUE(U::_includeFeatures(features, {2, 7}));
    EXPECT_FALSE(U::_includeFeatures(features, {2, 4}));
    EXPECT_FALSE(U::isIntroducedInNewerBranch(U::FEATURE_LARGE_FINPUT_REMOVE_));
}

}  // namespace
