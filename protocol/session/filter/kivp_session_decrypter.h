#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol/session/filter/kivp_session_filter_slots.h"

namespace _kiv::proto::filter {

class KivpSessionChannelBondingFilter;
class KivpSessionDecompressor;

// The inbound decryption stage of a channel: rebuilds the inner message of each secure message
// and hands it on. With compression in force it creates the decompression stage behind it.
class KivpSessionDecrypter {
public:
    static constexpr const char* CLAZZ = "_kiv::proto::filter::KivpSessionDecrypter";

    static KivpSessionDecrypter* createInstance(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                KivpSessionReceiver* receiver, bool header, bool content,
                                                uint8_t cipher, const void* key, size_t keyLength, uint8_t digest,
                                                bool noDataIntegrityChecking, const void* aad, size_t aadLength);
    static KivpSessionDecrypter* createInstance(KivpSessionHandler* handler, KivpSessionChannel* channel,
                                                KivpSessionReceiver* receiver, bool header, bool content,
                                                ::_kiv::proto::msg::filter::KivpMessageIOFilter* filter);
    virtual ~KivpSessionDecrypter();

    KivpSessionDecompressor* createDecompressionFilter(bool header, bool content);
    void setChannelBondingFilter(KivpSessionChannelBondingFilter* filter);
    void setupMaxBufferSizeLimit(size_t size, int channels);
    void start();
    void stop();
    void halt();
    void join();
    void abort(::luzo::_rt::LuzoException& e);
    KIVP_SESSION_FILTER_NOTIFY_DECLARATIONS
    void notifySecure(::_kiv::proto::msg::KivpSecureMessage* message);
};

}  // namespace _kiv::proto::filter
