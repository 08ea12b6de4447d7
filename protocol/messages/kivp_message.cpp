#include "protocol/messages/kivp_message.h"

#include <new>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/body/kivp_struct_abort_extension_body.h"

namespace _kiv::proto::msg {

KivpMessage::KivpMessage(KivpMessageHeader* header) : header_(header) {
    if (!header_) {
        throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
    }
}

KivpMessage::~KivpMessage() = default;

void KivpMessage::setProtocolVersion(uint8_t version) noexcept {
    header_->setProtocolVersion(static_cast<uint8_t>(version >> 3), static_cast<uint8_t>(version & 0x07));
}

void KivpMessage::setAbort(uint16_t reason) {
    if (!abort_) {
        abort_.reset(new (std::nothrow) _struct::body::KivpStructAbortExtensionBody());
        if (!abort_) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
    }
    abort_->setReason(reason);
}

void KivpMessage::clearAbort() noexcept { abort_.reset(); }

uint16_t KivpMessage::getAbortReason() const noexcept { return abort_ ? abort_->getReason() : 0; }

_struct::body::KivpStructAbortExtensionBody* KivpMessage::_renew_abort(const char* clazz) {
    abort_.reset(new (std::nothrow) _struct::body::KivpStructAbortExtensionBody());
    if (!abort_) {
        throw ::luzo::_rt::LuzoStdException(clazz, __LINE__, std::bad_alloc());
    }
    return abort_.get();
}

void KivpMessage::retain() { references_.fetch_add(1, std::memory_order_relaxed); }

bool KivpMessage::release() { return references_.fetch_sub(1, std::memory_order_acq_rel) == 1; }

}  // namespace _kiv::proto::msg
