/*
 * Runs a session's first connection over a transport end point or a local loop-back;
 * createInstance passes one and leaves the other null. Negotiation calls go straight to whichever
 * is present. setup() then creates the sender and receiver and, over an end point, builds
 * encryption and compression onto them from the negotiated properties. Life-cycle calls report
 * their outcome to the channel handler, while the two bandwidth contexts held here serve as the
 * session's budgets. A serving channel over an end point stays undecided until fixAsPrimary() or
 * fixAsSecondary() is called.
 */
#include "protocol/session/kivp_session_primary_channel.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <new>
#include <string>

#include "crypto/security/security_exceptions.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/messages/kivp_signal_message.h"
#include "protocol/messages/struct/body/kivp_struct_compressor_extension_body.h"
#include "protocol/session/filter/kivp_session_channel_bonding_filter.h"
#include "protocol/session/filter/kivp_session_compressor.h"
#include "protocol/session/filter/kivp_session_decompressor.h"
#include "protocol/session/filter/kivp_session_decrypter.h"
#include "protocol/session/filter/kivp_session_encrypter.h"
#include "protocol/session/kivp_session_channel_handler.h"
#include "protocol/session/kivp_session_clock.h"
#include "protocol/session/kivp_session_handler.h"
#include "protocol/session/kivp_session_held_message.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_session_receiver.h"
#include "protocol/session/kivp_session_sender.h"
#include "protocol/session/kivp_session_thread_util.h"
#include "protocol/session/kivp_transport_statistics.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "transport/kivt_local_loopback.h"
#include "transport/kivt_qwtp_util.h"
#include "transport/kivt_tx_ctrl_end_point.h"

namespace _kiv::proto {

namespace lr = ::luzo::_rt;
using namespace ::_kiv::proto::msg;
using ::_kiv::transport::KivtBandwidthManagedChannelContext;

// Only a server with an end point starts undecided: another session may yet take its connection
// over. A client and a loop-back have nothing to determine, so their flag starts false.
KivpSessionPrimaryChannel::KivpSessionPrimaryChannel(::_kiv::transport::KivtTxCtrlEndPoint* endPoint,
                                                     ::_kiv::transport::KivtLocalLoopback* loopback,
                                                     KivpSessionHandler* handler, bool server)
    : KivpSessionChannel(endPoint, handler, getChannelHandler(handler), 0, server, true, true), loopback_(loopback),
      determiningPrimary_(server && endPoint != nullptr) {
    outbound_.setInbound(false);
    outbound_.setNoAcquisitionByManager(true);
    inbound_.setInbound(true);
    inbound_.setNoAcquisitionByManager(true);
}

KivpSessionPrimaryChannel* KivpSessionPrimaryChannel::createInstance(::_kiv::transport::KivtTxCtrlEndPoint* endPoint,
                                                                     KivpSessionHandler* handler, bool server) {
    try {
        // A failed allocation leaves here as a LuzoStdException, not as std::bad_alloc.
        return new KivpSessionPrimaryChannel(endPoint, nullptr, handler, server);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivpSessionPrimaryChannel* KivpSessionPrimaryChannel::createInstance(::_kiv::transport::KivtLocalLoopback* loopback,
                                                                     KivpSessionHandler* handler, bool server) {
    try {
        return new KivpSessionPrimaryChannel(nullptr, loopback, handler, server);
    } catch (const std::bad_alloc& e) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

KivpSessionPrimaryChannel::~KivpSessionPrimaryChannel() {
    // The stage threads go before the end point they use.
    if (sender_ != nullptr) {
        // halt() has to come before join(), which would otherwise wait for a thread nobody told to
        // stop. Both stages are null when setup never got as far as creating them.
        sender_->halt();
        sender_->join();
    }
    if (receiver_ != nullptr) {
        receiver_->halt();
        receiver_->join();
    }
    // The pointer is only forgotten; the loop-back is not deleted here.
    loopback_ = nullptr;
}

::_kiv::transport::KivtEndPoint* KivpSessionPrimaryChannel::_endPoint() const {
    // Null when neither transport is left, as after fixAsSecondary().
    if (txcTep_ != nullptr) {
        return txcTep_;
    }
    return loopback_;
}

// False while the server is still deciding, false after fixAsSecondary() because the end point is
// gone, and false on a loop-back, which has no end point. Callers that mean the loop-back case
// have to ask isLocalLoopback().
bool KivpSessionPrimaryChannel::isPrimary() const { return !determiningPrimary_ && txcTep_ != nullptr; }

// The shared data interface asks for both directions, but this channel cannot be handed over
// between processes: export and import log an unexpected error and throw on every call.
void KivpSessionPrimaryChannel::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivpSessionPrimaryChannel::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivpSessionPrimaryChannel::disableSendContent() {
    _checkChannelHandler(__LINE__);
    // Cleared before the handler is told, so a callback that looks at the channel already finds
    // content sending disabled.
    canSendContent_ = false;
    channelHandler_->onCanSendContentDisabled(*this);
}

// Generates one forwarding method per message type. At most one of the two pointers is set, so a
// message goes out once. With neither set, after fixAsSecondary(), the call does nothing and a
// receive leaves the caller's pointer as it was, so callers should initialise it to null.
#define KIVP_PRIMARY_FORWARD(Name, Type)                     \
    void KivpSessionPrimaryChannel::Name(Type message) {     \
        if (txcTep_ != nullptr) {                            \
            txcTep_->Name(message);                          \
        }                                                    \
        if (loopback_ != nullptr) {                          \
            loopback_->Name(message);                        \
        }                                                    \
    }
KIVP_PRIMARY_FORWARD(sendWelcome, KivpWelcomeMessage*)
KIVP_PRIMARY_FORWARD(sendHello, KivpHelloMessage*)
KIVP_PRIMARY_FORWARD(sendReq, KivpRequestMessage*)
KIVP_PRIMARY_FORWARD(sendResp, KivpResponseMessage*)
KIVP_PRIMARY_FORWARD(receiveWelcome, KivpWelcomeMessage**)
KIVP_PRIMARY_FORWARD(receiveHello, KivpHelloMessage**)
KIVP_PRIMARY_FORWARD(welcomeOnNotified, KivpWelcomeMessage*)
KIVP_PRIMARY_FORWARD(helloOnNotified, KivpHelloMessage*)
KIVP_PRIMARY_FORWARD(requestOnNotified, KivpRequestMessage*)
KIVP_PRIMARY_FORWARD(responseOnNotified, KivpResponseMessage*)
#undef KIVP_PRIMARY_FORWARD

void KivpSessionPrimaryChannel::sendSecure(KivpSecureMessage* message) {
    // Secure messages exist only over an end point; on a loop-back this call and
    // secureOnNotified() do nothing and raise no error.
    if (txcTep_ != nullptr) {
        txcTep_->sendSecure(message);
    }
}

void KivpSessionPrimaryChannel::secureOnNotified(KivpSecureMessage* message) {
    if (txcTep_ != nullptr) {
        txcTep_->secureOnNotified(message);
    }
}

// The slots and the end-of-stream flag are filled by the transport alone. With no transport left
// neither is touched, so the caller's initial values stand.
void KivpSessionPrimaryChannel::receiveNextMessage(const KivpMessageSlots& slots, bool* endOfStream) {
    if (txcTep_ != nullptr) {
        txcTep_->receiveNextMessage(slots, endOfStream);
    }
    if (loopback_ != nullptr) {
        loopback_->receiveNextMessage(slots, endOfStream);
    }
}

void KivpSessionPrimaryChannel::awaitNextMessage(long long microseconds) {
    if (loopback_ != nullptr) {
        loopback_->waitForNextMessage(microseconds);
        // Without this return a loop-back wait that ended early, because a message came, would
        // still be followed by the full sleep.
        return;
    }
    KivpSessionClock::sleepMicroseconds(microseconds);
}

// Unlike the forwarding calls, this one treats a missing transport as an error, so it must not be
// called after fixAsSecondary().
void KivpSessionPrimaryChannel::setSignalHandling(bool enabled) {
    if (txcTep_ != nullptr) {
        txcTep_->setSignalHandling(enabled);
    } else if (loopback_ != nullptr) {
        loopback_->setSignalHandling(enabled);
    } else {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
}

// Answers 0 on a loop-back, even after setTransportTimeout() has given the loop-back a timeout of
// its own.
unsigned int KivpSessionPrimaryChannel::getTransportTimeout() const {
    return txcTep_ != nullptr ? txcTep_->getTimeout() : 0;
}

void KivpSessionPrimaryChannel::ownTransport() {
    if (txcTep_ != nullptr) {
        txcTep_->setCloseProhibited(false);
    }
}

void KivpSessionPrimaryChannel::_setup() {
    // A loop-back needs just the two stages. Returning here skips the QwTP settings, encryption,
    // compression and bonding, whatever the properties ask for.
    if (loopback_ != nullptr) {
        sender_ = KivpSessionSender::createInstance(loopback_, handler_, this);
        receiver_ = KivpSessionReceiver::createInstance(loopback_, handler_, this);
        return;
    }
    _checkTxcTep(__LINE__);
    _checkHandler(__LINE__);
    ::_kiv::proto::filter::KivpSessionChannelBondingFilter* bonding = handler_->getChannelBondingFilter();
    // Both stages get the same bonding filter, which may be null when the session does not bond
    // channels.
    sender_ = KivpSessionSender::createInstance(txcTep_, handler_, this, bonding);
    receiver_ = KivpSessionReceiver::createInstance(txcTep_, handler_, this, bonding);
    KivpSessionProperties* properties = handler_->getProperties();
    if (properties == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    // Only the serving side applies the target throughput; a client over QwTP goes straight on to
    // the congestion mode.
    if (server_ && txcTep_->isQwtp()) {
        txcTep_->applyQwtpTargetThroughput();
    }
    if (txcTep_->isQwtp()) {
        const uint16_t actual = properties->getQwtpCongestionMode();
        const uint16_t requested = properties->getQwtpCongestionModeToRequest();
        const std::string actualName = ::_kiv::transport::KivtQwtpUtil::_get_congctrl_as_string(actual);
        const std::string requestedName = ::_kiv::transport::KivtQwtpUtil::_get_congctrl_as_string(requested);
        // The mismatch is reported on either side, but it does not stop the setup: the session
        // goes on with the actual mode.
        if (actual != requested) {
            _KIV_CLITerminalLog(false,
                                "Your requested congestion mode of QwTP will not be used (requested=%s, actual=%s).",
                                requestedName.c_str(), actualName.c_str());
            _LUZOLogInfo(CLAZZ, 0, __LINE__,
                         "Your requested congestion mode of QwTP will not be used (requested=%s, actual=%s).",
                         requestedName.c_str(), actualName.c_str());
        }
        // A mode of 0 is never applied. A server applies any other mode, a client only one that
        // differs from its request. With requested 2 and actual 1 both sides set 1; with requested
        // 1 and actual 1 the server sets it and the client leaves its socket alone.
        if (actual != 0 && (server_ || actual != requested)) {
            txcTep_->setQwtpCongestionMode(actual);
            if (channelHandler_ != nullptr) {
                channelHandler_->onQwtpCongCtrlModified(*this, actualName);
            }
        }
    }
    const bool headerSecurity = properties->isHeaderMessageSecurity();
    const bool contentSecurity = properties->isContentMessageSecurity();
    if (handler_->isSecureSessionAvailable()) {
        // The handler of a secure session supplies ready filters, so no shared key is fetched on
        // this path. The other branch has to derive its filters from the shared key.
        encrypter_ = sender_->createEncryptionFilter(headerSecurity, contentSecurity,
                                                     handler_->getEncryptionMessageIOFilter());
        decrypter_ = receiver_->createDecryptionFilter(headerSecurity, contentSecurity,
                                                       handler_->getDecryptionMessageIOFilter());
    } else if ((headerSecurity || contentSecurity) && properties->getBlockCipherTransformation() >= 2) {
        size_t length = 0;
        // Asks for the key size by offering an empty buffer: the handler throws and the exception
        // carries the required length. If it returns normally, length stays 0 and the check below
        // stops the setup. A 32-byte key, for instance, arrives here as getRequired() == 32.
        try {
            handler_->getSharedKeyBytes(nullptr, 0);
        } catch (const lr::LuzoInsufficientBufferException& e) {
            length = static_cast<size_t>(e.getRequired());
        }
        if (length == 0) {
            _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
            throw lr::LuzoRuntimeException(CLAZZ, __LINE__);
        }
        unsigned char* key = static_cast<unsigned char*>(std::calloc(length, 1));
        if (key == nullptr) {
            throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        // Erases and frees the key on every way out of this block, including an exception from the
        // second key request or from either filter. It is declared before the buffer is filled so
        // that no key bytes exist without it. OPENSSL_cleanse is used because a plain memset
        // before free may be optimised away. The buffer is gone once the block ends, so no pointer
        // to it may be kept.
        struct KeyWipe {
            unsigned char* key;
            size_t length;
            ~KeyWipe() {
                OPENSSL_cleanse(key, length);
                std::free(key);
            }
        } wipe {key, length};
        // The filters are given the count this second call returns, not the length that was asked
        // for first.
        const size_t got = handler_->getSharedKeyBytes(key, length);
        try {
            encrypter_ = sender_->createEncryptionFilter(headerSecurity, contentSecurity,
                                                         properties->getBlockCipherTransformation(), key, got,
                                                         properties->getMessageDigestAlgorithm(),
                                                         properties->isNoDataIntegrityChecking());
            decrypter_ = receiver_->createDecryptionFilter(headerSecurity, contentSecurity,
                                                           properties->getBlockCipherTransformation(), key, got,
                                                           properties->getMessageDigestAlgorithm(),
                                                           properties->isNoDataIntegrityChecking());
        } catch (const ::luzo::security::LuzoGeneralSecurityException& e) {
            // Turns a security library failure into a protocol exception, so callers of setup() do
            // not have to know the security exception types.
            throw KivpException(CLAZZ, __LINE__, &e, 0);
        }
    }
    const uint8_t algorithm = properties->getCompressorAlgorithm();
    // DEFLATE is the only algorithm acted on; with any other value both compression stages stay
    // null and messages travel uncompressed.
    if (algorithm != 0 && algorithm == msg::_struct::body::KivpStructCompressorExtensionBody::FLAG_ALG_DEFLATE_) {
        const bool header = properties->isHeaderMessageCompression();
        const bool content = properties->isContentMessageCompression();
        if (header || content) {
            const uint16_t level = properties->getCompressorLevel();
            // The compressor is attached to the encrypter if there is one, otherwise to the
            // sender. Encrypted bytes hardly shrink, so compression has to come before encryption,
            // and the receiving side mirrors this by attaching the decompressor to the decrypter.
            // The encryption filters must therefore be created before this point.
            compressor_ = encrypter_ != nullptr ? encrypter_->createCompressionFilter(header, content, level)
                                                : sender_->createCompressionFilter(header, content, level);
            decompressor_ = decrypter_ != nullptr ? decrypter_->createDecompressionFilter(header, content)
                                                  : receiver_->createDecompressionFilter(header, content);
        } else {
            static constexpr const char* IGNORED =
                "Compression request will be ignored since neither header compression nor content compression are "
                "specified.";
            _KIV_CLITerminalLog(false, "%s", IGNORED);
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", IGNORED);
        }
    }
    if (bonding != nullptr) {
        // Registration comes last, so a setup that throws earlier never leaves a half-built
        // channel registered with the bonding filter.
        bonding->registerChannel(this);
    }
}

void KivpSessionPrimaryChannel::setup() {
    _checkChannelHandler(__LINE__);
    try {
        _setup();
    } catch (const lr::LuzoException& e) {
        // The handler learns of the failure first, then the caller gets the same exception.
        channelHandler_->onSetupFailed(*this, e);
        throw;
    }
    // Called outside the try block, so an exception from the callback itself is not reported as a
    // failed setup. It does leave setup_ false, since the flag is set only after the callback
    // returns.
    channelHandler_->onSetup(*this);
    setup_ = true;
}

// Follows the pattern of setup(): a LuzoException is reported to the handler and rethrown, and
// onStarted is called only after _start() has returned.
void KivpSessionPrimaryChannel::start() {
    _checkChannelHandler(__LINE__);
    try {
        _start();
    } catch (const lr::LuzoException& e) {
        channelHandler_->onStartFailed(*this, e);
        throw;
    }
    channelHandler_->onStarted(*this);
}

void KivpSessionPrimaryChannel::shutdown(bool immediately, bool verbose) {
    _checkChannelHandler(__LINE__);
    // Announced before the transport is touched; either onShutdown or, for a LuzoException,
    // onShutdownFailed follows.
    channelHandler_->onShuttingDown(*this);
    try {
        if (txcTep_ != nullptr) {
            txcTep_->shutdown(immediately, verbose);
        }
        if (loopback_ != nullptr) {
            // The loop-back is always shut down with both flags false; the caller's choice of
            // immediately and verbose reaches only an end point.
            loopback_->shutdown(false, false);
        }
    } catch (const lr::LuzoException& e) {
        channelHandler_->onShutdownFailed(*this, e);
        throw;
    }
    channelHandler_->onShutdown(*this);
}

// Waits for the stages first and only then tells the bonding filter and the channel handler, so
// neither hears of the end while a stage may still be running.
void KivpSessionPrimaryChannel::join() {
    _join();
    _onJoinFinished();
    if (bondingFilter_ != nullptr) {
        // Whatever the bonding filter throws is logged and dropped, because onJoined must still be
        // called afterwards.
        try {
            bondingFilter_->onTransportNormallyFinished(this);
        } catch (const lr::LuzoException& e) {
            KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e, nullptr);
        } catch (const std::exception& e) {
            KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e);
        } catch (...) {
            KivpSessionThreadUtil::logCaughtSomething(CLAZZ, __LINE__);
        }
    }
    if (channelHandler_ != nullptr) {
        channelHandler_->onJoined(*this);
    }
}

void KivpSessionPrimaryChannel::abort(unsigned short reason) {
    // Both are freed also when a completion raises.
    const KivpHeldMessage<KivpSignalMessage> signals[2] = {
        KivpHeldMessage<KivpSignalMessage>(txcTep_ != nullptr ? txcTep_->abort(reason) : nullptr),
        KivpHeldMessage<KivpSignalMessage>(loopback_ != nullptr ? loopback_->abort(reason) : nullptr)};
    for (const KivpHeldMessage<KivpSignalMessage>& signal : signals) {
        // At least one of the two slots is empty, as there is at most one transport. Without a
        // session handler the signal is not completed, but its holder still frees it.
        if (signal != nullptr && handler_ != nullptr) {
            handler_->completeSignal(signal.get());
        }
    }
}

// send and recv are the limits of this channel, sessionSend and sessionRecv those of the whole
// session, which go into the two contexts kept here.
void KivpSessionPrimaryChannel::setupBandwidthManagement(long long send, long long recv, long long sessionSend,
                                                         long long sessionRecv, bool loadManager, bool disable) {
    _LUZOLogDebug(CLAZZ, 0, __LINE__, "setup_bwmgt sess send=%lld, recv=%lld, load_mgt=%d, disable=%d", sessionSend,
                  sessionRecv, loadManager ? 1 : 0, disable ? 1 : 0);
    if (loadManager) {
        outbound_.loadManager();
        inbound_.loadManager();
    } else {
        outbound_.unloadManager();
        inbound_.unloadManager();
    }
    outbound_.setBandwidthManagement(sessionSend);
    inbound_.setBandwidthManagement(sessionRecv);
    rateControlDisabled_ = disable;
    // The contexts are asked whether they are managed only after their new budgets are set, so
    // that the answer fits the new values. A null pointer means that direction has no session
    // budget to draw on.
    KivpSessionChannel::setBandwidthManagement(send, recv, outbound_.isBandwidthManaged() ? &outbound_ : nullptr,
                                               inbound_.isBandwidthManaged() ? &inbound_ : nullptr, loadManager,
                                               disable);
    if (loopback_ != nullptr) {
        // The loop-back paces its sends by the session's budget, as a socket end point does.
        loopback_->setBandwidthManagement(send, recv, outbound_.isBandwidthManaged() ? &outbound_ : nullptr,
                                          inbound_.isBandwidthManaged() ? &inbound_ : nullptr, loadManager, disable);
    }
}

// Changes the rates but keeps the manager and disable flags the transport has now. The current
// rates are read only because the query returns them along with the flags. With no transport both
// flags count as false.
void KivpSessionPrimaryChannel::setupBandwidthManagement(long long send, long long recv, long long sessionSend,
                                                         long long sessionRecv) {
    int64_t currentSend = 0;
    int64_t currentRecv = 0;
    bool loadManager = false;
    bool disable = false;
    if (txcTep_ != nullptr) {
        txcTep_->queryBandwidthManagement(&currentSend, &currentRecv, &loadManager, &disable);
    }
    if (loopback_ != nullptr) {
        loopback_->queryBandwidthManagement(&currentSend, &currentRecv, &loadManager, &disable);
    }
    setupBandwidthManagement(send, recv, sessionSend, sessionRecv, loadManager, disable);
}

void KivpSessionPrimaryChannel::queryBandwidthManagement(long long& send, long long& recv, bool& loadManager,
                                                         bool& disable, KivtBandwidthManagedChannelContext** out,
                                                         KivtBandwidthManagedChannelContext** in) const {
    // Local copies are needed because int64_t and long long can be distinct types, whose pointers
    // do not convert. They start with the caller's values, so those come back unchanged when there
    // is no transport.
    int64_t s = send;
    int64_t r = recv;
    if (txcTep_ != nullptr) {
        // The caller receives pointers through which the contexts can be changed, although this
        // method is const. They point into this channel and must not outlive it. On a loop-back,
        // or for an unmanaged direction, out and in are not written, so the caller has to preset
        // them.
        auto* self = const_cast<KivpSessionPrimaryChannel*>(this);
        if (out != nullptr && self->outbound_.isBandwidthManaged()) {
            *out = &self->outbound_;
        }
        if (in != nullptr && self->inbound_.isBandwidthManaged()) {
            *in = &self->inbound_;
        }
        txcTep_->queryBandwidthManagement(&s, &r, &loadManager, &disable);
    } else if (loopback_ != nullptr) {
        loopback_->queryBandwidthManagement(&s, &r, &loadManager, &disable);
    }
    send = s;
    recv = r;
}

// Reads the settings the transport has now and applies them again through the base class, this
// time together with the session's two contexts.
void KivpSessionPrimaryChannel::_setupBandwidthManagement() {
    long long send = 0;
    long long recv = 0;
    bool loadManager = false;
    bool disable = false;
    queryBandwidthManagement(send, recv, loadManager, disable, nullptr, nullptr);
    KivpSessionChannel::setBandwidthManagement(send, recv, outbound_.isBandwidthManaged() ? &outbound_ : nullptr,
                                               inbound_.isBandwidthManaged() ? &inbound_ : nullptr, loadManager,
                                               disable);
}

void KivpSessionPrimaryChannel::fixAsPrimary() {
    // Cleared first, so isPrimary() is already true over an end point when the handler callbacks
    // below run.
    determiningPrimary_ = false;
    if (loopback_ != nullptr) {
        return;
    }
    try {
        _checkChannelHandler(__LINE__);
        _checkTxcTep(__LINE__);
        // Tells the handler the timeout, bandwidth and statistics settings the end point already
        // holds. Errors here are only logged: the channel stays primary even if a callback throws.
        channelHandler_->onTransportTimeoutSet(*this, txcTep_->getTimeout());
        int64_t send = 0;
        int64_t recv = 0;
        bool loadManager = false;
        bool disable = false;
        txcTep_->queryBandwidthManagement(&send, &recv, &loadManager, &disable);
        channelHandler_->onBandwidthManagementSet(*this, send, recv, loadManager, disable);
        channelHandler_->onTransportStatisticsRecordingSetup(*this, txcTep_->getStatisticsRecordingDestination());
    } catch (const lr::LuzoException& e) {
        KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e, nullptr);
    } catch (const std::exception& e) {
        KivpSessionThreadUtil::logCaught(CLAZZ, __LINE__, e);
    } catch (...) {
        KivpSessionThreadUtil::logCaughtSomething(CLAZZ, __LINE__);
    }
}

void KivpSessionPrimaryChannel::fixAsSecondary() {
    determiningPrimary_ = false;
    // From here on the forwarding calls do nothing, isPrimary() stays false and
    // getTransportTimeout() answers 0.
    txcTep_ = nullptr;
}

void KivpSessionPrimaryChannel::queryTransportStatistics(KivpTransportStatistics& stats) {
    KivpSessionChannel::queryTransportStatistics(stats);
    // The base class was built with a null end point in the loop-back case, so the loop-back's own
    // counters are added here.
    if (loopback_ != nullptr) {
        stats.update(loopback_->elapsed(), static_cast<unsigned long long>(loopback_->tx()),
                     static_cast<unsigned long long>(loopback_->rx()), loopback_->mean_tx(), loopback_->mean_rx(), -1,
                     -1);
    }
}

void KivpSessionPrimaryChannel::setTransportTimeout(unsigned int timeout, unsigned int ioTimeout) {
    KivpSessionChannel::setTransportTimeout(timeout, ioTimeout);
    // The base class does not know the loop-back, so it has to be given the timeouts separately.
    if (loopback_ != nullptr) {
        loopback_->setTimeout(timeout, ioTimeout);
    }
}

// Takes the caller's line so that the exception points to the call that was refused. A client is
// turned away before the handler is even looked at.
void KivpSessionPrimaryChannel::_checkServing(int line) const {
    if (!server_) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    _checkHandler(line);
}

void KivpSessionPrimaryChannel::_checkLocalLoopbackTep(int line) const {
    if (loopback_ == nullptr) {
        _LUZOLogUnexpected(CLAZZ, 0, line, "Internal error.");
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
}

void KivpSessionPrimaryChannel::performPrivilegeSeparation() {
    _checkServing(__LINE__);
    // The bandwidth settings are applied before the access rights change, while the process still
    // has the rights it came with.
    _setupBandwidthManagement();
    handler_->applyAccessRights();
}

bool KivpSessionPrimaryChannel::revertPrivilegeSeparation() {
    _checkServing(__LINE__);
    return handler_->revertAccessRights();
}

void KivpSessionPrimaryChannel::createPerformProcessSeparation(int& pid) {
    _checkServing(__LINE__);
    // Process separation hands sockets over, so it needs an end point as well as the serving side.
    _checkTxcTep(__LINE__);
    // All three sockets are passed together with the two flags, which tell the handler the kind of
    // transport in use. The process id comes back through pid.
    handler_->createPerformProcessSeparation(pid, txcTep_->getSock(), txcTep_->getQwtpSock(), txcTep_->getWebSock(),
                                             txcTep_->isQwtp(), txcTep_->isWebSocket());
}

int KivpSessionPrimaryChannel::getChildProcessID() {
    _checkServing(__LINE__);
    return handler_->getChildProcessID();
}

bool KivpSessionPrimaryChannel::onProcessSeparationFinished() {
    _checkServing(__LINE__);
    return handler_->onProcessSeparationFinished();
}

void KivpSessionPrimaryChannel::onProcessSeparationAborted() {
    // Returns quietly where the other separation calls throw, so an abort path can call it on a
    // client or without a handler.
    if (!server_ || handler_ == nullptr) {
        return;
    }
    handler_->onProcessSeparationAborted();
}

void KivpSessionPrimaryChannel::waitForProcessTerminated() {
    _checkServing(__LINE__);
    handler_->waitForProcessTerminated();
}

}  // namespace _kiv::proto
