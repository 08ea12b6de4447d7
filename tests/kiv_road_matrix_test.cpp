// The road a user takes, crossed cell by cell: each program over each transport, each login form
// with kivsync and with kiv-ls, each cipher on a push and on a pull, and a bonded push and pull,
// against the test serving process with the default settings. Each cell checks what the program
// did and, from the statistics row the program wrote, what the session negotiated.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "testing/kiv_squid_proxy.h"
#include "testing/kiv_ssh_agent.h"
#include "testing/temp_dir.h"
#include "tests/kiv_login_key_forms.h"
#include "tests/kiv_road_test_support.h"
#include "tests/kiv_tree_test_support.h"

namespace {

namespace fs = std::filesystem;
using kiv_testing::road::Environment;
using kiv_testing::road::Negotiated;
using kiv_testing::road::Outcome;
using kiv_testing::road::Transport;
using kiv_testing::road::expectNegotiated;
using kiv_testing::road::expectProxied;
using kiv_testing::road::protoOf;

// A client that never reached the serving process fails its cell instead of hanging it.
constexpr int SERVED_WITHIN = 60;

// The shared fixture of every cell; a failed cell through the proxy shows squid's log.
class RoadCell : public kiv_testing::road::ServedPrograms {
protected:
    void TearDown() override {
        if (HasFailure() && proxy) std::fprintf(stderr, "squid's log:\n%s", proxy->log().c_str());
    }
    std::string canonicalArea() const { return fs::canonical(area).string(); }
};

// ---------------------------------------------------------------------------------------------
// Each program over each transport.

enum class Program { KIVSYNC, KIVLN, KIVMV, KIVCHOWN, KIVCHMOD, KIV_LS, KIVPWD };

struct ProgramRoad {
    const char* program;
    Program which;
};

struct TransportRoad {
    const char* name;
    Transport transport;
};

const std::vector<ProgramRoad> PROGRAMS = {
    {"kivsync", Program::KIVSYNC}, {"kivln", Program::KIVLN},       {"kivmv", Program::KIVMV},
    {"kivchown", Program::KIVCHOWN}, {"kivchmod", Program::KIVCHMOD}, {"kiv-ls", Program::KIV_LS},
    {"kivpwd", Program::KIVPWD},
};
const std::vector<TransportRoad> TRANSPORTS = {
    {"tcp", Transport::TCP}, {"ws", Transport::WS}, {"wss", Transport::WSS},
    {"wss_squid", Transport::WSS_PROXY_BASIC}, {"qwtp", Transport::QWTP},
};

struct ProgramCell {
    ProgramRoad program;
    TransportRoad transport;
};

// A gtest name from a road's names: lower case, words joined by '_'.
std::string cellName(std::string name) {
    for (char& c : name) {
        if (c == '-' || c == '/') c = '_';
    }
    return name;
}

std::vector<ProgramCell> programCells() {
    std::vector<ProgramCell> cells;
    for (size_t p = 0; p < PROGRAMS.size(); ++p) {
        for (size_t t = 0; t < TRANSPORTS.size(); ++t) {
            cells.push_back({PROGRAMS[p], TRANSPORTS[t]});
        }
    }
    return cells;
}

void PrintTo(const ProgramCell& cell, std::ostream* out) { *out << cell.program.program << " " << cell.transport.name; }

const char* programPath(Program program) {
    switch (program) {
        case Program::KIVSYNC:
            return KIVSYNC_PROGRAM;
        case Program::KIVLN:
            return KIVLN_PROGRAM;
        case Program::KIVMV:
            return KIVMV_PROGRAM;
        case Program::KIVCHOWN:
            return KIVCHOWN_PROGRAM;
        case Program::KIVCHMOD:
            return KIVCHMOD_PROGRAM;
        case Program::KIV_LS:
            return KIV_LS_PROGRAM;
        case Program::KIVPWD:
            return KIVPWD_PROGRAM;
    }
    return "";
}

gid_t groupOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_gid : static_cast<gid_t>(-1);
}

class Programs : public RoadCell, public ::testing::WithParamInterface<ProgramCell> {
protected:
    void SetUp() override {
        RoadCell::SetUp();
        if (kiv_testing::road::throughProxy(GetParam().transport.transport)) {
            if (!kiv_testing::SquidProxy::available()) {
                GTEST_SKIP() << "needs squid: scripts/install-deps installs it";
            }
            startProxy(GetParam().transport.transport);
        }
    }
};

TEST_P(Programs, Cross) {
    const Program program = GetParam().program.which;
    const char* name = GetParam().program.program;
    const Transport transport = GetParam().transport.transport;
    tmp.write("area/t.txt", "target\n");
    tmp.write("area/old.txt", "old\n");
    ::chmod((area + "/t.txt").c_str(), 0644);
    kiv_testing::tree::makeSource(tmp);
    // As root the file can go to any group; a user gives it the group it has.
    const gid_t group = ::geteuid() == 0 ? 4343 : groupOf(area + "/t.txt");

    std::vector<std::string> operands;
    switch (program) {
        case Program::KIVSYNC:
            operands = {"-a", "src/", "REMOTE:dst/"};
            break;
        case Program::KIVLN:
            operands = {"-s", "REMOTE:t.txt", ":t.link"};
            break;
        case Program::KIVMV:
            operands = {"REMOTE:old.txt", ":moved.txt"};
            break;
        case Program::KIVCHOWN:
            operands = {":" + std::to_string(group), "REMOTE:t.txt"};
            break;
        case Program::KIVCHMOD:
            operands = {"0604", "REMOTE:t.txt"};
            break;
        case Program::KIV_LS:
            operands = {"REMOTE:t.txt"};
            break;
        case Program::KIVPWD:
            operands = {"REMOTE"};
            break;
    }
    auto server = serve("requested", transport);
    const Outcome outcome = run(programPath(program), name, transport, *server, operands);
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(server->waitAtMost(SERVED_WITHIN), 0);
    std::error_code missing;
    switch (program) {
        case Program::KIVSYNC:
            kiv_testing::tree::expectSameTree(tmp.file("src"), area + "/dst");
            break;
        case Program::KIVLN:
            EXPECT_EQ(fs::read_symlink(area + "/t.link", missing), "t.txt");
            break;
        case Program::KIVMV:
            EXPECT_FALSE(fs::exists(area + "/old.txt"));
            EXPECT_EQ(kiv_testing::TempDir::read(area + "/moved.txt"), "old\n");
            break;
        case Program::KIVCHOWN:
            EXPECT_EQ(groupOf(area + "/t.txt"), group);
            break;
        case Program::KIVCHMOD:
            EXPECT_EQ(kiv_testing::chattr_program::modeOf(area + "/t.txt"), 0604u);
            break;
        case Program::KIV_LS:
            EXPECT_NE(outcome.out.find("ExitCode : 0\n"), std::string::npos) << outcome.out;
            break;
        case Program::KIVPWD:
            EXPECT_EQ(outcome.out, canonicalArea() + "\n\n");
            break;
    }
    expectNegotiated(tmp.path(), {"", "", protoOf(transport)});
    if (proxy) expectProxied(*proxy, server->wssPort());
}

INSTANTIATE_TEST_SUITE_P(RoadMatrix, Programs, ::testing::ValuesIn(programCells()),
                         [](const ::testing::TestParamInfo<ProgramCell>& info) {
                             return cellName(std::string(info.param.program.program) + "_" +
                                             info.param.transport.name);
                         });

// ---------------------------------------------------------------------------------------------
// Each login form with kivsync and with kiv-ls, over TCP. A key login is given no password, or
// only its key's pass phrase, and no terminal answers: only the key (or the agent) can log in.

enum class LoginKind { PASSWORD, KEY_FILE, AGENT };

struct LoginRoad {
    std::string name;
    LoginKind kind;
    // The key form (KEY_FILE), or the ssh-keygen type of the agent's key (AGENT).
    std::string form;
};

struct LoginCell {
    LoginRoad login;
    const char* program;
};

void PrintTo(const LoginCell& cell, std::ostream* out) { *out << cell.login.name << " " << cell.program; }

std::vector<LoginCell> loginCells() {
    std::vector<LoginRoad> logins = {{"password", LoginKind::PASSWORD, ""}};
    for (const kiv_testing::login::KeyForm& form : kiv_testing::login::keyForms()) {
        logins.push_back({form.label, LoginKind::KEY_FILE, form.label});
    }
    for (const char* type : {"rsa", "ecdsa", "ed25519"}) {
        logins.push_back({std::string(type) + "_agent", LoginKind::AGENT, type});
    }
    std::vector<LoginCell> cells;
    for (const LoginRoad& login : logins) {
        for (const char* program : {"kivsync", "kiv-ls"}) cells.push_back({login, program});
    }
    return cells;
}

const kiv_testing::login::KeyForm& keyFormNamed(const std::string& label) {
    for (const kiv_testing::login::KeyForm& form : kiv_testing::login::keyForms()) {
        if (label == form.label) return form;
    }
    throw std::runtime_error("no key form " + label);
}

class Logins : public RoadCell, public ::testing::WithParamInterface<LoginCell> {
protected:
    void authorize(const std::string& publicLine) {
        const std::string path = tmp.write("area/.kiv/authorized_keys", publicLine);
        ::chmod(path.c_str(), 0600);
    }
};

TEST_P(Logins, Cross) {
    const LoginRoad& login = GetParam().login;
    const std::string program = GetParam().program;
    const std::string keys = tmp.file("keys");
    fs::create_directories(keys);
    std::string settings;
    Environment environment;
    std::unique_ptr<kiv_testing::SshAgentProcess> agent;
    // What the run shows of the key it signed with; nothing for a password login.
    std::string shown;
    switch (login.kind) {
        case LoginKind::PASSWORD:
            break;
        case LoginKind::KEY_FILE: {
            const kiv_testing::login::KeyForm& form = keyFormNamed(login.form);
            // A form the client reads locked is locked, and KIV_PASSWORD gives its pass phrase.
            const std::string passphrase = form.readEncrypted ? "key pass 7" : "";
            const kiv_testing::login::MadeKey key = kiv_testing::login::makeKey(form, keys, passphrase);
            ASSERT_FALSE(HasFailure());
            authorize(key.publicLine);
            settings += "IdentityFile " + key.privatePath + "\n";
            // A pass phrase given beforehand signs without a word; without one the run tells the key.
            if (passphrase.empty()) {
                givePassword = false;
                shown = "Authenticating with a key of " + key.privatePath;
            } else {
                environment.emplace_back("KIV_PASSWORD", passphrase);
            }
            break;
        }
        case LoginKind::AGENT: {
            const std::string path = keys + "/id_" + login.form;
            ASSERT_TRUE(kiv_testing::login::shell("ssh-keygen -q -t " + login.form + " -N '' -f " + path));
            const std::string publicLine = kiv_testing::TempDir::read(path + ".pub");
            authorize(publicLine);
            agent = std::make_unique<kiv_testing::SshAgentProcess>();
            ASSERT_TRUE(agent->add(path));
            // The key file is out of the client's reach: only the agent can sign.
            fs::rename(path, keys + "/moved");
            environment.emplace_back("SSH_AUTH_SOCK", agent->socketPath());
            givePassword = false;
            // The run names the key the agent signed with: its comment and its kind.
            std::string comment = publicLine.substr(publicLine.rfind(' ') + 1);
            while (!comment.empty() && comment.back() == '\n') comment.pop_back();
            std::string kind = login.form;
            for (char& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            shown = "Authenticating with a key using SSH agent (" + comment + ", " + kind + ")";
            break;
        }
    }
    writeConfiguration(settings);
    Outcome outcome;
    if (program == "kivsync") {
        kiv_testing::tree::makeSource(tmp);
        auto server = serve("transfer", Transport::TCP);
        outcome = kivsync(Transport::TCP, *server, {"src/", "REMOTE:dst/"}, {}, environment);
        EXPECT_EQ(server->waitAtMost(SERVED_WITHIN), 0);
        EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
        kiv_testing::tree::expectSameTree(tmp.file("src"), area + "/dst");
    } else {
        tmp.write("area/t.txt", "target\n");
        auto server = serve("listraw", Transport::TCP);
        outcome = run(KIV_LS_PROGRAM, "kiv-ls", Transport::TCP, *server, {"REMOTE:t.txt"}, {}, environment);
        EXPECT_EQ(server->waitAtMost(SERVED_WITHIN), 0);
        EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
        EXPECT_NE(outcome.out.find("ExitCode : 0\n"), std::string::npos) << outcome.out;
    }
    const std::string all = outcome.out + outcome.err;
    if (shown.empty()) {
        EXPECT_EQ(all.find("Authenticating with a key"), std::string::npos) << all;
    } else {
        EXPECT_NE(all.find(shown), std::string::npos) << shown << "\n" << all;
    }
    expectNegotiated(tmp.path(), {"", "", "TCP"});
}

INSTANTIATE_TEST_SUITE_P(RoadMatrix, Logins, ::testing::ValuesIn(loginCells()),
                         [](const ::testing::TestParamInfo<LoginCell>& info) {
                             return cellName(info.param.login.name + "_" + info.param.program);
                         });

// ---------------------------------------------------------------------------------------------
// Each cipher a user can name in AcceptableCryptMethod, and none (the default list), on a push and
// on a pull over TCP. The statistics row names the cipher's transformation, its key length and
// its MAC, so a setting the programs ignored shows.

struct CipherCell {
    const char* cipher;
    bool pull;
};

void PrintTo(const CipherCell& cell, std::ostream* out) { *out << cell.cipher << (cell.pull ? " pull" : " push"); }

const std::vector<const char*> CIPHERS = {
    "DEFAULT",          "AES128/CBC",        "AES192/CBC",        "AES256/CBC",        "AES128/CBC/HMAC",
    "AES192/CBC/HMAC",  "AES256/CBC/HMAC",   "AES128/CBC/VMAC",   "AES192/CBC/VMAC",   "AES256/CBC/VMAC",
    "AES128/CBC/VMAC64", "AES192/CBC/VMAC64", "AES256/CBC/VMAC64", "AES128/CTR/HMAC",   "AES192/CTR/HMAC",
    "AES256/CTR/HMAC",  "AES128/CTR/VMAC",   "AES192/CTR/VMAC",   "AES256/CTR/VMAC",   "AES128/CTR/VMAC64",
    "AES192/CTR/VMAC64", "AES256/CTR/VMAC64", "AES128/GCM",        "AES192/GCM",        "AES256/GCM",
};

std::vector<CipherCell> cipherCells() {
    std::vector<CipherCell> cells;
    for (const char* cipher : CIPHERS) {
        for (const bool pull : {false, true}) cells.push_back({cipher, pull});
    }
    return cells;
}

// The Security column a session under the cipher shows: the cipher's transformation and the
// message digest, then in brackets the message security, the block and key lengths and the MAC.
// The serving side chooses SHA160 from the default digests, which names the HMAC; GCM
// authenticates the data itself (AEAD). The default list's first cipher is AES256/GCM, which the
// serving side accepts.
std::string securityOf(std::string cipher) {
    if (cipher == "DEFAULT") cipher = "AES256/GCM";
    const std::string bits = cipher.substr(3, 3);
    const std::string mode = cipher.substr(7, 3);
    const std::string mac = cipher.size() > 10 ? cipher.substr(11) : (mode == "GCM" ? "AEAD" : "HMAC");
    const std::string transformation =
        mode == "CBC" ? "AES/CBC/PKCS5Padding" : mode == "CTR" ? "AES/CTR/NoPadding" : "AES/GCM/NoPadding";
    const std::map<std::string, std::string> macNames = {
        {"HMAC", "HmacSHA1"}, {"VMAC", "VmacAES"}, {"VMAC64", "VmacAES64"}, {"AEAD", "AEAD"}};
    return transformation + " SHA160 [MAC / B128 K" + bits + " " + macNames.at(mac) + "]";
}

class Ciphers : public RoadCell, public ::testing::WithParamInterface<CipherCell> {};

TEST_P(Ciphers, Cross) {
    const std::string cipher = GetParam().cipher;
    writeConfiguration(cipher == "DEFAULT" ? "" : "AcceptableCryptMethod " + cipher + "\n");
    kiv_testing::tree::makeSource(tmp);
    auto server = serve("transfer", Transport::TCP);
    if (GetParam().pull) {
        fs::create_directories(tmp.file("back"));
        fs::rename(tmp.file("src"), area + "/served");
        expectSucceeded(kivsync(Transport::TCP, *server, {"REMOTE:served/", "back/"}));
        kiv_testing::tree::expectSameTree(area + "/served", tmp.file("back"));
    } else {
        expectSucceeded(kivsync(Transport::TCP, *server, {"src/", "REMOTE:dst/"}));
        kiv_testing::tree::expectSameTree(tmp.file("src"), area + "/dst");
    }
    EXPECT_EQ(server->waitAtMost(SERVED_WITHIN), 0);
    expectNegotiated(tmp.path(), {securityOf(cipher), "None", "TCP"});
}

INSTANTIATE_TEST_SUITE_P(RoadMatrix, Ciphers, ::testing::ValuesIn(cipherCells()),
                         [](const ::testing::TestParamInfo<CipherCell>& info) {
                             const std::string cipher = info.param.cipher;
                             return cellName((cipher == "DEFAULT" ? "default" : cipher) +
                                             (info.param.pull ? "_pull" : "_push"));
                         });

// ---------------------------------------------------------------------------------------------
// A bonded session (--mcd=2: one further connection) on a push and on a pull over TCP: the
// serving side reports both connections, and the statistics row names both. The further
// connection joins a session already under way, so the run is held to a few seconds.

struct BondedCell {
    const char* name;
    bool pull;
};

void PrintTo(const BondedCell& cell, std::ostream* out) { *out << cell.name; }

class Bonded : public RoadCell, public ::testing::WithParamInterface<BondedCell> {};

TEST_P(Bonded, Cross) {
    makeTree();
    tmp.write("src/a/larger.bin", kiv_testing::tree::pseudoRandomBytes(4 * 1048576, 11));
    const std::string report = tmp.file("channels");
    auto server = serve("transfer", Transport::TCP, 1, {"--bonded=1", "--report=" + report});
    if (GetParam().pull) {
        fs::create_directories(tmp.file("back"));
        fs::rename(tmp.file("src"), area + "/served");
        expectSucceeded(kivsync(Transport::TCP, *server, {"REMOTE:served/", "back/"}, {"--mcd=2", "--bwlimit=4M"}));
        kiv_testing::tree::expectSameTree(area + "/served", tmp.file("back"));
    } else {
        expectSucceeded(kivsync(Transport::TCP, *server, {"src/", "REMOTE:dst/"}, {"--mcd=2", "--bwlimit=4M"}));
        kiv_testing::tree::expectSameTree(tmp.file("src"), area + "/dst");
    }
    EXPECT_EQ(server->waitAtMost(SERVED_WITHIN), 0);
    const std::string text = kiv_testing::TempDir::read(report);
    EXPECT_NE(text.find(" CHANNEL 0 "), std::string::npos) << text;
    EXPECT_NE(text.find(" CHANNEL 1 "), std::string::npos) << text;
    expectNegotiated(tmp.path(), {"", "None", "TCP(2)"});
}

INSTANTIATE_TEST_SUITE_P(RoadMatrix, Bonded,
                         ::testing::Values(BondedCell {"mcd2_push", false}, BondedCell {"mcd2_pull", true}),
                         [](const ::testing::TestParamInfo<BondedCell>& info) { return std::string(info.param.name); });

}  // namespace
