#include "protocol/messages/struct/body/kivp_struct_compressor_extension_body.h"

#include "protocol/messages/struct/body/kivp_struct_fixed_body_reader.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructCompressorExtensionBody::~KivpStructCompressorExtensionBody() = default;

void KivpStructCompressorExtensionBody::setFlags(uint8_t algorithm, uint16_t levels) {
    if ((algorithm & ~FLAGS_ALG_AVAILABLE_) != 0) {
        throw KivpStructException(CLAZZ, __LINE__, "Invalid algorithm value for a structure of compressor extension body.");
    }
    if ((levels & ~FLAGS_LEVEL_AVAILABLE_) != 0) {
        throw KivpStructException(CLAZZ, __LINE__, "Invalid level value for a structure of compressor extension body.");
    }
    algorithm_ = algorithm;
    levels_ = levels;
}

void KivpStructCompressorExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send8(compressorFlags_);
    filter->s_send8(algorithm_);
    filter->s_send16(levels_);
    _update_netio_performed(4);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x][%04x]", flags_, length_, algorithm_, levels_);
}

size_t KivpStructCompressorExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    uint8_t block[MEAN_LEN_];
    KivpWireCursor cursor(_s_recv_block8(filter, block), MEAN_LEN_ - HEAD_LENGTH_);
    const uint8_t compressorFlags = cursor.get8();
    const uint8_t algorithm = cursor.get8();
    const uint16_t levels = cursor.get16();
    setFlags(algorithm, levels);
    compressorFlags_ = compressorFlags;
    _update_netio_performed(MEAN_LEN_ - HEAD_LENGTH_);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x][%04x]", flags_, length_, algorithm_, levels_);
    return MEAN_LEN_;
}

}  // namespace _kiv::proto::msg::_struct::body
