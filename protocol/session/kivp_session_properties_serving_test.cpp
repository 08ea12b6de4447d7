/*
 * Exercises the serving side of the session properties: loading document roots from responder node
 * properties, deciding file access from them, and keeping the user's identity, umasks and callback
 * script. The tests build a properties object, feed it through loadResponderNodeProperties or
 * setters, and read the outcome back through getters, acquire() or the captured log. Order of
 * calls matters in several of them: roots gather over repeated loads, and a home directory takes
 * effect on what was set before it. The two helpers at the top turn the root list into names and
 * build authorisations in one expression.
 */
#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "foundation/security/luzo_user_security_context.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/records/kivd_document_root.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "runtime/kiv_file.h"
#include "testing/kivp_log_capture.h"

namespace {

using _kiv::_rt::KivFile;
using _kiv::driver::KivdDocumentRoot;
using _kiv::proto::KivpSessionProperties;
using _kiv::proto::security::KivpPrivilegeSeparationLocalHashedAccessAuthz;
using _kiv::proto::security::KivpPrivilegeSeparationUmask;

constexpr int32_t READ = KivdDocumentRoot::DOC_ACC_READ;
constexpr int32_t WRITE = KivdDocumentRoot::DOC_ACC_WRITE;
constexpr int32_t NORMALIZED = KivdDocumentRoot::DOC_PRSLV_NORMALIZED;

// Walks the roots by index until get() gives null, so null is the end mark and no count is needed.
// Names come back in list order with duplicates kept, which lets one comparison check order and
// number together.
std::vector<std::string> rootNames(const KivpSessionProperties& p) {
    std::vector<std::string> names;
    for (size_t i = 0; p.getDocumentRoots().get(i) != nullptr; ++i) {
        names.push_back(p.getDocumentRoots().get(i)->getDocumentRootName());
    }
    return names;
}

// Sets only the path and the two rights. A test that also wants specific files or no child
// directories adds them to the returned value before passing it on.
KivpPrivilegeSeparationLocalHashedAccessAuthz authz(const std::string& path, bool read, bool write) {
    KivpPrivilegeSeparationLocalHashedAccessAuthz a;
    a.setPath(path);
    a.setReadable(read);
    a.setWritable(write);
    return a;
}

TEST(KivpSessionPropertiesServingTest, NodePropertiesGiveTheRootsAndTheFirstPermittingOneIsTheDefault) {
    _kiv::node::KivnResponderProperties node;
    node.setIdleTimeout(600);
    node.setUserDirectoryFallbackAvailable(true);
    node.setRejectOnUserHomeDirectoryNotFound(true);
    node.setMaximumAuthenticationTries(3);
    // The rejecting root stands first, so the default cannot simply be the first one added: it has
    // to skip "secret" and land on "data". The arguments after the mask are home isolation, then
    // the r, w, o and d permissions, in the order of the log line checked further down.
    node.addDocumentRootProperty("secret", true, "/data/secret", NORMALIZED, false, true, true, true, true);
    node.addDocumentRootProperty("data", false, "/data", NORMALIZED, false, true, false, false, false);
    node.addDocumentRootProperty("srv", false, "/srv", NORMALIZED, true, true, true, false, false);

    // The capture has to exist before the load, because the add_docroot lines are written while
    // the roots are being added.
    kiv_testing::KivpLogCapture capture;
    KivpSessionProperties p;
    p.loadResponderNodeProperties(node);
    EXPECT_EQ(p.getIdleTimeout(), 600U);
    EXPECT_TRUE(p.isUserDirectoryFallbackAvailable());
    EXPECT_TRUE(p.isRejectOnUserHomeDirectoryNotFound());
    EXPECT_EQ(p.getMaximumAuthenticationTries(), 3);
    EXPECT_EQ(rootNames(p), (std::vector<std::string> {"secret", "data", "srv"}));
    ASSERT_NE(p.getDefaultDocumentRoot(), nullptr);
    EXPECT_EQ(p.getDefaultDocumentRoot()->getDocumentRootName(), "data");
    EXPECT_TRUE(capture.contains("add_docroot [name=data, reject=0, path=/data[normalized], home_iso=0, "
                                 "permission[r=1, w=0, o=0, d=0]]"));

    // The rows pin the reason codes: 1 for a path under no root, 2 for a root that lacks the
    // right, 3 for a rejecting root. "/database" gets 1 because "/data" matches only at a path
    // separator, and "/data/secret/x" gets 3 although the wider "/data" would permit the read.
    struct Case {
        const char* path;
        int32_t access;
        bool allowed;
        int32_t reason;
    };
    for (const Case& c : std::vector<Case> {{"/data/a/b", READ, true, 0},
                                            {"/data/a/b", WRITE, false, 2},
                                            {"/database", READ, false, 1},
                                            {"/data/secret/x", READ, false, 3},
                                            {"/srv/x", WRITE, true, 1}}) {  // an earlier area left its reason
        SCOPED_TRACE(c.path);
        // No row expects -1, so a match proves that acquire() writes the reason on allowed access
        // too. A reason of 1 next to a result of true means that the reason counts only when
        // access is refused.
        int32_t reason = -1;
        EXPECT_EQ(p.acquire(KivFile(std::string(c.path)), c.access, reason), c.allowed);
        EXPECT_EQ(reason, c.reason);
    }
    // Both files in areas with the same rights, or not.
    int32_t reason = -1;
    EXPECT_TRUE(p.acquire(KivFile(std::string("/data/a")), KivFile(std::string("/data/b")), reason));
    // "/data" gives read only without home isolation, while "/srv" gives read and write with it,
    // so the pair is refused with the reason for a missing right.
    EXPECT_FALSE(p.acquire(KivFile(std::string("/data/a")), KivFile(std::string("/srv/b")), reason));
    EXPECT_EQ(reason, 2);
}

// The default is chosen once and survives later loads, and a load appends to the list instead of
// replacing it. Here "reject" is passed over, "first" becomes the default, and "second", from
// another node, only raises the count to 3.
TEST(KivpSessionPropertiesServingTest, ALaterPermittingRootNeverReplacesTheDefault) {
    _kiv::node::KivnResponderProperties node;
    node.addDocumentRootProperty("reject", true, "/a", NORMALIZED, false, true, false, false, false);
    node.addDocumentRootProperty("first", false, "/b", NORMALIZED, false, true, false, false, false);
    KivpSessionProperties p;
    p.loadResponderNodeProperties(node);
    _kiv::node::KivnResponderProperties more;
    more.addDocumentRootProperty("second", false, "/c", NORMALIZED, false, true, false, false, false);
    p.loadResponderNodeProperties(more);
    EXPECT_EQ(p.getDefaultDocumentRoot()->getDocumentRootName(), "first");
    EXPECT_EQ(rootNames(p).size(), 3U);

    // A failing root leaves the roots added before it.
    _kiv::node::KivnResponderProperties bad;
    bad.addDocumentRootProperty("fine", false, "/d", NORMALIZED, false, true, false, false, false);
    // A mask of 0 is not accepted, and the load throws at this second entry. Nothing is rolled
    // back, so the list grows from 3 names to 4, not 5 and not back to 3.
    bad.addDocumentRootProperty("mode0", false, "/e", 0, false, true, false, false, false);
    EXPECT_THROW(p.loadResponderNodeProperties(bad), luzo::_rt::LuzoIllegalArgumentException);
    EXPECT_EQ(rootNames(p), (std::vector<std::string> {"reject", "first", "second", "fine"}));
}

TEST(KivpSessionPropertiesServingTest, LocalHashedAccessReplacesTheRootsOnlyWithHashAndAuthorisations) {
    _kiv::node::KivnResponderProperties node;
    node.addDocumentRootProperty("data", false, "/data", NORMALIZED, false, true, true, true, true);
    KivpSessionProperties p;
    p.loadResponderNodeProperties(node);

    p.setLocalHashedAccessAuthorizations("", {authz("/x", true, true)});
    // A hash alone is not enough: with no authorisations in the list the call leaves the loaded
    // "data" root in place.
    p.setLocalHashedAccessAuthorizations("3f2a", {});
    EXPECT_EQ(rootNames(p), std::vector<std::string> {"data"});
    EXPECT_FALSE(p.hasLocalHashedAccessAuthorization());

    KivpPrivilegeSeparationLocalHashedAccessAuthz files = authz("/home/alice/share", true, false);
    files.setNoChildDirectory(true);
    files.addSpecificFile("a.txt");
    p.setLocalHashedAccessAuthorizations("3f2a", {authz("/home/alice/in", true, true), files});
    // Both new roots carry the same fixed name, so a root name is no unique key. Their number and
    // order follow the list of authorisations.
    EXPECT_EQ(rootNames(p), (std::vector<std::string> {"hashed_access_control", "hashed_access_control"}));
    EXPECT_TRUE(p.hasLocalHashedAccessAuthorization());
    EXPECT_EQ(p.getLocalHashedAccessHash(), "3f2a");
    // Replacing the list does not touch the default root. It still answers "data" although the
    // list no longer holds that name, so a reader of the default must not expect to find it in the
    // list.
    EXPECT_EQ(p.getDefaultDocumentRoot()->getDocumentRootName(), "data");
    EXPECT_TRUE(p.hasSpecificFilesToAcquire());
    EXPECT_TRUE(p.hasNoChildDirectoryToAcquire());
    // Only "a.txt" was added, and a single file does not count as multiple. The path reported
    // below is that of the authorisation, "/home/alice/share", without the file name.
    EXPECT_FALSE(p.hasMultipleSpecificFilesToAcquire());
    std::list<std::string> paths;
    p.queryPathsToAcquireAsSpecificFiles(paths);
    EXPECT_EQ(paths, std::list<std::string> {"/home/alice/share"});

    struct Case {
        const char* path;
        int32_t access;
        bool allowed;
    };
    // The third row fails because "b.txt" is not among the specific files, the fourth because the
    // authorisation is read only, and the last because the "/data" root was replaced.
    for (const Case& c : std::vector<Case> {{"/home/alice/in/f", WRITE, true},
                                            {"/home/alice/share/a.txt", READ, true},
                                            {"/home/alice/share/b.txt", READ, false},
                                            {"/home/alice/share/a.txt", WRITE, false},
                                            {"/data/f", READ, false}}) {
        SCOPED_TRACE(c.path);
        int32_t reason = -1;
        EXPECT_EQ(p.acquire(KivFile(std::string(c.path)), c.access, reason), c.allowed);
    }
}

TEST(KivpSessionPropertiesServingTest, HomeIsolationNeedsAHomeDirectory) {
    _kiv::node::KivnResponderProperties node;
    node.addDocumentRootProperty("home", false, "/home", NORMALIZED, true, true, true, false, false);
    KivpSessionProperties p;
    p.loadResponderNodeProperties(node);
    int32_t reason = -1;
    // With no home directory known this call changes nothing, so the isolation has to be set up
    // again once the home is there.
    p.setupHomeIsolation();
    EXPECT_TRUE(p.acquire(KivFile(std::string("/home/bob/f")), READ, reason));
    p.setUserHomeDirectory("/home/alice/");
    p.setupHomeIsolation();
    // The "/home" root now covers only "/home/alice", so a neighbour's file is treated like a path
    // outside the roots and gets reason 1. The trailing slash in the home directory does no harm
    // to the match.
    EXPECT_FALSE(p.acquire(KivFile(std::string("/home/bob/f")), READ, reason));
    EXPECT_EQ(reason, 1);
    EXPECT_TRUE(p.acquire(KivFile(std::string("/home/alice/f")), READ, reason));
}

TEST(KivpSessionPropertiesServingTest, UnixPermissionGroupsTableOfAThousand) {
    KivpSessionProperties p;
    EXPECT_FALSE(p.hasUnixUserPermissioin());
    std::vector<uint32_t> groups(KivpSessionProperties::MAX_GROUPS_);
    for (size_t i = 0; i < groups.size(); ++i) {
        groups[i] = static_cast<uint32_t>(5000 + i);
    }
    // The count passed is 2, yet index 999 reads back 5000 + 999 = 5999. The whole table is taken
    // whatever the count says, so the array must hold MAX_GROUPS_ entries.
    p.setUnixUserPermission(1001, 100, 2, groups.data(), true, "alice");
    EXPECT_TRUE(p.hasUnixUserPermissioin());
    EXPECT_EQ(p.getUnixUserPermissioinUID(), 1001U);
    EXPECT_EQ(p.getUnixUserPermissioinGID(), 100U);
    EXPECT_EQ(p.getUnixUserPermissioinNumGroups(), 2);
    EXPECT_TRUE(p.getUnixUserPermissioinLookupGroups());
    EXPECT_EQ(p.getUnixUserPermissionUsername(), "alice");
    EXPECT_EQ(p.getUnixUserPermissioinGroup(0), 5000U);
    EXPECT_EQ(p.getUnixUserPermissioinGroup(999), 5999U);
    // The index is checked against the table size of 1000, not against the count of 2.
    EXPECT_THROW(p.getUnixUserPermissioinGroup(1000), luzo::_rt::LuzoIllegalArgumentException);
}

TEST(KivpSessionPropertiesServingTest, UserSecurityContextIsAnOwnClone) {
    KivpSessionProperties p;
    EXPECT_FALSE(p.hasUserSecurityContext());
    // Asking for a context that was never set throws instead of giving null, so a caller checks
    // hasUserSecurityContext() first.
    EXPECT_THROW(p.getUserSecurityContext(), luzo::_rt::LuzoIllegalStateException);
    {
        std::unique_ptr<luzo::_rt::LuzoUserSecurityContext> context(
            luzo::_rt::LuzoUserSecurityContext::createInstance(1001, 100));
        p.setUserSecurityContext(*context);
        // The pointers differ, so the properties do not depend on the caller's object, which is
        // destroyed at the end of this block.
        EXPECT_NE(p.getUserSecurityContext(), context.get());
    }
    std::unique_ptr<luzo::_rt::LuzoUserSecurityContext> other(
        luzo::_rt::LuzoUserSecurityContext::createInstance(1002, 100));
    // A second context is accepted while the first clone is still held.
    p.setUserSecurityContext(*other);
    EXPECT_TRUE(p.hasUserSecurityContext());
}

TEST(KivpSessionPropertiesServingTest, CallbackScriptTildeFollowsAHomeSetAfterIt) {
    KivpSessionProperties before;
    // The tilde is kept as written here and is expanded only when the home directory arrives, for
    // the script path and the data store path alike.
    before.setCallbackScript(true, "~/cb", "~/cb.d", false, false, true);
    before.setUserHomeDirectory("/home/alice");
    EXPECT_EQ(before.getCallbackScriptPath(), "/home/alice/cb");
    EXPECT_EQ(before.getCallbackScriptDataStorePath(), "/home/alice/cb.d");
    EXPECT_TRUE(before.getCallbackScriptNoSymbolicLink());

    KivpSessionProperties after;
    after.setUserHomeDirectory("/home/alice");
    // In the reverse order nothing expands the tilde: setting the script does not look at a home
    // that is already known.
    after.setCallbackScript(true, "~/cb", "~/cb.d", false, false, false);
    EXPECT_EQ(after.getCallbackScriptPath(), "~/cb");

    KivpSessionProperties unused;
    // With the first argument false the later home directory leaves the path as it is.
    unused.setCallbackScript(false, "~/cb", "", false, false, false);
    unused.setUserHomeDirectory("/home/alice");
    EXPECT_EQ(unused.getCallbackScriptPath(), "~/cb");
}

TEST(KivpSessionPropertiesServingTest, UmasksAreCopiedAndLogged) {
    kiv_testing::KivpLogCapture capture;
    KivpSessionProperties p;
    KivpPrivilegeSeparationUmask user(0022);
    // The anonymous umask has one mask for files and one for directories. They are kept as a
    // common 0022 plus what each adds: 0027 without 0022 leaves 0005 for files, and 0022 without
    // 0022 leaves 0000 for directories.
    p.setUmasks(user, KivpPrivilegeSeparationUmask(0027, 0022));
    // Changing the caller's object after the call must not reach the kept copy, which still reads
    // 0022 below.
    user.load(0077);
    EXPECT_EQ(p.getUmask().getUmask(), 0022);
    EXPECT_EQ(p.getUmaskAnonymous().getFileUmask(), 0005);
    p.setUmaskApplied(p.getUmaskAnonymous());
    // A separate file part is enough to make a umask non-standard, even though the directory part
    // adds no bits.
    EXPECT_FALSE(p.getUmaskApplied().isStandard());
    EXPECT_TRUE(capture.contains("set_umasks done (user=ps_umask[1:0022, f=0:0000, d=0:0000], "
                                 "anonymous=ps_umask[1:0022, f=1:0005, d=1:0000])."));
    EXPECT_TRUE(capture.contains("set_umask_applied done (ps_umask[1:0022, f=1:0005, d=1:0000])."));
}

}  // namespace
