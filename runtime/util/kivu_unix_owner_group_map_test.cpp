#include "runtime/util/kivu_unix_owner_group_map.h"

#include <gtest/gtest.h>

#include <grp.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/io/luzo_file_attributes.h"
#include "foundation/rt/exceptions.h"

namespace {

using luzo::io::LuzoFileAttributes;
using namespace _kiv::util;

// Attributes holding an owner and group id and, optionally, their names.
std::unique_ptr<LuzoFileAttributes> file(uint32_t uid, const char* owner = nullptr, uint32_t gid = 20,
                                         const char* group = nullptr) {
    uint32_t flags = LuzoFileAttributes::FLAG_MODE | LuzoFileAttributes::FLAG_UID | LuzoFileAttributes::FLAG_GID;
    if (owner) flags |= LuzoFileAttributes::FLAG_OWNER_NAME;
    if (group) flags |= LuzoFileAttributes::FLAG_GROUP_NAME;
    return std::unique_ptr<LuzoFileAttributes>(LuzoFileAttributes::createByLoadAttributes(
        flags, 0100644, uid, gid, nullptr, nullptr, nullptr, 0, 0, false, owner,
        static_cast<uint16_t>(owner ? std::strlen(owner) : 0), group, static_cast<uint16_t>(group ? std::strlen(group) : 0)));
}

std::string ownerName(const LuzoFileAttributes& a) {
    return a.hasAttribute(LuzoFileAttributes::FLAG_OWNER_NAME) ? std::string(a.getOwnerNamePtr(), a.getOwnerNameLength())
                                                              : std::string("<none>");
}

// Maps the file through an owner list and tells the owner afterwards: the name when it has
// one, else "#" and the id; "-" when no map applied.
std::string mapOwner(const std::string& list, std::unique_ptr<LuzoFileAttributes> attributes,
                     bool emptyMatchesAll = false) {
    std::unique_ptr<KivuUnixOwnerMapList> maps(KivuUnixOwnerMapList::createInstanceByLoad(list));
    if (!maps->makeMapping(*attributes, emptyMatchesAll)) return "-";
    std::string name = ownerName(*attributes);
    return name != "<none>" ? name + "#" + std::to_string(attributes->getUID()) : "#" + std::to_string(attributes->getUID());
}

TEST(KivuUnixOwnerMap, FirstMatchingMapInListOrder) {
    const std::string list = "100-199:guest,build:staff,*:users";
    EXPECT_EQ(mapOwner(list, file(150)), "guest#150");
    EXPECT_EQ(mapOwner(list, file(42)), "users#42");
    EXPECT_EQ(mapOwner(list, file(42, "Build")), "staff#42");
    EXPECT_EQ(mapOwner(list, file(42, "BUILD")), "staff#42");
    EXPECT_EQ(mapOwner(list, file(7, "ops")), "users#7");
}

TEST(KivuUnixOwnerMap, KindsOfFrom) {
    EXPECT_EQ(mapOwner("*:1000", file(5, "someone")), "#1000");
    EXPECT_EQ(mapOwner("**:x", file(5)), "-");
    EXPECT_EQ(mapOwner("**:x", file(5, "someone")), "x#5");
    EXPECT_EQ(mapOwner("*:x", file(5)), "x#5");

    EXPECT_EQ(mapOwner(":nobody", file(0)), "-");
    EXPECT_EQ(mapOwner(":nobody", file(501)), "nobody#501");
    EXPECT_EQ(mapOwner(":nobody", file(501, "ops")), "-");
    EXPECT_EQ(mapOwner(":nobody", file(0), true), "nobody#0");
    EXPECT_EQ(mapOwner(":nobody", file(501, "ops"), true), "nobody#501");

    EXPECT_EQ(mapOwner("10-20:x", file(10)), "x#10");
    EXPECT_EQ(mapOwner("10-20:x", file(20)), "x#20");
    EXPECT_EQ(mapOwner("10-20:x", file(9)), "-");
    EXPECT_EQ(mapOwner("10-20:x", file(21)), "-");
    EXPECT_EQ(mapOwner("20-10:x", file(15)), "-");
    EXPECT_EQ(mapOwner("10-20a:x", file(15)), "-");
    EXPECT_EQ(mapOwner("10-20a:x", file(15, "10-20A")), "x#15");

    EXPECT_EQ(mapOwner("501:x", file(501)), "x#501");
    EXPECT_EQ(mapOwner("501:x", file(502)), "-");
    EXPECT_EQ(mapOwner("4294967295:x", file(4294967295u)), "x#4294967295");

    EXPECT_EQ(mapOwner("us?r*:x", file(1, "user1")), "x#1");
    EXPECT_EQ(mapOwner("us?r*:x", file(1, "user")), "x#1");
    EXPECT_EQ(mapOwner("us?r*:x", file(1, "User1")), "-");
    EXPECT_EQ(mapOwner("user:x", file(1, "USER")), "x#1");
    EXPECT_EQ(mapOwner("user:x", file(1)), "-");
    EXPECT_EQ(mapOwner("us[ae]r:x", file(1, "us[AE]r")), "x#1");
    EXPECT_EQ(mapOwner("us[ae]r:x", file(1, "user")), "-");

    EXPECT_EQ(mapOwner("build:", file(1, "build")), "-");
    EXPECT_EQ(mapOwner("a:b:c", file(1, "a")), "b:c#1");
}

// Records carry no name for id 0; a map by name takes it for the superuser's.
TEST(KivuUnixOwnerMap, IdZeroWithoutANameIsTheSuperuser) {
    EXPECT_EQ(mapOwner("root:x", file(0)), "x#0");
    EXPECT_EQ(mapOwner("ROOT:x", file(0)), "x#0");
    EXPECT_EQ(mapOwner("ro?t:7", file(0)), "#7");
    EXPECT_EQ(mapOwner("root:x", file(5)), "-");
    EXPECT_EQ(mapOwner("root:x", file(0, "admin")), "-");
    EXPECT_EQ(mapOwner("admin:x", file(0)), "-");

    const struct group* zero = ::getgrgid(0);
    ASSERT_NE(zero, nullptr);
    auto attributes = file(1, nullptr, 0);
    std::unique_ptr<KivuUnixGroupMapList> maps(
        KivuUnixGroupMapList::createInstanceByLoad(std::string(zero->gr_name) + ":42"));
    ASSERT_TRUE(maps->makeMapping(*attributes, false));
    EXPECT_EQ(attributes->getGID(), 42u);
}

TEST(KivuUnixOwnerMap, NumericToReplacesTheIdAndDropsTheName) {
    auto attributes = file(42, "ops");
    std::unique_ptr<KivuUnixOwnerMapList> maps(KivuUnixOwnerMapList::createInstanceByLoad("ops:0"));
    ASSERT_TRUE(maps->makeMapping(*attributes, false));
    EXPECT_EQ(attributes->getUID(), 0u);
    EXPECT_FALSE(attributes->hasAttribute(LuzoFileAttributes::FLAG_OWNER_NAME));
}

// What a map gives a file, as the mapping itself decides it: a name to look up, or an id.
TEST(KivuUnixOwnerMap, ToIsANameUnlessItIsAnId) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"*:alice", true}, {"*:0", false}, {"*:4294967295", false}, {"*:12a", true}, {"*:", false}};
    for (const auto& [text, named] : cases) {
        std::unique_ptr<KivuUnixOwnerMap> map(KivuUnixOwnerMap::createInstance());
        map->setFromTo(text);
        EXPECT_EQ(map->hasNameTo(), named) << text;
        // The mapping agrees: a name replaces the name, an id the id.
        auto attributes = file(42, "ops");
        if (map->makeMapping(*attributes, false)) {
            EXPECT_EQ(ownerName(*attributes) == map->getTo(), named) << text;
        }
    }
}

TEST(KivuUnixOwnerMap, IdsBeyond32BitsAreRefused) {
    for (const char* text : {"1:4294967296", "4294967296:x", "0-4294967296:x", "4294967296-5:x", "1:99999999999999999999"}) {
        EXPECT_THROW(KivuUnixOwnerMapList::validate(text), luzo::_rt::LuzoIllegalArgumentException) << text;
    }
    KivuUnixOwnerMap map;
    map.setFromTo("7:x");
    EXPECT_THROW(map.setFromTo("4294967296:root"), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(map.getFrom(), "7");
    EXPECT_EQ(map.getTo(), "x");
    EXPECT_THROW(map.setTo("4294967296"), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(map.getTo(), "x");
}

TEST(KivuUnixGroupMap, WorksOnTheGroup) {
    auto attributes = file(42, "ops", 100, "wheel");
    std::unique_ptr<KivuUnixGroupMapList> maps(KivuUnixGroupMapList::createInstanceByLoad("wheel:staff"));
    ASSERT_TRUE(maps->makeMapping(*attributes, false));
    EXPECT_EQ(std::string(attributes->getGroupNamePtr(), attributes->getGroupNameLength()), "staff");
    EXPECT_EQ(attributes->getGID(), 100u);
    EXPECT_EQ(ownerName(*attributes), "ops");

    auto noGroup = std::unique_ptr<LuzoFileAttributes>(LuzoFileAttributes::createByLoadAttributes(
        LuzoFileAttributes::FLAG_MODE | LuzoFileAttributes::FLAG_UID, 0644, 1, 0, nullptr, nullptr, nullptr, 0, 0, false,
        nullptr, 0, nullptr, 0));
    EXPECT_FALSE(maps->makeMapping(*noGroup, false));
}

TEST(KivuUnixOwnerGroupMapList, ItemsAndEnds) {
    auto froms = [](const std::string& text) {
        std::unique_ptr<KivuUnixOwnerMapList> list(KivuUnixOwnerMapList::createInstanceByLoad(text));
        std::vector<std::string> out;
        list->resetIterator();
        while (list->hasNext()) {
            KivuUnixOwnerMap* map = list->getNext();
            out.push_back(map->getFrom() + ":" + map->getTo());
        }
        return out;
    };
    EXPECT_EQ(froms("a:b,,c:d"), (std::vector<std::string>{"a:b"}));
    EXPECT_EQ(froms("a:b,"), (std::vector<std::string>{"a:b"}));
    EXPECT_EQ(froms(""), (std::vector<std::string>{}));
    EXPECT_EQ(froms("a:b,c:d"), (std::vector<std::string>{"a:b", "c:d"}));
    EXPECT_THROW(KivuUnixOwnerMapList::validate("abc"), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(KivuUnixOwnerMapList::validate("a:b,abc"), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(KivuUnixOwnerMapList::validate("x*[ab:c"), luzo::_rt::LuzoIllegalArgumentException);
}

TEST(KivuUnixOwnerGroupMapList, KindsIterationAndClones) {
    KivuUnixOwnerMapList owners;
    KivuUnixGroupMapList groups;
    KivuUnixOwnerMap ownerMap;
    ownerMap.setFromTo("a*:b");
    KivuUnixGroupMap groupMap;
    groupMap.setFromTo("c:d");
    owners.add(ownerMap);
    groups.add(groupMap);
    EXPECT_THROW(owners.add(groupMap), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(groups.add(ownerMap), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(owners.size(), 1u);

    EXPECT_THROW(owners.hasNext(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(owners.getNext(), luzo::_rt::LuzoIllegalStateException);
    owners.resetIterator();
    EXPECT_EQ(owners.getNext()->getFrom(), "a*");
    EXPECT_THROW(owners.getNext(), luzo::_rt::LuzoIllegalStateException);

    std::unique_ptr<KivuUnixOwnerMapList> copy(owners.createClone());
    auto attributes = file(3, "alice");
    EXPECT_TRUE(copy->makeMapping(*attributes, false));
    EXPECT_EQ(ownerName(*attributes), "b");

    std::unique_ptr<KivuUnixOwnerMap> clone(ownerMap.createClone());
    EXPECT_EQ(clone->toString(), ownerMap.toString());
}

TEST(KivuUnixOwnerGroupMap, TextsRangesAndRefusedTransfers) {
    KivuUnixOwnerMap map;
    map.setFromTo("0-99:nobody");
    EXPECT_EQ(map.toString(), "flags=00008000, from=0-99, to=nobody");
    EXPECT_TRUE(map.hasIDRangeFrom());
    EXPECT_EQ(map.getIDRangeLowOfFrom(), 0u);
    EXPECT_EQ(map.getIDRangeHighOfFrom(), 99u);
    KivuUnixGroupMap group;
    group.setFromTo("*:staff");
    EXPECT_EQ(group.toString(), "flags=00004000, from=*, to=staff");
    EXPECT_TRUE(group.hasWildCardFrom());
    EXPECT_THROW(group.getIDRangeLowOfFrom(), luzo::_rt::LuzoIllegalStateException);
    group.setFrom("");
    EXPECT_TRUE(group.hasEmptyFrom());

    std::string longName(200, 'n');
    map.setTo(longName);
    EXPECT_EQ(map.toString().size(), 99u);

    EXPECT_THROW(map.exportViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
    EXPECT_THROW(group.importViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
}

TEST(KivuUnixOwnerGroupSpecifier, OwnerAndGroup) {
    std::unique_ptr<KivuUnixOwnerGroupSpecifier> s(KivuUnixOwnerGroupSpecifier::createInstanceByLoad("guest:staff"));
    EXPECT_EQ(s->getUsermap(), "*:guest");
    EXPECT_EQ(s->getGroupmap(), "*:staff");
    s.reset(KivuUnixOwnerGroupSpecifier::createInstanceByLoad("guest"));
    EXPECT_EQ(s->getUsermap(), "*:guest");
    EXPECT_EQ(s->getGroupmap(), "");
    s.reset(KivuUnixOwnerGroupSpecifier::createInstanceByLoad(":staff"));
    EXPECT_EQ(s->getUsermap(), "");
    EXPECT_EQ(s->getGroupmap(), "*:staff");
    s.reset(KivuUnixOwnerGroupSpecifier::createInstanceByLoad("guest.staff"));
    EXPECT_EQ(s->getOwner(), "guest.staff");
    EXPECT_EQ(s->getGroup(), "");
    EXPECT_THROW(KivuUnixOwnerGroupSpecifier::validate("a:b:c"), luzo::_rt::LuzoIllegalArgumentException);

    // The derived maps work as map lists.
    s.reset(KivuUnixOwnerGroupSpecifier::createInstanceByLoad("1000:staff"));
    auto attributes = file(0, "root", 0, "wheel");
    std::unique_ptr<KivuUnixOwnerMapList> owners(KivuUnixOwnerMapList::createInstanceByLoad(s->getUsermap()));
    std::unique_ptr<KivuUnixGroupMapList> groups(KivuUnixGroupMapList::createInstanceByLoad(s->getGroupmap()));
    EXPECT_TRUE(owners->makeMapping(*attributes, false));
    EXPECT_TRUE(groups->makeMapping(*attributes, false));
    EXPECT_EQ(attributes->getUID(), 1000u);
    EXPECT_EQ(std::string(attributes->getGroupNamePtr(), attributes->getGroupNameLength()), "staff");
}

}  // namespace
