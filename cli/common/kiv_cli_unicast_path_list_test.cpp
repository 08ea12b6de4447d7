/*
 * Tests the operand list through its public methods: which operands may follow the first one, how
 * a server reaches the entries, how the walk over them behaves and how a file of operands is read.
 * The in-memory tests get their lists from newList, while the file tests share a fixture that owns
 * a temporary file. Real TargetFilePath objects take part, so their parsing and refusals are
 * checked along with the list.
 */
#include "cli/common/kiv_cli_unicast_path_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/io/io_exceptions.h"
#include "foundation/rt/exceptions.h"

namespace {

using _kiv::_cli::_common::KivUnicastPathList;
using _kiv::_cli::_common::TargetFilePath;
using luzo::_rt::LuzoIllegalArgumentException;
using luzo::_rt::LuzoIllegalStateException;

constexpr uint16_t PORT = 874;

// Both flags are on, so a user name is accepted in the first operand and refused in a later one.
std::unique_ptr<KivUnicastPathList> newList() {
    return std::unique_ptr<KivUnicastPathList>(KivUnicastPathList::createInstance(true, true));
}

TEST(KivUnicastPathList, AgreementWithTheFirstEntry) {
    struct Case {
        std::vector<const char*> accepted;
        const char* refused;  // null: every operand is accepted
        const char* message;  // null: any illegal-argument error
    };
    // PORT fills in for an operand without a port, so "srv:/a" and "srv:9000:/b" clash on the port
    // alone, while "SRV:/b" agrees because the case of the host does not matter. A leading colon
    // in the first operand gives no server yet, so even a second ":/b" is refused.
    const std::vector<Case> cases = {
        {{"srv:/a", ":/b", "srv:/c"}, nullptr, nullptr},
        {{"user@srv:/a", "SRV:/b"}, nullptr, nullptr},
        {{":/a"}, nullptr, nullptr},
        {{"/a", "/b", "LOCAL:/c"}, nullptr, nullptr},
        {{"srv:/a"}, "/b", "The first source entry is remote, but the new target is not remote."},
        {{"srv:/a"}, "LOCAL:/b", "The first source entry is remote, but the new target is not remote."},
        {{"/a"}, "srv:/b", "The first source entry is not remote, but the new target is remote."},
        {{":/a"}, ":/b", "The first source entry is not remote, but the new target is remote."},
        {{"srv:/a"}, "user@srv:/b", "A path specified after the first one cannot include a user name."},
        {{"user@srv:/a"}, "user@srv:/b", "A path specified after the first one cannot include a user name."},
        {{"srv:/a"}, "other:/b", nullptr},
        {{"srv:/a"}, "srv:9000:/b", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.accepted.front() + std::string(" then ") + (c.refused ? c.refused : "-"));
        auto list = newList();
        for (const char* operand : c.accepted) ASSERT_NO_THROW(list->addTargetFilePath(operand, PORT, false));
        if (c.refused == nullptr) continue;
        try {
            list->addTargetFilePath(c.refused, PORT, false);
            ADD_FAILURE() << "accepted";
        } catch (const LuzoIllegalArgumentException& e) {
            if (c.message != nullptr) {
                EXPECT_EQ(e.getMessage(), c.message);
            }
        }
        // A refused operand must not be kept: after "srv:/a" and a refused "/b" the count is still
        // 1.
        EXPECT_EQ(list->getNumberOfTargetFilePaths(), c.accepted.size());
    }
}

TEST(KivUnicastPathList, LeadingColonTakesTheFirstServer) {
    auto list = newList();
    list->addTargetFilePath("srv:9000:/a", PORT, false);
    TargetFilePath* second = list->addTargetFilePath(":/b", PORT, false);
    EXPECT_TRUE(second->isRemote());
    EXPECT_EQ(second->GetRemoteHost(), "srv");
    // Getting 9000 and not PORT shows that the default passed with the second operand yields to
    // the first one's server.
    EXPECT_EQ(second->GetRemotePort(), 9000);
}

TEST(KivUnicastPathList, ApplyingAServer) {
    auto marked = newList();
    marked->addTargetFilePath(":/a", PORT, false);
    // The colon alone gives no host to spread, so the form without arguments has nothing to work
    // from; the explicit call below supplies one.
    EXPECT_THROW(marked->applyHostAndPort(), LuzoIllegalStateException);
    marked->applyHostAndPort("srv", 22, true);
    EXPECT_EQ(marked->getFirstTargetFilePath()->GetRemoteHost(), "srv");
    marked->applyPort(2222);
    EXPECT_EQ(marked->getFirstTargetFilePath()->GetRemotePort(), 2222);

    // A failing entry leaves every entry as it was.
    auto local = newList();
    TargetFilePath* first = local->addTargetFilePath("/a", PORT, false);
    local->addTargetFilePath("LOCAL:/b", PORT, false);
    EXPECT_THROW(local->applyHostAndPort("srv", 22, false), LuzoIllegalStateException);
    EXPECT_FALSE(first->isRemote());
    EXPECT_THROW(local->applyPort(22), LuzoIllegalStateException);
    EXPECT_THROW(newList()->applyHostAndPort(), LuzoIllegalStateException);
}

TEST(KivUnicastPathList, Iteration) {
    auto list = newList();
    EXPECT_FALSE(list->hasFirstTargetFilePath());
    EXPECT_THROW(list->getFirstTargetFilePath(), LuzoIllegalStateException);
    list->addTargetFilePath("/a", PORT, false);
    list->addTargetFilePath("/b", PORT, false);
    std::vector<std::string> seen;
    list->resetTargetFilePathIterator();
    while (list->hasNextTargetFilePath()) seen.push_back(list->nextTargetFilePath()->GetTargetPath());
    EXPECT_EQ(seen, (std::vector<std::string>{"/a", "/b"}));
    // The walk is over, so one more step is an error and not a null result; a reset brings back
    // the first entry.
    EXPECT_THROW(list->nextTargetFilePath(), LuzoIllegalStateException);
    list->resetTargetFilePathIterator();
    EXPECT_EQ(list->nextTargetFilePath()->GetTargetPath(), "/a");
}

class OperandFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkstemp replaces the six X in place, so the name needs a writable array.
        char name[] = "/tmp/kiv_operands_XXXXXX";
        const int fd = ::mkstemp(name);
        ASSERT_GE(fd, 0);
        ::close(fd);
        path_ = name;
    }
    void TearDown() override { ::unlink(path_.c_str()); }
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before a test loads it.
    void write(const std::string& text) { std::ofstream(path_) << text; }
    std::string path_;
};

TEST_F(OperandFile, EveryLineIsOneOperand) {
    // With the slash this makes 10000 characters, which must arrive as one operand. The colon
    // written in front of it lets it take the host from the first line.
    const std::string longPath = "/" + std::string(9999, 'x');
    write("srv:/a\n:" + longPath + "\n");
    std::unique_ptr<KivUnicastPathList> list(KivUnicastPathList::createByLoadFromPath(path_, PORT, false, true, true));
    ASSERT_EQ(list->getNumberOfTargetFilePaths(), 2u);
    list->resetTargetFilePathIterator();
    list->nextTargetFilePath();
    TargetFilePath* second = list->nextTargetFilePath();
    EXPECT_EQ(second->GetTargetPath(), longPath);
    EXPECT_EQ(second->GetRemoteHost(), "srv");
}

TEST_F(OperandFile, RefusedFiles) {
    // The blank line in the middle becomes an empty operand, which is refused; it is not skipped.
    write("/a\n\n/b\n");
    EXPECT_THROW(KivUnicastPathList::createByLoadFromPath(path_, PORT, false, true, true),
                 LuzoIllegalArgumentException);
    EXPECT_THROW(KivUnicastPathList::createByLoadFromPath("", PORT, false, true, true), LuzoIllegalArgumentException);
    EXPECT_THROW(KivUnicastPathList::createByLoadFromPath(path_ + ".none", PORT, false, true, true),
                 luzo::io::LuzoFileNotFoundException);
}

}  // namespace
