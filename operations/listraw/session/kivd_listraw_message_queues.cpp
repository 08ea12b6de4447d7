/*
 * Builds and orders the messages of a raw listing on top of the shared text-block and request
 * queues. The text queue stamps each bundle entry with its sequence and line-break marks. The
 * request queue keeps one exit-code request apart from the base queue's requests and lets it leave
 * before them.
 */
#include "operations/listraw/session/kivd_listraw_message_queues.h"

#include "operations/listraw/kivd_listraw_initiator.h"
#include "operations/listraw/kivd_listraw_responder.h"
#include "operations/listraw/kivd_listraw_types.h"
#include "protocol/messages/kivp_request_message.h"

namespace _kiv::driver::listraw::session::mq {

namespace msg = ::_kiv::proto::msg;

// A text that does not end a line leaves flags and separator untouched; one that does gets both,
// because the receiving adapter accepts a line end only when both are present.
void KivdListRawTextBlockMessageQueue::_setEntry(msg::KivpMultipleTextBlockMessage& bundle,
                                                 const ::_kiv::driver::listraw::KivdListRawText& text) {
    bundle.setTextBlockSequence(text.getSequence());
    if (text.includeLineBreak()) {
        bundle.setTextBlockFlags(FLAGS_LINE_BREAK_);
        bundle.setTextBlockFooterSeparator(FOOTER_LINE_BREAK_);
    }
}

KivdListRawRequestMessageQueue::KivdListRawRequestMessageQueue() = default;

KivdListRawRequestMessageQueue::~KivdListRawRequestMessageQueue() = default;

void KivdListRawRequestMessageQueue::setListRawResponder(::_kiv::driver::listraw::KivdListRawResponder* responder) {
    setResponder(responder);
}

bool KivdListRawRequestMessageQueue::offerExitCode(uint16_t exitCode) {
    // A pending code is never overwritten; the caller has to offer again after poll has taken it.
    if (exitCode_ != nullptr) {
        return false;
    }
    // The exit code never waits behind a reset: it is not marked after-signal.
    std::unique_ptr<msg::KivpRequestMessage> request(msg::KivpRequestMessage::createInstance(false));
    request->setFinFlags(FIN_FLAGS_EXIT_CODE_);
    request->setFinExitCode(exitCode);
    exitCode_ = std::move(request);
    return true;
}

// The exit code lives outside the base queue, so the base abort alone would leave it to be sent.
void KivdListRawRequestMessageQueue::abort() {
    exitCode_.reset();
    KivdSourceRequestMessageQueue::abort();
}

msg::KivpMessage* KivdListRawRequestMessageQueue::poll() {
    if (exitCode_ != nullptr) {
        // release() passes ownership to the caller and empties the slot, so offerExitCode can
        // accept a code again.
        return exitCode_.release();
    }
    return KivdSourceRequestMessageQueue::poll();
}

void KivdListRawRequestMessageQueue::_addPath(msg::KivpRequestMessage& request, uint16_t length,
                                              const uint8_t* bytes) {
    request.addDestinationListPath(length, bytes);
}

void KivdListRawRequestMessageQueue::_markComplete(msg::KivpRequestMessage& request) {
    request.setDestinationListFlags(PATHS_COMPLETE_);
}

}  // namespace _kiv::driver::listraw::session::mq
