/*
 * Tests the class checks of the handler interfaces in the test process, and the prompts of the
 * default handlers in a child process behind a PromptTerminal. The child asks its questions and
 * reports an answer or a refusal for each; the test types the input, waits for the child to end
 * with 0 and then compares output(), what was shown, with reports(), what was answered.
 * Kind::PIPES gives the child no terminal, which is how the refusals and the read from a pipe are
 * reached. Exact comparison of both texts also catches an extra prompt, an echoed secret or a
 * leftover piece of a line.
 */
#include "security/interaction/handler/kivp_event_handlers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/util/interaction/interaction_exceptions.h"
#include "runtime/std/kiv_std_signal.h"
#include "security/interaction/handler/kivp_event_default_handlers.h"
#include "testing/kiv_prompt_terminal.h"

namespace {

namespace ih = _kiv::proto::interaction::handler;
namespace ia = _kiv::proto::interaction;
using kiv_testing::PromptTerminal;
using luzo::util::interaction::LuzoInteractionException;
using luzo::util::interaction::LuzoInteractiveEventResponse;

// A user-name response of a class of its own, which no handler may hand back.
class DerivedUsernameResponse : public ia::KivpUsernameInputEventResponse {
public:
    // The value does not matter, as the response is refused for its class.
    DerivedUsernameResponse() : KivpUsernameInputEventResponse("x") {}
};

// Adds nothing to its base, so the dynamic class is the one thing that sets it apart.
class DerivedUsernameEvent : public ia::KivpUsernameInputEvent {};

// Answers with whatever the test sets up.
class ScriptedUsernameHandler : public ih::KivpUsernameInputEventHandler {
public:
    enum class Answer { VALUE, NONE, DERIVED };
    explicit ScriptedUsernameHandler(Answer answer) : answer_(answer) {}
    // Shows whether a refused event got as far as _createPerform.
    int calls = 0;

protected:
    ia::KivpUsernameInputEventResponse* _createPerform(const ia::KivpUsernameInputEvent& event) override {
        ++calls;
        switch (answer_) {
            case Answer::VALUE:
                // The host name is put into the value to prove that the caller's event arrived:
                // host "h" gives "for h".
                return ia::KivpUsernameInputEventResponse::createInstance("for " + event.getHostname());
            case Answer::NONE:
                return nullptr;
            case Answer::DERIVED:
                return new DerivedUsernameResponse();
        }
        // No enumerator gets here; this gives the path after the switch a return value.
        return nullptr;
    }

private:
    Answer answer_;
};

TEST(KivpEventHandlerTest, CreatePerformTakesAndGivesExactlyTheInterfaceClasses) {
    ia::KivpUsernameInputEvent event;
    event.setHostname("h");
    {
        ScriptedUsernameHandler handler(ScriptedUsernameHandler::Answer::VALUE);
        std::unique_ptr<LuzoInteractiveEventResponse> answer(handler.createPerform(event));
        auto* typed = dynamic_cast<ia::KivpUsernameInputEventResponse*>(answer.get());
        ASSERT_NE(typed, nullptr);
        EXPECT_EQ(typed->getValue(), "for h");

        // A derived event class does not pass, and the handler is not asked.
        const DerivedUsernameEvent derived;
        EXPECT_THROW(handler.createPerform(derived), luzo::_rt::LuzoIllegalArgumentException);
        // Still 1 from the first question: the derived event was turned away before
        // _createPerform.
        EXPECT_EQ(handler.calls, 1);
    }
    {
        ScriptedUsernameHandler handler(ScriptedUsernameHandler::Answer::NONE);
        EXPECT_EQ(handler.createPerform(event), nullptr);
    }
    {
        ScriptedUsernameHandler handler(ScriptedUsernameHandler::Answer::DERIVED);
        try {
            // Nothing to delete here: the call is expected to throw, and performExactly frees the
            // derived response as it does.
            handler.createPerform(event);
            FAIL() << "a derived response class was passed on";
        } catch (const LuzoInteractionException& e) {
            EXPECT_EQ(e.getClazzName(), ih::KivpUsernameInputEventHandler::CLAZZ);
        }
    }
}

// The class check comes before any prompt, so the default handlers can be asked right here,
// without a terminal. The expected names are those of the interfaces, which differ from the CLAZZ
// strings of the default handlers.
TEST(KivpEventHandlerTest, AnotherQuestionIsRefusedByEveryDefaultHandlerNamingItsInterface) {
    ia::KivpUsernameInputEvent username;
    ia::KivpPassphraseInputEvent passphrase;
    ih::KivpPassphraseInputEventDefaultHandler passphraseHandler;
    ih::KivpUsernameInputEventDefaultHandler usernameHandler;
    ih::KivpKnownHostsKeyConfirmationEventDefaultHandler knownHostsHandler;
    std::unique_ptr<ih::KivpWebSocketProxyAuthenticationEventDefaultHandler> proxyHandler(
        ih::KivpWebSocketProxyAuthenticationEventDefaultHandler::createInstance());
    const std::vector<std::pair<luzo::util::interaction::LuzoInteractiveEventHandler*, const char*>> handlers = {
        {&passphraseHandler, ih::KivpPassphraseInputEventHandler::CLAZZ},
        {&knownHostsHandler, ih::KivpKnownHostsKeyConfirmationEventHandler::CLAZZ},
        {proxyHandler.get(), ih::KivpWebSocketProxyAuthenticationEventHandler::CLAZZ},
    };
    // A user-name event is the wrong question for these three; the user-name handler would accept
    // it and gets a passphrase event further down.
    for (const auto& [handler, clazz] : handlers) {
        try {
            handler->createPerform(username);
            // ADD_FAILURE, unlike FAIL, does not return, so the remaining handlers are still
            // tried.
            ADD_FAILURE() << clazz << " took a user-name event";
        } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
            EXPECT_EQ(e.getClazzName(), clazz);
        }
    }
    EXPECT_THROW(usernameHandler.createPerform(passphrase), luzo::_rt::LuzoIllegalArgumentException);
}

// Runs one question through a default handler in a child on a pseudo-terminal; the child
// reports the answer (or "refused") for each question.
template <class Ask>
int askInChild(PromptTerminal& terminal, int times, Ask ask) {
    // A refusal does not end the loop: the question after it shows whether the rest of the refused
    // line was left in the input. Other exceptions are not caught here.
    for (int i = 0; i < times; ++i) {
        try {
            terminal.report(ask());
        } catch (const LuzoInteractionException&) {
            terminal.report("refused");
        }
    }
    return 0;
}

// The brackets make an empty answer visible as "[]" and would show stray blanks or a carriage
// return. The host name would turn up in the output if the prompt used it.
std::string askUsername() {
    ih::KivpUsernameInputEventDefaultHandler handler;
    ia::KivpUsernameInputEvent event;
    event.setHostname("not-shown");
    std::unique_ptr<LuzoInteractiveEventResponse> answer(handler.createPerform(event));
    return "[" + dynamic_cast<ia::KivpUsernameInputEventResponse&>(*answer).getValue() + "]";
}

TEST(KivpDefaultHandlerTest, UserNameReadsWholeLinesAndRefusesLongOnes) {
    // 99 characters is the longest name taken; 150 is past the limit by enough that a reader
    // stopping at the limit would leave a visible remainder.
    const std::string longest(99, 'a');
    const std::string tooLong(150, 'b');
    PromptTerminal terminal;
    // The count must match the five lines typed below: with more questions than lines the child
    // would wait for input.
    ASSERT_TRUE(terminal.start([](PromptTerminal& t) { return askInChild(t, 5, askUsername); }));
    // Typed in one go, so that the next line is already waiting while one is read; a read that
    // took too much or too little would change the following answer.
    terminal.type("\n" + longest + "\n" + tooLong + "\n" + "bob\r\n" + "carol\n");
    ASSERT_EQ(terminal.wait(), 0);
    EXPECT_EQ(terminal.output(), "Login as:Login as:Login as:Login as:Login as:");
    // The rest of the refused line does not become the next answer; a carriage return is cut.
    EXPECT_EQ(terminal.reports(), "[]\n[" + longest + "]\nrefused\n[bob]\n[carol]\n");
}

// Without a terminal the user name is not asked: nobody sees the prompt, and standard input's
// line is the password, which would be shown and logged as the name.
TEST(KivpDefaultHandlerTest, AUserNameIsNotAskedWithoutATerminal) {
    PromptTerminal terminal(PromptTerminal::Kind::PIPES);
    ASSERT_TRUE(terminal.start([](PromptTerminal& t) {
        // Asked twice to show that the first refusal changes nothing for the second question.
        for (int i = 0; i < 2; ++i) {
            try {
                t.report(askUsername());
            } catch (const LuzoInteractionException& e) {
                t.report(e.getMessage());
            }
        }
        return 0;
    }));
    // Offered but not taken: the name would appear in the reports in brackets if the handler read
    // it.
    terminal.type("s3cret\n");
    terminal.closeInput();
    ASSERT_EQ(terminal.wait(), 0);
    EXPECT_EQ(terminal.output(), "");
    const std::string refused = "no terminal to ask for the user name; write USER@HOST or set USER\n";
    EXPECT_EQ(terminal.reports(), refused + refused);
}

// One passphrase question and its expected text. What shown holds depends on the test: the prompt
// on a terminal, the refusal message without one, or nothing where the expected reports are listed
// separately.
struct PassphrasePrompt {
    const char* username;
    const char* hostname;
    const char* promptMessage;
    const char* prePromptMessage;
    const char* shown;
};

TEST(KivpDefaultHandlerTest, PassphrasePromptsAndHiddenReads) {
    // The user and the host appear only as a pair: with one of them empty the prompt falls back to
    // "Password:". A prompt message replaces the word "password", or stands alone when there are
    // no names, and the pre-prompt message gets a line of its own above.
    static const PassphrasePrompt cases[] = {
        {"alice", "h", "", "", "alice@h's password:"},
        {"alice", "", "", "", "Password:"},
        {"", "h", "", "", "Password:"},
        {"alice", "h", "Passcode", "", "alice@h's Passcode:"},
        {"", "", "Passphrase for the key", "Key /k/id_rsa is locked.",
         "Key /k/id_rsa is locked.\nPassphrase for the key:"},
    };
    // 1,023 characters is the longest pass phrase taken; 1,100 is refused as a whole line, so
    // "next" must come back untouched after it.
    const std::string longest(1023, 'p');
    const std::string tooLong(1100, 'q');
    // Blanks at both ends are part of a pass phrase, and on a terminal an empty line is a valid
    // answer, unlike on a pipe.
    const std::vector<std::string> typed = {"s3cret", " spaced out ", "", longest, tooLong, "next"};
    const std::vector<std::string> expected = {"[s3cret]", "[ spaced out ]", "[]", "[" + longest + "]", "refused",
                                               "[next]"};
    const size_t questions = typed.size();
    PromptTerminal terminal;
    ASSERT_TRUE(terminal.start([&](PromptTerminal& t) {
        size_t at = 0;
        return askInChild(t, static_cast<int>(questions), [&] {
            // Six answers share five prompts: for the sixth question at is 5, and 5 % 5 takes the
            // first prompt again.
            const PassphrasePrompt& c = cases[at++ % (sizeof(cases) / sizeof(cases[0]))];
            ia::KivpPassphraseInputEvent event;
            event.setUsername(c.username);
            event.setHostname(c.hostname);
            event.setPromptMessage(c.promptMessage);
            event.setPrePromptMessage(c.prePromptMessage);
            ih::KivpPassphraseInputEventDefaultHandler handler;
            std::unique_ptr<LuzoInteractiveEventResponse> answer(handler.createPerform(event));
            return "[" + dynamic_cast<ia::KivpPassphraseInputEventResponse&>(*answer).getValue() + "]";
        });
    }));
    std::string shown;
    for (size_t i = 0; i < questions; ++i) {
        const std::string prompt = cases[i % (sizeof(cases) / sizeof(cases[0]))].shown;
        shown += prompt;
        // The answer waits until its prompt is out. Typed ahead, it could be echoed by the
        // terminal before the handler turns echo off, and the output would no longer match.
        terminal.readUntil(shown);
        terminal.type(typed[i] + "\n");
        // The hidden read writes a line feed for the unechoed Enter.
        shown += "\n";
    }
    ASSERT_EQ(terminal.wait(), 0);
    // Being exact, this also shows that none of the typed pass phrases was echoed.
    EXPECT_EQ(terminal.output(), shown);
    std::string answers;
    for (const std::string& a : expected) {
        answers += a + "\n";
    }
    EXPECT_EQ(terminal.reports(), answers);
}

// Asks for each of the prompts in a child reading standard input from a pipe, reporting the
// answer or the refusal.
void askPassphrasesWithoutATerminal(PromptTerminal& terminal, const std::vector<PassphrasePrompt>& prompts) {
    // ASSERT_TRUE returns from this helper alone and needs it to be void; after a failed start the
    // calling test still goes on.
    ASSERT_TRUE(terminal.start([&](PromptTerminal& t) {
        for (const PassphrasePrompt& c : prompts) {
            ia::KivpPassphraseInputEvent event;
            event.setUsername(c.username);
            event.setHostname(c.hostname);
            event.setPromptMessage(c.promptMessage);
            event.setPrePromptMessage(c.prePromptMessage);
            // A new handler for each question: what the tests below expect to be remembered
            // between questions has to outlive the handler object.
            ih::KivpPassphraseInputEventDefaultHandler handler;
            try {
                std::unique_ptr<LuzoInteractiveEventResponse> answer(handler.createPerform(event));
                t.report("[" + dynamic_cast<ia::KivpPassphraseInputEventResponse&>(*answer).getValue() + "]");
            } catch (const LuzoInteractionException& e) {
                // The message itself is reported, not just "refused" as in askInChild, because the
                // tests compare its wording.
                t.report(e.getMessage());
            }
        }
        return 0;
    }));
}

// Without a terminal and with nothing on standard input nobody can give a pass phrase: the
// handler shows no prompt and says what it would have asked for and how to give it.
TEST(KivpDefaultHandlerTest, APassphraseWithoutATerminalOrInputIsRefusedWithoutAPrompt) {
    // Here shown is the refusal. The prompt message is worked into the sentence with a small first
    // letter, "Passphrase for the key" becoming "the passphrase for the key", and the pre-prompt
    // message is left out.
    const std::vector<PassphrasePrompt> cases = {
        {"alice", "h.example.invalid", "", "",
         "no terminal to ask for alice@h.example.invalid's password; set KIV_PASSWORD"},
        {"", "", "", "", "no terminal to ask for the password; set KIV_PASSWORD"},
        {"", "", "Passphrase for the key", "Key /k/id_rsa is locked.",
         "no terminal to ask for the passphrase for the key; set KIV_PASSWORD"},
    };
    PromptTerminal terminal(PromptTerminal::Kind::PIPES);
    askPassphrasesWithoutATerminal(terminal, cases);
    // Closing the input without typing gives the child an end of file, so its reads find no line
    // instead of waiting for one.
    terminal.closeInput();
    ASSERT_EQ(terminal.wait(), 0);
    EXPECT_EQ(terminal.output(), "");
    std::string reports;
    for (const PassphrasePrompt& c : cases) reports += std::string(c.shown) + "\n";
    EXPECT_EQ(terminal.reports(), reports);
}

// A password given on a pipe (printf 's3cret\n' | kivpwd H) is its first line, read once and
// without a prompt; the same question asked again is not answered from what follows. An empty
// line is none.
TEST(KivpDefaultHandlerTest, APassphraseOnAPipeIsReadOnceWithoutAPrompt) {
    const PassphrasePrompt alice = {"alice", "h", "", "", ""};
    const PassphrasePrompt key = {"", "", "Passphrase for the key", "Key /k/id_rsa is locked.", ""};
    const std::string again = "alice@h's password was read from standard input once; no terminal to ask again";
    // Differs from key in the pre-prompt message alone, and yet counts as another question: in the
    // last case below it gets a line of its own, "two", instead of the refusal for asking again.
    const PassphrasePrompt otherKey = {"", "", "Passphrase for the key", "Key /k/id_ed25519 is locked.", ""};
    const std::string keyAgain =
        "the passphrase for the key was read from standard input once; no terminal to ask again";
    // What counts as the one read: in the third case the empty line gives no answer and does not
    // use up the question, so the second try gets "s3cret" and the third is refused. The line of
    // 1,100 characters does use it up: the first try is told it is too long, and the later ones do
    // not go on to "next".
    const struct {
        std::string input;
        std::vector<PassphrasePrompt> prompts;
        std::string reports;
    } cases[] = {
        {"s3cret\nguess2\n", {alice, alice, alice}, "[s3cret]\n" + again + "\n" + again + "\n"},
        // A line written with CR LF gives its text without the CR.
        {" spaced \r\n", {alice, alice, alice}, "[ spaced ]\n" + again + "\n" + again + "\n"},
        {"\ns3cret\n", {alice, alice, alice},
         "no terminal to ask for alice@h's password; set KIV_PASSWORD\n[s3cret]\n" + again + "\n"},
        {std::string(1100, 'q') + "\nnext\n", {alice, alice, alice},
         "The pass phrase is too long.\n" + again + "\n" + again + "\n"},
        // Each question takes the next line in the order asked, a key's as well; asked again, a
        // key's question finds no second answer either.
        {"k3y\ns3cret\n", {key, alice, key}, "[k3y]\n[s3cret]\n" + keyAgain + "\n"},
        {"k3y\n", {key, alice}, "[k3y]\nno terminal to ask for alice@h's password; set KIV_PASSWORD\n"},
        {"one\ntwo\ns3cret\n", {key, otherKey, alice}, "[one]\n[two]\n[s3cret]\n"},
    };
    for (const auto& c : cases) {
        // Cut to 20 characters so that the 1,100-character input does not fill a failure message.
        SCOPED_TRACE(c.input.substr(0, 20));
        // A new child for each case, so that no question counts as already answered from the case
        // before.
        PromptTerminal terminal(PromptTerminal::Kind::PIPES);
        askPassphrasesWithoutATerminal(terminal, c.prompts);
        terminal.type(c.input);
        terminal.closeInput();
        ASSERT_EQ(terminal.wait(), 0);
        EXPECT_EQ(terminal.output(), "");
        // The second line of an input such as "s3cret\nguess2\n" must not show up here, as it
        // would if a repeated question read on.
        EXPECT_EQ(terminal.reports(), c.reports);
    }
}

// A stop recorded while a prompt waits for its line ends the wait, on a terminal and on a pipe
// that stays open: the signal may have been taken by another thread, so nothing interrupts the read.
TEST(KivpDefaultHandlerTest, AStopEndsAPromptThatWaitsForItsLine) {
    for (const PromptTerminal::Kind kind : {PromptTerminal::Kind::PSEUDO_TERMINAL, PromptTerminal::Kind::PIPES}) {
        SCOPED_TRACE(kind == PromptTerminal::Kind::PIPES ? "pipes" : "terminal");
        PromptTerminal terminal(kind);
        ASSERT_TRUE(terminal.start([](PromptTerminal& t) {
            // Recorded directly with the signal manager instead of raised, so no system call is
            // interrupted: the prompt has to notice the record by itself. It is on record before
            // the question is asked.
            _kiv_std_signal_manager_record_signal(SIGINT);
            ia::KivpPassphraseInputEvent event;
            event.setUsername("alice");
            event.setHostname("h");
            ih::KivpPassphraseInputEventDefaultHandler handler;
            try {
                std::unique_ptr<LuzoInteractiveEventResponse> answer(handler.createPerform(event));
                t.report("[" + dynamic_cast<ia::KivpPassphraseInputEventResponse&>(*answer).getValue() + "]");
            } catch (const LuzoInteractionException& e) {
                t.report(e.getMessage());
            }
            return 0;
        }));
        // Nothing is typed and the input is not closed: only the stop can end the read.
        ASSERT_EQ(terminal.wait(), 0) << terminal.output();
        // Either outcome would report something; this asks for a report and leaves the wording
        // open.
        EXPECT_NE(terminal.reports(), "");
    }
}

// Standard input that carries the run's data (--files-from=-) is never read for a pass phrase.
TEST(KivpDefaultHandlerTest, APassphraseIsNotReadFromStandardInputThatCarriesData) {
    PromptTerminal terminal(PromptTerminal::Kind::PIPES);
    ASSERT_TRUE(terminal.start([](PromptTerminal& t) {
        // Set inside the child, so the static setting does not reach the test process or the
        // children of other tests.
        ih::KivpPassphraseInputEventDefaultHandler::setStandardInputCarriesData(true);
        ia::KivpPassphraseInputEvent event;
        event.setUsername("alice");
        event.setHostname("h");
        ih::KivpPassphraseInputEventDefaultHandler handler;
        try {
            std::unique_ptr<LuzoInteractiveEventResponse> answer(handler.createPerform(event));
            t.report("answered");
        } catch (const LuzoInteractionException& e) {
            t.report(e.getMessage());
        }
        // The data is all there for its reader.
        char line[64] = {};
        // Reads through stdin after the refusal, which would find nothing if the handler had taken
        // the line, even just into a buffer of its own.
        t.report(std::fgets(line, sizeof line, stdin) != nullptr ? line : "(nothing)");
        return 0;
    }));
    terminal.type("a.txt\n");
    terminal.closeInput();
    ASSERT_EQ(terminal.wait(), 0);
    EXPECT_EQ(terminal.output(), "");
    // Two line ends after a.txt: fgets keeps the one that was typed, and report adds another.
    EXPECT_EQ(terminal.reports(), "no terminal to ask for alice@h's password; set KIV_PASSWORD\na.txt\n\n");
}

// Compared character by character with the output, spacing included: a space follows "SHA256:"
// here and none does in the changed-key text. Neither text ends in a line feed, so repeated
// questions follow each other directly.
const char* const UNKNOWN_HOST_QUESTION =
    "A secure connection for host srv.example can't be established.\n"
    "RSA key fingerprint is SHA256: AbCd+/ef.\n"
    "Are you sure you want to continue connecting [yes/no] ?";
const char* const CHANGED_KEY_QUESTION =
    "!![WARNING] A server key might be changed or unexpected key might be requested.!!\n"
    "A new RSA key fingerprint is SHA256:AbCd+/ef\n"
    "If your are not sure about that change please contact your system administrator.\n"
    "Or continue if you are sure.\n"
    "Are you sure you want to continue connecting [yes/no] ?";

// Puts one key question with fixed host and fingerprint; the two flags choose its text. With
// neither set the handler throws, and the exception goes through to the caller.
std::string confirmKey(bool unknownHost, bool changedKey) {
    ia::KivpKnownHostsKeyConfirmationEvent event;
    event.setHostname("srv.example");
    event.setFingerPrintAlgorithm("SHA256");
    event.setFingerPrint("AbCd+/ef");
    event.setNewUnknownHostKey(unknownHost);
    event.setHitAlternativeKnownHostKey(changedKey);
    ih::KivpKnownHostsKeyConfirmationEventDefaultHandler handler;
    std::unique_ptr<LuzoInteractiveEventResponse> answer(handler.createPerform(event));
    // A rejection comes back as a response with the value false, so the reference cast holds for
    // both outcomes.
    return dynamic_cast<ia::KivpKnownHostsKeyConfirmationEventResponse&>(*answer).getValue() ? "accept" : "reject";
}

TEST(KivpDefaultHandlerTest, KnownHostsAnswersByTheirFirstCharacter) {
    // "yikes" is accepted and " yes" rejected, since nothing but the first character counts. The
    // 150 characters of y are accepted too: a long line is not refused here, as it is for a user
    // name, and its rest must not answer the next question.
    const std::vector<std::pair<std::string, std::string>> answers = {
        {"y", "accept"},  {"Yes", "accept"}, {"yikes", "accept"}, {std::string(150, 'y'), "accept"},
        {"", "reject"},   {"no", "reject"},  {" yes", "reject"},  {"\r", "reject"},
    };
    PromptTerminal terminal;
    ASSERT_TRUE(terminal.start([&](PromptTerminal& t) {
        return askInChild(t, static_cast<int>(answers.size()), [] { return confirmKey(true, false); });
    }));
    std::string typed;
    std::string expected;
    for (const auto& [answer, outcome] : answers) {
        typed += answer + "\n";
        expected += outcome + "\n";
    }
    // As the lines are typed ahead, a remainder of the 150-character answer would shift the
    // outcomes after it.
    terminal.type(typed);
    ASSERT_EQ(terminal.wait(), 0);
    EXPECT_EQ(terminal.reports(), expected);
    // The question is expected once per answer: an unclear reply such as " yes" rejects the key
    // and does not bring the prompt back.
    std::string shown;
    for (size_t i = 0; i < answers.size(); ++i) {
        shown += UNKNOWN_HOST_QUESTION;
    }
    EXPECT_EQ(terminal.output(), shown);
}

TEST(KivpDefaultHandlerTest, KnownHostsQuestionTexts) {
    PromptTerminal terminal;
    ASSERT_TRUE(terminal.start([](PromptTerminal& t) {
        t.report(confirmKey(false, true));
        // Both flags: the changed-key warning wins.
        t.report(confirmKey(true, true));
        try {
            // Neither an unknown nor a changed key leaves nothing to ask, and the handler refuses
            // with an exception.
            confirmKey(false, false);
            t.report("asked");
        } catch (const LuzoInteractionException& e) {
            // This refusal comes from the default handler itself, so it carries that class's own
            // CLAZZ and not the interface's, as a class mismatch would.
            t.report(e.getClazzName());
        }
        return 0;
    }));
    // Two lines for three calls: the third must throw without reading, or the child would wait for
    // a line.
    terminal.type("yes\nno\n");
    ASSERT_EQ(terminal.wait(), 0);
    EXPECT_EQ(terminal.output(), std::string(CHANGED_KEY_QUESTION) + CHANGED_KEY_QUESTION);
    EXPECT_EQ(terminal.reports(), "accept\nreject\n_kiv::proto::interaction::handler::"
                                  "KivpKnownHostsKeyConfirmationEventDeafultHandler\n");
}

// Nobody can answer the key question without a terminal: no question is shown and nothing is
// read; the refusal names the host, the key and the known-hosts file.
TEST(KivpDefaultHandlerTest, AKeyQuestionWithoutATerminalIsRefusedInOneLine) {
    PromptTerminal terminal(PromptTerminal::Kind::PIPES);
    ASSERT_TRUE(terminal.start([](PromptTerminal& t) {
        // The nesting sets the order of the expected messages: unknown key with and without a
        // path, then changed key with and without. An empty path drops the whole part in
        // parentheses.
        for (const bool changed : {false, true}) {
            for (const char* path : {"/home/u/.kiv/known_hosts", ""}) {
                ia::KivpKnownHostsKeyConfirmationEvent event;
                event.setHostname("srv.example");
                event.setFingerPrintAlgorithm("SHA256");
                event.setFingerPrint("AbCd+/ef");
                // Exactly one of the two flags is set in each round, so the word "unknown" or
                // "changed" in the message follows from it.
                event.setNewUnknownHostKey(!changed);
                event.setHitAlternativeKnownHostKey(changed);
                event.setKnownHostsPath(path);
                ih::KivpKnownHostsKeyConfirmationEventDefaultHandler handler;
                try {
                    std::unique_ptr<LuzoInteractiveEventResponse> answer(handler.createPerform(event));
                    t.report("answered");
                } catch (const LuzoInteractionException& e) {
                    t.report(e.getMessage());
                }
            }
        }
        return 0;
    }));
    // Typed but never read.
    terminal.type("yes\nyes\nyes\nyes\n");
    // The input stays open, so the child ending by itself is part of the test.
    ASSERT_EQ(terminal.wait(), 0);
    EXPECT_EQ(terminal.output(), "");
    EXPECT_EQ(terminal.reports(),
              "no terminal to confirm the unknown key SHA256:AbCd+/ef of host srv.example (known hosts file "
              "/home/u/.kiv/known_hosts)\n"
              "no terminal to confirm the unknown key SHA256:AbCd+/ef of host srv.example\n"
              "no terminal to confirm the changed key SHA256:AbCd+/ef of host srv.example (known hosts file "
              "/home/u/.kiv/known_hosts)\n"
              "no terminal to confirm the changed key SHA256:AbCd+/ef of host srv.example\n");
}

// The handler comes from the caller because it keeps its answer between questions; a handler made
// here would ask afresh each time.
std::string askProxy(ih::KivpWebSocketProxyAuthenticationEventDefaultHandler& handler, const std::string& name,
                     const std::string& realm) {
    ia::KivpWebSocketProxyAuthenticationEvent event;
    event.setName(name);
    event.setRealm(realm);
    // This answer is deleted on return, so a later question to the same handler must get an object
    // of its own even when the values are remembered.
    std::unique_ptr<LuzoInteractiveEventResponse> answer(handler.createPerform(event));
    auto& typed = dynamic_cast<ia::KivpWebSocketProxyAuthenticationEventResponse&>(*answer);
    return typed.getUsername() + "/" + typed.getPassphrase();
}

TEST(KivpDefaultHandlerTest, ProxyPromptsByNameAndRealm) {
    struct Case {
        const char* name;
        const char* realm;
        const char* shown;
    };
    // The name goes into parentheses and the realm after "of"; an empty one takes its surrounding
    // words along, down to "Login as for an HTTP proxy:".
    static const Case cases[] = {
        {"proxy1", "corp", "Login as for an HTTP proxy (proxy1) of corp:"},
        {"proxy1", "", "Login as for an HTTP proxy (proxy1):"},
        {"", "corp", "Login as for an HTTP proxy of corp:"},
        {"", "", "Login as for an HTTP proxy:"},
    };
    PromptTerminal terminal;
    ASSERT_TRUE(terminal.start([](PromptTerminal& t) {
        // One handler per case: a shared one would answer the second case from the first without
        // showing its prompt.
        for (const Case& c : cases) {
            std::unique_ptr<ih::KivpWebSocketProxyAuthenticationEventDefaultHandler> handler(
                ih::KivpWebSocketProxyAuthenticationEventDefaultHandler::createInstance());
            t.report(askProxy(*handler, c.name, c.realm));
        }
        return 0;
    }));
    std::string shown;
    for (const Case& c : cases) {
        shown += std::string(c.shown);
        // Waiting for the whole text so far makes sure that the name goes to the name prompt, and
        // further down that the password is not typed before its prompt is shown.
        terminal.readUntil(shown);
        terminal.type("u\n");
        shown += "Password for the proxy:";
        terminal.readUntil(shown);
        // The carriage return is cut from the password, which is reported as "pw".
        terminal.type("pw\r\n");
        // The hidden read ends its line on the screen with a line feed; the name read before it
        // adds none.
        shown += "\n";
    }
    ASSERT_EQ(terminal.wait(), 0);
    EXPECT_EQ(terminal.output(), shown);
    EXPECT_EQ(terminal.reports(), "u/pw\nu/pw\nu/pw\nu/pw\n");
}

// The proxy's name is no pass phrase: without a terminal it is not asked, and standard input's
// line is left for the login.
TEST(KivpDefaultHandlerTest, ProxyCredentialsAreNotAskedWithoutATerminal) {
    PromptTerminal terminal(PromptTerminal::Kind::PIPES);
    ASSERT_TRUE(terminal.start([](PromptTerminal& t) {
        std::unique_ptr<ih::KivpWebSocketProxyAuthenticationEventDefaultHandler> handler(
            ih::KivpWebSocketProxyAuthenticationEventDefaultHandler::createInstance());
        try {
            t.report(askProxy(*handler, "p", "r"));
        } catch (const LuzoInteractionException& e) {
            t.report(e.getMessage());
        }
        return 0;
    }));
    // A readable line is waiting, so the refusal is due to the missing terminal and not to an
    // empty input.
    terminal.type("s3cret\n");
    terminal.closeInput();
    ASSERT_EQ(terminal.wait(), 0);
    EXPECT_EQ(terminal.output(), "");
    // One message covers both the name and the password, and it does not mention the name "p" or
    // the realm "r" of the event.
    EXPECT_EQ(terminal.reports(), "no terminal to ask for the HTTP proxy's user name and password\n");
}

TEST(KivpDefaultHandlerTest, ProxyHandlerAsksOnceAndRefusesLongAnswers) {
    PromptTerminal terminal;
    ASSERT_TRUE(terminal.start([](PromptTerminal& t) {
        std::unique_ptr<ih::KivpWebSocketProxyAuthenticationEventDefaultHandler> handler(
            ih::KivpWebSocketProxyAuthenticationEventDefaultHandler::createInstance());
        // A refused answer is not kept: the next question asks again.
        return askInChild(t, 4, [&] { return askProxy(*handler, "p", "r"); });
    }));
    // Question 1 takes the 100-character name, one over the limit, and is refused before a
    // password is asked. Question 2 takes "ann" and the 1,024-character password, again one too
    // many. Question 3 takes "ann" and "hunter2". Question 4 finds no line left and has to be
    // answered from what the handler kept.
    terminal.type(std::string(100, 'u') + "\nann\n" + std::string(1024, 'w') + "\nann\nhunter2\n");
    ASSERT_EQ(terminal.wait(), 0);
    const std::string user = "Login as for an HTTP proxy (p) of r:";
    // The line feed belongs to the hidden read, not to the prompt.
    const std::string password = "Password for the proxy:\n";
    // Three name prompts and two password prompts for four questions: the first stopped at the
    // name, and the fourth showed nothing.
    EXPECT_EQ(terminal.output(), user + user + password + user + password);
    EXPECT_EQ(terminal.reports(), "refused\nrefused\nann/hunter2\nann/hunter2\n");
}

}  // namespace
