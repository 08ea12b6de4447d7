#include "protocol/messages/struct/body/kivp_struct_indicator_extension_body.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructIndicatorExtensionBody::~KivpStructIndicatorExtensionBody() = default;

void KivpStructIndicatorExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send32(value_);
    _update_netio_performed(4);
    _LUZOVLogDebug(clazz_, 0, __LINE__, "[%02x][%04x][%08x]", flags_, length_, value_);
}

size_t KivpStructIndicatorExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    _s_recv(filter);
    if (getLengthInBytes() != LENGTH_) {
        _LUZOLogUnexpected(clazz_, 0, __LINE__, "Internal error.");
        throw KivpStructException(clazz_, __LINE__);
    }
    uint8_t field[4];
    const size_t got = filter->s_recv(field, sizeof(field), 0, false);
    if (got < sizeof(field)) {
        _LUZOLogInfo(clazz_, 0, __LINE__, "Unexpected end of stream (%zu < %zu).", got, sizeof(field));
        throw ::_kiv::transport::io::KivtIOException(clazz_, __LINE__);
    }
    KivpWireCursor cursor(field, sizeof(field));
    value_ = cursor.get32();
    _update_netio_performed(4);
    _LUZOVLogDebug(clazz_, 0, __LINE__, "[%02x][%04x][%08x]", flags_, length_, value_);
    return LENGTH_;
}

}  // namespace _kiv::proto::msg::_struct::body
