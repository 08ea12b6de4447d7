/*
 * Checks that the two transport I/O exceptions report their own class name, place and message, and
 * that a copy made through the base class keeps its real type and its cause.
 */
#include "transport/io/kivt_exceptions.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using _kiv::transport::io::KivtIOException;
using _kiv::transport::io::KivtTimeoutException;

TEST(KivtExceptionsTest, TypeNamesAndHierarchy) {
    const KivtIOException io("_kiv::transport::KivtSocketUtil", 10, "reset by peer");
    EXPECT_EQ(std::string(io.what()), "_kiv::transport::KivtIOException @ _kiv::transport::KivtSocketUtil:L10 : reset by peer");
    // Without a message the text still ends in the separator, with nothing behind it.
    const KivtTimeoutException timeout("_kiv::transport::KivtSocketUtil", 11);
    EXPECT_EQ(std::string(timeout.what()), "_kiv::transport::KivtTimeoutException @ _kiv::transport::KivtSocketUtil:L11 : ");
    const luzo::io::LuzoIOException* asIo = &timeout;
    EXPECT_NE(dynamic_cast<const KivtIOException*>(asIo), nullptr);
}

TEST(KivtExceptionsTest, CloneKeepsClassAndCause) {
    const luzo::_rt::LuzoStdException cause("x", 1, "gone");
    const KivtTimeoutException e("y", 2, &cause);
    std::unique_ptr<luzo::_rt::LuzoException> clone(e.createClone());
    ASSERT_NE(clone, nullptr);
    // If the derived class did not override createClone, the clone would be a plain
    // KivtIOException and this cast would yield null.
    EXPECT_NE(dynamic_cast<KivtTimeoutException*>(clone.get()), nullptr);
    EXPECT_EQ(std::string(clone->what()), std::string(e.what()));
    EXPECT_EQ(clone->getCause().getMessage(), "gone");
}

}  // namespace
