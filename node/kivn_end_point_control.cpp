#include "node/kivn_end_point_control.h"

#include "foundation/log/luzo_log.h"
#include "runtime/kiv_inter_process.h"

namespace _kiv::node {

void KivnEndPointControl::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(REMOTER_TAG_, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivnEndPointControl::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(REMOTER_TAG_, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

}  // namespace _kiv::node
