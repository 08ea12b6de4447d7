#include "protocol/messages/struct/body/kivp_struct_block_cipher_extension_body.h"

#include <algorithm>
#include <memory>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

const uint8_t KivpStructBlockCipherExtensionBody::SUPPORTED_[NUMBER_OF_SUPPORTED_] = {
    1, 2, 4, 8, 21, 22, 23, 25, 26, 27, 29, 30, 31, 37, 38, 39, 41, 42, 43, 45, 46, 47, 49, 50, 51};

namespace {

bool _in(uint8_t id, uint8_t first, uint8_t last) noexcept { return first <= id && id <= last; }

}  // namespace

bool KivpStructBlockCipherExtensionBody::isAES_CBC_PKCS5(uint8_t id) noexcept {
    return id == 2 || id == 4 || id == 8 || _in(id, 21, 23) || _in(id, 25, 27) || _in(id, 29, 31);
}

bool KivpStructBlockCipherExtensionBody::isAES_CTR_NOPAD(uint8_t id) noexcept {
    return _in(id, 37, 39) || _in(id, 41, 43) || _in(id, 45, 47);
}

bool KivpStructBlockCipherExtensionBody::isAES_GCM_NOPAD(uint8_t id) noexcept { return _in(id, 49, 51); }

bool KivpStructBlockCipherExtensionBody::isAES_VMAC(uint8_t id) noexcept {
    return _in(id, 25, 27) || _in(id, 41, 43);
}

bool KivpStructBlockCipherExtensionBody::isAES_VMAC64(uint8_t id) noexcept {
    return _in(id, 29, 31) || _in(id, 45, 47);
}

bool KivpStructBlockCipherExtensionBody::isCryptographicTransformation(uint8_t id) noexcept {
    return isAES_CBC_PKCS5(id) || isAES_CTR_NOPAD(id) || isAES_GCM_NOPAD(id);
}

bool KivpStructBlockCipherExtensionBody::isCryptographicTransformationRequiringCryptographicDigest(
    uint8_t id) noexcept {
    return id == 2 || id == 4 || id == 8 || _in(id, 21, 23) || _in(id, 37, 39);
}

bool KivpStructBlockCipherExtensionBody::supportedTransformation(uint8_t id) noexcept {
    return std::find(std::begin(SUPPORTED_), std::end(SUPPORTED_), id) != std::end(SUPPORTED_);
}

uint16_t KivpStructBlockCipherExtensionBody::getAES_KeyLength(uint8_t id) noexcept {
    if (!isCryptographicTransformation(id)) {
        return 0;
    }
    // The three old CBC ids, then every row of three: 128, 192, 256 bits.
    switch (id) {
        case 2: return 128;
        case 4: return 192;
        case 8: return 256;
        default: break;
    }
    static constexpr uint16_t BITS[3] = {128, 192, 256};
    return BITS[(id - 21) % 4];
}

KivpStructBlockCipherExtensionBody::~KivpStructBlockCipherExtensionBody() = default;

bool KivpStructBlockCipherExtensionBody::hasTransformation(uint8_t id) const noexcept {
    return std::find(transformations_.begin(), transformations_.end(), id) != transformations_.end();
}

void KivpStructBlockCipherExtensionBody::addTransformation(uint8_t id) {
    _add_transformation(id);
    numberOfTransformations_ = static_cast<uint16_t>(transformations_.size());
}

void KivpStructBlockCipherExtensionBody::_add_transformation(uint8_t id) {
    try {
        transformations_.push_back(id);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

uint8_t KivpStructBlockCipherExtensionBody::getTransformation(uint16_t index) const {
    if (index >= numberOfTransformations_) {
        throw KivpStructException(
            CLAZZ, __LINE__, "The given index for finding a transformation for cipher is over the number of them saved.");
    }
    if (index >= transformations_.size()) {
        throw ::luzo::_rt::LuzoIllegalStateException(
            CLAZZ, __LINE__, "Finding an algorithm by a specified index was failed though the index is valid.");
    }
    return transformations_[index];
}

uint16_t KivpStructBlockCipherExtensionBody::_mean_length() {
    return static_cast<uint16_t>(8 + numberOfTransformations_);
}

void KivpStructBlockCipherExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructBlockCipherExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send8(cipherFlags_);
    filter->s_send8(flagsExtension_);
    filter->s_send16(numberOfTransformations_);
    _update_netio_performed(4);
    for (uint16_t i = 0; i < numberOfTransformations_; ++i) {
        filter->s_send8(getTransformation(i));
        _update_netio_performed(1);
    }
    _s_send_padding(filter);
}

size_t KivpStructBlockCipherExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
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
    if (size < 4) {
        throw KivpStructException(CLAZZ, __LINE__, "Insufficient buffer length to read.");
    }
    KivpWireCursor cursor(buffer.get(), size);
    const uint8_t cipherFlags = cursor.get8();
    const uint8_t flagsExtension = cursor.get8();
    const uint16_t n = cursor.get16();
    if (n > cursor.remaining()) {
        throw KivpStructException(CLAZZ, __LINE__, "Insufficient buffer length to read cipher blocks.");
    }
    cipherFlags_ = cipherFlags;
    flagsExtension_ = flagsExtension;
    const uint8_t* ids = cursor.bytes(n);
    try {
        transformations_.assign(ids, ids + n);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    numberOfTransformations_ = n;
    return total;
}

}  // namespace _kiv::proto::msg::_struct::body
