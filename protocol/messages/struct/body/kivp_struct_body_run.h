#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_extension_body.h"
#include "protocol/messages/struct/kivp_struct_exception.h"

namespace _kiv::proto::msg::_struct::body {

// The working part of a bundle: a run of consecutive bodies of one id. It keeps the run's
// next-body byte (the id of the body after the run, with the must-understand bit), the
// owned entries in order, the current entry (one being built, or the one next() returned),
// the cursor and the entry that ends the run on the wire. The bundle classes hold one and
// name themselves in its failures.
template <class Entry, uint8_t RunId>
class KivpStructBodyRun {
public:
    explicit KivpStructBodyRun(const char* clazz) noexcept : clazz_(clazz) {}
    KivpStructBodyRun(const KivpStructBodyRun&) = delete;
    KivpStructBodyRun& operator=(const KivpStructBodyRun&) = delete;
    ~KivpStructBodyRun() = default;

    // The current entry, created when there is none.
    Entry* current() {
        if (current_ == nullptr) {
            try {
                pending_.reset(new Entry());
            } catch (const std::bad_alloc& e) {
                throw ::luzo::_rt::LuzoStdException(clazz_, __LINE__, e);
            }
            current_ = pending_.get();
        }
        return current_;
    }
    // The current entry or null.
    Entry* peek() const noexcept { return current_; }

    // Appends an entry under construction; one reached by next() is listed already.
    void fix() {
        if (pending_ == nullptr) {
            current_ = nullptr;
            return;
        }
        entries_.push_back(std::move(pending_));
        current_ = nullptr;
    }

    size_t size() const noexcept { return entries_.size(); }
    Entry* at(size_t i) const noexcept { return entries_[i].get(); }

    void resetIterator() noexcept { cursor_ = 0; }
    bool hasNext() const noexcept { return cursor_ < entries_.size(); }
    void next() {
        if (!hasNext()) {
            throw KivpStructException(clazz_, __LINE__);
        }
        pending_.reset();
        current_ = entries_[cursor_++].get();
    }

    void setNextMessageBody(uint8_t id) {
        if ((id & KivpStructExtensionBody::MUST_UNDERSTAND_) != 0) {
            throw KivpStructException(clazz_, __LINE__, "Invalid next message body type.");
        }
        flags_ = static_cast<uint8_t>((flags_ & KivpStructExtensionBody::MUST_UNDERSTAND_) | id);
        if (last_ != nullptr) {
            last_->setNextMessageBody(flags_);
        }
    }
    uint8_t getNextMessageBody() const noexcept { return flags_ & KivpStructExtensionBody::NEXT_ID_MASK_; }
    bool isMustUnderstand() const noexcept { return (flags_ & KivpStructExtensionBody::MUST_UNDERSTAND_) != 0; }
    void setMustUnderstand() noexcept { flags_ |= KivpStructExtensionBody::MUST_UNDERSTAND_; }
    void clearMustUnderstand() noexcept { flags_ &= KivpStructExtensionBody::NEXT_ID_MASK_; }

    uint32_t _length() {
        uint32_t total = 0;
        for (auto& entry : entries_) {
            total += entry->_length();
        }
        return total;
    }

    // Fixes every entry, chains each to the next by the run's id and gives the last one the
    // run's own next-body byte (a set must-understand bit is refused there).
    void _fix2send() {
        for (auto& entry : entries_) {
            entry->_fix2send();
        }
        last_ = nullptr;
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (i + 1 < entries_.size()) {
                entries_[i]->setNextMessageBody(RunId);
            } else {
                entries_[i]->setNextMessageBody(flags_);
                last_ = entries_[i].get();
            }
        }
    }

    void s_send(filter::KivpMessageIOFilter* filter) {
        for (auto& entry : entries_) {
            entry->s_send(filter);
        }
    }

    // Reads entries while each names the run's id; the run's next id is the last one's.
    size_t s_recv(filter::KivpMessageIOFilter* filter) {
        size_t total = 0;
        for (;;) {
            std::unique_ptr<Entry> entry;
            try {
                entry.reset(new Entry());
            } catch (const std::bad_alloc& e) {
                throw ::luzo::_rt::LuzoStdException(clazz_, __LINE__, e);
            }
            total += entry->s_recv(filter);
            const uint8_t next = entry->getNextMessageBody();
            entries_.push_back(std::move(entry));
            if (next != RunId) {
                flags_ = next;
                break;
            }
        }
        return total;
    }

    void _destructEntries() noexcept {
        current_ = nullptr;
        pending_.reset();
        entries_.clear();
        cursor_ = END_;
    }
    void _destruct() noexcept {
        _destructEntries();
        flags_ = 0;
        last_ = nullptr;
    }

private:
    const char* clazz_;
    uint8_t flags_ = 0;
    std::vector<std::unique_ptr<Entry>> entries_;
    std::unique_ptr<Entry> pending_;  // the current entry while it is not listed
    Entry* current_ = nullptr;
    // A new run's cursor stands at the end: nothing is walked before resetIterator().
    static constexpr size_t END_ = SIZE_MAX;
    size_t cursor_ = END_;
    Entry* last_ = nullptr;
};

}  // namespace _kiv::proto::msg::_struct::body
