#include "protocol/messages/filter/kivp_message_reader.h"

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/struct/kivp_struct_exception.h"

namespace _kiv::proto::msg::filter {

KivpMessageReader::KivpMessageReader(KivpMessageIOFilter* filter, const KivpMessageHeader* header)
    : filter_(filter), outer_(nullptr), remaining_(0) {
    if (filter == nullptr || header == nullptr) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    const uint64_t total = header->getLength();
    // What was really read, so that a repeated extension header still counts.
    const uint64_t head = header->_get_netio_performed() != 0 ? header->_get_netio_performed() : header->_length();
    if (total < head) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The length of message is shorter than its headers (%llu < %llu).",
                     static_cast<unsigned long long>(total), static_cast<unsigned long long>(head));
        throw ::_kiv::proto::msg::_struct::KivpStructException(CLAZZ, __LINE__);
    }
    remaining_ = total - head;
    outer_ = filter->reader_;
    filter->reader_ = this;
}

KivpMessageReader::~KivpMessageReader() { filter_->reader_ = outer_; }

size_t KivpMessageReader::read(void* buffer, size_t length) { return filter_->s_recv(buffer, length, 0, false); }

void KivpMessageReader::_admit(size_t length) {
    if (length > remaining_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The message runs past its declared length (%zu > %llu).", length,
                     static_cast<unsigned long long>(remaining_));
        throw ::_kiv::proto::msg::_struct::KivpStructException(CLAZZ, __LINE__);
    }
}

void KivpMessageReader::_consumed(size_t length) noexcept {
    remaining_ = length > remaining_ ? 0 : remaining_ - length;
}

}  // namespace _kiv::proto::msg::filter
