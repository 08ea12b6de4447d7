/*
 * Runs one half of a session over a real socket with a script in place of the operation's driver.
 * Messages queued in a Script leave through scriptNext, and the complete, fail and notify
 * callbacks write the outcome back into the same Script, which the stage threads and the test
 * thread share through its mutex and atomics. Half builds the handler, the operation and the
 * channel around that script, but nothing moves until the channel's begin(). BadPeer starts such a
 * half and talks to it in raw bytes, which wireOf() and encryptor() can produce with the same
 * fixed key.
 */
#pragma once

// Two real halves of a session for the channel-thread and stage tests: session handlers with a
// scripted driver each, channels with their sender, receiver and stages, over a TCP pair on
// 127.0.0.1. Header-only, for the session's test binary.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "protocol/messages/filter/kivp_message_compression_filter.h"
#include "protocol/messages/filter/kivp_message_decompression_filter.h"
#include "protocol/messages/filter/kivp_message_decryption_filter.h"
#include "protocol/messages/filter/kivp_message_encryption_filter.h"
#include "protocol/messages/filter/kivp_message_io_filter.h"
#include "protocol/messages/kivp_compressed_message.h"
#include "protocol/messages/kivp_data_chunk_messages.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_file_request_message.h"
#include "protocol/messages/kivp_file_response_messages.h"
#include "protocol/messages/kivp_file_sync_messages.h"
#include "protocol/messages/kivp_hello_message.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/messages/kivp_multiple_file_request_message.h"
#include "protocol/messages/kivp_multiple_file_response_message.h"
#include "protocol/messages/kivp_multiple_file_sync_request_message.h"
#include "protocol/messages/kivp_nop_message.h"
#include "protocol/messages/kivp_request_message.h"
#include "protocol/messages/kivp_response_message.h"
#include "protocol/messages/kivp_secure_message.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/messages/kivp_single_file_request_message.h"
#include "protocol/messages/kivp_single_file_sync_response_message.h"
#include "protocol/messages/kivp_text_block_messages.h"
#include "protocol/messages/kivp_welcome_message.h"
#include "protocol/session/filter/kivp_session_compressor.h"
#include "protocol/session/filter/kivp_session_decompressor.h"
#include "protocol/session/filter/kivp_session_decrypter.h"
#include "protocol/session/filter/kivp_session_encrypter.h"
#include "protocol/session/filter/kivp_session_filter_util.h"
#include "protocol/session/kfmp_sess_driver.h"
#include "protocol/session/kivp_session_channel.h"
#include "protocol/session/kivp_session_channel_default_handler.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_session_receiver.h"
#include "protocol/session/kivp_session_sender.h"
#include "security/interaction/kivp_notification_events.h"
#include "security/interaction/listener/kivp_event_listeners.h"
#include "testing/kivd_test_driver.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_memory_filter.h"
#include "testing/kivp_synthetic_clock.h"
#include "transport/kivt_tcp_pair_test.h"
#include "transport/kivt_tx_ctrl_end_point.h"

namespace kiv_testing::halves {

using namespace _kiv::proto;
using namespace _kiv::proto::msg;
using _kiv::proto::filter::KivpSessionFilterUtil;
using kiv_testing::KivpLogCapture;
namespace lr = luzo::_rt;
using Bytes = std::vector<uint8_t>;
using Filter = _kiv::proto::msg::filter::KivpMessageIOFilter;

// The operation sequence that everyKind() stamps on its messages and that Half gives its operation
// by default. A Half built with another sequence needs messages stamped to match.
inline constexpr uint16_t SEQ = 7;
// StageChannel and encryptor() both take the cipher and digest from these constants, so bytes
// sealed by one can be opened by the other.
inline constexpr uint8_t AES256_CBC_HMAC = 8;
inline constexpr uint8_t SHA256 = 7;
inline constexpr uint16_t LEVEL_DEFAULT = 0x0001;

// The same 256 bytes on every call, so two halves and encryptor() agree on a key without
// exchanging one. The values wrap modulo 256: byte 0 is 3, byte 1 is 32, and byte 9 is 264 - 256 =
// 8.
inline Bytes dataKey() {
    Bytes key(256);
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>(i * 29 + 3);
    }
    return key;
}

// Both halves compute the same additional data without a primary channel.
inline Bytes aaData() {
    return {0x13, 2, 0, 0, 0, 0, 0, 0};
}

// Returns malloc memory that the caller owns, filled with seed, seed + 7, seed + 14 and so on
// modulo 256; seed 250 gives 250, 1, 8. For n = 0 one byte is still requested, because malloc(0)
// may return null.
inline void* heapCopy(size_t n, uint8_t seed) {
    auto* p = static_cast<uint8_t*>(std::malloc(n == 0 ? 1 : n));
    for (size_t i = 0; i < n; ++i) {
        p[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return p;
}

// The first predicate that holds decides the name. The single and multiple forms are therefore
// asked before the plain request and response, and a message that answers to more than one
// predicate gets the earlier name.
inline std::string kindOf(const KivpMessage* m) {
    if (m->isSingleDataChunk()) return "single_data_chunk";
    if (m->isMultipleDataChunk()) return "multiple_data_chunk";
    if (m->isSingleTextBlock()) return "single_text_block";
    if (m->isMultipleTextBlock()) return "multiple_text_block";
    if (m->isSingleFileRequest()) return "single_file_request";
    if (m->isMultipleFileRequest()) return "multiple_file_request";
    if (m->isSingleFileResponse()) return "single_file_response";
    if (m->isMultipleFileResponse()) return "multiple_file_response";
    if (m->isSingleFileSyncRequest()) return "single_file_sync_request";
    if (m->isMultipleFileSyncRequest()) return "multiple_file_sync_request";
    if (m->isSingleFileSyncResponse()) return "single_file_sync_response";
    if (m->isMultipleFileSyncResponse()) return "multiple_file_sync_response";
    if (m->isRequest()) return "request";
    if (m->isResponse()) return "response";
    if (m->isSignal()) return "signal";
    if (m->isNop()) return "nop";
    if (m->isSecure()) return "secure";
    if (m->isCompressed()) return "compressed";
    return "other";
}

// One of each kind an operation's driver exchanges: not the signal, which ends the operation, nor
// the response, which goes to the operation's negotiation.
inline std::vector<KivpMessage*> everyKind(uint8_t seed) {
    // Thirteen raw pointers, owned by whoever receives the vector. Script::add() takes them over;
    // a test that does not queue them has to free them itself.
    std::vector<KivpMessage*> all;
    all.push_back(KivpRequestMessage::createInstance(false));
    auto* fileRequest = KivpSingleFileRequestMessage::createInstance(KivpMessageHeader::createInstance(false), 8);
    fileRequest->setPath('/', 5, "a.txt", true, false, true, true);
    all.push_back(fileRequest);
    all.push_back(KivpMultipleFileRequestMessage::createInstance());
    auto* chunk = KivpSingleDataChunkMessage::createInstance(3);
    // The payload sizes differ on purpose of the test data, 3000 bytes here and 40 in the multiple
    // form, so the recorded lengths can tell the two chunks apart. heapCopy's block is not freed
    // here after setData().
    chunk->setData(0, 3000, heapCopy(3000, seed), 0, false, 0);
    all.push_back(chunk);
    auto* chunks = KivpMultipleDataChunkMessage::createInstance();
    chunks->setFileSequence(50);
    chunks->setData(0, 40, heapCopy(40, seed), 0, false, 0);
    chunks->fixDataChunkSlice();
    all.push_back(chunks);
    all.push_back(KivpSingleFileResponseMessage::createInstance(9));
    all.push_back(KivpMultipleFileResponseMessage::createInstance());
    all.push_back(KivpSingleFileSyncRequestMessage::createInstance(KivpMessageHeader::createInstance(false), 4));
    all.push_back(KivpMultipleFileSyncRequestMessage::createInstance());
    all.push_back(KivpSingleFileSyncResponseMessage::createInstance(KivpMessageHeader::createInstance(false), 5));
    all.push_back(KivpMultipleFileSyncResponseMessage::createInstance());
    auto* block = KivpSingleTextBlockMessage::createInstance(KivpMessageHeader::createInstance(false));
    block->setTextBlockSequence(1);
    // The length is passed by hand: "/home/u" is 7 characters, as "a.txt" above is 5. Changing a
    // string means changing its number too.
    block->setTextBlockText(7, "/home/u");
    all.push_back(block);
    all.push_back(KivpMultipleTextBlockMessage::createInstance());
    // Stamped in one pass at the end so that a kind added above cannot miss the sequence.
    for (KivpMessage* m : all) {
        m->setOperationSequence(SEQ);
    }
    return all;
}

// A driver that sends a script of messages and records what reaches it.
struct Script {
    // Guards the queue, the recorded vectors and the wait counters, which the callbacks change on
    // the session's threads while a test reads them. The atomics below can be polled without it.
    std::mutex mutex;
    // Messages still in the queue belong to the script; once scriptNext pops one, it belongs to
    // the session.
    std::deque<KivpMessage*> out;
    std::vector<std::string> received;
    // Runs parallel to received: entry i of both describes the same message.
    std::vector<uint32_t> receivedLengths;
    std::vector<uint32_t> completedLengths;
    std::atomic<int> completed {0};
    std::atomic<int> failed {0};
    std::atomic<int> notified {0};
    // The first 1000 idle waits asked for, and how many were asked for in all.
    std::vector<int> waits;
    size_t waitCount = 0;
    // Messages are handed out only once this many idle waits were asked for.
    size_t holdUntilWaits = 0;
    // The completion report raises in the driver.
    std::atomic<bool> raiseOnComplete {false};
    // The driver raises after it has handed a message out.
    std::atomic<bool> raiseAfterNext {false};
    // Run on the stage's thread as each failed message is reported.
    std::function<void()> onFail;

    // Frees what was never handed out. No lock is taken, so the threads that use the script must
    // have ended by now; ~Half sees to that by dropping the channel before its members go.
    ~Script() {
        for (KivpMessage* m : out) {
            KivpSessionFilterUtil::release(m);
        }
    }
    // Appends behind whatever is still waiting and takes ownership of the messages. The lock lets
    // a test add more while the channel is running.
    void add(const std::vector<KivpMessage*>& messages) {
        std::lock_guard<std::mutex> lock(mutex);
        out.insert(out.end(), messages.begin(), messages.end());
    }
    // Returns a copy, so the caller can compare it while further notifications are still being
    // recorded.
    std::vector<std::string> receivedKinds() {
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }
};

// The adapter is the Script pointer that scriptTable() stores in the table, so the cast holds for
// callbacks reached through that table.
inline Script* scriptOf(void* adapter) { return static_cast<Script*>(adapter); }

// Fills a slot only when the caller offers it and it is still empty. On false nothing has changed,
// and the message stays at the head of the queue for a later call.
template <class T>
inline bool take(KivpMessage* front, T** slot) {
    if (slot == nullptr || *slot != nullptr) {
        return false;
    }
    *slot = static_cast<T*>(front);
    return true;
}

// Hands out at most one message per call and looks only at the head of the queue. If the slot for
// the head is missing or occupied, the messages behind it wait as well, which keeps the scripted
// order.
inline int scriptNext(void* a, KivpRequestMessage** request, KivpResponseMessage** response,
               KivpFileRequestMessage** fileRequest, KivpFileResponseMessage** fileResponse,
               KivpFileSyncRequestMessage** fileSyncRequest, KivpFileSyncResponseMessage** fileSyncResponse,
               KivpDataChunkMessage** dataChunk, KivpTextBlockMessage** textBlock, KivpSignalMessage** signal,
               lr::LuzoException** exception) {
    Script* s = scriptOf(a);
    std::lock_guard<std::mutex> lock(s->mutex);
    // With holdUntilWaits at 3, calls return nothing until scriptWait has recorded three waits.
    // The test uses the size of waits, which stops at 1000, so a larger hold would not be reached.
    if (s->out.empty() || s->waits.size() < s->holdUntilWaits) {
        return 0;
    }
    KivpMessage* m = s->out.front();
    bool taken = false;
    // The file, chunk and text kinds are asked before the plain request and response, in line with
    // kindOf().
    if (m->isDataChunk()) taken = take(m, dataChunk);
    else if (m->isTextBlock()) taken = take(m, textBlock);
    else if (m->isFileRequest()) taken = take(m, fileRequest);
    else if (m->isFileResponse()) taken = take(m, fileResponse);
    else if (m->isFileSyncRequest()) taken = take(m, fileSyncRequest);
    else if (m->isFileSyncResponse()) taken = take(m, fileSyncResponse);
    else if (m->isRequest()) taken = take(m, request);
    else if (m->isResponse()) taken = take(m, response);
    else if (m->isSignal()) taken = take(m, signal);
    if (taken) {
        s->out.pop_front();
        // Raised after the message has been put in its slot and popped, so the caller gets a
        // message and an exception from one call and ~Script no longer frees that message. A call
        // that hands out nothing does not raise.
        if (s->raiseAfterNext) {
            *exception = new lr::LuzoIllegalStateException("kiv_testing::halves::Script", __LINE__, "next failed");
            return 128;
        }
    }
    return 0;
}

// Answers no to both questions about further requests, so an empty script does not count as
// finished and the session keeps asking for messages.
inline int scriptAnswer(void*, bool* answer, lr::LuzoException**) {
    *answer = false;
    return 0;
}
inline int scriptNothing(void*, lr::LuzoException**) { return 0; }
// Records the requested time and returns at once without sleeping, so an idle stage comes round
// again quickly. The cap keeps the vector bounded: after 1500 waits it holds 1000 entries while
// waitCount is 1500.
inline int scriptWait(void* a, int microseconds, lr::LuzoException**) {
    Script* s = scriptOf(a);
    std::lock_guard<std::mutex> lock(s->mutex);
    ++s->waitCount;
    if (s->waits.size() < 1000) {
        s->waits.push_back(microseconds);
    }
    return 0;
}
// Reports success and leaves the event slot untouched, which means there is no event.
inline int scriptEvent(void*, _kiv::proto::evt::KivpEvent**, lr::LuzoException**) { return 0; }
// One template serves each message type in the table. The message is only measured here, not
// freed.
template <class T>
inline int scriptComplete(void* a, T* m, lr::LuzoException** exception) {
    Script* s = scriptOf(a);
    // Tested before anything is recorded, so a completion that raises leaves completed and
    // completedLengths as they were.
    if (s->raiseOnComplete) {
        *exception = new lr::LuzoIllegalStateException("kiv_testing::halves::Script", __LINE__, "complete failed");
        return 128;
    }
    std::lock_guard<std::mutex> lock(s->mutex);
    s->completedLengths.push_back(m->_length());
    s->completed++;
    return 0;
}
// The count goes up before onFail runs, so the hook already sees its own failure included. onFail
// is read without the lock and therefore has to be set before the channel starts.
template <class T>
inline int scriptFail(void* a, T*, lr::LuzoException**) {
    scriptOf(a)->failed++;
    if (scriptOf(a)->onFail) {
        scriptOf(a)->onFail();
    }
    return 0;
}
template <class T>
inline int scriptNotify(void* a, T* m, lr::LuzoException**) {
    Script* s = scriptOf(a);
    std::lock_guard<std::mutex> lock(s->mutex);
    // Single and multiple forms arrive through the same table entry; the name stored here is what
    // tells them apart. The counter rises last, so a test that has seen notified reach n will find
    // n entries in both vectors.
    s->received.push_back(kindOf(m));
    s->receivedLengths.push_back(m->_length());
    s->notified++;
    return 0;
}

// The table keeps a bare pointer to the script, which therefore has to outlive it. Half declares
// the script before the table for this reason.
inline kiv_testing::TestDriverTable scriptTable(Script* script) {
    _KFMP_SESS_DRIVER* t = KivpAllocateSessionDriverTable();
    t->adapter = script;
    t->isNotAnyMoreRequestesPerformed = &scriptAnswer;
    t->isNotAnyMoreRequestesArizes = &scriptAnswer;
    t->noTransportWorkAnyMore = &scriptNothing;
    t->noFurtherNotification = &scriptNothing;
    t->nextMessage = &scriptNext;
    t->waitForNextMessage = &scriptWait;
    t->nextEvent = &scriptEvent;
// Sets three entries per kind: for Request these are completeRequest, failRequest and
// notifyRequest. The nine uses below fill 27 entries, each instantiated for the type its entry
// expects.
#define KIVP_SCRIPT_KIND(Kind, Type)                 \
    t->complete##Kind = &scriptComplete<Type>;       \
    t->fail##Kind = &scriptFail<Type>;               \
    t->notify##Kind = &scriptNotify<Type>;
    KIVP_SCRIPT_KIND(Request, KivpRequestMessage)
    KIVP_SCRIPT_KIND(Response, KivpResponseMessage)
    KIVP_SCRIPT_KIND(FileRequest, KivpFileRequestMessage)
    KIVP_SCRIPT_KIND(DataChunk, KivpDataChunkMessage)
    KIVP_SCRIPT_KIND(FileResponse, KivpFileResponseMessage)
    KIVP_SCRIPT_KIND(FileSyncRequest, KivpFileSyncRequestMessage)
    KIVP_SCRIPT_KIND(FileSyncResponse, KivpFileSyncResponseMessage)
    KIVP_SCRIPT_KIND(TextBlock, KivpTextBlockMessage)
    KIVP_SCRIPT_KIND(Signal, KivpSignalMessage)
#undef KIVP_SCRIPT_KIND
    return kiv_testing::TestDriverTable(t);
}

// Counts the messages the session reports received, by kind.
class ReceivedCounter : public interaction::listener::KivpMessageEventListener {
public:
    void onNextMessage(const interaction::KivpMessageEvent&) override {}
    void onSent(const interaction::KivpMessageEvent&) override {}
    void onSendingFailed(const interaction::KivpMessageEvent&) override {}
    // Stores the name instead of the message pointer, so the record stays valid after the message
    // is gone.
    void onReceived(const interaction::KivpMessageEvent& event) override {
        std::lock_guard<std::mutex> lock(mutex_);
        kinds_.push_back(kindOf(event.getMessage()));
    }
    void onNotified(const interaction::KivpMessageEvent&) override {}
    std::vector<std::string> kinds() {
        std::lock_guard<std::mutex> lock(mutex_);
        return kinds_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> kinds_;
};

// The handler of one side, established in the clear, with its protected steps open.
class StageHandler : public KivpSessionHandler {
public:
    // The base class takes ownership of the properties and the channel handler created here, but
    // not of the listener, which must outlive this handler.
    StageHandler(bool serving, interaction::listener::KivpMessageEventListener* listener)
        : KivpSessionHandler(serving, new KivpSessionProperties, KivpSessionChannelDefaultHandler::createInstance(),
                             nullptr, false, nullptr, nullptr, listener,
                             nullptr, nullptr, nullptr, nullptr, nullptr) {
        // Has to come before _finishNegotiation(): the establishment check there needs a defined
        // cipher and keeps its first result, so a cipher set later would not make the handler
        // established.
        getProperties()->setBlockCipherTransformation(1, false, false, false);
        _finishNegotiation(true);
    }
    using KivpSessionHandler::_abort;
};

// Which stages a channel runs.
struct Mix {
    bool headerSecurity;
    bool contentSecurity;
    bool headerCompression;
    bool contentCompression;
    // One flag is enough to have the stage built. Both flags are then passed on, so the stage
    // knows which part it covers.
    bool secure() const { return headerSecurity || contentSecurity; }
    bool compressing() const { return headerCompression || contentCompression; }
};

// A channel that builds its stages from the mix and a fixed key, as the primary channel does from
// the negotiated settings.
class StageChannel : public KivpSessionChannel {
public:
    StageChannel(int fd, KivpSessionHandler* handler, Mix mix)
        : KivpSessionChannel(_kiv::transport::KivtTxCtrlEndPoint::createWithSocket(fd, false), handler, nullptr, 0,
                             false, true, true),
          mix_(mix) {}
    // Ends the threads while this class is still whole. In the base destructor the overrides below
    // would no longer be reached by virtual calls.
    ~StageChannel() override { end(); }
    bool isPrimary() const override { return true; }
    bool isSecondary() const override { return false; }
    bool isLocalLoopback() const override { return false; }
    _kiv::transport::KivtLocalLoopback* getLocalLoopback() const override { return nullptr; }

    // The sender, the receiver and their stages must exist before the threads that run them are
    // started.
    void begin() {
        _setup();
        _start();
    }
    // As a session shuts a channel down: halt the stages, close the connection under the
    // receiver, join.
    void end() {
        _halt();
        // A receiver waiting in a read is woken by the shutdown; joining first could wait for data
        // the peer does not send. The destructor calls end() too, so it runs a second time after a
        // test's own call.
        if (txcTep_ != nullptr) {
            txcTep_->shutdown(true, false);
        }
        _join();
    }
    void stopAll() { _stop(); }
    void joinAll() { _join(); }
    // This and the next three return null when the mix leaves the stage out, or before begin() has
    // built it.
    _kiv::proto::filter::KivpSessionEncrypter* encrypter() const { return encrypter_; }
    _kiv::proto::filter::KivpSessionDecrypter* decrypter() const { return decrypter_; }
    _kiv::proto::filter::KivpSessionCompressor* compressor() const { return compressor_; }
    _kiv::proto::filter::KivpSessionDecompressor* decompressor() const { return decompressor_; }

protected:
    void _setup() override {
        sender_ = KivpSessionSender::createInstance(txcTep_, handler_, this, nullptr);
        receiver_ = KivpSessionReceiver::createInstance(txcTep_, handler_, this, nullptr);
        const Bytes key = dataKey();
        if (mix_.secure()) {
            // Both directions get the same key and settings, so each half can open what the other
            // half sealed.
            encrypter_ = sender_->createEncryptionFilter(mix_.headerSecurity, mix_.contentSecurity, AES256_CBC_HMAC,
                                                         key.data(), key.size(), SHA256, false);
            decrypter_ = receiver_->createDecryptionFilter(mix_.headerSecurity, mix_.contentSecurity,
                                                           AES256_CBC_HMAC, key.data(), key.size(), SHA256, false);
        }
        if (mix_.compressing()) {
            // The compressor is attached to the encrypter if there is one and to the sender
            // otherwise, so the encrypter has to be created first. With Mix {true, false, false,
            // true} the sender makes the encrypter, and the encrypter makes the compressor.
            compressor_ = encrypter_ != nullptr
                              ? encrypter_->createCompressionFilter(mix_.headerCompression, mix_.contentCompression,
                                                                    LEVEL_DEFAULT)
                              : sender_->createCompressionFilter(mix_.headerCompression, mix_.contentCompression,
                                                                 LEVEL_DEFAULT);
            // Mirrors the sending side: the decompressor hangs on the decrypter when the channel
            // is secure, else directly on the receiver.
            decompressor_ = decrypter_ != nullptr
                                ? decrypter_->createDecompressionFilter(mix_.headerCompression, mix_.contentCompression)
                                : receiver_->createDecompressionFilter(mix_.headerCompression, mix_.contentCompression);
        }
        setupMaxBufferSizeLimit(1048576, 1);
        setup_ = true;
    }

private:
    Mix mix_;
};

// One half: handler, scripted operation, channel. The channel goes first at the end.
struct Half {
    // The order of the members matters. The table points at the script and the handler at the
    // listener, and members are destroyed in reverse, so whatever is pointed at goes last.
    ReceivedCounter listener;
    Script script;
    kiv_testing::TestDriverTable table {scriptTable(&script)};
    kiv_testing::KivpTestOperationHandler operation;
    std::unique_ptr<StageHandler> handler;
    std::unique_ptr<StageChannel> channel;

    // Builds the channel without starting it. A test can still fill the script and set its flags
    // before it calls channel->begin().
    Half(bool serving, int fd, Mix mix, uint16_t sequence = SEQ)
        : operation(sequence), handler(new StageHandler(serving, &listener)) {
        // The operation is loaded, marked as negotiated, validated and given its scripted driver
        // before the channel exists, so no stage can meet a half-prepared operation.
        handler->loadOperationHandler(&operation);
        operation._onNegotiated(true, 0);
        handler->validateOperationHandler(&operation);
        operation.loadDriver(table.get());
        channel.reset(new StageChannel(fd, handler.get(), mix));
    }
    ~Half() {
        // Destroying the channel joins its threads. After that nothing of it can still be using
        // the operation that is unloaded next.
        channel.reset();
        handler->unloadOperationHandler(&operation);
    }
};

// Waits (bounded) for a condition another thread makes true.
inline bool eventually(const std::function<bool()>& condition) {
    // The condition is tested before the deadline, so one that already holds returns without a
    // sleep. It runs on the calling thread every 2 ms or so and must do its own locking. The
    // steady clock keeps the 20 seconds unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Take the names before the messages go to Script::add(); afterwards the session may already have
// freed them.
inline std::vector<std::string> kindsOf(const std::vector<KivpMessage*>& messages) {
    std::vector<std::string> kinds;
    for (KivpMessage* m : messages) {
        kinds.push_back(kindOf(m));
    }
    return kinds;
}

// A scripted peer: bytes written straight onto the connection of a half that protects its messages.
struct BadPeer {
    kiv_testing::KivtTcpPair pair;
    std::unique_ptr<Half> half;
    // The half works on a duplicate of the server descriptor, so the pair and the channel can each
    // close their own. The half is declared after the pair and is therefore torn down first.
    explicit BadPeer(Mix mix) : half(new Half(true, dup(pair.server()), mix)) { half->channel->begin(); }
    // A short write counts as a failure. ASSERT_EQ leaves only this function, so the calling test
    // carries on unless it checks for the failure itself.
    void write(const Bytes& bytes) const { ASSERT_EQ(::write(pair.client(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    // The Signal the half sends on abort, read from the peer's side.
    uint16_t resetReason() const { return resetReasonAt(pair.client()); }

    // The reason of the first reset Signal read from the connection (not closed), 0 for none.
    static uint16_t resetReasonAt(int fd) {
        std::unique_ptr<_kiv::transport::KivtTxCtrlEndPoint> peer(
            _kiv::transport::KivtTxCtrlEndPoint::createWithSocket(fd, true));
        peer->setTimeout(10, 10);
        // Looks at up to 20 messages, because others may be on the wire ahead of the reset.
        for (int i = 0; i < 20; ++i) {
            // Declared inside the loop so that every receive starts with empty slots.
            KivpRequestMessage* request = nullptr;
            KivpResponseMessage* response = nullptr;
            KivpFileRequestMessage* fileRequest = nullptr;
            KivpFileResponseMessage* fileResponse = nullptr;
            KivpFileSyncRequestMessage* fileSyncRequest = nullptr;
            KivpFileSyncResponseMessage* fileSyncResponse = nullptr;
            KivpDataChunkMessage* dataChunk = nullptr;
            KivpTextBlockMessage* textBlock = nullptr;
            KivpSignalMessage* signal = nullptr;
            KivpNopMessage* nop = nullptr;
            KivpCompressedMessage* compressed = nullptr;
            KivpSecureMessage* secure = nullptr;
            bool endOfStream = false;
            peer->receiveNextMessage({.request = &request,
                                      .response = &response,
                                      .fileRequest = &fileRequest,
                                      .dataChunk = &dataChunk,
                                      .fileResponse = &fileResponse,
                                      .fileSyncRequest = &fileSyncRequest,
                                      .fileSyncResponse = &fileSyncResponse,
                                      .textBlock = &textBlock,
                                      .signal = &signal,
                                      .nop = &nop,
                                      .compressed = &compressed,
                                      .secure = &secure},
                                     &endOfStream);
            // Whatever arrived is owned from here on and is freed at the end of the round, also on
            // the early returns. The signal has its own pointer because its type is needed below.
            std::unique_ptr<KivpMessage> owned[] = {
                std::unique_ptr<KivpMessage>(request),         std::unique_ptr<KivpMessage>(response),
                std::unique_ptr<KivpMessage>(fileRequest),     std::unique_ptr<KivpMessage>(fileResponse),
                std::unique_ptr<KivpMessage>(fileSyncRequest), std::unique_ptr<KivpMessage>(fileSyncResponse),
                std::unique_ptr<KivpMessage>(dataChunk),       std::unique_ptr<KivpMessage>(textBlock),
                std::unique_ptr<KivpMessage>(nop),             std::unique_ptr<KivpMessage>(compressed),
                std::unique_ptr<KivpMessage>(secure)};
            std::unique_ptr<KivpSignalMessage> ownedSignal(signal);
            if (endOfStream) {
                return 0;
            }
            // A signal without a reset is dropped and reading goes on.
            if (signal != nullptr && signal->hasReset()) {
                return signal->getResetReason();
            }
        }
        return 0;
    }
};

// Returns the bytes the message takes on the wire. Without a filter that is its plain form; with
// one, the message is written into the filter and the secure message that results is serialized
// instead.
template <class M>
inline Bytes wireOf(M& message, Filter* through = nullptr) {
    message._fix2send();
    kiv_testing::KivpMemoryFilter out;
    if (through == nullptr) {
        message.s_send(out.filter.get());
        return out.stage->sent;
    }
    message.s_send(through);
    std::unique_ptr<KivpSecureMessage> secure(through->getEncryptionFilter()->takeEncrypted());
    // The message belongs to the caller, so the secure message lets go of its source before it is
    // deleted at the end of this function.
    secure->takeSource();
    secure->_fix2send();
    secure->s_send(out.filter.get());
    return out.stage->sent;
}

// Uses the key, cipher and digest of StageChannel's stages together with aaData(), so a half with
// a secure mix can open what wireOf() sends through this filter.
inline std::unique_ptr<Filter> encryptor() {
    const Bytes key = dataKey();
    const Bytes aad = aaData();
    return std::unique_ptr<Filter>(
        Filter::createEncryptionIOFilter(AES256_CBC_HMAC, key.data(), key.size(), SHA256, false, aad.data(), aad.size()));
}

}  // namespace kiv_testing::halves
