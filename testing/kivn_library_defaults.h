#pragma once

// The buffer, block and file-lock values the library gives a node and its front ends pass on, for
// tests that build nodes themselves: a node's own defaults of 0 fail every file ("content block
// size is 0"). Header-only.

#include "protocol/session/records/kivn_properties.h"

namespace kiv_testing {

inline void kivnLibraryBlockDefaults(::_kiv::node::KivnProperties& node) {
    node.setBufferSize(1073741824);
    node.setMaximumFileSizeToSend(-1);
    node.setMaximumFileSizeToRecv(-1);
    node.setInitialHeaderBlockSize(4096);
    node.setInitialContentBlockSize(524288);
    node.setMaximumHeaderBlockSize(10485760);
    node.setMaximumContentBlockSize(104857600);
    node.setMaximumNumberOfFilesOnce(50);
    node.setUseFileLock(true);
    node.setFileLockRetryInterval(3);
}

}  // namespace kiv_testing
