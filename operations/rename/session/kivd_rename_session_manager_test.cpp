/*
 * Negotiates a rename between two peers and checks that a session manager built on the serving
 * peer's handler reports the options and the source the client's node was given. The manager gets
 * no node, so its answers can only come from the objects handed to createInstance.
 */
#include "operations/rename/session/kivd_rename_session_manager.h"

#include <gtest/gtest.h>

#include <memory>

#include "operations/rename/session/kivd_rename_session_negotiation_intercepter.h"
#include "testing/operations/rename/session/kivd_rename_session_test_support.h"

// The cases both operations share are in driver/kivd_operation_session_manager_test.cpp.

namespace {

using namespace kivd_rename_session_test;
using _kiv::driver::rename::session::KivdRenameSessionManager;
using _kiv::driver::rename::session::KivdRenameSessionNegotiationIntercepter;

TEST(KivdRenameSessionManagerTest, TheOptionsComeFromTheOperationHandler) {
    // Each option is set alone and then all three together, so an option read from another's bit
    // is noticed: 0x2 must give interactive alone.
    for (uint32_t bits : {0x1U, 0x2U, 0x4U, 0x7U}) {
        SCOPED_TRACE(bits);
        Peers peers;
        Node node;
        node.setForce((bits & 0x1U) != 0);
        node.setInteractive((bits & 0x2U) != 0);
        node.setNoOverwrite((bits & 0x4U) != 0);
        node.setDestination("dest");
        node.addSource("a");
        peers.build(node);
        // The serving handler learns the options from the negotiation, so this has to come before
        // the manager.
        ASSERT_NO_FATAL_FAILURE(peers.run());
        KivdRenameSessionNegotiationIntercepter intercepter(&peers.server.properties, peers.server.handler.get(),
                                                            peers.serving);
        std::unique_ptr<KivdRenameSessionManager> manager(KivdRenameSessionManager::createInstance(
            &intercepter, peers.server.handler.get(), &peers.server.properties, false, true));
        EXPECT_EQ(manager->isForce(), (bits & 0x1U) != 0);
        EXPECT_EQ(manager->isInteractive(), (bits & 0x2U) != 0);
        EXPECT_EQ(manager->isNoOverwrite(), (bits & 0x4U) != 0);
        EXPECT_EQ(manager->getNumberOfSources(), 1);
        EXPECT_EQ(manager->getSource(0), "a");
    }
}

}  // namespace
