#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The received bytes the receive ring had no room for, kept while the peer's flow is off. The
// library may still hand over what it had read before the flow went off, but a peer whose bytes
// keep coming past the limit is refused rather than held in memory without end.
class WsHeldInput {
public:
    explicit WsHeldInput(size_t limit) : limit_(limit) {}

    // Appends the bytes; false, keeping nothing, when the held bytes would pass the limit.
    bool keep(const uint8_t* bytes, size_t length);
    // The bytes not yet moved on.
    const uint8_t* data() const { return bytes_.data() + offset_; }
    size_t size() const { return bytes_.size() - offset_; }
    bool empty() const { return size() == 0; }
    // The first n bytes were moved on.
    void consume(size_t n);
    void clear();

private:
    std::vector<uint8_t> bytes_;
    size_t offset_ = 0;
    size_t limit_;
};
