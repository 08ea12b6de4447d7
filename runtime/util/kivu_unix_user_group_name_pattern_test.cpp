#include "runtime/util/kivu_unix_user_group_name_pattern.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"

namespace {

using _kiv::util::KivuUnixUserGroupNamePattern;
using _kiv::util::KivuUnixUserGroupNamePatternList;

// A peer address as the login check hands it over: 4 or 16 bytes, or none.
struct Peer {
    uint8_t bytes[16] = {};
    size_t length = 0;

    static Peer none() { return Peer(); }
    static Peer of(const char* text) {
        Peer p;
        if (inet_pton(AF_INET, text, p.bytes) == 1) {
            p.length = 4;
        } else {
            EXPECT_EQ(inet_pton(AF_INET6, text, p.bytes), 1) << text;
            p.length = 16;
        }
        return p;
    }
    const void* address() const { return length == 0 ? nullptr : bytes; }
};

KivuUnixUserGroupNamePatternList userList(const std::string& text) {
    KivuUnixUserGroupNamePatternList list;
    list.setForUser(true);
    list.add(text);
    return list;
}

struct RuleCase {
    const char* rule;
    const char* name;
    const char* peer;  // null: no peer address
    bool matches;
};

TEST(KivuUnixUserGroupNamePattern, UserRulesWithNetworks) {
    const std::vector<RuleCase> cases = {
        {"guest", "guest", "10.0.0.1", true},
        {"guest", "guest", nullptr, true},
        {"guest", "Guest", "10.0.0.1", false},
        {"*@192.168.1.0/24", "anyone", "192.168.1.7", true},
        {"*@192.168.1.0/24", "anyone", "192.168.2.1", false},
        {"*@192.168.1.0/24", "anyone", "fe80::1", false},
        {"*@192.168.1.0/24", "anyone", nullptr, false},
        // An IPv4 peer seen through a dual-stack socket is still that IPv4 peer.
        {"*@192.168.1.0/24", "anyone", "::ffff:192.168.1.7", true},
        {"*@192.168.1.0/24", "anyone", "::ffff:192.168.2.1", false},
        {"bu*@10.1.2.3", "build", "10.1.2.3", true},
        {"bu*@10.1.2.3", "build", "10.1.2.4", false},
        {"bu*@10.1.2.3/", "build", "10.1.2.3", true},
        {"bu*@10.1.2.3/", "build", "10.1.2.4", false},
        {"bu*@10.9.9.9/8", "build", "10.200.3.4", true},
        {"bu*@10.9.9.9/8", "build", "11.0.0.1", false},
        {"bu*@10.9.9.9/8", "guest", "10.200.3.4", false},
        {"bu*@10.128.0.0/9", "build", "10.200.0.1", true},
        {"bu*@10.128.0.0/9", "build", "10.100.0.1", false},
        {"bu*@fe80::/10", "build", "fe80::1", true},
        {"bu*@fe80::/10", "build", "febf::1", true},
        {"bu*@fe80::/10", "build", "fec0::1", false},
        {"bu*@fe80::/10", "build", "10.0.0.1", false},
        {"bu*@fe80::/10", "build", "::ffff:10.0.0.1", false},
        {"*@0.0.0.0/0", "x", "203.0.113.9", true},
        {"*@0.0.0.0/0", "x", "2001:db8::1", false},
        {"*@::/0", "x", "2001:db8::1", true},
        {"guest@", "guest", nullptr, true},
        {"@10.0.0.0/8", "", "10.1.1.1", true},
        {"@10.0.0.0/8", "x", "10.1.1.1", false},
        {"a.b", "a.b", nullptr, true},
        {"a.b", "axb", nullptr, false},
        {"us?r", "user", nullptr, true},
        {"*", "", nullptr, true},
    };
    for (const auto& c : cases) {
        KivuUnixUserGroupNamePatternList list = userList(c.rule);
        Peer peer = c.peer ? Peer::of(c.peer) : Peer::none();
        EXPECT_EQ(list.matches(c.name, peer.address(), peer.length), c.matches)
            << c.rule << " / " << c.name << " / " << (c.peer ? c.peer : "no peer");
    }
}

TEST(KivuUnixUserGroupNamePattern, RejectedRulesLeaveTheListUnchanged) {
    KivuUnixUserGroupNamePatternList list;
    list.setForUser(true);
    list.add("keep");
    for (const char* rule : {"a@b@c", "bu*@10.0.0.0/8/9", "x@10.0.0.0/33", "x@fe80::/129", "x@1..2.3",
                             "x@1.2.3.4.5", "x@host.example", "x@10.0.0.0/-1", "x@10.0.0.0/ 8", "x@:::::::::"}) {
        EXPECT_THROW(list.add(rule), luzo::_rt::LuzoIllegalArgumentException) << rule;
    }
    EXPECT_THROW(list.add("x[ab"), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(list.toString(), "keep");
}

TEST(KivuUnixUserGroupNamePattern, GroupRulesNeverTestAddresses) {
    KivuUnixUserGroupNamePatternList groups;
    groups.add("*@10.0.0.0/8");
    Peer peer = Peer::of("10.1.1.1");
    EXPECT_FALSE(groups.matches("staff", peer.address(), peer.length));
    EXPECT_TRUE(groups.matches("staff@10.0.0.0/8", nullptr, 0));

    KivuUnixUserGroupNamePattern withNetwork;
    withNetwork.setPattern("*", "10.0.0.0/8");
    EXPECT_THROW(groups.add(withNetwork), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(groups.size(), 1u);
    EXPECT_THROW(groups.setForUser(true), luzo::_rt::LuzoIllegalStateException);
}

TEST(KivuUnixUserGroupNamePattern, ListOrderIterationAndText) {
    KivuUnixUserGroupNamePatternList list;
    EXPECT_FALSE(list.matches("build", nullptr, 0));
    list.setForUser(true);
    list.add("a*");
    list.add("b*");
    EXPECT_TRUE(list.matches("build", nullptr, 0));
    EXPECT_FALSE(list.matches("cat", nullptr, 0));

    EXPECT_THROW(list.hasNext(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(list.getNext(), luzo::_rt::LuzoIllegalStateException);
    list.resetIterator();
    std::vector<std::string> seen;
    while (list.hasNext()) seen.push_back(list.getNext()->getNamePattern());
    EXPECT_EQ(seen, (std::vector<std::string>{"a*", "b*"}));
    EXPECT_THROW(list.getNext(), luzo::_rt::LuzoIllegalStateException);

    KivuUnixUserGroupNamePatternList text;
    text.setForUser(true);
    text.add("guest");
    text.add("*@10.0.0.0/8");
    EXPECT_EQ(text.toString(), "guest *@10.0.0.0/8");

    // Copies rebuild the expression and the network from the texts.
    KivuUnixUserGroupNamePatternList copy = text;
    text.clear();
    Peer peer = Peer::of("10.2.3.4");
    EXPECT_TRUE(copy.matches("anyone", peer.address(), peer.length));
    EXPECT_FALSE(text.matches("guest", nullptr, 0));
}

}  // namespace
