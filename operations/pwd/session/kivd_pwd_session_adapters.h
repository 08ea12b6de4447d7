#pragma once

#include <cstdint>
#include <memory>

#include "driver/_session/kivd_session_adapter.h"
#include "driver/_session/kivd_single_operation_session_adapter.h"
#include "operations/pwd/session/kivd_pwd_message_queues.h"

namespace _kiv::proto::msg {
class KivpTextBlockMessage;
}  // namespace _kiv::proto::msg

namespace _kiv::driver::pwd {
class KivdPrintWorkingDirectoryInitiator;
class KivdPrintWorkingDirectoryResponder;
class KivdPrintWorkingDirectoryText;
}  // namespace _kiv::driver::pwd

namespace _kiv::driver::pwd::session {

// The client side's bridge to the session: it hands the server's text blocks, requests and
// signals to KivdPrintWorkingDirectoryResponder on the receiver thread and queues the client's
// module-finished requests and resets. Once closed every offer only logs and answers true.
class KivdPrintWorkingDirectoryResponderSessionAdapter
    : public ::_kiv::driver::_session::KivdSingleOperationSessionAdapter<
          ::_kiv::driver::pwd::KivdPrintWorkingDirectoryResponder,
          ::_kiv::driver::_session::KivdResponderSessionAdapter, ::_kiv::driver::_session::q::KivdRequestMessageQueue> {
public:
    static constexpr const char* CLAZZ =
        "_kiv::driver::pwd::session::KivdPrintWorkingDirectoryResponderSessionAdapter";

    // LuzoStdException when it cannot be allocated.
    static KivdPrintWorkingDirectoryResponderSessionAdapter* createInstance(bool loopback,
                                                                           bool noMoreMessagesSupported);

    KivdPrintWorkingDirectoryResponderSessionAdapter(bool loopback, bool noMoreMessagesSupported);
    ~KivdPrintWorkingDirectoryResponderSessionAdapter() override;

    // Bound once: LuzoIllegalStateException "Transaction handler is already set." for a second.
    virtual void setApplicationHandler(::_kiv::driver::pwd::KivdPrintWorkingDirectoryResponder* responder);

    // The client sets no block sizes of its own.
    virtual void requestHeaderBlockSizeSetup(uint32_t, uint32_t) {}
    virtual void requestHeaderBlockSizeUsing(uint32_t) {}
    virtual void requestHeaderBlockSizeRetryOptimization() {}

    virtual void nextMessage(::_kiv::proto::msg::KivpRequestMessage** request,
                             ::_kiv::proto::msg::KivpSignalMessage** signal);
    // The module-control body (module 0 is a KivpException), then notifyRequest(FIN) for every
    // request; an exit code is not looked for.
    virtual void notifyRequest(::_kiv::proto::msg::KivpRequestMessage* request);
    // One text per entry, in entry order; the entries' flags are not looked at.
    virtual void notifyTextBlock(::_kiv::proto::msg::KivpTextBlockMessage* message);
    void notifyEvent(::_kiv::proto::evt::KivpEvent*) override {}

protected:
    const char* _className() const override { return CLAZZ; }
    // A received text in host form; a length without bytes is a LuzoIllegalArgumentException.
    std::unique_ptr<::_kiv::driver::pwd::KivdPrintWorkingDirectoryText> _createText(uint32_t sequence,
                                                                                   const uint8_t* bytes,
                                                                                   uint16_t length);

private:
    void _noFurtherFileOffers() override {}
    void _abortFileQueues() override {}
    void _markQueuesSignaled() override { requests_.setSignaled(); }
    bool _fileQueuesEmpty() const override { return true; }
};

// The serving side's bridge to the session: it queues the working-directory text (bundled),
// module-finished requests and resets, and hands the client's requests and signals to
// KivdPrintWorkingDirectoryInitiator.
class KivdPrintWorkingDirectoryInitiatorSessionAdapter
    : public ::_kiv::driver::_session::KivdSingleOperationSessionAdapter<
          ::_kiv::driver::pwd::KivdPrintWorkingDirectoryInitiator,
          ::_kiv::driver::_session::KivdInitiatorSessionAdapter, ::_kiv::driver::_session::q::KivdRequestMessageQueue> {
public:
    static constexpr const char* CLAZZ =
        "_kiv::driver::pwd::session::KivdPrintWorkingDirectoryInitiatorSessionAdapter";
    static constexpr uint8_t TYPE_HEADER_ = 1;
    static constexpr long long SHUTDOWN_WAIT_MICROSECONDS_ = 16000;

    static KivdPrintWorkingDirectoryInitiatorSessionAdapter* createInstance(bool loopback,
                                                                           bool noMoreMessagesSupported);

    KivdPrintWorkingDirectoryInitiatorSessionAdapter(bool loopback, bool noMoreMessagesSupported);
    ~KivdPrintWorkingDirectoryInitiatorSessionAdapter() override;

    // Bound once, with the same message as the client's.
    virtual void setApplicationHandler(::_kiv::driver::pwd::KivdPrintWorkingDirectoryInitiator* initiator);

    // Whether the transmit-unit-size event was queued; the size also bounds a bundle.
    virtual bool requestHeaderBlockSizeSetup(uint32_t initial, uint32_t maximum);
    virtual bool requestHeaderBlockSizeUsing(uint32_t size);
    virtual void requestHeaderBlockSizeRetryOptimization() {}
    // False while the text-block queue is full; the text stays the caller's.
    virtual bool requestText(::_kiv::driver::pwd::KivdPrintWorkingDirectoryText* text);
    // While the text-block queue is full, waits that long (0: 16000 microseconds).
    virtual void waitForRequestText(uint32_t microseconds);
    virtual void flushTextBlockRequests();
    // Closes the open bundle; with wait, until the sender took every closed one or the
    // transport has gone.
    virtual void shutdownTextBlocks(bool wait);

    virtual void nextMessage(::_kiv::proto::msg::KivpTextBlockMessage** textBlock,
                             ::_kiv::proto::msg::KivpRequestMessage** request,
                             ::_kiv::proto::msg::KivpSignalMessage** signal);
    virtual void completeTextBlock(::_kiv::proto::msg::KivpTextBlockMessage* message);
    virtual void failTextBlock(::_kiv::proto::msg::KivpTextBlockMessage* message);
    virtual void notifyRequest(::_kiv::proto::msg::KivpRequestMessage* request);
    // The session's transmit-unit-size events change nothing here.
    void notifyEvent(::_kiv::proto::evt::KivpEvent*) override {}

    uint32_t getHeaderBlockSize() const { return headerBlockSize_; }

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
    template <class Report>
    void _eachEntry(::_kiv::proto::msg::KivpTextBlockMessage* message, Report report);

    std::atomic<uint32_t> headerBlockSize_ {0};
    mq::KivdPrintWorkingDirectoryTextBlockMessageQueue textBlocks_;
};

}  // namespace _kiv::driver::pwd::session
