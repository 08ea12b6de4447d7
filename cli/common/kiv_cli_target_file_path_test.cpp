#include "cli/common/kiv_cli_target_file_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "testing/capture_output.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::_cli::_common::TargetFilePath;

constexpr uint16_t D = 874;

enum Flags { NONE = 0, BARE = 1, USER = 2 };

struct Expect {
    const char* operand;
    std::vector<int> flagSets;  // each combination the row holds for
    bool local;
    bool localSpecified;
    bool remoteIndicated;
    const char* user;
    const char* host;
    uint16_t port;
    const char* path;
};

const std::vector<int> ANY = {NONE, BARE, USER, BARE | USER};

TEST(TargetFilePathTest, OperandTable) {
    const Expect rows[] = {
        {"LOCAL:/tmp/x", ANY, true, true, false, "", "", 0, "/tmp/x"},
        {"local:x:y", ANY, true, true, false, "", "", 0, "x:y"},
        {":dir/f", ANY, true, false, true, "", "", 0, "dir/f"},
        {"server:/data", ANY, false, false, false, "", "server", D, "/data"},
        {"server:2222:/data", ANY, false, false, false, "", "server", 2222, "/data"},
        {"server:2222", ANY, false, false, false, "", "server", 2222, ""},
        {"server::22", ANY, false, false, false, "", "server", D, "22"},
        {"server:123456:/x", ANY, false, false, false, "", "server", D, "123456:/x"},
        {"server:65535:/x", ANY, false, false, false, "", "server", 65535, "/x"},
        {"server", {BARE, BARE | USER}, false, false, false, "", "server", D, ""},
        {"server", {NONE, USER}, true, false, false, "", "", 0, "server"},
        // After "@" a host alone is always a server, whether or not the caller allows a bare host.
        {"u1@server", {USER, BARE | USER}, false, false, false, "u1", "server", D, ""},
        {"backup@nas", {USER, BARE | USER}, false, false, false, "backup", "nas", D, ""},
        {"u1@server", {NONE}, true, false, false, "", "", 0, "u1@server"},
        {"u1@server:/d", {NONE, BARE}, true, false, false, "", "", 0, "u1@server:/d"},
        {"u1@server:/d", {USER, BARE | USER}, false, false, false, "u1", "server", D, "/d"},
        {"@server:/d", {USER, BARE | USER}, false, false, false, "", "server", D, "/d"},
        {"[fe80::1]:2222:/p", ANY, false, false, false, "", "fe80::1", 2222, "/p"},
        {"[fe80::1]/p", ANY, false, false, false, "", "fe80::1", D, "/p"},
        {"[fe80::zz]:/p", ANY, true, false, false, "", "", 0, "[fe80::zz]:/p"},
        {"fe80::1:/p", ANY, false, false, false, "", "fe80", D, "1:/p"},
        {"C:/dir", ANY, true, false, false, "", "", 0, "C:/dir"},
        {"7:/dir", ANY, false, false, false, "", "7", D, "/dir"},
        {"10.0.0.1:/x", ANY, false, false, false, "", "10.0.0.1", D, "/x"},
        // The address finder takes whole dotted quads only, and "5" is no top-level label.
        {"1.2.3.4.5:/x", ANY, true, false, false, "", "", 0, "1.2.3.4.5:/x"},
        {"256.1.1.1:/x", ANY, true, false, false, "", "", 0, "256.1.1.1:/x"},
        {"a..b.cd:/x", ANY, false, false, false, "", "a..b.cd", D, "/x"},
        {"my.host.123:/x", ANY, true, false, false, "", "", 0, "my.host.123:/x"},
    };
    for (const auto& row : rows) {
        for (int flags : row.flagSets) {
            SCOPED_TRACE(std::string(row.operand) + " flags " + std::to_string(flags));
            TargetFilePath p(row.operand, D, flags & BARE, flags & USER);
            EXPECT_EQ(p.isRemote(), !row.local);
            EXPECT_EQ(p.isLocalSpecified(), row.localSpecified);
            EXPECT_EQ(p.isRemoteIndicated(), row.remoteIndicated);
            EXPECT_EQ(p.GetRemoteUsername(), row.user);
            EXPECT_EQ(p.GetRemoteHost(), row.host);
            EXPECT_EQ(p.GetRemotePort(), row.port);
            // Only a server operand naming no port of its own takes the default (no row names D).
            EXPECT_EQ(p.isDefaultPort(), !row.local && row.port == D);
            EXPECT_EQ(p.GetTargetPath(), row.path);
        }
    }
}

TEST(TargetFilePathTest, RefusedOperands) {
    struct Row {
        const char* operand;
        bool bare;
        bool user;
        std::optional<std::string> message;  // empty optional: no message at all
    } rows[] = {
        {"", true, true, std::string()},
        {"u1@", true, true, "The path includes a user name, but it dose not have a host name."},
        {"u1@", false, true, "The path includes a user name, but it dose not have a host name."},
        {"server:/a@b", false, true, "The path includes a user name, but it dose not have a host name."},
        {"server:/a@b", true, true, "The path includes a user name, but it dose not have a host name."},
        {"server:70000:/x", false, false, std::string()},
        {"server:99999", true, true, std::string()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.operand);
        try {
            TargetFilePath p(row.operand, D, row.bare, row.user);
            ADD_FAILURE() << "accepted, port " << p.GetRemotePort();
        } catch (const luzo::_rt::LuzoIllegalArgumentException& e) {
            EXPECT_EQ(e.getMessage(), *row.message);
        }
    }
}

TEST(TargetFilePathTest, ApplyHostAndPort) {
    TargetFilePath local("LOCAL:/x", D, false, false);
    try {
        local.applyHostAndPort("srv", 22, false);
        ADD_FAILURE();
    } catch (const luzo::_rt::LuzoIllegalStateException& e) {
        EXPECT_EQ(e.getMessage(),
                  "The local specifier of 'LOCAL:' is specified, but trying to set a host and a port of remote server.");
    }
    EXPECT_FALSE(local.isRemote());

    TargetFilePath plain("/x", D, false, false);
    try {
        plain.applyHostAndPort("srv", 22, true);
        ADD_FAILURE();
    } catch (const luzo::_rt::LuzoIllegalStateException& e) {
        EXPECT_EQ(e.getMessage(), "The remote specifier of ':' is required.");
    }
    EXPECT_THROW(plain.applyHostAndPort("", 22, false), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_FALSE(plain.isRemote());
    plain.applyHostAndPort("srv", 22, false);
    EXPECT_TRUE(plain.isRemote());
    EXPECT_EQ(plain.getDescription(), "srv:22:/x");

    TargetFilePath indicated(":d", D, false, false);
    EXPECT_THROW(indicated.applyPort(1), luzo::_rt::LuzoIllegalStateException);
    indicated.applyHostAndPort("srv", 22, true);
    EXPECT_EQ(indicated.GetRemoteHost(), "srv");
    EXPECT_EQ(indicated.GetTargetPath(), "d");

    TargetFilePath remote("Server:22:/a", D, false, false);
    remote.applyHostAndPort("server", 22, true);  // the same server in other case
    EXPECT_EQ(remote.GetRemoteHost(), "Server");
    EXPECT_THROW(remote.applyHostAndPort("server", 23, false), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_THROW(remote.applyHostAndPort("other", 22, false), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(remote.GetRemotePort(), 22);
    remote.applyPort(2222);
    EXPECT_EQ(remote.GetRemotePort(), 2222);

    TargetFilePath withUser("u@host:/a", D, false, true);
    EXPECT_THROW(withUser.validateAsSecondWithoutUsername(), luzo::_rt::LuzoIllegalArgumentException);
    remote.validateAsSecondWithoutUsername();
}

TEST(TargetFilePathTest, PrintAndWildcards) {
    kiv_testing::CaptureFd out(1);
    TargetFilePath("srv:22:/a/*.c", D, false, false).printTargetPath();
    TargetFilePath("srv:22:/a*/b", D, false, false).printTargetPath();
    TargetFilePath(":rel?", D, false, false).printTargetPath();
    TargetFilePath("/dir/", D, false, false).printTargetPath();
    EXPECT_EQ(out.finish(), "srv:22:/a/*.c <include Wildcard>\nsrv:22:/a*/b\nLOCAL:rel? <include Wildcard>\nLOCAL:/dir/\n");
}

TEST(TargetFilePathTest, LocalStatus) {
    kiv_testing::TempDir tmp;
    std::string file = tmp.write("f", "x");
    struct Row {
        std::string operand;
        bool exists, directory, regular;
    } rows[] = {
        {file, true, false, true},
        {tmp.path(), true, true, false},
        {tmp.file("missing"), false, false, false},
        {"localhost:" + file, false, false, false},
    };
    for (const auto& row : rows) {
        TargetFilePath p(row.operand, D, false, false);
        EXPECT_EQ(p.isExistOnLocal(), row.exists) << row.operand;
        EXPECT_EQ(p.isDirectoryOnLocal(), row.directory) << row.operand;
        EXPECT_EQ(p.isFileOnLocal(), row.regular) << row.operand;
    }
}

}  // namespace
