#include "library/command/kiv_command_properties.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "library/command/kiv_command_properties_rows_test.h"
#include "library/command/kiv_operation_command_properties.h"
#include "library/command/kiv_transfer_command_properties.h"

namespace {

using kiv::command::KivCommandProperties;
using kiv::command::KivLinkCommandProperties;
using kiv::command::KivTransferCommandProperties;
using TransferProbe = kiv_command_testing::RecordProbe<KivTransferCommandProperties>;
using LinkProbe = kiv_command_testing::RecordProbe<KivLinkCommandProperties>;

TEST(KivCommandProperties, CryptMethodNames) {
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"PLAIN", 0},
        {"AES128/CBC", 2},        {"AES128/CBC/HMAC", 2},   {"AES192/CBC", 3},         {"AES192/CBC/HMAC", 3},
        {"AES256/CBC", 1},        {"AES256/CBC/HMAC", 1},   {"AES128/CBC/VMAC", 5},    {"AES192/CBC/VMAC", 6},
        {"AES256/CBC/VMAC", 4},   {"AES128/CBC/VMAC64", 8}, {"AES192/CBC/VMAC64", 9},  {"AES256/CBC/VMAC64", 7},
        {"AES128/CTR/HMAC", 11},  {"AES192/CTR/HMAC", 12},  {"AES256/CTR/HMAC", 10},   {"AES128/CTR/VMAC", 14},
        {"AES192/CTR/VMAC", 15},  {"AES256/CTR/VMAC", 13},  {"AES128/CTR/VMAC64", 17}, {"AES192/CTR/VMAC64", 18},
        {"AES256/CTR/VMAC64", 16}, {"AES128/GCM", 20},      {"AES192/GCM", 21},        {"AES256/GCM", 19},
        // Letter case does not matter.
        {"aes256/gcm", 19},       {"AES128/ctr/Vmac64", 17}, {"plain", 0},
    };
    for (const auto& [name, id] : cases) {
        EXPECT_EQ(KivCommandProperties::toCryptMethod(name), id) << name;
    }
    const std::vector<std::string> unknown = {"", "AES256", "AES256/CBC ", " AES256/CBC", "AES256/CBC/HMAC/",
                                              "AES256-GCM", "AES256/GCM/", std::string("PLAIN\0X", 7)};
    for (const std::string& bad : unknown) {
        try {
            KivCommandProperties::toCryptMethod(bad);
            ADD_FAILURE() << "accepted \"" << bad << "\"";
        } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
            EXPECT_EQ(e.getClazzName(), "kiv::command::KivCommandProperties");
        }
    }
}

TEST(KivCommandProperties, DigestMethodNames) {
    const std::vector<std::pair<std::string, int32_t>> cases = {
        {"SHA512", 3}, {"SHA384", 4}, {"SHA256", 1},  {"SHA224", 5},  {"SHA160", 2},  {"MD5", 6},  {"MM32", 7},
        {"MM128", 8},  {"XXH3", 9},   {"XXH128", 10}, {"XXH64", 11}, {"XXH32", 12}, {"NONE", 0},
        {"none", 0},   {"sha160", 2}, {"Xxh3", 9},
    };
    for (const auto& [name, id] : cases) {
        EXPECT_EQ(KivCommandProperties::toDigestMethod(name), id) << name;
    }
    for (const std::string& bad : std::vector<std::string>{"SHA1", "SHA-256", " SHA256", "", "SHA2566", "XXH"}) {
        try {
            KivCommandProperties::toDigestMethod(bad);
            ADD_FAILURE() << "accepted \"" << bad << "\"";
        } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
            EXPECT_EQ(e.getClazzName(), "kiv::command::KivCommandProperties");
        }
    }
}

TEST(KivCommandProperties, PlainForwardersReachTheirRecords) {
    kiv_command_testing::checkRows(kiv_command_testing::commonRows<TransferProbe, KivTransferCommandProperties>());
    // The operation rows act on whichever record the subclass holds.
    kiv_command_testing::checkRows(kiv_command_testing::operationRows<LinkProbe, KivLinkCommandProperties>());
    TransferProbe transfer;
    EXPECT_EQ(&transfer.operation(), static_cast<kiv::_prop::KivOperationProperties*>(&transfer.record()));
    LinkProbe link;
    EXPECT_EQ(&link.operation(), static_cast<kiv::_prop::KivOperationProperties*>(&link.record()));
}

// The forwarders that take several values, lists and cursors, through the face and through the record.
TEST(KivCommandProperties, CompoundForwardersReachTheirRecords) {
    TransferProbe p;
    kiv::_prop::KivSessionProperties& session = p.session();
    kiv::_prop::KivHostProperties& host = p.host();
    kiv::_prop::KivOperationProperties& operation = p.operation();
    KivCommandProperties& face = p;

    face.setHost("server", 2222);
    EXPECT_EQ(session.getHost(), "server");
    EXPECT_EQ(session.getPort(), 2222);
    session.setHost("other", 7);
    EXPECT_EQ(face.getHost(), "other");
    EXPECT_EQ(face.getPort(), 7);

    EXPECT_EQ(face.getNumberOfTransportCharacterEncodings(), 1u);
    face.addTransportCharacterEncoding(3);
    EXPECT_EQ(session.getNumberOfTransportCharacterEncodings(), 2u);
    EXPECT_EQ(face.getTransportCharacterEncoding(1), 3);
    face.clearTransportCharacterEncodings();
    EXPECT_EQ(session.getNumberOfTransportCharacterEncodings(), 0u);

    EXPECT_EQ(face.getNumberOfDigestMethods(), 2u);
    face.addDigestMethod(12);
    EXPECT_EQ(session.getDigestMethod(2), 12);
    EXPECT_EQ(face.getDigestMethod(0), 1);
    EXPECT_TRUE(face.removeDigestMethod(1));
    EXPECT_EQ(session.getNumberOfDigestMethods(), 2u);
    face.clearDigestMethods();
    EXPECT_EQ(session.getNumberOfDigestMethods(), 0u);
    EXPECT_THROW(face.addDigestMethod(13), luzo::_rt::LuzoIllegalArgumentException);

    EXPECT_EQ(face.getNumberOfCryptMethods(), 2u);
    face.addCryptMethod(KivCommandProperties::toCryptMethod("AES256/GCM"));
    EXPECT_EQ(session.getCryptMethod(2), 19);
    EXPECT_EQ(face.getCryptMethod(2), 19);
    face.clearCryptMethods();
    EXPECT_EQ(session.getNumberOfCryptMethods(), 0u);

    EXPECT_FALSE(face.hasPrivateKeyFiles());
    face.addPrivateKeyFile("/k/one");
    session.addPrivateKeyFile("/k/two");
    EXPECT_TRUE(face.hasPrivateKeyFiles());
    face.resetPrivateKeyFileIterator();
    ASSERT_TRUE(face.hasNextPrivateKeyFile());
    EXPECT_EQ(face.nextPrivateKeyfile(), "/k/one");
    EXPECT_EQ(face.nextPrivateKeyfile(), "/k/two");
    EXPECT_FALSE(face.hasNextPrivateKeyFile());

    EXPECT_FALSE(face.hasEnvironmentVariableModifiers());
    face.addEnvironmentVariableModifier(2, true, "LANG", "C");
    EXPECT_TRUE(session.hasEnvironmentVariableModifiers());
    face.resetEnvironmentVariableModifierIterator();
    ASSERT_TRUE(face.hasNextEnvironmentVariableModifier());
    uint8_t command = 0;
    bool overwrite = false;
    std::string name;
    std::string value;
    face.nextEnvironmentVariableModifier(command, overwrite, name, value);
    EXPECT_EQ(command, 2);
    EXPECT_TRUE(overwrite);
    EXPECT_EQ(name, "LANG");
    EXPECT_EQ(value, "C");
    EXPECT_FALSE(face.hasNextEnvironmentVariableModifier());

    EXPECT_FALSE(face.hasUNCAuthenticationRequests());
    face.addUNCAuthenticationRequest("\\\\h\\s", "u", "pw", 4);
    EXPECT_TRUE(session.hasUNCAuthenticationRequests());
    face.resetUNCAuthenticationRequestIterator();
    ASSERT_TRUE(face.hasNextUNCAuthenticationRequest());
    std::string path;
    std::string user;
    std::string password;
    uint32_t flags = 0;
    face.nextUNCAuthenticationRequest(path, user, password, flags);
    EXPECT_EQ(path, "\\\\h\\s");
    EXPECT_EQ(user, "u");
    EXPECT_EQ(password, "pw");
    EXPECT_EQ(flags, 4u);
    EXPECT_FALSE(face.hasNextUNCAuthenticationRequest());

    EXPECT_FALSE(face.getStatisticsLogApplicationRollingConfiguration().isInDatePattern());
    face.setStatisticsLogApplicationRollingConfiguration(kiv::KivLogRollingConfiguration("yyyy-MM-dd"));
    EXPECT_EQ(host.getStatisticsLogApplicationRollingConfiguration().getDatePattern(), "yyyy-MM-dd");
    face.setStatisticsLogTransportRollingConfiguration(kiv::KivLogRollingConfiguration(1024, 3));
    EXPECT_EQ(host.getStatisticsLogTransportRollingConfiguration().getFileSize(), 1024);
    host.setStatisticsLogTransportRollingConfiguration(kiv::KivLogRollingConfiguration(10, 1));
    EXPECT_EQ(face.getStatisticsLogTransportRollingConfiguration().getFileSizeNumberOfBackups(), 1);

    EXPECT_FALSE(face.isOutputLogging());
    face.setOutputLogging(true, "/tmp/run.out");
    EXPECT_TRUE(host.isOutputLogging());
    EXPECT_EQ(host.getOutputLoggingPath(), "/tmp/run.out");
    EXPECT_EQ(face.getOutputLoggingPath(), "/tmp/run.out");

    EXPECT_EQ(face.getMemoryTransferConcurrencyNumThreads(), 1u);
    face.setMemoryTransferConcurrency(4, 2, 300);
    EXPECT_EQ(host.getMemoryTransferConcurrencyNumThreads(), 4u);
    EXPECT_EQ(face.getMemoryTransferConcurrencyWaitType(), 2);
    EXPECT_EQ(face.getMemoryTransferConcurrencyExpirationInNsec(), 300u);

    EXPECT_FALSE(face.isUseAtomicLikeSaving());
    EXPECT_EQ(face.getAtomicLikeSavingPrefix(), "NONE");
    face.setAtomicLikeSaving(true, true, "pre", "suf", 3, 4, "/tmp/t", "/tmp/p", 77, true, true);
    EXPECT_TRUE(operation.isUseAtomicLikeSaving());
    EXPECT_TRUE(face.getExchangeAtomicLikeSavingParameters());
    EXPECT_EQ(face.getAtomicLikeSavingPrefix(), "pre");
    EXPECT_EQ(face.getAtomicLikeSavingSuffix(), "suf");
    EXPECT_EQ(face.getAtomicLikeSavingRandomPrefixLength(), 3);
    EXPECT_EQ(face.getAtomicLikeSavingRandomSuffixLength(), 4);
    EXPECT_EQ(face.getAtomicLikeSavingTemporaryDirectory(), "/tmp/t");
    EXPECT_EQ(face.getAtomicLikeSavingPartialDirectory(), "/tmp/p");
    EXPECT_EQ(face.getAtomicLikeSavingThreshold(), 77);
    EXPECT_TRUE(face.getAtomicLikeSavingKeepOnAbort());
    EXPECT_TRUE(face.getAtomicLikeSavingKeepOnPartialDirectory());

    EXPECT_FALSE(face.isNoApplicationIO());
    face.setNoApplicationIO(true, 9, 4096, 30, true, true);
    EXPECT_TRUE(operation.isNoApplicationIO());
    EXPECT_EQ(face.getNoApplicationIONumberOfFiles(), 9u);
    EXPECT_EQ(face.getNoApplicationIOFileSize(), 4096);
    EXPECT_EQ(face.getNoApplicationIOTimeToMeasureInSec(), 30u);
    EXPECT_TRUE(face.isNoApplicationIOReadingDevZero());
    EXPECT_TRUE(face.isNoApplicationIOReadingDevZeroViaMmap());

    std::tm when{};
    EXPECT_FALSE(face.queryRunUntil(&when));
    when.tm_year = 130;
    when.tm_hour = 5;
    face.setRunUntil(&when);
    std::tm back{};
    ASSERT_TRUE(operation.queryRunUntil(&back));
    EXPECT_EQ(back.tm_year, 130);
    ASSERT_TRUE(face.queryRunUntil(&back));
    EXPECT_EQ(back.tm_hour, 5);
    face.setRunUntil(nullptr);
    EXPECT_FALSE(operation.queryRunUntil(&back));
}

TEST(KivCommandProperties, DeclaredNotToThrow) {
    const KivCommandProperties* p = nullptr;
    std::tm* when = nullptr;
    static_assert(noexcept(p->isValidateDocumentPointInCanonical()));
    static_assert(noexcept(const_cast<KivCommandProperties*>(p)->setValidateDocumentPointInCanonical(true)));
    static_assert(noexcept(p->getRunTimeLimitation()));
    static_assert(noexcept(const_cast<KivCommandProperties*>(p)->setRunTimeLimitation(1)));
    static_assert(noexcept(p->queryRunUntil(when)));
    static_assert(!noexcept(p->getBufferSize()));
    static_assert(std::is_abstract_v<KivCommandProperties>);
}

// A subclass that hands the base no operation record.
class WithoutOperationRecord : public KivCommandProperties {
public:
    WithoutOperationRecord() : KivCommandProperties(nullptr) {}
    KivCommandProperties* createClone() const override { return new WithoutOperationRecord(); }
};

TEST(KivCommandProperties, OperationForwardersNeedTheOperationRecord) {
    WithoutOperationRecord p;
    try {
        p.getBufferSize();
        ADD_FAILURE() << "no exception";
    } catch (const luzo::_rt::LuzoIllegalStateException& e) {
        EXPECT_EQ(e.getClazzName(), "kiv::command::KivCommandProperties");
    }
    EXPECT_THROW(p.setAtomicLikeSaving(true, false, "", "", 0, 0, "", "", 0, false, false),
                 luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(p.setNoContentTransmission(true), luzo::_rt::LuzoIllegalStateException);
    // The session and host records do not depend on it.
    p.setHost("h", 1);
    p.setApplicationName("app");
    EXPECT_EQ(p.getHost(), "h");
    EXPECT_EQ(p.getApplicationName(), "app");
}

}  // namespace
