#include "protocol/messages/struct/body/kivp_struct_file_resume_spec_extension_body.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructFileResumeSpecExtensionBody::~KivpStructFileResumeSpecExtensionBody() = default;

void KivpStructFileResumeSpecExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructFileResumeSpecExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send32(0);
    filter->s_send32(static_cast<uint32_t>(position_ >> 32));
    filter->s_send32(static_cast<uint32_t>(position_ & 0xFFFFFFFFU));
    _update_netio_performed(12);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%016llx]", flags_, length_,
                   static_cast<unsigned long long>(position_));
}

size_t KivpStructFileResumeSpecExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    _s_recv(filter);
    // Any other declared length would shift every body that follows.
    if (getLengthInBytes() != MEAN_LEN_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected length of message body (%u != %u).", getLengthInBytes(),
                     static_cast<unsigned>(MEAN_LEN_));
        throw KivpStructException(CLAZZ, __LINE__);
    }
    uint8_t fields[12];
    const size_t got = filter->s_recv(fields, sizeof(fields), 0, false);
    if (got < sizeof(fields)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got,
                     static_cast<unsigned>(sizeof(fields)));
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    KivpWireCursor cursor(fields, sizeof(fields));
    cursor.skip(4);
    position_ = cursor.get64();
    _update_netio_performed(12);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%016llx]", flags_, length_,
                   static_cast<unsigned long long>(position_));
    return MEAN_LEN_;
}

}  // namespace _kiv::proto::msg::_struct::body
