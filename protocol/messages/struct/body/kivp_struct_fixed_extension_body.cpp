#include "protocol/messages/struct/body/kivp_struct_fixed_extension_body.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructFixedExtensionBody::~KivpStructFixedExtensionBody() = default;

void KivpStructFixedExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructFixedExtensionBody::_s_recv_fields(filter::KivpMessageIOFilter* filter, uint8_t* fields,
                                                  size_t size) {
    _s_recv(filter);
    // Any other declared length would shift every body that follows.
    if (getLengthInBytes() != _mean_length()) {
        _LUZOLogInfo(clazz_, 0, __LINE__, "Unexpected length of message body (%u != %u).", getLengthInBytes(),
                     static_cast<unsigned>(_mean_length()));
        throw KivpStructException(clazz_, __LINE__);
    }
    const size_t got = filter->s_recv(fields, size, 0, false);
    if (got < size) {
        _LUZOLogInfo(clazz_, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got, static_cast<unsigned>(size));
        throw ::_kiv::transport::io::KivtIOException(clazz_, __LINE__);
    }
}

}  // namespace _kiv::proto::msg::_struct::body
