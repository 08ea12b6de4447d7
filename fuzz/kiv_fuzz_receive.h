#pragma once

// The receiving half of a negotiated session for the receive target and its seed writer: a
// serving handler established in the clear, one channel over a connected socket with the
// receiver and the decryption (fixed key, kiv_fuzz::fixedDataKey) and decompression stages that
// a selector byte asks for, each stage on its own thread as a session runs them. The peer's bytes
// are written into the other end of a loop-back TCP connection, which is then reset: the receiver
// reads all of them, then meets the failure that ends a session whose peer went away.

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/rt/exceptions.h"
#include "fuzz/kiv_fuzz_messages.h"
#include "fuzz/kiv_fuzz_sockets.h"
#include "protocol/messages/kivp_message_header.h"
#include "protocol/session/filter/kivp_session_channel_bonding_filter.h"
#include "protocol/session/filter/kivp_session_compressor.h"
#include "protocol/session/filter/kivp_session_decompressor.h"
#include "protocol/session/filter/kivp_session_decrypter.h"
#include "protocol/session/filter/kivp_session_encrypter.h"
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
#include "testing/kivp_memory_filter.h"
#include "transport/kivt_tx_ctrl_end_point.h"

namespace kiv_fuzz::receive {

namespace proto = ::_kiv::proto;
namespace msg = ::_kiv::proto::msg;

// The selector's bits: which messages are protected and which compressed (headers: every kind but
// data chunks and text blocks, which are the content), and whether the rest is the peer's stream
// as sent or clear messages the target seals and compresses as a sending side's stages would.
inline constexpr uint8_t HEADER_SECURITY = 1;
inline constexpr uint8_t CONTENT_SECURITY = 2;
inline constexpr uint8_t HEADER_COMPRESSION = 4;
inline constexpr uint8_t CONTENT_COMPRESSION = 8;
inline constexpr uint8_t SEAL_HERE = 16;
// The channel is one of a bonded session's: what it receives goes through the bonding filter,
// in the order of the messages' sequences, to the session handler.
inline constexpr uint8_t BONDED = 32;

// Counts the messages the session reports received (the plain ones and those opened).
class Counter : public proto::interaction::listener::KivpMessageEventListener {
public:
    void onNextMessage(const proto::interaction::KivpMessageEvent&) override {}
    void onSent(const proto::interaction::KivpMessageEvent&) override {}
    void onSendingFailed(const proto::interaction::KivpMessageEvent&) override {}
    void onReceived(const proto::interaction::KivpMessageEvent&) override { ++received; }
    void onNotified(const proto::interaction::KivpMessageEvent&) override {}
    std::atomic<int> received {0};
};

// A driver's entry that takes what it is given.
template <class Item>
int takeIt(void*, Item*, ::luzo::_rt::LuzoException**) {
    return 0;
}

inline int nothing(void*, ::luzo::_rt::LuzoException**) { return 0; }

// The session's own operation (sequence 0, which the seeded messages name), negotiated, with a
// driver that takes every notification.
class Operation {
public:
    explicit Operation(proto::KivpSessionHandler& handler) : handler_(handler), operation_(0, 1) {
        _KFMP_SESS_DRIVER* table = proto::KivpAllocateSessionDriverTable();
        table->adapter = this;  // the entries need none, but a table without one is no driver
        table->notifyRequest = &takeIt<msg::KivpRequestMessage>;
        table->notifyResponse = &takeIt<msg::KivpResponseMessage>;
        table->notifyFileRequest = &takeIt<msg::KivpFileRequestMessage>;
        table->notifyDataChunk = &takeIt<msg::KivpDataChunkMessage>;
        table->notifyFileResponse = &takeIt<msg::KivpFileResponseMessage>;
        table->notifyFileSyncRequest = &takeIt<msg::KivpFileSyncRequestMessage>;
        table->notifyFileSyncResponse = &takeIt<msg::KivpFileSyncResponseMessage>;
        table->notifyTextBlock = &takeIt<msg::KivpTextBlockMessage>;
        table->notifySignal = &takeIt<msg::KivpSignalMessage>;
        table->noTransportWorkAnyMore = &nothing;
        table->noFurtherNotification = &nothing;
        table_.reset(table);
        handler_.loadOperationHandler(&operation_);
        operation_._onNegotiated(true, 0);
        handler_.validateOperationHandler(&operation_);
        operation_.loadDriver(table_.get());
    }
    ~Operation() { handler_.unloadOperationHandler(&operation_); }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

private:
    proto::KivpSessionHandler& handler_;
    kiv_testing::KivpTestOperationHandler operation_;
    kiv_testing::TestDriverTable table_;
};

// The serving handler, negotiated in the clear.
class Handler : public proto::KivpSessionHandler {
public:
    explicit Handler(Counter* counter)
        : KivpSessionHandler(true, new proto::KivpSessionProperties,
                             proto::KivpSessionChannelDefaultHandler::createInstance(), nullptr, false, nullptr,
                             nullptr, counter, nullptr, nullptr, nullptr, nullptr, nullptr) {
        getProperties()->setBlockCipherTransformation(1, false, false, false);
        _finishNegotiation(true);
    }
};

// One channel that receives only: the receiver and the stages of the selector.
class Channel : public proto::KivpSessionChannel {
public:
    Channel(int fd, proto::KivpSessionHandler* handler, uint8_t selector,
            proto::filter::KivpSessionChannelBondingFilter* bonding)
        : KivpSessionChannel(::_kiv::transport::KivtTxCtrlEndPoint::createWithSocket(fd, false), handler, nullptr, 0,
                             true, true, true),
          selector_(selector), bonding_(bonding) {}
    ~Channel() override {
        _halt();
        _join();
    }
    bool isPrimary() const override { return true; }
    bool isSecondary() const override { return false; }
    bool isLocalLoopback() const override { return false; }
    ::_kiv::transport::KivtLocalLoopback* getLocalLoopback() const override { return nullptr; }

    // After prepare, the stages on their threads, the receiver on this one until its transport
    // fails; then the stages finish what reached them.
    void prepare() {
        _setup();
        if (bonding_ != nullptr) {
            bonding_->registerChannel(this);
        }
    }
    void receive() {
        if (bonding_ != nullptr) {
            bonding_->start();
        }
        if (decompressor_ != nullptr) {
            decompressor_->start();
        }
        if (decrypter_ != nullptr) {
            decrypter_->start();
        }
        receiver_->run();
        if (decrypter_ != nullptr) {
            decrypter_->join();
        }
        if (decompressor_ != nullptr) {
            decompressor_->join();
        }
    }

    // The receiver has ended (a refusal, or the connection's end), or the session was aborted: a
    // session's own shutdown would end the connection under the receiver then.
    bool ended() const { return receiver_->isFinished() || handler_->isAborted(); }
    // What reached the stages has gone on, or a stage has ended (refused).
    bool drained() const {
        return (decrypter_ == nullptr || decrypter_->isDrained() || decrypter_->isFinished()) &&
               (decompressor_ == nullptr || decompressor_->isDrained() || decompressor_->isFinished());
    }

protected:
    // Both directions' stages, as a session's channel has them (their queues are sized by the
    // pair); only the receiving ones run.
    void _setup() override {
        sender_ = proto::KivpSessionSender::createInstance(txcTep_, handler_, this, nullptr);
        receiver_ = proto::KivpSessionReceiver::createInstance(txcTep_, handler_, this, bonding_);
        const bool headerSecurity = (selector_ & HEADER_SECURITY) != 0;
        const bool contentSecurity = (selector_ & CONTENT_SECURITY) != 0;
        const bool headerCompression = (selector_ & HEADER_COMPRESSION) != 0;
        const bool contentCompression = (selector_ & CONTENT_COMPRESSION) != 0;
        if (headerSecurity || contentSecurity) {
            const Bytes key = fixedDataKey();
            encrypter_ = sender_->createEncryptionFilter(headerSecurity, contentSecurity, CIPHER_AES256_CBC_HMAC,
                                                         key.data(), key.size(), DIGEST_SHA256, false);
            decrypter_ = receiver_->createDecryptionFilter(headerSecurity, contentSecurity, CIPHER_AES256_CBC_HMAC,
                                                           key.data(), key.size(), DIGEST_SHA256, false);
        }
        if (headerCompression || contentCompression) {
            compressor_ = encrypter_ != nullptr
                              ? encrypter_->createCompressionFilter(headerCompression, contentCompression, LEVEL)
                              : sender_->createCompressionFilter(headerCompression, contentCompression, LEVEL);
            decompressor_ = decrypter_ != nullptr
                                ? decrypter_->createDecompressionFilter(headerCompression, contentCompression)
                                : receiver_->createDecompressionFilter(headerCompression, contentCompression);
        }
        setupMaxBufferSizeLimit(DEFAULT_MAX_BUFFER_SIZE_, 1);
        setupReceiveLimit(receiveLimitOf(DEFAULT_MAX_BUFFER_SIZE_));
        setup_ = true;
    }

private:
    static constexpr uint16_t LEVEL = 0x0001;
    uint8_t selector_;
    proto::filter::KivpSessionChannelBondingFilter* bonding_;
};

// The additional data both halves of the fixed-key channel use (no primary channel yet).
inline Bytes aaData() {
    Counter counter;
    Handler handler(&counter);
    Bytes aad(proto::KivpSessionHandler::AAD_LENGTH_);
    aad.resize(handler.queryAaData(aad.data(), aad.size()));
    return aad;
}

// The peer's stream for clear messages, each sealed and compressed as the selector says a
// sending side's stages would; it stops at the first piece that is no message.
inline Bytes sealedStream(uint8_t selector, const uint8_t* data, size_t size) {
    static const Bytes aad = aaData();
    Sealer sealer(CIPHER_AES256_CBC_HMAC, aad);
    Bytes stream;
    size_t at = 0;
    while (at < size) {
        kiv_testing::KivpMemoryFilter memory;
        memory.feed(Bytes(data + at, data + size));
        std::unique_ptr<msg::KivpMessageHeader> header(msg::KivpMessageHeader::createInstance(false));
        bool endOfStream = false;
        try {
            header->s_recv(memory.filter.get(), &endOfStream);
        } catch (const ::luzo::_rt::LuzoException&) {
            break;
        }
        const size_t length = header->getLength();
        if (endOfStream || length == 0 || length > size - at) {
            break;
        }
        const bool content = header->isDataChunk() || header->isTextBlock();
        Bytes piece(data + at, data + at + length);
        at += length;
        if ((selector & (content ? CONTENT_COMPRESSION : HEADER_COMPRESSION)) != 0) {
            piece = Sealer::compress(piece.data(), piece.size());
        }
        if (!piece.empty() && (selector & (content ? CONTENT_SECURITY : HEADER_SECURITY)) != 0) {
            piece = sealer.seal(piece.data(), piece.size());
        }
        if (piece.empty()) {
            break;
        }
        stream.insert(stream.end(), piece.begin(), piece.end());
    }
    return stream;
}

// Receives the peer's bytes through the selector's channel; the number of messages the session
// reported received.
inline int receiveStream(uint8_t selector, const Bytes& stream) {
    static const bool pipeIgnored = [] {
        // The end point's abort writes its reset to a peer that is gone.
        std::signal(SIGPIPE, SIG_IGN);
        return true;
    }();
    (void)pipeIgnored;
    int fds[2];
    ::kiv_fuzz::connectedPair(fds);
    Counter counter;
    // The channel while it receives, under the lock: the peer looks at it, the receiving side
    // takes it away before it goes.
    std::mutex lock;
    Channel* receiving = nullptr;
    bool done = false;
    // The peer writes everything, waits until the end point has read all of it and the stages
    // have handed on what reached them (the receiver then waits on the connection), then resets
    // the connection: the receiver fails as it does when a peer goes away.
    std::thread peer([fd = fds[1], in = fds[0], &stream, &lock, &receiving, &done] {
        size_t at = 0;
        while (at < stream.size()) {
            const ssize_t n = write(fd, stream.data() + at, stream.size() - at);
            if (n <= 0) {
                break;
            }
            at += static_cast<size_t>(n);
        }
        const auto settled = [&] {
            int unsent = 0;
            int unread = 0;
            const std::lock_guard<std::mutex> guard(lock);
            if (done || (receiving != nullptr && receiving->ended())) {
                return true;  // refused: it reads no more
            }
            return ioctl(fd, SIOCOUTQ, &unsent) == 0 && unsent == 0 && ioctl(in, SIOCINQ, &unread) == 0 &&
                   unread == 0 && receiving != nullptr && receiving->drained();
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int calm = 0;
        while (calm < 5 && std::chrono::steady_clock::now() < deadline) {
            calm = settled() ? calm + 1 : 0;
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        ::kiv_fuzz::resetConnection(fd);
    });
    try {
        Handler handler(&counter);
        Operation operation(handler);
        // Ends its delivery when it goes, after the channel.
        std::unique_ptr<proto::filter::KivpSessionChannelBondingFilter> bonding(
            (selector & BONDED) != 0 ? proto::filter::KivpSessionChannelBondingFilter::createInstance(&handler)
                                     : nullptr);
        Channel channel(fds[0], &handler, selector, bonding.get());
        channel.prepare();
        {
            const std::lock_guard<std::mutex> guard(lock);
            receiving = &channel;
        }
        channel.receive();
        const std::lock_guard<std::mutex> guard(lock);
        receiving = nullptr;
        done = true;
    } catch (const ::luzo::_rt::LuzoException&) {
        peer.join();
        __builtin_trap();  // the channel's own set-up
    }
    peer.join();
    return counter.received.load();
}

}  // namespace kiv_fuzz::receive
