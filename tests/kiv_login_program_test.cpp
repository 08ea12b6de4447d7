// Logins as a user meets them: kivpwd against the test serving process on 127.0.0.1 with a key
// file of each form Debian's tools write, through OpenSSH's agent, with a password typed at a
// prompt, and the server's key checked against the known-hosts file.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/kiv_ssh_agent.h"
#include "testing/temp_dir.h"
#include "tests/kiv_change_attribute_program_test_support.h"
#include "tests/kiv_login_key_forms.h"
#include "tests/kiv_terminal_run.h"
#include "tests/kiv_test_server_process.h"

namespace {

using kiv_testing::chattr_program::Outcome;
using kiv_testing::TerminalRun;
using kiv_testing::login::KeyForm;
using kiv_testing::login::keyForms;
using kiv_testing::login::MadeKey;
using kiv_testing::login::makeKey;

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// The serving side's user alice with password s3cret and a home in the document area, whose
// ".kiv/authorized_keys" lists the public keys a case allows; the client's home is the test's
// directory, with its own ".ssh" and ".kiv".
class LoginProgram : public kiv_testing::TempDirTest {
protected:
    void SetUp() override {
        area = tmp.file("area");
        home = area + "/home";
        std::filesystem::create_directories(home + "/.kiv");
        users = tmp.write("users", kiv_testing::testServerUserLine(home));
        keys = kiv_testing::makeTestServerKeys(tmp);
        client = tmp.file("client");
        std::filesystem::create_directories(client + "/.ssh");
        ::chmod((client + "/.ssh").c_str(), 0700);
        config = client + "/kivpwd.conf";
        writeConfiguration("");
    }
    void writeConfiguration(const std::string& extra) {
        writeFile(config, kiv_testing::servedClientConfiguration(keys) + extra);
    }
    void authorize(const std::string& publicKeyLines) {
        const std::string path = home + "/.kiv/authorized_keys";
        writeFile(path, publicKeyLines);
        ::chmod(path.c_str(), 0600);
    }
    std::vector<std::string> arguments(uint16_t port, const std::vector<std::string>& options) const {
        std::vector<std::string> out = {"--config-file=" + config};
        out.insert(out.end(), options.begin(), options.end());
        out.push_back("alice@127.0.0.1:" + std::to_string(port));
        return out;
    }
    // One login without a terminal; environment as given, no agent unless it names one.
    Outcome run(const std::vector<std::string>& options,
                std::vector<std::pair<std::string, std::string>> environment = {}, const std::string& input = "") {
        kiv_testing::TestServerProcess server("pwd", area, users, 1, keys.arguments());
        bool agent = false;
        for (const auto& variable : environment) agent = agent || variable.first == "SSH_AUTH_SOCK";
        if (!agent) environment.emplace_back("SSH_AUTH_SOCK", "");
        Outcome outcome = kiv_testing::chattr_program::finishProgram(
            kiv_testing::chattr_program::startProgram(KIVPWD_PROGRAM, "kivpwd", client, arguments(server.port(), options),
                                                      environment, input),
            client);
        server.stop();
        return outcome;
    }
    std::string workingDirectory() const { return std::filesystem::canonical(home).string() + "\n"; }

    std::string area, home, users, client, config;
    kiv_testing::TestServerKeys keys;
};

// Every form, without a pass phrase and with one given the non-interactive way (KIV_PASSWORD), logs
// in with the key alone: the password of the account is another, and no terminal answers.
TEST_F(LoginProgram, EveryKeyFileFormLogsIn) {
    for (const KeyForm& form : keyForms()) {
        for (const std::string passphrase : {"", "key pass 7"}) {
            const MadeKey key = makeKey(form, client, passphrase);
            authorize(key.publicLine);
            writeConfiguration("IdentityFile " + key.privatePath + "\n");
            std::vector<std::pair<std::string, std::string>> environment;
            if (!passphrase.empty()) environment.emplace_back("KIV_PASSWORD", passphrase);
            const Outcome outcome = run({}, environment);
            if (!passphrase.empty() && !form.readEncrypted) {
                EXPECT_EQ(outcome.status, 72) << form.label << "\n" << outcome.err;
                EXPECT_NE(outcome.err.find("kivpwd: Authentication failed"), std::string::npos) << outcome.err;
                continue;
            }
            EXPECT_EQ(outcome.status, 0) << form.label << " '" << passphrase << "'\n" << outcome.err
                                         << kiv_testing::TempDir::read(client + "/.kiv.diag");
            EXPECT_NE(outcome.out.find(workingDirectory()), std::string::npos) << form.label << " '" << passphrase << "'";
            EXPECT_EQ(outcome.err.find(passphrase.empty() ? "\x01" : passphrase), std::string::npos) << outcome.err;
        }
    }
}

}  // namespace

namespace {

std::string localUser() {
    const struct passwd* entry = ::getpwuid(::geteuid());
    return entry != nullptr ? entry->pw_name : "";
}

// Which key is taken and which is refused: the selector, the key search directory, a pass phrase
// that does not open the key, a key the server does not list, and a key file others can read.
TEST_F(LoginProgram, KeysAreChosenAndRefusedAsConfigured) {
    const KeyForm& form = keyForms().front();
    const std::string keys = client + "/keys";
    std::filesystem::create_directories(keys);
    const MadeKey known = makeKey(form, keys, "");
    const MadeKey locked = makeKey(form, keys, "right words");
    const std::string other = client + "/other";
    std::filesystem::create_directories(other);
    const MadeKey unknown = makeKey(form, other, "");
    const std::string searched = client + "/search";
    std::filesystem::create_directories(searched);
    std::filesystem::copy_file(known.privatePath, searched + "/" + localUser() + ".key");
    ::chmod((searched + "/" + localUser() + ".key").c_str(), 0600);
    const std::string loose = client + "/loose";
    std::filesystem::copy_file(known.privatePath, loose);
    ::chmod(loose.c_str(), 0644);
    // Files that give no private key, each said with its reason: an encrypted PKCS #8 block and a
    // public key named as the identity (kept to its owner, so no permission line stands for it).
    const MadeKey encrypted = makeKey(keyForms()[2], keys, "pkcs8 words");
    const std::string publicHalf = known.privatePath + ".pub";
    ::chmod(publicHalf.c_str(), 0600);
    authorize(known.publicLine + locked.publicLine + encrypted.publicLine);

    struct Case {
        const char* label;
        std::string configuration;
        std::vector<std::string> options;
        std::string passphrase;
        int status;
        std::string shown;   // on standard output or error
        std::string absent;  // nowhere in what the program wrote
    };
    const std::string both = "IdentityFile " + unknown.privatePath + "\nIdentityFile " + known.privatePath + "\n";
    const std::vector<Case> cases = {
        {"the second of two files", both, {}, "", 0, "Authenticating with a key of " + known.privatePath, ""},
        {"the selected file", both, {"--ident-select=" + known.privatePath}, "", 0,
         "Authenticating with a key of " + known.privatePath, unknown.privatePath},
        {"only an unknown key selected", both, {"--ident-select=" + unknown.privatePath}, "", 72,
         "kivpwd: Authentication failed", known.privatePath},
        {"the search directory", "IdentitySearchDir " + searched + "\n", {}, "", 0,
         "Authenticating with a key of " + searched + "/" + localUser() + ".key", ""},
        {"a wrong pass phrase", "IdentityFile " + locked.privatePath + "\n", {}, "wrong words", 72,
         "kivpwd: Authentication failed", "wrong words"},
        {"the right pass phrase", "IdentityFile " + locked.privatePath + "\n", {}, "right words", 0, "",
         "right words"},
        {"a key the server does not list", "IdentityFile " + unknown.privatePath + "\n", {}, "", 72,
         "kivpwd: Authentication failed", ""},
        {"a key file others can read", "IdentityFile " + loose + "\n", {}, "", 72,
         "Permissions 0644 for '" + loose + "'.", ""},
        {"an encrypted PKCS #8 key", "IdentityFile " + encrypted.privatePath + "\n", {}, "", 72,
         "kivpwd: Loading the key was skipped (" + encrypted.privatePath +
             ", an encrypted PKCS #8 key (ENCRYPTED PRIVATE KEY) is not read).",
         ""},
        {"a public key named as the identity", "IdentityFile " + publicHalf + "\n", {}, "", 72,
         "kivpwd: Loading the key was skipped (" + publicHalf + ", the file holds a public key, not a private key).",
         ""},
    };
    for (const Case& c : cases) {
        writeConfiguration("ApplicationLogLevel DEBUG\n" + c.configuration);
        std::vector<std::pair<std::string, std::string>> environment;
        if (!c.passphrase.empty()) environment.emplace_back("KIV_PASSWORD", c.passphrase);
        ::unlink((client + "/.kiv.diag").c_str());
        const Outcome outcome = run(c.options, environment);
        const std::string diagnostics = kiv_testing::TempDir::read(client + "/.kiv.diag");
        const std::string all = outcome.out + outcome.err;
        EXPECT_EQ(outcome.status, c.status) << c.label << "\n" << all;
        EXPECT_NE(all.find(c.shown), std::string::npos) << c.label << "\n" << all;
        if (!c.absent.empty()) {
            EXPECT_EQ(all.find(c.absent), std::string::npos) << c.label << "\n" << all;
        }
        if (!c.passphrase.empty()) {
            EXPECT_EQ(diagnostics.find(c.passphrase), std::string::npos) << c.label;
        }
    }
}

// A login that takes on a system user logs in with a key only from files that user (or root) owns,
// up to its home, as sshd reads a user's authorized keys; another user's files speak not for it.
TEST_F(LoginProgram, AKeyOfALoginWithASystemUserIsTakenFromThatUsersFiles) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the files belong to other users";
    using Ids = kiv_testing::chattr_program::SystemUserIds;
    const auto idsOf = kiv_testing::chattr_program::systemUserIds;
    const Ids nobody = idsOf("nobody");
    const Ids daemon = idsOf("daemon");
    if (!nobody.found || !daemon.found) GTEST_SKIP() << "needs the users nobody and daemon";
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
    users = tmp.write("users", kiv_testing::testServerUserLine(home, "nobody"));
    const MadeKey key = makeKey(keyForms().front(), client, "");
    authorize(key.publicLine);
    writeConfiguration("IdentityFile " + key.privatePath + "\n");
    struct Row {
        const char* label;
        Ids owner;  // of the home, its .kiv and the authorized keys
        int status;
        std::string shown;
    };
    const std::vector<Row> rows = {
        {"the files of the login's system user", nobody, 0, workingDirectory()},
        {"the files of another user", daemon, 72, "kivpwd: Authentication failed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        for (const std::string& path : {home, home + "/.kiv", home + "/.kiv/authorized_keys"}) {
            ASSERT_EQ(::chown(path.c_str(), row.owner.uid, row.owner.gid), 0) << path;
        }
        const Outcome outcome = run({});
        EXPECT_EQ(outcome.status, row.status) << outcome.out << outcome.err;
        EXPECT_NE((outcome.out + outcome.err).find(row.shown), std::string::npos) << outcome.out << outcome.err;
    }
}

// The authorized keys are reached from the login's home without following a link: the login may
// put one at ".kiv" or at the file, and the keys it led to beside the area spoke for it.
TEST_F(LoginProgram, AuthorizedKeysBehindALinkAreNotRead) {
    const MadeKey key = makeKey(keyForms().front(), client, "");
    writeConfiguration("IdentityFile " + key.privatePath + "\n");
    const std::string outside = tmp.file("outside");
    struct Row {
        const char* label;
        const char* kiv;   // what home/.kiv links to, nullptr for a directory
        const char* file;  // what home/.kiv/authorized_keys links to, nullptr for the file itself
        int status;
        std::string shown;
    };
    const std::vector<Row> rows = {
        {"the home's own file", nullptr, nullptr, 0, workingDirectory()},
        {".kiv a link out of the area", "../../outside", nullptr, 72, "kivpwd: Authentication failed"},
        {"the file a link out of the area", nullptr, "../../../outside/authorized_keys", 72,
         "kivpwd: Authentication failed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        std::filesystem::remove_all(home + "/.kiv");
        std::filesystem::remove_all(outside);
        std::filesystem::create_directories(outside);
        writeFile(outside + "/authorized_keys", key.publicLine);
        ASSERT_EQ(::chmod((outside + "/authorized_keys").c_str(), 0600), 0);
        if (row.kiv != nullptr) {
            ASSERT_EQ(::symlink(row.kiv, (home + "/.kiv").c_str()), 0);
        } else {
            std::filesystem::create_directories(home + "/.kiv");
            if (row.file != nullptr) {
                ASSERT_EQ(::symlink(row.file, (home + "/.kiv/authorized_keys").c_str()), 0);
            } else {
                authorize(key.publicLine);
            }
        }
        const Outcome outcome = run({});
        EXPECT_EQ(outcome.status, row.status) << outcome.out << outcome.err;
        EXPECT_NE((outcome.out + outcome.err).find(row.shown), std::string::npos) << outcome.out << outcome.err;
    }
}

// OpenSSH's agent holds the key: the login signs through it, --no-agent leaves it alone, and an
// agent that has gone away leaves the password login working.
TEST_F(LoginProgram, TheAgentSignsUnlessTurnedOffOrGone) {
    const MadeKey openssh = makeKey(keyForms().front(), client, "");
    authorize(openssh.publicLine);
    kiv_testing::SshAgentProcess agent;
    ASSERT_TRUE(agent.add(openssh.privatePath));
    // The key file itself is out of the client's reach: only the agent can sign.
    std::filesystem::rename(openssh.privatePath, client + "/moved");

    const Outcome signed_ = run({}, {{"SSH_AUTH_SOCK", agent.socketPath()}});
    EXPECT_EQ(signed_.status, 0) << signed_.out << signed_.err;
    EXPECT_NE(signed_.err.find("using SSH agent"), std::string::npos) << signed_.err;
    EXPECT_NE(signed_.out.find(workingDirectory()), std::string::npos) << signed_.out;

    const Outcome off = run({"--no-agent"}, {{"SSH_AUTH_SOCK", agent.socketPath()}});
    EXPECT_EQ(off.status, 72) << off.out << off.err;
    EXPECT_EQ(off.out.find("using SSH agent"), std::string::npos) << off.out;

    const Outcome gone =
        run({}, {{"SSH_AUTH_SOCK", client + "/no-agent.sock"}, {"KIV_PASSWORD", "s3cret"}});
    EXPECT_EQ(gone.status, 0) << gone.out << gone.err;
    EXPECT_NE((gone.out + gone.err).find("The SSH agent named by SSH_AUTH_SOCK does not answer"), std::string::npos)
        << gone.out << gone.err;
    EXPECT_NE(gone.out.find(workingDirectory()), std::string::npos) << gone.out;
}

// Without a terminal each pass-phrase question takes standard input's next line, a locked key's
// too; an identity file that is not there is said, and the login goes on with what else it has.
TEST_F(LoginProgram, PipedAnswersAndMissingIdentitiesWithoutATerminal) {
    const MadeKey locked = makeKey(keyForms().front(), client, "key words");
    authorize(locked.publicLine);
    const std::string missing = client + "/no-such-key";
    struct Case {
        const char* label;
        std::string configuration;
        std::string input;
        int status;
        std::string shown;   // on standard output or error
        std::string absent;  // nowhere in what the program wrote
    };
    const std::vector<Case> cases = {
        // The account's password is another: only the key can log in.
        {"a locked key's pass phrase piped", "IdentityFile " + locked.privatePath + "\n", "key words\n", 0,
         workingDirectory(), "Loading the key was skipped"},
        {"nothing piped for a locked key", "IdentityFile " + locked.privatePath + "\n", "", 72,
         "kivpwd: Loading the key was skipped (" + locked.privatePath, "key words"},
        {"a password line ending in CR LF", "", "s3cret\r\n", 0, workingDirectory(), "Permission denied"},
        {"an identity file that is not there", "IdentityFile " + missing + "\n", "s3cret\n", 0,
         "kivpwd: no such identity: " + missing + ": No such file or directory\n", "s3cret"},
    };
    for (const Case& c : cases) {
        writeConfiguration(c.configuration);
        const Outcome outcome = run({}, {}, c.input);
        const std::string all = outcome.out + outcome.err;
        EXPECT_EQ(outcome.status, c.status) << c.label << "\n" << all;
        EXPECT_NE(all.find(c.shown), std::string::npos) << c.label << "\n" << all;
        EXPECT_EQ(all.find(c.absent), std::string::npos) << c.label << "\n" << all;
        if (c.status == 0) {
            EXPECT_NE(outcome.out.find(workingDirectory()), std::string::npos) << c.label;
        }
    }
}

// More agent keys than the server's three trials, none of them listed: the run says the trials ran
// out while keys were left, not only that the login failed.
TEST_F(LoginProgram, ManyAgentKeysRunOutTheServersTrials) {
    kiv_testing::SshAgentProcess agent;
    for (int i = 0; i < 5; ++i) {
        const std::string directory = client + "/agent" + std::to_string(i);
        std::filesystem::create_directories(directory);
        const MadeKey key = makeKey(keyForms().front(), directory, "");
        ASSERT_TRUE(agent.add(key.privatePath));
    }
    authorize(makeKey(keyForms().front(), client, "").publicLine);
    const Outcome outcome = run({}, {{"SSH_AUTH_SOCK", agent.socketPath()}});
    EXPECT_EQ(outcome.status, 72) << outcome.err;
    EXPECT_NE(outcome.err.find("kivpwd: Authentication failed for alice@127.0.0.1: the server's login trials ran out "
                               "after 3 refused answers, with more left to try"),
              std::string::npos)
        << outcome.err;
}

// A login the client ends for want of anything (more) to offer says so, not that the server's
// trials ran out: the server allows three, and no password is offered in these cases.
TEST_F(LoginProgram, ALoginWithNothingLeftToOfferSaysSo) {
    const MadeKey refused = makeKey(keyForms().front(), client, "");
    authorize(makeKey(keyForms().front(), home, "").publicLine);
    struct Case {
        const char* label;
        std::string configuration;
        std::string cause;
    };
    const std::vector<Case> cases = {
        {"no key and no password", "LocalPasswordAuthentication no\n",
         "the client had no key or password to offer\n"},
        {"one refused key", "LocalPasswordAuthentication no\nIdentityFile " + refused.privatePath + "\n",
         "the client had no further key or password to offer after 1 refused answer\n"},
    };
    for (const Case& c : cases) {
        writeConfiguration(c.configuration);
        const Outcome outcome = run({"--no-agent"});
        EXPECT_EQ(outcome.status, 72) << c.label << "\n" << outcome.err;
        EXPECT_NE(outcome.err.find("kivpwd: Authentication failed for alice@127.0.0.1: " + c.cause), std::string::npos)
            << c.label << "\n" << outcome.err;
        EXPECT_EQ(outcome.err.find("login trials ran out"), std::string::npos) << c.label << "\n" << outcome.err;
    }
}

// A locked key with no pass phrase given: the program asks on the terminal with echo off.
TEST_F(LoginProgram, APassPhraseIsTypedAtThePrompt) {
    const MadeKey key = makeKey(keyForms().front(), client, "typed words");
    authorize(key.publicLine);
    writeConfiguration("IdentityFile " + key.privatePath + "\n");
    kiv_testing::TestServerProcess server("pwd", area, users, 1, keys.arguments());
    TerminalRun run(KIVPWD_PROGRAM, "kivpwd", client, arguments(server.port(), {}), {});
    ASSERT_TRUE(run.waitFor("Authenticating with a key of " + key.privatePath)) << run.screen();
    ASSERT_TRUE(run.waitFor("Passphrase for the key:")) << run.screen();
    ASSERT_TRUE(run.waitForEcho(false)) << run.screen();
    run.type("typed words\n");
    EXPECT_EQ(run.finish(), 0) << run.screen();
    EXPECT_NE(run.screen().find(std::filesystem::canonical(home).string()), std::string::npos) << run.screen();
    EXPECT_EQ(run.screen().find("typed words"), std::string::npos) << run.screen();
}

// Ctrl-Z at the password prompt and fg, in an interactive shell as a user has it: the shell puts
// its own terminal settings back while the program is stopped and not the program's when it goes
// on, so the program turns echo off again itself and asks again; the password typed after fg is
// not shown.
TEST_F(LoginProgram, APasswordTypedAfterAStopAtThePromptIsNotShown) {
    if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "needs bash for the shell's job control";
    kiv_testing::TestServerProcess server("pwd", area, users, 1, keys.arguments());
    TerminalRun shell("/bin/bash", "bash", client, {"--norc", "--noprofile", "-i"},
                      {{"PS1", "kivtest$ "}, {"HISTFILE", "/dev/null"}, {"TERM", "dumb"}});
    ASSERT_TRUE(shell.waitFor("kivtest$ ")) << shell.screen();
    std::string command = KIVPWD_PROGRAM;
    for (const std::string& argument : arguments(server.port(), {})) command += " " + argument;
    shell.type(command + "\n");
    const std::string prompt = "alice@127.0.0.1's password:";
    ASSERT_TRUE(shell.waitFor(prompt)) << shell.screen();
    ASSERT_TRUE(shell.waitForEcho(false)) << shell.screen();
    shell.type("\x1a");
    ASSERT_TRUE(shell.waitFor("Stopped")) << shell.screen();
    ASSERT_TRUE(shell.waitFor("kivtest$ ")) << shell.screen();
    shell.type("fg\n");
    ASSERT_TRUE(shell.waitFor(prompt)) << "asked again after fg: " << shell.screen();
    ASSERT_TRUE(shell.waitForEcho(false)) << shell.screen();
    shell.type("s3cret\n");
    EXPECT_TRUE(shell.waitFor(std::filesystem::canonical(home).string())) << shell.screen();
    EXPECT_TRUE(shell.waitFor("kivtest$ ")) << shell.screen();
    shell.type("exit\n");
    EXPECT_EQ(shell.finish(), 0) << shell.screen();
    server.stop();
    EXPECT_EQ(shell.screen().find("s3cret"), std::string::npos) << shell.screen();
}

}  // namespace

namespace {

// A password given on the command line is gone from the arguments others can read while the
// program runs: it waits on a listener that never answers, and the test reads /proc.
TEST_F(LoginProgram, APasswordArgumentIsNotShownToOtherProcesses) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    struct sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const uint16_t port = ntohs(address.sin_port);

    const pid_t pid = kiv_testing::chattr_program::startProgram(
        KIVPWD_PROGRAM, "kivpwd", client, arguments(port, {"--password=Zq7SecretPw"}), {{"SSH_AUTH_SOCK", ""}});
    // Once the program connects it has read its options.
    struct pollfd p = {listener, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, TerminalRun::GUARD_MILLISECONDS), 1);
    const int connection = ::accept(listener, nullptr, nullptr);
    const std::string shown = kiv_testing::TempDir::read("/proc/" + std::to_string(pid) + "/cmdline");
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(connection);
    ::close(listener);
    EXPECT_NE(shown.find("--config-file="), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Zq7SecretPw"), std::string::npos) << shown;
}

}  // namespace
