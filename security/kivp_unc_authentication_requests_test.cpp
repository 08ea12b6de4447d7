/*
 * Exercises the request list through its public interface: an empty list, repeated ordered walks,
 * and the wiping of passwords on destruction. The wipe test hooks a static observer and records
 * what it sees in a function-local vector, so it clears that vector first and unhooks the observer
 * afterwards.
 */
#include "security/kivp_unc_authentication_requests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"

namespace {

using _kiv::proto::security::KivpUNCAuthenticationRequest;
using _kiv::proto::security::KivpUNCAuthenticationRequests;
using luzo::_rt::LuzoIllegalStateException;

TEST(KivpUNCAuthenticationRequestsTest, EmptyList) {
    KivpUNCAuthenticationRequests list;
    EXPECT_FALSE(list.hasNext());
    list.resetIterator();
    EXPECT_FALSE(list.hasNext());
    EXPECT_THROW(list.getPath(), LuzoIllegalStateException);
    EXPECT_THROW(list.getFlags(), LuzoIllegalStateException);
    list.next();  // nothing to make current
    EXPECT_THROW(list.getPassword(), LuzoIllegalStateException);
}

TEST(KivpUNCAuthenticationRequestsTest, WalksInOrderAndAgain) {
    KivpUNCAuthenticationRequests list;
    list.add("\\\\a\\s", "ua", "pa", 1);
    list.add("\\\\b\\s", "ub", "pb", 2);
    // The largest 32-bit value shows that flags stay unsigned: they must print as 4294967295, not
    // -1.
    list.add("\\\\c\\s", "uc", "pc", 0xFFFFFFFFu);
    EXPECT_FALSE(list.hasNext());  // the cursor starts at the end
    EXPECT_THROW(list.getUsername(), LuzoIllegalStateException);
    for (int pass = 0; pass < 2; ++pass) {
        list.resetIterator();
        std::vector<std::string> seen;
        while (list.hasNext()) {
            list.next();
            seen.push_back(list.getPath() + "|" + list.getUsername() + "|" + list.getPassword() + "|" +
                           std::to_string(list.getFlags()));
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"\\\\a\\s|ua|pa|1", "\\\\b\\s|ub|pb|2",
                                                   "\\\\c\\s|uc|pc|4294967295"}));
        list.next();  // past the end the last request stays current
        EXPECT_EQ(list.getUsername(), "uc");
    }
}

std::vector<std::string>& wiped() {
    static std::vector<std::string> seen;
    return seen;
}

TEST(KivpUNCAuthenticationRequestsTest, DestroyingWipesPasswords) {
    wiped().clear();
    // WipeObserver is a plain function pointer, so the lambda can capture nothing and reaches its
    // record through wiped().
    KivpUNCAuthenticationRequest::_wipe_observer_ = [](const std::string& password) { wiped().push_back(password); };
    {
        // The inner block ends the list's life while the observer is still installed.
        KivpUNCAuthenticationRequests list;
        list.add("\\\\srv\\share", "user", "short", 3);
        // 100 characters exceed the inline buffer that common std::string implementations use for
        // short text, so heap storage is covered too.
        list.add("\\\\srv\\other", "user", std::string(100, 'p'), 4);
    }
    KivpUNCAuthenticationRequest::_wipe_observer_ = nullptr;
    ASSERT_EQ(wiped().size(), 2u);
    // Five NULs check the length as well as the content; the indexes rely on requests being
    // destroyed in the order added.
    EXPECT_EQ(wiped()[0], std::string(5, '\0'));
    EXPECT_EQ(wiped()[1], std::string(100, '\0'));
}

}  // namespace
