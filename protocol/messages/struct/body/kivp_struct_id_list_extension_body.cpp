#include "protocol/messages/struct/body/kivp_struct_id_list_extension_body.h"

#include <algorithm>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_byte_string.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructIdListExtensionBody::~KivpStructIdListExtensionBody() = default;

void KivpStructIdListExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

bool KivpStructIdListExtensionBody::_has_id(uint8_t id) const noexcept {
    return std::find(ids_.begin(), ids_.end(), id) != ids_.end();
}

void KivpStructIdListExtensionBody::_add_id(uint8_t id) {
    try {
        ids_.push_back(id);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(clazz_, __LINE__, e);
    }
}

void KivpStructIdListExtensionBody::_add_counted_id(uint8_t id) {
    _add_id(id);
    numberOfIds_ = static_cast<uint16_t>(ids_.size());
}

uint8_t KivpStructIdListExtensionBody::_get_id(uint16_t index) const {
    if (index >= numberOfIds_) {
        throw KivpStructException(clazz_, __LINE__, indexOverText_);
    }
    if (index >= ids_.size()) {
        throw ::luzo::_rt::LuzoIllegalStateException(
            clazz_, __LINE__, "Finding an algorithm by a specified index was failed though the index is valid.");
    }
    return ids_[index];
}

void KivpStructIdListExtensionBody::_s_send_ids(filter::KivpMessageIOFilter* filter) {
    filter->s_send16(numberOfIds_);
    _update_netio_performed(2);
    for (uint16_t i = 0; i < numberOfIds_; ++i) {
        filter->s_send8(_get_id(i));
        _update_netio_performed(1);
    }
    _s_send_padding(filter);
}

size_t KivpStructIdListExtensionBody::_s_recv_content(filter::KivpMessageIOFilter* filter, size_t minimum,
                                                      std::unique_ptr<uint8_t[]>& content, size_t& size) {
    size_t total = _s_recv(filter);
    if (getLength() == 0) {
        throw KivpStructException(clazz_, __LINE__, "Insufficient buffer length to read.");
    }
    // Bounded by the 16-bit length of the head (at most 524,276 bytes), and by the message.
    size = getLengthInBytes() - HEAD_LENGTH_;
    _kivp_admit(clazz_, __LINE__, filter, size);
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]());
    if (!buffer) {
        throw ::luzo::_rt::LuzoStdException(clazz_, __LINE__, std::bad_alloc());
    }
    const size_t got = filter->s_recv(buffer.get(), size, 0, false);
    if (got < size) {
        _LUZOLogInfo(clazz_, 0, __LINE__, "Unexpected end of stream (%zu < %zu).", got, size);
        throw ::_kiv::transport::io::KivtIOException(clazz_, __LINE__);
    }
    _update_netio_performed(static_cast<uint16_t>(got));
    total += got;
    if (size < minimum) {
        throw KivpStructException(clazz_, __LINE__, "Insufficient buffer length to read.");
    }
    content = std::move(buffer);
    return total;
}

const uint8_t* KivpStructIdListExtensionBody::_take_ids(KivpWireCursor& cursor, uint16_t n,
                                                        const char* shortListText) const {
    if (n > cursor.remaining()) {
        throw KivpStructException(clazz_, __LINE__, shortListText);
    }
    return cursor.bytes(n);
}

void KivpStructIdListExtensionBody::_set_ids(const uint8_t* ids, uint16_t n) {
    try {
        ids_.assign(ids, ids + n);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(clazz_, __LINE__, e);
    }
    numberOfIds_ = n;
}

}  // namespace _kiv::proto::msg::_struct::body
