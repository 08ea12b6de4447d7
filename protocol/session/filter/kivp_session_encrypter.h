/*
 * Declares the stage that sits between the session's outbound messages and the sender, with its
 * own thread and a queue. A creator picks one of the two createInstance forms, optionally adds a
 * compressor or bonding filter, and then calls start. From then on the worker fills the queue and
 * nextMessage drains it, until the source runs dry or halt is called.
 */
#pragma once

#include <sys/time.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "protocol/session/filter/kivp_session_stage.h"
#include "protocol/session/filter/kivp_session_filter_slots.h"

namespace _kiv::proto::msg::filter {
class KivpMessageEncryptionFilter;
}  // namespace _kiv::proto::msg::filter

namespace _kiv::proto::filter {

class KivpSessionChannelBondingFilter;
class KivpSessionCompressor;
struct KivpSessionFilterSlots;

// The outbound encryption stage of a channel: turns the messages of the stage in front into secure
// messages for the sender. With compression in force it creates the compression stage in front.
class KivpSessionEncrypter : public KivpSessionStage {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::filter::KivpSessionEncrypter";
    static constexpr const char* THREAD_NAME_ = "_kiv::proto::filter::KivpSessionEncrypter_thread";

    // Makes its own I/O filter from the key settings; the stage deletes it.
    static KivpSessionEncrypter* createInstance(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                KivpSessionSender* sender, bool header, bool content,
                                                uint8_t cipher, const void* key, size_t keyLength, uint8_t digest,
                                                bool noDataIntegrityChecking, const void* aad, size_t aadLength);
    // Uses the session's I/O filter without owning it.
    static KivpSessionEncrypter* createInstance(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                KivpSessionSender* sender, bool header, bool content,
                                                ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter);
    // A copy would delete the same ownFilter_ twice.
    KivpSessionEncrypter(const KivpSessionEncrypter&) = delete;
    KivpSessionEncrypter& operator=(const KivpSessionEncrypter&) = delete;
    ~KivpSessionEncrypter() override;

    // Allowed once per stage; a second call throws.
    KivpSessionCompressor* createCompressionFilter(bool header, bool content, uint16_t level);
    void setChannelBondingFilter(KivpSessionChannelBondingFilter* filter);
    void start();
    void halt();
    // The next queued message into the slot of its kind; how many were placed (0 or 1).
    unsigned short nextMessage(const ::_kiv::proto::msg::KivpMessageSlots& slots);
    // Both end calls drop the reference to a secure message handed out by nextMessage.
    void completeSecure(::_kiv::proto::msg::KivpSecureMessage* message);
    void failSecure(::_kiv::proto::msg::KivpSecureMessage* message);
    void onNoTransportWorkAnyMore();
    void setNoBlockRecvMessageBoundary();


private:
    // Private, so that creation goes through the checks in createInstance.
    KivpSessionEncrypter(KivpSessionHandler* handler, KivpSessionChannel* channel, KivpSessionSender* sender,
                         bool header, bool content, ::_kiv::proto::msg::filter::KivpMessageIOFilter* ownFilter,
                         ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter);

    void _run() override;
    bool _isFinished();
    void _pollNextMessage(KivpSessionFilterSlots& slots);
    // Consumes the message, also when it throws.
    void _convert(::_kiv::proto::msg::KivpMessage* message, bool encrypt, bool timed);
    // May block until the queue has room.
    void _offerMessage(::_kiv::proto::msg::KivpMessage* message);
    void _abort(::luzo::_rt::LuzoException& e) override;
    void _releaseQueued() override;

    // Set only while the handler is polled directly; null once a compressor or bonding filter is
    // in front.
    KivpSessionHandler* sourceHandler_ = nullptr;
    KivpSessionCompressor* compressor_ = nullptr;
    // Used for aborts and receive boundaries; finished messages reach the transport through the
    // queue instead.
    KivpSessionSender* sender_ = nullptr;
    // The two flags steer which plain messages are encrypted; compressed ones are encrypted
    // regardless.
    bool headerSecurity_ = false;
    bool contentSecurity_ = false;
    ::_kiv::proto::msg::filter::KivpMessageIOFilter* ownFilter_ = nullptr;
    ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter_ = nullptr;
    ::_kiv::proto::msg::filter::KivpMessageEncryptionFilter* encryptionFilter_ = nullptr;
};

}  // namespace _kiv::proto::filter
