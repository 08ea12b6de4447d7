/*
 * Checks how a negotiation between a client and a serving side ends, depending on the requested
 * paths, the options and the state of the serving side's tree. A case describes the client's
 * request as a Node and adjusts the properties in Peers, then Peers is built from that node and
 * run, and the response and both handlers are compared with the expected reason. That order
 * matters, because the node and the properties have to be final before the build. The first group
 * works on destination and source rules, a single test covers a missing digest, and the fixture at
 * the end repeats requests with and without a document area.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "testing/kivp_log_capture.h"
#include "testing/temp_dir.h"
#include "testing/transfer/session/kivd_transfer_session_operation_handler_test_support.h"
#include "transfer/session/kivd_transfer_session_operation_handler.h"

namespace {

using namespace kivdt_test;
using kiv_testing::TempDir;

// The client's node, the serving side's session and the tree, and the reason the serving side
// answers; 0 means both peers end negotiated.
struct Check {
    const char* name;
    // Runs before the peers are built, so it may replace the node completely, as the tree cases
    // do, or only modify a prepared one, as the area cases do. It may also override properties
    // that the loop has set beforehand.
    std::function<void(Node&, Peers&, const TempDir&)> setup;
    uint16_t reason;
};

// A transfer to or from the serving side, with the checks of a proper copy and sync on.
Node transferring(bool pull, const std::string& destination, std::initializer_list<std::string> sources) {
    Node node;
    // The named host is the remote end: a source host makes the serving side send, a destination
    // host makes it receive.
    if (pull) {
        node.setSrcHost("server");
    } else {
        node.setDstHost("server");
    }
    for (const std::string& source : sources) {
        node.addSource(source);
    }
    node.setDestination(destination);
    node.setUseProperCopyAndSync(true);
    return node;
}

Node pushingTo(const std::string& destination, std::initializer_list<std::string> sources) {
    return transferring(false, destination, sources);
}

Node pullingTo(const std::string& destination, std::initializer_list<std::string> sources) {
    return transferring(true, destination, sources);
}

void expectAnswer(Peers& peers, uint16_t reason) {
    // A response without an abort carries no reason, so it is mapped to 0 and one comparison
    // covers both accepted and refused requests. The response is dereferenced here, so call this
    // only after a run that raised no fatal failure.
    const uint16_t answered =
        peers.x.responseReceived->hasAbort() ? peers.x.responseReceived->getAbortReason() : uint16_t {0};
    EXPECT_EQ(answered, reason);
    EXPECT_EQ(peers.server.handler->isEstablished(), reason == 0);
    EXPECT_EQ(peers.client.handler->isEstablished(), reason == 0);
    EXPECT_EQ(peers.client.handler->getNegotiationFailureReason(), reason);
    // Holds for a refusal too: the exchange has completed, and only isEstablished tells whether a
    // transfer may follow. With 0xA001, for example, the client is negotiated but not established.
    EXPECT_TRUE(peers.client.handler->isNegotiated());
}

TEST(KivdTransferSessionChecks, DestinationAndSourcesOnATree) {
    // Neighbouring cases mostly differ in one option or path, so that the changed answer can be
    // put down to it. Sending a.txt to the missing "missing/" gives 0xA00A, and the same request
    // with SyncEx gives 0.
    const Check checks[] = {
        {"trailing slash on a missing directory",
         [](Node& n, Peers&, const TempDir& t) { n = pushingTo(t.file("missing/"), {t.file("a.txt")}); }, 0xA00A},
        {"trailing slash on a missing directory with SyncEx",
         [](Node& n, Peers&, const TempDir& t) {
             n = pushingTo(t.file("missing/"), {t.file("a.txt")});
             n.setSyncEx(true);
         },
         0},
        {"missing parent", [](Node& n, Peers&, const TempDir& t) { n = pushingTo(t.file("nodir/x"), {t.file("a.txt")}); },
         0xA001},
        {"parent a file", [](Node& n, Peers&, const TempDir& t) { n = pushingTo(t.file("a.txt/x"), {t.file("b.txt")}); },
         0xA00A},
        {"parent a directory, destination missing",
         [](Node& n, Peers&, const TempDir& t) { n = pushingTo(t.file("dir/new"), {t.file("a.txt")}); }, 0},
        {"relative destination without working or home directory",
         [](Node& n, Peers& p, const TempDir& t) {
             n = pushingTo("rel/x", {t.file("a.txt")});
             // The loop has already pointed the working directory at the tree, so this case has to
             // override it here, before the build. Otherwise "rel/x" would have a base to be
             // resolved against.
             p.server.properties.setWorkingDirectory("");
         },
         0xA001},
        {"relative source without working or home directory on a sending serving side",
         [](Node& n, Peers& p, const TempDir& t) {
             n = pullingTo(t.file("dir"), {"src"});
             // The destination is absolute and exists, which leaves the relative source as the
             // cause. A source without a base is answered with 0xFFFE, unlike the 0xA001 for a
             // relative destination.
             p.server.properties.setWorkingDirectory("");
         },
         0xFFFE},
        {"one source directory without recursion",
         [](Node& n, Peers&, const TempDir& t) { n = pushingTo(t.file("dir"), {t.file("srcdir")}); }, 0xA013},
        {"one source directory with recursion",
         [](Node& n, Peers&, const TempDir& t) {
             n = pushingTo(t.file("dir"), {t.file("srcdir")});
             n.setCopyInRecursive(true);
         },
         0},
        {"one source named by a pattern",
         [](Node& n, Peers&, const TempDir& t) { n = pushingTo(t.file("dir"), {t.file("src*")}); }, 0},
        {"one file onto an existing file",
         [](Node& n, Peers&, const TempDir& t) { n = pushingTo(t.file("b.txt"), {t.file("a.txt")}); }, 0},
        {"a regular expression source onto an existing file",
         [](Node& n, Peers&, const TempDir& t) {
             n = pushingTo(t.file("b.txt"), {t.file("a.txt")});
             // The paths are those of the preceding case, which is accepted. The regular
             // expression flag alone turns the answer from 0 into 0xA011.
             n.setRegex(true);
         },
         0xA011},
        {"a recursive source directory onto an existing file",
         [](Node& n, Peers&, const TempDir& t) {
             n = pushingTo(t.file("b.txt"), {t.file("srcdir")});
             // Recursion is on, so the refusal is not the 0xA013 of a directory sent without it.
             // The same source with recursion into "dir" is accepted; here the target b.txt is a
             // file.
             n.setCopyInRecursive(true);
         },
         0xA011},
        {"two sources onto a missing destination",
         [](Node& n, Peers&, const TempDir& t) { n = pushingTo(t.file("new"), {t.file("a.txt"), t.file("b.txt")}); },
         0xA012},
        {"two sources onto a missing destination in SYNC copy mode",
         [](Node& n, Peers&, const TempDir& t) {
             n = pushingTo(t.file("new"), {t.file("a.txt"), t.file("b.txt")});
             n.setCopyMode(Node::COPY_MODE_TYPE::SYNC);
         },
         0},
        {"two sources onto a missing destination with SyncEx",
         [](Node& n, Peers&, const TempDir& t) {
             n = pushingTo(t.file("new"), {t.file("a.txt"), t.file("b.txt")});
             n.setSyncEx(true);
         },
         0},
        {"two sources onto an existing directory",
         [](Node& n, Peers&, const TempDir& t) { n = pushingTo(t.file("dir"), {t.file("a.txt"), t.file("b.txt")}); },
         0},
        // In a pull the given path the sending side hears of is the client's destination.
        {"one source directory pulled without recursion onto a missing destination",
         [](Node& n, Peers&, const TempDir& t) {
             n = pullingTo(t.file("new/"), {t.file("srcdir")});
             // "new/" is missing and ends in a slash, which a push without SyncEx gets refused
             // with 0xA00A. Setting SyncEx keeps that rule out of the way, so the answer concerns
             // the source directory.
             n.setSyncEx(true);
         },
         0xA013},
        {"one source directory pulled with directories only onto a missing destination",
         [](Node& n, Peers&, const TempDir& t) {
             n = pullingTo(t.file("new/"), {t.file("srcdir")});
             n.setSyncEx(true);
             n.setSyncExDirsNoRecursive(true);
         },
         0},
        {"two sources pulled onto a missing destination",
         [](Node& n, Peers&, const TempDir& t) { n = pullingTo(t.file("new"), {t.file("a.txt"), t.file("b.txt")}); },
         0xA012},
    };
    for (const Check& check : checks) {
        SCOPED_TRACE(check.name);
        // Each case gets a fresh tree, so nothing a previous case did there can influence the next
        // one.
        TempDir tree;
        tree.write("a.txt", "a");
        tree.write("b.txt", "b");
        tree.write("srcdir/f", "f");
        // The tree needs an existing directory without files in it, so it is made directly instead
        // of through a written file.
        ASSERT_EQ(::mkdir(tree.file("dir").c_str(), 0700), 0);
        Node node;
        Peers peers;
        // Has to precede the setup call, since two cases replace this value.
        peers.server.properties.setWorkingDirectory(tree.path());
        check.setup(node, peers, tree);
        peers.build(node);
        kiv_testing::KivpLogCapture log;
        // A fatal assertion inside run only leaves run itself. The macro ends the test as well,
        // before expectAnswer reads a response that may not have arrived.
        ASSERT_NO_FATAL_FAILURE(peers.run());
        expectAnswer(peers, check.reason);
    }
}

TEST(KivdTransferSessionChecks, AVerifiedTransferWithoutADigestIsNotNegotiated) {
    // Both paths are absolute and belong to the host system, so this test needs neither a tree nor
    // a working directory.
    Node node = pushingTo("/tmp", {"/etc/hostname"});
    node.setVerifyPayload(true);
    Peers peers;
    peers.client.properties.setMessageDigset(1, 0);
    peers.server.properties.setMessageDigset(1, 0);
    peers.build(node);
    // Opened before the run, because the message checked below is logged while the peers
    // negotiate.
    kiv_testing::KivpLogCapture log;
    ASSERT_NO_FATAL_FAILURE(peers.run());
    EXPECT_TRUE(log.contains("Using a payload validation, a copy mode of DIFF_STRICT or a sync-mode with using checksum, "
                             "but no digest algorithm was negotiated to use calculating digests."));
    EXPECT_TRUE(peers.client.handler->isNegotiated());
    EXPECT_FALSE(peers.client.handler->isEstablished());
    EXPECT_FALSE(peers.server.handler->isEstablished());
    // The reason stays 0 although nothing was established, so a zero reason alone does not mean
    // success. This is also why expectAnswer cannot be used: for 0 it requires both handlers to be
    // established.
    EXPECT_EQ(peers.client.handler->getNegotiationFailureReason(), 0);
}

// ---- document areas

class KivdTransferSessionAreas : public ::testing::Test {
protected:
    void SetUp() override {
        area = tree.file("area");
        // The second entry starts with a slash on purpose: the list is expected to come back as
        // "a" and "b".
        tree.write("area/list", "a\n/b\n");
        tree.write("area/srcdir/a", "a");
        tree.write("outside/secret", "TOPSECRET\n");
        // The link's own path lies inside the area while its target lies outside, so comparing
        // path text is not enough to refuse it.
        ASSERT_EQ(::symlink(tree.file("outside/secret").c_str(), tree.file("area/link").c_str()), 0);
    }

    // The client sends; the serving side's area is the one directory, unless there is none.
    void build(Peers& peers, const Node& node, bool withArea) {
        if (withArea) {
            peers.serving.addDocumentRootProperty("area", false, area, 4, false, true, true, true, true);
            // Loads the area from the serving configuration into the server's properties, so it
            // must follow the line that adds the area and precede the build.
            peers.server.properties.loadResponderNodeProperties(peers.serving);
        }
        // Set with and without an area, so relative names such as "link" and "list" start from the
        // same directory in both variants.
        peers.server.properties.setWorkingDirectory(area);
        peers.build(node);
    }

    // Unlike transferring, this leaves the proper copy and sync option untouched. A directory
    // source without recursion is therefore expected to pass here, where the table above expects
    // 0xA013.
    Node pushing(const std::string& filesFrom = "") const {
        Node node;
        node.setDstHost("server");
        node.setDestination(area + "/dst");
        if (filesFrom.empty()) {
            node.addSource(area + "/srcdir");
        } else {
            // With a list, the source is the relative directory that the listed names belong to,
            // not something to be sent itself.
            node.addSource("srcdir");
            node.setSyncExFilesFrom(filesFrom);
        }
        return node;
    }

    // Googletest creates a new fixture object for each test, so the tree is fresh per test but
    // shared by the loop passes within one.
    TempDir tree;
    std::string area;
};

TEST_F(KivdTransferSessionAreas, AServingSideListOutsideTheAreaIsNeverOpened) {
    // Three ways to reach the same outside file: its plain path, a path that begins with the area
    // but leaves it through "..", and the link. A check of the path's beginning would miss the
    // second, and one that ignores links the third.
    for (const std::string& list : {":" + tree.file("outside/secret"), ":" + area + "/../outside/secret",
                                    std::string(":link")}) {
        SCOPED_TRACE(list);
        Peers peers;
        build(peers, pushing(list), true);
        kiv_testing::KivpLogCapture log;
        ASSERT_NO_FATAL_FAILURE(peers.run());
        expectAnswer(peers, 0xAFFE);
        EXPECT_EQ(peers.x.responseReceived->getNumberOfSourcePaths(), 0);
        EXPECT_EQ(peers.client.handler->getNumberOfSources(), 0);
        EXPECT_EQ(peers.server.handler->getNumberOfSources(), 0);
        // The file's content must not surface in a message either, for instance as a quoted entry.
        EXPECT_FALSE(log.contains("TOPSECRET"));
    }
}

TEST_F(KivdTransferSessionAreas, AServingSideListInsideTheAreaComesBackAsSources) {
    for (bool withArea : {true, false}) {
        SCOPED_TRACE(withArea);
        Peers peers;
        build(peers, pushing(":list"), withArea);
        ASSERT_NO_FATAL_FAILURE(peers.run());
        expectAnswer(peers, 0);
        ASSERT_TRUE(peers.x.responseReceived->hasSource());
        EXPECT_TRUE(peers.x.responseReceived->hasSourceFlags(0x80));
        const Handler& client = *peers.client.handler;
        // The two names replace the pushed source, which is reported separately as the source
        // directory below. The directory holds only "a", so "b" shows that listed names are passed
        // on without having to exist.
        ASSERT_EQ(client.getNumberOfSources(), 2);
        EXPECT_EQ(client.getSource(0), "a");
        EXPECT_EQ(client.getSource(1), "b");
        EXPECT_TRUE(client.isSourceSupplyFinished());
        EXPECT_EQ(client.getSyncExFilesFromSourceDirectory(), "srcdir");
    }
    // Without areas the list outside is read like any other.
    Peers open;
    // This is the path refused with 0xAFFE once an area is set. Its single line becomes one
    // source, without the line break.
    build(open, pushing(":" + tree.file("outside/secret")), false);
    ASSERT_NO_FATAL_FAILURE(open.run());
    expectAnswer(open, 0);
    ASSERT_EQ(open.client.handler->getNumberOfSources(), 1);
    EXPECT_EQ(open.client.handler->getSource(0), "TOPSECRET");
}

TEST_F(KivdTransferSessionAreas, PathsAndNamePartsTheClientGivesStayInsideTheArea) {
    // Paths that lead outside are answered with 0xAFFE, unsuitable name parts with 0xA003. A
    // relative backup directory counts from the destination: "../../outside" from area/dst climbs
    // past the area and ends in the tree's outside directory, while "bak" stays below dst.
    const Check checks[] = {
        {"destination outside", [](Node& n, Peers&, const TempDir& t) { n.setDestination(t.file("outside/dst")); },
         0xAFFE},
        {"backup directory outside",
         [](Node& n, Peers&, const TempDir& t) {
             n.setSyncExBackup(true);
             n.setSyncExBackupDirectory(t.file("outside"));
         },
         0xAFFE},
        {"backup directory leaving the destination",
         [](Node& n, Peers&, const TempDir&) { n.setSyncExBackupDirectory("../../outside"); }, 0xAFFE},
        {"backup directory under the destination", [](Node& n, Peers&, const TempDir&) { n.setSyncExBackupDirectory("bak"); },
         0},
        {"prefix climbing up",
         [](Node& n, Peers&, const TempDir&) {
             n.setAtomicLikeSaving(true, true, "../x", "", 0, 0, "", "", 0, false, false, false);
         },
         0xA003},
        {"suffix with a slash",
         [](Node& n, Peers&, const TempDir&) {
             n.setAtomicLikeSaving(true, true, "", "/x", 0, 0, "", "", 0, false, false, false);
         },
         0xA003},
        {"backup suffix ..", [](Node& n, Peers&, const TempDir&) { n.setSyncExBackupSuffix(".."); }, 0xA003},
        {"partial directory outside",
         [](Node& n, Peers&, const TempDir& t) {
             n.setAtomicLikeSaving(true, true, "", "", 0, 0, "", t.file("outside"), 0, false, false, false);
         },
         0xAFFE},
    };
    for (const Check& check : checks) {
        // Without an area every case is expected to be accepted, which proves that the refusal
        // comes from the area and not from the setting itself.
        for (bool withArea : {true, false}) {
            SCOPED_TRACE(std::string(check.name) + (withArea ? " (area)" : " (no area)"));
            // Made anew for each pass, because setup modifies the node.
            Node node = pushing();
            Peers peers;
            check.setup(node, peers, tree);
            build(peers, node, withArea);
            kiv_testing::KivpLogCapture log;
            ASSERT_NO_FATAL_FAILURE(peers.run());
            expectAnswer(peers, withArea ? check.reason : 0);
        }
    }
}

TEST_F(KivdTransferSessionAreas, SourcesASendingServingSideReadsMustLieInTheArea) {
    for (bool inside : {true, false}) {
        SCOPED_TRACE(inside);
        Node node;
        node.setSrcHost("server");
        // The outside file exists, so its refusal cannot be blamed on a missing source.
        node.addSource(inside ? area + "/srcdir" : tree.file("outside/secret"));
        // The destination lies outside the area in both passes, yet the inside source is accepted.
        // In a pull this path belongs to the client, so the serving side's area must not restrict
        // it.
        node.setDestination(tree.file("local"));
        Peers peers;
        build(peers, node, true);
        kiv_testing::KivpLogCapture log;
        ASSERT_NO_FATAL_FAILURE(peers.run());
        expectAnswer(peers, inside ? 0 : 0xAFFE);
    }
}

}  // namespace
