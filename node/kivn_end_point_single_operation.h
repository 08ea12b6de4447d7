#pragma once

#include <sys/time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>

#include "driver/_session/kivd_session_negotiation_intercepter.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "node/kivn_end_point.h"
#include "node/kivn_end_point_utility.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/kivn_exception.h"
#include "protocol/session/kivp_session.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/kivp_session_statistics.h"
#include "protocol/session/kivp_transport_statistics.h"
#include "protocol/session/records/kivd_exception.h"
#include "protocol/session/records/kivn_listeners.h"
#include "protocol/session/records/kivn_properties.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "runtime/util/kivu_statistics_recorder.h"
#include "transport/io/kivt_exceptions.h"
#include "transport/kivt_clock.h"

namespace _kiv::node {

// The end point of a single-operation program: turns the node properties of one command into
// one operation against a remote serving side (build), runs it to its end on the caller's thread
// (execute, or start / isWorking / shutdown) and reports the 16-bit reason. The same class
// carries the serving side's constructors, for an end point built inside a session a serving
// process accepted.
//
// Each operation names its types and its few own steps in Traits:
//   CLAZZ, OPERATION_TYPE_, APPLICATION_NAME_ (a client run), IN_SESSION_APPLICATION_NAME_,
//   Properties, Listeners, Handlers, Statistics, OperationHandler, Intercepter, SessionManager,
//   Initiator, Responder;
//   createOperationHandler(sessionProperties, properties, listeners, handlers),
//   createIntercepter(sessionProperties, operationHandler, properties, authenticationListener),
//   load(manager, nodeProperties, converter, initiator**, responder**),
//   bindInitiator(initiator, operationHandler), bindResponder(responder, operationHandler),
//   initiatorFileReason(operationHandler), responderFileReason(operationHandler),
//   queryInitiator(initiator, statistics), queryResponder(responder, statistics),
//   initiatorFiles(initiator), responderFiles(responder);
//   optionally applicationName(operationHandler) in place of APPLICATION_NAME_.
template <class Traits>
class KivnEndPointSingleOperation : public KivnEndPoint {
public:
    static constexpr const char* CLAZZ = Traits::CLAZZ;
    // The monitor loop's sleep when the next statistics record is a second or more away, and
    // the poll of the waits inside abort.
    static constexpr long long MONITOR_SLEEP_MICROSECONDS_ = 128000;
    static constexpr long long ABORT_POLL_MICROSECONDS_ = 16000;

    using Properties = typename Traits::Properties;
    using Listeners = typename Traits::Listeners;
    using Handlers = typename Traits::Handlers;
    using Statistics = typename Traits::Statistics;
    using OperationHandler = typename Traits::OperationHandler;
    using Initiator = typename Traits::Initiator;
    using Responder = typename Traits::Responder;
    using SessionIntercepter = ::_kiv::driver::_session::KivdSessionNegotiationIntercepter;

    explicit KivnEndPointSingleOperation(::_kiv::transport::KivtClock clock = ::_kiv::transport::KivtTimeSourceClock)
        : KivnEndPoint(clock) {}
    // Holds the three objects (the session and the intercepter unless inSession) and a copy of
    // the properties' node part.
    KivnEndPointSingleOperation(::_kiv::proto::KivpSession* session, SessionIntercepter* intercepter,
                                OperationHandler* operationHandler, const KivnProperties& properties, bool server,
                                bool inSession,
                                ::_kiv::transport::KivtClock clock = ::_kiv::transport::KivtTimeSourceClock)
        : KivnEndPoint(clock),
          server_(server),
          inSession_(inSession),
          session_(session),
          intercepter_(intercepter),
          operationHandler_(operationHandler),
          properties_(properties) {}
    KivnEndPointSingleOperation(Initiator* initiator, ::_kiv::proto::KivpSession* session, bool server)
        : KivnEndPoint(initiator), server_(server), session_(session), initiator_(initiator) {}
    KivnEndPointSingleOperation(Responder* responder, ::_kiv::proto::KivpSession* session, bool server)
        : KivnEndPoint(responder), server_(server), session_(session), responder_(responder) {}
    KivnEndPointSingleOperation(const KivnEndPointSingleOperation&) = delete;
    KivnEndPointSingleOperation& operator=(const KivnEndPointSingleOperation&) = delete;
    ~KivnEndPointSingleOperation() override { _destruct(); }

    // A connected, negotiated client end point; the bundles (either may be null) are the
    // operation handler's from the call on, also when it fails.
    template <class Point>
    static Point* buildPoint(Properties& properties, Listeners* listeners, Handlers* handlers);
    // Serving side: no statistics set-up, no onCreated.
    template <class Point>
    static Point* buildPointInSession(::_kiv::proto::KivpSession* session, SessionIntercepter* intercepter,
                                      OperationHandler* operationHandler, const KivnResponderProperties& properties,
                                      bool inSession);
    // A client operation inside an existing session.
    template <class Point>
    static Point* buildPointInSession(::_kiv::proto::KivpSession* session, SessionIntercepter* intercepter,
                                      OperationHandler* operationHandler, Properties& properties);

    bool isServer() const { return server_; }
    bool isInSession() const { return inSession_; }

    uint8_t getType() const override { return Traits::OPERATION_TYPE_; }
    uint16_t getSequence() const override {
        _checkSessOperationHandler(__LINE__);
        return operationHandler_->getSequence();
    }
    void execute() override;
    void start() override;
    void shutdown() override;
    bool isWorking() override;
    uint16_t getExitCode() override;
    using KivnPoint::abort;
    using KivnPoint::onAbort;
    void abort(uint16_t reason, const KivnAbortOptions& options) override;
    void onAbort(uint16_t reason, const KivnAbortOptions& options) override;
    void queryStatistics(KivnPointStatistics& statistics) override;
    void printStatistics() override {
        Statistics statistics;
        KivnPoint::_printStatistics(*this, statistics);
    }
    void onCreated() override {
        if (server_ && !inSession_ && session_ != nullptr) {
            session_->ownTransport();
        }
    }

    // Never handed to another process.
    void exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) override {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
    }
    void importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) override {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__);
    }

    bool isInitiator() const override { return _getInitiator() != nullptr; }
    bool isResponder() const override { return _getResponder() != nullptr; }
    void notifyQwtpCongestionMode(const std::string& name) override { _checkSess(__LINE__)->notifyQwtpCongestionMode(name); }
    void performPrivilegeSeparation() override {
        _checkSess(__LINE__)->performPrivilegeSeparation();
        _onPostPrivilegeSeparationPerformed();
    }
    void setupSessionAfterPrivilegeSeparation() override {}
    void performSessionNegotiationAfterPrivilegeSeparation() override;
    void revertPrivilegeSeparation() override {
        _checkSess(__LINE__)->revertPrivilegeSeparation();
        _onPostPrivilegeSeparationReverted();
    }
    void createPerformProcessSeparation(int& childId) override {
        _checkSess(__LINE__)->createPerformProcessSeparation(childId);
    }
    int getChildProcessID() override { return _checkSess(__LINE__)->getChildProcessID(); }
    void onProcessSeparationFinished() override {
        _checkSess(__LINE__)->onProcessSeparationFinished();
        _onPostProcessSeparationPerformed();
    }
    void onProcessSeparationAborted() override {
        if (session_ != nullptr) {
            session_->onProcessSeparationAborted();
        }
    }
    void waitForProcessTerminated() override { _checkSess(__LINE__)->waitForProcessTerminated(); }
    void unbindTransport() override {
        if (session_ != nullptr) {
            session_->unbindTransport();
        }
    }
    void closeTransport() override {
        if (session_ != nullptr) {
            session_->closeTransport();
        }
    }
    ::_kiv::proto::KivpSessionIdentifier* getSessionIdentifier() override {
        if (inSession_) {
            throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        return _checkSess(__LINE__)->getIdentifier();
    }
    void waitForTransportBoundOnSecondaryChannelCluster() override {
        _checkSess(__LINE__)->waitForTransportBoundOnSecondaryChannelCluster();
    }
    bool bindTransportOnSecondaryChannels(::_kiv::transport::KivtTxCtrlEndPoint* endPoint, uint16_t channelIndex,
                                          const void* encrypted, size_t encryptedLength, const void* mac,
                                          size_t macLength) override {
        if (endPoint == nullptr) {
            throw ::luzo::_rt::LuzoNullPointerException(CLAZZ, __LINE__);
        }
        if (inSession_) {
            throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        return _checkSess(__LINE__)->bindTransportOnSecondaryChannels(endPoint, channelIndex, encrypted,
                                                                       encryptedLength, mac, macLength);
    }
    void setupBoundTransportOnSecondaryChannels(uint16_t channelIndex) override {
        if (inSession_) {
            throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        _checkSess(__LINE__)->setupBoundTransportOnSecondaryChannels(channelIndex);
    }
    using KivnEndPoint::_generateApplicationStatistics;
    void _generateApplicationStatistics(bool flush) override;
    using KivnEndPoint::_onPostOperationPerformed;
    void _onPostOperationPerformed() override {
        ::_kiv::proto::KivpSession* session = _checkSess(__LINE__);
        KivnEndPoint::_onPostOperationPerformed(session->getUsername(), session->getHomeDirectory(),
                                                session->getWorkingDirectory());
    }

    // The driver code, else the first failed file's reason of that side's event wrapper.
    uint16_t _resolveInitiatorExitCode(uint16_t code) const {
        return code != 0 ? code : Traits::initiatorFileReason(operationHandler_);
    }
    uint16_t _resolveResponderExitCode(uint16_t code) const {
        return code != 0 ? code : Traits::responderFileReason(operationHandler_);
    }

    ::_kiv::proto::KivpSession* _getSession() const { return session_; }
    OperationHandler* _getOperationHandler() const { return operationHandler_; }
    Initiator* _getLoadedInitiator() const { return initiator_; }
    Responder* _getLoadedResponder() const { return responder_; }
    const KivnProperties& _getProperties() const { return properties_; }

protected:
    void _destruct();

private:
    ::_kiv::proto::KivpSession* _checkSess(int line) const {
        if (session_ == nullptr) {
            throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, line);
        }
        return session_;
    }
    void _checkSessNegIntercepter(int line) const {
        if (intercepter_ == nullptr) {
            throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, line);
        }
    }
    void _checkSessOperationHandler(int line) const {
        if (operationHandler_ == nullptr) {
            throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, line);
        }
    }
    // An aborted session carries no further message, so a module waiting for its peer's last
    // one would never stop performing.
    bool _isSessionAborted() const { return session_ != nullptr && session_->isAborted(); }
    void _loadSessionDriver();
    void _startSession();
    // One statistics pass; the microseconds to sleep until the next record is due.
    long long _runStatisticsRecording(bool flush);
    void _runStatisticsRecordingWithFlush();
    // Steps after the module stopped: the operation's end and, unless inSession, the session's.
    void _finishOperation();
    // A client run's name in its statistics row: the operation's fixed one, unless the operation
    // names the run by what it asks (Traits::applicationName(operationHandler)).
    std::string _applicationName() const {
        if constexpr (requires(const OperationHandler* handler) { Traits::applicationName(handler); }) {
            return Traits::applicationName(operationHandler_);
        } else {
            return Traits::APPLICATION_NAME_;
        }
    }
    // Aborts a module and waits, checking signals, until it no longer performs.
    template <class Module>
    void _abortAndWait(Module* module, uint16_t reason, bool immediately);

    bool server_ = false;
    bool inSession_ = false;
    ::_kiv::proto::KivpSession* session_ = nullptr;
    SessionIntercepter* intercepter_ = nullptr;
    OperationHandler* operationHandler_ = nullptr;
    KivnProperties properties_;
    Initiator* initiator_ = nullptr;
    Responder* responder_ = nullptr;
};

template <class Traits>
template <class Point>
Point* KivnEndPointSingleOperation<Traits>::buildPoint(Properties& properties, Listeners* listeners,
                                                       Handlers* handlers) {
    // The bundles pass to the operation handler once it exists; until then they are ours.
    std::unique_ptr<Listeners> ownListeners(listeners);
    std::unique_ptr<Handlers> ownHandlers(handlers);
    ::_kiv::util::KivuStatisticsRecorderDefaultParameters parameters(
        properties.getStatisticsLogPath(), properties.isMultiRun(), properties.getMultiRunIdentifier());
    ::_kiv::util::KivuStatisticsRecorderDefaultParameters::loadRecordingProperties(parameters, properties);
    typename KivnListeners::AuthenticationListener* authentication = nullptr;
    if (listeners != nullptr) {
        parameters.setSocketStatisticsListener(listeners->getSocketStatisticsListener());
        parameters.setQwtpStatisticsListener(listeners->getQwtpStatisticsListener());
        parameters.setWebSocketStatisticsListener(listeners->getWebSocketStatisticsListener());
        parameters.setApplicationStatisticsListener(listeners->getApplicationStatisticsListener());
        authentication = listeners->getAuthenticationEventListener();
    }
    std::unique_ptr<::_kiv::proto::KivpSessionProperties> sessionProperties(
        KivnEndPointUtility::createSessionProperties(Traits::OPERATION_TYPE_, true, properties, handlers));
    std::unique_ptr<OperationHandler> operationHandler(Traits::createOperationHandler(
        sessionProperties.get(), properties, ownListeners.release(), ownHandlers.release()));
    std::unique_ptr<SessionIntercepter> intercepter(
        Traits::createIntercepter(sessionProperties.get(), operationHandler.get(), properties, authentication));
    sessionProperties->setRemoteHostname(properties.getHost());
    std::unique_ptr<::_kiv::proto::KivpSession> session;
    try {
        // The session properties become the session's once a session is built over the connection.
        session.reset(KivnEndPointUtility::createConnect(properties.getHost(), properties.getPort(), properties,
                                                         listeners, handlers, sessionProperties,
                                                         intercepter.get()));
        session->setTransportTimeout(properties.getTransportTimeout(), KivnEndPointUtility::NEGOTIATION_IO_TIMEOUT_);
        session->setBandwidthManagement(properties.getBandwidthLimitationSend(), properties.getBandwidthLimitationRecv(),
                                        properties.getBandwidthLimitationSendConnection(),
                                        properties.getBandwidthLimitationRecvConnection(),
                                        properties.isDisableRateControl());
        session->setupStatisticsRecording(KivnEndPointUtility::STATISTICS_INTERVAL_, parameters);
        session->negotiate(operationHandler.get());
        session->validateNegotiatedOperation(operationHandler.get());
    } catch (const ::_kiv::transport::io::KivtIOException& e) {
        throw KivnException(CLAZZ, __LINE__, &e);
    } catch (const ::_kiv::proto::KivpException& e) {
        throw KivnException(CLAZZ, __LINE__, &e);
    }
    session->setTransportTimeout(properties.getTransportTimeout(), KivnEndPointUtility::NO_IO_TIMEOUT_);
    std::unique_ptr<Point> point;
    try {
        point.reset(new Point(session.get(), intercepter.get(), operationHandler.get(), properties, false, false));
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    session.release();
    intercepter.release();
    operationHandler.release();
    point->setupStatisticsRecording(parameters);
    point->notifyQwtpCongestionMode(properties.getQwtpCongControl());
    point->onCreated();
    return point.release();
}

template <class Traits>
template <class Point>
Point* KivnEndPointSingleOperation<Traits>::buildPointInSession(::_kiv::proto::KivpSession* session,
                                                                SessionIntercepter* intercepter,
                                                                OperationHandler* operationHandler,
                                                                const KivnResponderProperties& properties,
                                                                bool inSession) {
    try {
        return new Point(session, intercepter, operationHandler, properties, true, inSession);
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
}

template <class Traits>
template <class Point>
Point* KivnEndPointSingleOperation<Traits>::buildPointInSession(::_kiv::proto::KivpSession* session,
                                                                SessionIntercepter* intercepter,
                                                                OperationHandler* operationHandler,
                                                                Properties& properties) {
    ::_kiv::util::KivuStatisticsRecorderDefaultParameters parameters(
        properties.getStatisticsLogPath(), properties.isMultiRun(), properties.getMultiRunIdentifier());
    ::_kiv::util::KivuStatisticsRecorderDefaultParameters::loadRecordingProperties(parameters, properties);
    if (operationHandler != nullptr) {
        parameters.setApplicationStatisticsListener(operationHandler->getApplicationStatisticsListener());
    }
    std::unique_ptr<Point> point;
    try {
        point.reset(new Point(session, intercepter, operationHandler, properties, false, true));
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    point->setupStatisticsRecording(parameters);
    point->onCreated();
    return point.release();
}

template <class Traits>
void KivnEndPointSingleOperation<Traits>::_destruct() {
    delete operationHandler_;
    operationHandler_ = nullptr;
    if (!inSession_) {
        delete session_;
        delete intercepter_;
    }
    session_ = nullptr;
    intercepter_ = nullptr;
    // The module stays the point's.
    initiator_ = nullptr;
    responder_ = nullptr;
    server_ = false;
    inSession_ = false;
}

template <class Traits>
void KivnEndPointSingleOperation<Traits>::_loadSessionDriver() {
    ::_kiv::proto::KivpSession* session = _checkSess(__LINE__);
    _checkSessNegIntercepter(__LINE__);
    _checkSessOperationHandler(__LINE__);
    ::_kiv::driver::KivdStringConverter* converter = intercepter_->getStringConverter();
    Initiator* initiator = nullptr;
    Responder* responder = nullptr;
    try {
        auto* manager = Traits::SessionManager::createInstance(intercepter_, operationHandler_,
                                                               session->getProperties(), false, server_);
        operationHandler_->loadDriver(manager->getSessionDriverHandle());
        // The module takes the manager over, also when it fails.
        Traits::load(manager, properties_, converter, &initiator, &responder);
    } catch (const ::_kiv::driver::KivdException& e) {
        // A failed load deleted the manager and its table: the session must not call into it.
        operationHandler_->unloadDriver();
        _abortSessionInSetupFailure(e.getReason(), inSession_, session, operationHandler_);
        throw KivnException(CLAZZ, __LINE__, &e);
    } catch (const ::luzo::_rt::LuzoException& e) {
        operationHandler_->unloadDriver();
        _abortSessionInSetupFailure(REASON_SETUP_FAILED_, inSession_, session, operationHandler_);
        throw KivnException(CLAZZ, __LINE__, &e);
    }
    if (initiator != nullptr) {
        _setInitiator(initiator);
        initiator_ = initiator;
    }
    if (responder != nullptr) {
        _setResponder(responder);
        responder_ = responder;
    }
    if (server_) {
        operationHandler_->setupInitiatorEventListener();
    }
    if (initiator_ != nullptr) {
        Traits::bindInitiator(*initiator_, *operationHandler_);
    }
    if (responder_ != nullptr) {
        Traits::bindResponder(*responder_, *operationHandler_);
    }
}

template <class Traits>
void KivnEndPointSingleOperation<Traits>::_startSession() {
    if (inSession_) {
        return;
    }
    ::_kiv::proto::KivpSession* session = _checkSess(__LINE__);
    try {
        session->start();
    } catch (const ::_kiv::proto::KivpException& e) {
        _abortSessionInSetupFailure(e.getReason(), inSession_, session, operationHandler_);
        throw KivnException(CLAZZ, __LINE__, &e);
    } catch (const ::luzo::_rt::LuzoException& e) {
        _abortSessionInSetupFailure(REASON_SETUP_FAILED_, inSession_, session, operationHandler_);
        throw KivnException(CLAZZ, __LINE__, &e);
    }
}

template <class Traits>
long long KivnEndPointSingleOperation<Traits>::_runStatisticsRecording(bool flush) {
    struct timeval next {};
    _checkSess(__LINE__)->runStatisticsRecording(&next, flush && !inSession_);
    if (next.tv_sec > 0) {
        return MONITOR_SLEEP_MICROSECONDS_;
    }
    return next.tv_usec > 0 ? static_cast<long long>(next.tv_usec) : 0;
}

template <class Traits>
void KivnEndPointSingleOperation<Traits>::_runStatisticsRecordingWithFlush() {
    _runStatisticsRecording(true);
    _onPostTransportStatisticsFlushed();
}

template <class Traits>
void KivnEndPointSingleOperation<Traits>::execute() {
    _onStartCalled();
    _loadSessionDriver();
    _checkSess(__LINE__);
    _startSession();
    ::_kiv::driver::KivdInitiator* initiator = initiator_;
    ::_kiv::driver::KivdResponder* responder = initiator == nullptr ? responder_ : nullptr;
    auto monitor = [this](auto* module) {
        module->start();
        while (module->isPerforming() && !_isSessionAborted()) {
            const long long sleep = _runStatisticsRecording(false);
            KivnEndPointUtility::pauseWhile(sleep, [&] { return module->isPerforming() && !_isSessionAborted(); });
            KivnEndPointUtility::checkSignal(this);
        }
        module->unload();
    };
    if (initiator != nullptr) {
        monitor(initiator);
    } else if (responder != nullptr) {
        monitor(responder);
    }
    _finishOperation();
}

template <class Traits>
void KivnEndPointSingleOperation<Traits>::_finishOperation() {
    ::_kiv::proto::KivpSession* session = _checkSess(__LINE__);
    session->waitForOperationTerminated(operationHandler_);
    _runStatisticsRecordingWithFlush();
    session->joinOperation(operationHandler_);
    _onPostOperationPerformed();
    if (!inSession_) {
        session->noFurtherOperations();
        session->shutdown(false, false);
        session->join();
    }
}

template <class Traits>
void KivnEndPointSingleOperation<Traits>::start() {
    _onStartCalled();
    _loadSessionDriver();
    if (!inSession_) {
        _checkSess(__LINE__);
        _startSession();
    }
    if (initiator_ != nullptr) {
        initiator_->start();
    } else if (responder_ != nullptr) {
        responder_->start();
    }
}

template <class Traits>
void KivnEndPointSingleOperation<Traits>::shutdown() {
    if (initiator_ != nullptr) {
        initiator_->unload();
    } else if (responder_ != nullptr) {
        responder_->unload();
    }
    _finishOperation();
}

template <class Traits>
bool KivnEndPointSingleOperation<Traits>::isWorking() {
    _runStatisticsRecording(false);
    KivnEndPointUtility::checkSignal(this);
    if (initiator_ != nullptr) {
        return initiator_->isPerforming();
    }
    if (responder_ != nullptr) {
        return responder_->isPerforming();
    }
    return false;
}

template <class Traits>
uint16_t KivnEndPointSingleOperation<Traits>::getExitCode() {
    // A stop the module was too far on to take still ends the run as stopped, unless the module
    // failed on its own.
    const uint16_t late = _getAbortReason();
    if (initiator_ != nullptr) {
        const uint16_t code = initiator_->getErrorCode();
        return code == 0 && late != 0 ? late : _resolveInitiatorExitCode(code);
    }
    if (responder_ != nullptr) {
        const uint16_t code = responder_->getErrorCode();
        return code == 0 && late != 0 ? late : _resolveResponderExitCode(code);
    }
    return late;
}

template <class Traits>
template <class Module>
void KivnEndPointSingleOperation<Traits>::_abortAndWait(Module* module, uint16_t reason, bool immediately) {
    module->abort(reason, immediately);
    while (module->isPerforming() && !_isSessionAborted()) {
        ::_kiv::transport::KivtTimeSource::current().sleep(ABORT_POLL_MICROSECONDS_);
        KivnEndPointUtility::checkSignal(this);
    }
    module->unload();
}

template <class Traits>
void KivnEndPointSingleOperation<Traits>::abort(uint16_t reason, const KivnAbortOptions& options) {
    bool moduleAborted = false;
    if (initiator_ != nullptr) {
        _abortAndWait(static_cast<::_kiv::driver::KivdInitiator*>(initiator_), reason, options.isImmediately());
        moduleAborted = true;
    }
    if (responder_ != nullptr) {
        _abortAndWait(static_cast<::_kiv::driver::KivdResponder*>(responder_), reason, options.isImmediately());
        moduleAborted = true;
    }
    if (!moduleAborted) {
        _setAbortReason(reason);
    }
    if (session_ == nullptr) {
        return;
    }
    if (operationHandler_ != nullptr) {
        session_->waitForOperationTerminated(operationHandler_);
        session_->joinOperation(operationHandler_);
    }
    _onPostOperationPerformed();
    if (!inSession_) {
        session_->noFurtherOperations();
        if (moduleAborted) {
            session_->shutdown(false, false);
        } else {
            try {
                session_->abort(reason);
            } catch (const ::_kiv::proto::KivpException& e) {
                throw KivnException(CLAZZ, __LINE__, &e);
            }
        }
        session_->join();
    }
    _runStatisticsRecordingWithFlush();
}

template <class Traits>
void KivnEndPointSingleOperation<Traits>::onAbort(uint16_t reason, const KivnAbortOptions& options) {
    // A module that has already finished (a stop answered at a prompt lets it end at once) takes
    // no abort: the reason is kept for the exit code instead.
    auto finished = [](const auto* module) {
        try {
            return !module->isPerforming();
        } catch (const ::luzo::_rt::LuzoException&) {
            return true;  // no longer loaded
        }
    };
    bool late = initiator_ == nullptr && responder_ == nullptr;
    if (initiator_ != nullptr) {
        late = late || finished(initiator_);
        initiator_->abort(reason, options.isImmediately());
    }
    if (responder_ != nullptr) {
        late = late || finished(responder_);
        responder_->abort(reason, options.isImmediately());
    }
    if (late) {
        _setAbortReason(reason);
    }
}

template <class Traits>
void KivnEndPointSingleOperation<Traits>::queryStatistics(KivnPointStatistics& record) {
    KivnEndPoint::queryStatistics(record);
    auto* statistics = dynamic_cast<Statistics*>(&record);
    if (statistics == nullptr) {
        throw ::luzo::_rt::LuzoIllegalArgumentException(CLAZZ, __LINE__);
    }
    if (session_ != nullptr) {
        session_->queryTransportStatistics(statistics->getTransportStatistics());
        session_->queryTxStatistics(statistics->getSessionTxStatistics());
        session_->queryRxStatistics(statistics->getSessionRxStatistics());
        session_->queryTxStatisticsMultipleSupported(statistics->getSessionTxStatisticsMultipleSupported());
        session_->queryRxStatisticsMultipleSupported(statistics->getSessionRxStatisticsMultipleSupported());
    }
    if (initiator_ != nullptr) {
        Traits::queryInitiator(*initiator_, *statistics);
    }
    if (responder_ != nullptr) {
        Traits::queryResponder(*responder_, *statistics);
    }
}

template <class Traits>
void KivnEndPointSingleOperation<Traits>::performSessionNegotiationAfterPrivilegeSeparation() {
    try {
        _checkSess(__LINE__)->negotiateAfterPrivilegeSeparation(operationHandler_, false);
    } catch (const ::_kiv::transport::io::KivtIOException& e) {
        throw KivnException(CLAZZ, __LINE__, &e);
    } catch (const ::_kiv::proto::KivpException& e) {
        throw KivnException(CLAZZ, __LINE__, &e);
    }
}

template <class Traits>
void KivnEndPointSingleOperation<Traits>::_generateApplicationStatistics(bool flush) {
    struct timeval startTime {};
    if (!_queryStartTime(startTime)) {
        return;
    }
    struct timeval now {};
    if (_clock()(&now) != 0) {
        return;
    }
    struct tm start {};
    struct tm end {};
    const time_t startSeconds = startTime.tv_sec;
    const time_t nowSeconds = now.tv_sec;
    if (::localtime_r(&startSeconds, &start) == nullptr || ::localtime_r(&nowSeconds, &end) == nullptr) {
        return;
    }
    const int64_t elapsed = (static_cast<int64_t>(now.tv_sec) - static_cast<int64_t>(startTime.tv_sec)) * 1000000LL +
                            static_cast<int64_t>(now.tv_usec) - static_cast<int64_t>(startTime.tv_usec);
    ::_kiv::proto::KivpSession* session = _checkSess(__LINE__);
    ::_kiv::proto::KivpTransportStatistics transport;
    session->queryTransportStatistics(transport);
    uint64_t bytes = 0;
    uint64_t files = 0;
    if (initiator_ != nullptr) {
        bytes = transport.getTx();
        files = Traits::initiatorFiles(*initiator_);
    } else if (responder_ != nullptr) {
        bytes = transport.getRx();
        files = Traits::responderFiles(*responder_);
    }
    const std::string name = inSession_ ? Traits::IN_SESSION_APPLICATION_NAME_ : _applicationName();
    KivnEndPoint::_generateApplicationStatistics(session, operationHandler_, server_, false, false, name, &start, &end,
                                                 elapsed, getExitCode(), bytes, 0, files, 0,
                                                 static_cast<int>(::getpid()), flush);
}

// The factory of one single operation's end points: what the end point's build returns.
template <class Point>
class KivnSingleOperationFactory {
public:
    virtual ~KivnSingleOperationFactory() = default;

    static KivnPoint* build(typename Point::Properties& properties, typename Point::Listeners* listeners,
                            typename Point::Handlers* handlers) {
        return Point::build(properties, listeners, handlers);
    }
};

}  // namespace _kiv::node
