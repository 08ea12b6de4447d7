// A user's first contact with a server as kivpwd meets it against the test serving process on
// 127.0.0.1: the server's bare key judged against the known-hosts file, the question asked on a
// pseudo-terminal, and the password typed at its prompt.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "testing/temp_dir.h"
#include "tests/kiv_change_attribute_program_test_support.h"
#include "tests/kiv_terminal_run.h"
#include "tests/kiv_test_server_process.h"

namespace {

using kiv_testing::HomelessUser;
using kiv_testing::TempDir;
using kiv_testing::TerminalRun;

constexpr int KEY_EXCHANGE_REQUIRED = 79;  // reason 0x900A
constexpr const char* QUESTION_END = "Are you sure you want to continue connecting [yes/no] ?";
constexpr const char* CHANGED_WARNING =
    "!![WARNING] A server key might be changed or unexpected key might be requested.!!";
constexpr const char* CLIENT_REFUSED =
    "The server certificate is invalid and stop the transfer subject to security constraints.";
constexpr const char* SIGNATURE_FAILED = "Validation of the server certificate was failed.";

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Whether a text the program wrote to its files in dir holds part.
bool inProgramFiles(const std::string& dir, const std::string& part) {
    for (const char* name : {"/.kiv.out", "/.kiv.diag", "/.kiv.statistics.application"}) {
        if (exists(dir + name) && TempDir::read(dir + name).find(part) != std::string::npos) return true;
    }
    return false;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The serving side's user alice (password s3cret) and the client's home, which the programs take
// from HOME because they run as a user the password database lacks.
class ServedClient : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        area = tmp.file("area");
        std::filesystem::create_directories(area + "/home");
        users = tmp.write("users", kiv_testing::testServerUserLine(area + "/home"));
        client = tmp.file("client");
        std::filesystem::create_directories(client);
        config = client + "/kivpwd.conf";
        knownHosts = client + "/.kiv/known_hosts";
    }
    std::vector<std::string> arguments(uint16_t port) const {
        return {"--config-file=" + config, "alice@127.0.0.1:" + std::to_string(port)};
    }
    // Starts the program against a server that is up; the client's files become the user's first.
    std::unique_ptr<TerminalRun> start(uint16_t port, bool terminal,
                                       const std::vector<std::pair<std::string, std::string>>& environment) {
        TerminalRun::Setting setting;
        setting.terminal = terminal;
        setting.user = HomelessUser::get();
        if (setting.user != nullptr) setting.user->own(client, tmp.path());
        return std::make_unique<TerminalRun>(KIVPWD_PROGRAM, "kivpwd", client, arguments(port), environment, setting);
    }
    std::string workingDirectory() const { return std::filesystem::canonical(area + "/home").string(); }

    std::string area, users, client, config, knownHosts;
};

// What the known-hosts file holds before a contact.
enum class Before { NOTHING, KNOWN, CHANGED, HASHED, WITH_PORT, MALFORMED, UNREADABLE, UNWRITABLE_DIRECTORY };
// Which key the server shows: its own, one it cannot sign for, or none at all.
enum class Shows { OWN_KEY, IMPOSTOR, NOTHING };
// The question the user is asked, if any.
enum class Question { NONE, UNKNOWN_HOST, CHANGED_KEY };
// The file afterwards: as it was (absent when it was), or the earlier lines of other hosts followed by
// the server's entry.
enum class After { UNTOUCHED, SAVED };

struct HostCase {
    const char* label;
    // The client's configuration.
    const char* settings;
    Before before;
    Shows shows;
    // The question and the answer typed at it; null for none.
    Question question;
    const char* answer;
    int status;
    // Texts the screen shows after the answer (or without a question), in this order.
    std::vector<std::string> shown;
    After after;
};

class HostKeyProgram : public ServedClient {
protected:
    void SetUp() override {
        if (HomelessUser::get() == nullptr) {
            GTEST_SKIP() << "needs root: the client runs as a user without a home in the password database";
        }
        ServedClient::SetUp();
    }
    // The file before the case, and what of it a save keeps (the lines of other hosts).
    std::pair<std::string, std::string> knownHostsBefore(Before before, const std::string& port) const {
        const std::string comment = "# the lab's servers\n";
        const std::string other = "box.example kiv-rsa " + otherKey.knownHostsKey + "\n";
        switch (before) {
            case Before::NOTHING:
            case Before::UNWRITABLE_DIRECTORY:
                return {"", ""};
            case Before::KNOWN:
                return {comment + key.knownHostsLine() + other, ""};
            case Before::CHANGED:
                return {comment + otherKey.knownHostsLine("127.0.0.1") + other, comment + other};
            case Before::HASHED: {
                // An OpenSSH hashed name ("|1|salt|digest") is no name the file matches.
                const std::string line = "|1|c2FsdHNhbHRzYWx0c2FsdHNhbHQ=|ZGlnZXN0ZGlnZXN0ZGlnZXN0ZGk= kiv-rsa " +
                                         key.knownHostsKey + "\n";
                return {line, line};
            }
            case Before::WITH_PORT: {
                const std::string line = key.knownHostsLine("[127.0.0.1]:" + port);
                return {line, line};
            }
            case Before::MALFORMED:
                return {comment + "127.0.0.1 kiv-rsa\n", ""};
            case Before::UNREADABLE:
                return {key.knownHostsLine(), ""};
        }
        return {"", ""};
    }

    kiv_testing::TestServerBareKey key = kiv_testing::makeTestServerBareKey(tmp);
    kiv_testing::TestServerBareKey impostor = kiv_testing::makeTestServerBareKey(tmp, "impostor-", true);
    kiv_testing::TestServerBareKey otherKey = kiv_testing::makeTestServerBareKey(tmp, "other-");
};

// The whole question as the terminal shows it, for the key the server shows.
std::string questionText(Question question, const kiv_testing::TestServerBareKey& shown) {
    if (question == Question::UNKNOWN_HOST) {
        return "A secure connection for host 127.0.0.1 can't be established.\r\nRSA key fingerprint is SHA256: " +
               shown.fingerprint + ".\r\n" + QUESTION_END;
    }
    return std::string(CHANGED_WARNING) + "\r\nA new RSA key fingerprint is SHA256:" + shown.fingerprint +
           "\r\nIf your are not sure about that change please contact your system administrator.\r\nOr continue if "
           "you are sure.\r\n" + QUESTION_END;
}

TEST_F(HostKeyProgram, EachKnownHostsStateAndSettingAsTheUserMeetsIt) {
    const std::string notFound = "The host key given from the server was not found in your known_hosts file (";
    const std::string ioFailure = "An I/O error occurred in processing a known_hosts file. ";
    const std::string rejected = "). So the key will be rejected.";
    const char* ask = "StrictHostKeyChecking ask\n";
    const char* yes = "StrictHostKeyChecking yes\n";
    const char* no = "StrictHostKeyChecking no\n";
    // A refused server is never fallen back from when the session would send a password to it.
    const char* askOptional =
        "StrictHostKeyChecking ask\nRequireServerCertificateSecurity no\nRejectFallbackServerCertificateSecurity no\n";
    const Question unknown = Question::UNKNOWN_HOST;
    const Question changed = Question::CHANGED_KEY;
    const Question none = Question::NONE;
    const std::string declined = "kivpwd: Key exchange required: host key verification failed: the ";
    const std::string declinedUnknown = declined + "unknown key SHA256:" + key.fingerprint + " of host 127.0.0.1 was not accepted";
    const std::string declinedChanged = declined + "changed key SHA256:" + key.fingerprint + " of host 127.0.0.1 was not accepted";
    const std::vector<HostCase> cases = {
        {"first contact, yes", ask, Before::NOTHING, Shows::OWN_KEY, unknown, "yes\n", 0, {}, After::SAVED},
        {"first contact, no", ask, Before::NOTHING, Shows::OWN_KEY, unknown, "no\n", KEY_EXCHANGE_REQUIRED,
         {declinedUnknown}, After::UNTOUCHED},
        {"first contact asks by default", "", Before::NOTHING, Shows::OWN_KEY, unknown, "y\n", 0, {}, After::SAVED},
        {"known key asks nothing", ask, Before::KNOWN, Shows::OWN_KEY, none, nullptr, 0, {}, After::UNTOUCHED},
        {"known key under yes", yes, Before::KNOWN, Shows::OWN_KEY, none, nullptr, 0, {}, After::UNTOUCHED},
        {"changed key, no", ask, Before::CHANGED, Shows::OWN_KEY, changed, "no\n", KEY_EXCHANGE_REQUIRED,
         {declinedChanged}, After::UNTOUCHED},
        {"changed key, no, security optional", askOptional, Before::CHANGED, Shows::OWN_KEY, changed, "no\n",
         KEY_EXCHANGE_REQUIRED, {declinedChanged}, After::UNTOUCHED},
        {"changed key, yes", ask, Before::CHANGED, Shows::OWN_KEY, changed, "yes\n", 0, {}, After::SAVED},
        {"changed key under yes", yes, Before::CHANGED, Shows::OWN_KEY, none, nullptr, KEY_EXCHANGE_REQUIRED,
         {notFound + knownHosts + rejected}, After::UNTOUCHED},
        {"changed key under no", no, Before::CHANGED, Shows::OWN_KEY, none, nullptr, KEY_EXCHANGE_REQUIRED,
         {CHANGED_WARNING, notFound + knownHosts + rejected}, After::UNTOUCHED},
        {"unknown host under yes", yes, Before::NOTHING, Shows::OWN_KEY, none, nullptr, KEY_EXCHANGE_REQUIRED,
         {notFound + knownHosts + rejected}, After::UNTOUCHED},
        {"unknown host under no", no, Before::NOTHING, Shows::OWN_KEY, none, nullptr, 0, {}, After::SAVED},
        {"hashed entry is unknown", yes, Before::HASHED, Shows::OWN_KEY, none, nullptr, KEY_EXCHANGE_REQUIRED,
         {notFound}, After::UNTOUCHED},
        {"hashed entry, yes", ask, Before::HASHED, Shows::OWN_KEY, unknown, "yes\n", 0, {}, After::SAVED},
        {"entry with a port is unknown", yes, Before::WITH_PORT, Shows::OWN_KEY, none, nullptr,
         KEY_EXCHANGE_REQUIRED, {notFound}, After::UNTOUCHED},
        {"entry with a port, yes", ask, Before::WITH_PORT, Shows::OWN_KEY, unknown, "yes\n", 0, {}, After::SAVED},
        {"impostor answered yes", ask, Before::NOTHING, Shows::IMPOSTOR, unknown, "yes\n", KEY_EXCHANGE_REQUIRED,
         {SIGNATURE_FAILED}, After::UNTOUCHED},
        {"impostor under no", no, Before::NOTHING, Shows::IMPOSTOR, none, nullptr, KEY_EXCHANGE_REQUIRED,
         {SIGNATURE_FAILED}, After::UNTOUCHED},
        {"impostor, changed key answered yes", ask, Before::CHANGED, Shows::IMPOSTOR, changed, "yes\n",
         KEY_EXCHANGE_REQUIRED, {SIGNATURE_FAILED}, After::UNTOUCHED},
        {"malformed file", ask, Before::MALFORMED, Shows::OWN_KEY, none, nullptr, KEY_EXCHANGE_REQUIRED,
         {ioFailure + "Public key in base64 was not found in an entry of known_hosts."}, After::UNTOUCHED},
        {"malformed file under no", no, Before::MALFORMED, Shows::OWN_KEY, none, nullptr, KEY_EXCHANGE_REQUIRED,
         {ioFailure + "Public key in base64 was not found in an entry of known_hosts."}, After::UNTOUCHED},
        {"directory not writable, yes", ask, Before::UNWRITABLE_DIRECTORY, Shows::OWN_KEY, unknown, "yes\n",
         KEY_EXCHANGE_REQUIRED, {ioFailure + "Opening a file to write known_hosts was failed."}, After::UNTOUCHED},
        {"a server that offers no key", ask, Before::NOTHING, Shows::NOTHING, none, nullptr, KEY_EXCHANGE_REQUIRED,
         {"kivpwd: Key exchange required: the server offered no certificate or key, and "
          "RequireServerCertificateSecurity is yes"},
         After::UNTOUCHED},
        {"unreadable file", no, Before::UNREADABLE, Shows::OWN_KEY, none, nullptr, KEY_EXCHANGE_REQUIRED,
         {ioFailure + "Opening a file of known_hosts was failed."}, After::UNTOUCHED},
        // A file that is there but unread may hold the host under another key: nothing is asked.
        {"unreadable file, ask", ask, Before::UNREADABLE, Shows::OWN_KEY, none, nullptr, KEY_EXCHANGE_REQUIRED,
         {ioFailure + "Opening a file of known_hosts was failed. Permission denied"}, After::UNTOUCHED},
        {"unreadable file under yes", yes, Before::UNREADABLE, Shows::OWN_KEY, none, nullptr, KEY_EXCHANGE_REQUIRED,
         {ioFailure + "Opening a file of known_hosts was failed. Permission denied"}, After::UNTOUCHED},
    };
    for (const HostCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(client + "/.kiv");
        tmp.write("client/kivpwd.conf", c.settings);
        const kiv_testing::TestServerBareKey& shown = c.shows == Shows::IMPOSTOR ? impostor : key;
        kiv_testing::TestServerProcess server("pwd", area, users, 1,
                                              c.shows == Shows::NOTHING ? std::vector<std::string>{} : shown.arguments());
        const auto [before, kept] = knownHostsBefore(c.before, std::to_string(server.port()));
        if (!before.empty()) tmp.write("client/.kiv/known_hosts", before);
        if (c.before == Before::UNWRITABLE_DIRECTORY) {
            std::filesystem::create_directories(client + "/.kiv");
            ::chmod((client + "/.kiv").c_str(), 0555);
        }
        if (c.before == Before::UNREADABLE) ::chmod(knownHosts.c_str(), 0);
        std::unique_ptr<TerminalRun> run = start(server.port(), true, {{"KIV_PASSWORD", "s3cret"}});
        if (c.question != Question::NONE) {
            EXPECT_TRUE(run->waitFor(questionText(c.question, shown))) << run->screen();
            run->type(c.answer);
        }
        for (const std::string& text : c.shown) {
            EXPECT_TRUE(run->waitFor(text)) << text << "\n" << run->screen();
        }
        const int status = run->finish();
        EXPECT_EQ(status, c.status) << run->screen();
        if (c.status == KEY_EXCHANGE_REQUIRED && c.shows != Shows::NOTHING) {
            // The client itself refused the server, before any password went out.
            EXPECT_NE(TempDir::read(client + "/.kiv.diag").find(CLIENT_REFUSED), std::string::npos);
        }
        EXPECT_EQ(count(run->screen(), QUESTION_END), c.question == Question::NONE ? 0u : 1u) << run->screen();
        if (c.status == 0) {
            EXPECT_NE(run->screen().find(workingDirectory()), std::string::npos) << run->screen();
        }
        server.stop();
        ::chmod(knownHosts.c_str(), 0600);
        if (c.after == After::SAVED) {
            EXPECT_EQ(TempDir::read(knownHosts), kept + shown.knownHostsLine());
            if (c.before == Before::NOTHING) {
                // The directory made for the file is the user's alone, as ssh makes ~/.ssh.
                struct stat st {};
                EXPECT_EQ(::stat((client + "/.kiv").c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 07777, 0700u);
            }
        } else if (c.before == Before::NOTHING) {
            EXPECT_FALSE(exists(client + "/.kiv")) << TempDir::read(knownHosts);
        } else if (before.empty()) {
            EXPECT_FALSE(exists(knownHosts));
        } else {
            EXPECT_EQ(TempDir::read(knownHosts), before);
        }
        EXPECT_FALSE(exists(knownHosts + ".tmp"));
        if (c.status != 0) continue;
        // The next contact is silent, even where nothing could answer.
        kiv_testing::TestServerProcess again("pwd", area, users, 1, shown.arguments());
        const std::string saved = TempDir::read(knownHosts);
        std::unique_ptr<TerminalRun> second = start(again.port(), false, {{"KIV_PASSWORD", "s3cret"}});
        EXPECT_EQ(second->finish(), 0) << second->screen();
        EXPECT_EQ(TempDir::read(knownHosts), saved);
        EXPECT_EQ(second->screen().find(QUESTION_END), std::string::npos) << second->screen();
        EXPECT_NE(second->screen().find(workingDirectory()), std::string::npos) << second->screen();
    }
}

// A user's very first run: the server's key, then the password, both typed on the terminal.
TEST_F(HostKeyProgram, FirstContactAsksForTheKeyThenThePassword) {
    tmp.write("client/kivpwd.conf", "StrictHostKeyChecking ask\n");
    kiv_testing::TestServerProcess server("pwd", area, users, 1, key.arguments());
    std::unique_ptr<TerminalRun> run = start(server.port(), true, {});
    ASSERT_TRUE(run->waitFor(questionText(Question::UNKNOWN_HOST, key))) << run->screen();
    run->type("yes\n");
    ASSERT_TRUE(run->waitFor("alice@127.0.0.1's password:")) << run->screen();
    ASSERT_TRUE(run->waitForEcho(false)) << run->screen();
    run->type("s3cret\n");
    EXPECT_EQ(run->finish(), 0) << run->screen();
    EXPECT_NE(run->rest().find(workingDirectory()), std::string::npos) << run->screen();
    EXPECT_EQ(TempDir::read(knownHosts), key.knownHostsLine());
}

// Nothing can answer without a terminal: no question is shown, and the refusal says in one line
// which key of which host could not be confirmed and where the known-hosts file is.
TEST_F(HostKeyProgram, AQuestionWithoutATerminalIsRefusedInOneLine) {
    tmp.write("client/kivpwd.conf", "StrictHostKeyChecking ask\n");
    for (const Before before : {Before::NOTHING, Before::CHANGED}) {
        SCOPED_TRACE(before == Before::NOTHING ? "first contact" : "changed key");
        std::filesystem::remove_all(client + "/.kiv");
        kiv_testing::TestServerProcess server("pwd", area, users, 1, key.arguments());
        const std::string written = knownHostsBefore(before, std::to_string(server.port())).first;
        if (!written.empty()) tmp.write("client/.kiv/known_hosts", written);
        std::unique_ptr<TerminalRun> run = start(server.port(), false, {{"KIV_PASSWORD", "s3cret"}});
        EXPECT_EQ(run->finish(), KEY_EXCHANGE_REQUIRED) << run->screen();
        EXPECT_EQ(run->screen().find(QUESTION_END), std::string::npos) << run->screen();
        EXPECT_EQ(run->screen().find(CHANGED_WARNING), std::string::npos) << run->screen();
        const std::string line = std::string("kivpwd: Key exchange required: no terminal to confirm the ") +
                                 (before == Before::NOTHING ? "unknown" : "changed") +
                                 " key SHA256:" + key.fingerprint + " of host 127.0.0.1 (known hosts file " +
                                 knownHosts + ")\n";
        EXPECT_EQ(run->screen(), line);
        if (before == Before::NOTHING) {
            EXPECT_FALSE(exists(client + "/.kiv"));
        } else {
            EXPECT_EQ(TempDir::read(knownHosts), written);
        }
    }
}

// The serving process offers a bare key only where it has one: a certificate's key without its
// ".pub" half does not start serving the certificate instead.
TEST_F(ServedClient, TheBareKeyOptionWithoutThePublicHalfDoesNotServe) {
    std::vector<std::string> options = kiv_testing::makeTestServerKeys(tmp).arguments();
    options.push_back("--bare-server-key");
    EXPECT_THROW(kiv_testing::TestServerProcess("pwd", area, users, 1, options), std::runtime_error);
}

// The password typed at the prompt, against a server that shows its certificate.
class PasswordPrompt : public ServedClient {
protected:
    void SetUp() override {
        ServedClient::SetUp();
        keys = kiv_testing::makeTestServerKeys(tmp);
        tmp.write("client/kivpwd.conf", kiv_testing::servedClientConfiguration(keys));
    }
    kiv_testing::TestServerKeys keys;
};

constexpr const char* PROMPT = "alice@127.0.0.1's password:";
constexpr int AUTHENTICATION_FAILED = 72;  // reason 0x9008

TEST_F(PasswordPrompt, TheRightPasswordTypedWithoutEchoLogsIn) {
    kiv_testing::TestServerProcess server("pwd", area, users, 1, keys.arguments());
    std::unique_ptr<TerminalRun> run = start(server.port(), true, {});
    ASSERT_TRUE(run->waitFor(PROMPT)) << run->screen();
    ASSERT_TRUE(run->waitForEcho(false)) << run->screen();
    run->type("s3cret\n");
    // The terminal is given back as it was.
    EXPECT_TRUE(run->waitForEcho(true));
    EXPECT_EQ(run->finish(), 0) << run->screen();
    EXPECT_NE(run->screen().find(workingDirectory()), std::string::npos) << run->screen();
    EXPECT_EQ(run->screen().find("s3cret"), std::string::npos) << run->screen();
    EXPECT_FALSE(inProgramFiles(client, "s3cret"));
    EXPECT_EQ(count(run->screen(), PROMPT), 1u) << run->screen();
}

// Each wrong answer uses up one of the three prompts; the third ends the run.
TEST_F(PasswordPrompt, ThreeWrongPasswordsEndTheRunWithAuthenticationFailed) {
    kiv_testing::TestServerProcess server("pwd", area, users, 1, keys.arguments());
    std::unique_ptr<TerminalRun> run = start(server.port(), true, {});
    for (const char* wrong : {"guess1\n", "guess2\n", "guess3\n"}) {
        ASSERT_TRUE(run->waitFor(PROMPT)) << run->screen();
        ASSERT_TRUE(run->waitForEcho(false)) << run->screen();
        run->type(wrong);
    }
    EXPECT_EQ(run->finish(), AUTHENTICATION_FAILED) << run->screen();
    const std::string& screen = run->screen();
    EXPECT_EQ(count(screen, PROMPT), 3u) << screen;
    EXPECT_EQ(count(screen, "Permission denied, please try again."), 2u) << screen;
    EXPECT_NE(screen.find("kivpwd: Authentication failed"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("guess"), std::string::npos) << screen;
    EXPECT_FALSE(inProgramFiles(client, "guess"));
    EXPECT_NE(TempDir::read(client + "/.kiv.out").find("EXIT 72 REASON 9008"), std::string::npos);
}

// Without a terminal or KIV_PASSWORD nobody can type a password: the run fails at once, asks
// nothing, and says how to give the password, with the status of a failed login.
TEST_F(PasswordPrompt, NoTerminalAndNoPasswordFailsAtOnceSayingHowToGiveIt) {
    kiv_testing::TestServerProcess server("pwd", area, users, 1, keys.arguments());
    std::unique_ptr<TerminalRun> run = start(server.port(), false, {});
    EXPECT_EQ(run->finish(), AUTHENTICATION_FAILED) << run->screen();
    EXPECT_EQ(count(run->screen(), PROMPT), 0u) << run->screen();
    EXPECT_EQ(count(run->screen(), "Permission denied"), 0u) << run->screen();
    EXPECT_EQ(count(run->screen(), "no terminal to ask"), 1u) << run->screen();
    EXPECT_NE(run->screen().find("kivpwd: Authentication failed: no terminal to ask for alice@127.0.0.1's password; "
                                 "set KIV_PASSWORD"),
              std::string::npos)
        << run->screen();
    EXPECT_NE(TempDir::read(client + "/.kiv.out").find("EXIT 72 REASON 9008"), std::string::npos);
}

// A password given on standard input that is no terminal (printf 's3cret\n' | kivpwd H) is its
// first line, read once and without a prompt; a wrong one ends the run without a second read.
TEST_F(PasswordPrompt, APasswordOnStandardInputIsReadOnce) {
    const struct {
        const char* input;
        int status;
        const char* line;  // a line standard error holds; none for a login
    } cases[] = {
        {"s3cret\n", 0, nullptr},
        {"guess\ns3cret\n", AUTHENTICATION_FAILED,
         "kivpwd: Authentication failed: alice@127.0.0.1's password was read from standard input once; no terminal "
         "to ask again\n"},
        {"\n", AUTHENTICATION_FAILED,
         "kivpwd: Authentication failed: no terminal to ask for alice@127.0.0.1's password; set KIV_PASSWORD\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        kiv_testing::TestServerProcess server("pwd", area, users, 1, keys.arguments());
        const kiv_testing::chattr_program::Outcome outcome = kiv_testing::chattr_program::finishProgram(
            kiv_testing::chattr_program::startProgram(KIVPWD_PROGRAM, "kivpwd", client, arguments(server.port()),
                                                      {{"SSH_AUTH_SOCK", ""}}, c.input),
            client);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        EXPECT_EQ(count(outcome.out + outcome.err, PROMPT), 0u) << outcome.out << outcome.err;
        if (c.line == nullptr) {
            EXPECT_NE(outcome.out.find(workingDirectory()), std::string::npos) << outcome.out << outcome.err;
        } else {
            EXPECT_NE(outcome.err.find(c.line), std::string::npos) << outcome.err;
            EXPECT_EQ(outcome.out, "");
        }
        EXPECT_EQ((outcome.out + outcome.err).find("s3cret"), std::string::npos);
        EXPECT_FALSE(inProgramFiles(client, "s3cret"));
        EXPECT_FALSE(inProgramFiles(client, "guess"));
        server.stop();
    }
}

}  // namespace
