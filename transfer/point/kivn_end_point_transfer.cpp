/*
 * Runs one transfer over a protocol session, with either an initiator or a responder half doing
 * the work. An end point comes from build(), which connects and negotiates a session of its own,
 * or from buildInSession(), which puts it on a session handed in. Starting it loads the half,
 * starts an unshared session and sets the half going; execute() then polls until the half stops,
 * while start(), isWorking() and shutdown() leave the polling to the caller. Ending goes from
 * unloading the half to joining the operation and closing the session. Flags for these three steps
 * let normal completion and abort() follow each other without repeating one.
 */
#include "transfer/point/kivn_end_point_transfer.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "driver/_session/kivd_session_negotiation_intercepter.h"
#include "driver/kivd_utility.h"
#include "foundation/io/luzo_file.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/failure_detail.h"
#include "node/kivn_end_point_utility.h"
#include "node/kivn_initiator_transfer_properties.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/kivn_exception.h"
#include "protocol/session/kivp_session.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/records/kivd_exception.h"
#include "protocol/session/records/kivn_responder_properties.h"
#include "runtime/kiv_inter_process.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "runtime/util/kivu_statistics_recorder.h"
#include "transfer/kivdt_factory.h"
#include "transfer/kivdt_initiator.h"
#include "transfer/kivdt_responder.h"
#include "transfer/point/kivn_transfer_event_listeners.h"
#include "transfer/point/kivn_transfer_listeners.h"
#include "transfer/session/kivd_transfer_session_operation_handler.h"
#include "transfer/session/kivdt_session_driver.h"
#include "transfer/session/kivdt_session_negotiation_intercepter.h"
#include "transport/io/kivt_exceptions.h"

namespace _kiv::node {

namespace fs = std::filesystem;
namespace lr = ::luzo::_rt;
using ::_kiv::driver::KivdException;
using ::_kiv::driver::transfer::KivdtFactory;
using ::_kiv::driver::transfer::KivdtInitiator_;
using ::_kiv::driver::transfer::KivdtResponder_;
using ::_kiv::driver::transfer::session::KivdtSessionDriver;
using ::_kiv::driver::transfer::session::KivdtSessionNegotiationIntercepter;
using ::_kiv::proto::KivpException;
using ::_kiv::proto::KivpSessionProperties;
using ::_kiv::util::KivuStatisticsRecorderDefaultParameters;

namespace {

// The link itself is looked at, not its target, so a symbolic link whose target is missing still
// counts as existing. Errors go into the local code instead of being thrown, which keeps
// validate() free of filesystem exceptions here.
bool existsOrDangling(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::symlink_status(path, error));
}

// Links are followed, so a dangling link counts as missing. validate() uses this for parent
// directories, where only a real target is of use.
bool existsFollowing(const fs::path& path) {
    std::error_code error;
    return fs::exists(fs::status(path, error));
}

// A link to a directory passes as a directory, since status() follows it; a missing path or a
// failed query gives false.
bool isDirectory(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(fs::status(path, error));
}

// Turns the check into the result form of validate(), where 0 means acceptable. A path that does
// not exist also ends up as "not a directory", so callers that want to tell the two apart test for
// existence first.
uint16_t directoryOrNot(const fs::path& path) {
    return isDirectory(path) ? 0 : KivnEndPointTransfer::REASON_NOT_DIRECTORY_;
}

const char* validationMessage(uint16_t reason) {
    switch (reason) {
        case KivnEndPointTransfer::REASON_NOT_DIRECTORY_:
            return "The parent of the destination is not directory.";
        case KivnEndPointTransfer::REASON_NOT_FOUND_:
            return "Destination dose not exist.";
        default:
            return "The input parameter is invalid.";
    }
}

void sleepMicroseconds(long long microseconds) {
    ::_kiv::transport::KivtTimeSource::current().sleep(microseconds);
}

}  // namespace

// Takes the three pointers as they are but copies the properties, so the caller's object may go
// away afterwards. If the copy fails, the constructor throws and the destructor does not run,
// which leaves the three pointers with the caller; build() counts on that by giving them up only
// after construction has succeeded.
KivnEndPointTransfer::KivnEndPointTransfer(Session* session, Intercepter* intercepter,
                                           OperationHandler* operationHandler, const KivnProperties& properties,
                                           bool server, bool sessionShared, ::_kiv::transport::KivtClock clock)
    : KivnEndPoint(clock),
      server_(server),
      sessionShared_(sessionShared),
      session_(session),
      intercepter_(intercepter),
      operationHandler_(operationHandler) {
    properties_.reset(new (std::nothrow) KivnProperties(properties));
    if (!properties_) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    // The clock's return value is kept beside the time it fills in, because a nonzero result means
    // that the time cannot be used.
    createdResult_ = _clock()(&created_);
}

KivnEndPointTransfer::~KivnEndPointTransfer() {
    // The session borrows the intercepter and the operation handler, so it goes first.
    if (!sessionShared_) {
        delete session_;
        delete intercepter_;
    }
    session_ = nullptr;
    intercepter_ = nullptr;
    // The operation handler is deleted even when the session is shared: it belongs to this one
    // operation, while the session and the intercepter then belong to someone else.
    delete operationHandler_;
    operationHandler_ = nullptr;
    // Holds a driver only after a failed load. It goes after the operation handler, which still
    // refers to the table that this driver frees.
    orphanSessionDriver_.reset();
    initiator_ = nullptr;
    responder_ = nullptr;
}

// Returns 0 when the destination is acceptable, otherwise the reason code. Only a destination on
// this machine can be checked, which is the case for a loopback run or for a transfer in which
// this side is the responder; anything else passes with 0 and is left to the other side.
uint16_t KivnEndPointTransfer::validate(const KivnInitiatorTransferProperties& properties) {
    const bool localDestination = properties.isLoopback() || (properties.isTransfer() && properties.isResponder());
    if (!localDestination) {
        return 0;
    }
    const std::string& given = properties.getDestination();
    fs::path destination(given);
    // Joining to the current directory lets the parent checks work on a full path: "a/b" under
    // /home/u becomes /home/u/a/b. If the current directory cannot be read, current_path() gives
    // an empty path and the destination stays relative, so the checks below must cope with an
    // empty parent.
    if (destination.is_relative()) {
        std::error_code error;
        destination = fs::current_path(error) / destination;
    }
    if (properties.getEnsureIntermediatesInLocalDestination()) {
        // A destination that is already there must be a directory itself. A dangling link counts
        // as being there and fails the directory test, so it is refused instead of being taken for
        // a path still to be created.
        if (existsOrDangling(destination)) {
            return directoryOrNot(destination);
        }
        fs::path previous = destination;
        // Walks up to the nearest existing ancestor, which alone decides. For /data/x/y/z with
        // only /data present, it tries /data/x/y, /data/x and /data, then returns 0 if /data is a
        // directory and REASON_NOT_DIRECTORY_ if it is a file. The root is its own parent, so
        // comparing with the previous path ends the walk there; the empty check ends it for a
        // relative path.
        for (fs::path parent = destination.parent_path(); !parent.empty() && parent != previous;
             previous = parent, parent = parent.parent_path()) {
            if (existsFollowing(parent)) {
                return directoryOrNot(parent);
            }
        }
        _LUZOLogInfo(CLAZZ, 0, __LINE__,
                     "All directory paths when traversing the path components to the root do not exist. It is to "
                     "check availability to create intermediate path components from the given destination.");
        return REASON_NOT_FOUND_;
    }
    // The text as given is tested for the separator, which asks for the destination to be a
    // directory. Without synchronisation, "out/" must therefore already be a directory, whereas
    // "out" only needs a valid parent.
    if (!given.empty() && given.back() == '/') {
        // A synchronisation makes a missing destination directory, as a push or a local copy does:
        // its parent decides then, as for a destination without the separator.
        const fs::path bare(::luzo::io::LuzoFile::withoutTrailingSeparators(destination.string()));
        // The existence test uses the path without its trailing separator, because with the
        // separator the system would resolve a link and a dangling one would look missing. With
        // synchronisation and no "out" present, "out/" goes on as "out" and its parent is checked
        // below.
        if (!properties.isSyncEx() || existsOrDangling(bare)) {
            return directoryOrNot(destination);
        }
        destination = bare;
    }
    if (!destination.has_filename() && destination.has_root_path() && destination == destination.root_path()) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "A parent path is null in checking destination (%s).",
                     destination.c_str());
        return REASON_NOT_FOUND_;
    }
    // From here the destination itself may be missing; only its parent matters. The parent is
    // empty when the destination stayed relative and is a single name, and that is reported as not
    // found.
    const fs::path parent = destination.parent_path();
    if (parent.empty()) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "A parent path is empty in checking destination (%s).",
                     destination.c_str());
        return REASON_NOT_FOUND_;
    }
    // Tested apart from the directory check so that a missing parent and a parent that is a plain
    // file give different reasons, and with them different messages.
    if (!existsFollowing(parent)) {
        return REASON_NOT_FOUND_;
    }
    return directoryOrNot(parent);
}

KivnEndPointTransfer* KivnEndPointTransfer::build(KivnInitiatorTransferProperties& properties,
                                                  KivnTransferListeners* listeners, KivnTransferHandlers* handlers) {
    return build(properties, listeners, handlers, ::_kiv::transport::KivtTimeSourceClock);
}

// Owns listeners and handlers from the call on, even when it throws. The destination is checked
// before a connection is opened, so a bad path costs no network traffic. Then come the session
// properties, the operation handler, the intercepter, the connection and the negotiation, each
// needing what was made before it. The returned end point belongs to the caller.
KivnEndPointTransfer* KivnEndPointTransfer::build(KivnInitiatorTransferProperties& properties,
                                                  KivnTransferListeners* listeners, KivnTransferHandlers* handlers,
                                                  ::_kiv::transport::KivtClock clock) {
    // Until the operation handler takes them over, the bundles are released here.
    std::unique_ptr<KivnTransferListeners> ownListeners(listeners);
    std::unique_ptr<KivnTransferHandlers> ownHandlers(handlers);

    const uint16_t invalid = validate(properties);
    if (invalid != 0) {
        // The run's failure line names the destination as the user gave it.
        ::_kiv::reason::noteFailureDetail({invalid, "",
                                           ::_kiv::driver::KivdUtility::escaped(properties.getDestination()),
                                           invalid == REASON_NOT_DIRECTORY_ ? std::strerror(ENOTDIR) : ""});
        // The cause carries the reason code, while the outer exception adds the readable text for
        // it.
        const KivpException cause(CLAZZ, __LINE__, invalid);
        throw KivnException(CLAZZ, __LINE__, validationMessage(invalid), &cause);
    }

    KivuStatisticsRecorderDefaultParameters parameters(properties.getStatisticsLogPath(), properties.isMultiRun(),
                                                       properties.getMultiRunIdentifier());
    KivuStatisticsRecorderDefaultParameters::loadRecordingProperties(parameters, properties);
    KivnTransferListeners::AuthenticationListener* authentication = nullptr;
    // Listeners are optional: without them no statistics listeners are set here and the
    // intercepter gets a null authentication listener.
    if (listeners != nullptr) {
        parameters.setSocketStatisticsListener(listeners->getSocketStatisticsListener());
        parameters.setQwtpStatisticsListener(listeners->getQwtpStatisticsListener());
        parameters.setWebSocketStatisticsListener(listeners->getWebSocketStatisticsListener());
        parameters.setApplicationStatisticsListener(listeners->getApplicationStatisticsListener());
        authentication = listeners->getAuthenticationEventListener();
    }

    std::unique_ptr<KivpSessionProperties> sessionProperties(
        KivnEndPointUtility::createSessionProperties(OperationHandler::OPERATION_TYPE_, properties.isInitiator(),
                                                     properties, handlers));
    // The bundles pass to the operation handler here, yet the raw listeners and handlers pointers
    // are used again for the connection below. That holds only as long as the operation handler
    // keeps the bundles alive.
    std::unique_ptr<OperationHandler> operationHandler(OperationHandler::createInstanceAsSession(
        false, sessionProperties.get(), properties, ownListeners.release(), ownHandlers.release()));

    std::unique_ptr<Intercepter> intercepter;
    std::unique_ptr<Session> session;
    // Whatever fails from here deletes what was made; the session goes before what it borrows.
    auto release = [&]() noexcept {
        session.reset();
        intercepter.reset();
        operationHandler.reset();
    };
    try {
        intercepter.reset(KivdtSessionNegotiationIntercepter::createInstance(
            sessionProperties.get(), operationHandler.get(), properties, authentication));
        // The remote end is the destination when this side is the initiator and the source when it
        // is the responder.
        const std::string host = properties.isInitiator() ? properties.getDstHost() : properties.getSrcHost();
        const uint16_t port = properties.isInitiator() ? properties.getDstPort() : properties.getSrcPort();
        sessionProperties->setRemoteHostname(host);
        // The connection takes the session properties over once it builds the session; a failed
        // connect leaves them here to be freed.
        session.reset(KivnEndPointUtility::createConnect(host, port, properties, listeners, handlers,
                                                         sessionProperties, intercepter.get()));
        // This I/O timeout covers the negotiation only. It is replaced by NO_IO_TIMEOUT_ once the
        // negotiated operation has been validated, so the transfer itself does not run under the
        // negotiation limit.
        session->setTransportTimeout(properties.getTransportTimeout(), KivnEndPointUtility::NEGOTIATION_IO_TIMEOUT_);
        session->setBandwidthManagement(properties.getBandwidthLimitationSend(), properties.getBandwidthLimitationRecv(),
                                        properties.getBandwidthLimitationSendConnection(),
                                        properties.getBandwidthLimitationRecvConnection(),
                                        properties.isDisableRateControl());
        session->setupStatisticsRecording(KivnEndPointUtility::STATISTICS_INTERVAL_, parameters);
        // Protocol and transport I/O errors from the negotiation leave as KivnException, with the
        // original as cause. Other exceptions pass unchanged, and both kinds reach the outer
        // handler that frees the objects.
        try {
            session->negotiate(operationHandler.get());
            session->validateNegotiatedOperation(operationHandler.get());
        } catch (const KivpException& e) {
            throw KivnException(CLAZZ, __LINE__, &e);
        } catch (const ::_kiv::transport::io::KivtIOException& e) {
            throw KivnException(CLAZZ, __LINE__, &e);
        }
        session->setTransportTimeout(properties.getTransportTimeout(), KivnEndPointUtility::NO_IO_TIMEOUT_);

        // The two false values mark a client end point that owns its session, so its destructor
        // will delete session and intercepter as well as the operation handler.
        std::unique_ptr<KivnEndPointTransfer> endPoint(new (std::nothrow) KivnEndPointTransfer(
            session.get(), intercepter.get(), operationHandler.get(), properties, false, false, clock));
        if (!endPoint) {
            throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
        }
        // Ownership moves only now that the end point exists, so each object has one owner at any
        // time. If a later step throws, the end point is destroyed during unwinding and frees all
        // three, and release() then finds its pointers empty.
        session.release();
        intercepter.release();
        operationHandler.release();
        endPoint->setupStatisticsRecording(parameters);
        endPoint->notifyQwtpCongestionMode(properties.getQwtpCongControl());
        endPoint->_setRuntimeLimitation(properties.getRunTimeLimitation());
        struct tm until {};
        if (properties.queryRunUntil(&until)) {
            endPoint->_setRunUntil(&until);
        }
        // The seconds are widened to 64 bits before the multiplication: 5000 seconds are
        // 5,000,000,000 microseconds, more than 32 bits can hold. Zero leaves the limit unset.
        if (properties.getNoApplicationIOTimeToMeasureInSec() != 0) {
            endPoint->timeToMeasure_ = static_cast<int64_t>(properties.getNoApplicationIOTimeToMeasureInSec()) * 1000000LL;
        }
        endPoint->onCreated();
        return endPoint.release();
    } catch (...) {
        release();
        throw;
    }
}

// Makes the server-side end point for a responder. With sessionShared the session and the
// intercepter stay with the caller; without it the end point deletes them. The operation handler
// is taken over in both cases. If the allocation or the constructor fails, nothing has been taken
// yet.
KivnEndPointTransfer* KivnEndPointTransfer::buildInSession(Session* session, Intercepter* intercepter,
                                                           OperationHandler* operationHandler,
                                                           const KivnResponderProperties& properties,
                                                           bool sessionShared) {
    auto* endPoint = new (std::nothrow) KivnEndPointTransfer(session, intercepter, operationHandler, properties, true,
                                                             sessionShared, ::_kiv::transport::KivtTimeSourceClock);
    if (endPoint == nullptr) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    return endPoint;
}

// Makes a client end point on a session that stays with its owner: it will neither start, close
// nor delete that session. The operation handler does become its own.
KivnEndPointTransfer* KivnEndPointTransfer::buildInSession(Session* session, Intercepter* intercepter,
                                                           OperationHandler* operationHandler,
                                                           KivnInitiatorTransferProperties& properties) {
    std::unique_ptr<KivnEndPointTransfer> endPoint(new (std::nothrow) KivnEndPointTransfer(
        session, intercepter, operationHandler, properties, false, true, ::_kiv::transport::KivtTimeSourceClock));
    if (!endPoint) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    KivuStatisticsRecorderDefaultParameters parameters(properties.getStatisticsLogPath(), properties.isMultiRun(),
                                                       properties.getMultiRunIdentifier());
    KivuStatisticsRecorderDefaultParameters::loadRecordingProperties(parameters, properties);
    // Only the application listener is set, taken from the operation handler. The socket, Qwtp and
    // WebSocket listeners that build() also sets concern the connection, which this end point
    // merely borrows.
    if (operationHandler != nullptr) {
        parameters.setApplicationStatisticsListener(operationHandler->getApplicationStatisticsListener());
    }
    endPoint->setupStatisticsRecording(parameters);
    endPoint->onCreated();
    return endPoint.release();
}

uint16_t KivnEndPointTransfer::getSequence() const {
    if (operationHandler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return operationHandler_->getSequence();
}

// Creates the session driver, lets the factory make one half from it and connects that half to the
// listeners of the operation handler. It has to run before _startSession() and before anything
// that needs a half, such as addSource(). When loading the half fails, the session is aborted and
// the error leaves as KivnException.
void KivnEndPointTransfer::_loadSessionDriver() {
    if (session_ == nullptr || intercepter_ == nullptr || operationHandler_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    std::unique_ptr<KivdtSessionDriver> sessionDriver(
        KivdtSessionDriver::createInstance(intercepter_, operationHandler_, session_->getProperties(), false, server_,
                                           _isAvailableForInteraction(), operationHandler_->getOutputParser()));
    operationHandler_->loadDriver(sessionDriver->getSessionDriverHandle());
    KivdtInitiator_* initiator = nullptr;
    KivdtResponder_* responder = nullptr;
    // The driver cannot simply be dropped on failure, so it moves into a member and lives as long
    // as the end point. An error during the abort is only logged, which keeps the loading error as
    // the one the caller sees.
    auto failed = [&](uint16_t reason) {
        // The operation handler keeps the table the session driver frees: both stay until the end.
        orphanSessionDriver_ = std::move(sessionDriver);
        try {
            _abortSessionInSetupFailure(reason, sessionShared_, session_, operationHandler_);
        } catch (const lr::LuzoException& e) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", e.what());
        }
    };
    try {
        KivdtFactory::loadDriver(sessionDriver.get(), *properties_, intercepter_->getStringConverter(), &initiator,
                                 &responder);
    } catch (const KivdException& e) {
        failed(e.getReason());
        throw KivnException(CLAZZ, __LINE__, &e);
    } catch (const lr::LuzoException& e) {
        failed(REASON_SETUP_FAILED_);
        throw KivnException(CLAZZ, __LINE__, &e);
    }
    // The loaded half owns its session driver from here.
    sessionDriver.release();
    // One half is used per end point, and the initiator wins if it is set. The base class gets the
    // same pointer as the member here, so both must be kept in step.
    if (initiator != nullptr) {
        _setInitiator(initiator);
        initiator_ = initiator;
    } else {
        _setResponder(responder);
        responder_ = responder;
    }
    // On the server side the listeners are set up at this point, and this must come before the
    // getters below read them.
    if (server_) {
        operationHandler_->setupEventListeners();
    }
    // Both sets are passed without asking which half was loaded, because a setter for the missing
    // half does nothing.
    _setInitiatorEventListener(operationHandler_->getInitiatorEventListener());
    _setResponderEventListener(operationHandler_->getResponderEventListener());
    _setInitiatorOutputListener(operationHandler_->getInitiatorOutputListener());
    _setResponderOutputListener(operationHandler_->getResponderOutputListener());
    _setInitiatorOverwriteConfirmationEventHandler(operationHandler_->getInitiatorOverwriteConfirmationEventHandler());
    _setResponderOverwriteConfirmationEventHandler(operationHandler_->getResponderOverwriteConfirmationEventHandler());
    _setInitiatorFileFilterEventHandler(operationHandler_->getInitiatorTransferFileFilterEventHandler());
    _setResponderFileFilterEventHandler(operationHandler_->getResponderTransferFileFilterEventHandler());
}

// A shared session is left alone, since starting it is up to its owner. If starting an own session
// fails, the session is aborted and the failure is thrown on as KivnException.
void KivnEndPointTransfer::_startSession() {
    if (sessionShared_) {
        return;
    }
    try {
        session_->start();
    } catch (const lr::LuzoException& e) {
        // Only a KivpException carries a protocol reason to abort with; other errors fall back to
        // REASON_SETUP_FAILED_.
        const auto* protocol = dynamic_cast<const KivpException*>(&e);
        try {
            _abortSessionInSetupFailure(protocol != nullptr ? protocol->getReason() : REASON_SETUP_FAILED_,
                                        sessionShared_, session_, operationHandler_);
        } catch (const lr::LuzoException& inner) {
            _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", inner.what());
        }
        // The session was aborted above, so it is marked as closed; a later shutdown() or abort()
        // then does not try to close it again.
        sessionClosed_ = true;
        throw KivnException(CLAZZ, __LINE__, &e);
    }
}

void KivnEndPointTransfer::_startProgress() const {
    if (!sessionShared_) {
        KIVCLITerminalLogHandlerStartAnimation();
    }
}

void KivnEndPointTransfer::_stopProgress() const {
    if (!sessionShared_) {
        KIVCLITerminalLogHandlerStopAnimation();
    }
}

// Ends the run once the set time has passed since the half was started. With a limit of 10
// seconds, 10,000,000 microseconds, the first poll at or beyond that mark aborts at once. The
// limit is therefore only as exact as the polling. If the clock fails, this round is skipped and
// the next poll tries again.
void KivnEndPointTransfer::_checkTimeToMeasure() {
    if (timeToMeasure_ <= 0 || !_hasPerformingStart()) {
        return;
    }
    struct timeval now {};
    if (_clock()(&now) != 0) {
        return;
    }
    if (::_kiv::transport::_kivtMicrosecondsBetween(performingStart_, now) >= timeToMeasure_) {
        KivnAbortOptions options;
        options.setImmediately(true);
        abort(REASON_STOPPED_, options);
    }
}

// Unloads whichever half is loaded, once. The flag is set before the call, so neither a second
// caller nor a retry after an exception unloads it again.
void KivnEndPointTransfer::_unloadHalf() {
    if (halfUnloaded_ || (initiator_ == nullptr && responder_ == nullptr)) {
        return;
    }
    halfUnloaded_ = true;
    if (initiator_ != nullptr) {
        initiator_->unload();
    } else {
        responder_->unload();
    }
    _stopProgress();
    // Recorded after the unload and on the client only, which is also the side where getExitCode()
    // turns stopped deletions into an exit code.
    if (!server_) {
        KivnTransferReasons::recordDeletionsStopped(_deletionsStopped());
    }
}

// The order matters: the operation must have terminated before the last statistics are taken, and
// those must be flushed before the operation is joined, as the session forgets it then. After an
// abort() that already joined the operation, only the last two steps are left, and they skip
// whatever has been done.
void KivnEndPointTransfer::_finishOperation() {
    if (!operationJoined_) {
        session_->waitForOperationTerminated(operationHandler_);
        if (!sessionShared_) {
            struct timeval wait {};
            // Passing true marks the closing round, in contrast to the false used while polling.
            session_->runStatisticsRecording(&wait, true);
        }
        _onPostTransportStatisticsFlushed();
        _joinOperation();
    }
    _onPostOperationPerformed();
    _closeSession();
}

void KivnEndPointTransfer::_joinOperation() {
    if (operationJoined_) {
        return;
    }
    // The session forgets the operation once joined: waiting for it again would raise.
    operationJoined_ = true;
    session_->joinOperation(operationHandler_);
}

// Closes a session owned by this end point, once. New operations are refused first, then the
// session is shut down, then joined. The flag is set up front, so a failure on the way does not
// lead to a second attempt.
void KivnEndPointTransfer::_closeSession() {
    if (sessionShared_ || sessionClosed_) {
        return;
    }
    sessionClosed_ = true;
    session_->noFurtherOperations();
    session_->shutdown(false, false);
    session_->join();
}

// Blocks until the transfer is over and cleaned up, doing in one call what start(), isWorking()
// and shutdown() do in steps.
void KivnEndPointTransfer::execute() {
    _onStartCalled();
    _loadSessionDriver();
    _startSession();
    // Taken after the session has started, so connecting and negotiating do not count towards the
    // time to measure.
    performingStartResult_ = _clock()(&performingStart_);
    if (initiator_ != nullptr && initiator_->isSourceAppendable()) {
        // Sources given at run time need start(); execute cannot wait for them.
        abort(REASON_SETUP_FAILED_);
        // Nothing is left to finish: abort() has unloaded the half, joined the operation and
        // closed the session if it is not shared.
        return;
    }
    _startProgress();
    if (initiator_ != nullptr) {
        initiator_->start();
    } else {
        responder_->start();
    }
    while (initiator_ != nullptr ? initiator_->isPerforming() : responder_->isPerforming()) {
        if (session_ == nullptr) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
        }
        struct timeval wait {};
        session_->runStatisticsRecording(&wait, false);
        // The statistics call fills in how long to wait. At one second or more the pause is
        // POLL_SLEEP_USEC_; below that it is the microseconds given, so 0 s and 250,000 us pause
        // for 250,000 us. The loop condition goes along so that the pause can end as soon as the
        // half stops.
        KivnEndPointUtility::pauseWhile(
            wait.tv_sec > 0 ? POLL_SLEEP_USEC_ : static_cast<long long>(wait.tv_usec),
            [this] { return initiator_ != nullptr ? initiator_->isPerforming() : responder_->isPerforming(); });
        // This check may abort the transfer inside the loop. abort() returns only after the half
        // has stopped performing, so the loop condition then ends the loop and the steps behind it
        // skip what abort() has done.
        _checkTimeToMeasure();
        KivnEndPointUtility::checkSignal(this);
        _performAbortByRunTimeLimitation();
    }
    _unloadHalf();
    _finishOperation();
}

// Returns as soon as the half has been started. The caller then has to call isWorking() until it
// gives false and shutdown() after that. Sources can be added in between, which is why an
// appendable initiator needs this way instead of execute().
void KivnEndPointTransfer::start() {
    _onStartCalled();
    _loadSessionDriver();
    _startSession();
    performingStartResult_ = _clock()(&performingStart_);
    _startProgress();
    if (initiator_ != nullptr) {
        initiator_->start();
    } else if (responder_ != nullptr) {
        responder_->start();
    }
}

// More than a query: each call also records statistics and enforces the time limits, and it may
// abort the transfer. It does not sleep, so the caller sets the pace, and no limit takes effect
// between two calls.
bool KivnEndPointTransfer::isWorking() {
    if (session_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    struct timeval wait {};
    session_->runStatisticsRecording(&wait, false);
    _checkTimeToMeasure();
    KivnEndPointUtility::checkSignal(this);
    _performAbortByRunTimeLimitation();
    if (initiator_ != nullptr) {
        return initiator_->isPerforming();
    }
    return responder_ != nullptr && responder_->isPerforming();
}

// Completes what start() began. It may follow an abort(), because the steps already done are
// skipped by their flags.
void KivnEndPointTransfer::shutdown() {
    _unloadHalf();
    if (session_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    _finishOperation();
}

// The first nonzero value wins: the error of the half, then the file reason kept by its event
// listener, then, on the client only, the reached deletion limit. If no half was ever loaded, the
// reason stored by abort() or onAbort() is returned.
uint16_t KivnEndPointTransfer::getExitCode() {
    uint16_t code = 0;
    if (initiator_ != nullptr) {
        code = initiator_->getErrorCode();
    } else if (responder_ != nullptr) {
        code = responder_->getErrorCode();
    } else {
        return _getAbortReason();
    }
    if (operationHandler_ == nullptr) {
        return code;
    }
    // For a synchronisation, omitted directories do not make the run fail. The code is cleared
    // here and not returned at once, so a file reason or the deletion limit below can still set
    // it.
    if (code == REASON_DIRECTORIES_OMITTED_ &&
        (operationHandler_->isSyncEx() ||
         operationHandler_->getCopyModeEnum() == KivnInitiatorTransferProperties::COPY_MODE_TYPE::SYNC ||
         operationHandler_->getOverwriteModeEnum() == KivnInitiatorTransferProperties::OVERWRITE_MODE_TYPE::SYNC)) {
        // Left out, not failed: the front end still names the directory it left out.
        ::_kiv::reason::noteFailureDetail({REASON_DIRECTORIES_OMITTED_, "", "", ""});
        code = 0;
    }
    if (initiator_ != nullptr && operationHandler_->getInitiatorEventListener() != nullptr) {
        code = code != 0 ? code : operationHandler_->getInitiatorEventListener()->getReasonFile();
    } else if (responder_ != nullptr && operationHandler_->getResponderEventListener() != nullptr) {
        code = code != 0 ? code : operationHandler_->getResponderEventListener()->getReasonFile();
    }
    // Nothing failed, but the limit left deletions undone: the client's run says so.
    if (code == 0 && !server_ && _deletionsStopped() != 0) {
        code = KivnTransferReasons::REASON_DELETION_LIMIT_REACHED_;
    }
    return code;
}

// An initiator knows only the deletions stopped according to the answer, while a responder adds
// those stopped on its own side: 2 by answer and 3 here give 5. Without a half, an operation
// handler or a listener the result is 0.
uint64_t KivnEndPointTransfer::_deletionsStopped() const {
    if (operationHandler_ == nullptr) {
        return 0;
    }
    if (initiator_ != nullptr) {
        const KivnTransferInitiatorEventListener* listener = operationHandler_->getInitiatorEventListener();
        return listener != nullptr ? listener->getReasons().getDeletionsStoppedByAnswer() : 0;
    }
    if (responder_ != nullptr) {
        const KivnTransferResponderEventListener* listener = operationHandler_->getResponderEventListener();
        return listener != nullptr ? listener->getReasons().getDeletionsStoppedByAnswer() +
                                         listener->getReasons().getDeletionsStoppedHere()
                                   : 0;
    }
    return 0;
}

// Only passes the request on and returns, whereas abort() waits and cleans up. With no half loaded
// there is nobody to tell, so the reason is stored for getExitCode().
void KivnEndPointTransfer::onAbort(uint16_t reason, const KivnAbortOptions& options) {
    if (initiator_ != nullptr) {
        initiator_->abort(reason, options.isImmediately());
    }
    if (responder_ != nullptr) {
        responder_->abort(reason, options.isImmediately());
    }
    if (initiator_ == nullptr && responder_ == nullptr) {
        _setAbortReason(reason);
    }
}

// Stops the transfer and takes everything down before it returns: the half is told to stop and
// awaited, then unloaded, the operation is joined and an unshared session is closed.
void KivnEndPointTransfer::abort(uint16_t reason, const KivnAbortOptions& options) {
    // Decides two things below. A loaded half keeps the reason itself, otherwise the end point
    // stores it; and the session is shut down in order if there was a half, but aborted with the
    // reason if there was none.
    const bool bound = initiator_ != nullptr || responder_ != nullptr;
    if (initiator_ != nullptr) {
        initiator_->abort(reason, options.isImmediately());
        // The request to the half does not wait for its end, so this polls until the half has
        // stopped. Unloading must not begin earlier.
        while (initiator_->isPerforming()) {
            sleepMicroseconds(ABORT_POLL_USEC_);
            KivnEndPointUtility::checkSignal(this);
        }
    }
    if (responder_ != nullptr) {
        responder_->abort(reason, options.isImmediately());
        while (responder_->isPerforming()) {
            sleepMicroseconds(ABORT_POLL_USEC_);
            KivnEndPointUtility::checkSignal(this);
        }
    }
    _unloadHalf();
    if (!bound) {
        _setAbortReason(reason);
    }
    if (session_ == nullptr) {
        return;
    }
    // Skipped when _finishOperation() has already joined the operation, because waiting for it a
    // second time would raise.
    if (operationHandler_ != nullptr && !operationJoined_) {
        session_->waitForOperationTerminated(operationHandler_);
        _joinOperation();
    }
    _onPostOperationPerformed();
    if (!sessionShared_ && !sessionClosed_) {
        sessionClosed_ = true;
        session_->noFurtherOperations();
        if (bound) {
            session_->shutdown(false, false);
        } else {
            // The session is joined even when aborting it fails; only then does the error leave as
            // KivnException.
            try {
                session_->abort(reason);
            } catch (const KivpException& e) {
                session_->join();
                throw KivnException(CLAZZ, __LINE__, &e);
            }
        }
        session_->join();
    }
    if (!sessionShared_) {
        struct timeval wait {};
        session_->runStatisticsRecording(&wait, true);
    }
    _onPostTransportStatisticsFlushed();
}

// Only a server end point with a session of its own takes over the transport. On a shared session
// the transport stays with the session's owner.
void KivnEndPointTransfer::onCreated() {
    if (server_ && !sessionShared_ && session_ != nullptr) {
        session_->ownTransport();
    }
}

// This kind of end point cannot be passed between processes: export and import both log and throw,
// whatever filter they get.
void KivnEndPointTransfer::exportViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

void KivnEndPointTransfer::importViaIPCIOFilter(::_kiv::ipc::KivInterProcessIOFilter*) {
    _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
    throw ::_kiv::ipc::KivInterProcessException(CLAZZ, __LINE__);
}

// The caller passes its own line, so the exception points to the operation that lacked a session
// and not to this helper.
KivnEndPointTransfer::Session* KivnEndPointTransfer::_checkSession(int32_t line) const {
    if (session_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    return session_;
}

void KivnEndPointTransfer::notifyQwtpCongestionMode(const std::string& name) {
    _checkSession(__LINE__)->notifyQwtpCongestionMode(name);
}

// The hook of the base class runs only if the session call returns normally; an exception skips
// it.
void KivnEndPointTransfer::performPrivilegeSeparation() {
    _checkSession(__LINE__)->performPrivilegeSeparation();
    _onPostPrivilegeSeparationPerformed();
}

// Protocol and transport errors are wrapped as during the negotiation in build(), so callers deal
// with KivnException for both.
void KivnEndPointTransfer::setupSessionAfterPrivilegeSeparation() {
    Session* session = _checkSession(__LINE__);
    try {
        session->setupMaxBufferSizeLimit();
    } catch (const KivpException& e) {
        throw KivnException(CLAZZ, __LINE__, &e);
    } catch (const ::_kiv::transport::io::KivtIOException& e) {
        throw KivnException(CLAZZ, __LINE__, &e);
    }
}

void KivnEndPointTransfer::performSessionNegotiationAfterPrivilegeSeparation() {
    Session* session = _checkSession(__LINE__);
    try {
        session->negotiateAfterPrivilegeSeparation(operationHandler_, false);
    } catch (const KivpException& e) {
        throw KivnException(CLAZZ, __LINE__, &e);
    } catch (const ::_kiv::transport::io::KivtIOException& e) {
        throw KivnException(CLAZZ, __LINE__, &e);
    }
}

// The responder is told before the session reverts, while the separation is still in force, and
// the base class hook follows once the session is done.
void KivnEndPointTransfer::revertPrivilegeSeparation() {
    Session* session = _checkSession(__LINE__);
    if (responder_ != nullptr) {
        responder_->onPrePrivilegeSeparationReverting();
    }
    session->revertPrivilegeSeparation();
    _onPostPrivilegeSeparationReverted();
}

void KivnEndPointTransfer::createPerformProcessSeparation(int& result) {
    _checkSession(__LINE__)->createPerformProcessSeparation(result);
}

int KivnEndPointTransfer::getChildProcessID() { return _checkSession(__LINE__)->getChildProcessID(); }

void KivnEndPointTransfer::onProcessSeparationFinished() {
    _checkSession(__LINE__)->onProcessSeparationFinished();
    _onPostProcessSeparationPerformed();
}

// A missing session is ignored here, as in unbindTransport() and closeTransport(), while the
// neighbouring session calls throw in that case.
void KivnEndPointTransfer::onProcessSeparationAborted() {
    if (session_ != nullptr) {
        session_->onProcessSeparationAborted();
    }
}

void KivnEndPointTransfer::waitForProcessTerminated() { _checkSession(__LINE__)->waitForProcessTerminated(); }

void KivnEndPointTransfer::unbindTransport() {
    if (session_ != nullptr) {
        session_->unbindTransport();
    }
}

void KivnEndPointTransfer::closeTransport() {
    if (session_ != nullptr) {
        session_->closeTransport();
    }
}

::_kiv::proto::KivpSessionIdentifier* KivnEndPointTransfer::getSessionIdentifier() {
    Session* session = _checkSession(__LINE__);
    // Refused on a shared session: the identifier stands for the whole session, which this end
    // point does not own. The calls for secondary channels below follow the same rule.
    if (sessionShared_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return session->getIdentifier();
}

void KivnEndPointTransfer::waitForTransportBoundOnSecondaryChannelCluster() {
    _checkSession(__LINE__)->waitForTransportBoundOnSecondaryChannelCluster();
}

// Needs an unshared session and a transport end point; the state of the session is checked before
// the argument. The encrypted data and the mac go to the session as given, and its answer is
// returned.
bool KivnEndPointTransfer::bindTransportOnSecondaryChannels(::_kiv::transport::KivtTxCtrlEndPoint* endPoint,
                                                            uint16_t channelIndex, const void* encrypted,
                                                            size_t encryptedLength, const void* mac,
                                                            size_t macLength) {
    Session* session = _checkSession(__LINE__);
    if (sessionShared_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    if (endPoint == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    return session->bindTransportOnSecondaryChannels(endPoint, channelIndex, encrypted, encryptedLength, mac,
                                                     macLength);
}

void KivnEndPointTransfer::setupBoundTransportOnSecondaryChannels(uint16_t channelIndex) {
    Session* session = _checkSession(__LINE__);
    if (sessionShared_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    session->setupBoundTransportOnSecondaryChannels(channelIndex);
}

// Both _finishOperation() and abort() come here, so a second call returns early and the base class
// is notified once. User name, home and working directory are read from the session, which
// therefore must still exist; without one, empty strings are passed.
void KivnEndPointTransfer::_onPostOperationPerformed() {
    if (_isOperationPerformed()) {
        return;
    }
    if (session_ == nullptr) {
        KivnEndPoint::_onPostOperationPerformed(std::string(), std::string(), std::string());
        return;
    }
    KivnEndPoint::_onPostOperationPerformed(session_->getUsername(), session_->getHomeDirectory(),
                                            session_->getWorkingDirectory());
}

// Works only with a loaded initiator, thus after start() has run _loadSessionDriver(). On a
// responder, or too early, it throws, and the same holds for finishAddingSource().
void KivnEndPointTransfer::addSource(const std::string& path) {
    if (initiator_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    initiator_->addSource(path);
}

void KivnEndPointTransfer::finishAddingSource() {
    if (initiator_ == nullptr) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    initiator_->finishAddingSource();
}

// This setter and those below pass on pointers obtained from the operation handler, so the handler
// has to stay alive for as long as the half may call them.
void KivnEndPointTransfer::_setInitiatorEventListener(::_kiv::driver::transfer::initiator::KivdtiEventListener* l) {
    if (initiator_ != nullptr) {
        initiator_->setEventListener(l);
    }
}

void KivnEndPointTransfer::_setResponderEventListener(::_kiv::driver::transfer::responder::KivdtrEventListener* l) {
    if (responder_ != nullptr) {
        responder_->setEventListener(l);
    }
}

void KivnEndPointTransfer::_setInitiatorOutputListener(
    ::_kiv::driver::transfer::initiator::KivdiTransferOutputListener* listener) {
    if (initiator_ != nullptr) {
        initiator_->setOutputListener(listener);
    }
}

void KivnEndPointTransfer::_setResponderOutputListener(
    ::_kiv::driver::transfer::responder::KivdrTransferOutputListener* listener) {
    if (responder_ != nullptr) {
        responder_->setOutputListener(listener);
    }
}

// A handler passed before the half is loaded is dropped, not remembered; the same goes for the
// other setters here. They must therefore be called after _loadSessionDriver() has stored the
// half.
void KivnEndPointTransfer::_setInitiatorOverwriteConfirmationEventHandler(
    ::_kiv::driver::transfer::interaction::KivdtOverwriteConfirmationEventHandler* handler) {
    if (initiator_ != nullptr) {
        initiator_->setOverwriteConfirmationEventHandler(handler);
    }
}

void KivnEndPointTransfer::_setResponderOverwriteConfirmationEventHandler(
    ::_kiv::driver::transfer::interaction::KivdtOverwriteConfirmationEventHandler* handler) {
    if (responder_ != nullptr) {
        responder_->setOverwriteConfirmationEventHandler(handler);
    }
}

void KivnEndPointTransfer::_setInitiatorFileFilterEventHandler(
    ::_kiv::driver::transfer::interaction::KivdTransferFileFilterEventHandler* handler) {
    if (initiator_ != nullptr) {
        initiator_->setFileFilterEventHandler(handler);
    }
}

void KivnEndPointTransfer::_setResponderFileFilterEventHandler(
    ::_kiv::driver::transfer::interaction::KivdTransferFileFilterEventHandler* handler) {
    if (responder_ != nullptr) {
        responder_->setFileFilterEventHandler(handler);
    }
}

}  // namespace _kiv::node
