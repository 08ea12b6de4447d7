#pragma once

#include <cstdint>
#include <string>

namespace kiv::interaction {
class KivSecurityInteractionHandler;
class KivTransferInitiatorInteractionHandler;
class KivTransferResponderInteractionHandler;
class KivLinkInteractionHandler;
class KivRenameInteractionHandler;
class KivRemoveInteractionHandler;
}  // namespace kiv::interaction
namespace kiv::evt::session {
class KivAuthenticationEventListener;
class KivConnectionEventListener;
class KivSessionEventListener;
class KivOperationEventListener;
}  // namespace kiv::evt::session
namespace kiv::evt::transfer {
class KivTransferInitiatorEventListener;
class KivTransferResponderEventListener;
}  // namespace kiv::evt::transfer
namespace kiv::evt::link {
class KivLinkEventListener;
}
namespace kiv::evt::rename {
class KivRenameEventListener;
}
namespace kiv::evt::remove {
class KivRemoveEventListener;
}
namespace kiv::evt::chattr {
class KivChangeAttributeEventListener;
}
namespace kiv::evt::listraw {
class KivListRawEventListener;
}
namespace kiv::evt::findraw {
class KivFindRawEventListener;
}
namespace kiv::evt::mkd {
class KivMakeDirectoryEventListener;
}
namespace kiv::evt::pwd {
class KivPrintWorkingDirectoryEventListener;
}
namespace kiv::evt::rop {
class KivRemoteOperationEventListener;
}
namespace kiv::evt::cwd {
class KivChangeWorkingDirectoryEventListener;
}
namespace kiv::stat {
class KivTcpStatisticsListener;
class KivQwtpStatisticsListener;
class KivWsStatisticsListener;
class KivApplicationStatisticsListener;
}  // namespace kiv::stat
namespace kiv::output {
class KivTransferInitiatorOutputListener;
class KivTransferResponderOutputListener;
class KivLinkOutputListener;
class KivRenameOutputListener;
class KivRemoveOutputListener;
class KivChangeAttributeOutputListener;
class KivListRawOutputListener;
class KivFindRawOutputListener;
class KivMakeDirectoryOutputListener;
class KivPrintWorkingDirectoryOutputListener;
class KivRemoteOperationOutputListener;
class KivChangeWorkingDirectoryOutputListener;
}  // namespace kiv::output
namespace kiv::terminal {
class KivTerminalOperationProperties;
class KivTerminalOperation;
}  // namespace kiv::terminal

namespace kiv::_spi {

// How an abort should act; the commands pass one with immediately off.
class KivAbortOptionsSpi {
public:
    KivAbortOptionsSpi() = default;
    virtual ~KivAbortOptionsSpi() { _destruct(); }

    void setImmediately(bool immediately) { immediately_ = immediately; }
    bool isImmediately() const { return immediately_; }

private:
    void _destruct() { immediately_ = false; }

    bool immediately_ = false;
};

// What every operation's provider does for its command: run, report and take the caller's
// listeners and handlers, which stay the caller's.
class KivOperationSpi {
public:
    virtual ~KivOperationSpi() = default;
    virtual uint16_t getSequence() const = 0;
    // Runs the whole operation on the calling thread.
    virtual void execute() = 0;
    virtual void start() = 0;
    virtual void shutdown() = 0;
    virtual bool isWorking() = 0;
    virtual bool isFinished() = 0;
    virtual uint8_t getExitCode() = 0;
    virtual uint16_t getReason() = 0;
    // Both may come from another thread while the operation runs.
    virtual void onAbort(uint16_t reason, const KivAbortOptionsSpi& options) = 0;
    virtual void abort(uint16_t reason, const KivAbortOptionsSpi& options) = 0;
    virtual void setSecurityInteractionHandler(::kiv::interaction::KivSecurityInteractionHandler* handler) = 0;
    virtual void setAuthenticationEventListener(::kiv::evt::session::KivAuthenticationEventListener* listener) = 0;
    virtual void setConnectionEventListener(::kiv::evt::session::KivConnectionEventListener* listener) = 0;
    virtual void setSessionEventListener(::kiv::evt::session::KivSessionEventListener* listener) = 0;
    virtual void setOperationEventListener(::kiv::evt::session::KivOperationEventListener* listener) = 0;
    virtual void setTcpStatisticsListener(::kiv::stat::KivTcpStatisticsListener* listener) = 0;
    virtual void setQwtpStatisticsListener(::kiv::stat::KivQwtpStatisticsListener* listener) = 0;
    virtual void setWsStatisticsListener(::kiv::stat::KivWsStatisticsListener* listener) = 0;
    virtual void setApplicationStatisticsListener(::kiv::stat::KivApplicationStatisticsListener* listener) = 0;

protected:
    KivOperationSpi() = default;
};

class KivTransferSpi : public KivOperationSpi {
public:
    virtual void addSource(const std::string& path) = 0;
    virtual void finishAddingSources() = 0;
    virtual void setInitiatorEventListener(::kiv::evt::transfer::KivTransferInitiatorEventListener* listener) = 0;
    virtual void setResponderEventListener(::kiv::evt::transfer::KivTransferResponderEventListener* listener) = 0;
    virtual void setInitiatorOutputListener(::kiv::output::KivTransferInitiatorOutputListener* listener) = 0;
    virtual void setResponderOutputListener(::kiv::output::KivTransferResponderOutputListener* listener) = 0;
    virtual void setInitiatorInteractionHandler(::kiv::interaction::KivTransferInitiatorInteractionHandler* handler) = 0;
    virtual void setResponderInteractionHandler(::kiv::interaction::KivTransferResponderInteractionHandler* handler) = 0;

protected:
    KivTransferSpi() = default;
};

// The single operations: an event listener, an output listener and, where the operation asks,
// an interaction handler.
#define KIV_SPI_EVENT_AND_OUTPUT(Clazz, EventListener, OutputListener)      \
    class Clazz : public KivOperationSpi {                                  \
    public:                                                                 \
        virtual void setEventListener(EventListener* listener) = 0;         \
        virtual void setOutputListener(OutputListener* listener) = 0;       \
                                                                            \
    protected:                                                              \
        Clazz() = default;                                                  \
    };
#define KIV_SPI_EVENT_OUTPUT_AND_HANDLER(Clazz, EventListener, OutputListener, Handler) \
    class Clazz : public KivOperationSpi {                                              \
    public:                                                                             \
        virtual void setEventListener(EventListener* listener) = 0;                     \
        virtual void setOutputListener(OutputListener* listener) = 0;                   \
        virtual void setInteractionHandler(Handler* handler) = 0;                       \
                                                                                        \
    protected:                                                                          \
        Clazz() = default;                                                              \
    };

KIV_SPI_EVENT_OUTPUT_AND_HANDLER(KivLinkSpi, ::kiv::evt::link::KivLinkEventListener, ::kiv::output::KivLinkOutputListener,
                                 ::kiv::interaction::KivLinkInteractionHandler)
KIV_SPI_EVENT_OUTPUT_AND_HANDLER(KivRenameSpi, ::kiv::evt::rename::KivRenameEventListener,
                                 ::kiv::output::KivRenameOutputListener, ::kiv::interaction::KivRenameInteractionHandler)
KIV_SPI_EVENT_OUTPUT_AND_HANDLER(KivRemoveSpi, ::kiv::evt::remove::KivRemoveEventListener,
                                 ::kiv::output::KivRemoveOutputListener, ::kiv::interaction::KivRemoveInteractionHandler)
KIV_SPI_EVENT_AND_OUTPUT(KivChangeAttributeSpi, ::kiv::evt::chattr::KivChangeAttributeEventListener,
                         ::kiv::output::KivChangeAttributeOutputListener)
KIV_SPI_EVENT_AND_OUTPUT(KivListRawSpi, ::kiv::evt::listraw::KivListRawEventListener,
                         ::kiv::output::KivListRawOutputListener)
KIV_SPI_EVENT_AND_OUTPUT(KivFindRawSpi, ::kiv::evt::findraw::KivFindRawEventListener,
                         ::kiv::output::KivFindRawOutputListener)
KIV_SPI_EVENT_AND_OUTPUT(KivMakeDirectorySpi, ::kiv::evt::mkd::KivMakeDirectoryEventListener,
                         ::kiv::output::KivMakeDirectoryOutputListener)
KIV_SPI_EVENT_AND_OUTPUT(KivPrintWorkingDirectorySpi, ::kiv::evt::pwd::KivPrintWorkingDirectoryEventListener,
                         ::kiv::output::KivPrintWorkingDirectoryOutputListener)
KIV_SPI_EVENT_AND_OUTPUT(KivRemoteOperationSpi, ::kiv::evt::rop::KivRemoteOperationEventListener,
                         ::kiv::output::KivRemoteOperationOutputListener)
// Nothing calls the second operation; its form follows the others'.
KIV_SPI_EVENT_AND_OUTPUT(KivChangeWorkingDirectorySpi, ::kiv::evt::cwd::KivChangeWorkingDirectoryEventListener,
                         ::kiv::output::KivChangeWorkingDirectoryOutputListener)

#undef KIV_SPI_EVENT_AND_OUTPUT
#undef KIV_SPI_EVENT_OUTPUT_AND_HANDLER

// The provider of a terminal. Nothing implements it; the operations the terminal does not call
// keep the slots the terminal's calls are counted from.
class KivTerminalSpi {
public:
    virtual ~KivTerminalSpi() = default;
    virtual void open() = 0;
    virtual void close() = 0;
    virtual bool isWorking() = 0;
    virtual bool isFinished() = 0;
    virtual uint8_t getExitCode() = 0;
    virtual uint16_t getReason() = 0;
    virtual void onAbort(uint16_t reason) = 0;
    virtual void abort(uint16_t reason) = 0;
    virtual void updateBandwidthManagement(long long send, long long recv, long long sendConnection,
                                           long long recvConnection) = 0;
    virtual void _reserved10() = 0;
    virtual void _reserved11() = 0;
    virtual void _reserved12() = 0;
    virtual void _reserved13() = 0;
    virtual void _reserved14() = 0;
    virtual void _reserved15() = 0;
    virtual void _reserved16() = 0;
    virtual void _reserved17() = 0;
    virtual void _reserved18() = 0;
    virtual ::kiv::terminal::KivTerminalOperation* createOperation(
        const ::kiv::terminal::KivTerminalOperationProperties& properties) = 0;

protected:
    KivTerminalSpi() = default;
};

}  // namespace kiv::_spi
