#include "security/kivp_unc_authentication_requests.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"

namespace {

// While armed, every freed block is searched for the marker; a hit means a secret went
// back to the heap as it was.
std::atomic<bool> g_watching{false};
std::atomic<int> g_leaked{0};
constexpr char MARKER[] = "pw-marker-0123456789-abcdef";

void inspect(void* p) {
    if (p == nullptr || !g_watching.load()) {
        return;
    }
    const size_t size = malloc_usable_size(p);
    const size_t marker = sizeof(MARKER) - 1;
    const char* bytes = static_cast<const char*>(p);
    for (size_t i = 0; i + marker <= size; ++i) {
        if (std::memcmp(bytes + i, MARKER, marker) == 0) {
            g_leaked.fetch_add(1);
            return;
        }
    }
}

}  // namespace

void* operator new(size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
void operator delete(void* p) noexcept {
    inspect(p);
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    inspect(p);
    std::free(p);
}

namespace {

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

TEST(KivpUNCAuthenticationRequestsTest, DestroyingWipesPasswords) {
    std::string password(MARKER);
    {
        auto* list = new KivpUNCAuthenticationRequests();
        list->add("\\\\srv\\share", "user", password, 3);
        list->add("\\\\srv\\other", "user", password, 4);
        g_leaked = 0;
        g_watching = true;
        delete list;
        g_watching = false;
    }
    EXPECT_EQ(g_leaked.load(), 0);
    // The check itself sees a password freed as it was.
    {
        auto* plain = new std::string(MARKER);
        g_watching = true;
        delete plain;
        g_watching = false;
    }
    EXPECT_GT(g_leaked.load(), 0);
}

}  // namespace
