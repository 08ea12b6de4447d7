#include "security/kivs_known_hosts.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "crypto/security/key/luzo_key_pair_generator.h"
#include "crypto/security/luzo_signature.h"
#include "foundation/cutil/luzo_umask.h"
#include "foundation/io/io_exceptions.h"
#include "foundation/rt/exceptions.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "security/interaction/kivp_question_events.h"
#include "security/kivp_server_cert_handler.h"
#include "testing/capture_output.h"
#include "testing/kiv_fork.h"
#include "testing/kivp_log_capture.h"
#include "testing/temp_dir.h"

namespace {

using _kiv::proto::interaction::KivpKnownHostsKeyConfirmationEvent;
using _kiv::proto::interaction::KivpKnownHostsKeyConfirmationEventResponse;
using _kiv::proto::interaction::KivpSessionEvent;
using _kiv::proto::interaction::handler::KivpKnownHostsKeyConfirmationEventHandler;
using _kiv::proto::security::KivpSessionServerCertHandler;
using _kiv::security::KivsKnownHost;
using _kiv::security::KivsKnownHostsFile;
using luzo::security::key::LuzoKeyPair;
using luzo::security::key::LuzoKeyPairGenerator;
using Bytes = std::vector<unsigned char>;

std::unique_ptr<LuzoKeyPair> newPair() {
    std::unique_ptr<LuzoKeyPairGenerator> generator(LuzoKeyPairGenerator::createInstance("RSA"));
    generator->initialize(2048);
    return std::unique_ptr<LuzoKeyPair>(generator->createKeyPair());
}

Bytes encoded(const luzo::security::key::LuzoKey& key) {
    size_t n = 0;
    try {
        key.getEncoded(nullptr, 0);
    } catch (const luzo::_rt::LuzoInsufficientBufferException& e) {
        n = static_cast<size_t>(e.getRequired());
    }
    Bytes out(n);
    key.getEncoded(out.data(), n);
    return out;
}

Bytes signedBy(const LuzoKeyPair& pair, const Bytes& message) {
    std::unique_ptr<luzo::security::LuzoSignature> s(
        luzo::security::LuzoSignature::createInstance(luzo::security::LuzoSignature::SHA256_RSA));
    s->initSign(pair.getPrivate());
    s->update(message.data(), message.size());
    Bytes out(1024);
    out.resize(s->sign(out.data(), out.size()));
    return out;
}

struct Keys {
    static Keys& get() {
        static Keys k;
        return k;
    }
    std::unique_ptr<LuzoKeyPair> server = newPair();
    std::unique_ptr<LuzoKeyPair> other = newPair();
    std::unique_ptr<LuzoKeyPair> session = newPair();
};

std::string lineFor(const std::string& host, const LuzoKeyPair& pair) {
    std::unique_ptr<KivsKnownHost> entry(KivsKnownHost::createInstance(host, pair.getPublic()));
    return entry->getDescription();
}

std::vector<std::string> directoryEntries(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* e = readdir(dir)) {
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
        }
        closedir(dir);
    }
    return names;
}

TEST(KivsKnownHost, LinesParseOrFailWithTheirMessages) {
    struct Case {
        const char* line;
        const char* failure;  // null: parses
    } cases[] = {
        {"host\tkiv-rsa\tAAAA", "Public key type was not found in an entry of known_hosts."},
        {"host kiv-rsa\tAAAA", "Public key type is not 'kiv-rsa' in an entry of known_hosts."},
        {"host ssh-rsa AAAA", "Public key type is not 'kiv-rsa' in an entry of known_hosts."},
        {"host kiv-rsa", "Public key in base64 was not found in an entry of known_hosts."},
        {"host kiv-rsa AAAA more", "Further field is found in an entry of known_hosts."},
        {"  Host   KIV-RSA   AAAA  ", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        if (c.failure == nullptr) {
            std::unique_ptr<KivsKnownHost> entry(KivsKnownHost::createByLoad(c.line));
            ASSERT_NE(entry, nullptr);
            std::unique_ptr<KivsKnownHost> same(KivsKnownHost::createByLoad("host kiv-rsa AAAA"));
            std::unique_ptr<KivsKnownHost> otherCase(KivsKnownHost::createByLoad("host kiv-rsa aaaa"));
            EXPECT_TRUE(entry->equals(*same));
            EXPECT_FALSE(entry->equals(*otherCase));
            EXPECT_EQ(entry->getDescription(), "Host   KIV-RSA   AAAA");
            continue;
        }
        try {
            std::unique_ptr<KivsKnownHost> entry(KivsKnownHost::createByLoad(c.line));
            ADD_FAILURE() << "parsed";
        } catch (const luzo::io::LuzoIOException& e) {
            EXPECT_EQ(e.getMessage(), c.failure);
        }
    }
    EXPECT_EQ(KivsKnownHost::createByLoad(" \t "), nullptr);
    EXPECT_THROW(KivsKnownHost::createInstance("", Keys::get().server->getPublic()),
                 luzo::_rt::LuzoIllegalArgumentException);
}

TEST(KivsKnownHostsFile, SaveReplacesTheHostsEntriesKeepsCommentsAndDropsBlankLines) {
    kiv_testing::TempDir tmp;
    Keys& k = Keys::get();
    const std::string path = tmp.write("known_hosts", "   # indented comment\n\nbox " + std::string("kiv-rsa A1\n") +
                                                           "other kiv-rsa B2\r\nBOX kiv-rsa A3\n  \nbox kiv-rsa A4");
    std::unique_ptr<KivsKnownHost> entry(KivsKnownHost::createInstance("box", k.server->getPublic()));
    KivsKnownHostsFile::save(path, *entry);
    EXPECT_EQ(kiv_testing::TempDir::read(path),
              "# indented comment\nother kiv-rsa B2\n" + entry->getDescription() + "\n");
    EXPECT_EQ(directoryEntries(tmp.path()), std::vector<std::string>{"known_hosts"});

    // A malformed line: the save fails and leaves the file as it was, with no temporary file.
    const std::string broken = "box kiv-rsa A1\nbad line\n";
    tmp.write("known_hosts", broken);
    EXPECT_THROW(KivsKnownHostsFile::save(path, *entry), luzo::io::LuzoIOException);
    EXPECT_EQ(kiv_testing::TempDir::read(path), broken);
    EXPECT_EQ(directoryEntries(tmp.path()), std::vector<std::string>{"known_hosts"});
}

TEST(KivsKnownHostsFile, ANewFileAndDirectoryGet0600LessTheMasks) {
    kiv_testing::TempDir tmp;
    const mode_t old = umask(027);
    Luzo_umask_save();
    Luzo_umask_set_extras(0200, 0);
    std::unique_ptr<KivsKnownHost> entry(KivsKnownHost::createInstance("box", Keys::get().server->getPublic()));
    const std::string path = tmp.file("home/.kiv/known_hosts");
    KivsKnownHostsFile::save(path, *entry);
    Luzo_umask_clear_extras();
    umask(old);
    Luzo_umask_save();
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0400u);
    EXPECT_EQ(kiv_testing::TempDir::read(path), entry->getDescription() + "\n");
}

TEST(KivsKnownHostsFile, ConcurrentSavesEachLeaveOneCompleteFile) {
    kiv_testing::TempDir tmp;
    const std::string path = tmp.file("known_hosts");
    const std::string a = lineFor("a", *Keys::get().server);
    const std::string b = lineFor("b", *Keys::get().other);
    std::vector<pid_t> children;
    for (const char* host : {"a", "b"}) {
        pid_t pid = kiv_testing::forkQuietly();
        if (pid == 0) {
            int rc = 0;
            for (int i = 0; i < 50; ++i) {
                try {
                    std::unique_ptr<KivsKnownHost> entry(KivsKnownHost::createByLoad(
                        (std::string(host) == "a" ? a : b).c_str()));
                    KivsKnownHostsFile::save(path, *entry);
                } catch (...) {
                    rc = 1;
                }
            }
            _exit(rc);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string text = kiv_testing::TempDir::read(path);
    EXPECT_TRUE(text == a + "\n" || text == b + "\n" || text == a + "\n" + b + "\n" || text == b + "\n" + a + "\n")
        << text;
    EXPECT_EQ(directoryEntries(tmp.path()), std::vector<std::string>{"known_hosts"});
}

// Answers the known-hosts question as scripted and keeps the event it saw.
class ScriptedConfirmation : public KivpKnownHostsKeyConfirmationEventHandler {
public:
    explicit ScriptedConfirmation(int answer) : answer_(answer) {}
    int asked = 0;
    KivpKnownHostsKeyConfirmationEvent seen;

protected:
    KivpKnownHostsKeyConfirmationEventResponse* _createPerform(const KivpKnownHostsKeyConfirmationEvent& e) override {
        ++asked;
        seen.setHostname(e.getHostname());
        seen.setFingerPrint(e.getFingerPrint());
        seen.setFingerPrintAlgorithm(e.getFingerPrintAlgorithm());
        seen.setNewUnknownHostKey(e.isNewUnknownHostKey());
        seen.setHitAlternativeKnownHostKey(e.isHitAlternativeKnownHostKey());
        return answer_ < 0 ? nullptr : KivpKnownHostsKeyConfirmationEventResponse::createInstance(answer_ == 1);
    }

private:
    int answer_;
};

class HomeHandler : public KivpSessionServerCertHandler {
public:
    HomeHandler(std::string home, int32_t strict, KivpKnownHostsKeyConfirmationEventHandler* handler)
        : KivpSessionServerCertHandler(false, false, "box.example", false, false, false, false, false, strict,
                                       handler),
          home_(std::move(home)) {}

protected:
    std::string _getHomeDirectory() const override { return home_; }

private:
    std::string home_;
};

struct BareKeyCheck {
    kiv_testing::TempDir home;
    std::string knownHosts = home.file(".kiv/known_hosts");

    // The server's key and a message signed by signer.
    bool run(int32_t strict, KivpKnownHostsKeyConfirmationEventHandler* handler, const LuzoKeyPair& signer,
             std::string* err = nullptr, KivpSessionEvent* event = nullptr) {
        Keys& k = Keys::get();
        HomeHandler h(home.path(), strict, handler);
        Bytes key = encoded(k.server->getPublic());
        h.setEncodedServerPublicKey(key.data(), key.size());
        Bytes message = encoded(k.session->getPublic());
        Bytes signature = signedBy(signer, message);
        h.setMessage(message.data(), message.size());
        h.setSignature(signature.data(), signature.size());
        kiv_testing::CaptureStdio io;
        KIVCLITerminalLogHandlerSetup();
        bool ok = h.validate();
        KIVCLITerminalLogHandlerTeardown();
        io.finish();
        if (err != nullptr) *err = io.err;
        if (ok) {
            EXPECT_EQ(encoded(h.getSessionPublicKey()), message);
            EXPECT_TRUE(h.validate());
        }
        if (event != nullptr) h.querySessionEvent(*event);
        return ok;
    }
};

TEST(KivpSessionServerCertHandler, BareKeyUnderStrictYesIsRejectedAndTheFileUntouched) {
    BareKeyCheck check;
    std::string err;
    EXPECT_FALSE(check.run(KivpSessionServerCertHandler::STRICT_YES, nullptr, *Keys::get().server, &err));
    EXPECT_NE(err.find("The host key given from the server was not found in your known_hosts file (" +
                       check.knownHosts + "). So the key will be rejected."),
              std::string::npos)
        << err;
    EXPECT_TRUE(directoryEntries(check.home.path()).empty());
}

TEST(KivpSessionServerCertHandler, ChangedKeyAsksAndIsSavedOnlyAfterTheSignatureVerified) {
    Keys& k = Keys::get();
    BareKeyCheck check;
    const std::string old = "# mine\nbox.example kiv-rsa OLDKEY\nBOX.EXAMPLE kiv-rsa OLD2\n";
    check.home.write(".kiv/known_hosts", old);

    ScriptedConfirmation no(0);
    EXPECT_FALSE(check.run(KivpSessionServerCertHandler::STRICT_ASK, &no, *k.server));
    EXPECT_EQ(no.asked, 1);
    EXPECT_TRUE(no.seen.isHitAlternativeKnownHostKey());
    EXPECT_FALSE(no.seen.isNewUnknownHostKey());
    EXPECT_EQ(no.seen.getFingerPrintAlgorithm(), "SHA256");
    EXPECT_EQ(no.seen.getHostname(), "box.example");
    EXPECT_EQ(kiv_testing::TempDir::read(check.knownHosts), old);

    // "yes", but the message is signed by another key: rejected, file byte-identical.
    ScriptedConfirmation yes(1);
    std::string err;
    EXPECT_FALSE(check.run(KivpSessionServerCertHandler::STRICT_ASK, &yes, *k.other, &err));
    EXPECT_NE(err.find("Validation of the server certificate was failed."), std::string::npos);
    EXPECT_EQ(kiv_testing::TempDir::read(check.knownHosts), old);

    KivpSessionEvent event;
    EXPECT_TRUE(check.run(KivpSessionServerCertHandler::STRICT_ASK, &yes, *k.server, nullptr, &event));
    EXPECT_EQ(kiv_testing::TempDir::read(check.knownHosts), "# mine\n" + lineFor("box.example", *k.server) + "\n");
    const std::string fp = event.getServerKeyFingerPrint();
    ASSERT_EQ(fp.size(), 7u + 44u);
    EXPECT_EQ(fp.substr(0, 7), "SHA256:");
    EXPECT_EQ(fp.back(), '=');
    EXPECT_EQ(fp.find('=', 7), fp.size() - 1);
    EXPECT_EQ(event.getServerKeyAlgorithm(), "RSA 2048");

    // Now known: no question, no change.
    ScriptedConfirmation never(-1);
    EXPECT_TRUE(check.run(KivpSessionServerCertHandler::STRICT_ASK, &never, *k.server));
    EXPECT_EQ(never.asked, 0);
}

// Not asking accepts a host never seen, never a changed key; a file that cannot be read says so on
// the terminal, not only in the log.
TEST(KivpSessionServerCertHandler, StrictNoRefusesAChangedKeyAndFileFailuresAreShown) {
    Keys& k = Keys::get();
    BareKeyCheck check;
    const std::string old = "box.example kiv-rsa OLDKEY\n";
    check.home.write(".kiv/known_hosts", old);
    std::string err;
    EXPECT_FALSE(check.run(KivpSessionServerCertHandler::STRICT_NO, nullptr, *k.server, &err));
    EXPECT_NE(err.find("!![WARNING] A server key might be changed or unexpected key might be requested.!!\n"
                       "The host key given from the server was not found in your known_hosts file (" +
                       check.knownHosts + "). So the key will be rejected."),
              std::string::npos)
        << err;
    EXPECT_EQ(kiv_testing::TempDir::read(check.knownHosts), old);

    check.home.write(".kiv/known_hosts", "box.example kiv-rsa\n");
    EXPECT_FALSE(check.run(KivpSessionServerCertHandler::STRICT_NO, nullptr, *k.server, &err));
    EXPECT_NE(err.find("An I/O error occurred in processing a known_hosts file. Public key in base64 was not "
                       "found in an entry of known_hosts."),
              std::string::npos)
        << err;
    EXPECT_EQ(kiv_testing::TempDir::read(check.knownHosts), "box.example kiv-rsa\n");
}

TEST(KivpSessionServerCertHandler, NoAnswerMissingHomeAndUnreadableFilesReject) {
    Keys& k = Keys::get();
    {
        BareKeyCheck check;
        ScriptedConfirmation silent(-1);
        kiv_testing::KivpLogCapture log;
        EXPECT_FALSE(check.run(KivpSessionServerCertHandler::STRICT_ASK, &silent, *k.server));
        EXPECT_TRUE(log.contains("The response of confirmation about known_hosts was not found."));
        EXPECT_TRUE(directoryEntries(check.home.path()).empty());
    }
    {
        // known_hosts is a directory: a read error, not an empty file.
        BareKeyCheck check;
        ASSERT_EQ(mkdir(check.home.file(".kiv").c_str(), 0700), 0);
        ASSERT_EQ(mkdir(check.knownHosts.c_str(), 0700), 0);
        kiv_testing::KivpLogCapture log;
        EXPECT_FALSE(check.run(KivpSessionServerCertHandler::STRICT_NO, nullptr, *k.server));
        EXPECT_TRUE(log.contains("An I/O error occurred in processing a known_hosts file."));
    }
    {
        // No file under "no": created with the one entry.
        BareKeyCheck check;
        EXPECT_TRUE(check.run(KivpSessionServerCertHandler::STRICT_NO, nullptr, *k.server));
        EXPECT_EQ(kiv_testing::TempDir::read(check.knownHosts), lineFor("box.example", *k.server) + "\n");
    }
    EXPECT_THROW(KivpSessionServerCertHandler::createInstance(false, false, "h", false, false, false, false, false, 3,
                                                               nullptr),
                 luzo::_rt::LuzoIllegalArgumentException);
}

}  // namespace
