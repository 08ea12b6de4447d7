#include "operations/chattr/session/kivd_chattr_session_adapters.h"

#include <new>
#include <string>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_single_file_request_message.h"

namespace _kiv::driver::chattr::session {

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

// One notification to the client module: the path in host form with '/' for the peer's separator.
template <class Request>
void deliverNotification(::_kiv::driver::chattr::KivdChangeAttributeResponder& handler, Request& request,
                         uint32_t sourceIndex, uint16_t abortReason) {
    const char separator = request.getChangeFileAttributesRequestPathSeparator();
    const uint16_t length = request.getChangeFileAttributesRequestPathLength();
    const uint8_t* bytes = request.getChangeFileAttributesRequestPathPtr();
    std::string path;
    const bool hasPath = bytes != nullptr && length != 0;
    if (hasPath) {
        path = ::_kiv::driver::_session::support::hostPath(handler, length, bytes, separator);
    }
    handler.notifyFileRequest(
        request.getFileSequence(), sourceIndex,
        request.isChangeFileAttributesRequestType(KivdChangeAttributeResponderSessionAdapter::TYPE_CHANGE_ATTRIBUTES_),
        request.hasChangeFileAttributesRequestFlags(KivdChangeAttributeResponderSessionAdapter::FLAGS_MODIFIED_),
        separator, hasPath ? static_cast<uint16_t>(path.size()) : length, hasPath ? path.c_str() : nullptr,
        abortReason);
}

}  // namespace

KivdChangeAttributeResponderSessionAdapter* KivdChangeAttributeResponderSessionAdapter::createInstance(
    bool loopback, bool noMoreMessagesSupported) {
    return create<KivdChangeAttributeResponderSessionAdapter>(loopback, noMoreMessagesSupported);
}

KivdChangeAttributeInitiatorSessionAdapter* KivdChangeAttributeInitiatorSessionAdapter::createInstance(
    bool loopback, bool noMoreMessagesSupported) {
    return create<KivdChangeAttributeInitiatorSessionAdapter>(loopback, noMoreMessagesSupported);
}

void KivdChangeAttributeResponderSessionAdapter::_deliverSingleFileRequest(
    ::_kiv::driver::chattr::KivdChangeAttributeResponder& handler, msg::KivpSingleFileRequestMessage& request) {
    deliverNotification(handler, request, request.getSourceIndex(), request.hasAbort() ? request.getAbortReason() : 0);
}

void KivdChangeAttributeResponderSessionAdapter::_deliverMultipleFileRequestEntry(
    ::_kiv::driver::chattr::KivdChangeAttributeResponder& handler, msg::KivpMultipleFileRequestMessage& request) {
    deliverNotification(handler, request, request.getSourceIndex(),
                        request.hasFileAbort() ? request.getFileAbortReason() : 0);
}

}  // namespace _kiv::driver::chattr::session
