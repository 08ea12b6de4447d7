#include "pki/agent/luzo_agent_client.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pki/luzo_pki_utility.h"
#include "testing/kiv_ssh_agent.h"
#include "testing/temp_dir.h"

namespace {

using kiv_testing::AgentBytes;
using kiv_testing::agentFramed;
using kiv_testing::FakeSshAgent;
using kiv_testing::ScopedAuthSock;
using luzo::security::_pki::LuzoPKIUtility;

struct RequestDeleter {
    void operator()(ptty_strbuf* b) const { strbuf_free(b); }
};
using Request = std::unique_ptr<ptty_strbuf, RequestDeleter>;

Request identitiesRequest() {
    Request request(strbuf_new_for_agent_query());
    BinarySink_put_byte(request.get(), 11);
    return request;
}

// The reply of a synchronous query, empty when there was none.
AgentBytes querySync(ptty_strbuf* request) {
    void* reply = nullptr;
    size_t length = 0;
    EXPECT_EQ(agent_query(request, &reply, &length, nullptr, nullptr), nullptr);
    AgentBytes out;
    if (reply != nullptr) {
        out.assign(static_cast<uint8_t*>(reply), static_cast<uint8_t*>(reply) + length);
        std::free(reply);
    } else {
        EXPECT_EQ(length, 0u);
    }
    return out;
}

TEST(LuzoAgentClient, WithoutTheVariableThereIsNoAgentAndNoConnection) {
    FakeSshAgent agent;
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        ScopedAuthSock sock(value);
        EXPECT_FALSE(agent_exists());
        Request request = identitiesRequest();
        EXPECT_TRUE(querySync(request.get()).empty());
    }
    // A path longer than every platform's socket address allows is not tried.
    ScopedAuthSock sock(("/tmp/" + std::string(100, 'x')).c_str());
    EXPECT_TRUE(agent_exists());
    Request request = identitiesRequest();
    EXPECT_TRUE(querySync(request.get()).empty());
    EXPECT_TRUE(agent.requests().empty());
}

TEST(LuzoAgentClient, SendsTheRequestFieldByFieldAndReturnsTheReplyWithItsPrefix) {
    FakeSshAgent agent;
    const AgentBytes answer = agentFramed({12, 0, 0, 0, 0});
    agent.script({answer});
    ScopedAuthSock sock(agent.socketPath().c_str());
    ASSERT_TRUE(agent_exists());

    Request request(strbuf_new_for_agent_query());
    BinarySink_put_byte(request.get(), 13);
    BinarySink_put_string(request.get(), "abc", 3);
    // Long enough to make the buffer grow past its first allocation.
    const std::string big(600, 'z');
    BinarySink_put_string(request.get(), big.data(), big.size());
    BinarySink_put_uint32(request.get(), 0x01020304);
    EXPECT_EQ(querySync(request.get()), answer);

    AgentBytes expected = {13};
    kiv_testing::agentPutString(expected, std::string("abc"));
    kiv_testing::agentPutString(expected, big);
    kiv_testing::agentPutU32(expected, 0x01020304);
    ASSERT_EQ(agent.requests().size(), 1u);
    EXPECT_EQ(agent.requests()[0], expected);
}

TEST(LuzoAgentClient, RefusesRepliesThatAreTooLongOrCutShort) {
    AgentBytes tooLong;
    kiv_testing::agentPutU32(tooLong, LUZO_AGENT_REPLY_MAX + 1);
    AgentBytes huge = {0xFF, 0xFF, 0xFF, 0xFF, 12};
    AgentBytes cut = {0, 0, 0, 9, 12, 0, 0};  // the agent closes before the announced bytes
    AgentBytes noPrefix = {0, 0};
    for (const AgentBytes& reply : {tooLong, huge, cut, noPrefix}) {
        FakeSshAgent agent;
        agent.script({reply});
        ScopedAuthSock sock(agent.socketPath().c_str());
        Request request = identitiesRequest();
        EXPECT_TRUE(querySync(request.get()).empty()) << reply.size();
        EXPECT_EQ(agent.requests().size(), 1u);
    }
    // The largest reply allowed still arrives whole.
    AgentBytes largest(LUZO_AGENT_REPLY_MAX, 7);
    FakeSshAgent agent;
    agent.script({agentFramed(largest)});
    ScopedAuthSock sock(agent.socketPath().c_str());
    Request request = identitiesRequest();
    EXPECT_EQ(querySync(request.get()).size(), LUZO_AGENT_REPLY_MAX + 4);
}

// Restores the default query time-out at the end of a test that shortened it.
struct ShortAgentTimeout {
    explicit ShortAgentTimeout(int ms) { Luzo_agent_set_timeout_ms(ms); }
    ~ShortAgentTimeout() { Luzo_agent_set_timeout_ms(0); }
};

// A socket that is listened on but never accepted, its backlog filled by connections of its own.
class FullBacklogSocket {
public:
    FullBacklogSocket() : path_(dir_.file("full.sock")) {
        listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path_.c_str());
        EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(listen(listener_, 0), 0);
        for (int i = 0; i < 64; ++i) {
            int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            int rc = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
            fillers_.push_back(fd);
            if (rc != 0 && errno == EAGAIN) {
                full_ = true;
                break;
            }
        }
    }
    ~FullBacklogSocket() {
        for (int fd : fillers_) close(fd);
        close(listener_);
    }
    const std::string& path() const { return path_; }
    bool full() const { return full_; }

private:
    kiv_testing::TempDir dir_;
    std::string path_;
    int listener_ = -1;
    std::vector<int> fillers_;
    bool full_ = false;
};

// Neither an agent that never answers nor a planted socket that never accepts holds the query:
// it fails as for an agent that is not there, and the login goes on without one.
TEST(LuzoAgentClient, AQueryToASilentOrStuckAgentEndsAtItsTimeOut) {
    ShortAgentTimeout timeout(200);
    {
        FakeSshAgent silent;  // no script: it reads the request and never answers
        ScopedAuthSock sock(silent.socketPath().c_str());
        Request request = identitiesRequest();
        EXPECT_TRUE(querySync(request.get()).empty());
        EXPECT_EQ(silent.requests().size(), 1u);
    }
    FullBacklogSocket stuck;
    ASSERT_TRUE(stuck.full());
    ScopedAuthSock sock(stuck.path().c_str());
    Request request = identitiesRequest();
    EXPECT_TRUE(querySync(request.get()).empty());
}

struct CallbackRecord {
    std::mutex mutex;
    std::condition_variable called;
    int calls = 0;
    AgentBytes reply;
    bool null = false;

    static void callback(void* context, void* reply, size_t length) {
        auto* self = static_cast<CallbackRecord*>(context);
        std::lock_guard<std::mutex> lock(self->mutex);
        ++self->calls;
        self->null = reply == nullptr;
        if (reply != nullptr) {
            self->reply.assign(static_cast<uint8_t*>(reply), static_cast<uint8_t*>(reply) + length);
            std::free(reply);
        }
        self->called.notify_all();
    }
    void waitForCall() {
        std::unique_lock<std::mutex> lock(mutex);
        called.wait(lock, [&] { return calls > 0; });
    }
};

class LuzoAgentClientAsync : public ::testing::Test {
protected:
    void SetUp() override {
        while (LuzoPKIUtility::_startCount() > 0) LuzoPKIUtility::cleanupPKI();
    }
    void TearDown() override {
        while (LuzoPKIUtility::_startCount() > 0) LuzoPKIUtility::cleanupPKI();
    }
};

TEST_F(LuzoAgentClientAsync, TheCallbackGetsTheReplyExactlyOnce) {
    FakeSshAgent agent;
    const AgentBytes answer = agentFramed({12, 0, 0, 0, 0});
    agent.script({answer});
    ScopedAuthSock sock(agent.socketPath().c_str());
    ASSERT_TRUE(LuzoPKIUtility::startupPKI());

    CallbackRecord record;
    void* reply = reinterpret_cast<void*>(1);
    size_t length = 99;
    Request request = identitiesRequest();
    EXPECT_NE(agent_query(request.get(), &reply, &length, &CallbackRecord::callback, &record), nullptr);
    EXPECT_EQ(reply, nullptr);
    EXPECT_EQ(length, 0u);
    // The query works on its own copy: the caller may let its request go at once.
    request.reset();
    record.waitForCall();
    LuzoPKIUtility::cleanupPKI();  // joins the finished thread
    EXPECT_EQ(record.calls, 1);
    EXPECT_EQ(record.reply, answer);
}

TEST_F(LuzoAgentClientAsync, CleanupEndsAQueryPendingAtASilentAgentAndItsCallbackReportsFailure) {
    FakeSshAgent agent;  // no script: it never answers
    ScopedAuthSock sock(agent.socketPath().c_str());
    ASSERT_TRUE(LuzoPKIUtility::startupPKI());
    ASSERT_TRUE(LuzoPKIUtility::startupPKI());

    CallbackRecord record;
    Request request = identitiesRequest();
    ASSERT_NE(agent_query(request.get(), nullptr, nullptr, &CallbackRecord::callback, &record), nullptr);
    agent.waitForRequests(1);
    LuzoPKIUtility::cleanupPKI();  // not the last release: the query stays pending
    {
        std::lock_guard<std::mutex> lock(record.mutex);
        EXPECT_EQ(record.calls, 0);
    }
    LuzoPKIUtility::cleanupPKI();
    EXPECT_EQ(record.calls, 1);
    EXPECT_TRUE(record.null);

    // After the layer has ended no query is made and no callback runs.
    CallbackRecord late;
    EXPECT_EQ(agent_query(request.get(), nullptr, nullptr, &CallbackRecord::callback, &late), nullptr);
    EXPECT_EQ(late.calls, 0);
}

}  // namespace
