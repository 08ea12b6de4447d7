/*
 * Moves an 8-byte body whose content is a 16-bit reason and two reserved bytes. Receiving takes
 * the whole block in one read and parses the head out of it, unlike a body that reads head and
 * content separately. A nonzero transfer counter turns a repeated call into a no-op.
 */
#include "protocol/messages/struct/body/kivp_struct_reason_extension_body.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

// shortReadText is used as a log format and receives a size_t and an unsigned, in that order, so
// its conversions have to match. Only the pointer is kept; the text must outlive the body.
KivpStructReasonExtensionBody::KivpStructReasonExtensionBody(const char* clazz, const char* shortReadText)
    : KivpStructFixedExtensionBody(clazz), shortReadText_(shortReadText) {
    _set_mean_length(LENGTH_);
}

KivpStructReasonExtensionBody::~KivpStructReasonExtensionBody() = default;

void KivpStructReasonExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send16(reason_);
    filter->s_send16(0);
    _update_netio_performed(4);
    _LUZOVLogDebug(clazz_, 0, __LINE__, "[%02x][%04x][%04x]", flags_, length_, reason_);
}

size_t KivpStructReasonExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    uint8_t block[LENGTH_];
    const size_t got = filter->s_recv(block, sizeof(block), 0, false);
    if (got < sizeof(block)) {
        _LUZOLogInfo(clazz_, 0, __LINE__, shortReadText_, got, static_cast<unsigned>(LENGTH_));
        throw ::_kiv::transport::io::KivtIOException(clazz_, __LINE__);
    }
    // Parsing comes first because getLengthInBytes() depends on the head just read.
    _s_recv4parse(block);
    // Any other declared length would shift every body that follows.
    if (getLengthInBytes() != LENGTH_) {
        _LUZOLogInfo(clazz_, 0, __LINE__, "Unexpected length of message body (%u != %u).", getLengthInBytes(),
                     static_cast<unsigned>(LENGTH_));
        throw KivpStructException(clazz_, __LINE__);
    }
    // The two bytes after the reason are read with the block but ignored.
    KivpWireCursor cursor(block + HEAD_LENGTH_, LENGTH_ - HEAD_LENGTH_);
    reason_ = cursor.get16();
    _update_netio_performed(LENGTH_ - HEAD_LENGTH_);
    _LUZOVLogDebug(clazz_, 0, __LINE__, "[%02x][%04x][%04x]", flags_, length_, reason_);
    return got;
}

}  // namespace _kiv::proto::msg::_struct::body
