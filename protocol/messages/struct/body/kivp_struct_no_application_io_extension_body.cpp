#include "protocol/messages/struct/body/kivp_struct_no_application_io_extension_body.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructNoApplicationIOExtensionBody::KivpStructNoApplicationIOExtensionBody(bool extension)
    : extension_(extension) {
    _set_mean_length(_mean_length());
}

KivpStructNoApplicationIOExtensionBody::~KivpStructNoApplicationIOExtensionBody() = default;

void KivpStructNoApplicationIOExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructNoApplicationIOExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send32(numberOfFiles_);
    filter->s_send32(static_cast<uint32_t>(fileLength_ >> 32));
    filter->s_send32(static_cast<uint32_t>(fileLength_));
    _update_netio_performed(12);
    if (extension_) {
        filter->s_send8(ioFlags_);
        filter->s_send8(0);
        filter->s_send16(0);
        filter->s_send32(timeToMeasure_);
        _update_netio_performed(8);
    }
    _s_send_padding(filter);
    if (extension_) {
        _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%08x][%016lx][%02x][%08x]", flags_, length_, numberOfFiles_,
                       static_cast<unsigned long>(fileLength_), ioFlags_, timeToMeasure_);
    } else {
        _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%08x][%016lx]", flags_, length_, numberOfFiles_,
                       static_cast<unsigned long>(fileLength_));
    }
}

size_t KivpStructNoApplicationIOExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    uint8_t block[MEAN_LEN_];
    const size_t got = filter->s_recv(block, sizeof(block), 0, false);
    if (got < sizeof(block)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got, 16u);
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    KivpWireCursor cursor(_s_recv4parse(block), sizeof(block) - HEAD_LENGTH_);
    numberOfFiles_ = cursor.get32();
    fileLength_ = cursor.get64();
    _update_netio_performed(12);
    size_t read = sizeof(block);
    const uint32_t declared = getLengthInBytes();
    if (declared == EXTENDED_LEN_) {
        uint8_t extension[8];
        const size_t more = filter->s_recv(extension, sizeof(extension), 0, false);
        if (more < sizeof(extension)) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", more, 8u);
            throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
        }
        KivpWireCursor fields(extension, sizeof(extension));
        ioFlags_ = fields.get8();
        fields.skip(3);
        timeToMeasure_ = fields.get32();
        _update_netio_performed(8);
        read += sizeof(extension);
        _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%08x][%016lx][%02x][%08x]", flags_, length_, numberOfFiles_,
                       static_cast<unsigned long>(fileLength_), ioFlags_, timeToMeasure_);
    } else if (declared == MEAN_LEN_) {
        _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%08x][%016lx]", flags_, length_, numberOfFiles_,
                       static_cast<unsigned long>(fileLength_));
    } else {
        // Reading on would take the rest of this body as the next one.
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected length of message body (%u).", declared);
        throw KivpStructException(CLAZZ, __LINE__);
    }
    return read;
}

}  // namespace _kiv::proto::msg::_struct::body
