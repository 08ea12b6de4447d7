#include "protocol/messages/struct/body/kivp_struct_compressor_response_extension_body.h"

#include "protocol/messages/struct/body/kivp_struct_compressor_extension_body.h"
#include "protocol/messages/struct/body/kivp_struct_fixed_body_reader.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructCompressorResponseExtensionBody::~KivpStructCompressorResponseExtensionBody() = default;

void KivpStructCompressorResponseExtensionBody::setScheme(uint8_t algorithm, uint16_t level) {
    if ((algorithm & ~KivpStructCompressorExtensionBody::FLAG_ALG_DEFLATE_) != 0) {
        throw KivpStructException(CLAZZ, __LINE__,
                                  "Invalid algorithm value for a structure of compressor response extension body.");
    }
    if ((level & ~KivpStructCompressorExtensionBody::FLAGS_LEVEL_AVAILABLE_) != 0) {
        throw KivpStructException(CLAZZ, __LINE__,
                                  "Invalid level value for a structure of compressor response extension body.");
    }
    _set_scheme(algorithm, level);
}

void KivpStructCompressorResponseExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send8(compressorFlags_);
    filter->s_send8(algorithm_);
    filter->s_send16(level_);
    _update_netio_performed(4);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x][%04x]", flags_, length_, algorithm_, level_);
}

size_t KivpStructCompressorResponseExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    uint8_t block[BODY_LEN_];
    KivpWireCursor cursor(_s_recv_block8(filter, block), BODY_LEN_ - HEAD_LENGTH_);
    compressorFlags_ = cursor.get8();
    const uint8_t algorithm = cursor.get8();
    const uint16_t level = cursor.get16();
    // Stored as received; the session decides whether it can use it.
    _set_scheme(algorithm, level);
    _update_netio_performed(BODY_LEN_ - HEAD_LENGTH_);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x][%04x]", flags_, length_, algorithm_, level_);
    return BODY_LEN_;
}

}  // namespace _kiv::proto::msg::_struct::body
