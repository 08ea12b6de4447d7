#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/body/kivp_struct_entry_list.h"
#include "protocol/messages/struct/body/kivp_struct_extension_body.h"
#include "protocol/messages/struct/kivp_struct_exception.h"

namespace _kiv::proto::msg::_struct::body {

// A run of consecutive bodies of one id (Body::ID_) that a message holds as one member. It
// has no head: every entry but the last names the run's id as its next body, and the last
// names the body that follows the run, which this bundle's own next-body byte keeps.
template <class Body>
class KivpStructExtensionBundle : public KivpStructExtensionBodyChainElement {
public:
    static constexpr uint8_t ID_ = Body::ID_;

    ~KivpStructExtensionBundle() override = default;
    KivpStructExtensionBundle(const KivpStructExtensionBundle&) = delete;
    KivpStructExtensionBundle& operator=(const KivpStructExtensionBundle&) = delete;

    void setNextMessageBody(uint8_t id) override {
        flags_ = KivpStructExtensionBody::_next_body_byte(clazz_, __LINE__, flags_, id);
        if (last_ != nullptr) {
            // With the must-understand bit, which a body refuses.
            last_->setNextMessageBody(flags_);
        }
    }
    uint8_t getNextMessageBody() const noexcept override { return flags_ & KivpStructExtensionBody::NEXT_ID_MASK_; }
    bool isMustUnderstand() const noexcept override { return (flags_ & KivpStructExtensionBody::MUST_UNDERSTAND_) != 0; }
    void setMustUnderstand() noexcept override { flags_ |= KivpStructExtensionBody::MUST_UNDERSTAND_; }
    void clearMustUnderstand() noexcept override { flags_ &= KivpStructExtensionBody::NEXT_ID_MASK_; }

    size_t size() const noexcept { return list_.size(); }
    void fix() { list_.fix(clazz_, __LINE__); }
    void resetIterator() noexcept { list_.resetIterator(); }
    bool hasNext() const noexcept { return list_.hasNext(); }
    Body* next() { return list_.next(clazz_, __LINE__); }
    Body* current() const noexcept { return list_.current(); }

    uint32_t _length() {
        uint32_t total = 0;
        for (size_t i = 0; i < list_.size(); ++i) {
            total += list_.at(i)->_length();
        }
        return total;
    }

    // Chains the entries. A bundle without any fixed entry is refused: its message would
    // name the run's id with no body behind it.
    void _fix2send() {
        if (list_.empty()) {
            _LUZOLogInfo(clazz_, 0, __LINE__, "No entry was fixed for the bundle of message bodies (%u).",
                         static_cast<unsigned>(ID_));
            throw KivpStructException(clazz_, __LINE__);
        }
        Body* previous = nullptr;
        for (size_t i = 0; i < list_.size(); ++i) {
            Body* entry = list_.at(i);
            if (previous != nullptr) {
                previous->setNextMessageBody(ID_);
            }
            entry->_fix2send();
            previous = entry;
        }
        previous->setNextMessageBody(flags_);
        last_ = previous;
    }
    void _validate4recv() noexcept {}

    void s_send(filter::KivpMessageIOFilter* filter) {
        for (size_t i = 0; i < list_.size(); ++i) {
            list_.at(i)->s_send(filter);
        }
    }

    // Called when the message meets the run's id: reads entries while each names it.
    size_t s_recv(filter::KivpMessageIOFilter* filter) {
        size_t total = 0;
        uint8_t next = 0;
        do {
            std::unique_ptr<Body> entry = KivpStructEntryList<Body>::create(clazz_, __LINE__);
            Body* reading = entry.get();
            list_.append(clazz_, __LINE__, std::move(entry));
            total += reading->s_recv(filter);
            next = reading->getNextMessageBody();
        } while (next == ID_);
        flags_ = static_cast<uint8_t>((flags_ & KivpStructExtensionBody::MUST_UNDERSTAND_) | next);
        last_ = list_.back();
        return total;
    }

protected:
    explicit KivpStructExtensionBundle(const char* clazz) noexcept : clazz_(clazz) {}

    // The current entry, made on first use.
    Body* _entry() { return list_.ensureCurrent(clazz_, __LINE__); }
    // Deletes the entries only.
    void _destructEntries() noexcept {
        last_ = nullptr;
        list_.clear();
    }
    // Deletes the entries and forgets the next-body byte.
    void _destructBundle() noexcept {
        _destructEntries();
        flags_ = 0;
    }

    const char* clazz_;
    uint8_t flags_ = 0;
    KivpStructEntryList<Body> list_;
    // The entry that ends the run on the wire, once _fix2send() or s_recv() found it.
    Body* last_ = nullptr;
};

}  // namespace _kiv::proto::msg::_struct::body
