#include "protocol/messages/struct/body/kivp_struct_abort_extension_body.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructAbortExtensionBody::KivpStructAbortExtensionBody() { _set_mean_length(MEAN_LEN_); }

KivpStructAbortExtensionBody::~KivpStructAbortExtensionBody() = default;

void KivpStructAbortExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructAbortExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send16(reason_);
    filter->s_send16(0);
    _update_netio_performed(4);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%04x]", flags_, length_, reason_);
}

size_t KivpStructAbortExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    uint8_t block[BODY_LEN_];
    const size_t got = filter->s_recv(block, sizeof(block), 0, false);
    if (got < sizeof(block)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).\n", got,
                     static_cast<unsigned>(BODY_LEN_));
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    _s_recv4parse(block);
    // Any other declared length would shift every body that follows.
    if (getLengthInBytes() != BODY_LEN_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected length of message body (%u != %u).", getLengthInBytes(),
                     static_cast<unsigned>(BODY_LEN_));
        throw KivpStructException(CLAZZ, __LINE__);
    }
    KivpWireCursor cursor(block + HEAD_LENGTH_, BODY_LEN_ - HEAD_LENGTH_);
    reason_ = cursor.get16();
    _update_netio_performed(BODY_LEN_ - HEAD_LENGTH_);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%04x]", flags_, length_, reason_);
    return got;
}

}  // namespace _kiv::proto::msg::_struct::body
