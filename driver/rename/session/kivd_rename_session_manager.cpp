/*
 * Connects the rename operation to the session layer through a table of C functions. The SI set
 * serves the serving side and the SR set the client; createDriverHandle stores the adapter in a
 * new table and fills its slots from the matching set. The session calls a slot with the adapter
 * as a void pointer, and the function passes the call to the adapter or, for message kinds that
 * side does not handle, to a helper that names no adapter method. The session manager starts this
 * wiring in its constructor and later binds an initiator or responder to its adapter.
 */
#include "driver/rename/session/kivd_rename_session_manager.h"

#include <cstdlib>
#include <new>

#include "driver/_session/kivd_single_operation_driver_table.h"
#include "driver/rename/kivd_rename_initiator.h"
#include "driver/rename/kivd_rename_responder.h"
#include "driver/rename/session/kivd_rename_session_adapters.h"
#include "driver/rename/session/kivd_rename_session_operation_handler.h"
#include "foundation/rt/exceptions.h"

namespace msg = ::_kiv::proto::msg;
namespace evt = ::_kiv::proto::evt;
namespace t = ::_kiv::driver::_session::table;
using ::luzo::_rt::LuzoException;
using ::_kiv::driver::rename::session::KivdRenameInitiatorSessionAdapter;
using ::_kiv::driver::rename::session::KivdRenameResponderSessionAdapter;

// The entries of each side, in table order; the one list both names and fills them.
#define KFMP_RENAME_SI_ENTRIES_(X) X(isNotAnyMoreRequestesPerformed) X(isNotAnyMoreRequestesArizes) X(noTransportWorkAnyMore) X(noFurtherNotification) X(nextMessage) X(waitForNextMessage) X(nextEvent) X(completeWelcome) X(completeHello) X(completeRequest) X(completeResponse) X(completeFileRequest) X(completeDataChunk) X(completeFileResponse) X(completeFileSyncRequest) X(completeFileSyncResponse) X(completeTextBlock) X(completeSignal) X(completeEvent) X(failWelcome) X(failHello) X(failRequest) X(failResponse) X(failFileRequest) X(failDataChunk) X(failFileResponse) X(failFileSyncRequest) X(failFileSyncResponse) X(failTextBlock) X(failSignal) X(failEvent) X(notifyWelcome) X(notifyHello) X(notifyRequest) X(notifyResponse) X(notifyFileRequest) X(notifyDataChunk) X(notifyFileResponse) X(notifyFileSyncRequest) X(notifyFileSyncResponse) X(notifyTextBlock) X(notifySignal) X(notifyEvent)
// Holds the same 43 names in the same order as the serving side's list. Each name is pasted both
// into the table's field and onto the function prefix, so X(nextEvent) becomes table->nextEvent =
// &KFMP_RENAME_SR_nextEvent. Spellings such as Requestes and Arizes therefore have to agree in the
// field, the function and this list. A name without a function does not compile, but a function
// left off the list is just not assigned, and the compiler does not complain.
#define KFMP_RENAME_SR_ENTRIES_(X) X(isNotAnyMoreRequestesPerformed) X(isNotAnyMoreRequestesArizes) X(noTransportWorkAnyMore) X(noFurtherNotification) X(nextMessage) X(waitForNextMessage) X(nextEvent) X(completeWelcome) X(completeHello) X(completeRequest) X(completeResponse) X(completeFileRequest) X(completeDataChunk) X(completeFileResponse) X(completeFileSyncRequest) X(completeFileSyncResponse) X(completeTextBlock) X(completeSignal) X(completeEvent) X(failWelcome) X(failHello) X(failRequest) X(failResponse) X(failFileRequest) X(failDataChunk) X(failFileResponse) X(failFileSyncRequest) X(failFileSyncResponse) X(failTextBlock) X(failSignal) X(failEvent) X(notifyWelcome) X(notifyHello) X(notifyRequest) X(notifyResponse) X(notifyFileRequest) X(notifyDataChunk) X(notifyFileResponse) X(notifyFileSyncRequest) X(notifyFileSyncResponse) X(notifyTextBlock) X(notifySignal) X(notifyEvent)

// The entries the session calls; each is one null check and one call into the adapter.
extern "C" {

// ---- the serving side
int KFMP_RENAME_SI_isNotAnyMoreRequestesPerformed(void* a, bool* answer, LuzoException** e) {
    // The template argument decides which type the void pointer is treated as, so every SI
    // function has to name the initiator's adapter, the type its createDriverHandle stores. Naming
    // the responder's adapter here would still compile and then call through the wrong type.
    return t::isNotAnyMoreRequestesPerformed<KivdRenameInitiatorSessionAdapter>(a, answer, e);
}
int KFMP_RENAME_SI_isNotAnyMoreRequestesArizes(void* a, bool* answer, LuzoException** e) {
    return t::isNotAnyMoreRequestesArizes<KivdRenameInitiatorSessionAdapter>(a, answer, e);
}
int KFMP_RENAME_SI_noTransportWorkAnyMore(void* a, LuzoException** e) { return t::noTransportWorkAnyMore<KivdRenameInitiatorSessionAdapter>(a, e); }
int KFMP_RENAME_SI_noFurtherNotification(void* a, LuzoException** e) { return t::noFurtherNotification<KivdRenameInitiatorSessionAdapter>(a, e); }
// Asks the adapter for the next message to send. Of the nine message slots, the serving side can
// fill just three: request, file request and signal. The other six are not written here, so they
// keep whatever the caller put in them.
int KFMP_RENAME_SI_nextMessage(void* a, msg::KivpRequestMessage** request, msg::KivpResponseMessage**,
                           msg::KivpFileRequestMessage** fileRequest, msg::KivpFileResponseMessage** fileResponse,
                           msg::KivpFileSyncRequestMessage**, msg::KivpFileSyncResponseMessage**,
                           msg::KivpDataChunkMessage**, msg::KivpTextBlockMessage**, msg::KivpSignalMessage** signal,
                           LuzoException** e) {
    // Both pointers are needed before anything else happens: the adapter to make the call, and the
    // exception slot because a failure could not be reported without it. The result code is then
    // the only sign of the mistake.
    if (a == nullptr || e == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    (void)fileResponse;
    // The adapter takes the file request first, then the request and the signal, which is not the
    // order of the session's parameters. The lambda captures by reference, so it must run before
    // this function returns.
    return t::guarded(e, [&] { static_cast<KivdRenameInitiatorSessionAdapter*>(a)->nextMessage(fileRequest, request, signal); });
}
int KFMP_RENAME_SI_waitForNextMessage(void* a, int microseconds, LuzoException** e) {
    return t::waitForNextMessage<KivdRenameInitiatorSessionAdapter>(a, microseconds, e);
}
int KFMP_RENAME_SI_nextEvent(void* a, evt::KivpEvent** event, LuzoException** e) { return t::nextEvent<KivdRenameInitiatorSessionAdapter>(a, event, e); }
// Differs from the other handshake entries, which use notTaken: for the serving side, a completed
// welcome goes through alwaysEmpty instead. Neither helper is given the adapter type.
int KFMP_RENAME_SI_completeWelcome(void* a, msg::KivpWelcomeMessage* m, LuzoException** e) { return t::alwaysEmpty<msg::KivpWelcomeMessage>(a, m, e); }
// The notTaken helper receives the message type but no adapter type or method, so this kind of
// message has no route to the initiator's adapter. To support such a kind, switch its entry to
// forward and name the adapter method.
int KFMP_RENAME_SI_completeHello(void* a, msg::KivpHelloMessage* m, LuzoException** e) { return t::notTaken<msg::KivpHelloMessage>(a, m, e); }
// The adapter method is a template argument, so it is fixed at compile time and its signature has
// to fit the message type. Copying such a line means changing the message type and the method
// together, as well as the function name.
int KFMP_RENAME_SI_completeRequest(void* a, msg::KivpRequestMessage* m, LuzoException** e) { return t::forward<KivdRenameInitiatorSessionAdapter, msg::KivpRequestMessage, &KivdRenameInitiatorSessionAdapter::completeRequest>(a, m, e); }
int KFMP_RENAME_SI_completeResponse(void* a, msg::KivpResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpResponseMessage>(a, m, e); }
// The serving side sends file requests, so it hears whether they were completed or failed. A
// confirm question, for example, leaves through nextMessage, is reported back here or in
// failFileRequest, and is answered by the client through notifyFileResponse.
int KFMP_RENAME_SI_completeFileRequest(void* a, msg::KivpFileRequestMessage* m, LuzoException** e) { return t::forward<KivdRenameInitiatorSessionAdapter, msg::KivpFileRequestMessage, &KivdRenameInitiatorSessionAdapter::completeFileRequest>(a, m, e); }
int KFMP_RENAME_SI_completeDataChunk(void* a, msg::KivpDataChunkMessage* m, LuzoException** e) { return t::notTaken<msg::KivpDataChunkMessage>(a, m, e); }
int KFMP_RENAME_SI_completeFileResponse(void* a, msg::KivpFileResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileResponseMessage>(a, m, e); }
int KFMP_RENAME_SI_completeFileSyncRequest(void* a, msg::KivpFileSyncRequestMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncRequestMessage>(a, m, e); }
int KFMP_RENAME_SI_completeFileSyncResponse(void* a, msg::KivpFileSyncResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncResponseMessage>(a, m, e); }
// Text blocks have a helper of their own, used by the complete, fail and notify entries on both
// sides; like notTaken, it is given no adapter method.
int KFMP_RENAME_SI_completeTextBlock(void* a, msg::KivpTextBlockMessage* m, LuzoException** e) { return t::noTextBlocks<msg::KivpTextBlockMessage>(a, m, e); }
int KFMP_RENAME_SI_completeSignal(void* a, msg::KivpSignalMessage* m, LuzoException** e) { return t::forward<KivdRenameInitiatorSessionAdapter, msg::KivpSignalMessage, &KivdRenameInitiatorSessionAdapter::completeSignal>(a, m, e); }
// Events are handed to the adapter through forwardNoCatch, not forward, for both completion and
// failure. They also leave by their own entry, nextEvent, and not through nextMessage.
int KFMP_RENAME_SI_completeEvent(void* a, evt::KivpEvent* m, LuzoException** e) { return t::forwardNoCatch<KivdRenameInitiatorSessionAdapter, evt::KivpEvent, &KivdRenameInitiatorSessionAdapter::completeEvent>(a, m, e); }
int KFMP_RENAME_SI_failWelcome(void* a, msg::KivpWelcomeMessage* m, LuzoException** e) { return t::notTaken<msg::KivpWelcomeMessage>(a, m, e); }
int KFMP_RENAME_SI_failHello(void* a, msg::KivpHelloMessage* m, LuzoException** e) { return t::notTaken<msg::KivpHelloMessage>(a, m, e); }
// The complete and fail entries have to cover the same kinds that nextMessage and nextEvent give
// out: request, file request, signal and event. A kind that is sent but not forwarded here would
// leave the adapter without word of its outcome.
int KFMP_RENAME_SI_failRequest(void* a, msg::KivpRequestMessage* m, LuzoException** e) { return t::forward<KivdRenameInitiatorSessionAdapter, msg::KivpRequestMessage, &KivdRenameInitiatorSessionAdapter::failRequest>(a, m, e); }
int KFMP_RENAME_SI_failResponse(void* a, msg::KivpResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpResponseMessage>(a, m, e); }
int KFMP_RENAME_SI_failFileRequest(void* a, msg::KivpFileRequestMessage* m, LuzoException** e) { return t::forward<KivdRenameInitiatorSessionAdapter, msg::KivpFileRequestMessage, &KivdRenameInitiatorSessionAdapter::failFileRequest>(a, m, e); }
int KFMP_RENAME_SI_failDataChunk(void* a, msg::KivpDataChunkMessage* m, LuzoException** e) { return t::notTaken<msg::KivpDataChunkMessage>(a, m, e); }
int KFMP_RENAME_SI_failFileResponse(void* a, msg::KivpFileResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileResponseMessage>(a, m, e); }
int KFMP_RENAME_SI_failFileSyncRequest(void* a, msg::KivpFileSyncRequestMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncRequestMessage>(a, m, e); }
int KFMP_RENAME_SI_failFileSyncResponse(void* a, msg::KivpFileSyncResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncResponseMessage>(a, m, e); }
int KFMP_RENAME_SI_failTextBlock(void* a, msg::KivpTextBlockMessage* m, LuzoException** e) { return t::noTextBlocks<msg::KivpTextBlockMessage>(a, m, e); }
int KFMP_RENAME_SI_failSignal(void* a, msg::KivpSignalMessage* m, LuzoException** e) { return t::forward<KivdRenameInitiatorSessionAdapter, msg::KivpSignalMessage, &KivdRenameInitiatorSessionAdapter::failSignal>(a, m, e); }
int KFMP_RENAME_SI_failEvent(void* a, evt::KivpEvent* m, LuzoException** e) { return t::forwardNoCatch<KivdRenameInitiatorSessionAdapter, evt::KivpEvent, &KivdRenameInitiatorSessionAdapter::failEvent>(a, m, e); }
int KFMP_RENAME_SI_notifyWelcome(void* a, msg::KivpWelcomeMessage* m, LuzoException** e) { return t::notTaken<msg::KivpWelcomeMessage>(a, m, e); }
int KFMP_RENAME_SI_notifyHello(void* a, msg::KivpHelloMessage* m, LuzoException** e) { return t::notTaken<msg::KivpHelloMessage>(a, m, e); }
int KFMP_RENAME_SI_notifyRequest(void* a, msg::KivpRequestMessage* m, LuzoException** e) { return t::forward<KivdRenameInitiatorSessionAdapter, msg::KivpRequestMessage, &KivdRenameInitiatorSessionAdapter::notifyRequest>(a, m, e); }
int KFMP_RENAME_SI_notifyResponse(void* a, msg::KivpResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpResponseMessage>(a, m, e); }
// The serving side originates file requests and does not receive them, so an incoming one is not
// passed to the adapter. The client's table does the opposite.
int KFMP_RENAME_SI_notifyFileRequest(void* a, msg::KivpFileRequestMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileRequestMessage>(a, m, e); }
int KFMP_RENAME_SI_notifyDataChunk(void* a, msg::KivpDataChunkMessage* m, LuzoException** e) { return t::notTaken<msg::KivpDataChunkMessage>(a, m, e); }
// Brings in the client's answer to an earlier confirm or notify request. This is the incoming
// counterpart of the client's nextMessage, which gives out file responses.
int KFMP_RENAME_SI_notifyFileResponse(void* a, msg::KivpFileResponseMessage* m, LuzoException** e) { return t::forward<KivdRenameInitiatorSessionAdapter, msg::KivpFileResponseMessage, &KivdRenameInitiatorSessionAdapter::notifyFileResponse>(a, m, e); }
int KFMP_RENAME_SI_notifyFileSyncRequest(void* a, msg::KivpFileSyncRequestMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncRequestMessage>(a, m, e); }
int KFMP_RENAME_SI_notifyFileSyncResponse(void* a, msg::KivpFileSyncResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncResponseMessage>(a, m, e); }
int KFMP_RENAME_SI_notifyTextBlock(void* a, msg::KivpTextBlockMessage* m, LuzoException** e) { return t::noTextBlocks<msg::KivpTextBlockMessage>(a, m, e); }
int KFMP_RENAME_SI_notifySignal(void* a, msg::KivpSignalMessage* m, LuzoException** e) { return t::forward<KivdRenameInitiatorSessionAdapter, msg::KivpSignalMessage, &KivdRenameInitiatorSessionAdapter::notifySignal>(a, m, e); }
// Uses forward, while the client's notifyEvent and both sides' other event entries use
// forwardNoCatch. Keep that difference in mind when changing either helper.
int KFMP_RENAME_SI_notifyEvent(void* a, evt::KivpEvent* m, LuzoException** e) { return t::forward<KivdRenameInitiatorSessionAdapter, evt::KivpEvent, &KivdRenameInitiatorSessionAdapter::notifyEvent>(a, m, e); }
// ---- the client side
int KFMP_RENAME_SR_isNotAnyMoreRequestesPerformed(void* a, bool* answer, LuzoException** e) {
    // From here on every adapter type is the responder's, matching the pointer stored by the
    // responder's createDriverHandle. The functions have C linkage and cannot be overloaded, so
    // the SR prefix is what keeps them apart from the SI set.
    return t::isNotAnyMoreRequestesPerformed<KivdRenameResponderSessionAdapter>(a, answer, e);
}
int KFMP_RENAME_SR_isNotAnyMoreRequestesArizes(void* a, bool* answer, LuzoException** e) {
    return t::isNotAnyMoreRequestesArizes<KivdRenameResponderSessionAdapter>(a, answer, e);
}
int KFMP_RENAME_SR_noTransportWorkAnyMore(void* a, LuzoException** e) { return t::noTransportWorkAnyMore<KivdRenameResponderSessionAdapter>(a, e); }
int KFMP_RENAME_SR_noFurtherNotification(void* a, LuzoException** e) { return t::noFurtherNotification<KivdRenameResponderSessionAdapter>(a, e); }
// The client's counterpart gives out file responses where the serving side gives out file
// requests; requests and signals can come from either. The remaining six slots are left as the
// caller set them.
int KFMP_RENAME_SR_nextMessage(void* a, msg::KivpRequestMessage** request, msg::KivpResponseMessage**,
                           msg::KivpFileRequestMessage** fileRequest, msg::KivpFileResponseMessage** fileResponse,
                           msg::KivpFileSyncRequestMessage**, msg::KivpFileSyncResponseMessage**,
                           msg::KivpDataChunkMessage**, msg::KivpTextBlockMessage**, msg::KivpSignalMessage** signal,
                           LuzoException** e) {
    if (a == nullptr || e == nullptr) {
        return KFMP_SESS_DRIVER_NO_ARGUMENT_;
    }
    (void)fileRequest;
    // The file response goes first, then the request and the signal. The three pointers have
    // different types, so a wrong order here fails to compile.
    return t::guarded(e, [&] { static_cast<KivdRenameResponderSessionAdapter*>(a)->nextMessage(fileResponse, request, signal); });
}
int KFMP_RENAME_SR_waitForNextMessage(void* a, int microseconds, LuzoException** e) {
    return t::waitForNextMessage<KivdRenameResponderSessionAdapter>(a, microseconds, e);
}
int KFMP_RENAME_SR_nextEvent(void* a, evt::KivpEvent** event, LuzoException** e) { return t::nextEvent<KivdRenameResponderSessionAdapter>(a, event, e); }
// Here the welcome is not taken at all, whereas the serving side's table gives its completion a
// helper of its own.
int KFMP_RENAME_SR_completeWelcome(void* a, msg::KivpWelcomeMessage* m, LuzoException** e) { return t::notTaken<msg::KivpWelcomeMessage>(a, m, e); }
int KFMP_RENAME_SR_completeHello(void* a, msg::KivpHelloMessage* m, LuzoException** e) { return t::notTaken<msg::KivpHelloMessage>(a, m, e); }
int KFMP_RENAME_SR_completeRequest(void* a, msg::KivpRequestMessage* m, LuzoException** e) { return t::forward<KivdRenameResponderSessionAdapter, msg::KivpRequestMessage, &KivdRenameResponderSessionAdapter::completeRequest>(a, m, e); }
int KFMP_RENAME_SR_completeResponse(void* a, msg::KivpResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpResponseMessage>(a, m, e); }
// The client sends no file requests, so there is no outcome to report. The ones it receives arrive
// through notifyFileRequest.
int KFMP_RENAME_SR_completeFileRequest(void* a, msg::KivpFileRequestMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileRequestMessage>(a, m, e); }
int KFMP_RENAME_SR_completeDataChunk(void* a, msg::KivpDataChunkMessage* m, LuzoException** e) { return t::notTaken<msg::KivpDataChunkMessage>(a, m, e); }
// Reports the outcome of a file response that nextMessage gave out earlier; failFileResponse is
// the other possible outcome.
int KFMP_RENAME_SR_completeFileResponse(void* a, msg::KivpFileResponseMessage* m, LuzoException** e) { return t::forward<KivdRenameResponderSessionAdapter, msg::KivpFileResponseMessage, &KivdRenameResponderSessionAdapter::completeFileResponse>(a, m, e); }
int KFMP_RENAME_SR_completeFileSyncRequest(void* a, msg::KivpFileSyncRequestMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncRequestMessage>(a, m, e); }
int KFMP_RENAME_SR_completeFileSyncResponse(void* a, msg::KivpFileSyncResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncResponseMessage>(a, m, e); }
int KFMP_RENAME_SR_completeTextBlock(void* a, msg::KivpTextBlockMessage* m, LuzoException** e) { return t::noTextBlocks<msg::KivpTextBlockMessage>(a, m, e); }
int KFMP_RENAME_SR_completeSignal(void* a, msg::KivpSignalMessage* m, LuzoException** e) { return t::forward<KivdRenameResponderSessionAdapter, msg::KivpSignalMessage, &KivdRenameResponderSessionAdapter::completeSignal>(a, m, e); }
int KFMP_RENAME_SR_completeEvent(void* a, evt::KivpEvent* m, LuzoException** e) { return t::forwardNoCatch<KivdRenameResponderSessionAdapter, evt::KivpEvent, &KivdRenameResponderSessionAdapter::completeEvent>(a, m, e); }
int KFMP_RENAME_SR_failWelcome(void* a, msg::KivpWelcomeMessage* m, LuzoException** e) { return t::notTaken<msg::KivpWelcomeMessage>(a, m, e); }
int KFMP_RENAME_SR_failHello(void* a, msg::KivpHelloMessage* m, LuzoException** e) { return t::notTaken<msg::KivpHelloMessage>(a, m, e); }
int KFMP_RENAME_SR_failRequest(void* a, msg::KivpRequestMessage* m, LuzoException** e) { return t::forward<KivdRenameResponderSessionAdapter, msg::KivpRequestMessage, &KivdRenameResponderSessionAdapter::failRequest>(a, m, e); }
int KFMP_RENAME_SR_failResponse(void* a, msg::KivpResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpResponseMessage>(a, m, e); }
int KFMP_RENAME_SR_failFileRequest(void* a, msg::KivpFileRequestMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileRequestMessage>(a, m, e); }
int KFMP_RENAME_SR_failDataChunk(void* a, msg::KivpDataChunkMessage* m, LuzoException** e) { return t::notTaken<msg::KivpDataChunkMessage>(a, m, e); }
int KFMP_RENAME_SR_failFileResponse(void* a, msg::KivpFileResponseMessage* m, LuzoException** e) { return t::forward<KivdRenameResponderSessionAdapter, msg::KivpFileResponseMessage, &KivdRenameResponderSessionAdapter::failFileResponse>(a, m, e); }
int KFMP_RENAME_SR_failFileSyncRequest(void* a, msg::KivpFileSyncRequestMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncRequestMessage>(a, m, e); }
int KFMP_RENAME_SR_failFileSyncResponse(void* a, msg::KivpFileSyncResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncResponseMessage>(a, m, e); }
int KFMP_RENAME_SR_failTextBlock(void* a, msg::KivpTextBlockMessage* m, LuzoException** e) { return t::noTextBlocks<msg::KivpTextBlockMessage>(a, m, e); }
// The one entry that uses forwardThenEmpty. The serving side's failSignal uses plain forward, so
// the two are not interchangeable even though both name the adapter's failSignal.
int KFMP_RENAME_SR_failSignal(void* a, msg::KivpSignalMessage* m, LuzoException** e) { return t::forwardThenEmpty<KivdRenameResponderSessionAdapter, msg::KivpSignalMessage, &KivdRenameResponderSessionAdapter::failSignal>(a, m, e); }
int KFMP_RENAME_SR_failEvent(void* a, evt::KivpEvent* m, LuzoException** e) { return t::forwardNoCatch<KivdRenameResponderSessionAdapter, evt::KivpEvent, &KivdRenameResponderSessionAdapter::failEvent>(a, m, e); }
int KFMP_RENAME_SR_notifyWelcome(void* a, msg::KivpWelcomeMessage* m, LuzoException** e) { return t::notTaken<msg::KivpWelcomeMessage>(a, m, e); }
int KFMP_RENAME_SR_notifyHello(void* a, msg::KivpHelloMessage* m, LuzoException** e) { return t::notTaken<msg::KivpHelloMessage>(a, m, e); }
int KFMP_RENAME_SR_notifyRequest(void* a, msg::KivpRequestMessage* m, LuzoException** e) { return t::forward<KivdRenameResponderSessionAdapter, msg::KivpRequestMessage, &KivdRenameResponderSessionAdapter::notifyRequest>(a, m, e); }
int KFMP_RENAME_SR_notifyResponse(void* a, msg::KivpResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpResponseMessage>(a, m, e); }
// Incoming confirm and notify requests reach the client's adapter here. This is the receiving end
// of what the serving side gives out as a file request.
int KFMP_RENAME_SR_notifyFileRequest(void* a, msg::KivpFileRequestMessage* m, LuzoException** e) { return t::forward<KivdRenameResponderSessionAdapter, msg::KivpFileRequestMessage, &KivdRenameResponderSessionAdapter::notifyFileRequest>(a, m, e); }
int KFMP_RENAME_SR_notifyDataChunk(void* a, msg::KivpDataChunkMessage* m, LuzoException** e) { return t::notTaken<msg::KivpDataChunkMessage>(a, m, e); }
// File responses travel from the client to the serving side, so one arriving here has no adapter
// method to go to.
int KFMP_RENAME_SR_notifyFileResponse(void* a, msg::KivpFileResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileResponseMessage>(a, m, e); }
int KFMP_RENAME_SR_notifyFileSyncRequest(void* a, msg::KivpFileSyncRequestMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncRequestMessage>(a, m, e); }
int KFMP_RENAME_SR_notifyFileSyncResponse(void* a, msg::KivpFileSyncResponseMessage* m, LuzoException** e) { return t::notTaken<msg::KivpFileSyncResponseMessage>(a, m, e); }
int KFMP_RENAME_SR_notifyTextBlock(void* a, msg::KivpTextBlockMessage* m, LuzoException** e) { return t::noTextBlocks<msg::KivpTextBlockMessage>(a, m, e); }
int KFMP_RENAME_SR_notifySignal(void* a, msg::KivpSignalMessage* m, LuzoException** e) { return t::forward<KivdRenameResponderSessionAdapter, msg::KivpSignalMessage, &KivdRenameResponderSessionAdapter::notifySignal>(a, m, e); }
// Incoming events take the same forwardNoCatch path as their completion and failure, so all three
// event entries of the client behave alike.
int KFMP_RENAME_SR_notifyEvent(void* a, evt::KivpEvent* m, LuzoException** e) { return t::forwardNoCatch<KivdRenameResponderSessionAdapter, evt::KivpEvent, &KivdRenameResponderSessionAdapter::notifyEvent>(a, m, e); }

}  // extern "C"

namespace _kiv::driver::rename::session {

namespace lr = ::luzo::_rt;

// Builds the serving side's table. The adapter pointer is stored with this type and cast back to
// the same type in the SI functions, so the parameter type and those casts must change together.
_KFMP_SESS_DRIVER* KivdRenameInitiatorSessionDriver::createDriverHandle(KivdRenameInitiatorSessionAdapter* adapter) {
    _KFMP_SESS_DRIVER* table = t::allocate(CLAZZ);
    table->adapter = adapter;
// Defined just before use and removed right after, because the responder's version below gives the
// same macro a different prefix. Each list entry becomes one assignment, such as
// table->notifySignal = &KFMP_RENAME_SI_notifySignal.
#define KFMP_RENAME_FILL_(name) table->name = &KFMP_RENAME_SI_##name;
    KFMP_RENAME_SI_ENTRIES_(KFMP_RENAME_FILL_)
#undef KFMP_RENAME_FILL_
    return table;
}

// The client's counterpart, filled from the SR list. Mixing the two sets would compile, since
// their functions have matching signatures, and would then cast the adapter to the wrong class.
_KFMP_SESS_DRIVER* KivdRenameResponderSessionDriver::createDriverHandle(KivdRenameResponderSessionAdapter* adapter) {
    _KFMP_SESS_DRIVER* table = t::allocate(CLAZZ);
    table->adapter = adapter;
// The earlier #undef is what makes this legal: redefining a macro with a different body is an
// error.
#define KFMP_RENAME_FILL_(name) table->name = &KFMP_RENAME_SR_##name;
    KFMP_RENAME_SR_ENTRIES_(KFMP_RENAME_FILL_)
#undef KFMP_RENAME_FILL_
    return table;
}

KivdRenameSessionManager* KivdRenameSessionManager::createInstance(
    ::_kiv::driver::_session::KivdSessionNegotiationIntercepter* intercepter, KivdRenameSessionOperationHandler* handler,
    ::_kiv::proto::KivpSessionProperties* properties, bool loopback, bool server) {
    try {
        // The try block covers the constructor as well as the allocation, so a std::bad_alloc
        // thrown while the adapter and table are being created is translated too. Other exceptions
        // pass through unchanged. If the constructor throws, the language releases the object's
        // memory.
        return new KivdRenameSessionManager(intercepter, handler, properties, loopback, server);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

// The handler goes to the base class and is also kept in renameHandler_ under its rename type, so
// the option queries below can reach isForce and the others without a cast.
KivdRenameSessionManager::KivdRenameSessionManager(::_kiv::driver::_session::KivdSessionNegotiationIntercepter* intercepter,
                                               KivdRenameSessionOperationHandler* handler,
                                               ::_kiv::proto::KivpSessionProperties* properties, bool loopback,
                                               bool server)
    : KivdSingleOperationSessionManager(CLAZZ, intercepter, handler, properties, loopback, server),
      renameHandler_(handler) {
    // Gives the base the concrete classes it works with: the initiator's adapter and driver first,
    // then the responder's pair. The order matters, as each adapter has to stand with the driver
    // whose createDriverHandle accepts it.
    _createAdapterAndTable<KivdRenameInitiatorSessionAdapter, KivdRenameInitiatorSessionDriver,
                           KivdRenameResponderSessionAdapter, KivdRenameResponderSessionDriver>(loopback);
}

// Takes the general operation handler, passes it to the base and does nothing more: it sets no
// rename handler and creates no adapter or table. The option queries need a rename handler and
// throw without one.
KivdRenameSessionManager::KivdRenameSessionManager(::_kiv::proto::KivpSessionProperties* properties,
                                               ::_kiv::driver::_session::KivdSessionOperationHandler* handler)
    : KivdSingleOperationSessionManager(properties, handler) {}

KivdRenameSessionManager::~KivdRenameSessionManager() {
    // Runs here because the base learns the concrete adapter types only from these template
    // arguments, and its own destructor does not start until this one has finished.
    _deleteUnboundAdapter<KivdRenameInitiatorSessionAdapter, KivdRenameResponderSessionAdapter>();
    // The handler is let go, not deleted; its lifetime is the business of whoever supplied it.
    renameHandler_ = nullptr;
}

// Returns the rename handler or throws LuzoIllegalStateException, so callers can use the result
// without a null check. The line is a parameter so that the exception names the query that failed
// and not this helper.
KivdRenameSessionOperationHandler* KivdRenameSessionManager::_checkRenameHandler(int line) const {
    if (renameHandler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line, "No operation handler.");
    }
    return renameHandler_;
}

// The options are read from the handler on every call and nothing is cached here, so a changed
// answer from the handler shows at once. Without a handler these throw; they do not fall back to
// false.
bool KivdRenameSessionManager::isForce() const { return _checkRenameHandler(__LINE__)->isForce(); }
bool KivdRenameSessionManager::isInteractive() const { return _checkRenameHandler(__LINE__)->isInteractive(); }
bool KivdRenameSessionManager::isNoOverwrite() const { return _checkRenameHandler(__LINE__)->isNoOverwrite(); }

// The pointer type alone selects between this overload and the next, so a bare nullptr would be
// ambiguous and needs a cast.
KivdRenameResponderSessionAdapter* KivdRenameSessionManager::bindTransactionHandler(
    ::_kiv::driver::rename::KivdRenameResponder* responder) {
    // The flag tells the shared binding code which side is asking: false for the responder here,
    // true for the initiator below. It has to agree with the adapter type in the template
    // argument.
    return _bindAdapter<KivdRenameResponderSessionAdapter>(responder, false);
}

KivdRenameInitiatorSessionAdapter* KivdRenameSessionManager::bindTransactionHandler(
    ::_kiv::driver::rename::KivdRenameInitiator* initiator) {
    return _bindAdapter<KivdRenameInitiatorSessionAdapter>(initiator, true);
}

}  // namespace _kiv::driver::rename::session
