#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "driver/_session/kivd_session_adapter.h"
#include "driver/_session/kivd_single_operation_session_adapter.h"
#include "operations/listraw/session/kivd_listraw_message_queues.h"

namespace _kiv::proto::msg {
class KivpTextBlockMessage;
}  // namespace _kiv::proto::msg

namespace _kiv::driver::listraw {
class KivdListRawInitiator;
class KivdListRawResponder;
class KivdListRawText;
}  // namespace _kiv::driver::listraw

namespace _kiv::driver::listraw::session {

// The client side's bridge to the session: it hands the server's text blocks, exit code and FIN
// to KivdListRawResponder on the receiver thread and queues the trailing path requests and the
// module-finished requests. Once closed every offer only logs and answers true.
class KivdListRawResponderSessionAdapter
    : public ::_kiv::driver::_session::KivdSingleOperationSessionAdapter<
          ::_kiv::driver::listraw::KivdListRawResponder, ::_kiv::driver::_session::KivdResponderSessionAdapter,
          mq::KivdListRawRequestMessageQueue> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::listraw::session::KivdListRawResponderSessionAdapter";
    static constexpr uint8_t FLAGS_LINE_BREAK_ = 0x40;
    static constexpr uint8_t FOOTER_LINE_BREAK_ = 0x80;
    static constexpr uint8_t FIN_FLAGS_EXIT_CODE_ = 0x80;

    // LuzoStdException when it cannot be allocated.
    static KivdListRawResponderSessionAdapter* createInstance(bool loopback, bool noMoreMessagesSupported);

    KivdListRawResponderSessionAdapter(bool loopback, bool noMoreMessagesSupported);
    ~KivdListRawResponderSessionAdapter() override;

    // Bound once: LuzoIllegalStateException "Transaction handler for listing function with raw
    // data is already set." for a second.
    virtual void setApplicationHandler(::_kiv::driver::listraw::KivdListRawResponder* responder);

    // Whether a path request is pending (not yet taken by the sender).
    virtual bool hasRequestMessage() const;
    // False when the path does not fit into the pending path request.
    virtual bool requestPath(const std::string& path);
    // The last path request (destination list flag 0x80).
    virtual void requestPathFinished();
    // The client sets no block sizes of its own.
    virtual void requestHeaderBlockSizeSetup(uint32_t, uint32_t) {}
    virtual void requestHeaderBlockSizeUsing(uint32_t) {}
    virtual void requestHeaderBlockSizeRetryOptimization() {}

    virtual void nextMessage(::_kiv::proto::msg::KivpRequestMessage** request,
                             ::_kiv::proto::msg::KivpSignalMessage** signal);
    // An exit code also marked FIN and a module-control request naming module 0 raise
    // KivpException (reason 0).
    virtual void notifyRequest(::_kiv::proto::msg::KivpRequestMessage* request);
    // One text per entry, in entry order; other message kinds are ignored.
    virtual void notifyTextBlock(::_kiv::proto::msg::KivpTextBlockMessage* message);
    void notifyEvent(::_kiv::proto::evt::KivpEvent*) override {}

protected:
    const char* _className() const override { return CLAZZ; }
    // A received text in host form; a length without bytes is a LuzoIllegalArgumentException.
    std::unique_ptr<::_kiv::driver::listraw::KivdListRawText> _createText(uint32_t sequence, const uint8_t* bytes,
                                                                         uint16_t length, bool lineBreak);

private:
    void _noFurtherFileOffers() override {}
    void _abortFileQueues() override {}
    void _markQueuesSignaled() override { requests_.setSignaled(); }
    bool _fileQueuesEmpty() const override { return true; }
};

// The serving side's bridge to the session: it hands the client's trailing paths and requests to
// KivdListRawInitiator and queues the text blocks (bundled) and the exit code, which leaves only
// after every bundle closed before it.
class KivdListRawInitiatorSessionAdapter
    : public ::_kiv::driver::_session::KivdSingleOperationSessionAdapter<
          ::_kiv::driver::listraw::KivdListRawInitiator, ::_kiv::driver::_session::KivdInitiatorSessionAdapter,
          mq::KivdListRawRequestMessageQueue> {
public:
    static constexpr const char* CLAZZ = "_kiv::driver::listraw::session::KivdListRawInitiatorSessionAdapter";
    static constexpr uint8_t TYPE_CONTENT_ = 2;
    static constexpr uint8_t PATHS_COMPLETE_ = 0x80;
    static constexpr uint8_t FLAGS_LINE_BREAK_ = 0x40;
    static constexpr uint8_t FOOTER_LINE_BREAK_ = 0x80;
    static constexpr long long SHUTDOWN_WAIT_MICROSECONDS_ = 16000;

    static KivdListRawInitiatorSessionAdapter* createInstance(bool loopback, bool noMoreMessagesSupported);

    KivdListRawInitiatorSessionAdapter(bool loopback, bool noMoreMessagesSupported);
    ~KivdListRawInitiatorSessionAdapter() override;

    // Bound once, with the same message as the client's.
    virtual void setApplicationHandler(::_kiv::driver::listraw::KivdListRawInitiator* initiator);

    virtual void setMaximumNumberOfTextBlocks(uint32_t maximum);
    // Whether the transmit-unit-size event was queued.
    virtual bool requestContentBlockSizeSetup(uint32_t initial, uint32_t maximum);
    virtual bool requestContentBlockSizeUsing(uint32_t size);
    virtual void requestContentBlockSizeRetryOptimization() {}
    // False while the text-block queue is full; the text stays the caller's.
    virtual bool requestText(::_kiv::driver::listraw::KivdListRawText* text);
    // While the text-block queue is full, waits that long (0: 16000 microseconds).
    virtual void waitForRequestText(uint32_t microseconds);
    // False while an exit code is pending or a closed bundle is still listed.
    virtual bool requestExitCode(uint16_t exitCode);
    virtual void waitForRequestExitCode(uint32_t microseconds);
    virtual void flushTextBlockRequests();
    // Closes the open bundle; with wait, until the sender took every closed one or the
    // transport has gone.
    virtual void shutdownTextBlocks(bool wait);

    virtual void nextMessage(::_kiv::proto::msg::KivpTextBlockMessage** textBlock,
                             ::_kiv::proto::msg::KivpRequestMessage** request,
                             ::_kiv::proto::msg::KivpSignalMessage** signal);
    virtual void completeTextBlock(::_kiv::proto::msg::KivpTextBlockMessage* message);
    virtual void failTextBlock(::_kiv::proto::msg::KivpTextBlockMessage* message);
    // The trailing paths, the module-control body, then the request itself.
    virtual void notifyRequest(::_kiv::proto::msg::KivpRequestMessage* request);
    // The session's transmit-unit-size events change nothing here.
    void notifyEvent(::_kiv::proto::evt::KivpEvent*) override {}

    uint32_t getContentBlockSize() const { return contentBlockSize_; }
    uint32_t getMaximumNumberOfTextBlocks() const { return maximumTextBlocks_; }

protected:
    const char* _className() const override { return CLAZZ; }

private:
    void _noFurtherFileOffers() override { textBlocks_.noFurtherOffer(); }
    void _abortFileQueues() override { textBlocks_.abort(); }
    void _markQueuesSignaled() override {
        textBlocks_.setSignaled();
        requests_.setSignaled();
    }
    bool _fileQueuesEmpty() const override { return textBlocks_.size() == 0 && !textBlocks_.hasBuffered(); }
    template <class Each>
    void _eachText(::_kiv::proto::msg::KivpTextBlockMessage* message, Each each);

    std::atomic<uint32_t> contentBlockSize_ {0};
    uint32_t maximumTextBlocks_ = 0;
    mq::KivdListRawTextBlockMessageQueue textBlocks_;
};

}  // namespace _kiv::driver::listraw::session
