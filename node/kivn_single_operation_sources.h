#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "foundation/rt/exceptions.h"

namespace _kiv::node {

// The targets or sources of a single-operation client, in the order they were added, with the one
// cursor the operation handler walks while it builds its requests and the source supplier walks
// afterwards. The cursor starts at the end; a copy keeps the paths but its cursor is at the end.
class KivnSingleOperationSources {
public:
    KivnSingleOperationSources() = default;
    KivnSingleOperationSources(const KivnSingleOperationSources& other) : sources_(other.sources_) {}
    KivnSingleOperationSources& operator=(const KivnSingleOperationSources& other) {
        if (this != &other) {
            std::list<std::string> copy(other.sources_);
            sources_.swap(copy);
            cursor_ = sources_.end();
            current_.clear();
        }
        return *this;
    }

    void add(const std::string& source) { sources_.push_back(source); }
    uint64_t size() const { return sources_.size(); }
    void clear() {
        sources_.clear();
        cursor_ = sources_.end();
        current_.clear();
    }
    void reset() const { cursor_ = sources_.begin(); }
    bool hasNext() const { return cursor_ != sources_.end(); }
    // The copy stays valid until the next call; past the end LuzoIllegalStateException with the
    // owner's class tag, and the cursor stays at the end.
    const std::string& next(const char* owner) const {
        if (cursor_ == sources_.end()) {
            throw ::luzo::_rt::LuzoIllegalStateException(owner, __LINE__, "No more sources.");
        }
        current_ = *cursor_;
        ++cursor_;
        return current_;
    }

private:
    std::list<std::string> sources_;
    mutable std::list<std::string>::const_iterator cursor_ = sources_.end();
    mutable std::string current_;
};

}  // namespace _kiv::node
