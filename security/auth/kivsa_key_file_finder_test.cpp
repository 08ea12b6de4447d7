#include "security/auth/kivsa_key_file_finder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_system.h"
#include "pki/ssh_keygen_keys_test.h"
#include "testing/kiv_terminal_capture.h"
#include "testing/kivp_log_capture.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::auth::KivsaKeyFileFinder;
using _kiv::auth::KivsaKeyFileFinderFileListFilter;
using _kiv::security::KivsKeyFile;
using kiv_pki_testing::SshKeygenKeys;

constexpr unsigned NO_UID = KivsaKeyFileFinder::UID_NOT_GIVEN_;

// A client finder (kind 2) whose home directory is given, as the full constructor allows.
std::unique_ptr<KivsaKeyFileFinder> clientFinder(const std::string& home, std::list<std::string> paths,
                                                 const std::string& selector = "", const std::string& user = "a",
                                                 const std::string& remote = "b", const std::string& dir = "") {
    return std::make_unique<KivsaKeyFileFinder>(dir, dir.empty() ? "" : ".key", KivsaKeyFileFinder::KIND_PRIVATE_KEYS_,
                                                std::move(paths), selector, "", "", "", user, "", NO_UID, home,
                                                remote, "", "", false, false, false);
}

std::vector<std::string> pathsOf(KivsaKeyFileFinder& finder) {
    std::vector<std::string> out;
    while (finder.hasNext()) {
        std::unique_ptr<KivsKeyFile> file(finder.createNext());
        out.push_back(file->getPath());
    }
    EXPECT_EQ(finder.createNext(), nullptr);
    return out;
}

std::string writeMode(const kiv_testing::TempDir& tmp, const std::string& name, mode_t mode,
                      const std::string& content = "x\n") {
    const std::string path = tmp.write(name, content);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
    return path;
}

TEST(KivsaKeyFileFinderFileListFilter, NamesFitUserAndExtension) {
    struct Case {
        std::string user, extension, name;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"alice", ".key", "alice.key", true},  {"alice", ".key", "ALICE.KEY", true},
        {"alice", "key", "alice.key", true},   {"alice", ".key", "alice.pem", false},
        {"alice", ".key", "bob.key", false},   {"alice", ".key", "alice.key.old", false},
        {"alice", "", "alice_rsa", true},      {"alice", "", "ali", false},
        {"", ".key", "x.KEY", true},           {"", ".key", "key", false},
        {"", "", "anything", true},
    };
    _kiv::_rt::KivFile dir(std::string("/"));
    for (const Case& c : cases) {
        std::unique_ptr<KivsaKeyFileFinderFileListFilter> filter(
            KivsaKeyFileFinderFileListFilter::createInstance(c.user, c.extension));
        EXPECT_EQ(filter->accept(dir, c.name), c.accepted) << c.user << "|" << c.extension << "|" << c.name;
    }
}

TEST(KivsaKeyFileFinder, PathExpansion) {
    auto finder = clientFinder("/h", {});
    EXPECT_EQ(finder->_expandPath("%d/k_%u_%r"), "/h/k_a_b");
    EXPECT_EQ(finder->_expandPath("~/.ssh/id_rsa"), "/h/.ssh/id_rsa");
    EXPECT_EQ(finder->_expandPath("~"), "/h");
    EXPECT_EQ(finder->_expandPath("/k/100%%"), "/k/100%");
    // A literal percent sign stays one even before a token letter.
    EXPECT_EQ(finder->_expandPath("/k/%%u"), "/k/%u");
    const std::string rootHome = luzo::_rt::LuzoSystem::getHomeDirectory("root");
    ASSERT_FALSE(rootHome.empty());
    EXPECT_EQ(finder->_expandPath("~root/.ssh/id_rsa"), rootHome + "/.ssh/id_rsa");
    EXPECT_THROW(finder->_expandPath("~no_such_user_kiv/.ssh/id_rsa"), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(finder->_expandPath("keys/id_rsa"), luzo::_rt::LuzoIllegalArgumentException);
    // Without a remote user every client key path is refused.
    EXPECT_THROW(clientFinder("/h", {}, "", "a", "")->_expandPath("/k"), luzo::_rt::LuzoIllegalArgumentException);

    // Authorised keys: relative paths below the home, "%h", "%U" and "%u".
    std::unique_ptr<KivsaKeyFileFinder> server(
        KivsaKeyFileFinder::createForAuthorizedKeys({}, "alice", 501, "/home/alice"));
    EXPECT_EQ(server->_expandPath(".ssh/authorized_keys"), "/home/alice/.ssh/authorized_keys");
    EXPECT_EQ(server->_expandPath("/keys/%u.%U"), "/keys/alice.501");
    EXPECT_EQ(server->_expandPath("%h/.kiv/authorized_keys"), "/home/alice/.kiv/authorized_keys");
    // A user id is only given for authorised keys.
    EXPECT_THROW(KivsaKeyFileFinder("", "", KivsaKeyFileFinder::KIND_PRIVATE_KEYS_, {}, "", "", "", "", "a", "", 0,
                                    "/h", "b", "", "", false, false, false),
                 luzo::_rt::LuzoIllegalArgumentException);
}

TEST(KivsaKeyFileFinder, PrivateKeyModesAndWarning) {
    struct Case {
        mode_t mode;
        bool used;
    };
    const std::vector<Case> cases = {{0600, true}, {0400, true}, {0640, false}, {0604, false}, {0710, false}};
    for (const Case& c : cases) {
        kiv_testing::TempDir tmp;
        const std::string path = writeMode(tmp, "id_rsa", c.mode);
        kiv_testing::TerminalCapture terminal;
        auto finder = clientFinder(tmp.path(), {path});
        const std::vector<std::string> found = pathsOf(*finder);
        terminal.finish();
        char mode[8];
        std::snprintf(mode, sizeof(mode), "%04o", unsigned(c.mode));
        if (c.used) {
            EXPECT_EQ(found, std::vector<std::string>{path}) << mode;
            EXPECT_EQ(terminal.err, "") << mode;
        } else {
            EXPECT_TRUE(found.empty()) << mode;
            const std::string expected = "###########################################\n"
                                         "#      UNPROTECTED PRIVATE KEY FILE!      #\n"
                                         "###########################################\n"
                                         "Permissions " + std::string(mode) + " for '" + path + "'.\n"
                                         "Please make it being accessible only for the owner.\n"
                                         "This private key will be ignored.\n";
            EXPECT_EQ(terminal.err, expected);
        }
    }
}

TEST(KivsaKeyFileFinder, AuthorizedKeysModes) {
    struct Case {
        mode_t mode;
        bool used;
    };
    for (const Case& c : std::vector<Case>{{0644, true}, {0600, true}, {0664, false}, {0646, false}}) {
        kiv_testing::TempDir tmp;
        ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
        const std::string path = writeMode(tmp, ".ssh/authorized_keys", c.mode);
        ASSERT_EQ(::chmod(tmp.file(".ssh").c_str(), 0700), 0);
        kiv_testing::KivpLogCapture log;
        kiv_testing::TerminalCapture terminal;
        std::unique_ptr<KivsaKeyFileFinder> finder(
            KivsaKeyFileFinder::createForAuthorizedKeys({".ssh/authorized_keys"}, "alice", ::geteuid(), tmp.path()));
        const std::vector<std::string> found = pathsOf(*finder);
        terminal.finish();
        EXPECT_EQ(found.size(), c.used ? 1u : 0u) << std::oct << c.mode;
        // A serving side's warning goes to the log only.
        EXPECT_EQ(terminal.err, "");
        EXPECT_EQ(log.contains("#    UNPROTECTED AUTHORIZED KEYS FILE!    #"), !c.used);
        char line[512];
        std::snprintf(line, sizeof(line), "Permissions %04o for '.ssh/authorized_keys' of a user 'alice'.",
                      unsigned(c.mode));
        EXPECT_EQ(log.contains(line), !c.used);
    }
}

TEST(KivsaKeyFileFinder, AuthorizedKeysOfAnotherOwnerOrBelowAWritableDirectoryAreRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
    struct Case {
        const char* what;
        uid_t fileOwner;
        mode_t directoryMode;
        bool used;
    };
    const std::vector<Case> cases = {
        {"own", 4242, 0700, true},
        {"root's", 0, 0700, true},
        {"another user's file", 4343, 0700, false},
        {"group-writable directory", 4242, 0770, false},
    };
    for (const Case& c : cases) {
        kiv_testing::TempDir tmp;
        ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
        ASSERT_EQ(::chown(tmp.path().c_str(), 4242, 4242), 0);
        const std::string path = writeMode(tmp, ".kiv/authorized_keys", 0644);
        ASSERT_EQ(::chmod(tmp.file(".kiv").c_str(), c.directoryMode), 0);
        ASSERT_EQ(::chown(tmp.file(".kiv").c_str(), 4242, 4242), 0);
        ASSERT_EQ(::chown(path.c_str(), c.fileOwner, 4242), 0);
        kiv_testing::KivpLogCapture log;
        std::unique_ptr<KivsaKeyFileFinder> finder(
            KivsaKeyFileFinder::createForAuthorizedKeys({"%h/.kiv/authorized_keys"}, "alice", 4242, tmp.path()));
        EXPECT_EQ(pathsOf(*finder).size(), c.used ? 1u : 0u) << c.what;
        EXPECT_EQ(log.contains("#    UNPROTECTED AUTHORIZED KEYS FILE!    #"), !c.used) << c.what;
        // The warning names what is at fault with its real mode: the file, or the directory above it.
        if (!c.used) {
            const bool directory = c.directoryMode != 0700;
            char line[1024];
            std::snprintf(line, sizeof(line), "Permissions %04o for '%s' of a user 'alice'.",
                          unsigned(directory ? c.directoryMode : 0644),
                          directory ? tmp.file(".kiv").c_str() : "%h/.kiv/authorized_keys");
            EXPECT_TRUE(log.contains(line)) << c.what << ": " << line;
        }
    }
}

TEST(KivsaKeyFileFinder, SearchDirectoryThenKeyPathsThenNothing) {
    kiv_testing::TempDir tmp;
    const std::string dir = tmp.path() + "/keys";
    const std::string alice = writeMode(tmp, "keys/alice.key", 0600);
    writeMode(tmp, "keys/bob.key", 0600);
    writeMode(tmp, "keys/alice.pem", 0600);
    const std::string configured = writeMode(tmp, "id_ed25519", 0600);
    kiv_testing::TerminalCapture terminal;
    auto finder = clientFinder(tmp.path(), {"keys/alice.key", configured, tmp.file("missing")}, "", "alice", "b", dir);
    EXPECT_EQ(pathsOf(*finder), (std::vector<std::string>{alice, configured}));
    terminal.finish();
    // The relative client path is skipped without a word; a configured file that is not there is
    // named, and a default one is not.
    EXPECT_EQ(terminal.err, "no such identity: " + tmp.file("missing") + ": No such file or directory\n");

    kiv_testing::TerminalCapture quiet;
    auto defaults = clientFinder(tmp.path(), {"~/.ssh/id_rsa", "~/.kiv/id_ed25519"});
    EXPECT_FALSE(defaults->hasNext());
    quiet.finish();
    EXPECT_EQ(quiet.err, "");

    auto nothing = clientFinder(tmp.path(), {});
    EXPECT_FALSE(nothing->hasNext());
}

TEST(KivsaKeyFileFinder, SelectorPicksOneKeyPath) {
    kiv_testing::TempDir tmp;
    const std::string rsa = writeMode(tmp, ".ssh/id_rsa", 0600);
    const std::string ecdsa = writeMode(tmp, ".ssh/id_ecdsa", 0600);
    const std::list<std::string> defaults = {"~/.ssh/id_rsa", "~/.ssh/id_ecdsa", "~/.ssh/id_ed25519"};
    for (const std::string& selector : {std::string("~/.ssh/id_ecdsa"), tmp.path() + "/.ssh/id_ecdsa"}) {
        auto finder = clientFinder(tmp.path(), defaults, selector);
        EXPECT_EQ(pathsOf(*finder), std::vector<std::string>{ecdsa}) << selector;
    }
    auto all = clientFinder(tmp.path(), defaults);
    EXPECT_EQ(pathsOf(*all), (std::vector<std::string>{rsa, ecdsa}));
}

// Resolver commands: a script that records its arguments, its environment and whether a
// descriptor of the test process reached it, then prints what it is told to.
class KivsaKeyResolverTest : public kiv_testing::TempDirTest {
protected:
    std::string script(const std::string& name, const std::string& body) {
        const std::string path = tmp.write(name,
                                           "#!/bin/sh\n"
                                           "for a in \"$@\"; do echo \"$a\"; done > '" + tmp.file(name + ".args") +
                                               "'\n"
                                               "tr '\\000' '\\n' < /proc/$$/environ > '" +
                                               tmp.file(name + ".env") +
                                               "'\n"
                                               "if [ -e /proc/$$/fd/" + std::to_string(leaked_) + " ]; then echo open > '" +
                                               tmp.file(name + ".fd") + "'; fi\n"
                                               "echo run >> '" + tmp.file(name + ".runs") + "'\n" + body);
        ::chmod(path.c_str(), 0755);
        return path;
    }
    std::vector<std::string> lines(const std::string& path) const {
        std::vector<std::string> out;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) out.push_back(line);
        return out;
    }
    std::string publicKeys() const {
        SshKeygenKeys& keys = SshKeygenKeys::get();
        return keys.text("ed25519.pub") + keys.text("rsa.pub");
    }
    size_t keysIn(KivsKeyFile& file) const {
        size_t n = 0;
        while (file.hasNextKey()) {
            std::unique_ptr<luzo::security::key::LuzoKey> key(file.createNextKey());
            n += key ? 1 : 0;
        }
        return n;
    }
    std::unique_ptr<KivsaKeyFileFinder> keyResolver(const std::string& command, const std::string& arguments,
                                                    const std::string& resolverUser) {
        return std::unique_ptr<KivsaKeyFileFinder>(KivsaKeyFileFinder::createForAuthorizedKeys(
            "", "", {}, command, arguments, resolverUser, "alice", 501, "/home/alice", "", "", false, false, false));
    }

    void SetUp() override {
        // A descriptor without close-on-exec, as a serving process may hold one.
        leaked_ = ::open("/dev/null", O_RDONLY);
        ASSERT_GT(leaked_, 2);
    }
    void TearDown() override { ::close(leaked_); }

    int leaked_ = -1;
    const std::string me_ = luzo::_rt::LuzoSystem::getCurrentUsername();
};

TEST_F(KivsaKeyResolverTest, KeyPathResolverArgumentsEnvironmentAndDescriptors) {
    const std::string keys = tmp.write("keys.txt", publicKeys());
    const std::string command = script("kpr", "cat '" + keys + "'\n");
    std::unique_ptr<KivsaKeyFileFinder> finder(KivsaKeyFileFinder::createForAuthorizedKeys(
        "", "", {".ssh/authorized_keys"}, "", "", "", "alice", 501, "/home/alice", command, "", false, false, true));
    std::unique_ptr<KivsKeyFile> file(finder->createNext());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(keysIn(*file), 2u);
    EXPECT_EQ(lines(tmp.file("kpr.args")), (std::vector<std::string>{"--auth-keys", "--auth-keys-user=alice",
                                                                      "--auth-keys-no-supp-groups",
                                                                      ".ssh/authorized_keys"}));
    EXPECT_TRUE(lines(tmp.file("kpr.env")).empty());
    EXPECT_FALSE(std::ifstream(tmp.file("kpr.fd")).good()) << "a descriptor above 2 reached the command";

    // Every flag and the kiv users, in order.
    std::unique_ptr<KivsaKeyFileFinder> full(KivsaKeyFileFinder::createForAuthorizedKeys(
        "", "", {}, "", "", "", "alice", 501, "/home/alice", command, "u1,u2", true, true, false));
    full->_setup_kpr("k");
    EXPECT_EQ(full->_resolverArguments(),
              (std::vector<std::string>{"--auth-keys", "--auth-keys-user=alice", "--auth-keys-kiv-users=u1,u2",
                                        "--auth-keys-sys-auth-disabled", "--auth-keys-sys-auth-regardless-user-def",
                                        "k"}));
}

TEST_F(KivsaKeyResolverTest, KeyResolverTemplateAndSingleRun) {
    const std::string keys = tmp.write("keys.txt", publicKeys());
    const std::string command = script("kr", "cat '" + keys + "'\n");
    auto finder = keyResolver(command, "%u  %h", me_);
    EXPECT_TRUE(finder->hasNext());
    std::unique_ptr<KivsKeyFile> file(finder->createNext());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(keysIn(*file), 2u);
    EXPECT_FALSE(finder->hasNext());
    EXPECT_EQ(finder->createNext(), nullptr);
    EXPECT_EQ(lines(tmp.file("kr.args")), (std::vector<std::string>{"alice", "/home/alice"}));
    EXPECT_EQ(lines(tmp.file("kr.runs")).size(), 1u);
    EXPECT_TRUE(lines(tmp.file("kr.env")).empty());

    auto plain = keyResolver(command, "", me_);
    plain->_setup_kr();
    EXPECT_EQ(plain->_resolverArguments(), std::vector<std::string>{"alice"});
}

TEST_F(KivsaKeyResolverTest, RefusalsBeforeAnythingRuns) {
    const std::string command = script("kr", "");
    auto nine = keyResolver(command, "1 2 3 4 5 6 7 8 9", me_);
    EXPECT_THROW(nine->hasNext(), luzo::_rt::LuzoIllegalArgumentException);
    auto noUser = keyResolver(command, "", "");
    EXPECT_THROW(noUser->hasNext(), luzo::_rt::LuzoIllegalStateException);
    EXPECT_FALSE(std::ifstream(tmp.file("kr.runs")).good());
}

TEST_F(KivsaKeyResolverTest, OutputLineEndsAndFailingCommands) {
    SshKeygenKeys& keys = SshKeygenKeys::get();
    std::string one = keys.text("ed25519.pub");
    std::string two = keys.text("rsa.pub");
    one.pop_back();
    two.pop_back();
    tmp.write("crlf.txt", one + "\r\n" + two + "\r\n");
    tmp.write("cr.txt", one + "\r" + two + "\r");
    for (const char* name : {"crlf.txt", "cr.txt"}) {
        auto finder = keyResolver(script("kr", std::string("cat '") + tmp.file(name) + "'\n"), "", me_);
        std::unique_ptr<KivsKeyFile> file(finder->createNext());
        ASSERT_NE(file, nullptr) << name;
        EXPECT_EQ(keysIn(*file), 2u) << name;
    }

    kiv_testing::KivpLogCapture log;
    auto exitTwo = keyResolver(script("two", "cat '" + tmp.write("keys.txt", publicKeys()) + "'\nexit 2\n"), "", me_);
    EXPECT_EQ(exitTwo->createNext(), nullptr);
    EXPECT_TRUE(log.contains("Child process terminated with a status not successful (2)."));

    auto missing = keyResolver(tmp.file("no-such-command"), "", me_);
    EXPECT_EQ(missing->createNext(), nullptr);
    EXPECT_TRUE(log.contains("Child process terminated with a status not successful (1)."));

    // Output without end is cut off: the command is killed and reaped, no key file.
    auto endless = keyResolver(script("endless", "while :; do echo '" + one + "'; done\n"), "", me_);
    EXPECT_EQ(endless->createNext(), nullptr);
    EXPECT_TRUE(log.contains("The output of the key resolver exceeded"));
}

}  // namespace
