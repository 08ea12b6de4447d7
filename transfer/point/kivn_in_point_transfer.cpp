/*
 * Copies files within one process by running both ends of a transfer against each other over a
 * local loopback channel. While building, the calling thread negotiates as the client and a second
 * thread negotiates as the server; each session is then loaded with one half, and together they
 * make one sending and one receiving half. The serving thread is joined before the client's half
 * is loaded, so the loads never overlap. execute() then starts sessions and halves, waits until
 * the halves are done or a stuck one is given up, closes everything in a fixed order and prints a
 * summary. start(), isWorking() and shutdown() offer the same steps to a caller that does its own
 * waiting. Errors of either half, and failures of single files, meet in getExitCode().
 */
#include "transfer/point/kivn_in_point_transfer.h"

#include <sys/time.h>

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "driver/_session/kivd_session_negotiation_intercepter.h"
#include "foundation/log/luzo_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/luzo_system.h"
#include "node/kivn_end_point_utility.h"
#include "protocol/messages/kivp_exception.h"
#include "protocol/session/kivn_exception.h"
#include "protocol/session/kivp_server_session.h"
#include "protocol/session/kivp_session.h"
#include "protocol/session/kivp_session_channel_default_handler.h"
#include "protocol/session/kivp_session_properties.h"
#include "protocol/session/records/kivd_exception.h"
#include "runtime/kiv_exception.h"
#include "runtime/log/kiv_cli_terminal_log.h"
#include "transfer/kivdt_factory.h"
#include "transfer/kivdt_initiator.h"
#include "transfer/kivdt_local_copy.h"
#include "transfer/kivdt_responder.h"
#include "transfer/point/kivn_end_point_transfer.h"
#include "transfer/point/kivn_transfer_event_listeners.h"
#include "transfer/point/kivn_transfer_listeners.h"
#include "transfer/session/kivd_transfer_session_operation_handler.h"
#include "transfer/session/kivdt_session_driver.h"
#include "transfer/session/kivdt_session_negotiation_intercepter.h"
#include "transport/io/kivt_exceptions.h"
#include "transport/kivt_local_loopback.h"

namespace _kiv::node {

namespace lr = ::luzo::_rt;
using ::_kiv::driver::KivdException;
using ::_kiv::driver::_session::KivdSessionNegotiationIntercepter;
using ::_kiv::driver::transfer::KivdtFactory;
using ::_kiv::driver::transfer::KivdtInitiator_;
using ::_kiv::driver::transfer::KivdtResponder_;
using ::_kiv::driver::transfer::session::KivdTransferSessionOperationHandler;
using ::_kiv::driver::transfer::session::KivdtSessionDriver;
using ::_kiv::driver::transfer::session::KivdtSessionNegotiationIntercepter;
using ::_kiv::proto::KivpException;
using ::_kiv::proto::KivpServerSession;
using ::_kiv::proto::KivpSession;
using ::_kiv::proto::KivpSessionProperties;
using Props = KivnInitiatorTransferProperties;

namespace {

// The switches both session drivers of a local transfer are made with; only the client half may
// ask the user.
constexpr bool LOOPBACK = true;
// Both drivers are made with this value, the serving one too; the calls differ in the interaction
// switch and in the output parser, which the client's driver alone can get.
constexpr bool AS_SERVER = false;
constexpr bool CLIENT_MAY_INTERACT = true;
constexpr bool SERVING_MAY_INTERACT = false;

// Sleeps on the current time source, the one the bell waits in execute() are also given, so that
// all waits of the loop follow the same time.
void sleepMicroseconds(long long microseconds) {
    ::_kiv::transport::KivtTimeSource::current().sleep(microseconds);
}

// The encodings, digests and ciphers of the node as wire codes, in the node's order.
void addNames(KivpSessionProperties& session, const Props& node, uint8_t cipherFlags) {
    // Serves the serving side's properties; the client's are filled with the same lists inside
    // _buildClient(), so a change of order or mapping has to be made in both places.
    for (size_t i = 0; i < node.getNumberOfCharacterTransferEncodings(); ++i) {
        session.addCharacterTransferEncoding(
            KivdSessionNegotiationIntercepter::toCodePageOnTransport(node.getCharacterTransferEncoding(i)));
    }
    for (size_t i = 0; i < node.getNumberOfDigestMethod(); ++i) {
        session.addMessageDigestAlgorithm(
            KivdSessionNegotiationIntercepter::toMessageDigestAlgorithmOnTransport(node.getDigestMethod(i)));
    }
    for (size_t i = 0; i < node.getNumberOfCryptMethod(); ++i) {
        session.addBlockCipherTransformation(
            KivdSessionNegotiationIntercepter::toCipherTransformationOnTransport(node.getCryptMethod(i)));
        // The flags belong to the list as a whole and are set once, with the first cipher: three
        // ciphers still give one call, and with no cipher the flags stay as they were.
        if (i == 0) {
            session.setBlockCipherFlagsToNotify(cipherFlags);
        }
    }
}

// Any one of the three synchronisation settings is enough. The answer is used twice, for the
// listeners made here and in getExitCode(), and both must agree on whether a skipped directory
// counts as a failure.
bool directoriesOmittedIsSuccess(const Props& node) {
    return node.isSyncEx() || node.getCopyMode() == Props::COPY_MODE_TYPE::SYNC ||
           node.getOverwriteMode() == Props::OVERWRITE_MODE_TYPE::SYNC;
}

// The sessions' default limit (100 Gbit/s) paces nothing a local copy reaches; "--bwlimit" and any
// lower configured limit pace the bytes, and with one file data keep going through this process.
constexpr int64_t UNPACED_BITS_PER_SECOND = 100000000000;

// A value below 1 means no limit. So 0 and 100000000000 are both unpaced, while 99999999999 is a
// real limit.
bool unpaced(int64_t bitsPerSecond) { return bitsPerSecond < 1 || bitsPerSecond >= UNPACED_BITS_PER_SECOND; }

// A single limit in either direction, per session or per connection, refuses the direct copy. The
// first value has no upper threshold: any positive one refuses, even one above the default limit.
bool kernelCopyAllowed(const Props& node) {
    return node.getBwLimit() < 1 && unpaced(node.getBandwidthLimitationSend()) &&
           unpaced(node.getBandwidthLimitationRecv()) && unpaced(node.getBandwidthLimitationSendConnection()) &&
           unpaced(node.getBandwidthLimitationRecvConnection());
}

}  // namespace

// Prints what queryStatistics() filled in: the base figures, then the client's session, the
// serving session and last the two halves. A part that had no source at query time is printed as
// it stands in the record.
void KivnInPointTransferStatistics::printToStd() {
    KivnPointStatistics::printToStd();
    _KIV_CLITerminalLog(false, "Client session statistics:\n");
    clientTransport_.printToStd();
    clientTx_.printToStd(nullptr);
    clientTxAll_.printToStd(", multiple aware");
    clientRx_.printToStd(nullptr);
    clientRxAll_.printToStd(", multiple aware");
    _KIV_CLITerminalLog(false, "Server session statistics:\n");
    serverTransport_.printToStd();
    serverTx_.printToStd(nullptr);
    serverTxAll_.printToStd(", multiple aware");
    serverRx_.printToStd(nullptr);
    serverRxAll_.printToStd(", multiple aware");
    initiator_.printToStd();
    responder_.printToStd();
}

// Listeners and handlers are handed over by the factory, which releases its own pointers to them.
// localCopy_ stays empty when bytes must be paced, and that emptiness is what later keeps both
// halves from being given a direct copy.
KivnInPointTransfer::KivnInPointTransfer(const Props& properties, KivnTransferListeners* listeners,
                                         KivnTransferHandlers* handlers, ::_kiv::transport::KivtClock clock)
    : KivnPoint(clock), listeners_(listeners), handlers_(handlers) {
    properties_ = properties;
    if (kernelCopyAllowed(properties_)) {
        localCopy_ = std::make_shared<::_kiv::driver::transfer::KivdtLocalCopy>();
    }
}

// The order here follows who still points at whom; moving a reset up can leave a session or thread
// using something already gone.
KivnInPointTransfer::~KivnInPointTransfer() {
    if (servingThread_) {
        _endServingThread(true);
    }
    // The bells are members of this object, so the halves and listeners must forget them while all
    // of them still exist.
    _takeEndBellsOff();
    // The sessions borrow the intercepters, the operation handlers and the channel's ends.
    clientSession_.reset();
    servingSession_.reset();
    orphanSessions_.clear();
    clientIntercepter_.reset();
    servingIntercepter_.reset();
    clientHandler_.reset();
    servingHandler_.reset();
    // These are session drivers whose loading failed. Their handles had already been given to the
    // operation handlers, so they go after those.
    orphans_.clear();
    channel_.reset();
    servingProperties_.reset();
    servingDone_ = false;
    // Just the borrowed pointers are cleared; ownership of the halves went to _setInitiator() and
    // _setResponder() when they were loaded.
    initiator_ = nullptr;
    responder_ = nullptr;
}

KivnInPointTransfer* KivnInPointTransfer::buildAsLocalLoopback(const Props& properties,
                                                               KivnTransferListeners* listeners,
                                                               KivnTransferHandlers* handlers) {
    return buildAsLocalLoopback(properties, listeners, handlers, ::_kiv::transport::KivtTimeSourceClock);
}

// Takes over listeners and handlers on entry and gives back a raw pointer that the caller must
// delete. It returns after both sides have negotiated and both halves are loaded; every failure on
// the way is thrown.
KivnInPointTransfer* KivnInPointTransfer::buildAsLocalLoopback(const Props& properties,
                                                               KivnTransferListeners* listeners,
                                                               KivnTransferHandlers* handlers,
                                                               ::_kiv::transport::KivtClock clock) {
    std::unique_ptr<KivnTransferListeners> ownListeners(listeners);
    std::unique_ptr<KivnTransferHandlers> ownHandlers(handlers);
    // From here the point is held by a smart pointer, so an exception from the channel, the limits
    // or the negotiation destroys it through the destructor.
    std::unique_ptr<KivnInPointTransfer> point(
        new (std::nothrow) KivnInPointTransfer(properties, ownListeners.release(), ownHandlers.release(), clock));
    if (!point) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    // The channel has to exist before _buildClient(), whose serving thread asks it for the server
    // end while the client's session takes the client end.
    point->channel_.reset(new (std::nothrow) ::_kiv::transport::KivtLocalLoopbackChannel());
    if (!point->channel_) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }
    point->_setRuntimeLimitation(properties.getRunTimeLimitation());
    struct tm until {};
    if (properties.queryRunUntil(&until)) {
        point->_setRunUntil(&until);
    }
    // The destructor ends a serving thread still running before it releases what that uses.
    point->_buildClient();
    return point.release();
}

// Prepares the properties of both sides, starts the serving thread, negotiates as the client on
// the calling thread, waits for the serving side and loads the client's half. A failure of either
// side comes out of here as an exception.
void KivnInPointTransfer::_buildClient() {
    const Props& node = properties_;
    const uint64_t bufferSize = node.getBufferSize();
    try {
        // Filled completely before the serving thread starts, so that thread finds them finished
        // and no lock is needed for them.
        servingProperties_.reset(new KivpSessionProperties());
        servingProperties_->setBufferSizeToNotify(bufferSize);
        servingProperties_->setRecordApplicationStatisticsSecurityEx(node.isStatisticsLogApplicationSecurityEx());
        // Without a configured directory the serving side gets the current directory of the
        // process, and likewise the home directory below. The client's directories are overridden
        // further down just where a modifier is set.
        servingProperties_->setWorkingDirectory(!node.getWorkingDirectoryModifier().empty()
                                                    ? node.getWorkingDirectoryModifier()
                                                    : lr::LuzoSystem::getCurrentDirectory());
        servingProperties_->setUserHomeDirectory(!node.getUserHomeDirectoryModifier().empty()
                                                     ? node.getUserHomeDirectoryModifier()
                                                     : lr::LuzoSystem::getHomeDirectory(nullptr));
        // The serving side notifies cipher flags 0xC0; the client's properties get 0x81 below.
        addNames(*servingProperties_, node, 0xC0);
    } catch (const lr::LuzoIllegalArgumentException& e) {
        throw KivnException(CLAZZ, __LINE__, &e);
    } catch (const std::bad_alloc&) {
        throw lr::LuzoStdException(CLAZZ, __LINE__, std::bad_alloc());
    }

    // Without handlers the session properties get null for both input events. The object stays in
    // this smart pointer until the session takes it, so a failure while filling it does not leak
    // it.
    std::unique_ptr<KivpSessionProperties> client(KivpSessionProperties::createInstance(
        1, handlers_ ? handlers_->getUsernameInputEventHandler() : nullptr,
        handlers_ ? handlers_->getPassphraseInputEventHandler() : nullptr, node));
    // The operation handler and the intercepter are given the bare pointer to the properties while
    // this function still owns them; ownership moves to the session later, the object itself stays
    // where it is.
    clientHandler_.reset(KivdTransferSessionOperationHandler::createInstanceAsSession(false, client.get(), node,
                                                                                     nullptr, nullptr));
    clientIntercepter_.reset(
        KivdtSessionNegotiationIntercepter::createInstance(client.get(), clientHandler_.get(), node, nullptr));
    clientIntercepter_->setInProcess(true);
    try {
        if (!node.getWorkingDirectoryModifier().empty()) {
            client->setWorkingDirectory(node.getWorkingDirectoryModifier());
        }
        if (!node.getUserHomeDirectoryModifier().empty()) {
            client->setUserHomeDirectory(node.getUserHomeDirectoryModifier());
        }
        client->setBufferSizeToNotify(bufferSize);
        client->setRecordApplicationStatisticsSecurityEx(node.isStatisticsLogApplicationSecurityEx());
        for (size_t i = 0; i < node.getNumberOfCharacterTransferEncodings(); ++i) {
            client->addCharacterTransferEncoding(
                KivdSessionNegotiationIntercepter::toCodePageOnTransport(node.getCharacterTransferEncoding(i)));
        }
        for (size_t i = 0; i < node.getNumberOfDigestMethod(); ++i) {
            client->addMessageDigestAlgorithm(
                KivdSessionNegotiationIntercepter::toMessageDigestAlgorithmOnTransport(node.getDigestMethod(i)));
        }
        // Compression is set on the client's properties alone; nothing here gives the serving side
        // a compressor setting.
        if (node.isCompress()) {
            const uint16_t level =
                KivdSessionNegotiationIntercepter::configuredDeflateLevelOnTransport(node.getCompressLevel());
            client->setCompressorAlgorithmToNotify(KivdSessionNegotiationIntercepter::toDeflateAlgorithmOnTransport());
            client->addCompressorLevelToNotify(level);
            // Header and content are separate flags that add up: both together notify 0x80 and
            // 0x01. With neither set, the algorithm and level are still notified, but no flag is
            // added.
            if (node.isCompressHeader()) {
                client->addCompressorFlagsToNotify(0x80);
            }
            if (node.isCompressContent()) {
                client->addCompressorFlagsToNotify(0x01);
            }
        }
        for (size_t i = 0; i < node.getNumberOfCryptMethod(); ++i) {
            client->addBlockCipherTransformation(
                KivdSessionNegotiationIntercepter::toCipherTransformationOnTransport(node.getCryptMethod(i)));
            if (i == 0) {
                client->setBlockCipherFlagsToNotify(0x81);
            }
        }
    } catch (const lr::LuzoIllegalArgumentException& e) {
        throw KivnException(CLAZZ, __LINE__, &e);
    }

    // The thread executes run() of this object. It must be going before the client negotiates
    // below, because that negotiation needs a peer that answers; the channel and the serving
    // properties it uses are ready by now.
    servingThread_.reset(lr::LuzoThread::createInstance(this, THREAD_NAME_));
    servingThread_->start();
    // From here a failure ends the serving thread before anything it uses goes away.
    try {
        // The session takes the client's properties over, so `client` is empty afterwards and they
        // are reached through getProperties(), as in the driver's creation below.
        clientSession_.reset(KivpSession::buildAsLocalLoopback(
            channel_->getClient(), client.release(), clientIntercepter_.get(),
            handlers_ ? handlers_->getKnownHostsKeyConfirmationEventHandler() : nullptr));
        clientSession_->setTransportTimeout(node.getTransportTimeout(), KivnEndPointUtility::NO_IO_TIMEOUT_);
        clientSession_->setBandwidthManagement(node.getBandwidthLimitationSend(), node.getBandwidthLimitationRecv(),
                                               node.getBandwidthLimitationSendConnection(),
                                               node.getBandwidthLimitationRecvConnection(),
                                               node.isDisableRateControl());
        clientSession_->negotiate(clientHandler_.get());
        // Both sides check the negotiated operation before a driver is loaded, so no half is built
        // for an operation that its own side refuses.
        clientSession_->validateNegotiatedOperation(clientHandler_.get());
    } catch (const KivpException& e) {
        // Closing the channel matters here: the serving thread may still be waiting for the
        // client's next message, which will not come any more.
        _endServingThread(true);
        throw KivnException(CLAZZ, __LINE__, &e);
    } catch (const ::_kiv::transport::io::KivtIOException& e) {
        _endServingThread(true);
        throw KivnException(CLAZZ, __LINE__, &e);
    } catch (...) {
        // Other exceptions keep their type and are passed on, but only after the serving thread
        // has ended.
        _endServingThread(true);
        throw;
    }
    // The client succeeded, so the channel stays open and the serving side is left to finish
    // loading its half. After the join servingSession_ can be read here without a lock.
    _endServingThread(false);
    // Failures on the serving thread are logged there and go no further; an empty servingSession_
    // is the one sign of them that reaches this thread.
    if (!servingSession_) {
        throw KivnException(CLAZZ, __LINE__, "No server session was initialized.");
    }
    // The caller's record of an earlier run goes to the client's half, the one that resumes; the
    // client's operation handler holds no handlers of its own, so it had none to give.
    std::unique_ptr<KivdtSessionDriver> sessionDriver(
        KivdtSessionDriver::createInstance(clientIntercepter_.get(), clientHandler_.get(),
                                           clientSession_->getProperties(), LOOPBACK, AS_SERVER, CLIENT_MAY_INTERACT,
                                           handlers_ ? handlers_->getOutputParser() : nullptr));
    _loadDriverInSession(clientSession_.get(), clientHandler_.get(), sessionDriver,
                         clientIntercepter_->getStringConverter());
}

// Waits for the serving thread and joins it; without a thread it returns at once, so error paths
// and the destructor can both call it. `closeChannel` is true on the failure paths and false after
// a successful negotiation.
void KivnInPointTransfer::_endServingThread(bool closeChannel) {
    if (!servingThread_) {
        return;
    }
    if (closeChannel && channel_) {
        // Takes the peer away from a serving thread blocked in its negotiation, which could
        // otherwise keep the wait below from ending.
        channel_->getClient()->_close();
    }
    {
        // Woken by the serving thread as it sets the flag instead of finding it a poll later.
        std::unique_lock<std::mutex> lock(servingDoneMutex_);
        // The predicate covers a flag set before this wait began as well as a wake-up without
        // cause.
        servingDoneCondition_.wait(lock, [this] { return servingDone_.load(); });
    }
    // The flag is set shortly before the thread ends, not at its end. The join makes sure it has
    // also let go of the mutex and the condition before this object may be destroyed.
    servingThread_->join();
    servingThread_.reset();
}

// Body of the serving thread. Whatever _serve() throws is logged and dropped, so that the flag
// below is set however it ends; a missed flag would leave _endServingThread() waiting for ever.
void KivnInPointTransfer::run() {
    try {
        _serve();
    } catch (const lr::LuzoException& e) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "%s", e.what());
    } catch (const std::exception& e) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());
    } catch (...) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected something as exception was caught.");
    }
    // Setting the flag under the mutex keeps the notification from falling between the waiter's
    // check of the flag and its going to sleep.
    std::lock_guard<std::mutex> lock(servingDoneMutex_);
    servingDone_ = true;
    servingDoneCondition_.notify_all();
}

// The serving side's counterpart of _buildClient(): handler and intercepter, session builder,
// limits, negotiation, then the half. Each stage logs its own failure and returns, and success
// shows in servingSession_ alone.
void KivnInPointTransfer::_serve() {
    const Props& node = properties_;
    ::_kiv::transport::KivtLocalLoopback* serverEnd = nullptr;
    try {
        servingHandler_.reset(KivdTransferSessionOperationHandler::createInstanceAsSession(
            true, servingProperties_.get(), node, nullptr, nullptr));
        servingIntercepter_.reset(KivdtSessionNegotiationIntercepter::createInstance(
            servingProperties_.get(), servingHandler_.get(), node, nullptr));
        servingIntercepter_->setInProcess(true);
        serverEnd = channel_->getServer();
    } catch (const lr::LuzoException& e) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Creating a negotiation intercepter at server side was failed. %s", e.what());
        return;
    }
    std::unique_ptr<KivpServerSession> builder;
    try {
        // The builder takes the serving session properties over.
        builder.reset(KivpServerSession::buildAsLocalLoopback(serverEnd,
                                                              ::_kiv::proto::KivpSessionChannelDefaultHandler::createInstance(),
                                                              servingProperties_.release(), servingIntercepter_.get()));
    } catch (const lr::LuzoException& e) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Creating a session for local loop-back at server side was failed. %s",
                     e.what());
        return;
    }
    try {
        builder->setTransportTimeout(node.getTransportTimeout());
        builder->setBandwidthManagement(node.getBandwidthLimitationSend(), node.getBandwidthLimitationRecv(),
                                        node.getBandwidthLimitationSendConnection(),
                                        node.getBandwidthLimitationRecvConnection(), node.isDisableRateControl());
    } catch (const lr::LuzoException& e) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__,
                     "Setting limits for bandwidth consumed on transport at server side was failed. %s", e.what());
        return;
    }
    // Held locally until the half is loaded. If negotiation or validation fails, the session ends
    // with this function and the building thread finds no serving session.
    std::unique_ptr<KivpSession> session;
    try {
        session.reset(builder->negotiate(servingHandler_.get()));
        // The builder has done its work once negotiate() has returned the session; what follows
        // uses the session alone.
        builder.reset();
        session->validateNegotiatedOperation(servingHandler_.get());
    } catch (const lr::LuzoException& e) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Negotiation at server side was failed. %s", e.what());
        return;
    }
    try {
        std::unique_ptr<KivdtSessionDriver> sessionDriver(KivdtSessionDriver::createInstance(
            servingIntercepter_.get(), servingHandler_.get(), session->getProperties(), LOOPBACK, AS_SERVER,
            SERVING_MAY_INTERACT, nullptr));
        _loadDriverInSession(session.get(), servingHandler_.get(), sessionDriver,
                             servingIntercepter_->getStringConverter());
        // Published last: a set servingSession_ therefore means negotiated, validated and loaded
        // with a half.
        servingSession_ = std::move(session);
    } catch (const lr::LuzoException& e) {
        _LUZOLogInfo(CLAZZ, 0, __LINE__, "Loading a file transfer driver at server side was failed. %s", e.what());
        // Kept until the end: its operation handler may still run while the client gives up.
        std::lock_guard<std::mutex> lock(mutex_);
        session->noFurtherOperations();
        orphanSessions_.push_back(std::move(session));
    }
}

// Gives a negotiated session its half and connects it with listeners, handlers, bells and the
// direct copy. The serving thread calls it first, the building thread after the join.
// `sessionDriver` comes by reference because it leaves the caller either way: to the new half on
// success, to orphans_ when the factory fails.
void KivnInPointTransfer::_loadDriverInSession(KivpSession* session, KivdTransferSessionOperationHandler* handler,
                                               std::unique_ptr<KivdtSessionDriver>& sessionDriver,
                                               ::_kiv::driver::KivdStringConverter* converter) {
    if (session == nullptr) {
        throw lr::LuzoNullPointerException(CLAZZ, __LINE__);
    }
    // The handler learns the driver's handle before the half exists. That is why a driver whose
    // loading fails below is parked in orphans_ instead of being destroyed at once.
    handler->loadDriver(sessionDriver->getSessionDriverHandle());
    KivdtInitiator_* initiator = nullptr;
    KivdtResponder_* responder = nullptr;
    try {
        KivdtFactory::loadDriver(sessionDriver.get(), properties_, converter, &initiator, &responder);
    } catch (const KivdException& e) {
        std::lock_guard<std::mutex> lock(mutex_);
        orphans_.push_back(std::move(sessionDriver));
        throw KivnException(CLAZZ, __LINE__, &e);
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        orphans_.push_back(std::move(sessionDriver));
        throw;
    }
    // The half owns its session driver now.
    sessionDriver.release();
    // Both results are owned here until they are registered, so the throws below destroy a half
    // that has no place.
    std::unique_ptr<KivdtInitiator_> sending(initiator);
    std::unique_ptr<KivdtResponder_> receiving(responder);
    // abort() reads initiator_ and responder_ under this same mutex, so it sees each pointer
    // either unset or set.
    std::lock_guard<std::mutex> lock(mutex_);
    if (sending) {
        // One session must send and the other receive. If both negotiations produced a sending
        // half, the second load ends here.
        if (initiator_ != nullptr) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "An initiator to transfer is already setup.");
        }
        initiator_ = sending.get();
        _setInitiator(sending.release());
        // Both halves get the same shared object, which is how the two ends of one direct copy
        // find each other. When it is empty, neither half is told of it.
        if (localCopy_) {
            initiator_->setLocalCopy(localCopy_);
        }
        initiator_->setEventListener(_initiatorEventListener());
        // Remembers exactly which listener got the bell, the caller's or the one made here, so
        // that _takeEndBellsOff() clears the same one.
        initiatorBelled_ = _initiatorEventListener();
        initiatorBelled_->setEndBell(&endBell_);
        initiator_->setOverwriteConfirmationEventHandler(
            handlers_ ? handlers_->getInitiatorOverwriteConfirmationEventHandler() : nullptr);
        initiator_->setFileFilterEventHandler(handlers_ ? handlers_->getInitiatorTransferFileFilterEventHandler()
                                                        : nullptr);
    } else if (receiving) {
        // Mirrors the sending case: a second receiving half is refused, and both listeners ring
        // the same endBell_, which lets execute() count two ends on one bell.
        if (responder_ != nullptr) {
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__, "A responder to transfer is already setup.");
        }
        responder_ = receiving.get();
        _setResponder(receiving.release());
        if (localCopy_) {
            responder_->setLocalCopy(localCopy_);
        }
        responder_->setEventListener(_responderEventListener());
        responderBelled_ = _responderEventListener();
        responderBelled_->setEndBell(&endBell_);
        responder_->setOverwriteConfirmationEventHandler(
            handlers_ ? handlers_->getResponderOverwriteConfirmationEventHandler() : nullptr);
        responder_->setFileFilterEventHandler(handlers_ ? handlers_->getResponderTransferFileFilterEventHandler()
                                                        : nullptr);
    } else {
        // Reached when the factory returned without an exception but set neither pointer.
        throw KivnException(CLAZZ, __LINE__, "Neither initiator nor responder to transfer is setup.");
    }
}

// The caller's listener comes first. Otherwise one is made on the first call and kept, so the half
// reports to the same object that getExitCode() later asks for failed files.
KivnTransferInitiatorEventListener* KivnInPointTransfer::_initiatorEventListener() const {
    if (listeners_ && listeners_->getInitiatorEventListener() != nullptr) {
        return listeners_->getInitiatorEventListener();
    }
    if (!ownInitiatorListener_) {
        // The cast lets const methods such as _deletionsStopped() use this function although the
        // first call has to store the listener.
        const_cast<KivnInPointTransfer*>(this)->ownInitiatorListener_.reset(
            KivnTransferInitiatorEventListener::createInstance(directoriesOmittedIsSuccess(properties_), nullptr,
                                                               false));
    }
    return ownInitiatorListener_.get();
}

// Same rule as for the sending side, with its own fallback: a caller may supply one listener and
// leave the other to be made here.
KivnTransferResponderEventListener* KivnInPointTransfer::_responderEventListener() const {
    if (listeners_ && listeners_->getResponderEventListener() != nullptr) {
        return listeners_->getResponderEventListener();
    }
    if (!ownResponderListener_) {
        const_cast<KivnInPointTransfer*>(this)->ownResponderListener_.reset(
            KivnTransferResponderEventListener::createInstance(directoriesOmittedIsSuccess(properties_), nullptr,
                                                               false));
    }
    return ownResponderListener_.get();
}

// A local copy answers no sequence: every call throws, so code that handles points in general must
// not ask this kind for one.
uint16_t KivnInPointTransfer::getSequence() const { throw lr::LuzoUnsupportedOperationException(CLAZZ, __LINE__); }

// Passes only when both halves are loaded. isWorking() and shutdown() ask for the illegal-state
// exception, _startHalves() for the general one; `line` is the caller's, so the exception names
// the place that needed the halves.
void KivnInPointTransfer::_requireHalves(bool illegalState, int32_t line) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (initiator_ != nullptr && responder_ != nullptr) {
        return;
    }
    if (illegalState) {
        throw lr::LuzoIllegalStateException(CLAZZ, line);
    }
    throw ::_kiv::_rt::KivException(CLAZZ, line);
}

// `wrap` decides what a protocol error looks like to the caller: execute() gets it inside a
// KivnException, start() gets it as it was thrown.
void KivnInPointTransfer::_startSessions(bool wrap) {
    if (!clientSession_ || !servingSession_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    try {
        // The serving session goes first, so the client's session starts against a peer that is
        // already started.
        servingSession_->start();
        clientSession_->start();
    } catch (const KivpException& e) {
        if (!wrap) {
            throw;
        }
        throw KivnException(CLAZZ, __LINE__, &e);
    }
}

void KivnInPointTransfer::_startHalves() {
    _requireHalves(false, __LINE__);
    // Marked first: a half that refuses the bell leaves none behind on the other.
    performingBelled_ = true;
    // Both bells are in place before either half starts, so an early change of state is not missed
    // by the waiting loop.
    initiator_->setPerformingBell(&performingBell_);
    responder_->setPerformingBell(&performingBell_);
    initiator_->start();
    responder_->start();
}

// Tells whether the run has to go on. This is also where a half left alone after an abort is given
// up, so false can mean that one half still performs; loneHalfAbandoned_ tells the two cases
// apart.
bool KivnInPointTransfer::_halvesPerforming() {
    const bool sending = initiator_->isPerforming();
    const bool receiving = responder_->isPerforming();
    if (!sending && !receiving) {
        return false;
    }
    const bool aborted = initiator_->getErrorCode() != 0 || responder_->getErrorCode() != 0;
    // The grace time runs while an error is set and exactly one half performs; any other state
    // with a performing half clears it. Example: the sender still performs and the receiver has
    // stopped with a nonzero code. The first call stores the time, later calls return true until
    // the grace is used up, then false.
    if (!aborted || sending == receiving) {
        loneHalfSince_.reset();
        return true;
    }
    // Both halves aborting at once can leave one waiting for a last notice its stopped peer never
    // sends; shutting the sessions down ends it.
    const auto now = std::chrono::steady_clock::now();
    if (!loneHalfSince_) {
        loneHalfSince_ = now;
        return true;
    }
    // Chosen anew on each call but measured from the same start, so a signal that arrives during
    // the wait changes the limit without restarting the time.
    const long long grace = KivnEndPointUtility::checkReasonBySignal() != 0 ? STOPPED_GRACE_USEC_ : ABORT_GRACE_USEC_;
    if (now - *loneHalfSince_ < std::chrono::microseconds(grace)) {
        return true;
    }
    _LUZOLogInfo(CLAZZ, 0, __LINE__, "The %s half still waited for its stopped peer after an abort; the sessions are shut down.",
                 sending ? "sending" : "receiving");
    // _stop() reads this flag: it then skips waiting for the operation to end and halts both
    // sessions before joining them.
    loneHalfAbandoned_ = true;
    return false;
}

// Runs the whole copy and returns when it is over and the sessions are joined. A failed half is
// not thrown from here; it shows in getExitCode().
void KivnInPointTransfer::execute() {
    const auto started = std::chrono::steady_clock::now();
    _startSessions(true);
    // The progress lines run as on a remote run's end point.
    KIVCLITerminalLogHandlerStartAnimation();
    // Stops the animation once on every way out: the explicit call comes before the summary so
    // that progress lines do not mix with it, and the destructor covers an exception in between.
    struct Animation {
        bool on = true;
        void stop() {
            if (on) {
                on = false;
                KIVCLITerminalLogHandlerStopAnimation();
            }
        }
        ~Animation() { stop(); }
    } animation;
    _startHalves();
    // A signal is looked at before each wait and after the last: a wait may last until a half ends.
    for (;;) {
        // Read before the halves are asked: a change after it ends the wait below at once.
        const uint64_t changes = performingBell_.seen();
        if (!_halvesPerforming()) {
            break;
        }
        KivnEndPointUtility::checkSignal(this);
        _performAbortByRunTimeLimitation();
        // Each half's listener rings this bell, so 2 means both runs have ended. The count is read
        // before the wait, and a ring after the reading ends the wait instead of being lost.
        const uint64_t ends = endBell_.seen();
        // Without both listeners on the bell the count cannot reach 2, so the loop falls back to
        // plain polling.
        if (initiatorBelled_ == nullptr || responderBelled_ == nullptr) {
            sleepMicroseconds(POLL_USEC_);
        } else if (ends >= 2) {
            // Both runs ended: what is left is the sessions' closing, which the adapters ring.
            performingBell_.waitSince(changes, POLL_USEC_, ::_kiv::transport::KivtTimeSource::current());
        } else {
            // At least one run is still going. The wait is bounded all the same, so that the
            // signal and the run-time limitation above are looked at again even if nothing rings.
            endBell_.waitSince(ends, WAIT_FOR_END_USEC_, ::_kiv::transport::KivtTimeSource::current());
        }
    }
    KivnEndPointUtility::checkSignal(this);
    // Comes before the summary, because the halves are unloaded and the sessions joined by then
    // and their figures no longer move.
    _stop();
    animation.stop();
    // Measured from before the sessions started until after they were joined, in microseconds: a
    // run of one and a half seconds is handed over as 1500000.
    _recordSummary(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
                       .count());
}

// The end-of-run summary a remote run prints, from the sending half and the client's side of the
// channel: a local copy is the example a user runs first.
void KivnInPointTransfer::_recordSummary(int64_t elapsed) {
    // The summary needs the sending half for the payload and the client's session for the bytes
    // carried; without either, nothing is written.
    if (initiator_ == nullptr || !clientSession_) {
        return;
    }
    ::_kiv::proto::KivpTransportStatistics transport;
    clientSession_->queryTransportStatistics(transport);
    ::_kiv::driver::transfer::KivdtInitiatorStatistics driver;
    initiator_->queryStatistis(driver);
    // The payload comes from the half and not from the transport, so file bytes are reported as
    // such whatever the channel carried. The last argument marks a trial run, which the summary
    // names on its last line.
    KivnEndPointTransfer::_recordSyncExRsyncCompatibleLogOnFinished(transport, elapsed, driver.getPayloadBytes(),
                                                                    driver.getNumberOfRegularFilesCompleted(),
                                                                    driver.getNumberOfDirectoriesCompleted(),
                                                                    initiator_->isNoApplicationIO());
}

// Returns as soon as both halves are started. The caller then polls isWorking() and ends with
// shutdown(); neither start() nor isWorking() applies the run-time limitation as execute() does.
void KivnInPointTransfer::start() {
    _startSessions(false);
    _startHalves();
}

// More than a query: each call also moves the grace time of a lone half forward, so a stuck half
// is given up only if the caller keeps asking. Throws when the halves are not both loaded.
bool KivnInPointTransfer::isWorking() {
    _requireHalves(true, __LINE__);
    return _halvesPerforming();
}

// Can be called again, also after execute(): the pointers to the halves stay set, so the check
// still passes, and _stop() skips the steps already done.
void KivnInPointTransfer::shutdown() {
    _requireHalves(true, __LINE__);
    _stop();
}

// Ends the run in three steps: close the operation, unload the halves, shut down and join the
// sessions. The flags are set before the work they stand for, so a second call does not repeat a
// step, not even one that threw.
void KivnInPointTransfer::_stop() {
    if (!halvesUnloaded_) {
        // The sessions close the operation (its FIN answers) while the halves are still loaded:
        // once unloaded, nothing answers the session's last questions and its sender never ends.
        if (!sessionsClosed_ && !loneHalfAbandoned_ && clientSession_ && servingSession_) {
            // Left out for an abandoned half: its operation will not terminate, and this wait
            // would hang on it.
            clientSession_->waitForOperationTerminated(clientHandler_.get());
            servingSession_->waitForOperationTerminated(servingHandler_.get());
        }
        halvesUnloaded_ = true;
        initiator_->unload();
        responder_->unload();
        // Recorded once per run, after both halves are unloaded, so that the counts it adds up are
        // final.
        KivnTransferReasons::recordDeletionsStopped(_deletionsStopped());
    }
    if (!sessionsClosed_) {
        sessionsClosed_ = true;
        // Both shut down before either is joined: the client's receiver reads the serving side's
        // direction of the channel until that side closes it too.
        clientSession_->shutdown(false, false);
        servingSession_->shutdown(false, false);
        // A session whose operation was given up mid-run never finishes on its own: its threads
        // end where they stand, or the join below waits for ever.
        if (loneHalfAbandoned_) {
            clientSession_->halt();
            servingSession_->halt();
        }
        clientSession_->join();
        servingSession_->join();
    }
    // The halves' threads are gone: nothing rings any more.
    _takeEndBellsOff();
}

// Called from _stop() and from the destructor; each pointer is cleared as it is handled, so the
// second call finds nothing to do. performingBelled_ is set after both halves were checked, which
// is why they are used here without a null test.
void KivnInPointTransfer::_takeEndBellsOff() {
    if (performingBelled_) {
        performingBelled_ = false;
        initiator_->setPerformingBell(nullptr);
        responder_->setPerformingBell(nullptr);
    }
    if (initiatorBelled_ != nullptr) {
        initiatorBelled_->setEndBell(nullptr);
        initiatorBelled_ = nullptr;
    }
    if (responderBelled_ != nullptr) {
        responderBelled_->setEndBell(nullptr);
        responderBelled_ = nullptr;
    }
}

// Answers the first reason found: the sender's error, the receiver's error, a failed file on the
// sending side, one on the receiving side, and last the deletion limit. With the sender at 0 and
// the receiver at 0xA001 the answer is 0xA001.
uint16_t KivnInPointTransfer::getExitCode() {
    uint16_t code = initiator_ != nullptr ? initiator_->getErrorCode() : 0;
    if (code == 0 && responder_ != nullptr) {
        code = responder_->getErrorCode();
    }
    // With no half loaded, all there is to report is the reason that abort() stored.
    if (initiator_ == nullptr && responder_ == nullptr) {
        return _getAbortReason();
    }
    // In a synchronisation a source directory left out is no failure. The code becomes 0 and the
    // checks go on, so a file that failed in the same run still decides the result.
    if (code == KivdTransferSessionOperationHandler::REASON_SOURCE_DIRECTORY_WITHOUT_RECURSION_ &&
        directoriesOmittedIsSuccess(properties_)) {
        code = 0;
    }
    if (code != 0) {
        return code;
    }
    // Both halves ended well: a file that failed on the way still fails the copy.
    if (initiator_ != nullptr) {
        code = _initiatorEventListener()->getReasonFile();
    }
    if (code == 0 && responder_ != nullptr) {
        code = _responderEventListener()->getReasonFile();
    }
    // Nothing failed, but the limit left deletions undone: the run says so.
    if (code == 0 && _deletionsStopped() != 0) {
        code = KivnTransferReasons::REASON_DELETION_LIMIT_REACHED_;
    }
    return code;
}

// Adds what the sending side learned from its peer's answers to what the receiving side stopped
// itself: 2 and 3 give 5. _stop() records the sum, while getExitCode() just asks whether it is
// zero.
uint64_t KivnInPointTransfer::_deletionsStopped() const {
    uint64_t stopped = 0;
    if (initiator_ != nullptr && _initiatorEventListener() != nullptr) {
        stopped += _initiatorEventListener()->getReasons().getDeletionsStoppedByAnswer();
    }
    if (responder_ != nullptr && _responderEventListener() != nullptr) {
        stopped += _responderEventListener()->getReasons().getDeletionsStoppedHere();
    }
    return stopped;
}

// May be called while the halves are being loaded. The pointers are copied under the mutex and
// used after it is released, so the lock is not held while the halves carry out their aborts.
void KivnInPointTransfer::abort(uint16_t reason, const KivnAbortOptions& options) {
    KivdtInitiator_* sending = nullptr;
    KivdtResponder_* receiving = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sending = initiator_;
        receiving = responder_;
    }
    if (sending == nullptr && receiving == nullptr) {
        // No half exists yet, so the reason is kept here; getExitCode() answers it as long as none
        // is loaded.
        _setAbortReason(reason);
        return;
    }
    if (sending != nullptr) {
        sending->abort(reason, options.isImmediately());
    }
    // Both halves get the same reason and the same urgency, so neither has to learn of the abort
    // from its peer.
    if (receiving != nullptr) {
        receiving->abort(reason, options.isImmediately());
    }
}

// Any record gets the base figures; the sessions and halves are added only when it is of this
// class's own statistics type. Parts that do not exist at the moment of the call leave their
// section of the record untouched.
void KivnInPointTransfer::queryStatistics(KivnPointStatistics& statistics) {
    KivnPoint::queryStatistics(statistics);
    auto* record = dynamic_cast<KivnInPointTransferStatistics*>(&statistics);
    if (record == nullptr) {
        return;
    }
    if (clientSession_) {
        clientSession_->queryTransportStatistics(record->getClientTransportStatistics());
        clientSession_->queryTxStatistics(record->getClientSessionTxStatistics());
        clientSession_->queryRxStatistics(record->getClientSessionRxStatistics());
        clientSession_->queryTxStatisticsMultipleSupported(record->getClientSessionTxStatisticsMultipleSupported());
        clientSession_->queryRxStatisticsMultipleSupported(record->getClientSessionRxStatisticsMultipleSupported());
    }
    if (servingSession_) {
        servingSession_->queryTransportStatistics(record->getServerTransportStatistics());
        servingSession_->queryTxStatistics(record->getServerSessionTxStatistics());
        servingSession_->queryRxStatistics(record->getServerSessionRxStatistics());
        servingSession_->queryTxStatisticsMultipleSupported(record->getServerSessionTxStatisticsMultipleSupported());
        servingSession_->queryRxStatisticsMultipleSupported(record->getServerSessionRxStatisticsMultipleSupported());
    }
    if (initiator_ != nullptr) {
        initiator_->queryStatistis(record->getInitiatorStatistics());
    }
    if (responder_ != nullptr) {
        responder_->queryStatistics(record->getResponderStatistics());
    }
}

void KivnInPointTransfer::printStatistics() {
    // The derived type is needed here: with a plain base record, queryStatistics() would leave out
    // the sessions and both halves.
    KivnInPointTransferStatistics record;
    KivnPoint::_printStatistics(*this, record);
}

}  // namespace _kiv::node
