/*
 * Connects the raw listing's drivers to the transport in both directions, with one adapter for the
 * client and one for the serving side. Outgoing paths, texts and exit codes are put into queues
 * under the adapter mutex, and nextMessage hands them out and wakes those waiting for room.
 * Incoming requests and text blocks are taken apart entry by entry and passed to the bound handler
 * as converted strings, exit codes and finish notices. The handler can be bound once. The serving
 * side's exit code is accepted only when no text bundle is listed, so it cannot overtake the
 * texts.
 */
#include "operations/listraw/session/kivd_listraw_session_adapters.h"

#include <new>
#include <string>

#include "driver/_session/kivd_session_adapter_support.h"
#include "foundation/rt/exceptions.h"
#include "operations/listraw/kivd_listraw_initiator.h"
#include "operations/listraw/kivd_listraw_responder.h"
#include "operations/listraw/kivd_listraw_types.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_text_block_messages.h"
#include "protocol/session/kivp_session_clock.h"
#include "protocol/session/kivp_string.h"

namespace _kiv::driver::listraw::session {

namespace lr = ::luzo::_rt;
namespace msg = ::_kiv::proto::msg;
namespace support = ::_kiv::driver::_session::support;
using ::_kiv::proto::KivpException;

namespace {

constexpr uint8_t MODULE_FINISHED_ = 0x40;

const char* const ALREADY_BOUND = "Transaction handler for listing function with raw data is already set.";

// Allocates without throwing and turns a null result into the library's own exception, so callers
// get either an adapter or a LuzoStdException for lack of memory. The raw pointer passes to the
// caller, who owns the adapter.
template <class Adapter>
Adapter* create(bool loopback, bool noMoreMessagesSupported) {
    auto* adapter = new (std::nothrow) Adapter(loopback, noMoreMessagesSupported);
    if (adapter == nullptr) {
        throw lr::LuzoStdException(Adapter::CLAZZ, __LINE__, std::bad_alloc());
    }
    return adapter;
}

// A received entry ends a line only with both marks.
template <class Message>
bool lineBreakOf(const Message& message) {
    // Flag 0x40 with separator 0x80 ends the line; flag 0x40 with any other separator, or the
    // separator without the flag, does not.
    return message.hasTextBlockFlags(KivdListRawResponderSessionAdapter::FLAGS_LINE_BREAK_) &&
           message.getTextBlockFooterSeparator() == KivdListRawResponderSessionAdapter::FOOTER_LINE_BREAK_;
}

// Each text of a single or multiple text block message, in entry order; other kinds give none.
template <class Each>
void eachEntry(msg::KivpTextBlockMessage* message, Each each) {
    if (message->isSingleTextBlock()) {
        auto& single = *static_cast<msg::KivpSingleTextBlockMessage*>(message);
        each(single.getTextBlockSequence(), single.getTextBlockTextPtr(), single.getTextBlockTextLength(),
             lineBreakOf(single));
        return;
    }
    if (!message->isMultipleTextBlock()) {
        return;
    }
    auto& multiple = *static_cast<msg::KivpMultipleTextBlockMessage*>(message);
    // The getters read the entry the iterator stands on, so the walk starts from a reset and calls
    // next() before reading. Without the reset, a bundle that had been walked before would yield
    // no entries the second time.
    multiple.resetIterator();
    while (multiple.hasNext()) {
        multiple.next();
        each(multiple.getTextBlockSequence(), multiple.getTextBlockTextPtr(), multiple.getTextBlockTextLength(),
             lineBreakOf(multiple));
    }
}

// The module-control body of a received request: module 0 is a protocol error.
template <class Driver>
void notifyModuleControl(Driver& driver, msg::KivpRequestMessage& request, const char* clazz) {
    if (!request.hasOperationModuleControl()) {
        return;
    }
    const uint8_t module = request.getOperationModuleControlModuleNumber();
    // The check comes before the flag test, so module 0 is rejected even when the request does not
    // report a finished module. A valid module without the finished flag is ignored.
    if (module == 0) {
        throw KivpException(clazz, __LINE__, "A module-control request names no module.", 0);
    }
    if (request.hasOperationModuleControlFlags(MODULE_FINISHED_)) {
        driver.notifyRequestModuleFinished(module);
    }
}

}  // namespace

// ---- the client

KivdListRawResponderSessionAdapter* KivdListRawResponderSessionAdapter::createInstance(bool loopback,
                                                                                   bool noMoreMessagesSupported) {
    return create<KivdListRawResponderSessionAdapter>(loopback, noMoreMessagesSupported);
}

KivdListRawResponderSessionAdapter::KivdListRawResponderSessionAdapter(bool loopback, bool noMoreMessagesSupported)
    : KivdSingleOperationSessionAdapter(loopback, noMoreMessagesSupported) {}

KivdListRawResponderSessionAdapter::~KivdListRawResponderSessionAdapter() = default;

// Binds the responder once; a second call throws and leaves the first in place. The handler
// pointer is stored last, so code that finds it set also finds the request queue already
// connected.
void KivdListRawResponderSessionAdapter::setApplicationHandler(::_kiv::driver::listraw::KivdListRawResponder* responder) {
    if (handler_.load() != nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, ALREADY_BOUND);
    }
    _setResponder(responder);
    requests_.setListRawResponder(responder);
    handler_.store(responder);
}

// Tells the path supplier whether a path request is still waiting to leave. While it is, a path
// that did not fit would meet the same full request again.
bool KivdListRawResponderSessionAdapter::hasRequestMessage() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_.hasPathMessage();
}

// Returns false when the path was not taken, for instance because the pending request's
// destination list has no room. The caller keeps the path and offers it again later.
bool KivdListRawResponderSessionAdapter::requestPath(const std::string& path) {
    return _offerLocked(__LINE__, [&] { return requests_.offerPath(path); });
}

// Must follow the last accepted path, because the serving side takes the mark as the end of the
// list. If the adapter refuses further work, the mark is dropped without an error to the caller.
void KivdListRawResponderSessionAdapter::requestPathFinished() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (_refused(__LINE__)) {
        return;
    }
    requests_.offerPathFinished();
}

void KivdListRawResponderSessionAdapter::nextMessage(msg::KivpRequestMessage** request, msg::KivpSignalMessage** signal) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A null place is an error only when a request is waiting and no signal takes precedence. The
    // test runs before anything is polled, so the exception loses no message.
    if (!isSignalImmediately() && !requests_.isEmpty() && request == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    const bool handed = support::handOutMessages(
        isSignalImmediately(), signal, [this](msg::KivpSignalMessage** place) { _nextSignal(place); },
        support::slot(request, [this] { return requests_.poll(); }));
    // A message that has left makes room in the queue, so threads waiting on the condition check
    // again.
    if (handed) {
        cond_.notify_all();
    }
}

void KivdListRawResponderSessionAdapter::notifyRequest(msg::KivpRequestMessage* request) {
    if (request == nullptr) {
        return;
    }
    ::_kiv::driver::listraw::KivdListRawResponder* responder = _awaitHandler();
    // Module control is handled before the exit code and the FIN, so a module reported finished in
    // the final request is known before the responder learns that the requests have ended.
    notifyModuleControl(*responder, *request, CLAZZ);
    const bool fin = request->hasFlags(msg::KivpRequestMessage::FLAGS_FIN_);
    // The exit code and the FIN have to come in separate requests. For exit code 2 the responder
    // sees notifyRequest(false, 2) and later notifyRequest(true, 0); the 0 there is a filler, not
    // a second exit code. A request with neither mark ends after its module control.
    if (request->hasFinFlags(FIN_FLAGS_EXIT_CODE_)) {
        if (fin) {
            throw KivpException(CLAZZ, __LINE__, "An exit code came with the final request.", 0);
        }
        responder->notifyRequest(false, request->getFinExitCode());
    } else if (fin) {
        responder->notifyRequest(true, 0);
    }
}

void KivdListRawResponderSessionAdapter::notifyTextBlock(msg::KivpTextBlockMessage* message) {
    if (message == nullptr) {
        return;
    }
    ::_kiv::driver::listraw::KivdListRawResponder* responder = _awaitHandler();
    eachEntry(message, [&](uint32_t sequence, const uint8_t* bytes, uint16_t length, bool lineBreak) {
        // The text object lives only for this pass of the loop. The responder gets a borrowed
        // pointer and must copy whatever it keeps, as the command receiver does when it pushes the
        // text into its queue.
        std::unique_ptr<::_kiv::driver::listraw::KivdListRawText> text = _createText(sequence, bytes, length, lineBreak);
        responder->notifyText(text.get());
    });
}

std::unique_ptr<::_kiv::driver::listraw::KivdListRawText> KivdListRawResponderSessionAdapter::_createText(
    uint32_t sequence, const uint8_t* bytes, uint16_t length, bool lineBreak) {
    std::string text;
    // An empty entry is valid and yields an empty text without conversion, so a blank line keeps
    // its sequence and line break. A length without bytes is rejected before KivpString could read
    // from null.
    if (length != 0) {
        if (bytes == nullptr) {
            throw lr::LuzoIllegalArgumentException(CLAZZ, __LINE__, "A text block has a length but no text.");
        }
        const ::_kiv::proto::KivpString received(length, bytes);
        text = _checkHandler(__LINE__)->invert(received);
    }
    // The sequence is narrowed to 16 bits, so 65537 would become 1. Ownership of the new object
    // goes straight into the unique_ptr.
    return std::unique_ptr<::_kiv::driver::listraw::KivdListRawText>(
        ::_kiv::driver::listraw::KivdListRawText::createInstance(static_cast<uint16_t>(sequence), text, lineBreak));
}

// ---- the serving side

KivdListRawInitiatorSessionAdapter* KivdListRawInitiatorSessionAdapter::createInstance(bool loopback,
                                                                                   bool noMoreMessagesSupported) {
    return create<KivdListRawInitiatorSessionAdapter>(loopback, noMoreMessagesSupported);
}

KivdListRawInitiatorSessionAdapter::KivdListRawInitiatorSessionAdapter(bool loopback, bool noMoreMessagesSupported)
    : KivdSingleOperationSessionAdapter(loopback, noMoreMessagesSupported) {}

KivdListRawInitiatorSessionAdapter::~KivdListRawInitiatorSessionAdapter() = default;

// Works like the client's binding, except that the text queue is connected under the adapter
// mutex, which also guards its offers. The handler pointer is again stored last, after the queue
// can use the initiator.
void KivdListRawInitiatorSessionAdapter::setApplicationHandler(::_kiv::driver::listraw::KivdListRawInitiator* initiator) {
    if (handler_.load() != nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, ALREADY_BOUND);
    }
    _setInitiator(initiator);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        textBlocks_.setListRawInitiator(initiator);
    }
    handler_.store(initiator);
}

void KivdListRawInitiatorSessionAdapter::setMaximumNumberOfTextBlocks(uint32_t maximum) {
    std::lock_guard<std::mutex> lock(mutex_);
    maximumTextBlocks_ = maximum;
    textBlocks_.setMaximumNumberOfMessagesOnce(maximum);
}

// The bundle limit is read by every offer under the adapter lock, so it changes under it too; the
// event queue locks itself.
bool KivdListRawInitiatorSessionAdapter::requestContentBlockSizeSetup(uint32_t initial, uint32_t maximum) {
    // Only the initial size limits the bundles for now; the maximum just travels in the event. The
    // inner block releases the adapter mutex before the event queue takes its own lock, so the two
    // are not nested here.
    contentBlockSize_.store(initial);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        textBlocks_.setMaximumSizeOfMessagesOnce(initial);
    }
    return _eventQueue().offerBlockSizeSetup(initial, maximum, TYPE_CONTENT_);
}

// Applies one agreed size to later bundles and then announces it, in the same lock order as the
// setup.
bool KivdListRawInitiatorSessionAdapter::requestContentBlockSizeUsing(uint32_t size) {
    contentBlockSize_.store(size);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        textBlocks_.setMaximumSizeOfMessagesOnce(size);
    }
    return _eventQueue().offerBlockSizeUsing(size, TYPE_CONTENT_);
}

// A false result means the text was not queued. The caller can pause in waitForRequestText and
// then offer the same text again.
bool KivdListRawInitiatorSessionAdapter::requestText(::_kiv::driver::listraw::KivdListRawText* text) {
    return _offerLocked(__LINE__, [&] { return textBlocks_.offer(text); });
}

void KivdListRawInitiatorSessionAdapter::waitForRequestText(uint32_t microseconds) {
    _waitWhileFull(textBlocks_, microseconds);
}

bool KivdListRawInitiatorSessionAdapter::requestExitCode(uint16_t exitCode) {
    // The exit code follows every bundle closed before it.
    return _offerLocked(__LINE__, [&] {
        // All three conditions are tested under one lock, so no bundle can be listed between the
        // check and the offer. With two bundles listed the call returns false until nextMessage
        // has taken both. A bundle still open is not in that list, so the texts have to be flushed
        // or shut down before the exit code is requested.
        return !requests_.hasExitCodeMessage() && textBlocks_.size() == 0 && requests_.offerExitCode(exitCode);
    });
}

void KivdListRawInitiatorSessionAdapter::waitForRequestExitCode(uint32_t microseconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    // These are the same two conditions that make requestExitCode refuse. The wait happens at most
    // once and may end early or by timeout, so returning does not promise that the exit code will
    // fit; the caller has to try again.
    if (requests_.hasExitCodeMessage() || textBlocks_.size() != 0) {
        // Zero and values above 2147483647, which turn negative as signed numbers, select the
        // default wait. For example, 4294967295 becomes -1 and does not wait for over an hour.
        const auto asSigned = static_cast<int32_t>(microseconds);
        ::_kiv::proto::KivpSessionClock::waitFor(cond_, lock, asSigned <= 0 ? DEFAULT_WAIT_MICROSECONDS_ : asSigned);
    }
}

void KivdListRawInitiatorSessionAdapter::flushTextBlockRequests() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (_refused(__LINE__)) {
        return;
    }
    // Puts texts still held in the open bundle in line for sending, since nextMessage hands out
    // closed bundles only. Without it, the last few texts could stay behind when no further text
    // fills the bundle.
    textBlocks_.flushBuffered();
    cond_.notify_all();
}

void KivdListRawInitiatorSessionAdapter::shutdownTextBlocks(bool wait) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (_refused(__LINE__)) {
        return;
    }
    // Offers end before the wait begins; otherwise new texts could keep the list from ever
    // becoming empty.
    textBlocks_.noFurtherOffer();
    cond_.notify_all();
    if (!wait) {
        return;
    }
    // Waits until nextMessage has taken the last bundle or the transport has stopped. Each wait
    // releases the mutex, without which nextMessage could not empty the list, and is limited in
    // time so that a stopped transport is noticed even if nobody signals the condition.
    while (!isNoTransportWorkAnyMore() && textBlocks_.size() != 0) {
        ::_kiv::proto::KivpSessionClock::waitFor(cond_, lock, SHUTDOWN_WAIT_MICROSECONDS_);
    }
}

void KivdListRawInitiatorSessionAdapter::nextMessage(msg::KivpTextBlockMessage** textBlock,
                                                     msg::KivpRequestMessage** request,
                                                     msg::KivpSignalMessage** signal) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Each kind of message that is waiting needs a place to go, unless a signal takes precedence.
    // Checking both before polling either means the exception leaves the queues as they were.
    if (!isSignalImmediately() && ((!textBlocks_.isEmpty() && textBlock == nullptr) ||
                                   (!requests_.isEmpty() && request == nullptr))) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // Only closed bundles leave: the open one is not in the list.
    const bool handed = support::handOutMessages(
        isSignalImmediately(), signal, [this](msg::KivpSignalMessage** place) { _nextSignal(place); },
        support::slot(textBlock, [this] { return textBlocks_.poll(); }),
        support::slot(request, [this] { return requests_.poll(); }));
    if (handed) {
        cond_.notify_all();
    }
}

// Drops the bytes, because completion and failure are reported by sequence, length and line break
// alone.
template <class Each>
void KivdListRawInitiatorSessionAdapter::_eachText(msg::KivpTextBlockMessage* message, Each each) {
    eachEntry(message, [&](uint32_t sequence, const uint8_t*, uint16_t length, bool lineBreak) {
        each(sequence, length, lineBreak);
    });
}

void KivdListRawInitiatorSessionAdapter::completeTextBlock(msg::KivpTextBlockMessage* message) {
    if (message == nullptr) {
        return;
    }
    ::_kiv::driver::listraw::KivdListRawInitiator* initiator = _checkHandler(__LINE__);
    // Reports are made per text, not per bundle: a bundle of three texts gives three completeText
    // calls in entry order.
    _eachText(message, [initiator](uint32_t sequence, uint16_t length, bool lineBreak) {
        initiator->completeText(sequence, length, lineBreak);
    });
}

void KivdListRawInitiatorSessionAdapter::failTextBlock(msg::KivpTextBlockMessage* message) {
    if (message == nullptr) {
        return;
    }
    ::_kiv::driver::listraw::KivdListRawInitiator* initiator = _checkHandler(__LINE__);
    // Uses the same walk and values as a completion, so the initiator can match each failed text
    // to the one it requested.
    _eachText(message, [initiator](uint32_t sequence, uint16_t length, bool lineBreak) {
        initiator->failText(sequence, length, lineBreak);
    });
}

void KivdListRawInitiatorSessionAdapter::notifyRequest(msg::KivpRequestMessage* request) {
    if (request == nullptr) {
        return;
    }
    ::_kiv::driver::listraw::KivdListRawInitiator* initiator = _awaitHandler();
    const uint16_t count = request->getNumberOfDestinationListPaths();
    for (uint16_t i = 0; i < count; ++i) {
        const uint16_t length = request->getDestinationListPathLength(i);
        const uint8_t* bytes = request->getDestinationListPathPtr(i);
        std::string path;
        // An entry without length or bytes is still passed on, as an empty path, so the initiator
        // gets one call for each listed path.
        if (length != 0 && bytes != nullptr) {
            const ::_kiv::proto::KivpString received(length, bytes);
            path = initiator->invert(received);
        }
        initiator->notifyRequestPath(path);
    }
    // The completion mark can share a request with the last paths, so it is read after the loop.
    // Two paths with flag 0x80 give two notifyRequestPath calls and then
    // notifyRequestPathFinished.
    if (request->hasDestinationListFlags(PATHS_COMPLETE_)) {
        initiator->notifyRequestPathFinished();
    }
    notifyModuleControl(*initiator, *request, CLAZZ);
    // Called for each request, final or not, unlike on the client side. It comes last, so the
    // initiator has the paths and module notices of the final request before it hears of the FIN.
    initiator->notifyRequest(request->hasFlags(msg::KivpRequestMessage::FLAGS_FIN_));
}

}  // namespace _kiv::driver::listraw::session
