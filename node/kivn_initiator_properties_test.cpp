#include "protocol/session/records/kivn_initiator_properties.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/session/records/kivn_secret_text.h"
#include "protocol/session/records/kivn_unc_authentication_request.h"

namespace {

using _kiv::node::KivnEnvironmentVariableModifier;
using _kiv::node::KivnInitiatorProperties;
using _kiv::node::KivnProperties;
using _kiv::node::KivnSecretText;
using _kiv::node::KivnUNCAuthenticationRequest;
using luzo::_rt::LuzoIllegalStateException;

struct Modifier {
    uint8_t command;
    bool overwrite;
    std::string name;
    std::string value;
    bool operator==(const Modifier&) const = default;
};

std::vector<Modifier> modifiersOf(KivnInitiatorProperties& p) {
    std::vector<Modifier> out;
    p.resetEnvironmentVariableModifierIterator();
    while (p.hasNextEnvironmentVariableModifier()) {
        Modifier m {};
        p.nextEnvironmentVariableModifier(m.command, m.overwrite, m.name, m.value);
        out.push_back(m);
    }
    return out;
}

struct Request {
    std::string path;
    std::string username;
    std::string password;
    uint32_t flags;
    bool operator==(const Request&) const = default;
};

std::vector<Request> requestsOf(KivnInitiatorProperties& p) {
    std::vector<Request> out;
    p.resetUNCAuthenticationRequestIterator();
    while (p.hasNextUNCAuthenticationRequest()) {
        Request r {};
        p.nextUNCAuthenticationRequest(r.path, r.username, r.password, r.flags);
        out.push_back(r);
    }
    return out;
}

tm sampleTime() {
    tm t {};
    t.tm_sec = 30;
    t.tm_min = 15;
    t.tm_hour = 22;
    t.tm_mday = 31;
    t.tm_mon = 11;
    t.tm_year = 125;
    t.tm_wday = 3;
    t.tm_yday = 364;
    t.tm_isdst = 0;
    t.tm_gmtoff = 3600;
    return t;
}

TEST(KivnInitiatorPropertiesTest, AssignmentReplacesBothListsInSourceOrder) {
    KivnInitiatorProperties source;
    source.addEnvironmentVariableModifier(1, true, "LANG", "C");
    source.addEnvironmentVariableModifier(2, false, "TZ", "UTC");
    source.addUNCAuthenticationRequest("\\\\srv\\a", "u1", "p1", 7);

    KivnInitiatorProperties destination;
    destination.addEnvironmentVariableModifier(9, false, "A", "1");
    destination.addEnvironmentVariableModifier(9, false, "B", "2");
    destination.addEnvironmentVariableModifier(9, false, "C", "3");
    destination.addUNCAuthenticationRequest("\\\\old\\x", "x", "y", 1);
    destination.addUNCAuthenticationRequest("\\\\old\\z", "x", "y", 1);
    destination.resetEnvironmentVariableModifierIterator();
    Modifier skipped {};
    destination.nextEnvironmentVariableModifier(skipped.command, skipped.overwrite, skipped.name, skipped.value);

    destination = source;
    const std::vector<Modifier> expected = {{1, true, "LANG", "C"}, {2, false, "TZ", "UTC"}};
    EXPECT_EQ(expected, modifiersOf(destination));
    EXPECT_EQ((std::vector<Request> {{"\\\\srv\\a", "u1", "p1", 7}}), requestsOf(destination));
    // The source's own entries are untouched and still its own.
    EXPECT_EQ(expected, modifiersOf(source));

    KivnInitiatorProperties empty;
    destination = empty;
    EXPECT_FALSE(destination.hasEnvironmentVariableModifiers());
    EXPECT_FALSE(destination.hasUNCAuthenticationRequests());
}

TEST(KivnInitiatorPropertiesTest, CursorsWalkTheirOwnListAndStopAtTheEnd) {
    KivnInitiatorProperties p;
    p.addEnvironmentVariableModifier(1, false, "N", "V");
    p.addUNCAuthenticationRequest("\\\\s\\p", "u", "pw", 3);
    p.addUNCAuthenticationRequest("\\\\s\\q", "v", "pw2", 4);

    p.resetEnvironmentVariableModifierIterator();
    p.resetUNCAuthenticationRequestIterator();
    Modifier m {};
    p.nextEnvironmentVariableModifier(m.command, m.overwrite, m.name, m.value);
    EXPECT_FALSE(p.hasNextEnvironmentVariableModifier());
    EXPECT_TRUE(p.hasNextUNCAuthenticationRequest());
    EXPECT_THROW(p.nextEnvironmentVariableModifier(m.command, m.overwrite, m.name, m.value),
                 LuzoIllegalStateException);
    EXPECT_EQ("N", m.name);

    Request r {};
    p.nextUNCAuthenticationRequest(r.path, r.username, r.password, r.flags);
    p.nextUNCAuthenticationRequest(r.path, r.username, r.password, r.flags);
    EXPECT_EQ((Request {"\\\\s\\q", "v", "pw2", 4}), r);
    try {
        p.nextUNCAuthenticationRequest(r.path, r.username, r.password, r.flags);
        FAIL() << "no exception";
    } catch (const LuzoIllegalStateException& e) {
        EXPECT_EQ(KivnInitiatorProperties::CLAZZ, e.getClazzName());
    }
}

TEST(KivnInitiatorPropertiesTest, RunUntilIsAPrivateCopyOfTheFields) {
    KivnInitiatorProperties p;
    tm given = sampleTime();
    char zone[] = "XYZ";
    given.tm_zone = zone;
    p.setRunUntil(&given);
    given.tm_hour = 1;  // changing the caller's time afterwards changes nothing stored

    EXPECT_FALSE(p.queryRunUntil(nullptr));

    const char* callerZone = "ABC";
    tm out {};
    out.tm_zone = callerZone;
    ASSERT_TRUE(p.queryRunUntil(&out));
    const tm expected = sampleTime();
    EXPECT_EQ(expected.tm_sec, out.tm_sec);
    EXPECT_EQ(expected.tm_min, out.tm_min);
    EXPECT_EQ(22, out.tm_hour);
    EXPECT_EQ(expected.tm_mday, out.tm_mday);
    EXPECT_EQ(expected.tm_mon, out.tm_mon);
    EXPECT_EQ(expected.tm_year, out.tm_year);
    EXPECT_EQ(expected.tm_wday, out.tm_wday);
    EXPECT_EQ(expected.tm_yday, out.tm_yday);
    EXPECT_EQ(expected.tm_isdst, out.tm_isdst);
    EXPECT_EQ(3600, out.tm_gmtoff);
    EXPECT_EQ(callerZone, out.tm_zone);

    std::unique_ptr<KivnInitiatorProperties> clone(p.createClone());
    clone->setRunUntil(nullptr);
    EXPECT_FALSE(clone->queryRunUntil(&out));
    EXPECT_TRUE(p.queryRunUntil(&out));

    // An assignment from an object without a time leaves none.
    p = *clone;
    EXPECT_FALSE(p.queryRunUntil(&out));
}

TEST(KivnInitiatorPropertiesTest, CopiesCarryValuesIdentityFilesAndTheCommonPart) {
    KivnInitiatorProperties p;
    p.setHost("server.example");
    p.setPort(874);
    p.setTransportProto(KivnInitiatorProperties::TRANSPORT_QWTP_);
    p.setNoApplicationIO(true, 10, 4096, 30, true, false, true);
    p.addPrivateKeyFile("~/.kiv/id_ed25519");
    p.addPrivateKeyFile("~/.ssh/id_rsa");
    p.setPassphrase("secret");
    p.setMultiRunIdentifier("R1");
    p.setTransportTimeout(45);
    p.addCryptMethod("AES256/GCM");

    const KivnInitiatorProperties copy(p);
    EXPECT_EQ("server.example", copy.getHost());
    EXPECT_EQ(874, copy.getPort());
    EXPECT_EQ("qwtp", copy.getTransportProto());
    EXPECT_TRUE(copy.isNoApplicationIO());
    EXPECT_EQ(10u, copy.getNoApplicationIONumberOfFiles());
    EXPECT_EQ(4096, copy.getNoApplicationIOFileSize());
    EXPECT_EQ(30u, copy.getNoApplicationIOTimeToMeasureInSec());
    EXPECT_TRUE(copy.isNoApplicationIOUsingSpecialDevices());
    EXPECT_FALSE(copy.isNoApplicationIOReadingDevZero());
    EXPECT_TRUE(copy.isNoApplicationIOReadingDevZeroViaMmap());
    EXPECT_EQ((std::vector<std::string> {"~/.kiv/id_ed25519", "~/.ssh/id_rsa"}), copy.getPrivateKeyFiles());
    EXPECT_EQ("secret", copy.getPassphrase());
    EXPECT_EQ("R1", copy.getMultiRunIdentifier());
    EXPECT_EQ(45u, copy.getTransportTimeout());
    EXPECT_EQ("AES256/GCM", copy.getCryptMethod(0));

    KivnInitiatorProperties assigned;
    assigned.addPrivateKeyFile("other");
    assigned.setCompressLevel(9);
    assigned = KivnInitiatorProperties();
    EXPECT_TRUE(assigned.getPrivateKeyFiles().empty());
    EXPECT_EQ(-1, assigned.getCompressLevel());
}

TEST(KivnInitiatorPropertiesTest, ValueEntriesCopyAndClone) {
    std::unique_ptr<KivnEnvironmentVariableModifier> m(
        KivnEnvironmentVariableModifier::createInstance(5, true, "PATH", "/bin"));
    std::unique_ptr<KivnEnvironmentVariableModifier> mc(m->createClone());
    EXPECT_EQ(5, mc->getCommand());
    EXPECT_TRUE(mc->isOverwrite());
    EXPECT_EQ("PATH", mc->getName());
    EXPECT_EQ("/bin", mc->getValue());
    const KivnEnvironmentVariableModifier none;
    EXPECT_EQ(0, none.getCommand());
    EXPECT_FALSE(none.isOverwrite());

    std::unique_ptr<KivnUNCAuthenticationRequest> r(
        KivnUNCAuthenticationRequest::createInstance("\\\\h\\s", "user", "pw", 0x10));
    KivnUNCAuthenticationRequest assigned;
    assigned = *r;
    EXPECT_EQ("\\\\h\\s", assigned.getPath());
    EXPECT_EQ("user", assigned.getUsername());
    EXPECT_EQ("pw", assigned.getPassword());
    EXPECT_EQ(0x10u, assigned.getFlags());
}

// Records every wiped secret text that had content.
class WipeWatch {
public:
    WipeWatch() {
        seen().clear();
        KivnSecretText::_wipe_observer_ = &observe;
    }
    ~WipeWatch() { KivnSecretText::_wipe_observer_ = nullptr; }
    WipeWatch(const WipeWatch&) = delete;
    WipeWatch& operator=(const WipeWatch&) = delete;

    // How many wiped texts of this length were seen, and whether every one seen was all zeros.
    size_t count(size_t length) const {
        return static_cast<size_t>(std::count(seen().begin(), seen().end(), length));
    }
    bool allZero() const { return allZero_(); }
    void clear() { seen().clear(); }

private:
    static std::vector<size_t>& seen() {
        static std::vector<size_t> lengths;
        return lengths;
    }
    static bool& allZero_() {
        static bool zero = true;
        return zero;
    }
    static void observe(const std::string& wiped) {
        if (wiped.empty()) {
            return;
        }
        if (std::any_of(wiped.begin(), wiped.end(), [](char c) { return c != '\0'; })) {
            allZero_() = false;
        }
        seen().push_back(wiped.size());
    }
};

TEST(KivnInitiatorPropertiesTest, PassAndHashPhrasesAreWipedOnDestructionAndReplacement) {
    const std::string passphrase(40, 'p');  // on the heap
    const std::string hashphrase = "hash-7";  // inside the string object
    WipeWatch watch;
    {
        auto p = std::make_unique<KivnInitiatorProperties>();
        p->setPassphrase(passphrase);
        p->setHashphrase(hashphrase);
        p.reset();
    }
    EXPECT_EQ(1u, watch.count(40));
    EXPECT_EQ(1u, watch.count(6));

    watch.clear();
    KivnInitiatorProperties target;
    target.setPassphrase(passphrase);
    target.setHashphrase(hashphrase);
    KivnInitiatorProperties other;
    other.setPassphrase("x");
    target = other;
    EXPECT_EQ(1u, watch.count(40));
    EXPECT_EQ(1u, watch.count(6));
    EXPECT_EQ("x", target.getPassphrase());
    EXPECT_EQ("", target.getHashphrase());

    watch.clear();
    target.setPassphrase(passphrase);
    target.setPassphrase("y");
    EXPECT_EQ(1u, watch.count(40));
    EXPECT_TRUE(watch.allZero());
}

TEST(KivnInitiatorPropertiesTest, ClonesAndUncRequestsWipeTheirOwnCopies) {
    WipeWatch watch;
    {
        KivnInitiatorProperties p;
        p.setPassphrase(std::string(33, 's'));
        p.addUNCAuthenticationRequest("\\\\h\\s", "u", std::string(21, 'w'), 2);
        std::unique_ptr<KivnInitiatorProperties> clone(p.createClone());
        watch.clear();
        clone.reset();
        EXPECT_EQ(1u, watch.count(33));
        EXPECT_EQ(1u, watch.count(21));
    }
    EXPECT_EQ(2u, watch.count(33));
    EXPECT_EQ(2u, watch.count(21));

    watch.clear();
    KivnUNCAuthenticationRequest request("\\\\h\\s", "u", std::string(19, 'w'), 2);
    request = KivnUNCAuthenticationRequest("\\\\h\\t", "v", "new", 3);
    EXPECT_EQ(1u, watch.count(19));
    EXPECT_EQ("new", request.getPassword());
    EXPECT_EQ(3u, request.getFlags());
    EXPECT_TRUE(watch.allZero());
}

}  // namespace
