#include "library/terminal/kiv_terminal_operation.h"

#include "foundation/rt/exceptions.h"

namespace kiv::terminal {

namespace lr = luzo::_rt;

namespace {

::kiv::_spi::KivAbortOptionsSpi toAbortOptionsSpi(const KivTerminalAbortOptions& options) {
    ::kiv::_spi::KivAbortOptionsSpi spiOptions;
    spiOptions.setImmediately(options.isImmediately());
    return spiOptions;
}

}  // namespace

KivTerminalOperation::KivTerminalOperation(::kiv::_spi::KivOperationSpi* spi) : spi_(spi) {}

KivTerminalOperation::~KivTerminalOperation() = default;

::kiv::_spi::KivOperationSpi& KivTerminalOperation::_checkSpi() const {
    if (!spi_) {
        throw lr::LuzoIllegalStateException(CLAZZ, __LINE__);
    }
    return *spi_;
}

uint16_t KivTerminalOperation::getSequence() const { return _checkSpi().getSequence(); }
void KivTerminalOperation::execute() { _checkSpi().execute(); }
void KivTerminalOperation::start() { _checkSpi().start(); }
void KivTerminalOperation::shutdown() { _checkSpi().shutdown(); }
bool KivTerminalOperation::isWorking() { return _checkSpi().isWorking(); }
bool KivTerminalOperation::isFinished() { return _checkSpi().isFinished(); }
uint8_t KivTerminalOperation::getExitCode() { return _checkSpi().getExitCode(); }
uint16_t KivTerminalOperation::getReason() { return _checkSpi().getReason(); }

void KivTerminalOperation::abort(uint16_t reason) { abort(reason, KivTerminalAbortOptions()); }

void KivTerminalOperation::abort(uint16_t reason, const KivTerminalAbortOptions& options) {
    ::kiv::_spi::KivOperationSpi& spi = _checkSpi();
    spi.abort(reason, toAbortOptionsSpi(options));
}

void KivTerminalOperation::onAbort(uint16_t reason) { onAbort(reason, KivTerminalAbortOptions()); }

void KivTerminalOperation::onAbort(uint16_t reason, const KivTerminalAbortOptions& options) {
    ::kiv::_spi::KivOperationSpi& spi = _checkSpi();
    spi.onAbort(reason, toAbortOptionsSpi(options));
}

#define KIV_TERMINAL_CHECK_SPI(Clazz, Spi, pointer)             \
    Spi& Clazz::_checkSpi() const {                             \
        if ((pointer) == nullptr) {                             \
            throw lr::LuzoIllegalStateException(CLAZZ, __LINE__); \
        }                                                       \
        return *(pointer);                                      \
    }

#define KIV_TERMINAL_FORWARD(Clazz, name, Type, spiName) \
    void Clazz::name(Type value) { _checkSpi().spiName(value); }

// Transfer roles.

KIV_TERMINAL_CHECK_SPI(KivTerminalTransferOperationInitiator, ::kiv::_spi::KivTransferSpi, _transferSpi())
KIV_TERMINAL_FORWARD(KivTerminalTransferOperationInitiator, setEventListener,
                     ::kiv::evt::transfer::KivTransferInitiatorEventListener*, setInitiatorEventListener)
KIV_TERMINAL_FORWARD(KivTerminalTransferOperationInitiator, setOutputListener,
                     ::kiv::output::KivTransferInitiatorOutputListener*, setInitiatorOutputListener)
KIV_TERMINAL_FORWARD(KivTerminalTransferOperationInitiator, setInitiatorInteractionHandler,
                     ::kiv::interaction::KivTransferInitiatorInteractionHandler*, setInitiatorInteractionHandler)
KIV_TERMINAL_FORWARD(KivTerminalTransferOperationInitiator, addSource, const std::string&, addSource)
void KivTerminalTransferOperationInitiator::finishAddingSources() { _checkSpi().finishAddingSources(); }

KIV_TERMINAL_CHECK_SPI(KivTerminalTransferOperationResponder, ::kiv::_spi::KivTransferSpi, _transferSpi())
KIV_TERMINAL_FORWARD(KivTerminalTransferOperationResponder, setEventListener,
                     ::kiv::evt::transfer::KivTransferResponderEventListener*, setResponderEventListener)
KIV_TERMINAL_FORWARD(KivTerminalTransferOperationResponder, setOutputListener,
                     ::kiv::output::KivTransferResponderOutputListener*, setResponderOutputListener)
KIV_TERMINAL_FORWARD(KivTerminalTransferOperationResponder, setResponderInteractionHandler,
                     ::kiv::interaction::KivTransferResponderInteractionHandler*, setResponderInteractionHandler)

// The single operations.

#define KIV_TERMINAL_SIMPLE_DEFINITIONS(Clazz, Spi, EventListener, OutputListener)       \
    KIV_TERMINAL_CHECK_SPI(Clazz, Spi, typedSpi_)                                       \
    KIV_TERMINAL_FORWARD(Clazz, setEventListener, EventListener*, setEventListener)     \
    KIV_TERMINAL_FORWARD(Clazz, setOutputListener, OutputListener*, setOutputListener)
#define KIV_TERMINAL_HANDLED_DEFINITIONS(Clazz, Spi, EventListener, OutputListener, Handler) \
    KIV_TERMINAL_SIMPLE_DEFINITIONS(Clazz, Spi, EventListener, OutputListener)              \
    KIV_TERMINAL_FORWARD(Clazz, setInteractionHandler, Handler*, setInteractionHandler)

KIV_TERMINAL_HANDLED_DEFINITIONS(KivTerminalLinkOperation, ::kiv::_spi::KivLinkSpi,
                                 ::kiv::evt::link::KivLinkEventListener, ::kiv::output::KivLinkOutputListener,
                                 ::kiv::interaction::KivLinkInteractionHandler)
KIV_TERMINAL_HANDLED_DEFINITIONS(KivTerminalRenameOperation, ::kiv::_spi::KivRenameSpi,
                                 ::kiv::evt::rename::KivRenameEventListener, ::kiv::output::KivRenameOutputListener,
                                 ::kiv::interaction::KivRenameInteractionHandler)
KIV_TERMINAL_HANDLED_DEFINITIONS(KivTerminalRemoveOperation, ::kiv::_spi::KivRemoveSpi,
                                 ::kiv::evt::remove::KivRemoveEventListener, ::kiv::output::KivRemoveOutputListener,
                                 ::kiv::interaction::KivRemoveInteractionHandler)
KIV_TERMINAL_SIMPLE_DEFINITIONS(KivTerminalMakeDirectoryOperation, ::kiv::_spi::KivMakeDirectorySpi,
                                ::kiv::evt::mkd::KivMakeDirectoryEventListener,
                                ::kiv::output::KivMakeDirectoryOutputListener)
KIV_TERMINAL_SIMPLE_DEFINITIONS(KivTerminalListRawOperation, ::kiv::_spi::KivListRawSpi,
                                ::kiv::evt::listraw::KivListRawEventListener, ::kiv::output::KivListRawOutputListener)
KIV_TERMINAL_SIMPLE_DEFINITIONS(KivTerminalFindRawOperation, ::kiv::_spi::KivFindRawSpi,
                                ::kiv::evt::findraw::KivFindRawEventListener, ::kiv::output::KivFindRawOutputListener)
KIV_TERMINAL_SIMPLE_DEFINITIONS(KivTerminalPrintWorkingDirectoryOperation, ::kiv::_spi::KivPrintWorkingDirectorySpi,
                                ::kiv::evt::pwd::KivPrintWorkingDirectoryEventListener,
                                ::kiv::output::KivPrintWorkingDirectoryOutputListener)
KIV_TERMINAL_SIMPLE_DEFINITIONS(KivTerminalChangeAttributeOperation, ::kiv::_spi::KivChangeAttributeSpi,
                                ::kiv::evt::chattr::KivChangeAttributeEventListener,
                                ::kiv::output::KivChangeAttributeOutputListener)
KIV_TERMINAL_SIMPLE_DEFINITIONS(KivTerminalRemoteOperationOperation, ::kiv::_spi::KivRemoteOperationSpi,
                                ::kiv::evt::rop::KivRemoteOperationEventListener,
                                ::kiv::output::KivRemoteOperationOutputListener)

KIV_TERMINAL_CHECK_SPI(KivTerminalChangeWorkingDirectoryOperation, ::kiv::_spi::KivChangeWorkingDirectorySpi,
                       typedSpi_)
KIV_TERMINAL_FORWARD(KivTerminalChangeWorkingDirectoryOperation, setEventListener,
                     ::kiv::evt::cwd::KivChangeWorkingDirectoryEventListener*, setEventListener)

}  // namespace kiv::terminal
