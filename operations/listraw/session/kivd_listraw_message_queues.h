#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver/_session/kivd_single_operation_message_queues.h"
#include "operations/text/kivd_text_block_message_queue.h"

namespace _kiv::driver::listraw {
class KivdListRawInitiator;
class KivdListRawResponder;
class KivdListRawText;
}  // namespace _kiv::driver::listraw

namespace _kiv::driver::listraw::session::mq {

// The serving side's texts, bundled: each entry carries the text's sequence and, for a text that
// ends a line, flag 0x40 and footer separator 0x80.
class KivdListRawTextBlockMessageQueue
    : public ::_kiv::driver::text::KivdTextBlockMessageQueue<::_kiv::driver::listraw::KivdListRawInitiator,
                                                             ::_kiv::driver::listraw::KivdListRawText> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::listraw::session::mq::KivdListRawTextBlockMessageQueue";
    static constexpr uint8_t FLAGS_LINE_BREAK_ = 0x40;
    static constexpr uint8_t FOOTER_LINE_BREAK_ = 0x80;

    void setListRawInitiator(::_kiv::driver::listraw::KivdListRawInitiator* initiator) { _setDriver(initiator); }

protected:
    void _setEntry(::_kiv::proto::msg::KivpMultipleTextBlockMessage& bundle,
                   const ::_kiv::driver::listraw::KivdListRawText& text) override;
    const char* _className() const override { return CLAZZ; }
};

// The requests of either side. The serving side's exit-code request and the client's path
// request wait outside the list and leave first (the exit code before the paths); the
// module-finished requests are listed after them.
class KivdListRawRequestMessageQueue : public ::_kiv::driver::_session::q::KivdSourceRequestMessageQueue {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::listraw::session::mq::KivdListRawRequestMessageQueue";
    static constexpr uint8_t PATHS_COMPLETE_ = 0x80;
    static constexpr uint8_t FIN_FLAGS_EXIT_CODE_ = 0x80;

    KivdListRawRequestMessageQueue();
    ~KivdListRawRequestMessageQueue() override;

    void setListRawResponder(::_kiv::driver::listraw::KivdListRawResponder* responder);
    bool hasExitCodeMessage() const { return exitCode_ != nullptr; }
    // False while an exit code is pending.
    bool offerExitCode(uint16_t exitCode);
    bool hasPathMessage() const { return hasSourceMessage(); }
    // False, the pending request unchanged, when its destination list has no room for the path.
    bool offerPath(const std::string& path) { return offerSource(path); }
    void offerPathFinished() { offerSourceFinished(); }

    void abort() override;
    uint64_t size() const override { return KivdSourceRequestMessageQueue::size() + (exitCode_ != nullptr ? 1 : 0); }
    bool isEmpty() const override { return KivdSourceRequestMessageQueue::isEmpty() && exitCode_ == nullptr; }
    bool isFull() const override { return KivdSourceRequestMessageQueue::isFull() && exitCode_ != nullptr; }
    ::_kiv::proto::msg::KivpMessage* poll() override;

protected:
    const char* _className() const override { return CLAZZ; }
    void _addPath(::_kiv::proto::msg::KivpRequestMessage& request, uint16_t length, const uint8_t* bytes) override;
    void _markComplete(::_kiv::proto::msg::KivpRequestMessage& request) override;

private:
    std::unique_ptr<::_kiv::proto::msg::KivpRequestMessage> exitCode_;
};

}  // namespace _kiv::driver::listraw::session::mq
