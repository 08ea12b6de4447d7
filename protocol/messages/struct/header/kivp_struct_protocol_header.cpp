#include "protocol/messages/struct/header/kivp_struct_protocol_header.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_protocol_version.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::header {

KivpStructProtocolHeader::~KivpStructProtocolHeader() = default;

using ::_kiv::proto::version::KivpProtocolVersion;

void KivpStructProtocolHeader::setVersionNumber(uint8_t number) noexcept {
    version_ = KivpProtocolVersion::toVersionWithNumber(number, version_);
}

void KivpStructProtocolHeader::setVersionRevised(uint8_t revised) noexcept {
    version_ = KivpProtocolVersion::toVersionWithRevised(revised, version_);
}

uint8_t KivpStructProtocolHeader::getVersionNumber() const noexcept {
    return KivpProtocolVersion::getVersionNumber(version_);
}

uint8_t KivpStructProtocolHeader::getVersionRevised() const noexcept {
    return KivpProtocolVersion::getVersionRevised(version_);
}

void KivpStructProtocolHeader::_query(KivpStructProtocolHeader* other) const noexcept {
    if (other != nullptr) {
        other->version_ = version_;
    }
}

void KivpStructProtocolHeader::s_send(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return;
    }
    filter->s_send8(MAGIC_);
    filter->s_send8(version_);
    filter->s_send8(0);
    filter->s_send8(flags_);
    netio_ = LENGTH_;
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%02x][%02x]", MAGIC_, version_, flags_);
}

size_t KivpStructProtocolHeader::s_recv(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return 0;
    }
    uint8_t bytes[LENGTH_] = {};
    const size_t got = filter->s_recv(bytes, sizeof(bytes), 0, true);
    if (got == 0) {
        return 0;
    }
    if (got < sizeof(bytes)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got, LENGTH_);
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    if (bytes[0] != MAGIC_) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw KivpStructException(CLAZZ, __LINE__);
    }
    netio_ = LENGTH_;
    version_ = bytes[1];
    flags_ = bytes[3];
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%02x]", version_, flags_);
    return LENGTH_;
}

}  // namespace _kiv::proto::msg::_struct::header
