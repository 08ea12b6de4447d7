#include "protocol/messages/struct/body/kivp_struct_file_fin_extension_body.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_fixed_body_reader.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructFileFinExtensionBody::~KivpStructFileFinExtensionBody() = default;

void KivpStructFileFinExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructFileFinExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    fin_.s_send(filter);
    _update_netio_performed(static_cast<uint16_t>(fin_._length()));
    _s_send_padding(filter);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%02x][%04x]", flags_, padLength_, length_);
}

size_t KivpStructFileFinExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    size_t total = _s_recv(filter);
    const size_t declared = getLengthInBytes();
    const size_t content = declared > HEAD_LENGTH_ ? declared - HEAD_LENGTH_ : 0;
    // The record is held to the bytes this body declares, so it cannot take the next body's.
    const size_t record = fin_.s_recv(filter, content);
    _update_netio_performed(static_cast<uint16_t>(record));
    total += record;
    const size_t remainder = content - record;
    if (remainder >= UNIT_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected size to read (%zu < %zu).", remainder,
                     static_cast<size_t>(UNIT_));
        throw KivpStructException(CLAZZ, __LINE__);
    }
    if (remainder > 0) {
        uint8_t pad[UNIT_];
        const size_t got = _kivp_recv_exact(CLAZZ, __LINE__, filter, pad, remainder);
        _update_netio_performed(static_cast<uint16_t>(got));
        total += got;
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%02x][%04x]", flags_, padLength_, length_);
    return total;
}

}  // namespace _kiv::proto::msg::_struct::body
