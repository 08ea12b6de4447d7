#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "foundation/rt/luzo_thread.h"
#include "protocol/session/filter/kivp_filter_message_queue.h"
#include "protocol/session/filter/kivp_session_filter_slots.h"
#include "runtime/util/kivu_thread_manager.h"

namespace _kiv::proto::msg::filter {
class KivpMessageCompressionFilter;
}  // namespace _kiv::proto::msg::filter

namespace _kiv::proto::filter {

class KivpSessionChannelBondingFilter;
class KivpSessionEncrypter;
struct KivpSessionFilterSlots;

// The outbound compression stage of a channel: pulls messages from the stage in front, deflates
// them into compressed messages and hands those to the stage behind it.
class KivpSessionCompressor : public ::luzo::_rt::LuzoRunnable {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::filter::KivpSessionCompressor";
    static constexpr const char* THREAD_NAME_ = "_kiv::proto::filter::KivpSessionCompressor_thread";

    static KivpSessionCompressor* createInstance(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                 KivpSessionSender* sender, bool header, bool content,
                                                 uint16_t level);
    static KivpSessionCompressor* createInstance(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                 KivpSessionEncrypter* encrypter, bool header, bool content,
                                                 uint16_t level);
    KivpSessionCompressor(const KivpSessionCompressor&) = delete;
    KivpSessionCompressor& operator=(const KivpSessionCompressor&) = delete;
    ~KivpSessionCompressor() override;

    void setChannelBondingFilter(KivpSessionChannelBondingFilter* filter);
    void setupMaxBufferSizeLimit(size_t size, int channels);
    void start();
    void stop();
    void halt();
    void join();
    bool isFinished();
    // Bits per second of data chunk compression; 0 before the first.
    float getThroughputOfContent() const;
    void waitForNextMessage(int microseconds);
    KIVP_SESSION_FILTER_NEXT_MESSAGE_DECLARATION
    void completeCompressed(::_kiv::proto::msg::KivpCompressedMessage* message);
    void failCompressed(::_kiv::proto::msg::KivpCompressedMessage* message);
    void onNoTransportWorkAnyMore();
    void abort(::luzo::_rt::LuzoException& e);

    void run() override;

private:
    KivpSessionCompressor(KivpSessionHandler* handler, KivpSessionChannel* channel, KivpSessionSender* sender,
                          KivpSessionEncrypter* encrypter, bool header, bool content,
                          ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter);
    static KivpSessionCompressor* _create(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                          KivpSessionSender* sender, KivpSessionEncrypter* encrypter, bool header,
                                          bool content, uint16_t level);

    void _run();
    bool _isFinished();
    void _pollNextMessage(KivpSessionFilterSlots& slots);
    void _convert(::_kiv::proto::msg::KivpMessage* message, bool compress, bool timed);
    void _offerMessage(::_kiv::proto::msg::KivpMessage* message);
    void _abort(::luzo::_rt::LuzoException& e);

    KivpSessionHandler* sourceHandler_ = nullptr;
    KivpSessionChannelBondingFilter* bondingFilter_ = nullptr;
    KivpSessionSender* sender_ = nullptr;
    KivpSessionEncrypter* encrypter_ = nullptr;
    KivpSessionHandler* handler_ = nullptr;
    KivpSessionChannel* channel_ = nullptr;
    KivpFilterMessageQueue queue_;
    bool headerCompression_ = false;
    bool contentCompression_ = false;
    ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter_ = nullptr;
    ::_kiv::proto::msg::filter::KivpMessageCompressionFilter* compressionFilter_ = nullptr;
    ::_kiv::util::KivuThreadManager thread_;
    std::atomic<bool> halted_ {false};
    std::atomic<bool> finished_ {false};
    std::atomic<unsigned long long> contentBytes_ {0};
    std::atomic<unsigned long long> contentTime_ {0};
};

}  // namespace _kiv::proto::filter
