// The transport-side factories and accessor of the message I/O filter. They need the holder's
// code, so they are built with the transport library rather than the protocol library.
#include <memory>
#include <new>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "transport/kivt_qwtp_util.h"
#include "transport/kivt_socket_util.h"
#include "transport/kivt_tx_ctrl_end_point_util.h"
#include "transport/kivt_websocket_util.h"

namespace _kiv::proto::msg::filter {

using ::_kiv::transport::KivtTxCtrlEndPointUtil;

namespace {

// Wraps the util in a holder and the holder in a filter. The util is taken over from the start: a
// null one throws, and if the holder cannot be made, the util is destroyed here. The line comes
// from the calling factory, so the exception points there.
template <typename Util>
KivpMessageIOFilter* aroundNewHolder(Util* util, int32_t line) {
    std::unique_ptr<Util> owned(util);
    if (!owned) {
        throw ::luzo::_rt::LuzoNullPointerException(KivpMessageIOFilter::CLAZZ, line);
    }
    auto* holder = new (std::nothrow) KivtTxCtrlEndPointUtil(owned.get());
    if (holder == nullptr) {
        throw ::luzo::_rt::LuzoStdException(KivpMessageIOFilter::CLAZZ, line, std::bad_alloc());
    }
    // Released only once the holder exists. Any earlier, a failed allocation would leak the util;
    // without the release, owned would delete a util that the holder still uses.
    owned.release();
    return KivpMessageIOFilter::createStageIOFilter(holder);
}

}  // namespace

KivpMessageIOFilter* KivpMessageIOFilter::createTxCtrlEndPointUtil(KivtTxCtrlEndPointUtil* util) {
    return createStageIOFilter(util);
}

KivpMessageIOFilter* KivpMessageIOFilter::createSocketIOFilter(::_kiv::transport::KivtSocketUtil* util) {
    return aroundNewHolder(util, __LINE__);
}

KivpMessageIOFilter* KivpMessageIOFilter::createQwtpIOFilter(::_kiv::transport::KivtQwtpUtil* util) {
    return aroundNewHolder(util, __LINE__);
}

KivpMessageIOFilter* KivpMessageIOFilter::createWebSocketIOFilter(::_kiv::transport::KivtWebSocketUtil* util) {
    return aroundNewHolder(util, __LINE__);
}

KivtTxCtrlEndPointUtil* KivpMessageIOFilter::getTxCtrlEndPointUtil() const noexcept {
    // Another kind of stage gives null without a cast, and dynamic_cast gives null for a transport
    // stage of a different class.
    return getStageKind() == KivpMessageIOStage::Kind::TRANSPORT ? dynamic_cast<KivtTxCtrlEndPointUtil*>(getStage())
                                                                  : nullptr;
}

}  // namespace _kiv::proto::msg::filter
