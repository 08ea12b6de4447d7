#include "protocol/messages/struct/body/kivp_struct_secondary_channel_request_extension_body.h"

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_owned_bytes.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_struct_utility.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

namespace {
constexpr uint8_t MAX_SHIFT = 7;
constexpr const char* NULL_BUFFER =
    "The given length of encoded data in X.509 is over zero but the given buffer for that encoded data is null.";
}  // namespace

KivpStructSecondaryChannelRequestExtensionBody::~KivpStructSecondaryChannelRequestExtensionBody() { _destruct(); }

void KivpStructSecondaryChannelRequestExtensionBody::_destruct() noexcept {
    _kivp_owned_wipe(idCopy_, getIdEncodedLength());
    _kivp_owned_wipe(encryptedCopy_, encryptedLength_);
    _kivp_owned_wipe(macCopy_, macLength_);
    _kivp_owned_wipe(receiveBuffer_, receiveLength_);
    receiveLength_ = 0;
    requestFlags_ = 0;
    idShift_ = 0;
    channelIndex_ = 0;
    id_ = nullptr;
    macLength_ = 0;
    mac_ = nullptr;
    encryptedLength_ = 0;
    encrypted_ = nullptr;
}

void KivpStructSecondaryChannelRequestExtensionBody::setChannelIndex(uint16_t index) {
    if (index > MAX_LOW_BYTE_VALUE_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The given channel index is over the limit (%u).",
                     static_cast<unsigned>(index));
        throw KivpStructException(CLAZZ, __LINE__, "The given channel index is over 255.");
    }
    channelIndex_ = index;
}

void KivpStructSecondaryChannelRequestExtensionBody::setIdEncoded(uint16_t length, const void* bytes) {
    if (length > 0 && bytes == nullptr) {
        throw KivpStructException(CLAZZ, __LINE__, NULL_BUFFER);
    }
    const uint8_t shift = _kivp_exact_id_shift(CLAZZ, __LINE__, length);
    std::unique_ptr<uint8_t[]> copy = _kivp_owned_copy(CLAZZ, __LINE__, length, bytes);
    _kivp_owned_wipe(idCopy_, getIdEncodedLength());
    idCopy_ = std::move(copy);
    _set_id_encoded(shift, idCopy_.get());
}

void KivpStructSecondaryChannelRequestExtensionBody::setEncrypted(uint16_t length, const void* bytes) {
    if (length > 0 && bytes == nullptr) {
        throw KivpStructException(CLAZZ, __LINE__, NULL_BUFFER);
    }
    if (length > MAX_LOW_BYTE_VALUE_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The given length of an encrypted token is over the limit (%u).",
                     static_cast<unsigned>(length));
        throw KivpStructException(CLAZZ, __LINE__, "The given length of an encrypted token is over 255.");
    }
    std::unique_ptr<uint8_t[]> copy = _kivp_owned_copy(CLAZZ, __LINE__, length, bytes);
    _kivp_owned_wipe(encryptedCopy_, encryptedLength_);
    encryptedCopy_ = std::move(copy);
    _set_encrypted(length, encryptedCopy_.get());
    requestFlags_ |= FLAGS_ENCRYPTED_;
}

void KivpStructSecondaryChannelRequestExtensionBody::setMac(uint16_t length, const void* bytes) {
    if (length > 0 && bytes == nullptr) {
        throw KivpStructException(CLAZZ, __LINE__, NULL_BUFFER);
    }
    if (length > MAX_LOW_BYTE_VALUE_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The given length of a MAC is over the limit (%u).",
                     static_cast<unsigned>(length));
        throw KivpStructException(CLAZZ, __LINE__, "The given length of a MAC is over 255.");
    }
    std::unique_ptr<uint8_t[]> copy = _kivp_owned_copy(CLAZZ, __LINE__, length, bytes);
    _kivp_owned_wipe(macCopy_, macLength_);
    macCopy_ = std::move(copy);
    _set_mac(length, macCopy_.get());
    requestFlags_ |= FLAGS_MAC_;
}

uint16_t KivpStructSecondaryChannelRequestExtensionBody::_mean_length() {
    uint32_t mean = FIXED_LENGTH_ + (8U << idShift_);
    if (hasFlags(FLAGS_ENCRYPTED_)) {
        mean += encryptedLength_;
    }
    if (hasFlags(FLAGS_MAC_)) {
        mean += macLength_;
    }
    return static_cast<uint16_t>(mean);
}

void KivpStructSecondaryChannelRequestExtensionBody::_fix2send() {
    if (id_ == nullptr) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "No encoded session identifier was given for a secondary channel request.");
        throw KivpStructException(CLAZZ, __LINE__);
    }
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructSecondaryChannelRequestExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (hasFlags(FLAGS_ENCRYPTED_) != hasFlags(FLAGS_MAC_)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "An encrypted token and a MAC go together (%02x).",
                     static_cast<unsigned>(requestFlags_));
        throw KivpStructException(CLAZZ, __LINE__);
    }
    if (_get_netio_performed() != 0) {
        return;
    }
    if (id_ == nullptr || (hasFlags(FLAGS_ENCRYPTED_) && encryptedLength_ > 0 && encrypted_ == nullptr) ||
        (hasFlags(FLAGS_MAC_) && macLength_ > 0 && mac_ == nullptr)) {
        throw KivpStructException(CLAZZ, __LINE__);
    }
    _s_send(filter);
    filter->s_send8(requestFlags_);
    filter->s_send8(idShift_);
    filter->s_send16(channelIndex_);
    filter->s_send16(encryptedLength_);
    filter->s_send16(macLength_);
    _update_netio_performed(FIXED_LENGTH_ - HEAD_LENGTH_);
    filter->s_send(id_, getIdEncodedLength(), 0);
    _update_netio_performed(getIdEncodedLength());
    if (hasFlags(FLAGS_ENCRYPTED_) && encryptedLength_ > 0) {
        filter->s_send(encrypted_, encryptedLength_, 0);
        _update_netio_performed(encryptedLength_);
    }
    if (hasFlags(FLAGS_MAC_) && macLength_ > 0) {
        filter->s_send(mac_, macLength_, 0);
        _update_netio_performed(macLength_);
    }
    _s_send_padding(filter);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x][%04x]...[PAD(%u)]", flags_, length_, requestFlags_,
                   getIdEncodedLength(), static_cast<unsigned>(padLength_));
}

size_t KivpStructSecondaryChannelRequestExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    uint8_t fixed[FIXED_LENGTH_];
    const size_t got = filter->s_recv(fixed, sizeof(fixed), 0, false);
    if (got < sizeof(fixed)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got,
                     static_cast<unsigned>(FIXED_LENGTH_));
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    KivpWireCursor cursor(_s_recv4parse(fixed), FIXED_LENGTH_ - HEAD_LENGTH_);
    _update_netio_performed(FIXED_LENGTH_ - HEAD_LENGTH_);
    const uint8_t flags = cursor.get8();
    const uint8_t shift = cursor.get8();
    // Only the low bytes of the three 16-bit fields count.
    const uint16_t index = static_cast<uint16_t>(cursor.get16() & 0xFF);
    const uint16_t encrypted = static_cast<uint16_t>(cursor.get16() & 0xFF);
    const uint16_t mac = static_cast<uint16_t>(cursor.get16() & 0xFF);
    if (shift > MAX_SHIFT) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected shift of an encoded session identifier (%u).",
                     static_cast<unsigned>(shift));
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    requestFlags_ = flags;
    channelIndex_ = index;
    const size_t idLength = 8U << shift;
    size_t size = idLength;
    if ((flags & FLAGS_ENCRYPTED_) != 0) {
        size += encrypted;
    }
    if ((flags & FLAGS_MAC_) != 0) {
        size += mac;
    }
    const size_t declared = getLengthInBytes();
    if (declared < FIXED_LENGTH_ + size) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected size to read (%zu < %zu).", declared, FIXED_LENGTH_ + size);
        throw KivpStructException(CLAZZ, __LINE__);
    }
    _kivp_owned_wipe(receiveBuffer_, receiveLength_);
    receiveBuffer_ = _kivp_owned_zeroed(CLAZZ, __LINE__, size);
    receiveLength_ = size;
    const size_t body = filter->s_recv(receiveBuffer_.get(), size, 0, false);
    if (body < size) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %zu).", body, size);
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    _update_netio_performed(static_cast<uint16_t>(size));
    const uint8_t* at = receiveBuffer_.get();
    _set_id_encoded(shift, at);
    at += idLength;
    if ((flags & FLAGS_ENCRYPTED_) != 0) {
        _set_encrypted(encrypted, encrypted > 0 ? at : nullptr);
        at += encrypted;
    } else {
        _set_encrypted(0, nullptr);
    }
    if ((flags & FLAGS_MAC_) != 0) {
        _set_mac(mac, mac > 0 ? at : nullptr);
    } else {
        _set_mac(0, nullptr);
    }
    const size_t padding = _s_recv_padding(filter, FIXED_LENGTH_ - HEAD_LENGTH_ + size);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x][%04x]...", flags_, length_, requestFlags_,
                   getIdEncodedLength());
    return FIXED_LENGTH_ + size + padding;
}

}  // namespace _kiv::proto::msg::_struct::body
