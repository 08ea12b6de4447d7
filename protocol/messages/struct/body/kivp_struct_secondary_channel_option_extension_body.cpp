#include "protocol/messages/struct/body/kivp_struct_secondary_channel_option_extension_body.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

namespace {
constexpr uint32_t MAX_MEAN_LENGTH = 0xFFF8U;
}  // namespace

KivpStructSecondaryChannelOptionExtensionBody::~KivpStructSecondaryChannelOptionExtensionBody() = default;

uint16_t KivpStructSecondaryChannelOptionExtensionBody::_mean_length() {
    const uint32_t mean = HEAD_LENGTH_ + option_._length();
    if (mean > MAX_MEAN_LENGTH) {
        throw KivpStructException(CLAZZ, __LINE__);
    }
    return static_cast<uint16_t>(mean);
}

void KivpStructSecondaryChannelOptionExtensionBody::_fix2send() {
    option_._fix2send();
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructSecondaryChannelOptionExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    option_.s_send(filter);
    _update_netio_performed(static_cast<uint16_t>(option_._length()));
    _s_send_padding(filter);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x]...[PAD(%u)]", flags_, length_, static_cast<unsigned>(padLength_));
}

size_t KivpStructSecondaryChannelOptionExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    size_t total = _s_recv(filter);
    const size_t declared = getLengthInBytes();
    const size_t room = declared > HEAD_LENGTH_ ? declared - HEAD_LENGTH_ : 0;
    const size_t record = option_.s_recv(filter, room);
    total += record;
    _update_netio_performed(static_cast<uint16_t>(record));
    total += _s_recv_padding(filter, record);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x]...", flags_, length_);
    return total;
}

}  // namespace _kiv::proto::msg::_struct::body
