/*
 * Pins down how filter rules are parsed, translated and evaluated, mostly by tables of input and
 * expected result. The early tests follow a line on its way into a rule: normal form, refusal,
 * loaded fields, regular expression. The later ones put rules into a list, call fix() where clear
 * rules or order matter, and ask it about paths or transfer specifiers. The evaluation calls
 * report through a return value, or through that value plus two flags which the caller has to
 * reset between questions.
 */
#include "transfer/kivd_transfer_file_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "foundation/rt/exceptions.h"

namespace {

using _kiv::driver::transfer::filter::KivdTransferFileFilter;
using _kiv::driver::transfer::filter::KivdTransferFileFilterList;

// One row of the normalizing table. With both flags false the line is a rule line; otherwise it is
// the pattern given to an exclude or include option, where a rule sign may still be recognised.
struct NormalizeCase {
    std::string line;
    bool asExclude;
    bool asInclude;
    std::string normalized;
};

// The option decides how a sign without a following space is read. Under exclude, "-foo" is a
// pattern and gives "exclude -foo", while "+x" is still a short rule and gives "include,x". Under
// include it is the other way round: "+x" is the pattern and "-x" gives "exclude,x". Text stuck to
// a short rule lands in the modifier place and is not checked there, so "-foo" as a rule line
// passes here as "exclude,foo" and is refused when loaded.
TEST(KivdTransferFileFilterTest, NormalizesShortLongAndOptionForms) {
    const std::vector<NormalizeCase> cases = {
        {"- foo", false, false, "exclude foo"},
        {"-! foo", false, false, "exclude,! foo"},
        {"-,! foo", false, false, "exclude,! foo"},
        {"!", false, false, "clear"},
        {"-H", false, false, "exclude,H"},
        {"-foo", false, false, "exclude,foo"},
        {"+ keep", false, false, "include keep"},
        {". rules", false, false, "merge rules"},
        {": .filter", false, false, "dir-merge .filter"},
        {"H x", false, false, "hide x"},
        {"S x", false, false, "show x"},
        {"P x", false, false, "protect x"},
        {"R x", false, false, "risk x"},
        {"exclude,! foo", false, false, "exclude,! foo"},
        {"exclude_from x", false, false, "exclude_from x"},
        {"clear", false, false, "clear"},
        // Patterns given to an exclude or include option.
        {"+ x", true, false, "include x"},
        {"-foo", true, false, "exclude -foo"},
        {"+x", true, false, "include,x"},
        {"!", true, false, "clear"},
        {"*.o", true, false, "exclude *.o"},
        {"- x", false, true, "exclude x"},
        {"+x", false, true, "include +x"},
        {"-x", false, true, "exclude,x"},
        {"ab c", false, true, "include ab c"},
        {"a b", false, true, "include a b"},
        {"z z", true, false, "exclude z z"},
        {"# note", true, false, "exclude # note"},
    };
    for (const NormalizeCase& c : cases) {
        EXPECT_EQ(KivdTransferFileFilter::normalize(c.line, c.asExclude, c.asInclude), c.normalized) << c.line;
        // The normal form is a fixed point.
        EXPECT_EQ(KivdTransferFileFilter::normalize(c.normalized, false, false), c.normalized) << c.line;
    }
}

// Covers text that fails while normalizing as well as text that normalizes and then fails to load.
// For instance "exclude_from x" is its own normal form, yet loading refuses it, and the H modifier
// is refused beside a pattern, on an include rule or together with "!". Setting both option flags
// at once is refused too.
TEST(KivdTransferFileFilterTest, RefusesMalformedLinesWithIllegalArgument) {
    struct Refused {
        std::string line;
        bool asExclude;
        bool asInclude;
    };
    const std::vector<Refused> cases = {
        {"-foo", false, false},         {"clear x", false, false},     {"clear ", false, false},
        {"exclude,H foo", false, false}, {"include,H x", false, false}, {"exclude,!H", false, false},
        {"exclude!", false, false},     {"exclude,,x", false, false},  {"exclude_from x", false, false},
        {"include_from x", false, false}, {"excludex", false, false},  {"", false, false},
        {"# note", false, false},       {"foo", false, false},
        {"+x", true, false},            {"x", true, true},
    };
    for (const Refused& c : cases) {
        // Catching the base class and comparing typeid demands the exact exception class, so a
        // sibling or a derived class fails the row. A return without an exception reaches
        // ADD_FAILURE.
        try {
            (void)KivdTransferFileFilter::validate(c.line, c.asExclude, c.asInclude);
            ADD_FAILURE() << "accepted: " << c.line;
        } catch (const luzo::_rt::LuzoException& e) {
            EXPECT_EQ(typeid(e), typeid(luzo::_rt::LuzoIllegalArgumentException)) << c.line;
        }
    }
}

// Spaces between the rule word and the pattern are dropped, but those inside and after the pattern
// belong to it: "include   a b  " loads "a b  ". An underscore can stand for the separating space,
// so "-_foo/too/" loads "foo/too/", while in "- _x" the space has already separated and the
// pattern is "_x". Repeating a modifier sets the same bit again, so "!!" still gives 1.
TEST(KivdTransferFileFilterTest, LoadsRuleCodesModifiersAndPatterns) {
    struct Loaded {
        std::string line;
        unsigned char rule;
        unsigned int modifiers;
        std::string pattern;
    };
    const std::vector<Loaded> cases = {
        {"exclude foo", 1, 0, "foo"},        {"exclude,! *.c", 1, 1, "*.c"},
        {"exclude, foo", 1, 0, "foo"},       {"exclude,H", 1, 2, ""},
        {"exclude", 1, 0, ""},               {"include   a b  ", 2, 0, "a b  "},
        {"merge rules", 3, 0, "rules"},      {"dir-merge .filter", 4, 0, ".filter"},
        {"hide x", 5, 0, "x"},               {"show x", 6, 0, "x"},
        {"protect x", 7, 0, "x"},            {"risk x", 8, 0, "x"},
        {"clear", 9, 0, ""},                 {"include,!! x", 2, 1, "x"},
        {"-_foo/too/", 1, 0, "foo/too/"},    {"+,!_x y", 2, 1, "x y"},
        {"-!_x", 1, 1, "x"},                 {"- _x", 1, 0, "_x"},
    };
    for (const Loaded& c : cases) {
        const KivdTransferFileFilter rule = KivdTransferFileFilter::validate(c.line, false, false);
        EXPECT_EQ(rule.getRule(), c.rule) << c.line;
        EXPECT_EQ(rule.getModifiers(), c.modifiers) << c.line;
        EXPECT_EQ(rule.getPatternOrFilename(), c.pattern) << c.line;
        // An expression exists exactly when there is a pattern; "exclude", "exclude,H" and "clear"
        // load without one.
        EXPECT_EQ(rule.getRegularExpression().empty(), c.pattern.empty()) << c.line;
    }

    // One object is loaded twice to show that a later load replaces both the rule code and the
    // pattern. Kind 3 lies outside the range load accepts.
    KivdTransferFileFilter rule;
    rule.load("*.o", 1);
    EXPECT_EQ(rule.toString(), "exclude *.o");
    rule.load("x", 2);
    EXPECT_EQ(rule.toString(), "include x");
    EXPECT_THROW(rule.load("x", 3), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(KivdTransferFileFilter::validate("exclude,! a", false, false).toString(), "exclude,! a");
}

TEST(KivdTransferFileFilterTest, TranslatesPatternsIntoAnchoredExpressions) {
    struct Translation {
        std::string pattern;
        std::string expression;
        bool directoryOnly;
    };
    const std::vector<Translation> cases = {
        {"foo", "^.*/foo$", false},
        {"/foo", "^/foo$", false},
        {"*.o", "^.*/[^/]*\\.o$", false},
        {"dir/**", "^.*/dir/.*$", false},
        {"foo/", "^.*/foo/$", true},
        {"**/foo", "^.*/foo$", false},
        {"**/**/foo", "^.*/foo$", false},
        {"**/", "^.*/.*/$", true},
        {"d/**/foo", "^.*/d/.*/foo$", false},
        {"/**/foo", "^/.*/foo$", false},
        {"a?c", "^.*/a[^/]c$", false},
        {"[^a].txt", "^.*/[\\^a]\\.txt$", false},
        {"a\\b", "^.*/a\\\\b$", false},
        {"a+b$(c)|{d}", "^.*/a\\+b\\$\\(c\\)\\|\\{d\\}$", false},
        {"/a//b/", "^/a//b/$", true},
    };
    for (const Translation& c : cases) {
        // Starting from the opposite of the expected value catches a translation that leaves the
        // flag unwritten.
        bool directoryOnly = !c.directoryOnly;
        EXPECT_EQ(KivdTransferFileFilter::translatePattern(c.pattern, directoryOnly), c.expression) << c.pattern;
        EXPECT_EQ(directoryOnly, c.directoryOnly) << c.pattern;
        // The same pattern goes through the setter as well, so the stored expression and flag must
        // agree with the static translation.
        KivdTransferFileFilter rule;
        rule.setPatternOrFilename(c.pattern);
        EXPECT_EQ(rule.getRegularExpression(), c.expression) << c.pattern;
        EXPECT_EQ(rule.isDirectoryOnly(), c.directoryOnly) << c.pattern;
    }
}

// A pattern the expression library refuses is refused as any bad rule text is, with this
// class's illegal argument and no message, never the library's own error.
TEST(KivdTransferFileFilterTest, UnclosedBracketIsRefusedAsABadRuleAndAddsNothing) {
    KivdTransferFileFilterList list;
    list.add(std::string("exclude a"));
    EXPECT_THROW(list.add(std::string("exclude [ab")), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(list.size(), 1u);
    // Under the exclude option the first text is read as a short rule with the pattern "*.tm[" and
    // the second as a bare pattern, so both ways reach the expression compiler.
    for (const char* text : {"- *.tm[", "k[ep"}) {
        try {
            KivdTransferFileFilter::validate(text, true, false);
            ADD_FAILURE() << text;
        } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
            // The class name shows that the refusal comes from the filter itself. An error of
            // another type is not caught here and would fail the test.
            EXPECT_EQ(e.getClazzName(), KivdTransferFileFilter::CLAZZ);
            EXPECT_EQ(e.getMessage(), "");
        }
    }

    // Both ways of changing an existing rule must fail without a trace: after the refused pattern
    // and the refused load, the rule still reads "exclude keep".
    KivdTransferFileFilter rule = KivdTransferFileFilter::validate("exclude keep", false, false);
    EXPECT_THROW(rule.setPatternOrFilename("x["), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(rule.getPatternOrFilename(), "keep");
    EXPECT_THROW(rule.load("exclude [", 0), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(rule.toString(), "exclude keep");
}

// One question to a list and its full answer. decided is the return value; when it is false in
// these tables, both flags are expected to stay false. Under the protection check the kind serves
// the failure label alone, since that check takes no kind.
struct Evaluation {
    std::vector<std::string> rules;
    std::string path;
    bool isDirectory;
    unsigned char kind;
    bool decided;
    bool accepted;
    bool rejected;
};

// Each case's rules as one fixed list, asked by performFilter or by the deletion check for protection only.
void expectEvaluations(const std::vector<Evaluation>& cases, bool protection) {
    for (const Evaluation& c : cases) {
        KivdTransferFileFilterList list;
        for (const std::string& line : c.rules) {
            list.add(KivdTransferFileFilter::normalize(line, false, false));
        }
        // Rules before a clear stay in force until fix() has run, so it has to follow the last
        // add. The row with "protect k.o" and "clear" depends on it.
        list.fix();
        // Fresh flags for each row: evaluation does not clear them, so a value left from the row
        // before would spoil this one.
        bool accepted = false;
        bool rejected = false;
        const std::string label = c.rules.front() + " @ " + c.path + " kind " + std::to_string(c.kind);
        const bool decided = protection ? list.performDeletionCheck(c.path, c.isDirectory, true, accepted, rejected)
                                        : list.performFilter(c.path, c.isDirectory, c.kind, accepted, rejected);
        EXPECT_EQ(decided, c.decided) << label;
        EXPECT_EQ(accepted, c.accepted) << label;
        EXPECT_EQ(rejected, c.rejected) << label;
    }
}

// The kind selects which rules may speak. In these rows receipt (4) heeds exclude and include,
// listing (1) heeds hide and show, and the deletion check (7) heeds protect and risk besides
// exclude and include. Kind 8 turns an exclude into an acceptance, and kind 2 lets the exclude
// rule decide nothing. Order matters within a kind: "+ keep.o" before "- *.o" accepts "/keep.o",
// the reverse order rejects it.
TEST(KivdTransferFileFilterTest, ListDecidesByOperationKindFirstDecisionWins) {
    const std::vector<Evaluation> cases = {
        {{"- *.o"}, "/x.o", false, 4, true, false, true},
        {{"exclude *.o"}, "/d/x.o", false, 4, true, false, true},
        {{"- *.o"}, "/x.o", false, 1, false, false, false},
        {{"+ keep.o", "- *.o"}, "/keep.o", false, 4, true, true, false},
        {{"- *.o", "+ keep.o"}, "/keep.o", false, 4, true, false, true},
        {{"exclude /top"}, "/top", false, 4, true, false, true},
        {{"exclude /top"}, "/d/top", false, 4, false, false, false},
        {{"exclude top"}, "/d/top", false, 4, true, false, true},
        {{"exclude cache/"}, "/a/cache", true, 4, true, false, true},
        {{"exclude cache/"}, "/a/cache", false, 4, false, false, false},
        {{"exclude,! *.c"}, "/a.txt", false, 4, true, false, true},
        // Negated, a directory-only rule decides everything but directories.
        {{"exclude,! */"}, "/a/f", false, 4, true, false, true},
        {{"exclude,! */"}, "/a", true, 4, false, false, false},
        {{"exclude,! cache/"}, "/a/cache", false, 4, true, false, true},
        {{"exclude,! cache/"}, "/a/other", true, 4, true, false, true},
        {{"exclude,! cache/"}, "/a/cache", true, 4, false, false, false},
        {{"exclude,! *.c"}, "/a.c", false, 4, false, false, false},
        {{"exclude a/**"}, "/a/b/c", false, 4, true, false, true},
        {{"exclude a/**"}, "/x/a/b", false, 4, true, false, true},
        {{"exclude a/**"}, "/a", false, 4, false, false, false},
        {{"exclude **/foo"}, "/d/foo", false, 4, true, false, true},
        // A leading "**/" also matches no directory; inside a pattern or after "/" it needs one.
        {{"exclude **/foo"}, "/foo", false, 4, true, false, true},
        {{"exclude **/x-y*"}, "/x-y1", false, 4, true, false, true},
        {{"exclude d/**/x"}, "/d/x", false, 4, false, false, false},
        {{"exclude d/**/x"}, "/d/e/x", false, 4, true, false, true},
        {{"exclude /**/x"}, "/x", false, 4, false, false, false},
        {{"exclude /**/x"}, "/d/x", false, 4, true, false, true},
        {{"exclude [ab].txt"}, "/a.txt", false, 4, true, false, true},
        {{"exclude [^a].txt"}, "/^.txt", false, 4, true, false, true},
        {{"exclude [^a].txt"}, "/a.txt", false, 4, true, false, true},
        {{"exclude [^a].txt"}, "/b.txt", false, 4, false, false, false},
        {{"exclude a\\b"}, "/a\\b", false, 4, true, false, true},
        {{"exclude *.o"}, "/d/x.o/y", false, 4, false, false, false},
        {{"exclude a?c"}, "/a/c", false, 4, false, false, false},
        // Rules that never decide.
        {{"merge *", "dir-merge *", "exclude", "exclude,H", "clear"}, "/x", false, 4, false, false, false},
        {{"exclude *"}, "", false, 4, false, false, false},
        {{"exclude *"}, "/", true, 4, false, false, false},
        // Each kind lets only its own rules decide.
        {{"hide x"}, "/x", false, 1, true, false, true},
        {{"show x"}, "/x", false, 1, true, true, false},
        {{"hide x", "show x"}, "/x", false, 4, false, false, false},
        {{"protect x"}, "/x", false, 7, true, false, true},
        {{"risk x"}, "/x", false, 7, true, true, false},
        {{"include x"}, "/x", false, 7, true, true, false},
        {{"exclude x"}, "/x", false, 7, true, false, true},
        {{"protect x"}, "/x", false, 4, false, false, false},
        {{"exclude x"}, "/x", false, 8, true, true, false},
        {{"include x", "protect x"}, "/x", false, 8, false, false, false},
        {{"exclude x"}, "/x", false, 2, false, false, false},
    };
    expectEvaluations(cases, false);
}

// What --delete-excluded asks: the exclude and include rules say nothing, protect and risk
// decide in order, a cleared one not at all.
TEST(KivdTransferFileFilterTest, ProtectionIsDecidedByProtectAndRiskRulesAlone) {
    // The row "+ k.o" before "protect k.o" tells this check from the full one: with the include
    // rule heeded, "/k.o" would be accepted, but here the include is passed over and protect
    // rejects it. Between protect and risk the first match still wins, as the two rows with
    // swapped order show.
    const std::vector<Evaluation> cases = {
        {{"- *.o", "protect k.o"}, "/k.o", false, 7, true, false, true},
        {{"+ k.o", "protect k.o"}, "/k.o", false, 7, true, false, true},
        {{"- *.o"}, "/k.o", false, 7, false, false, false},
        {{"risk k.o", "protect *.o"}, "/k.o", false, 7, true, true, false},
        {{"protect *.o", "risk k.o"}, "/k.o", false, 7, true, false, true},
        {{"protect ex/"}, "/ex", true, 7, true, false, true},
        {{"protect ex/"}, "/ex", false, 7, false, false, false},
        {{"protect k.o", "clear"}, "/k.o", false, 7, false, false, false},
    };
    expectEvaluations(cases, true);
}

// The question both sides ask of a transfer specifier: kept only when a rule decided and rejected.
TEST(KivdTransferFileFilterTest, KeptFromDeletionByTheSpecifierTheTransferNames) {
    KivdTransferFileFilterList list;
    for (const char* line : {"risk a/r.o", "protect *.o", "- *.tmp", "protect cache/"}) {
        list.add(KivdTransferFileFilter::normalize(line, false, false));
    }
    list.fix();
    const struct {
        const char* specifier;
        bool directory;
        bool protectionOnly;
        bool kept;
    } cases[] = {
        {"./a/k.o", false, true, true},    {"./a/k.o", false, false, true},  {"./x.tmp", false, false, true},
        {"./x.tmp", false, true, false},   {"./a/r.o", false, true, false},  {"./cache", true, true, true},
        {"./cache", false, true, false},   {"./plain", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list.keepsFromDeletion(c.specifier, c.directory, c.protectionOnly), c.kept)
            << c.specifier << " protection only " << c.protectionOnly;
    }
}

// The sending side asks both kinds of a specifier: hidden on listing, excluded on receipt.
TEST(KivdTransferFileFilterTest, RejectedByTheSpecifierTheTransferNamesForEachKind) {
    KivdTransferFileFilterList list;
    for (const char* line : {"+ keep.o", "- *.o", "hide secret", "- locked/"}) {
        list.add(KivdTransferFileFilter::normalize(line, false, false));
    }
    list.fix();
    constexpr unsigned char LISTING = KivdTransferFileFilter::OP_SOURCE_LISTING_;
    constexpr unsigned char RECEIPT = KivdTransferFileFilter::OP_DESTINATION_FILE_RESPONDING_;
    const struct {
        const char* specifier;
        bool directory;
        unsigned char kind;
        bool rejected;
    } cases[] = {
        {"./a/x.o", false, RECEIPT, true},  {"./a/x.o", false, LISTING, false}, {"./keep.o", false, RECEIPT, false},
        {"./secret", false, LISTING, true}, {"./secret", false, RECEIPT, false}, {"./locked", true, RECEIPT, true},
        {"./locked", false, RECEIPT, false}, {"locked", true, RECEIPT, true},   {"./plain", false, RECEIPT, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list.rejects(c.specifier, c.directory, c.kind), c.rejected)
            << c.specifier << " directory " << c.directory << " kind " << static_cast<int>(c.kind);
    }
    EXPECT_FALSE(KivdTransferFileFilterList().rejects("./a", false, RECEIPT)) << "no rules, nothing rejected";
}

// A caller that reuses its flags must reset them first. Here accepted goes in as true and the
// exclude rule adds rejected, so both are true afterwards and accepted no longer says anything
// about this path.
TEST(KivdTransferFileFilterTest, FlagsAreOnlyEverSet) {
    KivdTransferFileFilterList list;
    list.add(std::string("exclude x"));
    bool accepted = true;
    bool rejected = false;
    EXPECT_TRUE(list.performFilter("/x", false, 4, accepted, rejected));
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(rejected);
    // No rule matches "/y", so the answer is false and the flags keep whatever the caller put in.
    // They mean something only if the return value is true.
    accepted = rejected = true;
    EXPECT_FALSE(list.performFilter("/y", false, 4, accepted, rejected));
    EXPECT_TRUE(accepted && rejected);
}

// The last clear, at index 3, decides. Everything before it is voided, including the first clear
// at index 1 and "exclude b", which stands after that first clear. The last clear itself is not
// marked and simply decides nothing during evaluation.
TEST(KivdTransferFileFilterTest, FixVoidsEveryRuleBeforeTheLastClear) {
    KivdTransferFileFilterList list;
    for (const char* line : {"exclude a", "clear", "exclude b", "clear", "exclude c", "include d"}) {
        list.add(std::string(line));
    }
    list.fix();
    std::vector<bool> invalidated;
    // The iterator must be reset before hasNext may be asked; the loop ends iteration mode when
    // hasNext answers false.
    list.resetIterator();
    while (list.hasNext()) {
        invalidated.push_back(list.getNext()->isInvalidated());
    }
    EXPECT_EQ(invalidated, (std::vector<bool>{true, true, true, false, false, false}));
    for (const char* path : {"/a", "/b"}) {
        bool accepted = false;
        bool rejected = false;
        EXPECT_FALSE(list.performFilter(path, false, 4, accepted, rejected)) << path;
    }
    bool accepted = false;
    bool rejected = false;
    EXPECT_TRUE(list.performFilter("/c", false, 4, accepted, rejected));
    EXPECT_TRUE(rejected);
    // The rejection of "/c" is still in the flag, so both are cleared before "/d" is asked.
    accepted = rejected = false;
    EXPECT_TRUE(list.performFilter("/d", false, 4, accepted, rejected));
    EXPECT_TRUE(accepted);
}

// The explicit iterator has a mode of its own. Without resetIterator both calls throw. Taking a
// rule past the end throws but keeps the mode, so the hasNext after it can still answer false;
// that answer ends the mode, and asking once more throws.
TEST(KivdTransferFileFilterTest, ExplicitIteratorAndCopies) {
    KivdTransferFileFilterList list;
    EXPECT_THROW((void)list.hasNext(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_THROW((void)list.getNext(), luzo::_rt::LuzoIllegalStateException);
    list.add(std::string("exclude a"));
    list.add(std::string("include b"));

    list.resetIterator();
    ASSERT_TRUE(list.hasNext());
    EXPECT_EQ(list.getNext()->toString(), "exclude a");
    ASSERT_TRUE(list.hasNext());
    EXPECT_EQ(list.getNext()->toString(), "include b");
    EXPECT_THROW((void)list.getNext(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_FALSE(list.hasNext());
    // hasNext at the end left iteration mode.
    EXPECT_THROW((void)list.hasNext(), luzo::_rt::LuzoIllegalStateException);

    // A copy owns its rules and starts without a cursor.
    list.resetIterator();
    // The copy is made while the source is in iteration mode, to show that the cursor does not
    // come along.
    KivdTransferFileFilterList copy(list);
    EXPECT_THROW((void)copy.hasNext(), luzo::_rt::LuzoIllegalStateException);
    // Emptying the source leaves the copy with its two rules, and it can still evaluate them.
    list.clear();
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(copy.size(), 2u);
    bool accepted = false;
    bool rejected = false;
    EXPECT_TRUE(copy.performFilter("/a", false, 4, accepted, rejected));
    EXPECT_TRUE(rejected);
    KivdTransferFileFilterList assigned;
    assigned = copy;
    EXPECT_EQ(assigned.size(), 2u);
}

// Two kinds of path with opposite answers alternate in every thread, so state shared between
// evaluations would show up as a wrong flag. "/d/keep.o" is accepted by the first rule and
// "/d/x.o" rejected by the second. The final "+ *" would accept "/d/x.o" if the second rule were
// missed.
TEST(KivdTransferFileFilterTest, ThreadsEvaluateOneListTogether) {
    KivdTransferFileFilterList list;
    for (const char* line : {"+ keep.o", "- *.o", "- /tmp/", "+ *"}) {
        list.add(KivdTransferFileFilter::normalize(line, false, false));
    }
    list.fix();
    // One counter per thread, sized before the threads start, so each writes its own element
    // without a lock. A vector of bool would not allow this, because its elements can share a
    // byte.
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // The loop variable is captured by value because it changes while the threads run. The
        // list and the counters are captured by reference and outlive the threads, which are
        // joined below.
        threads.emplace_back([&list, &wrong, t] {
            for (int i = 0; i < 2000; ++i) {
                bool accepted = false;
                bool rejected = false;
                const bool keep = (i % 2) == 0;
                list.performFilter(keep ? "/d/keep.o" : "/d/x.o", false, 4, accepted, rejected);
                // Counts a miss unless exactly the expected flag is set: for a kept path accepted
                // without rejected, for the other rejected without accepted.
                if (accepted != keep || rejected == keep) {
                    ++wrong[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, (std::vector<int>(4, 0)));
}

// Codes 1 to 9 are the range around the refused 0 and 10. 0x81 is refused as well, although the
// class declares a constant with that value.
TEST(KivdTransferFileFilterTest, RuleSettersPathSpecifiersAndSharedDataRefusal) {
    KivdTransferFileFilter rule;
    EXPECT_THROW(rule.setRule(0), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(rule.setRule(10), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(rule.setRule(0x81), luzo::_rt::LuzoIllegalArgumentException);
    rule.setPatternOrFilename("*.tmp");
    bool accepted = false;
    bool rejected = false;
    // Evaluating a rule without a code is a wrong use.
    EXPECT_THROW(rule.performFilter("/a.tmp", false, 4, accepted, rejected), luzo::_rt::LuzoIllegalStateException);
    // Rule 1 with modifier 1 is a negated exclude: "/a.txt" does not match "*.tmp", so the rule
    // decides and rejects it. The same path is undecided once the rule is invalidated.
    rule.setRule(1);
    rule.setModifiers(1);
    EXPECT_TRUE(rule.hasModifiers(1));
    // All the asked bits must be present: with 1 stored, asking for 3 gives 1 & 3 = 1, which is
    // not 3.
    EXPECT_FALSE(rule.hasModifiers(3));
    EXPECT_TRUE(rule.performFilter("/a.txt", false, 4, accepted, rejected));
    EXPECT_TRUE(rejected);
    rule.invalidate();
    accepted = rejected = false;
    EXPECT_FALSE(rule.performFilter("/a.txt", false, 4, accepted, rejected));

    EXPECT_THROW(rule.exportViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);
    EXPECT_THROW(rule.importViaIPCIOFilter(nullptr), _kiv::ipc::KivInterProcessException);

    // A leading "." is dropped when it is the whole specifier or a separator follows, so ".."
    // becomes "/..". A specifier that already starts with "/" still gets one in front: "/a"
    // becomes "//a".
    const std::vector<std::pair<std::string, std::string>> specifiers = {
        {"", "/"}, {".", "/"}, {"./a/b", "/a/b"}, {"a/b", "/a/b"}, {"/a", "//a"}, {"..", "/.."}, {"./", "/"}};
    for (const auto& [specifier, normalized] : specifiers) {
        EXPECT_EQ(KivdTransferFileFilter::normalizePathSpecifier(specifier), normalized) << specifier;
    }

    size_t length = 0;
    EXPECT_FALSE(KivdTransferFileFilter::supportsLongRule(nullptr, length));
    EXPECT_TRUE(KivdTransferFileFilter::supportsLongRule("exclude_from x", length));
    // The length is that of the table word found, not of the word in the text: 7 for "exclude"
    // although the text reads "exclude_from".
    EXPECT_EQ(length, 7u);
    EXPECT_TRUE(KivdTransferFileFilter::supportsLongRule("dir-merge", length));
    EXPECT_EQ(length, 9u);
    for (char c : std::string("!+-.:HPRS")) {
        EXPECT_TRUE(KivdTransferFileFilter::supportsShortRule(c)) << c;
    }
    for (char c : std::string("#xh *")) {
        EXPECT_FALSE(KivdTransferFileFilter::supportsShortRule(c)) << c;
    }
}

}  // namespace

namespace {

// A peer can send a rule whose match the regular-expression engine gives up on: the filter then
// answers "no match" instead of letting the engine's error out.
TEST(KivdTransferFileFilterTest, AMatchTheEngineGivesUpOnIsNoMatch) {
    KivdTransferFileFilterList list;
    // The long run of stars gives many wildcards that can divide the same text between them in a
    // great many ways. Neither path ends in "/top", so no division succeeds, and the answer must
    // be "undecided" whether the engine finishes the search or abandons it.
    list.add(std::string("exclude ") + std::string(44, '*') + "/top");
    for (const std::string& path : {std::string("/to"), std::string("/") + std::string(200, 'a') + "/tox"}) {
        bool accepted = false;
        bool rejected = false;
        EXPECT_NO_THROW(EXPECT_FALSE(list.performFilter(path, false, 4, accepted, rejected))) << path;
        EXPECT_FALSE(accepted || rejected);
    }
}

// The callback answers false, so the search runs through all the directories and the record shows
// them in order. They keep the spelling of the specifier: "a/b/x" asks "a" and "a/b", "./a/b/x"
// asks "./a" and "./a/b". A trailing separator makes the last name count as a directory above, so
// "./a/d/" also asks "./a/d".
TEST(KivdTransferFileFilterTest, TheDirectoriesAboveAnEntryAreAskedFromTheTopDown) {
    struct Case {
        const char* specifier;
        std::vector<std::string> asked;
    };
    for (const Case& c : {Case {"x", {}}, Case {"./x", {}}, Case {"a/b/x", {"a", "a/b"}},
                          Case {"./a/b/x", {"./a", "./a/b"}}, Case {"./a/d/", {"./a", "./a/d"}}}) {
        std::vector<std::string> asked;
        EXPECT_FALSE(KivdTransferFileFilterList::anyDirectoryAbove(c.specifier, [&asked](const std::string& d) {
            asked.push_back(d);
            return false;
        }));
        EXPECT_EQ(c.asked, asked) << c.specifier;
    }
    // The first directory that answers ends the search.
    std::vector<std::string> asked;
    EXPECT_TRUE(KivdTransferFileFilterList::anyDirectoryAbove("./a/b/x", [&asked](const std::string& d) {
        asked.push_back(d);
        return true;
    }));
    EXPECT_EQ(std::vector<std::string> {"./a"}, asked);
}

}  // namespace
