#pragma once

// What `kivsync -a` sets on a transfer node, for the tests and benchmarks that run a local copy
// as the program would. Header-only.

#include <unistd.h>

#include "node/kivn_initiator_transfer_properties.h"

namespace kiv_testing {

// Compatibility mode, recursion, links as links, permissions and times (directories' on their
// exit too), owner and group when run as root, the quick check (a file goes when its time or its
// size differs, never when both match), atomic-like saving through ".NAME.RAND" with 6 random
// characters.
inline void kivnArchiveSettings(::_kiv::node::KivnInitiatorTransferProperties& node) {
    node.setSyncEx(true);
    node.setSyncExRsyncCompatible(true);
    node.setCopyInRecursive(true);
    // Links travel as links: neither their referents are copied nor followed.
    node.setCopySymbolicLink(false);
    node.setFollowSymbolicLink(false);
    node.setSyncExMakeFilelinks(true);
    node.setSyncExMakeDirlinks(true);
    node.setPreservePermission(true);
    node.setPreservePermissionMode(true);
    node.setPreservePermissionTimestamps(true);
    node.setPreservePermissionTimestampsOnDirectoryExit(true);
    node.setPreserveModified(true);
    if (::geteuid() == 0) {
        node.setPreservePermissionOwnerGroup(true);
        node.setPreserveOwner(true);
        node.setPreserveGroup(true);
    }
    node.setSyncExIncludeModifiedNewer(true);
    node.setSyncExIncludeModifiedOlder(true);
    node.setSyncExIncludeSizeDifferent(true);
    node.setSyncExExcludeModifiedIdentAndSizeIdent(true);
    node.setAtomicLikeSaving(true, false, ".", "RAND", 0, 6, "", "", 0, false, false, false);
}

}  // namespace kiv_testing
