#include "node/kivn_websocket_proxy_callback.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "security/interaction/handler/kivp_event_handlers.h"
#include "security/interaction/kivp_question_events.h"

namespace {

using ::_kiv::proto::interaction::KivpWebSocketProxyAuthenticationEvent;
using ::_kiv::proto::interaction::KivpWebSocketProxyAuthenticationEventResponse;

class Answering : public ::_kiv::proto::interaction::handler::KivpWebSocketProxyAuthenticationEventHandler {
public:
    Answering(std::string user, std::string pass) : user_(std::move(user)), pass_(std::move(pass)) {}
    std::string askedName, askedRealm;

protected:
    KivpWebSocketProxyAuthenticationEventResponse* _createPerform(
        const KivpWebSocketProxyAuthenticationEvent& event) override {
        askedName = event.getName();
        askedRealm = event.getRealm();
        return KivpWebSocketProxyAuthenticationEventResponse::createInstance(user_, pass_);
    }

private:
    std::string user_, pass_;
};

TEST(KivnWebSocketProxyCallbackTest, FillsBothBuffersOrNeither) {
    struct Case {
        const char* name;
        size_t userLength, passLength;
        int result;
    };
    for (const Case& c : {Case{"fits", 255, 255, 0}, Case{"user_256", 256, 4, -1}, Case{"pass_256", 4, 256, -1},
                          Case{"empty", 0, 0, 0}}) {
        SCOPED_TRACE(c.name);
        Answering handler(std::string(c.userLength, 'u'), std::string(c.passLength, 'p'));
        char user[256];
        char pass[256];
        std::memset(user, 'X', sizeof(user));
        std::memset(pass, 'X', sizeof(pass));
        EXPECT_EQ(_kiv_node_websock_set_id_pw_callback(user, pass, "proxy.local", "corp", &handler), c.result);
        EXPECT_EQ(handler.askedName, "proxy.local");
        EXPECT_EQ(handler.askedRealm, "corp");
        if (c.result == 0) {
            EXPECT_EQ(std::string(user), std::string(c.userLength, 'u'));
            EXPECT_EQ(std::string(pass), std::string(c.passLength, 'p'));
        } else {
            EXPECT_EQ(std::string(user, sizeof(user)), std::string(256, 'X'));
            EXPECT_EQ(std::string(pass, sizeof(pass)), std::string(256, 'X'));
        }
    }
}

// The proxy text of --ws-proxy may carry "user:password@"; the question names the proxy without it.
TEST(KivnWebSocketProxyCallbackTest, TheQuestionNamesTheProxyWithoutItsCredentials) {
    const struct {
        const char* proxy;
        const char* asked;
    } cases[] = {{"http://pu:secret@127.0.0.1:3128", "http://127.0.0.1:3128"},
                 {"pu:se@cret@proxy:8080", "proxy:8080"},
                 {"http://proxy.local:3128", "http://proxy.local:3128"},
                 {"proxy.local", "proxy.local"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proxy);
        Answering handler("u", "p");
        char user[256];
        char pass[256];
        EXPECT_EQ(_kiv_node_websock_set_id_pw_callback(user, pass, c.proxy, "corp", &handler), 0);
        EXPECT_EQ(handler.askedName, c.asked);
    }
}

TEST(KivnWebSocketProxyCallbackTest, NoHandlerAsksNothing) {
    char user[256] = "keep";
    char pass[256] = "keep";
    EXPECT_EQ(_kiv_node_websock_set_id_pw_callback(user, pass, "p", "r", nullptr), -1);
    EXPECT_STREQ(user, "keep");
    EXPECT_STREQ(pass, "keep");
}

}  // namespace
