#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "foundation/log/luzo_log.h"
#include "foundation/log/luzo_output_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/reasons.h"
#include "foundation/rt/shown_text.h"
#include "library/command/kiv_command_properties.h"
#include "library/interaction/kiv_interaction_handlers.h"
#include "library/mod/kiv_event_listener_apis.h"
#include "library/mod/kiv_interaction_handler_apis.h"
#include "library/mod/kiv_statistics_listener_apis.h"
#include "library/spi/kiv_operation_spi.h"
#include "library/spi/kiv_record_context.h"
#include "library/spi/kiv_spi_utility.h"
#include "node/kivn_end_point_utility.h"
#include "node/kivn_point.h"
#include "protocol/session/kivn_exception.h"
#include "protocol/session/records/kivn_handlers.h"
#include "runtime/log/kiv_log.h"

namespace kiv::_spi {

// The exit codes the link and rename commands give before the shared table, -1 for none: an
// existing target, a directory in the way, a destination that is no directory and the same path
// 1, a declined replacement 0.
inline int kivSingleOperationOwnExitCode(uint16_t reason) {
    switch (reason) {
        case ::_kiv::reason::FILE_ALREADY_EXISTS:
        case ::_kiv::reason::IS_DIR:
        case ::_kiv::reason::NOT_DIRECTORY:
        case ::_kiv::reason::SAME_FILE: return 1;
        case ::_kiv::reason::NOT_PERMITTED: return 0;
        default: return -1;
    }
}

// The provider behind a single-operation command (link, rename and the later ones): copies the
// public command properties into the node properties, wraps the caller's listeners and handlers
// in adapters, writes the operation's operand lines into the output record, builds the end
// point through the operation's factory, runs it once, maps its reason to the exit code and
// writes the final "EXIT" line.
//
// Traits: CLAZZ, Spi, CommandProperties, NodeProperties, Listeners, Handlers, Statistics,
// EventListener, OutputListener, EventAdapter, OutputAdapter, SOURCE_LINE_, DESTINATION_LINE_;
// buildPoint(node, listeners, handlers) (the operation's factory),
// setupOperation(command, node) (operands and switches),
// toExitCode(reason) (the operation's own codes before the shared table),
// PRINTS_STATISTICS_ON_SHUTDOWN_ (shutdown prints the end point's statistics every time, else a
// statistics record only with verbose logging; false when a traits class leaves it out),
// LEAVES_RATE_TUNING_AT_DEFAULTS_ (the QwTP throughput target, rate-control and profiling
// switches are not copied; false when left out).
// An operation whose client asks the user names InteractionHandler and InteractionAdapter; one
// that asks nothing names neither and its handler bundle takes no interaction adapter.
// Optionally announce(outputLogHandler, outputAdapter, node) writes the run's first record lines
// in place of the source and destination lines; the output adapter is null without an output
// listener.
template <class Traits>
concept KivSpiAsksTheUser = requires { typename Traits::InteractionHandler; };

// What a provider holds as its interaction adapter: nothing for an operation that asks nothing.
struct KivSpiNoInteractionAdapter {};
template <class Traits>
struct KivSpiInteractionOf {
    using Adapter = KivSpiNoInteractionAdapter;
};
template <class Traits>
    requires KivSpiAsksTheUser<Traits>
struct KivSpiInteractionOf<Traits> {
    using Adapter = typename Traits::InteractionAdapter;
};

// The provider's public face: its operation's interface, with the interaction-handler setter
// where the operation asks the user.
template <class Traits, class Impl, bool = KivSpiAsksTheUser<Traits>>
class KivSingleOperationSpiFace : public Traits::Spi {};
template <class Traits, class Impl>
class KivSingleOperationSpiFace<Traits, Impl, true> : public Traits::Spi {
public:
    void setInteractionHandler(typename Traits::InteractionHandler* handler) override {
        static_cast<Impl*>(this)->_setInteractionHandler(handler);
    }
};

template <class Traits>
class KivSingleOperationSpiImpl : public KivSingleOperationSpiFace<Traits, KivSingleOperationSpiImpl<Traits>> {
public:
    static constexpr const char* CLAZZ = Traits::CLAZZ;

    using CommandProperties = typename Traits::CommandProperties;
    using NodeProperties = typename Traits::NodeProperties;
    using Listeners = typename Traits::Listeners;
    using Handlers = typename Traits::Handlers;
    using PointBuilder = std::function<::_kiv::node::KivnPoint*(NodeProperties&, Listeners*, Handlers*)>;

    // How the end point is built: the operation's factory unless a test scripts the point.
    static void setPointBuilder(PointBuilder builder) {
        std::lock_guard<std::mutex> lock(_seam().mutex);
        _seam().builder = std::move(builder);
    }
    static void resetPointBuilder() { setPointBuilder(&Traits::buildPoint); }

    KivSingleOperationSpiImpl(const KivSingleOperationSpiImpl&) = delete;
    KivSingleOperationSpiImpl& operator=(const KivSingleOperationSpiImpl&) = delete;
    // The end point goes before the adapters it calls; the members release the rest.
    ~KivSingleOperationSpiImpl() override { delete point_.exchange(nullptr); }

    uint16_t getSequence() const override { return _checkPoint(__LINE__)->getSequence(); }
    // Never raises for a failed run: its outcome is the exit code and the reason.
    void execute() override;
    void start() override;
    void shutdown() override;
    bool isWorking() override {
        ::_kiv::node::KivnPoint* point = point_.load();
        return point != nullptr && point->isWorking();
    }
    bool isFinished() override { return finished_; }
    uint8_t getExitCode() override { return exitCode_; }
    uint16_t getReason() override { return reason_; }
    void onAbort(uint16_t reason, const KivAbortOptionsSpi& options) override {
        if (::_kiv::node::KivnPoint* point = point_.load()) {
            ::_kiv::node::KivnAbortOptions nodeOptions;
            nodeOptions.setImmediately(options.isImmediately());
            point->onAbort(reason, nodeOptions);
        }
    }
    void abort(uint16_t reason, const KivAbortOptionsSpi& options) override {
        if (::_kiv::node::KivnPoint* point = point_.load()) {
            ::_kiv::node::KivnAbortOptions nodeOptions;
            nodeOptions.setImmediately(options.isImmediately());
            point->abort(reason, nodeOptions);
        }
    }

    // The end point keeps calling the adapters it was handed, so after preparation every setter
    // is refused and the adapter stays.
    void setSecurityInteractionHandler(::kiv::interaction::KivSecurityInteractionHandler* handler) override {
        _wrap(securityHandler_, [&] { return ::kiv::_mod::KivpSecurityHandler::createInstance(handler); }, nullptr);
    }
    void setAuthenticationEventListener(::kiv::evt::session::KivAuthenticationEventListener* listener) override {
        _wrapOrClear(authenticationAdapter_, listener, nullptr);
    }
    void setConnectionEventListener(::kiv::evt::session::KivConnectionEventListener* listener) override {
        _wrapOrClear(connectionAdapter_, listener, nullptr);
    }
    void setSessionEventListener(::kiv::evt::session::KivSessionEventListener* listener) override {
        _wrapOrClear(sessionAdapter_, listener, nullptr);
    }
    void setOperationEventListener(::kiv::evt::session::KivOperationEventListener* listener) override {
        _wrapOrClear(operationAdapter_, listener, nullptr);
    }
    void setTcpStatisticsListener(::kiv::stat::KivTcpStatisticsListener* listener) override {
        _wrapOrClear(tcpStatisticsAdapter_, listener,
                     "Already session is connected. So giving TCP statistics listener is ignored.");
    }
    void setQwtpStatisticsListener(::kiv::stat::KivQwtpStatisticsListener* listener) override {
        _wrapOrClear(qwtpStatisticsAdapter_, listener,
                     "Already session is connected. So giving QwTP statistics listener is ignored.");
    }
    void setWsStatisticsListener(::kiv::stat::KivWsStatisticsListener* listener) override {
        _wrapOrClear(wsStatisticsAdapter_, listener,
                     "Already session is connected. So giving WS statistics listener is ignored.");
    }
    void setApplicationStatisticsListener(::kiv::stat::KivApplicationStatisticsListener* listener) override {
        _wrapOrClear(applicationStatisticsAdapter_, listener, nullptr);
    }
    void setEventListener(typename Traits::EventListener* listener) override {
        _wrap(eventAdapter_, [&] { return Traits::EventAdapter::createInstance(listener); }, nullptr);
    }
    void setOutputListener(typename Traits::OutputListener* listener) override {
        _wrap(outputAdapter_, [&] { return Traits::OutputAdapter::createInstance(listener); }, nullptr);
    }

    // The settings the end point is built from.
    const NodeProperties& getNodeProperties() const { return properties_; }

protected:
    KivSingleOperationSpiImpl() = default;

    // The operation's provider class set up from the properties; the caller owns it. A null
    // context makes a private single-run one. A failure leaves nothing behind.
    template <class Self>
    static Self* _createInstance(const CommandProperties& properties, ::kiv::KivRecordContext* context);

private:
    template <class, class, bool>
    friend class KivSingleOperationSpiFace;
    template <class Handler>
    void _setInteractionHandler(Handler* handler) {
        _wrap(interactionAdapter_, [&] { return Traits::InteractionAdapter::createInstance(handler); }, nullptr);
    }
    // No serving-side listener on a client; the connection adapter also hears the host name's
    // resolution, the operation adapter the messages.
    Listeners* _createListeners() {
        return Listeners::createInstance(nullptr, eventAdapter_.get(), outputAdapter_.get(),
                                         authenticationAdapter_.get(), connectionAdapter_.get(),
                                         connectionAdapter_.get(), sessionAdapter_.get(), operationAdapter_.get(),
                                         operationAdapter_.get(), tcpStatisticsAdapter_.get(),
                                         qwtpStatisticsAdapter_.get(), wsStatisticsAdapter_.get(),
                                         applicationStatisticsAdapter_.get());
    }
    Handlers* _createHandlers(::_kiv::node::KivnHandlers::KnownHostsKeyConfirmationHandler* knownHosts,
                              ::_kiv::node::KivnHandlers::PassphraseInputHandler* passphrase,
                              ::_kiv::node::KivnHandlers::UsernameInputHandler* username) {
        if constexpr (KivSpiAsksTheUser<Traits>) {
            return Handlers::createInstance(interactionAdapter_.get(), knownHosts, passphrase, username);
        } else {
            return Handlers::createInstance(knownHosts, passphrase, username);
        }
    }

    struct Seam {
        std::mutex mutex;
        PointBuilder builder = &Traits::buildPoint;
    };
    static Seam& _seam() {
        static Seam seam;
        return seam;
    }

    void _setup(const CommandProperties& properties);
    void _setupTransportProtocol(const CommandProperties& properties);
    void _setupTransportCharacterEncodings(const CommandProperties& properties);
    void _setupDigestMethods(const CommandProperties& properties);
    void _setupCryptMethods(const CommandProperties& properties);
    void _prepare();
    void _announce();
    // The source lines and the destination line, or the output listener's calls instead.
    void _announceOperands();
    void _checkRecordCtx(int line) const {
        if (recordContext_ == nullptr) {
            throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, line);
        }
    }
    ::_kiv::node::KivnPoint* _checkPoint(int line) const {
        ::_kiv::node::KivnPoint* point = point_.load();
        if (point == nullptr) {
            throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, line);
        }
        return point;
    }
    void _checkNotPrepared(int line, const char* message) const {
        if (point_.load() != nullptr) {
            if (message == nullptr) {
                throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, line);
            }
            throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, line, message);
        }
    }
    template <class Adapter, class Make>
    void _wrap(std::unique_ptr<Adapter>& field, Make make, const char* message) {
        std::lock_guard<std::mutex> lock(mutex_);
        _checkNotPrepared(__LINE__, message);
        field.reset(make());
    }
    template <class Adapter, class Listener>
    void _wrapOrClear(std::unique_ptr<Adapter>& field, Listener* listener, const char* message) {
        std::lock_guard<std::mutex> lock(mutex_);
        _checkNotPrepared(__LINE__, message);
        field.reset(listener != nullptr ? Adapter::createInstance(listener) : nullptr);
    }
    void _handleException(const ::_kiv::node::KivnException& e);
    void _handleException(const ::luzo::_rt::LuzoException& e, uint16_t fallback);
    // The preparation's failure: "Building a point was failed. %s" unless it is the node's.
    void _onPrepareFailed(const ::luzo::_rt::LuzoException& e);
    void _onRunFailed(const ::luzo::_rt::LuzoException& e);
    void _takeReasonOfPoint();
    void _printStatistics();
    void _onFinished() {
        KivSpiUtility::recordOnFinished(recordContext_, reason_, exitCode_);
        finished_ = true;
    }
    static uint8_t _toExitCode(uint16_t reason) {
        int own = Traits::toExitCode(reason);
        return own >= 0 ? static_cast<uint8_t>(own) : KivSpiUtility::toExitCode(reason);
    }

    mutable std::mutex mutex_;
    NodeProperties properties_;
    // Owned, deleted in the destructor before the adapters it calls; atomic because abort and
    // onAbort read it from other threads.
    std::atomic<::_kiv::node::KivnPoint*> point_ {nullptr};
    uint8_t exitCode_ = 0;
    uint16_t reason_ = 0;
    bool finished_ = false;
    // Borrowed: the caller's context, or ownRecordContext_ when none was given.
    KivRecordContextImpl* recordContext_ = nullptr;
    // Owned adapters, lent to the end point; they go after it, the record context first, in reverse
    // of their order here.
    std::unique_ptr<::kiv::_mod::KivnApplicationStatisticsListenerAPI> applicationStatisticsAdapter_;
    std::unique_ptr<::kiv::_mod::KivtWebSocketStatisticsListenerAPI> wsStatisticsAdapter_;
    std::unique_ptr<::kiv::_mod::KivtQwtpStatisticsListenerAPI> qwtpStatisticsAdapter_;
    std::unique_ptr<::kiv::_mod::KivtSocketStatisticsListenerAPI> tcpStatisticsAdapter_;
    std::unique_ptr<::kiv::_mod::KivpOperationEventListenerAPI> operationAdapter_;
    std::unique_ptr<::kiv::_mod::KivpSessionEventListenerAPI> sessionAdapter_;
    std::unique_ptr<::kiv::_mod::KivpConnectionEventListenerAPI> connectionAdapter_;
    std::unique_ptr<::kiv::_mod::KivpAuthenticationEventListenerAPI> authenticationAdapter_;
    std::unique_ptr<::kiv::_mod::KivpSecurityHandler> securityHandler_;
    std::unique_ptr<typename KivSpiInteractionOf<Traits>::Adapter> interactionAdapter_;
    std::unique_ptr<typename Traits::OutputAdapter> outputAdapter_;
    std::unique_ptr<typename Traits::EventAdapter> eventAdapter_;
    // Owned: the private single-run context made when the caller gave none.
    std::unique_ptr<KivRecordContextImpl> ownRecordContext_;
};

template <class Traits>
template <class Self>
Self* KivSingleOperationSpiImpl<Traits>::_createInstance(const CommandProperties& properties,
                                                         ::kiv::KivRecordContext* context) {
    std::unique_ptr<Self> provider;
    try {
        provider.reset(new Self());
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    // The private context, when one is made, goes with the provider if the set-up fails.
    KivRecordContextImpl* own = nullptr;
    KivSpiUtility::ensureRecordContext(context, properties.getStatisticsLogPath(),
                                       properties.isStatisticsLogApplication(), properties.isStatisticsLogTransport(),
                                       properties.getStatisticsLogTransportAmountOfCache(),
                                       properties.isOutputLogging(), properties.getOutputLoggingPath(),
                                       properties.isOutputLoggingWithTimestamp(), &provider->recordContext_, &own);
    provider->ownRecordContext_.reset(own);
    provider->_setup(properties);
    return provider.release();
}

template <class Traits>
void KivSingleOperationSpiImpl<Traits>::_setupTransportProtocol(const CommandProperties& properties) {
    switch (properties.getTransportProtocol()) {
        case 1: properties_.setTransportProto(NodeProperties::TRANSPORT_SOCK_); break;
        case 2: properties_.setTransportProto(NodeProperties::TRANSPORT_QWTP_); break;
        case 3: properties_.setTransportProto(NodeProperties::TRANSPORT_WS_); break;
        default: throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "Unknown transport protocol.");
    }
}

template <class Traits>
void KivSingleOperationSpiImpl<Traits>::_setupTransportCharacterEncodings(const CommandProperties& properties) {
    for (uint64_t i = 0; i < properties.getNumberOfTransportCharacterEncodings(); ++i) {
        const char* name = nullptr;
        switch (properties.getTransportCharacterEncoding(i)) {
            case 1: name = "UTF8"; break;
            case 2: name = "UTF16"; break;
            case 3: name = "UTF32"; break;
            case 4: name = "US-ASCII"; break;
            default:
                throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__,
                                                                "Unknown transport character encoding.");
        }
        properties_.addCharacterTransferEncoding(name);
    }
}

template <class Traits>
void KivSingleOperationSpiImpl<Traits>::_setupDigestMethods(const CommandProperties& properties) {
    for (uint64_t i = 0; i < properties.getNumberOfDigestMethods(); ++i) {
        const char* name = nullptr;
        try {
            name = KivSpiUtility::toDigestMethod(properties.getDigestMethod(i));
        } catch (const ::luzo::_rt::LuzoIllegalArgumentException& e) {
            throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "Unknown digest method.", &e);
        }
        properties_.addDigestMethod(name);
    }
}

template <class Traits>
void KivSingleOperationSpiImpl<Traits>::_setupCryptMethods(const CommandProperties& properties) {
    for (uint64_t i = 0; i < properties.getNumberOfCryptMethods(); ++i) {
        const char* name = nullptr;
        try {
            name = KivSpiUtility::toCryptMethod(properties.getCryptMethod(i));
        } catch (const ::luzo::_rt::LuzoIllegalArgumentException& e) {
            throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__, "Unknown crypt method.", &e);
        }
        properties_.addCryptMethod(name);
    }
}

template <class Traits>
void KivSingleOperationSpiImpl<Traits>::_setup(const CommandProperties& properties) {
    NodeProperties& node = properties_;
    node.setHost(properties.getHost());
    node.setPort(properties.getPort());
    Traits::setupOperation(properties, node);
    _setupTransportProtocol(properties);
    // A single operation passes on the switch, the count and the size only; the rest stays off.
    constexpr uint32_t TIME_TO_MEASURE_IN_SEC = 0;
    constexpr bool USING_SPECIAL_DEVICES = false;
    constexpr bool READING_DEV_ZERO = false;
    constexpr bool READING_DEV_ZERO_VIA_MMAP = false;
    node.setNoApplicationIO(properties.isNoApplicationIO(), properties.getNoApplicationIONumberOfFiles(),
                            properties.getNoApplicationIOFileSize(), TIME_TO_MEASURE_IN_SEC, USING_SPECIAL_DEVICES,
                            READING_DEV_ZERO, READING_DEV_ZERO_VIA_MMAP);
#define KIV_SINGLE_OPERATION_COPY(getter, setter) node.setter(properties.getter());
    KIV_SINGLE_OPERATION_COPY(getNoContentTransmission, setNoContentTransmission)
    KIV_SINGLE_OPERATION_COPY(isCompress, setCompress)
    KIV_SINGLE_OPERATION_COPY(isCompressHeader, setCompressHeader)
    KIV_SINGLE_OPERATION_COPY(isCompressContent, setCompressContent)
    KIV_SINGLE_OPERATION_COPY(getCompressLevel, setCompressLevel)
    KIV_SINGLE_OPERATION_COPY(getPrivateKeySearchDir, setPrivateKeySearchDir)
    KivSpiUtility::setupPrivateKeyFiles(properties, node);
    KIV_SINGLE_OPERATION_COPY(getPrivateKeyFileSelector, setPrivateKeyFileSelector)
    KIV_SINGLE_OPERATION_COPY(getUsername, setUsername)
    KIV_SINGLE_OPERATION_COPY(getPassphrase, setPassphrase)
    KIV_SINGLE_OPERATION_COPY(getHashphrase, setHashphrase)
    KIV_SINGLE_OPERATION_COPY(getSshKeyAgent, setSshKeyAgent)
    KIV_SINGLE_OPERATION_COPY(getPrivateKeyFileBoundSshKeyAgent, setPrivateKeyFileBoundSshKeyAgent)
    KIV_SINGLE_OPERATION_COPY(getQwtpPort, setQwtpPort)
    KIV_SINGLE_OPERATION_COPY(getQwtpCongControl, setQwtpCongControl)
    KIV_SINGLE_OPERATION_COPY(getQwtpSendingBufferSize, setQwtpSendingBufferSize)
    KIV_SINGLE_OPERATION_COPY(getQwtpReceivingBufferSize, setQwtpReceivingBufferSize)
    KIV_SINGLE_OPERATION_COPY(getQwtpMss, setQwtpMss)
    KIV_SINGLE_OPERATION_COPY(getQwtpExtensionBufferSize, setQwtpExtensionBufferSize)
    if constexpr (!requires { requires Traits::LEAVES_RATE_TUNING_AT_DEFAULTS_; }) {
        KIV_SINGLE_OPERATION_COPY(getQwtpTargetThroughput, setQwtpTargetThroughput)
    }
    KIV_SINGLE_OPERATION_COPY(isQwtpPaceControl, setQwtpPaceControl)
    KIV_SINGLE_OPERATION_COPY(isWebSocketNoSecure, setWebSocketNoSecure)
    KIV_SINGLE_OPERATION_COPY(isWebSocketSecureIgnoreCertCNInvalid, setWebSocketSecureIgnoreCertCNInvalid)
    KIV_SINGLE_OPERATION_COPY(isWebSocketSecureIgnoreCertDateAndTimeInvalid,
                              setWebSocketSecureIgnoreCertDateAndTimeInvalid)
    KIV_SINGLE_OPERATION_COPY(isWebSocketSecureIgnoreUnknownCA, setWebSocketSecureIgnoreUnknownCA)
    KIV_SINGLE_OPERATION_COPY(isWebSocketSecureIgnoreRevocation, setWebSocketSecureIgnoreRevocation)
    KIV_SINGLE_OPERATION_COPY(getWebSocketSecureOptions, setWebSocketSecureOptions)
    KIV_SINGLE_OPERATION_COPY(getWebSocketCipherSuites, setWebSocketCipherSuites)
    KIV_SINGLE_OPERATION_COPY(getWebSocketCipherList, setWebSocketCipherList)
    KIV_SINGLE_OPERATION_COPY(getWebSocketCAFilePath, setWebSocketCAFilePath)
    KIV_SINGLE_OPERATION_COPY(getWebSocketProxyDirect, setWebSocketProxyDirect)
    KIV_SINGLE_OPERATION_COPY(getWebSocketProxy, setWebSocketProxy)
    KIV_SINGLE_OPERATION_COPY(getWebSocketProxyBypassList, setWebSocketProxyBypassList)
    KIV_SINGLE_OPERATION_COPY(isRequireServerCertSecurity, setRequireServerCertSecurity)
    KIV_SINGLE_OPERATION_COPY(isRejectFallbackServerCertSecurity, setRejectFallbackServerCertSecurity)
    KIV_SINGLE_OPERATION_COPY(isIgnoreCertCNInvalid, setIgnoreCertCNInvalid)
    KIV_SINGLE_OPERATION_COPY(isIgnoreCertDateAndTimeInvalid, setIgnoreCertDateAndTimeInvalid)
    KIV_SINGLE_OPERATION_COPY(isIgnoreUnknownCA, setIgnoreUnknownCA)
    KIV_SINGLE_OPERATION_COPY(isIgnoreRevocation, setIgnoreRevocation)
    KIV_SINGLE_OPERATION_COPY(isDisableDataIntegrityChecking, setDisableDataIntegrityChecking)
    KIV_SINGLE_OPERATION_COPY(isAcceptDataIntegrityCheckingOnRejection, setAcceptDataIntegrityCheckingOnRejection)
    KIV_SINGLE_OPERATION_COPY(getStrictHostKeyChecking, setStrictHostKeyChecking)
    KIV_SINGLE_OPERATION_COPY(getApplicationName, setApplicationName)
    _setupTransportCharacterEncodings(properties);
    _setupDigestMethods(properties);
    _setupCryptMethods(properties);
    KIV_SINGLE_OPERATION_COPY(getBandwidthLimitationSend, setBandwidthLimitationSend)
    KIV_SINGLE_OPERATION_COPY(getBandwidthLimitationRecv, setBandwidthLimitationRecv)
    KIV_SINGLE_OPERATION_COPY(getBandwidthLimitationSendConnection, setBandwidthLimitationSendConnection)
    KIV_SINGLE_OPERATION_COPY(getBandwidthLimitationRecvConnection, setBandwidthLimitationRecvConnection)
    KIV_SINGLE_OPERATION_COPY(getBufferSize, setBufferSize)
    KIV_SINGLE_OPERATION_COPY(getMaximumFileSizeToSend, setMaximumFileSizeToSend)
    KIV_SINGLE_OPERATION_COPY(getMaximumFileSizeToRecv, setMaximumFileSizeToRecv)
    KIV_SINGLE_OPERATION_COPY(getInitialHeaderBlockSize, setInitialHeaderBlockSize)
    KIV_SINGLE_OPERATION_COPY(getInitialContentBlockSize, setInitialContentBlockSize)
    KIV_SINGLE_OPERATION_COPY(getMaximumHeaderBlockSize, setMaximumHeaderBlockSize)
    KIV_SINGLE_OPERATION_COPY(getMaximumContentBlockSize, setMaximumContentBlockSize)
    KIV_SINGLE_OPERATION_COPY(getMaximumNumberOfFilesOnce, setMaximumNumberOfFilesOnce)
    KIV_SINGLE_OPERATION_COPY(getTransportTimeout, setTransportTimeout)
    KIV_SINGLE_OPERATION_COPY(isUseFileLock, setUseFileLock)
    KIV_SINGLE_OPERATION_COPY(getFileLockRetries, setFileLockRetries)
    KIV_SINGLE_OPERATION_COPY(getFileLockRetryInterval, setFileLockRetryInterval)
    KIV_SINGLE_OPERATION_COPY(isOCSPRevocationEnabled, setOCSPRevocationEnabled)
    KIV_SINGLE_OPERATION_COPY(isLocalPasswordAuthentication, setLocalPasswordAuthentication)
    KIV_SINGLE_OPERATION_COPY(isPamAuthentication, setPamAuthentication)
    KIV_SINGLE_OPERATION_COPY(isPubKeyAuthentication, setPubKeyAuthentication)
    KIV_SINGLE_OPERATION_COPY(isWinLogonUserAuthentication, setWinLogonUserAuthentication)
    KIV_SINGLE_OPERATION_COPY(isPubKeyAuthenticationPrior, setPubKeyAuthenticationPrior)
    KIV_SINGLE_OPERATION_COPY(getLocalHashedAccessAuthentication, setLocalHashedAccessAuthentication)
    KIV_SINGLE_OPERATION_COPY(getNumberOfPasswordPrompts, setNumberOfPasswordPrompts)
    KIV_SINGLE_OPERATION_COPY(isValidateDocumentPointInCanonical, setValidateDocumentPointInCanonical)
    KIV_SINGLE_OPERATION_COPY(getRunTimeLimitation, setRunTimeLimitation)
    std::tm runUntil {};
    if (properties.queryRunUntil(&runUntil)) {
        node.setRunUntil(&runUntil);
    }
    if constexpr (!requires { requires Traits::LEAVES_RATE_TUNING_AT_DEFAULTS_; }) {
        KIV_SINGLE_OPERATION_COPY(isDisableRateControl, setDisableRateControl)
        KIV_SINGLE_OPERATION_COPY(isDisableInternalPerformanceProfiling, setDisableInternalPerformanceProfiling)
    }
    KIV_SINGLE_OPERATION_COPY(getNoEarlierServerCompatibility, setNoEarlierServerCompatibility)
    KivSpiUtility::setupEnvironmentVariableModifiers(properties, node);
    KIV_SINGLE_OPERATION_COPY(getUNCAuthentication, setUNCAuthentication)
    KivSpiUtility::setupUNCAuthenticationRequests(properties, node);
    KivSpiUtility::setupRollingConfiguration(properties.getStatisticsLogApplicationRollingConfiguration(),
                                             properties.getStatisticsLogTransportRollingConfiguration(), node);
    _checkRecordCtx(__LINE__);
    KivSpiUtility::setupRecordContext(recordContext_, node);
    KIV_SINGLE_OPERATION_COPY(isStatisticsLogApplicationSecurityEx, setStatisticsLogApplicationSecurityEx)
#undef KIV_SINGLE_OPERATION_COPY
}

template <class Traits>
void KivSingleOperationSpiImpl<Traits>::_announce() {
    if constexpr (requires(LUZOLogHandler* handler, typename Traits::OutputAdapter* output, const NodeProperties& node) {
                      Traits::announce(handler, output, node);
                  }) {
        _checkRecordCtx(__LINE__);
        Traits::announce(recordContext_->getOutputLogHandler(), outputAdapter_.get(), properties_);
    } else {
        _announceOperands();
    }
}

template <class Traits>
void KivSingleOperationSpiImpl<Traits>::_announceOperands() {
    const std::string& host = properties_.getHost();
    const uint16_t port = properties_.getPort();
    const uint64_t count = properties_.getNumberOfSources();
    LUZOLogHandler* handler = nullptr;
    if (outputAdapter_ == nullptr) {
        _checkRecordCtx(__LINE__);
        handler = recordContext_->getOutputLogHandler();
    }
    const auto source = [&](uint32_t index, const std::string& path) {
        if (outputAdapter_ != nullptr) {
            outputAdapter_->onSourceDetermined(index, host, port, path);
            return;
        }
        // No operand can end the record's line: it is written escaped.
        const std::string description = ::luzo::_rt::recordText(KivSpiUtility::getPathDescription(host, port, path));
        if (count >= 2) {
            _LUZOOLog(handler, CLAZZ, 0, __LINE__, "%s%u %s", Traits::SOURCE_LINE_, index, description.c_str());
        } else {
            _LUZOOLog(handler, CLAZZ, 0, __LINE__, "%s %s", Traits::SOURCE_LINE_, description.c_str());
        }
    };
    properties_.resetSourceIterator();
    uint32_t index = 0;
    while (properties_.hasNextSource()) {
        source(index++, properties_.nextSource());
    }
    if (count == 0) {
        source(0, std::string());
    }
    if (outputAdapter_ != nullptr) {
        outputAdapter_->onDestinationDetermined(host, port, properties_.getDestination());
        return;
    }
    const std::string destination =
        ::luzo::_rt::recordText(KivSpiUtility::getPathDescription(host, port, properties_.getDestination()));
    _LUZOOLog(handler, CLAZZ, 0, __LINE__, "%s %s", Traits::DESTINATION_LINE_, destination.c_str());
    // The operands are in the file before the point is built.
    KIVLogFlushOutput();
}

template <class Traits>
void KivSingleOperationSpiImpl<Traits>::_prepare() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (point_.load() != nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__, "Transfer is already prepared.");
    }
    _announce();
    std::unique_ptr<Listeners> listeners(_createListeners());
    ::_kiv::node::KivnHandlers::KnownHostsKeyConfirmationHandler* knownHosts = nullptr;
    ::_kiv::node::KivnHandlers::PassphraseInputHandler* passphrase = nullptr;
    ::_kiv::node::KivnHandlers::UsernameInputHandler* username = nullptr;
    if (securityHandler_ != nullptr) {
        knownHosts = securityHandler_->getKnownHostsKeyConfirmationEventHandler();
        passphrase = securityHandler_->getPassphraseInputEventHandler();
        username = securityHandler_->getUsernameInputEventHandler();
    }
    std::unique_ptr<Handlers> handlers(_createHandlers(knownHosts, passphrase, username));
    PointBuilder builder;
    {
        std::lock_guard<std::mutex> seamLock(_seam().mutex);
        builder = _seam().builder;
    }
    // The bundles are the builder's from here on.
    point_.store(builder(properties_, listeners.release(), handlers.release()));
}

template <class Traits>
void KivSingleOperationSpiImpl<Traits>::_handleException(const ::_kiv::node::KivnException& e) {
    if (reason_ == 0) {
        reason_ = KivSpiUtility::toReason(e);
        exitCode_ = _toExitCode(reason_);
    }
    if (point_.load() == nullptr) {
        ::_kiv::node::KivnEndPointUtility::recordApplicationStatistics(properties_, reason_);
    }
}

template <class Traits>
void KivSingleOperationSpiImpl<Traits>::_handleException(const ::luzo::_rt::LuzoException&, uint16_t fallback) {
    if (reason_ == 0) {
        reason_ = KivSpiUtility::toReason(point_.load(), fallback);
        KivSpiUtility::logReason(reason_);
        exitCode_ = _toExitCode(reason_);
    }
    if (point_.load() == nullptr) {
        ::_kiv::node::KivnEndPointUtility::recordApplicationStatistics(properties_, reason_);
    }
}

template <class Traits>
void KivSingleOperationSpiImpl<Traits>::_onPrepareFailed(const ::luzo::_rt::LuzoException& e) {
    if (const auto* node = dynamic_cast<const ::_kiv::node::KivnException*>(&e)) {
        _handleException(*node);
        return;
    }
    KivSpiUtility::logException(CLAZZ, __LINE__, "Building a point was failed. %s", e);
    _handleException(e, ::_kiv::node::KivnPoint::REASON_SETUP_FAILED_);
}

template <class Traits>
void KivSingleOperationSpiImpl<Traits>::_onRunFailed(const ::luzo::_rt::LuzoException& e) {
    if (const auto* node = dynamic_cast<const ::_kiv::node::KivnException*>(&e)) {
        _handleException(*node);
        return;
    }
    _LUZOLogErr(CLAZZ, 0, __LINE__, "Executing an application of KIV tool was failed. %s", e.what());
    _handleException(e, ::_kiv::reason::GENERAL_ERROR);
}

template <class Traits>
void KivSingleOperationSpiImpl<Traits>::_takeReasonOfPoint() {
    const uint16_t reason = _checkPoint(__LINE__)->getExitCode();
    KivSpiUtility::logReason(reason);
    reason_ = reason;
    exitCode_ = _toExitCode(reason);
}

template <class Traits>
void KivSingleOperationSpiImpl<Traits>::_printStatistics() {
    if (::_kiv::node::KivnPoint* point = point_.load()) {
        point->printStatistics();
    }
}

// Failures that are not the library's end the run as a failure with the fallback reason.
#define KIV_SINGLE_OPERATION_CATCH_FOREIGN(onFailure)                                                     \
    catch (const std::exception& e) {                                                                     \
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());       \
        onFailure(::luzo::_rt::LuzoRuntimeException(CLAZZ, __LINE__, e.what()));                          \
    }

template <class Traits>
void KivSingleOperationSpiImpl<Traits>::execute() {
    try {
        _prepare();
    } catch (const ::luzo::_rt::LuzoException& e) {
        _onPrepareFailed(e);
        _onFinished();
        return;
    }
    KIV_SINGLE_OPERATION_CATCH_FOREIGN(_onPrepareFailed)
    if (point_.load() == nullptr) {
        _onFinished();
        return;
    }
    try {
        point_.load()->execute();
        _takeReasonOfPoint();
        _printStatistics();
    } catch (const ::luzo::_rt::LuzoException& e) {
        _onRunFailed(e);
    }
    KIV_SINGLE_OPERATION_CATCH_FOREIGN(_onRunFailed)
    _onFinished();
}

template <class Traits>
void KivSingleOperationSpiImpl<Traits>::start() {
    try {
        _prepare();
        _checkPoint(__LINE__)->start();
    } catch (const ::luzo::_rt::LuzoException& e) {
        _onPrepareFailed(e);
        _onFinished();
        throw;
    }
}

template <class Traits>
void KivSingleOperationSpiImpl<Traits>::shutdown() {
    ::_kiv::node::KivnPoint* point = point_.load();
    if (point == nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__, "Transfer is not prepared yet.");
    }
    try {
        point->shutdown();
        _takeReasonOfPoint();
        // A failed print is handled as the run's failure, so the EXIT line is still written.
        if constexpr (requires { requires Traits::PRINTS_STATISTICS_ON_SHUTDOWN_; }) {
            point->printStatistics();
        } else if (KIVLogVerboseEnabled()) {
            typename Traits::Statistics statistics;
            point->queryStatistics(statistics);
            statistics.printToStd();
        }
    } catch (const ::luzo::_rt::LuzoException& e) {
        _onRunFailed(e);
    }
    KIV_SINGLE_OPERATION_CATCH_FOREIGN(_onRunFailed)
    _onFinished();
}

#undef KIV_SINGLE_OPERATION_CATCH_FOREIGN

}  // namespace kiv::_spi
