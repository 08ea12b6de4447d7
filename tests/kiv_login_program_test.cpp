// Logins as a user meets them: kivpwd against the test serving process on 127.0.0.1 with a key
// file of each form Debian's tools write, through OpenSSH's agent, with a password typed at a
// prompt, and the server's key checked against the known-hosts file.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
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

#include "testing/temp_dir.h"
#include "tests/kiv_change_attribute_program_test_support.h"
#include "tests/kiv_terminal_run.h"
#include "tests/kiv_test_server_process.h"

namespace {

using kiv_testing::chattr_program::Outcome;
using kiv_testing::chattr_program::runProgram;
using kiv_testing::TerminalRun;

// Runs a shell command line of the test's own making; true when it exited 0.
bool shell(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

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
                std::vector<std::pair<std::string, std::string>> environment = {}) {
        kiv_testing::TestServerProcess server("pwd", area, users, 1, keys.arguments());
        bool agent = false;
        for (const auto& variable : environment) agent = agent || variable.first == "SSH_AUTH_SOCK";
        if (!agent) environment.emplace_back("SSH_AUTH_SOCK", "");
        Outcome outcome = runProgram(KIVPWD_PROGRAM, "kivpwd", client, arguments(server.port(), options), environment);
        server.stop();
        return outcome;
    }
    std::string workingDirectory() const { return std::filesystem::canonical(home).string() + "\n"; }

    std::string area, home, users, client, config;
    kiv_testing::TestServerKeys keys;
};

// A key pair made by Debian's own tools: the private file the client reads and the public line
// the serving side lists.
struct MadeKey {
    std::string privatePath;
    std::string publicLine;
};

struct KeyForm {
    const char* label;
    // The command that writes the private key to %k with pass phrase %p (empty for none).
    const char* make;
    // The command that writes the OpenSSH public line of %k to %k.pub, when make does not.
    const char* publicLine;
};

std::string filled(std::string text, const std::string& key, const std::string& passphrase) {
    for (size_t at = text.find("%k"); at != std::string::npos; at = text.find("%k", at + key.size())) {
        text.replace(at, 2, key);
    }
    for (size_t at = text.find("%p"); at != std::string::npos; at = text.find("%p", at + passphrase.size())) {
        text.replace(at, 2, passphrase);
    }
    return text;
}

const std::vector<KeyForm>& keyForms() {
    static const std::vector<KeyForm> forms = {
        {"rsa-openssh", "ssh-keygen -q -t rsa -b 2048 -N '%p' -f %k", ""},
        {"rsa-pem", "ssh-keygen -q -t rsa -b 2048 -m PEM -N '%p' -f %k", ""},
        {"rsa-pkcs8", "ssh-keygen -q -t rsa -b 2048 -m PKCS8 -N '%p' -f %k", ""},
        {"ecdsa-openssh", "ssh-keygen -q -t ecdsa -b 256 -N '%p' -f %k", ""},
        {"ecdsa-pem", "ssh-keygen -q -t ecdsa -b 256 -m PEM -N '%p' -f %k", ""},
        {"ecdsa-pkcs8", "ssh-keygen -q -t ecdsa -b 256 -m PKCS8 -N '%p' -f %k", ""},
        {"ed25519-openssh", "ssh-keygen -q -t ed25519 -N '%p' -f %k", ""},
        {"rsa-putty-v2",
         "printf '%s' '%p' > %k.pass && puttygen -q -t rsa -b 2048 --new-passphrase %k.pass "
         "--ppk-param version=2 -o %k",
         "puttygen %k --old-passphrase %k.pass -O public-openssh -o %k.pub"},
        {"ecdsa-putty-v3",
         "printf '%s' '%p' > %k.pass && puttygen -q -t ecdsa -b 256 --new-passphrase %k.pass "
         "--ppk-param version=3 -o %k",
         "puttygen %k --old-passphrase %k.pass -O public-openssh -o %k.pub"},
        {"ed25519-putty-v3",
         "printf '%s' '%p' > %k.pass && puttygen -q -t ed25519 --new-passphrase %k.pass "
         "--ppk-param version=3 -o %k",
         "puttygen %k --old-passphrase %k.pass -O public-openssh -o %k.pub"},
    };
    return forms;
}

MadeKey makeKey(const KeyForm& form, const std::string& directory, const std::string& passphrase) {
    MadeKey key;
    key.privatePath = directory + "/" + form.label + (passphrase.empty() ? "" : "-locked");
    EXPECT_TRUE(shell(filled(form.make, key.privatePath, passphrase))) << form.label;
    if (*form.publicLine != '\0') {
        EXPECT_TRUE(shell(filled(form.publicLine, key.privatePath, passphrase))) << form.label;
    }
    ::chmod(key.privatePath.c_str(), 0600);
    key.publicLine = kiv_testing::TempDir::read(key.privatePath + ".pub");
    EXPECT_FALSE(key.publicLine.empty()) << form.label;
    return key;
}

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
            EXPECT_EQ(outcome.status, 0) << form.label << " '" << passphrase << "'\n" << outcome.err
                                         << kiv_testing::TempDir::read(client + "/.kiv.diag");
            EXPECT_NE(outcome.out.find(workingDirectory()), std::string::npos) << form.label << " '" << passphrase << "'";
            EXPECT_EQ(outcome.err.find(passphrase.empty() ? "\x01" : passphrase), std::string::npos) << outcome.err;
        }
    }
}

}  // namespace
