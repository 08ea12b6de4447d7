#include "protocol/messages/struct/body/kivp_struct_protocol_version_extension_body.h"

#include "protocol/messages/filter/kivp_message_io_filter.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructProtocolVersionExtensionBody::~KivpStructProtocolVersionExtensionBody() = default;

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
    uint8_t fields[MEAN_LEN_ - HEAD_LENGTH_];
    _s_recv_fields(filter, fields, sizeof(fields));
    _update_netio_performed(sizeof(fields));
    versionFlags_ = fields[0];
    first_ = fields[2];
    second_ = fields[3];
    return MEAN_LEN_;
}

}  // namespace _kiv::proto::msg::_struct::body
