#include "protocol/messages/struct/body/kivp_struct_x509_credential_extension_bundle.h"

#include <new>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/kivp_struct_exception.h"

namespace _kiv::proto::msg::_struct::body {

KivpStructX509CredentialExtensionBundle::~KivpStructX509CredentialExtensionBundle() { _destruct(); }

void KivpStructX509CredentialExtensionBundle::_destructX509Credentials() noexcept { list_.clear(); }

void KivpStructX509CredentialExtensionBundle::_destruct() noexcept {
    _destructX509Credentials();
    nmb_ = 0;
    last_ = nullptr;
}

void KivpStructX509CredentialExtensionBundle::setNextMessageBody(uint8_t id) {
    nmb_ = Entry::_next_body_byte(CLAZZ, __LINE__, nmb_, id);
    if (last_ != nullptr) {
        last_->setNextMessageBody(nmb_);
    }
}

uint32_t KivpStructX509CredentialExtensionBundle::_length() {
    uint32_t total = 0;
    for (size_t i = 0; i < list_.size(); ++i) {
        total += list_.at(i)->_length();
    }
    return total;
}

void KivpStructX509CredentialExtensionBundle::_fix2send() {
    last_ = nullptr;
    Entry* previous = nullptr;
    for (size_t i = 0; i < list_.size(); ++i) {
        Entry* entry = list_.at(i);
        if (previous != nullptr) {
            previous->setNextMessageBody(ID_);
        }
        entry->_fix2send();
        previous = entry;
    }
    if (previous != nullptr) {
        previous->setNextMessageBody(nmb_);
        last_ = previous;
    }
}

void KivpStructX509CredentialExtensionBundle::s_send(filter::KivpMessageIOFilter* filter) {
    for (size_t i = 0; i < list_.size(); ++i) {
        list_.at(i)->s_send(filter);
    }
}

size_t KivpStructX509CredentialExtensionBundle::s_recv(filter::KivpMessageIOFilter* filter) {
    size_t total = 0;
    uint8_t id = ID_;
    while (id == ID_) {
        std::unique_ptr<Entry> entry;
        try {
            entry.reset(new Entry());
            list_.reserve(list_.size() + 1);
        } catch (const std::bad_alloc& e) {
            throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
        }
        total += entry->s_recv(filter);
        id = entry->getNextMessageBody();
        list_.append(CLAZZ, __LINE__, std::move(entry));
    }
    nmb_ = static_cast<uint8_t>((nmb_ & Entry::MUST_UNDERSTAND_) | id);
    return total;
}

}  // namespace _kiv::proto::msg::_struct::body
