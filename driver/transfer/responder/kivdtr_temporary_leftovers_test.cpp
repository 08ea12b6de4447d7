#include "driver/transfer/responder/kivdtr_temporary_leftovers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ::_kiv::driver::transfer::responder::KivdtrTemporaryLeftovers;
using Pattern = KivdtrTemporaryLeftovers::Pattern;

// Whether a name found beside the destination is a temporary name of the written name, for the
// naming settings the writer knows besides the default ("." and six random characters).
TEST(KivdtrTemporaryLeftovers, ANameIsOneOnlyWhenItHasExactlyThePatternOfTheWrittenName) {
    const std::string cutName(260, 'n');
    const std::string cutCandidate = "." + std::string(247, 'n') + ".aBcDeF";  // 255 bytes
    struct Case {
        Pattern pattern;
        std::string candidate;
        std::string name;
        bool matches;
    };
    const std::vector<Case> cases = {
        {{".", "RAND", 0, 6}, ".a.txt.aBcDeF", "a.txt", true},
        {{".", "RAND", 0, 6}, ".a.txt.aBcDeF", "a", false},
        {{".", "RAND", 0, 6}, ".a.txt.aB-DeF", "a.txt", false},
        {{".", "RAND", 0, 6}, cutCandidate, cutName, true},  // the writer cut the name to fit 255 bytes
        {{".", "RAND", 0, 6}, cutCandidate, std::string(247, 'n'), true},
        {{"RAND", "NONE", 4, 0}, "xYzW.report.txt", "report.txt", true},
        {{"RAND", "NONE", 4, 0}, "xYzW-report.txt", "report.txt", false},  // no joining dot
        {{"RAND", "NONE", 4, 0}, "xYz.report.txt", "report.txt", false},
        {{"NONE", "RAND", 0, 6}, "report.txt.aBcDeF", "report.txt", true},  // --temp-dir drops the prefix
        {{"NONE", "RAND", 0, 6}, ".report.txt.aBcDeF", "report.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.candidate.substr(0, 40));
        std::string middle;
        const bool shaped = KivdtrTemporaryLeftovers::split(c.candidate, c.pattern, middle);
        EXPECT_EQ(c.matches, shaped && middle == KivdtrTemporaryLeftovers::middleOf(c.name, c.pattern));
    }
    bool cut = false;
    KivdtrTemporaryLeftovers::middleOf(cutName, {".", "RAND", 0, 6}, &cut);
    EXPECT_TRUE(cut);
    // A fixed name names no run: it is the overwrite rule's, never a leftover.
    EXPECT_FALSE((Pattern {"NONE", ".tmp", 0, 0}).isRandom());
}

}  // namespace
