/*
 * Sends and receives the version body as its common head followed by four bytes: flags, a reserved
 * zero, and the two versions. Both directions first look at the transfer counter of the base
 * class, so an object that has already moved its bytes does nothing more.
 */
#include "protocol/messages/struct/body/kivp_struct_protocol_version_extension_body.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_fixed_body_reader.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructProtocolVersionExtensionBody::~KivpStructProtocolVersionExtensionBody() = default;

void KivpStructProtocolVersionExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructProtocolVersionExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send8(versionFlags_);
    filter->s_send8(0);
    filter->s_send8(first_);
    filter->s_send8(second_);
    _update_netio_performed(MEAN_LEN_ - HEAD_LENGTH_);
    _s_send_padding(filter);
}

size_t KivpStructProtocolVersionExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    const size_t head = _s_recv(filter);
    // The declared length is compared with 8 before any field is read.
    _kivp_check_fixed_length(CLAZZ, getLengthInBytes(), MEAN_LEN_);
    uint8_t fields[MEAN_LEN_ - HEAD_LENGTH_];
    const size_t got = filter->s_recv(fields, sizeof(fields), 0, false);
    if (got < sizeof(fields)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %zu).", got, sizeof(fields));
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    _update_netio_performed(static_cast<uint16_t>(got));
    // Members change only after all four bytes have arrived, so a short stream leaves the earlier
    // values. The reserved fields[1] is dropped.
    versionFlags_ = fields[0];
    first_ = fields[2];
    second_ = fields[3];
    return head + got;
}

}  // namespace _kiv::proto::msg::_struct::body
