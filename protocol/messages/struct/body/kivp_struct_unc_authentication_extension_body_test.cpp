#include "protocol/messages/struct/body/kivp_struct_unc_authentication_extension_body.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "protocol/messages/struct/kivp_struct_exception.h"
#include "testing/kivp_memory_filter.h"
#include "transport/io/kivt_exceptions.h"

namespace {

using _kiv::proto::msg::_struct::KivpStructException;
using _kiv::proto::msg::_struct::body::KivpStructUNCAuthenticationChallengeExtensionBody;
using _kiv::proto::msg::_struct::body::KivpStructUNCAuthenticationRequestExtensionBody;
using _kiv::proto::msg::_struct::body::KivpStructUNCAuthenticationRequestExtensionBundle;
using _kiv::transport::io::KivtIOException;
using Request = KivpStructUNCAuthenticationRequestExtensionBody;
using Challenge = KivpStructUNCAuthenticationChallengeExtensionBody;
using Bytes = std::vector<uint8_t>;

template <class Body>
Bytes sendFixed(Body& body) {
    body._fix2send();
    kiv_testing::KivpMemoryFilter out;
    body.s_send(out.filter.get());
    return out.stage->sent;
}

std::string str(const uint8_t* p, uint16_t n) {
    return p == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(p), n);
}

TEST(KivpStructUNCAuthenticationTest, RequestRoundTrip) {
    const std::string path(20, 'p');
    const std::string user(8, 'u');
    const std::string password(16, 'w');
    Request body;
    body.setResourcePath(path.size(), path.data());
    body.setUsername(user.size(), user.data());
    body.setPassword(password.size(), password.data());
    body.setWNetFlags(0x0004);
    const Bytes wire = sendFixed(body);
    EXPECT_EQ(body._mean_length(), 60);
    EXPECT_EQ(body._get_pad_length(), 4);
    EXPECT_EQ(body.getLength(), 8);
    ASSERT_EQ(wire.size(), 64u);
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 16),
              (Bytes{0x00, 0x04, 0x00, 0x08, 0x00, 0x00, 0x00, 0x04, 0x00, 20, 0x00, 8, 0x00, 16, 0x00, 0x00}));

    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    Request back;
    EXPECT_EQ(back.s_recv(in.filter.get()), 64u);
    EXPECT_TRUE(back.hasFlags(0));
    EXPECT_FALSE(back.hasFlags(1));
    EXPECT_EQ(back.getWNetFlags(), 0x0004);
    EXPECT_EQ(str(back.getResourcePathPtr(), back.getResourcePathLength()), path);
    EXPECT_EQ(str(back.getUsernamePtr(), back.getUsernameLength()), user);
    EXPECT_EQ(str(back.getPasswordPtr(), back.getPasswordLength()), password);
}

TEST(KivpStructUNCAuthenticationTest, EmptyRequestAndSetterChecks) {
    Request body;
    const Bytes wire = sendFixed(body);
    EXPECT_EQ(wire.size(), 16u);
    EXPECT_EQ(body.getLength(), 2);
    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    Request back;
    back.s_recv(in.filter.get());
    EXPECT_EQ(back.getResourcePathPtr(), nullptr);
    EXPECT_EQ(back.getUsernamePtr(), nullptr);
    EXPECT_EQ(back.getPasswordPtr(), nullptr);

    struct Case {
        void (Request::*setter)(size_t, const void*);
        const char* message;
    };
    const Case cases[] = {
        {&Request::setResourcePath,
         "The given length of a resource path is over zero, but the given buffer for that is null."},
        {&Request::setUsername, "The given length of a username is over zero, but the given buffer for that is null."},
        {&Request::setPassword, "The given length of a password is over zero, but the given buffer for that is null."},
    };
    for (const Case& c : cases) {
        try {
            (body.*c.setter)(1, nullptr);
            ADD_FAILURE() << c.message;
        } catch (const KivpStructException& e) {
            EXPECT_EQ(e.getMessage(), c.message);
        }
    }
    // The three strings together must leave the body within its 16-bit length.
    std::string big(40000, 'b');
    body.setResourcePath(big.size(), big.data());
    EXPECT_THROW(body.setPassword(big.size(), big.data()), KivpStructException);
    EXPECT_EQ(body.getPasswordLength(), 0);
}

TEST(KivpStructUNCAuthenticationTest, RequestReceiveRefusals) {
    // Password one byte longer than the body holds.
    Bytes over{0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00,
               'p', 'p', 'w', 'w', 'w', 'w', 'w', 'w'};
    kiv_testing::KivpMemoryFilter a;
    a.feed(over);
    Request tooLong;
    EXPECT_THROW(tooLong.s_recv(a.filter.get()), KivpStructException);

    // Padding counts as room: the same password one byte shorter ends inside the padding.
    Bytes fits = over;
    fits[13] = 6;
    kiv_testing::KivpMemoryFilter b;
    b.feed(fits);
    Request inPadding;
    EXPECT_EQ(inPadding.s_recv(b.filter.get()), 24u);
    EXPECT_EQ(inPadding.getPasswordLength(), 6);

    kiv_testing::KivpMemoryFilter c;
    c.feed({0x00, 0x00, 0x00, 0x01, 0, 0, 0, 0});
    Request tooSmall;
    EXPECT_THROW(tooSmall.s_recv(c.filter.get()), KivpStructException);

    kiv_testing::KivpMemoryFilter d;
    d.feed({0x00, 0x00, 0x00, 0x02, 0, 0, 0, 0});
    Request cut;
    EXPECT_THROW(cut.s_recv(d.filter.get()), KivtIOException);
}

TEST(KivpStructUNCAuthenticationTest, Challenge) {
    Challenge none;
    EXPECT_EQ(sendFixed(none), (Bytes{0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00}));

    Challenge body;
    body.setFlags(0x0102);
    body.setMessage(5, "hello");
    const Bytes wire = sendFixed(body);
    EXPECT_EQ(body._mean_length(), 13);
    EXPECT_EQ(body._get_pad_length(), 3);
    EXPECT_EQ(body.getLength(), 2);
    EXPECT_EQ(wire, (Bytes{0x00, 0x03, 0x00, 0x02, 0x01, 0x02, 0x00, 0x05, 'h', 'e', 'l', 'l', 'o', 0, 0, 0}));
    kiv_testing::KivpMemoryFilter in;
    in.feed(wire);
    Challenge back;
    EXPECT_EQ(back.s_recv(in.filter.get()), 16u);
    EXPECT_TRUE(back.hasFlags(0x0102));
    EXPECT_EQ(str(back.getMessagePtr(), back.getMessageLength()), "hello");

    Bytes over = wire;
    over[7] = 13;
    kiv_testing::KivpMemoryFilter bad;
    bad.feed(over);
    Challenge refused;
    EXPECT_THROW(refused.s_recv(bad.filter.get()), KivpStructException);
    try {
        body.setMessage(1, nullptr);
        FAIL();
    } catch (const KivpStructException& e) {
        EXPECT_EQ(e.getMessage(), "The given length of a message is over zero, but the given buffer for that is null.");
    }
}

TEST(KivpStructUNCAuthenticationTest, BundleOfTwoEntries) {
    KivpStructUNCAuthenticationRequestExtensionBundle bundle;
    EXPECT_FALSE(bundle.hasNext());
    EXPECT_EQ(bundle.getWNetFlags(), 0);
    EXPECT_EQ(bundle.getPasswordPtr(), nullptr);
    bundle.setResourcePath(4, "\\\\s1");
    bundle.setWNetFlags(1);
    bundle.fix();
    bundle.setResourcePath(4, "\\\\s2");
    bundle.setPassword(2, "pw");
    bundle.fix();
    bundle._fix2send();
    bundle.setNextMessageBody(31);
    kiv_testing::KivpMemoryFilter out;
    bundle.s_send(out.filter.get());
    ASSERT_EQ(out.stage->sent.size(), 48u);
    EXPECT_EQ(out.stage->sent[0], Request::ID_);
    EXPECT_EQ(out.stage->sent[24], 31);

    kiv_testing::KivpMemoryFilter in;
    in.feed(out.stage->sent);
    KivpStructUNCAuthenticationRequestExtensionBundle back;
    back.s_recv(in.filter.get());
    EXPECT_EQ(back.size(), 2u);
    EXPECT_EQ(back.getNextMessageBody(), 31);
    back.resetIterator();
    back.next();
    EXPECT_EQ(back.getWNetFlags(), 1);
    back.next();
    EXPECT_EQ(str(back.getPasswordPtr(), back.getPasswordLength()), "pw");
    EXPECT_THROW(back.next(), KivpStructException);
}

// Every buffer that held a credential is zero when it is freed.
class KivpStructUNCWipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        freed().clear();
        _kiv::proto::msg::_struct::body::kivp_struct_release_observer_ = &observe;
    }
    void TearDown() override { _kiv::proto::msg::_struct::body::kivp_struct_release_observer_ = nullptr; }

    static void observe(const uint8_t* data, size_t size, bool secret) {
        if (secret) {
            freed().emplace_back(data, data + size);
        }
    }
    static std::vector<Bytes>& freed() {
        static std::vector<Bytes> blocks;
        return blocks;
    }
    static bool allZero(const Bytes& b) {
        return std::all_of(b.begin(), b.end(), [](uint8_t c) { return c == 0; });
    }
};

TEST_F(KivpStructUNCWipeTest, DestroyedBodiesLeaveZeroedBuffers) {
    Bytes wire;
    {
        Request body;
        body.setUsername(4, "user");
        body.setPassword(6, "secret");
        wire = sendFixed(body);
    }
    ASSERT_EQ(freed().size(), 2u);  // the two copies
    {
        kiv_testing::KivpMemoryFilter in;
        in.feed(wire);
        auto received = std::make_unique<Request>();
        received->s_recv(in.filter.get());
        ASSERT_EQ(received->getPasswordLength(), 6);
    }
    ASSERT_EQ(freed().size(), 3u);  // and the receive buffer
    EXPECT_EQ(freed()[2].size(), wire.size() - 4);
    for (const Bytes& block : freed()) {
        EXPECT_TRUE(allZero(block));
    }
    {
        Challenge challenge;
        challenge.setMessage(3, "tok");
        challenge.setMessage(2, "ok");  // the replaced copy is wiped too
    }
    ASSERT_EQ(freed().size(), 5u);
    for (const Bytes& block : freed()) {
        EXPECT_TRUE(allZero(block));
    }
}

}  // namespace
