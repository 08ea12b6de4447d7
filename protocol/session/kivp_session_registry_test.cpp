#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "protocol/session/kivn_exception.h"
#include "protocol/session/kivp_session_facade_test.h"
#include "testing/kivp_synthetic_clock.h"

namespace {

using namespace kiv_testing::facade;
using _kiv::node::KivnException;
using _kiv::proto::KivpSession;

std::unique_ptr<KivpSessionIdentifier> identifierOf(uint8_t seed) {
    const std::vector<uint8_t> bytes(16, seed);
    return std::unique_ptr<KivpSessionIdentifier>(KivpSessionIdentifier::createInstance(16, bytes.data()));
}

// The reason of the protocol exception a registry call's node exception carries.
template <class Call>
uint16_t causeReason(Call call) {
    try {
        call();
    } catch (const KivnException& e) {
        const auto* cause = e.hasCause() ? dynamic_cast<const KivpException*>(&e.getCause()) : nullptr;
        return cause != nullptr ? cause->getReason() : 1;
    }
    return 0;
}

std::vector<long long> backoff(size_t count) {
    std::vector<long long> out;
    long long wait = 0;
    for (size_t i = 0; i < count; i++) {
        out.push_back(wait);
        wait = wait == 0 ? 1000 : std::min(wait * 2, 64000LL);
    }
    return out;
}

TEST(KivpSessionRegistryTest, IdentifiersAreUniqueAndUnknownOnesAreAnsweredAtOnce) {
    kiv_testing::KivpSyntheticClock clock;
    auto one = identifierOf(1);
    auto same = identifierOf(1);
    auto other = identifierOf(2);
    SessionEndPoint a;
    a.identifier = one.get();
    SessionEndPoint twin;
    twin.identifier = same.get();
    SessionEndPoint stranger;
    stranger.identifier = other.get();
    SessionEndPoint plain(nullptr, 1);
    SessionEndPoint otherKind(nullptr, 5);
    SessionEndPoint local(nullptr, 126);

    const size_t all = KivpSession::getNumberOfEndPoints(false);
    const size_t transfer = KivpSession::getNumberOfEndPoints(true);
    KivpSession::registerEndPoint(&a);
    EXPECT_EQ(causeReason([&] { KivpSession::registerEndPoint(&twin); }), 0xBFF4);
    for (SessionEndPoint* p : {&plain, &otherKind, &local}) {
        KivpSession::registerEndPoint(p);
    }
    EXPECT_EQ(KivpSession::getNumberOfEndPoints(false), all + 4);
    EXPECT_EQ(KivpSession::getNumberOfEndPoints(true), transfer + 3);
    EXPECT_EQ(KivpSession::findEndPoint(same.get()), &a);
    bool mayProceed = false;
    a.servReg_unlockShared(mayProceed);
    EXPECT_EQ(KivpSession::findEndPoint(other.get()), nullptr);
    EXPECT_TRUE(clock.sleeps().empty());
    EXPECT_EQ(causeReason([&] { KivpSession::unregisterEndPoint(&stranger); }), 0xBFFE);
    SessionEndPoint neverRegistered;
    KivpSession::unregisterEndPoint(&neverRegistered);
    for (SessionEndPoint* p : {&a, &plain, &otherKind, &local}) {
        KivpSession::unregisterEndPoint(p);
    }
    EXPECT_EQ(KivpSession::getNumberOfEndPoints(false), all);
    EXPECT_THROW(KivpSession::registerEndPoint(nullptr), luzo::_rt::LuzoNullPointerException);
}

TEST(KivpSessionRegistryTest, AnEndPointBusyForThirtySecondsIsGivenUp) {
    kiv_testing::KivpSyntheticClock clock;
    // An end point is locked exclusively once in its life, so this one can never leave the
    // registry again: it lives as long as the process, and each run of the test has its own.
    static auto* stranded = new std::vector<std::pair<KivpSessionIdentifier*, SessionEndPoint*>>;
    ASSERT_LT(stranded->size(), 100U);
    stranded->emplace_back(identifierOf(static_cast<uint8_t>(100 + stranded->size())).release(), new SessionEndPoint);
    KivpSessionIdentifier* id = stranded->back().first;
    SessionEndPoint& point = *stranded->back().second;
    point.identifier = id;
    KivpSession::registerEndPoint(&point);
    // Being unregistered elsewhere: the lookup backs off, then gives up.
    bool timedOut = false;
    ASSERT_TRUE(point.servReg_tryLockEx(timedOut));
    const long long start = clock.nowMicroseconds();
    EXPECT_EQ(causeReason([&] { KivpSession::findEndPoint(id); }), 0xB801);
    EXPECT_GT(clock.nowMicroseconds() - start, 29999999);
    const std::vector<long long> sleeps = clock.sleeps();
    ASSERT_GE(sleeps.size(), 9U);
    EXPECT_EQ(std::vector<long long>(sleeps.begin(), sleeps.begin() + 9), backoff(9));
    point.servReg_unlockEx();

    // Held shared by a joining connection that never lets go: the end point still leaves.
    const size_t before = KivpSession::getNumberOfEndPoints(false);
    auto heldId = identifierOf(4);
    SessionEndPoint held;
    held.identifier = heldId.get();
    KivpSession::registerEndPoint(&held);
    ASSERT_TRUE(held.servReg_tryLockShared());
    clock.clearRecords();
    EXPECT_EQ(causeReason([&] { KivpSession::unregisterEndPoint(&held); }), 0xB801);
    EXPECT_EQ(KivpSession::getNumberOfEndPoints(false), before);
    const std::vector<long long> waits = clock.waits();
    ASSERT_GE(waits.size(), 8U);
    const std::vector<long long> expected = backoff(9);
    EXPECT_EQ(std::vector<long long>(waits.begin(), waits.begin() + 8),
              std::vector<long long>(expected.begin() + 1, expected.end()));
    bool mayProceed = false;
    held.servReg_unlockShared(mayProceed);
    EXPECT_TRUE(mayProceed);
}

// A further connection can reach the serving side before the session that gave out its identifier
// has registered its end point: the lookup waits for that end point, and gives up only on an
// identifier no session holds any longer, or after as long as it waits for a busy end point.
TEST(KivpSessionRegistryTest, AnIdentifierGivenOutIsWaitedForUntilItsEndPointIsRegistered) {
    kiv_testing::KivpSyntheticClock clock;
    KivpSessionIdentifier* given = KivpSessionIdentifier::generateUniqueIdentifier();
    // The connection carries a copy of the bytes, not the session's own object.
    std::unique_ptr<KivpSessionIdentifier> carried(
        KivpSessionIdentifier::createInstance(given->getEncodedLength(), given->getEncodedPtr()));
    SessionEndPoint point;
    point.identifier = given;
    int looks = 0;
    clock.setWaitHook([&] {
        if (++looks == 3) KivpSession::registerEndPoint(&point);
    });
    EXPECT_EQ(KivpSession::findEndPoint(carried.get()), &point);
    clock.setWaitHook(nullptr);
    EXPECT_EQ(clock.waits(), std::vector<long long>({1000, 2000, 4000}));
    bool mayProceed = false;
    point.servReg_unlockShared(mayProceed);
    KivpSession::unregisterEndPoint(&point);

    // Never registered: given up after thirty seconds.
    clock.clearRecords();
    const long long start = clock.nowMicroseconds();
    EXPECT_EQ(KivpSession::findEndPoint(carried.get()), nullptr);
    EXPECT_GT(clock.nowMicroseconds() - start, 29999999);

    // Given back by its session: refused at the next look.
    clock.clearRecords();
    clock.setWaitHook([&] {
        KivpSessionIdentifier::unregisterUniqueIdentifier(given);
        given = nullptr;
    });
    EXPECT_EQ(KivpSession::findEndPoint(carried.get()), nullptr);
    clock.setWaitHook(nullptr);
    EXPECT_EQ(clock.waits().size(), 1U);
}

// An operation whose answer comes after a number of looks.
class LateOperation : public kiv_testing::KivpTestOperationHandler {
public:
    explicit LateOperation(int looks) : KivpTestOperationHandler(0, 1), looks_(looks) {}
    bool isNegotiated() const override {
        if (--looks_ == 0) {
            const_cast<LateOperation*>(this)->_onNegotiated(true, 0);
        }
        return KivpTestOperationHandler::isNegotiated();
    }

private:
    mutable int looks_;
};

TEST_F(FacadeTest, ValidationBacksOffOnTheSessionClock) {
    kiv_testing::KivpSyntheticClock clock;
    std::unique_ptr<KivpSession> client(clientOverLoopback(clientProperties()));
    LateOperation late(10);
    client->negotiateOperation(&late);
    EXPECT_EQ(clock.sleeps(), backoff(9));
    client->joinOperation(&late);
}

}  // namespace
