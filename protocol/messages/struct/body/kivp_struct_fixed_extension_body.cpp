#include "protocol/messages/struct/body/kivp_struct_fixed_extension_body.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_fixed_body_reader.h"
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
    _kivp_check_fixed_length(clazz_, getLengthInBytes(), _mean_length());
    const size_t got = filter->s_recv(fields, size, 0, false);
    if (got < size) {
        _LUZOLogInfo(clazz_, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got, static_cast<unsigned>(size));
        throw ::_kiv::transport::io::KivtIOException(clazz_, __LINE__);
    }
}

const uint8_t* KivpStructFixedExtensionBody::_s_recv_block8(filter::KivpMessageIOFilter* filter,
                                                           uint8_t (&block)[8]) {
    _kivp_recv_fixed8(clazz_, filter, block);
    _s_recv4parse(block);
    _kivp_check_fixed_length(clazz_, getLengthInBytes(), sizeof(block));
    return block + HEAD_LENGTH_;
}

}  // namespace _kiv::proto::msg::_struct::body
