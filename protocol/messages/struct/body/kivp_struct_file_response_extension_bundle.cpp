#include "protocol/messages/struct/body/kivp_struct_file_response_extension_bundle.h"

#include <new>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/body/kivp_struct_optional_body.h"
#include "protocol/messages/struct/kivp_struct_exception.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructFileResponseExtensionBundle::~KivpStructFileResponseExtensionBundle() = default;

void KivpStructFileResponseExtensionBundle::setSourceIndex(uint32_t index) {
    if (!sourceIndicator_) {
        sourceIndicator_ = _kivp_arena_new<KivpStructSourceIndicatorExtensionBody>(arena_, CLAZZ, __LINE__);
    }
    sourceIndicator_->setIndex(index);
}

uint32_t KivpStructFileResponseExtensionBundle::_length() {
    uint32_t length = static_cast<uint32_t>(indicator_._length()) + response_._length() + _optional_length();
    if (sourceIndicator_) {
        length += sourceIndicator_->_length();
    }
    return length;
}

void KivpStructFileResponseExtensionBundle::_fix2send() {
    indicator_._fix2send();
    response_._fix2send();
    _fix_optional();
    if (sourceIndicator_) {
        sourceIndicator_->_fix2send();
    }
    // The indicator and the response always stand first; each body present names the next, the
    // last one the id that follows the entry.
    indicator_.setNextMessageBody(KivpStructFileResponseExtensionBody::ID_);
    KivpStructExtensionBody* tail = &response_;
    const auto append = [&tail](uint8_t id, KivpStructExtensionBody* body) {
        if (body != nullptr) {
            tail->setNextMessageBody(id);
            tail = body;
        }
    };
    append(KivpStructErrorExtensionBody::ID_, error_.get());
    append(KivpStructFileResumeSpecExtensionBody::ID_, resumeSpec_.get());
    append(KivpStructSourceIndicatorExtensionBody::ID_, sourceIndicator_.get());
    append(KivpStructFileStatExtensionBody::ID_, fileStat_.get());
    tail->setNextMessageBody(next_);
    last_ = tail;
}

void KivpStructFileResponseExtensionBundle::s_send(filter::KivpMessageIOFilter* filter) {
    indicator_.s_send(filter);
    response_.s_send(filter);
    if (error_) {
        error_->s_send(filter);
    }
    if (resumeSpec_) {
        resumeSpec_->s_send(filter);
    }
    if (sourceIndicator_) {
        sourceIndicator_->s_send(filter);
    }
    if (fileStat_) {
        fileStat_->s_send(filter);
    }
}

size_t KivpStructFileResponseExtensionBundle::s_recv(filter::KivpMessageIOFilter* filter) {
    size_t read = indicator_.s_recv(filter);
    if (indicator_.getNextMessageBody() != KivpStructFileResponseExtensionBody::ID_) {
        throw KivpStructException(CLAZZ, __LINE__);
    }
    read += response_.s_recv(filter);
    uint8_t id = response_.getNextMessageBody();
    for (;;) {
        if (id == KivpStructSourceIndicatorExtensionBody::ID_) {
            id = _kivp_recv_into(sourceIndicator_, arena_, filter, read, CLAZZ, __LINE__);
        } else if (id == KivpStructErrorExtensionBody::ID_ || id == KivpStructFileResumeSpecExtensionBody::ID_ ||
                   id == KivpStructFileStatExtensionBody::ID_) {
            id = _recv_optional(id, filter, read);
        } else {
            // The next entry, the end, or an id the message judges.
            break;
        }
    }
    next_ = id;
    return read;
}

}  // namespace _kiv::proto::msg::_struct::body
