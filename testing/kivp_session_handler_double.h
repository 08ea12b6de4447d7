#pragma once

// Test-only definitions of the session handler's members that the operation registry and the
// operation handlers call, until the session handler lands. Every handler answers from one
// process-wide state that a test sets. Include in exactly one source file of a test binary.

#include <atomic>
#include <cstdint>

#include "protocol/session/kivp_session_handler.h"

namespace kiv_testing {

struct KivpSessionHandlerDoubleState {
    std::atomic<bool> established {false};
    std::atomic<bool> authenticationFailed {false};
    std::atomic<int> validatedVersion {-1};
    std::atomic<int> negotiatingVersion {-1};
    std::atomic<bool> canAcceptFurtherOperation {true};
    std::atomic<bool> noFurtherOperations {false};

    void reset() {
        established = false;
        authenticationFailed = false;
        validatedVersion = -1;
        negotiatingVersion = -1;
        canAcceptFurtherOperation = true;
        noFurtherOperations = false;
    }
};

inline KivpSessionHandlerDoubleState& sessionHandlerDouble() {
    static KivpSessionHandlerDoubleState state;
    return state;
}

}  // namespace kiv_testing

namespace _kiv::proto {

bool KivpSessionHandler::isEstablished() const { return kiv_testing::sessionHandlerDouble().established; }
bool KivpSessionHandler::isAuthenticationFailed() const {
    return kiv_testing::sessionHandlerDouble().authenticationFailed;
}
bool KivpSessionHandler::hasValidatedProtocolVersion() const {
    return kiv_testing::sessionHandlerDouble().validatedVersion >= 0;
}
uint8_t KivpSessionHandler::getValidatedProtocolVersion() const {
    return static_cast<uint8_t>(kiv_testing::sessionHandlerDouble().validatedVersion.load());
}
bool KivpSessionHandler::hasNegotiatingProtocolVersion() const {
    return kiv_testing::sessionHandlerDouble().negotiatingVersion >= 0;
}
uint8_t KivpSessionHandler::getNegotiatingProtocolVersion() const {
    return static_cast<uint8_t>(kiv_testing::sessionHandlerDouble().negotiatingVersion.load());
}
bool KivpSessionHandler::canAcceptFurtherOperation() {
    return kiv_testing::sessionHandlerDouble().canAcceptFurtherOperation;
}
bool KivpSessionHandler::isNoFurtherOperations() const {
    return kiv_testing::sessionHandlerDouble().noFurtherOperations;
}
void KivpSessionHandler::queryMaxBufferSizeLimitParameters(bool& managed, int& factor, bool& encrypted,
                                                           bool& compressed, unsigned int& limit) {
    managed = false;
    factor = 0;
    encrypted = false;
    compressed = false;
    limit = 0;
}

}  // namespace _kiv::proto
