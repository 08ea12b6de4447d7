#include "protocol/messages/struct/body/kivp_struct_file_fin.h"

#include <cstring>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_fixed_body_reader.h"
#include "protocol/messages/struct/body/kivp_struct_message_digest_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_owned_bytes.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructFileFin::~KivpStructFileFin() = default;

bool KivpStructFileFin::_hasDigest() const noexcept {
    return digest_ != nullptr && KivpStructMessageDigestExtensionBody::isHashAlgorithm(algorithm_);
}

void KivpStructFileFin::setDigest(uint8_t algorithm, uint16_t length, const void* bytes) {
    if (length == 0 || length > DIGEST_MAX_ || bytes == nullptr) {
        throw KivpStructException(CLAZZ, __LINE__, "Invalid value for a structure of FIN block.");
    }
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[length]);
    if (!copy) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    std::memcpy(copy.get(), bytes, length);
    buffer_ = std::move(copy);
    digest_ = buffer_.get();
    algorithm_ = algorithm;
    code_ = static_cast<uint8_t>(length - 1);
}

void KivpStructFileFin::_set_digest(uint8_t algorithm, uint8_t code, const void* bytes) noexcept {
    algorithm_ = algorithm;
    code_ = code;
    digest_ = static_cast<const uint8_t*>(bytes);
}

size_t KivpStructFileFin::s_send(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return 0;
    }
    filter->s_send32(static_cast<uint32_t>(size_ >> 32));
    filter->s_send32(static_cast<uint32_t>(size_ & 0xFFFFFFFFU));
    if (_hasDigest()) {
        filter->s_send8(algorithm_);
        filter->s_send8(code_);
        filter->s_send(digest_, static_cast<size_t>(code_) + 1, 0);
    } else {
        filter->s_send8(0);
        filter->s_send8(0);
    }
    netio_ = _length();
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%016llx][%02x][%02x]", static_cast<unsigned long long>(size_),
                   _hasDigest() ? algorithm_ : 0, _hasDigest() ? code_ : 0);
    return netio_;
}

size_t KivpStructFileFin::s_recv(filter::KivpMessageIOFilter* filter, size_t limit) {
    if (netio_ != 0) {
        return 0;
    }
    if (limit < FIXED_LEN_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected size to read (%zu < %zu).", limit, FIXED_LEN_);
        throw KivpStructException(CLAZZ, __LINE__);
    }
    uint8_t fixed[FIXED_LEN_];
    _kivp_recv_exact(CLAZZ, __LINE__, filter, fixed, FIXED_LEN_);
    netio_ = FIXED_LEN_;
    KivpWireCursor cursor(fixed, sizeof(fixed));
    const uint64_t size = cursor.get64();
    const uint8_t algorithm = cursor.get8();
    const uint8_t code = cursor.get8();
    // The digest bytes (or, without a digest, the first padding byte) are read whatever the
    // algorithm says, so their count must fit in what the body declares.
    const size_t digestLength = static_cast<size_t>(code) + 1;
    if (digestLength > limit - FIXED_LEN_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected size to read (%zu < %zu).", limit - FIXED_LEN_, digestLength);
        throw KivpStructException(CLAZZ, __LINE__);
    }
    std::unique_ptr<uint8_t[]> buffer = _kivp_owned_zeroed(CLAZZ, __LINE__, digestLength);
    _kivp_recv_exact(CLAZZ, __LINE__, filter, buffer.get(), digestLength);
    netio_ += digestLength;
    size_ = size;
    if (KivpStructMessageDigestExtensionBody::isHashAlgorithm(algorithm)) {
        buffer_ = std::move(buffer);
        digest_ = buffer_.get();
        algorithm_ = algorithm;
        code_ = code;
    } else {
        buffer_.reset();
        digest_ = nullptr;
        algorithm_ = 0;
        code_ = 0;
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%016llx][%02x][%02x]", static_cast<unsigned long long>(size), algorithm,
                   code);
    return netio_;
}

}  // namespace _kiv::proto::msg::_struct::body
