// Both modules of each single-operation driver joined through the real session adapters and
// driver tables (see the paired-test support), one body over each operation.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "operations/link/kivd_link_initiator.h"
#include "operations/link/kivd_link_responder.h"
#include "operations/link/session/kivd_link_session_adapters.h"
#include "operations/link/session/kivd_link_session_manager.h"
#include "operations/link/session/kivd_link_session_negotiation_intercepter.h"
#include "operations/rename/kivd_rename_initiator.h"
#include "operations/rename/kivd_rename_responder.h"
#include "operations/rename/session/kivd_rename_session_adapters.h"
#include "operations/rename/session/kivd_rename_session_manager.h"
#include "operations/rename/session/kivd_rename_session_negotiation_intercepter.h"
#include "protocol/session/records/kivd_string_converter.h"
#include "testing/driver/kivd_operation_session_paired_test_support.h"
#include "testing/operations/link/session/kivd_link_session_test_support.h"
#include "testing/operations/rename/session/kivd_rename_session_test_support.h"
#include "testing/temp_dir.h"

namespace {

using kivd_operation_session_paired_test::PairedModules;

// Links each target into the directory d: the link there is the target's file.
struct LinkOperation {
    using Peers = kivd_link_session_test::Peers;
    using Node = kivd_link_session_test::Node;
    using Intercepter = _kiv::driver::link::session::KivdLinkSessionNegotiationIntercepter;
    using SessionManager = _kiv::driver::link::session::KivdLinkSessionManager;
    using Initiator = _kiv::driver::link::KivdLinkInitiator;
    using Responder = _kiv::driver::link::KivdLinkResponder;
    using InitiatorStatistics = _kiv::driver::link::KivdLinkInitiatorStatistics;

    // Plain names directly under the serving directory; runPaired creates the files and verify()
    // looks for their links in d.
    static std::vector<std::string> threeSources() { return {"a", "b", "c"}; }
    static void verify(const std::string& srv, const std::vector<std::string>& targets) {
        for (const std::string& target : targets) {
            // For a name without a slash rfind() gives npos, and npos + 1 wraps to 0, so the whole
            // name is kept: "a" stays "a", and "x/s1" becomes "s1".
            const std::string name = target.substr(target.rfind('/') + 1);
            struct stat sa {};
            struct stat sb {};
            // The inode numbers are compared only after both stat() calls have filled their
            // structs. stat() follows symbolic links, so a hard link and a symbolic link to the
            // target both pass.
            EXPECT_TRUE(::stat((srv + "/d/" + name).c_str(), &sa) == 0 &&
                        ::stat((srv + "/" + target).c_str(), &sb) == 0 && sa.st_ino == sb.st_ino)
                << name;
        }
    }
};

// Moves each source into the directory d: it is gone from its place and d holds its contents.
struct RenameOperation {
    using Peers = kivd_rename_session_test::Peers;
    using Node = kivd_rename_session_test::Node;
    using Intercepter = _kiv::driver::rename::session::KivdRenameSessionNegotiationIntercepter;
    using SessionManager = _kiv::driver::rename::session::KivdRenameSessionManager;
    using Initiator = _kiv::driver::rename::KivdRenameInitiator;
    using Responder = _kiv::driver::rename::KivdRenameResponder;
    using InitiatorStatistics = _kiv::driver::rename::KivdRenameInitiatorStatistics;

    // The third source lies in a subdirectory, so its path and its name in d differ: "sub/c" has
    // to arrive as "d/c".
    static std::vector<std::string> threeSources() { return {"a", "b", "sub/c"}; }
    static void verify(const std::string& srv, const std::vector<std::string>& sources) {
        for (const std::string& source : sources) {
            struct stat st {};
            // lstat() does not follow links, so even a dangling symbolic link left at the old
            // place would count as not moved.
            EXPECT_FALSE(::lstat((srv + "/" + source).c_str(), &st) == 0) << source << " moved away";
            const std::string name = source.substr(source.rfind('/') + 1);
            // The file's contents are its own last path component, written by runPaired, so this
            // also shows that the right file arrived under the name.
            EXPECT_EQ(kiv_testing::TempDir::read(srv + "/d/" + name), name);
        }
    }
};

// Performs the operation on the given sources (paths under the serving side's directory, each
// holding its own name) with the directory d as destination.
template <class Operation>
void runPaired(const std::vector<std::string>& sources, size_t& carriedInRequest, uint64_t& performed) {
    // Results go out through the reference parameters because the fatal assertions need a function
    // returning void. After an early return they keep the caller's zeros, which then fail the
    // caller's checks too.
    typename Operation::Peers peers;
    const std::string srv = peers.tree.path();
    ::mkdir((srv + "/d").c_str(), 0755);
    typename Operation::Node node;
    node.setDestination(srv + "/d");
    for (const std::string& source : sources) {
        peers.tree.write(source, source.substr(source.rfind('/') + 1));
        node.addSource(srv + "/" + source);
    }
    peers.build(node);
    // A fatal failure inside run() would only leave run() itself; the macro makes this function
    // stop as well, before it uses a session that was not negotiated.
    ASSERT_NO_FATAL_FAILURE(peers.run());
    ASSERT_TRUE(peers.client.handler->isEstablished());
    // Read from the request as the serving side received it, so it counts only the sources carried
    // by the negotiation, not those sent afterwards.
    carriedInRequest = peers.requestReceived->getNumberOfSourcePaths();

    // The modules are joined only now because they work on the negotiated peers.
    PairedModules<Operation, typename Operation::Peers, typename Operation::Node> modules(peers, node);
    modules.run();
    modules.expectFinished();
    modules.unload();
    // The counts are queried after unload(), which leaves the initiator object in place. They are
    // taken from the serving side's module, the one that performs the operation.
    typename Operation::InitiatorStatistics counts;
    modules.initiator->queryStatistis(counts);
    performed = counts.getNumberOfFilesCompleted();
    EXPECT_EQ(modules.responder->getErrorCode(), 0);
    EXPECT_EQ(modules.initiator->getErrorCode(), 0);
    // Looks at the file system itself, so counters and error codes alone cannot make the test
    // pass.
    Operation::verify(srv, sources);
}

template <class Operation>
class KivdOperationSessionPairedTest : public ::testing::Test {};
using Operations = ::testing::Types<LinkOperation, RenameOperation>;
struct OperationNames {
    template <class Operation>
    static std::string GetName(int) {
        // Any type but LinkOperation is reported as "Rename"; a further operation needs its own
        // branch.
        return std::is_same_v<Operation, LinkOperation> ? "Link" : "Rename";
    }
};
TYPED_TEST_SUITE(KivdOperationSessionPairedTest, Operations, OperationNames);

TYPED_TEST(KivdOperationSessionPairedTest, ThreeFilesThroughTheRealAdaptersAndTables) {
    size_t carried = 0;
    uint64_t performed = 0;
    runPaired<TypeParam>(TypeParam::threeSources(), carried, performed);
    // Three short paths fit the request, so this case needs no trailing request.
    EXPECT_EQ(carried, 3U);
    EXPECT_EQ(performed, 3U);
}

TYPED_TEST(KivdOperationSessionPairedTest, SourcesThatDidNotFitTheRequestFollowInTrailingRequests) {
    // Forty sources of about 1800 bytes each are more than one source body holds.
    std::string deep;
    // Seven directories of 250 characters plus a slash give 7 * 251 = 1757 bytes. Each component
    // stays below the usual limit of 255 and the path below 4096, so the length comes from depth
    // and the files can still be created.
    for (int i = 0; i < 7; ++i) {
        deep += std::string(250, static_cast<char>('a' + i)) + "/";
    }
    std::vector<std::string> sources;
    for (int i = 0; i < 40; ++i) {
        // The last components s0 to s39 have to be distinct, since all files end up side by side
        // in d. Even without the serving directory's prefix the forty paths add up to more than
        // 70000 bytes.
        sources.push_back(deep + "s" + std::to_string(i));
    }
    size_t carried = 0;
    uint64_t performed = 0;
    runPaired<TypeParam>(sources, carried, performed);
    // Some sources but not all have to be in the request; otherwise the run would not cover both
    // ways of carrying them. All forty being performed then shows that the rest arrived later.
    EXPECT_GT(carried, 0U);
    EXPECT_LT(carried, sources.size());
    EXPECT_EQ(performed, sources.size());
}

}  // namespace
