#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/struct/body/kivp_struct_entry_list.h"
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
    using List = KivpStructEntryList<Entry>;

public:
    explicit KivpStructBodyRun(const char* clazz) noexcept
        : clazz_(clazz), list_(List::Walk::AFTER_ANY_RESET) {}
    KivpStructBodyRun(const KivpStructBodyRun&) = delete;
    KivpStructBodyRun& operator=(const KivpStructBodyRun&) = delete;
    ~KivpStructBodyRun() = default;

    // The current entry, created when there is none.
    Entry* current() { return list_.ensureCurrent(clazz_, __LINE__); }
    // The current entry or null.
    Entry* peek() const noexcept { return list_.current(); }

    // Appends an entry under construction; one reached by next() is listed already.
    void fix() { list_.fix(clazz_, __LINE__); }

    size_t size() const noexcept { return list_.size(); }
    Entry* at(size_t i) const noexcept { return list_.at(i); }

    void resetIterator() noexcept { list_.resetIterator(); }
    bool hasNext() const noexcept { return list_.hasNext(); }
    void next() { list_.next(clazz_, __LINE__); }

    void setNextMessageBody(uint8_t id) {
        flags_ = KivpStructExtensionBody::_next_body_byte(clazz_, __LINE__, flags_, id);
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
        for (size_t i = 0; i < list_.size(); ++i) {
            total += list_.at(i)->_length();
        }
        return total;
    }

    // Fixes every entry, chains each to the next by the run's id and gives the last one the
    // run's own next-body byte (a set must-understand bit is refused there).
    void _fix2send() {
        for (size_t i = 0; i < list_.size(); ++i) {
            list_.at(i)->_fix2send();
        }
        last_ = nullptr;
        for (size_t i = 0; i < list_.size(); ++i) {
            if (i + 1 < list_.size()) {
                list_.at(i)->setNextMessageBody(RunId);
            } else {
                list_.at(i)->setNextMessageBody(flags_);
                last_ = list_.at(i);
            }
        }
    }

    void s_send(filter::KivpMessageIOFilter* filter) {
        for (size_t i = 0; i < list_.size(); ++i) {
            list_.at(i)->s_send(filter);
        }
    }

    // Reads entries while each names the run's id; the run's next id is the last one's.
    size_t s_recv(filter::KivpMessageIOFilter* filter) {
        size_t total = 0;
        for (;;) {
            std::unique_ptr<Entry> entry = List::create(clazz_, __LINE__);
            total += entry->s_recv(filter);
            const uint8_t next = entry->getNextMessageBody();
            list_.append(clazz_, __LINE__, std::move(entry));
            if (next != RunId) {
                flags_ = next;
                break;
            }
        }
        return total;
    }

    // The last chained entry goes with the list, so a later next-body update cannot reach it.
    void _destructEntries() noexcept {
        list_.clear();
        last_ = nullptr;
    }
    void _destruct() noexcept {
        _destructEntries();
        flags_ = 0;
        last_ = nullptr;
    }

private:
    const char* clazz_;
    uint8_t flags_ = 0;
    List list_;
    Entry* last_ = nullptr;
};

// A bundle that is one run kept by a KivpStructBodyRun: the chain and the message see the
// run's next-body byte, length and bodies. The bundle names its entries' accessors itself.
template <class Entry, uint8_t RunId>
class KivpStructBodyRunBundle : public KivpStructExtensionBodyChainElement {
public:
    void setNextMessageBody(uint8_t id) override { run_.setNextMessageBody(id); }
    uint8_t getNextMessageBody() const override { return run_.getNextMessageBody(); }
    bool isMustUnderstand() const override { return run_.isMustUnderstand(); }
    void setMustUnderstand() override { run_.setMustUnderstand(); }
    void clearMustUnderstand() override { run_.clearMustUnderstand(); }

    uint32_t _length() { return run_._length(); }
    void _fix2send() { run_._fix2send(); }
    void _validate4recv() noexcept {}
    void s_send(filter::KivpMessageIOFilter* filter) { run_.s_send(filter); }
    size_t s_recv(filter::KivpMessageIOFilter* filter) { return run_.s_recv(filter); }

protected:
    explicit KivpStructBodyRunBundle(const char* clazz) noexcept : run_(clazz) {}

    KivpStructBodyRun<Entry, RunId> run_;
};

}  // namespace _kiv::proto::msg::_struct::body
