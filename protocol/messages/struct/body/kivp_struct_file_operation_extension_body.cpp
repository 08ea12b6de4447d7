#include "protocol/messages/struct/body/kivp_struct_file_operation_extension_body.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructFileOperationExtensionBody::~KivpStructFileOperationExtensionBody() = default;

void KivpStructFileOperationExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructFileOperationExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    _s_send_padding(filter);
}

size_t KivpStructFileOperationExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    _s_recv(filter);
    if (getLengthInBytes() != UNIT_) {
        throw KivpStructException(CLAZZ, __LINE__);
    }
    uint8_t pad[4];
    const size_t got = filter->s_recv(pad, sizeof(pad), 0, false);
    if (got < sizeof(pad)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %zu).", got, sizeof(pad));
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    _update_netio_performed(4);
    return UNIT_;
}

}  // namespace _kiv::proto::msg::_struct::body
