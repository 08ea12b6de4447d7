#include "transfer/kivdt_local_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "testing/temp_dir.h"

namespace {

using ::_kiv::driver::transfer::KivdtLocalCopy;

bool isOpen(int descriptor) { return descriptor >= 0 && ::fcntl(descriptor, F_GETFD) != -1; }

std::string readAll(int descriptor) {
    std::string text;
    char buffer[64];
    ssize_t got = 0;
    off_t at = 0;
    while ((got = ::pread(descriptor, buffer, sizeof(buffer), at)) > 0) {
        text.append(buffer, static_cast<size_t>(got));
        at += got;
    }
    return text;
}

class KivdtLocalCopyTest : public kiv_testing::TempDirTest {};

// Only an open regular file is lent, and what is lent is a descriptor of its own: the sending half
// closes its reader when it has sent the file's lengths, long before the receiving half is done.
TEST_F(KivdtLocalCopyTest, OnlyARegularFileIsLentAndItOutlivesTheLendersDescriptor) {
    const int file = ::open(tmp.write("a", "source bytes").c_str(), O_RDONLY | O_CLOEXEC);
    const int directory = ::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(0, ::pipe(pipeEnds));
    struct Case {
        const char* what;
        int descriptor;
        bool lent;
    };
    const std::vector<Case> cases = {
        {"regular file", file, true},
        {"directory", directory, false},
        {"pipe", pipeEnds[0], false},
        {"no descriptor", -1, false},
    };
    KivdtLocalCopy copy;
    uint32_t sequence = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.lent, copy.lend(sequence, c.descriptor));
        EXPECT_EQ(c.lent, copy.descriptor(sequence) >= 0);
        if (c.lent) {
            EXPECT_NE(c.descriptor, copy.descriptor(sequence)) << "the lender's own descriptor was kept";
        }
        ++sequence;
    }
    const int lent = copy.descriptor(1);
    ::close(file);
    EXPECT_EQ("source bytes", readAll(lent));
    EXPECT_EQ(1u, copy.lent());
    ::close(directory);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

// Every lent descriptor is closed once: when given back, when lent again under its sequence, or
// with the object at the copy's end (files whose end never came).
TEST_F(KivdtLocalCopyTest, EveryLentDescriptorIsClosedOnce) {
    const int file = ::open(tmp.write("a", "x").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    int givenBack = -1;
    int replaced = -1;
    int leftOver = -1;
    {
        KivdtLocalCopy copy;
        ASSERT_TRUE(copy.lend(1, file));
        givenBack = copy.descriptor(1);
        copy.giveBack(1);
        EXPECT_FALSE(isOpen(givenBack));
        EXPECT_EQ(-1, copy.descriptor(1));
        copy.giveBack(1);

        ASSERT_TRUE(copy.lend(2, file));
        replaced = copy.descriptor(2);
        ASSERT_TRUE(copy.lend(2, file));
        leftOver = copy.descriptor(2);
        EXPECT_NE(replaced, leftOver);
        EXPECT_FALSE(isOpen(replaced));
        EXPECT_TRUE(isOpen(leftOver));
        EXPECT_EQ(1u, copy.lent());
    }
    EXPECT_FALSE(isOpen(leftOver));
    EXPECT_TRUE(isOpen(file));
    ::close(file);
}

}  // namespace
