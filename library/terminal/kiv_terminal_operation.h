#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "library/spi/kiv_operation_spi.h"
#include "library/terminal/kiv_terminal_abort_options.h"

namespace kiv::terminal {

// One operation run over a terminal: a thin handle on its provider, which it owns. The listeners
// and handlers given to it stay the caller's.
class KivTerminalOperation {
public:
    static constexpr const char* CLAZZ = "kiv::terminal::KivTerminalOperation";

    virtual ~KivTerminalOperation();

    uint16_t getSequence() const;
    void execute();
    void start();
    void shutdown();
    bool isWorking();
    bool isFinished();
    uint8_t getExitCode();
    uint16_t getReason();
    void abort(uint16_t reason);
    void abort(uint16_t reason, const KivTerminalAbortOptions& options);
    void onAbort(uint16_t reason);
    void onAbort(uint16_t reason, const KivTerminalAbortOptions& options);

protected:
    // Takes ownership of `spi`, which may be null.
    explicit KivTerminalOperation(::kiv::_spi::KivOperationSpi* spi);

private:
    KivTerminalOperation(const KivTerminalOperation&) = delete;
    KivTerminalOperation& operator=(const KivTerminalOperation&) = delete;

    ::kiv::_spi::KivOperationSpi& _checkSpi() const;

    std::unique_ptr<::kiv::_spi::KivOperationSpi> spi_;
};

// A kind's typed view of the provider the base owns; the view is dropped, never deleted, here.
#define KIV_TERMINAL_OPERATION_KIND(Clazz, Name, Base, Spi)         \
public:                                                             \
    static constexpr const char* CLAZZ = Name;                      \
    /* Takes ownership of `spi`, which may be null. */              \
    explicit Clazz(Spi* spi) : Base(spi), typedSpi_(spi) {}          \
    ~Clazz() override { typedSpi_ = nullptr; }                      \
                                                                    \
private:                                                            \
    Spi& _checkSpi() const;                                         \
                                                                    \
    Spi* typedSpi_ = nullptr;                                       \
                                                                    \
public:

// What both roles of a transfer stand on: the transfer provider.
class KivTerminalTransferOperation : public KivTerminalOperation {
public:
    static constexpr const char* CLAZZ = "kiv::terminal::KivTerminalTransferOperation";

    ~KivTerminalTransferOperation() override { typedSpi_ = nullptr; }

protected:
    // Takes ownership of `spi`, which may be null.
    explicit KivTerminalTransferOperation(::kiv::_spi::KivTransferSpi* spi) : KivTerminalOperation(spi), typedSpi_(spi) {}

    ::kiv::_spi::KivTransferSpi* _transferSpi() const { return typedSpi_; }

private:
    ::kiv::_spi::KivTransferSpi* typedSpi_ = nullptr;
};

// The transfer's roles name their own class when the provider is missing.
#define KIV_TERMINAL_TRANSFER_ROLE(Clazz, Name)                                                   \
public:                                                                                           \
    static constexpr const char* CLAZZ = Name;                                                    \
    /* Takes ownership of `spi`, which may be null. */                                            \
    explicit Clazz(::kiv::_spi::KivTransferSpi* spi) : KivTerminalTransferOperation(spi) {}       \
    ~Clazz() override = default;                                                                  \
                                                                                                  \
private:                                                                                          \
    ::kiv::_spi::KivTransferSpi& _checkSpi() const;                                               \
                                                                                                  \
public:

class KivTerminalTransferOperationInitiator : public KivTerminalTransferOperation {
    KIV_TERMINAL_TRANSFER_ROLE(KivTerminalTransferOperationInitiator,
                               "kiv::terminal::KivTerminalTransferOperationInitiator")
    void setEventListener(::kiv::evt::transfer::KivTransferInitiatorEventListener* listener);
    void setOutputListener(::kiv::output::KivTransferInitiatorOutputListener* listener);
    void setInitiatorInteractionHandler(::kiv::interaction::KivTransferInitiatorInteractionHandler* handler);
    void addSource(const std::string& path);
    void finishAddingSources();
};

class KivTerminalTransferOperationResponder : public KivTerminalTransferOperation {
    KIV_TERMINAL_TRANSFER_ROLE(KivTerminalTransferOperationResponder,
                               "kiv::terminal::KivTerminalTransferOperationResponder")
    void setEventListener(::kiv::evt::transfer::KivTransferResponderEventListener* listener);
    void setOutputListener(::kiv::output::KivTransferResponderOutputListener* listener);
    void setResponderInteractionHandler(::kiv::interaction::KivTransferResponderInteractionHandler* handler);
};

#undef KIV_TERMINAL_TRANSFER_ROLE

// An operation kind with an event listener, an output listener and, where named, a handler.
#define KIV_TERMINAL_SIMPLE_OPERATION(Clazz, Name, Spi, EventListener, OutputListener) \
    class Clazz : public KivTerminalOperation {                                         \
        KIV_TERMINAL_OPERATION_KIND(Clazz, Name, KivTerminalOperation, Spi)             \
        void setEventListener(EventListener* listener);                                 \
        void setOutputListener(OutputListener* listener);                               \
    };
#define KIV_TERMINAL_HANDLED_OPERATION(Clazz, Name, Spi, EventListener, OutputListener, Handler) \
    class Clazz : public KivTerminalOperation {                                                  \
        KIV_TERMINAL_OPERATION_KIND(Clazz, Name, KivTerminalOperation, Spi)                      \
        void setEventListener(EventListener* listener);                                          \
        void setOutputListener(OutputListener* listener);                                        \
        void setInteractionHandler(Handler* handler);                                            \
    };

KIV_TERMINAL_HANDLED_OPERATION(KivTerminalLinkOperation, "kiv::terminal::KivTerminalLinkOperation",
                               ::kiv::_spi::KivLinkSpi, ::kiv::evt::link::KivLinkEventListener,
                               ::kiv::output::KivLinkOutputListener, ::kiv::interaction::KivLinkInteractionHandler)
KIV_TERMINAL_HANDLED_OPERATION(KivTerminalRenameOperation, "kiv::terminal::KivTerminalRenameOperation",
                               ::kiv::_spi::KivRenameSpi, ::kiv::evt::rename::KivRenameEventListener,
                               ::kiv::output::KivRenameOutputListener,
                               ::kiv::interaction::KivRenameInteractionHandler)
KIV_TERMINAL_HANDLED_OPERATION(KivTerminalRemoveOperation, "kiv::terminal::KivTerminalRemoveOperation",
                               ::kiv::_spi::KivRemoveSpi, ::kiv::evt::remove::KivRemoveEventListener,
                               ::kiv::output::KivRemoveOutputListener,
                               ::kiv::interaction::KivRemoveInteractionHandler)
KIV_TERMINAL_SIMPLE_OPERATION(KivTerminalMakeDirectoryOperation, "kiv::terminal::KivTerminalMakeDirectoryOperation",
                              ::kiv::_spi::KivMakeDirectorySpi, ::kiv::evt::mkd::KivMakeDirectoryEventListener,
                              ::kiv::output::KivMakeDirectoryOutputListener)
KIV_TERMINAL_SIMPLE_OPERATION(KivTerminalListRawOperation, "kiv::terminal::KivTerminalListRawOperation",
                              ::kiv::_spi::KivListRawSpi, ::kiv::evt::listraw::KivListRawEventListener,
                              ::kiv::output::KivListRawOutputListener)
KIV_TERMINAL_SIMPLE_OPERATION(KivTerminalFindRawOperation, "kiv::terminal::KivTerminalFindRawOperation",
                              ::kiv::_spi::KivFindRawSpi, ::kiv::evt::findraw::KivFindRawEventListener,
                              ::kiv::output::KivFindRawOutputListener)
KIV_TERMINAL_SIMPLE_OPERATION(KivTerminalPrintWorkingDirectoryOperation,
                              "kiv::terminal::KivTerminalPrintWorkingDirectoryOperation",
                              ::kiv::_spi::KivPrintWorkingDirectorySpi,
                              ::kiv::evt::pwd::KivPrintWorkingDirectoryEventListener,
                              ::kiv::output::KivPrintWorkingDirectoryOutputListener)
KIV_TERMINAL_SIMPLE_OPERATION(KivTerminalChangeAttributeOperation,
                              "kiv::terminal::KivTerminalChangeAttributeOperation",
                              ::kiv::_spi::KivChangeAttributeSpi, ::kiv::evt::chattr::KivChangeAttributeEventListener,
                              ::kiv::output::KivChangeAttributeOutputListener)
KIV_TERMINAL_SIMPLE_OPERATION(KivTerminalRemoteOperationOperation,
                              "kiv::terminal::KivTerminalRemoteOperationOperation",
                              ::kiv::_spi::KivRemoteOperationSpi, ::kiv::evt::rop::KivRemoteOperationEventListener,
                              ::kiv::output::KivRemoteOperationOutputListener)

#undef KIV_TERMINAL_SIMPLE_OPERATION
#undef KIV_TERMINAL_HANDLED_OPERATION

// Changing the working directory reports through its event listener alone.
class KivTerminalChangeWorkingDirectoryOperation : public KivTerminalOperation {
    KIV_TERMINAL_OPERATION_KIND(KivTerminalChangeWorkingDirectoryOperation,
                                "kiv::terminal::KivTerminalChangeWorkingDirectoryOperation", KivTerminalOperation,
                                ::kiv::_spi::KivChangeWorkingDirectorySpi)
    void setEventListener(::kiv::evt::cwd::KivChangeWorkingDirectoryEventListener* listener);
};

#undef KIV_TERMINAL_OPERATION_KIND

}  // namespace kiv::terminal
