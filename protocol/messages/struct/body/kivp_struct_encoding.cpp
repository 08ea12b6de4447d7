#include "protocol/messages/struct/body/kivp_struct_encoding.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_byte_string.h"
#include "protocol/messages/struct/body/kivp_struct_fixed_body_reader.h"
#include "protocol/messages/struct/body/kivp_struct_owned_bytes.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

const uint16_t KivpStructEncoding::SUPPORTED_[NUMBER_OF_SUPPORTED_] = {UTF_8_, UTF_32LE_, UTF_16LE_,
                                                                       US_ASCII_, UTF_32BE_, UTF_16BE_};

KivpStructEncoding::~KivpStructEncoding() = default;

bool KivpStructEncoding::supportedEncoding(uint16_t codePage) noexcept {
    for (uint16_t supported : SUPPORTED_) {
        if (supported == codePage) {
            return true;
        }
    }
    return false;
}

void KivpStructEncoding::addEncoding(uint16_t codePage) {
    _add_encoding(codePage);
    numberOfEncodings_ = static_cast<uint16_t>(encodings_.size());
}

void KivpStructEncoding::_add_encoding(uint16_t codePage) {
    try {
        encodings_.push_back(codePage);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

uint16_t KivpStructEncoding::getEncoding(uint16_t index) const {
    if (index >= numberOfEncodings_) {
        throw KivpStructException(CLAZZ, __LINE__,
                                  "The given index for finding an encoding is over the number of encodings saved.");
    }
    if (index >= encodings_.size()) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__,
                                                     "Finding an entry specified by a valid index was failed.");
    }
    return encodings_[index];
}

void KivpStructEncoding::s_send(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return;
    }
    // Every entry the count announces must be there before the count goes out.
    if (numberOfEncodings_ > encodings_.size()) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__,
                                                     "Finding an entry specified by a valid index was failed.");
    }
    filter->s_send16(numberOfEncodings_);
    for (uint16_t i = 0; i < numberOfEncodings_; ++i) {
        filter->s_send16(encodings_[i]);
    }
    netio_ = 2 + 2 * static_cast<uint32_t>(numberOfEncodings_);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%04x]...", numberOfEncodings_);
}

size_t KivpStructEncoding::s_recv(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return 0;
    }
    uint8_t count[2];
    const size_t got = filter->s_recv(count, sizeof(count), 0, false);
    if (got < sizeof(count)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got, 2u);
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    netio_ += 2;
    const uint16_t n = static_cast<uint16_t>((count[0] << 8) | count[1]);
    const size_t size = 2 * static_cast<size_t>(n);
    if (n > 0) {
        _kivp_admit(CLAZZ, __LINE__, filter, size);
        std::unique_ptr<uint8_t[]> buffer = _kivp_owned_zeroed(CLAZZ, __LINE__, size);
        _kivp_recv_exact(CLAZZ, __LINE__, filter, buffer.get(), size);
        netio_ += static_cast<uint32_t>(size);
        KivpWireCursor cursor(buffer.get(), size);
        for (uint16_t i = 0; i < n; ++i) {
            _add_encoding(cursor.get16());
        }
    }
    numberOfEncodings_ = n;
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%04x]...", n);
    return 2 + size;
}

}  // namespace _kiv::proto::msg::_struct::body
