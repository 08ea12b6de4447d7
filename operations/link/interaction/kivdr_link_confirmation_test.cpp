/*
 * Checks the prompt text, the reading of answers and the type checks of the link confirmation. The
 * terminal tests run the handler in a child process: the parent plays the user, typing, closing
 * the input or sending a signal, while the child sends its results back through reports, apart
 * from what it prints. Most of them share ask, which runs a series of questions and folds the
 * reports into one string. The type checks need no terminal and run in the test process.
 */
#include "operations/link/interaction/kivdr_link_confirmation.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "foundation/util/interaction/interaction_exceptions.h"
#include "runtime/std/kiv_std_signal.h"
#include "testing/kiv_prompt_terminal.h"

namespace {

using namespace _kiv::driver::link::interaction;
using kiv_testing::PromptTerminal;
using luzo::util::interaction::LuzoConfirmationEventResponse;
using luzo::util::interaction::LuzoInteractiveEventResponse;

struct Question {
    std::string destination;
    std::string source;
    bool destinationAsDirectory;
};

// linkToExists defaults to true because the default handler asks nothing without it.
KivdrLinkConfirmationEvent eventFor(const Question& q, bool linkToExists = true) {
    KivdrLinkConfirmationEvent event;
    event.setDestinationPath(q.destination);
    event.setSourcePath(q.source);
    event.setDestinationAsDirectory(q.destinationAsDirectory);
    event.setLinkToExists(linkToExists);
    return event;
}

// Asks the default handler one question per typed answer in a child without a controlling
// terminal (its standard input a pipe); the answers come back as "1" or "0", a missing response
// as "-". With endInput the input is closed at one more question.
struct PromptRun {
    std::string output;
    std::string answers;
    int code;
};

// Returns one answer character per question. Two typed lines "y" and "n" without endInput, for
// instance, give "10".
PromptRun ask(const Question& q, const std::vector<std::string>& typed, bool endInput,
              PromptTerminal::Kind kind = PromptTerminal::Kind::PIPES) {
    PromptTerminal terminal(kind);
    // The child must ask exactly as often as the parent answers: with too many questions it would
    // wait for input that is not coming.
    const size_t questions = typed.size() + (endInput ? 1 : 0);
    // Built with the same _getLinkTo as the handler, so it serves just to know when to type; the
    // tests that check the wording compare with literal text.
    const std::string prompt = "Replace file as link : " + KivdrLinkConfirmationEventDefaultHandler::_getLinkTo(
                                                               eventFor(q)) + " ? [yes/no] ";
    EXPECT_TRUE(terminal.start([&q, questions](PromptTerminal& child) {
        KivdrLinkConfirmationEventDefaultHandler handler;
        for (size_t i = 0; i < questions; ++i) {
            std::unique_ptr<LuzoInteractiveEventResponse> response(handler.createPerform(eventFor(q)));
            // A cast of a null pointer gives null, so a missing response and one of a foreign type
            // are both reported as "-".
            auto* answer = dynamic_cast<KivdrLinkConfirmationEventResponse*>(response.get());
            child.report(answer == nullptr ? "-" : (answer->getValue() ? "1" : "0"));
        }
        return 0;
    }));
    for (const std::string& answer : typed) {
        // Typing waits for the prompt, so the parent keeps in step with the child's questions.
        terminal.readUntil(prompt);
        terminal.type(answer);
    }
    if (endInput) {
        terminal.closeInput();
    }
    PromptRun run;
    // Waiting comes first, so output and reports are gathered after the child has ended. It also
    // gives code its first value.
    run.code = terminal.wait();
    run.output = terminal.output();
    // The reports arrive one to a line; dropping the newlines turns "1\n0\n" into "10".
    for (char c : terminal.reports()) {
        if (c != '\n') {
            run.answers += c;
        }
    }
    return run;
}

TEST(KivdrLinkConfirmationTest, ThePromptNamesTheLinkThatWouldBeReplaced) {
    const Question inside {"/srv/links", "docs/a.txt", true};
    const Question named {"b.lnk", "docs/a.txt", false};
    PromptRun run = ask(inside, {"y\n"}, false);
    // The directory is joined with a.txt, the last name of the source, and not with docs/a.txt.
    EXPECT_EQ(run.output, "Replace file as link : /srv/links/a.txt ? [yes/no] ");
    EXPECT_EQ(run.answers, "1");
    run = ask(named, {"n\n"}, false);
    EXPECT_EQ(run.output, "Replace file as link : b.lnk ? [yes/no] ");
    EXPECT_EQ(run.answers, "0");
    // Whether the link is made for a directory does not change the question.
    KivdrLinkConfirmationEvent event = eventFor(named);
    event.setLinkAsDirectory(true);
    EXPECT_EQ(KivdrLinkConfirmationEventDefaultHandler::_getLinkTo(event), "b.lnk");
}

TEST(KivdrLinkConfirmationTest, AnswersBeginningWithYReplaceAndTheEndOfInputAnswersNo) {
    const Question q {"/srv/links", "a", true};
    // The first six begin with y or Y. The other five do not, among them the empty line and " y",
    // whose leading space is not skipped.
    const std::vector<std::string> typed = {"y\n", "Y\n", "yes\n", "YES\n", "yep\n", "yellow\n",
                                            "\n",  "n\n", "no\n",  "ok\n",  " y\n"};
    const PromptRun run = ask(q, typed, true);
    EXPECT_EQ(run.code, 0);
    // Eleven typed lines and the closed input make twelve answers: six times 1, then six times 0.
    EXPECT_EQ(run.answers, "111111000000") << "the last question meets the end of input";
}

TEST(KivdrLinkConfirmationTest, OnlyTheFirst99CharactersOfALineAnswer) {
    const Question q {"b.lnk", "a", false};
    // The rest of a long line never answers the next question.
    const PromptRun run = ask(q, {"y" + std::string(149, 'x') + "\n", "n" + std::string(149, 'y') + "\n", "yes\n"},
                              false, PromptTerminal::Kind::PSEUDO_TERMINAL);
    // The first line has 150 characters, so 51 are left over after 99. If they answered the second
    // question, the "n" line would meet the third one and the result would be "100".
    EXPECT_EQ(run.answers, "101");
}

TEST(KivdrLinkConfirmationTest, AStopSignalWhileThePromptWaitsAnswersNo) {
    PromptTerminal terminal(PromptTerminal::Kind::PIPES);
    ASSERT_TRUE(terminal.start([](PromptTerminal& child) {
        // The programs' handler, which only records the number.
        _kiv_std_signal_manager_setup(_kiv_std_signal_manager_record_signal);
        _kiv_std_signal_manager_clear_recorded_signal();
        std::printf("pid %d\n", static_cast<int>(::getpid()));
        // Standard output is a pipe here and therefore buffered; the flush sends the process
        // number on its way before the prompt blocks.
        std::fflush(stdout);
        KivdrLinkConfirmationEventDefaultHandler handler;
        std::unique_ptr<LuzoInteractiveEventResponse> response(
            handler.createPerform(eventFor({"b.lnk", "a", false})));
        auto* answer = dynamic_cast<KivdrLinkConfirmationEventResponse*>(response.get());
        child.report(answer == nullptr ? "-" : (answer->getValue() ? "1" : "0"));
        return 0;
    }));
    // Nothing is typed and the input stays open: only the signal ends the question.
    const std::string shown = terminal.readUntil("[yes/no] ");
    // The text starts like "pid 4711" and a newline; skipping four characters lets atoi read 4711
    // and stop at the line end.
    const int pid = std::atoi(shown.c_str() + std::string("pid ").size());
    // atoi gives 0 when it finds no number, and kill with 0 would signal the test's own process
    // group.
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    EXPECT_EQ(terminal.wait(), 0);
    EXPECT_EQ(terminal.reports(), "0\n");
}

TEST(KivdrLinkConfirmationTest, NoQuestionWhenTheLinkNameDoesNotExist) {
    PromptTerminal terminal(PromptTerminal::Kind::PIPES);
    ASSERT_TRUE(terminal.start([](PromptTerminal& child) {
        KivdrLinkConfirmationEventDefaultHandler handler;
        std::unique_ptr<LuzoInteractiveEventResponse> response(
            handler.createPerform(eventFor({"/srv/links", "a", true}, false)));
        // Looks at the pointer itself, since a response holding false would be a different result.
        child.report(response == nullptr ? "null" : "response");
        return 0;
    }));
    EXPECT_EQ(terminal.wait(), 0);
    // Empty output shows that the prompt was not even printed.
    EXPECT_EQ(terminal.output(), "");
    EXPECT_EQ(terminal.reports(), "null\n");
}

class OtherEvent : public luzo::util::interaction::LuzoConfirmationEvent {};

// Shares the confirmation base class with the real response, so it fits the return type and can be
// refused just by its exact type.
class OtherResponse : public LuzoConfirmationEventResponse {
public:
    bool getValue() const override { return true; }
};

// A handler of the link question that answers with another response type, or with none.
class ForeignAnswer : public KivdrLinkConfirmationEventHandler {
public:
    explicit ForeignAnswer(bool none) : none_(none) {}

protected:
    LuzoInteractiveEventResponse* _createPerform(const KivdrLinkConfirmationEvent&) override {
        return none_ ? nullptr : new OtherResponse;
    }

private:
    bool none_;
};

// The two checks raise different exceptions: a wrong event is an illegal argument of the caller, a
// wrong response is a failed interaction. A null response passes both.
TEST(KivdrLinkConfirmationTest, OnlyTheExactEventAndResponseTypesPass) {
    ForeignAnswer foreign(false);
    ForeignAnswer none(true);
    OtherEvent other;
    const KivdrLinkConfirmationEvent event = eventFor({"b.lnk", "a", false});
    EXPECT_THROW(foreign.createPerform(other), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(foreign.createPerform(event), luzo::util::interaction::LuzoInteractionException);
    EXPECT_EQ(none.createPerform(event), nullptr);
}

}  // namespace
