/*
 * Declares the stage that compresses outbound messages between a message source and a sender or
 * encrypter. An instance comes from createInstance, may be switched to a bonding filter, and is
 * then started; after that the stage behind polls nextMessage and returns each compressed message
 * through completeCompressed or failCompressed. The thread, the queue and the halt flag are
 * inherited from KivpSessionStage, which reaches this class through the private overrides.
 */
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "protocol/session/filter/kivp_session_stage.h"
#include "protocol/session/filter/kivp_session_filter_slots.h"

namespace _kiv::proto::msg::filter {
class KivpMessageCompressionFilter;
}  // namespace _kiv::proto::msg::filter

namespace _kiv::proto::filter {

class KivpSessionChannelBondingFilter;
class KivpSessionEncrypter;
struct KivpSessionFilterSlots;

// The outbound compression stage of a channel: pulls messages from the stage in front, deflates
// them into compressed messages and hands those to the stage behind it.
class KivpSessionCompressor : public KivpSessionStage {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::filter::KivpSessionCompressor";
    static constexpr const char* THREAD_NAME_ = "_kiv::proto::filter::KivpSessionCompressor_thread";

    // The overloads differ only in the type of the neighbour behind, so a bare nullptr for that
    // argument would be ambiguous. The caller receives a plain pointer to an object made with new.
    static KivpSessionCompressor* createInstance(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                 KivpSessionSender* sender, bool header, bool content,
                                                 uint16_t level);
    static KivpSessionCompressor* createInstance(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                 KivpSessionEncrypter* encrypter, bool header, bool content,
                                                 uint16_t level);
    // Copying is ruled out because the destructor deletes filter_; two copies would delete the
    // same filter.
    KivpSessionCompressor(const KivpSessionCompressor&) = delete;
    KivpSessionCompressor& operator=(const KivpSessionCompressor&) = delete;
    ~KivpSessionCompressor() override;

    void setChannelBondingFilter(KivpSessionChannelBondingFilter* filter);
    void start();
    void halt();
    // The next queued message into the slot of its kind; how many were placed (0 or 1).
    unsigned short nextMessage(const ::_kiv::proto::msg::KivpMessageSlots& slots);
    void completeCompressed(::_kiv::proto::msg::KivpCompressedMessage* message);
    void failCompressed(::_kiv::proto::msg::KivpCompressedMessage* message);
    void onNoTransportWorkAnyMore();


private:
    KivpSessionCompressor(KivpSessionHandler* handler, KivpSessionChannel* channel, KivpSessionSender* sender,
                          KivpSessionEncrypter* encrypter, bool header, bool content,
                          ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter);
    static KivpSessionCompressor* _create(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                          KivpSessionSender* sender, KivpSessionEncrypter* encrypter, bool header,
                                          bool content, uint16_t level);

    void _run() override;
    bool _isFinished();
    void _pollNextMessage(KivpSessionFilterSlots& slots);
    void _convert(::_kiv::proto::msg::KivpMessage* message, bool compress, bool timed);
    void _offerMessage(::_kiv::proto::msg::KivpMessage* message);
    void _abort(::luzo::_rt::LuzoException& e) override;
    void _releaseQueued() override;

    // Null once a bonding filter is set, which is why it is kept apart from the inherited handler_
    // that failures are reported to.
    KivpSessionHandler* sourceHandler_ = nullptr;
    // createInstance fills either this or encrypter_ and leaves the other null.
    KivpSessionSender* sender_ = nullptr;
    KivpSessionEncrypter* encrypter_ = nullptr;
    bool headerCompression_ = false;
    bool contentCompression_ = false;
    ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter_ = nullptr;
    ::_kiv::proto::msg::filter::KivpMessageCompressionFilter* compressionFilter_ = nullptr;
};

}  // namespace _kiv::proto::filter
