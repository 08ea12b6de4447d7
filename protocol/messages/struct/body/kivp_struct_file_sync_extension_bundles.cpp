#include "protocol/messages/struct/body/kivp_struct_file_sync_extension_bundles.h"

#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/body/kivp_struct_extension_body_chain.h"
#include "protocol/messages/struct/body/kivp_struct_optional_body.h"
#include "protocol/messages/struct/kivp_struct_exception.h"

namespace _kiv::proto::msg::_struct::body {

// ---- request entry ----

KivpStructFileSyncRequestExtensionBundle::~KivpStructFileSyncRequestExtensionBundle() = default;

void KivpStructFileSyncRequestExtensionBundle::setAbortReason(uint16_t reason) {
    if (!abort_) {
        abort_ = _kivp_new_body<KivpStructAbortExtensionBody>(CLAZZ, __LINE__);
    }
    abort_->setReason(reason);
}

uint32_t KivpStructFileSyncRequestExtensionBundle::_length() {
    uint32_t length = static_cast<uint32_t>(indicator_._length()) + request_._length();
    if (abort_) {
        length += abort_->_length();
    }
    return length;
}

void KivpStructFileSyncRequestExtensionBundle::_fix2send() {
    indicator_._fix2send();
    request_._fix2send();
    if (abort_) {
        abort_->_fix2send();
    }
    KivpStructExtensionBodyChain::link({{KivpStructFileIndicatorExtensionBody::ID_, &indicator_},
                                        {KivpStructFileSyncRequestExtensionBody::ID_, &request_},
                                        {KivpStructAbortExtensionBody::ID_, abort_.get()}},
                                       next_);
    last_ = abort_ ? static_cast<KivpStructExtensionBody*>(abort_.get()) : &request_;
}

void KivpStructFileSyncRequestExtensionBundle::s_send(filter::KivpMessageIOFilter* filter) {
    indicator_.s_send(filter);
    request_.s_send(filter);
    if (abort_) {
        abort_->s_send(filter);
    }
}

size_t KivpStructFileSyncRequestExtensionBundle::s_recv(filter::KivpMessageIOFilter* filter) {
    size_t read = indicator_.s_recv(filter);
    if (indicator_.getNextMessageBody() != KivpStructFileSyncRequestExtensionBody::ID_) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw KivpStructException(CLAZZ, __LINE__);
    }
    read += request_.s_recv(filter);
    KivpStructExtensionBody* last = &request_;
    if (request_.getNextMessageBody() == KivpStructAbortExtensionBody::ID_) {
        std::unique_ptr<KivpStructAbortExtensionBody> abort =
            _kivp_new_body<KivpStructAbortExtensionBody>(CLAZZ, __LINE__);
        read += abort->s_recv(filter);
        abort_ = std::move(abort);
        last = abort_.get();
    }
    next_ = last->getNextMessageBody();
    return read;
}

// ---- response entry ----

KivpStructFileSyncResponseExtensionBundle::~KivpStructFileSyncResponseExtensionBundle() = default;

void KivpStructFileSyncResponseExtensionBundle::setError(uint16_t reason) {
    if (!error_) {
        error_ = _kivp_new_body<KivpStructErrorExtensionBody>(CLAZZ, __LINE__);
    }
    error_->setReason(reason);
}

uint32_t KivpStructFileSyncResponseExtensionBundle::_length() {
    uint32_t length = static_cast<uint32_t>(indicator_._length()) + response_._length();
    if (error_) {
        length += error_->_length();
    }
    return length;
}

void KivpStructFileSyncResponseExtensionBundle::_fix2send() {
    indicator_._fix2send();
    response_._fix2send();
    if (error_) {
        error_->_fix2send();
    }
    KivpStructExtensionBodyChain::link({{KivpStructFileIndicatorExtensionBody::ID_, &indicator_},
                                        {KivpStructFileSyncResponseExtensionBody::ID_, &response_},
                                        {KivpStructErrorExtensionBody::ID_, error_.get()}},
                                       next_);
    last_ = error_ ? static_cast<KivpStructExtensionBody*>(error_.get()) : &response_;
}

void KivpStructFileSyncResponseExtensionBundle::s_send(filter::KivpMessageIOFilter* filter) {
    indicator_.s_send(filter);
    response_.s_send(filter);
    if (error_) {
        error_->s_send(filter);
    }
}

size_t KivpStructFileSyncResponseExtensionBundle::s_recv(filter::KivpMessageIOFilter* filter) {
    size_t read = indicator_.s_recv(filter);
    if (indicator_.getNextMessageBody() != KivpStructFileSyncResponseExtensionBody::ID_) {
        throw KivpStructException(CLAZZ, __LINE__);
    }
    read += response_.s_recv(filter);
    uint8_t id = response_.getNextMessageBody();
    while (id == KivpStructErrorExtensionBody::ID_) {
        // A second error body replaces the first.
        std::unique_ptr<KivpStructErrorExtensionBody> error =
            _kivp_new_body<KivpStructErrorExtensionBody>(CLAZZ, __LINE__);
        read += error->s_recv(filter);
        id = error->getNextMessageBody();
        error_ = std::move(error);
    }
    next_ = id;
    return read;
}

}  // namespace _kiv::proto::msg::_struct::body
