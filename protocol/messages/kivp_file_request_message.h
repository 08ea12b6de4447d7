#pragma once

#include <cstdint>

#include "protocol/messages/kivp_message.h"

namespace _kiv::proto::msg::filter {
class KivpMessageIOFilter;
}

namespace _kiv::proto::msg {

// Kind base of the single and multiple file request messages; the concrete messages
// supply every operation.
class KivpFileRequestMessage : public KivpMessage {
public:
    // Takes ownership of the header.
    explicit KivpFileRequestMessage(KivpMessageHeader* header) : KivpMessage(header) {}
    ~KivpFileRequestMessage() override = default;

    virtual uint32_t getNumberOfFileRequests() const = 0;
    virtual uint64_t _lengthInFile() = 0;
    virtual uint32_t _fix2send() = 0;
    virtual void _validate4recv() = 0;
    virtual void s_send(filter::KivpMessageIOFilter* filter) = 0;
    virtual void s_recv(filter::KivpMessageIOFilter* filter) = 0;
};

}  // namespace _kiv::proto::msg
