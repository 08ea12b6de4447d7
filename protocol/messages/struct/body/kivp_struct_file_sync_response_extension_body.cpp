#include "protocol/messages/struct/body/kivp_struct_file_sync_response_extension_body.h"

#include <memory>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_body_bounds.h"
#include "protocol/messages/struct/body/kivp_struct_fixed_body_reader.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructFileSyncResponseExtensionBody::~KivpStructFileSyncResponseExtensionBody() = default;

void KivpStructFileSyncResponseExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructFileSyncResponseExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    _s_send_padding(filter);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x]...[PAD(%u)]", flags_, length_, padLength_);
}

size_t KivpStructFileSyncResponseExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    _s_recv(filter);
    const uint32_t declared = getLengthInBytes();
    if (declared < HEAD_LENGTH_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected length of message body (%u).", declared);
        throw KivpStructException(CLAZZ, __LINE__);
    }
    const size_t size = declared - HEAD_LENGTH_;
    _kivp_admit_declared(CLAZZ, __LINE__, filter, size);
    if (size > 0) {
        // Nothing in it is used; it is read to stay in step with the chain.
        std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[size]);
        if (!scratch) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        _kivp_recv_exact(CLAZZ, __LINE__, filter, scratch.get(), size);
        _update_netio_performed(_kivp_netio_step(size));
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x]...", flags_, length_);
    return HEAD_LENGTH_ + size;
}

}  // namespace _kiv::proto::msg::_struct::body
