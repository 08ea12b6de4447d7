#include "transfer/responder/kivdtr_held_directories.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/kiv_file.h"
#include "transfer/responder/kivdtr_sync_file.h"

namespace {

using _kiv::driver::transfer::responder::KivdtrHeldDirectories;
using _kiv::driver::transfer::responder::KivdtrSyncFile;

class KivdtrHeldDirectoriesTest : public ::testing::Test {
protected:
    KivdtrSyncFile* entry(uint32_t sequence, const std::string& specifier) {
        entries_[sequence].reset(KivdtrSyncFile::createInstance(::_kiv::_rt::KivFile::createInstance("/d/" + specifier),
                                                                sequence, specifier));
        return entries_[sequence].get();
    }
    static std::vector<uint32_t> sequences(const std::vector<KivdtrSyncFile*>& released) {
        std::vector<uint32_t> out;
        for (const KivdtrSyncFile* file : released) out.push_back(file->getSequence());
        return out;
    }

    KivdtrHeldDirectories held;

private:
    std::map<uint32_t, std::unique_ptr<KivdtrSyncFile>> entries_;
};

// ./old/ holds ./old/sub/ (which holds ./old/sub/x) and ./old/y: the requester asks about x, sub/
// and y in that order; sub/ goes once x is settled, old/ once sub/ and y are.
TEST_F(KivdtrHeldDirectoriesTest, ADirectoryGoesOnlyAfterEverythingItHolds) {
    KivdtrSyncFile* old = entry(1, "./old/");
    held.holdToExpand(old);
    EXPECT_EQ(held.pendingExpansions(), 1u);
    ASSERT_EQ(held.takeToExpand(), old);
    EXPECT_EQ(held.takeToExpand(), nullptr);
    EXPECT_EQ(held.pendingExpansions(), 1u) << "taken, still being listed";
    held.adopt(3, 2);
    held.adopt(2, 1);
    held.adopt(4, 1);
    EXPECT_TRUE(held.isAdopted(2));
    EXPECT_FALSE(held.isAdopted(1)) << "the walk's own entry";
    EXPECT_TRUE(held.expanded(1).empty()) << "its entries are not settled";
    EXPECT_EQ(held.pendingExpansions(), 0u);

    // sub/ is answered missing before x is deleted: it waits.
    KivdtrSyncFile* sub = entry(2, "./old/sub/");
    EXPECT_TRUE(held.holdIfWaiting(sub));
    EXPECT_EQ(sequences(held.settled(3)), std::vector<uint32_t>{2}) << "x deleted, sub/ goes";
    EXPECT_TRUE(held.settled(4).empty()) << "y deleted, but sub/ is not yet";
    EXPECT_EQ(sequences(held.settled(2)), std::vector<uint32_t>{1}) << "sub/ deleted, old/ goes";
    EXPECT_TRUE(held.settled(1).empty());
    EXPECT_FALSE(held.isAdopted(2)) << "nothing is kept once done";
}

// A kept or refused entry settles as a deleted one does: the directory then fails as one that is
// not empty, after the rest, instead of waiting for ever.
TEST_F(KivdtrHeldDirectoriesTest, KeptAndRefusedEntriesSettleTooAndAnEmptyDirectoryGoesAtOnce) {
    KivdtrSyncFile* old = entry(1, "./old/");
    held.holdToExpand(old);
    ASSERT_EQ(held.takeToExpand(), old);
    held.adopt(2, 1);
    held.adopt(3, 1);
    EXPECT_TRUE(held.expanded(1).empty());
    EXPECT_TRUE(held.settled(2).empty()) << "kept";
    EXPECT_EQ(sequences(held.settled(3)), std::vector<uint32_t>{1}) << "refused by the limit";

    KivdtrSyncFile* empty = entry(5, "./empty/");
    held.holdToExpand(empty);
    ASSERT_EQ(held.takeToExpand(), empty);
    EXPECT_EQ(sequences(held.expanded(5)), std::vector<uint32_t>{5}) << "nothing in it";

    EXPECT_FALSE(held.holdIfWaiting(entry(9, "./stray"))) << "an entry no hold knows goes at once";
    EXPECT_TRUE(held.settled(9).empty());
}

}  // namespace
