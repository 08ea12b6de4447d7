#include "protocol/messages/struct/body/kivp_struct_file_resume_spec_extension_body.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructFileResumeSpecExtensionBody::~KivpStructFileResumeSpecExtensionBody() = default;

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
    uint8_t fields[12];
    _s_recv_fields(filter, fields, sizeof(fields));
    KivpWireCursor cursor(fields, sizeof(fields));
    cursor.skip(4);
    position_ = cursor.get64();
    _update_netio_performed(12);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%016llx]", flags_, length_,
                   static_cast<unsigned long long>(position_));
    return MEAN_LEN_;
}

}  // namespace _kiv::proto::msg::_struct::body
