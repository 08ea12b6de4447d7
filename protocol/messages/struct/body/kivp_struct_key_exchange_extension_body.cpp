#include "protocol/messages/struct/body/kivp_struct_key_exchange_extension_body.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_fixed_body_reader.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructKeyExchangeExtensionBody::~KivpStructKeyExchangeExtensionBody() = default;

void KivpStructKeyExchangeExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructKeyExchangeExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send32(0);
    _update_netio_performed(MEAN_LEN_ - HEAD_LENGTH_);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x]...[PAD(%u)]", flags_, getLength(),
                   static_cast<unsigned>(_get_pad_length()));
}

size_t KivpStructKeyExchangeExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    uint8_t block[MEAN_LEN_];
    _kivp_recv_fixed8(CLAZZ, filter, block);
    _s_recv4parse(block);
    // Another declared length would shift every body after this one.
    _kivp_check_fixed_length(CLAZZ, getLengthInBytes(), MEAN_LEN_);
    _update_netio_performed(MEAN_LEN_ - HEAD_LENGTH_);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x]...[PAD(%u)]", flags_, getLength(),
                   static_cast<unsigned>(_get_pad_length()));
    return MEAN_LEN_;
}

}  // namespace _kiv::proto::msg::_struct::body
