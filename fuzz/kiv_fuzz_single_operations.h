#pragma once

// The single operations (link, rename, chattr, listraw, pwd) between a client and a serving
// handler without a session, for the single-operation target and its seeds: the client fills its
// operation request, the serving side reads it and answers, the client reads the answer, each
// through the handlers' own hooks. The serving side works in a directory that does not exist, so
// that no path of an input resolves below it.
//
// A selector byte picks the case: bits 0-2 the operation, bit 3 the side that reads (0 the
// serving side reads a request, 1 the client reads a response), bit 4 the session's own
// operation (0) or one over an established session (sequence 5).

#include <cstdint>
#include <memory>
#include <string>

#include "fuzz/kiv_fuzz_messages.h"
#include "fuzz/kiv_fuzz_transfer.h"
#include "operations/chattr/session/kivd_chattr_session_operation_handler.h"
#include "operations/link/session/kivd_link_session_operation_handler.h"
#include "operations/listraw/session/kivd_listraw_session_operation_handler.h"
#include "operations/pwd/session/kivd_pwd_session_operation_handler.h"
#include "operations/rename/session/kivd_rename_session_operation_handler.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/records/kivd_string_converter.h"
#include "protocol/session/records/kivn_responder_properties.h"

namespace kiv_fuzz::single {

namespace msg = ::_kiv::proto::msg;
using Link = ::_kiv::driver::link::session::KivdLinkSessionOperationHandler;
using Rename = ::_kiv::driver::rename::session::KivdRenameSessionOperationHandler;
using ChangeAttribute = ::_kiv::driver::chattr::session::KivdChangeAttributeSessionOperationHandler;
using ListRaw = ::_kiv::driver::listraw::session::KivdListRawSessionOperationHandler;
using PrintWorkingDirectory = ::_kiv::driver::pwd::session::KivdPrintWorkingDirectorySessionOperationHandler;

inline constexpr uint8_t VERSION = 0x20;
inline constexpr uint16_t SEQUENCE = 5;
inline constexpr uint8_t READS_RESPONSE = 0x08;
inline constexpr uint8_t OVER_SESSION = 0x10;

using ::kiv_fuzz::transfer::EstablishedSession;

template <class Handler>
struct Side {
    explicit Side(bool serving) : session(serving), converter("UTF-8", 65001) {
        properties.setNegotiatedProtocolVersion(VERSION);
        properties.setPeerProtocolVersion(VERSION);
        properties.setWorkingDirectory("/nonexistent/kiv-fuzz");
    }
    ::_kiv::proto::KivpSessionProperties properties;
    EstablishedSession session;
    ::_kiv::driver::KivdStringConverter converter;
    std::unique_ptr<Handler> handler;
};

// A client's node with paths and options for each operation.
inline Link::Node nodeOf(const Link*) {
    Link::Node node;
    node.setForce(true);
    node.setSymbolic(true);
    node.setDestination("/srv/links");
    node.addSource("/data/a");
    node.addSource("b");
    return node;
}
inline Rename::Node nodeOf(const Rename*) {
    Rename::Node node;
    node.setNoOverwrite(true);
    node.setDestination("/srv/new");
    node.addSource("old");
    return node;
}
inline ChangeAttribute::Node nodeOf(const ChangeAttribute*) {
    ChangeAttribute::Node node;
    node.setRecursive(true);
    node.setUsingModePlus(true);
    node.setModesPlus(0644);
    node.addPath("/data/a");
    node.addPath("b");
    return node;
}
inline ListRaw::Node nodeOf(const ListRaw*) {
    ListRaw::Node node;
    node.setOptions("-la");
    node.addPath("/data");
    return node;
}
inline PrintWorkingDirectory::Node nodeOf(const PrintWorkingDirectory*) {
    PrintWorkingDirectory::Node node;
    node.setLogical(true);
    return node;
}

template <class Handler>
void build(Side<Handler>& side, bool serving, bool overSession) {
    if (serving) {
        const ::_kiv::node::KivnResponderProperties node;
        side.handler.reset(overSession ? Handler::createInstanceOverSession(SEQUENCE, &side.properties, &side.session,
                                                                            &side.converter, node)
                                       : Handler::createInstanceAsSession(&side.properties, &side.session,
                                                                          &side.converter, node));
    } else {
        const auto node = nodeOf(static_cast<const Handler*>(nullptr));
        side.handler.reset(overSession ? Handler::createInstanceOverSession(SEQUENCE, &side.properties, &side.session,
                                                                            &side.converter, node, nullptr, nullptr)
                                       : Handler::createInstanceAsSession(&side.properties, &side.session,
                                                                          &side.converter, node, nullptr, nullptr));
    }
}

// The client's request, as sent.
template <class Handler>
std::unique_ptr<msg::KivpRequestMessage> clientRequest(Side<Handler>& client) {
    std::unique_ptr<msg::KivpRequestMessage> request(msg::KivpRequestMessage::createInstance(false));
    client.handler->onNextMessage(request.get(), 2);
    client.handler->onCompleted(request.get(), 2);
    return request;
}

// The serving side's answer to the request it was notified of, as sent.
template <class Handler>
std::unique_ptr<msg::KivpResponseMessage> servingResponse(Side<Handler>& server) {
    std::unique_ptr<msg::KivpResponseMessage> response(msg::KivpResponseMessage::createInstance(false));
    server.handler->onNextMessage(response.get(), 2);
    server.handler->onCompleted(response.get(), 2);
    return response;
}

}  // namespace kiv_fuzz::single
