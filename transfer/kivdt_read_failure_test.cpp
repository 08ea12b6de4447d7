#include "transfer/kivdt_read_failure.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "foundation/io/io_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "protocol/session/records/kivd_exception.h"
#include "testing/foundation/io/io_test_support.h"
#include "testing/temp_dir.h"

namespace {

using ::_kiv::driver::transfer::readFailureReasonOf;
using ::_kiv::driver::transfer::requireSearchable;

// An open beneath the document area fails with the call's error number in an I/O failure: a
// refused access is said as such, since the reason is all the client learns of it.
TEST(ReadFailureReason, AnOpenRefusedByTheSystemIsSaidAsTheRefusal) {
    struct Case {
        int error;
        uint16_t reason;
    };
    const Case cases[] = {
        {EACCES, ::_kiv::reason::FILE_ACCESS_DENIED},
        {EPERM, ::_kiv::reason::OPERATION_NOT_PERMITTED},
        {EIO, ::_kiv::reason::READ_ERROR},
    };
    for (const Case& c : cases) {
        const ::luzo::io::LuzoIOException cause("test", 1, "Opening a file in the document area was failed (f).",
                                                c.error);
        const ::_kiv::driver::KivdException failure("test", 2, &cause, 0);
        EXPECT_EQ(readFailureReasonOf(failure), c.reason) << c.error;
    }
    const ::luzo::io::LuzoFileNotFoundException missing("test", 1, "gone", ENOENT);
    EXPECT_EQ(readFailureReasonOf(::_kiv::driver::KivdException("test", 2, &missing, 0)),
              ::_kiv::reason::FILE_NOT_FOUND);
}

class RequireSearchableTest : public kiv_testing::TempDirTest {};

// Asked through the directory the walk has open, the search test answers as it does by path:
// for the user who may search, who may only list, and for a directory the user cannot open.
TEST_F(RequireSearchableTest, ThroughTheOpenDirectoryAsByPath) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to judge the directories as the user nobody";
    }
    ASSERT_EQ(0, ::chmod(tmp.path().c_str(), 0755));
    struct Case {
        const char* name;
        mode_t mode;
        const char* expected;
    };
    const Case cases[] = {
        {"open", 0755, "searchable|searchable"},
        {"listed-only", 0744, "denied|denied"},
        {"searched-only", 0711, "searchable|not opened"},
        {"closed", 0700, "denied|not opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string directory = tmp.file(c.name);
        ASSERT_EQ(0, ::mkdir(directory.c_str(), 0755));
        tmp.write(std::string(c.name) + "/f", "x");
        ASSERT_EQ(0, ::chmod(directory.c_str(), c.mode));
        const std::string answer = kiv_io_testing::runAsNobody([&]() -> std::string {
            auto judge = [&](int opened) -> std::string {
                try {
                    requireSearchable(directory, "test", 1, opened);
                    return "searchable";
                } catch (const luzo::_rt::LuzoSecurityException& e) {
                    return e.getMessage() == "Searching the directory was denied (" + directory + ")."
                               ? "denied"
                               : "other " + e.getMessage();
                }
            };
            std::string text = judge(-1) + "|";
            const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0) {
                return text + "not opened";
            }
            text += judge(fd);
            ::close(fd);
            return text;
        });
        EXPECT_EQ(c.expected, answer);
        ASSERT_EQ(0, ::chmod(directory.c_str(), 0755));
    }
}

}  // namespace
