/*
 * Checks the interaction events and their handlers. The prompt tests run the default handler
 * behind a PromptTerminal, type answers at it through askEach, and compare both the decisions and
 * the exact prompt text. The handler tests use small stubs that return the right response, the
 * wrong one or null, to pin down the class checks around _createPerform. The event tests cover the
 * information words and the copying of times.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "foundation/util/interaction/interaction_exceptions.h"
#include "testing/kiv_prompt_terminal.h"
#include "transfer/kivdt_interaction_events.h"
#include "transfer/kivdt_interaction_handlers.h"

namespace {

using namespace _kiv::driver::transfer::interaction;
using kiv_testing::PromptTerminal;
using luzo::util::interaction::LuzoConfirmationEventResponse;
using luzo::util::interaction::LuzoInteractiveEventResponse;

// Must match the handler's prompt to the character, with the trailing space and no newline,
// because askEach waits for this text and the tests compare the whole output with it.
std::string promptFor(const std::string& path) { return "Overwrite a file of " + path + " ? : [yes/no] "; }

// Asks the default handler one question per answer, each for its own path, typing the answer
// once the prompt is seen; gives the prompts written and the answers as "1" or "0".
struct PromptRun {
    std::string output;
    // One character per question in the order asked, so "100" means yes, no, no.
    std::string answers;
};

// The callback given to start asks the questions, while the code after it plays the user. With
// endInputAfterwards one more question is asked than there are answers, and it meets closed input:
// 13 answers make 14 questions.
PromptRun askEach(const std::vector<std::string>& typed, bool endInputAfterwards, PromptTerminal::Kind kind) {
    PromptTerminal terminal(kind);
    const size_t questions = typed.size() + (endInputAfterwards ? 1 : 0);
    EXPECT_TRUE(terminal.start([questions](PromptTerminal& child) {
        // One handler serves all questions of the run, so anything it left behind from one answer
        // would show in the next.
        KivdtOverwriteConfirmationEventDefaultHandler handler;
        for (size_t i = 0; i < questions; ++i) {
            KivdtOverwriteConfirmationEvent event;
            // A different path for each question keeps the prompts apart, so waiting for /d/f1
            // cannot be satisfied by the prompt for /d/f0.
            event.setPath("/d/f" + std::to_string(i));
            std::unique_ptr<LuzoInteractiveEventResponse> response(handler.createPerform(event));
            auto* answer = dynamic_cast<KivdtOverwriteConfirmationEventResponse*>(response.get());
            // A missing response, one of another class, or one that answers for all ends the run
            // with 3, which the wait check below does not accept.
            if (answer == nullptr || answer->getToAll()) {
                return 3;
            }
            child.report(answer->getValue() ? "1" : "0");
        }
        return 0;
    }));
    // Keeps in step with the handler: each answer is typed only after its own prompt has been
    // seen, so no input is waiting ahead of its question.
    for (size_t i = 0; i < typed.size(); ++i) {
        terminal.readUntil(promptFor("/d/f" + std::to_string(i)));
        terminal.type(typed[i]);
    }
    if (endInputAfterwards) {
        terminal.readUntil(promptFor("/d/f" + std::to_string(typed.size())));
        terminal.closeInput();
    }
    EXPECT_EQ(terminal.wait(), 0);
    PromptRun run;
    run.output = terminal.output();
    // Drops the newlines in the reports and leaves a plain string of ones and zeros.
    for (char c : terminal.reports()) {
        if (c != '\n') {
            run.answers += c;
        }
    }
    return run;
}

TEST(KivdtOverwriteConfirmationDefaultHandlerTest, AnswersBeginningWithYOverwrite) {
    // Only the first character counts. "ye" and "yellow" are therefore yes, while " yes" and "x y"
    // are no because they begin with a space and an x; the carriage return in "y\r" does no harm.
    const std::vector<std::string> typed = {"y\n", "Y\n", "yes\n", "YES\n", "ye\n", "yellow\n", "n\n",
                                            "no\n", "\n",  " yes\n", "x y\n", "y\r\n", "Yes please\n"};
    const PromptRun run = askEach(typed, true, PromptTerminal::Kind::PSEUDO_TERMINAL);
    // The last question meets the end of input.
    EXPECT_EQ(run.answers, "11111100000110");
    std::string prompts;
    for (size_t i = 0; i <= typed.size(); ++i) {
        prompts += promptFor("/d/f" + std::to_string(i));
    }
    // Comparing the whole output also shows that the handler writes nothing but its prompts, not
    // even after an answer it does not recognise.
    EXPECT_EQ(run.output, prompts);
}

TEST(KivdtOverwriteConfirmationDefaultHandlerTest, LongAnswerNeverAnswersTheNextQuestion) {
    // The long answers are 151 characters with their newline, and the y answer in the run below
    // has 100. If a tail were left unread it would be taken as the answer to a later question and
    // shift the string of results.
    const std::string longYes = "y" + std::string(149, 'x') + "\n";
    const std::string longNo = "n" + std::string(149, 'y') + "\n";
    const PromptRun run =
        askEach({longYes, "no\n", longNo, "yes\n", std::string(99, 'y') + "\n", "n\n"}, false,
                PromptTerminal::Kind::PSEUDO_TERMINAL);
    // In order: long yes 1, no 0, long no 0, yes 1, the row of y 1, n 0.
    EXPECT_EQ(run.answers, "100110");
}

TEST(KivdtOverwriteConfirmationDefaultHandlerTest, WithoutTerminalPromptGoesToStandardError) {
    const PromptRun run = askEach({"yes\n", "no\n"}, true, PromptTerminal::Kind::PIPES);
    // Yes, no, and then the end of input, which refuses.
    EXPECT_EQ(run.answers, "100");
    EXPECT_EQ(run.output, promptFor("/d/f0") + promptFor("/d/f1") + promptFor("/d/f2"));
}

// Stub whose kind picks the outcome: 0 the proper response, 1 the response of the other question,
// anything else null. Kind 1 compiles because both responses share the base class that
// _createPerform returns, so only a check at run time can catch it.
class AnswerWith : public KivdtOverwriteConfirmationEventHandler {
public:
    explicit AnswerWith(int kind) : kind_(kind) {}

protected:
    LuzoConfirmationEventResponse* _createPerform(const KivdtOverwriteConfirmationEvent&) override {
        switch (kind_) {
            case 0: return KivdtOverwriteConfirmationEventResponse::createInstance(true, true);
            case 1: return KivdTransferFileFilterEventResponse::createInstance(true);
            default: return nullptr;
        }
    }

private:
    int kind_;
};

class FilterWith : public KivdTransferFileFilterEventHandler {
public:
    explicit FilterWith(int kind) : kind_(kind) {}

protected:
    LuzoConfirmationEventResponse* _createPerform(const KivdTransferFileFilterEvent& event) override {
        switch (kind_) {
            // The answer depends on the event, so a true result shows that the event's data
            // reached the stub: the test sets a size of 5.
            case 0: return KivdTransferFileFilterEventResponse::createInstance(event.getSourceSize() > 0);
            case 1: return KivdtOverwriteConfirmationEventResponse::createInstance(true, false);
            default: return nullptr;
        }
    }

private:
    int kind_;
};

// Adds nothing to its base, yet must be refused. A dynamic_cast would accept it, so this case
// holds the handler to an exact comparison of classes.
class DerivedOverwriteEvent : public KivdtOverwriteConfirmationEvent {};

TEST(KivdtInteractionHandlerTest, HandlersTakeAndGiveExactlyTheirClasses) {
    KivdtOverwriteConfirmationEvent overwrite;
    KivdTransferFileFilterEvent filter;
    filter.setSourceSize(5);

    AnswerWith good(0);
    std::unique_ptr<LuzoInteractiveEventResponse> response(good.createPerform(overwrite));
    auto* answer = dynamic_cast<KivdtOverwriteConfirmationEventResponse*>(response.get());
    ASSERT_NE(answer, nullptr);
    EXPECT_TRUE(answer->getValue());
    EXPECT_TRUE(answer->getToAll());
    EXPECT_THROW(good.createPerform(filter), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(good.createPerform(DerivedOverwriteEvent()), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(AnswerWith(1).createPerform(overwrite), luzo::util::interaction::LuzoInteractionException);
    // Null from the stub passes through as "no answer" and is not an error.
    EXPECT_EQ(AnswerWith(2).createPerform(overwrite), nullptr);

    FilterWith filterGood(0);
    response.reset(filterGood.createPerform(filter));
    auto* transfer = dynamic_cast<KivdTransferFileFilterEventResponse*>(response.get());
    ASSERT_NE(transfer, nullptr);
    EXPECT_TRUE(transfer->getValue());
    EXPECT_THROW(filterGood.createPerform(overwrite), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(FilterWith(1).createPerform(filter), luzo::util::interaction::LuzoInteractionException);
    EXPECT_EQ(FilterWith(2).createPerform(filter), nullptr);

    try {
        AnswerWith(1).createPerform(overwrite);
    } catch (const luzo::util::interaction::LuzoInteractionException& e) {
        // The message names the handler base class that made the check, not the stub derived from
        // it.
        EXPECT_NE(std::string(e.what()).find(KivdtOverwriteConfirmationEventHandler::CLAZZ), std::string::npos);
    }
}

TEST(KivdtInteractionEventTest, InformationWordsTakeOneKind) {
    struct Info {
        bool isFile, isDirectory, isSymbolicLink, exists;
        bool refused;
        uint32_t word;
    };
    // Each row gives the four flags, whether they are refused, and the word expected: file and
    // exists make 0x1000000 | 0x1 = 0x1000001. A directory that does not exist is allowed, but
    // existing without a kind is not.
    const std::vector<Info> cases = {
        {true, false, false, true, false, 0x1000001},  {false, true, false, false, false, 0x2000000},
        {false, false, true, true, false, 0x4000001},  {false, false, false, false, false, 0},
        {true, true, false, true, true, 0},            {false, false, false, true, true, 0},
        {true, true, true, false, true, 0},            {false, true, true, false, true, 0},
    };
    for (const Info& c : cases) {
        KivdTransferFileFilterEvent event;
        if (c.refused) {
            EXPECT_THROW(event.setSourceInfo(c.isFile, c.isDirectory, c.isSymbolicLink, c.exists),
                         luzo::_rt::LuzoIllegalArgumentException);
            EXPECT_THROW(event.setDestinationInfo(c.isFile, c.isDirectory, c.isSymbolicLink, c.exists),
                         luzo::_rt::LuzoIllegalArgumentException);
            // The event is new in each round, so 0 shows that a refused call left the word as it
            // was.
            EXPECT_EQ(event.getSourceInfo(), 0u);
            continue;
        }
        event.setSourceInfo(c.isFile, c.isDirectory, c.isSymbolicLink, c.exists);
        event.setDestinationInfo(c.isFile, c.isDirectory, c.isSymbolicLink, c.exists);
        EXPECT_EQ(event.getSourceInfo(), c.word);
        EXPECT_EQ(event.getDestinationInfo(), c.word);
    }
    // A new kind replaces the old one and the low 24 bits stay; all false keeps the word.
    KivdTransferFileFilterEvent event;
    // The word goes from 0x1000001 to 0x2000001: the kind changes, and the exists bit stays
    // although the second call passes false.
    event.setSourceInfo(true, false, false, true);
    event.setSourceInfo(false, true, false, false);
    EXPECT_EQ(event.getSourceInfo(), 0x2000001u);
    event.setSourceInfo(false, false, false, false);
    EXPECT_EQ(event.getSourceInfo(), 0x2000001u);
}

TEST(KivdtInteractionEventTest, TimesAreCopiedFieldByFieldAndNullIsRefused) {
    tm time{};
    // 29 February 2024, a Thursday: 124 years after 1900, month 1 counted from 0, and day 59 of
    // the year because 31 + 28 days come before it.
    time.tm_year = 124;
    time.tm_mon = 1;
    time.tm_mday = 29;
    time.tm_hour = 23;
    time.tm_min = 59;
    time.tm_sec = 58;
    time.tm_wday = 4;
    time.tm_yday = 59;
    time.tm_isdst = 0;
    time.tm_gmtoff = 3600;

    KivdtOverwriteConfirmationEvent overwrite;
    overwrite.setSourceDateAndTimeModified(&time);
    // Changing the caller's tm between the two setters shows that the source time was copied: it
    // must still read 58 while the destination reads 1.
    time.tm_sec = 1;
    overwrite.setDestinationDateAndTimeModified(&time);
    tm out{};
    overwrite.querySourceDataAndTimeModified(&out);
    EXPECT_EQ(out.tm_sec, 58);
    EXPECT_EQ(out.tm_year, 124);
    EXPECT_EQ(out.tm_yday, 59);
    EXPECT_EQ(out.tm_gmtoff, 3600);
    overwrite.queryDestinationDataAndTimeModified(&out);
    EXPECT_EQ(out.tm_sec, 1);
    EXPECT_THROW(overwrite.setSourceDateAndTimeModified(nullptr), luzo::_rt::LuzoNullPointerException);
    EXPECT_THROW(overwrite.queryDestinationDataAndTimeModified(nullptr), luzo::_rt::LuzoNullPointerException);

    KivdTransferFileFilterEvent filter;
    EXPECT_EQ(filter.getDestinationInfo(), 0u);
    EXPECT_EQ(filter.getDestinationSize(), 0);
    // out still holds year 124 from the queries above, so reading 0 shows that an unset time
    // overwrites the caller's fields.
    filter.queryDestinationDataAndTimeModified(&out);
    EXPECT_EQ(out.tm_year, 0);
    EXPECT_THROW(filter.setDestinationDateAndTimeModified(nullptr), luzo::_rt::LuzoNullPointerException);
    EXPECT_THROW(filter.querySourceDataAndTimeModified(nullptr), luzo::_rt::LuzoNullPointerException);
}

}  // namespace
