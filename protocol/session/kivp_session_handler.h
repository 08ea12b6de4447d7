#pragma once

#include <cstdint>

namespace _kiv::proto {

// The per-session state machine of one side. (What the operation registry and the operation
// handlers call of it so far; the rest of the handler joins here in place.)
class KivpSessionHandler {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::KivpSessionHandler";

    bool isEstablished() const;
    bool isAuthenticationFailed() const;
    bool hasValidatedProtocolVersion() const;
    uint8_t getValidatedProtocolVersion() const;
    bool hasNegotiatingProtocolVersion() const;
    uint8_t getNegotiatingProtocolVersion() const;
    // True while the session is neither completed nor aborted.
    bool canAcceptFurtherOperation();
    // True once the session was told that no further operations come.
    bool isNoFurtherOperations() const;
    void queryMaxBufferSizeLimitParameters(bool& managed, int& factor, bool& encrypted, bool& compressed,
                                           unsigned int& limit);
};

}  // namespace _kiv::proto
