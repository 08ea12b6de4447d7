#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "library/spi/kiv_operation_spi.h"

namespace kiv {
class KivRecordContext;
}

namespace kiv::command {

class KivTransferCommandProperties;
class KivLinkCommandProperties;
class KivRenameCommandProperties;
class KivRemoveCommandProperties;
class KivMakeDirectoryCommandProperties;
class KivListRawCommandProperties;
class KivFindRawCommandProperties;
class KivChangeAttributeCommandProperties;
class KivPrintWorkingDirectoryCommandProperties;
class KivRemoteOperationCommandProperties;

// The public handle of one operation: holds the operation's provider (owned) and forwards to it.
class KivCommand {
public:
    static constexpr const char* CLAZZ = "kiv::command::KivCommand";

    KivCommand(const KivCommand&) = delete;
    KivCommand& operator=(const KivCommand&) = delete;
    virtual ~KivCommand();

    // Every call raises LuzoIllegalStateException when the command holds no provider.
    // Runs the operation to its end; a failed run raises nothing: its outcome is getExitCode()
    // and getReason().
    void execute();
    // Prepares and starts the operation and returns while it runs; a failed preparation is
    // recorded as by execute and its exception passes on.
    void start();
    void shutdown();
    bool isWorking();
    bool isFinished();
    uint8_t getExitCode();
    uint16_t getReason();
    void onAbort(uint16_t reason);
    void abort(uint16_t reason);
    // The setters wrap what they are given in adapters the provider owns; the caller keeps its
    // listeners and handlers, which must outlive the run. Once the operation is prepared they
    // raise LuzoIllegalStateException.
    void setSecurityInteractionHandler(::kiv::interaction::KivSecurityInteractionHandler* handler);
    void setAuthenticationEventListener(::kiv::evt::session::KivAuthenticationEventListener* listener);
    void setConnectionEventListener(::kiv::evt::session::KivConnectionEventListener* listener);
    void setSessionEventListener(::kiv::evt::session::KivSessionEventListener* listener);
    void setOperationEventListener(::kiv::evt::session::KivOperationEventListener* listener);
    void setTcpStatisticsListener(::kiv::stat::KivTcpStatisticsListener* listener);
    void setQwtpStatisticsListener(::kiv::stat::KivQwtpStatisticsListener* listener);
    void setApplicationStatisticsListener(::kiv::stat::KivApplicationStatisticsListener* listener);

protected:
    KivCommand() = default;
    explicit KivCommand(::kiv::_spi::KivOperationSpi* provider) : provider_(provider) {}

    // Registers the command; on failure the command, provider included, is deleted before the
    // exception passes.
    template <class Command>
    static Command* _registered(Command* command);

private:
    ::kiv::_spi::KivOperationSpi* _checkProvider() const;

    // Owned: deleted by the destructor.
    ::kiv::_spi::KivOperationSpi* provider_ = nullptr;
};

// Base of the three transfer variants, chosen by which side is remote.
class KivTransferCommand : public KivCommand {
public:
    static constexpr const char* CLAZZ = "kiv::command::KivTransferCommand";

    // The variant the properties call for, registered with the library; the caller owns it.
    static KivTransferCommand* createInstance(const KivTransferCommandProperties& properties,
                                              ::kiv::KivRecordContext* context);

    ~KivTransferCommand() override;

protected:
    explicit KivTransferCommand(::kiv::_spi::KivTransferSpi* provider)
        : KivCommand(provider), transferProvider_(provider) {}

private:
    // Borrowed: the same provider as the base's, seen as the transfer's.
    ::kiv::_spi::KivTransferSpi* transferProvider_ = nullptr;
};

// This process sends: local sources, remote destination.
class KivTransferCommandInitiator : public KivTransferCommand {
public:
    static constexpr const char* CLAZZ = "kiv::command::KivTransferCommandInitiator";

    explicit KivTransferCommandInitiator(::kiv::_spi::KivTransferSpi* provider)
        : KivTransferCommand(provider), provider_(provider) {}
    ~KivTransferCommandInitiator() override { provider_ = nullptr; }

    void addSource(const std::string& path);
    void finishAddingSources();
    void setEventListener(::kiv::evt::transfer::KivTransferInitiatorEventListener* listener);
    void setOutputListener(::kiv::output::KivTransferInitiatorOutputListener* listener);
    void setInitiatorInteractionHandler(::kiv::interaction::KivTransferInitiatorInteractionHandler* handler);

private:
    ::kiv::_spi::KivTransferSpi* _check() const;

    ::kiv::_spi::KivTransferSpi* provider_ = nullptr;  // Borrowed: the base's provider, seen as the transfer's.
};

// This process receives: remote sources, local destination.
class KivTransferCommandResponder : public KivTransferCommand {
public:
    static constexpr const char* CLAZZ = "kiv::command::KivTransferCommandResponder";

    explicit KivTransferCommandResponder(::kiv::_spi::KivTransferSpi* provider)
        : KivTransferCommand(provider), provider_(provider) {}
    ~KivTransferCommandResponder() override { provider_ = nullptr; }

    void setEventListener(::kiv::evt::transfer::KivTransferResponderEventListener* listener);
    void setOutputListener(::kiv::output::KivTransferResponderOutputListener* listener);
    void setResponderInteractionHandler(::kiv::interaction::KivTransferResponderInteractionHandler* handler);

private:
    ::kiv::_spi::KivTransferSpi* _check() const;

    ::kiv::_spi::KivTransferSpi* provider_ = nullptr;  // Borrowed: the base's provider, seen as the transfer's.
};

// Both halves in this process.
class KivTransferCommandLocalLoopback : public KivTransferCommand {
public:
    static constexpr const char* CLAZZ = "kiv::command::KivTransferCommandLocalLoopback";

    explicit KivTransferCommandLocalLoopback(::kiv::_spi::KivTransferSpi* provider)
        : KivTransferCommand(provider), provider_(provider) {}
    ~KivTransferCommandLocalLoopback() override { provider_ = nullptr; }

    void addSource(const std::string& path);
    void finishAddingSources();
    void setInitiatorEventListener(::kiv::evt::transfer::KivTransferInitiatorEventListener* listener);
    void setResponderEventListener(::kiv::evt::transfer::KivTransferResponderEventListener* listener);
    void setInitiatorInteractionHandler(::kiv::interaction::KivTransferInitiatorInteractionHandler* handler);
    void setResponderInteractionHandler(::kiv::interaction::KivTransferResponderInteractionHandler* handler);

private:
    ::kiv::_spi::KivTransferSpi* _check() const;

    ::kiv::_spi::KivTransferSpi* provider_ = nullptr;  // Borrowed: the base's provider, seen as the transfer's.
};

// A single operation's command. Its provider comes from the class's factory slot, which the
// program that carries the provider fills at start; with the slot empty, createInstance logs
// "Internal error." and raises LuzoRuntimeException.
#define KIV_OPERATION_COMMAND_HEAD(Clazz, Name, Properties, Spi, EventListener, OutputListener)                   \
public:                                                                                                            \
    static constexpr const char* CLAZZ = Name;                                                                     \
    using ProviderFactory = ::kiv::_spi::Spi* (*)(const Properties& properties, ::kiv::KivRecordContext* context); \
    static void setProviderFactory(ProviderFactory factory);                                                       \
    static Clazz* createInstance(const Properties& properties, ::kiv::KivRecordContext* context);                 \
    ~Clazz() override;                                                                                             \
    void setEventListener(EventListener* listener);                                                                \
    void setOutputListener(OutputListener* listener);                                                              \
                                                                                                                   \
protected:                                                                                                         \
    explicit Clazz(::kiv::_spi::Spi* provider) : KivCommand(provider), provider_(provider) {}                     \
    ::kiv::_spi::Spi* _check() const;                                                                              \
                                                                                                                   \
private:                                                                                                           \
    static std::mutex FACTORY_MUTEX_;                                                                              \
    static ProviderFactory FACTORY_;                                                                               \
    ::kiv::_spi::Spi* provider_ = nullptr;                                                                         \
                                                                                                                   \
public:

class KivLinkCommand : public KivCommand {
    KIV_OPERATION_COMMAND_HEAD(KivLinkCommand, "kiv::command::KivLinkCommand", KivLinkCommandProperties, KivLinkSpi,
                               ::kiv::evt::link::KivLinkEventListener, ::kiv::output::KivLinkOutputListener)
};

class KivRenameCommand : public KivCommand {
    KIV_OPERATION_COMMAND_HEAD(KivRenameCommand, "kiv::command::KivRenameCommand", KivRenameCommandProperties,
                               KivRenameSpi, ::kiv::evt::rename::KivRenameEventListener,
                               ::kiv::output::KivRenameOutputListener)
};

class KivRemoveCommand : public KivCommand {
    KIV_OPERATION_COMMAND_HEAD(KivRemoveCommand, "kiv::command::KivRemoveCommand", KivRemoveCommandProperties,
                               KivRemoveSpi, ::kiv::evt::remove::KivRemoveEventListener,
                               ::kiv::output::KivRemoveOutputListener)
    void setInteractionHandler(::kiv::interaction::KivRemoveInteractionHandler* handler);
};

class KivMakeDirectoryCommand : public KivCommand {
    KIV_OPERATION_COMMAND_HEAD(KivMakeDirectoryCommand, "kiv::command::KivMakeDirectoryCommand",
                               KivMakeDirectoryCommandProperties, KivMakeDirectorySpi,
                               ::kiv::evt::mkd::KivMakeDirectoryEventListener,
                               ::kiv::output::KivMakeDirectoryOutputListener)
};

class KivListRawCommand : public KivCommand {
    KIV_OPERATION_COMMAND_HEAD(KivListRawCommand, "kiv::command::KivListRawCommand", KivListRawCommandProperties,
                               KivListRawSpi, ::kiv::evt::listraw::KivListRawEventListener,
                               ::kiv::output::KivListRawOutputListener)
};

class KivFindRawCommand : public KivCommand {
    KIV_OPERATION_COMMAND_HEAD(KivFindRawCommand, "kiv::command::KivFindRawCommand", KivFindRawCommandProperties,
                               KivFindRawSpi, ::kiv::evt::findraw::KivFindRawEventListener,
                               ::kiv::output::KivFindRawOutputListener)
};

class KivChangeAttributeCommand : public KivCommand {
    KIV_OPERATION_COMMAND_HEAD(KivChangeAttributeCommand, "kiv::command::KivChangeAttributeCommand",
                               KivChangeAttributeCommandProperties, KivChangeAttributeSpi,
                               ::kiv::evt::chattr::KivChangeAttributeEventListener,
                               ::kiv::output::KivChangeAttributeOutputListener)
};

class KivPrintWorkingDirectoryCommand : public KivCommand {
    KIV_OPERATION_COMMAND_HEAD(KivPrintWorkingDirectoryCommand, "kiv::command::KivPrintWorkingDirectoryCommand",
                               KivPrintWorkingDirectoryCommandProperties, KivPrintWorkingDirectorySpi,
                               ::kiv::evt::pwd::KivPrintWorkingDirectoryEventListener,
                               ::kiv::output::KivPrintWorkingDirectoryOutputListener)
};

class KivRemoteOperationCommand : public KivCommand {
    KIV_OPERATION_COMMAND_HEAD(KivRemoteOperationCommand, "kiv::command::KivRemoteOperationCommand",
                               KivRemoteOperationCommandProperties, KivRemoteOperationSpi,
                               ::kiv::evt::rop::KivRemoteOperationEventListener,
                               ::kiv::output::KivRemoteOperationOutputListener)
};

#undef KIV_OPERATION_COMMAND_HEAD

}  // namespace kiv::command
