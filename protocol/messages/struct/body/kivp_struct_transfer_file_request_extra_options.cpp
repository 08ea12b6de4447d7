#include "protocol/messages/struct/body/kivp_struct_transfer_file_request_extra_options.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructTransferFileRequestExtraOptions::~KivpStructTransferFileRequestExtraOptions() = default;

void KivpStructTransferFileRequestExtraOptions::s_send(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return;
    }
    filter->s_send16(flags_);
    filter->s_send16(0);
    filter->s_send16(0);
    filter->s_send16(0);
    netio_ = LEN_;
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%04x]", flags_);
}

size_t KivpStructTransferFileRequestExtraOptions::s_recv(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return 0;
    }
    uint8_t block[LEN_];
    const size_t got = filter->s_recv(block, sizeof(block), 0, false);
    if (got < sizeof(block)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %zu).", got, sizeof(block));
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    KivpWireCursor cursor(block, sizeof(block));
    flags_ = cursor.get16();
    netio_ = LEN_;
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%04x]...", flags_);
    return LEN_;
}

}  // namespace _kiv::proto::msg::_struct::body
