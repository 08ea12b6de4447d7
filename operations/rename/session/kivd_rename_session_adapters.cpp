/*
 * Creates the session adapters of both sides and turns received rename entries into
 * notifyFileRequest calls on the client module. Single-file and multiple-file messages share the
 * template deliverRename, so the two overrides differ only in where they find the abort reason.
 */
#include "operations/rename/session/kivd_rename_session_adapters.h"

#include <new>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_single_file_request_message.h"

namespace _kiv::driver::rename::session {

namespace lr = ::luzo::_rt;
namespace msg = ::_kiv::proto::msg;

namespace {

// The nothrow allocation turns a lack of memory into a LuzoStdException under the adapter's own
// class name. An exception thrown by the adapter's constructor passes through unchanged.
template <class Adapter>
Adapter* create(bool loopback, bool noMoreMessagesSupported) {
    auto* adapter = new (std::nothrow) Adapter(loopback, noMoreMessagesSupported);
    if (adapter == nullptr) {
        throw lr::LuzoStdException(Adapter::CLAZZ, __LINE__, std::bad_alloc());
    }
    return adapter;
}

// These values must match the constants of the same names in KivdRenameFileRequestMessageQueue, or
// the client would take an entry for the wrong kind or for neither.
constexpr uint8_t TYPE_CONFIRM_ = 1;
constexpr uint8_t TYPE_NOTIFY_ = 2;

// One rename entry to the client module: the path in host form with '/' for the peer's separator.
template <class Request>
void deliverRename(::_kiv::driver::rename::KivdRenameResponder& handler, Request& request, uint32_t sourceIndex,
                   uint16_t abortReason) {
    const char separator = request.getRenameFileRequestPathSeparator();
    const uint16_t length = request.getRenameFileRequestPathLength();
    const uint8_t* bytes = request.getRenameFileRequestPathPtr();
    std::string path;
    // A notify entry has no path, so the handler then gets a null pointer together with the length
    // from the message.
    const bool hasPath = bytes != nullptr && length != 0;
    if (hasPath) {
        path = ::_kiv::driver::_session::support::hostPath(handler, length, bytes, separator);
    }
    // The flag arguments do not follow bit order. Flags 0x61 arrive as permission required, not
    // renamed, not a directory and destination is a directory. The path pointer belongs to the
    // local string and is valid only during this call, and the length passed with it is that of
    // the converted path, not of the received bytes.
    handler.notifyFileRequest(request.getFileSequence(), sourceIndex, request.isRenameFileRequestType(TYPE_CONFIRM_),
                              request.isRenameFileRequestType(TYPE_NOTIFY_), request.hasRenameFileRequestFlags(0x01),
                              request.hasRenameFileRequestFlagsExtension(0x01),
                              request.hasRenameFileRequestFlags(0x02), separator,
                              hasPath ? path.size() : length,
                              hasPath ? path.c_str() : nullptr, request.hasRenameFileRequestFlags(0x20),
                              request.hasRenameFileRequestFlags(0x10), request.hasRenameFileRequestFlags(0x40),
                              abortReason);
}

}  // namespace

KivdRenameResponderSessionAdapter* KivdRenameResponderSessionAdapter::createInstance(bool loopback,
                                                                                     bool noMoreMessagesSupported) {
    return create<KivdRenameResponderSessionAdapter>(loopback, noMoreMessagesSupported);
}

KivdRenameInitiatorSessionAdapter* KivdRenameInitiatorSessionAdapter::createInstance(bool loopback,
                                                                                     bool noMoreMessagesSupported) {
    return create<KivdRenameInitiatorSessionAdapter>(loopback, noMoreMessagesSupported);
}

void KivdRenameResponderSessionAdapter::_deliverSingleFileRequest(::_kiv::driver::rename::KivdRenameResponder& handler,
                                                                  msg::KivpSingleFileRequestMessage& request) {
    // The reason is read only when the message has an abort; otherwise the handler gets 0.
    deliverRename(handler, request, request.getSourceIndex(), request.hasAbort() ? request.getAbortReason() : 0);
}

void KivdRenameResponderSessionAdapter::_deliverMultipleFileRequestEntry(
    ::_kiv::driver::rename::KivdRenameResponder& handler, msg::KivpMultipleFileRequestMessage& request) {
    deliverRename(handler, request, request.getSourceIndex(),
                  request.hasFileAbort() ? request.getFileAbortReason() : 0);
}

}  // namespace _kiv::driver::rename::session
