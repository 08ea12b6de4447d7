/*
 * Defines KivpSessionHandler members whose answers come from a SessionHandlerScript looked up by
 * the handler's address. A test builds a ScriptedSessionHandler, which registers the pair, then
 * sets the script's fields and pushes messages. Channel code takes those messages through
 * nextMessage(), and the notify, complete and fail members append a record of what they are given.
 * Two levels of locking are used: one process-wide mutex for the registry and one mutex in each
 * script. scriptOf() lets go of the registry lock before a script's lock is taken, so the two are
 * not held together here.
 */
#pragma once

// Test-only definitions of the session handler's members that the channels, their threads and
// the event thread call, until the session handler lands. Each handler object answers from the
// script registered for it: a small test driver with an outbound queue and a record of what
// was notified, completed and failed. Include in exactly one source file of a test binary.

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_file_request_message.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_file_sync_messages.h"
#include "protocol/messages/kivp_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_text_block_messages.h"
#include "protocol/messages/kivp_nop_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/session/kivp_session_clock.h"
#include "protocol/session/kivp_session_handler.h"

namespace kiv_testing {

// The mutex guards the containers, so a test reading them directly while channel threads run must
// hold it. The atomics are read and written without it. onNotify and the three raw pointers are
// also read without it, so set them before any thread can call the handler.
struct SessionHandlerScript {
    std::mutex mutex;
    std::deque<::_kiv::proto::msg::KivpMessage*> outbound;
    std::vector<std::string> notified;     // "kind:sequence"
    // Holds all completed kinds in one list, in the order of completion.
    std::vector<std::string> completed;    // "kind:sequence"
    std::vector<std::string> failed;
    // Grows together with the "sig" entries of completed under one lock, so the nth reason belongs
    // to the nth "sig" entry there, not to the nth entry overall.
    std::vector<uint16_t> completedSignalReasons;
    std::atomic<bool> finished {false};
    // -1 means that no reason was reported; an unsigned short reason can't collide with it.
    std::atomic<int> noTransportWorkReason {-1};
    std::atomic<int> waits {0};
    // Runs on the notifying thread, before the message is recorded.
    std::function<void(::_kiv::proto::msg::KivpMessage*)> onNotify;
    ::_kiv::proto::KivpSessionChannelHandler* channelHandler = nullptr;
    ::_kiv::proto::KivpSessionProperties* properties = nullptr;
    ::_kiv::proto::KivpSessionPrimaryChannel* primaryChannel = nullptr;
    // Raw pointers that the destructor leaves alone: whoever queues an event keeps charge of its
    // lifetime, also after it has moved to completedEvents.
    std::deque<::_kiv::proto::evt::KivpEvent*> events;
    std::vector<::_kiv::proto::evt::KivpEvent*> completedEvents;
    std::vector<std::pair<uint32_t, uint8_t>> notifiedEvents;

    // Gives up one reference for each message still queued and deletes it when release() says so.
    // Messages already handed out by nextMessage() are no longer in the queue and so are not
    // touched. No lock is taken, so the threads using the handler must have ended.
    ~SessionHandlerScript() {
        for (auto* message : outbound) {
            if (message->release()) {
                delete message;
            }
        }
    }
    // The queue takes over one reference to the message: it goes to the caller of nextMessage(),
    // or is released by the destructor if the message never leaves.
    void push(::_kiv::proto::msg::KivpMessage* message) {
        std::lock_guard<std::mutex> lock(mutex);
        outbound.push_back(message);
    }
    size_t notifiedCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return notified.size();
    }
    size_t completedCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return completed.size();
    }
};

// Returns the map unlocked; hold sessionHandlerScriptsMutex() for as long as the map is used.
inline std::map<const ::_kiv::proto::KivpSessionHandler*, SessionHandlerScript*>& sessionHandlerScripts() {
    static std::map<const ::_kiv::proto::KivpSessionHandler*, SessionHandlerScript*> scripts;
    return scripts;
}
inline std::mutex& sessionHandlerScriptsMutex() {
    static std::mutex mutex;
    return mutex;
}
// The lock covers the lookup only, and the reference outlives it. That works because the map holds
// pointers, so registering other handlers doesn't move a script. An unregistered handler makes
// at() throw std::out_of_range.
inline SessionHandlerScript& scriptOf(const ::_kiv::proto::KivpSessionHandler* handler) {
    std::lock_guard<std::mutex> lock(sessionHandlerScriptsMutex());
    return *sessionHandlerScripts().at(handler);
}

// A handler object bound to its script for the object's life.
struct ScriptedSessionHandler {
    ::_kiv::proto::KivpSessionHandler handler;
    SessionHandlerScript script;
    // Registration comes after both members are built, so a scripted member called before this
    // point would find no script.
    ScriptedSessionHandler() {
        std::lock_guard<std::mutex> lock(sessionHandlerScriptsMutex());
        sessionHandlerScripts()[&handler] = &script;
    }
    // Unregisters before the members are destroyed: the script goes first, then the handler. Stop
    // the channel and event threads earlier, since a later call would throw in scriptOf() or use a
    // script that is going away.
    ~ScriptedSessionHandler() {
        std::lock_guard<std::mutex> lock(sessionHandlerScriptsMutex());
        sessionHandlerScripts().erase(&handler);
    }
};

// Builds the record text: kind "req" with operation sequence 7 gives "req:7".
inline std::string describe(const char* kind, ::_kiv::proto::msg::KivpMessage* message) {
    return std::string(kind) + ":" + std::to_string(message->getOperationSequence());
}

}  // namespace kiv_testing

namespace _kiv::proto {

using namespace ::_kiv::proto::msg;

KivpSessionChannelHandler* KivpSessionHandler::getChannelHandler() { return kiv_testing::scriptOf(this).channelHandler; }
::_kiv::proto::filter::KivpSessionChannelBondingFilter* KivpSessionHandler::getChannelBondingFilter() const { return nullptr; }
KivpSessionProperties* KivpSessionHandler::getProperties() const { return kiv_testing::scriptOf(this).properties; }
interaction::listener::KivpMessageEventListener* KivpSessionHandler::getMessageEventListener() { return nullptr; }
KivpSessionPrimaryChannel* KivpSessionHandler::getPrimaryChannel() { return kiv_testing::scriptOf(this).primaryChannel; }
// Reports zero bytes and leaves the buffer unwritten, in line with isSecureSessionAvailable()
// being false.
size_t KivpSessionHandler::getSharedKeyBytes(void*, size_t) const { return 0; }
bool KivpSessionHandler::isSecureSessionAvailable() const { return false; }
::_kiv::proto::msg::filter::KivpMessageIOFilter* KivpSessionHandler::getEncryptionMessageIOFilter() { return nullptr; }
::_kiv::proto::msg::filter::KivpMessageIOFilter* KivpSessionHandler::getDecryptionMessageIOFilter() { return nullptr; }
size_t KivpSessionHandler::queryAaData(void*, size_t) { return 0; }
// The argument makes no difference; the answer is the script's flag alone.
bool KivpSessionHandler::isFinished(bool) { return kiv_testing::scriptOf(this).finished; }

// Hands out the front message through the out parameter for its kind and returns 1, or returns 0
// with nothing taken. Only requests, signals and nops can leave this way.
unsigned short KivpSessionHandler::nextMessage(KivpRequestMessage** request, KivpResponseMessage**,
                                               KivpFileRequestMessage**, KivpDataChunkMessage**,
                                               KivpFileResponseMessage**, KivpFileSyncRequestMessage**,
                                               KivpFileSyncResponseMessage**, KivpTextBlockMessage**,
                                               KivpSignalMessage** signal, KivpNopMessage** nop, bool*) {
    kiv_testing::SessionHandlerScript& script = kiv_testing::scriptOf(this);
    std::lock_guard<std::mutex> lock(script.mutex);
    if (script.outbound.empty()) {
        return 0;
    }
    KivpMessage* message = script.outbound.front();
    // A null out parameter means that the caller doesn't take that kind now. Only the front is
    // looked at, to keep the order: with a signal in front of a request, a caller passing null for
    // signal gets 0, although the request would suit it.
    if (message->isRequest() && request != nullptr) {
        *request = static_cast<KivpRequestMessage*>(message);
    } else if (message->isSignal() && signal != nullptr) {
        *signal = static_cast<KivpSignalMessage*>(message);
    } else if (message->isNop() && nop != nullptr) {
        *nop = static_cast<KivpNopMessage*>(message);
    } else {
        return 0;
    }
    // Popped only once an out parameter is set, so a refused message stays in front for a later
    // call.
    script.outbound.pop_front();
    return 1;
}

// Counts the call, then sleeps the full time; push() doesn't cut it short.
void KivpSessionHandler::waitForNextMessage(int microseconds) {
    ++kiv_testing::scriptOf(this).waits;
    KivpSessionClock::sleepMicroseconds(microseconds);
}
// Offers no nop of its own, so a nop is sent only if the test pushes one.
KivpNopMessage* KivpSessionHandler::transportSleeping(unsigned int, KivpSessionSender*) { return nullptr; }
void KivpSessionHandler::noTransportWorkAnyMore(unsigned short reason) {
    // Swaps only while the value is still -1, so the first reason stays: calls with 3 and then 5
    // leave 3.
    int expected = -1;
    kiv_testing::scriptOf(this).noTransportWorkReason.compare_exchange_strong(expected, reason);
}

// The hook runs before the lock is taken, because the mutex isn't recursive and the hook may call
// push() or notifiedCount(). It also means that once a message is counted as notified, its hook
// has returned.
#define KIVP_DOUBLE_NOTIFY(Name, Type, Kind)                               \
    void KivpSessionHandler::Name(Type* message) {                        \
        kiv_testing::SessionHandlerScript& script = kiv_testing::scriptOf(this); \
        if (script.onNotify) {                                            \
            script.onNotify(message);                                     \
        }                                                                 \
        std::lock_guard<std::mutex> lock(script.mutex);                   \
        script.notified.push_back(kiv_testing::describe(Kind, message));  \
    }
KIVP_DOUBLE_NOTIFY(notifyRequest, KivpRequestMessage, "req")
KIVP_DOUBLE_NOTIFY(notifyResponse, KivpResponseMessage, "resp")
KIVP_DOUBLE_NOTIFY(notifyFileRequest, KivpFileRequestMessage, "freq")
KIVP_DOUBLE_NOTIFY(notifyFileResponse, KivpFileResponseMessage, "fresp")
KIVP_DOUBLE_NOTIFY(notifyFileSyncRequest, KivpFileSyncRequestMessage, "fsreq")
KIVP_DOUBLE_NOTIFY(notifyFileSyncResponse, KivpFileSyncResponseMessage, "fsresp")
KIVP_DOUBLE_NOTIFY(notifyDataChunk, KivpDataChunkMessage, "dchunk")
KIVP_DOUBLE_NOTIFY(notifyTextBlock, KivpTextBlockMessage, "tblock")
KIVP_DOUBLE_NOTIFY(notifySignal, KivpSignalMessage, "sig")
KIVP_DOUBLE_NOTIFY(notifyNop, KivpNopMessage, "nop")
#undef KIVP_DOUBLE_NOTIFY

#define KIVP_DOUBLE_RECORD(Name, Type, Kind, List)                         \
    void KivpSessionHandler::Name(Type* message) {                        \
        kiv_testing::SessionHandlerScript& script = kiv_testing::scriptOf(this); \
        std::lock_guard<std::mutex> lock(script.mutex);                   \
        script.List.push_back(kiv_testing::describe(Kind, message));      \
    }
KIVP_DOUBLE_RECORD(completeRequest, KivpRequestMessage, "req", completed)
KIVP_DOUBLE_RECORD(completeResponse, KivpResponseMessage, "resp", completed)
KIVP_DOUBLE_RECORD(completeFileRequest, KivpFileRequestMessage, "freq", completed)
KIVP_DOUBLE_RECORD(completeFileResponse, KivpFileResponseMessage, "fresp", completed)
KIVP_DOUBLE_RECORD(completeFileSyncRequest, KivpFileSyncRequestMessage, "fsreq", completed)
KIVP_DOUBLE_RECORD(completeFileSyncResponse, KivpFileSyncResponseMessage, "fsresp", completed)
KIVP_DOUBLE_RECORD(completeDataChunk, KivpDataChunkMessage, "dchunk", completed)
KIVP_DOUBLE_RECORD(completeTextBlock, KivpTextBlockMessage, "tblock", completed)
KIVP_DOUBLE_RECORD(completeNop, KivpNopMessage, "nop", completed)
KIVP_DOUBLE_RECORD(failRequest, KivpRequestMessage, "req", failed)
KIVP_DOUBLE_RECORD(failResponse, KivpResponseMessage, "resp", failed)
KIVP_DOUBLE_RECORD(failFileRequest, KivpFileRequestMessage, "freq", failed)
KIVP_DOUBLE_RECORD(failFileResponse, KivpFileResponseMessage, "fresp", failed)
KIVP_DOUBLE_RECORD(failFileSyncRequest, KivpFileSyncRequestMessage, "fsreq", failed)
KIVP_DOUBLE_RECORD(failFileSyncResponse, KivpFileSyncResponseMessage, "fsresp", failed)
KIVP_DOUBLE_RECORD(failDataChunk, KivpDataChunkMessage, "dchunk", failed)
KIVP_DOUBLE_RECORD(failTextBlock, KivpTextBlockMessage, "tblock", failed)
KIVP_DOUBLE_RECORD(failSignal, KivpSignalMessage, "sig", failed)
KIVP_DOUBLE_RECORD(failNop, KivpNopMessage, "nop", failed)
#undef KIVP_DOUBLE_RECORD

void KivpSessionHandler::completeSignal(KivpSignalMessage* message) {
    kiv_testing::SessionHandlerScript& script = kiv_testing::scriptOf(this);
    std::lock_guard<std::mutex> lock(script.mutex);
    script.completed.push_back(kiv_testing::describe("sig", message));
    script.completedSignalReasons.push_back(message->getResetReason());
}

// Doesn't block: an empty queue gives null at once, otherwise events come out oldest first.
evt::KivpEvent* KivpSessionHandler::nextEvent() {
    kiv_testing::SessionHandlerScript& script = kiv_testing::scriptOf(this);
    std::lock_guard<std::mutex> lock(script.mutex);
    if (script.events.empty()) {
        return nullptr;
    }
    evt::KivpEvent* event = script.events.front();
    script.events.pop_front();
    return event;
}
void KivpSessionHandler::completeEvent(evt::KivpEvent* event) {
    // Null is what nextEvent() gives for an empty queue, so it is accepted here and not recorded.
    if (event == nullptr) {
        return;
    }
    kiv_testing::SessionHandlerScript& script = kiv_testing::scriptOf(this);
    std::lock_guard<std::mutex> lock(script.mutex);
    script.completedEvents.push_back(event);
}
void KivpSessionHandler::notifyEvent(evt::KivpEvent*) {}
void KivpSessionHandler::pause() {}
void KivpSessionHandler::unpause() {}
void KivpSessionHandler::applyAccessRights() {}
bool KivpSessionHandler::revertAccessRights() { return true; }
// Sets pid so that the caller doesn't read an unset value; -1 agrees with getChildProcessID().
void KivpSessionHandler::createPerformProcessSeparation(int& pid, int, int, int, bool, bool) { pid = -1; }
int KivpSessionHandler::getChildProcessID() { return -1; }
bool KivpSessionHandler::onProcessSeparationFinished() { return true; }
void KivpSessionHandler::onProcessSeparationAborted() {}
void KivpSessionHandler::waitForProcessTerminated() {}

}  // namespace _kiv::proto
