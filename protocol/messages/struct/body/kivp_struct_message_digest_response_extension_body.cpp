#include "protocol/messages/struct/body/kivp_struct_message_digest_response_extension_body.h"

#include "protocol/messages/struct/body/kivp_struct_fixed_body_reader.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructMessageDigestResponseExtensionBody::~KivpStructMessageDigestResponseExtensionBody() = default;

void KivpStructMessageDigestResponseExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send16(0);
    filter->s_send8(algorithm_);
    filter->s_send8(digestLength_);
    _update_netio_performed(4);
}

size_t KivpStructMessageDigestResponseExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    uint8_t block[BODY_LEN_];
    KivpWireCursor cursor(_s_recv_block8(filter, block), BODY_LEN_ - HEAD_LENGTH_);
    cursor.skip(2);
    algorithm_ = cursor.get8();
    digestLength_ = cursor.get8();
    _update_netio_performed(BODY_LEN_ - HEAD_LENGTH_);
    return BODY_LEN_;
}

}  // namespace _kiv::proto::msg::_struct::body
