#include "protocol/messages/struct/body/kivp_struct_text_block.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_byte_string.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructTextBlock::~KivpStructTextBlock() { _freeBuffer(); }

void KivpStructTextBlock::_freeBuffer() noexcept {
    if (buffer_ != nullptr) {
        if (text_ == buffer_) {
            text_ = nullptr;
        }
        std::free(buffer_);
        buffer_ = nullptr;
    }
}

void KivpStructTextBlock::setText(uint16_t length, const void* text) {
    if (length > 0 && text == nullptr) {
        throw KivpStructException(CLAZZ, __LINE__,
                                  "The given length of a text is over zero, but the given buffer for that is null.");
    }
    uint8_t* copy = nullptr;
    if (length > 0) {
        copy = static_cast<uint8_t*>(std::malloc(length));
        if (copy == nullptr) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        std::memcpy(copy, text, length);
    }
    _freeBuffer();
    buffer_ = copy;
    text_ = copy;
    textLength_ = length;
}

void KivpStructTextBlock::_set_text(uint16_t length, const void* text) noexcept {
    textLength_ = length;
    text_ = static_cast<const uint8_t*>(text);
}

void* KivpStructTextBlock::takeBufferPtr() noexcept {
    void* taken = buffer_;
    buffer_ = nullptr;
    return taken;
}

size_t KivpStructTextBlock::s_send(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return 0;
    }
    filter->s_send8(flags_);
    filter->s_send8(0);
    filter->s_send8(hsep_);
    filter->s_send8(fsep_);
    filter->s_send16(seq_);
    filter->s_send16(textLength_);
    filter->s_send(text_, textLength_, 0);
    netio_ = HEAD_LEN_ + static_cast<uint32_t>(textLength_);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%04x]", textLength_);
    return HEAD_LEN_ + static_cast<size_t>(textLength_);
}

size_t KivpStructTextBlock::s_recv(filter::KivpMessageIOFilter* filter, size_t limit) {
    if (netio_ != 0) {
        return 0;
    }
    if (limit < HEAD_LEN_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected size to read (%zu < %u).", limit, HEAD_LEN_);
        throw KivpStructException(CLAZZ, __LINE__);
    }
    uint8_t head[HEAD_LEN_];
    const size_t got = filter->s_recv(head, HEAD_LEN_, 0, false);
    if (got < HEAD_LEN_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got, HEAD_LEN_);
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    KivpWireCursor cursor(head, sizeof(head));
    const uint8_t flags = cursor.get8();
    cursor.skip(1);
    const uint8_t hsep = cursor.get8();
    const uint8_t fsep = cursor.get8();
    const uint16_t seq = cursor.get16();
    const uint16_t length = cursor.get16();
    netio_ = HEAD_LEN_;
    if (static_cast<size_t>(length) > limit - HEAD_LEN_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected size to read (%zu < %u).", limit - HEAD_LEN_,
                     static_cast<unsigned>(length));
        throw KivpStructException(CLAZZ, __LINE__);
    }
    flags_ = flags;
    hsep_ = hsep;
    fsep_ = fsep;
    seq_ = seq;
    if (length > 0) {
        _kivp_admit(CLAZZ, __LINE__, filter, length);
        uint8_t* buffer = static_cast<uint8_t*>(std::calloc(length, 1));
        if (buffer == nullptr) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        _freeBuffer();
        buffer_ = buffer;
        text_ = buffer;
        textLength_ = length;
        const size_t text = filter->s_recv(buffer, length, 0, false);
        if (text < length) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", text,
                         static_cast<unsigned>(length));
            throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
        }
        netio_ += length;
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%02x][%02x][%04x][%04x]", flags_, hsep_, fsep_, seq_, textLength_);
    return HEAD_LEN_ + static_cast<size_t>(length);
}

}  // namespace _kiv::proto::msg::_struct::body
