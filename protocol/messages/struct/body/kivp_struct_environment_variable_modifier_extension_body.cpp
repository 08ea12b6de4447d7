#include "protocol/messages/struct/body/kivp_struct_environment_variable_modifier_extension_body.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_fixed_body_reader.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

namespace {
// The longest mean length whose padded length still fits the 16-bit body length.
constexpr uint32_t MAX_MEAN_LENGTH = 0xFFF8U;
}  // namespace

KivpStructEnvironmentVariableModifierExtensionBody::~KivpStructEnvironmentVariableModifierExtensionBody() = default;

uint16_t KivpStructEnvironmentVariableModifierExtensionBody::_mean_length() {
    const uint32_t mean = HEAD_LENGTH_ + record_._length();
    if (mean > MAX_MEAN_LENGTH) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The length of an environment variable modifier is over the limit (%u).",
                     static_cast<unsigned>(mean));
        throw KivpStructException(CLAZZ, __LINE__);
    }
    return static_cast<uint16_t>(mean);
}

void KivpStructEnvironmentVariableModifierExtensionBody::_fix2send() {
    record_._fix2send();
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructEnvironmentVariableModifierExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    record_.s_send(filter);
    _update_netio_performed(static_cast<uint16_t>(record_._length()));
    _s_send_padding(filter);
}

size_t KivpStructEnvironmentVariableModifierExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    size_t total = _s_recv(filter);
    const size_t declared = getLengthInBytes();
    const size_t room = declared > HEAD_LENGTH_ ? declared - HEAD_LENGTH_ : 0;
    const size_t record = record_.s_recv(filter, room);
    total += record;
    _update_netio_performed(static_cast<uint16_t>(record));
    const size_t rest = room - record;
    if (rest != _get_pad_length() || rest >= UNIT_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected padding in reading data chunk.");
        throw KivpStructException(CLAZZ, __LINE__);
    }
    if (rest == 0) {
        return total;
    }
    uint8_t pad[UNIT_];
    const size_t got = _kivp_recv_exact(CLAZZ, __LINE__, filter, pad, rest);
    _update_netio_performed(static_cast<uint16_t>(got));
    return total + got;
}

}  // namespace _kiv::proto::msg::_struct::body
