#include "operations/link/session/kivd_link_session_adapters.h"

#include <new>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_single_file_request_message.h"

namespace _kiv::driver::link::session {

namespace lr = ::luzo::_rt;
namespace msg = ::_kiv::proto::msg;

namespace {

template <class Adapter>
Adapter* create(bool loopback, bool noMoreMessagesSupported) {
    auto* adapter = new (std::nothrow) Adapter(loopback, noMoreMessagesSupported);
    if (adapter == nullptr) {
        throw lr::LuzoStdException(Adapter::CLAZZ, __LINE__, std::bad_alloc());
    }
    return adapter;
}

constexpr uint8_t TYPE_CONFIRM_ = 1;
constexpr uint8_t TYPE_NOTIFY_ = 2;

// One link entry to the client module: the path in host form with '/' for the peer's separator.
template <class Request>
void deliverLink(::_kiv::driver::link::KivdLinkResponder& handler, Request& request, uint32_t sourceIndex,
                 uint16_t abortReason) {
    const char separator = request.getLinkFileRequestPathSeparator();
    const uint16_t length = request.getLinkFileRequestPathLength();
    const uint8_t* bytes = request.getLinkFileRequestPathPtr();
    std::string path;
    const bool hasPath = bytes != nullptr && length != 0;
    if (hasPath) {
        path = ::_kiv::driver::_session::support::hostPath(handler, length, bytes, separator);
    }
    handler.notifyFileRequest(request.getFileSequence(), sourceIndex, request.isLinkFileRequestType(TYPE_CONFIRM_),
                              request.isLinkFileRequestType(TYPE_NOTIFY_), request.hasLinkFileRequestFlags(0x01),
                              request.hasLinkFileRequestFlagsExtension(0x01), request.hasLinkFileRequestFlags(0x02),
                              separator, hasPath ? path.size() : length, hasPath ? path.c_str() : nullptr,
                              request.hasLinkFileRequestFlags(0x20), request.hasLinkFileRequestFlags(0x10),
                              request.hasLinkFileRequestFlags(0x20), abortReason);
}

}  // namespace

KivdLinkResponderSessionAdapter* KivdLinkResponderSessionAdapter::createInstance(bool loopback,
                                                                                 bool noMoreMessagesSupported) {
    return create<KivdLinkResponderSessionAdapter>(loopback, noMoreMessagesSupported);
}

KivdLinkInitiatorSessionAdapter* KivdLinkInitiatorSessionAdapter::createInstance(bool loopback,
                                                                                 bool noMoreMessagesSupported) {
    return create<KivdLinkInitiatorSessionAdapter>(loopback, noMoreMessagesSupported);
}

void KivdLinkResponderSessionAdapter::_deliverSingleFileRequest(::_kiv::driver::link::KivdLinkResponder& handler,
                                                                msg::KivpSingleFileRequestMessage& request) {
    deliverLink(handler, request, request.getSourceIndex(), request.hasAbort() ? request.getAbortReason() : 0);
}

void KivdLinkResponderSessionAdapter::_deliverMultipleFileRequestEntry(::_kiv::driver::link::KivdLinkResponder& handler,
                                                                       msg::KivpMultipleFileRequestMessage& request) {
    deliverLink(handler, request, request.getSourceIndex(),
                request.hasFileAbort() ? request.getFileAbortReason() : 0);
}

}  // namespace _kiv::driver::link::session
