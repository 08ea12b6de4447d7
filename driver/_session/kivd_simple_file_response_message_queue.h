#pragma once

#include <cstdint>
#include <memory>

#include "driver/_session/kivd_session_queues.h"

namespace _kiv::proto::msg {
class KivpMultipleFileResponseMessage;
}  // namespace _kiv::proto::msg

namespace _kiv::driver::_session::q {

// The per-file answers of a single-operation client (a file sequence and a reason each, 0 for
// completed), bundled into multiple file responses up to the bundle limits, or sent alone when
// an answer asks to be flushed and no bundle is open. Not locked itself: the adapter calls it
// under its own mutex. The byte total counts every listed message and the open bundle once.
class KivdSimpleFileResponseMessageQueue : public KivdBundlingSupportedMessageQueue {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::_session::KivdSimpleFileResponseMessageQueue";

    static constexpr uint8_t FLAGS_COMPLETED_ = 0x01;
    static constexpr uint8_t FLAGS_FAILED_ = 0x02;

    KivdSimpleFileResponseMessageQueue();
    ~KivdSimpleFileResponseMessageQueue() override;

    bool isFull() const override { return size() >= FULL_COUNT_ && getByteTotal() + bufferedLength_ > FULL_BYTES_; }
    bool hasBuffered() const override { return buffered_ != nullptr; }
    // False, doing nothing, while full.
    virtual bool offer(uint32_t fileSequence, uint16_t reason, bool flush);

protected:
    void _flushBuffered() override;

private:
    // The message to list at once, or null when the answer went into a bundle.
    ::_kiv::proto::msg::KivpMessage* _createResponseMessage(uint32_t fileSequence, uint16_t reason, bool flush);
    void _addResponse(uint32_t fileSequence, uint16_t reason);

    std::unique_ptr<::_kiv::proto::msg::KivpMultipleFileResponseMessage> buffered_;
    uint64_t bufferedLength_ = 0;
};

}  // namespace _kiv::driver::_session::q
