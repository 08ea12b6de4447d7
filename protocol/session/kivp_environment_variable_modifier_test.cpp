/*
 * Checks the life cycle of a modifier set and the copying of a single modifier. A set goes through
 * init, add, fix, resetIterator and next in that order, and the first test makes calls outside
 * that order and expects LuzoIllegalStateException without side effects. The later tests read
 * entries back, look at what add writes to the captured log, and expect the inter-process export
 * and import calls to be refused. Taken carries the five out parameters of next through these
 * tests.
 */
#include "protocol/session/kivp_environment_variable_modifier.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testing/kivp_log_capture.h"

namespace {

using _kiv::proto::KivpEnvironmentVariableModifier;
using _kiv::proto::KivpEnvironmentVariableModifierSet;

// Each field starts at a value that no entry in these tests carries as a whole, so untouched() can
// tell whether a next call that threw had already written to an out parameter.
struct Taken {
    uint8_t command = 99;
    bool overwrite = true;
    std::string name = "untouched";
    std::string value = "untouched";
    uint16_t errorCode = 99;
    void from(KivpEnvironmentVariableModifierSet& set) { set.next(command, overwrite, name, value, errorCode); }
    bool untouched() const {
        return command == 99 && overwrite && name == "untouched" && value == "untouched" && errorCode == 99;
    }
};

TEST(KivpEnvironmentVariableModifierSetTest, MisplacedCallsChangeNothing) {
    std::unique_ptr<KivpEnvironmentVariableModifierSet> set(KivpEnvironmentVariableModifierSet::createInstance());
    Taken taken;
    // The set exists but init has not run, so adding, fixing and iterating are all expected to
    // throw. The isInitialized check afterwards shows that none of the failed calls initialised it
    // by accident.
    EXPECT_THROW(set->add(1, true, "LANG", "C", 0), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(set->fix(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(set->resetIterator(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(set->hasNext(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW(taken.from(*set), luzo::_rt::LuzoIllegalStateException);
    EXPECT_TRUE(taken.untouched());
    EXPECT_FALSE(set->isInitialized());

    set->init(true);
    EXPECT_THROW(set->init(false), luzo::_rt::LuzoIllegalStateException);
    // The refused init(false) must not overwrite the flag from init(true), so this still has to be
    // true.
    EXPECT_TRUE(set->isResponse());
    set->fix();
    EXPECT_THROW(set->add(1, true, "LANG", "C", 0), luzo::_rt::LuzoIllegalStateException);
    EXPECT_FALSE(set->hasModifiers());
    // A fixed set without entries can still be iterated: resetIterator is accepted, hasNext
    // answers false, and only next throws.
    set->resetIterator();
    EXPECT_FALSE(set->hasNext());
    EXPECT_THROW(taken.from(*set), luzo::_rt::LuzoIllegalStateException);
    EXPECT_TRUE(taken.untouched());
}

TEST(KivpEnvironmentVariableModifierSetTest, EntriesComeBackInOrderWithTheirOwnCodes) {
    kiv_testing::KivpLogCapture log;
    KivpEnvironmentVariableModifierSet set;
    set.init(false);
    set.add(1, true, "LANG", "C.UTF-8", 0);
    // An empty value with a non-zero code sits between two entries with code 0, so a code or value
    // taken from a neighbouring entry would show.
    set.add(2, false, "TZ", "", 22);
    set.add(3, false, "HOME", "/home/u", 0);
    set.fix();
    EXPECT_TRUE(set.isFixed());
    EXPECT_TRUE(set.hasModifiers());
    EXPECT_FALSE(set.isResponse());

    set.resetIterator();
    Taken a;
    Taken b;
    Taken c;
    a.from(set);
    b.from(set);
    c.from(set);
    EXPECT_FALSE(set.hasNext());
    EXPECT_EQ(a.command, 1);
    EXPECT_TRUE(a.overwrite);
    EXPECT_EQ(a.name, "LANG");
    EXPECT_EQ(a.value, "C.UTF-8");
    EXPECT_EQ(a.errorCode, 0);
    EXPECT_EQ(b.command, 2);
    EXPECT_FALSE(b.overwrite);
    EXPECT_EQ(b.name, "TZ");
    EXPECT_EQ(b.value, "");
    EXPECT_EQ(b.errorCode, 22);
    EXPECT_EQ(c.command, 3);
    EXPECT_EQ(c.value, "/home/u");
    Taken past;
    EXPECT_THROW(past.from(set), luzo::_rt::LuzoIllegalStateException);
    EXPECT_TRUE(past.untouched());
    // Iterating again starts at the first entry.
    set.resetIterator();
    Taken again;
    again.from(set);
    EXPECT_EQ(again.name, "LANG");
    EXPECT_TRUE(log.contains("add done cmd=2, resp=0, ow=0, errorCode=22, TZ, "));
}

TEST(KivpEnvironmentVariableModifierSetTest, CredentialValuesStayOutOfTheLog) {
    kiv_testing::KivpLogCapture log;
    KivpEnvironmentVariableModifierSet set;
    set.init(false);
    set.add(1, true, "KIV_PASSWORD", "hunter2", 0);
    // The name and the other fields are still logged for this entry; only the value must be
    // absent, which the next check proves.
    EXPECT_TRUE(log.contains("add done cmd=1, resp=0, ow=1, errorCode=0, KIV_PASSWORD, "));
    EXPECT_FALSE(log.contains("hunter2"));
}

TEST(KivpEnvironmentVariableModifierTest, CloneAndNoInterProcessRoute) {
    kiv_testing::KivpLogCapture log;
    std::unique_ptr<KivpEnvironmentVariableModifier> entry(
        KivpEnvironmentVariableModifier::createInstance(3, false, "PATH", "/bin", 2));
    std::unique_ptr<KivpEnvironmentVariableModifier> clone(entry->createClone());
    // The original is destroyed before the clone is read, so the clone has to hold its own name
    // and value.
    entry.reset();
    EXPECT_EQ(clone->getCommand(), 3);
    EXPECT_EQ(clone->getName(), "PATH");
    EXPECT_EQ(clone->getValue(), "/bin");
    EXPECT_EQ(clone->getErrorCode(), 2);
    KivpEnvironmentVariableModifierSet set;
    // Null filters are enough here, because the calls are expected to throw
    // KivInterProcessException for both the single modifier and the set.
    EXPECT_THROW(clone->exportViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
    EXPECT_THROW(clone->importViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
    EXPECT_THROW(set.exportViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
    EXPECT_THROW(set.importViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
    EXPECT_TRUE(log.contains("Internal error."));
}

}  // namespace
