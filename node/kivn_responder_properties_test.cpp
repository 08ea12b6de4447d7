#include "protocol/session/records/kivn_responder_properties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "protocol/session/records/kivn_secret_text.h"

namespace {

using _kiv::node::KivnProperties;
using _kiv::node::KivnResponderProperties;
using _kiv::node::KivnSecretText;

TEST(KivnResponderPropertiesTest, ApplyUserPermissionGivesWayToPrivilegeSeparation) {
    KivnResponderProperties p;
    EXPECT_FALSE(p.isApplyUserPermission());
    p.setApplyUserPermission(true);
    EXPECT_TRUE(p.isApplyUserPermission());
    p.setUsePrivilegeSeparation(true);
    EXPECT_FALSE(p.isApplyUserPermission());
    p.setApplyUserPermission(true);
    EXPECT_FALSE(p.isApplyUserPermission());
    p.setUsePrivilegeSeparation(false);
    EXPECT_TRUE(p.isApplyUserPermission());
}

TEST(KivnResponderPropertiesTest, OptionalUmasksAreMarkedPresentAndCleared) {
    KivnResponderProperties p;
    EXPECT_FALSE(p.hasPrivilegeSeparationUmaskDir());
    EXPECT_FALSE(p.hasPrivilegeSeparationUmaskAnonymousDir());

    p.setPrivilegeSeparationUmaskDir(022);
    p.setPrivilegeSeparationUmaskAnonymousDir(0);  // a zero mask is present too
    EXPECT_TRUE(p.hasPrivilegeSeparationUmaskDir());
    EXPECT_EQ(022, p.getPrivilegeSeparationUmaskDir());
    EXPECT_TRUE(p.hasPrivilegeSeparationUmaskAnonymousDir());

    const KivnResponderProperties copy(p);
    p.clearPrivilegeSeparationUmaskDir();
    EXPECT_FALSE(p.hasPrivilegeSeparationUmaskDir());
    EXPECT_EQ(0, p.getPrivilegeSeparationUmaskDir());
    EXPECT_TRUE(p.hasPrivilegeSeparationUmaskAnonymousDir());
    EXPECT_TRUE(copy.hasPrivilegeSeparationUmaskDir());
    EXPECT_EQ(022, copy.getPrivilegeSeparationUmaskDir());

    p.clearPrivilegeSeparationUmaskAnonymousDir();
    EXPECT_FALSE(p.hasPrivilegeSeparationUmaskAnonymousDir());
}

TEST(KivnResponderPropertiesTest, CloneKeepsEachLogsOwnRollingAndTheCertificateFiles) {
    KivnResponderProperties p;
    p.setSystemLogPath("/var/log/kiv/system.log");
    p.setSystemLogRolling(false, false, 0, 0, "");
    p.setFileOperationLog(true);
    p.setFileOperationLogPath("/var/log/kiv/fileop.log");
    p.setFileOperationLogRolling(false, true, 0, 0, "'.'yyyy-MM-dd");
    p.setStatisticsLogSystem(true);
    p.setStatisticsLogSystemRolling(true, false, 1048576, 5, "");
    p.setServerCertificateFile("server.crt");
    p.setServerPrivateKeyFile("server.key");
    p.setServerCertificateChainFile("chain.pem");
    p.addAuthorizedKeyFile("keys1");
    p.addAuthorizedKeyFile("keys2");
    p.setIdleTimeout(300);
    p.addDocumentRootProperty("docs", false, "/srv", 2, false, true, true, false, false);

    std::unique_ptr<KivnProperties> base(p.createClone());
    auto* clone = dynamic_cast<KivnResponderProperties*>(base.get());
    ASSERT_NE(nullptr, clone);

    EXPECT_TRUE(clone->isFileOperationLog());
    EXPECT_EQ("/var/log/kiv/fileop.log", clone->getFileOperationLogPath());
    EXPECT_FALSE(clone->isFileOperationLogRollingInFileSize());
    EXPECT_TRUE(clone->isFileOperationLogRollingInDatePattern());
    EXPECT_EQ("'.'yyyy-MM-dd", clone->getFileOperationLogRollingDatePattern());
    EXPECT_EQ(0, clone->getFileOperationLogRollingFileSize());

    EXPECT_TRUE(clone->isStatisticsLogSystem());
    EXPECT_TRUE(clone->isStatisticsLogSystemRollingInFileSize());
    EXPECT_FALSE(clone->isStatisticsLogSystemRollingInDatePattern());
    EXPECT_EQ(1048576, clone->getStatisticsLogSystemRollingFileSize());
    EXPECT_EQ(5, clone->getStatisticsLogSystemRollingFileSizeNumberOfbackups());
    EXPECT_EQ("", clone->getStatisticsLogSystemRollingDatePattern());

    EXPECT_FALSE(clone->isSystemLogRollingInFileSize());
    EXPECT_FALSE(clone->isSystemLogRollingInDatePattern());
    EXPECT_EQ("/var/log/kiv/system.log", clone->getSystemLogPath());

    EXPECT_EQ("server.crt", clone->getServerCertificateFile());
    EXPECT_EQ("server.key", clone->getServerPrivateKeyFile());
    EXPECT_EQ("chain.pem", clone->getServerCertificateChainFile());
    EXPECT_EQ((std::vector<std::string> {"keys1", "keys2"}), clone->getAuthorizedKeyFiles());
    EXPECT_EQ(300u, clone->getIdleTimeout());
    ASSERT_EQ(1u, clone->getNumberOfDocumentRootProperties());
    EXPECT_EQ("/srv", clone->getDocumentRootProperty(0).getPath());
}

TEST(KivnResponderPropertiesTest, SystemStatisticsFlagIsTheServingSidesOwn) {
    KivnResponderProperties responder;
    KivnProperties& base = responder;
    base.setStatisticsLogSystem(true);
    EXPECT_TRUE(base.isStatisticsLogSystem());
    EXPECT_TRUE(responder.isStatisticsLogSystem());
    EXPECT_FALSE(base.KivnProperties::isStatisticsLogSystem());
    // A copy of just the common part still answers what the serving side answered.
    EXPECT_TRUE(KivnProperties(responder).isStatisticsLogSystem());
    KivnProperties loaded;
    loaded.load(responder);
    EXPECT_TRUE(loaded.isStatisticsLogSystem());
}

TEST(KivnResponderPropertiesTest, AssignmentResetsFlagsAndNumbers) {
    KivnResponderProperties p;
    p.setUsePrivilegeSeparation(true);
    p.setPrivilegeSeparationUmaskDir(077);
    p.setMaximumTCPConnection(64);
    p.setCallbackScript(true, "/usr/local/bin/cb", "/var/cb", true, false, true);
    p.addAuthorizedKeyFile("keys");
    p.setStatisticsLogSystem(true);
    p.setBufferSize(1 << 20);

    p = KivnResponderProperties();
    EXPECT_FALSE(p.isUsePrivilegeSeparation());
    EXPECT_FALSE(p.hasPrivilegeSeparationUmaskDir());
    EXPECT_EQ(0u, p.getMaximumTCPConnection());
    EXPECT_FALSE(p.isUsingCallbackScript());
    EXPECT_EQ("", p.getCallbackScriptPath());
    EXPECT_TRUE(p.getAuthorizedKeyFiles().empty());
    EXPECT_FALSE(p.isStatisticsLogSystem());
    EXPECT_EQ(0u, p.getBufferSize());
}

TEST(KivnResponderPropertiesTest, HashedAccessManagerPasswordIsWipedOnDestructionAndReplacement) {
    static std::vector<std::string> wiped;
    wiped.clear();
    KivnSecretText::_wipe_observer_ = [](const std::string& text) {
        if (!text.empty()) {
            wiped.push_back(text);
        }
    };
    const std::string password(27, 'm');
    {
        KivnResponderProperties p;
        p.setLocalHashedAccessManager("https://manager.example/", "admin", password);
        EXPECT_EQ("https://manager.example/", p.getLocalHashedAccessManagerURL());
        EXPECT_EQ("admin", p.getLocalHashedAccessManagerUsername());
        EXPECT_EQ(password, p.getLocalHashedAccessManagerPassword());
    }
    {
        KivnResponderProperties p;
        p.setLocalHashedAccessManager("u", "n", password);
        p = KivnResponderProperties();
        EXPECT_EQ("", p.getLocalHashedAccessManagerPassword());
    }
    KivnSecretText::_wipe_observer_ = nullptr;
    ASSERT_EQ(2u, wiped.size());
    for (const std::string& text : wiped) {
        EXPECT_EQ(std::string(27, '\0'), text);
    }
}

}  // namespace
