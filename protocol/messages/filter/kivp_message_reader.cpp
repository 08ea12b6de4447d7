/*
 * Refuses a read that would run past the open message's declared end; the check only throws or
 * returns, and lowering the count is left to _consumed after the read.
 */
#include "protocol/messages/filter/kivp_message_reader.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/struct/kivp_struct_exception.h"

namespace _kiv::proto::msg::filter {

void KivpMessageReader::_admit(size_t length) const {
    if (open_ && length > remaining_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The message runs past its declared length (%zu > %llu).", length,
                     static_cast<unsigned long long>(remaining_));
        throw ::_kiv::proto::msg::_struct::KivpStructException(CLAZZ, __LINE__);
    }
}

}  // namespace _kiv::proto::msg::filter
