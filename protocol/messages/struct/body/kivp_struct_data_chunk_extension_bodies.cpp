#include "protocol/messages/struct/body/kivp_struct_data_chunk_extension_bodies.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_body_bounds.h"
#include "protocol/messages/struct/body/kivp_struct_fixed_body_reader.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

namespace {

constexpr uint32_t MAX_MEAN_LENGTH = 0xFFF8U;

// Reads the padding a body's head declares behind its content.
void _recv_padding(const char* clazz, filter::KivpMessageIOFilter* filter, size_t size) {
    if (size == 0) {
        return;
    }
    uint8_t pad[KivpStructExtensionBody::UNIT_];
    _kivp_recv_exact(clazz, __LINE__, filter, pad, size);
}

}  // namespace

// ---- slice ----

KivpStructDataChunkSliceExtensionBody::~KivpStructDataChunkSliceExtensionBody() = default;

uint16_t KivpStructDataChunkSliceExtensionBody::getMaximumHeaderLength() noexcept {
    return static_cast<uint16_t>(KivpStructDataChunkExtraInfo::getMaximumLength() + KivpStructDataChunk::FIXED_LEN_ +
                                 KivpStructDataChunk::getMaximumDigestPayloadLength() + 5);
}

uint16_t KivpStructDataChunkSliceExtensionBody::getMaximumPayloadLength() noexcept {
    return static_cast<uint16_t>(0x10000 - getMaximumHeaderLength());
}

void KivpStructDataChunkSliceExtensionBody::setExtraInfo(uint8_t flags, uint32_t alignmentLength,
                                                         uint32_t holeLength) {
    if (!extra_) {
        extra_.reset(new (std::nothrow) KivpStructDataChunkExtraInfo());
        if (!extra_) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
    }
    extra_->setFlags(flags);
    extra_->setSpecificAlignmentLength(alignmentLength);
    extra_->setSparseHoleLength(holeLength);
    sliceFlags_ |= FLAGS_EXTRA_INFO_;
}

void KivpStructDataChunkSliceExtensionBody::clearExtraInfo() noexcept {
    extra_.reset();
    sliceFlags_ &= static_cast<uint8_t>(~FLAGS_EXTRA_INFO_);
}

uint16_t KivpStructDataChunkSliceExtensionBody::_mean_length() {
    const uint64_t mean = static_cast<uint64_t>(FIXED_LEN_) + (extra_ ? extra_->_length() : 0) +
                          chunk_.getDigestLength() + chunk_.getDataLength();
    if (mean > MAX_MEAN_LENGTH) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The data chunk is too long for a slice (%llu).",
                     static_cast<unsigned long long>(mean));
        throw KivpStructException(CLAZZ, __LINE__);
    }
    return static_cast<uint16_t>(mean);
}

void KivpStructDataChunkSliceExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructDataChunkSliceExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send8(sliceFlags_);
    size_t sent = 1 + chunk_.s_send_header(filter);
    if (hasFlags(FLAGS_EXTRA_INFO_) && extra_) {
        sent += extra_->s_send(filter);
    }
    sent += static_cast<size_t>(chunk_.s_send_body(filter));
    _update_netio_performed(_kivp_netio_step(sent));
    _s_send_padding(filter);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x]...[PAD(%u)]", flags_, length_, sliceFlags_, padLength_);
}

size_t KivpStructDataChunkSliceExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    size_t read = _s_recv(filter);
    uint8_t flags = 0;
    const size_t got = filter->s_recv(&flags, 1, 0, false);
    if (got < 1) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got, 1u);
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    sliceFlags_ = flags;
    read += got;
    read += chunk_.s_recv_header(filter);
    if (hasFlags(FLAGS_EXTRA_INFO_)) {
        std::unique_ptr<KivpStructDataChunkExtraInfo> extra(new (std::nothrow) KivpStructDataChunkExtraInfo());
        if (!extra) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        read += extra->s_recv(filter);
        extra_ = std::move(extra);
    }
    // The data length follows from the declared length; one that would come out negative, or a
    // pad length no body has, is refused before memory is sought for the data.
    const uint64_t declared = getLengthInBytes();
    const uint64_t taken = read + chunk_.getDigestLength() + padLength_;
    if (padLength_ >= UNIT_ || declared < taken) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected padding in reading data chunk.");
        throw KivpStructException(CLAZZ, __LINE__);
    }
    read += static_cast<size_t>(chunk_.s_recv_body(filter, declared - taken));
    _recv_padding(CLAZZ, filter, padLength_);
    read += padLength_;
    _update_netio_performed(_kivp_netio_step(read - HEAD_LENGTH_));
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x]...", flags_, length_, sliceFlags_);
    return read;
}

// ---- source info ----

KivpStructDataChunkSourceInfoExtensionBody::~KivpStructDataChunkSourceInfoExtensionBody() = default;

void KivpStructDataChunkSourceInfoExtensionBody::setSize(uint64_t size) {
    if (size > 0xFFFFFFFFULL) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The source size does not fit the source info (%llu).",
                     static_cast<unsigned long long>(size));
        throw KivpStructException(CLAZZ, __LINE__);
    }
    size_ = size;
}

void KivpStructDataChunkSourceInfoExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructDataChunkSourceInfoExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send32(static_cast<uint32_t>(size_));
    _update_netio_performed(4);
    _s_send_padding(filter);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%08x]...[PAD(%u)]", flags_, length_,
                   static_cast<uint32_t>(size_), padLength_);
}

size_t KivpStructDataChunkSourceInfoExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    uint8_t block[MEAN_LEN_];
    _kivp_recv_fixed8(CLAZZ, filter, block);
    _s_recv4parse(block);
    _kivp_check_fixed_length(CLAZZ, getLengthInBytes(), MEAN_LEN_);
    KivpWireCursor cursor(block + HEAD_LENGTH_, MEAN_LEN_ - HEAD_LENGTH_);
    size_ = cursor.get32();
    _update_netio_performed(MEAN_LEN_ - HEAD_LENGTH_);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%08x]...", flags_, length_, static_cast<uint32_t>(size_));
    return MEAN_LEN_;
}

// ---- extra info body ----

KivpStructDataChunkExtraInfoExtensionBody::~KivpStructDataChunkExtraInfoExtensionBody() = default;

void KivpStructDataChunkExtraInfoExtensionBody::_fix2send() {
    _reset_mean_length();
    _set_mean_length(_mean_length());
}

void KivpStructDataChunkExtraInfoExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    _update_netio_performed(static_cast<uint16_t>(extra_.s_send(filter)));
    _s_send_padding(filter);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x]", flags_, length_);
}

size_t KivpStructDataChunkExtraInfoExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    size_t read = _s_recv(filter);
    const size_t extra = extra_.s_recv(filter);
    read += extra;
    _update_netio_performed(static_cast<uint16_t>(extra));
    const size_t rest = static_cast<size_t>(getLengthInBytes()) - HEAD_LENGTH_ - extra;
    if (rest >= UNIT_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected size to read (%zu < %zu).", rest, static_cast<size_t>(UNIT_));
        throw KivpStructException(CLAZZ, __LINE__);
    }
    _recv_padding(CLAZZ, filter, rest);
    _update_netio_performed(static_cast<uint16_t>(rest));
    read += rest;
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x]", flags_, length_);
    return read;
}

}  // namespace _kiv::proto::msg::_struct::body
