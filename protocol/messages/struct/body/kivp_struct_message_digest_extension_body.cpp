#include "protocol/messages/struct/body/kivp_struct_message_digest_extension_body.h"

#include <memory>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

const uint8_t KivpStructMessageDigestExtensionBody::SUPPORTED_[NUMBER_OF_SUPPORTED_] = {
    2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};

uint16_t KivpStructMessageDigestExtensionBody::lengthInBits(uint8_t id) {
    // MD2, MD4, MD5, SHA-1, SHA-224, SHA-256, SHA-384, SHA-512, Tiger, Whirlpool, RIPEMD-128,
    // -160, -256, -320, MurmurHash3 32 and 128, XXH3 64 and 128, XXH64, XXH32.
    static constexpr uint16_t BITS[22] = {0,   0,   128, 128, 128, 160, 224, 256, 384, 512, 192,
                                          512, 128, 160, 256, 320, 32,  128, 64,  128, 64,  32};
    if (id == 0 || id > 21) {
        throw KivpStructException(CLAZZ, __LINE__);
    }
    return BITS[id];
}

KivpStructMessageDigestExtensionBody::~KivpStructMessageDigestExtensionBody() = default;

void KivpStructMessageDigestExtensionBody::addAlgorithm(uint8_t id) {
    _add_algorithm(id);
    numberOfAlgorithms_ = static_cast<uint16_t>(algorithms_.size());
}

void KivpStructMessageDigestExtensionBody::_add_algorithm(uint8_t id) {
    try {
        algorithms_.push_back(id);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

uint8_t KivpStructMessageDigestExtensionBody::getAlgorithm(uint16_t index) const {
    if (index >= numberOfAlgorithms_) {
        throw KivpStructException(CLAZZ, __LINE__,
                                  "The given index for finding an algorithm of digest is over the number of them saved.");
    }
    if (index >= algorithms_.size()) {
        throw ::luzo::_rt::LuzoIllegalStateException(
            CLAZZ, __LINE__, "Finding an algorithm by a specified index was failed though the index is valid.");
    }
    return algorithms_[index];
}

void KivpStructMessageDigestExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructMessageDigestExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send16(numberOfAlgorithms_);
    _update_netio_performed(2);
    for (uint16_t i = 0; i < numberOfAlgorithms_; ++i) {
        filter->s_send8(getAlgorithm(i));
        _update_netio_performed(1);
    }
    _s_send_padding(filter);
}

size_t KivpStructMessageDigestExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    size_t total = _s_recv(filter);
    if (getLength() == 0) {
        throw KivpStructException(CLAZZ, __LINE__, "Insufficient buffer length to read.");
    }
    // Bounded by the 16-bit length of the head: at most 524,276 bytes.
    const size_t size = getLengthInBytes() - HEAD_LENGTH_;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[size]());
    if (!buffer) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    const size_t got = filter->s_recv(buffer.get(), size, 0, false);
    if (got < size) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %zu).", got, size);
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    _update_netio_performed(static_cast<uint16_t>(got));
    total += got;
    if (size < 2) {
        throw KivpStructException(CLAZZ, __LINE__, "Insufficient buffer length to read.");
    }
    KivpWireCursor cursor(buffer.get(), size);
    const uint16_t n = cursor.get16();
    if (n > cursor.remaining()) {
        throw KivpStructException(CLAZZ, __LINE__, "Insufficient buffer length to read algorithms.");
    }
    const uint8_t* ids = cursor.bytes(n);
    try {
        algorithms_.assign(ids, ids + n);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    numberOfAlgorithms_ = n;
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%04x]...", n);
    return total;
}

}  // namespace _kiv::proto::msg::_struct::body
