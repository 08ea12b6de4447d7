#pragma once

#include <cstdint>

#include "protocol/messages/kivp_message_slots.h"
#include "protocol/session/filter/kivp_session_filter_slots.h"

namespace _kiv::proto::msg {
class KivpMessageHeader;
}  // namespace _kiv::proto::msg

namespace _kiv::proto::filter {

class KivpFilterMessageQueue;

// The twelve message slots a stage's pass works on.
struct KivpSessionFilterSlots {
    ::_kiv::proto::msg::KivpRequestMessage* request = nullptr;
    ::_kiv::proto::msg::KivpResponseMessage* response = nullptr;
    ::_kiv::proto::msg::KivpFileRequestMessage* fileRequest = nullptr;
    ::_kiv::proto::msg::KivpDataChunkMessage* dataChunk = nullptr;
    ::_kiv::proto::msg::KivpFileResponseMessage* fileResponse = nullptr;
    ::_kiv::proto::msg::KivpFileSyncRequestMessage* fileSyncRequest = nullptr;
    ::_kiv::proto::msg::KivpFileSyncResponseMessage* fileSyncResponse = nullptr;
    ::_kiv::proto::msg::KivpTextBlockMessage* textBlock = nullptr;
    ::_kiv::proto::msg::KivpSignalMessage* signal = nullptr;
    ::_kiv::proto::msg::KivpNopMessage* nop = nullptr;
    ::_kiv::proto::msg::KivpCompressedMessage* compressed = nullptr;
    ::_kiv::proto::msg::KivpSecureMessage* secure = nullptr;

    // The out-slots of the ten plain holders here, for a stage in front to fill.
    ::_kiv::proto::msg::KivpMessageSlots plain() {
        return {.request = &request,
                .response = &response,
                .fileRequest = &fileRequest,
                .dataChunk = &dataChunk,
                .fileResponse = &fileResponse,
                .fileSyncRequest = &fileSyncRequest,
                .fileSyncResponse = &fileSyncResponse,
                .textBlock = &textBlock,
                .signal = &signal,
                .nop = &nop};
    }
    // The same with the compressed and the secure holder too.
    ::_kiv::proto::msg::KivpMessageSlots all() {
        ::_kiv::proto::msg::KivpMessageSlots slots = plain();
        slots.compressed = &compressed;
        slots.secure = &secure;
        return slots;
    }
};

// What the stages share: message release, the idle back-off, the slot a message goes to, the
// report of a message a stage gives up, and rebuilding an inner message from decoded bytes.
class KivpSessionFilterUtil {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::filter::KivpSessionFilterUtil";

    // Drops one reference; deletes on the last.
    static void release(::_kiv::proto::msg::KivpMessage* message);
    // A data chunk a stage has encoded gives its plaintext back: from there on only its pieces'
    // places are read, to report it sent or failed. Any other message, or none, is left as it is.
    static void releaseEncodedData(::_kiv::proto::msg::KivpMessage* message);
    // 0 -> 1000, then doubling up to 64000, where it stays.
    static unsigned int nextIdleWait(unsigned int wait);
    // Stores the message into the slot of its kind, tested secure, compressed, request, response,
    // file request, file response, data chunk, file sync request, file sync response, text
    // block, signal, nop. False when it is none of these.
    static bool toSlot(::_kiv::proto::msg::KivpMessage* message, KivpSessionFilterSlots& slots);
    // Stores the slots present into the caller's out-slots (a null out-slot drops nothing: the
    // slot must have been asked for). Returns how many.
    static unsigned short handOut(KivpSessionFilterSlots& slots, const ::_kiv::proto::msg::KivpMessageSlots& out);
    // An outbound message a stage gives up: reported to the session handler's fail operation of
    // its kind (an encoded message: its source) and released. Never raises.
    static void failOutbound(KivpSessionHandler* handler, ::_kiv::proto::msg::KivpMessage* message);
    // Every message a pass still holds, given up as above.
    static void failOutbound(KivpSessionHandler* handler, KivpSessionFilterSlots& slots);
    // Closes the queue; every message it still held is given up as above.
    static void failQueued(KivpSessionHandler* handler, KivpFilterMessageQueue& queue);
    // An inbound message a stage gives up: handed back to the receiver's on-notified operation of
    // its kind (an encoded one is released). Never raises.
    static void giveBackInbound(KivpSessionReceiver* receiver, ::_kiv::proto::msg::KivpMessage* message);
    // Closes the queue; every message it still held is given back as above.
    static void giveBackQueued(KivpSessionReceiver* receiver, KivpFilterMessageQueue& queue);
    // Writes a prepared message into an encoding I/O filter through its own kind's writer.
    static void writeInto(::_kiv::proto::msg::KivpMessage* message,
                          ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter);
    // Reads one inner message from a decoding I/O filter: its header, then the message of the
    // class its command type names. A compressed inner message is built only when allowed.
    // Ends of stream, unknown kinds and read failures raise KivpException with reason 0.
    static ::_kiv::proto::msg::KivpMessage* rebuild(::_kiv::proto::msg::filter::KivpMessageIOFilter* filter,
                                                    bool compressedAllowed, const char* clazz,
                                                    const char* endOfStreamText, const char* unknownText);
    // The caught-exception form of a stage's thread body for the exception in flight; returns a
    // heap copy for the abort (a foreign exception becomes a LuzoStdException).
    static ::luzo::_rt::LuzoException* caughtForAbort(const char* clazz, int line);
};

}  // namespace _kiv::proto::filter
