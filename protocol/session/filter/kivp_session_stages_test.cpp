// The four stage threads between two real halves: session handlers with a scripted driver each,
// channels with their sender, receiver and stages, over a TCP pair on 127.0.0.1.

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
#include "protocol/session/interaction/kivp_notification_events.h"
#include "protocol/session/interaction/listener/kivp_event_listeners.h"
#include "protocol/session/kfmp_sess_driver.h"
#include "protocol/session/kivp_exception.h"
#include "protocol/session/kivp_session_channel.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_session_receiver.h"
#include "protocol/session/kivp_session_sender.h"
#include "testing/kivd_test_driver.h"
#include "testing/kivp_log_capture.h"
#include "testing/kivp_memory_filter.h"
#include "testing/kivp_synthetic_clock.h"
#include "transport/kivt_tcp_pair_test.h"
#include "transport/kivt_tx_ctrl_end_point.h"

namespace {

using namespace _kiv::proto;
using namespace _kiv::proto::msg;
using _kiv::proto::filter::KivpSessionFilterUtil;
using kiv_testing::KivpLogCapture;
namespace lr = luzo::_rt;
using Bytes = std::vector<uint8_t>;
using Filter = _kiv::proto::msg::filter::KivpMessageIOFilter;

constexpr uint16_t SEQ = 7;
constexpr uint8_t AES256_CBC_HMAC = 8;
constexpr uint8_t SHA256 = 7;
constexpr uint16_t LEVEL_DEFAULT = 0x0001;

Bytes dataKey() {
    Bytes key(256);
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>(i * 29 + 3);
    }
    return key;
}

// Both halves compute the same additional data without a primary channel.
Bytes aaData() {
    return {0x13, 2, 0, 0, 0, 0, 0, 0};
}

void* heapCopy(size_t n, uint8_t seed) {
    auto* p = static_cast<uint8_t*>(std::malloc(n == 0 ? 1 : n));
    for (size_t i = 0; i < n; ++i) {
        p[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return p;
}

std::string kindOf(const KivpMessage* m) {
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
std::vector<KivpMessage*> everyKind(uint8_t seed) {
    std::vector<KivpMessage*> all;
    all.push_back(KivpRequestMessage::createInstance(false));
    auto* fileRequest = KivpSingleFileRequestMessage::createInstance(KivpMessageHeader::createInstance(false), 8);
    fileRequest->setPath('/', 5, "a.txt", true, false, true, true);
    all.push_back(fileRequest);
    all.push_back(KivpMultipleFileRequestMessage::createInstance());
    auto* chunk = KivpSingleDataChunkMessage::createInstance(3);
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
    block->setTextBlockText(7, "/home/u");
    all.push_back(block);
    all.push_back(KivpMultipleTextBlockMessage::createInstance());
    for (KivpMessage* m : all) {
        m->setOperationSequence(SEQ);
    }
    return all;
}

// A driver that sends a script of messages and records what reaches it.
struct Script {
    std::mutex mutex;
    std::deque<KivpMessage*> out;
    std::vector<std::string> received;
    std::vector<uint32_t> receivedLengths;
    std::vector<uint32_t> completedLengths;
    std::atomic<int> completed {0};
    std::atomic<int> failed {0};
    std::atomic<int> notified {0};
    std::vector<int> waits;
    // Messages are handed out only once this many idle waits were asked for.
    size_t holdUntilWaits = 0;

    ~Script() {
        for (KivpMessage* m : out) {
            KivpSessionFilterUtil::release(m);
        }
    }
    void add(const std::vector<KivpMessage*>& messages) {
        std::lock_guard<std::mutex> lock(mutex);
        out.insert(out.end(), messages.begin(), messages.end());
    }
    std::vector<std::string> receivedKinds() {
        std::lock_guard<std::mutex> lock(mutex);
        return received;
    }
};

Script* scriptOf(void* adapter) { return static_cast<Script*>(adapter); }

template <class T>
bool take(KivpMessage* front, T** slot) {
    if (slot == nullptr || *slot != nullptr) {
        return false;
    }
    *slot = static_cast<T*>(front);
    return true;
}

int scriptNext(void* a, KivpRequestMessage** request, KivpResponseMessage** response,
               KivpFileRequestMessage** fileRequest, KivpFileResponseMessage** fileResponse,
               KivpFileSyncRequestMessage** fileSyncRequest, KivpFileSyncResponseMessage** fileSyncResponse,
               KivpDataChunkMessage** dataChunk, KivpTextBlockMessage** textBlock, KivpSignalMessage** signal,
               lr::LuzoException**) {
    Script* s = scriptOf(a);
    std::lock_guard<std::mutex> lock(s->mutex);
    if (s->out.empty() || s->waits.size() < s->holdUntilWaits) {
        return 0;
    }
    KivpMessage* m = s->out.front();
    bool taken = false;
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
    }
    return 0;
}

int scriptAnswer(void*, bool* answer, lr::LuzoException**) {
    *answer = false;
    return 0;
}
int scriptNothing(void*, lr::LuzoException**) { return 0; }
int scriptWait(void* a, int microseconds, lr::LuzoException**) {
    Script* s = scriptOf(a);
    std::lock_guard<std::mutex> lock(s->mutex);
    if (s->waits.size() < 1000) {
        s->waits.push_back(microseconds);
    }
    return 0;
}
int scriptEvent(void*, _kiv::proto::evt::KivpEvent**, lr::LuzoException**) { return 0; }
template <class T>
int scriptComplete(void* a, T* m, lr::LuzoException**) {
    Script* s = scriptOf(a);
    std::lock_guard<std::mutex> lock(s->mutex);
    s->completedLengths.push_back(m->_length());
    s->completed++;
    return 0;
}
template <class T>
int scriptFail(void* a, T*, lr::LuzoException**) {
    scriptOf(a)->failed++;
    return 0;
}
template <class T>
int scriptNotify(void* a, T* m, lr::LuzoException**) {
    Script* s = scriptOf(a);
    std::lock_guard<std::mutex> lock(s->mutex);
    s->received.push_back(kindOf(m));
    s->receivedLengths.push_back(m->_length());
    s->notified++;
    return 0;
}

kiv_testing::TestDriverTable scriptTable(Script* script) {
    _KFMP_SESS_DRIVER* t = KivpAllocateSessionDriverTable();
    t->adapter = script;
    t->isNotAnyMoreRequestesPerformed = &scriptAnswer;
    t->isNotAnyMoreRequestesArizes = &scriptAnswer;
    t->noTransportWorkAnyMore = &scriptNothing;
    t->noFurtherNotification = &scriptNothing;
    t->nextMessage = &scriptNext;
    t->waitForNextMessage = &scriptWait;
    t->nextEvent = &scriptEvent;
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
    StageHandler(bool serving, interaction::listener::KivpMessageEventListener* listener)
        : KivpSessionHandler(serving, new KivpSessionProperties, nullptr, nullptr, false, nullptr, nullptr, listener,
                             nullptr, nullptr, nullptr, nullptr, nullptr) {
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
    ~StageChannel() override { end(); }
    bool isPrimary() const override { return true; }
    bool isSecondary() const override { return false; }
    bool isLocalLoopback() const override { return false; }
    _kiv::transport::KivtLocalLoopback* getLocalLoopback() const override { return nullptr; }

    void begin() {
        _setup();
        _start();
    }
    // As a session shuts a channel down: halt the stages, close the connection under the
    // receiver, join.
    void end() {
        _halt();
        if (txcTep_ != nullptr) {
            txcTep_->shutdown(true, false);
        }
        _join();
    }
    void stopAll() { _stop(); }
    void joinAll() { _join(); }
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
            encrypter_ = sender_->createEncryptionFilter(mix_.headerSecurity, mix_.contentSecurity, AES256_CBC_HMAC,
                                                         key.data(), key.size(), SHA256, false);
            decrypter_ = receiver_->createDecryptionFilter(mix_.headerSecurity, mix_.contentSecurity,
                                                           AES256_CBC_HMAC, key.data(), key.size(), SHA256, false);
        }
        if (mix_.compressing()) {
            compressor_ = encrypter_ != nullptr
                              ? encrypter_->createCompressionFilter(mix_.headerCompression, mix_.contentCompression,
                                                                    LEVEL_DEFAULT)
                              : sender_->createCompressionFilter(mix_.headerCompression, mix_.contentCompression,
                                                                 LEVEL_DEFAULT);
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
    ReceivedCounter listener;
    Script script;
    kiv_testing::TestDriverTable table {scriptTable(&script)};
    kiv_testing::KivpTestOperationHandler operation {SEQ};
    std::unique_ptr<StageHandler> handler;
    std::unique_ptr<StageChannel> channel;

    Half(bool serving, int fd, Mix mix) : handler(new StageHandler(serving, &listener)) {
        handler->loadOperationHandler(&operation);
        operation._onNegotiated(true, 0);
        handler->validateOperationHandler(&operation);
        operation.loadDriver(table.get());
        channel.reset(new StageChannel(fd, handler.get(), mix));
    }
    ~Half() {
        channel.reset();
        handler->unloadOperationHandler(&operation);
    }
};

// Waits (bounded) for a condition another thread makes true.
bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::vector<std::string> kindsOf(const std::vector<KivpMessage*>& messages) {
    std::vector<std::string> kinds;
    for (KivpMessage* m : messages) {
        kinds.push_back(kindOf(m));
    }
    return kinds;
}

const std::vector<Mix> MIXES {
    {true, false, false, false},  {false, true, false, false}, {true, true, false, false},
    {false, false, true, false},  {false, false, false, true}, {false, false, true, true},
    {true, false, false, true},   {false, true, true, false},  {true, true, true, true},
};

std::string nameOf(const Mix& m) {
    return std::string("security ") + (m.headerSecurity ? "h" : "-") + (m.contentSecurity ? "c" : "-") +
           " compression " + (m.headerCompression ? "h" : "-") + (m.contentCompression ? "c" : "-");
}

TEST(KivpSessionStagesTest, EveryKindCrossesBothWaysOnceAndInOrderInEachMix) {
    for (const Mix& mix : MIXES) {
        SCOPED_TRACE(nameOf(mix));
        kiv_testing::KivtTcpPair pair;
        Half client(false, pair.takeClient(), mix);
        Half server(true, dup(pair.server()), mix);
        std::vector<KivpMessage*> toServer = everyKind(1);
        std::vector<KivpMessage*> toClient = everyKind(2);
        const std::vector<std::string> kinds = kindsOf(toServer);
        client.script.add(toServer);
        server.script.add(toClient);
        client.channel->begin();
        server.channel->begin();
        EXPECT_TRUE(eventually([&] {
            return server.script.notified.load() >= static_cast<int>(kinds.size()) &&
                   client.script.notified.load() >= static_cast<int>(kinds.size()) &&
                   client.script.completed.load() >= static_cast<int>(kinds.size()) &&
                   server.script.completed.load() >= static_cast<int>(kinds.size());
        })) << server.script.notified << " " << client.script.notified << " " << client.script.completed << " "
            << server.script.completed << " failed " << client.script.failed << " " << server.script.failed;
        EXPECT_EQ(server.script.receivedKinds(), kinds);
        EXPECT_EQ(client.script.receivedKinds(), kinds);
        {
            std::scoped_lock lock(server.script.mutex, client.script.mutex);
            EXPECT_EQ(server.script.receivedLengths, client.script.completedLengths);
        }
        // Once per plain or rebuilt message; plain ones are reported on arrival, before the stages.
        std::vector<std::string> reported = server.listener.kinds();
        std::vector<std::string> expected = kinds;
        std::sort(reported.begin(), reported.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(reported, expected);
        const auto ending = std::chrono::steady_clock::now();
        EXPECT_EQ(client.script.failed.load(), 0);
        client.channel->end();
        server.channel->end();
        EXPECT_TRUE(client.channel->getSender()->isFinished());
        EXPECT_TRUE(server.channel->getReceiver()->isFinished());
        EXPECT_LT(std::chrono::steady_clock::now() - ending, std::chrono::seconds(5));
    }
}

// What one half puts on the wire, read by a bare end point on the other descriptor: the kind of
// each message as it travels and the kind it carries.
struct WireRecord {
    std::string outer;
    std::string inner;
};

std::vector<WireRecord> readWire(int fd, size_t count) {
    std::unique_ptr<_kiv::transport::KivtTxCtrlEndPoint> peer(_kiv::transport::KivtTxCtrlEndPoint::createWithSocket(fd, false));
    peer->setTimeout(10, 10);
    const Bytes key = dataKey();
    const Bytes aad = aaData();
    std::unique_ptr<Filter> decryptor(
        Filter::createDecryptionIOFilter(AES256_CBC_HMAC, key.data(), key.size(), SHA256, false, aad.data(), aad.size()));
    std::unique_ptr<Filter> inflater(Filter::createDecompressionIOFilter());
    std::vector<WireRecord> records;
    while (records.size() < count) {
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
        peer->receiveNextMessage(&request, &response, &fileRequest, &fileResponse, &fileSyncRequest,
                                 &fileSyncResponse, &dataChunk, &textBlock, &signal, &nop, &compressed, &secure,
                                 &endOfStream);
        if (endOfStream) {
            break;
        }
        std::unique_ptr<KivpMessage> outer;
        for (KivpMessage* m : std::vector<KivpMessage*> {request, response, fileRequest, fileResponse, fileSyncRequest,
                                                         fileSyncResponse, dataChunk, textBlock, signal, nop,
                                                         compressed, secure}) {
            if (m != nullptr) {
                outer.reset(m);
            }
        }
        WireRecord record {kindOf(outer.get()), ""};
        std::unique_ptr<KivpMessage> inner;
        if (outer->isSecure()) {
            decryptor->getDecryptionFilter()->setEncrypted(static_cast<KivpSecureMessage*>(outer.get()));
            inner.reset(KivpSessionFilterUtil::rebuild(decryptor.get(), true, "test", "eos", "unknown"));
            record.inner = kindOf(inner.get());
        }
        KivpMessage* maybeCompressed = inner != nullptr ? inner.get() : outer.get();
        if (maybeCompressed->isCompressed()) {
            inflater->getDecompressionFilter()->setCompressed(static_cast<KivpCompressedMessage*>(maybeCompressed));
            std::unique_ptr<KivpMessage> inflated(
                KivpSessionFilterUtil::rebuild(inflater.get(), false, "test", "eos", "unknown"));
            record.inner += (record.inner.empty() ? "" : "/") + kindOf(inflated.get());
        }
        records.push_back(record);
    }
    return records;
}

TEST(KivpSessionStagesTest, TheFlagsChooseWhatIsProtectedAndWhatIsCompressed) {
    struct Case {
        Mix mix;
        // outer kind and what it carries, for a request, a data chunk and a text block
        std::vector<std::string> wire;
    };
    const std::vector<Case> cases {
        {{true, false, false, false}, {"secure:request", "single_data_chunk:", "single_text_block:"}},
        {{false, true, false, false}, {"request:", "secure:single_data_chunk", "secure:single_text_block"}},
        {{false, false, true, false}, {"compressed:request", "single_data_chunk:", "single_text_block:"}},
        {{false, false, false, true}, {"request:", "compressed:single_data_chunk", "compressed:single_text_block"}},
        // Every compressed message is encrypted, whichever security flag is on.
        {{true, false, false, true},
         {"secure:request", "secure:compressed/single_data_chunk", "secure:compressed/single_text_block"}},
        {{false, true, true, false}, {"secure:compressed/request", "secure:single_data_chunk", "secure:single_text_block"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(nameOf(c.mix));
        kiv_testing::KivtTcpPair pair;
        Half client(false, pair.takeClient(), c.mix);
        std::vector<KivpMessage*> all = everyKind(3);
        std::vector<KivpMessage*> picked;
        for (KivpMessage*& m : all) {
            if (m->isRequest() || m->isSingleDataChunk() || m->isSingleTextBlock()) {
                picked.push_back(m);
            } else {
                KivpSessionFilterUtil::release(m);
            }
        }
        client.script.add(picked);
        client.channel->begin();
        std::vector<std::string> wire;
        for (const WireRecord& r : readWire(pair.server(), picked.size())) {
            wire.push_back(r.outer + ":" + r.inner);
        }
        EXPECT_EQ(wire, c.wire);
        EXPECT_TRUE(eventually([&] { return client.script.completed.load() == 3; }));
        client.channel->end();
    }
}

// A scripted peer: bytes written straight onto the connection of a half that protects its messages.
struct BadPeer {
    kiv_testing::KivtTcpPair pair;
    std::unique_ptr<Half> half;
    explicit BadPeer(Mix mix) : half(new Half(true, dup(pair.server()), mix)) { half->channel->begin(); }
    void write(const Bytes& bytes) const { ASSERT_EQ(::write(pair.client(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    // The Signal the half sends on abort, read from the peer's side.
    uint16_t resetReason() const {
        std::unique_ptr<_kiv::transport::KivtTxCtrlEndPoint> peer(
            _kiv::transport::KivtTxCtrlEndPoint::createWithSocket(pair.client(), true));
        peer->setTimeout(10, 10);
        for (int i = 0; i < 20; ++i) {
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
            peer->receiveNextMessage(&request, &response, &fileRequest, &fileResponse, &fileSyncRequest,
                                     &fileSyncResponse, &dataChunk, &textBlock, &signal, &nop, &compressed, &secure,
                                     &endOfStream);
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
            if (signal != nullptr && signal->hasReset()) {
                return signal->getResetReason();
            }
        }
        return 0;
    }
};

template <class M>
Bytes wireOf(M& message, Filter* through = nullptr) {
    message._fix2send();
    kiv_testing::KivpMemoryFilter out;
    if (through == nullptr) {
        message.s_send(out.filter.get());
        return out.stage->sent;
    }
    message.s_send(through);
    std::unique_ptr<KivpSecureMessage> secure(through->getEncryptionFilter()->takeEncrypted());
    secure->takeSource();
    secure->_fix2send();
    secure->s_send(out.filter.get());
    return out.stage->sent;
}

std::unique_ptr<Filter> encryptor() {
    const Bytes key = dataKey();
    const Bytes aad = aaData();
    return std::unique_ptr<Filter>(
        Filter::createEncryptionIOFilter(AES256_CBC_HMAC, key.data(), key.size(), SHA256, false, aad.data(), aad.size()));
}

TEST(KivpSessionStagesTest, ABadPeerEndsTheSessionWithAnInternalErrorAndAResetSignal) {
    struct Case {
        const char* name;
        Mix mix;
        std::function<Bytes()> bytes;
        const char* logged;
    };
    const std::vector<Case> cases {
        {"welcome inside a secure message", {true, true, false, false},
         [] {
             std::unique_ptr<KivpWelcomeMessage> welcome(KivpWelcomeMessage::createInstance(false));
             auto e = encryptor();
             return wireOf(*welcome, e.get());
         },
         // The inner header is refused as it is read, before its kind is looked at.
         "_kiv::proto::KivpException @ _kiv::proto::filter::KivpSessionDecrypter"},
        {"flipped MAC byte", {true, true, false, false},
         [] {
             std::unique_ptr<KivpRequestMessage> request(KivpRequestMessage::createInstance(false));
             request->setOperationSequence(SEQ);
             auto e = encryptor();
             Bytes bytes = wireOf(*request, e.get());
             bytes.back() ^= 0x01;
             return bytes;
         },
         "MAC in secure message is invalid."},
        {"plain request in a header-secure session", {true, false, false, false},
         [] {
             std::unique_ptr<KivpRequestMessage> request(KivpRequestMessage::createInstance(false));
             request->setOperationSequence(SEQ);
             return wireOf(*request);
         },
         "Unprotected message in a protected session."},
        {"plain data chunk in a content-secure session", {false, true, false, false},
         [] {
             std::unique_ptr<KivpSingleDataChunkMessage> chunk(KivpSingleDataChunkMessage::createInstance(1));
             chunk->setOperationSequence(SEQ);
             return wireOf(*chunk);
         },
         "Unprotected message in a protected session."},
        {"empty inflated bytes", {false, false, true, true},
         [] {
             std::unique_ptr<KivpCompressedMessage> compressed(
                 KivpCompressedMessage::createInstance(KivpMessageHeader::createInstance(false), nullptr));
             // An empty zlib stream.
             static const uint8_t empty[] = {0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
             void* copy = std::malloc(sizeof(empty));
             std::memcpy(copy, empty, sizeof(empty));
             compressed->setCompressedBufferPtr(sizeof(empty), copy);
             compressed->getHeader()->setNonEncodedCommandType(0);
             return wireOf(*compressed);
         },
         "Unexpected end of stream in decompressing message."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KivpLogCapture capture;
        BadPeer peer(c.mix);
        peer.write(c.bytes());
        // A good message after the bad one reaches no driver.
        std::unique_ptr<KivpRequestMessage> after(KivpRequestMessage::createInstance(false));
        after->setOperationSequence(SEQ);
        auto e = encryptor();
        peer.write(c.mix.secure() ? wireOf(*after, e.get()) : wireOf(*after));
        EXPECT_EQ(peer.resetReason(), 0xFFFE);
        EXPECT_TRUE(eventually([&] { return peer.half->handler->isAborted(); }));
        EXPECT_EQ(peer.half->handler->getAbortReason(), 0xFFFE);
        EXPECT_TRUE(capture.contains(c.logged)) << [&] {
            std::string all;
            for (const std::string& line : capture.taken()) {
                if (line.find("Exception") != std::string::npos) {
                    all += line + "\n";
                }
            }
            return all;
        }();
        peer.half->channel->end();
        EXPECT_TRUE(peer.half->script.receivedKinds().empty());
    }
}

TEST(KivpSessionStagesTest, APeersPlainAbortSignalEndsTheSessionWithItsReason) {
    BadPeer peer({true, true, false, false});
    std::unique_ptr<KivpSignalMessage> abort(KivpSignalMessage::createInstance(0x9FFD, true));
    peer.write(wireOf(*abort));
    EXPECT_TRUE(eventually([&] { return peer.half->handler->isAborted(); }));
    EXPECT_EQ(peer.half->handler->getAbortReason(), 0x9FFD);
    peer.half->channel->end();
}

// An encryption stage on its own, fed by a half's handler; nothing takes from its queue.
struct LoneEncrypter {
    kiv_testing::KivtTcpPair pair;
    Half half;
    std::unique_ptr<_kiv::proto::filter::KivpSessionEncrypter> stage;
    explicit LoneEncrypter(bool contentSecurity) : half(false, pair.takeClient(), {true, contentSecurity, false, false}) {
        const Bytes key = dataKey();
        const Bytes aad = aaData();
        stage.reset(_kiv::proto::filter::KivpSessionEncrypter::createInstance(
            half.handler.get(), nullptr, nullptr, true, contentSecurity, AES256_CBC_HMAC, key.data(), key.size(),
            SHA256, false, aad.data(), aad.size()));
    }
    ~LoneEncrypter() {
        stage->halt();
        stage->join();
    }
};

TEST(KivpSessionStagesTest, IdleWaitsBackOffOnTheClockAndRestartAfterWork) {
    kiv_testing::KivpSyntheticClock clock;
    LoneEncrypter lone(false);
    {
        std::lock_guard<std::mutex> lock(lone.half.script.mutex);
        lone.half.script.holdUntilWaits = 10;
    }
    std::unique_ptr<KivpRequestMessage> request(KivpRequestMessage::createInstance(false));
    request->setOperationSequence(SEQ);
    lone.half.script.add({request.release()});
    EXPECT_EQ(lone.stage->getThroughputOfContent(), 0.0F);
    lone.stage->start();
    ASSERT_TRUE(eventually([&] {
        std::lock_guard<std::mutex> lock(lone.half.script.mutex);
        return lone.half.script.waits.size() >= 13;
    }));
    lone.stage->halt();
    lone.stage->join();
    std::vector<int> waits;
    {
        std::lock_guard<std::mutex> lock(lone.half.script.mutex);
        waits.assign(lone.half.script.waits.begin(), lone.half.script.waits.begin() + 13);
    }
    EXPECT_EQ(waits, (std::vector<int> {0, 1000, 2000, 4000, 8000, 16000, 32000, 64000, 64000, 64000, 1000, 2000, 4000}));
    // The request it made secure was never taken: given up with the halt, and reported once.
    EXPECT_EQ(lone.half.script.failed.load(), 1);
    EXPECT_TRUE(lone.stage->isFinished());
}

TEST(KivpSessionStagesTest, HaltWithAFullQueueGivesTheWaitingMessageUpOnce) {
    kiv_testing::KivpSyntheticClock clock;
    KivpLogCapture capture;
    LoneEncrypter lone(false);  // data chunks pass in clear: only the queue's bound matters
    std::vector<KivpMessage*> chunks;
    for (int i = 0; i < 5; ++i) {
        auto* chunk = KivpSingleDataChunkMessage::createInstance(1);
        chunk->setData(0, 5 * 1024 * 1024, heapCopy(5 * 1024 * 1024, 1), 0, false, 0);
        chunk->setOperationSequence(SEQ);
        chunks.push_back(chunk);
    }
    lone.half.script.add(chunks);
    lone.stage->start();
    // Four are queued; the fifth waits for room in steps of the default wait.
    ASSERT_TRUE(eventually([&] {
        for (long long wait : clock.waits()) {
            if (wait == 16000) {
                return true;
            }
        }
        return false;
    }));
    const long long before = clock.nowMicroseconds();
    lone.stage->halt();
    lone.stage->join();
    EXPECT_LE(clock.nowMicroseconds() - before, 16000 * 2);
    EXPECT_TRUE(capture.contains("offer_msg skipping due to halt"));
    EXPECT_EQ(lone.half.script.failed.load(), 5);  // the waiting one and the four queued, once each
    EXPECT_EQ(lone.half.script.completed.load(), 0);
}

TEST(KivpSessionStagesTest, WiringRules) {
    kiv_testing::KivtTcpPair pair;
    Half half(false, pair.takeClient(), {false, false, false, false});
    const Bytes key = dataKey();
    const Bytes aad = aaData();
    std::unique_ptr<_kiv::proto::filter::KivpSessionEncrypter> encrypter(
        _kiv::proto::filter::KivpSessionEncrypter::createInstance(half.handler.get(), nullptr, nullptr, true, true,
                                                                   AES256_CBC_HMAC, key.data(), key.size(), SHA256,
                                                                   false, aad.data(), aad.size()));
    EXPECT_THROW(encrypter->setChannelBondingFilter(nullptr), lr::LuzoNullPointerException);
    std::unique_ptr<_kiv::proto::filter::KivpSessionCompressor> compressor(
        encrypter->createCompressionFilter(true, true, LEVEL_DEFAULT));
    EXPECT_THROW(encrypter->createCompressionFilter(true, true, LEVEL_DEFAULT), lr::LuzoIllegalStateException);
    int notAFilter = 0;
    EXPECT_THROW(encrypter->setChannelBondingFilter(
                     reinterpret_cast<_kiv::proto::filter::KivpSessionChannelBondingFilter*>(&notAFilter)),
                 lr::LuzoIllegalStateException);
    EXPECT_THROW(encrypter->setupMaxBufferSizeLimit(1048576, 1), lr::LuzoIllegalStateException);  // no channel
    EXPECT_EQ(encrypter->getThroughputOfContent(), 0.0F);
    EXPECT_EQ(compressor->getThroughputOfContent(), 0.0F);

    // The session's own filter must be the kind the stage works with.
    std::unique_ptr<Filter> decrypting(
        Filter::createDecryptionIOFilter(AES256_CBC_HMAC, key.data(), key.size(), SHA256, false, aad.data(), aad.size()));
    std::unique_ptr<Filter> encrypting = encryptor();
    struct Refusal {
        std::function<void()> call;
        std::string message;
    };
    const std::vector<Refusal> refusals {
        {[&] { delete _kiv::proto::filter::KivpSessionEncrypter::createInstance(half.handler.get(), nullptr, nullptr, true, true, decrypting.get()); },
         "No encryption message filter was not found in an I/O filter supposed to be holding it."},
        {[&] { delete _kiv::proto::filter::KivpSessionDecrypter::createInstance(half.handler.get(), nullptr, nullptr, true, true, encrypting.get()); },
         "No decryption message filter was not found in an I/O filter supposed to be holding it."},
    };
    KivpLogCapture capture;
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.message);
        try {
            r.call();
            ADD_FAILURE() << "accepted";
        } catch (const lr::LuzoIllegalArgumentException& e) {
            EXPECT_EQ(e.getMessage(), r.message);
        }
    }
    EXPECT_TRUE(capture.contains("Internal error."));
    EXPECT_THROW(_kiv::proto::filter::KivpSessionEncrypter::createInstance(half.handler.get(), nullptr, nullptr, true,
                                                                           true, nullptr),
                 lr::LuzoNullPointerException);

    // A compressed message handed straight to a decryption stage is an internal error.
    std::unique_ptr<_kiv::proto::filter::KivpSessionDecrypter> decrypter(
        _kiv::proto::filter::KivpSessionDecrypter::createInstance(half.handler.get(), nullptr, nullptr, true, true,
                                                                   decrypting.get()));
    EXPECT_THROW(decrypter->notifyCompressed(
                     KivpCompressedMessage::createInstance(KivpMessageHeader::createInstance(false), nullptr)),
                 lr::LuzoRuntimeException);
    std::unique_ptr<_kiv::proto::filter::KivpSessionDecompressor> decompressor(decrypter->createDecompressionFilter(true, true));
    EXPECT_THROW(decrypter->createDecompressionFilter(true, true), lr::LuzoIllegalStateException);
}

}  // namespace
