#include "protocol/messages/struct/body/kivp_struct_path.h"

#include <new>
#include <stdexcept>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

namespace {

constexpr const char* NULL_PATH = "The given length of a path is over zero, but the given buffer for that is null.";
constexpr const char* LIST_OVER_LIMIT = "The length of source is over the limit each container.";
constexpr const char* DESTINATION_SHORT =
    "Insufficient length to read at a structure of destination extention body.";
constexpr const char* PATH_SHORT = "Insufficient length to read at a structure of path extention body.";

// The fixed bytes in front of the path record of each body.
constexpr size_t DESTINATION_FIXED = 8;
constexpr size_t PATH_BODY_FIXED = 12;
constexpr size_t LIST_FIXED = 8;

// A single path must leave its body's padded length within 16 bits.
void checkSinglePath(const char* clazz, int32_t line, size_t fixed, size_t length, const char* what) {
    if (length <= 0xFFFFU && fixed + length > KIVP_MAX_BODY_MEAN_LENGTH_) {
        _LUZOLogInfo(clazz, 0, line, "Unexpected length of %s (%zu > %zu).", what, length,
                     static_cast<size_t>(KIVP_MAX_BODY_MEAN_LENGTH_) - fixed);
        throw KivpStructException(clazz, line);
    }
}

}  // namespace

// ---- KivpStructPath

KivpStructPath::~KivpStructPath() = default;

void KivpStructPath::setPath(size_t length, const void* bytes) { path_.set(CLAZZ, __LINE__, length, bytes, NULL_PATH); }

size_t KivpStructPath::s_send(filter::KivpMessageIOFilter* filter) {
    if (netio_ != 0) {
        return 0;
    }
    filter->s_send8(flags_);
    filter->s_send8(0);
    filter->s_send16(path_.length());
    if (path_.length() > 0) {
        filter->s_send(path_.ptr(), path_.length(), 0);
    }
    netio_ = static_cast<uint16_t>(_length());
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%04x]", path_.length());
    return _length();
}

size_t KivpStructPath::s_recv(filter::KivpMessageIOFilter* filter) {
    return _s_recv_within(filter, SIZE_MAX, CLAZZ, nullptr);
}

size_t KivpStructPath::_s_recv_within(filter::KivpMessageIOFilter* filter, size_t limit, const char* clazz,
                                      const char* message) {
    if (netio_ != 0) {
        return 0;
    }
    if (limit < HEAD_SIZE_) {
        throw message != nullptr ? KivpStructException(clazz, __LINE__, message) : KivpStructException(clazz, __LINE__);
    }
    uint8_t head[HEAD_SIZE_];
    const size_t got = filter->s_recv(head, sizeof(head), 0, false);
    if (got < sizeof(head)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got,
                     static_cast<unsigned>(HEAD_SIZE_));
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    flags_ = head[0];
    const uint16_t length = _kivp_get16(head + 2);
    netio_ = HEAD_SIZE_;
    if (length > limit - HEAD_SIZE_) {
        throw message != nullptr ? KivpStructException(clazz, __LINE__, message) : KivpStructException(clazz, __LINE__);
    }
    path_.release();
    received_.release();
    if (length > 0) {
        _kivp_admit(CLAZZ, __LINE__, filter, length);
        uint8_t* buffer = received_.allocate(CLAZZ, __LINE__, length);
        const size_t read = filter->s_recv(buffer, length, 0, false);
        if (read < length) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", read,
                         static_cast<unsigned>(length));
            throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
        }
        path_.point(length, buffer);
        netio_ = static_cast<uint16_t>(netio_ + length);
    }
    return HEAD_SIZE_ + static_cast<size_t>(length);
}

// ---- KivpStructDestinationExtensionBody

KivpStructDestinationExtensionBody::~KivpStructDestinationExtensionBody() = default;

void KivpStructDestinationExtensionBody::setPath(size_t length, const void* bytes) {
    checkSinglePath(CLAZZ, __LINE__, DESTINATION_FIXED, length, "destination");
    path_.setPath(length, bytes);
}

uint16_t KivpStructDestinationExtensionBody::_mean_length() {
    return static_cast<uint16_t>(DESTINATION_FIXED + path_.getPathLength());
}

uint16_t KivpStructDestinationExtensionBody::_length() { return _body_length(_mean_length()); }

void KivpStructDestinationExtensionBody::_fix2send() {
    _reset_mean_length();
    _kivp_fix_mean_length(CLAZZ, __LINE__, *this, DESTINATION_FIXED + path_.getPathLength());
}

void KivpStructDestinationExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    _update_netio_performed(static_cast<uint16_t>(path_.s_send(filter)));
    _s_send_padding(filter);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][PATH(%zu)]...[PAD(%u)]", flags_, length_,
                   static_cast<size_t>(path_._length()), static_cast<unsigned>(padLength_));
}

size_t KivpStructDestinationExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    size_t read = _s_recv(filter);
    const size_t declared = getLengthInBytes();
    const size_t room = declared > HEAD_LENGTH_ ? declared - HEAD_LENGTH_ : 0;
    const size_t record = path_._s_recv_within(filter, room, CLAZZ, DESTINATION_SHORT);
    _update_netio_performed(static_cast<uint16_t>(record));
    read += record;
    const size_t rest = declared - read;
    if (rest >= 8) {
        throw KivpStructException(CLAZZ, __LINE__, DESTINATION_SHORT);
    }
    if (rest > 0) {
        uint8_t pad[8];
        read += _kivp_recv_exact(CLAZZ, __LINE__, filter, pad, rest);
        _update_netio_performed(static_cast<uint16_t>(rest));
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][PATH(%zu)]...", flags_, length_,
                   static_cast<size_t>(path_._length()));
    return read;
}

// ---- KivpStructPathExtensionBody

KivpStructPathExtensionBody::~KivpStructPathExtensionBody() = default;

void KivpStructPathExtensionBody::setPath(char separator, size_t length, const void* bytes) {
    checkSinglePath(CLAZZ, __LINE__, PATH_BODY_FIXED, length, "path");
    path_.setPath(length, bytes);
    separator_ = separator;
}

uint16_t KivpStructPathExtensionBody::_mean_length() {
    return static_cast<uint16_t>(PATH_BODY_FIXED + path_.getPathLength());
}

uint16_t KivpStructPathExtensionBody::_length() { return _body_length(_mean_length()); }

void KivpStructPathExtensionBody::_fix2send() {
    _reset_mean_length();
    _kivp_fix_mean_length(CLAZZ, __LINE__, *this, PATH_BODY_FIXED + path_.getPathLength());
}

void KivpStructPathExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    filter->s_send8(0);
    filter->s_send8(static_cast<uint8_t>(separator_));
    filter->s_send16(0);
    _update_netio_performed(4);
    _update_netio_performed(static_cast<uint16_t>(path_.s_send(filter)));
    _s_send_padding(filter);
}

size_t KivpStructPathExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    size_t read = _s_recv(filter);
    const size_t declared = getLengthInBytes();
    if (declared < PATH_BODY_FIXED) {
        throw KivpStructException(CLAZZ, __LINE__, PATH_SHORT);
    }
    uint8_t fixed[4];
    read += _kivp_recv_exact(CLAZZ, __LINE__, filter, fixed, sizeof(fixed));
    _update_netio_performed(4);
    reserved_ = fixed[0];
    separator_ = static_cast<char>(fixed[1]);
    const size_t record = path_._s_recv_within(filter, declared - read, CLAZZ, PATH_SHORT);
    _update_netio_performed(static_cast<uint16_t>(record));
    read += record;
    const size_t rest = declared - read;
    if (rest >= 8) {
        throw KivpStructException(CLAZZ, __LINE__, PATH_SHORT);
    }
    if (rest > 0) {
        uint8_t pad[8];
        read += _kivp_recv_exact(CLAZZ, __LINE__, filter, pad, rest);
        _update_netio_performed(static_cast<uint16_t>(rest));
    }
    return read;
}

// ---- KivpStructPathList

void KivpStructPathList::addPath(size_t length, const void* bytes, size_t bodyMeanLength) {
    std::unique_ptr<KivpStructPath> path;
    try {
        path.reset(new KivpStructPath());
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(clazz_, __LINE__, e);
    }
    if (length > 0 && bytes == nullptr) {
        throw KivpStructException(KivpStructPath::CLAZZ, __LINE__, NULL_PATH);
    }
    // Beyond this the body's padded length would not fit 16 bits.
    if (bodyMeanLength + KivpStructPath::HEAD_SIZE_ + length > KIVP_MAX_BODY_MEAN_LENGTH_) {
        throw KivpStructException(clazz_, __LINE__, LIST_OVER_LIMIT);
    }
    path->setPath(length, bytes);
    try {
        paths_.push_back(std::move(path));
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(clazz_, __LINE__, e);
    }
}

uint16_t KivpStructPathList::getPathLength(uint16_t index) const {
    if (index >= paths_.size()) {
        throw KivpStructException(clazz_, __LINE__, "The given index of a path is over the number of paths saved.");
    }
    if (paths_[index] == nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(
            clazz_, __LINE__, "Finding a path by a specified index was failed thought it is valid as input.");
    }
    return paths_[index]->getPathLength();
}

const uint8_t* KivpStructPathList::getPathPtr(uint16_t index) const {
    const std::unique_ptr<KivpStructPath>& path = paths_.at(index);
    if (path == nullptr) {
        throw KivpStructException(clazz_, __LINE__);
    }
    return path->getPathPtr();
}

uint32_t KivpStructPathList::_mean_length() const noexcept {
    uint32_t total = LIST_FIXED;
    for (const auto& path : paths_) {
        total += path->_length();
    }
    return total;
}

void KivpStructPathList::_fix2send() {
    for (size_t i = 0; i < paths_.size(); ++i) {
        if (i + 1 < paths_.size()) {
            paths_[i]->setFlags(KivpStructPath::FLAGS_NEXT_);
        } else {
            paths_[i]->clearFlags(KivpStructPath::FLAGS_NEXT_);
        }
        paths_[i]->_fix2send();
    }
    if (!paths_.empty()) {
        flags_ |= FLAGS_HAS_PATHS_;
    }
}

void KivpStructPathList::s_send(filter::KivpMessageIOFilter* filter, KivpStructExtensionBody& body) {
    filter->s_send8(flags_);
    filter->s_send8(0);
    filter->s_send16(0);
    body._update_netio_performed(4);
    for (auto& path : paths_) {
        body._update_netio_performed(static_cast<uint16_t>(path->s_send(filter)));
    }
}

size_t KivpStructPathList::s_recv(filter::KivpMessageIOFilter* filter, KivpStructExtensionBody& body,
                                  const uint8_t* word) {
    body._update_netio_performed(4);
    flags_ = word[0];  // bytes 1..3 are ignored
    const size_t declared = body.getLengthInBytes();
    size_t read = LIST_FIXED;
    if (declared < LIST_FIXED) {
        throw KivpStructException(clazz_, __LINE__);
    }
    if ((flags_ & FLAGS_HAS_PATHS_) != 0) {
        for (;;) {
            // Paths are counted and indexed in 16 bits: one more record is not taken.
            if (paths_.size() >= 0xFFFFU) {
                throw KivpStructException(clazz_, __LINE__);
            }
            std::unique_ptr<KivpStructPath> path;
            try {
                path.reset(new KivpStructPath());
            } catch (const std::bad_alloc& e) {
                throw ::luzo::_rt::LuzoStdException(clazz_, __LINE__, e);
            }
            const size_t record = path->_s_recv_within(filter, declared - read, clazz_, nullptr);
            read += record;
            body._update_netio_performed(static_cast<uint16_t>(record));
            const bool more = path->hasFlags(KivpStructPath::FLAGS_NEXT_);
            paths_.push_back(std::move(path));
            if (!more) {
                break;
            }
        }
    }
    const size_t rest = declared - read;
    if (rest >= 8) {
        throw KivpStructException(clazz_, __LINE__);
    }
    if (rest > 0) {
        uint8_t pad[8];
        _kivp_recv_exact(clazz_, __LINE__, filter, pad, rest);
        body._update_netio_performed(static_cast<uint16_t>(rest));
        read += rest;
    }
    return read;
}

// ---- source and destination list bodies

#define KIVP_PATH_LIST_BODY(Class)                                                                                 \
    Class::~Class() = default;                                                                                     \
    uint16_t Class::_mean_length() { return static_cast<uint16_t>(list_._mean_length()); }                       \
    uint16_t Class::_length() { return _body_length(_mean_length()); }                                           \
    void Class::_fix2send() {                                                                                      \
        _reset_mean_length();                                                                                      \
        list_._fix2send();                                                                                         \
        _kivp_fix_mean_length(CLAZZ, __LINE__, *this, list_._mean_length());                                       \
    }                                                                                                              \
    void Class::s_send(filter::KivpMessageIOFilter* filter) {                                                      \
        if (_get_netio_performed() != 0) {                                                                         \
            return;                                                                                                \
        }                                                                                                          \
        _s_send(filter);                                                                                           \
        list_.s_send(filter, *this);                                                                               \
        _s_send_padding(filter);                                                                                   \
        _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][PATHs(%zu)]...[PAD(%u)]", flags_, length_,               \
                       static_cast<size_t>(list_.getNumberOfPaths()), static_cast<unsigned>(padLength_));          \
    }                                                                                                              \
    size_t Class::s_recv(filter::KivpMessageIOFilter* filter) {                                                    \
        if (_get_netio_performed() != 0) {                                                                         \
            return 0;                                                                                              \
        }                                                                                                          \
        uint8_t block[LIST_FIXED];                                                                                 \
        const size_t got = filter->s_recv(block, sizeof(block), 0, false);                                        \
        if (got < sizeof(block)) {                                                                                 \
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %u).", got, 8u);                     \
            throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);                                        \
        }                                                                                                          \
        _s_recv4parse(block);                                                                                      \
        const size_t read = list_.s_recv(filter, *this, block + HEAD_LENGTH_);                                     \
        _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][PATHs(%zu)]...[PAD(%u)]", flags_, length_,               \
                       static_cast<size_t>(list_.getNumberOfPaths()), static_cast<unsigned>(padLength_));          \
        return read;                                                                                               \
    }

KIVP_PATH_LIST_BODY(KivpStructSourceExtensionBody)
KIVP_PATH_LIST_BODY(KivpStructDestinationListExtensionBody)

#undef KIVP_PATH_LIST_BODY

}  // namespace _kiv::proto::msg::_struct::body
