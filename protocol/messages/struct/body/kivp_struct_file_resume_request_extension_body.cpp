#include "protocol/messages/struct/body/kivp_struct_file_resume_request_extension_body.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructFileResumeRequestExtensionBody::~KivpStructFileResumeRequestExtensionBody() = default;

void KivpStructFileResumeRequestExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send8(resumeFlags_);
    filter->s_send8(0);
    filter->s_send16(0);
    _update_netio_performed(4);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x]", flags_, length_, resumeFlags_);
}

size_t KivpStructFileResumeRequestExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    uint8_t fields[4];
    _s_recv_fields(filter, fields, sizeof(fields));
    resumeFlags_ = fields[0];
    _update_netio_performed(4);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x]", flags_, length_, resumeFlags_);
    return MEAN_LEN_;
}

}  // namespace _kiv::proto::msg::_struct::body
