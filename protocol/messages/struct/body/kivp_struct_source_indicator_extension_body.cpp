#include "protocol/messages/struct/body/kivp_struct_source_indicator_extension_body.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructSourceIndicatorExtensionBody::~KivpStructSourceIndicatorExtensionBody() = default;

void KivpStructSourceIndicatorExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructSourceIndicatorExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send32(index_);
    _update_netio_performed(4);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%08x]", flags_, length_, index_);
}

size_t KivpStructSourceIndicatorExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    _s_recv(filter);
    if (getLengthInBytes() != MEAN_LEN_) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw KivpStructException(CLAZZ, __LINE__);
    }
    uint8_t field[4];
    const size_t got = filter->s_recv(field, sizeof(field), 0, false);
    if (got < sizeof(field)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %zu).", got, sizeof(field));
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    KivpWireCursor cursor(field, sizeof(field));
    index_ = cursor.get32();
    _update_netio_performed(4);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%08x]", flags_, length_, index_);
    return MEAN_LEN_;
}

}  // namespace _kiv::proto::msg::_struct::body
