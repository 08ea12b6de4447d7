#include "operations/pwd/session/kivd_pwd_session_adapters.h"

#include <new>
#include <string>

#include "foundation/rt/exceptions.h"
#include "operations/pwd/kivd_pwd_initiator.h"
#include "operations/pwd/kivd_pwd_responder.h"
#include "operations/pwd/kivd_pwd_types.h"
#include "protocol/messages/kivp_text_block_messages.h"
#include "protocol/session/kivp_session_clock.h"
#include "protocol/session/kivp_string.h"

namespace _kiv::driver::pwd::session {

namespace lr = ::luzo::_rt;
namespace msg = ::_kiv::proto::msg;
using ::_kiv::driver::pwd::KivdPrintWorkingDirectoryText;

namespace {

template <class Adapter>
Adapter* create(bool loopback, bool noMoreMessagesSupported) {
    auto* adapter = new (std::nothrow) Adapter(loopback, noMoreMessagesSupported);
    if (adapter == nullptr) {
        throw lr::LuzoStdException(Adapter::CLAZZ, __LINE__, std::bad_alloc());
    }
    return adapter;
}

}  // namespace

// ---- the client

using Responder = KivdPrintWorkingDirectoryResponderSessionAdapter;

Responder* Responder::createInstance(bool loopback, bool noMoreMessagesSupported) {
    return create<Responder>(loopback, noMoreMessagesSupported);
}

Responder::KivdPrintWorkingDirectoryResponderSessionAdapter(bool loopback, bool noMoreMessagesSupported)
    : KivdSingleOperationSessionAdapter(loopback, noMoreMessagesSupported) {}

Responder::~KivdPrintWorkingDirectoryResponderSessionAdapter() = default;

void Responder::setApplicationHandler(::_kiv::driver::pwd::KivdPrintWorkingDirectoryResponder* responder) {
    _checkUnbound(__LINE__);
    _setResponder(responder);
    handler_.store(responder);
}

void Responder::nextMessage(msg::KivpRequestMessage** request, msg::KivpSignalMessage** signal) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (isSignalImmediately()) {
        bool found = false;
        if (signal != nullptr && _signalQueue().size() != 0) {
            _nextSignal(signal);
            found = true;
        }
        if (!requests_.isEmpty()) {
            delete requests_.poll();
            found = true;
        }
        if (found) {
            cond_.notify_all();
        }
        return;
    }
    bool handed = false;
    bool holdSignal = false;
    if (!requests_.isEmpty()) {
        if (request == nullptr) {
            throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
        }
        auto* taken = static_cast<msg::KivpRequestMessage*>(requests_.poll());
        *request = taken;
        handed = true;
        holdSignal = !taken->isAfterSignal();
    }
    // A signal never overtakes a request queued before it was asked for.
    if (!holdSignal && signal != nullptr && _signalQueue().size() != 0) {
        _nextSignal(signal);
        handed = true;
    }
    if (handed) {
        cond_.notify_all();
    }
}

void Responder::notifyRequest(msg::KivpRequestMessage* request) {
    if (request == nullptr) {
        return;
    }
    _notifyModuleControlAndRequest(*_awaitHandler(), *request);
}

void Responder::notifyTextBlock(msg::KivpTextBlockMessage* message) {
    if (message == nullptr) {
        return;
    }
    if (message->isSingleTextBlock()) {
        auto& single = *static_cast<msg::KivpSingleTextBlockMessage*>(message);
        ::_kiv::driver::pwd::KivdPrintWorkingDirectoryResponder* handler = _awaitHandler();
        std::unique_ptr<KivdPrintWorkingDirectoryText> text = _createText(
            single.getTextBlockSequence(), single.getTextBlockTextPtr(), single.getTextBlockTextLength());
        handler->notifyText(text.get());
        return;
    }
    if (!message->isMultipleTextBlock()) {
        return;
    }
    auto& multiple = *static_cast<msg::KivpMultipleTextBlockMessage*>(message);
    ::_kiv::driver::pwd::KivdPrintWorkingDirectoryResponder* handler = _awaitHandler();
    multiple.resetIterator();
    while (multiple.hasNext()) {
        multiple.next();
        std::unique_ptr<KivdPrintWorkingDirectoryText> text = _createText(
            multiple.getTextBlockSequence(), multiple.getTextBlockTextPtr(), multiple.getTextBlockTextLength());
        handler->notifyText(text.get());
    }
}

std::unique_ptr<KivdPrintWorkingDirectoryText> Responder::_createText(uint32_t sequence, const uint8_t* bytes,
                                                                       uint16_t length) {
    std::string text;
    if (length != 0) {
        if (bytes == nullptr) {
            throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "A text block has a length but no text.");
        }
        const ::_kiv::proto::KivpString converted(length, bytes);
        text = _checkHandler(__LINE__)->invert(converted);
    }
    return std::unique_ptr<KivdPrintWorkingDirectoryText>(
        KivdPrintWorkingDirectoryText::createInstance(static_cast<uint16_t>(sequence), text));
}

// ---- the serving side

using Initiator = KivdPrintWorkingDirectoryInitiatorSessionAdapter;

Initiator* Initiator::createInstance(bool loopback, bool noMoreMessagesSupported) {
    return create<Initiator>(loopback, noMoreMessagesSupported);
}

Initiator::KivdPrintWorkingDirectoryInitiatorSessionAdapter(bool loopback, bool noMoreMessagesSupported)
    : KivdSingleOperationSessionAdapter(loopback, noMoreMessagesSupported) {}

Initiator::~KivdPrintWorkingDirectoryInitiatorSessionAdapter() = default;

void Initiator::setApplicationHandler(::_kiv::driver::pwd::KivdPrintWorkingDirectoryInitiator* initiator) {
    _checkUnbound(__LINE__);
    _setInitiator(initiator);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        textBlocks_.setPrintWorkingDirectoryInitiator(initiator);
    }
    handler_.store(initiator);
}

bool Initiator::requestHeaderBlockSizeSetup(uint32_t initial, uint32_t maximum) {
    headerBlockSize_ = initial;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        textBlocks_.setMaximumSizeOfMessagesOnce(initial);
    }
    return _eventQueue().offerBlockSizeSetup(initial, maximum, TYPE_HEADER_);
}

bool Initiator::requestHeaderBlockSizeUsing(uint32_t size) {
    headerBlockSize_ = size;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        textBlocks_.setMaximumSizeOfMessagesOnce(size);
    }
    return _eventQueue().offerBlockSizeUsing(size, TYPE_HEADER_);
}

bool Initiator::requestText(KivdPrintWorkingDirectoryText* text) {
    return _offerLocked(__LINE__, [&] { return textBlocks_.offer(text); });
}

void Initiator::waitForRequestText(uint32_t microseconds) { _waitWhileFull(textBlocks_, microseconds); }

void Initiator::flushTextBlockRequests() { _flush(textBlocks_, __LINE__); }

void Initiator::shutdownTextBlocks(bool wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (_refused(__LINE__)) {
        return;
    }
    textBlocks_.noFurtherOffer();
    cond_.notify_all();
    while (wait && textBlocks_.size() != 0 && !isNoTransportWorkAnyMore()) {
        ::_kiv::proto::KivpSessionClock::waitFor(cond_, lock, SHUTDOWN_WAIT_MICROSECONDS_);
    }
}

void Initiator::nextMessage(msg::KivpTextBlockMessage** textBlock, msg::KivpRequestMessage** request,
                            msg::KivpSignalMessage** signal) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (isSignalImmediately()) {
        bool found = false;
        if (signal != nullptr && _signalQueue().size() != 0) {
            _nextSignal(signal);
            found = true;
        }
        if (!textBlocks_.isEmpty()) {
            delete textBlocks_.poll();
            found = true;
        }
        if (!requests_.isEmpty()) {
            delete requests_.poll();
            found = true;
        }
        if (found) {
            cond_.notify_all();
        }
        return;
    }
    bool handed = false;
    bool holdSignal = false;
    // Only closed bundles leave; the open one waits for its shutdown.
    if (!textBlocks_.isEmpty()) {
        if (textBlock == nullptr) {
            throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
        }
        auto* taken = static_cast<msg::KivpTextBlockMessage*>(textBlocks_.poll());
        *textBlock = taken;
        handed = true;
        holdSignal = !taken->isAfterSignal();
    }
    if (!requests_.isEmpty()) {
        if (request == nullptr) {
            throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
        }
        auto* taken = static_cast<msg::KivpRequestMessage*>(requests_.poll());
        *request = taken;
        handed = true;
        holdSignal = holdSignal || !taken->isAfterSignal();
    }
    if (!holdSignal && signal != nullptr && _signalQueue().size() != 0) {
        _nextSignal(signal);
        handed = true;
    }
    if (handed) {
        cond_.notify_all();
    }
}

template <class Report>
void Initiator::_eachEntry(msg::KivpTextBlockMessage* message, Report report) {
    if (message == nullptr) {
        return;
    }
    if (message->isSingleTextBlock()) {
        auto& single = *static_cast<msg::KivpSingleTextBlockMessage*>(message);
        report(single.getTextBlockSequence(), single.getTextBlockTextLength());
        return;
    }
    if (!message->isMultipleTextBlock()) {
        return;
    }
    auto& multiple = *static_cast<msg::KivpMultipleTextBlockMessage*>(message);
    multiple.resetIterator();
    while (multiple.hasNext()) {
        multiple.next();
        report(multiple.getTextBlockSequence(), multiple.getTextBlockTextLength());
    }
}

void Initiator::completeTextBlock(msg::KivpTextBlockMessage* message) {
    if (message == nullptr) {
        return;
    }
    ::_kiv::driver::pwd::KivdPrintWorkingDirectoryInitiator* handler = _checkHandler(__LINE__);
    _eachEntry(message, [handler](uint32_t sequence, uint16_t length) { handler->completeText(sequence, length); });
}

void Initiator::failTextBlock(msg::KivpTextBlockMessage* message) {
    if (message == nullptr) {
        return;
    }
    ::_kiv::driver::pwd::KivdPrintWorkingDirectoryInitiator* handler = _checkHandler(__LINE__);
    _eachEntry(message, [handler](uint32_t sequence, uint16_t length) { handler->failText(sequence, length); });
}

void Initiator::notifyRequest(msg::KivpRequestMessage* request) {
    if (request == nullptr) {
        return;
    }
    _notifyModuleControlAndRequest(*_awaitHandler(), *request);
}

}  // namespace _kiv::driver::pwd::session
