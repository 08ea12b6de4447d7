#pragma once

#include <memory>

#include "protocol/messages/kivp_message.h"

namespace _kiv::proto {

// Drops the holder's reference on a message, deleting it with the last one.
struct KivpMessageRelease {
    void operator()(msg::KivpMessage* message) const noexcept {
        if (message != nullptr && message->release()) {
            delete message;
        }
    }
};

// A message held for one reference, let go on every path out: the abort signal a channel
// completes is freed also when its completion raises.
template <class Message>
using KivpHeldMessage = std::unique_ptr<Message, KivpMessageRelease>;

}  // namespace _kiv::proto
