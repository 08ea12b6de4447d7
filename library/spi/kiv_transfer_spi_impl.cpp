#include "library/spi/kiv_transfer_spi_impl.h"

#include <memory>
#include <new>
#include <typeinfo>

#include "foundation/log/luzo_log.h"
#include "foundation/log/luzo_output_log.h"
#include "foundation/rt/exceptions.h"
#include "foundation/rt/failure_detail.h"
#include "foundation/rt/reasons.h"
#include "foundation/rt/shown_text.h"
#include "library/command/kiv_transfer_command_properties.h"
#include "library/interaction/kiv_interaction_handlers.h"
#include "library/mod/kiv_event_listener_apis.h"
#include "library/mod/kiv_interaction_handler_apis.h"
#include "library/mod/kiv_output_apis.h"
#include "library/mod/kiv_statistics_listener_apis.h"
#include "library/spi/kiv_record_context.h"
#include "library/spi/kiv_spi_utility.h"
#include "node/kivn_end_point_utility.h"
#include "node/kivn_point.h"
#include "protocol/session/kivn_exception.h"
#include "transfer/kivdt_output.h"
#include "transfer/point/kivn_transfer_factory.h"
#include "transfer/point/kivn_transfer_listeners.h"

namespace kiv::_spi {

namespace {

// The transfer command's exit code of FILE_SIZE_OVER_LIMIT, given before the shared table.
constexpr uint8_t EXIT_CODE_SIZE_LIMIT_ = 21;
// And of LIMIT_REACHED, a run whose only shortfall is deletions the deletion limit left undone.
constexpr uint8_t EXIT_CODE_DELETION_LIMIT_ = 25;

struct PointBuilderSeam {
    std::mutex mutex;
    KivTransferSpiImpl::PointBuilder builder = &::_kiv::node::KivnTransferFactory::build;
};

PointBuilderSeam& pointBuilderSeam() {
    static PointBuilderSeam seam;
    return seam;
}

// Both sides' interaction handlers: null keeps the adapters there are, otherwise each question the
// handler answers gets a new adapter.
template <class OverwriteAdapter, class FileFilterAdapter, class Handler>
void replaceInteractionAdapters(Handler* handler, std::unique_ptr<OverwriteAdapter>& overwrite,
                                std::unique_ptr<FileFilterAdapter>& fileFilter) {
    if (handler == nullptr) {
        return;
    }
    if (handler->isOverwriteConfirmationSupported()) {
        overwrite.reset(OverwriteAdapter::createInstance(handler));
    }
    if (handler->isFileFilterSupported()) {
        fileFilter.reset(FileFilterAdapter::createInstance(handler));
    }
}

}  // namespace

void KivTransferSpiImpl::setPointBuilder(PointBuilder builder) {
    std::lock_guard<std::mutex> lock(pointBuilderSeam().mutex);
    pointBuilderSeam().builder = std::move(builder);
}

void KivTransferSpiImpl::resetPointBuilder() { setPointBuilder(&::_kiv::node::KivnTransferFactory::build); }

KivTransferSpiImpl* KivTransferSpiImpl::createInstance(const ::kiv::command::KivTransferCommandProperties& properties,
                                                       ::kiv::KivRecordContext* context) {
    std::unique_ptr<KivTransferSpiImpl> provider;
    try {
        provider.reset(new KivTransferSpiImpl());
    } catch (const std::bad_alloc& e) {
        throw ::luzo::_rt::LuzoStdException(CLAZZ, __LINE__, e);
    }
    KivRecordContextImpl* own = nullptr;
    KivSpiUtility::ensureRecordContext(context, properties.getStatisticsLogPath(),
                                       properties.isStatisticsLogApplication(), properties.isStatisticsLogTransport(),
                                       properties.getStatisticsLogTransportAmountOfCache(),
                                       properties.isOutputLogging(), properties.getOutputLoggingPath(),
                                       properties.isOutputLoggingWithTimestamp(), &provider->recordContext_, &own);
    provider->ownRecordContext_.reset(own);
    provider->_setup(properties);
    if (provider->nodeProps_.isResuming()) {
        provider->_validateResuming();
    }
    return provider.release();
}

KivTransferSpiImpl::KivTransferSpiImpl() = default;

// The point goes before the adapters it calls; the members release the rest.
KivTransferSpiImpl::~KivTransferSpiImpl() { delete point_.exchange(nullptr); }

uint16_t KivTransferSpiImpl::getSequence() const {
    ::_kiv::node::KivnPoint* point = point_.load();
    if (point == nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return point->getSequence();
}

void KivTransferSpiImpl::_announceSides() {
    using ::_kiv::driver::transfer::initiator::KivdiTransferOutputListener;
    using ::_kiv::driver::transfer::responder::KivdrTransferOutputListener;
    const size_t count = nodeProps_.getNumberOfSources();
    KivdiTransferOutputListener* initiatorOutput = initiatorOutputAdapter_.get();
    KivdrTransferOutputListener* responderOutput = responderOutputAdapter_.get();
    if (initiatorOutput != nullptr || responderOutput != nullptr) {
        const auto announce = [&](auto* output) {
            output->onNumberOfSourcesDetermined(static_cast<unsigned int>(count));
            nodeProps_.resetSourceIterator();
            for (unsigned int i = 0; nodeProps_.hasNextSource(); ++i) {
                output->onSourceDetermined(i, nodeProps_.getSrcHost(), nodeProps_.getSrcPort(), nodeProps_.nextSource());
            }
            output->onDestinationDetermined(nodeProps_.getDstHost(), nodeProps_.getDstPort(),
                                            nodeProps_.getDestination());
        };
        if (initiatorOutput != nullptr) {
            announce(initiatorOutput);
        } else {
            announce(responderOutput);
        }
        return;
    }
    if (recordContext_ == nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    LUZOLogHandler* handler = recordContext_->getOutputLogHandler();
    nodeProps_.resetSourceIterator();
    for (unsigned int i = 0; nodeProps_.hasNextSource(); ++i) {
        // No operand can end the record's line: it is written escaped, and a resumed transfer reads it back so.
        const std::string path = nodeProps_.nextSource();
        const std::string description = ::luzo::_rt::recordText(
            KivSpiUtility::getPathDescription(nodeProps_.getSrcHost(), nodeProps_.getSrcPort(), path));
        if (count <= 1) {
            if (i > 0) {
                _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Internal error.");
                throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
            }
            _LUZOOLog(handler, CLAZZ, 0, __LINE__, "SRC %s", description.c_str());
        } else {
            _LUZOOLog(handler, CLAZZ, 0, __LINE__, "SRC%u %s", i, description.c_str());
        }
    }
    const std::string destination = ::luzo::_rt::recordText(KivSpiUtility::getPathDescription(
        nodeProps_.getDstHost(), nodeProps_.getDstPort(), nodeProps_.getDestination()));
    _LUZOOLog(handler, CLAZZ, 0, __LINE__, "DST %s", destination.c_str());
}

void KivTransferSpiImpl::_prepare() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (point_.load() != nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__, "Transfer is already prepared.");
    }
    _announceSides();

    using CopyMode = ::_kiv::node::KivnInitiatorTransferProperties::COPY_MODE_TYPE;
    using OverwriteMode = ::_kiv::node::KivnInitiatorTransferProperties::OVERWRITE_MODE_TYPE;
    skipIsSuccess_ = nodeProps_.isSyncEx() || nodeProps_.getCopyMode() == CopyMode::SYNC ||
                     nodeProps_.getOverwriteMode() == OverwriteMode::SYNC;

    std::unique_ptr<::_kiv::node::KivnTransferListeners> listeners(::_kiv::node::KivnTransferListeners::createInstance(
        skipIsSuccess_, initiatorEventAdapter_.get(), responderEventAdapter_.get(), initiatorOutputAdapter_.get(),
        responderOutputAdapter_.get(), authenticationAdapter_.get(), connectionAdapter_.get(), connectionAdapter_.get(),
        sessionAdapter_.get(), operationAdapter_.get(), operationAdapter_.get(), tcpStatisticsAdapter_.get(),
        qwtpStatisticsAdapter_.get(), wsStatisticsAdapter_.get(), applicationStatisticsAdapter_.get(), false, false));

    ::_kiv::node::KivnHandlers::KnownHostsKeyConfirmationHandler* knownHosts = nullptr;
    ::_kiv::node::KivnHandlers::PassphraseInputHandler* passphrase = nullptr;
    ::_kiv::node::KivnHandlers::UsernameInputHandler* username = nullptr;
    if (securityHandler_ != nullptr) {
        knownHosts = securityHandler_->getKnownHostsKeyConfirmationEventHandler();
        passphrase = securityHandler_->getPassphraseInputEventHandler();
        username = securityHandler_->getUsernameInputEventHandler();
    }
    std::unique_ptr<::_kiv::node::KivnTransferHandlers> handlers(::_kiv::node::KivnTransferHandlers::createInstance(
        initiatorOverwriteAdapter_.get(), responderOverwriteAdapter_.get(), initiatorFileFilterAdapter_.get(),
        responderFileFilterAdapter_.get(), outputParser_.get(), knownHosts, passphrase, username));

    PointBuilder builder;
    {
        std::lock_guard<std::mutex> seamLock(pointBuilderSeam().mutex);
        builder = pointBuilderSeam().builder;
    }
    // The bundles are the builder's from here on.
    point_.store(builder(nodeProps_, listeners.release(), handlers.release()));
}

uint8_t KivTransferSpiImpl::_toExitCode(uint16_t reason) const {
    if (reason == ::_kiv::reason::FILE_SIZE_OVER_LIMIT) {
        return EXIT_CODE_SIZE_LIMIT_;
    }
    if (reason == ::_kiv::reason::LIMIT_REACHED) {
        return EXIT_CODE_DELETION_LIMIT_;
    }
    if (reason == ::_kiv::reason::DIRECTORIES_OMITTED && skipIsSuccess_) {
        return 0;
    }
    return KivSpiUtility::toExitCode(reason);
}

void KivTransferSpiImpl::_logReason(uint16_t reason) const {
    if (reason == ::_kiv::reason::DIRECTORIES_OMITTED && skipIsSuccess_) {
        return;
    }
    KivSpiUtility::logReason(reason);
}

void KivTransferSpiImpl::_takeReasonFromFailure(uint16_t reason) {
    if (reason == ::_kiv::reason::DIRECTORIES_OMITTED && skipIsSuccess_) {
        // Left out, not failed: the front end still names the directory it left out.
        ::_kiv::reason::noteFailureDetail({reason, "", "", ""});
        reason = 0;
    }
    reason_ = reason;
    reasonSet_ = true;
    exitCode_ = _toExitCode(reason);
}

void KivTransferSpiImpl::_onPrepareFailed(const ::luzo::_rt::LuzoException& e) {
    if (const auto* node = dynamic_cast<const ::_kiv::node::KivnException*>(&e)) {
        if (!reasonSet_) {
            _takeReasonFromFailure(KivSpiUtility::toReason(*node));
        }
        return;
    }
    KivSpiUtility::logException(CLAZZ, __LINE__, "Building a point was failed. %s", e);
    if (!reasonSet_) {
        const uint16_t reason = KivSpiUtility::toReason(point_.load(), ::_kiv::reason::SETUP_FAILURE);
        _takeReasonFromFailure(reason);
        _logReason(reason_);
    }
}

void KivTransferSpiImpl::_onRunFailed(const ::luzo::_rt::LuzoException& e) {
    if (const auto* node = dynamic_cast<const ::_kiv::node::KivnException*>(&e)) {
        if (!reasonSet_) {
            _takeReasonFromFailure(KivSpiUtility::toReason(*node));
        }
    } else {
        _LUZOLogErr(CLAZZ, 0, __LINE__, "Executing an application of KIV tool was failed. %s", e.what());
        if (!reasonSet_) {
            const uint16_t reason = KivSpiUtility::toReason(point_.load(), ::_kiv::reason::GENERAL_ERROR);
            _takeReasonFromFailure(reason);
            _logReason(reason_);
        }
    }
    _printStatistics();
}

void KivTransferSpiImpl::_readReasonOfPoint() {
    const uint16_t reason = point_.load()->getExitCode();
    _logReason(reason);
    reason_ = reason;
    reasonSet_ = true;
    exitCode_ = _toExitCode(reason);
}

void KivTransferSpiImpl::_printStatistics() {
    ::_kiv::node::KivnPoint* point = point_.load();
    if (point == nullptr) {
        return;
    }
    try {
        point->printStatistics();
    } catch (const ::luzo::_rt::LuzoException& e) {
        KivSpiUtility::logException(CLAZZ, __LINE__, "%s", e);
    } catch (const std::exception& e) {
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());
    }
}

void KivTransferSpiImpl::_finish() {
    KivSpiUtility::recordOnFinished(recordContext_, reason_, exitCode_);
    finished_ = true;
}

// Failures that are not the library's still end the run as a failure with the fallback reason.
#define KIV_TRANSFER_SPI_CATCH_FOREIGN(onLibraryFailure, clazz)                                            \
    catch (const std::exception& e) {                                                                     \
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected std::exception was caught.%s", e.what());       \
        onLibraryFailure(::luzo::_rt::LuzoRuntimeException(CLAZZ, __LINE__, e.what()));                    \
    }                                                                                                     \
    catch (...) {                                                                                         \
        _LUZOLogUnexpected(CLAZZ, 0, __LINE__, "Unexpected something as exception was caught.");          \
        onLibraryFailure(::luzo::_rt::LuzoRuntimeException(CLAZZ, __LINE__));                              \
    }

void KivTransferSpiImpl::execute() {
    bool prepared = false;
    try {
        _prepare();
        prepared = true;
    } catch (const ::luzo::_rt::LuzoException& e) {
        _onPrepareFailed(e);
    }
    KIV_TRANSFER_SPI_CATCH_FOREIGN(_onPrepareFailed, CLAZZ)
    if (!prepared) {
        if (point_.load() == nullptr) {
            ::_kiv::node::KivnEndPointUtility::recordApplicationStatistics(nodeProps_, reason_);
        }
        _finish();
        return;
    }
    try {
        point_.load()->execute();
        _readReasonOfPoint();
        _printStatistics();
    } catch (const ::luzo::_rt::LuzoException& e) {
        _onRunFailed(e);
    }
    KIV_TRANSFER_SPI_CATCH_FOREIGN(_onRunFailed, CLAZZ)
    _finish();
}

void KivTransferSpiImpl::start() {
    try {
        _prepare();
        point_.load()->start();
    } catch (const ::luzo::_rt::LuzoException& e) {
        _onPrepareFailed(e);
        if (point_.load() == nullptr) {
            ::_kiv::node::KivnEndPointUtility::recordApplicationStatistics(nodeProps_, reason_);
        }
        _finish();
        throw;
    }
}

void KivTransferSpiImpl::shutdown() {
    ::_kiv::node::KivnPoint* point = point_.load();
    if (point == nullptr) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__, "Transfer is not prepared yet.");
    }
    try {
        point->shutdown();
        _readReasonOfPoint();
        _printStatistics();
    } catch (const ::luzo::_rt::LuzoException& e) {
        _onRunFailed(e);
    }
    KIV_TRANSFER_SPI_CATCH_FOREIGN(_onRunFailed, CLAZZ)
    _finish();
}

#undef KIV_TRANSFER_SPI_CATCH_FOREIGN

bool KivTransferSpiImpl::isWorking() {
    ::_kiv::node::KivnPoint* point = point_.load();
    return point != nullptr && point->isWorking();
}

void KivTransferSpiImpl::onAbort(uint16_t reason, const KivAbortOptionsSpi& options) {
    ::_kiv::node::KivnPoint* point = point_.load();
    if (point != nullptr) {
        ::_kiv::node::KivnAbortOptions nodeOptions;
        nodeOptions.setImmediately(options.isImmediately());
        point->onAbort(reason, nodeOptions);
    }
}

void KivTransferSpiImpl::abort(uint16_t reason, const KivAbortOptionsSpi& options) {
    ::_kiv::node::KivnPoint* point = point_.load();
    if (point != nullptr) {
        ::_kiv::node::KivnAbortOptions nodeOptions;
        nodeOptions.setImmediately(options.isImmediately());
        point->abort(reason, nodeOptions);
    }
}

void KivTransferSpiImpl::addSource(const std::string& path) {
    ::_kiv::node::KivnPoint* point = point_.load();
    if (point == nullptr || typeid(*point) != typeid(::_kiv::node::KivnEndPointTransfer)) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    static_cast<::_kiv::node::KivnEndPointTransfer*>(point)->addSource(path);
}

void KivTransferSpiImpl::finishAddingSources() {
    ::_kiv::node::KivnPoint* point = point_.load();
    if (point == nullptr || typeid(*point) != typeid(::_kiv::node::KivnEndPointTransfer)) {
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    static_cast<::_kiv::node::KivnEndPointTransfer*>(point)->finishAddingSource();
}

void KivTransferSpiImpl::_checkNotPrepared(int line, const char* message) const {
    if (point_.load() != nullptr) {
        if (message == nullptr) {
            throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, line);
        }
        throw ::luzo::_rt::LuzoIllegalStateException(CLAZZ, line, message);
    }
}

void KivTransferSpiImpl::setInitiatorEventListener(::kiv::evt::transfer::KivTransferInitiatorEventListener* listener) {
    std::lock_guard<std::mutex> lock(mutex_);
    _checkNotPrepared(__LINE__, "Already session is connected. So giving initiator event listener is ignored.");
    initiatorEventAdapter_.reset(::kiv::_mod::KivdtiEventListenerAPI::createInstance(listener));
}

void KivTransferSpiImpl::setResponderEventListener(::kiv::evt::transfer::KivTransferResponderEventListener* listener) {
    std::lock_guard<std::mutex> lock(mutex_);
    _checkNotPrepared(__LINE__, "Already session is connected. So giving responder event listener is ignored.");
    responderEventAdapter_.reset(::kiv::_mod::KivdtrEventListenerAPI::createInstance(listener));
}

void KivTransferSpiImpl::setSecurityInteractionHandler(::kiv::interaction::KivSecurityInteractionHandler* handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    _checkNotPrepared(__LINE__, "Already session is connected. So giving security handler is ignored.");
    if (handler == nullptr) {
        return;
    }
    securityHandler_.reset(::kiv::_mod::KivpSecurityHandler::createInstance(handler));
}

void KivTransferSpiImpl::setInitiatorInteractionHandler(
    ::kiv::interaction::KivTransferInitiatorInteractionHandler* handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    _checkNotPrepared(__LINE__, "Already session is connected. So giving overwriting confirmation handler is ignored.");
    replaceInteractionAdapters(handler, initiatorOverwriteAdapter_, initiatorFileFilterAdapter_);
}

void KivTransferSpiImpl::setResponderInteractionHandler(
    ::kiv::interaction::KivTransferResponderInteractionHandler* handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    _checkNotPrepared(__LINE__, "Already session is connected. So giving overwriting confirmation handler is ignored.");
    replaceInteractionAdapters(handler, responderOverwriteAdapter_, responderFileFilterAdapter_);
}

// A listener setter given null drops its adapter; otherwise it wraps the listener anew.
#define KIV_TRANSFER_SPI_LISTENER_SETTER(setter, Listener, field, Adapter, message)  \
    void KivTransferSpiImpl::setter(Listener* listener) {                          \
        std::lock_guard<std::mutex> lock(mutex_);                                  \
        _checkNotPrepared(__LINE__, message);                                      \
        if (listener == nullptr) {                                                 \
            field.reset();                                                         \
            return;                                                                \
        }                                                                          \
        field.reset(::kiv::_mod::Adapter::createInstance(listener));               \
    }

KIV_TRANSFER_SPI_LISTENER_SETTER(setTcpStatisticsListener, ::kiv::stat::KivTcpStatisticsListener, tcpStatisticsAdapter_,
                                 KivtSocketStatisticsListenerAPI,
                                 "Already session is connected. So giving TCP statistics listener is ignored.")
KIV_TRANSFER_SPI_LISTENER_SETTER(setQwtpStatisticsListener, ::kiv::stat::KivQwtpStatisticsListener,
                                 qwtpStatisticsAdapter_, KivtQwtpStatisticsListenerAPI,
                                 "Already session is connected. So giving QwTP statistics listener is ignored.")
KIV_TRANSFER_SPI_LISTENER_SETTER(setWsStatisticsListener, ::kiv::stat::KivWsStatisticsListener, wsStatisticsAdapter_,
                                 KivtWebSocketStatisticsListenerAPI,
                                 "Already session is connected. So giving WS statistics listener is ignored.")
KIV_TRANSFER_SPI_LISTENER_SETTER(setApplicationStatisticsListener, ::kiv::stat::KivApplicationStatisticsListener,
                                 applicationStatisticsAdapter_, KivnApplicationStatisticsListenerAPI, nullptr)
// The point keeps using the adapters it was given, so the session listeners are closed once it
// exists too.
KIV_TRANSFER_SPI_LISTENER_SETTER(setAuthenticationEventListener, ::kiv::evt::session::KivAuthenticationEventListener,
                                 authenticationAdapter_, KivpAuthenticationEventListenerAPI, nullptr)
KIV_TRANSFER_SPI_LISTENER_SETTER(setConnectionEventListener, ::kiv::evt::session::KivConnectionEventListener,
                                 connectionAdapter_, KivpConnectionEventListenerAPI, nullptr)
KIV_TRANSFER_SPI_LISTENER_SETTER(setSessionEventListener, ::kiv::evt::session::KivSessionEventListener,
                                 sessionAdapter_, KivpSessionEventListenerAPI, nullptr)
KIV_TRANSFER_SPI_LISTENER_SETTER(setOperationEventListener, ::kiv::evt::session::KivOperationEventListener,
                                 operationAdapter_, KivpOperationEventListenerAPI, nullptr)

#undef KIV_TRANSFER_SPI_LISTENER_SETTER

void KivTransferSpiImpl::setInitiatorOutputListener(::kiv::output::KivTransferInitiatorOutputListener* listener) {
    std::lock_guard<std::mutex> lock(mutex_);
    _checkNotPrepared(__LINE__, nullptr);
    initiatorOutputAdapter_.reset(::kiv::_mod::KivdiTransferOutputListenerAPI::createInstance(listener));
}

void KivTransferSpiImpl::setResponderOutputListener(::kiv::output::KivTransferResponderOutputListener* listener) {
    std::lock_guard<std::mutex> lock(mutex_);
    _checkNotPrepared(__LINE__, nullptr);
    responderOutputAdapter_.reset(::kiv::_mod::KivdrTransferOutputListenerAPI::createInstance(listener));
}

}  // namespace kiv::_spi
