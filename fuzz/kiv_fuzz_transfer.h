#pragma once

// The two transfer operation handlers of a negotiation without a session, for the transfer
// option targets and their seeds: a loop-back session that counts as established at a chosen
// protocol version, and a client whose node asks for most of what the options can carry.

#include <cstdint>
#include <memory>
#include <string>

#include "node/kivn_initiator_transfer_properties.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/records/kivd_string_converter.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "transfer/session/kivd_transfer_session_operation_handler.h"

namespace kiv_fuzz::transfer {

using Handler = ::_kiv::driver::transfer::session::KivdTransferSessionOperationHandler;
using Node = ::_kiv::node::KivnInitiatorTransferProperties;

// The versions a selector byte chooses from: before SyncEx options, 2.0, and a recent one.
inline uint8_t versionOf(uint8_t selector) {
    static const uint8_t versions[] = {0x0B, 0x10, 0x13, 0x08};
    return versions[(selector >> 1) & 0x03];
}
inline uint16_t sequenceOf(uint8_t selector) { return (selector & 0x01) != 0 ? 5 : 0; }

class EstablishedSession : public ::_kiv::proto::KivpSessionHandler {
public:
    explicit EstablishedSession(bool serving)
        : KivpSessionHandler(serving, new ::_kiv::proto::KivpSessionProperties, nullptr, nullptr, true, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) {
        established = true;
    }
};

struct Side {
    Side(bool serving, uint8_t version) : session(serving), converter("UTF-8", 65001) {
        properties.setNegotiatedProtocolVersion(version);
        properties.setPeerProtocolVersion(version);
        properties.setMessageDigset(7, 256);
        properties.setWorkingDirectory("/nonexistent/kiv-fuzz");
    }
    ::_kiv::proto::KivpSessionProperties properties;
    EstablishedSession session;
    ::_kiv::driver::KivdStringConverter converter;
    std::unique_ptr<Handler> handler;
};

inline void buildServer(Side& side, uint16_t sequence) {
    const ::_kiv::node::KivnResponderProperties node;
    side.handler.reset(sequence == 0 ? Handler::createInstanceAsSession(&side.properties, &side.session,
                                                                        &side.converter, node)
                                     : Handler::createInstanceOverSession(sequence, &side.properties, &side.session,
                                                                          &side.converter, node));
}

// A pulling client (so that the answer may carry sources) with the features an answer turns down.
inline Node richNode() {
    Node node;
    node.setSrcHost("server");
    node.addSource("/nonexistent/kiv-fuzz/src");
    node.setDestination("/nonexistent/kiv-fuzz/dst");
    node.setSyncEx(true);
    node.setSkipKivFile(true);
    node.setAheadListing(true);
    node.setAheadListingExtension(Node::AHEAD_LIST_EXT_TYPE::BANDWIDTH, 1000000);
    node.setFileIOExtensionDirect(true);
    node.setFileIOExtensionAsyncLinux(true);
    node.setFileIOExtensionWorksInDynamic(true);
    node.setFileIOExtensionLocalAlignment(4096);
    node.setFileIOExtensionRemoteAlignment(512);
    node.setFileIOExtensionAlignmentIOThreshold(65536);
    node.setFileIOExtensionReuseMemoryAligned(true);
    node.setNoApplicationIOKeepRead(true);
    node.setSyncExSparse(true);
    node.setBufferSize(1048576);
    return node;
}

inline void buildClient(Side& side, uint16_t sequence, const Node& node) {
    if (sequence == 0) {
        side.handler.reset(Handler::createInstanceAsSession(false, &side.properties, node, nullptr, nullptr));
        side.handler->setSessionHandler(&side.session);
        side.handler->setStringConverter(&side.converter);
    } else {
        side.handler.reset(Handler::createInstanceOverSession(sequence, &side.properties, &side.session,
                                                              &side.converter, node, nullptr, nullptr));
    }
}

}  // namespace kiv_fuzz::transfer
