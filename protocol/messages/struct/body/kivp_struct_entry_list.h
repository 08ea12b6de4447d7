#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/struct/body/kivp_struct_optional_body.h"
#include "protocol/messages/struct/kivp_struct_exception.h"

namespace _kiv::proto::msg::_struct::body {

// The entries of a bundle: the fixed ones in order, the current one (being built and owned
// here until fixed, or the fixed one the cursor last returned), and the cursor.
template <class Entry>
class KivpStructEntryList {
public:
    // Where the cursor stands before the first resetIterator(), and where a reset puts it.
    enum class Walk : uint8_t {
        // At the end until a reset; a reset of an empty list leaves it there, so entries
        // fixed afterwards are walked only after the next reset.
        AFTER_RESET,
        // At the end until a reset, which always goes to the first position.
        AFTER_ANY_RESET,
        // At the first position from the start.
        FROM_START,
    };

    explicit KivpStructEntryList(Walk walk = Walk::AFTER_RESET) noexcept
        : walk_(walk), cursor_(walk == Walk::FROM_START ? 0 : END_) {}
    KivpStructEntryList(const KivpStructEntryList&) = delete;
    KivpStructEntryList& operator=(const KivpStructEntryList&) = delete;

    Entry* current() const noexcept { return current_; }

    // The current entry, made on first use.
    Entry* ensureCurrent(const char* clazz, int32_t line) {
        if (current_ == nullptr) {
            pending_ = create(clazz, line);
            current_ = pending_.get();
        }
        return current_;
    }

    // A new entry, not listed yet.
    static std::unique_ptr<Entry> create(const char* clazz, int32_t line) { return _kivp_new_body<Entry>(clazz, line); }

    // Lists the entry being built; an entry reached by next() is listed already.
    void fix(const char* clazz, int32_t line) {
        if (pending_) {
            append(clazz, line, std::move(pending_));
        }
        current_ = nullptr;
    }

    // Lists entry; a failed growth leaves entry with the caller.
    void append(const char* clazz, int32_t line, std::unique_ptr<Entry>&& entry) {
        try {
            entries_.push_back(nullptr);
        } catch (const std::bad_alloc& e) {
            throw ::luzo::_rt::LuzoStdException(clazz, line, e);
        }
        entries_.back() = std::move(entry);
    }
    // Room for count entries in all (std::bad_alloc when there is none).
    void reserve(size_t count) { entries_.reserve(count); }

    size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }
    Entry* at(size_t index) const noexcept { return entries_[index].get(); }
    Entry* back() const noexcept { return entries_.empty() ? nullptr : entries_.back().get(); }

    void resetIterator() noexcept { cursor_ = (walk_ == Walk::AFTER_RESET && entries_.empty()) ? END_ : 0; }
    bool hasNext() const noexcept { return cursor_ < entries_.size(); }
    Entry* next(const char* clazz, int32_t line) {
        if (!hasNext()) {
            throw KivpStructException(clazz, line);
        }
        // An entry still being built is given up for the one the cursor reaches.
        pending_.reset();
        current_ = entries_[cursor_++].get();
        return current_;
    }

    // Deletes every entry, the one being built included.
    void clear() noexcept {
        current_ = nullptr;
        pending_.reset();
        entries_.clear();
        cursor_ = END_;
    }

private:
    static constexpr size_t END_ = SIZE_MAX;

    Walk walk_;
    std::vector<std::unique_ptr<Entry>> entries_;
    std::unique_ptr<Entry> pending_;
    Entry* current_ = nullptr;
    size_t cursor_;
};

}  // namespace _kiv::proto::msg::_struct::body
