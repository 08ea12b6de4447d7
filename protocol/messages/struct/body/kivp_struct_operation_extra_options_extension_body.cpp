/*
 * Sends and receives a body that carries one of three sets of extra options, chosen by a type
 * byte. _new_obj creates the set for a type and is reached both from setOperationType on the
 * sending side and from s_recv; the length, fixing and sending code then finds out which pointer
 * is filled. On the wire the head and a type word come first, then the set, then padding to a
 * multiple of eight. The bundle at the end hands out the sets of the body its run_ currently
 * yields, after checking that there is one.
 */
#include "protocol/messages/struct/body/kivp_struct_operation_extra_options_extension_body.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/kivp_struct_exception.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::proto::msg::_struct::body {

namespace {
// Four bytes each.
constexpr size_t FIXED = 8;  // head and type word
constexpr const char* INSUFFICIENT = "Insufficient buffer length to read.";
}  // namespace

KivpStructOperationExtraOptionsExtensionBody::~KivpStructOperationExtraOptionsExtensionBody() = default;

void KivpStructOperationExtraOptionsExtensionBody::_new_obj(uint8_t type) {
    // Keeps the rule that at most one set exists. A second call throws even for the same type, so
    // a body that already holds a set can neither be given a type again nor receive another
    // message.
    if (transfer_ != nullptr || changeAttributes_ != nullptr || remoteOperation_ != nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    try {
        switch (type) {
            case TYPE_TRANSFER_:
                transfer_.reset(new KivpStructTransferExtraOptions());
                break;
            case TYPE_CHANGE_ATTRIBUTES_:
                changeAttributes_.reset(new KivpStructChangeAttributesExtraOptions());
                break;
            case TYPE_REMOTE_OPERATION_:
                remoteOperation_.reset(new KivpStructRemoteOperationExtraOptions());
                break;
            default:
                // Reached from s_recv as well, so a received type that is none of the three ends
                // the receive with this exception and no set is created.
                throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
        }
    } catch (const std::bad_alloc& e) {
        // Turns a failed allocation into the library's own exception type, so callers need not
        // handle std::bad_alloc.
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

void KivpStructOperationExtraOptionsExtensionBody::setOperationType(uint8_t type) {
    // Comes before the assignment: if it throws, type_ keeps its old value and still agrees with
    // the set that exists.
    _new_obj(type);
    type_ = type;
}

void KivpStructOperationExtraOptionsExtensionBody::_checkTransferExtraOptions() const {
    // An empty pointer means that the type was never set or belongs to another set. Callers that
    // are not sure have to ask the matching has method first, as the bundle does.
    if (transfer_ == nullptr) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}

void KivpStructOperationExtraOptionsExtensionBody::_checkChangeAttributesExtraOptions() const {
    if (changeAttributes_ == nullptr) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}

void KivpStructOperationExtraOptionsExtensionBody::_checkRemoteOperationExtraOptions() const {
    if (remoteOperation_ == nullptr) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}

KivpStructTransferExtraOptions* KivpStructOperationExtraOptionsExtensionBody::getTransferExtraOptions() const {
    _checkTransferExtraOptions();
    // The body remains the owner: the pointer must not be deleted and must not be used after the
    // body is gone.
    return transfer_.get();
}

KivpStructChangeAttributesExtraOptions* KivpStructOperationExtraOptionsExtensionBody::getChangeAttributesExtraOptions()
    const {
    _checkChangeAttributesExtraOptions();
    return changeAttributes_.get();
}

KivpStructRemoteOperationExtraOptions* KivpStructOperationExtraOptionsExtensionBody::getRemoteOperationExtraOptions()
    const {
    _checkRemoteOperationExtraOptions();
    return remoteOperation_.get();
}

// Length of the set alone, without the 8 bytes of head and type word. A body without a set counts
// as 0 and is still valid, with a mean length of 8.
size_t KivpStructOperationExtraOptionsExtensionBody::_set_length() const {
    if (transfer_ != nullptr) {
        return transfer_->_length();
    }
    if (changeAttributes_ != nullptr) {
        return changeAttributes_->_length();
    }
    if (remoteOperation_ != nullptr) {
        return remoteOperation_->_length();
    }
    return 0;
}

uint16_t KivpStructOperationExtraOptionsExtensionBody::_mean_length() {
    // Narrows to sixteen bits, whereas _fix2send passes on the same sum in its full width.
    return static_cast<uint16_t>(FIXED + _set_length());
}

uint16_t KivpStructOperationExtraOptionsExtensionBody::_length() { return _body_length(_mean_length()); }

void KivpStructOperationExtraOptionsExtensionBody::_fix2send() {
    _reset_mean_length();
    // The set is fixed first and measured afterwards, so that the total below reflects its final
    // state.
    if (transfer_ != nullptr) {
        transfer_->_fix2send();
    } else if (changeAttributes_ != nullptr) {
        changeAttributes_->_fix2send();
    } else if (remoteOperation_ != nullptr) {
        remoteOperation_->_fix2send();
    }
    _kivp_fix_mean_length(CLAZZ, __LINE__, *this, FIXED + _set_length());
}

void KivpStructOperationExtraOptionsExtensionBody::s_send(filter::KivpMessageIOFilter* filter) {
    // A count other than zero means the body has already been through the filter; a repeated call
    // then writes nothing.
    if (_get_netio_performed() != 0) {
        return;
    }
    _s_send(filter);
    // The type word is one byte of type and three zero bytes, which makes up the 4 counted below.
    filter->s_send8(type_);
    filter->s_send8(0);
    filter->s_send16(0);
    _update_netio_performed(4);
    // Stays 0 when there is no set. As at most one pointer is filled, the order of the tests below
    // does not matter.
    size_t set = 0;
    if (changeAttributes_ != nullptr) {
        set = changeAttributes_->s_send(filter);
    } else if (remoteOperation_ != nullptr) {
        set = remoteOperation_->s_send(filter);
    } else if (transfer_ != nullptr) {
        set = transfer_->s_send(filter);
    }
    _update_netio_performed(static_cast<uint16_t>(set));
    _s_send_padding(filter);
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x][%p][%p][%p]...[PAD(%u)]", flags_, length_, type_,
                   static_cast<void*>(changeAttributes_.get()), static_cast<void*>(remoteOperation_.get()),
                   static_cast<void*>(transfer_.get()), static_cast<unsigned>(padLength_));
}

size_t KivpStructOperationExtraOptionsExtensionBody::s_recv(filter::KivpMessageIOFilter* filter) {
    // Same guard as in s_send: a repeated call reads nothing and reports 0 bytes.
    if (_get_netio_performed() != 0) {
        return 0;
    }
    size_t read = _s_recv(filter);
    const size_t declared = getLengthInBytes();
    // Must precede the subtraction that computes room, which would wrap round for a smaller value.
    // A declared length of zero units ends here.
    if (declared < FIXED) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected size to read (%zu < %zu).", declared, FIXED);
        throw KivpStructException(CLAZZ, __LINE__, INSUFFICIENT);
    }
    uint8_t word[4];
    const size_t got = filter->s_recv(word, sizeof(word), 0, false);
    // Here the stream itself has ended, so the transport exception is used; the message exception
    // is kept for declared lengths that do not fit.
    if (got < sizeof(word)) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %zu).", got, sizeof(word));
        throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
    }
    read += got;
    _update_netio_performed(4);
    // The other three bytes of the word are read but not looked at.
    type_ = word[0];
    _new_obj(type_);
    // What the declared length leaves for the set and its padding, for example 16 of 24 bytes.
    const size_t room = declared - FIXED;
    if (transfer_ != nullptr) {
        // Checked before reading, so that the set never starts on bytes that belong to the next
        // body.
        if (room < KivpStructTransferExtraOptions::WORDS_LENGTH_) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected size to read (%zu < %zu).", room,
                         KivpStructTransferExtraOptions::WORDS_LENGTH_);
            throw KivpStructException(CLAZZ, __LINE__, INSUFFICIENT);
        }
        const size_t set = transfer_->s_recv(filter, room);
        // This set is expected to use up the whole room, so nothing is left over and the padding
        // step of the other branch is not needed.
        if (set < room) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected end of stream (%zu < %zu).", set, room);
            throw ::_kiv::transport::io::KivtIOException(CLAZZ, __LINE__);
        }
        read += set;
        _update_netio_performed(static_cast<uint16_t>(set));
    } else {
        size_t set = 0;
        if (changeAttributes_ != nullptr) {
            if (room < KivpStructChangeAttributesExtraOptions::FIXED_LENGTH_) {
                _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected size to read (%zu < %zu).", room,
                             KivpStructChangeAttributesExtraOptions::FIXED_LENGTH_);
                throw KivpStructException(CLAZZ, __LINE__, INSUFFICIENT);
            }
            // Gets the room as its limit because its length can vary; the check above only secured
            // the fixed part.
            set = changeAttributes_->s_recv(filter, room);
        } else {
            // _new_obj either filled one of the three pointers or threw, so with the other two
            // empty this one is certain to be set.
            if (room < KivpStructRemoteOperationExtraOptions::LENGTH_) {
                _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected size to read (%zu < %zu).", room,
                             KivpStructRemoteOperationExtraOptions::LENGTH_);
                throw KivpStructException(CLAZZ, __LINE__, INSUFFICIENT);
            }
            set = remoteOperation_->s_recv(filter);
        }
        read += set;
        _update_netio_performed(static_cast<uint16_t>(set));
        // With 24 declared and 4 + 4 + 12 read, 4 bytes of padding remain. Had a set read more
        // than declared, the unsigned result would wrap to a huge number and be refused by the
        // next test.
        const size_t remainder = declared - read;
        // Padding only fills up to the next multiple of eight, so 8 or more bytes left over mean
        // that the declared length does not match the set.
        if (remainder >= 8) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "Unexpected size to read (%zu < %zu).", remainder, static_cast<size_t>(8));
            throw KivpStructException(CLAZZ, __LINE__);
        }
        if (remainder > 0) {
            // Large enough, as at most 7 bytes are left. They are read to bring the stream to the
            // start of the next body, and their content is ignored.
            uint8_t pad[8];
            read += _kivp_recv_exact(CLAZZ, __LINE__, filter, pad, remainder);
            _update_netio_performed(static_cast<uint16_t>(remainder));
        }
    }
    _LUZOVLogDebug(CLAZZ, 0, __LINE__, "[%02x][%04x][%02x][%p][%p][%p]", flags_, length_, type_,
                   static_cast<void*>(changeAttributes_.get()), static_cast<void*>(remoteOperation_.get()),
                   static_cast<void*>(transfer_.get()));
    return read;
}

// ---- bundle

KivpStructOperationExtraOptionsExtensionBundle::~KivpStructOperationExtraOptionsExtensionBundle() = default;

KivpStructTransferExtraOptions* KivpStructOperationExtraOptionsExtensionBundle::getTransferExtraOptions() const {
    // Both tests come before the body's own getter, which would log an internal error for a
    // missing set; here it is an ordinary refusal. The null test has to stand first, since the
    // second one uses the pointer.
    if (run_.peek() == nullptr || !run_.peek()->hasTransferExtraOptions()) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return run_.peek()->getTransferExtraOptions();
}

KivpStructChangeAttributesExtraOptions*
KivpStructOperationExtraOptionsExtensionBundle::getChangeAttributesExtraOptions() const {
    if (run_.peek() == nullptr || !run_.peek()->hasChangeAttributesExtraOptions()) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // The pointer belongs to the body and not to the caller, so it is good for as long as that
    // body lives.
    return run_.peek()->getChangeAttributesExtraOptions();
}

KivpStructRemoteOperationExtraOptions* KivpStructOperationExtraOptionsExtensionBundle::getRemoteOperationExtraOptions()
    const {
    // A body with a set of another type is refused just like no body at all; the exception does
    // not tell the two apart.
    if (run_.peek() == nullptr || !run_.peek()->hasRemoteOperationExtraOptions()) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return run_.peek()->getRemoteOperationExtraOptions();
}

}  // namespace _kiv::proto::msg::_struct::body
