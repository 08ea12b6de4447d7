#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "security/interaction/kivp_notification_events.h"
#include "security/interaction/kivp_question_events.h"
#include "security/interaction/listener/kivp_event_listeners.h"

namespace {

namespace ia = _kiv::proto::interaction;

TEST(KivpInteractionEventTest, SessionEventResetKeepsItsReason) {
    ia::KivpSessionEvent event;
    event.setReason(0x9008);
    event.setServerKeyAlgorithm("ssh-rsa");
    event.setServerKeyFingerPrint("SHA256:abc");
    event.setEncryptionCipher("AES/CBC/PKCS5Padding/HmacSHA256");
    event.reset();
    EXPECT_EQ(event.getReason(), 0x9008);
    EXPECT_EQ(event.getServerKeyAlgorithm(), "");
    EXPECT_EQ(event.getServerKeyFingerPrint(), "");
    EXPECT_EQ(event.getEncryptionCipher(), "");
}

TEST(KivpInteractionEventTest, HostnameResolutionReportsTheResolverCode) {
    ia::KivpHostnameResolutionEvent event;
    event.setInput("srv", 874);
    event.setResult(-2);
    EXPECT_EQ(event.getHostname(), "srv");
    EXPECT_EQ(event.getPortNumber(), 874);
    EXPECT_EQ(event.getErrno(), -2);
}

TEST(KivpInteractionEventTest, AuthenticationEventOwnsItsPassphraseCopy) {
    ia::KivpAuthenticationEvent event;
    EXPECT_EQ(event.getPassphrase(), nullptr);
    event.setPassphrase(nullptr);
    EXPECT_EQ(event.getPassphrase(), nullptr);

    char typed[] = "first secret";
    event.setPassphrase(typed);
    std::memset(typed, 'x', sizeof(typed) - 1);
    ASSERT_NE(event.getPassphrase(), nullptr);
    EXPECT_STREQ(event.getPassphrase(), "first secret");
    EXPECT_NE(event.getPassphrase(), typed);

    event.setPassphrase(nullptr);
    EXPECT_STREQ(event.getPassphrase(), "first secret");
    event.setPassphrase("second");
    EXPECT_STREQ(event.getPassphrase(), "second");
}

TEST(KivpInteractionEventTest, ProxyResponseHasNoSingleValueAndItsCloneStandsAlone) {
    std::unique_ptr<ia::KivpWebSocketProxyAuthenticationEventResponse> response(
        ia::KivpWebSocketProxyAuthenticationEventResponse::createInstance("ann", "hunter2"));
    EXPECT_THROW(response->getValue(), luzo::_rt::LuzoRuntimeException);
    std::unique_ptr<ia::KivpWebSocketProxyAuthenticationEventResponse> clone(response->createClone());
    response.reset();
    EXPECT_EQ(clone->getUsername(), "ann");
    EXPECT_EQ(clone->getPassphrase(), "hunter2");
    // Read through the foundation's base, as a raiser does.
    const luzo::util::interaction::LuzoInputEventResponse& base = *clone;
    EXPECT_THROW(base.getValue(), luzo::_rt::LuzoRuntimeException);
}

}  // namespace
