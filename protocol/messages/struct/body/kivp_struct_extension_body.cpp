#include "protocol/messages/struct/body/kivp_struct_extension_body.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

namespace {
// The longest mean length whose padded length still fits 16 bits.
constexpr uint32_t MAX_MEAN_LENGTH = 0xFFF8U;
}  // namespace

KivpStructExtensionBodyChainElement::~KivpStructExtensionBodyChainElement() = default;

KivpStructExtensionBody::~KivpStructExtensionBody() = default;

uint8_t KivpStructExtensionBody::_next_body_byte(const char* clazz, int32_t line, uint8_t current, uint8_t id) {
    if ((id & MUST_UNDERSTAND_) != 0) {
        throw KivpStructException(clazz, line, "Invalid next message body type.");
    }
    return static_cast<uint8_t>((current & MUST_UNDERSTAND_) | id);
}

void KivpStructExtensionBody::setNextMessageBody(uint8_t id) { flags_ = _next_body_byte(CLAZZ, __LINE__, flags_, id); }

uint16_t KivpStructExtensionBody::_body_length(uint16_t n) {
    if (n > MAX_MEAN_LENGTH) {
        throw KivpStructException(CLAZZ, __LINE__);
    }
    return static_cast<uint16_t>(n + _pad_length(n));
}

void KivpStructExtensionBody::_set_mean_length(uint16_t n) {
    const uint16_t padded = _body_length(n);
    meanLength_ = n;
    padLength_ = _pad_length(n);
    length_ = static_cast<uint16_t>(padded / UNIT_);
}

void KivpStructExtensionBody::_reset_mean_length() noexcept {
    meanLength_ = 0;
    length_ = 0;
    padLength_ = 0;
}

void KivpStructExtensionBody::_update_netio_performed(uint16_t n, ...) noexcept {
    netio_ = static_cast<uint16_t>(netio_ + n);
}

void KivpStructExtensionBody::_s_send(filter::KivpMessageIOFilter* filter) {
    filter->s_send8(flags_);
    filter->s_send8(padLength_);
    filter->s_send16(length_);
    _update_netio_performed(HEAD_LENGTH_);
}

void KivpStructExtensionBody::_s_send_padding(filter::KivpMessageIOFilter* filter) {
    if (padLength_ == 0) {
        return;
    }
    static constexpr uint8_t ZEROS[UNIT_] = {};
    filter->s_send(ZEROS, padLength_, 0);
    _update_netio_performed(padLength_);
}

size_t KivpStructExtensionBody::_s_recv(filter::KivpMessageIOFilter* filter) {
    uint8_t head[HEAD_LENGTH_];
    const size_t got = filter->s_recv(head, sizeof(head), 0, false);
    if (got < sizeof(head)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).\n", got,
                     static_cast<unsigned>(HEAD_LENGTH_));
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    _s_recv4parse(head);
    return got;
}

const uint8_t* KivpStructExtensionBody::_s_recv4parse(const uint8_t* head) {
    KivpWireCursor cursor(head, HEAD_LENGTH_);
    // Through the virtual setter, so that a head with the must-understand bit is refused.
    setNextMessageBody(cursor.get8());
    padLength_ = cursor.get8();
    length_ = cursor.get16();
    _update_netio_performed(HEAD_LENGTH_);
    return head + cursor.position();
}

size_t KivpStructExtensionBody::_s_recv_padding(filter::KivpMessageIOFilter* filter, size_t contentRead) {
    const size_t declared = getLengthInBytes();
    const size_t used = HEAD_LENGTH_ + contentRead;
    if (declared < used || declared - used != padLength_ || padLength_ >= UNIT_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected padding of message body (%zu, %u).", declared,
                     static_cast<unsigned>(padLength_));
        throw KivpStructException(CLAZZ, __LINE__);
    }
    if (padLength_ == 0) {
        return 0;
    }
    uint8_t pad[UNIT_];
    const size_t got = filter->s_recv(pad, padLength_, 0, false);
    if (got < padLength_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got,
                     static_cast<unsigned>(padLength_));
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    _update_netio_performed(padLength_);
    return got;
}

}  // namespace _kiv::proto::msg::_struct::body
