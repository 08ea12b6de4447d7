#include "protocol/session/records/kivn_properties.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include "node/kivn_initiator_transfer_properties.h"
#include "protocol/session/records/kivd_document_root.h"
#include "protocol/session/records/kivn_initiator_properties.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "runtime/kiv_inter_process.h"
#include "runtime/log_recorder_test.h"

namespace {

using _kiv::driver::KivdDocumentRoot;
using _kiv::ipc::KivInterProcessException;
using _kiv::ipc::KivInterProcessSharedData;
using _kiv::node::KivnDocumentRootProperty;
using _kiv::node::KivnInitiatorProperties;
using _kiv::node::KivnInitiatorTransferProperties;
using _kiv::node::KivnProperties;
using _kiv::node::KivnResponderProperties;
using kiv_runtime_testing::LogRecorder;

TEST(KivnPropertiesTest, DefaultClientObject) {
    const KivnInitiatorProperties p;
    EXPECT_EQ("", p.getTransportProto());
    EXPECT_EQ("", p.getHost());
    EXPECT_EQ(0, p.getPort());
    EXPECT_EQ(-1, p.getCompressLevel());
    EXPECT_EQ(-1, p.getBandwidthLimitationSend());
    EXPECT_EQ(-1, p.getBandwidthLimitationRecv());
    EXPECT_EQ(-1, p.getBandwidthLimitationSendConnection());
    EXPECT_EQ(-1, p.getBandwidthLimitationRecvConnection());
    EXPECT_EQ(-1, p.getMaximumFileSizeToSend());
    EXPECT_EQ(-1, p.getMaximumFileSizeToRecv());

    // The sizes and limits a run needs start where the public library starts them, so a caller
    // that sets only what it needs gets a run that works.
    EXPECT_EQ(1073741824u, p.getBufferSize());
    EXPECT_EQ(4096u, p.getInitialHeaderBlockSize());
    EXPECT_EQ(524288u, p.getInitialContentBlockSize());
    EXPECT_EQ(10485760u, p.getMaximumHeaderBlockSize());
    EXPECT_EQ(104857600u, p.getMaximumContentBlockSize());
    EXPECT_EQ(-1, p.getRunTimeLimitation());
    EXPECT_EQ(-1, KivnInitiatorTransferProperties().getSyncExNumberOfMaximumDeletion());
    EXPECT_EQ(3, KivnResponderProperties().getMaximumAuthenticationTries());
    // The copy of a default object and an object assigned from it keep them.
    KivnInitiatorProperties assigned;
    assigned.setBufferSize(7);
    assigned.setRunTimeLimitation(9);
    assigned = KivnInitiatorProperties(p);
    EXPECT_EQ(1073741824u, assigned.getBufferSize());
    EXPECT_EQ(-1, assigned.getRunTimeLimitation());

    // A sample of everything else: 0, false or empty.
    EXPECT_EQ(0u, p.getTransportTimeout());
    EXPECT_FALSE(p.isUseAtomicLikeSaving());
    EXPECT_EQ(0, p.getAtomicLikeSavingRandomPrefixLength());
    EXPECT_EQ(0, p.getAtomicLikeSavingThreshold());
    EXPECT_FALSE(p.isStatisticsLogApplicationRollingInFileSize());
    EXPECT_EQ(0, p.getStatisticsLogApplicationRollingFileSizeNumberOfbackups());
    EXPECT_EQ("", p.getStatisticsLogTransportRollingDatePattern());
    EXPECT_EQ(nullptr, p.getOutputLogHandler());
    EXPECT_EQ(0, p.getQwtpTargetThroughput());
    EXPECT_EQ(0u, p.getNumberOfCharacterTransferEncodings());
    EXPECT_EQ(0u, p.getNumberOfDocumentRootProperties());
    EXPECT_FALSE(p.isNoApplicationIO());
    EXPECT_EQ(0, p.getNoApplicationIOFileSize());
    EXPECT_EQ("", p.getPassphrase());
    EXPECT_EQ(0, p.getQwtpMss());
    EXPECT_TRUE(p.getPrivateKeyFiles().empty());
    EXPECT_FALSE(p.hasEnvironmentVariableModifiers());
    EXPECT_FALSE(p.hasUNCAuthenticationRequests());
    tm until {};
    EXPECT_FALSE(p.queryRunUntil(&until));
}

TEST(KivnPropertiesTest, AnIndexEqualToTheCountIsOutOfRange) {
    KivnProperties p;
    p.addCharacterTransferEncoding("UTF-8");
    p.addDigestMethod("SHA256");
    p.addCryptMethod("AES/CBC/NoPadding");
    p.addDocumentRootProperty("docs", false, "/srv/docs", KivdDocumentRoot::DOC_PRSLV_NORMALIZED, false, true,
                              false, false, false);
    const std::vector<std::pair<const char*, std::function<void(size_t)>>> lists = {
        {"encodings", [&](size_t i) { p.getCharacterTransferEncoding(i); }},
        {"digests", [&](size_t i) { p.getDigestMethod(i); }},
        {"ciphers", [&](size_t i) { p.getCryptMethod(i); }},
        {"document areas", [&](size_t i) { p.getDocumentRootProperty(i); }},
    };
    for (const auto& [name, get] : lists) {
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(get(0));
        EXPECT_THROW(get(1), std::out_of_range);
    }
}

TEST(KivnPropertiesTest, NameListsKeepTheirOrderAndCopiesAreDeep) {
    KivnProperties p;
    for (const char* name : {"UTF-8", "SJIS", "EUC-JP"}) {
        p.addCharacterTransferEncoding(name);
    }
    p.addDigestMethod("MD5");
    p.addDigestMethod("SHA256");
    p.addDocumentRootProperty("a", false, "/a", 1, false, true, true, false, false);

    KivnProperties copy(p);
    p.addCharacterTransferEncoding("ASCII");
    p.addDocumentRootProperty("b", true, "/b", 2, true, false, false, false, false);
    ASSERT_EQ(3u, copy.getNumberOfCharacterTransferEncodings());
    EXPECT_EQ("UTF-8", copy.getCharacterTransferEncoding(0));
    EXPECT_EQ("EUC-JP", copy.getCharacterTransferEncoding(2));
    EXPECT_EQ("SHA256", copy.getDigestMethod(1));
    ASSERT_EQ(1u, copy.getNumberOfDocumentRootProperties());
    EXPECT_NE(&p.getDocumentRootProperty(0), &copy.getDocumentRootProperty(0));

    // Assignment and load replace the lists rather than append to them.
    copy = p;
    EXPECT_EQ(4u, copy.getNumberOfCharacterTransferEncodings());
    EXPECT_EQ(2u, copy.getNumberOfDocumentRootProperties());
    KivnProperties loaded;
    loaded.addDigestMethod("XXH64");
    loaded.load(p);
    ASSERT_EQ(2u, loaded.getNumberOfDigestMethod());
    EXPECT_EQ("MD5", loaded.getDigestMethod(0));
}

TEST(KivnPropertiesTest, AssignmentResetsValuesTheSourceLeavesAtTheirDefaults) {
    KivnProperties filled;
    filled.setBandwidthLimitationSend(1000);
    filled.setAtomicLikeSaving(true, true, "pre", "suf", 4, 5, "/tmp", "/part", 99, true, true, true);
    filled.setStatisticsLogApplicationRolling(true, false, 1024, 3, "");
    filled.setMtMemcpy(4, 1, 500);
    filled.setTcpCongControl("cubic");
    filled.addCryptMethod("AES");

    filled = KivnProperties();
    EXPECT_EQ(-1, filled.getBandwidthLimitationSend());
    EXPECT_FALSE(filled.isUseAtomicLikeSaving());
    EXPECT_EQ("", filled.getAtomicLikeSavingPrefix());
    EXPECT_FALSE(filled.isAtomicLikeSavingRejectOverwriteRequest());
    EXPECT_FALSE(filled.isStatisticsLogApplicationRollingInFileSize());
    EXPECT_EQ(0, filled.getStatisticsLogApplicationRollingFileSize());
    EXPECT_EQ(0u, filled.getMtMemcpyNumThreads());
    EXPECT_EQ("", filled.getTcpCongControl());
    EXPECT_EQ(0u, filled.getNumberOfCryptMethod());
}

TEST(KivnPropertiesTest, CombinedSettersStoreTheirArgumentsInOrder) {
    KivnProperties p;
    p.setAtomicLikeSaving(true, false, "pre", "suf", 4, 5, "/tmp/t", "/tmp/p", 99, true, false, true);
    EXPECT_TRUE(p.isUseAtomicLikeSaving());
    EXPECT_FALSE(p.getExchangeAtomicLikeSavingParameters());
    EXPECT_EQ("pre", p.getAtomicLikeSavingPrefix());
    EXPECT_EQ("suf", p.getAtomicLikeSavingSuffix());
    EXPECT_EQ(4, p.getAtomicLikeSavingRandomPrefixLength());
    EXPECT_EQ(5, p.getAtomicLikeSavingRandomSuffixLength());
    EXPECT_EQ("/tmp/t", p.getAtomicLikeSavingTemporaryDirectory());
    EXPECT_EQ("/tmp/p", p.getAtomicLikeSavingPartialDirectory());
    EXPECT_EQ(99, p.getAtomicLikeSavingThreshold());
    EXPECT_TRUE(p.getAtomicLikeSavingKeepOnAbort());
    EXPECT_FALSE(p.getAtomicLikeSavingKeepOnPartialDirectory());
    EXPECT_TRUE(p.isAtomicLikeSavingRejectOverwriteRequest());

    p.setStatisticsLogTransportRolling(false, true, 2048, 7, "yyyy-MM-dd");
    EXPECT_FALSE(p.isStatisticsLogTransportRollingInFileSize());
    EXPECT_TRUE(p.isStatisticsLogTransportRollingInDatePattern());
    EXPECT_EQ(2048, p.getStatisticsLogTransportRollingFileSize());
    EXPECT_EQ(7, p.getStatisticsLogTransportRollingFileSizeNumberOfbackups());
    EXPECT_EQ("yyyy-MM-dd", p.getStatisticsLogTransportRollingDatePattern());
    // The application's rolling is a separate group.
    EXPECT_FALSE(p.isStatisticsLogApplicationRollingInDatePattern());

    p.setMtMemcpy(8, -2, 1500);
    EXPECT_EQ(8u, p.getMtMemcpyNumThreads());
    EXPECT_EQ(-2, p.getMtMemcpyWaitType());
    EXPECT_EQ(1500u, p.getMtMemcpyExpirationInNsec());
}

TEST(KivnPropertiesTest, DocumentAreaIsAddedWithItsRightsAndLogged) {
    LogRecorder log;
    KivnProperties p;
    p.addDocumentRootProperty("docs", true, "/srv/docs", KivdDocumentRoot::DOC_PRSLV_CANONICAL_OR_NORMALIZED, true,
                              true, false, true, false);
    const KivnDocumentRootProperty& root = p.getDocumentRootProperty(0);
    EXPECT_EQ("docs", root.getName());
    EXPECT_TRUE(root.getReject());
    EXPECT_EQ("/srv/docs", root.getPath());
    EXPECT_EQ(KivdDocumentRoot::DOC_PRSLV_CANONICAL_OR_NORMALIZED, root.getPathResolve());
    EXPECT_TRUE(root.getHomeIsolation());
    EXPECT_TRUE(root.getAccessRead());
    EXPECT_FALSE(root.getAccessWrite());
    EXPECT_TRUE(root.getAccessOverwrite());
    EXPECT_FALSE(root.getAccessDelete());
    EXPECT_EQ(1u, log.count("add_docroot_prop [docs, reject=1, /srv/docs[canonical or normalized], home_iso=1, "
                            "r=1, w=0, o=1, d=0]",
                            2));
}

TEST(KivnPropertiesTest, DocumentAreaRightsStayFalseUntilSet) {
    KivnDocumentRootProperty root("n", false, "/p", 4, true);
    EXPECT_FALSE(root.getAccessRead() || root.getAccessWrite() || root.getAccessOverwrite() ||
                 root.getAccessDelete());
    root.setAccessPermission(false, true, false, true);
    std::unique_ptr<KivnDocumentRootProperty> clone(root.createClone());
    EXPECT_FALSE(clone->getAccessRead());
    EXPECT_TRUE(clone->getAccessWrite());
    EXPECT_FALSE(clone->getAccessOverwrite());
    EXPECT_TRUE(clone->getAccessDelete());
    EXPECT_EQ(4, clone->getPathResolve());
    EXPECT_TRUE(clone->getHomeIsolation());
}

TEST(KivnPropertiesTest, CloneThroughTheBaseKeepsTheMostDerivedClass) {
    std::vector<std::unique_ptr<KivnProperties>> objects;
    objects.emplace_back(new KivnProperties());
    objects.emplace_back(new KivnInitiatorProperties());
    objects.emplace_back(new KivnResponderProperties());
    objects.emplace_back(new KivnInitiatorTransferProperties());
    for (const auto& object : objects) {
        object->setApplicationName("app");
        std::unique_ptr<KivnProperties> clone(object->createClone());
        EXPECT_EQ(typeid(*object), typeid(*clone));
        EXPECT_EQ("app", clone->getApplicationName());
    }
}

TEST(KivnPropertiesTest, NoNodePropertiesCrossProcesses) {
    KivnProperties common;
    KivnInitiatorProperties client;
    KivnResponderProperties server;
    KivnInitiatorTransferProperties transfer;
    KivnDocumentRootProperty area;
    struct Case {
        const char* name;
        std::function<void()> call;
        std::string component;
    };
    const std::vector<Case> cases = {
        {"common export", [&] { common.exportViaIPCIOFilter(nullptr); }, KivnProperties::CLAZZ},
        {"common import", [&] { common.importViaIPCIOFilter(nullptr); }, KivnProperties::CLAZZ},
        {"common export twin", [&] { common.exportViaIPCIOFilterEx(nullptr); }, KivnProperties::CLAZZ},
        {"client export", [&] { client.exportViaIPCIOFilter(nullptr); }, KivnProperties::CLAZZ},
        {"client import", [&] { static_cast<KivInterProcessSharedData&>(client).importViaIPCIOFilter(nullptr); },
         KivnProperties::CLAZZ},
        {"server export", [&] { server.exportViaIPCIOFilter(nullptr); }, KivnResponderProperties::CLAZZ},
        {"server import", [&] { server.importViaIPCIOFilter(nullptr); }, KivnResponderProperties::CLAZZ},
        {"server export twin", [&] { server.exportViaIPCIOFilterEx(nullptr); }, KivnResponderProperties::CLAZZ},
        {"transfer export", [&] { static_cast<KivnProperties&>(transfer).exportViaIPCIOFilter(nullptr); },
         KivnProperties::CLAZZ},
        {"transfer import", [&] { transfer.importViaIPCIOFilter(nullptr); }, KivnProperties::CLAZZ},
        {"area export", [&] { area.exportViaIPCIOFilter(nullptr); }, KivnDocumentRootProperty::CLAZZ},
        {"area import", [&] { area.importViaIPCIOFilter(nullptr); }, KivnDocumentRootProperty::CLAZZ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogRecorder log;
        try {
            c.call();
            ADD_FAILURE() << "no exception";
        } catch (const KivInterProcessException& e) {
            EXPECT_EQ(c.component, e.getClazzName());
        }
        const auto lines = log.lines();
        ASSERT_EQ(1u, lines.size());
        EXPECT_EQ("Internal error.", lines[0].message);
        EXPECT_EQ(c.component, lines[0].component);
    }
}

}  // namespace
