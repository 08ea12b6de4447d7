#include "protocol/messages/struct/body/kivp_struct_session_properties_response_extension_body.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_owned_bytes.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "protocol/messages/struct/kivp_struct_utility.h"
#include "protocol/messages/struct/kivp_wire_cursor.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

using Option = KivpStructSecondaryChannelOption;

namespace {
constexpr uint8_t MAX_SHIFT = 7;
constexpr size_t FIXED_FIELDS = 12;
constexpr uint32_t MAX_MEAN_LENGTH = 0xFFF8U;
}  // namespace

KivpStructSessionPropertiesResponseExtensionBody::~KivpStructSessionPropertiesResponseExtensionBody() {
    _kivp_owned_wipe(idBuffer_, getIdEncodedLength());
}

uint8_t KivpStructSessionPropertiesResponseExtensionBody::setIdEncoded(uint16_t length, const void* id) {
    if (length > 0 && id == nullptr) {
        throw KivpStructException(
            CLAZZ, __LINE__,
            "The given length of encoded data in X.509 is over zero but the given buffer for that encoded data is null.");
    }
    const uint8_t shift = _kivp_exact_id_shift(CLAZZ, __LINE__, length);
    std::unique_ptr<uint8_t[]> copy = _kivp_owned_copy(CLAZZ, __LINE__, length, id);
    _kivp_owned_wipe(idBuffer_, getIdEncodedLength());
    idBuffer_ = std::move(copy);
    id_ = idBuffer_.get();
    idShift_ = shift;
    responseFlags_ |= FLAGS_ID_ENCODED_;
    return shift;
}

void KivpStructSessionPropertiesResponseExtensionBody::_set_id_encoded(uint16_t length, const void* id) {
    idShift_ = _kivp_exact_id_shift(CLAZZ, __LINE__, length);
    id_ = static_cast<const uint8_t*>(id);
}

void KivpStructSessionPropertiesResponseExtensionBody::addSecondaryChannelOption(
    uint16_t portNumber, bool tcp, bool qwtp, uint16_t qwtpPortNumber, bool wss, bool ws, uint16_t hostnameLength,
    const void* hostname) {
    std::unique_ptr<Option> option(new (std::nothrow) Option());
    if (!option) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    option->setPortNumber(portNumber);
    if (tcp) {
        option->setFlags(Option::FLAGS_TCP_);
    }
    if (qwtp) {
        option->setFlags(Option::FLAGS_QWTP_);
        option->setQwtpPortNumber(qwtpPortNumber);
    }
    if (wss) {
        option->setFlags(Option::FLAGS_WSS_);
    }
    if (ws) {
        option->setFlags(Option::FLAGS_WS_);
    }
    if (hostnameLength != 0 && hostname != nullptr) {
        option->setHostname(hostnameLength, hostname);
    }
    if (option->_length() + _mean_length32() > MAX_OPTIONS_LENGTH_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "The length of secondary channel options is over the limit each container.");
        throw KivpStructException(CLAZZ, __LINE__,
                                  "The length of secondary channel options is over the limit each container.");
    }
    try {
        options_.push_back(nullptr);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    options_.back() = std::move(option);
    responseFlags_ |= FLAGS_ID_ENCODED_;
}

KivpStructSecondaryChannelOption* KivpStructSessionPropertiesResponseExtensionBody::_findSecondaryChannelOption(
    uint16_t index) const {
    if (index >= options_.size()) {
        throw KivpStructException(CLAZZ, __LINE__);
    }
    Option* option = options_[index].get();
    if (option == nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(
            CLAZZ, __LINE__,
            "Finding a secondary channel option specified by a valid index was failed though it is valid as input.");
    }
    return option;
}

bool KivpStructSessionPropertiesResponseExtensionBody::hasSecondaryChannelOptionFlags(uint16_t index,
                                                                                      uint8_t bits) const {
    return _findSecondaryChannelOption(index)->hasFlags(bits);
}

uint16_t KivpStructSessionPropertiesResponseExtensionBody::getSecondaryChannelOptionPortNumber(uint16_t index) const {
    return _findSecondaryChannelOption(index)->getPortNumber();
}

uint16_t KivpStructSessionPropertiesResponseExtensionBody::getSecondaryChannelOptionQwtpPortNumber(
    uint16_t index) const {
    return _findSecondaryChannelOption(index)->getQwtpPortNumber();
}

uint16_t KivpStructSessionPropertiesResponseExtensionBody::getSecondaryChannelOptionHostnameLength(
    uint16_t index) const {
    return _findSecondaryChannelOption(index)->getHostnameLength();
}

const uint8_t* KivpStructSessionPropertiesResponseExtensionBody::getSecondaryChannelOptionHostnamePtr(
    uint16_t index) const {
    return _findSecondaryChannelOption(index)->getHostnamePtr();
}

uint32_t KivpStructSessionPropertiesResponseExtensionBody::_mean_length32() const noexcept {
    uint32_t mean = FIXED_MEAN_LENGTH_;
    if (hasFlags(FLAGS_ID_ENCODED_)) {
        mean += 1 + (8U << idShift_);
        for (const auto& option : options_) {
            mean += option->_length();
        }
    }
    return mean;
}

uint16_t KivpStructSessionPropertiesResponseExtensionBody::_mean_length() {
    const uint32_t mean = _mean_length32();
    if (mean > MAX_MEAN_LENGTH) {
        throw KivpStructException(CLAZZ, __LINE__,
                                  "The length of secondary channel options is over the limit each container.");
    }
    return static_cast<uint16_t>(mean);
}

void KivpStructSessionPropertiesResponseExtensionBody::_fix2send() {
    _reset_mean_length();
    if (hasFlags(FLAGS_ID_ENCODED_)) {
        // The receiver reads an identifier and at least one option after this flag.
        if (id_ == nullptr || options_.empty()) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "A session identifier and a secondary channel option go together (%zu).",
                         options_.size());
            throw KivpStructException(CLAZZ, __LINE__);
        }
        for (size_t i = 0; i < options_.size(); ++i) {
            if (i + 1 < options_.size()) {
                options_[i]->setFlags(Option::FLAGS_MORE_);
            } else {
                options_[i]->clearFlags(Option::FLAGS_MORE_);
            }
            options_[i]->_fix2send();
        }
    }
    _set_mean_length(_mean_length());
}

void KivpStructSessionPropertiesResponseExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return;
    }
    if (hasFlags(FLAGS_ID_ENCODED_) && (id_ == nullptr || options_.empty())) {
        throw KivpStructException(CLAZZ, __LINE__);
    }
    _s_send(filter);
    filter->s_send16(congestionMode_);
    filter->s_send8(0);
    filter->s_send8(responseFlags_);
    filter->s_send32(static_cast<uint32_t>(bufferSize_ >> 32));
    filter->s_send32(static_cast<uint32_t>(bufferSize_));
    _update_netio_performed(FIXED_FIELDS);
    if (hasFlags(FLAGS_ID_ENCODED_)) {
        filter->s_send8(idShift_);
        filter->s_send(id_, getIdEncodedLength(), 0);
        _update_netio_performed(static_cast<uint16_t>(1 + getIdEncodedLength()));
        for (const auto& option : options_) {
            option->s_send(filter);
            _update_netio_performed(static_cast<uint16_t>(option->_length()));
        }
    }
    _s_send_padding(filter);
}

size_t KivpStructSessionPropertiesResponseExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    if (_get_netio_performed() != 0) {
        return 0;
    }
    size_t total = _s_recv(filter);
    const size_t declared = getLengthInBytes();
    auto room = [&]() -> size_t { return declared > total ? declared - total : 0; };
    auto readExactly = [&](uint8_t* into, size_t n) {
        if (n > room()) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected size to read (%zu < %zu).", room(), n);
            throw KivpStructException(CLAZZ, __LINE__);
        }
        const size_t got = filter->s_recv(into, n, 0, false);
        if (got < n) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %zu).", got, n);
            throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
        }
        total += got;
        _update_netio_performed(static_cast<uint16_t>(got));
    };
    uint8_t fixed[FIXED_FIELDS];
    readExactly(fixed, sizeof(fixed));
    KivpWireCursor cursor(fixed, sizeof(fixed));
    congestionMode_ = cursor.get16();
    cursor.skip(1);
    responseFlags_ = cursor.get8();
    const uint64_t bufferSize = cursor.get64();
    if (hasFlags(FLAGS_ID_ENCODED_)) {
        uint8_t shift = 0;
        readExactly(&shift, 1);
        if (shift > MAX_SHIFT) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected shift of an encoded session identifier (%u).",
                         static_cast<unsigned>(shift));
            throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
        }
        const size_t idLength = 8U << shift;
        if (idLength > room()) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected size to read (%zu < %zu).", room(), idLength);
            throw KivpStructException(CLAZZ, __LINE__);
        }
        _kivp_owned_wipe(idBuffer_, getIdEncodedLength());
        idBuffer_ = _kivp_owned_zeroed(CLAZZ, __LINE__, idLength);
        id_ = idBuffer_.get();
        idShift_ = KivpStructUtility::getShiftForSessionDataLength(static_cast<uint16_t>(idLength));
        readExactly(idBuffer_.get(), idLength);
        Option* last = nullptr;
        do {
            // Options are counted and indexed in 16 bits: one more is not taken.
            if (options_.size() >= 0xFFFFU) {
                throw KivpStructException(CLAZZ, __LINE__);
            }
            std::unique_ptr<Option> option(new (std::nothrow) Option());
            if (!option) {
                throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
            }
            last = option.get();
            try {
                options_.push_back(nullptr);
            } catch (const std::bad_alloc& e) {
                throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
            }
            options_.back() = std::move(option);
            const size_t got = last->s_recv(filter, room());
            total += got;
            _update_netio_performed(static_cast<uint16_t>(got));
        } while (last->hasFlags(Option::FLAGS_MORE_));
    }
    const size_t missing = room();
    if (declared < total || missing >= UNIT_) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected padding of message body (%zu, %zu).", declared, total);
        throw KivpStructException(CLAZZ, __LINE__);
    }
    if (missing > 0) {
        uint8_t pad[UNIT_];
        readExactly(pad, missing);
    }
    bufferSize_ = bufferSize;
    return total;
}

}  // namespace _kiv::proto::msg::_struct::body
