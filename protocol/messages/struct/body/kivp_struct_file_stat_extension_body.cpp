#include "protocol/messages/struct/body/kivp_struct_file_stat_extension_body.h"

#include "foundation/log/luzo_log.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_content_reader.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"

namespace _kiv::proto::msg::_struct::body {

namespace {
constexpr const char* SHORT = "Insufficient buffer length to read.";
}  // namespace

KivpStructFileStatExtensionBody::~KivpStructFileStatExtensionBody() { _destruct(); }

void KivpStructFileStatExtensionBody::_destruct() noexcept {
    for (Element* element : {&spec_, &dest_, &fattr_, &fainfo_}) {
        element->own.reset();
        element->bytes = nullptr;
        element->length = 0;
        element->code = 0;
    }
    content_.reset();
    statFlags_ = 0;
    deleteResultReason_ = 0;
}

void KivpStructFileStatExtensionBody::_set(Element& element, uint8_t flag, char code, uint16_t length,
                                           const uint8_t* bytes, const char* nullMessage) {
    if (length > 0 && bytes == nullptr) {
        throw KivpStructException(CLAZZ, __LINE__, nullMessage);
    }
    element.own = _kivp_copy_bytes(CLAZZ, bytes, length);
    element.bytes = element.own.get();
    element.code = code;
    element.length = length;
    statFlags_ |= flag;
}

void KivpStructFileStatExtensionBody::setSpecifier(char separator, uint16_t length, const uint8_t* bytes) {
    _set(spec_, FLAGS_SPECIFIER_, separator, length, bytes,
         "The given length of a specifier is over zero, but the given buffer for that is null.");
}

void KivpStructFileStatExtensionBody::setDestination(char separator, uint16_t length, const uint8_t* bytes) {
    _set(dest_, FLAGS_DESTINATION_, separator, length, bytes,
         "The given length of a destination is over zero, but the given buffer for that is null.");
}

void KivpStructFileStatExtensionBody::setFileAttributes(uint8_t type, uint16_t length, const uint8_t* bytes) {
    _set(fattr_, FLAGS_FILE_ATTRIBUTES_, static_cast<char>(type), length, bytes,
         "The given length of a file attribute is over zero, but the given buffer for that is null.");
}

void KivpStructFileStatExtensionBody::setFileAnalysisInformation(uint8_t type, uint16_t length, const uint8_t* bytes) {
    _set(fainfo_, FLAGS_FILE_ANALYSIS_INFORMATION_, static_cast<char>(type), length, bytes,
         "The given length of a file analysis information is over zero, but the given buffer for that is null.");
}

void KivpStructFileStatExtensionBody::_set_spec(char separator, uint16_t length, const uint8_t* bytes) noexcept {
    spec_.code = separator;
    spec_.length = length;
    spec_.bytes = bytes;
}

void KivpStructFileStatExtensionBody::_set_dest(char separator, uint16_t length, const uint8_t* bytes) noexcept {
    dest_.code = separator;
    dest_.length = length;
    dest_.bytes = bytes;
}

void KivpStructFileStatExtensionBody::_set_fattr(uint8_t type, uint16_t length, const uint8_t* bytes) noexcept {
    fattr_.code = static_cast<char>(type);
    fattr_.length = length;
    fattr_.bytes = bytes;
}

void KivpStructFileStatExtensionBody::_set_fainfo(uint8_t type, uint16_t length, const uint8_t* bytes) noexcept {
    fainfo_.code = static_cast<char>(type);
    fainfo_.length = length;
    fainfo_.bytes = bytes;
}

uint16_t KivpStructFileStatExtensionBody::_mean_length() {
    uint32_t n = HEAD_LENGTH_ + FIXED_LEN_;
    const struct {
        uint8_t flag;
        const Element* element;
    } elements[] = {{FLAGS_SPECIFIER_, &spec_},
                    {FLAGS_DESTINATION_, &dest_},
                    {FLAGS_FILE_ATTRIBUTES_, &fattr_},
                    {FLAGS_FILE_ANALYSIS_INFORMATION_, &fainfo_}};
    for (const auto& e : elements) {
        if (hasFlags(e.flag)) {
            n += DESCRIPTOR_LEN_ + e.element->length;
        }
    }
    if (hasFlags(FLAGS_DELETE_RESULT_REASON_)) {
        n += 2;
    }
    // A length that does not fit the head's 16 bits would announce a wrong body.
    if (n > 0xFFFFU) {
        throw KivpStructException(CLAZZ, __LINE__);
    }
    return static_cast<uint16_t>(n);
}

void KivpStructFileStatExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructFileStatExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    Element* const order[] = {&spec_, &dest_, &fattr_, &fainfo_};
    const uint8_t flags[] = {FLAGS_SPECIFIER_, FLAGS_DESTINATION_, FLAGS_FILE_ATTRIBUTES_,
                             FLAGS_FILE_ANALYSIS_INFORMATION_};
    // An announced element must have bytes; checked before anything is written.
    for (size_t i = 0; i < 4; ++i) {
        if (hasFlags(flags[i]) && (order[i]->length == 0 || order[i]->bytes == nullptr)) {
            throw KivpStructException(CLAZZ, __LINE__);
        }
    }
    _s_send(filter);
    filter->s_send8(statFlags_);
    filter->s_send8(0);
    filter->s_send16(0);
    _update_netio_performed(FIXED_LEN_);
    for (size_t i = 0; i < 4; ++i) {
        if (hasFlags(flags[i])) {
            filter->s_send8(static_cast<uint8_t>(order[i]->code));
            filter->s_send8(0);
            filter->s_send16(order[i]->length);
            _update_netio_performed(DESCRIPTOR_LEN_);
        }
    }
    for (size_t i = 0; i < 4; ++i) {
        if (hasFlags(flags[i])) {
            filter->s_send(order[i]->bytes, order[i]->length, 0);
            _update_netio_performed(order[i]->length);
        }
    }
    if (hasFlags(FLAGS_DELETE_RESULT_REASON_)) {
        // The one little-endian field of the protocol; peers rely on it.
        const uint8_t reason[2] = {static_cast<uint8_t>(deleteResultReason_),
                                   static_cast<uint8_t>(deleteResultReason_ >> 8)};
        filter->s_send(reason, sizeof(reason), 0);
        _update_netio_performed(sizeof(reason));
    }
    _s_send_padding(filter);
    _LUZOVLogDebug(
        CLAZZ, 0, __LINE__, "[%02x][%04x][%02x][%02x][%04x][%02x][%04x][%02x][%04x][%02x][%04x][%02x]...[PAD(%u)]",
        flags_, length_, statFlags_, static_cast<uint8_t>(spec_.code), spec_.length, static_cast<uint8_t>(dest_.code),
        dest_.length, static_cast<uint8_t>(fattr_.code), fattr_.length, static_cast<uint8_t>(fainfo_.code),
        fainfo_.length, deleteResultReason_, static_cast<unsigned>(padLength_));
}

size_t KivpStructFileStatExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    _s_recv(filter);
    const size_t size = _kivp_recv_content(CLAZZ, filter, getLengthInBytes(), HEAD_LENGTH_, content_);
    _update_netio_performed(_kivp_counted(size));
    KivpWireCursor cursor(content_.get(), size);

    _kivp_require(CLAZZ, __LINE__, cursor, FIXED_LEN_, SHORT);
    statFlags_ = cursor.get8();
    cursor.skip(3);
    struct Announced {
        uint8_t flag;
        Element* element;
        const char* shortMessage;
    };
    const Announced order[] = {
        {FLAGS_SPECIFIER_, &spec_, "Insufficient buffer length to read a spec."},
        {FLAGS_DESTINATION_, &dest_, "Insufficient buffer length to read a destination."},
        {FLAGS_FILE_ATTRIBUTES_, &fattr_, "Insufficient buffer length to read a file attribute."},
        {FLAGS_FILE_ANALYSIS_INFORMATION_, &fainfo_, "Insufficient buffer length to read a file information."},
    };
    char codes[4] = {};
    uint16_t lengths[4] = {};
    for (size_t i = 0; i < 4; ++i) {
        if (hasFlags(order[i].flag)) {
            _kivp_require(CLAZZ, __LINE__, cursor, DESCRIPTOR_LEN_, SHORT);
            codes[i] = static_cast<char>(cursor.get8());
            cursor.skip(1);
            lengths[i] = cursor.get16();
        }
    }
    for (size_t i = 0; i < 4; ++i) {
        // An element announced with length 0 is kept as absent.
        if (hasFlags(order[i].flag) && lengths[i] > 0) {
            _kivp_require(CLAZZ, __LINE__, cursor, lengths[i], order[i].shortMessage);
            order[i].element->bytes = cursor.bytes(lengths[i]);
            order[i].element->length = lengths[i];
            order[i].element->code = codes[i];
        }
    }
    if (hasFlags(FLAGS_DELETE_RESULT_REASON_)) {
        _kivp_require(CLAZZ, __LINE__, cursor, 2, SHORT);
        const uint8_t* reason = cursor.bytes(2);
        deleteResultReason_ = static_cast<uint16_t>(reason[0] | (reason[1] << 8));
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x][%02x][%04x][%02x][%04x][%02x][%04x][%02x][%04x][%02x]...",
                   flags_, length_, statFlags_, static_cast<uint8_t>(spec_.code), spec_.length,
                   static_cast<uint8_t>(dest_.code), dest_.length, static_cast<uint8_t>(fattr_.code), fattr_.length,
                   static_cast<uint8_t>(fainfo_.code), fainfo_.length, deleteResultReason_);
    return HEAD_LENGTH_ + size;
}

}  // namespace _kiv::proto::msg::_struct::body
