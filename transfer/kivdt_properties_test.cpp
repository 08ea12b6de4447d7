/*
 * Checks how KivdtProperties is filled from a finished negotiation and from the serving node's own
 * settings. The set-up tests run a pair of peers, build a session driver over the serving side's
 * handler, and pass that driver to _setup together with peers.serving. Order matters: client
 * options must be on the node before negotiate, while changes to the serving node or the
 * negotiated session properties go in after it and before _setup reads them.
 */
#include "transfer/kivdt_properties.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivd_exception.h"
#include "testing/kiv_terminal_capture.h"
#include "testing/transfer/session/kivd_transfer_session_operation_handler_test_support.h"
#include "transfer/session/kivdt_session_driver.h"
#include "transfer/session/kivdt_session_negotiation_intercepter.h"
#include "transfer/session/kivp_session_initiator.h"
#include "transfer/session/kivp_session_responder.h"

namespace {

using namespace kivdt_test;
namespace lr = ::luzo::_rt;
using ::_kiv::driver::transfer::KivdtProperties;
using ::_kiv::driver::transfer::session::KivdtSessionDriver;
using ::_kiv::driver::transfer::session::KivdtSessionNegotiationIntercepter;

// The using declarations put _setup and _toText in a public section, so the tests can call them
// directly on a bare object.
class Settings : public KivdtProperties {
public:
    using KivdtProperties::_setup;
    using KivdtProperties::_toText;
};

// A negotiated transfer and the serving side's session driver over it, as the serving half loads.
class KivdtPropertiesTest : public ::testing::Test {
protected:
    static Node node() {
        Node n;
        n.setDstHost("server");
        n.addSource("/etc/hostname");
        n.setDestination("/tmp");
        return n;
    }
    // The assertion in here returns only from this helper, not from the test. Callers therefore
    // wrap the call in ASSERT_NO_FATAL_FAILURE; without it a failed run would go on with driver
    // still null.
    void negotiate(const Node& client) {
        peers.build(client);
        ASSERT_NO_FATAL_FAILURE(peers.run());
        bindIntercepter(peers, client);
        driver.reset(KivdtSessionDriver::createInstance(intercepter.get(), peers.server.handler.get(),
                                                        &peers.server.properties, false, false, false, nullptr));
    }
    // The serving handler already has its session: the intercepter, which the session driver asks
    // only about session security here, is bound to a handler of its own.
    void bindIntercepter(Peers& negotiated, const Node& client) {
        spare.reset(Handler::createInstanceAsSession(false, &negotiated.server.properties, client, nullptr, nullptr));
        intercepter.reset(
            KivdtSessionNegotiationIntercepter::createInstance(&negotiated.server.properties, spare.get(), client, nullptr));
        intercepter->setSessionHandler(&negotiated.server.session);
    }
    // The driver hands out its responder and initiator as raw pointers. They are deleted here
    // because the driver must still exist to be asked for them; a test that never negotiates
    // leaves driver null and skips this.
    void TearDown() override {
        if (driver) {
            delete driver->getResponder();
            delete driver->getInitiator();
        }
    }

    // Members are destroyed from last to first: driver, then intercepter, spare and peers. Each
    // one therefore goes before the objects whose raw pointers it was given, and a reordering
    // would break that.
    Peers peers {3};
    std::unique_ptr<Handler> spare;
    std::unique_ptr<KivdtSessionNegotiationIntercepter> intercepter;
    std::unique_ptr<KivdtSessionDriver> driver;
    Settings settings;
};

TEST_F(KivdtPropertiesTest, AFreshObjectHasTheDefaultModesAndNoMapsYet) {
    EXPECT_EQ(settings.getCopyMode(), KivdtProperties::COPY_MODE_TYPE::ALLCOPY);
    EXPECT_EQ(settings.getOverwriteMode(), KivdtProperties::OVERWRITE_MODE_TYPE::FORCE);
    EXPECT_EQ(settings.getFailActionMode(), KivdtProperties::FAIL_ACTION_TYPE::HALT);
    EXPECT_EQ(settings.getCopyModeAsString() + "," + settings.getOverwriteModeAsString() + "," +
                  settings.getFailActionModeAsString(),
              "ALLCOPY,FORCE,HALT");
    // Numbers cast from outside the named modes, here 5 and -1, give an empty text and no
    // exception.
    EXPECT_EQ(Settings::_toText(static_cast<KivdtProperties::COPY_MODE_TYPE>(5)), "");
    EXPECT_EQ(Settings::_toText(static_cast<KivdtProperties::OVERWRITE_MODE_TYPE>(-1)), "");
    EXPECT_EQ(Settings::_toText(KivdtProperties::FAIL_ACTION_TYPE::HALT_EX), "HALT_EX");
    // The maps come into being in _setup, so asking for them earlier is an illegal state and not
    // an empty result.
    EXPECT_THROW(settings.getUsermaps(), lr::LuzoIllegalStateException);
    EXPECT_THROW(settings.getGroupmaps(), lr::LuzoIllegalStateException);
    EXPECT_THROW(settings._setup(nullptr, peers.serving, nullptr), lr::LuzoNullPointerException);
}

TEST_F(KivdtPropertiesTest, SetupTakesWhatTheServingSideNegotiated) {
    Node client = node();
    client.setCopyMode(Node::COPY_MODE_TYPE::DIFF);
    client.setOverwriteMode(Node::OVERWRITE_MODE_TYPE::RENAME);
    client.setFailActionMode(Node::FAIL_ACTION_TYPE::SKIP);
    client.setPreservePermission(true);
    client.setCopyInRecursive(true);
    client.setRegex(true);
    client.setSyncEx(true);
    client.setSyncExDeleteAfter(true);
    client.setSyncExModifyWindow(3);
    ASSERT_NO_FATAL_FAILURE(negotiate(client));
    // These two are set on the serving node after the negotiation, so the values read back below
    // can only have come through the node argument of _setup.
    peers.serving.setRateLimitationWrite(4096);
    peers.serving.setMtMemcpy(4, 1, 500);

    settings._setup(driver.get(), peers.serving, nullptr);
    EXPECT_EQ(settings.getCopyModeAsString(), "DIFF");
    EXPECT_EQ(settings.getOverwriteModeAsString(), "RENAME");
    EXPECT_EQ(settings.getFailActionModeAsString(), "SKIP");
    EXPECT_EQ(settings.getNumberOfSources(), 0U) << "a receiving side has no sources";
    EXPECT_TRUE(settings.isPreservePermission());
    EXPECT_TRUE(settings.isCopyInRecursive());
    EXPECT_TRUE(settings.isRegex());
    EXPECT_TRUE(settings.isSyncEx());
    EXPECT_TRUE(settings.isSyncExDeleteAfter());
    EXPECT_FALSE(settings.isSyncExDeleteBefore());
    EXPECT_EQ(settings.getSyncExModifyWindow(), 3);
    EXPECT_EQ(settings.getRateLimitationWrite(), 4096);
    EXPECT_EQ(settings.getMtMemcpyNumThreads(), 4U);
    EXPECT_EQ(settings.getMtMemcpyExpirationInNsec(), 500U);
    EXPECT_FALSE(settings.isLoopback());
    // No map was configured, yet the getters no longer throw: _setup creates the maps even when
    // there is nothing to put in them.
    EXPECT_NO_THROW(settings.getUsermaps());
    EXPECT_NO_THROW(settings.getGroupmaps());
    // The session agreed on SHA-256.
    EXPECT_EQ(settings.getDigestMethod(), "SHA256");
}

TEST_F(KivdtPropertiesTest, ANegotiatedDigestThatIsNoHashGivesNoDigestMethod) {
    ASSERT_NO_FATAL_FAILURE(negotiate(node()));
    // The digest is overwritten after the run has agreed on one, so _setup meets an algorithm
    // number without a hash name and leaves the method text empty.
    peers.server.properties.setMessageDigset(1, 0);
    settings._setup(driver.get(), peers.serving, nullptr);
    EXPECT_EQ(settings.getDigestMethod(), "");
}

TEST_F(KivdtPropertiesTest, ExchangedAtomicLikeSavingReplacesTheNodesAndZeroRandomLengthsBecomeSix) {
    Node client = node();
    // Both random lengths go in as 0 and come out as 6, while the threshold of 100 and the texts
    // arrive unchanged.
    client.setAtomicLikeSaving(true, true, "pre", "suf", 0, 0, "tmpd", "partd", 100, true, false, false);
    ASSERT_NO_FATAL_FAILURE(negotiate(client));
    ASSERT_TRUE(peers.server.handler->useExchangedAtomicLikeSaving());
    settings._setup(driver.get(), peers.serving, nullptr);
    EXPECT_TRUE(settings.useAtomicLikeSaving());
    EXPECT_EQ(settings.getAtomicLikeSavingPrefix(), "pre");
    EXPECT_EQ(settings.getAtomicLikeSavingSuffix(), "suf");
    EXPECT_EQ(settings.getAtomicLikeSavingRandomPrefixLength(), 6);
    EXPECT_EQ(settings.getAtomicLikeSavingRandomSuffixLength(), 6);
    EXPECT_EQ(settings.getAtomicLikeSavingTemporaryDirectory(), "tmpd");
    EXPECT_EQ(settings.getAtomicLikeSavingThreshold(), 100);
    EXPECT_TRUE(settings.getAtomicLikeSavingKeepOnAbort());

    // Without an exchange the serving side keeps its own node's saving settings.
    Settings own;
    // Lengths other than 0 are kept: 2 goes in for the random prefix and 2 is read back, so the
    // replacement by 6 touches zeros only.
    peers.serving.setAtomicLikeSaving(true, false, "mine", "", 2, 3, "", "", 0, false, false, false);
    Peers plain(3);
    plain.build(node());
    ASSERT_NO_FATAL_FAILURE(plain.run());
    ASSERT_FALSE(plain.server.handler->useExchangedAtomicLikeSaving());
    bindIntercepter(plain, node());
    std::unique_ptr<KivdtSessionDriver> d(KivdtSessionDriver::createInstance(
        intercepter.get(), plain.server.handler.get(), &plain.server.properties, false, false, false, nullptr));
    own._setup(d.get(), peers.serving, nullptr);
    // This driver is local, so TearDown does not reach it; its responder is freed here while the
    // driver can still be asked for it.
    delete d->getResponder();
    EXPECT_EQ(own.getAtomicLikeSavingPrefix(), "mine");
    EXPECT_EQ(own.getAtomicLikeSavingRandomPrefixLength(), 2);
}

TEST_F(KivdtPropertiesTest, ContentSecurityWithABlockCipherIsRefusedOnceEverythingIsFilled) {
    Node client = node();
    client.setSyncEx(true);
    client.setSyncExDeleteAfter(true);
    ASSERT_NO_FATAL_FAILURE(negotiate(client));
    // Content security is on in both halves of the test; only the first argument differs. With 0
    // _setup succeeds, with 2 it throws.
    peers.server.properties.setBlockCipherTransformation(0, true, true, true);
    ASSERT_TRUE(peers.server.properties.isContentSecurity());
    EXPECT_NO_THROW(settings._setup(driver.get(), peers.serving, nullptr));

    // A new object is used so that the values checked after the exception must come from the
    // refused call and not from the successful one before it.
    Settings refused;
    peers.server.properties.setBlockCipherTransformation(2, true, true, true);
    try {
        refused._setup(driver.get(), peers.serving, nullptr);
        FAIL() << "no refusal";
    } catch (const ::_kiv::driver::KivdException& e) {
        EXPECT_EQ(e.getReason(), 0);
        EXPECT_EQ(e.getClazzName(), KivdtProperties::CLAZZ);
    }
    // The refusal comes after the fields and maps are filled, so a caller that catches the
    // exception holds a populated object, not a blank one.
    EXPECT_TRUE(refused.isSyncExDeleteAfter());
    EXPECT_NO_THROW(refused.getGroupmaps());
}

}  // namespace
