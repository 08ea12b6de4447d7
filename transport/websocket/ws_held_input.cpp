#include "transport/websocket/ws_held_input.h"

bool WsHeldInput::keep(const uint8_t* bytes, size_t length) {
    if (length > limit_ || size() > limit_ - length) {
        return false;
    }
    // The bytes already moved on are dropped first, so the memory is bounded by the limit too.
    if (offset_ != 0) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset_));
        offset_ = 0;
    }
    bytes_.insert(bytes_.end(), bytes, bytes + length);
    return true;
}

void WsHeldInput::consume(size_t n) {
    offset_ += n < size() ? n : size();
    if (offset_ == bytes_.size()) {
        clear();
    }
}

void WsHeldInput::clear() {
    // The memory goes too: a closed or drained connection keeps none of it.
    std::vector<uint8_t>().swap(bytes_);
    offset_ = 0;
}
