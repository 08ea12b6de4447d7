/*
 * Transfers the chosen cipher as a fixed sequence of two flag bytes and a 16-bit id. Both
 * directions must keep the same field order, and a non-zero performed count stops a second
 * transfer.
 */
#include "protocol/messages/struct/body/kivp_struct_block_cipher_response_extension_body.h"

#include "protocol/messages/struct/body/kivp_struct_fixed_body_reader.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructBlockCipherResponseExtensionBody::~KivpStructBlockCipherResponseExtensionBody() = default;

void KivpStructBlockCipherResponseExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send8(cipherFlags_);
    filter->s_send8(flagsExtension_);
    filter->s_send16(transformation_);
    _update_netio_performed(4);
}

size_t KivpStructBlockCipherResponseExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    uint8_t block[BODY_LEN_];
    // The cursor covers only what follows the head, while the return value counts the whole body,
    // head included.
    KivpWireCursor cursor(_s_recv_block8(filter, block), BODY_LEN_ - HEAD_LENGTH_);
    cipherFlags_ = cursor.get8();
    flagsExtension_ = cursor.get8();
    transformation_ = cursor.get16();
    _update_netio_performed(BODY_LEN_ - HEAD_LENGTH_);
    return BODY_LEN_;
}

}  // namespace _kiv::proto::msg::_struct::body
