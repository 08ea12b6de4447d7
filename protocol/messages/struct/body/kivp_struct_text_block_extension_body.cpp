/*
 * Frames one text block as an extension body: head, block record, then padding up to the unit
 * size. _fix2send has to run after the last change to the text and before s_send, because s_send
 * computes no lengths here. Both transfer methods return early once the netio count is nonzero, so
 * a body goes through a filter one time.
 */
#include "protocol/messages/struct/body/kivp_struct_text_block_extension_body.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_body_bounds.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructTextBlockExtensionBody::~KivpStructTextBlockExtensionBody() = default;

uint16_t KivpStructTextBlockExtensionBody::_mean_length() {
    // With a 4-byte head and the block's 8-byte header, 65516 bytes of text give 65528, a multiple
    // of 8. One byte more would pad to 65536, which 16 bits cannot hold.
    if (block_.getTextLength() > MAX_TEXT_LEN_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The text is too long for a text block (%u > %u).",
                     static_cast<unsigned>(block_.getTextLength()), static_cast<unsigned>(MAX_TEXT_LEN_));
        throw KivpStructException(CLAZZ, __LINE__, "The text is too long for a text block.");
    }
    return static_cast<uint16_t>(HEAD_LENGTH_ + block_._length());
}

void KivpStructTextBlockExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructTextBlockExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    const size_t written = block_.s_send(filter);
    _update_netio_performed(_kivp_netio_step(written));
    _s_send_padding(filter);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x]...[PAD(%u)]", flags_, length_, static_cast<unsigned>(padLength_));
}

size_t KivpStructTextBlockExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    size_t read = _s_recv(filter);
    const size_t declared = getLengthInBytes();
    // A declared length no larger than the head gives 0 instead of wrapping around; the block
    // refuses a limit too small for its header.
    const size_t limit = declared > HEAD_LENGTH_ ? declared - HEAD_LENGTH_ : 0;
    const size_t record = block_.s_recv(filter, limit);
    _update_netio_performed(_kivp_netio_step(record));
    read += record;
    const size_t rest = declared - read;
    // A 2-byte text makes 14 bytes, so 2 must remain, matching padLength_. The bound by UNIT_
    // keeps the read below inside pad.
    if (rest != padLength_ || rest >= UNIT_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected padding in reading data chunk.");
        throw KivpStructException(CLAZZ, __LINE__);
    }
    if (rest != 0) {
        uint8_t pad[UNIT_];
        const size_t got = filter->s_recv(pad, rest, 0, false);
        if (got < rest) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %zu).", got, rest);
            throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
        }
        _update_netio_performed(static_cast<uint16_t>(rest));
        read += rest;
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x]...", flags_, length_);
    return read;
}

}  // namespace _kiv::proto::msg::_struct::body
