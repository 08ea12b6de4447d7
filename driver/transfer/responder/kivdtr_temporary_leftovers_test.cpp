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
    // The run a writer draws for a name part: random characters, then their check.
    const auto run = [](const std::string& middle, const std::string& drawn) {
        return KivdtrTemporaryLeftovers::sign(middle, drawn);
    };
    const std::string cutName(260, 'n');
    const std::string cutMiddle(247, 'n');
    const std::string cutCandidate = "." + cutMiddle + "." + run(cutMiddle, "aBcDeF");  // 255 bytes
    const std::string txt = run("a.txt", "aBcDeF");
    struct Case {
        Pattern pattern;
        std::string candidate;
        std::string name;
        bool matches;
    };
    const std::vector<Case> cases = {
        {{".", "RAND", 0, 6}, ".a.txt." + txt, "a.txt", true},
        {{".", "RAND", 0, 6}, ".a.txt." + txt, "a", false},
        {{".", "RAND", 0, 6}, ".a.txt.aB-DeF", "a.txt", false},
        // A user's files of the writer's shape: their runs carry no check.
        {{".", "RAND", 0, 6}, ".a.txt.backup", "a.txt", false},
        {{".", "RAND", 0, 6}, ".a.txt.aBcDeF", "a.txt", txt == "aBcDeF"},
        // The check is the name part's: another name's run does not pass.
        {{".", "RAND", 0, 6}, ".b.txt." + txt, "b.txt", run("b.txt", txt) == txt},
        {{".", "RAND", 0, 6}, cutCandidate, cutName, true},  // the writer cut the name to fit 255 bytes
        {{".", "RAND", 0, 6}, cutCandidate, cutMiddle, true},
        {{"RAND", "NONE", 4, 0}, run("report.txt", "xYzW") + ".report.txt", "report.txt", true},
        {{"RAND", "NONE", 4, 0}, run("report.txt", "xYzW") + "-report.txt", "report.txt", false},  // no joining dot
        {{"RAND", "NONE", 4, 0}, "xYz.report.txt", "report.txt", false},
        {{"NONE", "RAND", 0, 6}, "report.txt." + run("report.txt", "aBcDeF"), "report.txt", true},  // --temp-dir drops the prefix
        {{"NONE", "RAND", 0, 6}, ".report.txt." + run("report.txt", "aBcDeF"), "report.txt", false},
        // One random character has no room for a check: never a leftover.
        {{"NONE", "RAND", 0, 1}, "report.txt.a", "report.txt", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.candidate.substr(0, 40));
        std::string middle;
        const bool shaped = KivdtrTemporaryLeftovers::split(c.candidate, c.pattern, middle);
        EXPECT_EQ(c.matches, shaped && middle == KivdtrTemporaryLeftovers::middleOf(c.name, c.pattern));
    }
    bool cut = false;
    KivdtrTemporaryLeftovers::middleOf(cutName, {".", "RAND", 0, 6}, &cut);
    // A signed run keeps the writer's rule: no two neighbours equal.
    for (const std::string& drawn : {std::string("ababab"), std::string("aBcDeF"), std::string("zYxW")}) {
        const std::string signedRun = run("n", drawn);
        EXPECT_EQ(signedRun.substr(0, drawn.size() - drawn.size() / 2), drawn.substr(0, drawn.size() - drawn.size() / 2));
        for (size_t i = 1; i < signedRun.size(); ++i) {
            EXPECT_NE(signedRun[i - 1], signedRun[i]) << signedRun;
        }
    }
    EXPECT_TRUE(cut);
    // A fixed name names no run: it is the overwrite rule's, never a leftover.
    EXPECT_FALSE((Pattern {"NONE", ".tmp", 0, 0}).isRandom());
}

}  // namespace
