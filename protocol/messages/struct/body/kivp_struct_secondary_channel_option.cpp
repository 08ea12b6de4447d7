/*
 * Writes and reads one option record whose flags decide its shape: four fixed bytes, then a QwTP
 * port block under 0x08, then a length-prefixed host name under 0x80. _length(), s_send() and
 * s_recv() must agree on these parts and their order. netio_ holds the bytes moved and blocks a
 * second transfer on the same object.
 */
#include "protocol/messages/struct/body/kivp_struct_secondary_channel_option.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_byte_string.h"
#include "protocol/messages/struct/body/kivp_struct_owned_bytes.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

namespace {
constexpr size_t FIXED_LENGTH = 4;
constexpr size_t QWTP_LENGTH = 4;
constexpr size_t HOSTNAME_LENGTH_FIELD = 2;
}  // namespace

KivpStructSecondaryChannelOption::~KivpStructSecondaryChannelOption() = default;

// Clears the plain pointer along with the buffer it points into, and resets netio_ so that a
// transfer can run again.
void KivpStructSecondaryChannelOption::_destruct() noexcept {
    hostname_ = nullptr;
    hostnameCopy_.reset();
    flags_ = 0;
    port_ = 0;
    qwtpPort_ = 0;
    hostnameLength_ = 0;
    netio_ = 0;
}

void KivpStructSecondaryChannelOption::setHostname(uint16_t length, const void* bytes) {
    if (length > 0 && bytes == nullptr) {
        throw KivpStructException(CLAZZ, __LINE__,
                                  "The given length of a path is over zero, but the given buffer for that is null.");
    }
    // The copy is made before any member changes, so a throw here keeps the former name, length
    // and flags.
    hostnameCopy_ = _kivp_owned_copy(CLAZZ, __LINE__, length, bytes);
    hostname_ = hostnameCopy_.get();
    hostnameLength_ = length;
    flags_ |= FLAGS_HOSTNAME_;
}

// With flags 0x88 and a 9-byte name the record takes 4 + 4 + 2 + 9 = 19 bytes. An empty name still
// costs its 2-byte length field.
uint32_t KivpStructSecondaryChannelOption::_length() const noexcept {
    uint32_t length = FIXED_LENGTH;
    if (hasFlags(FLAGS_QWTP_)) {
        length += QWTP_LENGTH;
    }
    if (hasFlags(FLAGS_HOSTNAME_)) {
        length += HOSTNAME_LENGTH_FIELD + hostnameLength_;
    }
    return length;
}

void KivpStructSecondaryChannelOption::s_send(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return;
    }
    // Tested before the first byte goes out, so an inconsistent name cannot leave half a record on
    // the stream.
    if (hasFlags(FLAGS_HOSTNAME_) && hostnameLength_ > 0 && hostname_ == nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    filter->s_send8(flags_);
    filter->s_send8(0);
    filter->s_send16(port_);
    netio_ += FIXED_LENGTH;
    if (hasFlags(FLAGS_QWTP_)) {
        filter->s_send16(qwtpPort_);
        filter->s_send16(0);
        netio_ += QWTP_LENGTH;
    }
    if (hasFlags(FLAGS_HOSTNAME_)) {
        filter->s_send16(hostnameLength_);
        if (hostnameLength_ > 0) {
            filter->s_send(hostname_, hostnameLength_, 0);
        }
        netio_ += HOSTNAME_LENGTH_FIELD + hostnameLength_;
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%04x][%04x]...", flags_, port_, qwtpPort_, hostnameLength_);
}

size_t KivpStructSecondaryChannelOption::s_recv(filter::KivpMessageIOFilter* filter, size_t limit) {
    if (netio_ != 0) {
        return 0;
    }
    size_t total = 0;
    // Reads n more bytes of the record, refusing any that would pass its container's end.
    auto take = [&](uint8_t* into, size_t n) {
        // total never exceeds limit, so the subtraction cannot wrap, whereas total + n could pass
        // the top of size_t. With limit 10 and a 5-byte name, 6 bytes are used and 4 remain, so
        // the name is refused unread.
        if (n > limit - total) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected size to read (%zu < %zu).", limit - total, n);
            throw KivpStructException(CLAZZ, __LINE__);
        }
        const size_t got = filter->s_recv(into, n, 0, false);
        if (got < n) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got, static_cast<unsigned>(n));
            throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
        }
        total += got;
    };
    uint8_t fixed[FIXED_LENGTH];
    take(fixed, sizeof(fixed));
    KivpWireCursor cursor(fixed, sizeof(fixed));
    flags_ = cursor.get8();
    cursor.skip(1);
    port_ = cursor.get16();
    if (hasFlags(FLAGS_QWTP_)) {
        uint8_t qwtp[QWTP_LENGTH];
        take(qwtp, sizeof(qwtp));
        // High byte first: 0x1F, 0x90 gives 8080. The other two bytes of the block are ignored.
        qwtpPort_ = static_cast<uint16_t>((qwtp[0] << 8) | qwtp[1]);
    }
    if (hasFlags(FLAGS_HOSTNAME_)) {
        uint8_t field[HOSTNAME_LENGTH_FIELD];
        take(field, sizeof(field));
        const uint16_t length = static_cast<uint16_t>((field[0] << 8) | field[1]);
        if (length > 0) {
            // take() would refuse this too, but only after the buffer had been allocated for a
            // length the container cannot hold.
            if (length > limit - total) {
                _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected size to read (%zu < %u).", limit - total,
                             static_cast<unsigned>(length));
                throw KivpStructException(CLAZZ, __LINE__);
            }
            _kivp_admit(CLAZZ, __LINE__, filter, length);
            hostnameCopy_ = _kivp_owned_zeroed(CLAZZ, __LINE__, length);
            hostname_ = hostnameCopy_.get();
            hostnameLength_ = length;
            take(hostnameCopy_.get(), length);
        }
    }
    // Set only when the whole record is in; if a read throws, the counter stays 0 although fields
    // parsed before it have already changed.
    netio_ = static_cast<uint32_t>(total);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%04x][%04x]...", flags_, port_, qwtpPort_, hostnameLength_);
    return total;
}

}  // namespace _kiv::proto::msg::_struct::body
